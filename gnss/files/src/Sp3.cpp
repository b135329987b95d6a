/*
 * Reads SP3 orbit files of versions b, c and d in two layers. Sp3Stream goes through the text line
 * by line: ReadTimes, then ReadSatellites, then repeated calls to Next, with Decode filling in the
 * values of the line Next has just classified. All of them work on the single current line in
 * line_, so this order matters. ReadSp3 drives the stream over a text in memory, shifts epochs to
 * GPS time, converts units and passes each usable position to a callback. Refusals travel up in an
 * Sp3Refusal, which ReadSp3 turns into a message with a line number.
 */
#include "gnss/files/Sp3.h"
#include "gnss/files/TimeSystem.h"
#include "gnss/files/TextLines.h"

#include <cctype>

namespace gnss::files {

namespace {

// An empty field counts as blank too, which is how columns past the end of a short line are
// treated.
bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The format's clock of a record without one.
constexpr double kNoClock = 999999.999999;

// The desktop's number rules: digits, a sign, a point and an exponent
// (E or D); blank is no number.
bool Value(std::string_view field, double& v, Sp3Refusal& why) {
    // Checking the characters first keeps words such as nan and inf from reaching FortranNumber.
    for (char c : field)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == 'd' || c == 'D' ||
              c == ' ' || c == '\t')) {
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
    // The number is read as a double, so 12.0 is accepted as 12 while 12.5 is refused. The limit
    // of 1e9 keeps the cast to int in range.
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
    // Hour 24 and a second of 60 pass here, and the date itself is not range checked. ReadSp3
    // applies tighter limits to the epochs it uses.
    if (c.Hour < 0 || c.Hour > 24 || c.Minute < 0 || c.Minute > 59 || !(c.Second >= 0 && c.Second < 61)) {
        why = {Sp3Refusal::NotATime, Trim(h), Trim(mi), Trim(s)};
        return false;
    }
    return Whole(Field(line, year, 4), c.Year, why) && Whole(Field(line, year + 4, 3), c.Month, why) &&
           Whole(Field(line, year + 7, 3), c.Day, why);
}

}  // namespace

bool Sp3Stream::Satellite(char letter, std::string_view number, Sp3Satellite& s, Sp3Refusal& why) const {
    // SP3-b on: a blank letter is GPS, as every id of SP3-a was; "  0"
    // (the header's padding) and a blank id are no satellite.
    const char up = letter == ' ' ? 'G' : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // With a blank letter, number 5 is read as GPS 5, while 0 or a blank number is padding. If the
    // number cannot be parsed, padding is false and the final Whole reports the refusal.
    const bool padding = letter == ' ' && (Blank(number) || (Whole(number, s.Number, why) && s.Number <= 0));
    if (std::string_view("GREJCISL").find(up) == std::string_view::npos || padding) {
        why = {Sp3Refusal::UnknownSatellite, std::string(1, letter)};
        return false;
    }
    s.System = up;
    // Id keeps the letter's case as it stands in the file, while System is upper case: g05 gives
    // System G and Id g05.
    s.Id = std::string(1, letter == ' ' ? 'G' : letter) + std::string(number);
    return Whole(number, s.Number, why);
}

void Sp3Stream::Read() {
    // Replaces line_, so whatever is needed from the previous line must have been taken by now.
    read_(line_);
    ++lineNumber_;
}

bool Sp3Stream::ReadTimes(Sp3Header& h, Sp3Refusal& why) {
    Read();
    if (Field(line_, 0, 1) != "#") return why = {Sp3Refusal::NotSp3}, false;
    const std::string_view version = Field(line_, 1, 1);
    // Upper-cased so that #c and #C are the same version; version a is refused below.
    h.Version = static_cast<char>(std::toupper(static_cast<unsigned char>(version.empty() ? ' ' : version[0])));
    if (h.Version != 'B' && h.Version != 'C' && h.Version != 'D')
        return why = {Sp3Refusal::UnknownVersion, std::string(version)}, false;
    if (!Calendar(line_, 3, h.Start, why) || !Whole(Field(line_, 31, 8), h.Epochs, why)) return false;
    h.DataUsed = std::string(Field(line_, 40, 5));
    h.CoordSystem = std::string(Field(line_, 46, 5));
    h.OrbitType = std::string(Field(line_, 52, 3));
    h.Agency = std::string(Field(line_, 56, 4));

    Read();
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
    Read();
    if (line_.rfind('+', 0) != 0) return why = {Sp3Refusal::NotSp3}, false;
    if (!Whole(Field(line_, 3, 3), h.SatelliteCount, why)) return false;
    if (h.SatelliteCount > 255) return why = {Sp3Refusal::SatelliteCount, {}, {}, {}, h.SatelliteCount}, false;
    // Takes up to 17 ids from the current line and stops at the stated count: 32 satellites use 17
    // from the first line and 15 from the second. A count larger than the ids present runs into
    // the padding, which Satellite refuses.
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
    // Further id lines are read even when the list is already full, so that the loop ends on the
    // first ++ line. The cap and the end test bound it on damaged input.
    for (Read(); line_.rfind("+ ", 0) == 0 && more < 61 && !atEnd_(); Read(), ++more)
        if (!takeIds()) return false;
    auto headerLine = [&] { return why = {Sp3Refusal::HeaderLine, std::string(1, h.Version), line_.substr(0, 9)}, false; };
    if (static_cast<int>(h.Satellites.size()) < h.SatelliteCount || line_.rfind("++", 0) != 0) return headerLine();
    for (int lines = 0; line_.rfind("++", 0) == 0 && lines < 62; ++lines) {
        // The accuracy exponents are matched to satellites by position, so no more are taken than
        // there are ids. A blank one reads 0.
        for (int k = 0; k < 17 && h.Accuracy.size() < h.Satellites.size(); ++k) {
            int exponent = 0;
            if (!Whole(Field(line_, 9 + 3 * static_cast<size_t>(k), 3), exponent, why)) return false;
            h.Accuracy.push_back(exponent);
        }
        Read();
    }
    // The loop above has already read the line after the last ++ line, which is the first %c line.
    // Its number is kept because ReadSp3 may refuse the time system after later lines have been
    // read.
    h.TimeSystem = std::string(Field(line_, 9, 3));
    h.TimeSystemLine = lineNumber_;
    Read();  // the second %c line
    Read();  // the first %f line: the bases of the standard deviations
    const std::string_view pos = Field(line_, 3, 10), clock = Field(line_, 13, 13);
    // A blank base is left at 0 and is not an error.
    h.BasePosition = h.BaseClock = 0;
    if (!Trim(pos).empty() && !Value(pos, h.BasePosition, why)) return false;
    if (!Trim(clock).empty() && !Value(clock, h.BaseClock, why)) return false;
    return true;
}

// Finds the next record and sets its type and, for positions and velocities, its satellite; the
// values wait for Decode. False means either the end or a refusal, and why, cleared on entry,
// tells which.
bool Sp3Stream::Next(Sp3Line& l, Sp3Refusal& why) {
    why = {};
    while (!atEnd_()) {
        Read();
        if (line_.rfind("EOF", 0) == 0) return false;
        // This also passes over the header lines that ReadSatellites left unread, along with
        // comments.
        if (line_.empty() || line_[0] == '%' || line_[0] == '/') continue;
        l = Sp3Line{};
        if (line_[0] == '*') {
            l.Type = Sp3Line::Epoch;
            haveEpoch_ = true;
            return true;
        }
        const bool correlation = line_.rfind("EP", 0) == 0 || line_.rfind("EV", 0) == 0;
        if (line_[0] != 'P' && line_[0] != 'V' && !correlation) continue;
        // A record takes its time from the epoch line before it, so one that comes earlier has no
        // time and is refused.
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

// Works on line_ as Next left it, so it must be called before the next call to Next.
bool Sp3Stream::Decode(Sp3Line& l, Sp3Refusal& why) const {
    switch (l.Type) {
        case Sp3Line::Epoch:
            return Calendar(line_, 3, l.Time, why);
        case Sp3Line::PositionCorrelation:
        case Sp3Line::VelocityCorrelation: {
            // Field k runs from kAt[k] up to but not including kAt[k + 1]; the last entry only
            // closes the tenth field. Blank fields read 0.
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
            // x, y and z stand in every record (to column 46); blank they read as
            // the format's missing value (0), as a blank or cut-off clock does
            // (999999.999999).
            for (size_t k = 0; k < 4; ++k) {
                // The fields start at offsets 4, 18, 32 and 46, for x, y, z and the clock.
                const std::string_view f = Field(line_, 4 + 14 * k, 14);
                // A coordinate field cut short by the end of the line is refused even if the rest
                // is blank, whereas the clock may be missing.
                if (k < 3 && f.size() < 14) return why = {Sp3Refusal::NotANumber, std::string(f)}, false;
                if (Blank(f))
                    l.Value[k] = k == 3 ? kNoClock : 0;
                else if (!Value(f, l.Value[k], why))
                    return false;
            }
            // Three fields of 3 characters at 60, 63 and 66, then one of 4 at 69. Missing ones
            // read 0.
            for (size_t k = 0; k < 4; ++k)
                if (!Whole(Field(line_, 60 + 3 * k, k == 3 ? 4 : 3), l.Sigma[k], why)) return false;
            if (l.Type == Sp3Line::Position) {
                static constexpr size_t kFlag[4] = {74, 75, 78, 79};
                for (size_t k = 0; k < 4; ++k) {
                    // A line that ends before a flag gives a space, the same as a flag left blank.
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
    // Both callbacks refer to in, which therefore has to outlive the stream. At the end of the
    // text the line is cleared, so a truncated header gives empty lines rather than a repeat of
    // the last one.
    Sp3Stream stream(
        [&in](std::string& line) {
            std::string_view l;
            if (in.Next(l))
                line.assign(l);
            else
                line.clear();
        },
        [&in, &text] { return in.pos >= text.size(); });
    auto fail = [&](const std::string& what) {
        error = AtLine(in.number, what);
        return false;
    };
    Sp3Header h;
    Sp3Refusal why;
    // A failure on the first line means another kind of file or version. One on a later line falls
    // through with why set, and the next test reports it without calling ReadSatellites.
    if (!stream.ReadTimes(h, why) && in.number <= 1)
        return fail(why.What == Sp3Refusal::UnknownVersion && why.Text != "#" ? "not SP3 version b, c or d" : "not an SP3 file");
    if (why.What != Sp3Refusal::None || !stream.ReadSatellites(h, why)) return fail("a malformed SP3 header line");
    // Seconds added to the file's times to reach GPS time (SP3-c/d, the
    // first %c line, columns 10-12; SP3-b is always GPS time).
    // UTC and GLONASS time are refused: the file gives no leap seconds.
    double toGps = 0;
    const std::string_view ts = h.TimeSystem;
    // The placeholder ccc and a blank field are both taken as GPS time, leaving toGps at 0.
    if (ts != "ccc" && !Blank(ts) && !SecondsToGpsTime(ts, -1, toGps))
        return error = AtLine(h.TimeSystemLine, "time system other than GPS, GAL, QZS, BDT or TAI"), false;
    double epoch = 0;
    bool haveEpoch = false;
    Sp3Line l;
    // Velocity and correlation records match neither branch and are passed over without Decode, so
    // bad values in them do not stop the reading.
    while (stream.Next(l, why)) {
        if (l.Type == Sp3Line::Epoch) {
            const Sp3Calendar& c = l.Time;
            // Calendar leaves the date unchecked, so it is bounded here before GpsSecondsOf uses
            // it.
            if (!stream.Decode(l, why) || c.Year < 1980 || c.Year > 2200 || c.Month < 1 || c.Month > 12 || c.Day < 1 ||
                c.Day > 31 || c.Hour > 23)
                return fail("a malformed epoch line");
            epoch = GpsSecondsOf(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second) + toGps;
            haveEpoch = true;
        } else if (l.Type == Sp3Line::Position) {
            Sp3Position r;
            r.Time = epoch;
            r.System = l.Satellite.System;
            r.Number = l.Satellite.Number;
            // Decoding comes before the wanted test, so a malformed position fails the whole read
            // even for a satellite the caller would skip.
            if (!stream.Decode(l, why) || r.Number < 1 || r.Number > 99) return fail("a malformed position record");
            r.X = l.Value[0], r.Y = l.Value[1], r.Z = l.Value[2];
            // SP3: a position of zeros is missing, a clock of 999999.999999 or more is.
            if ((wanted && !wanted(r.System, r.Number)) || (r.X == 0 && r.Y == 0 && r.Z == 0)) continue;
            r.X *= 1000, r.Y *= 1000, r.Z *= 1000;  // km
            // The limit is 100,000 km in metres; an orbit radius of 26,560 km is 2.656e7 and
            // passes.
            if (std::fabs(r.X) > 1e8 || std::fabs(r.Y) > 1e8 || std::fabs(r.Z) > 1e8) return fail("a position out of range");
            // The threshold lies just below the missing value and applies to either sign. A clock
            // of 123.456789 becomes 1.23456789e-4 s.
            r.HasClock = std::fabs(l.Value[3]) < 999999.0;
            r.Clock = r.HasClock ? l.Value[3] * 1e-6 : 0;  // microseconds
            // Records go out as they are read, so the caller may already hold some when a later
            // line makes the read fail.
            record(r);
        }
    }
    // Of the refusals Next can give, NotSp3 arises just for a record ahead of the first epoch
    // line, hence the separate message.
    if (why.What == Sp3Refusal::NotSp3) {
        const std::string_view t = stream.Text();
        return fail(t.rfind('P', 0) == 0 ? "a position record before the first epoch" : "a record before the first epoch");
    }
    if (why.What != Sp3Refusal::None)
        return fail(stream.Text().rfind('P', 0) == 0 ? "a malformed position record" : "a malformed record");
    // A file with epochs but no usable positions still succeeds; one without any epoch line does
    // not.
    if (!haveEpoch) {
        error = "no epoch in the SP3 file";
        return false;
    }
    return true;
}

}  // namespace gnss::files
