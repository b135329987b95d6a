/*
 * Turns UTF-8 text into plain ASCII by replacing Latin, Cyrillic and Greek letters with romanised
 * spellings. AsciiTransliteration copies ASCII bytes, decodes each longer sequence to a code point
 * and appends what Romanised returns for it. Romanised finds the spelling by indexing constant
 * tables, with a switch for letters outside their ranges. Characters without a spelling and bytes
 * that do not form a sequence vanish from the result, so it can be shorter than the input or even
 * empty.
 */
#include "utils/Transliteration.h"

#include <array>

namespace text {

namespace {

// U+00C0 to U+017F: Latin-1's letters, then Latin Extended-A.
constexpr std::array<const char*, 192> kLatin = {
    "A", "A", "A",  "A",  "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",   // C0
    "D", "N", "O",  "O",  "O", "O", "O",  "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",  // D0
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // E0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // F0
    "A", "a", "A",  "a",  "A", "a", "C",  "c", "C", "c", "C", "c", "C", "c", "D",  "d",   // 100
    "D", "d", "E",  "e",  "E", "e", "E",  "e", "E", "e", "E", "e", "G", "g", "G",  "g",   // 110
    "G", "g", "G",  "g",  "H", "h", "H",  "h", "I", "i", "I", "i", "I", "i", "I",  "i",   // 120
    "I", "i", "IJ", "ij", "J", "j", "K",  "k", "k", "L", "l", "L", "l", "L", "l",  "L",   // 130
    "l", "L", "l",  "N",  "n", "N", "n",  "N", "n", "n", "N", "n", "O", "o", "O",  "o",   // 140
    "O", "o", "OE", "oe", "R", "r", "R",  "r", "R", "r", "S", "s", "S", "s", "S",  "s",   // 150
    "S", "s", "T",  "t",  "T", "t", "T",  "t", "U", "u", "U", "u", "U", "u", "U",  "u",   // 160
    "U", "u", "U",  "u",  "W", "w", "Y",  "y", "Y", "Z", "z", "Z", "z", "Z", "z",  "s",   // 170
};

// U+0410 to U+044F: the Russian alphabet, capitals then small letters.
constexpr std::array<const char*, 32> kCyrillicCapitals = {"A",  "B",  "V",  "G",    "D", "E", "Zh", "Z", "I",  "Y", "K",
                                                           "L",  "M",  "N",  "O",    "P", "R", "S",  "T", "U",  "F", "Kh",
                                                           "Ts", "Ch", "Sh", "Shch", "",  "Y", "",   "E", "Yu", "Ya"};
// Must stay in step with the capitals, entry for entry, as both are indexed by the distance from
// their first letter. The empty entries at 26 and 28 are the hard and soft signs, which are
// dropped but still need their places, or the letters after them would shift.
constexpr std::array<const char*, 32> kCyrillicSmall = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                                        "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                                        "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};

// U+0391 to U+03A9 and U+03B1 to U+03C9: the Greek alphabet (U+03A2 and
// U+03C2, the final sigma's places).
constexpr std::array<const char*, 25> kGreekCapitals = {"A", "V", "G", "D", "E", "Z", "I", "Th", "I", "K",  "L",  "M", "N",
                                                        "X", "O", "P", "R", "S", "S", "T", "Y",  "F", "Ch", "Ps", "O"};
// Entry 17 is the final sigma, U+03C2, and entry 18 the ordinary one; both give "s". The capitals
// have a filler at the same index, because U+03A2 is no letter, so that later letters keep their
// places.
constexpr std::array<const char*, 25> kGreekSmall = {"a", "v", "g", "d", "e", "z", "i", "th", "i", "k",  "l",  "m", "n",
                                                     "x", "o", "p", "r", "s", "s", "t", "y",  "f", "ch", "ps", "o"};

// Never returns null: an unknown character gives an empty string, which the caller can append
// without a test. The result points to a string literal and needs no freeing.
const char* Romanised(char32_t c) {
    // The subtraction gives the table index: U+00E9 is entry 41, "e". In the Latin Extended-A rows
    // capitals and small letters do not alternate evenly throughout, as U+0138, U+0149 and U+0178
    // have no partner beside them, so the case cannot be told from an odd or even code point.
    if (c >= 0xC0 && c <= 0x17F) return kLatin[c - 0xC0];
    // These letters lie outside the ranges of the tables below, so the order of switch and tables
    // does not matter. A new single letter can be added here without touching a table.
    switch (c) {
        case 0x218:
            return "S";  // Romanian S and T with comma below
        case 0x219:
            return "s";
        case 0x21A:
            return "T";
        case 0x21B:
            return "t";
        case 0x401:
            return "Yo";  // Ё ё
        case 0x451:
            return "yo";
        case 0x404:
            return "Ye";  // Ukrainian Є І Ї Ґ
        case 0x454:
            return "ye";
        case 0x406:
            return "I";
        case 0x456:
            return "i";
        case 0x407:
            return "Yi";
        case 0x457:
            return "yi";
        case 0x490:
            return "G";
        case 0x491:
            return "g";
        case 0x40E:
            return "U";  // Belarusian Ў
        case 0x45E:
            return "u";
        // Greek vowels with their accents
        case 0x386:
            return "A";
        case 0x388:
            return "E";
        case 0x389:
            return "I";
        case 0x38A:
            return "I";
        case 0x38C:
            return "O";
        case 0x38E:
            return "Y";
        case 0x38F:
            return "O";
        case 0x3AC:
            return "a";
        case 0x3AD:
            return "e";
        case 0x3AE:
            return "i";
        case 0x3AF:
            return "i";
        case 0x3CC:
            return "o";
        case 0x3CD:
            return "y";
        case 0x3CE:
            return "o";
        default:
            break;
    }
    // Each range test must match the length of its table, 32 entries for Cyrillic and 25 for
    // Greek, since the index is not checked again. U+0416 is entry 6, "Zh".
    if (c >= 0x410 && c <= 0x42F) return kCyrillicCapitals[c - 0x410];
    if (c >= 0x430 && c <= 0x44F) return kCyrillicSmall[c - 0x430];
    if (c >= 0x391 && c <= 0x3A9) return kGreekCapitals[c - 0x391];
    if (c >= 0x3B1 && c <= 0x3C9) return kGreekSmall[c - 0x3B1];
    // Combining marks end here too, so "e" followed by U+0301 comes out as "e", just like the
    // single character U+00E9.
    return "";
}

}  // namespace

std::string AsciiTransliteration(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // one UTF-8 sequence: its length from the lead byte, its continuations checked
        const size_t n = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        // A stray continuation byte or a sequence cut off by the end of the text is passed over
        // one byte at a time, without output. The size test also keeps the loop below within s.
        if (n == 0 || i + n > s.size()) {
            ++i;
            continue;
        }
        char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        bool valid = true;
        // Stops at the first byte that is not a continuation; c is then unusable, and the check
        // after the loop discards it.
        for (size_t k = 1; k < n && valid; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            valid = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (!valid) {
            // Moves on by one byte, not n, so that what follows a broken lead byte is kept: C3 41
            // loses C3 and still yields "A".
            ++i;
            continue;
        }
        // One character may add several letters or none: D0 96 decodes to U+0416 and appends "Zh".
        out += Romanised(c);
        i += n;
    }
    return out;
}

}  // namespace text
