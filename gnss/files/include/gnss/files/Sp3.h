// Precise orbits in SP3 (Hilla 2010, SP3-d; SP3-b and -c are its subsets):
// each satellite position record with its clock, handed on in file order.
//
// Method: one pass over the text, line by line in the format's columns, by
// Sp3Stream (ReadSp3 drives it and keeps the positions); the first %c
// line's time system takes the times to GPS time (BDT + 14 s, TAI - 19 s;
// GPS, Galileo and QZSS time as they are). ReadSp3 passes velocity and
// correlation records over; Sp3Stream hands them on. A blank satellite
// letter is GPS (SP3-a's ids, kept by b-d); blank values are the format's
// missing ones (position 0, clock 999999.999999).
// Limits: versions b, c and d; UTC and GLONASS time refused; satellite
// numbers 1-99; a position beyond 100,000 km refused. Several files of
// consecutive days are joined by their caller (JoinPrecise).
// Accuracy: as the file (1 mm, 1 ps); times to 1 µs of the epoch line.
#pragma once

#include <functional>
#include <utility>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// One satellite at one epoch: the centre of mass in the Earth-fixed frame
// (m) and the clock (s, without the periodic relativistic term), HasClock
// false where the file has none (999999.999999).
struct Sp3Position {
    char System = 'G';  // the file's letter (G R E C J I S L; blank: GPS)
    int Number = 0;     // within the system
    double Time = 0;    // GPS seconds since 1980-01-06
    double X = 0, Y = 0, Z = 0;
    double Clock = 0;
    bool HasClock = false;
};

// Hands each position record of an SP3 text on to `record`, those of the
// satellites `wanted` takes (all when it is empty); a position of zeros
// (missing) is left out. False with a message naming the line when the text
// is not SP3-b, -c or -d, its header does not read or a record is malformed.
bool ReadSp3(std::string_view text, const std::function<bool(char system, int number)>& wanted,
             const std::function<void(const Sp3Position&)>& record, std::string& error);

// The SP3 reader a caller drives line by line (the desktop's import, which
// keeps every field of the file): the header's fields as the file states
// them, then one record line at a time, each decoded only when the caller
// asks, so a satellite it passes over is not checked. A refusal is an
// Sp3Refusal naming what was wrong and the text concerned; the line source
// reports its own faults by throwing.
// Limits: versions b, c and d (either case); at most 255 satellites and
// 62 accuracy lines; satellite letters G R E C J I S L (blank: GPS; a
// blank id is refused). Numbers as the desktop always read them, and
// Fortran's D exponent besides; a record must reach the end of its z field.
struct Sp3Refusal {
    enum Kind {
        None,
        NotSp3,            // not an SP3 file, or its header disagrees
        UnknownVersion,    // Text: the version field
        UnknownSatellite,  // Text: the letter
        NotANumber,        // Text: the field
        NotAnInteger,      // Text: the field (trimmed)
        NotATime,          // Text, Text2, Text3: hour, minute, second fields
        SatelliteCount,    // Count: the header's count
        HeaderLine,        // Text: the version letter, Text2: the line's first 9 columns
    };
    Sp3Refusal() = default;
    Sp3Refusal(Kind what, std::string text = {}, std::string text2 = {}, std::string text3 = {}, int count = 0)
        : What(what), Text(std::move(text)), Text2(std::move(text2)), Text3(std::move(text3)), Count(count) {}
    Kind What = None;
    std::string Text, Text2, Text3;
    int Count = 0;
};

// A calendar time of an SP3 line, in the file's time system.
struct Sp3Calendar {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    double Second = 0;
};

// A satellite id: its upper-case letter and number.
struct Sp3Satellite {
    char System = 'G';
    int Number = 0;
    std::string Id;  // the letter and number as the file writes them
};

struct Sp3Header {
    char Version = 0;  // upper case: B, C or D
    Sp3Calendar Start;
    int Epochs = 0;
    // The raw fields; the caller trims them.
    std::string DataUsed, CoordSystem, OrbitType, Agency;
    int Week = 0;
    double WeekSeconds = 0, Interval = 0, Mjd = 0, DayFraction = 0;
    int SatelliteCount = 0;
    std::vector<Sp3Satellite> Satellites;
    std::vector<int> Accuracy;  // exponents, in the order of Satellites (as many as the file gives)
    std::string TimeSystem;     // columns 10-12 of the first %c line, raw
    int TimeSystemLine = 0;     // that line's number
    double BasePosition = 0, BaseClock = 0;
};

// One record line: an epoch, a position or velocity, or a correlation.
struct Sp3Line {
    enum Kind { Epoch, Position, Velocity, PositionCorrelation, VelocityCorrelation } Type = Epoch;
    Sp3Calendar Time;                     // Epoch
    Sp3Satellite Satellite;               // Position, Velocity
    double Value[4] = {0, 0, 0, 0};       // x, y, z (km or dm/s), clock (µs or 0.1 ns/s)
    int Sigma[4] = {0, 0, 0, 0};          // the exponents
    char Flag[4] = {' ', ' ', ' ', ' '};  // clock event, clock predicted, manoeuvre, orbit predicted
    double Correlation[10] = {};          // the file's order; blank reads 0
};

class Sp3Stream {
public:
    Sp3Stream(std::function<void(std::string&)> readLine, std::function<bool()> atEnd)
        : read_(std::move(readLine)), atEnd_(std::move(atEnd)) {}
    // The first two lines: version, start, epochs, week, interval, MJD.
    bool ReadTimes(Sp3Header& h, Sp3Refusal& why);
    // The satellite, accuracy, %c and %f lines.
    bool ReadSatellites(Sp3Header& h, Sp3Refusal& why);
    // The next record line; false at the EOF line or the end of the text
    // (why.What None) or on a refusal. A position, velocity or correlation
    // before the first epoch is NotSp3. Values are decoded by Decode.
    bool Next(Sp3Line& line, Sp3Refusal& why);
    bool Decode(Sp3Line& line, Sp3Refusal& why) const;
    const std::string& Text() const { return line_; }

private:
    void Read();
    bool Satellite(char letter, std::string_view number, Sp3Satellite& s, Sp3Refusal& why) const;
    std::function<void(std::string&)> read_;
    std::function<bool()> atEnd_;
    std::string line_;
    int lineNumber_ = 0;
    bool haveEpoch_ = false;
};

// A satellite's records from several files (consecutive days, in any
// order, sharing their boundary epoch) in time order, once each: `all`
// with `more` added.
template <class Record>
void JoinPrecise(std::vector<Record>& all, const std::vector<Record>& more);

}  // namespace gnss::files

#include <algorithm>
#include <cmath>

template <class Record>
void gnss::files::JoinPrecise(std::vector<Record>& all, const std::vector<Record>& more) {
    all.insert(all.end(), more.begin(), more.end());
    std::stable_sort(all.begin(), all.end(), [](const Record& a, const Record& b) { return a.Time < b.Time; });
    all.erase(
        std::unique(all.begin(), all.end(), [](const Record& a, const Record& b) { return std::fabs(a.Time - b.Time) < 1e-3; }),
        all.end());
}
