/*
 * Converts latitude and longitude to northing and easting and back, for oblique Mercator grids and
 * for the Swiss grid. The oblique Mercator classes only feed a shared core, whose two set-up
 * methods reduce either an azimuth or two points to the same constants, so one project and
 * unproject pair serves them all. Set-up has to finish before either runs, and within it the
 * common constants come first, then lon0, then the centre offset. The Swiss class keeps its own
 * constants: it maps the ellipsoid to a sphere, turns the sphere and applies a Mercator there.
 */
#include "CSTransHotineObliqueMercator.h"

namespace SpacialReferencing {

using namespace projmath;

// ---------------------------------------------------------------- oblique Mercator core

double ObliqueMercatorCore::tFunction(double phi) const { return conformalT(e, phi, std::sin(phi)); }

// Growth of a length lifted from the ellipsoid to height h, with nu the prime vertical radius: h =
// 638 m over nu = 6380 km gives 1.0001, and h = 0 gives exactly 1.
double ObliqueMercatorCore::elevationScale(double phi) const {
    const double s = std::sin(phi);
    const double nu = a / std::sqrt(1 - e2 * s * s);
    return (nu + h) / nu;
}

// Both set-up methods call this first, because their longitude and angle formulas read B, D and H.
void ObliqueMercatorCore::setUpCommon(double latC_, double kc, double a_, double f, double h_) {
    a = a_;
    h = h_;
    latC = latC_;
    e2 = eccentricitySquared(f);
    e = std::sqrt(e2);
    const double sc = std::sin(latC), cc = std::cos(latC);
    B = std::sqrt(1 + e2 * cc * cc * cc * cc / (1 - e2));
    A = a * B * kc * std::sqrt(1 - e2) / (1 - e2 * sc * sc);
    // On the equator B is 1 / sqrt(1 - e2), so D, F and H are all exactly 1. Setting them keeps
    // rounding out of D and avoids a sign taken from a latitude of almost zero.
    if (std::fabs(latC) < 1e-10) {
        t0 = D = F = H = 1;
    } else {
        t0 = tFunction(latC);
        // The cosine in the divisor vanishes at a pole, so D becomes 0 there; setUpFromAzimuth
        // tests for that before it divides by D.
        D = cc > 1.57e-7 ? B * std::sqrt(1 - e2) / (cc * std::sqrt(1 - e2 * sc * sc)) : 0;
        // Away from the poles D is at least 1 in theory; the test keeps rounding from putting a
        // negative number under the root.
        F = D * D > 1 ? D + std::copysign(std::sqrt(D * D - 1), latC) : D;
        H = F * std::pow(t0, B);
    }
}

// Finds uc, the distance along the initial line from the natural origin to the centre. It reads
// lon0, so it must run last. A centre on the equator or at a pole returns early, with
// parametersUsable() false and uc untouched.
void ObliqueMercatorCore::setUpCentre(double cosAlphaC, double lonForFlatCase) {
    centreUsable = std::fabs(latC) > 1e-10 && std::fabs(std::fabs(latC) - kHalfPi) > 1e-10;
    if (!centreUsable) return;
    const double root = D * D > 1 ? std::sqrt(D * D - 1) : 0;
    // A line running due east or west has a cosine of zero here, so uc then comes from the
    // longitude difference instead.
    if (std::fabs(cosAlphaC) > 1e-10) {
        uc = std::copysign((A / B) * std::atan(root / cosAlphaC), latC);
    } else {
        uc = A * (lonForFlatCase - lon0);
    }
}

void ObliqueMercatorCore::setUpFromAzimuth(double latC_, double lonC, double azimuth, double skew, double kc, double a_, double f,
                                           double h_, bool fromCentre_) {
    fromCentre = fromCentre_;
    setUpCommon(latC_, kc, a_, f, h_);
    const double g0 = std::fabs(D) > 1e-10 ? std::asin(clampUnit(std::sin(azimuth) / D)) : 0;
    sinG0 = std::sin(g0);
    cosG0 = std::cos(g0);
    // 1/F is D minus the root that F adds, so G is that root with the sign of latC: D = 1.25 in
    // the north gives F = 1.25 + 0.75 = 2 and G = (2 - 0.5) / 2 = 0.75.
    const double G = (F - 1 / F) / 2;
    if (D * D > 1) {
        // asin(G tan g0) with G^2 = D^2 - 1 and sin g0 = sin(azimuth)/D is
        // atan2(G sin(azimuth), D |cos(azimuth)|): exact at an azimuth of 90
        // degrees, where the argument of asin rounds to 1 - 2e-16 and costs 5 cm.
        lon0 = lonC - std::atan2(G * std::sin(azimuth), D * std::fabs(std::cos(azimuth))) / B;
    } else {
        // For a centre on the equator F is 1 and G is 0, so lon0 is simply lonC.
        lon0 = cosG0 == 0 ? 0 : lonC - std::asin(clampUnit(G * std::tan(g0))) / B;
    }
    cosGc = std::cos(skew);
    sinGc = std::sin(skew);
    setUpCentre(std::cos(azimuth), lonC);
}

bool ObliqueMercatorCore::setUpFromTwoPoints(double latC_, double lat1, double lon1, double lat2, double lon2, double kc,
                                             double a_, double f, double h_) {
    fromCentre = true;
    setUpCommon(latC_, kc, a_, f, h_);
    // P, a divisor below, is zero when both points share a latitude; that is the case reported as
    // false at the end.
    const double H1 = std::pow(tFunction(lat1), B), H2 = std::pow(tFunction(lat2), B);
    const double J = (H * H - H1 * H2) / (H * H + H1 * H2);
    const double P = (H2 - H1) / (H2 + H1);
    const double F1 = (H / H1 - H1 / H) / 2;
    // Brings lon2 within half a turn of lon1 so that their mean lies between them: 179 and -179
    // degrees become 179 and 181, with mean 180 instead of 0.
    if (lon1 - lon2 < -kPi) lon2 -= 2 * kPi;
    if (lon1 - lon2 > kPi) lon2 += 2 * kPi;
    lon0 = (lon1 + lon2) / 2 - std::atan(J * std::tan(B * (lon1 - lon2) / 2) / P) / B;
    const double g0 = std::fabs(F1) > 1e-10 ? std::atan(std::sin(B * normalizeAngle(lon1 - lon0)) / F1) : 0;
    sinG0 = std::sin(g0);
    cosG0 = std::cos(g0);
    // Reads sin(g0) = sin(azimuth) / D backwards. The azimuth found also serves as the rectifying
    // angle, which the other set-up takes as an argument.
    const double alphaC = std::asin(clampUnit(D * sinG0));
    cosGc = std::cos(alphaC);
    sinGc = std::sin(alphaC);
    if (std::fabs(lat1 - lat2) <= 1e-10) return false;
    setUpCentre(std::cos(alphaC), (lon1 + lon2) / 2);
    return true;
}

// Computes u along the initial line and v across it, then rotates both into north and east. On
// false, north and east are not written.
bool ObliqueMercatorCore::project(double lat, double lon, double& north, double& east) const {
    const double s = elevationScale(lat);
    const double dl = normalizeAngle(lon - lon0);
    const double V = std::sin(B * dl);
    double U, u;
    if (std::fabs(std::fabs(lat) - kHalfPi) > 1e-10) {
        const double Q = H / std::pow(tFunction(lat), B);
        const double S = (Q - 1 / Q) / 2, T = (Q + 1 / Q) / 2;
        U = (S * sinG0 - V * cosG0) / T;
        // (A/B) atan(X/C), plus A pi/B when C < 0, in the two-argument form: the
        // same values, and continuous where C = cos(B dl) passes 0 (its limit
        // there is A dl; the published A B dl jumps by kilometres).
        const double C = std::cos(B * dl), X = S * cosG0 + V * sinG0;
        u = (A / B) * std::atan2(X, C);
        // Moves the third quadrant up a full turn to match atan(X/C) + pi: X = C = -1 gives -3pi/4
        // from atan2, and 5pi/4 after the shift.
        if (C < 0 && X < 0) u += 2 * A * kPi / B;
    } else {
        // At a pole t is 0 or infinite, so the limits of U and u are used; longitude no longer
        // matters.
        U = std::copysign(sinG0, lat);
        u = A * lat / B;
    }
    // The logarithm for v diverges where U reaches 1 or -1.
    if (std::fabs(std::fabs(U) - 1) <= 1e-10) return false;
    const double v = (A / (2 * B)) * std::log((1 - U) / (1 + U));
    // uc is removed before scaling, so an elevated grid grows about its centre; in the natural
    // origin form it grows about that origin.
    const double up = s * (fromCentre ? u - uc : u);
    const double vp = s * v;
    north = up * cosGc - vp * sinGc + falseN;
    east = vp * cosGc + up * sinGc + falseE;
    return true;
}

// The elevation scale depends on the latitude being sought, so the loop starts at latC and repeats
// with each new latitude. With h = 0 the scale is 1 and one pass is enough.
bool ObliqueMercatorCore::unproject(double north, double east, double& lat, double& lon) const {
    double phi = latC;
    const double dn = north - falseN, de = east - falseE;
    const int iterations = h == 0 ? 1 : 10;
    for (int i = 0; i < iterations; ++i) {
        const double s = elevationScale(phi);
        double u = (dn * cosGc + de * sinGc) / s;
        if (fromCentre) u += uc;
        const double v = (de * cosGc - dn * sinGc) / s;
        // Undoes the logarithm of project: Q equals sqrt((1 + U) / (1 - U)) for the U computed
        // there, so S / T gives that U back.
        const double Q = std::exp(-B * v / A);
        const double S = (Q - 1 / Q) / 2, T = (Q + 1 / Q) / 2;
        const double V = std::sin(B * u / A);
        const double U = (V * cosG0 + S * sinG0) / T;
        double next;
        // This is a pole, where any longitude fits; lon0 is reported.
        if (std::fabs(std::fabs(U) - 1) <= 1e-10) {
            lon = lon0;
            next = std::copysign(kHalfPi, U);
        } else {
            // Solves Q = H / t^B for t, with Q rebuilt from the unrotated U.
            const double t = std::pow(H / std::sqrt((1 + U) / (1 - U)), 1 / B);
            int error = 0;
            next = latitudeFromT(e, t, &error);
            if (error != 0) return false;
            lon = normalizeAngle(lon0 - std::atan2(S * cosG0 - V * sinG0, std::cos(B * u / A)) / B);
        }
        const double change = std::fabs(next - phi);
        phi = next;
        if (!(change > 1e-10)) break;
    }
    lat = phi;
    return true;
}

// ---------------------------------------------------------------- the three classes

CSTransHotineObliqueMercator::CSTransHotineObliqueMercator(double latC, double lonC, double azimuth, double skew, double kc,
                                                           double falseEasting, double falseNorthing, double a, double f,
                                                           double primeMeridian, double elevation)
    : CoreProjection(primeMeridian) {
    core_.falseE = falseEasting;
    core_.falseN = falseNorthing;
    // The last argument leaves uc out, so the false offsets apply at the natural origin.
    core_.setUpFromAzimuth(latC, lonC, azimuth, skew, kc, a, f, elevation, false);
}

CSTransObliqueMercator::CSTransObliqueMercator(double latC, double lonC, double azimuth, double skew, double kc,
                                               double eastingCentre, double northingCentre, double a, double f,
                                               double primeMeridian, double elevation)
    : CoreProjection(primeMeridian) {
    core_.falseE = eastingCentre;
    core_.falseN = northingCentre;
    core_.setUpFromAzimuth(latC, lonC, azimuth, skew, kc, a, f, elevation, true);
}

CSTransObliqueMercator2Points::CSTransObliqueMercator2Points(double latC, double lat1, double lon1, double lat2, double lon2,
                                                             double kc, double eastingCentre, double northingCentre, double a,
                                                             double f, double primeMeridian, double elevation)
    : CoreProjection(primeMeridian) {
    core_.falseE = eastingCentre;
    core_.falseN = northingCentre;
    // Two points on one latitude make the object invalid; otherwise valid is left as the base set
    // it.
    if (!core_.setUpFromTwoPoints(latC, lat1, lon1, lat2, lon2, kc, a, f, elevation)) valid = false;
}

// ---------------------------------------------------------------- Swiss

CSTransSwissMapGrid::CSTransSwissMapGrid(double latC, double lonC, double northingCentre, double eastingCentre, double a,
                                         double f, double primeMeridian)
    : lat0_(latC), lon0_(lonC), n0_(northingCentre), e0_(eastingCentre), a_(a), f_(f), pm_(primeMeridian) {
    e2_ = eccentricitySquared(f);
    e_ = std::sqrt(e2_);
    const double s0 = std::sin(lat0_), c0 = std::cos(lat0_);
    // Geometric mean of the two principal radii of curvature at lat0, the radius of the sphere
    // that fits best there.
    r_ = a * std::sqrt(1 - e2_) / (1 - e2_ * s0 * s0);
    alpha_ = std::sqrt(1 + e2_ * c0 * c0 * c0 * c0 / (1 - e2_));
    const double b0 = std::asin(s0 / alpha_);
    sinB0_ = std::sin(b0);
    cosB0_ = std::cos(b0);
    // Integration constant that sends lat0 to b0 on the sphere. At the centre project therefore
    // gets b = b0 and bBar = 0, and returns exactly the centre offsets up to rounding.
    k_ = std::log(std::tan(kQuarterPi + b0 / 2)) - alpha_ * std::log(std::tan(kQuarterPi + lat0_ / 2)) +
         alpha_ * e_ * std::atanh(e_ * s0);
}

bool CSTransSwissMapGrid::project(double lat, double lon, double& north, double& east) const {
    const double S = alpha_ * (std::log(std::tan(kQuarterPi + lat / 2)) - e_ * std::atanh(e_ * std::sin(lat))) + k_;
    const double b = 2 * (std::atan(std::exp(S)) - kQuarterPi);
    const double l = alpha_ * normalizeAngle(lon - lon0_);
    const double sb = std::sin(b), cb = std::cos(b);
    // Longitude and latitude on the turned sphere, whose equator passes through the centre; atan2
    // keeps the quadrant beyond 90 degrees.
    const double lBar = std::atan2(std::sin(l) * cb, cosB0_ * cb * std::cos(l) + sinB0_ * sb);
    const double bBar = std::asin(clampUnit(cosB0_ * sb - sinB0_ * cb * std::cos(l)));
    north = n0_ + r_ * std::log(std::tan(kQuarterPi + bBar / 2));
    east = e0_ + r_ * lBar;
    return true;
}

bool CSTransSwissMapGrid::unproject(double north, double east, double& lat, double& lon) const {
    const double bBar = 2 * (std::atan(std::exp((north - n0_) / r_)) - kQuarterPi);
    const double lBar = (east - e0_) / r_;
    const double sbb = std::sin(bBar), cbb = std::cos(bBar);
    const double b = std::asin(clampUnit(cosB0_ * sbb + sinB0_ * cbb * std::cos(lBar)));
    const double l = std::atan2(std::sin(lBar) * cbb, cosB0_ * cbb * std::cos(lBar) - sinB0_ * sbb);
    lon = lon0_ + l / alpha_;
    const double Sp = (std::log(std::tan(kQuarterPi + b / 2)) - k_) / alpha_;
    // The latitude stands on both sides of the equation, but on the right only in a term of the
    // order of e squared, so repeated substitution from lat0 converges quickly.
    lat = refineLatitude(lat0_, 1e-14, kMaxProjectionIterations,
                         [&](double phi) { return 2 * std::atan(std::exp(Sp + e_ * std::atanh(e_ * std::sin(phi)))) - kHalfPi; });
    return true;
}

}  // namespace SpacialReferencing
