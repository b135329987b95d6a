#include "coordsys/legacy/NADConverter.h"
#include "mztest/TestFolder.h"

#include "NADWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qvx {
namespace {

namespace fs = std::filesystem;
using namespace test;

class NADConverterTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = mztest::MakeTempFolder("nadcon-").string(); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(NADConverterTest, InteriorBilinearEdgeOutsideAndRoundTrip) {
    WritePair(dir_ / "CONUS");  // upper case: found without regard to case
    TQVX_NADConverter nad(dir_.string());
    nad.SetMode(0);  // the first conversion of a new converter already uses the grids
    ASSERT_EQ(nad.Areas().size(), 1u);
    EXPECT_EQ(nad.Areas()[0].DisplayName, "Conus");
    struct Case {
        double lon, lat, dlat, dlon;
    };
    const Case cases[] = {
        {-99.75, 35.25, 0.74, -1.02},  // a node (GDAL's values above)
        // Cell centre: the mean of the four nodes 0.74, 0.84, 0.79, 0.89 and -1.02, -0.92, -1.07, -0.97.
        {-99.625, 35.375, 0.815, -0.995},
        {-98.25, 36.0, 1.55, 0.03},
    };
    for (const Case& c : cases) {
        nad.SetMode(0);
        nad.Lat = c.lat;
        nad.Lon = c.lon;
        ASSERT_TRUE(nad.Convert());
        EXPECT_NEAR(nad.Lat, c.lat + c.dlat / 3600, 1e-9);
        EXPECT_NEAR(nad.Lon, c.lon - c.dlon / 3600, 1e-9);
        nad.SetMode(1);
        ASSERT_TRUE(nad.Convert());
        EXPECT_NEAR(nad.Lat, c.lat, 1e-9);
        EXPECT_NEAR(nad.Lon, c.lon, 1e-9);
    }
    // The edges are outside: XMIN, YMIN, and the far column.
    nad.SetMode(0);
    for (auto [lon, lat] : {std::pair{-100.0, 35.5}, {-99.5, 35.0}, {-100.0 + 29 * 0.25, 35.5}, {-120.0, 35.5}}) {
        nad.Lat = lat;
        nad.Lon = lon;
        EXPECT_FALSE(nad.Convert());
        EXPECT_EQ(nad.Lat, lat);
        EXPECT_EQ(nad.Lon, lon);
    }
    nad.Lat = NAN;
    EXPECT_FALSE(nad.Convert());
}

TEST_F(NADConverterTest, AreaOrderModesAndDamagedPairs) {
    WritePair(dir_ / "alaska");
    WritePair(dir_ / "conus");
    WritePair(dir_ / "ALHPGN");
    std::vector<std::string> messages;
    TQVX_NADConverter nad(dir_.string(), &messages);
    nad.SetMode(0);
    ASSERT_EQ(nad.Areas().size(), 2u);
    EXPECT_EQ(nad.Areas()[0].BaseName, "conus");  // first in the set's order
    nad.SetMode(3);
    ASSERT_EQ(nad.Areas().size(), 1u);
    EXPECT_EQ(nad.Areas()[0].DisplayName, "Alabama");
    // Headers that disagree, a short file, a header longer than its record.
    WritePair(dir_ / "hawaii");
    WritePair(dir_ / "prvi");
    WritePair(dir_ / "stlrnc");
    {
        fs::remove(dir_ / "hawaii.los");
        WritePair(dir_ / "tmp", 1.0f);
        fs::rename(dir_ / "tmp.los", dir_ / "hawaii.los");
        fs::resize_file(dir_ / "prvi.las", 500);
        std::fstream f(dir_ / "stlrnc.las", std::ios::in | std::ios::out | std::ios::binary);
        const int32_t five = 5;
        f.seekp(64);
        f.write(reinterpret_cast<const char*>(&five), 4);
    }
    nad.SetMode(0);
    EXPECT_EQ(nad.Areas().size(), 2u);
    EXPECT_EQ(messages.size(), 3u);
}

}  // namespace
}  // namespace qvx
