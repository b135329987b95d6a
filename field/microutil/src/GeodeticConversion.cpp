#include "microutil/GeodeticConversion.h"

#include <cmath>

using namespace wgs84;

bool TBLH_To_XYZ(double latitude, double longitude, double height, double& x, double& y, double& z) {
    if (std::fabs(latitude) > 1.5707963267948966 || std::fabs(height) > 100000.0) return false;
    const double s = std::sin(latitude), c = std::cos(latitude);
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    x = (n + height) * c * std::cos(longitude);
    y = (n + height) * c * std::sin(longitude);
    z = (n + height - n * kE2) * s;
    return true;
}

bool TXYZ_To_BLH(double x, double y, double z, double& latitude, double& longitude, double& height) {
    latitude = x;
    longitude = y;
    height = z;
    if (x * x + y * y + z * z > 5e13) return false;
    if (x * x + y * y < 1e-8) {
        longitude = 0.0;
        if (z == 0.0) {
            latitude = 0.0;
            height = -kA;
        } else {
            latitude = z >= 0 ? 1.5707963267948966 : -1.5707963267948966;
            height = std::fabs(z) - kA * std::sqrt(kOneMinusE2);
        }
        return true;
    }
    longitude = std::atan2(y, x);
    const double p = y * std::sin(longitude) + x * std::cos(longitude);
    const double k = kA / std::sqrt(kOneMinusE2) * kE2 / p;
    double t = z / p, next = t, entering = t;
    for (int pass = 0; pass < 13; ++pass) {
        entering = t;
        next = k * t / std::sqrt(t * t + kInvOneMinusE2) + z / p;
        if (std::fabs(next - t) <= 1e-12) break;
        t = next;
    }
    latitude = std::atan(next);
    const double c = 1.0 / (entering * entering + 1.0);
    if (c == 0.0) return false;
    height = p / std::sqrt(c) - kA / std::sqrt(1.0 - (1.0 - c) * kE2);
    return true;
}
