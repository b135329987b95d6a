/*
 * Packs a coordinate system and an optional zone into one text, joined by "$", and takes it apart
 * again at the first "$"; a text without one is all system and has an empty zone.
 */
#include "storage/CoordSys.h"

#include "Utf16Text.h"

namespace CS {

CSID CSID::Compose(const std::u16string& system, const std::u16string& zone) {
    return zone.empty() ? CSID(system) : CSID(system + u"$" + zone);
}

std::u16string CSID::System() const {
    const size_t d = text_.find(u'$');
    return d == std::u16string::npos ? text_ : text_.substr(0, d);
}

std::u16string CSID::Zone() const {
    const size_t d = text_.find(u'$');
    return d == std::u16string::npos ? std::u16string() : text_.substr(d + 1);
}

// These tests look for a marker inside the text.
bool CSID::IsUserDefinedProjected() const { return storage::Contains(System(), u"CSP_USER_DEFINED"); }
bool CSID::IsFromUserCSFile() const { return storage::Contains(System(), u"_QCS_"); }
bool CSID::IsBasedOnWGS84() const { return storage::Contains(text_, u"CSG_WGS_84_"); }

}  // namespace CS
