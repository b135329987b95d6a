/*
 * Computes the Cassini-Soldner projection and its hyperbolic variant from one shared series.
 * CassiniSeries holds the ellipsoid terms and the meridian arc; its forward gives northing and
 * easting relative to the origin, and its inverse starts from an arc length counted from the
 * equator. The projection classes add the false origin, and the hyperbolic one also a cubic term
 * in the northing. Both inverses take the series result as a first estimate and refine it against
 * their own project, so a change to project carries over to unproject.
 */
#include "CSTransCassiniSoldner.h"

namespace SpacialReferencing {

using namespace projmath;

CassiniSeries::CassiniSeries(double lat0_, double lon0_, double fe_, double fn_, double a_, double f_)
    : lat0(lat0_), lon0(lon0_), fe(fe_), fn(fn_), a(a_), f(f_) {
    e2 = eccentricitySquared(f);
    const double r = std::sqrt(1 - e2);
    e1 = (1 - r) / (1 + r);
    const double e4 = e2 * e2, e6 = e4 * e2;
    c0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
    c2 = 3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024;
    c4 = 15 * e4 / 256 + 45 * e6 / 1024;
    c6 = 35 * e6 / 3072;
    // Has to come last, since arc() uses a and all the coefficients set above.
    m0 = arc(lat0);
}

double CassiniSeries::arc(double phi) const {
    return a * (c0 * phi - c2 * std::sin(2 * phi) + c4 * std::sin(4 * phi) - c6 * std::sin(6 * phi));
}

void CassiniSeries::forward(double lat, double lon, bool guarded, double& X, double& dE, double& rho, double& nu) const {
    const double s = std::sin(lat), c = std::cos(lat);
    const double w = 1 - e2 * s * s;
    nu = a / std::sqrt(w);
    rho = nu * (1 - e2) / w;
    const double A = normalizeAngle(lon - lon0) * c;
    // Within about a metre of a pole on an Earth-sized ellipsoid the tangent grows without useful
    // limit; taking 0 instead drops the terms that contain it and keeps the result finite.
    const double tanPhi = (guarded && !(c > 1.57e-7)) ? 0 : std::tan(lat);
    const double T = tanPhi * tanPhi;
    const double C = e2 * c * c / (1 - e2);
    const double A2 = A * A;
    X = arc(lat) - m0 + nu * tanPhi * (A2 / 2 + (5 - T + 6 * C) * A2 * A2 / 24);
    dE = nu * (A - T * A2 * A / 6 - (8 - T + 8 * C) * T * A2 * A2 * A / 120);
}

// M1 must already be free of the false northing and include the origin's arc m0, while east is the
// full grid easting, from which fe is taken off here.
void CassiniSeries::inverseFromArc(double M1, double east, bool guarded, double& lat, double& lon) const {
    // Scaled so that a quarter meridian gives exactly a right angle; the sine series below turns
    // this into the latitude on the central meridian with the same arc length.
    const double mu = M1 / (a * c0);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    const double phi1 = mu + (3 * e1 / 2 - 27 * e1_3 / 32) * std::sin(2 * mu) +
                        (21 * e1_2 / 16 - 55 * e1_4 / 32) * std::sin(4 * mu) + (151 * e1_3 / 96) * std::sin(6 * mu) +
                        (1097 * e1_4 / 512) * std::sin(8 * mu);
    const double s = std::sin(phi1), c = std::cos(phi1);
    const double w = 1 - e2 * s * s;
    const double nu1 = a / std::sqrt(w);
    const double rho1 = nu1 * (1 - e2) / w;
    const bool atPole = guarded && !(c > 1.57e-7);
    const double tanPhi = atPole ? 0 : std::tan(phi1);
    const double T1 = tanPhi * tanPhi;
    const double D = (east - fe) / nu1;
    const double D2 = D * D;
    lat = phi1 - (nu1 * tanPhi / rho1) * (D2 / 2 - (1 + 3 * T1) * D2 * D2 / 24);
    // The division by the cosine has no usable value at a pole, so a guarded call returns
    // longitude 0 there.
    lon = atPole ? 0 : lon0 + (D - T1 * D2 * D / 3 + (1 + 3 * T1) * T1 * D2 * D2 * D / 15) / c;
}

namespace {
// The inverse series leaves 2.5 cm at 3.7 degrees from the meridian; two
// Newton steps on the forward close it to the forward's own rounding. They
// stop short of the poles, where the series guard tan phi.
template <class Projection>
void refineNearMeridian(const Projection& projection, double north, double east, double& lat, double& lon) {
    // About 6 m from the pole and thus wider than the series' own guard, so no refinement starts
    // where the tangent has been replaced by 0.
    constexpr double kPoleGuard = projmath::kHalfPi - 1e-6;
    if (std::fabs(lat) < kPoleGuard)
        projmath::refineInverse([&projection](double p, double l, double& n, double& e) { projection.project(p, l, n, e); },
                                north, east, 2, lat, lon);
}
}  // namespace

bool CSTransCassiniSoldner::project(double lat, double lon, double& north, double& east) const {
    double X, dE, rho, nu;
    core_.forward(lat, lon, true, X, dE, rho, nu);
    north = core_.fn + X;
    east = core_.fe + dE;
    return true;
}

bool CSTransCassiniSoldner::unproject(double north, double east, double& lat, double& lon) const {
    core_.inverseFromArc(core_.m0 + (north - core_.fn), east, true, lat, lon);
    refineNearMeridian(*this, north, east, lat, lon);
    return true;
}

bool CSTransHyperbolicCassiniSoldner::project(double lat, double lon, double& north, double& east) const {
    double X, dE, rho, nu;
    core_.forward(lat, lon, false, X, dE, rho, nu);
    // The cubic term uses the radii at the point's own latitude: 100 km north of the origin, on an
    // Earth-sized ellipsoid, it takes off about 4.1 m.
    north = core_.fn + X - X * X * X / (6 * rho * nu);
    east = core_.fe + dE;
    return true;
}

bool CSTransHyperbolicCassiniSoldner::unproject(double north, double east, double& lat, double& lon) const {
    const double dN = north - core_.fn;
    // The published first estimate divides by 315320, a meridian radius in
    // chains: in any other unit (links on Vanua Levu, metres) it lands far from
    // the point and leaves centimetres in the inverse. The meridian radius of
    // the origin in the grid's own unit gives the estimate it stands for.
    const double s0 = std::sin(core_.lat0);
    const double rho0 = core_.a * (1 - core_.e2) / std::pow(1 - core_.e2 * s0 * s0, 1.5);
    const double phi1p = core_.lat0 + dN / rho0;
    const double s = std::sin(phi1p);
    const double w = 1 - core_.e2 * s * s;
    const double nu = core_.a / std::sqrt(w);
    const double rho = nu * (1 - core_.e2) / w;
    // The cubic term depends on the unreduced northing, which is not known here. qp estimates it
    // from the reduced one, and q repeats the calculation with that estimate added back.
    const double qp = dN * dN * dN / (6 * rho * nu);
    const double q = std::pow(dN + qp, 3) / (6 * rho * nu);
    core_.inverseFromArc(core_.m0 + dN + q, east, false, lat, lon);
    refineNearMeridian(*this, north, east, lat, lon);
    return true;
}

}  // namespace SpacialReferencing
