#include "gnss/files/Sp3.h"
#include "gnss/files/TextLines.h"

namespace gnss::files {

namespace {

bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool Number(std::string_view s, double& v, double blank = 0) { return NumberOr(s, v, blank); }

bool Integer(std::string_view s, int& v) { return WholeNumber(s, v); }

}  // namespace

bool ReadSp3(std::string_view text, const std::function<bool(char, int)>& wanted,
             const std::function<void(const Sp3Position&)>& record, std::string& error) {
    Lines in{text};
    std::string_view line;
    if (!in.Next(line) || line.size() < 3 || line[0] != '#' || line[1] == '#') {
        error = AtLine(in.number, "not an SP3 file");
        return false;
    }
    const char version = line[1];
    if (version != 'b' && version != 'c' && version != 'd') {
        error = AtLine(in.number, "not SP3 version b, c or d");
        return false;
    }
    // Seconds added to the file's times to reach GPS time (SP3-c/d, the
    // first %c line, columns 10-12; SP3-b is always GPS time).
    double toGps = 0;
    bool timeSystemSeen = false;
    double epoch = 0;
    bool haveEpoch = false;
    while (in.Next(line)) {
        if (line.empty()) continue;
        if (line.substr(0, 2) == "%c" && !timeSystemSeen) {
            timeSystemSeen = true;
            const std::string_view ts = Field(line, 9, 3);
            if (ts == "GPS" || ts == "GAL" || ts == "QZS" || ts == "ccc" || Blank(ts)) toGps = 0;
            else if (ts == "BDT") toGps = 14;   // BDT = GPST - 14 s (BeiDou ICD B1I 3.0, sec. 5.1.2)
            else if (ts == "TAI") toGps = -19;  // GPST = TAI - 19 s (IS-GPS-200, sec. 3.3.4)
            else {
                error = AtLine(in.number, "time system other than GPS, GAL, QZS, BDT or TAI");
                return false;
            }
        } else if (line[0] == '*') {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0;
            double sec = 0;
            if (!Integer(Field(line, 3, 4), y) || !Integer(Field(line, 8, 2), mo) || !Integer(Field(line, 11, 2), d) ||
                !Integer(Field(line, 14, 2), h) || !Integer(Field(line, 17, 2), mi) ||
                !Number(Field(line, 20, 11), sec) || y < 1980 || y > 2200 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
                h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec >= 61) {
                error = AtLine(in.number, "a malformed epoch line");
                return false;
            }
            epoch = GpsSecondsOf(y, mo, d, h, mi, sec) + toGps;
            haveEpoch = true;
        } else if (line[0] == 'P') {
            if (!haveEpoch) {
                error = AtLine(in.number, "a position record before the first epoch");
                return false;
            }
            Sp3Position r;
            r.Time = epoch;
            double clock = 0;
            if (line.size() < 46 || !Integer(Field(line, 2, 2), r.Number) || r.Number < 1 || r.Number > 99 ||
                !Number(Field(line, 4, 14), r.X) || !Number(Field(line, 18, 14), r.Y) ||
                !Number(Field(line, 32, 14), r.Z) || !Number(Field(line, 46, 14), clock, 999999.999999)) {
                error = AtLine(in.number, "a malformed position record");
                return false;
            }
            r.System = line[1] == ' ' ? 'G' : line[1];
            // SP3: a position of zeros is missing, a clock of 999999.999999 or more is.
            if ((wanted && !wanted(r.System, r.Number)) || (r.X == 0 && r.Y == 0 && r.Z == 0)) continue;
            r.X *= 1000, r.Y *= 1000, r.Z *= 1000;  // km
            if (std::fabs(r.X) > 1e8 || std::fabs(r.Y) > 1e8 || std::fabs(r.Z) > 1e8) {
                error = AtLine(in.number, "a position out of range");
                return false;
            }
            r.HasClock = std::fabs(clock) < 999999.0;
            r.Clock = r.HasClock ? clock * 1e-6 : 0;  // microseconds
            record(r);
        } else if (line.substr(0, 3) == "EOF") {
            break;
        }
    }
    if (!haveEpoch) {
        error = "no epoch in the SP3 file";
        return false;
    }
    return true;
}

}  // namespace gnss::files
