// The Hungarian EOV projection over test-made easting and northing
// difference grids: without its grid the object is invalid; with a zero grid
// it is HD72 / EOV (cs2cs EPSG:4237 EPSG:23700); the four interpolation
// orders reproduce a linear correction exactly; outside the grid it fails.
#include <gtest/gtest.h>

#include <functional>

#include "grids/DMFilePool.h"
#include "models_test_util.h"
#include "proj_test_util.h"
#include "projections/CSTransHungarianEovProjection.h"

using namespace SpacialReferencing;
using namespace projtest;
using models_test::Bytes;
using models_test::TempDir;

namespace {

constexpr double kNMax = 370000, kNMin = 40000, kStepN = 10000;
constexpr double kEMin = 420000, kEMax = 950000, kStepE = 10000;
constexpr double kLimit = 50;

using Field = std::function<void(double north, double east, float& dE, float& dN)>;

std::vector<std::uint8_t> makeGrid(int code, const Field& field) {
    Bytes b;
    b.text("EOVGRID").put<char>(0).put<std::int32_t>(code);
    for (double v : {kNMax, kNMin, kStepN, kEMin, kEMax, kStepE, kLimit, kLimit}) b.put<double>(v);
    const int rows = static_cast<int>((kNMax - kNMin) / kStepN + 1.5);
    const int cols = static_cast<int>((kEMax - kEMin) / kStepE + 1.5);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            float dE, dN;
            field(kNMax - r * kStepN, kEMin + c * kStepE, dE, dN);
            b.put<float>(dE).put<float>(dN);
        }
    return b.data;
}

void linearField(double north, double east, float& dE, float& dN) {
    dE = static_cast<float>(0.5 + (east - kEMin) / 1048576.0);
    dN = static_cast<float>(-0.25 + (kNMax - north) / 524288.0);
}

class EovTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = CSTransBase::GetDataPathUtf8();
        CSTransBase::SetDataPathUtf8(dir_.path().c_str());
    }
    void TearDown() override {
        DMFilePool::Clear();
        CSTransBase::SetDataPathUtf8(previous_.c_str());
    }
    // The EOV definition of HD72 / EOV with the named grid.
    static CSTransHungarianEovProjection eov(const std::string& grid) {
        return CSTransHungarianEovProjection(grid, 47.1 * kDeg, dms(19, 2, 54.8584), 0.99993, 650000, 200000, dms(47, 10, 0),
                                             dms(47, 7, 20.0578), 6378160, 1 / 298.247167427, 0);
    }
    TempDir dir_;
    std::string previous_;
};

TEST_F(EovTest, MissingOrRejectedGridMakesAnInvalidObject) {
    dir_.write("short.grd", std::vector<std::uint8_t>(40, 0));
    auto bad = makeGrid(21, linearField);  // version 2
    dir_.write("version2.grd", bad);
    auto cut = makeGrid(11, linearField);
    cut.pop_back();
    dir_.write("cut.grd", cut);
    for (const char* name : {"absent.grd", "short.grd", "version2.grd", "cut.grd", ""}) {
        SCOPED_TRACE(name);
        auto p = eov(name);
        EXPECT_FALSE(p.isValid());
        double n = 1, e = 2, h = 3;
        EXPECT_FALSE(p.forward(0.82, 0.33, 0, &n, &e, &h));
        EXPECT_FALSE(p.inverse(200000, 650000, 0, &n, &e, &h));
        EXPECT_EQ(n, 1);
        EXPECT_EQ(e, 2);
        EXPECT_EQ(h, 3);
    }
}

TEST_F(EovTest, ZeroGridGivesHd72Eov) {
    dir_.write("zero.grd", makeGrid(11, [](double, double, float& dE, float& dN) { dE = dN = 0; }));
    // The element builds the same object from its attributes.
    TransPtr p = build("MPR_HUNGARIAN_EOV_PROJECTION", {{"PAR_EASTING_AND_NORTHING_DIFFERENCE_FILE", "zero.grd"},
                                                        {"PAR_LATITUDE_OF_NATURAL_ORIGIN", rad(47.1 * kDeg)},
                                                        {"PAR_LONGITUDE_OF_NATURAL_ORIGIN", rad(dms(19, 2, 54.8584))},
                                                        {"PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "0.99993"},
                                                        {"PAR_FALSE_EASTING", "650000"},
                                                        {"PAR_FALSE_NORTHING", "200000"},
                                                        {"PAR_NORMAL_PARALELL_ON_ELLIPSOID", rad(dms(47, 10, 0))},
                                                        {"PAR_NORMAL_PARALELL_ON_SPHERE", rad(dms(47, 7, 20.0578))},
                                                        {"PAR_SEMI_MAJOR_AXIS", "6378160"},
                                                        {"PAR_FLATTENING", "0.0033529237272191"}});
    ASSERT_TRUE(isValidTrans(p.get()));
    // HD72 / EOV (easting, northing) from the oblique cylinder on the Gauss
    // sphere: cct -d 4 +proj=pipeline +step +proj=unitconvert +xy_in=deg
    // +xy_out=rad +step +proj=somerc +lat_0=47.144393733536
    // +lon_0=19.0485717777778 +k_0=0.99993 +x_0=650000 +y_0=200000 +a=6378160
    // +rf=298.247167427. The origin's latitude 47 08 39.817441 is the one the
    // sphere's constants give; EPSG:23700 rounds it to 39.8174", which moves
    // every northing 1.3 mm north. The border points fail a cubic sphere series.
    const struct {
        double lat, lon, east, north;
    } cases[] = {{47.5, 19.05, 650107.6023, 239532.9093},
                 {46.2, 17.1, 499607.4035, 96894.2108},
                 {48.5, 22.5, 905038.5515, 356362.5430},
                 {45.8, 16.2, 428550.6076, 54589.3317}};
    for (const auto& c : cases) {
        double n, e, h, lat, lon;
        ASSERT_TRUE(p->forward(c.lat * kDeg, c.lon * kDeg, 5, &n, &e, &h));
        EXPECT_NEAR(n, c.north, 2e-4);
        EXPECT_NEAR(e, c.east, 2e-4);
        ASSERT_TRUE(p->inverse(n, e, 5, &lat, &lon, &h));
        EXPECT_NEAR(lat, c.lat * kDeg, 1e-11);
        EXPECT_NEAR(lon, c.lon * kDeg, 1e-11);
        EXPECT_EQ(h, 5);
    }
}

TEST_F(EovTest, EveryOrderReproducesALinearCorrection) {
    for (int order = 1; order <= 4; ++order) {
        SCOPED_TRACE(order);
        const std::string name = "linear" + std::to_string(order) + ".grd";
        dir_.write(name, makeGrid(10 + order, linearField));
        auto p = eov(name);
        ASSERT_TRUE(p.isValid());
        for (const auto& [lat, lon] : {std::pair{47.5, 19.05}, {46.2, 17.1}, {48.1, 21.7}}) {
            double n0, e0, n, e, h;
            ASSERT_TRUE(p.projectUncorrected(lat * kDeg, lon * kDeg, n0, e0));
            ASSERT_TRUE(p.forward(lat * kDeg, lon * kDeg, 0, &n, &e, &h));
            float dE, dN;
            linearField(n0, e0, dE, dN);
            EXPECT_NEAR(e - e0, (0.5 + (e0 - kEMin) / 1048576.0), 1e-6);
            EXPECT_NEAR(n - n0, (-0.25 + (kNMax - n0) / 524288.0), 1e-6);
            double la, lo;
            ASSERT_TRUE(p.inverse(n, e, 0, &la, &lo, &h));
            EXPECT_NEAR(la, lat * kDeg, 1e-9);
            EXPECT_NEAR(lo, lon * kDeg, 1e-9);
        }
    }
}

TEST_F(EovTest, OutsideTheGridOrWithoutValuesFails) {
    // Nodes east of 800000 carry no value (beyond the limit).
    dir_.write("holes.grd", makeGrid(11, [](double, double east, float& dE, float& dN) {
                   dE = east > 800000 ? 99.0f : 0.1f;
                   dN = 0.2f;
               }));
    auto p = eov("holes.grd");
    ASSERT_TRUE(p.isValid());
    double n, e, h;
    EXPECT_FALSE(p.forward(44 * kDeg, 19 * kDeg, 1, &n, &e, &h));  // south of the grid
    EXPECT_TRUE(isUndefined(n) && isUndefined(e));
    EXPECT_EQ(h, 1);
    EXPECT_FALSE(p.forward(48.1 * kDeg, 22.5 * kDeg, 1, &n, &e, &h));  // in the hole
    EXPECT_TRUE(isUndefined(n) && isUndefined(e));
    EXPECT_FALSE(p.inverse(10000, 650000, 1, &n, &e, &h));
    EXPECT_TRUE(isUndefined(n) && isUndefined(e));
    ASSERT_TRUE(p.forward(47.5 * kDeg, 19.05 * kDeg, 1, &n, &e, &h));
}

TEST_F(EovTest, ClonesShareThePooledGridUntilThePoolIsCleared) {
    dir_.write("shared.grd", makeGrid(12, linearField));
    auto p = eov("shared.grd");
    ASSERT_TRUE(p.isValid());
    TransPtr copy(p.clone());
    ASSERT_TRUE(isValidTrans(copy.get()));
    double a[3], b[3];
    ASSERT_TRUE(p.forward(0.82, 0.33, 0, a, a + 1, a + 2));
    ASSERT_TRUE(copy->forward(0.82, 0.33, 0, b, b + 1, b + 2));
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    TransPtr blank(p.create());
    EXPECT_FALSE(isValidTrans(blank.get()));
    DMFilePool::Clear();
    // The objects keep their mapping; a new copy cannot find the file by name.
    ASSERT_TRUE(p.forward(0.82, 0.33, 0, b, b + 1, b + 2));
    EXPECT_EQ(a[0], b[0]);
    TransPtr late(p.clone());
    EXPECT_FALSE(isValidTrans(late.get()));
}

}  // namespace
