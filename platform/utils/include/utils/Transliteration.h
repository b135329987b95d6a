// Names in the letters of plain ASCII, for the formats whose readers count
// columns by bytes or take ASCII alone (SINEX station codes and
// descriptions, STAR*NET point names): the Latin letters of Latin-1 and
// Latin Extended-A without their accents (Zürich as Zurich, Łódź as Lodz,
// ß as ss), Cyrillic and Greek by their usual romanisation (Москва as
// Moskva, Αθήνα as Athina). Characters of no such table are left out; the
// caller decides what a name that keeps none of its letters becomes.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The UTF-8 text romanised as above; ASCII bytes pass unchanged, a byte of
// no valid UTF-8 sequence is left out.
std::string AsciiTransliteration(std::string_view utf8);

}  // namespace text
