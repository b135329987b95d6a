/*
 * Tells from the first bytes of a text which kind of GNSS file it is, and reads its version where
 * the format states one. KindOfText goes from firm signs to loose ones: the label of the first
 * line, then its opening characters, then searches through the text. The first match decides, so
 * the order of the tests is part of the result.
 */
#include "gnss/files/FileKind.h"

#include "gnss/files/Blq.h"
#include "gnss/files/CodeBias.h"
#include "gnss/files/Erp.h"
#include "gnss/files/Sinex.h"
#include "gnss/files/TextLines.h"
#include "utils/Text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

namespace gnss::files {

// '+' allowed, no letters but an exponent's.
double RinexVersionOf(std::string_view line) {
    std::string_view s = Field(line, 0, 20);
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    // from_chars takes no plus sign. "+-3" keeps its plus and so fails instead of reading as -3.
    if (s.size() > 1 && s[0] == '+' && s[1] != '+' && s[1] != '-') s.remove_prefix(1);
    // Keeps out words that from_chars would accept as numbers, such as "inf" and "nan".
    for (const char c : s)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') return 0;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the field; 0 stands for a version that cannot be read.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v) ? v : 0;
}

std::string RinexVersionText(std::string_view versionLine) { return text::Trim(Field(versionLine, 0, 20)); }

int RinexVersionCode(double version) {
    // The two tables run in parallel, so an entry added to one needs its partner in the other.
    static constexpr long kVersions[] = {200, 201, 210, 211, 212, 300, 301, 302, 303, 304, 305};
    static constexpr int kCodes[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Rounded to hundredths, because 2.11 has no exact double: it becomes 211 and gives code 4.
    const long key = std::lround(version * 100);
    for (size_t i = 0; i < std::size(kVersions); ++i)
        if (kVersions[i] == key) return kCodes[i];
    // Versions not in the table, from above 3.045 to below 4.995, share code 9, so 4.00 gives 9;
    // others give 0.
    return version > 3.045 && version < 4.995 ? 9 : 0;
}

namespace {

// The first letter of columns 21-40, where writers put the file's type.
char TypeOf(std::string_view line) {
    for (const char c : Field(line, 20, 20))
        if (c != ' ') return c;
    return ' ';
}

}  // namespace

TextFileKind KindOfText(std::string_view head) {
    TextFileKind r;
    if (head.empty()) {
        r.Kind = TextKind::Empty;
        return r;
    }
    // Bounds the work when a whole file is passed in.
    head = head.substr(0, 8192);
    Lines lines{head};
    std::string_view first;
    lines.Next(first);
    const std::string label = HeaderLabel(first);
    if (label.starts_with("CRINEX VERS")) {
        // the RINEX version line follows the two compact ones
        std::string_view line;
        r.Kind = TextKind::CompactRinex;
        // The version is that of the RINEX file inside, not of the compact format. If the text
        // ends too early the kind still stands.
        if (lines.Next(line) && lines.Next(line) && HeaderLabel(line) == "RINEX VERSION / TYPE") r.Version = RinexVersionOf(line);
        return r;
    }
    if (label == "RINEX VERSION / TYPE") {
        r.Version = RinexVersionOf(first);
        r.Type = TypeOf(first);
        r.System = Field(first, 40, 1).empty() ? ' ' : first[40];
        // Lower case letters are matched too, while r.Type keeps the letter as written.
        switch (std::toupper(static_cast<unsigned char>(r.Type))) {
            case 'O':
                r.Kind = TextKind::RinexObservation;
                break;
            case 'N':
            case 'G':
            case 'H':
            case 'L':
            case 'E':
                r.Kind = TextKind::RinexNavigation;
                break;
            case 'M':
                r.Kind = TextKind::RinexMeteo;
                break;
            case 'C':
                r.Kind = TextKind::RinexClock;
                break;
            // A blank or unknown type is still RINEX by its label.
            default:
                r.Kind = TextKind::RinexOther;
                break;
        }
        return r;
    }
    if (label == "ANTEX VERSION / SYST") {
        r.Kind = TextKind::Antex;
        r.Version = RinexVersionOf(first);
        return r;
    }
    // '#', the version letter, the position/velocity flag, the year
    if (first.size() >= 7 && first[0] == '#' && std::string_view("abcd").find(first[1]) != std::string_view::npos &&
        (first[2] == 'P' || first[2] == 'V') && std::isdigit(static_cast<unsigned char>(first[3]))) {
        r.Kind = TextKind::Sp3;
        r.Sp3Version = first[1];
        return r;
    }
    if (const std::string sinex = SinexKindOf(first); sinex == "SNX" || sinex == "TRO") {
        r.Kind = sinex == "SNX" ? TextKind::Sinex : TextKind::SinexTroposphere;
        const std::vector<std::string> w = Words(first);
        // The second word of the first line is the version; one that is no number gives 0.
        if (w.size() > 1 && !FortranNumber(w[1], r.Version)) r.Version = 0;
        return r;
    }
    // These formats are known by their content, and they come last so that a file with a clear
    // first line never reaches the searches. If none fits, Kind keeps its initial value.
    if (LooksLikeBlq(head))
        r.Kind = TextKind::Blq;
    else if (LooksLikeErp(head))
        r.Kind = TextKind::Erp;
    else if (LooksLikeBiasSinex(head))
        r.Kind = TextKind::BiasSinex;
    else if (LooksLikeDcb(head))
        r.Kind = TextKind::Dcb;
    return r;
}

}  // namespace gnss::files
