#include "gnss/files/Sp3.h"
#include "gnss/files/TextLines.h"

#include <cctype>

namespace gnss::files {

namespace {

bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool Number(std::string_view s, double& v, double blank = 0) { return NumberOr(s, v, blank); }

bool Integer(std::string_view s, int& v) { return WholeNumber(s, v); }

// The desktop's number rules: digits, a sign, a point and an exponent
// (E or D); blank is no number.
bool Value(std::string_view field, double& v, Sp3Refusal& why) {
    for (char c : field)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == 'd' ||
              c == 'D' || c == ' ' || c == '\t')) {
            why = {Sp3Refusal::NotANumber, std::string(field)};
            return false;
        }
    if (!FortranNumber(field, v)) {
        why = {Sp3Refusal::NotANumber, std::string(field)};
        return false;
    }
    return true;
}

// A whole number; blank reads 0.
bool Whole(std::string_view field, int& v, Sp3Refusal& why) {
    const std::string t = Trim(field);
    if (t.empty()) {
        v = 0;
        return true;
    }
    double d = 0;
    if (!Value(t, d, why)) return false;
    if (d != std::floor(d) || std::fabs(d) > 1e9) {
        why = {Sp3Refusal::NotAnInteger, t};
        return false;
    }
    v = static_cast<int>(d);
    return true;
}

// Hour, minute and second are checked before the date is read.
bool Calendar(std::string_view line, size_t year, Sp3Calendar& c, Sp3Refusal& why) {
    const std::string_view h = Field(line, year + 10, 3), mi = Field(line, year + 13, 3), s = Field(line, year + 16, 12);
    if (!Whole(h, c.Hour, why) || !Whole(mi, c.Minute, why) || !Value(s, c.Second, why)) return false;
    if (c.Hour < 0 || c.Hour > 24 || c.Minute < 0 || c.Minute > 59 || !(c.Second >= 0 && c.Second < 61)) {
        why = {Sp3Refusal::NotATime, Trim(h), Trim(mi), Trim(s)};
        return false;
    }
    return Whole(Field(line, year, 4), c.Year, why) && Whole(Field(line, year + 4, 3), c.Month, why) &&
           Whole(Field(line, year + 7, 3), c.Day, why);
}

}  // namespace

bool Sp3Stream::Satellite(char letter, std::string_view number, Sp3Satellite& s, Sp3Refusal& why) const {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (std::string_view("GREJCI").find(up) == std::string_view::npos) {
        why = {Sp3Refusal::UnknownSatellite, std::string(1, letter)};
        return false;
    }
    s.System = up;
    s.Id = std::string(1, letter) + std::string(number);
    return Whole(number, s.Number, why);
}

bool Sp3Stream::ReadTimes(Sp3Header& h, Sp3Refusal& why) {
    read_(line_);
    if (Field(line_, 0, 1) != "#") return why = {Sp3Refusal::NotSp3}, false;
    const std::string_view version = Field(line_, 1, 1);
    h.Version = static_cast<char>(std::toupper(static_cast<unsigned char>(version.empty() ? ' ' : version[0])));
    if (h.Version != 'B' && h.Version != 'C' && h.Version != 'D')
        return why = {Sp3Refusal::UnknownVersion, std::string(version)}, false;
    if (!Calendar(line_, 3, h.Start, why) || !Whole(Field(line_, 31, 8), h.Epochs, why)) return false;
    h.DataUsed = std::string(Field(line_, 40, 5));
    h.CoordSystem = std::string(Field(line_, 46, 5));
    h.OrbitType = std::string(Field(line_, 52, 3));
    h.Agency = std::string(Field(line_, 56, 4));

    read_(line_);
    if (Field(line_, 0, 2) != "##") return why = {Sp3Refusal::NotSp3}, false;
    if (!Whole(Field(line_, 2, 5), h.Week, why) || !Value(Field(line_, 7, 16), h.WeekSeconds, why) ||
        !Value(Field(line_, 23, 15), h.Interval, why) || !Value(Field(line_, 38, 7), h.Mjd, why) ||
        !Value(Field(line_, 45, 15), h.DayFraction, why))
        return false;
    // Values outside what any product holds are refused before they reach
    // the caller's time arithmetic.
    if (h.Week < 0 || h.Week > 100000 || !(h.WeekSeconds >= 0 && h.WeekSeconds <= 604800) ||
        !(h.Interval > 0 && h.Interval <= 86400 * 366) || !(h.Mjd >= 0 && h.Mjd <= 3000000) ||
        !(h.DayFraction >= 0 && h.DayFraction <= 1) || h.Epochs < 0 || h.Epochs > 100000000)
        return why = {Sp3Refusal::NotSp3}, false;
    return true;
}

bool Sp3Stream::ReadSatellites(Sp3Header& h, Sp3Refusal& why) {
    // Satellite ids, 17 to a line from column 10; the count stands in
    // columns 4-6 (three digits from version d on).
    read_(line_);
    if (line_.rfind('+', 0) != 0) return why = {Sp3Refusal::NotSp3}, false;
    if (!Whole(Field(line_, 3, 3), h.SatelliteCount, why)) return false;
    if (h.SatelliteCount > 255) return why = {Sp3Refusal::SatelliteCount, {}, {}, {}, h.SatelliteCount}, false;
    auto takeIds = [&] {
        for (int k = 0; k < 17 && static_cast<int>(h.Satellites.size()) < h.SatelliteCount; ++k) {
            const std::string_view id = Field(line_, 9 + 3 * static_cast<size_t>(k), 3);
            Sp3Satellite s;
            if (!Satellite(id.empty() ? ' ' : id[0], id.size() > 1 ? id.substr(1) : "", s, why)) return false;
            h.Satellites.push_back(s);
        }
        return true;
    };
    if (!takeIds()) return false;
    int more = 0;
    for (read_(line_); line_.rfind("+ ", 0) == 0 && more < 61 && !atEnd_(); read_(line_), ++more)
        if (!takeIds()) return false;
    auto headerLine = [&] { return why = {Sp3Refusal::HeaderLine, std::string(1, h.Version), line_.substr(0, 9)}, false; };
    if (static_cast<int>(h.Satellites.size()) < h.SatelliteCount || line_.rfind("++", 0) != 0) return headerLine();
    for (int lines = 0; line_.rfind("++", 0) == 0 && lines < 62; ++lines) {
        for (int k = 0; k < 17 && h.Accuracy.size() < h.Satellites.size(); ++k) {
            int exponent = 0;
            if (!Whole(Field(line_, 9 + 3 * static_cast<size_t>(k), 3), exponent, why)) return false;
            h.Accuracy.push_back(exponent);
        }
        read_(line_);
    }
    h.TimeSystem = std::string(Field(line_, 9, 3));
    read_(line_);  // the second %c line
    read_(line_);  // the first %f line: the bases of the standard deviations
    const std::string_view pos = Field(line_, 3, 10), clock = Field(line_, 13, 13);
    h.BasePosition = h.BaseClock = 0;
    if (!Trim(pos).empty() && !Value(pos, h.BasePosition, why)) return false;
    if (!Trim(clock).empty() && !Value(clock, h.BaseClock, why)) return false;
    return true;
}

bool Sp3Stream::Next(Sp3Line& l, Sp3Refusal& why) {
    why = {};
    while (!atEnd_()) {
        read_(line_);
        if (line_.rfind("EOF", 0) == 0) return false;
        if (line_.empty() || line_[0] == '%' || line_[0] == '/') continue;
        l = Sp3Line{};
        if (line_[0] == '*') {
            l.Type = Sp3Line::Epoch;
            haveEpoch_ = true;
            return true;
        }
        const bool correlation = line_.rfind("EP", 0) == 0 || line_.rfind("EV", 0) == 0;
        if (line_[0] != 'P' && line_[0] != 'V' && !correlation) continue;
        if (!haveEpoch_) return why = {Sp3Refusal::NotSp3}, false;
        if (correlation) {
            l.Type = line_[1] == 'P' ? Sp3Line::PositionCorrelation : Sp3Line::VelocityCorrelation;
            return true;
        }
        l.Type = line_[0] == 'P' ? Sp3Line::Position : Sp3Line::Velocity;
        const std::string_view letter = Field(line_, 1, 1);
        return Satellite(letter.empty() ? ' ' : letter[0], Field(line_, 2, 2), l.Satellite, why);
    }
    return false;
}

bool Sp3Stream::Decode(Sp3Line& l, Sp3Refusal& why) const {
    switch (l.Type) {
    case Sp3Line::Epoch:
        return Calendar(line_, 3, l.Time, why);
    case Sp3Line::PositionCorrelation:
    case Sp3Line::VelocityCorrelation: {
        static constexpr size_t kAt[11] = {4, 8, 13, 18, 26, 35, 44, 53, 62, 71, 80};
        for (size_t k = 0; k < 10; ++k) {
            const std::string_view f = Field(line_, kAt[k], kAt[k + 1] - kAt[k]);
            l.Correlation[k] = 0;
            if (!Trim(f).empty() && !Value(f, l.Correlation[k], why)) return false;
        }
        return true;
    }
    case Sp3Line::Position:
    case Sp3Line::Velocity:
        for (size_t k = 0; k < 4; ++k)
            if (!Value(Field(line_, 4 + 14 * k, 14), l.Value[k], why)) return false;
        for (size_t k = 0; k < 4; ++k)
            if (!Whole(Field(line_, 60 + 3 * k, k == 3 ? 4 : 3), l.Sigma[k], why)) return false;
        if (l.Type == Sp3Line::Position) {
            static constexpr size_t kFlag[4] = {74, 75, 78, 79};
            for (size_t k = 0; k < 4; ++k) {
                const std::string_view f = Field(line_, kFlag[k], 1);
                l.Flag[k] = f.empty() ? ' ' : f[0];
            }
        }
        return true;
    }
    return true;
}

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
