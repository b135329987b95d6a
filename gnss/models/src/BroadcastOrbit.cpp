/*
 * Computes a satellite's Earth-fixed position, velocity, relativistic term and clock correction
 * from one broadcast record. EphemSatPosition picks the method by system: Kepler elements with
 * harmonic corrections, or numerical integration of the GLONASS state vector. Times are GPS
 * seconds of week, and WeekCrossover first brings them to the side of the week's end on which the
 * reference time lies. A time too far from the reference gives a NaN position.
 */
#include "gnss/models/BroadcastOrbit.h"

#include <cmath>
#include <limits>

namespace gnss::models {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSinMinus5 = -0.08715574274765817;
constexpr double kCosMinus5 = 0.9961946980917455;

// The velocities are left as they were, so a caller has to test the position for NaN.
void SetPositionNaN(SatPosition& r) {
    r.X = r.Y = r.Z = kNaN;
    r.Relativity = kNaN;
    r.Clock = kNaN;
}

// C01 to C05 and C59 to C63 (numbers 211 to 215 and 187 to 191)
bool IsBeidouGeo(SatNumber sat) { return (sat >= 211 && sat <= 215) || (sat >= 187 && sat <= 191); }

// Eccentric anomaly by fixed-point iteration, which settles in a few steps
// for the small eccentricities of navigation orbits; should it not, Newton's
// method finishes. NaN for an eccentricity outside [0, 1) or no solution.
double SolveKepler(double M, double ecc) {
    // Written as a negated range so that a NaN eccentricity is refused too.
    if (!(ecc >= 0.0 && ecc < 1.0) || !std::isfinite(M)) return kNaN;
    double E = M;
    for (int i = 0; i < kKeplerMaxIterations; ++i) {
        const double previous = E;
        E = M + ecc * std::sin(E);
        // The tolerance is relative, so M = 0 can never meet it; the test for equality ends that
        // case.
        if (std::fabs(E - previous) < kKeplerTolerance * std::fabs(E) || E == previous) return E;
    }
    E = M + ecc * std::sin(M);
    for (int i = 0; i < kKeplerMaxIterations; ++i) {
        // The divisor is at least 1 - ecc, which the check at the top keeps above zero.
        const double step = (E - ecc * std::sin(E) - M) / (1.0 - ecc * std::cos(E));
        E -= step;
        if (std::fabs(step) < kKeplerTolerance * std::fabs(E) || step == 0) return E;
    }
    return kNaN;
}

// The gravitational constant (m³/s²) and Earth rotation rate (rad/s) a
// system's broadcast elements are fitted with: GPS and QZSS WGS 84's
// (IS-GPS-200, table 20-IV), Galileo GTRF's (Galileo OS SIS ICD 2.0, sec.
// 5.1.1), BeiDou CGCS2000's (BeiDou ICD B1I 3.0, sec. 5.2.4.10). The
// gravitational constant's 1.5e-7 relative difference is 2 m along track two
// hours from the reference time; the rotation rates', 2 m at the week's end.
void OrbitConstants(SatSystem s, double& gm, double& omegaE) {
    gm = kGM, omegaE = kOmegaE;
    if (s == SatSystem::Galileo) gm = gnss::kGalileoGM;
    if (s == SatSystem::Beidou) gm = gnss::kBeidouGM, omegaE = gnss::kBeidouEarthRotation;
}

void KeplerPosition(const EphemData& e, SatPosition& r, double t) {
    const double tt = WeekCrossover(e.toc, t);
    // Two hours and 5 s either side of toe; the negated form also turns away a NaN time.
    if (!(std::fabs(tt - e.toe) <= 7205.0)) {
        SetPositionNaN(r);
        return;
    }
    double gm = kGM, omegaE = kOmegaE;
    OrbitConstants(SatSystemOf(e.SatCode), gm, omegaE);
    const double A = e.roota * e.roota;
    const double tk = tt - e.toe;
    const double n = std::sqrt(gm / (A * A * A)) + e.deltan;
    const double M = e.mo + n * tk;
    const double E = (e.roota > 0) ? SolveKepler(M, e.ecc) : kNaN;
    if (std::isnan(E)) {
        SetPositionNaN(r);
        r.Vx = r.Vy = r.Vz = kNaN;
        return;
    }
    const double sinE = std::sin(E), cosE = std::cos(E);
    const double oneMinusECosE = 1.0 - e.ecc * cosE;
    const double Edot = n / oneMinusECosE;
    const double sq = std::sqrt(1.0 - e.ecc * e.ecc);
    // Both arguments lack the common divisor 1 - e cos E, which is positive, so atan2 still finds
    // the right quadrant.
    const double nu = std::atan2(sq * sinE, cosE - e.ecc);
    const double phi = nu + e.omega;
    const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
    const double du = e.cus * s2 + e.cuc * c2;
    const double dr = e.crs * s2 + e.crc * c2;
    const double di = e.cis * s2 + e.cic * c2;
    const double u = phi + du;
    const double rr = A * oneMinusECosE + dr;
    const double i = e.io + e.idot * tk + di;
    // The true-anomaly rate in the form that stays finite at perigee; equal to
    // (1 + e cos v) Edot sin E / ((1 - e cos E) sin v).
    const double nuDot = Edot * sq / oneMinusECosE;
    const double s2u = std::sin(2 * u), c2u = std::cos(2 * u);
    // The harmonics run on twice the angle, so their rates carry the factor 2 nuDot.
    const double uDot = nuDot + 2 * nuDot * (e.cus * c2u - e.cuc * s2u);
    const double rDot = A * e.ecc * n * sinE / oneMinusECosE + 2 * nuDot * (e.crs * c2u - e.crc * s2u);
    const double iDot = e.idot + 2 * nuDot * (e.cis * c2u - e.cic * s2u);
    const double cu = std::cos(u), su = std::sin(u);
    const double xp = rr * cu, yp = rr * su;
    const double xpDot = rDot * cu - yp * uDot;
    const double ypDot = rDot * su + xp * uDot;
    const bool geo = IsBeidouGeo(e.Svprn);
    // For the geostationary satellites the node is kept free of the Earth's rotation during tk;
    // the block for geo below applies that rotation after the 5-degree tilt.
    const double OmegaDot = geo ? e.Omegadot : e.Omegadot - omegaE;
    const double Omega = e.Omega0 + OmegaDot * tk - omegaE * e.toe;
    const double cO = std::cos(Omega), sO = std::sin(Omega), ci = std::cos(i), si = std::sin(i);
    double X = xp * cO - yp * ci * sO;
    double Y = xp * sO + yp * ci * cO;
    double Z = yp * si;
    // a1 and a2 are the rates along the node and across it in the equator, including the node's
    // own motion; turning them by Omega gives Vx and Vy.
    const double a1 = xpDot - yp * ci * OmegaDot;
    const double a2 = ypDot * ci - yp * si * iDot + xp * OmegaDot;
    double Vx = cO * a1 - sO * a2;
    double Vy = sO * a1 + cO * a2;
    double Vz = ypDot * si + yp * ci * iDot;
    if (geo) {
        // Tilts the orbit by -5 degrees about x, then turns it about z by the Earth's rotation
        // since toe. The velocity takes the same two turns.
        const double pe = omegaE * tk;
        const double cp = std::cos(pe), sp = std::sin(pe);
        const double y5 = Y * kCosMinus5 + Z * kSinMinus5;  // y cos 5° − z sin 5°
        const double z5 = -Y * kSinMinus5 + Z * kCosMinus5;
        const double vy5 = Vy * kCosMinus5 + Vz * kSinMinus5;
        const double vz5 = -Vy * kSinMinus5 + Vz * kCosMinus5;
        const double gx = X * cp + y5 * sp;
        const double gy = -X * sp + y5 * cp;
        const double vxr = Vx * cp + vy5 * sp;
        const double vyr = -Vx * sp + vy5 * cp;
        // The turn itself depends on time, so its derivative adds omegaE times the rotated
        // coordinates.
        Vx = vxr + omegaE * gy;
        Vy = vyr - omegaE * gx;
        Vz = vz5;
        X = gx;
        Y = gy;
        Z = z5;
    }
    r.X = X;
    r.Y = Y;
    r.Z = Z;
    r.Vx = Vx;
    r.Vy = Vy;
    r.Vz = Vz;
    // F = -2 sqrt(mu) / c² (IS-GPS-200, 20.3.3.3.3.1), with the system's mu.
    r.Relativity = (gm == kGM ? kRelativityF : -2 * std::sqrt(gm) / (kSpeedOfLight * kSpeedOfLight)) * e.ecc * e.roota * sinE;
    // Clock does not contain the relativistic term, which stays apart in Relativity.
    r.Clock = EphemClockCorrection(e, t);
}

struct GlonassState {
    double r[3];
    double v[3];
};

// Acceleration in axes that do not rotate, hence without Coriolis terms: the central attraction,
// the Earth's oblateness, and the record's acceleration a, held constant over the integration. The
// oblateness acts on z with 3 - q where x and y have 1 - q.
GlonassState GlonassDerivative(const GlonassState& s, const double (&a)[3]) {
    const double x = s.r[0], y = s.r[1], z = s.r[2];
    const double rho2 = x * x + y * y + z * z;
    const double rho = std::sqrt(rho2);
    const double m = kGlonassGM / (rho2 * rho);
    const double q = 5 * z * z / rho2;
    const double k = kGlonassJ2Term * m / rho2;
    GlonassState d;
    d.r[0] = s.v[0];
    d.r[1] = s.v[1];
    d.r[2] = s.v[2];
    d.v[0] = -m * x - k * x * (1 - q) + a[0];
    d.v[1] = -m * y - k * y * (1 - q) + a[1];
    d.v[2] = -m * z - k * z * (3 - q) + a[2];
    return d;
}

GlonassState Advance(const GlonassState& s, const GlonassState& d, double h) {
    GlonassState out;
    for (int i = 0; i < 3; ++i) {
        out.r[i] = s.r[i] + h * d.r[i];
        out.v[i] = s.v[i] + h * d.v[i];
    }
    return out;
}

// Integrates the record's state from toc to t by fourth-order Runge-Kutta. Beyond 30 minutes only
// the position becomes NaN; the other results are not touched.
void GlonassPosition(const EphemData& e, SatPosition& res, double t) {
    const double tt = WeekCrossover(e.toc, t - e.LeapSec);
    const double dt = tt - e.toc;
    if (!(std::fabs(dt) <= 1800.0)) {
        res.X = res.Y = res.Z = kNaN;
        return;
    }
    const double w = kGlonassOmegaE;
    GlonassState s;
    for (int i = 0; i < 3; ++i) s.r[i] = 1000.0 * e.pos[i];
    // Kilometres become metres, and adding the Earth's rotation gives the velocity in non-rotating
    // axes that coincide with the Earth-fixed ones at toc.
    s.v[0] = 1000.0 * (e.vel[0] - w * e.pos[1]);
    s.v[1] = 1000.0 * (e.vel[1] + w * e.pos[0]);
    s.v[2] = 1000.0 * e.vel[2];
    const double a[3] = {1000.0 * e.acc[0], 1000.0 * e.acc[1], 1000.0 * e.acc[2]};
    const int N = GlonassStepCount(dt);
    // h has the sign of dt, so the same loop integrates backwards to times before toc.
    const double h = dt / N;
    for (int step = 0; step < N; ++step) {
        const GlonassState k1 = GlonassDerivative(s, a);
        const GlonassState k2 = GlonassDerivative(Advance(s, k1, h / 2), a);
        const GlonassState k3 = GlonassDerivative(Advance(s, k2, h / 2), a);
        const GlonassState k4 = GlonassDerivative(Advance(s, k3, h), a);
        for (int i = 0; i < 3; ++i) {
            s.r[i] += h / 6 * (k1.r[i] + 2 * k2.r[i] + 2 * k3.r[i] + k4.r[i]);
            s.v[i] += h / 6 * (k1.v[i] + 2 * k2.v[i] + 2 * k3.v[i] + k4.v[i]);
        }
    }
    // The Earth has turned by this angle since toc; the rotation brings the result back to
    // Earth-fixed axes at t.
    const double angle = w * dt;
    const double c = std::cos(angle), sn = std::sin(angle);
    res.X = s.r[0] * c + s.r[1] * sn;
    res.Y = -s.r[0] * sn + s.r[1] * c;
    res.Z = s.r[2];
    // Takes the Earth's rotation out of the velocity again, the reverse of the step before the
    // integration.
    const double wx = s.v[0] + w * s.r[1];
    const double wy = s.v[1] - w * s.r[0];
    res.Vx = wx * c + wy * sn;
    res.Vy = wy * c - wx * sn;
    res.Vz = s.v[2];
    // Earth-fixed velocity serves here, since the rotation's share is perpendicular to the
    // position and drops out of the product.
    res.Relativity = -2 * (res.X * res.Vx + res.Y * res.Vy + res.Z * res.Vz) / (kSpeedOfLight * kSpeedOfLight);
    // Takes t, not tt: EphemClockCorrection subtracts the leap seconds itself.
    res.Clock = EphemClockCorrection(e, t);
}

}  // namespace

void ClearEphemData(EphemData& e) { e = EphemData{}; }

// Shifts t by at most one week to within half a week of the reference: t = 100 against 604000
// becomes 604900, 900 s later.
double WeekCrossover(double reference, double t) {
    const double d = t - reference;
    if (d > kHalfWeek) return t - kWeekSeconds;
    if (d < -kHalfWeek) return t + kWeekSeconds;
    return t;
}

// t is GPS time; for GLONASS it is moved to the record's time scale by LeapSec. The polynomial in
// the time since toc gives seconds.
double EphemClockCorrection(const EphemData& e, double t) {
    if (e.SatCode == 2) t -= e.LeapSec;
    const double dt = WeekCrossover(e.toc, t) - e.toc;
    return (e.af2 * dt + e.af1) * dt + e.af0;
}

// Rounds to steps near 225 s: 900 s gives 4, 300 s gives 1. At least one step, because the caller
// divides dt by the count.
int GlonassStepCount(double dt) {
    const int n = static_cast<int>(std::fabs(dt) / 225.0 + 0.5);
    return n < 1 ? 1 : n;
}

// A system that is neither Keplerian nor GLONASS leaves result unchanged.
void EphemSatPosition(const EphemData& e, SatPosition& result, double t) {
    if (IsKeplerian(e.SatCode))
        KeplerPosition(e, result, t);
    else if (e.SatCode == 2)
        GlonassPosition(e, result, t);
}

}  // namespace gnss::models
