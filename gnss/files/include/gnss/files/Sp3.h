// Precise orbits in SP3 (Hilla 2010, SP3-d; SP3-b and -c are its subsets):
// each satellite position record with its clock, handed on in file order.
//
// Method: one pass over the text, line by line in the format's columns;
// the first %c line's time system takes the times to GPS time (BDT + 14 s,
// TAI - 19 s; GPS, Galileo and QZSS time as they are). Velocity and
// correlation records are passed over.
// Limits: versions b, c and d; UTC and GLONASS time refused; satellite
// numbers 1-99; a position beyond 100,000 km refused. Several files of
// consecutive days are joined by their caller (JoinPrecise).
// Accuracy: as the file (1 mm, 1 ps); times to 1 µs of the epoch line.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// One satellite at one epoch: the centre of mass in the Earth-fixed frame
// (m) and the clock (s, without the periodic relativistic term), HasClock
// false where the file has none (999999.999999).
struct Sp3Position {
    char System = 'G';  // the file's letter (G R E C J S I; blank: GPS)
    int Number = 0;     // within the system
    double Time = 0;    // GPS seconds since 1980-01-06
    double X = 0, Y = 0, Z = 0;
    double Clock = 0;
    bool HasClock = false;
};

// Hands each position record of an SP3 text on to `record`, those of the
// satellites `wanted` takes (all when it is empty); a position of zeros
// (missing) is left out. False with a message naming the line when the text
// is not SP3-b, -c or -d or a record is malformed.
bool ReadSp3(std::string_view text, const std::function<bool(char system, int number)>& wanted,
             const std::function<void(const Sp3Position&)>& record, std::string& error);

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
    all.erase(std::unique(all.begin(), all.end(),
                          [](const Record& a, const Record& b) { return std::fabs(a.Time - b.Time) < 1e-3; }),
              all.end());
}
