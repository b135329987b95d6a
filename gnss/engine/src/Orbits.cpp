// Satellites at the transmission of a signal, from broadcast ephemerides
// or precise orbits, and the troposphere's model at a site.
#include "EngineModel.h"

#include <limits>

namespace mzb {
namespace detail {

// BDT = GPST - 14 s, its weeks counted from 2006-01-01, 1356 GPS weeks on
// (BeiDou ICD B1I 3.0, sec. 5.1.2).
constexpr double kBdtOffset = 14.0;
constexpr double kBdtWeeks = 1356 * 604800.0;

// The carrier frequencies (Hz) of a satellite's two bands: GPS L1 and L2
// (IS-GPS-200, sec. 3.3.1.1), Galileo E1 and E5a (Galileo OS SIS ICD 2.0,
// table 2), BeiDou B1I and B2I (BeiDou ICD B1I 3.0, sec. 4.2; ICD 2.1), GLONASS
// L1 and L2 of frequency number k (GLONASS ICD 5.1, sec. 3.3.1.4).
void BandFrequencies(int sat, int k, double& f1, double& f2) {
    switch (SystemOf(sat)) {
        case 2:
            f1 = gnss::GlonassG1(k), f2 = gnss::GlonassG2(k);
            break;
        case 3:
            f1 = gnss::kGalileoE1, f2 = gnss::kGalileoE5a;
            break;
        case 8:
            f1 = gnss::kBeidouB1I, f2 = gnss::kBeidouB2I;
            break;
        default:
            f1 = kF1, f2 = kF2;
            break;
    }
}

// The ephemeris of the satellite nearest in time of ephemeris, healthy,
// within 2 h (GLONASS: its half-hourly state vectors, within 15 min).
namespace {

// Whether e is the satellite's (prn, of `system`) and nearer t than bestDt,
// which it then becomes.
bool Nearer(const gnss::models::EphemData& e, int prn, int system, double t, double& bestDt) {
    if (static_cast<int>(e.Svprn) != prn || e.Health != 0) return false;
    double dt = 0;
    if (system == 2) {
        // The reference time in UTC seconds of the GPS week.
        dt = std::fabs(t - (e.TocGpsWeek * 604800.0 + e.toc + e.LeapSec));
    } else if (system == 8) {
        dt = std::fabs(t - kBdtOffset - kBdtWeeks - (e.TocGpsWeek * 604800.0 + e.toe));
    } else {
        double toe = e.TocGpsWeek * 604800.0 + e.toe;
        const double toc = e.TocGpsWeek * 604800.0 + e.toc;
        if (toe - toc > 302400) toe -= 604800;
        if (toe - toc < -302400) toe += 604800;
        dt = std::fabs(t - toe);
    }
    if (!(dt < bestDt)) return false;
    bestDt = dt;
    return true;
}

double MaxAge(int system) { return (system == 2 ? 900.0 : 7200.0) + 1; }

}  // namespace

const gnss::models::EphemData* SelectEphemeris(const NavFile& nav, int prn, double t) {
    const gnss::models::EphemData* best = nullptr;
    const int system = SystemOf(prn);
    double bestDt = MaxAge(system);
    for (const auto& e : nav.Ephemerides)
        if (Nearer(e, prn, system, t, bestDt)) best = &e;
    return best;
}

double EphemerisGap(const NavFile& nav, int prn, double t) {
    double gap = std::numeric_limits<double>::infinity();
    const int system = SystemOf(prn);
    for (const auto& e : nav.Ephemerides) Nearer(e, prn, system, t, gap);
    return gap;
}

EphemerisIndex::EphemerisIndex(const NavFile& file) : nav(file) {
    for (const auto& e : file.Ephemerides) bySat[e.Svprn].push_back(&e);
}

const gnss::models::EphemData* SelectEphemeris(const EphemerisIndex& index, int prn, double t) {
    if (prn < 0 || static_cast<size_t>(prn) >= index.bySat.size()) return nullptr;
    const gnss::models::EphemData* best = nullptr;
    const int system = SystemOf(prn);
    double bestDt = MaxAge(system);
    for (const auto* e : index.bySat[static_cast<size_t>(prn)])
        if (Nearer(*e, prn, system, t, bestDt)) best = e;
    return best;
}

// Satellite position at the signal's transmission, in the Earth-fixed frame
// of its reception: transmission time from the code range and the satellite
// clock (IS-GPS-200, 20.3.3.3.3.1, with the relativistic term), then the
// Earth's rotation during the signal's travel (the Sagnac correction,
// Misra & Enge 2006, sec. 5.1). The observation model takes BeiDou times
// in BDT, the others in GPS time; GLONASS's clock term already holds the
// relativistic part (GLONASS ICD 5.1, sec. 3.3.3).
bool Transmission(const gnss::models::EphemData& e, double tRx, double code, gnss::models::SatPosition& sp, double& tx) {
    const double shift = e.SatCode == 8 ? kBdtOffset : 0;
    auto tow = [shift](double t) {
        t -= shift;
        return t - std::floor(t / 604800.0) * 604800.0;
    };
    tx = tRx - code / kC;
    gnss::models::EphemSatPosition(e, sp, tow(tx));
    if (!std::isfinite(sp.X)) return false;
    tx -= sp.Clock + (e.SatCode == 2 ? 0 : sp.Relativity);
    gnss::models::EphemSatPosition(e, sp, tow(tx));
    return std::isfinite(sp.X);
}

bool SatelliteAt(const gnss::models::EphemData& e, double tRx, double code, V3 receiver, V3& out, double* clock) {
    gnss::models::SatPosition sp;
    double tx = 0;
    if (!Transmission(e, tRx, code, sp, tx)) return false;
    if (clock) *clock = kC * (sp.Clock + (e.SatCode == 2 ? 0 : sp.Relativity));
    const double tau = Len(Sub(V3{sp.X, sp.Y, sp.Z}, receiver)) / kC;
    const double a = gnss::models::kOmegaE * tau;
    out = {sp.X * std::cos(a) + sp.Y * std::sin(a), -sp.X * std::sin(a) + sp.Y * std::cos(a), sp.Z};
    return true;
}

// A satellite's precise orbit, or none.
const std::vector<gnss::models::PreciseNode>* PreciseOrbit(const NavFile& nav, int sat) {
    const auto it = nav.Precise.find(sat);
    return it == nav.Precise.end() ? nullptr : &it->second;
}

// The precise orbit at the transmission of a signal received at tRx with
// the code range `code`, in the Earth-fixed frame of the transmission, as
// Transmission does for the broadcast orbit: the clock with the periodic
// relativistic term.
bool PreciseTransmission(const std::vector<gnss::models::PreciseNode>& r, double tRx, double code, V3& pos, double& clock,
                         double& tx) {
    tx = tRx - code / kC;
    double dt = 0;
    gnss::models::PreciseState s;
    if (!gnss::models::PreciseClockAt(r, tx, dt) || !gnss::models::PreciseOrbitAt(r, tx, s)) return false;
    clock = dt + gnss::models::PeriodicRelativity(s);
    tx -= clock;
    if (!gnss::models::PreciseOrbitAt(r, tx, s)) return false;
    pos = {s.X, s.Y, s.Z};
    return true;
}

// The precise orbit's position in the frame of reception, as SatelliteAt.
bool PreciseSatelliteAt(const std::vector<gnss::models::PreciseNode>& r, double tRx, double code, V3 receiver, V3& out,
                        double* clockOut) {
    V3 p;
    double clock = 0, tx = 0;
    if (!PreciseTransmission(r, tRx, code, p, clock, tx)) return false;
    if (clockOut) *clockOut = kC * clock;
    const double tau = Len(Sub(p, receiver)) / kC;
    const double a = gnss::models::kOmegaE * tau;
    out = {p.x * std::cos(a) + p.y * std::sin(a), -p.x * std::sin(a) + p.y * std::cos(a), p.z};
    return true;
}

}  // namespace detail

using namespace detail;

bool SatelliteAtTransmission(const NavFile& nav, int sat, double t, double code, SatelliteState& out) {
    if (const auto* orbit = PreciseOrbit(nav, sat)) {
        V3 p;
        if (PreciseTransmission(*orbit, t, code, p, out.Clock, out.Transmit)) {
            out.X = p.x, out.Y = p.y, out.Z = p.z;
            return true;
        }
    }
    const gnss::models::EphemData* e = SelectEphemeris(nav, sat, t);
    gnss::models::SatPosition sp;
    double tx = 0;
    if (!e || !Transmission(*e, t, code, sp, tx)) return false;
    out.X = sp.X, out.Y = sp.Y, out.Z = sp.Z;
    out.Transmit = tx;
    out.Clock = sp.Clock + (e->SatCode == 2 ? 0 : sp.Relativity);
    return true;
}

}  // namespace mzb
