// Natural, case-insensitive order of names ("P1" < "p2" < "P10"), used to
// sort shape and object lists and to merge the lists of several maps.
#pragma once

namespace Util {

// Below 0, 0 or above 0 as a sorts before, with or after b. Runs of digits
// compare by their value, other characters by their case-folded code; the
// result is a strict weak order, so it may serve std::sort directly.
int wcsnatcmpi(const char16_t* a, const char16_t* b);

}  // namespace Util

using Util::wcsnatcmpi;
