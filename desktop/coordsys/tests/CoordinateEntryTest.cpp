// The entry frame's values: X, Y, Z from typed values, the plane back-check,
// and the answers of CheckInput and CheckConversion.
#include "CoordSysTestSupport.h"

#include "coordsys/CoordinateEntry.h"

#include <cmath>

namespace qvx {
namespace {

constexpr double kDeg = M_PI / 180;

class CoordinateEntry : public test::CoordSysFixture {
protected:
    void SetUp() override {
        CoordSysFixture::SetUp();
        wgs_ = std::make_unique<TQVX_YQVCoordSys>();
        utm_ = std::make_unique<TQVX_YQVCoordSys>();
        wgs_->AssignById("CSG_WGS_84", "", "", "", "");
        utm_->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    }
    void TearDown() override {
        wgs_.reset();
        utm_.reset();
        CoordSysFixture::TearDown();
    }
    std::unique_ptr<TQVX_YQVCoordSys> wgs_, utm_;
};

TEST_F(CoordinateEntry, GeodeticWithoutHeightTakesZero) {
    TCoordinateEntry e;
    std::string warning;
    EXPECT_FALSE(e.CheckInput(warning));
    EXPECT_EQ(warning, "Not chosen coordinate system");
    e.SetSystem(wgs_.get());
    e.SetValue(0, 48.5 * kDeg);
    EXPECT_FALSE(e.XyzKnown());
    EXPECT_FALSE(e.CheckConversion(warning));
    EXPECT_EQ(warning, "Not enough data");
    e.SetValue(1, 9.25 * kDeg);
    ASSERT_TRUE(e.XyzKnown());
    EXPECT_TRUE(e.CheckConversion(warning));
    // cct -d 4 +proj=cart +ellps=WGS84 on 9.25 48.5 0: 4179178.4489 680622.4306 4753897.6268
    const auto xyz = e.XYZ();
    EXPECT_NEAR(xyz[0], 4179178.4489, 0.001);
    EXPECT_NEAR(xyz[1], 680622.4306, 0.001);
    EXPECT_NEAR(xyz[2], 4753897.6268, 0.001);
    const auto back = e.SystemTriple();
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR((*back)[2], 0.0, 1e-4);  // the height field shows 0
}

TEST_F(CoordinateEntry, PlanePointThatDoesNotConvertBackIsRefused) {
    TCoordinateEntry e;
    e.SetSystem(utm_.get());
    std::string warning;
    // A point in the zone converts both ways.
    e.SetSystemValues(5371905.7529, 518467.9555, 300.5);
    EXPECT_TRUE(e.XyzKnown());
    EXPECT_TRUE(e.CheckConversion(warning));
    // Far outside the zone the projection still answers, but its inverse
    // misses the typed values by some 150 km: no X, Y, Z, and the check fails.
    e.SetSystemValues(1000000, 20000000, 0);
    EXPECT_FALSE(e.XyzKnown());
    EXPECT_FALSE(e.CheckConversion(warning));
    EXPECT_EQ(warning, "Coordinate transformation cannot calculate correctly");
    // Further out the inverse gives no value at all: refused the same way.
    e.SetSystemValues(1000000, 30000000, 0);
    EXPECT_FALSE(e.XyzKnown());
    EXPECT_FALSE(e.CheckConversion(warning));
    EXPECT_EQ(warning, "Coordinate transformation cannot calculate correctly");
    e.SetValue(2, std::nullopt);
    EXPECT_FALSE(e.CheckInput(warning));
    EXPECT_EQ(warning, "Not enough data");
}

}  // namespace
}  // namespace qvx
