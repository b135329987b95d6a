// TransDatRo: Stereo 70 against PROJ's sterea, the correction grid and its kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CSTransTransDatRo.h"
#include "NumericRoutines.h"
#include "framework_grid_writer.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using namespace crsmath_test;

namespace {
constexpr double kLat0 = 0.8028514559173915, kLon0 = 0.4363323129985824;
constexpr double kKrassA = 6378245, kKrassRf = 298.3;
}  // namespace

// Reference: stereo70_krass.txt, made by cct -d 6 +proj=sterea +lat_0=46
// +lon_0=25 +k=0.99975 +x_0=500000 +y_0=500000 +ellps=krass.
TEST(Stereo70, AgreesWithProjSterea) {
    for (const auto& r : readTable("stereo70_krass.txt")) {
        Stereo_FiLa_NE fwd(kKrassA, kKrassRf);
        fwd.compute(r[1] * kDeg, r[0] * kDeg);
        EXPECT_NEAR(fwd.easting(), r[2], 1e-5);
        EXPECT_NEAR(fwd.northing(), r[3], 1e-5);
        Stereo_NE_FiLa inv(kKrassA, kKrassRf);
        inv.compute(r[3], r[2]);
        EXPECT_NEAR(inv.latitude(), r[1] * kDeg, 1e-10);
        EXPECT_NEAR(inv.longitude(), r[0] * kDeg, 1e-10);
    }
    Stereo_FiLa_NE origin(6378137, 298.257222101);
    origin.compute(kLat0, kLon0);
    EXPECT_NEAR(origin.northing(), 500000, 1e-6);
    EXPECT_NEAR(origin.easting(), 500000, 1e-6);
}

TEST(BicubicKernel, ReproducesQuadraticFieldsOnly) {
    auto check = [](auto field, bool exact) {
        double f[16];
        for (int b = -1; b <= 2; ++b)
            for (int a = -1; a <= 2; ++a) f[(b + 1) * 4 + (a + 1)] = field(a, b);
        double worst = 0;
        for (double fx : {0.0, 0.3, 0.5, 1.0})
            for (double fy : {0.0, 0.7, 1.0}) worst = std::max(worst, std::fabs(bicubicInterpolate(f, fx, fy) - field(fx, fy)));
        if (exact)
            EXPECT_LT(worst, 1e-12);
        else
            EXPECT_GT(worst, 1e-3);
    };
    check([](double a, double b) { return 1 + a + 3 * b * b + 2 * a * b + a * a * b * b; }, true);
    check([](double a, double) { return a * a * a; }, false);
}

namespace {
// Stereo 70 plane from 300 km to 700 km both ways at 10 km; value(i, j, v).
std::vector<unsigned char> correctionGrid(const std::function<double(int, int, int)>& value) {
    return correctionGridFile(300000, 700000, 300000, 700000, 10000, 10000, 2, value);
}
}  // namespace

TEST(TransDatRo, OriginRoundTripAndGridEdges) {
    DataFolder dir;
    writeFile(dir / "zero.grd", correctionGrid([](int, int, int) { return 0.0; }));
    CSTransTransDatRo plain("zero.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0);
    ASSERT_TRUE(plain.isValid());
    double n, e, h, lat, lon, hh;
    ASSERT_TRUE(plain.forward(kLat0, kLon0, 10, &n, &e, &h));
    EXPECT_NEAR(n, 500000, 1e-6);
    EXPECT_NEAR(e, 500000, 1e-6);
    ASSERT_TRUE(plain.inverse(n, e, h, &lat, &lon, &hh));
    EXPECT_NEAR(lat, kLat0, 1e-11);
    EXPECT_NEAR(lon, kLon0, 1e-11);
    EXPECT_EQ(hh, 10.0);
    // Exactly one step inside the west edge fails (strict).
    EXPECT_FALSE(plain.inverse(500000, 310000, 0, &lat, &lon, &hh));
    EXPECT_TRUE(isUndefined(lat));
    EXPECT_TRUE(plain.inverse(500000, 310001, 0, &lat, &lon, &hh));
    // Flattening 0 fails.
    CSTransTransDatRo sphere("zero.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 0, 0);
    EXPECT_FALSE(sphere.forward(kLat0, kLon0, 0, &n, &e, &h));
}

TEST(TransDatRo, CorrectionsAndHelmert) {
    DataFolder dir;
    // Easting correction 0.5 m, northing -0.25 m everywhere.
    writeFile(dir / "c.grd", correctionGrid([](int, int, int v) { return v == 0 ? 0.5 : -0.25; }));
    CSTransTransDatRo model("c.grd", 100, 200, 0, 0, -100, -200, 0, 0, kKrassA, 1 / kKrassRf, 0);
    double n, e, h;
    ASSERT_TRUE(model.forward(kLat0, kLon0, 0, &n, &e, &h));
    EXPECT_NEAR(n, 500000 + 100 - 0.25, 1e-6);
    EXPECT_NEAR(e, 500000 + 200 + 0.5, 1e-6);
    double lat, lon, hh;
    ASSERT_TRUE(model.inverse(n, e, h, &lat, &lon, &hh));
    EXPECT_NEAR(lat, kLat0, 1e-11);
    // The inverse uses its own parameters, not the inverse of the forward ones.
    CSTransTransDatRo other("c.grd", 100, 200, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0);
    ASSERT_TRUE(other.inverse(n, e, h, &lat, &lon, &hh));
    EXPECT_GT(std::fabs(lat - kLat0), 1e-6);
}

TEST(TransDatRo, MissingNodesAndDamagedGrids) {
    DataFolder dir;
    struct Case {
        double value;
        bool ok;
    } cases[] = {{999.0, false}, {999.4, false}, {998.9, true}};
    for (const auto& c : cases) {
        writeFile(dir / "m.grd", correctionGrid([&](int i, int j, int) { return i == 20 && j == 20 ? c.value : 0.0; }));
        CSTransTransDatRo model("m.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0);
        double lat, lon, h;
        EXPECT_EQ(model.inverse(500000, 500000, 0, &lat, &lon, &h), c.ok) << c.value;
    }
    // A header promising more nodes than the file holds.
    for (std::size_t cut : {std::size_t(1), std::size_t(8), std::size_t(8000)}) {
        auto shortGrid = correctionGrid([](int, int, int) { return 0.0; });
        shortGrid.resize(shortGrid.size() - cut);
        writeFile(dir / "s.grd", shortGrid);
        EXPECT_FALSE(CSTransTransDatRo("s.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0).isValid()) << cut;
    }
    auto absurd = correctionGrid([](int, int, int) { return 0.0; });
    const double tinyStep = 1e-300;
    std::memcpy(&absurd[40], &tinyStep, 8);
    writeFile(dir / "a.grd", absurd);
    EXPECT_FALSE(CSTransTransDatRo("a.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0).isValid());
    Bytes zeroStep;
    zeroStep.f64(0).f64(10).f64(0).f64(10).f64(0).f64(1).zeros(800);
    writeFile(dir / "z.grd", zeroStep.data);
    EXPECT_FALSE(CSTransTransDatRo("z.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0).isValid());
    EXPECT_FALSE(CSTransTransDatRo("none.grd", 0, 0, 0, 0, 0, 0, 0, 0, kKrassA, 1 / kKrassRf, 0).isValid());
}
