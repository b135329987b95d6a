// The parts of the double-difference engine that its files share: the
// geometry at a site, satellites at the transmission of a signal, the
// troposphere, each receiver's measurements cut into arcs at cycle slips,
// the double-difference rows and their model, and integer fixing.
// Distances in metres, angles in radians, times in GPS seconds.
#pragma once

#include "Baseline.h"
#include "Lambda.h"
#include "gnss/models/Constants.h"
#include "gnss/models/Geodesy.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Troposphere.h"
#include "gnss/models/Vector3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mzb::detail {

inline constexpr double kC = gnss::kSpeedOfLight;
inline constexpr double kF1 = gnss::kGpsL1, kF2 = gnss::kGpsL2;
inline constexpr double kLam1 = kC / kF1, kLam2 = kC / kF2;
inline constexpr double kDeg = std::numbers::pi / 180;

using gnss::models::Add, gnss::models::Sub, gnss::models::Scale, gnss::models::Dot, gnss::models::Cross, gnss::models::Len,
    gnss::models::Unit;
using gnss::models::V3;

struct Site {
    V3 pos;
    double lat = 0, lon = 0, h = 0;  // radians, m
};

inline Site MakeSite(V3 p) {
    Site s;
    s.pos = p;
    const auto g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, p.x, p.y, p.z);
    s.lat = static_cast<double>(g.lat), s.lon = static_cast<double>(g.lon), s.h = static_cast<double>(g.h);
    return s;
}

// A local east, north, up offset at the site in ECEF (m).
inline V3 EnuToEcef(const Site& s, double e, double n, double u) {
    const double sl = std::sin(s.lat), cl = std::cos(s.lat), so = std::sin(s.lon), co = std::cos(s.lon);
    return {-so * e - sl * co * n + cl * co * u, co * e - sl * so * n + cl * so * u, cl * n + sl * u};
}

// Azimuth from north through east, radians.
inline double Azimuth(const Site& s, V3 sat) {
    const V3 d = Sub(sat, s.pos);
    const double sl = std::sin(s.lat), cl = std::cos(s.lat), so = std::sin(s.lon), co = std::cos(s.lon);
    const double e = -so * d.x + co * d.y;
    const double n = -sl * co * d.x - sl * so * d.y + cl * d.z;
    const double a = std::atan2(e, n);
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

inline double Elevation(const Site& s, V3 sat) {
    const V3 d = Sub(sat, s.pos);
    const double r = Len(d);
    const double up = std::cos(s.lat) * std::cos(s.lon) * d.x + std::cos(s.lat) * std::sin(s.lon) * d.y + std::sin(s.lat) * d.z;
    return std::asin(up / r);
}

// The observation model's system of a satellite number: 1 GPS, 2 GLONASS,
// 3 Galileo, 8 BeiDou.
inline int SystemOf(int sat) { return gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)); }

// A system's RINEX letter (1 G, 2 R, 3 E, 8 C; '?' another).
inline char SystemLetter(int system) {
    switch (system) {
        case 1:
            return 'G';
        case 2:
            return 'R';
        case 3:
            return 'E';
        case 8:
            return 'C';
        default:
            return '?';
    }
}
// Whether the options' systems (letters, BaselineOptions::Systems) include the system.
inline bool UsesSystem(const std::string& systems, int system) {
    const char letter = SystemLetter(system);
    return letter != '?' && systems.find(letter) != std::string::npos;
}

// The carrier frequencies (Hz) of a satellite's two bands (GLONASS: of its
// frequency number k).
void BandFrequencies(int sat, int k, double& f1, double& f2);
// The broadcast ephemeris of the satellite nearest in time, or none.
const gnss::models::EphemData* SelectEphemeris(const NavFile& nav, int prn, double t);
// A navigation file's broadcast ephemerides by satellite, each satellite's
// in the file's order, so that a look-up reads the satellite's alone (a
// day's file holds some 400, looked up for every satellite of every epoch;
// the same choice as the whole file's). Valid while the file is unchanged.
struct EphemerisIndex {
    explicit EphemerisIndex(const NavFile& file);
    const NavFile& nav;
    std::array<std::vector<const gnss::models::EphemData*>, 256> bySat;  // by satellite number
};
const gnss::models::EphemData* SelectEphemeris(const EphemerisIndex& index, int prn, double t);
// How far in time from t the satellite's nearest healthy broadcast
// ephemeris is, however far (s); infinite where it has none.
double EphemerisGap(const NavFile& nav, int prn, double t);
// The broadcast orbit at the transmission of a signal received at tRx with
// the code range `code`, in the Earth-fixed frame of its transmission; tx
// the transmission time.
bool Transmission(const gnss::models::EphemData& e, double tRx, double code, gnss::models::SatPosition& sp, double& tx);
// The same in the Earth-fixed frame of the signal's reception at `receiver`.
bool SatelliteAt(const gnss::models::EphemData& e, double tRx, double code, V3 receiver, V3& out, double* clock = nullptr);
// A satellite's precise orbit, or none.
const std::vector<gnss::models::PreciseNode>* PreciseOrbit(const NavFile& nav, int sat);
// The precise orbit at the transmission, with its clock (s).
bool PreciseTransmission(const std::vector<gnss::models::PreciseNode>& r, double tRx, double code, V3& pos, double& clock,
                         double& tx);
// The precise orbit in the frame of the reception.
bool PreciseSatelliteAt(const std::vector<gnss::models::PreciseNode>& r, double tRx, double code, V3 receiver, V3& out,
                        double* clock = nullptr);

// The observation model's troposphere: the delays of the options' model
// (Saastamoinen by default) for the standard sea-level atmosphere (15 °C,
// 1013.25 hPa, 50 %). The model itself takes the weather from sea level to
// the site's height (Saastamoinen 1972 with the 4.5 K/km lapse rate), so it
// is given at height 0, not reduced here a second time.
class Tropo {
public:
    // `code`: the model's code (BaselineOptions::TropoModel).
    Tropo(const Site& s, double gpsSeconds, std::string_view code) {
        model_ = Make(code, s, gpsSeconds);
        const std::string_view kind = model_->ClassName();
        zero_ = kind == "TQVX_ZeroTropModel";
        if (kind != "TQVX_SaasTropModel") saas_ = Make("SAAS", s, gpsSeconds);
    }
    // Where a model gives no delay (no number, or none at all below the
    // elevation it is made for: Bernese's from 3 degrees up) the delay is
    // Saastamoinen's, so that one ray cannot spoil the normal equations.
    double Slant(double el) {
        const double d = model_->SlantDelay(el);
        if (!saas_ || (std::isfinite(d) && (d > 0 || zero_))) return d;
        return saas_->SlantDelay(el);
    }

private:
    static std::unique_ptr<gnss::models::TQVX_TropoModel> Make(std::string_view code, const Site& s, double gpsSeconds) {
        auto m = gnss::models::CreateTropoModelByCode(code);
        const double h = std::clamp(s.h, -500.0, 9000.0);
        m->SetWeatherHeights(0, 0, 0);
        m->SetWeather(15.0, 1013.25, 50.0);
        m->SetReceiverHeight(h);
        m->SetReceiverLatitude(s.lat / kDeg);
        const int week = static_cast<int>(std::floor(gpsSeconds / 604800.0));
        m->SetTime(gnss::models::WeekSecondsToGpsTime(week, gpsSeconds - week * 604800.0));
        return m;
    }
    std::unique_ptr<gnss::models::TQVX_TropoModel> model_, saas_;
    bool zero_ = false;
};

struct Meas;
using EpochMeas = std::map<int, Meas>;
// The rover's troposphere moved to a fixed solution more than kTropoFollow
// from `height`, the height it is modelled at (both updated); false where
// it stays.
bool FollowHeight(const Solution& s, double t0, std::string_view model, std::optional<Tropo>& tropo, double& height);

// An epoch's troposphere and antenna corrections at its site (elevations
// and azimuths again first when `again`).
void ModelEpoch(EpochMeas& em, const Site& site, Tropo& t, const AntennaModel& ant, const BaselineOptions& o, bool again);

// An end whose file gives no approximate position (`end`: "base" or
// "rover"): its own code position (CodePosition), told in a note; false
// with the error set when the code gives none either.
bool StartFromCode(const ObsFile& file, const NavFile& nav, const BaselineOptions& o, const char* end, V3& pos,
                   BaselineResult& res);

// How far a position on the Earth may lie from the end's code position
// before it is taken for another site's: a receiver that writes the last
// site's position into its files, or one typed in wrong. The code's median
// position is within some metres; a mark 30 m off moves a 3 km vector by
// about 5 mm.
constexpr double kStartPositionTolerance = 30.0;

// A moving rover's troposphere follows its height where the filter runs
// forward alone (real time, and its post-processed twin): a fixed solution
// more than this from the height it is modelled at moves it there for the
// epochs after. A rover without a position starts at the base's height, and
// a metre of height off moves the solution's by about one to two millimetres.
constexpr double kTropoFollow = 1.0;  // m

// An end's position to start from (`pos`: the file's header position, or the
// base position given when `given`): none (off the Earth) as StartFromCode;
// a header position more than kStartPositionTolerance from the code
// position is replaced by it, a given one kept; both told in a note. False
// with the error set when neither gives a position.
bool StartPosition(const ObsFile& file, const NavFile& nav, const BaselineOptions& o, const char* end, bool given, V3& pos,
                   BaselineResult& res);

// The bands a vector uses, by system: both (band 1 and band 2, Rinex2.h) or
// band 1 alone. Of a system on both bands a satellite without band 2 (the
// BeiDou-3 satellites send no B2I) joins band 1's double differences
// alone where oneBand holds; PPP's ionosphere-free combination needs both.
// A system's band 2 is its second signal (SatObs L2b) where `other` holds:
// Galileo's E5b in place of E5a, BeiDou's B3I in place of B2I.
struct Bands {
    bool two[9] = {};
    bool oneBand = true;
    bool other[9] = {};
    bool operator()(int sat) const { return two[SystemOf(sat) & 7]; }
    bool Other(int sat) const { return other[SystemOf(sat) & 7]; }
    bool AnyOther() const { return other[3] || other[8 & 7]; }
};
// The notes of a vector (or a real-time run) that takes the second signal
// where the receivers' bands are not told otherwise (-f 2, real time).
inline constexpr const char* kGalileoE5bNote = "bands: Galileo E1+E5b (the receivers do not both hold E5a)";
inline constexpr const char* kBeidouB3INote =
    "bands: BeiDou B1I+B3I (both receivers hold B3I, which every BeiDou satellite sends; B2I only the BeiDou-2 ones)";
// The carrier (Hz) of a system's second signal of band 2: Galileo E5b, BeiDou B3I.
inline double OtherCarrier(int sat) { return SystemOf(sat) == 8 ? gnss::kBeidouB3I : gnss::kGalileoE5b; }
// A satellite's observations with band 2 the vector's: the second signal
// in place of the first where the bands take it.
inline SatObs OnBands(const SatObs& s, const Bands& b) {
    if (!b.Other(s.Prn)) return s;
    SatObs t = s;
    t.L2 = s.L2b, t.P2 = s.P2b, t.Lli2 = s.Lli2b, t.Track2 = s.Track2b, t.S2 = s.S2b;
    return t;
}
// Whether the ionosphere is estimated (weighted parameters) on a vector
// from the base at bpos to a rover at `at`: asked for, or automatic from
// IonosphereAutoLength on.
inline bool WeightedIonosphere(const BaselineOptions& o, V3 at, V3 bpos) {
    return o.Iono == Ionosphere::Weighted || (o.Iono == Ionosphere::Auto && Len(Sub(at, bpos)) >= o.IonosphereAutoLength);
}
// What the options ask for: -f 1 band 1, -f 2 both bands for every system,
// -f 0 each system's bands that both receivers hold over the vector's span
// (notes say which); `ionosphere`: the ionosphere is to be estimated, where
// a satellite without the second band drops out of a system on both.
Bands ChooseBands(const ObsFile& rover, const ObsFile& base, const BaselineOptions& o, bool ionosphere,
                  std::vector<std::string>& notes);
// Whether a satellite of the system needs both bands to take part: the
// system is on both and a satellite of band 1 alone does not join (the
// ionosphere estimated, or no band-1-only satellites at all, as in PPP).
inline bool NeedsBothBands(const Bands& b, int system, bool ionosphere) {
    return b.two[system & 7] && (ionosphere || !b.oneBand);
}
// "both bands" or "its first band": what a system's satellites need.
inline const char* BandsText(const Bands& b, int system, bool ionosphere) {
    return NeedsBothBands(b, system, ionosphere) ? "both bands" : "its first band";
}
// What an error on too few satellites adds where a satellite needs both
// bands: "" where band 1 alone lets it join.
std::string BothBandsClause(const Bands& b, const BaselineOptions& o, bool ionosphere);
// The notes on the systems the options ask for that no satellite of the
// vector uses (`used`: the systems, 1 GPS, 2 GLONASS, 3 Galileo, 8 BeiDou;
// `ionosphere`: the ionosphere is estimated).
void NoteSystemsNotUsed(const std::set<int>& used, const Bands& bands, const BaselineOptions& o, bool ionosphere,
                        std::vector<std::string>& notes);

// One satellite at one receiver and epoch, ready for differencing.
struct Meas {
    double L1 = 0, L2 = 0;              // m (cycles times wavelength)
    double lambda[2] = {kLam1, kLam2};  // m per cycle of the two bands
    double P1 = 0, P2 = 0;              // m, the receiver's code steps taken off (SlipStates)
    double codeStep = 0;                // m: what was taken off both, the raw code less P
    bool c1 = false;                    // P1 is the civil code (C1), the receiver gave no P1 of the satellite
    int arc = 0;
    V3 sat;
    // m, the satellite's clock at the signal's transmission (c dt_s, its
    // relativistic term in): the same at both ends of an epoch pair of one
    // time, it cancels; a base epoch older than its rover's (the age of
    // differential) leaves the clock's change between the two.
    double clock = 0;
    // The broadcast ephemeris the position and clock are of (none from a
    // precise orbit), the epoch's time and the code range that dated the
    // transmission: what SameEphemerides needs to take them again.
    const gnss::models::EphemData* eph = nullptr;
    double tRx = 0, code = 0;
    double el = 0, az = 0;
    double tropo = 0;
    double antenna[2] = {0, 0};  // phase-centre correction by band, m
    // By band: the receiver flags the phase half-cycle ambiguous (its arc's
    // ambiguity may be an integer and a half; Measurements.cpp).
    bool half[2] = {false, false};
    bool two = false;  // band 2's phase and code are held (a system on both bands)
};

inline bool HalfCycle(const Meas& m) { return m.half[0] || m.half[1]; }

// Whether a satellite of a system on both bands lacks band 2 at either end.
inline bool OneBandOnly(const Bands& bands, int sat, const Meas& b, const Meas& r) { return bands(sat) && !(b.two && r.two); }

// Whether a satellite seen at both ends takes part in an epoch's double
// differences: above the mask at both, and where the ionosphere is
// estimated (a long vector) with both bands of a system on both, since its
// delay on one band would rest on the prior alone and carry its
// ambiguities with it.
inline bool Joins(const Bands& bands, int sat, const Meas& b, const Meas& r, double mask, bool ionosphere) {
    return b.el >= mask && r.el >= mask && !(ionosphere && OneBandOnly(bands, sat, b, r));
}

// By satellite number (GPS: PRN), declared above.

// A satellite's arc at one receiver as far as its epochs have come: what
// the slip tests of the next epoch compare against (Measurements.cpp).
struct SlipState {
    double last = -1e30, mwMean = 0;
    // The geometry-free phase of the arc's last two epochs with both bands and their times.
    double gf = 0, gfPrev = 0, lastTwo = -1e30, lastTwoPrev = -1e30;
    int mwCount = 0, arc = -1;
    // Band 1's phase minus code (m) of the last epoch and the arc's epochs so far.
    double pc = 0;
    int pcCount = 0;
    int half = 0;     // the half-cycle flags of the arc's phases: 1 band 1, 2 band 2
    int track1 = 0;   // the band-1 tracking of the arc's phase (SatObs::Track1)
    int track2 = -1;  // the band-2 one (SatObs::Track2), -1 before the arc's first band-2 phase
    // The last epoch's band-1 phase (cycles), Doppler (Hz, 0 without) and wavelength (m).
    double l1 = 0, d1 = 0, lambda1 = kLam1;
};
// One receiver's arcs, and the steps of its code taken off: a receiver
// that keeps its clock within a millisecond of GPS time steps the clock of
// its code by 1 ms (300 km) at once on every satellite, and some leave the
// phase where it was. The step is told by the epoch's change of code minus
// phase, the same on every satellite, and taken off the code from there on
// (the positions of the satellites still from the code as it came): the
// arcs are not cut, and the double differences, where a receiver's clock
// cancels, do not change.
// Which way a receiver's Doppler runs against its phase, by system. RINEX's
// Doppler is positive for a satellite coming nearer, whose phase falls;
// some receivers' RTCM 3 MSM phase-range rates come with the other sign
// (a u-blox M8P base's MSM7: every GPS and GLONASS Doppler the phase's own
// rate, not its negative), and a slip test taking them as RINEX's would
// find the phase off by twice its Doppler at every epoch. Each pair of
// epochs of a satellite whose Doppler is clearly off zero votes; the sign
// is settled once kDopplerVotes have voted, nine in ten of them alike.
struct DopplerSense {
    static constexpr int kDopplerVotes = 20;
    std::array<int, 9> with{}, against{};  // by SystemOf & 7
    // +1 RINEX's sense, -1 the other, 0 not settled (or the votes disagree:
    // the Doppler is then not used by the slip test).
    int Sign(int system) const {
        const int k = system & 7, n = with[k] + against[k];
        if (n < kDopplerVotes) return 0;
        if (10 * with[k] >= 9 * n) return 1;
        if (10 * against[k] >= 9 * n) return -1;
        return 0;
    }
    // A satellite's phase change (cycles) over dt (s) and its mean Doppler (Hz).
    void Vote(int system, double phaseChange, double dt, double doppler) {
        if (dt <= 0 || dt > 10 || std::fabs(doppler) < 100) return;
        const double rate = phaseChange / dt;
        (std::fabs(rate + doppler) < std::fabs(rate - doppler) ? with : against)[system & 7]++;
    }
};

struct SlipStates {
    std::map<int, SlipState> sats;  // by satellite number
    DopplerSense doppler;           // the receiver's Doppler sign, by system
    double codeStep = 0;            // m, the steps so far: the raw code less the code used
    bool dopplerVoted = false;      // the sense voted from the whole file (post-processing)
    std::vector<double> steps;      // m, each step taken off, in turn
};
// The notes of an end's code steps ("" for none); end: "base", "rover" or "receiver".
std::string CodeStepNote(const char* end, const std::vector<double>& steps);
// The note on a file's epochs written twice and left out ("" for none).
std::string RepeatedEpochsNote(const ObsFile& file);

// Epochs keyed by tenths of a second: receivers that steer their clock in
// millisecond steps tag an epoch 59.999 s that the other tags 60.000 s.
inline long long EpochKey(double t) { return std::llround(t * 10); }

// The base epoch a rover epoch (key k) is solved with: the base's latest at
// or before it within maxAge seconds (BaselineOptions::MaxAge), end() for
// none.
template <class Map>
typename Map::const_iterator BaseEpochFor(const Map& bm, long long k, double maxAge) {
    auto it = bm.upper_bound(k);
    if (it == bm.begin()) return bm.end();
    --it;
    return static_cast<double>(k - it->first) / 10 <= maxAge + 1e-9 ? it : bm.end();
}
// A base epoch as a rover epoch solved with it must see it: where the two
// epochs' times fall either side of the moment the nearest broadcast
// ephemeris of a satellite changes (a base epoch at 15:00:00 against its
// rover's at 15:00:02, ephemerides of 14:00 and 16:00), the base's
// satellites taken again from the rover's ephemerides, for their orbits
// and clocks differ by decimetres. The base epoch itself where none
// differs, else a copy kept in `store` (at the base's site).
const EpochMeas& SameEphemerides(const EpochMeas& base, const EpochMeas& rover, const Site& baseSite,
                                 std::deque<EpochMeas>& store);
// The base's measurements a rover epoch `rover` (key k) is solved with:
// each system's from the base's latest epoch at or before it that holds
// the system, within maxAge seconds (a base stream sends each system in a
// message of its own, and one that is lost leaves its epoch with the other
// systems alone), taken again on the rover's ephemerides where they
// differ (SameEphemerides); a system's double differences are of one base
// epoch, so its receiver clock still cancels. Null for none; age: the
// oldest system's, s. Copies are kept in `store`.
const EpochMeas* BaseFor(const std::map<long long, EpochMeas>& bm, long long k, const EpochMeas& rover, double maxAge,
                         const Site& baseSite, std::deque<EpochMeas>& store, double& age);
// The note on the rover epochs the age limit leaves unsolved ("" for none).
std::string UnmatchedEpochsNote(int unmatched, int roverEpochs, double maxAge);

// The receiver's Doppler sense voted from its whole file at once, as
// post-processing knows it before its first epoch (in real time the votes
// come as the epochs do, PrepareEpoch).
void VoteDopplerSense(const ObsFile& f, const BaselineOptions& o, DopplerSense& sense);
// The note on an end whose Doppler runs against RINEX's sense ("" for none;
// end: "base", "rover" or "receiver").
std::string DopplerSenseNote(const char* end, const DopplerSense& sense, const std::string& systems);

// One receiver's epoch after those before it (st): its satellites with
// positions at the site, elevations and arcs; slips counts the arcs cut,
// broadcast the satellites whose precise orbit had no record.
EpochMeas PrepareEpoch(const ObsEpoch& e, const EphemerisIndex& nav, const Site& site, const Bands& bands,
                       const BaselineOptions& o, SlipStates& st, int& slips, std::set<int>& broadcast);

// Both ends of a vector before the solution: the base's antenna reference
// point and the rover's approximate one (mark plus antenna offsets), and
// each receiver's epochs with satellite positions at that point.
struct Ends {
    V3 bpos, rpos, roff;  // roff: the rover's mark to its antenna reference point, ECEF m
    Site bs, rs;
    std::map<long long, EpochMeas> bm, rm;
    // The code's a of sigma^2 = a^2 + a^2 / sin^2(el) for the vector's
    // single differences: the options' CodeSigma, or where either
    // receiver's code measures noisier (MeasureCodeNoise), as measured.
    double codeSigma = 0;
    // The same from the code's noise over its whole correlation time
    // (CodeNoise::OverTime), for the kinematic filter.
    double codeSigmaKinematic = 0;
};

// A receiver's code noise as its own data show it: code minus phase on
// band 1 over stretches of an arc (at most 5 minutes, the ionosphere's
// drift and the ambiguity taken off as a line), its variance reduced to
// the a of a^2 + a^2 / sin^2(el) and its correlation from one epoch to the
// next. Valid when the data hold 50 degrees of freedom.
struct CodeNoise {
    bool Valid = false;
    double A = 0;            // m
    double Correlation = 0;  // from one epoch to the next
    // 1 + 2 sum_k rho_k over the lags of the data's interval while the
    // autocorrelation stays positive (the initial positive sequence, Geyer
    // 1992, Stat. Sci. 7:473-483): the variance factor of a mean of many
    // epochs on their white-noise variance. Multipath at a static antenna
    // keeps its sign for tens of seconds (a u-blox M8P base at 1 Hz: rho
    // 0.6 at 10 s, 0.35 at 20 s, a factor near 25) where first-order noise
    // of the same one-epoch correlation (0.73) would give 6.4.
    double Factor = 1;
    // The a that white noise of the same weight over many epochs has: a
    // mean of n epochs of first-order correlated noise has the variance of
    // n (1 - rho) / (1 + rho) independent ones (Bayley & Hammersley 1946).
    double Effective() const;
    // The same over the whole correlation time (Factor): what a filter that
    // keeps its ambiguities over minutes of 1 Hz code may take from it.
    double OverTime() const { return A * std::sqrt(std::max(1.0, Factor)); }
};
// leastPoints: the epochs a stretch needs; leastDof: the degrees of
// freedom the data need.
CodeNoise MeasureCodeNoise(const std::map<long long, EpochMeas>& m, size_t leastPoints = 10, double leastDof = 50);

// A receiver's code noise measured as its epochs come (the forward filter,
// real time): the same measure over the last kSpan seconds of its data.
class CodeNoiseMeter {
public:
    static constexpr double kSpan = 600;  // s
    void Add(long long key, const EpochMeas& em);
    // Stretches of six epochs and 30 degrees of freedom: a receiver at 30 s
    // is measured after three minutes, one at 1 Hz after half a minute.
    CodeNoise Measure() const { return MeasureCodeNoise(kept_, 6, 30); }
    double Span() const { return kept_.empty() ? 0 : (kept_.rbegin()->first - kept_.begin()->first) / 10.0; }

private:
    std::map<long long, EpochMeas> kept_;
};

// The code sigma a forward filter weights its code with as the epochs come:
// the options' until both ends' code has been measured over a minute, then
// the two ends' noise over its correlation time (CodeNoise::OverTime), at
// least the options', measured again every kEvery seconds of data.
class LiveCodeSigma {
public:
    static constexpr double kEvery = 30, kLeast = 30;  // s
    explicit LiveCodeSigma(double given) : given_(given), sigma_(given) {}
    // The epoch's measurements of both ends (key: the rover epoch's); the sigma to use from it on.
    double Add(long long key, const EpochMeas& base, const EpochMeas& rover);
    // Whether the code may be a low-cost receiver's: kLowCostCode or more
    // over its correlation time, or not yet measured (a filter in the field
    // knows no receiver before its data have shown it).
    bool LowCost() const;
    static constexpr double kLowCostCode = 1.0;  // m

private:
    double given_, sigma_;
    bool measured_ = false;
    long long last_ = 0;
    CodeNoiseMeter base_, rover_;
};

// The ends' antenna reference points and sites (bpos, rpos, roff, bs, rs)
// from the base's mark and the rover's approximate one.
void PlaceEnds(const V3& bmark, const V3& rmark, const BaselineOptions& o, Ends& e);

// One receiver's measurements with arcs cut at cycle slips, satellites at
// `site` (the same preparation as PrepareEnds gives each end).
std::map<long long, EpochMeas> PrepareReceiver(const ObsFile& f, const NavFile& nav, const Site& site, const Bands& bands,
                                               const BaselineOptions& o, int& slips, std::set<int>& broadcast,
                                               std::vector<double>* codeSteps = nullptr);

// Each receiver's measurements of the epochs to use, with satellite
// positions, elevations and arcs; false with res.Error set when neither
// file has an epoch to use.
bool PrepareEnds(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const V3& bmark, const V3& rmark,
                 const Bands& bands, const BaselineOptions& o, BaselineResult& res, Ends& e);

// A double-difference observation: satellite i against the reference r,
// rover minus base.
struct DDRow {
    int type = 0;                                                           // 0 L1 phase, 1 L2 phase, 2 P1, 3 P2
    int prn = 0;                                                            // of satellite i
    int ref = 0;                                                            // of the reference satellite r, of i's system
    int system = 1;                                                         // rows of one type and system share r
    int amb = -1;                                                           // parameter index of the ambiguity (phases)
    double lambda = 0;                                                      // m per cycle
    double obs = 0;                                                         // observed DD minus the integer start value, m
    const Meas *bi = nullptr, *ri = nullptr, *br = nullptr, *rr = nullptr;  // base/rover of i and of r
    double var = 0, varRef = 0;                                             // single-difference variances of i and r, m²
    bool off = false;                                                       // left out as an outlier
    int ion = -1;        // the epoch's ionosphere parameter of the pair (weighted ionosphere)
    double ionCoef = 0;  // its coefficient: -mu_f for phase, +mu_f for code
};

struct DDEpoch {
    double time = 0;
    double age = 0;  // s, the rover's time less the base epoch's
    int sats = 0;    // satellites other than the references
    int refs = 0;    // reference satellites (one a system)
    std::vector<DDRow> rows;
    // The prior variances of the epoch's ionosphere parameters (one per
    // satellite other than the references, none without the weighted
    // ionosphere), their reference's, and the system whose reference it is.
    std::vector<double> ionVar, ionVarRef;
    std::vector<int> ionSystem;
};

// What a base epoch older than its rover's leaves in each single
// difference, m² at `age` seconds: the satellite clock's change beyond its
// broadcast model and the ionosphere's over that time, as a clock of
// stability 5e-12 over seconds (RTKLIB's sclkstab): 4.5 cm at 30 s, where
// the rows of one time carry none of it.
inline double AgeVariance(double age) {
    constexpr double kClockStability = 5e-12;
    const double d = kC * kClockStability * age;
    return d * d;
}

inline double SdVariance(double a, double el) {
    // sigma² = a² + a² / sin²(el) per receiver, twice for the single
    // difference: the usual elevation weighting (Euler & Goad 1991, Bull. Geod. 65:130).
    const double s = std::sin(std::max(el, 5 * kDeg));
    return 2 * (a * a + a * a / (s * s));
}

// Computed DD range (geometry plus troposphere) at the rover position, and
// its gradient by the rover position in g.
inline double Computed(const DDRow& r, V3 base, V3 rover, double* g) {
    const V3 di = Sub(r.ri->sat, rover), dr = Sub(r.rr->sat, rover);
    const double rhoRi = Len(di), rhoRr = Len(dr);
    const double rhoBi = Len(Sub(r.bi->sat, base)), rhoBr = Len(Sub(r.br->sat, base));
    const int b = r.type % 2;
    auto model = [b](const Meas* m) { return m->tropo + m->antenna[b] - m->clock; };
    const double c = (rhoRi + model(r.ri) - rhoBi - model(r.bi)) - (rhoRr + model(r.rr) - rhoBr - model(r.br));
    // d(rho)/d(rover) = -(unit vector to the satellite).
    g[0] = -di.x / rhoRi + dr.x / rhoRr;
    g[1] = -di.y / rhoRi + dr.y / rhoRr;
    g[2] = -di.z / rhoRi + dr.z / rhoRr;
    return c;
}

struct FixOutcome {
    bool fixed = false;
    std::vector<double> p;
    Matrix Q;  // its first three rows and columns are the position's covariance
    double ratio = 0, success = 0, critical = 0;
    int nfix = 0;
    std::vector<int> fixedStates;  // the indices in p of the fixed ambiguities
};

// The phase rows' v^T R^-1 v, R as the rows' variances give it (per type
// and system diag(var_i) + var_r 1 1^T).
double PhaseChiSquare(const std::vector<DDRow>& rows, const std::vector<double>& v);
// The chi-square distribution's value with r degrees of freedom exceeded
// with probability 0.001.
double ChiSquareCritical(int r);

// Whether GLONASS's ambiguities are fixed on this vector
// (BaselineOptions::GlonassAr), told in a note where GLONASS is asked for.
bool GlonassIntegers(const ObsFile& rover, const ObsFile& base, const BaselineOptions& o, std::vector<std::string>& notes);
// The same of two receiver types (a stream's: UBX is u-blox, RTCM 3's 1033
// names its receiver); what: "file" or "stream", ask: how to ask for it.
bool GlonassIntegers(const std::string& roverType, const std::string& baseType, const BaselineOptions& o,
                     std::vector<std::string>& notes, const char* what, const char* ask);
// A receiver type's make: its first word in lower case ("u-blox", "leica").
std::string ReceiverMake(const std::string& type);
// The part of a GLONASS double-difference ambiguity (cycles of its
// satellite's wavelength lambda_i, lambda_i a = lambda_i N_i - lambda_r N_r)
// that is no integer: a = (N_i - N_r) + (1 - lambda_r / lambda_i) N_r, N_r
// the reference satellite's single-difference ambiguity, known from its
// phase less its code to some cycles (what that leaves, 0.0004 cycles a
// channel apart for each cycle, stays well below the fixing's noise).
inline double GlonassOffset(double lambdaI, double lambdaR, double refAmbiguity) {
    return (1 - lambdaR / lambdaI) * refAmbiguity;
}

// The factor on the variance of the code over a session of n epochs: the
// code errors of a satellite pair keep a part rho of their variance over
// the session (multipath and the code's own biases; the code residuals of
// 0759 - 3040 keep an autocorrelation of 0.1 - 0.3 from 30 s to 10 min while
// the phase's falls to 0 within minutes), so a mean over n epochs has the
// variance sigma² (rho + (1 - rho) / n), not sigma² / n: weighting the code
// as white noise overstates what minutes of it know by the factor
// rho n + 1 - rho (the effect of temporal correlation on the least-squares
// covariance, El-Rabbany & Kleusberg 2003, J. Surv. Eng. 129:28-32).
inline double CodeVarianceFactor(double rho, size_t epochs) { return std::max(1.0, rho * static_cast<double>(epochs) + 1 - rho); }

// The least bootstrapped success rate of a fixed subset of fewer than four ambiguities.
inline constexpr double kFewSuccessRate = 0.9999;

// Integer fixing with partial fixing and the ratio test (AmbiguityFix.cpp).
// Partial fixing stops short of `leastShare` of the ambiguities given
// (BaselineOptions::LeastFixedShare where it applies, else 0).
FixOutcome Fix(const std::vector<double>& p, const Matrix& Q, std::vector<int> amb, const BaselineOptions& o,
               double leastShare = 0);

}  // namespace mzb::detail
