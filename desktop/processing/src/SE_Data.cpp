// Satellite-elevation chart data: epochs of one receiver or of a vector's two receivers, reduced
// to residuals (observation minus range, clocks and troposphere), single differences between the
// receivers and the band combinations the chart draws.
#include "processing/SE_Data.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"
#include "core/ResStrings.h"
#include "gnss/Epoch.h"
#include "gnss/models/Constants.h"
#include "gnss/PreciseOrbits.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/TropoCall.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "utils/GccBugs.h"

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

constexpr double kC = gnss::kSpeedOfLight;
// Slot items are 1-based, three per channel (code, phase, third value): channel n's code is item 3n-2.
// Channels 1 and 2 are on the first band, 3 and 4 on the second, 5 on the third.
// The slot item of each chart observable: phases of channels 1, 3, 2, 4, 5, codes of channels 1, 3, 5, 2, 4.
constexpr int kObservableItem[10] = {2, 8, 5, 11, 14, 1, 7, 13, 4, 10};
constexpr int kChannelItem[5] = {1, 4, 7, 10, 13};  // code item of each channel, for its carrier frequency

// Counts and totals are kept per chart system (1..5) and observable (0..9): ten cells a system.
size_t Cell(int system, int k) { return static_cast<size_t>(10 * (system - 1) + k); }
bool Present(double v) { return !std::isnan(v); }

void SizeCounts(SE_CountTable& counts, int n) {
    for (auto& c : counts) c.assign(static_cast<size_t>(n), 0);
}

}  // namespace

// Chart systems, in the chart's order: 1 GPS, 2 QZSS, 3 BeiDou, 4 Galileo, 5 GLONASS; 0 not charted.
int ChartSystemOf(int satCode) {
    switch (gnss::SatSystemOf(satCode)) {
        case gnss::SatSystem::Gps:
            return 1;
        case gnss::SatSystem::Qzss:
            return 2;
        case gnss::SatSystem::Beidou:
            return 3;
        case gnss::SatSystem::Galileo:
            return 4;
        case gnss::SatSystem::Glonass:
            return 5;
        default:
            return 0;
    }
}

// Upper median: robust centre for the outlier test, no averaging of the two middle values.
double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TQVX_SE_Data::TQVX_SE_Data(TXNV_Database* db, TXNV_Database* param, const RSEChartSettings* settings)
    : db_(db), param_(param), settings_(settings) {
    index_.fill(-1);
    satList_ = std::make_unique<TQVX_SatArrayNew>();
    ephem_ = std::make_unique<TQVX_EphemArray>(db, param);
    iono_ = std::make_unique<TQVX_IonoArray>(db, param);
}

TQVX_SE_Data::~TQVX_SE_Data() = default;

std::unique_ptr<TQVX_SE_Data> TQVX_SE_Data::CreateForRecordset(TXNV_Database* db, TXNV_Database* param,
                                                               const RSEChartSettings* settings, TQVX_Recordset* r) {
    std::unique_ptr<TQVX_SE_Data> d(new TQVX_SE_Data(db, param, settings));
    d->recordset_ = r;
    d->windowBeg_ = r->GPSTimeBeg;
    d->windowEnd_ = r->GPSTimeEnd;
    d->windowRecID_ = r->ID;
    d->ephem_->Load(d->windowBeg_, d->windowEnd_);
    d->iono_->LoadAround(d->windowBeg_, d->windowEnd_);
    d->CommonPosition = {r->X, r->Y, r->Z};
    return d;
}

std::unique_ptr<TQVX_SE_Data> TQVX_SE_Data::CreateForVector(TXNV_Database* db, TXNV_Database* param,
                                                            const RSEChartSettings* settings, TQVX_Vector* v) {
    std::unique_ptr<TQVX_SE_Data> d(new TQVX_SE_Data(db, param, settings));
    d->vector_ = v;
    if (v->Satellites)
        for (int i = 0; i < v->Satellites->Count(); ++i) {
            auto s = std::make_unique<TQVX_SatNew>();
            s->Assign(v->Satellites->Items(i));
            d->satList_->Add(std::move(s));
        }
    d->windowBeg_ = v->GPSTimeBeg;
    d->windowEnd_ = v->GPSTimeEnd;
    d->windowRecID_ = v->Rec2 ? v->Rec2->ID : 0;
    d->ephem_->Load(d->windowBeg_, d->windowEnd_);
    d->iono_->LoadAround(d->windowBeg_, d->windowEnd_);
    auto sitePosition = [db](TQVX_Recordset* r, Point3D& p) {
        auto rs = db->OpenRecordsetBound("SELECT X, Y, Z FROM Site WHERE SiteID = ?", {r->SiteID});
        if (!rs->Eof()) p = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
    };
    if (v->Rec1) d->OtherPosition = {v->Rec1->X, v->Rec1->Y, v->Rec1->Z};
    if (v->Rec2) d->CommonPosition = {v->Rec2->X, v->Rec2->Y, v->Rec2->Z};
    // The sites' stored coordinates instead of the receivers' own solutions.
    if (settings && settings->Quendal) {
        if (v->Rec1) sitePosition(v->Rec1, d->OtherPosition);
        if (v->Rec2) sitePosition(v->Rec2, d->CommonPosition);
    }
    if (settings && settings->UsePreciseNav) {
        try {
            d->precise_ = std::make_unique<TQVX_PreciseNav>(db, param);
            d->PreciseLoaded = d->precise_->SelectRange(d->windowBeg_, d->windowEnd_);
        } catch (const std::exception& e) {
            d->PreciseLoaded = false;
            d->PreciseError = e.what();
        }
    }
    return d;
}

// --- satellites and epochs ------------------------------------------------------

void TQVX_SE_Data::BuildExclusionFilter(std::string& filter) const {
    filter.clear();
    if (satList_->Count() == 0) return;
    std::string text;
    // seconds with four decimals: the cut times keep their full tick resolution
    auto seconds = [](gnss::models::GpsTime t) {
        return WideFormatDot("%.4f", static_cast<double>(t) / gnss::models::kTicksPerSecond);
    };
    for (int i = 0; i < satList_->Count(); ++i) {
        const TQVX_SatNew& s = satList_->Items(i);
        if (!s.IsUsed() || !s.IsHealthy() || s.IsExcluded()) continue;
        text += WideFormatDot("(S.SatNum = %d", s.Number);
        if (s.GetCutTime(2) > 0 && s.GetCutTime(3) > 0)
            text += " AND (E.GPSTime < " + seconds(s.GetCutTime(2)) + " OR E.GPSTime > " + seconds(s.GetCutTime(3)) + ")";
        if (s.GetCutTime(0) > 0 && s.GetCutTime(1) > 0)
            text += " AND E.GPSTime > " + seconds(s.GetCutTime(0)) + " AND E.GPSTime < " + seconds(s.GetCutTime(1));
        text += ") OR ";
    }
    // no usable satellite: a false condition rather than "AND ()"
    filter = text.empty() ? "AND (1=0)" : "AND (" + text.substr(0, text.size() - 4) + ")";
}

void TQVX_SE_Data::LoadSatellites(const std::string& filter) {
    auto rs = db_->OpenRecordsetBound(
        "SELECT S.SatNum, S.SatCode FROM ([Epochs] E INNER JOIN [SatHeader] S ON E.EpochID = S.EpochID) WHERE E.RecID = ? "
        "AND (E.GPSTime BETWEEN ? AND ?) " +
            filter + " GROUP BY S.SatNum, S.SatCode ORDER BY S.SatNum",
        {windowRecID_, dao::Currency{windowBeg_}, dao::Currency{windowEnd_}});
    SatCount = 0;
    if (rs->Eof()) return;
    index_.fill(-1);
    SatsPerSystem.fill(0);
    SatNumbers.clear(), SatCodes.clear(), ChartSystems.clear(), flag20_.clear();
    for (; !rs->Eof(); rs->MoveNext()) {
        const int sat = rs->GetInteger("SatNum"), code = rs->GetInteger("SatCode");
        const int system = ChartSystemOf(code);
        if (system == 0 || sat < 1 || sat >= 1000) continue;  // the index table covers satellite numbers 1..999
        index_[static_cast<size_t>(sat)] = static_cast<int32_t>(SatNumbers.size());
        SatNumbers.push_back(sat);
        SatCodes.push_back(static_cast<uint8_t>(code));
        ChartSystems.push_back(static_cast<uint8_t>(system));
        const int li = satList_->IndexOfSat(sat);
        flag20_.push_back(li >= 0 && satList_->Items(li).IsForbidden());
        ++SatsPerSystem[static_cast<size_t>(system)];
    }
    SatCount = static_cast<int32_t>(SatNumbers.size());
    Frequencies.assign(static_cast<size_t>(SatCount), {});
    Wavelengths.assign(static_cast<size_t>(SatCount), {});
    GlonassChannels.assign(static_cast<size_t>(SatCount), 0);
}

void TQVX_SE_Data::LoadEpochs(const std::string& filter, TQVX_Recordset* r, QVX_SE_EpochArray& epochs) {
    if (!epochs.empty()) return;
    const dao::Variant beg = dao::Currency{windowBeg_}, end = dao::Currency{windowEnd_};
    dao::Variant count;
    db_->QueryValueBound("SELECT Count(*) As Cnt FROM Epochs AS E1 WHERE (E1.RecID = ?) AND (E1.GPSTime BETWEEN ? AND ?)",
                         {r->ID, beg, end}, 0, count);
    EpochCount = count.IsNull() ? 0 : count.AsInt32();
    TQVX_Epoch reader(db_, param_, true);
    reader.Init();
    reader.SetRecordset(db_->OpenRecordsetBound("SELECT E.*, S.* FROM [Epochs] E INNER JOIN [SatHeader] S ON E.EpochID = "
                                                "S.EpochID WHERE E.RecID = ? AND (E.GPSTime BETWEEN ? AND ?) " +
                                                    filter + " ORDER BY E.GPSTime, S.SatNum",
                                                {r->ID, beg, end}),
                        true);
    const bool snr = recordset_ != nullptr;
    epochs.assign(static_cast<size_t>(EpochCount), {});
    if (snr)
        for (auto& t : Snr) t.assign(static_cast<size_t>(EpochCount), std::vector<double>(static_cast<size_t>(SatCount), 0.0));
    size_t stored = 0;
    for (int row = 0; row < EpochCount; ++row) {
        if (reader.Read()) break;
        QVX_SE_Epoch& e = epochs[stored];
        e.Sats.clear();
        try {
            e.Time = reader.GPSTime;
            e.ClockOffset = reader.Solution.TOffset;
            ephem_->SelectTime(e.Time);
            for (int i = 0; i < reader.SlotCount(); ++i) {
                const ObsSlotRecord& slot = reader.Slot(i);
                const int idx = IndexOf(slot.Sat);
                if (slot.Sat < 1 || idx < 0 || ChartSystems[static_cast<size_t>(idx)] == 0) continue;
                const gnss::models::EphemData* eph = ephem_->EphemDataOf(static_cast<gnss::models::SatNumber>(slot.Sat));
                if (!eph || eph->Health != 0) continue;
                // GLONASS (code 2) frequency channel number k from its ephemeris, for f = f0 + k df.
                if (SatCodes[static_cast<size_t>(idx)] == 2 && GlonassChannels[static_cast<size_t>(idx)] == 0)
                    GlonassChannels[static_cast<size_t>(idx)] = eph->freqNum;
                QVX_SE_SatObs s;
                s.SatIndex = idx;
                for (int k = 0; k < 10; ++k) {
                    const int item = kObservableItem[k];
                    // Missing observables are NaN so every later step can test presence alone.
                    s.Obs[k] = (slot.Present >> item) & 1u ? slot.Items[item - 1].value : NAN;
                }
                s.Obs[10] = 0.0;  // ionosphere delay, filled in by ComputeIonosphere
                s.Obs[11] = NAN;  // dry mapping of the troposphere model, filled in by the reduction
                if (snr) {
                    // The codes of channels 1, 3, 2 and 4; the slot item's quality is its signal-to-noise value.
                    const int snrObs[4] = {5, 6, 8, 9};
                    for (int j = 0; j < 4; ++j) {
                        const int item = kObservableItem[snrObs[j]];
                        if ((slot.Present >> item) & 1u)
                            Snr[static_cast<size_t>(j)][stored][static_cast<size_t>(idx)] = slot.Items[item - 1].quality;
                    }
                }
                e.Sats.push_back(s);
            }
        } catch (const ExcCancelledByUser&) {
            throw;
        } catch (const std::exception&) {
            e.Sats.clear();  // this epoch only
        }
        if (!e.Sats.empty()) ++stored;
    }
    epochs.resize(stored);
    if (snr)
        for (auto& t : Snr) t.resize(stored);
    // beg and end are destroyed here.
    MZ_GCC_BUG_IGNORE("-Wmaybe-uninitialized")  // GCC bug 80635: a variant destroyed while it holds no string or bytes
}
MZ_GCC_BUG_END

void TQVX_SE_Data::LoadFrequencies() {
    for (int i = 0; i < SatCount; ++i)
        for (int ch = 0; ch < 5; ++ch)
            Frequencies[static_cast<size_t>(i)][static_cast<size_t>(ch)] = gnss::models::CarrierFrequency(
                SatCodes[static_cast<size_t>(i)], kChannelItem[ch], GlonassChannels[static_cast<size_t>(i)]);
}

void TQVX_SE_Data::ComputeWavelengths(const SE_CountTable& counts) {
    for (int i = 0; i < SatCount; ++i) {
        const int s = ChartSystems[static_cast<size_t>(i)];
        auto c = [&](int k) {
            const auto& v = counts[Cell(s, k)];
            return static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : 0;
        };
        const auto& F = Frequencies[static_cast<size_t>(i)];
        // First and second band; BeiDou and Galileo carry two signals on a band, so the one with more observations decides.
        double f1 = F[0], f2 = F[2];
        if (s == 3) {
            f1 = c(0) < c(8) ? F[1] : F[0];
            f2 = c(1) < c(9) ? F[3] : F[2];
        } else if (s == 4) {
            f1 = c(0) < c(2) ? F[1] : F[0];
            f2 = c(3) > c(1) ? F[3] : c(3) < c(4) ? F[4] : F[2];
        }
        auto& w = Wavelengths[static_cast<size_t>(i)];
        w.fill(0);
        // Carrier wavelengths (m); a frequency under 0.1 Hz means the channel is not known for this satellite.
        const double l1 = f1 > 0.1 ? kC / f1 : 0, l2 = f2 > 0.1 ? kC / f2 : 0;
        w[1] = l1, w[2] = l2;
        if (!(f1 > 0.1 && f2 > 0.1)) continue;
        // Wavelength of the combination a*phi1 + b*phi2 in cycles: c / (a f1 + b f2), written with wavelengths.
        auto W = [&](double a, double b) { return l1 * l2 / (a * l2 + b * l1); };
        // 0 mean, 3 ionosphere-free (77:60 in GPS units), 4 L2 - L1 in metres, 5 wide lane (86 cm for GPS),
        // 6 narrow lane (10.7 cm for GPS), 7..9 the (4,-3), (5,-4) and (3,-2) lanes.
        w[0] = (l1 + l2) / 2;
        w[3] = 17 * W(77, -60);
        w[4] = l2 - l1;
        w[5] = W(1, -1);
        w[6] = W(1, 1);
        w[7] = W(4, -3);
        w[8] = W(5, -4);
        w[9] = W(3, -2);
    }
}

// --- counts -----------------------------------------------------------------------

bool TQVX_SE_Data::Excluded(const QVX_SE_SatObs& s) const {
    return s.SatIndex < 0 || s.SatIndex >= SatCount || SatNumbers[static_cast<size_t>(s.SatIndex)] == -1;
}

void TQVX_SE_Data::CountPerSatelliteAll(const QVX_SE_EpochArray& epochs, SE_CountTable& counts) const {
    SizeCounts(counts, SatCount);
    for (const auto& e : epochs)
        for (const auto& s : e.Sats) {
            if (s.SatIndex < 0 || s.SatIndex >= SatCount) continue;
            const int system = ChartSystems[static_cast<size_t>(s.SatIndex)];
            for (int k = 0; k < 10; ++k)
                if (Present(s.Obs[k])) ++counts[Cell(system, k)][static_cast<size_t>(s.SatIndex)];
        }
}

void TQVX_SE_Data::CountObservables(const QVX_SE_EpochArray& epochs, std::array<int32_t, 10>& totals) const {
    totals.fill(0);
    for (const auto& e : epochs)
        for (const auto& s : e.Sats)
            for (int k = 0; k < 10; ++k) totals[static_cast<size_t>(k)] += Present(s.Obs[k]);
}

void TQVX_SE_Data::CountTotals(const QVX_SE_EpochArray& epochs, SE_Totals& totals) const {
    totals.fill(0);
    for (const auto& e : epochs)
        for (const auto& s : e.Sats) {
            if (Excluded(s)) continue;
            const int system = ChartSystems[static_cast<size_t>(s.SatIndex)];
            for (int k = 0; k < 10; ++k) totals[Cell(system, k)] += Present(s.Obs[k]);
        }
}

void TQVX_SE_Data::CountCommon(const QVX_SE_EpochArray& common, const QVX_SE_EpochArray& other, SE_CountTable& counts) const {
    SizeCounts(counts, SatCount);
    // Both epoch lists are sorted by time: one forward merge.
    if (other.empty() || common.empty() || other.back().Time < common.front().Time) return;
    size_t cursor = 0;
    for (const auto& c : common) {
        if (c.Time <= 0) continue;
        while (cursor + 1 < other.size() && other[cursor].Time < c.Time) ++cursor;
        const QVX_SE_Epoch& o = other[cursor];
        if (c.Time > o.Time) break;
        if (c.Time != o.Time) continue;
        for (const auto& s : c.Sats) {
            if (Excluded(s)) continue;
            const auto it =
                std::find_if(o.Sats.begin(), o.Sats.end(), [&](const QVX_SE_SatObs& x) { return x.SatIndex == s.SatIndex; });
            if (it == o.Sats.end()) continue;
            const int system = ChartSystems[static_cast<size_t>(s.SatIndex)];
            for (int k = 0; k < 10; ++k)
                if (Present(s.Obs[k]) && Present(it->Obs[k])) ++counts[Cell(system, k)][static_cast<size_t>(s.SatIndex)];
        }
    }
}

// --- geometry ---------------------------------------------------------------------

double TQVX_SE_Data::Distance(const Point3D& a, const Point3D& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

Point3D TQVX_SE_Data::RotateAboutZ(double a, const Point3D& p) {
    return {std::cos(a) * p.X + std::sin(a) * p.Y, -std::sin(a) * p.X + std::cos(a) * p.Y, p.Z};
}

void TQVX_SE_Data::AzimuthElevation(const Point3D& st, double& azimuth, double& elevation, const Point3D& sat) const {
    // No topocentric frame at the pole axis (within 1 m): azimuth and elevation are left as they were.
    const double p = std::hypot(st.X, st.Y), r = std::hypot(st.X, st.Y, st.Z);
    if (p < 1) return;
    const double d[3] = {sat.X - st.X, sat.Y - st.Y, sat.Z - st.Z};
    // East, north, up of the line of sight about the geocentric (spherical) normal, close enough for a chart.
    const double e = -st.Y / p * d[0] + st.X / p * d[1];
    const double n = -st.X * st.Z / (p * r) * d[0] - st.Y * st.Z / (p * r) * d[1] + p / r * d[2];
    const double u = st.X / r * d[0] + st.Y / r * d[1] + st.Z / r * d[2];
    const double len = std::hypot(d[0], d[1], d[2]);
    elevation = len > 0 && u / len == 1 ? M_PI / 2 : std::atan2(u, std::hypot(e, n));
    azimuth = std::atan2(e, n);
    if (azimuth < 0) azimuth += 2 * M_PI;
}

double TQVX_SE_Data::PseudorangeFor(const QVX_SE_SatObs& s) const {
    // First code present: channels 1, 3, 2, 4 (observables 5, 6, 8, 9).
    for (int k : {5, 6, 8, 9})
        if (Present(s.Obs[k])) return s.Obs[k];
    return NAN;
}

// Observation time in minutes per km of baseline; under 0.6 min/km is too short a session for the length.
bool TQVX_SE_Data::IsShortSpan(gnss::models::GpsTime t1, gnss::models::GpsTime t2, double length) const {
    return (static_cast<double>(t2 - t1) / gnss::models::kTicksPerSecond / 60) / (length / 1000) < 0.6;
}

bool TQVX_SE_Data::SatPositionAtTransmit(const Point3D& position, int idx, gnss::models::SatPosition& out,
                                         gnss::models::GpsTime time, double travel) {
    // Travel time must be a real signal path, 1 ns .. 0.5 s; a zero or garbage code gives none.
    if (!(std::fabs(travel) > 1e-9 && std::fabs(travel) < 0.5)) return false;
    if (idx < 0 || idx >= SatCount || SatNumbers[static_cast<size_t>(idx)] == -1) return false;
    const auto sat = static_cast<gnss::models::SatNumber>(SatNumbers[static_cast<size_t>(idx)]);
    const int code = SatCodes[static_cast<size_t>(idx)];
    gnss::models::SatPosition s;
    try {
        if (PreciseLoaded && precise_) {
            // Position at transmission: the epoch less the travel time, then also less the satellite clock offset.
            const gnss::models::GpsTime t = time - std::llround(travel * gnss::models::kTicksPerSecond);
            gnss::models::SatPosition first;
            precise_->SatPosition(sat, first, 0, t);
            if (std::isnan(first.Clock)) return false;  // a product without the satellite's clock
            precise_->SatPosition(sat, s, 0, t - std::llround(first.Clock * gnss::models::kTicksPerSecond));
            if (std::isnan(s.X) || std::isnan(s.Y) || std::isnan(s.Z)) return false;
        } else {
            const gnss::models::EphemData* e = ephem_->EphemDataOf(sat);
            if (!e) return false;
            // BeiDou (code 8) ephemerides run on BDT: 1356 GPS weeks + 14 s (820 108 814 s, in 0.1 ms ticks) after GPS time's
            // epoch.
            const gnss::models::GpsTime scale = code == 8 ? time - gnss::models::GpsTime{8201088140000} : time;
            const double t = static_cast<double>(gnss::models::GpsTimeOfWeek(scale)) / gnss::models::kTicksPerSecond - travel;
            const double dt = gnss::models::EphemClockCorrection(*e, t);
            if (std::isnan(dt)) return false;
            gnss::models::EphemSatPosition(*e, s, t - dt);
            if (std::isnan(s.X)) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    // Earth rotation during the signal's flight (Sagnac): PZ-90 and CGCS2000 use 7.292115e-5 rad/s, WGS 84 7.2921151467e-5.
    const double omega = code == 8 || code == 2 ? gnss::models::kGlonassEarthRotationRate : gnss::models::kEarthRotationRate;
    const Point3D S{s.X, s.Y, s.Z};
    // Two iterations of the light time converge to well under a millimetre at GNSS ranges.
    const double tau1 = Distance(position, S) / kC;
    const Point3D S1 = RotateAboutZ(omega * tau1, S);
    const double tau2 = Distance(position, S1) / kC;
    const Point3D r = RotateAboutZ(omega * tau2, S);
    out = s;
    out.X = r.X, out.Y = r.Y, out.Z = r.Z;
    // Satellite clock and relativistic correction from seconds to metres.
    out.Clock = s.Clock * kC;
    out.Relativity = s.Relativity * kC;
    return true;
}

// --- reductions -------------------------------------------------------------------

std::unique_ptr<gnss::models::TQVX_TropoModel> TQVX_SE_Data::SetUpTroposphere(const Point3D& p, const QVX_SE_EpochArray& epochs,
                                                                              bool standardTemperature) const {
    if (epochs.empty() || !settings_) return nullptr;
    try {
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(p.X, p.Y, p.Z, nullptr, lat, lon, h);
        auto model = gnss::models::CreateTropoModel(settings_->TropoModel);
        // The model's season and weather are taken at the middle of the window.
        model->SetTime(static_cast<gnss::models::GpsTime>(
            std::llround((static_cast<double>(epochs.front().Time) + static_cast<double>(epochs.back().Time)) / 2)));
        model->SetReceiverLatitude(lat);
        model->SetReceiverHeight(h);
        model->SetWeather(standardTemperature ? StdTemperature(h) : settings_->Temperature, settings_->Pressure,
                          settings_->Humidity);
        model->CheckValid();
        return model;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TQVX_SE_Data::Reduce(const Point3D& position, QVX_SE_EpochArray& epochs, bool vectorMode, TQVX_Recordset* r) {
    auto model = SetUpTroposphere(position, epochs, vectorMode);
    if (!model) return;
    std::unique_ptr<TQVX_Epoch> antenna;
    bool calibrated = false;
    if (vectorMode && r) {
        antenna = std::make_unique<TQVX_Epoch>(db_, param_, false);
        antenna->SetAntennaFromRecordset(r->ID);
        calibrated = antenna->Antenna() && antenna->AntennaHasCalibration(antenna->Antenna());
    }
    for (auto& e : epochs) {
        if (!(settings_->UsePreciseNav)) ephem_->SelectTime(e.Time);
        for (auto& s : e.Sats) {
            if (s.SatIndex < 0) continue;
            const double pr = PseudorangeFor(s);
            const auto sat = static_cast<gnss::models::SatNumber>(SatNumbers[static_cast<size_t>(s.SatIndex)]);
            const gnss::models::EphemData* eph = ephem_->EphemDataOf(sat);
            if (!eph) {
                if (!vectorMode) throw EEphemNotFound(FormatText(GetStr(353), gnss::models::SatNumberToText(sat)));
                s.SatIndex = -1;
                continue;
            }
            gnss::models::SatPosition p;
            if (std::isnan(pr) || !SatPositionAtTransmit(position, s.SatIndex, p, e.Time, pr / kC)) {
                s.SatIndex = -1;
                continue;
            }
            const Point3D satPos{p.X, p.Y, p.Z};
            AzimuthElevation(position, s.Azimuth, s.Elevation, satPos);
            // Below the elevation mask the satellite drops out of the chart (SatIndex -1 marks it for every later step).
            if (s.Elevation < ElevationMask) {
                s.SatIndex = -1;
                continue;
            }
            if (s.Azimuth >= 2 * M_PI) s.Azimuth -= 2 * M_PI;
            if (s.Azimuth <= -2 * M_PI) s.Azimuth += 2 * M_PI;
            double T = NAN;
            try {
                T = gnss::models::TropoSlantDelay(*model, s.Elevation);
            } catch (const std::exception&) {
            }
            if (std::isnan(T)) {
                s.SatIndex = -1;
                continue;
            }
            // Obs[11] keeps the dry mapping at this elevation; the differences carry it as TropoMapping.
            s.Obs[11] = model->DryMapping(s.Elevation);
            s.Pseudorange = pr;
            const double rho = Distance(position, satPos);
            // Satellite clock, relativity and group delay (TGD, s) in metres, subtracted from the range.
            const double K = p.Clock + p.Relativity - kC * eph->tgd;
            const double D = rho - K;
            for (int k = 0; k < 10; ++k) {
                if (!Present(s.Obs[k])) continue;
                double A = 0;
                // Second-band observables (channels 3 and 4) get the second band's phase-centre table, the rest the first's.
                if (calibrated)
                    A = antenna->PhaseCentreCorrection(k == 1 || k == 3 || k == 6 || k == 9 ? 11 : 5,
                                                       SatCodes[static_cast<size_t>(s.SatIndex)], s.Azimuth, s.Elevation);
                // Residual in metres: observation + antenna correction - (range - satellite clock) - slant troposphere.
                s.Obs[k] = s.Obs[k] + A - D - T;
            }
        }
    }
}

void TQVX_SE_Data::ReduceSingle(const Point3D& position, QVX_SE_EpochArray& epochs) { Reduce(position, epochs, false, nullptr); }

void TQVX_SE_Data::ReduceForVector(const Point3D& position, TQVX_Recordset* r, QVX_SE_EpochArray& epochs) {
    Reduce(position, epochs, true, r);
}

void TQVX_SE_Data::RecheckTroposphere(const Point3D& position, QVX_SE_EpochArray& epochs) {
    auto model = SetUpTroposphere(position, epochs, false);
    if (!model) return;
    for (auto& e : epochs)
        for (auto& s : e.Sats) {
            if (s.SatIndex < 0) continue;
            try {
                if (std::isnan(gnss::models::TropoSlantDelay(*model, s.Elevation)))
                    s.SatIndex = -1;
                else
                    s.Obs[11] = model->DryMapping(s.Elevation);
            } catch (const std::exception&) {
                s.SatIndex = -1;
            }
        }
}

void TQVX_SE_Data::ComputeIonosphere(const Point3D& position, QVX_SE_EpochArray& epochs) {
    if (iono_->Count() == 0) return;
    for (auto& e : epochs) {
        iono_->SelectNearest(e.Time);
        const double tow = static_cast<double>(gnss::models::GpsTimeOfWeek(e.Time)) / gnss::models::kTicksPerSecond;
        for (auto& s : e.Sats) {
            if (s.SatIndex < 0) continue;
            int daytime = 0;
            // Klobuchar (IS-GPS-200 20.3.3.5.2.5) delay on L1 in metres from the broadcast coefficients.
            s.Obs[10] = KlobucharDelay(position, s.Azimuth, s.Elevation, iono_->Current(), daytime, tow);
        }
    }
}

void TQVX_SE_Data::BlankExcluded(QVX_SE_EpochArray& epochs) const {
    for (auto& e : epochs)
        for (auto& s : e.Sats)
            if (Excluded(s))
                for (int k = 0; k < 10; ++k) s.Obs[k] = NAN;
}

// Removes the per-epoch mean of every observable: the receiver clock is common to all satellites of an epoch.
void TQVX_SE_Data::RemoveEpochMeans(const std::array<int32_t, 10>& totals, QVX_SE_EpochArray& epochs) const {
    for (int k = 0; k < 10; ++k) {
        if (totals[static_cast<size_t>(k)] <= 0) continue;
        for (auto& e : epochs) {
            double sum = 0;
            int n = 0;
            for (const auto& s : e.Sats)
                if (Present(s.Obs[k])) sum += s.Obs[k], ++n;
            if (n == 0) continue;
            for (auto& s : e.Sats)
                if (Present(s.Obs[k])) s.Obs[k] -= sum / n;
        }
    }
}

// --- single differences -----------------------------------------------------------

void TQVX_SE_Data::BuildSingleDifferences(const QVX_SE_EpochArray& common, const QVX_SE_EpochArray& other, QVX_SE_Session& table,
                                          const SE_CountTable& commonCounts, const SE_CountTable& otherOwn,
                                          const SE_CountTable& commonOwn) {
    for (auto& c : sdCounters_) c.fill(0);
    Band1Counts.fill(0), Band2Counts.fill(0);
    table.clear(), SatPositions.clear(), Times.clear();
    if (EpochCount == 0 || other.empty() || common.empty() || common.front().Time > other.back().Time) return;
    size_t cursor = 0;
    auto count = [&](const SE_CountTable& t, int system, int k, int idx) {
        const auto& v = t[Cell(system, k)];
        return static_cast<size_t>(idx) < v.size() ? v[static_cast<size_t>(idx)] : 0;
    };
    for (const auto& c : common) {
        if (c.Time <= 0) continue;
        while (cursor + 1 < other.size() && other[cursor].Time < c.Time) ++cursor;
        const QVX_SE_Epoch& o = other[cursor];
        if (c.Time > o.Time) break;
        if (c.Time < o.Time) continue;  // this epoch of the common receiver only
        if (!settings_ || !settings_->UsePreciseNav) ephem_->SelectTime(c.Time);
        if (iono_->Count() > 0) iono_->SelectNearest(c.Time);
        const double tow = static_cast<double>(gnss::models::GpsTimeOfWeek(c.Time)) / gnss::models::kTicksPerSecond;
        std::vector<QVX_SE_SD_Epoch> sds;
        std::vector<SatVector3D> positions;
        for (const auto& cs : c.Sats) {
            if (Excluded(cs)) continue;
            const auto it =
                std::find_if(o.Sats.begin(), o.Sats.end(), [&](const QVX_SE_SatObs& x) { return x.SatIndex == cs.SatIndex; });
            if (it == o.Sats.end() || Excluded(*it)) continue;
            const QVX_SE_SatObs& os = *it;
            gnss::models::SatPosition p;
            // a satellite whose position fails gives no difference in this epoch
            if (!SatPositionAtTransmit(CommonPosition, cs.SatIndex, p, c.Time, cs.Pseudorange / kC)) continue;
            const Point3D satPos{p.X, p.Y, p.Z};
            double azC = cs.Azimuth, elC = cs.Elevation, azO = os.Azimuth, elO = os.Elevation;
            AzimuthElevation(CommonPosition, azC, elC, satPos);
            AzimuthElevation(OtherPosition, azO, elO, satPos);
            int dayC = 0, dayO = 0;
            double ionoC = 0, ionoO = 0;
            if (iono_->Count() > 0) {
                ionoC = KlobucharDelay(CommonPosition, azC, elC, iono_->Current(), dayC, tow);
                ionoO = KlobucharDelay(OtherPosition, azO, elO, iono_->Current(), dayO, tow);
            }
            // Klobuchar switches between its night constant and its daytime cosine: a difference across the switch is a step, not
            // a delay.
            if (dayC != dayO) continue;
            QVX_SE_SD_Epoch sd;
            sd.SatIndex = static_cast<uint8_t>(cs.SatIndex);
            // Single differences are other minus common receiver, ionosphere included.
            sd.Iono = ionoO - ionoC;
            sd.TropoMapping = cs.Obs[11];
            const int system = ChartSystems[static_cast<size_t>(cs.SatIndex)];
            auto first = [](const QVX_SE_SatObs& s, std::initializer_list<int> ks) -> double {
                for (int k : ks)
                    if (Present(s.Obs[k])) return s.Obs[k];
                return NAN;
            };
            // Code on the first band: channel 1, else channel 2; on the second: channel 4, 3, then the third band's 5.
            const double c1 = first(cs, {5, 8}), o1 = first(os, {5, 8});
            if (Present(c1) && Present(o1)) sd.P1 = o1 - c1, ++sdCounters_[static_cast<size_t>(system)][2];
            const double c2 = first(cs, {9, 6, 7}), o2 = first(os, {9, 6, 7});
            if (Present(c2) && Present(o2)) sd.P2 = o2 - c2, ++sdCounters_[static_cast<size_t>(system)][3];
            // BeiDou and Galileo pick the phase by the counts common to both receivers, so both sides use one signal.
            const bool shared = system == 3 || system == 4;
            // First-band phase: channel 1 if it has more observations than channel 2, else channel 2.
            auto phase1 = [&](const SE_CountTable& t) {
                return count(t, system, 0, cs.SatIndex) > count(t, system, 2, cs.SatIndex) ? 0 : 2;
            };
            // Second-band phase: channel 3 if it has more observations than channel 4; else, for BeiDou and
            // Galileo, channel 5 if it has more than channel 3; else channel 4.
            auto phase2 = [&](const SE_CountTable& t) {
                if (count(t, system, 1, cs.SatIndex) > count(t, system, 3, cs.SatIndex)) return 1;
                if (shared && count(t, system, 4, cs.SatIndex) > count(t, system, 1, cs.SatIndex)) return 4;
                return 3;
            };
            const SE_CountTable& cTable = shared ? commonCounts : commonOwn;
            const SE_CountTable& oTable = shared ? commonCounts : otherOwn;
            const double pc1 = cs.Obs[phase1(cTable)], po1 = os.Obs[phase1(oTable)];
            if (Present(pc1) && Present(po1))
                sd.Phi1 = po1 - pc1, sd.Phase1Status = 0, ++sdCounters_[static_cast<size_t>(system)][0];
            const double pc2 = cs.Obs[phase2(cTable)], po2 = os.Obs[phase2(oTable)];
            if (Present(pc2) && Present(po2))
                sd.Phi2 = po2 - pc2, sd.Phase2Status = 0, ++sdCounters_[static_cast<size_t>(system)][1];
            sds.push_back(sd);
            positions.push_back({p.X, p.Y, p.Z});
        }
        if (sds.empty()) continue;
        table.push_back(std::move(sds));
        SatPositions.push_back(std::move(positions));
        Times.push_back(c.Time);
    }
    EpochCount = static_cast<int32_t>(table.size());
    // Band counts per chart system: phase and code differences together.
    for (int s = 1; s <= 5; ++s) {
        Band1Counts[static_cast<size_t>(s)] = sdCounters_[static_cast<size_t>(s)][0] + sdCounters_[static_cast<size_t>(s)][2];
        Band2Counts[static_cast<size_t>(s)] = sdCounters_[static_cast<size_t>(s)][1] + sdCounters_[static_cast<size_t>(s)][3];
    }
}

void TQVX_SE_Data::RejectSDOutliers() {
    for (auto& table : Sessions)
        for (auto& epoch : table)
            for (int s = 1; s <= 5; ++s) {
                if (Band1Counts[static_cast<size_t>(s)] + Band2Counts[static_cast<size_t>(s)] == 0) continue;
                for (double QVX_SE_SD_Epoch::*field :
                     {&QVX_SE_SD_Epoch::Phi1, &QVX_SE_SD_Epoch::Phi2, &QVX_SE_SD_Epoch::P1, &QVX_SE_SD_Epoch::P2}) {
                    std::vector<double> values;
                    for (const auto& sd : epoch)
                        if (ChartSystems[sd.SatIndex] == s && Present(sd.*field)) values.push_back(sd.*field);
                    if (values.empty()) continue;
                    const double median = MedianOf(values);
                    for (auto& sd : epoch)
                        // 300 m from the system's median difference is a gross code or clock fault, not a residual.
                        if (ChartSystems[sd.SatIndex] == s && std::fabs(sd.*field - median) > 300) sd.*field = NAN;
                }
            }
}

void TQVX_SE_Data::LoadVectors(const std::vector<TQVX_Vector*>& vectors) {
    std::string filter;
    BuildExclusionFilter(filter);
    LoadSatellites(filter);
    if (SatCount == 0 || vectors.empty()) return;
    GlonassChannels.assign(static_cast<size_t>(SatCount), 0);
    moreThanOneVector_ = vectors.size() > 1;
    VectorPositions.assign(vectors.size(), {});
    Sessions.assign(vectors.size(), {});
    Band1Counts.fill(0), Band2Counts.fill(0);

    TQVX_Recordset* commonRec = vectors.front()->Rec2;
    if (!commonRec) return;
    const double sigmaC = commonRec->RMS;
    LoadEpochs(filter, commonRec, CommonEpochs);
    SE_CountTable commonOwn, otherOwn, commonCounts;
    CountPerSatelliteAll(CommonEpochs, commonOwn);
    EpochCount = static_cast<int32_t>(CommonEpochs.size());
    if (EpochCount == 0) return;
    ObsPresent.fill(false);
    auto present = [this](const QVX_SE_EpochArray& epochs) {
        for (const auto& e : epochs)
            for (const auto& s : e.Sats)
                if (!Excluded(s))
                    for (int k = 0; k < 10; ++k)
                        ObsPresent[static_cast<size_t>(k)] = ObsPresent[static_cast<size_t>(k)] || Present(s.Obs[k]);
    };
    present(CommonEpochs);
    ReduceForVector(CommonPosition, commonRec, CommonEpochs);
    BlankExcluded(CommonEpochs);
    CountTotals(CommonEpochs, CommonTotals);
    LoadFrequencies();
    const int32_t commonCount = EpochCount;
    double sumSigma = 0;
    for (size_t v = 0; v < vectors.size(); ++v) {
        TQVX_Recordset* otherRec = vectors[v]->Rec1;
        if (!otherRec) continue;
        sumSigma += otherRec->RMS * otherRec->RMS;
        VectorPositions[v] = {otherRec->X, otherRec->Y, otherRec->Z};
        LoadEpochs(filter, otherRec, OtherEpochs);
        EpochCount = commonCount;
        if (OtherEpochs.empty()) continue;
        present(OtherEpochs);
        ReduceForVector(OtherPosition, otherRec, OtherEpochs);
        BlankExcluded(OtherEpochs);
        CountTotals(OtherEpochs, OtherTotals);
        CountPerSatelliteAll(OtherEpochs, otherOwn);
        CountCommon(CommonEpochs, OtherEpochs, commonCounts);
        BuildSingleDifferences(CommonEpochs, OtherEpochs, Sessions[v], commonCounts, otherOwn, commonOwn);
    }
    if (EpochCount != 0) {
        ComputeWavelengths(commonCounts);
        // The summary counts GPS, BeiDou and GLONASS differences only.
        for (int s : {1, 3, 5}) SDTotal += Band1Counts[static_cast<size_t>(s)] + Band2Counts[static_cast<size_t>(s)];
        RejectSDOutliers();
        // Expected spread (m) of the vector residuals from the receivers' solution RMS: other receivers in full, the common half.
        PositionSpread = std::sqrt(sumSigma + sigmaC * sigmaC / 2);
    }
}

// --- chart services -----------------------------------------------------------------

double TQVX_SE_Data::ObsCombination(const QVX_SE_SD_Epoch& sd, int type) const {
    const auto& w = Wavelengths.at(sd.SatIndex);
    const double l1 = w[1], l2 = w[2];
    const double F1 = sd.Phi1, F2 = sd.Phi2, P1 = sd.P1, P2 = sd.P2;
    switch (type) {
        // Chart observable numbers: 0..9 phase combinations (as in ComputeWavelengths), 10..16 code, 51..59 extra lanes in
        // cycles, -1 ionosphere.
        case 0:
            return (F1 + F2) / 2;
        case 1:
        case 101:
            return F1;
        case 2:
        case 102:
            return F2;
        // Ionosphere-free with the satellite's own f1 and f2 (77:60 for GPS;
        // a fixed 77:60 would leave GLONASS's ionosphere in).
        case 3:
            return (F1 * l2 * l2 - F2 * l1 * l1) / (l2 * l2 - l1 * l1);
        case 4:
            return F2 - F1;
        // Lanes in metres: the phase in cycles of each band (F / lambda) combined, times the lane's wavelength.
        case 5:
            return (F1 / l1 - F2 / l2) * w[5];
        case 6:
            return (F1 / l1 + F2 / l2) * w[6];
        case 7:
            return (4 * F1 / l1 - 3 * F2 / l2) * w[7];
        case 8:
            return (5 * F1 / l1 - 4 * F2 / l2) * w[8];
        case 9:
            return (3 * F1 / l1 - 2 * F2 / l2) * w[9];
        case 10: {
            const bool a = IsValidFor(11, sd), b = IsValidFor(12, sd);
            return a && b ? (P1 + P2) / 2 : a ? P1 : b ? P2 : 0;
        }
        case 11:
            return P1;
        case 12:
            return P2;
        // Ionosphere-free code: lambda_w * lambda_n = c^2 / (f1^2 - f2^2).
        case 13:
            return w[5] * w[6] * (P1 / (l1 * l1) - P2 / (l2 * l2));
        // Melbourne-Wubbena: wide-lane phase minus narrow-lane code (metres); ionosphere and geometry cancel.
        case 15:
            return ObsCombination(sd, 5) - ObsCombination(sd, 16);
        case 16:
            return w[6] * (P1 / l1 + P2 / l2);
        // Lane combinations in cycles (integer coefficients of the two bands' phases).
        case 51:
            return -F1 / l1 + 2 * F2 / l2;
        case 52:
            return -2 * F1 / l1 + 3 * F2 / l2;
        case 53:
            return (77 * F1 / l1 - 60 * F2 / l2) / 17;
        case 54:
            return -3 * F1 / l1 + 4 * F2 / l2;
        case 55:
            return 2 * F1 / l1 - F2 / l2;
        case 56:
            return 9 * F1 / l1 - 7 * F2 / l2;
        case 57:
            return 3 * F1 / l1 - 2 * F2 / l2;
        case 58:
            return 4 * F1 / l1 - 3 * F2 / l2;
        case 59:
            return 5 * F1 / l1 - 4 * F2 / l2;
        case -1:
            return sd.Iono;
        default:
            return 0.0;
    }
}

bool TQVX_SE_Data::IsValidFor(int type, const QVX_SE_SD_Epoch& sd) const {
    switch (type) {
        case 1:
            return sd.Phase1Status != -1 && Present(sd.Phi1) && Present(sd.P1);
        case 2:
            return sd.Phase2Status != -1 && Present(sd.Phi2) && Present(sd.P2);
        case 0:
            return IsValidFor(1, sd) || IsValidFor(2, sd);
        case 11:
            return Present(sd.P1);
        case 12:
            return Present(sd.P2);
        case 10:
            return IsValidFor(11, sd) || IsValidFor(12, sd);
        case 13:
            return IsValidFor(11, sd) && IsValidFor(12, sd);
        default:
            return IsValidFor(1, sd) && IsValidFor(2, sd);
    }
}

int TQVX_SE_Data::BestReferenceSat(int system, int type, const std::vector<QVX_SE_SD_Epoch>& sds, int epochIndex) const {
    int best = -1;
    // Reference satellite: the highest one above the mask at the common receiver.
    double bestElevation = ElevationMask;
    for (size_t i = 0; i < sds.size(); ++i) {
        const QVX_SE_SD_Epoch& sd = sds[i];
        if (ChartSystems[sd.SatIndex] != system || !IsValidFor(type, sd)) continue;
        if (epochIndex < 0 || static_cast<size_t>(epochIndex) >= SatPositions.size() ||
            i >= SatPositions[static_cast<size_t>(epochIndex)].size())
            continue;
        const auto& p = SatPositions[static_cast<size_t>(epochIndex)][i];
        double az = 0, el = -M_PI;
        AzimuthElevation(CommonPosition, az, el, {p[0], p[1], p[2]});
        if (el > bestElevation) {
            bestElevation = el;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace qvx
