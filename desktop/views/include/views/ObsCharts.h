// What the epoch view plots: between-receiver single and double differences
// of a vector's observation combinations, and one record set's reduced raw
// observations, built-in combinations, signal-to-noise values, user formulas
// and between-satellite phase differences (interferometry), as point series
// over time; their statistics and CSV lines. Windows draw the series as
// they come from here.
#pragma once

#include "utils/Progress.h"
#include "gnss/TimeScales.h"
#include "processing/SE_Data.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_Recordset;

struct RObsPoint {
    double X = 0;  // seconds since the GPS epoch
    double Y = 0;
};

// One plotted key: a satellite, or a pair of other and reference satellite.
struct RObsSeries {
    int SatNumber = 0;
    int RefNumber = 0;  // double differences and interferometry pairs only
    std::string Title;
    std::vector<RObsPoint> Points;
};
using RObsSeriesList = std::vector<RObsSeries>;

// "GPS5": system name and number within the system without leading zeros.
std::string ObsSatTitle(int satNumber);

// ---- vector mode ------------------------------------------------------------------

struct RVectorEntry {
    const char* Name;
    int Parameter;    // the window's vector parameter
    int Combination;  // the access object's combination code, -1 the ionospheric correction
};
// "L1", "L2", "WL", "NL", "IF", "GF", "P1", "P2", "WBWL", "Iono".
const std::array<RVectorEntry, 10>& VectorEntries();

// One series per satellite of the access object's list, in list order; each
// system group's epoch centred on the upper median of its valid values
// (not the "Iono" entry).
RObsSeriesList SingleDifferenceSeries(const TQVX_SE_Data& data, int entry);
// Reference minus other satellite against the highest valid satellite of
// each system group and epoch; one series per (reference, other) pair in
// the order the pairs first occur.
RObsSeriesList DoubleDifferenceSeries(const TQVX_SE_Data& data, int entry);

// ---- record-set mode --------------------------------------------------------------

// Indices of the chart observables in QVX_SE_SatObs::Obs.
enum ObsSlot {
    kSlotCP = 0,
    kSlotL1 = 2,
    kSlotL2 = 3,
    kSlotL5 = 4,
    kSlotC1 = 5,
    kSlotC2 = 6,
    kSlotC5 = 7,
    kSlotP1 = 8,
    kSlotP2 = 9,
    kSlotIono = 10
};

// A record set's prepared data: the access object, the reduced epochs and
// the number of valid observations of each observable.
struct RRawChartData {
    std::unique_ptr<TQVX_SE_Data> Access;
    QVX_SE_EpochArray Epochs;
    std::array<int32_t, 10> SlotCounts{};
    bool HasSatellites() const { return Access && Access->SatCount > 0; }
};

// Loads and reduces the record set's observations (observed minus computed,
// ionospheric corrections, the common part of each epoch removed) at its
// position raised by the antenna height. Without satellites the access
// object holds none and nothing else is done. `step` is told each stage and
// may raise the cancellation exception.
RRawChartData PrepareRawChartData(TXNV_Database* project, TXNV_Database* param, const RSEChartSettings* settings,
                                  TQVX_Recordset& recordset, double antennaHeight);

struct RRawEntry {
    const char* Name;
    const char* Text;  // what the formula edit shows
};
// The 19 built-in entries, "SNR(C1)" ... "Melbourne-Wubbena".
const std::array<RRawEntry, 19>& RawEntries();
constexpr int kRawEntryC1 = 9;
bool IsSnrEntry(int entry);
// Whether the record set holds the observations the entry needs.
bool RawEntryDrawable(int entry, const std::array<int32_t, 10>& slotCounts);
// The entry's value of one observation (NaN when an input is missing); w the
// satellite's wavelength record.
double RawEntryValue(int entry, const QVX_SE_SatObs& obs, const std::array<double, 10>& w);

// The formula with the observation's values substituted (each in
// parentheses, 15 significant digits; names whose value is missing stay),
// evaluated; 0 when it does not evaluate.
std::string SubstituteObsFormula(const std::string& formula, const QVX_SE_SatObs& obs, const std::array<double, 10>& w);
double EvaluateObsFormula(const std::string& formula, const QVX_SE_SatObs& obs, const std::array<double, 10>& w);

// Per-epoch progress (fraction reached); may raise the cancellation exception.
// One series per satellite of the list: a built-in entry (entry >= 0), or
// the formula (entry < 0). Values NaN, below 1e-4 or above |bound| in
// magnitude are dropped; SNR entries keep 1e-4..100.
RObsSeriesList RawSeries(const RRawChartData& data, int entry, const std::string& formula, double bound,
                         const progress::Report& progress = {});

// The user formulas of table FormulaTemplate of the parameter database.
struct RFormulaTemplate {
    int32_t TFID = 0;
    std::string Name;
};
std::vector<RFormulaTemplate> LoadFormulaTemplates(TXNV_Database& param);
// The stored formula; a Null formula or a missing row reads "0".
std::string TemplateFormula(TXNV_Database& param, int32_t tfid);
// The new row's key.
int32_t AddFormulaTemplate(TXNV_Database& param, const std::string& name, const std::string& formula);
void UpdateFormulaTemplate(TXNV_Database& param, int32_t tfid, const std::string& name, const std::string& formula);
void DeleteFormulaTemplate(TXNV_Database& param, int32_t tfid);

// ---- interferometry ---------------------------------------------------------------

// "CP : C1 phase ", "L1 : P1 phase", "L2 : P2 phase", "L5 : C5 phase", "CP modulo", "L1 modulo", "L2 modulo", "L5 modulo".
const std::array<const char*, 8>& InterferometryEntries();
struct RShadingLimits {
    double ElevationMin = 0, ElevationMax = 90 * 0.017453292519943295;
    double AzimuthMin = 0, AzimuthMax = 360 * 0.017453292519943295;
};
// The kind's value in cycles of one observation, NaN when not valid.
double InterferometryValue(int kind, const QVX_SE_SatObs& obs, const std::array<double, 10>& w);
// reference: a satellite index of the list, or -1 for the highest valid
// satellite inside the shading limits at each epoch.
RObsSeriesList InterferometrySeries(const RRawChartData& data, int kind, int reference, const RShadingLimits& limits,
                                    double bound, const progress::Report& progress = {});

// ---- statistics and export --------------------------------------------------------

struct RSeriesStatistics {
    int Count = 0;
    double Minimum = 1e16, Maximum = -1e16, PeakToPeak = 0, Sum = 0, Mean = 0, Variance = 0, RMS = 0;
};
RSeriesStatistics SeriesStatistics(const std::vector<RObsPoint>& points);
// The nine lines of one block, labels padded alike, CR LF ended.
std::string StatisticsBlock(const std::string& title, const RSeriesStatistics& s);

// Header "Time;" and each series' title with ";", then a line per time:
// the time in the project's time mode with date, then each series' next
// point within 1e-4 s of it or "0;". Always '.' decimals.
std::vector<std::string> ObsCsvLines(const std::vector<gnss::models::GpsTime>& times, int timeMode,
                                     const std::vector<const RObsSeries*>& series);

}  // namespace qvx
