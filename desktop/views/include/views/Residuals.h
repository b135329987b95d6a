// The residuals that the processing engines stored for one solution: per
// satellite (RTK residuals, static rows without reference) or per pair of
// reference and satellite, for the L1 or the L2 carrier, with per-entry
// statistics and the CSV table of the static residuals.
#pragma once

#include "views/ObsCharts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

struct RResidualRecord {
    int SatNumber = 0;
    int Count = 0;
    double Minimum = 1e16, Maximum = -1e16, PeakToPeak = 0, Sum = 0, Mean = 0, SumOfSquares = 0, RMS = 0;
    void Add(int sat, double v);
    void Complete();
};

struct RResidualEntry {
    RObsSeries Series;  // SatNumber, RefNumber, Title, points (x in seconds)
    std::string Key;    // the list's sort key: reference and satellite, each at least two digits
    size_t Record = 0;  // the statistics record the entry reports
};

struct RResidualFill {
    bool HasData = false;                 // the query returned rows
    std::vector<RResidualEntry> Entries;  // in list order
    std::vector<RResidualRecord> Records;
    int EpochCount = 0;
    gnss::models::GpsTime LastTime = 0;
};

// "0005" for satellite 5 without reference, "1205" against reference 12.
std::string ResidualKey(int reference, int sat);

// RTK_Residuals of the solution's results on one carrier (0 L1, 1 L2).
RResidualFill FillRtkResiduals(TXNV_Database& project, int32_t solutionID, int channel);
// Residuals rows of the static engine whose flags hold the carrier (bit 0
// L1, bit 1 L2); satellites outside 1..239 and references above 239 are
// passed over. Entries sorted by their keys as texts.
RResidualFill FillStaticResiduals(TXNV_Database& project, int32_t solutionID, bool l1);

// The nine lines of one entry's statistics; "Variance" is the sum of squares.
std::string ResidualStatisticsBlock(const RResidualRecord& r);

// The static residuals as CSV: ";" and the column titles (G12 to G5), then
// per epoch its running number and each column's value after ";". No lines
// without columns. Always '.' decimals.
std::vector<std::string> ResidualCsvLines(TXNV_Database& project, int32_t solutionID);

}  // namespace qvx
