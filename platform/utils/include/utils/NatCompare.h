// Natural, case-insensitive order of names ("P1" < "p2" < "P10"), used to
// sort shape and object lists and to merge the lists of several maps.
#pragma once

#include <string>

namespace Util {

// Below 0, 0 or above 0 as a sorts before, with or after b. Runs of digits
// compare by their value, other characters by their case-folded code; the
// result is a strict weak order, so it may serve std::sort directly.
int wcsnatcmpi(const char16_t* a, const char16_t* b);

// Appends to key the sort key of s (up to its first NUL): two keys compare as
// plain code-unit strings (std::u16string's order) exactly as wcsnatcmpi
// compares their texts, ties included, so a long sort compares each name's
// tokens once, not at every comparison.
void AppendNatSortKey(const char16_t* s, std::u16string& key);

}  // namespace Util

using Util::wcsnatcmpi;
