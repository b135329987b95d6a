// The polygon reference library on a small fixture (testdata/maps) written
// into a copy of the parameter template: a country square with a hole (its
// outer ring left open), a second country "O'Brien" and a type-3 zone.
#include "maps/PolyInfo.h"
#include "maps/PolyLayers.h"

#include "MapsTestHelpers.h"

#include "core/Exceptions.h"
#include "core/MapCoordSys.h"

#include "mztest/PlainMapSurface.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace qvx;

namespace {

using PlainSurface = mztest::PlainMapSurface;

TMapExtent View(double w, double s, double e, double n) {
    TMapExtent v;
    v.Valid = true;
    v.West = w, v.South = s, v.East = e, v.North = n;
    return v;
}

class Polygons : public ::testing::Test {
protected:
    void SetUp() override {
        MapsTestApp();
        dir_ = fs::temp_directory_path() /
               ("pgns_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        mztest::CopyParams(dir_ / "param.zqd");
        // The fixture goes in with sqlite3, the outside writer of the file.
        const std::string out =
            Shell("sqlite3 " + (dir_ / "param.zqd").string() + " < " + MZ_TESTDATA_DIR "/maps/pgns_fixture.sql");
        ASSERT_EQ(out, "");
        db_ = TXNV_Database::Create((dir_ / "param.zqd").string(), "");
    }
    void TearDown() override {
        FreePolyInfoTypes();
        db_.reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<TXNV_Database> db_;
};

TEST(PointInRing, StrictEdgesAndImplicitClosing) {
    const std::vector<std::pair<double, double>> open = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<std::pair<double, double>> closed = open;
    closed.push_back(open.front());
    struct Case {
        double lon, lat;
        bool inside;
        const char* what;
    } cases[] = {
        {5, 5, true, "inside"},
        {15, 5, false, "east of it"},
        {-1, 5, false, "west of it"},
        // Strict comparisons: the lower and east edges are outside, the
        // upper and west edges inside.
        {5, 0, false, "on the lower edge: no edge has exactly one end above"},
        {5, 10, true, "on the upper edge: the side edges cross east of it"},
        {0, 5, true, "on the west edge: the crossing counts as east of it"},
        {10, 5, false, "on the east edge"},
        {0, 0, false, "the south-west vertex"},
        {0, 10, true, "the north-west vertex"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInRing(closed, c.lon, c.lat), c.inside) << c.what;
        EXPECT_EQ(PointInRing(open, c.lon, c.lat), c.inside) << c.what << " (open ring)";
    }
    EXPECT_FALSE(PointInRing({}, 1, 1));
}

TEST_F(Polygons, TypesAndTheirNames) {
    TQVX_PolyInfoTypes& types = PolyInfoTypes(*db_);
    EXPECT_EQ(types.TableName(3), "pgns_zones83");
    EXPECT_EQ(types.TableName(77), "");
    EXPECT_EQ(types.DisplayName(3), "Zone83 (US)");  // idstr Null
    try {
        types.GetType(77);
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_EQ(ExceptionWide::GetMessage(e), "TQVX_PolyInfoTypes bad index");
    }
    EXPECT_THROW(QuotedPolyTable(*db_, "Objects; DROP TABLE x"), ExceptionQVX);
    EXPECT_EQ(QuotedPolyField(*db_, 1, "Country"), "[Country]");
    EXPECT_THROW(QuotedPolyField(*db_, 1, "flag"), ExceptionQVX);
}

TEST_F(Polygons, ObjectsUnderAPointCountTheirHoles) {
    // In the square: one object with its info fields; in the hole: none.
    const auto inSquare = PolyInfoObjectsAt(*db_, 2, 2);
    ASSERT_EQ(inSquare.size(), 1u);
    EXPECT_EQ(inSquare[0].ObjectID, 1);
    EXPECT_TRUE(inSquare[0].HasRow);
    EXPECT_EQ(inSquare[0].Country, "Atlantis");
    ASSERT_EQ(inSquare[0].Fields.size(), 2u);
    EXPECT_EQ(inSquare[0].Fields[0], (std::pair<std::string, std::string>{"Country", "Atlantis"}));
    EXPECT_EQ(inSquare[0].Fields[1], (std::pair<std::string, std::string>{"Capital", "Poseidonia"}));
    EXPECT_TRUE(PolyInfoObjectsAt(*db_, 5, 5).empty());
    EXPECT_TRUE(PolyInfoObjectsAt(*db_, 50, 50).empty());
    EXPECT_EQ(PolygonAt(*db_, 1, 2, 2), 1);
    EXPECT_EQ(PolygonAt(*db_, 1, 5, 5), 1);  // the outer ring holds it; the object does not
}

TEST_F(Polygons, ZoneAtGivesTheZoneRecordOrNothing) {
    const RZoneRecord z = ZoneAt(*db_, 25, 25);
    EXPECT_EQ(z.FIPSCode, 3701);
    EXPECT_EQ(z.Name, "Pennsylvania North");
    EXPECT_EQ(z.State, "Pennsylvania");
    EXPECT_EQ(z.Abbr, "PA N");
    EXPECT_DOUBLE_EQ(z.Square, 12.5);
    EXPECT_EQ(z.CoordinateSystemID, "CSP_NAD_83");
    EXPECT_EQ(z.GeoidID, "GEOID12B");
    EXPECT_EQ(z.ObjectID, 3);
    EXPECT_GT(z.PolygonID, 0);
    const RZoneRecord none = ZoneAt(*db_, 5, 25);
    EXPECT_EQ(none.PolygonID, 0);
    EXPECT_EQ(none.ObjectID, 0);
    EXPECT_EQ(none.Name, "");
    EXPECT_EQ(none.CoordinateSystemID, "");
}

TEST_F(Polygons, TheLayerLoadsByViewAndQueriesOncePerView) {
    TQVX_PolyLayers layer(*db_, 1);
    EXPECT_EQ(layer.Kind(), 4);
    EXPECT_EQ(layer.SubKind(), 1);
    EXPECT_EQ(layer.FindFields, (std::vector<std::string>{"Country", "Population"}));
    PlainSurface s(View(-1, -1, 11, 11), 600);
    layer.UpdateScreenPositions(s);
    ASSERT_EQ(layer.ObjectCache.size(), 1u);  // only the square overlaps
    EXPECT_TRUE(layer.ObjectCache[0]->InView);
    EXPECT_EQ(layer.ObjectCache[0]->RingStarts, (std::vector<int>{0, 4}));
    EXPECT_EQ(layer.ViewQueries, 1);
    layer.UpdateScreenPositions(s);
    EXPECT_EQ(layer.ViewQueries, 1);  // an identical view runs no query
    // A wide view loads every object of the type, kept sorted by id.
    s.view_ = View(-20, -20, 60, 60);
    layer.UpdateScreenPositions(s);
    ASSERT_EQ(layer.ObjectCache.size(), 2u);
    EXPECT_LT(layer.ObjectCache[0]->ID, layer.ObjectCache[1]->ID);
    // A vertex beyond 32000 pixels hides the object until the view changes.
    s.view_ = View(0.0, 0.0, 0.001, 0.001);
    layer.UpdateScreenPositions(s);
    EXPECT_FALSE(layer.ObjectCache[0]->InView);
    EXPECT_TRUE(layer.ObjectCache[0]->ScreenPoints.empty());
    QImage& bmp = s.Bitmap();
    bmp.fill(0xFFFFFFFF);
    layer.Draw(s, s.ClientRect(), bmp, false);
    EXPECT_EQ(bmp.pixel(300, 300), 0xFFFFFFFFu);
}

TEST_F(Polygons, FindBindsTheValueAndZoomsToTheMeanPoint) {
    TQVX_PolyLayers layer(*db_, 1);
    EXPECT_EQ(layer.FindValues(0), (std::vector<std::string>{"Atlantis", "O'Brien"}));
    TQVX_MapCoordSys plane;
    const TMapExtent zoom = layer.FindObjects(0, "O'Brien", plane);
    EXPECT_EQ(layer.FoundIDs, std::vector<int32_t>{2});
    ASSERT_TRUE(zoom.Valid);
    // The mean of the ring's five points (the closing one repeats the first).
    EXPECT_NEAR((zoom.West + zoom.East) / 2, (40 + 42 + 42 + 40 + 40) / 5.0, 1e-6);
    // A band 2 h wide (h = 270000 m a degree of the larger spread) through
    // the mean point in the local plane.
    EXPECT_LT(zoom.North - zoom.South, 0.01);
    EXPECT_GT(zoom.East - zoom.West, 5);
    EXPECT_NEAR(plane.OriginLatitude(), 40.8, 1e-9);
    // A numeric field binds a number; a text that is none matches nothing.
    layer.FindObjects(1, "1000", plane);
    EXPECT_EQ(layer.FoundIDs, std::vector<int32_t>{1});
    EXPECT_FALSE(layer.FindObjects(1, "1000 OR 1=1", plane).Valid);
    EXPECT_TRUE(layer.FoundIDs.empty());
    // No match: nothing found, no view.
    EXPECT_FALSE(layer.FindObjects(0, "Nowhere' OR ''='", plane).Valid);
    EXPECT_TRUE(layer.FoundIDs.empty());
    // A found object is drawn filled.
    layer.FindObjects(0, "Atlantis", plane);
    PlainSurface s(View(-1, -1, 11, 11), 600);
    layer.UpdateScreenPositions(s);
    QImage& bmp = s.Bitmap();
    bmp.fill(0xFFFFFFFF);
    layer.Draw(s, s.ClientRect(), bmp, false);
    const QPointF inside = s.LatLonToScreen(2, 2), hole = s.LatLonToScreen(5, 5);
    EXPECT_NE(bmp.pixel(inside.toPoint()), 0xFFFFFFFFu);
    EXPECT_EQ(bmp.pixel(hole.toPoint()), 0xFFFFFFFFu);
}

}  // namespace
