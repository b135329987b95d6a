#include "CompositeIds.h"

namespace fieldlink {

std::u16string MakeCompositeId(const std::u16string& id, const std::u16string& zone) {
    return zone.empty() ? id : id + u"$" + zone;
}

std::u16string CompositeIdBase(const std::u16string& composite) {
    const auto at = composite.find(u'$');
    return at == std::u16string::npos ? composite : composite.substr(0, at);
}

std::u16string CompositeIdZone(const std::u16string& composite) {
    const auto at = composite.find(u'$');
    return at == std::u16string::npos ? std::u16string() : composite.substr(at + 1);
}

bool IsEmptyCompositeId(const std::u16string& composite) { return composite.empty() || composite == u"$"; }

bool SameCompositeId(const std::u16string& a, const std::u16string& b) {
    return CompositeIdBase(a) == CompositeIdBase(b) && CompositeIdZone(a) == CompositeIdZone(b);
}

}  // namespace fieldlink
