// The desktop's ECEF to geodetic conversions against GeographicLib's exact
// geocentric conversion over the whole Earth, from the deepest sea floor to
// the geostationary orbit and beyond: nanometres wherever the point is (the
// one-pass formula they replaced was 0.13 mm off at 100 km and 0.3 m at
// 36,000 km).
#include "core/GeoRoutines.h"
#include "gnss/ModelNumerics.h"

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

TEST(GeodeticSweep, AgainstTheExactConversion) {
    struct Band {
        double h, limit;  // metres
    };
    // The limits are the rounding of degrees in double (2.5e-16 rad, a
    // nanometre at the surface, 25 nm at 100,000 km).
    const Band bands[] = {{-11000, 1e-8}, {0, 1e-8},      {1000, 1e-8},  {10000, 1e-8},
                          {100000, 1e-8}, {2.02e7, 5e-8}, {3.6e7, 1e-7}, {1e8, 2e-7}};
    for (const auto& b : bands) EXPECT_LT(WorstError(b.h), b.limit) << "height " << b.h;
}

}  // namespace
}  // namespace qvx
