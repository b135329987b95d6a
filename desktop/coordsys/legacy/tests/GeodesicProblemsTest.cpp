#include "coordsys/legacy/GeodesicProblems.h"

#include "coordsys/CSTrans.h"
#include "core/Exceptions.h"
#include "mztest/TransformLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <string>

namespace qvx {
namespace {

// WGS 84 / UTM zone 32N as a TRANSFORM_LIST.
const std::string& kUtm32 = mztest::kUtm32TransformList;

class Geodesics : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")); }
    TQVX_CoordSys Wgs84() const { return TQVX_CoordSys(); }
};

TEST_F(Geodesics, InverseAndDirectMatchGeodSolve) {
    TQVX_Inverse inv;
    inv.Solve(Wgs84(), 0, 0, 0, 0, 1, 0);
    // GeodSolve -i -p 10 <<< "0 0 0 1": 90 90 111319.4907932736
    EXPECT_NEAR(inv.Distance, 111319.4908, 1e-4);
    EXPECT_NEAR(inv.Azimuth, 90, 1e-12);
    EXPECT_NEAR(inv.BackAzimuth, 270, 1e-12);
    double lat, lon;
    // GeodSolve -p 6 <<< "10 20 30 100000": 10.78262973266 20.45716296197
    GeodDirectWGS84(10, 20, 100000, 30, lat, lon);
    EXPECT_NEAR(lat, 10.78262973266, 1e-10);
    EXPECT_NEAR(lon, 20.45716296197, 1e-10);
    inv.Solve(Wgs84(), 47, 8, 0, 47, 8, 0);
    EXPECT_EQ(inv.Distance, 0);
    inv.ComputeVerticalAngles(Wgs84(), 47, 8, 0, 47, 8, 0);
    EXPECT_EQ(inv.Distance, 0.0001);
    EXPECT_NEAR(inv.EccentricitySquared, 0.00669437999014, 1e-14);
}

TEST_F(Geodesics, VerticalAngles) {
    // 0.005 m apart: level within 1 cm is 0, else straight up or down.
    const double dLat = 0.005 / 111132.95;
    const struct { double h1, h2, v12, v21; } near[] = {{100, 100.005, 0, 0}, {100, 101, 90, -90}, {101, 100, -90, 90}};
    for (const auto& c : near) {
        TQVX_Inverse inv;
        inv.Solve(Wgs84(), 0, 10, c.h1, dLat, 10, c.h2);
        ASSERT_LT(inv.Distance, 0.01);
        inv.ComputeVerticalAngles(Wgs84(), 0, 10, c.h1, dLat, 10, c.h2);
        EXPECT_EQ(inv.VerticalAngle12, c.v12);
        EXPECT_EQ(inv.VerticalAngle21, c.v21);
    }
    // 1 km north with 100 m of rise: the divisor is the surface distance, so
    // asin(0.1) up less half the arc's angle s/(2M) of the meridian radius
    // M = 6335439 m, and from the top asin(0.1) down and that angle more.
    TQVX_Inverse inv;
    const double lat2 = 1000 / 110574.3;
    inv.Solve(Wgs84(), 0, 10, 0, lat2, 10, 100);
    inv.ComputeVerticalAngles(Wgs84(), 0, 10, 0, lat2, 10, 100);
    const double bend = 1000 / (2 * 6335439.0) * 180 / M_PI;
    EXPECT_NEAR(inv.VerticalAngle12, std::asin(0.1) * 180 / M_PI - bend, 2e-4);
    EXPECT_NEAR(inv.VerticalAngle21, -std::asin(0.1) * 180 / M_PI - bend, 2e-4);
    EXPECT_LT(inv.VerticalAngle21 + inv.VerticalAngle12, 0);
}

TEST(CogoFactors, Utm32NMatchesTransverseMercatorProj) {
    std::array<double, 4> f{};
    const std::string lib = std::string(MZ_BINARY_DIR) + "/bin/libcogo.so";
    ASSERT_TRUE(ScaleFactorsAndConvergence(kUtm32, "2024-06-30T00:00:00", f, {5263759.0962311532, 688278.4335615457, 0}, lib));
    // echo "188278.4335615457 5263759.0962311532" | TransverseMercatorProj
    //   -k 0.9996 -l 9 -r: 47.5 11.5, gamma 1.8437322422643452, k 1.0000356492784137
    EXPECT_NEAR(f[2], 1.0000356492784137, 1e-9);
    EXPECT_NEAR(f[3], 1.8437322422643452, 1e-5);
    // A library without cogo's entry points fails the binding.
    EXPECT_FALSE(ScaleFactorsAndConvergence(kUtm32, "", f, {0, 0, 0}, std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so"));
    EXPECT_THROW(ScaleFactorsAndConvergence(kUtm32, "", f, {0, 0, 0}, "/nonexistent/libcogo.so"), ExceptionQVX);
    // A file that is not a library fails the binding.
    EXPECT_FALSE(ScaleFactorsAndConvergence(kUtm32, "", f, {0, 0, 0}, "/etc/hostname"));
}

}  // namespace
}  // namespace qvx
