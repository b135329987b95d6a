// Precise point positioning (Ppp.h): the satellites' states and the
// corrections of each epoch computed once at the approximate position,
// then the filter over the epochs.
#include "Ppp.h"

#include "EngineModel.h"
#include "PppCodeBias.h"
#include "gnss/models/Astro.h"
#include "gnss/models/Attitude.h"
#include "gnss/models/Gmf.h"
#include "gnss/models/PhaseCentre.h"
#include "gnss/models/Tides.h"

#include <algorithm>
#include <cstdio>

namespace mzb {

using namespace detail;
using gnss::models::Attitude, gnss::models::CombinedOffset, gnss::models::GpsMinusUtc, gnss::models::InEarthShadow,
    gnss::models::NominalAttitude, gnss::models::OceanLoading, gnss::models::PoleTide, gnss::models::ShapiroDelay,
    gnss::models::SolidTide, gnss::models::SunMoon, gnss::models::WindUp;

namespace {

// x y z, zenith wet delay, a clock for GPS, GLONASS, Galileo, BeiDou, the
// troposphere's north and east gradients.
constexpr int kClocks = 4, kGradN = 8, kGradE = 9, kStates = 10;
constexpr double kShadowRecovery = 1800;  // s left out after a shadow exit (Kouba 2009, sec. 2.1.2: yaw recovery)
// The yaw rates the satellites keep to (degrees a second; GPS IIF 0.11 and
// IIR 0.20, Kouba 2009 sec. 2.1.2; Galileo's and BeiDou's yaw laws stay
// smooth where the nominal one would turn fast, GLONASS-M 0.25), and the
// time a turn takes at that rate.
constexpr double kMaxYawRate = 0.10, kMaxYawRateGlonass = 0.25;
constexpr double kTurnRecovery = 1800;  // s: half a turn at 0.1 degrees a second

int ClockIndex(int system) { return system == 2 ? 5 : system == 3 ? 6 : system == 8 ? 7 : 4; }

// The ANTEX frequency codes of a system's two bands.
void AntexBands(int system, std::string& b1, std::string& b2) {
    switch (system) {
        case 2:
            b1 = "R01", b2 = "R02";
            break;
        case 3:
            b1 = "E01", b2 = "E05";
            break;
        case 8:
            b1 = "C02", b2 = "C07";
            break;
        default:
            b1 = "G01", b2 = "G02";
            break;
    }
}

// The satellite antenna offsets (body frame x, y, z, m) a satellite without
// an ANTEX calibration gets. GPS: the Block IIF entry of the shipped
// igs05.atx (x 0.394, z 1.407), the block that replaced the Block II/IIA
// satellites. Galileo: the ionosphere-free E1/E5a block values of the IGS
// ANTEX from igs08_1915.atx on (IGSMAIL-7356; Steigenberger et al. 2016,
// J. Geod. 90(8):773, the mean of DLR's and GFZ's estimates), per
// generation by PRN: IOV E11 E12 E19 E20 x -0.17 y 0.03 z 0.95, the FOC in
// eccentric orbits E14 E18 x 0.16 y -0.01 z 1.05, the other FOC x 0.12
// y -0.01 z 1.10. The IOV's x points the other way from the FOC's: one
// offset for both put some 0.3 m of x into the IOV ranges, up to 6 cm at
// the edge of the Earth. GLONASS-M: x -0.545 (the antenna's published
// placement, IGSMAIL-5151), z 2.45, the preliminary value the IGS gives each
// new GLONASS-M (IGSMAIL-6507, -6899, igs14_2013.atx). GLONASS-K1 (R09, SVN
// 802): no offset of its own at hand; its x is taken 0, for the M's -0.545
// is where the antenna sits on the M's body alone: on ESBC 2020 day 177 the GPS + GLONASS solution with
// x 0 equals the one without R09 within 0.5 mm, with -0.545 it is 5 mm off
// in north and east. BeiDou-3 MEO z 1.1, a round value of the block mean
// the operator published. Approximate, all. An offset's z error biases the range by at most 3 % of it
// over the nadir angles of an orbit; the rest goes into the satellite clock.
V3 BlockOffset(int system, const std::string& prn) {
    switch (system) {
        case 2:
            return prn == "R09" ? V3{0, 0, 2.45} : V3{-0.545, 0, 2.45};
        case 3:
            if (prn == "E11" || prn == "E12" || prn == "E19" || prn == "E20") return {-0.17, 0.03, 0.95};
            if (prn == "E14" || prn == "E18") return {0.16, -0.01, 1.05};
            return {0.12, -0.01, 1.10};
        case 8:
            return {0, 0, 1.1};
        default:
            return {0.394, 0, 1.407};
    }
}

// Old ANTEX files keep open-ended entries of GPS Blocks I, II and IIA,
// whose last satellites left service in 2019: their PRNs now fly newer
// satellites, so from 2020 on such an entry is no calibration of them.
// Likewise an open-ended entry of a PRN begun before the PRN went to a new
// satellite: PRN G01 flew SVN 49 (Block IIR-M, 2009-014A) until 2011 and
// SVN 63 (Block IIF, 2011-036A, launched 2011-07-16) since (IGS satellite
// metadata, igs_satellite_metadata.snx); igs05.atx still gives SVN 49's
// offsets, some 0.5 m off those of a IIF, for G01. GLONASS slots whose
// satellite igs05.atx calibrates were taken over by newer ones: R17 by R746
// on 2011-12-20 (IGSMAIL-6507), R18 by R754 on 2014-04-11 (IGSMAIL-6899),
// R14 by R852 on 2017-10-10 (igs14_1973.atx), R05 by R856 on 2018-08-06
// (igs14_2013.atx), and R09 by the GLONASS-K1 R802 (2014-075A, from its
// launch on 2014-11-30; in service in the slot later).

bool RetiredBlock(const AntexEntry& e, double t) {
    static const double kEnd = GpsSecondsOf(2020, 1, 1, 0, 0, 0);
    if (t >= kEnd && (e.Type == "BLOCK I" || e.Type == "BLOCK II" || e.Type == "BLOCK IIA")) return true;
    struct Reassigned {
        const char* prn;
        double on;
    };
    static const Reassigned kReassigned[] = {
        {"G01", GpsSecondsOf(2011, 7, 16, 0, 0, 0)},  {"R17", GpsSecondsOf(2011, 12, 20, 0, 0, 0)},
        {"R18", GpsSecondsOf(2014, 4, 11, 0, 0, 0)},  {"R09", GpsSecondsOf(2014, 11, 30, 0, 0, 0)},
        {"R14", GpsSecondsOf(2017, 10, 10, 0, 0, 0)}, {"R05", GpsSecondsOf(2018, 8, 6, 0, 0, 0)}};
    for (const auto& r : kReassigned)
        if (e.Serial == r.prn && e.ValidUntil == 0 && e.ValidFrom < r.on && t >= r.on) return true;
    return false;
}

struct SatEpoch {
    int sat = 0, system = 1, slot = 0, arc = 0;
    V3 rs;                        // satellite phase centre in the frame of reception
    V3 offset;                    // marker to the receiver's phase centre (tide, ARP, PCO), ECEF
    double fixed = 0;             // -c dts + troposphere (dry) + Shapiro + PCV, m
    double wet = 0;               // wet mapping
    double gradN = 0, gradE = 0;  // gradient mapping times cos, sin of the azimuth
    double windup = 0;            // m
    double P = 0, L = 0;          // ionosphere-free code and phase, m
    double varP = 0, varL = 0;
    double el = 0, az = 0;
    bool newArc = false;
};

struct EpochData {
    double time = 0;
    std::vector<SatEpoch> sats;
};

class Filter {
public:
    explicit Filter(int n) : n_(n), x_(static_cast<size_t>(n), 0.0), P_(static_cast<size_t>(n) * n, 0.0) {}
    double& X(int i) { return x_[static_cast<size_t>(i)]; }
    double& P(int i, int j) { return P_[static_cast<size_t>(i) * n_ + j]; }
    int N() const { return n_; }
    // A state started anew: its value and variance, no correlation.
    void Reset(int i, double value, double var) {
        for (int k = 0; k < n_; ++k) P(i, k) = P(k, i) = 0;
        P(i, i) = var;
        X(i) = value;
    }
    // Measurement update with rows of (index, coefficient), residuals v and
    // variances r; false when the innovation's covariance is singular.
    bool Update(const std::vector<std::vector<std::pair<int, double>>>& H, const std::vector<double>& v,
                const std::vector<double>& r, std::vector<double>* normalized) {
        const int m = static_cast<int>(H.size());
        std::vector<double> PHt(static_cast<size_t>(n_) * m, 0.0);  // n x m
        for (int j = 0; j < m; ++j)
            for (const auto& [k, h] : H[static_cast<size_t>(j)])
                for (int i = 0; i < n_; ++i) PHt[static_cast<size_t>(i) * m + j] += P(i, k) * h;
        std::vector<double> S(static_cast<size_t>(m) * m, 0.0);
        for (int a = 0; a < m; ++a) {
            for (int b = 0; b < m; ++b) {
                double s = 0;
                for (const auto& [k, h] : H[static_cast<size_t>(a)]) s += h * PHt[static_cast<size_t>(k) * m + b];
                S[static_cast<size_t>(a) * m + b] = s;
            }
            S[static_cast<size_t>(a) * m + a] += r[static_cast<size_t>(a)];
        }
        if (normalized) {
            normalized->resize(static_cast<size_t>(m));
            for (int a = 0; a < m; ++a)
                (*normalized)[static_cast<size_t>(a)] = v[static_cast<size_t>(a)] / std::sqrt(S[static_cast<size_t>(a) * m + a]);
        }
        // Cholesky of S, then K = PHt S^-1 row by row.
        std::vector<double> L = S;
        for (int j = 0; j < m; ++j) {
            double d = L[static_cast<size_t>(j) * m + j];
            for (int k = 0; k < j; ++k) d -= L[static_cast<size_t>(j) * m + k] * L[static_cast<size_t>(j) * m + k];
            if (!(d > 0)) return false;
            d = std::sqrt(d);
            L[static_cast<size_t>(j) * m + j] = d;
            for (int i = j + 1; i < m; ++i) {
                double s = L[static_cast<size_t>(i) * m + j];
                for (int k = 0; k < j; ++k) s -= L[static_cast<size_t>(i) * m + k] * L[static_cast<size_t>(j) * m + k];
                L[static_cast<size_t>(i) * m + j] = s / d;
            }
        }
        auto solve = [&](std::vector<double>& b) {  // S y = b in place
            for (int i = 0; i < m; ++i) {
                double s = b[static_cast<size_t>(i)];
                for (int k = 0; k < i; ++k) s -= L[static_cast<size_t>(i) * m + k] * b[static_cast<size_t>(k)];
                b[static_cast<size_t>(i)] = s / L[static_cast<size_t>(i) * m + i];
            }
            for (int i = m - 1; i >= 0; --i) {
                double s = b[static_cast<size_t>(i)];
                for (int k = i + 1; k < m; ++k) s -= L[static_cast<size_t>(k) * m + i] * b[static_cast<size_t>(k)];
                b[static_cast<size_t>(i)] = s / L[static_cast<size_t>(i) * m + i];
            }
        };
        std::vector<double> K(static_cast<size_t>(n_) * m);  // K = PHt S^-1
        std::vector<double> row(static_cast<size_t>(m));
        for (int i = 0; i < n_; ++i) {
            for (int j = 0; j < m; ++j) row[static_cast<size_t>(j)] = PHt[static_cast<size_t>(i) * m + j];
            solve(row);
            for (int j = 0; j < m; ++j) K[static_cast<size_t>(i) * m + j] = row[static_cast<size_t>(j)];
        }
        for (int i = 0; i < n_; ++i) {
            double s = 0;
            for (int j = 0; j < m; ++j) s += K[static_cast<size_t>(i) * m + j] * v[static_cast<size_t>(j)];
            x_[static_cast<size_t>(i)] += s;
        }
        // P -= K PHt^T (symmetric).
        for (int i = 0; i < n_; ++i)
            for (int k = i; k < n_; ++k) {
                double s = 0;
                for (int j = 0; j < m; ++j) s += K[static_cast<size_t>(i) * m + j] * PHt[static_cast<size_t>(k) * m + j];
                P(i, k) -= s;
                if (k != i) P(k, i) = P(i, k);
            }
        return true;
    }

private:
    int n_;
    std::vector<double> x_, P_;
};

// The ionosphere-free combination's coefficients of bands 1 and 2.
void IonoFree(double f1, double f2, double& a, double& b) {
    a = f1 * f1 / (f1 * f1 - f2 * f2);
    b = -f2 * f2 / (f1 * f1 - f2 * f2);
}

struct Prepared {
    std::vector<EpochData> epochs;
    std::map<int, int> slots;  // satellite number to ambiguity slot
    std::set<int> eclipsed, turning, blockOffsets, noReceiverBands, noOrbit;
    std::map<int, int> noClock;  // epochs of a satellite left out for want of a clock
    std::vector<std::string> biasNotes;
    std::vector<double> codeSteps;  // m, the receiver's code steps taken off (SlipStates)
    bool receiverCalibrated = false, radomeless = false;
    bool twoBands = false;  // some satellite of the systems used had both bands
};

// The decimal year of GPS seconds (the year's own length).
double DecimalYearOf(double gpsSeconds) {
    int year = 1980;
    while (GpsSecondsOf(year + 1, 1, 1, 0, 0, 0) <= gpsSeconds) ++year;
    const double start = GpsSecondsOf(year, 1, 1, 0, 0, 0), end = GpsSecondsOf(year + 1, 1, 1, 0, 0, 0);
    return year + (gpsSeconds - start) / (end - start);
}

// The modified Julian date (UTC) of GPS seconds.
double MjdOf(double gpsSeconds) { return 44244.0 + (gpsSeconds - GpsMinusUtc(gpsSeconds)) / 86400.0; }

// What a satellite's earlier epochs leave for its next: the wind-up over its
// arc, the end of its recovery from a shadow or a turn, its last yaw axis.
struct SatHistory {
    std::map<int, double> windup, shadowExit, turnExit;
    std::map<int, std::pair<double, V3>> lastYawAxis;  // time and body x axis of a satellite's last evaluation
    std::map<int, int> lastArc;
};

// The ionosphere-free code, each band's code bias taken off where the products give them.
double IonoFreeCode(const ObsFile& obs, CodeBiasCorrector* corrector, const Meas& m, int sat, int system, double a, double b,
                    double time) {
    if (!corrector) return a * m.P1 + b * m.P2;
    const std::string prn = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
    const auto it = obs.Codes.find(SystemLetter(system));
    if (it == obs.Codes.end()) return a * m.P1 + b * m.P2;
    const double d1 = corrector->Correction(prn, it->second[m.c1 ? 0 : 1], 0, time);
    const double d2 = corrector->Correction(prn, it->second[2], 1, time);
    return a * (m.P1 - d1) + b * (m.P2 - d2);
}

// The satellite's position and clock at the code's transmission (broadcast,
// or the precise orbit and clock); false where there is none.
bool SatelliteAtSignal(const NavFile& nav, const ClockFile& clocks, const std::vector<gnss::models::PreciseNode>* orbit, int sat,
                       double time, double code, V3& rs, double& dts, double& rel, Prepared& out) {
    if (!orbit) {
        SatelliteState st;
        // the transmission from the code as it came, its steps with it
        if (!SatelliteAtTransmission(nav, sat, time, code, st)) return false;
        rs = {st.X, st.Y, st.Z};
        dts = st.Clock;  // with its relativistic term
        return true;
    }
    // Transmission: the clock at the code's transmission time, then the orbit there.
    double tx = time - code / kC;
    bool haveClock = clocks.At(sat, tx, dts);
    if (!haveClock) {
        if (!clocks.Satellites.empty() || !gnss::models::PreciseClockAt(*orbit, tx, dts)) {
            ++out.noClock[sat];
            return false;
        }
    }
    tx -= dts;
    if (haveClock) clocks.At(sat, tx, dts);
    gnss::models::PreciseState ps;
    if (!gnss::models::PreciseOrbitAt(*orbit, tx, ps)) return false;
    rs = {ps.X, ps.Y, ps.Z};
    rel = gnss::models::PeriodicRelativity(ps);
    return true;
}

// True while the satellite is in the earth's shadow, recovering its yaw after
// it, or turning at orbit noon or midnight faster than it can yaw.
bool OutOfAttitude(const V3& rs, const V3& sun, const Attitude& att, int sat, int system, double time, SatHistory& h,
                   Prepared& out) {
    // Eclipses: out in the shadow and for the yaw's recovery after it.
    if (InEarthShadow(rs, sun)) {
        h.shadowExit[sat] = time + kShadowRecovery;
        out.eclipsed.insert(sat);
        return true;
    }
    if (const auto it = h.shadowExit.find(sat); it != h.shadowExit.end() && time < it->second) return true;
    // Turns at orbit noon and midnight: where the nominal attitude would
    // yaw faster than the satellite can, it lags the model (its antenna's
    // x offset and the wind-up with it) until it has caught up.
    if (const auto last = h.lastYawAxis.find(sat); last != h.lastYawAxis.end()) {
        const double dt = time - last->second.first;
        if (dt > 0 && dt <= 300) {
            const double rate = std::acos(std::clamp(Dot(last->second.second, att.x), -1.0, 1.0)) / kDeg / dt;
            if (rate > (system == 2 ? kMaxYawRateGlonass : kMaxYawRate)) h.turnExit[sat] = time + kTurnRecovery;
        }
    }
    h.lastYawAxis[sat] = {time, att.x};
    if (const auto it = h.turnExit.find(sat); it != h.turnExit.end() && time < it->second) {
        out.turning.insert(sat);
        return true;
    }
    return false;
}

// The satellite antenna's ionosphere-free offset in the body frame and its
// variation at the nadir angle (none for broadcast orbits, which are those of
// the antenna's phase centre).
V3 SatelliteAntenna(const Antex& antex, int sat, int system, double time, double nadir, bool broadcastOnly, const std::string& b1,
                    const std::string& b2, double a, double b, double& satPcv, Prepared& out) {
    V3 pco;
    const std::string code = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
    const AntexEntry* se = antex.Satellite(code, time);
    if (se && RetiredBlock(*se, time)) se = nullptr;
    if (broadcastOnly) {
        // Broadcast orbits are those of the antenna's phase centre.
    } else if (se && se->Frequencies.count(b1) && se->Frequencies.count(b2)) {
        const auto& F1 = se->Frequencies.at(b1);
        const auto& F2 = se->Frequencies.at(b2);
        pco = CombinedOffset(F1.Offset, F2.Offset, a, b);
        satPcv = a * F1.VariationAt(nadir) + b * F2.VariationAt(nadir);
    } else if (se && se->Frequencies.count(b1)) {
        const auto& F1 = se->Frequencies.at(b1);
        pco = {F1.Offset[0], F1.Offset[1], F1.Offset[2]};
    } else {
        pco = BlockOffset(system, code);
        out.blockOffsets.insert(sat);
    }
    return pco;
}

// The receiver antenna: the ionosphere-free phase centre's offset from the ARP
// (ECEF) added to `off` and its variation at the elevation; its GPS bands
// where the calibration lacks the system's.
V3 ReceiverAntenna(const AntexEntry* rcv, const Site& site, V3 off, int system, double el, std::string r1, std::string r2,
                   double a, double b, double& rcvPcv, Prepared& out) {
    if (!rcv) return off;
    if (!rcv->Frequencies.count(r1) || !rcv->Frequencies.count(r2)) {
        r1 = "G01", r2 = "G02";
        out.noReceiverBands.insert(system);
    }
    if (rcv->Frequencies.count(r1) && rcv->Frequencies.count(r2)) {
        const auto& F1 = rcv->Frequencies.at(r1);
        const auto& F2 = rcv->Frequencies.at(r2);
        const V3 neu = CombinedOffset(F1.Offset, F2.Offset, a, b);
        off = Add(off, EnuToEcef(site, neu.y, neu.x, neu.z));
        const double zen = 90 - el / kDeg;
        rcvPcv = a * F1.VariationAt(zen) + b * F2.VariationAt(zen);
    }
    return off;
}

// The station's displacement at an epoch: solid earth tide, ocean loading
// where the station has coefficients, pole tide where the pole is known.
V3 StationTides(const PppOptions& o, const gnss::files::BlqStation* ocean, const Site& site, double time, const V3& sun,
                const V3& moon) {
    V3 tide = SolidTide(site.pos, sun, moon, time);
    if (ocean) tide = Add(tide, OceanLoading(ocean->Amplitude, ocean->Phase, site.pos, time));
    double xp = 0, yp = 0;
    if (gnss::files::PoleAt(o.EarthRotation, MjdOf(time), xp, yp)) tide = Add(tide, PoleTide(site.pos, time, xp, yp));
    return tide;
}

// The variances of the ionosphere-free code and phase from each band's elevation model.
void CombinationVariances(const PppOptions& o, int system, double a, double b, SatEpoch& s) {
    const double sl = std::sin(s.el);
    const double k2 = a * a + b * b;
    const double codeA = o.CodeSigma * (system == 2 ? o.GlonassCodeFactor : 1.0);
    s.varP = k2 * (codeA * codeA + codeA * codeA / (sl * sl));
    s.varL = k2 * (o.PhaseSigma * o.PhaseSigma + o.PhaseSigma * o.PhaseSigma / (sl * sl));
}

// The Saastamoinen model at standard weather for the site.
std::unique_ptr<gnss::models::TQVX_TropoModel> StandardTroposphere(const Site& site) {
    auto model = gnss::models::CreateTropoModelByCode("SAAS");
    model->SetWeatherHeights(0, 0, 0);
    model->SetWeather(15.0, 1013.25, 50.0);
    model->SetReceiverHeight(std::clamp(site.h, -500.0, 9000.0));
    model->SetReceiverLatitude(site.lat / kDeg);
    return model;
}

// Wind-up (cycles), continuous over the arc.
double ArcWindUp(SatHistory& h, int sat, int arc, const V3& rs, const Site& site, const Attitude& att, const V3& north,
                 const V3& west) {
    double& wu = h.windup[sat];
    const bool newArc = !h.lastArc.count(sat) || h.lastArc[sat] != arc;
    const double phi = WindUp(rs, site.pos, att, north, west, newArc ? 0.0 : wu);
    wu = phi;
    h.lastArc[sat] = arc;
    return phi;
}

// The troposphere's mapping at the satellite's elevation (GMF or the
// model's own): the wet one and the gradients' into `s`, the dry one returned.
double MapTroposphere(gnss::models::TQVX_TropoModel& model, const gnss::models::GmfSite* gmf, bool gradients, SatEpoch& s) {
    double dryMap = 0, wetMap = 0;
    if (gmf) {
        gnss::models::GmfMap(*gmf, s.el, dryMap, wetMap);
    } else {
        dryMap = model.DryMapping(s.el);
        wetMap = model.WetMapping(s.el);
    }
    s.wet = wetMap;
    if (gradients) {
        // Chen and Herring (1997, J. Geophys. Res. 102(B9):20489, eq. 9): m_g = 1 / (sin e tan e + 0.0032).
        const double mg = 1 / (std::sin(s.el) * std::tan(s.el) + 0.0032);
        s.gradN = mg * std::cos(s.az), s.gradE = mg * std::sin(s.az);
    }
    return dryMap;
}

Prepared PrepareEpochs(const ObsFile& obs, const NavFile& nav, const ClockFile& clocks, const Antex& antex, const PppOptions& o,
                       const gnss::files::BlqStation* ocean, const Site& site, int& slips) {
    Prepared out;
    Bands bands;
    for (int s : {1, 2, 3, 8}) bands.two[s & 7] = true;
    bands.oneBand = false;
    BaselineOptions bo;
    bo.Systems = o.Systems;
    bo.StartTime = o.StartTime, bo.EndTime = o.EndTime;
    bo.Frequencies = 2;
    std::set<int> broadcast;
    const auto meas = PrepareReceiver(obs, nav, site, bands, bo, slips, broadcast, &out.codeSteps);

    bool radomeless = false;
    const AntexEntry* rcv = obs.AntennaType.empty() ? nullptr : antex.Receiver(obs.AntennaType, &radomeless);
    out.receiverCalibrated = rcv != nullptr;
    out.radomeless = radomeless;
    const V3 arp = EnuToEcef(site, obs.AntennaE, obs.AntennaN, obs.AntennaH);
    const V3 north = EnuToEcef(site, 0, 1, 0), west = EnuToEcef(site, -1, 0, 0);

    auto model = StandardTroposphere(site);

    const bool gmf = o.TropoMapping == PppOptions::Mapping::Gmf;
    const bool biases = !o.CodeBiases.Osb.empty() || !o.CodeBiases.Dsb.empty();
    CodeBiasCorrector corrector(o.CodeBiases, obs.Marker);
    gnss::models::GmfSite gmfSite;
    SatHistory history;
    for (const auto& [key, em] : meas) {
        EpochData ed;
        ed.time = static_cast<double>(key) / 10.0;
        const int week = static_cast<int>(std::floor(ed.time / 604800.0));
        model->SetTime(gnss::models::WeekSecondsToGpsTime(week, ed.time - week * 604800.0));
        V3 sun, moon;
        SunMoon(ed.time, sun, moon);
        const V3 tide = StationTides(o, ocean, site, ed.time, sun, moon);
        const double zhd = model->DryZenithDelay();
        if (gmf) gmfSite = gnss::models::GmfAt(MjdOf(ed.time), site.lat, site.lon, site.h);
        for (const auto& [sat, m] : em) {
            const int system = SystemOf(sat);
            if (!UsesSystem(o.Systems, system)) continue;
            const auto* orbit = PreciseOrbit(nav, sat);
            // Without any SP3 the broadcast orbits and clocks (metre level, the notes warn).
            const bool broadcastOnly = nav.Precise.empty();
            if (m.P1 == 0 || m.P2 == 0 || m.L1 == 0 || m.L2 == 0) continue;
            out.twoBands = true;
            if (!orbit && !broadcastOnly) {
                out.noOrbit.insert(sat);  // a product without the system (GRGS's has no BeiDou) says so in the notes
                continue;
            }
            const double f1 = kC / m.lambda[0], f2 = kC / m.lambda[1];
            double a = 0, b = 0;
            IonoFree(f1, f2, a, b);
            SatEpoch s;
            s.sat = sat, s.system = system, s.arc = m.arc;
            s.P = IonoFreeCode(obs, biases ? &corrector : nullptr, m, sat, system, a, b, ed.time);
            s.L = a * m.L1 + b * m.L2;
            V3 rs;
            double dts = 0, rel = 0;
            if (!SatelliteAtSignal(nav, clocks, broadcastOnly ? nullptr : orbit, sat, ed.time, s.P + m.codeStep, rs, dts, rel,
                                   out))
                continue;
            // Earth-fixed frame of reception (Sagnac).
            const double tau = Len(Sub(rs, site.pos)) / kC, w = gnss::models::kOmegaE * tau;
            rs = {rs.x * std::cos(w) + rs.y * std::sin(w), -rs.x * std::sin(w) + rs.y * std::cos(w), rs.z};
            const Attitude att = NominalAttitude(rs, sun);
            if (OutOfAttitude(rs, sun, att, sat, system, ed.time, history, out)) continue;
            std::string b1, b2;
            AntexBands(system, b1, b2);
            const V3 los = Unit(Sub(site.pos, rs));
            const double nadir = std::acos(std::clamp(Dot(los, att.z), -1.0, 1.0)) / kDeg;
            double satPcv = 0;
            const V3 pco = SatelliteAntenna(antex, sat, system, ed.time, nadir, broadcastOnly, b1, b2, a, b, satPcv, out);
            rs = Add(rs, Add(Add(Scale(att.x, pco.x), Scale(att.y, pco.y)), Scale(att.z, pco.z)));
            s.el = Elevation(site, rs);
            s.az = Azimuth(site, rs);
            if (s.el < o.ElevationMask * kDeg) continue;
            double rcvPcv = 0;
            s.offset = ReceiverAntenna(rcv, site, Add(tide, arp), system, s.el, b1, b2, a, b, rcvPcv, out);
            s.rs = rs;
            const double dryMap = MapTroposphere(*model, gmf ? &gmfSite : nullptr, o.EstimateGradients, s);
            s.fixed = -kC * (dts + rel) + zhd * dryMap + ShapiroDelay(rs, site.pos) + rcvPcv + satPcv;
            s.windup = kC / (f1 + f2) * ArcWindUp(history, sat, m.arc, rs, site, att, north, west);
            CombinationVariances(o, system, a, b, s);
            if (!out.slots.count(sat)) {
                const int next = static_cast<int>(out.slots.size());
                out.slots[sat] = next;
            }
            s.slot = out.slots[sat];
            ed.sats.push_back(s);
        }
        if (!ed.sats.empty()) out.epochs.push_back(std::move(ed));
    }
    if (biases) out.biasNotes = corrector.Notes();
    return out;
}

struct EpochEstimate {
    double time = 0;
    double x[3] = {};
    double Q[9] = {};
    int sats = 0;
    bool ok = false;
};

// A post-fit phase residual over its weight's sigma, with its satellite's arc and time.
struct Residual {
    int slot = 0, arc = 0;
    double time = 0, w = 0;
};

// One pass of the filter over the epochs in the given order. Static: the
// position carried; kinematic: started anew each epoch. The post-fit phase
// residuals into `residuals` where given.
// The troposphere's wet delay with its gradients along a satellite's line of sight.
double WetDelay(Filter& f, const SatEpoch& s) { return s.wet * f.X(3) + s.gradN * f.X(kGradN) + s.gradE * f.X(kGradE); }

// The filter's start: the position near `start`, the troposphere's zenith
// wet delay at 0.1 m and its gradients at 1 mm, or held where not estimated.
Filter StartFilter(const Prepared& pr, const V3& start, const PppOptions& o) {
    const int n = kStates + static_cast<int>(pr.slots.size());
    Filter f(n);
    f.Reset(0, start.x, 1e4), f.Reset(1, start.y, 1e4), f.Reset(2, start.z, 1e4);
    f.Reset(3, 0.1, 0.3 * 0.3);
    if (o.EstimateGradients)
        f.Reset(kGradN, 0, 1e-6), f.Reset(kGradE, 0, 1e-6);  // 1 mm a priori
    else
        f.Reset(kGradN, 0, 0), f.Reset(kGradE, 0, 0);
    return f;
}

// Ambiguities of new arcs (or satellites back after a gap) start from phase minus code.
void StartAmbiguities(Filter& f, const EpochData& ed, std::map<int, int>& arcOf, std::map<int, double>& lastSeen) {
    for (const auto& s : ed.sats) {
        const int k = kStates + s.slot;
        const auto it = arcOf.find(s.slot);
        const auto ls = lastSeen.find(s.slot);
        const bool gap = ls != lastSeen.end() && std::fabs(ed.time - ls->second) > 120;
        if (it == arcOf.end() || it->second != s.arc || gap) {
            f.Reset(k, s.L - s.P, 100);
            arcOf[s.slot] = s.arc;
        }
        lastSeen[s.slot] = ed.time;
    }
}

// Receiver clocks: new each epoch, from the median code residual of each
// system at the position `pos`; `range` gets each satellite's geometric range.
void ReceiverClocks(Filter& f, const EpochData& ed, const V3& pos, const std::vector<bool>& codeOff, std::vector<double>& range) {
    std::map<int, std::vector<double>> byClock;
    for (size_t i = 0; i < ed.sats.size(); ++i) {
        const auto& s = ed.sats[i];
        range[i] = Len(Sub(s.rs, Add(pos, s.offset)));
        if (!codeOff[i]) byClock[ClockIndex(s.system)].push_back(s.P - (range[i] + s.fixed + WetDelay(f, s)));
    }
    for (int c = 4; c < 4 + kClocks; ++c) {
        auto it = byClock.find(c);
        if (it == byClock.end()) {
            f.Reset(c, 0, 1e-4);  // unobserved this epoch: held at zero, no information
            continue;
        }
        auto& v = it->second;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        f.Reset(c, v[v.size() / 2], 1e4);
    }
}

// An epoch's code and phase observations linearised at `pos`: the design rows,
// the prefit residuals and their variances, each row's satellite and kind.
struct Observations {
    std::vector<std::vector<std::pair<int, double>>> H;
    std::vector<double> v, r;
    std::vector<std::pair<size_t, bool>> which;  // satellite, phase
};

Observations Linearise(Filter& f, const EpochData& ed, const V3& pos, const std::vector<bool>& codeOff,
                       const std::vector<double>& range, const PppOptions& o) {
    Observations ob;
    for (size_t i = 0; i < ed.sats.size(); ++i) {
        const auto& s = ed.sats[i];
        const V3 e = Unit(Sub(s.rs, Add(pos, s.offset)));
        const double model = range[i] + s.fixed + WetDelay(f, s) + f.X(ClockIndex(s.system));
        std::vector<std::pair<int, double>> row{{0, -e.x}, {1, -e.y}, {2, -e.z}, {3, s.wet}, {ClockIndex(s.system), 1}};
        if (o.EstimateGradients) row.emplace_back(kGradN, s.gradN), row.emplace_back(kGradE, s.gradE);
        if (!codeOff[i]) {
            ob.H.push_back(row);
            ob.v.push_back(s.P - model);
            ob.r.push_back(s.varP);
            ob.which.emplace_back(i, false);
        }
        row.emplace_back(kStates + s.slot, 1);
        ob.H.push_back(row);
        ob.v.push_back(s.L - model - s.windup - f.X(kStates + s.slot));
        ob.r.push_back(s.varL);
        ob.which.emplace_back(i, true);
    }
    return ob;
}

// Sums of the squared post-fit residuals of code and phase over a run.
struct ResidualSums {
    double sumP = 0, sumL = 0;
    int cntP = 0, cntL = 0;
};

// Post-fit residuals for the statistics.
void PostfitResiduals(Filter& f, const EpochData& ed, const Observations& ob, ResidualSums& sums,
                      std::vector<Residual>* residuals) {
    const V3 np{f.X(0), f.X(1), f.X(2)};
    for (size_t j = 0; j < ob.which.size(); ++j) {
        const auto& [i, phase] = ob.which[j];
        const auto& s = ed.sats[i];
        const double model = Len(Sub(s.rs, Add(np, s.offset))) + s.fixed + WetDelay(f, s) + f.X(ClockIndex(s.system));
        if (phase) {
            const double e = s.L - model - s.windup - f.X(kStates + s.slot);
            sums.sumL += e * e, ++sums.cntL;
            if (residuals) residuals->push_back({s.slot, s.arc, ed.time, e / std::sqrt(s.varL)});
        } else {
            const double e = s.P - model;
            sums.sumP += e * e, ++sums.cntP;
        }
    }
}

// One epoch's measurement update, iterated: the worst innovation beyond 5
// sigma is taken as a code outlier (the code left out) or an undetected slip
// (the ambiguity started again) and the epoch tried again; false where too
// few observations remain or the update fails.
bool UpdateEpoch(Filter& f, const EpochData& ed, const PppOptions& o, PppResult& res, ResidualSums& sums,
                 std::vector<Residual>* residuals) {
    std::vector<bool> codeOff(ed.sats.size(), false);
    for (int iter = 0; iter < 8; ++iter) {
        const V3 pos{f.X(0), f.X(1), f.X(2)};
        std::vector<double> range(ed.sats.size());
        ReceiverClocks(f, ed, pos, codeOff, range);
        const Observations ob = Linearise(f, ed, pos, codeOff, range, o);
        if (ob.H.size() < 8) return false;
        std::vector<double> w;
        Filter trial = f;
        if (!trial.Update(ob.H, ob.v, ob.r, &w)) return false;
        size_t worst = 0;
        for (size_t j = 1; j < w.size(); ++j)
            if (std::fabs(w[j]) > std::fabs(w[worst])) worst = j;
        if (std::fabs(w[worst]) > 5 && iter < 7) {
            const auto& [i, phase] = ob.which[worst];
            if (phase) {
                const auto& s = ed.sats[i];
                f.Reset(kStates + s.slot, s.L - s.P, 100);
                ++res.Solution.Slips;
            } else {
                codeOff[i] = true;
                ++res.Solution.CodeOutliers;
            }
            continue;
        }
        f = std::move(trial);
        PostfitResiduals(f, ed, ob, sums, residuals);
        return true;
    }
    return false;
}

std::vector<EpochEstimate> RunFilter(const Prepared& pr, const V3& start, const PppOptions& o, bool backward, PppResult& res,
                                     double& codeRms, double& phaseRms, std::vector<Residual>* residuals = nullptr) {
    Filter f = StartFilter(pr, start, o);
    std::map<int, int> arcOf;  // slot to the arc its ambiguity belongs to
    std::map<int, double> lastSeen;
    std::vector<EpochEstimate> out(pr.epochs.size());
    double lastTime = 0;
    ResidualSums sums;
    const size_t ne = pr.epochs.size();
    for (size_t step = 0; step < ne; ++step) {
        const size_t ei = backward ? ne - 1 - step : step;
        const EpochData& ed = pr.epochs[ei];
        // Time update.
        if (step > 0) {
            const double dt = std::fabs(ed.time - lastTime);
            f.P(3, 3) += o.TropoRandomWalk * dt;
            if (o.EstimateGradients)
                f.P(kGradN, kGradN) += o.GradientRandomWalk * dt, f.P(kGradE, kGradE) += o.GradientRandomWalk * dt;
        }
        lastTime = ed.time;
        if (o.Kinematic) {
            for (int i = 0; i < 3; ++i) f.Reset(i, f.X(i), 1e4);
        }
        StartAmbiguities(f, ed, arcOf, lastSeen);
        const bool ok = UpdateEpoch(f, ed, o, res, sums, residuals);
        EpochEstimate& est = out[ei];
        est.time = ed.time;
        est.ok = ok;
        est.sats = static_cast<int>(ed.sats.size());
        for (int i = 0; i < 3; ++i) {
            est.x[i] = f.X(i);
            for (int j = 0; j < 3; ++j) est.Q[i * 3 + j] = f.P(i, j);
        }
        if (!backward) res.ZenithWetDelay = f.X(3);
    }
    codeRms = sums.cntP ? std::sqrt(sums.sumP / sums.cntP) : 0;
    phaseRms = sums.cntL ? std::sqrt(sums.sumL / sums.cntL) : 0;
    return out;
}

// The factor on the filter's sigmas that the residuals show: the filter
// weighs each epoch's phases as independent with the weights' variances,
// but multipath and the troposphere's and orbits' mismodelling keep them
// correlated for minutes to tens of minutes, so an epoch holds less
// information than it is given. The variance factor is the residuals'
// variance of unit weight (sigma0^2) times the correlation's integral,
// 1 + 2 sum rho(k) over the lags k (the data's interval apart, within an
// arc) until rho first falls below 0.05, pooled over the satellites' arcs:
// the number of epochs over which one independent measurement is spread.
double ResidualScale(std::vector<Residual> r, double interval, double& sigma0, double& correlationMinutes) {
    sigma0 = 0, correlationMinutes = 0;
    if (r.size() < 100 || !(interval > 0)) return 1;
    std::sort(r.begin(), r.end(), [](const Residual& a, const Residual& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.arc != b.arc ? a.arc < b.arc : a.time < b.time;
    });
    double ss = 0;
    for (const Residual& x : r) ss += x.w * x.w;
    sigma0 = std::sqrt(ss / static_cast<double>(r.size()));
    const int maxLag = std::max(1, static_cast<int>(std::lround(3600 / interval)));
    double integral = 1;
    for (int k = 1; k <= maxLag; ++k) {
        double num = 0, den = 0;
        // Pairs k intervals apart on one arc: both ends in the sums, as a correlation of the pairs.
        for (size_t i = 0, j = 0; i < r.size(); ++i) {
            const double want = r[i].time + k * interval;
            if (j < i) j = i;
            while (j < r.size() && r[j].slot == r[i].slot && r[j].arc == r[i].arc && r[j].time < want - 1e-3) ++j;
            if (j < r.size() && r[j].slot == r[i].slot && r[j].arc == r[i].arc && std::fabs(r[j].time - want) < 1e-3) {
                num += r[i].w * r[j].w;
                den += 0.5 * (r[i].w * r[i].w + r[j].w * r[j].w);
            }
        }
        const double rho = den > 0 ? num / den : 0;
        if (rho < 0.05) break;
        integral += 2 * rho;
    }
    correlationMinutes = integral * interval / 60;
    return std::sqrt(std::max(1.0, sigma0 * sigma0 * integral));
}

Solution ToSolution(const EpochEstimate& e, double scale) {
    Solution s;
    const double k = scale * scale;
    s.Time = e.time;
    s.X = e.x[0], s.Y = e.x[1], s.Z = e.x[2];
    s.Qxx = k * e.Q[0], s.Qyy = k * e.Q[4], s.Qzz = k * e.Q[8], s.Qxy = k * e.Q[1], s.Qyz = k * e.Q[5], s.Qzx = k * e.Q[2];
    s.Quality = 6;
    s.Satellites = e.sats;
    return s;
}

// Two estimates combined by their inverse covariances.
bool Combine(const EpochEstimate& a, const EpochEstimate& b, EpochEstimate& out) {
    Matrix qa(3, 3), qb(3, 3), ia, ib;
    for (int i = 0; i < 9; ++i) qa.v[static_cast<size_t>(i)] = a.Q[i], qb.v[static_cast<size_t>(i)] = b.Q[i];
    if (!InverseSpd(qa, ia) || !InverseSpd(qb, ib)) return false;
    Matrix s(3, 3), q;
    for (int i = 0; i < 9; ++i) s.v[static_cast<size_t>(i)] = ia.v[static_cast<size_t>(i)] + ib.v[static_cast<size_t>(i)];
    if (!InverseSpd(s, q)) return false;
    out = a;
    for (int i = 0; i < 3; ++i) {
        double t = 0;
        for (int j = 0; j < 3; ++j)
            t += ia.v[static_cast<size_t>(i * 3 + j)] * a.x[j] + ib.v[static_cast<size_t>(i * 3 + j)] * b.x[j];
        out.x[i] = 0;
        for (int j = 0; j < 3; ++j) {
            double u = 0;
            for (int k = 0; k < 3; ++k)
                u += ia.v[static_cast<size_t>(j * 3 + k)] * a.x[k] + ib.v[static_cast<size_t>(j * 3 + k)] * b.x[k];
            out.x[i] += q.v[static_cast<size_t>(i * 3 + j)] * u;
        }
        (void)t;
    }
    for (int i = 0; i < 9; ++i) out.Q[i] = q.v[static_cast<size_t>(i)];
    return true;
}

std::string SatList(const std::set<int>& sats) {
    std::string s;
    for (int sat : sats) s += (s.empty() ? "" : " ") + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
    return s;
}

constexpr const char* kOneBandReason = " (precise point positioning takes their ionosphere-free combination)";

// What each system asked for gave: the satellites used, or why none was,
// in the order the data are needed (observations on two bands, GLONASS's
// channels from its broadcast records, a precise orbit and clock).
std::vector<std::string> SystemNotes(const ObsFile& obs, const NavFile& nav, const ClockFile& clocks, const PppOptions& o,
                                     const Prepared& pr) {
    struct Count {
        std::set<int> observed, twoBands, used;
    };
    std::map<int, Count> by;
    for (const auto& e : obs.Epochs)
        for (const auto& s : e.Sats) {
            Count& c = by[SystemOf(s.Prn)];
            c.observed.insert(s.Prn);
            if (s.L1 != 0 && s.L2 != 0 && (s.P1 != 0 || s.C1 != 0) && s.P2 != 0) c.twoBands.insert(s.Prn);
        }
    for (const auto& [sat, slot] : pr.slots) by[SystemOf(sat)].used.insert(sat);
    const auto any = [](auto&& range, int system, auto&& sat) {
        for (const auto& item : range)
            if (SystemOf(sat(item)) == system) return true;
        return false;
    };
    std::vector<std::string> notes;
    std::string used;
    for (const auto& [letter, system, name, signals] : {std::tuple{'G', 1, "GPS", "L1 and L2"},
                                                        {'R', 2, "GLONASS", "L1 and L2"},
                                                        {'E', 3, "Galileo", "E1 and E5a"},
                                                        {'C', 8, "BeiDou", "B1I and B2I"}}) {
        if (o.Systems.find(letter) == std::string::npos) continue;
        const Count& c = by[system];
        if (!c.used.empty()) {
            used += (used.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(c.used.size()) + " satellites";
            // BeiDou-3 sends no B2I: those observed on one band alone are named.
            std::set<int> oneBand;
            for (int sat : c.observed)
                if (!c.twoBands.count(sat)) oneBand.insert(sat);
            if (!oneBand.empty() && system == 8)
                notes.push_back(std::string(name) + ": " + SatList(oneBand) + " left out, observed without " + signals +
                                " both (BeiDou-3 sends no B2I)");
            continue;
        }
        std::string why;
        if (c.observed.empty())
            why = "the observation file holds none of its satellites";
        else if (c.twoBands.empty())
            why = std::string("the observation file holds none of its satellites on ") + signals + kOneBandReason;
        else if (system == 2 && !any(nav.Ephemerides, 2, [](const auto& e) { return static_cast<int>(e.Svprn); }))
            why =
                "no GLONASS navigation among the files: its satellites' frequency channels come from their "
                "broadcast records";
        else if (!nav.Precise.empty() && !any(nav.Precise, system, [](const auto& p) { return p.first; }))
            why = "the precise orbits (SP3) hold none of its satellites";
        else if (!nav.Precise.empty() && !any(nav.Ephemerides, system, [](const auto& e) { return static_cast<int>(e.Svprn); }) &&
                 system != 2)
            why = "no navigation of it among the files";
        else if (!clocks.Satellites.empty() && !any(clocks.Satellites, system, [](const auto& p) { return p.first; }))
            why = "the clock file holds none of its satellites";
        else
            why = "no satellite with both bands, an orbit and a clock above the mask";
        notes.push_back(std::string(name) + " not used: " + why);
    }
    if (!used.empty()) notes.insert(notes.begin(), "systems used: " + used);
    return notes;
}

}  // namespace

// Why no epoch could be prepared: no two bands at all, or each system's
// reason where the systems asked for gave nothing for reasons of their own.
std::string NoEpochError(const ObsFile& obs, const NavFile& nav, const ClockFile& clocks, const PppOptions& o,
                         const Prepared& pr) {
    std::string error = pr.twoBands ? "no epoch has two bands of a satellite with precise orbit and clock"
                                    : "no satellite was observed on two bands, which precise point positioning needs "
                                      "(their ionosphere-free combination): a receiver of one band is positioned from "
                                      "a base";
    // Each system asked for, and why it gave nothing.
    std::string why;
    bool oneBand = true;  // every system's reason its one band: the message above says it
    for (const std::string& n : SystemNotes(obs, nav, clocks, o, pr))
        if (n.find(" not used: ") != std::string::npos) {
            why += (why.empty() ? "" : "; ") + n;
            oneBand = oneBand && n.find(kOneBandReason) != std::string::npos;
        }
    if (!why.empty() && !oneBand) error = "no satellite of the systems asked for can be used: " + why;
    return error;
}

// The solutions of the run: kinematic, the forward and backward filters
// combined (either alone where the other has none); otherwise the forward's.
void OutputEpochs(const Prepared& pr, const V3& start, const PppOptions& o, const std::vector<EpochEstimate>& fwd, double scale,
                  BaselineResult& out) {
    if (o.Kinematic && !o.ForwardOnly) {
        double c = 0, p = 0;
        PppResult back;
        const auto bwd = RunFilter(pr, start, o, true, back, c, p);
        for (size_t i = 0; i < fwd.size(); ++i) {
            EpochEstimate e;
            if (!fwd[i].ok && !bwd[i].ok) continue;
            if (fwd[i].ok && bwd[i].ok && Combine(fwd[i], bwd[i], e))
                out.Epochs.push_back(ToSolution(e, scale));
            else
                out.Epochs.push_back(ToSolution(fwd[i].ok ? fwd[i] : bwd[i], scale));
        }
    } else {
        for (const auto& e : fwd)
            if (e.ok) out.Epochs.push_back(ToSolution(e, scale));
    }
}

// The notes of the satellites left out or modelled with less than their own calibration.
void SatelliteNotes(const ObsFile& obs, const Prepared& pr, BaselineResult& out) {
    if (!pr.blockOffsets.empty())
        out.Notes.push_back("no ANTEX calibration of " + SatList(pr.blockOffsets) +
                            ": their antenna offsets are published block values, which can move the position by a "
                            "centimetre or more (give the ANTEX file of the orbits' products)");
    if (!pr.codeSteps.empty()) out.Notes.push_back(CodeStepNote("receiver", pr.codeSteps));
    if (const std::string note = RepeatedEpochsNote(obs); !note.empty()) out.Notes.push_back("receiver: " + note);
    if (!pr.eclipsed.empty())
        out.Notes.push_back("left out in the Earth's shadow and 30 minutes after it: " + SatList(pr.eclipsed));
    if (!pr.turning.empty())
        out.Notes.push_back(
            "left out while turning at orbit noon or midnight faster than they can and 30 minutes "
            "after (their attitude, antenna offset and wind-up not as modelled): " +
            SatList(pr.turning));
    std::set<int> noClock;
    for (const auto& [sat, count] : pr.noClock)
        if (count > 10) noClock.insert(sat);  // not the odd epoch at the ends of the clock file
    if (!noClock.empty()) out.Notes.push_back("no precise clock, left out where it has none: " + SatList(noClock));
    if (!pr.noOrbit.empty()) out.Notes.push_back("no precise orbit in the SP3 files, left out: " + SatList(pr.noOrbit));
}

// The frame of the position: its orbits', at the data's epoch (its middle).
std::string FrameNote(const NavFile& nav, const Prepared& pr) {
    std::string frame, others;
    for (const std::string& f : nav.PreciseFrames) {
        if (frame.empty())
            frame = f;
        else if (f != frame && others.find(f) == std::string::npos)
            others += (others.empty() ? "" : ", ") + f;
    }
    const double mid = (pr.epochs.front().time + pr.epochs.back().time) / 2;
    char epoch[32];
    std::snprintf(epoch, sizeof epoch, "%.4f", DecimalYearOf(mid));
    return "frame: " + (frame.empty() ? std::string("none named (the SP3 files leave it blank)") : frame) + " at epoch " + epoch +
           " (the precise orbits' frame, at the data's middle)" +
           (others.empty() ? std::string() : "; the SP3 files name other frames as well: " + others);
}

// The satellite clocks taken from the SP3 records, at their spacing (the most
// common step of the first satellite's).
std::string Sp3ClockNote(const NavFile& nav) {
    std::map<long long, int> steps;
    const auto& nodes = nav.Precise.begin()->second;
    for (size_t i = 1; i < nodes.size(); ++i) ++steps[std::llround(nodes[i].Time - nodes[i - 1].Time)];
    long long step = 0;
    int most = 0;
    for (const auto& [d, n] : steps)
        if (n > most) most = n, step = d;
    const std::string spacing = step % 60 == 0 ? std::to_string(step / 60) + "-minute" : std::to_string(step) + "-second";
    return "satellite clocks from the SP3 files (no RINEX clock file given): at " + spacing + " records they cost accuracy";
}

// The notes of the products and models the run had or went without:
// orbits and clocks, the receiver antenna, ocean loading, the pole, biases, mapping.
void ModelNotes(const ObsFile& obs, const NavFile& nav, const ClockFile& clocks, const PppOptions& o, const Prepared& pr,
                const gnss::files::BlqStation* ocean, BaselineResult& out) {
    if (!nav.Precise.empty()) out.Notes.push_back(FrameNote(nav, pr));
    if (nav.Precise.empty())
        out.Notes.push_back(
            "WARNING: no precise orbits (SP3): broadcast orbits and clocks, the position is good to "
            "a metre or so, not a PPP solution");
    else if (clocks.Satellites.empty())
        out.Notes.push_back(Sp3ClockNote(nav));
    if (!o.ReceiverCalibrationNote.empty())
        out.Notes.push_back(o.ReceiverCalibrationNote);
    else if (!obs.AntennaType.empty() && !pr.receiverCalibrated)
        out.Notes.push_back("receiver antenna " + obs.AntennaType +
                            " has no calibration in the ANTEX files: its phase centre is taken at the reference point");
    else if (pr.radomeless)
        out.Notes.push_back("receiver antenna " + obs.AntennaType + " calibrated as the same antenna without radome");
    if (ocean)
        out.Notes.push_back("ocean loading of BLQ station " + ocean->Name);
    else
        out.Notes.push_back("no ocean loading (no BLQ file given): a coastal site's position keeps up to a few mm of it");
    if (o.EarthRotation.empty()) {
        out.Notes.push_back("no Earth rotation parameters (ERP) given: the pole taken at the secular pole, no pole tide");
    } else {
        double xp = 0, yp = 0;
        const double first = MjdOf(pr.epochs.front().time), last = MjdOf(pr.epochs.back().time);
        if (!gnss::files::PoleAt(o.EarthRotation, first, xp, yp) || !gnss::files::PoleAt(o.EarthRotation, last, xp, yp))
            out.Notes.push_back("the ERP file does not cover all the data: no pole tide where it has no pole");
    }
    out.Notes.insert(out.Notes.end(), pr.biasNotes.begin(), pr.biasNotes.end());
    if (o.TropoMapping == PppOptions::Mapping::Gmf) out.Notes.push_back("troposphere mapped by GMF (Boehm et al. 2006)");
    for (int s : {2, 3, 8})
        if (pr.noReceiverBands.count(s))
            out.Notes.push_back(std::string("the receiver antenna's GPS calibration applied to ") + SystemLetter(s) +
                                " (the ANTEX has none of its own bands)");
}

PppResult ProcessPpp(const ObsFile& obs, const NavFile& nav, const ClockFile& clocks, const Antex& antex, const PppOptions& o) {
    PppResult res;
    BaselineResult& r = res.Solution;
    r.Kinematic = o.Kinematic;
    if (nav.Ephemerides.empty() && nav.Precise.empty()) {
        r.Error = "precise point positioning needs precise orbits (SP3) or at least broadcast navigation";
        return res;
    }
    V3 start{obs.ApproxX, obs.ApproxY, obs.ApproxZ};
    if (Len(start) < 6.0e6 || Len(start) > 7.0e6) {
        // The header gives none (or one off the Earth): the file's own code
        // position, metres off, which the first pass takes to the site.
        BaselineOptions codeOptions;
        codeOptions.Systems = o.Systems;
        if (!StartFromCode(obs, nav, codeOptions, "observation", start, r)) return res;
    }
    const gnss::files::BlqStation* ocean = nullptr;
    if (!o.OceanLoading.empty()) {
        ocean = gnss::files::FindBlqStation(o.OceanLoading, obs.Marker);
        if (!ocean) {
            r.Error = "the ocean loading (BLQ) file has no station " +
                      (obs.Marker.empty() ? std::string("for a file without a marker name") : obs.Marker.substr(0, 4));
            return res;
        }
    }
    // Twice: the second time at the first pass's position, so that elevations,
    // tides and the Earth's rotation are taken at the site itself.
    Prepared pr;
    std::vector<EpochEstimate> fwd;
    std::vector<Residual> residuals;
    const std::vector<std::string> startNotes = r.Notes;  // where the start came from
    for (int pass = 0; pass < 2; ++pass) {
        const Site site = MakeSite(start);
        int slips = 0;
        pr = PrepareEpochs(obs, nav, clocks, antex, o, ocean, site, slips);
        if (pr.epochs.empty()) {
            r.Error = NoEpochError(obs, nav, clocks, o, pr);
            return res;
        }
        res = PppResult{};
        res.Solution.Notes = startNotes;
        res.Solution.Kinematic = o.Kinematic;
        res.Solution.Slips = slips;
        residuals.clear();
        fwd = RunFilter(pr, start, o, false, res, res.CodeRms, res.PhaseRms, &residuals);
        const auto& last = fwd.back();
        const V3 end{last.x[0], last.x[1], last.x[2]};
        if (o.Kinematic || Len(Sub(end, start)) < 10) {
            if (pass == 0 && !o.Kinematic && Len(Sub(end, start)) > 0.5) {
                start = end;
                continue;
            }
            break;
        }
        start = end;
    }
    BaselineResult& out = res.Solution;
    out.BaseX = start.x, out.BaseY = start.y, out.BaseZ = start.z;
    // The sigmas as the residuals show them (ResidualScale).
    double interval = obs.Interval;
    if (!(interval > 0) && pr.epochs.size() > 1) interval = pr.epochs[1].time - pr.epochs[0].time;
    double sigma0 = 0, correlationMinutes = 0;
    const double scale = ResidualScale(residuals, interval, sigma0, correlationMinutes);
    res.SigmaScale = scale;
    OutputEpochs(pr, start, o, fwd, scale, out);
    if (out.Epochs.empty()) {
        out.Error = "no epoch gave a solution";
        return res;
    }
    out.Ok = true;
    res.Satellites = static_cast<int>(pr.slots.size());
    res.Eclipsed = static_cast<int>(pr.eclipsed.size());
    {
        char note[256];
        std::snprintf(note, sizeof note,
                      "sigmas: the filter's times %.2f, as its post-fit phase residuals show (%.2f of their weights' "
                      "sigma, correlated over %.1f min)",
                      scale, sigma0, correlationMinutes);
        out.Notes.push_back(note);
    }
    const std::vector<std::string> systemNotes = SystemNotes(obs, nav, clocks, o, pr);
    out.Notes.insert(out.Notes.end(), systemNotes.begin(), systemNotes.end());
    SatelliteNotes(obs, pr, out);
    ModelNotes(obs, nav, clocks, o, pr, ocean, out);
    return res;
}

}  // namespace mzb
