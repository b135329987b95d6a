#include "gnss/files/RinexNav.h"
#include "gnss/files/TextLines.h"

namespace gnss::files {

namespace {

std::string Label(std::string_view line) {
    std::string l(line.size() > 60 ? line.substr(60) : std::string_view{});
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

bool ReadRinexNav(std::string_view text, NavHeader& h, const std::function<bool(const NavHeader&, int)>& accept,
                  const std::function<bool(char)>& wanted, const std::function<bool(const NavRecord&)>& record,
                  std::string& error) {
    Lines in{text};
    std::string_view line;
    bool version = false;
    h = NavHeader{};
    for (;;) {
        if (!in.Next(line)) {
            error = "no END OF HEADER";
            return false;
        }
        const std::string label = Label(line);
        if (label == "RINEX VERSION / TYPE") {
            double v = 0;
            const std::string_view k = Field(line, 20, 1), sys = Field(line, 40, 1);
            h.Version = NumberOr(Field(line, 0, 9), v, 0) ? v : 0;
            h.Kind = k.empty() ? ' ' : k[0];
            h.System = sys.empty() ? ' ' : sys[0];
            if (accept) {
                if (!accept(h, in.number)) return false;
            } else if (h.Version < 2 || h.Version >= 4 || h.Kind == ' ') {
                error = AtLine(in.number, "not a RINEX 2 or 3 navigation file");
                return false;
            }
            version = true;
        } else if (label == "LEAP SECONDS") {
            int l = 0;
            if (WholeNumber(Field(line, 0, 6), l) && l >= 0 && l < 100) h.LeapSeconds = l;
        } else if (label == "END OF HEADER") {
            break;
        }
    }
    if (!version) {
        error = "no RINEX VERSION / TYPE";
        return false;
    }
    const int major = static_cast<int>(h.Version);
    // GLONASS records have a fourth orbit line from RINEX 3.05 on.
    const int glonassLines = h.Version >= 3.05 - 1e-9 ? 4 : 3;
    while (in.Next(line)) {
        if (Blank(line)) continue;
        NavRecord r;
        r.Line = in.number;
        // RINEX 2 names the system by the file's kind (G: GLONASS).
        r.System = major >= 3 ? line[0] : (h.Kind == 'G' ? 'R' : 'G');
        const int lines = r.System == 'S' ? 3 : r.System == 'R' ? glonassLines : 7;
        if (wanted && !wanted(r.System)) {
            // Passed over by its length: three more lines for SBAS, seven for
            // the other systems a caller leaves.
            for (int l = 0; l < (r.System == 'S' ? 3 : 7); ++l)
                if (!in.Next(line)) {
                    error = AtLine(r.Line, "navigation record cut short");
                    return false;
                }
            continue;
        }
        double* f = r.Values;
        const bool ok =
            major >= 3
                ? WholeNumber(Field(line, 1, 2), r.Number) && WholeNumber(Field(line, 3, 5), r.Year) &&
                      WholeNumber(Field(line, 8, 3), r.Month) && WholeNumber(Field(line, 11, 3), r.Day) &&
                      WholeNumber(Field(line, 14, 3), r.Hour) && WholeNumber(Field(line, 17, 3), r.Minute) &&
                      NumberOr(Field(line, 20, 3), r.Second, 0) && NumberOr(Field(line, 23, 19), f[0], 0) &&
                      NumberOr(Field(line, 42, 19), f[1], 0) && NumberOr(Field(line, 61, 19), f[2], 0) &&
                      r.Year >= 1980 && r.Year <= 2200
                : WholeNumber(Field(line, 0, 2), r.Number) && WholeNumber(Field(line, 2, 3), r.Year) &&
                      WholeNumber(Field(line, 5, 3), r.Month) && WholeNumber(Field(line, 8, 3), r.Day) &&
                      WholeNumber(Field(line, 11, 3), r.Hour) && WholeNumber(Field(line, 14, 3), r.Minute) &&
                      NumberOr(Field(line, 17, 5), r.Second, 0) && NumberOr(Field(line, 22, 19), f[0], 0) &&
                      NumberOr(Field(line, 41, 19), f[1], 0) && NumberOr(Field(line, 60, 19), f[2], 0);
        if (!ok || r.Number < 1 || (r.System == 'G' && r.Number > 32) || r.Month < 1 || r.Month > 12 || r.Day < 1 ||
            r.Day > 31) {
            error = AtLine(r.Line, "bad navigation record");
            return false;
        }
        // Two-digit years of RINEX 2: 80-99 the 1900s.
        if (major < 3) r.Year = r.Year < 80 ? 2000 + r.Year : (r.Year < 100 ? 1900 + r.Year : r.Year);
        const size_t at = major >= 3 ? 4 : 3;
        for (int l = 0; l < lines; ++l) {
            std::string_view b;
            if (!in.Next(b)) {
                error = AtLine(r.Line, "navigation record cut short");
                return false;
            }
            for (int k = 0; k < 4; ++k)
                if (!NumberOr(Field(b, at + 19 * k, 19), f[3 + 4 * l + k], 0)) r.Damaged = true;
        }
        if (!record(r)) return false;
    }
    return true;
}

}  // namespace gnss::files
