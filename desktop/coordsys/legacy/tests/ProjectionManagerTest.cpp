#include "coordsys/legacy/ProjectionManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace qvx {
namespace {

struct Case {
    double lon, lat, e, n;
};

// echo "lon lat" | cs2cs -f %.6f +proj=latlong +ellps=WGS84 +to +proj=sterea
//   +lat_0=55 +lon_0=36 +k=1 +x_0=500000 +y_0=0 +ellps=WGS84   (system 1276)
const Case k1276[] = {
    {36, 55, 500000.000000, 0.000000},
    {37.5, 56.2, 593109.912219, 134612.068172},
    {33, 52, 293869.243117, -329622.376933},
    {40, 60, 723521.247824, 563784.936537},
};
// The same with +ellps=GRS80 +lat_0=46 +lon_0=25 +k=0.99975 +x_0=500000
// +y_0=500000: the Romanian national projection.
const Case kStereo70[] = {
    {25, 46, 500000.000000, 500000.000000},
    {26.1, 45.2, 586410.437839, 411698.661335},
    {22, 47.5, 274017.697553, 671027.298639},
    {28.5, 44, 780693.141597, 283834.577627},
};

void Check(const ObliqueStereographic& os, const Case (&cases)[4]) {
    for (const Case& c : cases) {
        double n, e;
        ASSERT_TRUE(os.Forward(c.lat, c.lon, n, e));
        EXPECT_NEAR(e, c.e, 1e-3);
        EXPECT_NEAR(n, c.n, 1e-3);
        double lat, lon;
        ASSERT_TRUE(os.Inverse(n, e, lat, lon));
        EXPECT_NEAR(lat, c.lat, 1e-10 * 180 / M_PI);
        EXPECT_NEAR(lon, c.lon, 1e-10 * 180 / M_PI);
    }
}

TEST(ObliqueStereographic, MatchesPROJsSterea) {
    const double a = 6378137;
    Check(ObliqueStereographic(a, a - a / 298.257223563, 55, 36, 1, 500000, 0), k1276);
    Check(ObliqueStereographic(a, a - a / 298.257222101, 46, 25, 0.99975, 500000, 500000), kStereo70);
}

TEST(ObliqueStereographic, SystemRowAndBadInputs) {
    TQVX_CoordSys cs;
    cs.ID = 1276;
    cs.LAT0 = 55;
    cs.L0 = 36;
    cs.ScaleFactor = 1;
    cs.FalseEasting = 500000;
    TQVX_ProjectionManager pm(cs);
    double y = 56.2, x = 37.5;
    ASSERT_TRUE(pm.Forward(y, x));
    EXPECT_NEAR(x, 593109.912219, 1e-3);
    EXPECT_NEAR(y, 134612.068172, 1e-3);
    // A point on the origin's meridian projects onto the false easting.
    y = 50;
    x = 36;
    ASSERT_TRUE(pm.Forward(y, x));
    EXPECT_NEAR(x, 500000, 1e-6);
    // NaN of any kind, infinities and the antipode end at once with NaN.
    const auto start = std::chrono::steady_clock::now();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), std::sqrt(-1.0),
                       std::numeric_limits<double>::infinity()}) {
        double n = bad, e = 500000;
        EXPECT_FALSE(pm.Inverse(n, e));
        EXPECT_TRUE(std::isnan(n));
        double lat = bad, lon = 36;
        EXPECT_FALSE(pm.Forward(lat, lon));
    }
    double lat = -55, lon = -144;  // the antipode of the origin
    pm.Forward(lat, lon);
    double n = 1e300, e = -1e300;
    pm.Inverse(n, e);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace qvx
