/*
 * Builds a complete SINEX 2.02 solution text from a list of stations with their coordinates,
 * covariances and data spans. WriteSinex first checks every station, then appends the blocks in a
 * fixed order, with small helpers formatting times, angles, parameter lines and matrix rows. The
 * blocks are tied together by parameter index: station i owns 3i+1 to 3i+3 wherever its values
 * appear. IsDomes and SinexCode help a caller supply identifiers that pass those checks.
 */
#include "gnss/files/SinexWrite.h"

#include "utils/Transliteration.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace gnss::files {

namespace {

std::string Time(const SinexEpoch& t) {
    char text[16];
    // Two digits of year, three of day and five of second: 2024, day 15, second 43200 gives
    // 24:015:43200.
    std::snprintf(text, sizeof text, "%02d:%03d:%05d", t.Year % 100, t.Day, t.Second);
    return text;
}

// "DDD MM SS.S", the sign on the degrees.
std::string Angle(double deg) {
    const double a = std::fabs(deg);
    int d = static_cast<int>(a), m = static_cast<int>((a - d) * 60);
    double s = ((a - d) * 60 - m) * 60;
    // 59.96 s rounds up into the next minute
    if (s >= 59.95) s = 0, ++m;
    // The carry can run on into the degrees: 12.9999999 splits into 12, 59 and 59.9996, which
    // becomes 13 0 0.0 instead of printing 60.0 seconds.
    if (m == 60) m = 0, ++d;
    char text[24];
    std::snprintf(text, sizeof text, "%3d %2d %4.1f", deg < 0 ? -d : d, m, s);
    return text;
}

// Only the letters and digits of ASCII and the few marks SINEX writers use.
std::string Ascii(std::string_view s, size_t width) {
    std::string out;
    for (char c : text::AsciiTransliteration(s)) {
        if (out.size() == width) break;
        // One space replaces each unprintable character, so a line break in a description or
        // comment cannot split an output line. A width of npos leaves the length unlimited.
        out += std::isprint(static_cast<unsigned char>(c)) ? c : ' ';
    }
    return out;
}

// The underscore is allowed because SinexCode pads short names with it.
bool FourAscii(const std::string& code) {
    if (code.size() != 4) return false;
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Breaks at the last space that leaves at most 78 characters. The space put before each piece
// marks it as data, so a comment starting with +, - or % cannot be read as a marker. An empty
// comment adds no line.
void Wrapped(std::string& text, const std::string& comment) {
    std::string_view rest = comment;
    while (!rest.empty()) {
        size_t cut = rest.size() <= 78 ? rest.size() : rest.rfind(' ', 78);
        // Without a usable space the text is cut hard: 100 letters give lines of 78 and 22. A cut
        // of 0, from a leading space, would otherwise write a line without text.
        if (cut == std::string_view::npos || cut == 0) cut = std::min<size_t>(78, rest.size());
        text += " " + std::string(rest.substr(0, cut)) + "\n";
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
}

// The ESTIMATE or APRIORI lines of one station: index, type, code, epoch, value, sigma.
void Parameters(std::string& text, const SinexStationOut& s, int first) {
    static const char* const kAxes[3] = {"STAX", "STAY", "STAZ"};
    for (int k = 0; k < 3; ++k) {
        char line[96];
        // first is the index of STAX, and the other axes follow it. The square root relies on
        // WriteSinex having refused variances that are not positive.
        std::snprintf(line, sizeof line, " %5d %-6s %-4s  A    1 %s m    %c %21.14E %11.5E\n", first + k, kAxes[k],
                      s.Code.c_str(), Time(s.Mean).c_str(), s.Held ? '0' : '2', s.X[k], std::sqrt(s.Covariance[k][k]));
        text += line;
    }
}

// A station's 3x3 block of the lower triangle, three values a line.
void Block(std::string& text, const SinexStationOut& s, int first) {
    for (int k = 0; k < 3; ++k) {
        char line[96];
        // Each row names its own index and the column of its first value. With first = 4 the rows
        // start 4 4, 5 4 and 6 4 and hold one, two and three values. Covariances between different
        // stations are not written.
        std::snprintf(line, sizeof line, " %5d %5d", first + k, first);
        text += line;
        for (int j = 0; j <= k; ++j) {
            std::snprintf(line, sizeof line, " %21.14E", s.Covariance[k][j]);
            text += line;
        }
        text += "\n";
    }
}

}  // namespace

bool IsDomes(std::string_view t) {
    // Five digits, M or S, then three digits, as in 12345M001.
    if (t.size() != 9 || (t[5] != 'M' && t[5] != 'S')) return false;
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u})
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

std::string SinexCode(std::string_view name, std::set<std::string>& taken) {
    std::string code;
    for (char c : text::AsciiTransliteration(name)) {
        if (code.size() == 4) break;
        if (std::isalnum(static_cast<unsigned char>(c))) code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (code.size() < 4) code += '_';
    std::string unique = code;
    for (int n = 2; taken.count(unique) && n < 10000; ++n) {
        const std::string number = std::to_string(n);
        // The number replaces the end of the code so the length stays 4: if WTZR is taken, WTZ2 is
        // tried next, and the tenth try is WT10.
        unique = code.substr(0, 4 - number.size()) + number;
    }
    // Recording the result in taken keeps later calls with the same set from handing it out again.
    taken.insert(unique);
    return unique;
}

bool WriteSinex(const std::vector<SinexStationOut>& stations, const SinexWriteOptions& options, std::string& text,
                std::string& error) {
    std::set<std::string> codes;
    SinexEpoch start, end;
    bool held = false;
    for (const SinexStationOut& s : stations) {
        // This whole loop runs before text is touched, so a refused station leaves the caller's
        // text as it was.
        if (!FourAscii(s.Code)) return error = "station code '" + s.Code + "' is not four ASCII characters", false;
        if (!codes.insert(s.Code).second) return error = "station code " + s.Code + " is used twice", false;
        if (!s.Start.Set() || !s.End.Set() || !s.Mean.Set()) return error = "station " + s.Code + " has no data span", false;
        // Writing the test as !(variance > 0) also catches NaN. Held stations need a positive
        // variance too, since theirs is written as the constraint.
        for (int k = 0; k < 3; ++k)
            if (!(s.Covariance[k][k] > 0) || !std::isfinite(s.Covariance[k][k]) || !std::isfinite(s.X[k]))
                return error = "station " + s.Code + " has no positive variance" + (s.Held ? " (held: give its constraint)" : ""),
                       false;
        if (!s.Domes.empty() && !IsDomes(s.Domes))
            return error = "station " + s.Code + ": '" + s.Domes + "' is no DOMES number", false;
        const auto before = [](const SinexEpoch& a, const SinexEpoch& b) {
            return a.Year != b.Year ? a.Year < b.Year : a.Day != b.Day ? a.Day < b.Day : a.Second < b.Second;
        };
        // The header's span runs from the earliest start to the latest end over all stations.
        if (!start.Set() || before(s.Start, start)) start = s.Start;
        if (!end.Set() || before(end, s.End)) end = s.End;
        held = held || s.Held;
    }
    // With no stations there is no span to state, so the creation time stands in for both ends.
    if (stations.empty()) start = end = options.Created;
    const std::string agency = Ascii(options.Agency, 3);
    char head[128];
    // The parameter count is three per station, so two stations give 00006. One held station is
    // enough to turn the constraint code in the header to 0.
    std::snprintf(head, sizeof head, "%%=SNX 2.02 %-3s %s %-3s %s %s P %05d %c S\n", agency.c_str(),
                  Time(options.Created).c_str(), agency.c_str(), Time(start).c_str(), Time(end).c_str(),
                  static_cast<int>(3 * stations.size()), held ? '0' : '2');
    text = head;
    text += "+FILE/COMMENT\n";
    for (const std::string& c : options.Comments) Wrapped(text, Ascii(c, std::string::npos));
    text += "-FILE/COMMENT\n";

    text += "+SITE/ID\n*CODE PT __DOMES__ T _STATION DESCRIPTION__ APPROX_LON_ APPROX_LAT_ _APP_H_\n";
    for (const SinexStationOut& s : stations) {
        char line[128];
        // Longitudes are written from 0 to 360: -70.5 becomes 289.5 and prints as 289 30 0.0.
        const double lon = s.Longitude < 0 ? s.Longitude + 360 : s.Longitude;
        std::snprintf(line, sizeof line, " %-4s  A %-9s P %-22s %s %s %7.1f\n", s.Code.c_str(), s.Domes.c_str(),
                      Ascii(s.Description, 22).c_str(), Angle(lon).c_str(), Angle(s.Latitude).c_str(), s.Height);
        text += line;
    }
    text += "-SITE/ID\n+SOLUTION/EPOCHS\n*CODE PT SOLN T _DATA_START_ __DATA_END__ _MEAN_EPOCH_\n";
    for (const SinexStationOut& s : stations)
        text += " " + s.Code + "  A    1 P " + Time(s.Start) + " " + Time(s.End) + " " + Time(s.Mean) + "\n";
    text +=
        "-SOLUTION/EPOCHS\n+SOLUTION/ESTIMATE\n*INDEX TYPE__ CODE PT SOLN _REF_EPOCH__ UNIT S __ESTIMATED VALUE____ "
        "_STD_DEV___\n";
    for (size_t i = 0; i < stations.size(); ++i) Parameters(text, stations[i], static_cast<int>(3 * i + 1));
    text += "-SOLUTION/ESTIMATE\n";
    if (held) {
        // the held stations' constraints, as the IGS files state theirs
        text += "+SOLUTION/APRIORI\n*INDEX TYPE__ CODE PT SOLN _REF_EPOCH__ UNIT S __APRIORI VALUE______ _STD_DEV___\n";
        // Held stations keep the indices they have in the estimate: if just the second one is
        // held, this block starts at 4, not 1. The values and sigmas are the same as in the
        // estimate.
        for (size_t i = 0; i < stations.size(); ++i)
            if (stations[i].Held) Parameters(text, stations[i], static_cast<int>(3 * i + 1));
        text +=
            "-SOLUTION/APRIORI\n+SOLUTION/MATRIX_APRIORI L COVA\n"
            "*PARA1 PARA2 ____PARA2+0__________ ____PARA2+1__________ ____PARA2+2__________\n";
        // The same filter and the same indices as in the APRIORI block, so that each matrix row
        // refers to a parameter listed there.
        for (size_t i = 0; i < stations.size(); ++i)
            if (stations[i].Held) Block(text, stations[i], static_cast<int>(3 * i + 1));
        text += "-SOLUTION/MATRIX_APRIORI L COVA\n";
    }
    text += "+SOLUTION/MATRIX_ESTIMATE L COVA\n*PARA1 PARA2 ____PARA2+0__________ ____PARA2+1__________ ____PARA2+2__________\n";
    for (size_t i = 0; i < stations.size(); ++i) Block(text, stations[i], static_cast<int>(3 * i + 1));
    text += "-SOLUTION/MATRIX_ESTIMATE L COVA\n%ENDSNX\n";
    return true;
}

}  // namespace gnss::files
