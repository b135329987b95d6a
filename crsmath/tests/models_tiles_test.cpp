// Geoid tile databases: opening checks, the tile cache, interpolation and
// the geographic 3D geoid over a database.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <thread>

#include "grids/CSTransGeographic3dGeoid.h"
#include "grids/GeoFileInformation.h"
#include "grids/TileDatabase.h"
#include "models_test_util.h"
#include "models_tile_writer.h"

using namespace SpacialReferencing;
using namespace models_test;

namespace {

// Writes small tile databases into a temporary folder, opens them and compares what is read with
// the height function they were made from. Most tests start from planeSpec, a sloping plane whose
// expected value planeAt computes independently. Specs are in arc-seconds while geographic
// databases are queried in radians, so kSec, the radians in one arc-second, converts between them.
// The last test reaches a database through the geoid model instead, which needs the data path set
// and the file pool cleared first.
constexpr double kSec = 4.84813681109536e-06;

// A geographic database (arc-seconds): 20 x 16 nodes in 4 x 4 tiles, so 5 x 4 = 20 tiles.
TileDbSpec planeSpec() {
    TileDbSpec s;
    s.xmin = 180000;
    s.dx = 60;
    s.nx = 20;
    // Both end nodes count, hence nx - 1: xmax is 180000 + 60 * 19 = 181140, and ymax likewise
    // 37800.
    s.xmax = s.xmin + s.dx * (s.nx - 1);
    s.ymin = 36000;
    s.dy = 120;
    s.ny = 16;
    s.ymax = s.ymin + s.dy * (s.ny - 1);
    // One node step changes the height by 0.06 in either direction, a whole number of the 0.001
    // steps stored, so packing loses nothing that matters. Being linear, the plane is also
    // reproduced between nodes.
    s.height = [](double x, double y) { return 40 + 0.001 * (x - 180000) - 0.0005 * (y - 36000); };
    return s;
}

double planeAt(double latitude, double longitude) {
    return 40 + 0.001 * (latitude / kSec - 180000) - 0.0005 * (longitude / kSec - 36000);
}

}  // namespace

TEST(TileDatabase, SeventeenTilesCostSeventeenQueriesAndTheOldestIsDropped) {
    TempDir dir;
    const std::string path = dir.file("geoid.db3");
    writeTileDatabase(path, planeSpec());
    auto db = TileDatabase::Open(path);
    ASSERT_TRUE(db);
    int fetched = 0;
    // Visits the 16 tiles of i = 0 to 3 and then (4, 0), which pushes (0, 0) out of a cache of 16.
    for (int i = 0; i < 5 && fetched < 17; ++i)
        for (int j = 0; j < 4 && fetched < 17; ++j, ++fetched) EXPECT_FALSE(db->fetchTile(i, j).empty());
    EXPECT_EQ(db->tileQueries(), 17u);
    EXPECT_EQ(db->cachedTiles(), 16u);
    db->fetchTile(4, 0);  // the 17th, still cached
    EXPECT_EQ(db->tileQueries(), 17u);
    db->fetchTile(0, 0);  // the first was the least recently used
    EXPECT_EQ(db->tileQueries(), 18u);
    db->fetchTile(0, 1);  // now the oldest in turn, dropped by the insert above
    EXPECT_EQ(db->tileQueries(), 19u);
    EXPECT_TRUE(db->fetchTile(5, 0).empty()) << "outside xtiles";
    EXPECT_TRUE(db->fetchTile(0, -1).empty());
    EXPECT_EQ(db->tileQueries(), 19u) << "tiles outside the grid are not queried";
}

TEST(TileDatabase, InterpolatesAcrossTilesAndEdges) {
    TempDir dir;
    const std::string path = dir.file("geoid.db3");
    writeTileDatabase(path, planeSpec());
    auto db = TileDatabase::Open(path);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->geographic());
    EXPECT_DOUBLE_EQ(db->grid().xmin, 180000 * kSec);
    // In order: the two opposite corners, a point between nodes, one between columns 3 and 4,
    // which lie in different tiles (column 4 is at 36480), and one just inside the far corner.
    const struct {
        double lat, lon;  // arc-seconds
    } points[] = {{180000, 36000}, {181140, 37800}, {180345.5, 36481.25}, {180240, 36479}, {181139.9, 37799.9}};
    for (const auto& p : points) {
        const double lat = p.lat * kSec, lon = p.lon * kSec;
        EXPECT_NEAR(db->interpolate(lat, lon), planeAt(lat, lon), 1e-3) << p.lat << " " << p.lon;
    }
    // One arc-second below xmin is already outside; the next point lies beyond ymax = 37800.
    EXPECT_TRUE(isUndefined(db->interpolate(179999 * kSec, 36500 * kSec)));
    EXPECT_TRUE(isUndefined(db->interpolate(180500 * kSec, 40000 * kSec)));
    EXPECT_TRUE(isUndefined(db->interpolate(std::nan(""), 0)));
    EXPECT_TRUE(isUndefined(db->interpolate(180500 * kSec, 1e300))) << "far away longitudes end";
}

TEST(TileDatabase, NodesWithoutDataAndDamagedTiles) {
    TempDir dir;
    TileDbSpec s = planeSpec();
    // The exact comparison works because the writer computes node positions from whole numbers,
    // which doubles hold exactly.
    s.height = [](double x, double y) { return x == 180000 + 60 * 10 && y == 36000 + 120 * 5 ? std::nan("") : 25.0; };
    s.missing = [](int i, int j) { return i == 4 && j == 3; };
    s.broken = [](int i, int j) { return i == 0 && j == 0; };
    writeTileDatabase(dir.file("holes.db3"), s);
    auto db = TileDatabase::Open(dir.file("holes.db3"));
    ASSERT_TRUE(db);
    // Row of the hole counted from xmax: (xmax - x)/dx = 19 - 10 = 9; column 5.
    double v = 0;
    EXPECT_FALSE(db->sample(9, 5, &v));
    EXPECT_TRUE(db->sample(9, 6, &v));
    EXPECT_NEAR(v, 25.0, 1e-9);
    // This point sits midway between rows 8 and 9 and columns 5 and 6, so the hole is one of its
    // four surrounding nodes. The next one lies between columns 6 and 7 and misses it.
    EXPECT_TRUE(isUndefined(db->interpolate((180600 + 30) * kSec, (36600 + 60) * kSec)));
    EXPECT_NEAR(db->interpolate((180600 + 30) * kSec, (36600 + 180) * kSec), 25.0, 1e-9);
    EXPECT_FALSE(db->sample(0, 0, &v)) << "a PNG that does not decode reads as no data";
    EXPECT_FALSE(db->sample(19, 15, &v)) << "a missing tile reads as no data";
    // Tile (4, 3) was already asked for by the sample above, so a further query shows that its
    // absence is not remembered.
    const auto before = db->tileQueries();
    db->sample(19, 15, &v);
    EXPECT_EQ(db->tileQueries(), before + 1) << "a missing tile is queried again";
}

TEST(TileDatabase, OpeningChecks) {
    TempDir dir;
    const struct {
        const char* why;
        std::function<void(TileDbSpec&)> change;
    } cases[] = {
        {"version 1.00", [](TileDbSpec& s) { s.version = "1.00"; }},
        {"bit depth 12", [](TileDbSpec& s) { s.bitDepth = 12; }},
        {"tile size not a power of two", [](TileDbSpec& s) { s.tileSize = 3; }},
        {"no steps", [](TileDbSpec& s) { s.dx = 0; }},
    };
    int k = 0;
    for (const auto& c : cases) {
        TileDbSpec s = planeSpec();
        // Each case alters one field of a spec that opens otherwise, so the refusal can be put
        // down to that field. Version "1.00" must fail although it equals 1.0 as a number.
        c.change(s);
        const std::string path = dir.file("bad" + std::to_string(k++) + ".db3");
        writeTileDatabase(path, s);
        EXPECT_FALSE(TileDatabase::Open(path)) << c.why;
    }
    EXPECT_FALSE(TileDatabase::Open(dir.file("none.db3")));
}

TEST(TileDatabase, PlaneGridsLowerCaseTypeAndWrapping) {
    TempDir dir;
    // "geoid" in lower case is not geographic: extents as stored, no wrapping.
    TileDbSpec plane;
    plane.type = "geoid";
    plane.xmin = 5000;
    plane.dx = 10;
    plane.nx = 8;
    plane.xmax = 5070;
    plane.ymin = 100;
    plane.dy = 10;
    plane.ny = 8;
    plane.ymax = 170;
    plane.interpolation = 0;
    plane.height = [](double x, double y) { return (x - 5000) / 10 + (y - 100) / 100; };
    writeTileDatabase(dir.file("plane.db3"), plane);
    auto db = TileDatabase::Open(dir.file("plane.db3"));
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->geographic());
    // The nearest node is (5030, 120), giving 3 + 0.2; bilinear interpolation would give 3.1 +
    // 0.24 = 3.34. The coordinates go in unconverted, as this grid is not in arc-seconds.
    EXPECT_NEAR(db->interpolate(5031, 124), 3 + 0.2, 1e-9) << "interpolation 0: the nearest node";

    // A geographic grid over 0 .. 360 degrees takes -90 degrees as 270.
    TileDbSpec world;
    world.xmin = -3600;
    world.dx = 3600;
    world.nx = 3;
    world.xmax = 3600;
    world.ymin = 0;
    world.dy = 90 * 3600;
    world.ny = 5;
    world.ymax = 360 * 3600;
    // The 3 x 5 nodes fit in a single padded tile.
    world.tileSize = 8;
    world.height = [](double, double y) { return 10 + y / 3600 / 100; };
    writeTileDatabase(dir.file("world.db3"), world);
    auto wrapped = TileDatabase::Open(dir.file("world.db3"));
    ASSERT_TRUE(wrapped);
    // -90 degrees becomes 270, which is column 3, where the height is 10 + 270 / 100 = 12.7.
    EXPECT_NEAR(wrapped->interpolate(0, -std::numbers::pi / 2), 12.7, 1e-9);
}

TEST(TileDatabase, GeoidModelAndFileInformation) {
    TempDir dir;
    writeTileDatabase(dir.file("tiles.db3"), planeSpec());
    // Same content under another extension, for the refusal checked at the end.
    std::filesystem::copy_file(dir.file("tiles.db3"), dir.file("tiles.bin"));
    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8(dir.path().c_str());
    CSTransGeographic3dGeoid model("tiles.db3");
    ASSERT_TRUE(model.isValid());
    ASSERT_NE(model.file().tileDatabase(), nullptr);
    const double lat = 180500 * kSec, lon = 37000 * kSec;
    double x, y, z;
    ASSERT_TRUE(model.forward(lat, lon, 100, &x, &y, &z));
    // The model subtracts the geoid height: here 40 + 0.5 - 0.5 = 40, so 100 becomes about 60. The
    // clone's inverse must add it back.
    EXPECT_NEAR(z, 100 - planeAt(lat, lon), 1e-3);
    std::unique_ptr<CSTransBase> copy(model.clone());
    ASSERT_TRUE(copy->inverse(lat, lon, z, &x, &y, &z));
    EXPECT_NEAR(z, 100, 1e-9);

    // Several threads share the entry and its cache.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::unique_ptr<CSTransBase> mine(model.clone());
            for (int i = 0; i < 2000; ++i) {
                // The remainders stay below the extents of 1140 and 1800, so every point is inside
                // the grid. The points roam over 20 tiles, more than the cache holds, so tiles are
                // replaced while other threads read.
                const double a = (180000 + (i * 7 + t) % 1140) * kSec, b = (36000 + (i * 13) % 1800) * kSec;
                double ox, oy, oz;
                // The input height is 0, so -oz is the geoid height itself. Failures are counted
                // atomically and checked after the join.
                if (!mine->forward(a, b, 0, &ox, &oy, &oz) || std::fabs(-oz - planeAt(a, b)) > 1e-3) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);

    _GEO_FILE_INFORMATION info{};
    ASSERT_EQ(SpacialReferencing::GetGeoFileInformation(dir.file("tiles.db3").c_str(), &info), 1);
    EXPECT_EQ(info.FileFormat, 12);
    // Columns come from ny and rows from nx, because x is the latitude; North is therefore xmax,
    // in radians.
    EXPECT_EQ(info.Columns, 16);
    EXPECT_EQ(info.Rows, 20);
    EXPECT_EQ(info.NodeSize, 2);
    EXPECT_EQ(info.SampleType, 3);
    EXPECT_EQ(info.VersionMajor, 2);
    EXPECT_EQ(info.VersionMinor, 3);
    EXPECT_STREQ(info.Description, "test geoid");
    EXPECT_DOUBLE_EQ(info.North, planeSpec().xmax * kSec);
    EXPECT_EQ(SpacialReferencing::GetGeoFileInformation(dir.file("tiles.bin").c_str(), &info), 0)
        << "a tile database needs the .db3 extension";
    // The data path and pool are shared by the tests of the process, so both are reset for the
    // next one.
    CSTransBase::SetDataPathUtf8("");
    DMFilePool::Clear();
}
