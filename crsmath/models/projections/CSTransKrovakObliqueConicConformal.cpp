/*
 * Maps latitude and longitude to a conformal sphere, turns the sphere to an oblique pole and
 * unrolls it onto a cone, with coordinates counted from the apex. The constructor derives the
 * constants that both directions share, so changing an input field later would leave them stale.
 * The projection class at the end only adds or removes the stored offsets around the cone.
 */
#include "CSTransKrovakObliqueConicConformal.h"

namespace SpacialReferencing {

using namespace projmath;

KrovakCone::KrovakCone(double latC_, double lon0_, double azimuth_, double latP_, double kP_, double a_, double f_)
    : latC(latC_), lon0(lon0_), azimuth(azimuth_), latP(latP_), kP(kP_), a(a_), f(f_) {
    e2 = eccentricitySquared(f);
    e = std::sqrt(e2);
    const double sc = std::sin(latC), cc = std::cos(latC);
    B = std::sqrt(1 + e2 * cc * cc * cc * cc / (1 - e2));
    // Radius of the conformal sphere: the geometric mean of the two ellipsoid radii of curvature
    // at latC.
    A = a * std::sqrt(1 - e2) / (1 - e2 * sc * sc);
    g0 = std::asin(clampUnit(sc / B));
    const double middle = std::pow((1 + e * sc) / (1 - e * sc), e * B / 2);
    // At a pole tan(pi/4 + latC/2) is infinite or zero, so the tangent factors are left out of t0.
    if (std::fabs(std::fabs(latC) - kHalfPi) <= 1e-10) {
        t0 = middle;
    } else {
        t0 = std::tan(kQuarterPi + g0 / 2) * middle / std::pow(std::tan(kQuarterPi + latC / 2), B);
    }
    n = std::sin(latP);
    // With n = 0 there is no cone: r0 keeps its initial 0 and unproject refuses to run.
    if (n != 0) r0 = kP * A / std::tan(latP);
    cosAz = std::cos(azimuth);
    sinAz = std::sin(azimuth);
    tanP = std::tan(latP / 2 + kQuarterPi);
}

bool KrovakCone::project(double lat, double lon, double& xp, double& yp) const {
    const double s = std::sin(lat);
    const double U =
        2 * std::atan(t0 * std::pow(std::tan(lat / 2 + kQuarterPi), B) / std::pow((1 + e * s) / (1 - e * s), e * B / 2)) -
        kHalfPi;
    // The minus sign makes west positive: a point west of lon0 gets positive V, D and theta, and
    // so a positive yp.
    const double V = -B * normalizeAngle(lon - lon0);
    const double sinT = cosAz * std::sin(U) + sinAz * std::cos(U) * std::cos(V);
    if (std::fabs(sinT) > 1) return false;
    const double T = std::asin(sinT);
    const double sinD = std::cos(U) * std::sin(V) / std::cos(T);
    const double D = std::fabs(sinD) > 1 ? std::copysign(kHalfPi, sinD) : std::asin(sinD);
    const double theta = n * D;
    // On the pseudo standard parallel, T = latP, the two tangent powers cancel and r is exactly
    // r0.
    const double r = r0 * std::pow(tanP, n) / std::pow(std::tan(T / 2 + kQuarterPi), n);
    xp = r * std::cos(theta);
    yp = r * std::sin(theta);
    return true;
}

bool KrovakCone::unproject(double xp, double yp, double& lat, double& lon, bool recordPrevious) const {
    if (n == 0) return false;
    // The apex has no direction, and r0 / r would divide by zero.
    if (xp == 0 && yp == 0) return false;
    const double theta = std::atan2(yp, xp);
    const double r = std::hypot(xp, yp);
    const double T = 2 * std::atan(tanP * std::pow(r0 / r, 1 / n)) - kHalfPi;
    const double D = theta / n;
    const double sinU = cosAz * std::sin(T) - sinAz * std::cos(T) * std::cos(D);
    if (std::fabs(sinU) > 1) return false;
    const double U = std::asin(sinU);
    const double sinV = std::cos(T) * std::sin(D) / std::cos(U);
    if (std::fabs(sinV) > 1) return false;
    const double V = std::asin(sinV);
    if (std::fabs(U) <= 1e-11) {
        lat = 0;
    } else {
        const double K = std::pow(std::tan(U / 2 + kQuarterPi) / t0, 1 / B);
        double phi = U;
        double recorded = phi;
        const int limit = recordPrevious ? 100 : kMaxProjectionIterations;
        for (int i = 0; i < limit; ++i) {
            recorded = phi;
            const double s = e * std::sin(phi);
            phi = 2 * std::atan(K * std::pow((1 + s) / (1 - s), e / 2)) - kHalfPi;
            // Written as a negated comparison so that a NaN also ends the loop.
            if (!(std::fabs(phi - recorded) > 1e-11)) break;
        }
        // Once converged, the recorded value and the last one differ by no more than 1e-11 rad.
        lat = recordPrevious ? recorded : phi;
    }
    // Subtracting V / B undoes the sign change made in project.
    lon = lon0 - V / B;
    return true;
}

bool CSTransKrovakObliqueConicConformal::project(double lat, double lon, double& south, double& west) const {
    double xp, yp;
    if (!core_.project(lat, lon, xp, yp)) return false;
    south = xp + n0_;
    west = yp + e0_;
    return true;
}

bool CSTransKrovakObliqueConicConformal::unproject(double south, double west, double& lat, double& lon) const {
    return core_.unproject(south - n0_, west - e0_, lat, lon, false);
}

}  // namespace SpacialReferencing
