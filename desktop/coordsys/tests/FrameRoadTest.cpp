// The road of a global frame's position at an epoch to a national datum's
// frame: each case against PROJ's cct running EPSG's published parameters
// by hand at the same epoch (the commands in the comments), and a datum
// PROJ holds no transformation to refused by name.
#include "coordsys/FrameRoad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qvx::FrameToDatum;

// cct's pipelines: I20 = +step +inv +proj=helmert (EPSG's ITRF2014 to ITRF2020 (1): x=0.0014 y=0.0009
// z=-0.0014 s=0.00042 dy=0.0001 dz=-0.0002 t_epoch=2015 position_vector); E00 = EPSG:8405, ITRF2014
// to ETRF2000 (1); N11 = ITRF2014 to NAD83(2011) (1) (x=1.0053 y=-1.9092 z=-0.5416 rx=0.0267814
// ry=-0.0004203 rz=0.0109321 s=0.00037 dx=0.0008 dy=-0.0006 dz=-0.0014 drx=6.67e-05 dry=-0.0007574
// drz=-5.13e-05 ds=-7e-05 t_epoch=2010 coordinate_frame), each followed by +step +inv +proj=cart
// +ellps=GRS80 +step +proj=unitconvert +xy_in=rad +xy_out=deg.
TEST(FrameRoad, GlobalFramesToNationalDatumsAsCctGivesThem) {
    const struct Case {
        const char* frame;
        double epoch, x, y, z;
        const char* crs;
        const char* to;
        double lat, lon, h;  // cct
    } cases[] = {
        // ESBC00DNK's PPP point (GRGS orbits, IGb14) in ETRS89 / UTM 32N: cct -d 11 EPSG:8405 ...
        {"IGb14", 2020.4836, 3582104.7606, 532590.1777, 5232755.1313, "EPSG:25832", "ETRF2000", 55.49356275179, 8.45682146271,
         59.46269017365},
        // A point of Poland (52.277 N, 17.0735 E, 124 m) in IGS20 at 2020.5 to ETRF2000-PL / CS92: cct I20 E00
        {"IGS20", 2020.5, 3738353.7321, 1148175.3710, 5021818.4275, "EPSG:2180", "ETRF2000", 52.27699513492, 17.07349107485,
         123.98547934927},
        // Kansas (38.97 N, 95.24 W, 300 m) in IGS20 to NAD83(2011) at 2015.0, 2020.5, 2024.5: cct I20 N11
        {"IGS20", 2015.0, -453502.5043, -4944903.7679, 3989916.8978, "EPSG:6318", "NAD83(2011)", 38.96999351568, -95.23998898591,
         301.06569968164},
        {"IGS20", 2020.5, -453502.5043, -4944903.7679, 3989916.8978, "EPSG:6318", "NAD83(2011)", 38.96999365753, -95.23998793452,
         301.06184035446},
        {"ITRF2020", 2024.5, -453502.5043, -4944903.7679, 3989916.8978, "EPSG:6350", "NAD83(2011)", 38.96999376071,
         -95.23998716987, 301.05903356895},
    };
    for (const Case& c : cases) {
        const qvx::TFrameRoad r = FrameToDatum(c.frame, c.epoch, c.x, c.y, c.z, c.crs);
        ASSERT_TRUE(r.Ok) << c.crs << ": " << r.Error;
        EXPECT_EQ(r.To, c.to) << c.crs;
        const double north = (r.Lat - c.lat) * M_PI / 180 * 6378137,
                     east = (r.Lon - c.lon) * M_PI / 180 * 6378137 * std::cos(c.lat * M_PI / 180);
        EXPECT_LT(std::hypot(north, east), 1e-4) << c.crs << " " << c.epoch << ": " << r.Text();
        EXPECT_NEAR(r.H, c.h, 1e-4) << c.crs << " " << c.epoch;
        EXPECT_FALSE(r.Transformation.empty());
    }
    // The road names the transformation it took.
    EXPECT_EQ(FrameToDatum("IGb14", 2020.4836, 3582104.7606, 532590.1777, 5232755.1313, "EPSG:25832").Text(),
              "IGb14 (ITRF2014) at 2020.4836 to ETRF2000 (ETRS89) by ITRF2014 to ETRF2000 (1)");
}

// A datum PROJ knows only a null shift to (Japan's JGD2011 from ITRF2014, 0759 of the 0759/3040 day), a
// frame of no ITRF and a system PROJ lacks: refused, each by name, never a position.
TEST(FrameRoad, NoRoadIsRefusedByName) {
    const struct {
        const char* frame;
        const char* crs;
        const char* said;
    } cases[] = {
        {"IGS20", "EPSG:6677", "no transformation from ITRF2020 to JGD2011 for this point in PROJ's database (only a null shift"},
        {"WGS 84", "EPSG:25832", "the frame WGS 84 is none of the ITRF realisations"},
        {"IGS20", "EPSG:999999", "the coordinate system EPSG:999999 is not in PROJ's database"},
    };
    for (const auto& c : cases) {
        const qvx::TFrameRoad r = FrameToDatum(c.frame, 2005.25, -3978242.4, 3382841.2, 3649902.8, c.crs);
        EXPECT_FALSE(r.Ok) << c.crs;
        EXPECT_NE(r.Error.find(c.said), std::string::npos) << r.Error;
    }
}

}  // namespace
