#include "utils/Geodetic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace geodetic {

namespace {

// glibc's cube root, step for step, with the exponent split and rejoined in
// the bits rather than through frexp and ldexp calls, which took a third of
// the conversion's time; the results are the library's to the bit (checked
// on 250 million doubles). Zero, subnormals, infinities and NaN go to the
// library.
double CubeRoot(double x) {
    static constexpr double kFactor[5] = {1.0 / 1.5874010519681994748, 1.0 / 1.2599210498948731648, 1.0, 1.2599210498948731648,
                                          1.5874010519681994748};
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return std::cbrt(x);
    const int xe = biased - 1022;
    // |x| = xm 2^xe with xm in [0.5, 1).
    bits = (bits & 0x000fffffffffffffULL) | 0x3fe0000000000000ULL;
    double xm;
    std::memcpy(&xm, &bits, sizeof xm);
    const double u =
        0.354895765043919860 +
        (1.50819193781584896 +
         (-2.11499494167371287 +
          (2.44693122563534430 + (-1.83469277483613086 + (0.784932344976639262 - 0.145263899385486377 * xm) * xm) * xm) * xm) *
             xm) *
            xm;
    const double t2 = u * u * u;
    const double ym = u * (t2 + 2.0 * xm) / (2.0 * t2 + xm) * kFactor[2 + xe % 3];
    // 2^(xe / 3) is a normal double, and so is the product: the scaling is exact.
    const std::uint64_t scaleBits = static_cast<std::uint64_t>(1023 + xe / 3) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return x < 0 ? -(ym * scale) : ym * scale;
}

}  // namespace

// Notation of Vermeille (2002): p and q are the squared distances from the
// axis and from the equator in units of a (q scaled by 1 - e^2), and k the
// root of his quartic; k R / (k + e^2) is the distance from the axis of the
// foot of the normal through the point. Vermeille (2004) gives the root
// where the cubic's discriminant is negative, inside the evolute.
Geodetic Ellipsoid::EcefToGeodetic(double x, double y, double z) const {
    const double r2xy = x * x + y * y;
    if (r2xy == 0) {
        // On the axis the normal is the axis itself; the centre's nearest
        // points on the ellipsoid are the poles.
        return {z < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2, 0, std::fabs(z) - B()};
    }
    const double R = std::sqrt(r2xy);
    const double lon = std::atan2(y, x);
    const double p = r2xy / (a_ * a_);
    const double q = e2m_ * (z / a_) * (z / a_);
    const double r = (p + q - e4_) / 6;
    if (!(e4_ * q == 0 && r <= 0)) {
        const double S = e4_ * p * q / 4;
        const double r2 = r * r, r3 = r * r2;
        const double disc = S * (2 * r3 + S);
        double u = r;
        if (disc >= 0) {
            // The real cube root; the square root's sign follows S + r^3 so
            // that the sum does not cancel.
            double t3 = S + r3;
            t3 += t3 < 0 ? -std::sqrt(disc) : std::sqrt(disc);
            const double t = CubeRoot(t3);
            u += t + (t != 0 ? r2 / t : 0);
        } else {
            // Inside the evolute (r < 0): three real roots, the one of the
            // largest u is the nearest point.
            const double ang = std::atan2(std::sqrt(-disc), -(S + r3));
            u += 2 * r * std::cos(ang / 3);
        }
        const double v = std::sqrt(u * u + e4_ * q);
        // u + v, written without cancellation when u < 0.
        const double uv = u < 0 ? e4_ * q / (v - u) : u + v;
        const double w = std::max(0.0, e2_ * (uv - q) / (2 * v));
        // sqrt(uv + w^2) - w, without cancellation.
        const double k = uv / (std::sqrt(uv + w * w) + w);
        // tan(lat) = (z / k) / (R / (k + e^2)).
        const double zk = z / k, rk = R / (k + e2_);
        // The height as the distance along the normal, R cos(lat) + z sin(lat)
        // - a sqrt(1 - e^2 sin^2(lat)), in extended precision: it does not
        // change to first order with the latitude, so the rounding of k does
        // not reach it and a point taken to X, Y, Z and back keeps its height
        // to the last digit.
        const long double hyp = std::sqrt(static_cast<long double>(zk) * zk + static_cast<long double>(rk) * rk);
        const long double s = zk / hyp, c = rk / hyp;
        // The distance from the axis in extended precision too: rounded to
        // double it alone would be 0.5 nm off.
        const long double rl = std::sqrt(static_cast<long double>(x) * x + static_cast<long double>(y) * y);
        const long double h = rl * c + z * s - a_ * std::sqrt(1 - static_cast<long double>(e2_) * s * s);
        return {std::atan2(zk, rk), lon, static_cast<double>(h)};
    }
    // On the equatorial plane within a e^2 of the centre: the limit of the
    // general formulas as z -> 0, where k -> 0.
    const double zz = std::sqrt((e4_ - p) / e2m_), xx = std::sqrt(p);
    const double lat = std::atan2(zz, xx);
    return {z < 0 ? -lat : lat, lon, -a_ * e2m_ * std::sqrt(zz * zz + xx * xx) / e2_};
}

}  // namespace geodetic
