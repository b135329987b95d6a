// The figures of a data quality result as text: one line a file for
// scripts (columns separated by blanks, "-" for a figure that has no
// value), and the tables of the "Data quality" report, numbers with '.'
// whatever the locale, times as GPS calendar times.
#pragma once

#include "gnss/quality/DataQuality.h"

#include <string>
#include <vector>

namespace gnss::quality {

// "2018-07-19 00:00:00.0" (GPS time).
std::string QualityTimeText(gnss::models::GpsTime t);
// The value with the decimals, or "-" for NaN.
std::string QualityNumber(double value, int decimals);
// "G", "R", ... of a system index; its band's name ("C1", "P2", ...).
std::string QualityBandText(int system, int band);

// The column heads of the one-line form (starting with '#').
std::string QualitySummaryHeader();
std::string QualitySummaryLine(const QualityResult& r);

// A table of the report: a caption, the column heads and the rows.
struct QualityTable {
    std::string Caption;
    std::vector<std::string> Heads;
    std::vector<std::vector<std::string>> Rows;
};
// Summary, completeness by system and band, multipath by system, per
// satellite, SNR by band and elevation, slips, clock jumps, gaps, notes.
std::vector<QualityTable> QualityTables(const QualityResult& r);
// The tables as plain text lines, columns padded.
std::vector<std::string> QualityTextLines(const QualityResult& r);

}  // namespace gnss::quality
