/*
 * Turns GNSS observations into chart series of time and value points, and turns those series into
 * statistics and CSV text. The vector functions read single-difference epochs from the first
 * session of a TQVX_SE_Data; RawSeries and InterferometrySeries read the RRawChartData that
 * PrepareRawChartData has to fill first. Entries and kinds are plain indexes, so the tables,
 * switches and range checks must keep the same order and size. Formula templates come from a
 * database table and are evaluated by putting the observables into their text. Values that are
 * NaN, almost zero or too large are left out, so a satellite may keep an empty series.
 */
#include "views/ObsCharts.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "gnss/models/Constants.h"
#include "gnss/SatelliteSlots.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "shell/OtherFunction.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qvx {

namespace {

constexpr double kLightSpeed = gnss::kSpeedOfLight;

bool Valid(double v) { return !std::isnan(v); }

// One series per satellite of the access object's list, in list order.
RObsSeriesList SatelliteSeries(const TQVX_SE_Data& d) {
    // The position in this list equals the satellite index of the observations, and callers write
    // to list[SatIndex] directly. Satellites without points must therefore keep their place;
    // removing or sorting series here would put points under the wrong satellite.
    RObsSeriesList list(static_cast<size_t>(d.SatCount));
    for (int i = 0; i < d.SatCount; ++i) {
        list[static_cast<size_t>(i)].SatNumber = d.SatNumbers[static_cast<size_t>(i)];
        list[static_cast<size_t>(i)].Title = ObsSatTitle(d.SatNumbers[static_cast<size_t>(i)]);
    }
    return list;
}

// The cast comes before the division so that fractions of a second survive. All X values are made
// here, which lets ObsCsvLines match points to times by comparing seconds.
double Seconds(gnss::models::GpsTime t) { return static_cast<double>(t) / gnss::models::kTicksPerSecond; }

// The row number is the entry number used in kRawEntrySlots, IsSnrEntry and the switch of
// RawEntryValue, so a new or moved row needs the same change in all of them. The formula texts are
// not evaluated here; the switch holds the real computation.
constexpr RRawEntry kRawEntries[19] = {
    {"SNR(C1)", "SNR_C1"},
    {"SNR(C2)", "SNR_C2"},
    {"SNR(P1)", "SNR_P1"},
    {"SNR(P2)", "SNR_P2"},
    {"Iono correction", "iono ICD"},
    {"CP : C1 phase ", "CP"},
    {"L1 : P1 phase", "L1"},
    {"L2 : P2 phase", "L2"},
    {"L5 : C5 phase", "L5"},
    {"C1 : code", "C1"},
    {"C2 : code", "C2"},
    {"C5 : code", "C5"},
    {"P1 : code", "P1"},
    {"P2 : code", "P2"},
    {"Geometry free", "L1 - L2"},
    {"Iono free", "(L1 * Sqr(Lambda[2] - L2 * Sqr(Lambda[1]) / (sqr(Lambda[2]) - sqr(Lambda[1]))"},
    {"Narrow lane", "(L1/ Lambda[1] + L2/ Lambda[2]) * Lambda[6]"},
    {"Wide lane", "(L1 / Lambda[1] - L2/ Lambda[2]) *  Lambda[5]"},
    {"Melbourne-Wubbena",
     "(L1 * Lambda[2] - L2 * Lambda[1]) / (Lambda[2] - Lambda[1]) - (P1 * Lambda[2] + P2 * Lambda[1]) / (Lambda[2] + Lambda[1])"},
};

// The observables each built-in entry reads (-1 none); SNR entries and the
// ionospheric correction are always drawn.
constexpr int kRawEntrySlots[19][4] = {
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {kSlotCP, -1, -1, -1},
    {kSlotL1, -1, -1, -1},
    {kSlotL2, -1, -1, -1},
    {kSlotL5, -1, -1, -1},
    {kSlotC1, -1, -1, -1},
    {kSlotC2, -1, -1, -1},
    {kSlotC5, -1, -1, -1},
    {kSlotP1, -1, -1, -1},
    {kSlotP2, -1, -1, -1},
    {kSlotL1, kSlotL2, -1, -1},
    {kSlotL1, kSlotL2, -1, -1},
    {kSlotL1, kSlotL2, -1, -1},
    {kSlotL1, kSlotL2, -1, -1},
    {kSlotL1, kSlotL2, kSlotP1, kSlotP2},
};

}  // namespace

std::string ObsSatTitle(int satNumber) {
    int system = 0, number = 0;
    gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(satNumber), system, number);
    return SystemIndexToName(system) + std::to_string(number);
}

// ---- vector mode ------------------------------------------------------------------

const std::array<RVectorEntry, 10>& VectorEntries() {
    // The row number is the entry argument of the two difference functions, which check it against
    // a literal 10. A change in the number of rows has to reach those checks as well.
    static const std::array<RVectorEntry, 10> entries = {{
        {"L1", 0, 1},
        {"L2", 1, 2},
        {"WL", 4, 5},
        {"NL", 3, 6},
        {"IF", 5, 3},
        {"GF", 10, 4},
        {"P1", 7, 11},
        {"P2", 8, 12},
        {"WBWL", 9, 15},
        {"Iono", 11, -1},
    }};
    return entries;
}

// Plots each satellite's single difference against the median of its own system at the same epoch,
// which takes out what the satellites of that system have in common. A bad entry or an access
// object without sessions gives the satellite list with no points.
RObsSeriesList SingleDifferenceSeries(const TQVX_SE_Data& d, int entry) {
    RObsSeriesList list = SatelliteSeries(d);
    if (entry < 0 || entry >= 10 || d.Sessions.empty()) return list;
    const int code = VectorEntries()[static_cast<size_t>(entry)].Combination;
    // An entry with combination -1 is drawn as it is, with no median taken off.
    const bool centred = code != -1;
    const QVX_SE_Session& session = d.Sessions.front();
    std::vector<double> values;
    // The satellite index is kept beside its value because the median is known only after the
    // whole system has been gathered, and a second pass then has to find the owner of each value.
    std::vector<std::pair<int, double>> members;
    for (size_t e = 0; e < session.size() && e < d.Times.size(); ++e) {
        const double x = Seconds(d.Times[e]);
        for (int system = 1; system <= 5; ++system) {
            values.clear();
            members.clear();
            for (const QVX_SE_SD_Epoch& sd : session[e]) {
                if (sd.SatIndex >= d.SatCount || d.ChartSystems[sd.SatIndex] != system || !d.IsValidFor(code, sd)) continue;
                const double v = d.ObsCombination(sd, code);
                values.push_back(v);
                members.push_back({sd.SatIndex, v});
            }
            if (values.empty()) continue;
            const double centre = centred ? MedianOf(values) : 0.0;
            for (const auto& [index, v] : members) {
                const double y = v - centre;
                // Zero is dropped along with huge values. With 1.0, 1.2 and 1.7 the median is 1.2,
                // so the points are -0.2 and 0.5 and the middle satellite gets none at this epoch.
                // A satellite alone in its system equals its median and is not drawn.
                if (std::isnan(y) || !(std::fabs(y) > 1e-7 && std::fabs(y) < 1e9)) continue;
                list[static_cast<size_t>(index)].Points.push_back({x, y});
            }
        }
    }
    return list;
}

// Builds one series for each pair of reference and other satellite that yields a point. The
// reference is chosen anew per system and epoch, so when it changes the following points go to
// another series instead of jumping within the old one. Unlike the single differences, an invalid
// entry gives an empty list.
RObsSeriesList DoubleDifferenceSeries(const TQVX_SE_Data& d, int entry) {
    RObsSeriesList list;
    if (entry < 0 || entry >= 10 || d.Sessions.empty()) return list;
    const int code = VectorEntries()[static_cast<size_t>(entry)].Combination;
    const QVX_SE_Session& session = d.Sessions.front();
    std::map<std::pair<int, int>, size_t> pairs;  // (reference, other) satellite numbers
    for (int system = 1; system <= 5; ++system) {
        if (d.SatsPerSystem[static_cast<size_t>(system)] == 0) continue;
        for (size_t e = 0; e < session.size() && e < d.Times.size(); ++e) {
            const std::vector<QVX_SE_SD_Epoch>& sds = session[e];
            // The result is a position within this epoch's records, not a satellite index; a
            // negative one means that the system has no usable reference here and the epoch is
            // skipped.
            const int ref = d.BestReferenceSat(system, code, sds, static_cast<int>(e));
            if (ref < 0) continue;
            const QVX_SE_SD_Epoch& r = sds[static_cast<size_t>(ref)];
            const double rv = d.ObsCombination(r, code);
            if (std::isnan(rv)) continue;
            const int refNumber = d.SatNumbers[r.SatIndex];
            const double x = Seconds(d.Times[e]);
            for (size_t i = 0; i < sds.size(); ++i) {
                const QVX_SE_SD_Epoch& o = sds[i];
                if (static_cast<int>(i) == ref || o.SatIndex >= d.SatCount || d.ChartSystems[o.SatIndex] != system ||
                    !d.IsValidFor(code, o))
                    continue;
                const int otherNumber = d.SatNumbers[o.SatIndex];
                // A second record of the reference satellite would otherwise form a pair with
                // itself.
                if (otherNumber == refNumber) continue;
                // The sign is reference minus other: 5.30 for the reference and 5.10 for the other
                // give 0.20. InterferometrySeries subtracts the other way round.
                const double y = rv - d.ObsCombination(o, code);
                if (std::isnan(y) || !(std::fabs(y) > 1e-4 && std::fabs(y) < 1000)) continue;
                // The map stores the place the new series will take, list.size() before the push.
                // An index stays valid while the list grows, where a pointer to a series might
                // not. A known pair leaves the map untouched and returns its earlier index.
                auto [it, added] = pairs.try_emplace({refNumber, otherNumber}, list.size());
                if (added) {
                    RObsSeries s;
                    s.SatNumber = otherNumber;
                    s.RefNumber = refNumber;
                    s.Title = ObsSatTitle(otherNumber) + " to " + ObsSatTitle(refNumber);
                    list.push_back(std::move(s));
                }
                list[it->second].Points.push_back({x, y});
            }
        }
    }
    return list;
}

// ---- record-set mode --------------------------------------------------------------

RRawChartData PrepareRawChartData(TXNV_Database* project, TXNV_Database* param, const RSEChartSettings* settings,
                                  TQVX_Recordset& r, double antennaHeight) {
    // The steps below build on each other through data.Epochs and the access object, so their
    // order matters: satellites before epochs, counts before wavelengths, and the reductions after
    // the position has been raised.
    RRawChartData data;
    data.Access = TQVX_SE_Data::CreateForRecordset(project, param, settings, &r);
    TQVX_SE_Data& d = *data.Access;
    std::string filter;
    d.BuildExclusionFilter(filter);
    d.LoadSatellites(filter);
    // Without satellites the epochs stay empty while Access is set, so the series functions still
    // run and return nothing to draw.
    if (d.SatCount == 0) return data;
    // The epochs take the GLONASS channels from the ephemerides.
    std::fill(d.GlonassChannels.begin(), d.GlonassChannels.end(), 0);
    d.LoadEpochs(filter, &r, data.Epochs);
    double lat = 0, lon = 0, h = 0;
    // The antenna height is added along the ellipsoid normal, which needs geodetic coordinates, so
    // the position goes to latitude, longitude and height and back. It must happen before the copy
    // below, because the reductions take that copy.
    XYZToBLH(d.CommonPosition.X, d.CommonPosition.Y, d.CommonPosition.Z, &kWGS84, lat, lon, h);
    BLHToXYZ(lat, lon, h + antennaHeight, &kWGS84, d.CommonPosition.X, d.CommonPosition.Y, d.CommonPosition.Z);
    const Point3D position = d.CommonPosition;
    d.LoadFrequencies();
    d.CountObservables(data.Epochs, data.SlotCounts);
    SE_CountTable counts;
    d.CountPerSatelliteAll(data.Epochs, counts);
    d.ComputeWavelengths(counts);
    d.ReduceSingle(position, data.Epochs);
    d.RecheckTroposphere(position, data.Epochs);
    d.ComputeIonosphere(position, data.Epochs);
    d.BlankExcluded(data.Epochs);
    d.RemoveEpochMeans(data.SlotCounts, data.Epochs);
    // The first count was input to RemoveEpochMeans. This one replaces it after blanking and mean
    // removal, so that RawEntryDrawable and InterferometrySeries judge by the epochs as they are
    // finally drawn.
    d.CountObservables(data.Epochs, data.SlotCounts);
    return data;
}

const std::array<RRawEntry, 19>& RawEntries() {
    static const std::array<RRawEntry, 19> entries = [] {
        std::array<RRawEntry, 19> a{};
        std::copy(std::begin(kRawEntries), std::end(kRawEntries), a.begin());
        return a;
    }();
    return entries;
}

bool IsSnrEntry(int entry) { return entry >= 0 && entry < 4; }

// An entry is drawable only if every observable it reads occurs at least once. Entry 18 reads L1,
// L2, P1 and P2, so a P2 count of 0 makes it false whatever the other counts are.
bool RawEntryDrawable(int entry, const std::array<int32_t, 10>& slotCounts) {
    if (entry < 0 || entry >= 19) return true;  // a template is always drawn
    for (int slot : kRawEntrySlots[entry])
        if (slot >= 0 && slotCounts[static_cast<size_t>(slot)] <= 0) return false;
    return true;
}

// Computes one built-in entry for one satellite record. A missing observable is NaN and passes
// through the arithmetic, so a combination lacking one part is NaN too. The SNR entries 0 to 3 are
// not handled here and reach the default; RawSeries reads them from the SNR tables.
double RawEntryValue(int entry, const QVX_SE_SatObs& o, const std::array<double, 10>& w) {
    const double L1 = o.Obs[kSlotL1], L2 = o.Obs[kSlotL2], P1 = o.Obs[kSlotP1], P2 = o.Obs[kSlotP2];
    const double l1 = w[1], l2 = w[2];
    switch (entry) {
        case 4:
            return o.Obs[kSlotIono];
        case 5:
            return o.Obs[kSlotCP];
        case 6:
            return L1;
        case 7:
            return L2;
        case 8:
            return o.Obs[kSlotL5];
        case 9:
            return o.Obs[kSlotC1];
        case 10:
            return o.Obs[kSlotC2];
        case 11:
            return o.Obs[kSlotC5];
        case 12:
            return P1;
        case 13:
            return P2;
        case 14:
            return L1 - L2;
        // (f1²·L1 − f2²·L2)/(f1² − f2²) with the satellite's own frequencies
        case 15:
            // The product w[6] * w[5] replaces the division by 1/l1² - 1/l2², given w[5] = 1/(1/l1
            // - 1/l2) and w[6] = 1/(1/l1 + 1/l2). With l1 = 1 and l2 = 2 these are 2 and 2/3, and
            // L1 = L2 = 3 gives (3 - 0.75) * 4/3 = 3, so equal inputs come back unchanged.
            return (L1 / (l1 * l1) - L2 / (l2 * l2)) * w[6] * w[5];
        // the narrow lane of the satellite's own pair, as its formula text says
        case 16:
            return (L1 / l1 + L2 / l2) * w[6];
        case 17:
            return (L1 / l1 - L2 / l2) * w[5];
        case 18:
            // Wide-lane phase minus narrow-lane code, both written with wavelengths. With l1 = 1,
            // l2 = 2, L1 = 10, L2 = 4, P1 = 5 and P2 = 8 it is 16 / 1 - 18 / 3 = 10.
            return (L1 * l2 - L2 * l1) / (l2 - l1) - (P1 * l2 + P2 * l1) / (l2 + l1);
        default:
            return NAN;
    }
}

std::string SubstituteObsFormula(const std::string& formula, const QVX_SE_SatObs& o, const std::array<double, 10>& w) {
    const std::pair<const char*, double> variables[] = {
        {"SpeedOfLight", kLightSpeed}, {"Lambda[1]", w[1]},    {"Lambda[2]", w[2]},        {"Lambda[3]", w[3]},
        {"Lambda[5]", w[5]},           {"Lambda[6]", w[6]},    {"Iono", o.Obs[kSlotIono]}, {"CP", o.Obs[kSlotCP]},
        {"L1", o.Obs[kSlotL1]},        {"L2", o.Obs[kSlotL2]}, {"L5", o.Obs[kSlotL5]},     {"C1", o.Obs[kSlotC1]},
        {"C2", o.Obs[kSlotC2]},        {"C5", o.Obs[kSlotC5]}, {"P1", o.Obs[kSlotP1]},     {"P2", o.Obs[kSlotP2]},
    };
    std::string text = formula;
    for (const auto& [name, value] : variables) {
        // A NaN observable keeps its name in the text, so the formula is left with an unknown name
        // rather than with a number that looks real.
        if (std::isnan(value) || text.find(name) == std::string::npos) continue;
        // In parentheses: L1^2 with L1 = -3 is 9, not -9.
        const std::string replacement = "(" + WideFormatDot("%.15g", value) + ")";
        const std::string_view n(name);
        // The search goes on behind the inserted text, so a replacement is not scanned again for
        // the same name.
        for (size_t p = text.find(n); p != std::string::npos; p = text.find(n, p + replacement.size()))
            text.replace(p, n.size(), replacement);
    }
    return text;
}

// A formula that cannot be evaluated, or that gives infinity or NaN, returns 0. RawSeries drops
// values below 1e-4, so such a record leaves a gap in the chart, not a point on the zero line.
double EvaluateObsFormula(const std::string& formula, const QVX_SE_SatObs& o, const std::array<double, 10>& w) {
    double value = 0;
    // "V" as its own replacement: the parser's column variable stays an unknown name.
    if (!EvaluateFormula(SubstituteObsFormula(formula, o, w), value, "V")) return 0.0;
    return std::isfinite(value) ? value : 0.0;
}

// Draws SNR entries from the access object's tables, other built-in entries through RawEntryValue,
// and a negative entry through the formula text. The formula is ignored for built-in entries, and
// the bound and progress are not used for SNR.
RObsSeriesList RawSeries(const RRawChartData& data, int entry, const std::string& formula, double bound,
                         const progress::Report& progress) {
    if (!data.Access) return {};
    const TQVX_SE_Data& d = *data.Access;
    RObsSeriesList list = SatelliteSeries(d);
    if (!RawEntryDrawable(entry, data.SlotCounts)) return list;
    const size_t n = data.Epochs.size();
    if (IsSnrEntry(entry)) {
        const SNR_Array& table = d.Snr[static_cast<size_t>(entry)];
        for (size_t e = 0; e < n; ++e) {
            // A Time of -10000 marks an epoch that is not to be drawn.
            if (data.Epochs[e].Time == -10000) continue;
            const double x = Seconds(data.Epochs[e].Time);
            for (int i = 0; i < d.SatCount && e < table.size(); ++i) {
                // The table and its rows may be shorter than the epoch and satellite lists; a
                // missing cell counts as 0 and is then filtered out like a real zero.
                double v = static_cast<size_t>(i) < table[e].size() ? table[e][static_cast<size_t>(i)] : 0.0;
                if (std::isnan(v)) v = 0;
                if (std::fabs(v) >= 1e-4 && std::fabs(v) <= 100) list[static_cast<size_t>(i)].Points.push_back({x, v});
            }
        }
        return list;
    }
    // Only the size of the bound counts: -50 and 50 both keep 50.0 and drop 50.1. A bound of 0
    // leaves no points.
    const double limit = std::fabs(bound);
    for (size_t e = 0; e < n; ++e) {
        const QVX_SE_Epoch& epoch = data.Epochs[e];
        if (epoch.Time != -10000) {
            const double x = Seconds(epoch.Time);
            for (const QVX_SE_SatObs& o : epoch.Sats) {
                if (o.SatIndex < 0 || o.SatIndex >= d.SatCount || d.SatNumbers[static_cast<size_t>(o.SatIndex)] <= 0) continue;
                const auto& w = d.Wavelengths[static_cast<size_t>(o.SatIndex)];
                const double v = entry >= 0 ? RawEntryValue(entry, o, w) : EvaluateObsFormula(formula, o, w);
                if (std::isnan(v) || std::fabs(v) < 1e-4 || std::fabs(v) > limit) continue;
                list[static_cast<size_t>(o.SatIndex)].Points.push_back({x, v});
            }
        }
        if (progress) progress(static_cast<double>(e + 1) / static_cast<double>(n), {});
    }
    return list;
}

std::vector<RFormulaTemplate> LoadFormulaTemplates(TXNV_Database& param) {
    std::vector<RFormulaTemplate> list;
    for (auto rs = param.OpenRecordset("SELECT TFID, Name FROM FormulaTemplate ORDER BY TFID"); !rs->Eof(); rs->MoveNext())
        list.push_back({rs->GetInteger("TFID"), rs->GetString("Name")});
    return list;
}

std::string TemplateFormula(TXNV_Database& param, int32_t tfid) {
    auto rs = param.OpenRecordsetBound("SELECT Formula FROM FormulaTemplate WHERE TFID = ?", {tfid});
    // An unknown template, or one whose formula is NULL, becomes the formula "0", which evaluates
    // properly and draws nothing.
    if (rs->Eof()) return "0";
    const dao::Variant v = rs->GetValue("Formula");
    return v.IsNull() ? "0" : rs->GetString("Formula");
}

// The insert leaves TFID to the database, and the new id is then read back as the highest one.
// This relies on ids that rise with each insert. The result is 0 if no id is found.
int32_t AddFormulaTemplate(TXNV_Database& param, const std::string& name, const std::string& formula) {
    param.ExecuteBound("INSERT INTO FormulaTemplate (Name, Formula) VALUES (?, ?)", {name, formula});
    dao::Variant id;
    param.QueryValueBound("SELECT Max(TFID) FROM FormulaTemplate", {}, 0, id);
    return id.IsNull() ? 0 : id.AsInt32();
}

void UpdateFormulaTemplate(TXNV_Database& param, int32_t tfid, const std::string& name, const std::string& formula) {
    param.ExecuteBound("UPDATE FormulaTemplate SET Name = ?, Formula = ? WHERE TFID = ?", {name, formula, tfid});
}

void DeleteFormulaTemplate(TXNV_Database& param, int32_t tfid) {
    param.ExecuteBound("DELETE FROM FormulaTemplate WHERE TFID = ?", {tfid});
}

// ---- interferometry ---------------------------------------------------------------

const std::array<const char*, 8>& InterferometryEntries() {
    // The position is the kind: kind % 4 picks the phase and kinds from 4 up are the modulo forms,
    // so kind 5 is L1 modulo. PhaseCycles and InterferometrySeries depend on this layout.
    static const std::array<const char*, 8> entries = {"CP : C1 phase ", "L1 : P1 phase", "L2 : P2 phase", "L5 : C5 phase",
                                                       "CP modulo",      "L1 modulo",     "L2 modulo",     "L5 modulo"};
    return entries;
}

namespace {

// The kind's phase in cycles: CP and L1 on the first wavelength, L2 on the
// second, L5 on its own carrier (c/f5); NaN without the phase or its wavelength.
double PhaseCycles(int kind, const QVX_SE_SatObs& o, const std::array<double, 10>& w, double f5) {
    double phase = NAN, lambda = 0;
    switch (kind % 4) {
        case 0:
            phase = o.Obs[kSlotCP], lambda = w[1];
            break;
        case 1:
            phase = o.Obs[kSlotL1], lambda = w[1];
            break;
        case 2:
            phase = o.Obs[kSlotL2], lambda = w[2];
            break;
        default:
            // A frequency of 0 means that no L5 carrier is known; the wavelength then stays 0 and
            // the check below turns the result into NaN instead of dividing by zero.
            phase = o.Obs[kSlotL5], lambda = f5 > 0.1 ? kLightSpeed / f5 : 0;
            break;
    }
    if (!(lambda > 0) || std::isnan(phase)) return NAN;
    // A phase of 5 on a wavelength of 0.2 is 25 cycles. For a modulo kind, 1234.75 cycles round to
    // 1235 and leave -0.25, so the fraction lies between -0.5 and 0.5 and not between 0 and 1.
    const double cycles = phase / lambda;
    // The modulo kinds keep the fraction of a cycle only.
    return kind >= 4 ? cycles - std::nearbyint(cycles) : cycles;
}

// The limits themselves are outside: with ElevationMin at 10, a satellite at exactly 10 degrees is
// rejected.
bool InsideLimits(const QVX_SE_SatObs& o, const RShadingLimits& l) {
    return o.Elevation > l.ElevationMin && o.Elevation < l.ElevationMax && o.Azimuth > l.AzimuthMin && o.Azimuth < l.AzimuthMax;
}

}  // namespace

double InterferometryValue(int kind, const QVX_SE_SatObs& o, const std::array<double, 10>& w) {
    // No L5 frequency is passed in, so the L5 kinds 3 and 7 return NaN from this function.
    // InterferometrySeries calls PhaseCycles itself with the satellite's own frequency.
    return PhaseCycles(kind, o, w, 0.0);
}

// Plots each satellite's phase in cycles minus that of a reference satellite at the same epoch.
// The reference argument is a satellite index; a negative one picks a reference per epoch.
RObsSeriesList InterferometrySeries(const RRawChartData& data, int kind, int reference, const RShadingLimits& limits,
                                    double bound, const progress::Report& progress) {
    if (!data.Access || data.Epochs.empty()) return {};
    const TQVX_SE_Data& d = *data.Access;
    RObsSeriesList list = SatelliteSeries(d);
    if (kind < 0 || kind >= 8) return list;
    constexpr int kKindSlot[4] = {kSlotCP, kSlotL1, kSlotL2, kSlotL5};
    if (data.SlotCounts[static_cast<size_t>(kKindSlot[kind % 4])] <= 0) return list;
    auto value = [&](const QVX_SE_SatObs& o) {
        if (o.SatIndex < 0 || o.SatIndex >= d.SatCount) return static_cast<double>(NAN);
        const auto i = static_cast<size_t>(o.SatIndex);
        return PhaseCycles(kind, o, d.Wavelengths[i], i < d.Frequencies.size() ? d.Frequencies[i][4] : 0.0);
    };
    const double limit = std::fabs(bound);
    const size_t n = data.Epochs.size();
    for (size_t e = 0; e < n; ++e) {
        const QVX_SE_Epoch& epoch = data.Epochs[e];
        if (epoch.Time == -10000) continue;
        int refIndex = reference;
        if (refIndex < 0) {
            double best = -1e9;
            // The highest satellite with a valid phase inside the limits becomes the reference.
            // The comparison is strict, so of elevations 35, 71 and 71 the first 71 wins. A
            // reference given by the caller is not tested against the limits.
            for (const QVX_SE_SatObs& o : epoch.Sats)
                if (Valid(value(o)) && InsideLimits(o, limits) && o.Elevation > best) best = o.Elevation, refIndex = o.SatIndex;
            if (refIndex < 0) continue;
        }
        double r = NAN;
        for (const QVX_SE_SatObs& o : epoch.Sats)
            if (o.SatIndex == refIndex && Valid(value(o))) {
                r = value(o);
                break;
            }
        // A fixed reference may be absent or without phase at this epoch; nothing can be
        // differenced then.
        if (std::isnan(r)) continue;
        const double x = Seconds(epoch.Time);
        for (const QVX_SE_SatObs& o : epoch.Sats) {
            if (o.SatIndex == refIndex || !InsideLimits(o, limits)) continue;
            const double v = value(o);
            if (std::isnan(v)) continue;
            // For a modulo kind, fractions 0.45 and -0.40 differ by 0.85, which the next step
            // brings back to -0.15. Without it, two phases close together across the half-cycle
            // edge would appear almost a full cycle apart.
            double diff = v - r;
            // The modulo kinds compare fractions: the difference is brought back to one cycle too.
            if (kind >= 4) diff -= std::nearbyint(diff);
            if (std::isnan(diff) || !(std::fabs(diff) > 1e-4 && std::fabs(diff) < limit)) continue;
            list[static_cast<size_t>(o.SatIndex)].Points.push_back({x, diff});
        }
        if (progress) progress(static_cast<double>(e + 1) / static_cast<double>(n), {});
    }
    return list;
}

// ---- statistics and export --------------------------------------------------------

RSeriesStatistics SeriesStatistics(const std::vector<RObsPoint>& points) {
    RSeriesStatistics s;
    s.Count = static_cast<int>(points.size());
    for (const RObsPoint& p : points) {
        s.Minimum = std::min(s.Minimum, p.Y);
        s.Maximum = std::max(s.Maximum, p.Y);
        s.Sum += p.Y;
    }
    s.PeakToPeak = s.Maximum - s.Minimum;
    s.Mean = s.Count > 0 ? s.Sum / s.Count : 0;
    if (s.Count > 1) {
        // Variance holds the plain sum of squared deviations, and RMS is the sample standard
        // deviation about the mean. For 1, 2, 3 and 6 the mean is 3, Variance is 4 + 1 + 0 + 9 =
        // 14 and RMS is sqrt(14 / 3), about 2.16. A single point has no spread to estimate, so
        // this step is skipped.
        for (const RObsPoint& p : points) s.Variance += (p.Y - s.Mean) * (p.Y - s.Mean);
        s.RMS = std::sqrt(s.Variance / (s.Count - 1));
    }
    return s;
}

std::string StatisticsBlock(const std::string& title, const RSeriesStatistics& s) {
    auto fixed = [](double v) { return WideFormatDot("%.3f", v); };
    const std::pair<std::string, std::string> lines[] = {
        {"PRN", title},
        {"Samples", WideFormatDot("%g", static_cast<double>(s.Count))},
        {"Mimimum, m", fixed(s.Minimum)},
        {"Maximum, m", fixed(s.Maximum)},
        {"Peak to peak, m", fixed(s.PeakToPeak)},
        {"Summa, m", fixed(s.Sum)},
        {"Average, m", fixed(s.Mean)},
        {"Variance", fixed(s.Variance)},
        {"RMS, m", fixed(s.RMS)},
    };
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.first.size());
    std::string text;
    for (const auto& [label, value] : lines) {
        std::string head = label + ":";
        // The extra column is for the colon. The longest label has 15 characters, so each head is
        // filled to 16 and the tabs line up in a fixed-width font.
        head.resize(width + 1, ' ');
        text += head + "\t" + value + "\r\n";
    }
    return text;
}

// Writes a header and one line per time, with a column per series, by walking the times and all
// series side by side. Times and points must both be in ascending order, since the position in a
// series never moves back.
std::vector<std::string> ObsCsvLines(const std::vector<gnss::models::GpsTime>& times, int timeMode,
                                     const std::vector<const RObsSeries*>& series) {
    std::vector<std::string> lines;
    std::string header = "Time;";
    for (const RObsSeries* s : series) header += s->Title + ";";
    lines.push_back(std::move(header));
    // One read position per series, kept from line to line, so each series is passed through once
    // in total.
    std::vector<size_t> next(series.size(), 0);
    for (gnss::models::GpsTime t : times) {
        const double x = Seconds(t);
        std::string line = TQVX_Scenario::FormatTime(timeMode, "", true, t) + ";";
        for (size_t i = 0; i < series.size(); ++i) {
            const auto& points = series[i]->Points;
            // Points the times passed by are not written.
            while (next[i] < points.size() && points[next[i]].X < x - 1e-4) ++next[i];
            // The 1e-4 second tolerance absorbs rounding in the conversion to seconds. With times
            // 10, 20 and 30 and points at 10 and 30, the cells are the first value, 0 and the
            // second value; the 0 keeps the columns aligned.
            if (next[i] < points.size() && std::fabs(points[next[i]].X - x) <= 1e-4) {
                line += WideFormatDot("%g", points[next[i]].Y) + ";";
                ++next[i];
            } else {
                line += "0;";
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace qvx
