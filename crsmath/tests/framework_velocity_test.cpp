// Velocity grids: moving positions between epochs, sub-grids, ellipsoids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "CSTransIdentical.h"
#include "CSTransJointAdapter.h"
#include "CSTransPositionVector7ParamTransformation.h"
#include "CSTransVelocityGrid.h"
#include "framework_grid_writer.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using namespace crsmath_test;

namespace {
// Runs velocity-grid transformations end to end. A test describes sub-grids in arc seconds with a
// function for the node values, velocityFile turns them into bytes, and the model opens the result
// by its bare name after it was written through a DataFolder. Sub-grid limits count longitude
// positive west, while the model's calls take radians with east positive. Epochs travel through
// pointers, and the output epoch can come back different from the one asked for. Source and target
// ellipsoids are mostly equal, so that a changed coordinate means movement.
constexpr double kSec = std::numbers::pi / 648000;
constexpr double kA = 6378137, kF = 1 / 298.257223563;

// 0..36000" north, 0..36000" east at 3600"; north velocity 10, east 5, up 1.
VelocitySubGrid coarse() {
    // The limits run south, north, east, west: with west positive, 0 to 36000" east becomes -36000
    // and 0. The node function returns east, north, up.
    return {"COARSE", 0, 36000, -36000, 0, 3600, 3600, [](int, int) { return std::array<float, 3>{5, 10, 1}; }};
}
// Lies wholly inside the coarse grid at half its spacing. North velocity 20 against 10 shows which
// of the two grids answered.
VelocitySubGrid fine() {
    return {"FINE", 7200, 14400, -14400, -7200, 1800, 1800, [](int, int) { return std::array<float, 3>{0, 20, 0}; }};
}
}  // namespace

TEST(VelocityGrid, MovesNorthByMillimetresPerYear) {
    DataFolder dir;
    writeFile(dir / "v.grd", velocityFile({coarse()}, "MM/Y"));
    CSTransVelocityGrid model("v.grd", kA, kF, 0, kA, kF, 0);
    ASSERT_TRUE(model.isValid());
    EXPECT_EQ(model.GetTimeAffinity(), 2);
    // kSec * 3600 is one degree, so the point is 3 N, 4 E, or 10800" and 14400", inside the coarse
    // grid.
    const double phi = 3 * kSec * 3600, lambda = 4 * kSec * 3600, h = 100;
    double in = 2010, out = 2012, lat, lon, hh;
    ASSERT_TRUE(model.forward_t(phi, lambda, h, &in, &lat, &lon, &hh, &out));
    const auto& g = *model.sourceModel();
    // Two years at 10 mm north make 0.02 m, turned into radians by the meridian radius plus
    // height. East, 0.01 m is divided by the radius of the parallel.
    EXPECT_NEAR(lat - phi, 0.02 / (g.meridianRadius(phi) + h), 1e-15);
    EXPECT_NEAR(lon - lambda, 0.01 / ((g.primeVerticalRadius(phi) + h) * std::cos(phi)), 1e-15);
    EXPECT_NEAR(hh - h, 0.002, 1e-9);
    EXPECT_EQ(out, 2012.0);
    double back[3];
    in = 2012, out = 2010;
    // The epochs are swapped along with the direction, so the inverse undoes the two years instead
    // of adding two more.
    ASSERT_TRUE(model.inverse_t(lat, lon, hh, &in, &back[0], &back[1], &back[2], &out));
    EXPECT_NEAR(back[0], phi, 1e-13);
    EXPECT_NEAR(back[2], h, 1e-6);
    // Equal epochs only change the ellipsoid (here none); plain forward alike.
    in = out = 2012;
    ASSERT_TRUE(model.forward_t(phi, lambda, h, &in, &lat, &lon, &hh, &out));
    EXPECT_NEAR(lat, phi, 1e-15);
    ASSERT_TRUE(model.forward(phi, lambda, h, &lat, &lon, &hh));
    EXPECT_NEAR(lon, lambda, 1e-15);
}

TEST(VelocityGrid, FinerSubGridWinsAndOutsideKeepsEpoch) {
    DataFolder dir;
    writeFile(dir / "v.grd", velocityFile({coarse(), fine()}, "M/Y"));
    CSTransVelocityGrid model("v.grd", kA, kF, 0, kA, kF, 0);
    ASSERT_TRUE(model.isValid());
    double ve, vn, vu;
    // 10000" lies within 7200 to 14400 on both axes, so both grids cover the point; 30000" north
    // below is covered by the coarse one alone.
    ASSERT_TRUE(model.velocity(10000 * kSec, 10000 * kSec, &ve, &vn, &vu));
    EXPECT_NEAR(vn, 20.0, 1e-12);
    ASSERT_TRUE(model.velocity(30000 * kSec, 10000 * kSec, &ve, &vn, &vu));
    EXPECT_NEAR(vn, 10.0, 1e-12);
    double in = 2000, out = 2005, lat, lon, h;
    // -0.5 rad is south of both grids. The call still succeeds, but the output epoch falls back
    // from 2005 to the input's 2000, telling the caller that the point was not moved in time.
    ASSERT_TRUE(model.forward_t(-0.5, 0.1, 0, &in, &lat, &lon, &h, &out));
    EXPECT_EQ(out, 2000.0);  // no velocity there: no movement
    EXPECT_NEAR(lat, -0.5, 1e-15);
}

TEST(VelocityGrid, EllipsoidFromFileWhenAttributeMissing) {
    DataFolder dir;
    writeFile(dir / "v.grd", velocityFile({coarse()}, "CM/Y", 6378388, 6356911.946));
    // Zero and undefined both count as a missing axis; the header's two axes then give the
    // flattening as (a - b) / a.
    for (double a : {0.0, kUndefined}) {
        CSTransVelocityGrid model("v.grd", a, 0, 0, kA, kF, 0);
        ASSERT_TRUE(model.sourceModel().has_value());
        EXPECT_EQ(model.sourceModel()->semiMajorAxis(), 6378388.0);
        EXPECT_NEAR(model.sourceModel()->flattening(), (6378388 - 6356911.946) / 6378388, 1e-15);
    }
    // With zero axes in the header as well, the grid itself is valid but there is no source
    // ellipsoid, so forward has to fail.
    writeFile(dir / "n.grd", velocityFile({coarse()}, "CM/Y", 0, 0));
    CSTransVelocityGrid noSource("n.grd", 0, 0, 0, kA, kF, 0);
    EXPECT_TRUE(noSource.isValid());
    double lat, lon, h;
    EXPECT_FALSE(noSource.forward(0.1, 0.1, 0, &lat, &lon, &h));
}

TEST(VelocityGrid, PoleAndDateLine) {
    DataFolder dir;
    // A grid over the north pole and one across the date line, moving fast.
    VelocitySubGrid polar{"POLE", 320400, 324000, -3600,
                          0,      3600,   3600,   [](int, int) { return std::array<float, 3>{1e6f, 1e6f, 0}; }};
    // With west positive, -648000 to -644400 is 179 to 180 degrees east.
    VelocitySubGrid dateLine{"DATE",  0,    3600, -648000,
                             -644400, 3600, 3600, [](int, int) { return std::array<float, 3>{1e6f, 0, 0}; }};
    writeFile(dir / "p.grd", velocityFile({polar, dateLine}, "M/Y"));
    CSTransVelocityGrid model("p.grd", kA, kF, 0, kA, kF, 0);
    ASSERT_TRUE(model.isValid());
    double in = 2000, out = 2010, lat, lon, h;
    // Ten years at 1e6 m are 1e7 m, about 1.57 rad, which would carry the latitude far past the
    // pole.
    ASSERT_TRUE(model.forward_t(std::numbers::pi / 2, 0.001, 0, &in, &lat, &lon, &h, &out));
    EXPECT_NEAR(lat, std::numbers::pi / 2, 1e-12);  // clamped at the pole
    in = 2000, out = 2010;
    // Starting 1e-4 rad short of 180 degrees, about 1.57 rad eastward gives 4.71, which wraps to
    // about -1.57.
    ASSERT_TRUE(model.forward_t(1800 * kSec, std::numbers::pi - 1e-4, 0, &in, &lat, &lon, &h, &out));
    EXPECT_LT(lon, 0);  // wrapped past 180 degrees
    EXPECT_GE(lon, -std::numbers::pi);
}

TEST(VelocityGrid, DamagedFilesGiveInvalidObjects) {
    DataFolder dir;
    const auto good = velocityFile({coarse(), fine()}, "MM/Y");
    // Offsets count 24-byte records with the value from byte 8. Byte 11 is the high byte of a
    // little-endian count, so 0x7F there makes it over two thousand million.
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    } cases[] = {
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"nodes cut", [](auto& b) { b.resize(b.size() - 24 * 5); }},
        {"unknown unit", [](auto& b) { std::memcpy(&b[3 * 24 + 8], "KM/Y    ", 8); }},
        {"absurd sub-grid count", [](auto& b) { b[2 * 24 + 11] = 0x7F; }},
        {"absurd record count", [](auto& b) { b[0 * 24 + 11] = 0x7F; }},
        {"few overview records", [](auto& b) { b[0 * 24 + 8] = 5; }},
        {"keyword out of order", [](auto& b) { std::memcpy(&b[4 * 24], "DATUM_F ", 8); }},
        {"huge node count", [](auto& b) { b[(11 + 10) * 24 + 11] = 0x7F; }},
    };
    // Damages a new copy on each pass, so that one case's damage can't hide another's.
    for (const auto& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        writeFile(dir / "d.grd", bytes);
        EXPECT_FALSE(CSTransVelocityGrid("d.grd", kA, kF, 0, kA, kF, 0).isValid()) << c.what;
    }
    // The models above were temporaries, so nothing may still hold a file once construction has
    // failed.
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

TEST(VelocityGrid, ChainCarriesEpochAcrossTheMovingStep) {
    DataFolder dir;
    writeFile(dir / "v.grd", velocityFile({coarse()}, "MM/Y"));
    HelmertParameters values, rates, epochs;
    values.tx = 1, rates.tx = 0.1, epochs.tx = 2010;
    CSTransJointAdapter chain;
    chain.append(std::make_unique<CSTransPositionVector7ParamTransformation>(values, EllipsoidParameters{kA, kF, 0},
                                                                             EllipsoidParameters{kA, kF, 0}, rates, epochs),
                 true);
    chain.append(std::make_unique<CSTransVelocityGrid>("v.grd", kA, kF, 0, kA, kF, 0), true);
    chain.append(std::make_unique<CSTransIdentical>(), true);
    EXPECT_EQ(chain.GetTimeAffinity(), 2);
    double in = 2000, out = 2020, lat, lon, h;
    // 0.05 rad is about 10313", inside the grid. Outside it the epoch would stay at 2000, so 2020
    // shows that the grid step moved the point and the identity after it kept the epoch.
    ASSERT_TRUE(chain.forward_t(0.05, 0.05, 0, &in, &lat, &lon, &h, &out));
    EXPECT_EQ(out, 2020.0);
}
