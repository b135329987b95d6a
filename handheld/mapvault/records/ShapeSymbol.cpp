/*
 * Splits a symbol link into a path and the tail that starts at its ':', so that only the path is
 * made relative to a folder or joined back to one. The tail is carried over unchanged.
 */
#include "records/ShapeSymbol.h"

#include <utils/PathHelpers.h>

namespace q7kdatabase {
namespace {

// The path part ends at the first ':' from index 2 on (a drive's ':' at
// index 1 belongs to the path).
size_t PathEnd(const std::u16string& link) {
    // C:\a.sym:5 is cut at index 8, which leaves :5 as the tail.
    const size_t colon = link.size() > 2 ? link.find(u':', 2) : std::u16string::npos;
    return colon == std::u16string::npos ? link.size() : colon;
}

}  // namespace

std::u16string ShapeSymbol::GetRelativeZava(const std::u16string& base) const {
    if (Zava.empty()) return {};
    const size_t end = PathEnd(Zava);
    return System::GetRelativePath(Zava.substr(0, end), base) + Zava.substr(end);
}

void ShapeSymbol::SetRelativeZava(const std::u16string& link, const std::u16string& base) {
    if (link.empty()) {
        Zava.clear();
        return;
    }
    const size_t end = PathEnd(link);
    Zava = Path::Combine(base, link.substr(0, end)) + link.substr(end);
}

void ShapeSymbol::SetIcon(const uint8_t* data, size_t size) {
    if (data && size)
        Icon.assign(data, data + size);
    else
        Icon.clear();
}

const uint8_t* ShapeSymbol::GetIcon(size_t* size) const {
    // A null size pointer fails the call even when an icon is held. Otherwise the result points
    // into Icon, so a later SetIcon can invalidate it.
    if (!size) return nullptr;
    *size = Icon.size();
    return Icon.empty() ? nullptr : Icon.data();
}

}  // namespace q7kdatabase
