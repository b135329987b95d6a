// What the data quality chart plots of a quality result: the MP1 and MP2
// values (arc mean removed, m) and the carrier-1 SNR (dB-Hz) of every
// satellite-epoch against elevation (degrees), or against time (hours from
// the first epoch) when the elevations are unknown, one series a system;
// and the cycle slips on the time axis, one row a satellite.
#pragma once

#include "gnss/quality/DataQuality.h"

#include <string>
#include <vector>

namespace qvx {

struct QualityChartPoint {
    double X = 0, Y = 0;
};

struct QualityChartSeries {
    std::string Title;  // "GPS", "Galileo", ...
    std::vector<QualityChartPoint> Points;
};

struct QualityCharts {
    bool ByElevation = false;  // else X is hours from the first epoch
    std::vector<QualityChartSeries> Mp1, Mp2, Snr;
    // X hours from the first epoch, Y the satellite's row (0 at the bottom)
    std::vector<QualityChartSeries> Slips;  // one series: every slip
    std::vector<std::string> SlipRows;      // the satellite of each row
};

QualityCharts BuildQualityCharts(const gnss::quality::QualityResult& r);

}  // namespace qvx
