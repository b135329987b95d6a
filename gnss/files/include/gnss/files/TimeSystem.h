// The GNSS time systems the file formats name, as offsets from GPS time.
// Method: GPS, Galileo (GST), QZSS and NavIC time run with GPS time (their
// weeks and seconds aligned); BDT = GPST - 14 s (BeiDou ICD B1I 3.0, sec.
// 5.1.2); GPST = TAI - 19 s (IS-GPS-200, sec. 3.3.4); UTC and GLO, which is
// UTC in RINEX (RINEX 2.11 sec. 8.1.1: GLONASS time tags are given in UTC),
// trail GPS time by the leap seconds.
// Limits: the leap seconds are the caller's, one count for a file (a file
// across a leap second in UTC takes the count of its start).
#pragma once

#include <string_view>

namespace gnss::files {

// Seconds to add to a time in `system` ("GPS", "BDT", ...) to reach GPS time;
// false for a name of no time system and for UTC and GLO while
// `leapSeconds` (GPS - UTC) is not known (-1).
bool SecondsToGpsTime(std::string_view system, int leapSeconds, double& seconds);
// Whether the system trails GPS time by the leap seconds (UTC, GLO).
bool TrailsByLeapSeconds(std::string_view system);

}  // namespace gnss::files
