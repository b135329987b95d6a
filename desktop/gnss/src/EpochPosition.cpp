// Stand-alone position of an epoch: weighted least squares over the code
// observations with broadcast (or precise) orbits, one receiver clock per
// satellite system, automatic exclusion of satellites that spoil the fit,
// carrier smoothing of the code, Doppler velocity. The state (last good
// solution, smoothing, exclusions) carries from one epoch to the next.
#include "gnss/Epoch.h"

#include "core/Exceptions.h"
#include "gnss/IirFilter.h"
#include "gnss/ModelNumerics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvx {

namespace {

// NaN marks an absent observation or a quantity that could not be formed. It passes through sums
// and quotients, so a single isnan test at the end of a formula finds a missing input without a
// test for each term.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kC = gnss::kSpeedOfLight;
// 1356 x 604800 s + 14 s = 820108814 s, and at 10000 ticks per second this gives the constant. The
// whole weeks vanish from a time of week, so there only the 14 s show.
constexpr gnss::models::GpsTime kBeidouOffset = 8201088140000;  // 1356 weeks and 14 s
// One number with three uses: its inverse goes into the filter design, PrimeFilter feeds this many
// samples plus one, and EffectiveCount is capped by it. Changing it alters all three together.
constexpr int kSmoothingWindow = 1500;
constexpr int kMaxPasses = 11;
constexpr int kMaxUnknowns = 11;  // three coordinates and eight clocks

// Items are numbered from 1 and item n has bit n of the mask, while its value sits at index n - 1.
// The range test lets 0, used as "no item" by the selectors below, be asked for without touching
// the array: it is simply not present.
bool Present(const ObsSlotRecord& s, int item) { return item >= 1 && item <= 18 && (s.Present >> item) & 1u; }
double Value(const ObsSlotRecord& s, int item) { return Present(s, item) ? s.Items[item - 1].value : kNaN; }
double Secs(int64_t ticks) { return static_cast<double>(ticks) / gnss::models::kTicksPerSecond; }
double FrequencyL1Gps() { return gnss::models::CarrierFrequency(1, 1, 0); }

// The second code of a slot's ionosphere-free combination: P2, else the
// civil L2 code, else L5 (Galileo: E5b, E6, E5a; BeiDou: B2I, B3I, B2a),
// so that receivers without a P code on L2 still have one; 0 when none.
int SecondCodeOf(const ObsSlotRecord& s) {
    for (int item : {10, 7, 13})
        if (Present(s, item)) return item;
    return 0;
}

// The band-1 code of that combination: the code item when it is one, else C/A, else P.
int FirstCodeOf(const ObsSlotRecord& s, int codeItem) {
    if ((codeItem == 1 || codeItem == 4) && Present(s, codeItem)) return codeItem;
    return Present(s, 1) ? 1 : Present(s, 4) ? 4 : 0;
}

// The working areas of the slot record hold the satellite state: the
// position and velocity in the first, the clock, delays and range in the
// second, the time-scale offsets in the third.
struct Area1 {
    double SatPos[3], SatVel[3];
};
// The field order is the byte layout of the slot's second area and also the order in which
// WriteSatState fills it by position. A new or moved field has to be changed in both places and in
// ReadSatState.
struct Area2 {
    double SatClock, TransmitTime, TravelTime, RelCorrection, IonoL1, IonoDelay, IonoRatio, TropoDelay, GroupDelay,
        GroupDelayUsed, SatPhaseCentreZ, P1C1Bias, Range;
    uint8_t Computed, Attempted;
};
struct Area3 {
    double GpsTimeOffset, SystemTimeOffset;
};
// The copies below move sizeof(Area) bytes, so a struct that outgrew its area would overwrite the
// neighbouring slot fields. These checks turn that into a build error.
static_assert(sizeof(Area1) <= sizeof(ObsSlotRecord::EpochValues1));
static_assert(sizeof(Area2) <= sizeof(ObsSlotRecord::EpochValues2));
static_assert(sizeof(Area3) <= sizeof(ObsSlotRecord::EpochValues3));

}  // namespace

// The result is a detached copy: changes reach the slot only through WriteSatState. Signal time,
// azimuth, elevation and GLONASS channel live in ordinary slot fields, the rest is copied out of
// the raw areas with memcpy, which asks nothing of their type or alignment.
SatState ReadSatState(const ObsSlotRecord& s) {
    SatState st;
    Area1 a1;
    Area2 a2;
    Area3 a3;
    std::memcpy(&a1, s.EpochValues1, sizeof a1);
    std::memcpy(&a2, s.EpochValues2, sizeof a2);
    std::memcpy(&a3, s.EpochValues3, sizeof a3);
    st.SignalTime = s.TimeOfWeek;
    std::copy(a1.SatPos, a1.SatPos + 3, st.SatPos);
    std::copy(a1.SatVel, a1.SatVel + 3, st.SatVel);
    st.Azimuth = s.Azimuth;
    st.Elevation = s.Elevation;
    st.SatClock = a2.SatClock;
    st.TransmitTime = a2.TransmitTime;
    st.TravelTime = a2.TravelTime;
    st.RelCorrection = a2.RelCorrection;
    st.IonoL1 = a2.IonoL1;
    st.IonoDelay = a2.IonoDelay;
    st.IonoRatio = a2.IonoRatio;
    st.TropoDelay = a2.TropoDelay;
    st.GroupDelay = a2.GroupDelay;
    st.GroupDelayUsed = a2.GroupDelayUsed;
    st.SatPhaseCentreZ = a2.SatPhaseCentreZ;
    st.P1C1Bias = a2.P1C1Bias;
    st.Range = a2.Range;
    st.Computed = a2.Computed;
    st.Attempted = a2.Attempted;
    st.GlonassChannel = s.GlonassK;
    st.GpsTimeOffset = a3.GpsTimeOffset;
    st.SystemTimeOffset = a3.SystemTimeOffset;
    return st;
}

void WriteSatState(ObsSlotRecord& s, const SatState& st) {
    Area1 a1;
    std::copy(st.SatPos, st.SatPos + 3, a1.SatPos);
    std::copy(st.SatVel, st.SatVel + 3, a1.SatVel);
    // Filled by position, not by name. Nearly all members are doubles, so exchanging two of them
    // here would compile and silently swap their meaning.
    const Area2 a2{st.SatClock,        st.TransmitTime, st.TravelTime, st.RelCorrection, st.IonoL1,
                   st.IonoDelay,       st.IonoRatio,    st.TropoDelay, st.GroupDelay,    st.GroupDelayUsed,
                   st.SatPhaseCentreZ, st.P1C1Bias,     st.Range,      st.Computed,      st.Attempted};
    const Area3 a3{st.GpsTimeOffset, st.SystemTimeOffset};
    std::memcpy(s.EpochValues1, &a1, sizeof a1);
    std::memcpy(s.EpochValues2, &a2, sizeof a2);
    std::memcpy(s.EpochValues3, &a3, sizeof a3);
    s.TimeOfWeek = st.SignalTime;
    s.Azimuth = st.Azimuth;
    s.Elevation = st.Elevation;
    s.GlonassK = st.GlonassChannel;
}

void ClearEpochAuxRecord(VelocityBlock& block) { block = VelocityBlock{}; }

// A cleared block is how a failed solution is passed on: callers test X == 0 for "no position".
// The NaN clock offset keeps "unknown" apart from a real offset of zero; Solve turns it into 0
// before it iterates.
void ClearEpochStateRecord(SolutionBlock& block) {
    block = SolutionBlock{};
    block.TOffset = kNaN;
}

// --- settings ------------------------------------------------------------------

void TQVX_CustomEpoch::ApplySettings(const PositionSettings& p) {
    SetUsePreciseOrbits(p.UsePreciseOrbits);
    systems_ = p.Systems;
    SetExcludedSatellites(p.ExcludedSats);
    nonGpsWeight_ = p.NonGpsWeight;
    elevationMask_ = p.ElevationMask;
    SetIonoMode(p.IonoMode);
    smoothing_on_ = p.Smoothing;
    rmsThreshold_ = p.RmsThreshold;
    SetTropoModel(p.TropoModel);
    SetFixedSite(p.FixedSite);
    aprioriWeight_ = p.AprioriWeight;
    aprioriFactor_ = p.AprioriFactor;
}

// Switching on only records the wish; the orbits are read by LoadPreciseOrbits, which
// LoadNavigation calls. Switching off drops the loaded flag as well, since ComputeSatellite looks
// at that flag to choose between precise and broadcast orbits.
void TQVX_CustomEpoch::SetUsePreciseOrbits(bool flag) {
    usePrecise_ = flag;
    if (!flag) preciseLoaded_ = false;
}

void TQVX_CustomEpoch::SetBandItems(int code, int a, int b) {
    codeItem_ = code;
    bandA_ = a;
    bandB_ = b;
}

// Ionosphere modes: 0 none (single-frequency code, no correction); 1 the
// iono-free combination of an L1 and an L2 code in the rows themselves;
// 2 one code corrected by the carrier-smoothed L1/L2 phase difference;
// 3 and 4 the broadcast Klobuchar model (IS-GPS-200 20.3.3.5.2.5), at the
// signal's transmission time (3) or at the epoch (4). Items: 1 C1, 4 P1,
// 7 C2, 10 P2 are codes; 2 CP, 5 L1, 8 CP2, 11 L2 the phases of the same
// signals. Where a receiver tracks both C/A and P on a band the C/A code
// (1) and the P code on L2 (10) come first: the pair most receivers have.
void TQVX_CustomEpoch::SetIonoMode(int mode) {
    // An unchanged mode costs nothing, but it also means that new coefficients or bands are not
    // looked at. LoadNavigation therefore sets ionoMode_ to -1 first to force the choice to be
    // made again.
    if (mode == ionoMode_) return;
    ionoMode_ = mode;
    // Without broadcast coefficients the model modes fall back to the
    // dual-frequency combination, or to none when the bands are missing.
    const int effective = (mode == 3 || mode == 4) && noBroadcastIono_ ? 1 : mode;
    // The request stays in ionoMode_ and the mode in force goes here. With mode 3 asked for and no
    // coefficients, ionoMode_ is 3 and this is 1, so the model comes back once a later load brings
    // coefficients.
    effectiveIonoMode_ = effective;
    auto has = [&](int item) { return gnss::models::InObsSet(item, itemSet_); };
    auto pick = [&](int first, int second) { return has(first) ? first : has(second) ? second : 0; };
    if (effective == 1 || effective == 2) {
        bandA_ = effective == 1 ? pick(1, 4) : pick(2, 5);
        // P2 is preferred, then the civil L2 code, then item 13. With items 1 and 7 observed, mode
        // 1 ends with bands 1 and 7; with item 1 alone bandB_ is 0 and the effective mode drops to
        // 0.
        bandB_ = effective == 1 ? (pick(10, 7) ? pick(10, 7) : pick(13, 13)) : pick(11, 8);
        if (bandA_ == 0 || bandB_ == 0) effectiveIonoMode_ = 0;
    } else {
        bandA_ = bandB_ = codeItem_;
    }
}

// Index 255 stands for no model: tropo_ stays empty and ComputeSatellite takes a delay of 0. A new
// model gets its name, weather and position here, before the first delay is asked of it.
void TQVX_CustomEpoch::SetTropoModel(int index) {
    if (index == tropoIndex_) return;
    tropo_.reset();
    tropoIndex_ = index;
    if (index == 255) return;
    tropo_ = TropoCall([index] { return gnss::models::CreateTropoModel(index); });
    tropo_->MarkerName = Name;
    // No meteorological data come with the observations: a standard
    // atmosphere near sea level (20 °C, 980 hPa, 50 % humidity) stands in.
    tropo_->SetWeather(20.0, 980.0, 50.0);
    UpdateTropoPosition();
}

// With a fixed site SolvePass takes these coordinates as known and solves for the clocks alone, so
// one satellite per system is enough. Turning it off needs no database access.
void TQVX_CustomEpoch::SetFixedSite(bool flag) {
    fixedSite_ = flag;
    if (!flag) return;
    if (RecID <= 0) throw ExceptionQVX("Recordset not defined");
    auto rs = Database->OpenRecordsetBound(
        "SELECT Site.X, Site.Y, Site.Z  FROM Site INNER JOIN Recordset ON Site.SiteID = Recordset.SiteID WHERE "
        "(((Recordset.RecID)=?))",
        {RecID});
    if (rs->Eof()) return;
    site_[0] = rs->GetDouble("X");
    site_[1] = rs->GetDouble("Y");
    site_[2] = rs->GetDouble("Z");
}

// The user's set is kept apart from autoExcluded_, because ComputePosition clears the automatic
// one from time to time and the user's choice has to survive that.
void TQVX_CustomEpoch::SetExcludedSatellites(const gnss::models::SatSet& set) {
    ExcludedSatellites = set;
    userExcluded_ = set;
}

// ephemerides_ may point at the object owned here or at one owned elsewhere; only the former is
// destroyed. Afterwards the pointer is null, and ComputeSatellite answers that with an exception.
void TQVX_CustomEpoch::ReleaseEphemerides() {
    if (ephemerides_ == ownEphemerides_.get()) ownEphemerides_.reset();
    ephemerides_ = nullptr;
}

// Null both when there are no ephemerides and when they are of another type, so each caller tests
// the result. Phase-centre offsets, code biases, time-scale offsets and the list of current
// satellites are available only through this type.
TQVX_EphemArray* TQVX_CustomEpoch::Store() const { return dynamic_cast<TQVX_EphemArray*>(ephemerides_); }

// The order matters: the coefficients are loaded before noBroadcastIono_ is worked out, and that
// flag must stand before SetIonoMode picks the effective mode. Smoothing is reset last, so filter
// histories do not continue across a load.
void TQVX_CustomEpoch::LoadNavigation(gnss::models::GpsTime start, gnss::models::GpsTime end) {
    if (ephemerides_) ephemerides_->Load(start, end);
    if (iono_) iono_->LoadAround(start, end);
    noBroadcastIono_ = !iono_ || iono_->Count() == 0;
    const int requested = ionoMode_;
    ionoMode_ = -1;
    SetIonoMode(requested);
    // LoadPreciseOrbits returns at once when precise orbits are off and leaves the flag alone, so
    // it is cleared here beforehand.
    preciseLoaded_ = false;
    LoadPreciseOrbits(start, end);
    ResetSmoothing();
}

bool TQVX_CustomEpoch::LoadPreciseOrbits(gnss::models::GpsTime start, gnss::models::GpsTime end) {
    if (!usePrecise_) return false;
    precise_ = std::make_unique<TQVX_PreciseNav>(Database, ParamDatabase);
    preciseLoaded_ = precise_->SelectRange(start, end);
    return preciseLoaded_;
}

// Must have run before NewSmoothing, which sizes the filter histories by filterPoles_. Index -1
// means that a satellite has no record; emptying the vector invalidates every pointer SmoothingOf
// gave out.
void TQVX_CustomEpoch::ResetSmoothing() {
    smoothingIndex_.fill(-1);
    smoothing_.clear();
    filterPoles_ = IirDesign(iirBessel | iirLowPass, 3, filterX_, 1.0 / kSmoothingWindow, 0, filterY_, filterGain_, 0);
}

void TQVX_CustomEpoch::UpdateTropoPosition() {
    if (!tropo_ || tropoIndex_ == 1 || tropoIndex_ == 2) return;
    tropo_->SetTime(GPSTime);
    double lat = 45.0, height = 0.0;
    // An epoch that arrives without a position takes the last good one; the
    // very first is set again once its first pass has left the centre.
    const SolutionBlock& from = Solution.X != 0 ? Solution : lastGood_;
    // Remembers that the model got latitude 45 and height 0 for want of a position. Solve reads
    // the flag and then updates the model before each pass that has left the centre.
    tropoDefaulted_ = from.X == 0;
    if (from.X != 0) {
        double lon;
        XyzToBlhDeg(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, Point3D{from.X, from.Y, from.Z}, lat,
                    lon, height);
    }
    try {
        tropo_->SetReceiverLatitude(lat);
        tropo_->SetReceiverHeight(height);
    } catch (const std::exception&) {
        // A model can refuse a latitude or height by throwing, and a position from an early pass
        // can be far from the ground. The default place then stands in, so these two setters do
        // not end the epoch.
        tropo_->SetReceiverLatitude(45.0);
        tropo_->SetReceiverHeight(0.0);
    }
}

// --- smoothing -----------------------------------------------------------------

TQVX_CustomEpoch::Smoothing* TQVX_CustomEpoch::SmoothingOf(gnss::models::SatNumber sat) {
    // The pointer leads into a vector, so it holds only until NewSmoothing adds the next record
    // and may move them all.
    const int i = smoothingIndex_[sat];
    return i < 0 ? nullptr : &smoothing_[static_cast<size_t>(i)];
}

TQVX_CustomEpoch::Smoothing& TQVX_CustomEpoch::NewSmoothing(gnss::models::SatNumber sat) {
    smoothingIndex_[sat] = static_cast<int16_t>(smoothing_.size());
    Smoothing& r = smoothing_.emplace_back();
    r.xv.assign(static_cast<size_t>(filterPoles_) + 1, 0.0);
    r.yv.assign(static_cast<size_t>(filterPoles_) + 1, 0.0);
    return r;
}

// Gives a satellite its frequency ratios in the modes that do not filter its code; an existing
// record is left untouched, filter history included.
void TQVX_CustomEpoch::InitSatSmoothing(gnss::models::SatNumber sat, const ObsSlotRecord& s) {
    if (SmoothingOf(sat)) return;
    Smoothing& r = NewSmoothing(sat);
    const int k = GlonassChannel(s);
    const double fa = gnss::models::CarrierFrequency(s.System, bandA_, k),
                 fb = gnss::models::CarrierFrequency(s.System, bandB_, k);
    // For GPS L1 and L2 this is (77/60)² = 1.647, and the factor on the next line becomes 1 / (1 -
    // 1.647) = -1.546. In the model modes both bands are the code item, so Gamma is 1 and the
    // factor is set to 1 to avoid dividing by zero.
    r.Gamma = fb > 0 ? (fa / fb) * (fa / fb) : 1.0;
    r.InvOneMinusGamma = r.Gamma == 1.0 ? 1.0 : 1.0 / (1.0 - r.Gamma);
    const double f5 = gnss::models::CarrierFrequency(s.System, 5, k), f11 = gnss::models::CarrierFrequency(s.System, 11, k);
    if (f5 > 0 && f11 > 0) r.Band2Ratio = (f5 / f11) * (f5 / f11);
    // Squared frequency ratio of the code's band to GPS L1. Multiplying by it takes a delay from
    // the code's band to L1, dividing takes it back: an L1 code has 1, a GPS L2 code 0.607, so 4 m
    // on L1 are 6.6 m there.
    const double fc = gnss::models::CarrierFrequency(s.System, codeItem_, k) / FrequencyL1Gps();
    r.CodeRatio = fc > 0 ? fc * fc : 1.0;
}

// Feeds the first difference 1501 times so that the low-pass has settled on it before real samples
// arrive. Without this the output would climb slowly from the reset state and the smoothed code
// would be wrong by a large amount for many epochs.
void TQVX_CustomEpoch::PrimeFilter(Smoothing& r, double d) {
    r.Count = 1;
    IirFilterReset(r.xv, r.yv, filterPoles_);
    for (int i = 0; i <= kSmoothingWindow; ++i) IirFilterSample(filterX_, filterY_, r.xv, filterPoles_, filterGain_, r.yv, d);
}

// Kind 0 gives the ionosphere-free code, kind 1 the delay on the first band. In both, code minus
// phase is free of satellite motion and nearly constant, so it can be filtered hard; adding the
// phase part F back restores the motion with little noise. The phases must be in metres, like the
// codes.
double TQVX_CustomEpoch::SmoothedCode(gnss::models::SatNumber sat, const ObsSlotRecord& s, int kind) {
    Smoothing* r = SmoothingOf(sat);
    // Once SolvePass has cleared smoothingUpdate_, later passes and the exclusion search get the
    // stored output. Filtering again would feed the same epoch several times and make the counts
    // too high.
    if (!smoothingUpdate_) return r ? r->LastOutput : kNaN;
    const double L1 = Present(s, 2) ? Value(s, 2) : Value(s, 5);
    const double L2 = Value(s, 11);
    const double P = Present(s, 1) ? Value(s, 1) : Value(s, 4);
    const double P2 = Value(s, 10);
    bool fresh = false;
    if (!r) {
        r = &NewSmoothing(sat);
        const int k = GlonassChannel(s);
        const double f1 = gnss::models::CarrierFrequency(s.System, 1, k), f10 = gnss::models::CarrierFrequency(s.System, 10, k);
        r->LastGeometryFree = L2 - L1;
        r->Count = 1;
        r->Gamma = f10 > 0 ? (f1 / f10) * (f1 / f10) : 1.0;
        r->InvOneMinusGamma = r->Gamma == 1.0 ? 1.0 : 1.0 / (1.0 - r->Gamma);
        const double fc = f1 / FrequencyL1Gps();
        r->CodeRatio = fc * fc;
        fresh = true;
    }
    const double C = kind == 0 ? P2 - r->Gamma * P : P - P2;
    const double F = kind == 0 ? L2 - r->Gamma * L1 : L2 - L1;
    const double d = C - F;
    // One absent code or phase is enough to get here. The NaN left in LastGeometryFree makes the
    // next complete epoch restart the filter, since a slip during the gap could not be seen.
    if (std::isnan(d)) {
        r->LastGeometryFree = kNaN;
        return kNaN;
    }
    if (fresh) PrimeFilter(*r, d);
    // A jump of the geometry-free phase L2 - L1 of more than 5 cm between
    // epochs is a cycle slip (one L1 cycle is 19 cm): the filter restarts
    // rather than smoothing the code towards a broken phase.
    const double gf = L2 - L1;
    if (std::isnan(r->LastGeometryFree) || std::fabs(gf - r->LastGeometryFree) > 0.05) PrimeFilter(*r, d);
    double out = IirFilterSample(filterX_, filterY_, r->xv, filterPoles_, filterGain_, r->yv, d) + F;
    // Taken before Count is raised, so a filter that has just been primed reports 1. SolvePass
    // turns this number into the weight of the satellite.
    r->EffectiveCount = std::min(r->Count, double{kSmoothingWindow});
    r->LastGeometryFree = gf;
    r->Count += 1;
    // Common to both kinds. For kind 1, a delay of 4 m on L1 is 6.588 m on L2 with Gamma 1.647;
    // the codes differ by -2.588 m, and -2.588 / (1 - 1.647) = 4 m.
    out = out / (1.0 - r->Gamma);
    r->LastOutput = out;
    return out;
}

// --- one satellite -------------------------------------------------------------

double TQVX_CustomEpoch::IonoDelayOf(gnss::models::SatNumber sat, ObsSlotRecord& s, SatState& st, const Point3D& receiver) {
    const int k = GlonassChannel(s);
    // The first-order ionospheric delay scales with 1/f² (Klobuchar 1987):
    // IonoL1 is kept on GPS L1 so that every band's delay follows from it.
    const double fc = gnss::models::CarrierFrequency(s.System, codeItem_, k) / FrequencyL1Gps();
    const double codeRatio = fc * fc;
    // Each case returns the delay in metres on the band of the code in use and keeps its L1
    // equivalent in st.IonoL1. A NaN result makes ComputeSatellite drop the satellite.
    switch (effectiveIonoMode_) {
        case 1:
            // With gamma = (fA/fB)², the code minus the iono-free combination
            // (PB - gamma PA) / (1 - gamma) is the delay on the code's band;
            // each satellite takes the pair of bands it has.
            if (smoothingUpdate_) {
                const int a = FirstCodeOf(s, codeItem_), b = SecondCodeOf(s);
                const double fa = gnss::models::CarrierFrequency(s.System, a, k),
                             fb = gnss::models::CarrierFrequency(s.System, b, k);
                // Equal frequencies would make gamma 1 and the division below a division by zero;
                // a frequency that is not positive means the slot has no such signal for this
                // system.
                if (!Present(s, codeItem_) || a == 0 || b == 0 || !(fa > 0) || !(fb > 0) || fa == fb) {
                    st.IonoL1 = kNaN;
                    return kNaN;
                }
                InitSatSmoothing(sat, s);
                const double gamma = (fa / fb) * (fa / fb);
                // With a true range of 20000000 m and 4 m of delay on L1, the codes read 20000004
                // and 20000006.588. The combination gives back 20000000, and the difference to the
                // L1 code is the 4 m.
                const double delay = Value(s, codeItem_) - (Value(s, b) - gamma * Value(s, a)) / (1.0 - gamma);
                st.IonoL1 = delay * codeRatio;
                return delay;
            }
            // Later passes of the epoch use the delay that the updating pass stored in the slot;
            // it depends on the observations alone, not on the receiver position being refined.
            return st.IonoDelay;
        case 2:
            if (smoothingUpdate_) {
                const double delay = SmoothedCode(sat, s, 1);
                if (!std::isnan(delay)) st.IonoL1 = delay * codeRatio;
                return delay;
            }
            return st.IonoDelay;
        case 3:
        case 4: {
            // Creates the record whose CodeRatio is needed at the end of this case. Outside the
            // updating pass none is made, and a satellite without one gets a delay of 0 although
            // IonoL1 is filled.
            if (smoothingUpdate_) InitSatSmoothing(sat, s);
            int daytime = 0;
            if (!iono_ || iono_->Count() == 0) {
                st.IonoL1 = 0;
            } else if (effectiveIonoMode_ == 3) {
                // every satellite of a pass is seen from the same receiver position
                if (receiver.X != geodeticOf_.X || receiver.Y != geodeticOf_.Y || receiver.Z != geodeticOf_.Z) {
                    double h = 0;
                    XyzToBlhRad(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, receiver, geodeticLat_,
                                geodeticLon_, h);
                    geodeticOf_ = receiver;
                }
                st.IonoL1 = KlobucharDelayGeodetic(geodeticLat_, geodeticLon_, st.Azimuth, st.Elevation, iono_->Current(),
                                                   daytime, st.SignalTime);
            } else {
                st.IonoL1 = KlobucharDelayAt(receiver, st.Azimuth, st.Elevation, daytime, GPSTime, iono_->Current());
            }
            const Smoothing* r = SmoothingOf(sat);
            return r ? st.IonoL1 / r->CodeRatio : 0.0;
        }
        default:
            st.IonoL1 = 0;
            return 0.0;
    }
}

// Fills the slot's satellite state for one receiver position. Attempted is set at once and
// Computed only at the very end, so an early return leaves a slot marked as tried but unusable. It
// returns false for a satellite it cannot use and throws when there are no ephemerides at all.
bool TQVX_CustomEpoch::ComputeSatellite(gnss::models::SatNumber sat, const Point3D& receiver, ObsSlotRecord& s,
                                        gnss::models::GpsTime time) {
    SatState st = ReadSatState(s);
    st.Computed = 0;
    st.Attempted = 255;
    WriteSatState(s, st);
    if (!ephemerides_) throw ExceptionQVXNoEphemeris("No ephemeris");
    const TQVX_EphemArray* const store = Store();
    // The selection goes by the epoch's own time, not by the argument. ShiftToTime asks for two
    // times in a row and so gets both ranges from the same broadcast ephemeris, without a jump
    // between two sets in their difference.
    ephemerides_->SelectTime(GPSTime);
    TQVX_Ephem& eph = ephemerides_->EphemOf(sat);
    if (eph.Data.Health != 0 && !preciseLoaded_) return false;
    int code = Present(s, codeItem_) ? codeItem_ : 0;
    // Takes the first band with a code when the chosen item is missing. SolvePass has already
    // demanded that item, so this serves the callers that only need a direction or a range.
    for (int band = 1; band <= 6 && code == 0; ++band)
        if (Present(s, gnss::models::ObsSlotIndex(band, 1))) code = gnss::models::ObsSlotIndex(band, 1);
    if (code == 0) {
        st.SignalTime = -1;
        WriteSatState(s, st);
        return false;
    }
    // Both the 1356 weeks and the 14 s are taken off, so a GPS time of week of 100 s becomes 86 s,
    // the scale in which BeiDou ephemerides are evaluated.
    const gnss::models::GpsTime t = gnss::SatSystemOf(s.System) == gnss::SatSystem::Beidou ? time - kBeidouOffset : time;
    st.SignalTime = Secs(gnss::models::GpsTimeOfWeek(t));
    st.GlonassChannel = gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass ? eph.Data.freqNum : 0;
    st.GroupDelay = eph.Data.tgd;
    const double pseudorange = smoothing_on_ ? SmoothedCode(sat, s, 0) : Value(s, code);
    if (std::isnan(pseudorange)) {
        WriteSatState(s, st);
        return false;
    }
    st.TravelTime = pseudorange / kC;
    if (store) {
        st.SatPhaseCentreZ = store->SatPhaseCentreZ(sat);
        st.P1C1Bias = store->SatP1C1Bias(sat);
    }
    // The clock polynomial wants the transmission time, which itself depends on the clock. The
    // value at reception gives a first transmission time, the second evaluation uses it, and the
    // remaining difference is negligible because satellite clocks drift so slowly.
    st.SatClock = eph.ClockCorrection(st.SignalTime);
    st.TransmitTime = st.SignalTime - st.TravelTime - st.SatClock;
    st.SatClock = eph.ClockCorrection(st.TransmitTime);
    st.TransmitTime = st.SignalTime - st.TravelTime - st.SatClock;
    gnss::models::SatPosition orbit;
    if (preciseLoaded_ && precise_) {
        precise_->SatPosition(sat, orbit, -st.TravelTime - st.SatClock, GPSTime);
        st.SatClock = orbit.Clock;
    } else {
        eph.SatPosition(orbit, st.TransmitTime);
    }
    if (std::isnan(orbit.X) || std::isnan(orbit.Y) || std::isnan(orbit.Z) || std::isnan(st.SatClock)) {
        WriteSatState(s, st);
        return false;
    }
    const Point3D p{orbit.X, orbit.Y, orbit.Z};
    // The earth turns while the signal travels: in 0.075 s a GPS satellite's coordinates shift by
    // up to about 145 m. The angle needs the travel time and that needs the rotated position,
    // hence two rounds. The time comes from the geometric range because the pseudorange also
    // contains the receiver clock.
    double range = PointDistance3D(p, receiver);
    Point3D rotated = EarthRotationCorrection(p, range / kC);
    range = PointDistance3D(rotated, receiver);
    rotated = EarthRotationCorrection(p, range / kC);
    const Point3D v = EarthRotationCorrection(Point3D{orbit.Vx, orbit.Vy, orbit.Vz}, range / kC);
    st.SatPos[0] = rotated.X;
    st.SatPos[1] = rotated.Y;
    st.SatPos[2] = rotated.Z;
    st.SatVel[0] = v.X;
    st.SatVel[1] = v.Y;
    st.SatVel[2] = v.Z;
    st.RelCorrection = std::isnan(orbit.Relativity) ? 0.0 : orbit.Relativity;
    st.Range = PointDistance3D(rotated, receiver);
    // X == 0 means that the receiver is still at the earth's centre, where no elevation exists.
    // The delays are then 0 and the elevation NaN, which SolvePass replaces by one degree above
    // the mask.
    if (receiver.X != 0) {
        SatAzimuthElevation(receiver, rotated, st.Azimuth, st.Elevation);
        st.IonoDelay = IonoDelayOf(sat, s, st, receiver);
        if (std::isnan(st.IonoDelay)) {
            WriteSatState(s, st);
            return false;
        }
        st.TropoDelay = tropo_ ? TropoCall([&] { return gnss::models::TropoSlantDelay(*tropo_, st.Elevation); }) : 0.0;
        // A missing troposphere value costs only accuracy and the satellite stays; a missing
        // ionosphere delay above rejects it.
        if (std::isnan(st.TropoDelay)) st.TropoDelay = 0.0;
    } else {
        st.Elevation = kNaN;
        st.IonoL1 = st.IonoDelay = st.TropoDelay = 0;
    }
    const Smoothing* r = SmoothingOf(sat);
    if (r) st.IonoRatio = r->Gamma;
    // The broadcast clock refers to the ionosphere-free combination, so that mode needs no group
    // delay. A single code does, scaled from L1 to its band like the ionosphere: on GPS L2 it is
    // 1.647 times the broadcast value.
    if (effectiveIonoMode_ == 1)
        st.GroupDelayUsed = 0;
    else
        st.GroupDelayUsed = r ? st.GroupDelay / r->CodeRatio : st.GroupDelay;
    if (store) {
        TimeParamsData gps, own;
        store->TimeParamsOf(1, gps);
        store->TimeParamsOf(s.System, own);
        const double tsec = Secs(time);
        // A linear model of offset and drift from its reference time, turned into metres: an A0 of
        // 10 ns gives about 3 m.
        st.GpsTimeOffset = (gps.A1 * (tsec - Secs(gps.Time)) + gps.A0) * kC;
        st.SystemTimeOffset = (own.A1 * (tsec - Secs(own.Time)) + own.A0) * kC;
    }
    st.Computed = 255;
    WriteSatState(s, st);
    return true;
}

// Works from the position now in Solution, so that has to be set first. A slot number out of range
// throws through at(), and ComputeSatellite can throw too; the callers here catch both.
bool TQVX_CustomEpoch::ComputeSlotSatellite(int slot) {
    ObsSlotRecord& s = slots_.at(static_cast<size_t>(slot));
    if (s.Sat <= 0 || s.Sat > 255) return false;
    return ComputeSatellite(static_cast<gnss::models::SatNumber>(s.Sat), Point3D{Solution.X, Solution.Y, Solution.Z}, s, GPSTime);
}

void TQVX_CustomEpoch::RecomputeMissingSatellites() {
    if (Solution.X == 0) return;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const ObsSlotRecord& s = slots_[i];
        // An elevation of NaN or exactly 0 counts as "no direction yet". Each slot has its own try
        // block, so one satellite without an ephemeris does not keep the others from being filled.
        if (s.Sat <= 0 || !(std::isnan(s.Elevation) || s.Elevation == 0)) continue;
        try {
            ComputeSlotSatellite(static_cast<int>(i));
        } catch (const std::exception&) {
        }
    }
}

// --- the solution ----------------------------------------------------------------

bool TQVX_CustomEpoch::SolvePass(bool& converged) {
    // One step of the iteration: select satellites, build the normal equations, solve, and move
    // Solution. False means that no step was possible; converged tells separately whether the step
    // was small enough to stop.
    converged = false;
    const int posUnknowns = fixedSite_ ? 0 : 3;
    if (fixedSite_) {
        Solution.X = site_[0];
        Solution.Y = site_[1];
        Solution.Z = site_[2];
    }
    // Each pass starts the clocks again from the last good epoch, and the update below adds dx to
    // those same values. The clock enters the equations linearly, so its full correction comes out
    // in every pass and only the position has to be iterated.
    for (int sys = 1; sys <= 8; ++sys) Solution.Clocks[static_cast<size_t>(sys)] = lastGood_.Clocks[static_cast<size_t>(sys)];
    const bool startsAway = Solution.X != 0;
    const Point3D receiver{Solution.X, Solution.Y, Solution.Z};

    // selection, one clock unknown per system in order of first appearance
    std::array<int, 9> clockColumn{};
    // Maps a system to its clock unknown. Kept satellites of systems 1, 3, 1, 2 get columns 0, 1,
    // 0, 2; a system without a kept satellite stays at -1 and adds no empty column, which would
    // make the matrix singular.
    clockColumn.fill(-1);
    int clocks = 0;
    std::vector<size_t> kept;
    kept.reserve(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i) {
        ObsSlotRecord& s = slots_[i];
        SatState st = ReadSatState(s);
        // Cleared for every slot before any test, so a satellite skipped below does not carry
        // marks from an earlier pass into ComputeVelocity.
        st.Computed = st.Attempted = 0;
        WriteSatState(s, st);
        if (s.Sat <= 0 || s.Sat > 255) continue;
        const auto sat = static_cast<gnss::models::SatNumber>(s.Sat);
        if (!satsWithEphemeris_.test(sat) || s.System > 8 || !((systems_ >> s.System) & 1u)) continue;
        if (!Present(s, codeItem_) || userExcluded_.test(sat) || autoExcluded_.test(sat)) continue;
        // the ionosphere-free rows need two bands, also on the first pass from the centre
        if (effectiveIonoMode_ == 1 && (FirstCodeOf(s, codeItem_) == 0 || SecondCodeOf(s) == 0)) continue;
        bool ok = false;
        try {
            // Only the missing ephemeris of this satellite is absorbed here; other exceptions
            // leave the pass and end the epoch.
            ok = ComputeSatellite(sat, receiver, s, GPSTime);
        } catch (const EEphemNotFound&) {
            ok = false;
        }
        // Written as a negation so that a NaN elevation is rejected too. On a pass from the centre
        // there is no elevation, and the mask waits for the next pass.
        if (ok && startsAway && !(s.Elevation * kRadToDeg > elevationMask_)) ok = false;
        if (!ok) {
            SatState rejected = ReadSatState(s);
            rejected.Computed = 0;
            WriteSatState(s, rejected);
            continue;
        }
        if (clockColumn[s.System] < 0) clockColumn[s.System] = clocks++;
        kept.push_back(i);
    }
    // Cleared only after the loop, because every satellite of this pass has to update its filter
    // or delay first, and only when the pass had a real position, as the ionosphere step is left
    // out at the centre.
    if (startsAway) smoothingUpdate_ = false;
    keptMost_ = std::max(keptMost_, static_cast<int>(kept.size()));
    const int m = posUnknowns + clocks;
    // Each further system costs one satellite: three coordinates with GPS and Galileo clocks need
    // five.
    if (static_cast<int>(kept.size()) < m || m < 1) return false;

    double N[kMaxUnknowns * kMaxUnknowns] = {};
    double u[kMaxUnknowns] = {};
    double sumL2 = 0, sumW2 = 0, sumW = 0;
    int n = 0;
    // Expects a and l already multiplied by the weight. N is packed m by m at r * m + c, whatever
    // its declared size, and the later reads must use the same m.
    auto addRow = [&](const double* a, double l, double w) {
        for (int r = 0; r < m; ++r) {
            u[r] += a[r] * l;
            for (int c = 0; c < m; ++c) N[r * m + c] += a[r] * a[c];
        }
        sumL2 += l * l;
        sumW2 += w * w;
        sumW += w;
        ++n;
    };
    const bool precise = preciseLoaded_ && precise_;
    for (size_t i : kept) {
        const ObsSlotRecord& s = slots_[i];
        const SatState st = ReadSatState(s);
        const double w0 = gnss::SatSystemOf(s.System) == gnss::SatSystem::Gps ? 1.0 : nonGpsWeight_;
        double el = st.Elevation * kRadToDeg;
        if (std::isnan(el)) el = elevationMask_ + 1;
        // Weights grow with the square root of the height above the mask, so
        // that a satellite at the mask counts for almost nothing; smoothed
        // codes count by how many epochs their filter has run (at most 500),
        // with the elevation term capped 15° above the mask.
        double w;
        if (smoothing_on_) {
            const Smoothing* r = SmoothingOf(static_cast<gnss::models::SatNumber>(s.Sat));
            const double count = r ? std::min(r->EffectiveCount, 500.0) : 0.0;
            w = w0 * std::sqrt(count * std::min(std::fabs(el - elevationMask_), elevationMask_ + 15));
        } else {
            w = w0 * std::sqrt(std::fabs(el - elevationMask_));
        }
        // The row is range - code + clock = e · dx - dclock, with e the unit vector from receiver
        // to satellite; hence the minus on the clock column. If the clock is 3 m too small, the
        // right side is -3w and the solution raises the clock by 3.
        double a[kMaxUnknowns] = {};
        if (posUnknowns == 3) {
            a[0] = (st.SatPos[0] - receiver.X) * w / st.Range;
            a[1] = (st.SatPos[1] - receiver.Y) * w / st.Range;
            a[2] = (st.SatPos[2] - receiver.Z) * w / st.Range;
        }
        a[posUnknowns + clockColumn[s.System]] = -w;
        const double clock = Solution.Clocks[s.System];
        // Precise orbits refer to the centre of mass and need the antenna offset; broadcast orbits
        // already refer to the antenna.
        const double z = precise ? st.SatPhaseCentreZ : 0.0;
        if (effectiveIonoMode_ != 1) {
            const double Pc = kC * st.TravelTime + z + kC * st.SatClock - kC * st.GroupDelayUsed + kC * st.RelCorrection -
                              st.TropoDelay - st.IonoDelay;
            addRow(a, (st.Range - Pc + clock) * w, w);
            continue;
        }
        const int second = SecondCodeOf(s);
        // Code item 1 uses only the C/A pair and item 4 only the P pair. With another item both
        // are tried, so one satellite can bring two rows and n can exceed the number of
        // satellites.
        int pairs[2][2] = {{1, second}, {4, second}};
        int first = 0, last = 1;
        if (codeItem_ == 1)
            last = 0;
        else if (codeItem_ == 4)
            first = 1;
        for (int p = first; p <= last; ++p) {
            const int ia = pairs[p][0], ib = pairs[p][1];
            if (ib == 0 || !Present(s, ia) || !Present(s, ib)) continue;
            const int k = GlonassChannel(s);
            const double fa = gnss::models::CarrierFrequency(s.System, ia, k),
                         fb = gnss::models::CarrierFrequency(s.System, ib, k);
            if (fa <= 0 || fb <= 0) continue;
            const double gamma = (fa / fb) * (fa / fb);
            const double h = ia == 1 ? st.P1C1Bias : 0.0;
            const double pif = ((Value(s, ib) + z) - gamma * (Value(s, ia) + z + h)) / (1.0 - gamma);
            const double Pc = pif + kC * st.SatClock + kC * st.RelCorrection - st.TropoDelay;
            addRow(a, (st.Range - Pc + clock) * w, w);
        }
    }
    // Adds the running average as three observations, one per axis. The sum divided by its weight
    // is the average: with weight 0.5, average 4000010 and X = 4000000 the row is -0.5 dx = -5,
    // which pulls X by 10 m if nothing else counts.
    if (aprioriWeight_ > 0 && aprioriW_ > 0 && posUnknowns == 3) {
        const double coord[3] = {Solution.X, Solution.Y, Solution.Z};
        for (int axis = 0; axis < 3; ++axis) {
            double a[kMaxUnknowns] = {};
            a[axis] = -aprioriW_;
            addRow(a, coord[axis] * aprioriW_ - aprioriSum_[axis], aprioriW_);
        }
    }
    if (n < m || m < 1) return false;
    // N is replaced by its inverse, which gives both the step and, further down, the PDOP. Failure
    // means that the geometry cannot separate the unknowns.
    if (!MatInvertFlat(N, static_cast<size_t>(m), 1e-30)) return false;
    double dx[kMaxUnknowns] = {};
    double udx = 0;
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c) dx[r] += N[r * m + c] * u[c];
    }
    for (int r = 0; r < m; ++r) udx += u[r] * dx[r];
    // The weighted squared residuals follow from the sums without a second loop over the
    // satellites. With eight rows of weight 1 and four unknowns the denominator is (1 - 4/8) x 8 =
    // 4, the usual n - m. With n equal to m it is 0 and the RMS is set to 0.1.
    const double num = sumL2 - udx, den = (1.0 - static_cast<double>(m) / n) * sumW2;
    Solution.Rms = static_cast<float>(num > 0 && den > 0 ? std::sqrt(num / den) : 0.1);
    Solution.X += dx[0] * (posUnknowns == 3);
    Solution.Y += posUnknowns == 3 ? dx[1] : 0.0;
    Solution.Z += posUnknowns == 3 ? dx[2] : 0.0;
    int firstSystem = 0;
    for (int sys = 1; sys <= 8; ++sys) {
        const int col = clockColumn[static_cast<size_t>(sys)];
        if (col < 0) continue;
        Solution.Clocks[static_cast<size_t>(sys)] = lastGood_.Clocks[static_cast<size_t>(sys)] + dx[posUnknowns + col];
        if (col == 0) firstSystem = sys;
    }
    // The three entries are the position diagonal of the inverse. With equal weights w the root
    // scales as 1/w, so the mean weight cancels it and leaves the pure geometry. At a fixed site
    // the value copied from lastGood_ stays.
    if (posUnknowns == 3) Solution.pdop = static_cast<float>(std::sqrt(N[0] + N[m + 1] + N[2 * m + 2]) * (sumW / n));
    // The stored HDOP is not computed: PDOP / 2.7 is the ratio of the two
    // for a typical open-sky constellation, kept as the files carry it.
    Solution.hdop = Solution.pdop / 2.7f;
    Solution.SatUsed = static_cast<uint8_t>(std::min<size_t>(kept.size(), 255));
    // The GPS clock when GPS took part, else the clock of the system that came first among the
    // kept satellites.
    Solution.TOffset = clockColumn[1] >= 0 ? Solution.Clocks[1] : Solution.Clocks[static_cast<size_t>(firstSystem)];
    // With a fixed site only linear clocks are solved, so the step counts as 0 and the first pass
    // is final.
    const double step = posUnknowns == 3 ? std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]) : 0.0;
    // 1 cm: well below the code noise, so one more step changes nothing.
    converged = step < 0.01;
    return true;
}

bool TQVX_CustomEpoch::Solve() {
    // Every attempt starts from the last good solution, not from the previous attempt, so the
    // trials of ExclusionSearch can be compared. Failure, including no convergence within
    // kMaxPasses, leaves a cleared block.
    Solution = lastGood_;
    Solution.Rms = 0;
    if (std::isnan(Solution.TOffset)) Solution.TOffset = 0;
    // from the centre the troposphere follows the passes
    const bool followTropo = tropoDefaulted_ || lastGood_.X == 0;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool converged = false;
        if (followTropo && Solution.X != 0) UpdateTropoPosition();
        if (!SolvePass(converged)) break;
        if (converged) return true;
    }
    ClearEpochStateRecord(Solution);
    return false;
}

// Greedy search that excludes at most two satellites, one per round, and keeps the first round's
// choice for the second. Exclusions carried over from earlier epochs count towards the two; when
// both are taken already, Solution stays as it came in.
void TQVX_CustomEpoch::ExclusionSearch() {
    // A satellite that is no longer observed gives its place among the two back to one that is.
    autoExcluded_ &= seen_;
    const gnss::models::SatSet candidates = seen_ & ~autoExcluded_;
    int k = static_cast<int>(autoExcluded_.count());
    while (k < 2) {
        const gnss::models::SatSet base = autoExcluded_;
        SolutionBlock best = Solution;
        double bestRms = 0;
        int bestSat = -1;
        for (int sat = 1; sat < 256; ++sat) {
            if (!candidates.test(static_cast<size_t>(sat)) || base.test(static_cast<size_t>(sat))) continue;
            const int sys = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
            if (!((systems_ >> sys) & 1u)) continue;
            autoExcluded_ = base;
            autoExcluded_.set(static_cast<size_t>(sat));
            if (!Solve()) continue;
            if (bestSat < 0 || Solution.Rms < bestRms) {
                best = Solution;
                bestRms = Solution.Rms;
                bestSat = sat;
            }
            // Ends the round at the first satellite whose removal is good enough, even if a later
            // one would give a smaller RMS; each trial is a full solution and this saves many of
            // them.
            if (bestRms <= rmsThreshold_) break;
        }
        // Each trial overwrites Solution and autoExcluded_, so the winner is put back here. When
        // no trial succeeded, best still holds the solution from before the round and no satellite
        // is added.
        Solution = best;
        autoExcluded_ = base;
        if (bestSat >= 0) autoExcluded_.set(static_cast<size_t>(bestSat));
        if (Solution.Rms <= rmsThreshold_) break;
        ++k;
    }
}

// Runs the whole epoch: choice of code, ephemerides, solution, exclusion, fallback, directions and
// velocity. Without usable ephemerides it throws; an epoch that cannot be solved returns normally
// with X == 0 and the reason in diagnosis_. Item 0 means automatic choice.
void TQVX_CustomEpoch::ComputePosition(int codeItem) {
    if (codeItem == 0) {
        codeItem = 1;
        for (int item : {1, 4, 10, 7})
            if (gnss::models::InObsSet(item, itemSet_)) {
                codeItem = item;
                break;
            }
    }
    SetCodeItem(codeItem);
    // Satellites the RMS test excluded get another chance every twelfth
    // epoch: a multipath burst passes, and a satellite must not stay out for
    // the rest of the file.
    if (exclusionCounter_ < 11) {
        ++exclusionCounter_;
    } else {
        autoExcluded_.reset();
        exclusionCounter_ = 0;
    }
    auto selectEphemerides = [&] {
        if (usePrecise_ && preciseLoaded_) {
            // Precise orbits are taken to cover all satellites; one they lack gives NaN in
            // ComputeSatellite and drops out there. Number 0 is no satellite, so its bit is
            // cleared.
            satsWithEphemeris_.set();
            satsWithEphemeris_.reset(0);
            return;
        }
        satsWithEphemeris_.reset();
        if (!ephemerides_) return;
        ephemerides_->SelectTime(GPSTime);
        if (const TQVX_EphemArray* store = Store()) satsWithEphemeris_ = store->CurrentSatellites();
    };
    // a satellite of the systems it positions with (not GPS and GLONASS alone:
    // a Galileo-only receiver's navigation has none of theirs)
    auto hasNavigable = [&] {
        for (int sat = 1; sat < 256; ++sat)
            if (satsWithEphemeris_.test(static_cast<size_t>(sat)) &&
                ((systems_ >> gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat))) & 1u))
                return true;
        return false;
    };
    diagnosis_ = PositionDiagnosis{};
    keptMost_ = 0;
    const auto noteMissing = [&] {
        diagnosis_.WithoutEphemeris.reset();
        for (int sat = 1; sat < 256; ++sat)
            if (seen_.test(static_cast<size_t>(sat)) && !satsWithEphemeris_.test(static_cast<size_t>(sat)) &&
                ((systems_ >> gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat))) & 1u))
                diagnosis_.WithoutEphemeris.set(static_cast<size_t>(sat));
    };
    // Builds the exception without throwing it, so that the diagnosis is filled before the caller
    // throws and can still be read afterwards.
    const auto noEphemeris = [&] {
        diagnosis_.Failure = PositionFailure::NoEphemeris;
        noteMissing();
        return ExceptionQVXNoEphemeris("No ephemeris");
    };
    selectEphemerides();
    if (!hasNavigable()) {
        if (!EphemerisDownloadAllowed) throw noEphemeris();
        // At most one download attempt per 400 s of data (GPSTime counts
        // 0.1 ms ticks), then a day either side of the epoch is loaded.
        if (GPSTime - lastDownload_ > 4000000) {
            // Set before the attempt, so one that fails or brings nothing also starts the waiting
            // time.
            lastDownload_ = GPSTime;
            try {
                const auto download = [this] {
                    DownloadEphemeris(GPSTime);
                    LoadNavigation(GPSTime - 864000000, GPSTime + 864000000);
                };
                if (DatabaseStep)
                    DatabaseStep(download);
                else
                    download();
                selectEphemerides();
            } catch (const std::exception&) {
                // One failure switches downloading off for the epochs that follow too, so a file
                // without a connection does not wait at each of them.
                EphemerisDownloadAllowed = false;
            }
        }
        // a failed download leaves the epoch as without download
        if (!hasNavigable() && !EphemerisDownloadAllowed) throw noEphemeris();
    }
    if (iono_) iono_->SelectNearest(GPSTime);
    const auto solve = [&] {
        Solution.Rms = 0;
        smoothingUpdate_ = true;
        UpdateTropoPosition();
        if (!Solve() || Solution.Rms > rmsThreshold_) ExclusionSearch();
    };
    solve();
    // Without broadcast coefficients the model modes take the
    // ionosphere-free code; an epoch with too few satellites on two bands
    // (a single-frequency receiver) is solved without ionosphere instead.
    if (Solution.X == 0 && effectiveIonoMode_ == 1 && noBroadcastIono_ && (ionoMode_ == 3 || ionoMode_ == 4)) {
        // Only for this epoch. The mode and bands are put back after the second solution, because
        // the next epoch may again have enough satellites on two bands.
        effectiveIonoMode_ = 0;
        const int a = bandA_, b = bandB_;
        bandA_ = bandB_ = codeItem_;
        solve();
        diagnosis_.IonoMode = 0;
        effectiveIonoMode_ = 1;
        bandA_ = a, bandB_ = b;
    } else {
        diagnosis_.IonoMode = effectiveIonoMode_;
    }
    diagnosis_.Usable = keptMost_;
    if (Solution.X == 0) {
        noteMissing();
        diagnosis_.Failure = keptMost_ < 4 ? PositionFailure::TooFewSatellites : PositionFailure::NoSolution;
    }
    if (std::isnan(Solution.Rms)) Solution.Rms = 0;
    // Four satellites leave no redundancy, so no RMS: 40 m marks the
    // solution as unchecked. Only a solution with RMS x PDOP below 20 m
    // becomes the starting point of the next epoch and enters the a-priori
    // average, weighted by the inverse of that figure.
    if (Solution.SatUsed < 5) Solution.Rms = 40;
    // With the RMS of 40 set above, a PDOP of 0.5 already gives 20, which is not below the limit,
    // so such a solution does not become the next starting point.
    const double quality = static_cast<double>(Solution.Rms) * Solution.pdop;
    if (std::fabs(Solution.X) > 1 && quality < 20) {
        lastGood_ = Solution;
        if (aprioriWeight_ > 0) {
            const double k = std::max(quality, 1.0);
            const double coord[3] = {Solution.X, Solution.Y, Solution.Z};
            // Sum and weight fade by the same factor, so their quotient stays an average in which
            // old epochs count less and less. The figure is held at 1 or more so that one very
            // good epoch cannot take over: with weight 1, figures 0.2 and 1 both add 1, and 4 adds
            // 0.25.
            for (int i = 0; i < 3; ++i) aprioriSum_[i] = aprioriSum_[i] * aprioriFactor_ + aprioriWeight_ * coord[i] / k;
            aprioriW_ = aprioriW_ * aprioriFactor_ + aprioriWeight_ / k;
        }
    }
    if (Solution.X == 0) {
        Solution.clcType = 0;
        for (auto& s : slots_) s.Elevation = kNaN;
    } else {
        if (autoExcluded_.any()) {
            for (size_t i = 0; i < slots_.size(); ++i) {
                ObsSlotRecord& s = slots_[i];
                if (s.Sat <= 0 || s.Sat > 255 || !autoExcluded_.test(static_cast<size_t>(s.Sat))) continue;
                bool ok = false;
                try {
                    ok = ComputeSlotSatellite(static_cast<int>(i));
                } catch (const std::exception&) {
                }
                SatState st = ReadSatState(s);
                if (!ok) st.Elevation = kNaN;
                // The excluded satellite keeps its direction for display but is marked as not
                // computed. This has to happen before ComputeVelocity, which takes every slot with
                // both marks set.
                st.Computed = 0;
                WriteSatState(s, st);
            }
        }
        // The satellites of the systems the position leaves out, where the
        // navigation has them, get their direction too: the file's satellite
        // arcs and the windows that list satellites by them hold every system.
        for (size_t i = 0; i < slots_.size(); ++i) {
            ObsSlotRecord& s = slots_[i];
            if (s.Sat <= 0 || s.Sat > 255 || s.System > 8 || ((systems_ >> s.System) & 1u)) continue;
            if (!satsWithEphemeris_.test(static_cast<size_t>(s.Sat))) continue;
            try {
                ComputeSlotSatellite(static_cast<int>(i));
            } catch (const std::exception&) {
            }
            SatState st = ReadSatState(s);
            st.Computed = 0;
            WriteSatState(s, st);
        }
        Solution.clcType = 2;
        Solution.SolutionType = 1;
    }
    // Set for an epoch without a position too: it says that the calculation has run, not that it
    // succeeded.
    PositionComputed = true;
    ComputeVelocity();
}

// True means only that nothing was thrown; whether there is a position shows in Solution.X.
bool TQVX_CustomEpoch::TryComputePosition() {
    try {
        ComputePositionAuto();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Solves for velocity and clock drift by unweighted least squares over the satellites the position
// marked as computed, so it must follow the position. The problem is linear and needs no
// iteration. Type is 0 unless the solution went through, whatever the other fields hold.
bool TQVX_CustomEpoch::ComputeVelocity() {
    Velocity.Type = 0;
    if (slots_.size() <= 3) return false;
    double N[16] = {}, u[4] = {}, sumRate2 = 0;
    int count = 0;
    const Point3D receiver{Solution.X, Solution.Y, Solution.Z};
    for (const ObsSlotRecord& s : slots_) {
        const SatState st = ReadSatState(s);
        if (!st.Attempted || !st.Computed) continue;
        if (!Present(s, 3) && !Present(s, 6) && !Present(s, 12)) continue;
        const int k = GlonassChannel(s);
        double rr;
        // Two Dopplers are turned from hertz into metres per second by their wavelengths and
        // combined like the codes, which removes the ionosphere's rate of change; a single one is
        // used as it is.
        if (Present(s, 3) && Present(s, 12)) {
            const double f3 = gnss::models::CarrierFrequency(s.System, 3, k),
                         f12 = gnss::models::CarrierFrequency(s.System, 12, k);
            if (f3 <= 0 || f12 <= 0) continue;
            const double gamma = (f3 / f12) * (f3 / f12);
            rr = ((kC / f12) * Value(s, 12) - gamma * (kC / f3) * Value(s, 3)) / (1.0 - gamma);
        } else {
            const int item = Present(s, 3) ? 3 : Present(s, 6) ? 6 : 12;
            const double f = gnss::models::CarrierFrequency(s.System, item, k);
            if (f <= 0) continue;
            rr = (kC / f) * Value(s, item);
        }
        const double e[3] = {st.SatPos[0] - receiver.X, st.SatPos[1] - receiver.Y, st.SatPos[2] - receiver.Z};
        const double rho = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        if (!(rho > 0)) continue;
        // The Doppler is positive when the satellite approaches, the geometric range rate
        // negative, so for a receiver at rest they cancel: -500 m/s from the orbit and +500 from
        // the Doppler leave 0. What remains is the receiver's own motion along the line of sight
        // plus the clock drift.
        const double rate = (e[0] * st.SatVel[0] + e[1] * st.SatVel[1] + e[2] * st.SatVel[2]) / rho + rr;
        const double a[4] = {e[0] / rho, e[1] / rho, e[2] / rho, 1.0};
        for (int r = 0; r < 4; ++r) {
            u[r] += a[r] * rate;
            for (int c = 0; c < 4; ++c) N[r * 4 + c] += a[r] * a[c];
        }
        sumRate2 += rate * rate;
        ++count;
    }
    if (!MatInvertFlat(N, 4, 1e-16)) return false;
    double x[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) x[r] += N[r * 4 + c] * u[c];
    Velocity.vx = x[0];
    Velocity.vy = x[1];
    Velocity.vz = x[2];
    Velocity.ClockDrift = x[3];
    Velocity.Type = 2;
    // Residual sum from the normal equations over the degrees of freedom. Four satellites leave
    // none, and the 1 avoids a division by zero. Rounding can push the tiny remainder below zero,
    // and the velocity is then marked as invalid.
    const double radicand = (sumRate2 - (u[0] * x[0] + u[1] * x[1] + u[2] * x[2] + u[3] * x[3])) / std::max(count - 4, 1);
    if (radicand < 0) {
        Velocity.Sigma = std::numeric_limits<float>::quiet_NaN();
        Velocity.Type = 0;
        return false;
    }
    Velocity.Sigma = static_cast<float>(std::sqrt(radicand));
    return true;
}

// Returns a reference so that the application can install its download function by assignment. It
// is empty until then, and all epochs share it.
EphemerisDownloadFunction& EphemerisDownloader() {
    static EphemerisDownloadFunction download;
    return download;
}

// Returns only when at least one satellite has an ephemeris at the given time; every other outcome
// is an exception, which ComputePosition catches. It loads the navigation itself, and that resets
// the smoothing.
void TQVX_CustomEpoch::DownloadEphemeris(gnss::models::GpsTime time) {
    satsWithEphemeris_.reset();
    // Without the reference-station download an epoch behaves as when download is switched off.
    if (!EphemerisDownloader()) throw ExceptionQVXNoEphemeris("No ephemeris");
    EphemerisDownloader()(Database, ParamDatabase, time);
    LoadNavigation(time - gnss::models::kTicksPerDay, time + gnss::models::kTicksPerDay);
    if (ephemerides_) ephemerides_->SelectTime(time);
    if (const TQVX_EphemArray* store = Store()) satsWithEphemeris_ = store->CurrentSatellites();
    if (satsWithEphemeris_.none()) throw ExceptionQVXNoEphemeris("No ephemeris");
}

// Moves the observations to another time by the change in geometric range, then solves the epoch
// again. The receiver is taken to stay where it is, so a position has to be there beforehand.
bool TQVX_CustomEpoch::ShiftToTime(gnss::models::GpsTime newTime) {
    if (newTime == GPSTime) return true;
    const Point3D receiver{Solution.X, Solution.Y, Solution.Z};
    for (ObsSlotRecord& s : slots_) {
        if (s.Sat <= 0 || s.Sat > 255) continue;
        const auto sat = static_cast<gnss::models::SatNumber>(s.Sat);
        // The trial runs on a copy, so the slot's own satellite state is not overwritten by the
        // two computations. A satellite that fails at either time loses all its observations,
        // since mixing shifted and unshifted ranges would spoil the solution.
        ObsSlotRecord scratch = s;
        double before = 0, after = 0;
        try {
            if (!ComputeSatellite(sat, receiver, scratch, GPSTime)) throw ExceptionQVX("");
            before = ReadSatState(scratch).Range;
            if (!ComputeSatellite(sat, receiver, scratch, newTime)) throw ExceptionQVX("");
            after = ReadSatState(scratch).Range;
        } catch (const std::exception&) {
            s.Present = 0;
            continue;
        }
        // If the range grows from 22000000 to 22000350 m, each code and each phase in metres gets
        // 350 m more; items of kind 3 keep their value.
        const double change = after - before;
        for (int item = 1; item <= 18; ++item)
            if (Present(s, item) && gnss::models::ItemKind(item) != 3) s.Items[item - 1].value += change;
    }
    // Changed only after the loop, because ComputeSatellite selects ephemerides by GPSTime and all
    // satellites must be moved from the same old time.
    GPSTime = newTime;
    return TryComputePosition();
}

}  // namespace qvx
