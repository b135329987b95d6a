// Broadcast navigation in RINEX 2.x and 3.x (2.11, tables A3-A4 and A11;
// 3.05, tables A6-A14): the header's version, kind and leap seconds, then
// each record's satellite, epoch and broadcast values in file order.
//
// Method: one pass over the text in the format's columns; a record's
// length by its system (GLONASS 3 orbit lines, 4 from 3.05 on; SBAS 3; GPS,
// Galileo, BeiDou, QZSS and NavIC 7).
// Limits: versions 2 to 3.x; the systems a caller does not want are passed
// over by their length without being read; GPS numbers 1-32.
// Accuracy: as the file (Fortran D19.12: 12 digits).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gnss::files {

struct NavHeader {
    double Version = 2;
    char Kind = 'N';     // column 21: N navigation (RINEX 2: GPS), G GLONASS (RINEX 2), ...
    char System = ' ';   // column 41 in RINEX 3 (M mixed)
    int LeapSeconds = -1;  // GPS - UTC, s; -1 when the header has none
};

struct NavRecord {
    char System = 'G';
    int Number = 0;      // within the system
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    double Second = 0;   // the epoch in the system's own time
    // The three clock values of the first line, then four values a
    // broadcast orbit line (blank fields 0).
    double Values[32] = {};
    bool Damaged = false;  // a value did not read: the record is the caller's to drop
    int Line = 0;          // the record's first line
};

// Fills `header` and hands each record of the systems `wanted` takes (all
// when it is empty) on to `record`; `accept` judges the version line when it
// is read (Version 0 when it does not read as a number; by default versions
// 2 to 3.x of any kind). A false from `accept` or `record` stops the reading,
// the caller's error standing. False with a message naming the line when
// the text is not RINEX navigation, a record's first line is malformed or a
// record is cut short.
bool ReadRinexNav(std::string_view text, NavHeader& header,
                  const std::function<bool(const NavHeader&, int line)>& accept,
                  const std::function<bool(char system)>& wanted, const std::function<bool(const NavRecord&)>& record,
                  std::string& error);

}  // namespace gnss::files
