// Composite coordinate-system ids of a field job: the system id, "$" and the
// zone, or the id alone for a system without zone.
#pragma once

#include <string>

namespace fieldlink {

std::u16string MakeCompositeId(const std::u16string& id, const std::u16string& zone);
std::u16string CompositeIdBase(const std::u16string& composite);
std::u16string CompositeIdZone(const std::u16string& composite);
bool IsEmptyCompositeId(const std::u16string& composite);
bool SameCompositeId(const std::u16string& a, const std::u16string& b);

}  // namespace fieldlink
