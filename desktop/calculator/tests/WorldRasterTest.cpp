// The world-map TAB reader: the image file and control points of MapInfo's
// raster registration, whatever the line ends and the case of the keyword;
// a registration only from points spanning both axes.
#include "calculator/WorldRaster.h"

#include <gtest/gtest.h>

using namespace qvx;

TEST(WorldRaster, ControlPointsAndImageOfTheTab) {
    const TRasterTab tab = ParseRasterTab(
        "!table\r\nDefinition Table\r\n  FILE \"Map.jpg\"\r\n  Type \"RASTER\"\r\n"
        "  (-180,90) (0,0) Label \"Pt 1\",\r\n  (180, -90) ( 2048 , 1024 ) Label \"Pt 3\"\r\n"
        "  (1e999,0) (5,5) Label \"overflow\"\r\n  (x,0) (5,5)\r\n  (10,10) (5\r\n  CoordSys Earth Projection 1, 104\r\n");
    EXPECT_EQ(tab.ImageFile, "Map.jpg");
    ASSERT_EQ(tab.Points.size(), 2u);
    EXPECT_EQ(tab.Points[1].Lat, -90);
    EXPECT_EQ(tab.Points[1].X, 2048);
    double a0, a1, b0, b1;
    ASSERT_TRUE(FitWorldRegistration(tab.Points, a0, a1, b0, b1));
    EXPECT_DOUBLE_EQ(a0, -180);
    EXPECT_DOUBLE_EQ(a1, 360.0 / 2048);
    EXPECT_DOUBLE_EQ(b0, 90);
    EXPECT_DOUBLE_EQ(b1, -180.0 / 1024);
}

TEST(WorldRaster, PointsThatSpanNoAxisGiveNoRegistration) {
    struct Case {
        const char* text;
        bool fits;
    };
    for (const Case c : {Case{"", false}, Case{"(0,0) (0,0)\n", false}, Case{"(0,0) (0,0)\n(10,20) (0,0)\n", false},
                         Case{"(0,0) (0,0)\n(10,0) (5,0)\n", false}, Case{"(0,0) (0,0)\n(10,-5) (5,5)\n", true},
                         Case{"(0,0) (0,0)\n(0,0) (5,5)\n", false}}) {
        double a0, a1, b0, b1;
        EXPECT_EQ(FitWorldRegistration(ParseRasterTab(c.text).Points, a0, a1, b0, b1), c.fits) << c.text;
    }
}
