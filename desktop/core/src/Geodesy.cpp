#include "core/Geodesy.h"

#include <cmath>

namespace qvx {

GeodeticRadians EcefToGeodetic(long double a, long double b, long double X, long double Y, long double Z) {
    constexpr long double kHalfPi = 1.570796326794896619231321691639751442L;
    const long double p = std::sqrt(X * X + Y * Y);
    if (p < 1e-12L) {
        // On the axis the reduced latitude below would be exactly +-90
        // degrees and the height's p / cos(latitude) undefined.
        if (Z > 0) return {kHalfPi, 0, Z - b};
        if (Z < 0) return {-kHalfPi, 0, -Z - b};
        return {0, 0, -b};
    }
    const long double e2 = (a * a - b * b) / (a * a);
    const long double ep2 = (a * a - b * b) / (b * b);
    // sin and cos of the reduced latitude u = atan2(Z a, p b) and of the
    // latitude come from their tangents' parts: no trigonometric calls but
    // the two atan2 of the angles themselves.
    const long double ru = std::sqrt(Z * a * Z * a + p * b * p * b);
    const long double su = Z * a / ru, cu = p * b / ru;
    const long double num = Z + ep2 * b * su * su * su;
    const long double den = p - e2 * a * cu * cu * cu;
    const long double phi = std::atan2(num, den);
    const long double rphi = std::sqrt(num * num + den * den);
    // atan2(Y, 0) may come out a rounding away from +-90 degrees.
    const long double lam = X == 0 ? (Y >= 0 ? kHalfPi : -kHalfPi) : std::atan2(Y, X);
    const long double sphi = num / rphi, cphi = den / rphi;
    return {phi, lam, p / cphi - a / std::sqrt(1 - e2 * sphi * sphi)};
}

}  // namespace qvx
