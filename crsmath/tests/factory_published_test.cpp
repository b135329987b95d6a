// Published points of national grids, from the geodetic base through the
// catalogue chain (listing, create, forward, inverse) of the generated CRS
// database. Longitudes are counted from the base's own prime meridian.
#include <gtest/gtest.h>

#include <cmath>

#include "CSTransFactory.h"
#include "factory_test_util.h"

using namespace SpacialReferencing;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

double dms(double d, double m, double s) { return (d + m / 60 + s / 3600) * kDeg; }

struct GridPoint {
    const char *base, *grid, *zone;
    double lat, lon;     // radians
    double north, east;  // the grid's unit
    double tolerance;    // the grid's unit
};

const GridPoint kPoints[] = {
    // swisstopo: LV95 and LV03 at the Bern origin 46°57'08.66" N 7°26'22.50" E.
    {"CSG_CH1903_PLUS", "CSP_CH1903_PLUS", "ZNA_LV95", dms(46, 57, 8.66), dms(7, 26, 22.5), 1200000, 2600000, 0.05},
    {"CSG_CH1903", "CSP_CH1903", "ZNA_LV03", dms(46, 57, 8.66), dms(7, 26, 22.5), 200000, 600000, 0.05},
    // On the LV95 centre line (azimuth 90 degrees) at 46.5 N: E 2600000.000;
    // N from `echo 46.5 7.439583333333333 | cs2cs -d 4 EPSG:4150 EPSG:2056`.
    {"CSG_CH1903_PLUS", "CSP_CH1903_PLUS", "ZNA_LV95", 46.5 * kDeg, dms(7, 26, 22.5), 1149713.2135, 2600000, 1e-3},
    // EOV: the origin 47°08'39.8174" N 19°02'54.8584" E is (200000, 650000);
    // 47.5 N on its meridian from `cs2cs -d 4 EPSG:4237 EPSG:23700`.
    {"CSG_HD72", "CSP_HD72", "ZNA_EOV", dms(47, 8, 39.8174), dms(19, 2, 54.8584), 200000, 650000, 1e-3},
    {"CSG_HD72", "CSP_HD72", "ZNA_EOV", 47.5 * kDeg, dms(19, 2, 54.8584), 239532.9095, 650000, 1e-3},
    // `echo 50.8 4.4 | cs2cs -d 4 EPSG:4313 EPSG:31370`
    {"CSG_BD72", "CSP_BD72", "ZNA_BELGIAN_LAMBERT_72", 50.8 * kDeg, 4.4 * kDeg, 165444.4078, 152292.1576, 1e-3},
    // MGI (Ferro) / Austria GK West, its meridian 28 E of Ferro:
    // `echo 47.1 28 | cs2cs -d 4 EPSG:4805 EPSG:31251`
    {"CSG_MGI_FERRO", "CSP_MGI_FERRO", "ZNA_AUSTRIA_GK_WEST_ZONE", 47.1 * kDeg, 28 * kDeg, 217833.0600, 0, 1e-3},
    // NAD83 / New York Long Island (ftUS):
    // `echo 40.75 -73.5 | cs2cs -d 4 EPSG:4269 EPSG:2263`
    {"CSG_NAD83", "CSP_NAD83", "ZNA_NEW_YORK_LONG_ISLAND_FTUS", 40.75 * kDeg, -73.5 * kDeg, 212917.2646, 1122785.6827,
     1e-3 / 0.3048006096},
};

TEST(FactoryPublished, NationalGridPointsThroughTheCatalogue) {
    CSTransFactory factory(factory_test::generatedDatabase().c_str());
    for (const GridPoint& p : kPoints) {
        SCOPED_TRACE(std::string(p.grid) + "/" + p.zone);
        const std::string doc = factory_test::listing(factory, p.base, "", p.grid, p.zone);
        CSTransBase* chain = CSTransFactory::createUtf8(doc.c_str());
        ASSERT_NE(chain, nullptr) << doc;
        double n = 0, e = 0, h = 0;
        ASSERT_TRUE(chain->forward(p.lat, p.lon, 0, &n, &e, &h));
        EXPECT_NEAR(n, p.north, p.tolerance);
        EXPECT_NEAR(e, p.east, p.tolerance);
        double lat = 0, lon = 0;
        ASSERT_TRUE(chain->inverse(n, e, h, &lat, &lon, &h));
        EXPECT_NEAR(lat, p.lat, 1e-10);
        EXPECT_NEAR(lon, p.lon, 1e-10);
        CSTransFactory::destroy(chain);
    }
}

}  // namespace
