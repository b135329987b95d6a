#include "CSTransTransverseMercator.h"

#include <cmath>
#include <numbers>

namespace SpacialReferencing {

namespace {
constexpr double kToDeg = 180 / 3.141592653589793;
constexpr double kToRad = 3.141592653589793 / 180;

// remainder(x, 2 pi): within +-pi that is x itself (the quotient rounds to 0,
// at +-pi too, half to even), which skips the costly call for nearly every angle.
double wrapAngle(double x) { return std::fabs(x) <= std::numbers::pi ? x : std::remainder(x, 2 * std::numbers::pi); }

// Series of sin(2kB) (geodetic <-> conformal latitude) at one angle. The
// sum starts from the last coefficient itself: a step from zeros would give
// it exactly (both series end in n^6 times a positive constant, never -0), one
// dependent multiply and two adds later.
// The inverse passes sin and cos of 2 angle it already holds.
[[gnu::always_inline]] inline double sumLatitudeSeries(const double* c, int n, double angle, double s2, double c2) {
    const double twoCos = 2 * c2;
    double h = c[n - 1], h1 = h, h2 = 0;
    for (int k = n - 2; k >= 0; --k) {
        h = -h2 + twoCos * h1 + c[k];
        h2 = h1;
        h1 = h;
    }
    return angle + h * s2;
}

[[gnu::always_inline]] inline double sumLatitudeSeries(const double* c, int n, double angle) {
    return sumLatitudeSeries(c, n, angle, std::sin(2 * angle), std::cos(2 * angle));
}

// Complex Clenshaw sum of c_k sin(2k(u + iv)) given sin, cos of 2u and
// sinh, cosh of 2v; the real and imaginary parts are added to u and v.
[[gnu::always_inline]] inline void sumComplexSeries(const double* c, int n, double s2u, double c2u, double sh2v, double ch2v,
                                                    double& du, double& dv) {
    const double r = 2 * c2u * ch2v, i = -2 * s2u * sh2v;
    double hr = 0, hi = 0, hr1 = 0, hi1 = 0;
    for (int k = n - 1; k >= 0; --k) {
        const double hr2 = hr1, hi2 = hi1;
        hr1 = hr;
        hi1 = hi;
        hr = -hr2 + r * hr1 - i * hi1 + c[k];
        hi = -hi2 + i * hr1 + r * hi1;
    }
    const double sr = s2u * ch2v, si = c2u * sh2v;
    du = sr * hr - si * hi;
    dv = sr * hi + si * hr;
}

// The rounding error of s = a + b (Knuth's two-sum): a + b = s + error exactly.
double sumError(double a, double b, double s) {
    const double bb = s - a;
    return (a - (s - bb)) + (b - bb);
}

// Beyond this conformal easting (about 3900 km on the earth) the series loses
// its accuracy and GeographicLib's model answers.
constexpr double kSeriesLimit = 2.623395162778;

}  // namespace

TmModel::TmModel(double a, double f, double k0, double lat0, bool& valid) {
    try {
        model = std::make_shared<const GeographicLib::TransverseMercator>(a, f, k0);
        const double n = f / (2 - f), n2 = n * n;
        double np = n;
        conformalToGeod_[0] =
            np * (2 + np * (-2 / 3.0 + np * (-2 + np * (116 / 45.0 + np * (26 / 45.0 + np * (-2854 / 675.0))))));
        geodToConformal_[0] =
            np * (-2 + np * (2 / 3.0 + np * (4 / 3.0 + np * (-82 / 45.0 + np * (32 / 45.0 + np * (4642 / 4725.0))))));
        np *= n;
        conformalToGeod_[1] = np * (7 / 3.0 + n * (-8 / 5.0 + n * (-227 / 45.0 + n * (2704 / 315.0 + n * (2323 / 945.0)))));
        geodToConformal_[1] = np * (5 / 3.0 + n * (-16 / 15.0 + n * (-13 / 9.0 + n * (904 / 315.0 + n * (-1522 / 945.0)))));
        np *= n;
        conformalToGeod_[2] = np * (56 / 15.0 + n * (-136 / 35.0 + n * (-1262 / 105.0 + n * (73814 / 2835.0))));
        geodToConformal_[2] = np * (-26 / 15.0 + n * (34 / 21.0 + n * (8 / 5.0 + n * (-12686 / 2835.0))));
        np *= n;
        conformalToGeod_[3] = np * (4279 / 630.0 + n * (-332 / 35.0 + n * (-399572 / 14175.0)));
        geodToConformal_[3] = np * (1237 / 630.0 + n * (-12 / 5.0 + n * (-24832 / 14175.0)));
        np *= n;
        conformalToGeod_[4] = np * (4174 / 315.0 + n * (-144838 / 6237.0));
        geodToConformal_[4] = np * (-734 / 315.0 + n * (109598 / 31185.0));
        np *= n;
        conformalToGeod_[5] = np * (601676 / 22275.0);
        geodToConformal_[5] = np * (444337 / 155925.0);

        qn_ = k0 / (1 + n) * (1 + n2 * (1 / 4.0 + n2 * (1 / 64.0 + n2 / 256.0)));
        fromTm_[0] = n * (-0.5 + n * (2 / 3.0 + n * (-37 / 96.0 + n * (1 / 360.0 + n * (81 / 512.0 + n * (-96199 / 604800.0))))));
        toTm_[0] = n * (0.5 + n * (-2 / 3.0 + n * (5 / 16.0 + n * (41 / 180.0 + n * (-127 / 288.0 + n * (7891 / 37800.0))))));
        np = n2;
        fromTm_[1] = np * (-1 / 48.0 + n * (-1 / 15.0 + n * (437 / 1440.0 + n * (-46 / 105.0 + n * (1118711 / 3870720.0)))));
        toTm_[1] = np * (13 / 48.0 + n * (-3 / 5.0 + n * (557 / 1440.0 + n * (281 / 630.0 + n * (-1983433 / 1935360.0)))));
        np *= n;
        fromTm_[2] = np * (-17 / 480.0 + n * (37 / 840.0 + n * (209 / 4480.0 + n * (-5569 / 90720.0))));
        toTm_[2] = np * (61 / 240.0 + n * (-103 / 140.0 + n * (15061 / 26880.0 + n * (167603 / 181440.0))));
        np *= n;
        fromTm_[3] = np * (-4397 / 161280.0 + n * (11 / 504.0 + n * (830251 / 7257600.0)));
        toTm_[3] = np * (49561 / 161280.0 + n * (-179 / 168.0 + n * (6601661 / 7257600.0)));
        np *= n;
        fromTm_[4] = np * (-4583 / 161280.0 + n * (108847 / 3991680.0));
        toTm_[4] = np * (34729 / 80640.0 + n * (-3418889 / 1995840.0));
        np *= n;
        fromTm_[5] = np * (-20648693 / 638668800.0);
        toTm_[5] = np * (212378941 / 319334400.0);
        qn_ *= a;

        double x = 0;
        if (lat0 != 0) model->Forward(0, lat0 * kToDeg, 0, x, y0);
    } catch (...) {
        valid = false;
        model = nullptr;
        y0 = 0;
    }
}

void TmModel::forward(double lonC, double lat, double lon, double& x, double& y) const {
    const double lam = wrapAngle(lon - lonC);
    if (std::fabs(lat) < std::numbers::pi / 2 && std::fabs(lam) < std::numbers::pi / 2) {
        // Conformal latitude, then the transverse spherical Mercator.
        const double chi = sumLatitudeSeries(geodToConformal_, kOrder, lat);
        const double sChi = std::sin(chi), cChi = std::cos(chi);
        const double sLam = std::sin(lam), cLam = std::cos(lam);
        const double cc = cChi * cLam;
        double u = std::atan2(sChi, cc);
        const double inv = 1 / std::hypot(sChi, cc);
        const double tanV = sLam * cChi * inv;
        double v = std::asinh(tanV);
        if (std::fabs(v) <= kSeriesLimit) {
            // sin, cos of 2u and sinh, cosh of 2v from those of u and v.
            const double twoInv = 2 * inv, twoInv2 = twoInv * inv;
            const double t = cc * twoInv2;
            double du, dv;
            sumComplexSeries(toTm_, kOrder, sChi * t, cc * t - 1, tanV * twoInv, twoInv2 - 1, du, dv);
            u += du;
            v += dv;
            x = qn_ * v;
            y = qn_ * u;
            return;
        }
    }
    model->Forward(lonC * kToDeg, lat * kToDeg, lon * kToDeg, x, y);
}

void TmModel::reverse(double lonC, double x, double y, double& lat, double& lon) const {
    double u = y / qn_, v = x / qn_;
    if (std::fabs(v) <= kSeriesLimit && std::fabs(u) <= std::numbers::pi) {
        const double e2v = std::exp(2 * v), half = 0.5 / e2v;
        double du, dv;
        sumComplexSeries(fromTm_, kOrder, std::sin(2 * u), std::cos(2 * u), 0.5 * e2v - half, 0.5 * e2v + half, du, dv);
        const double uS = u + du, uErr = sumError(u, du, uS);
        v += dv;
        const double sU = std::sin(uS), cU = std::cos(uS), shV = std::sinh(v);
        const double lam = std::atan2(shV, cU);
        // The latitude takes the rounding error of u + du into sin u and cos u
        // (to first order, which is all of it); the longitude keeps the rounded
        // u's, with which it is more often correctly rounded. The conformal latitude chi has
        // tan chi = sin u / r, r = hypot(sinh v, cos u), and sin^2 u + r^2 =
        // cosh^2 v: sin 2chi and cos 2chi follow by one division, and the
        // series need not wait on the arctangent.
        const double sUe = sU + cU * uErr, cUe = cU - sU * uErr;
        const double r = std::hypot(shV, cUe), t = 2 * r / (shV * shV + 1);
        const double chi = std::atan2(sUe, r);
        lat = sumLatitudeSeries(conformalToGeod_, kOrder, chi, sUe * t, r * t - 1);
        lon = wrapAngle(lonC + lam);
        return;
    }
    double la, lo;
    model->Reverse(lonC * kToDeg, x, y, la, lo);
    lat = la * kToRad;
    lon = lo * kToRad;
}

// ---------------------------------------------------------------- plain

bool CSTransTransverseMercator::project(double lat, double lon, double& north, double& east) const {
    double x, y;
    model_.forward(lon0_, lat, lon, x, y);
    north = y + (fn_ - model_.y0);
    east = x + fe_;
    return true;
}

bool CSTransTransverseMercator::unproject(double north, double east, double& lat, double& lon) const {
    model_.reverse(lon0_, east - fe_, north - (fn_ - model_.y0), lat, lon);
    return true;
}

// ---------------------------------------------------------------- south-orientated

bool CSTransTransverseMercatorSouthOrientated::project(double lat, double lon, double& south, double& west) const {
    double x, y;
    model_.forward(lon0_, lat, lon, x, y);
    west = fe_ - x;
    south = fn_ - (y - model_.y0);
    return true;
}

bool CSTransTransverseMercatorSouthOrientated::unproject(double south, double west, double& lat, double& lon) const {
    model_.reverse(lon0_, fe_ - west, fn_ - south + model_.y0, lat, lon);
    return true;
}

// ---------------------------------------------------------------- multi-zone

CSTransTransverseMercatorMultiZonal::CSTransTransverseMercatorMultiZonal(double lat0, double lonInit, double lonStep, double k0,
                                                                         double falseEastingInit, double falseEastingStep,
                                                                         double falseNorthing, double a, double f,
                                                                         double primeMeridian)
    : lat0_(lat0),
      lonInit_(lonInit),
      lonStep_(lonStep),
      k0_(k0),
      feInit_(falseEastingInit),
      feStep_(falseEastingStep),
      fn_(falseNorthing),
      a_(a),
      f_(f),
      pm_(primeMeridian),
      model_(a, f, k0, lat0, valid) {
    if (valid) northingOffset_ = fn_ - model_.y0;
}

namespace {
// The zone rule truncates toward zero, so the zone west of the first one is
// zone 0 as well; stored coordinates depend on it. A zero step, or a zone
// number beyond any sensible range, means a single zone.
long zoneNumber(double offset, double step) {
    if (step == 0) return 0;
    const double n = offset / step + 0.5;
    if (!(std::fabs(n) < 1e6)) return 0;
    return static_cast<long>(n);
}
}  // namespace

long CSTransTransverseMercatorMultiZonal::zoneOfLongitude(double lon) const { return zoneNumber(lon - lonInit_, lonStep_); }

long CSTransTransverseMercatorMultiZonal::zoneOfEasting(double east) const { return zoneNumber(east - feInit_, feStep_); }

bool CSTransTransverseMercatorMultiZonal::project(double lat, double lon, double& north, double& east) const {
    const long n = zoneOfLongitude(lon);
    const double lonC = lonInit_ + static_cast<double>(n) * lonStep_;
    const double feN = feInit_ + static_cast<double>(n) * feStep_;
    double x, y;
    model_.forward(lonC, lat, lon, x, y);
    north = y + northingOffset_;
    east = x + feN;
    return true;
}

bool CSTransTransverseMercatorMultiZonal::unproject(double north, double east, double& lat, double& lon) const {
    const long n = zoneOfEasting(east);
    const double lonC = lonInit_ + static_cast<double>(n) * lonStep_;
    const double feN = feInit_ + static_cast<double>(n) * feStep_;
    model_.reverse(lonC, east - feN, north - northingOffset_, lat, lon);
    return true;
}

}  // namespace SpacialReferencing
