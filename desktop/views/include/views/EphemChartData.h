// What the ephemeris diagram draws: for an interval, one row per satellite
// number 1 to 100 with broadcast ephemerides in the project, and a mark at
// every step (about 2000 over the interval, at least 1 s) at which the
// ephemeris store has a valid ephemeris of it. Also the axis values of a
// GPS time value in a time display mode, which the charts share.
#pragma once

#include "gnss/SatelliteSlots.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TQVX_EphemArray;

// Mode 0 GPS seconds, 1 seconds of the GPS week, 2 to 4 date-time values in
// the mode's scale, any other mode 0.
double ChartAxisValue(int timeMode, int64_t gpsTime);
// UI 216 "GPS time" (modes 0 to 2), 217 "UTC time" (3), 510 "Local time" (4).
std::string TimeAxisTitle(int timeMode);

// The whole number of seconds nearest to (end - start) / 2000 (halves to
// even), at least one, in GPS time units.
int64_t EphemChartStep(int64_t start, int64_t end);

struct REphemMark {
    int64_t Time = 0;
    int Row = 0;
};

struct REphemChart {
    std::vector<gnss::models::SatNumber> Rows;
    int64_t Step = 0;
    std::vector<REphemMark> Marks;
};

// Loads the store for [start, end] and collects the marks.
REphemChart BuildEphemChart(TQVX_EphemArray& store, int64_t start, int64_t end);

// "GPS 5", "GLONASS 3": the row label of a satellite.
std::string SatRowLabel(gnss::models::SatNumber sat);

}  // namespace qvx
