// The one-pass Bowring conversions against GeographicLib's exact geocentric
// conversion over the whole Earth, from the deepest sea floor to 100 km up:
// the formula's own error grows with height to 0.13 mm at 100 km.
#include "core/GeoRoutines.h"
#include "gnss/NumericRoutines.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace qvx {
namespace {

// The largest position error of both conversions over a latitude-longitude
// grid at height h: the point found, put back into XYZ exactly, against the start.
double WorstError(double h) {
    const auto& earth = GeographicLib::Geocentric::WGS84();
    double worst = 0;
    for (double lat = -89.95; lat <= 90; lat += 0.35)
        for (double lon = -179.5; lon < 180; lon += 37.3) {
            double x, y, z, la, lo, hh, gx, gy, gz;
            earth.Forward(lat, lon, h, x, y, z);
            XYZToBLH(x, y, z, nullptr, la, lo, hh);
            earth.Forward(la, lo, hh, gx, gy, gz);
            worst = std::max(worst, std::hypot(gx - x, gy - y, gz - z));
            XyzToBlhDeg(6378137.0, 6356752.314245179, {x, y, z}, la, lo, hh);
            earth.Forward(la, lo, hh, gx, gy, gz);
            worst = std::max(worst, std::hypot(gx - x, gy - y, gz - z));
        }
    return worst;
}

TEST(GeodeticSweep, BowringAgainstTheExactConversion) {
    struct Band {
        double h, limit;
    };
    const Band bands[] = {{-11000, 5e-6}, {0, 1e-6}, {1000, 1e-6}, {10000, 5e-6}, {50000, 4e-5}, {100000, 1.4e-4}};
    for (const auto& b : bands) EXPECT_LT(WorstError(b.h), b.limit) << "height " << b.h;
}

}  // namespace
}  // namespace qvx
