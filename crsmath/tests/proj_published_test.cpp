// Projections against published values: the worked examples of the EPSG
// Guidance Note 7-2 (each confirmed with cs2cs on the EPSG codes named), UTM
// zone 32 against GeographicLib's GeoConvert, and the behaviour at origins,
// poles and zone rules that the projection definitions fix.
#include <gtest/gtest.h>

#include "proj_test_util.h"
#include "projections/CSTransCassiniSoldner.h"
#include "projections/CSTransHotineObliqueMercator.h"
#include "projections/CSTransKrovakObliqueConicConformal.h"
#include "projections/CSTransLambertAzimuthalEqualArea.h"
#include "projections/CSTransLambertConicConformal.h"
#include "projections/CSTransKrovakModified.h"
#include "projections/CSTransLambertConicConformal2spBelgium.h"
#include "projections/CSTransMercator.h"
#include "projections/CSTransObliqueStereographic.h"
#include "projections/CSTransStereographicNetherlands.h"
#include "projections/CSTransTransverseMercator.h"

using namespace SpacialReferencing;
using namespace projtest;

namespace {

constexpr double kWgs84F = 1 / 298.257223563, kGrs80F = 1 / 298.257222101;
constexpr double kBesselA = 6377397.155, kBesselF = 1 / 299.1528128;
constexpr double kClarke66A = 6378206.4, kClarke66F = 1 / 294.9786982;
constexpr double kUsFoot = 1200.0 / 3937;

struct Published {
    const char* source;
    TransPtr projection;
    double lat, lon;     // radians
    double north, east;  // grid, in the projection's axis order
    double tolerance;    // of the published figures
};

TransPtr own(CSTransBase* object) { return TransPtr(object); }

std::vector<Published> publishedExamples() {
    std::vector<Published> out;
    // EPSG GN 7-2, Transverse Mercator: OSGB 1936 / British National Grid
    // (cs2cs EPSG:4277 EPSG:27700 -> 577274.984 69740.492).
    out.push_back({"GN7-2 Transverse Mercator",
                   own(makeTrans<CSTransTransverseMercator>(49 * kDeg, -2 * kDeg, 0.9996012717, 400000, -100000, 6377563.396,
                                                            1 / 299.3249646, 0)),
                   dms(50, 30, 0), dms(0, 30, 0), 69740.50, 577274.99, 0.01});
    // GN 7-2, Lambert Conic Conformal (1SP): JAD69 / Jamaica National Grid
    // (cs2cs EPSG:4242 EPSG:24200 -> 255966.582 142493.511).
    out.push_back(
        {"GN7-2 Lambert Conic Conformal (1SP)",
         own(makeTrans<CSTransLambertConicConformal1sp>(18 * kDeg, -77 * kDeg, 1, 250000, 150000, kClarke66A, kClarke66F, 0)),
         dms(17, 55, 55.80), dms(-76, 56, 37.26), 142493.51, 255966.58, 0.01});
    // GN 7-2, Lambert Conic Conformal (2SP): NAD27 / Texas South Central in US
    // survey feet (cs2cs EPSG:4267 EPSG:32040 -> 2963503.913 254759.801 ftUS).
    out.push_back({"GN7-2 Lambert Conic Conformal (2SP), US survey feet",
                   own(makeTrans<CSTransLambertConicConformal2sp>(dms(27, 50, 0), -99 * kDeg, dms(28, 23, 0), dms(30, 17, 0),
                                                                  2000000, 0, kClarke66A / kUsFoot, kClarke66F, 0)),
                   dms(28, 30, 0), -96 * kDeg, 254759.80, 2963503.91, 0.01});
    // GN 7-2, Mercator (variant A): Makassar / NEIEZ, scale factor 0.997
    // (cs2cs EPSG:4257 EPSG:3002 -> 5009726.583 569150.819).
    out.push_back({"GN7-2 Mercator (variant A)",
                   own(makeTrans<CSTransMercator1sp>(0, 110 * kDeg, 0.997, 3900000, 900000, kBesselA, kBesselF, 0)), -3 * kDeg,
                   120 * kDeg, 569150.82, 5009726.58, 0.01});
    // GN 7-2, Lambert Azimuthal Equal Area: ETRS89 / LAEA Europe
    // (cs2cs EPSG:4258 EPSG:3035 -> 2999718.853 3962799.451).
    out.push_back({"GN7-2 Lambert Azimuthal Equal Area",
                   own(makeTrans<CSTransLambertAzimuthalEqualArea>(52 * kDeg, 10 * kDeg, 4321000, 3210000, 6378137, kGrs80F, 0)),
                   50 * kDeg, 5 * kDeg, 2999718.85, 3962799.45, 0.01});
    // GN 7-2, Polar Stereographic (variant A): WGS 84 / UPS North.
    out.push_back({"GN7-2 Polar Stereographic (variant A)",
                   own(makeTrans<CSTransPolarStereographicVariantA>(90 * kDeg, 0, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0)),
                   73 * kDeg, 44 * kDeg, 632668.43, 3320416.75, 0.01});
    // GN 7-2, Hotine Oblique Mercator (variant B): Timbalai 1948 / RSO Borneo
    // (cs2cs EPSG:4298 EPSG:29873 -> 679245.728 596562.777).
    out.push_back({"GN7-2 Hotine Oblique Mercator (variant B)",
                   own(makeTrans<CSTransObliqueMercator>(4 * kDeg, 115 * kDeg, dms(53, 18, 56.9537), dms(53, 7, 48.3685), 0.99984,
                                                         590476.87, 442857.65, 6377298.556, 1 / 300.8017, 0, 0)),
                   dms(5, 23, 14.1129), dms(115, 48, 19.8196), 596562.78, 679245.73, 0.01});
    // GN 7-2, Krovak: S-JTSK / Krovak, longitudes from Greenwich (southing,
    // westing; cs2cs EPSG:4156 EPSG:5514 -> -568990.9954 -1050538.6308).
    out.push_back({"GN7-2 Krovak",
                   own(makeTrans<CSTransKrovakObliqueConicConformal>(dms(49, 30, 0), dms(24, 50, 0), dms(30, 17, 17.30311),
                                                                     dms(78, 30, 0), 0.9999, 0, 0, kBesselA, kBesselF, 0)),
                   dms(50, 12, 32.442), dms(16, 50, 59.179), 1050538.63, 568991.00, 0.01});
    // GN 7-2, Krovak Modified: S-JTSK/05 / Modified Krovak, the same point.
    out.push_back(
        {"GN7-2 Krovak Modified",
         own(makeTrans<CSTransKrovakObliqueConicConformalV2>(dms(49, 30, 0), dms(24, 50, 0), dms(30, 17, 17.30311),
                                                             dms(78, 30, 0), 0.9999, 5000000, 5000000, kBesselA, kBesselF, 0)),
         dms(50, 12, 32.442), dms(16, 50, 59.179), 6050538.71, 5568990.91, 0.01});
    // GN 7-2, Oblique Stereographic: Amersfoort / RD New, with both Dutch
    // classes (cs2cs EPSG:4289 EPSG:28992 -> 196105.2830 557057.7394).
    for (int dutch = 0; dutch < 2; ++dutch) {
        const double lat0 = dms(52, 9, 22.178), lon0 = dms(5, 23, 15.5);
        TransPtr p =
            dutch ? own(makeTrans<CSTransStereographicNetherlands>(lat0, lon0, 0.9999079, 155000, 463000, kBesselA, kBesselF, 0))
                  : own(makeTrans<CSTransDoubleStereographic>(lat0, lon0, 0.9999079, 155000, 463000, kBesselA, kBesselF, 0));
        out.push_back(
            {dutch ? "GN7-2 Oblique Stereographic, Netherlands class" : "GN7-2 Oblique Stereographic, double stereographic class",
             std::move(p), 53 * kDeg, 6 * kDeg, 557057.739, 196105.283, 0.001});
    }
    // GN 7-2 example point of the Lambert Conic Conformal (2SP Belgium), Belge
    // Lambert 72 with the rotation folded into the longitude of origin
    // (cs2cs EPSG:4313 EPSG:31300 -> 252508.5112 153048.6402).
    out.push_back(
        {"GN7-2 Lambert 2SP Belgium",
         own(makeTrans<CSTransLambertConicConformal2spBelgium>(90 * kDeg, dms(4, 21, 24.983), dms(49, 50, 0), dms(51, 10, 0),
                                                               150000.01256, 5400088.4378, 6378388, 1 / 297.0, 0)),
         dms(50, 40, 46.461), dms(5, 48, 26.533), 153048.6402, 252508.5112, 0.0001});
    // GN 7-2, Cassini-Soldner: Trinidad 1903 / Trinidad Grid, in Clarke's links
    // (cs2cs EPSG:4302 EPSG:30200 -> 66644.940 82536.219).
    {
        constexpr double link = 0.201166195164;
        const double a = 6378293.64520876 / link, f = 1 - 6356617.98767984 / 6378293.64520876;
        out.push_back({"GN7-2 Cassini-Soldner, links",
                       own(makeTrans<CSTransCassiniSoldner>(dms(10, 26, 30), dms(-61, 20, 0), 430000, 325000, a, f, 0)),
                       10 * kDeg, -62 * kDeg, 82536.22, 66644.94, 0.01});
    }
    // Swiss grid LV03: the fundamental point, Bern old observatory.
    out.push_back(
        {"Swiss LV03 fundamental point",
         own(makeTrans<CSTransSwissMapGrid>(dms(46, 57, 8.66), dms(7, 26, 22.5), 200000, 600000, kBesselA, kBesselF, 0)),
         dms(46, 57, 8.66), dms(7, 26, 22.5), 200000, 600000, 1e-6});
    // Double stereographic of New Brunswick (cs2cs EPSG:4617 EPSG:2953).
    out.push_back(
        {"Double stereographic, New Brunswick",
         own(makeTrans<CSTransDoubleStereographic>(46.5 * kDeg, -66.5 * kDeg, 0.999912, 300000, 800000, 6378137, kGrs80F, 0)),
         47 * kDeg, -67 * kDeg, 855699.2926, 261974.7681, 0.0001});
    return out;
}

TEST(PublishedExamples, ForwardGivesThePublishedGridAndInverseTheStartingPoint) {
    for (auto& c : publishedExamples()) {
        SCOPED_TRACE(c.source);
        double n, e, h, lat, lon;
        ASSERT_TRUE(c.projection->forward(c.lat, c.lon, 0, &n, &e, &h));
        EXPECT_NEAR(n, c.north, c.tolerance);
        EXPECT_NEAR(e, c.east, c.tolerance);
        ASSERT_TRUE(c.projection->inverse(n, e, 0, &lat, &lon, &h));
        // The modified Krovak inverts its correction approximately (about 1e-10 rad here).
        EXPECT_NEAR(lat, c.lat, 2e-10);
        EXPECT_NEAR(lon, c.lon, 2e-10);
    }
}

// GeoConvert -u -z 32n -p 6 on each latitude and longitude.
TEST(PublishedExamples, Utm32AgreesWithGeoConvertToAMicrometre) {
    TransPtr utm(makeTrans<CSTransTransverseMercator>(0, 9 * kDeg, 0.9996, 500000, 0, 6378137, kWgs84F, 0));
    const struct {
        double lat, lon, east, north;
    } cases[] = {{48, 9, 500000.000000, 5316300.224451},
                 {60, 12, 667294.821124, 6655205.483635},
                 {45.5, 6.2, 281246.368581, 5042310.455377},
                 {0.5, 11.9, 822823.962553, 55336.377566},
                 {71.3, 3.1, 289171.982684, 7921149.127041}};
    for (const auto& c : cases) {
        double n, e, h;
        ASSERT_TRUE(utm->forward(c.lat * kDeg, c.lon * kDeg, 0, &n, &e, &h));
        EXPECT_NEAR(n, c.north, 1e-6) << c.lat << " " << c.lon;
        EXPECT_NEAR(e, c.east, 1e-6) << c.lat << " " << c.lon;
    }
}

TEST(TransverseMercatorFamily, SeriesAgreesWithGeographicLibsModelEverywhere) {
    // Our Clenshaw sums against GeographicLib's TransverseMercator (the same
    // Krueger series, 5 nm within 3900 km) on WGS 84 and on a flatter
    // Clarke 1880, from the equator to 89.9 degrees, up to 45 degrees of
    // longitude from the central meridian (5000 km, beyond which neither form
    // of the series is accurate), with a central meridian at 177 E so that
    // longitudes wrap.
    struct Ellipsoid {
        double a, f;
    };
    for (const Ellipsoid el : {Ellipsoid{6378137, kWgs84F}, Ellipsoid{6378249.145, 1 / 293.465}}) {
        const GeographicLib::TransverseMercator exact(el.a, el.f, 0.9996);
        CSTransTransverseMercator tm(0, 177 * kDeg, 0.9996, 0, 0, el.a, el.f, 0);
        for (double lat = -89.9; lat <= 89.9; lat += 4.99) {
            for (double dLon = -45; dLon <= 45; dLon += 2.3) {
                double x, y, n, e, h, la, lo;
                exact.Forward(177, lat, 177 + dLon, x, y);
                ASSERT_TRUE(tm.forward(lat * kDeg, (177 + dLon) * kDeg, 0, &n, &e, &h));
                EXPECT_NEAR(n, y, 1e-6) << lat << " " << dLon;
                EXPECT_NEAR(e, x, 1e-6) << lat << " " << dLon;
                ASSERT_TRUE(tm.inverse(n, e, 0, &la, &lo, &h));
                EXPECT_NEAR(la, lat * kDeg, 1e-12) << lat << " " << dLon;
                EXPECT_NEAR(std::remainder(lo - (177 + dLon) * kDeg, 2 * M_PI), 0, 1e-12) << lat << " " << dLon;
                EXPECT_LE(std::fabs(lo), M_PI);
            }
        }
    }
}

TEST(TransverseMercatorFamily, OriginZoneRuleAndPrimeMeridian) {
    // The natural origin maps to (FN, FE) exactly.
    CSTransTransverseMercator bng(49 * kDeg, -2 * kDeg, 0.9996012717, 400000, -100000, 6377563.396, 1 / 299.3249646, 0);
    double n, e, h, lat, lon;
    ASSERT_TRUE(bng.forward(49 * kDeg, -2 * kDeg, 0, &n, &e, &h));
    EXPECT_NEAR(n, -100000, 1e-9);
    EXPECT_EQ(e, 400000);

    // Multi-zone: 10 E lies in zone 31 (central meridian 9, false easting 32500000).
    CSTransTransverseMercatorMultiZonal mz(0, -177 * kDeg, 6 * kDeg, 0.9996, 1500000, 1000000, 0, 6378137, kWgs84F, 0);
    EXPECT_EQ(mz.zoneOfLongitude(10 * kDeg), 31);
    ASSERT_TRUE(mz.forward(48 * kDeg, 10 * kDeg, 0, &n, &e, &h));
    CSTransTransverseMercator zone31(0, 9 * kDeg, 0.9996, 32500000, 0, 6378137, kWgs84F, 0);
    double n31, e31;
    ASSERT_TRUE(zone31.forward(48 * kDeg, 10 * kDeg, 0, &n31, &e31, &h));
    EXPECT_EQ(n, n31);
    EXPECT_EQ(e, e31);
    EXPECT_EQ(mz.zoneOfEasting(e), 31);
    ASSERT_TRUE(mz.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lon, 10 * kDeg, 1e-12);
    // Truncation toward zero: up to 1.5 zone widths west of the first meridian is zone 0.
    EXPECT_EQ(mz.zoneOfLongitude(-185.9 * kDeg), 0);
    EXPECT_EQ(mz.zoneOfLongitude(-174.1 * kDeg), 0);
    EXPECT_EQ(mz.zoneOfLongitude(-173.9 * kDeg), 1);
    // A zero step is a single zone.
    CSTransTransverseMercatorMultiZonal single(0, 9 * kDeg, 0, 0.9996, 500000, 0, 0, 6378137, kWgs84F, 0);
    EXPECT_EQ(single.zoneOfLongitude(40 * kDeg), 0);

    // Prime meridian of Paris: longitudes and the central meridian are both
    // counted from it (as EPSG's conversions give them), so the parameter does
    // not move the projection: the same grid as on Greenwich.
    const double paris = 2.33722917 * kDeg;
    CSTransTransverseMercator onParis(0, 3 * kDeg, 0.9996, 500000, 0, 6378137, kWgs84F, paris);
    CSTransTransverseMercator onGreenwich(0, 3 * kDeg, 0.9996, 500000, 0, 6378137, kWgs84F, 0);
    double ng, eg;
    ASSERT_TRUE(onParis.forward(46 * kDeg, 0, 0, &n, &e, &h));
    ASSERT_TRUE(onGreenwich.forward(46 * kDeg, 0, 0, &ng, &eg, &h));
    EXPECT_EQ(n, ng);
    EXPECT_EQ(e, eg);
    ASSERT_TRUE(onParis.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lon, 0, 1e-15);

    // South-orientated with FE = FN = 0: the negated easting and northing.
    CSTransTransverseMercatorSouthOrientated lo(0, 3 * kDeg, 0.9996, 0, 0, 6378137, kWgs84F, 0);
    CSTransTransverseMercator tm(0, 3 * kDeg, 0.9996, 0, 0, 6378137, kWgs84F, 0);
    double s, w;
    ASSERT_TRUE(lo.forward(-30 * kDeg, 4 * kDeg, 0, &s, &w, &h));
    ASSERT_TRUE(tm.forward(-30 * kDeg, 4 * kDeg, 0, &n, &e, &h));
    EXPECT_EQ(s, -n);
    EXPECT_EQ(w, -e);
}

TEST(Stereographic, PolesOriginsAndSeries) {
    double n, e, h, lat, lon;
    CSTransPolarStereographicVariantA south(-90 * kDeg, 0, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0);
    ASSERT_TRUE(south.forward(-80 * kDeg, 90 * kDeg, 0, &n, &e, &h));
    EXPECT_GT(e, 2000000);
    EXPECT_NEAR(n, 2000000, 1e-6);
    ASSERT_TRUE(south.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, -80 * kDeg, 1e-12);
    EXPECT_NEAR(lon, 90 * kDeg, 1e-12);
    CSTransPolarStereographicVariantA north(90 * kDeg, 0, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0);
    ASSERT_TRUE(north.forward(80 * kDeg, 180 * kDeg, 0, &n, &e, &h));
    EXPECT_GT(n, 2000000);
    // A zone of one pole takes no point of the other hemisphere (PROJ's cs2cs
    // gives -14165930631431 m for 89.9999 S in UPS North): refused.
    CSTransObliqueStereographic northUps(90 * kDeg, 0, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0);
    CSTransObliqueStereographic southUps(-90 * kDeg, 0, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0);
    const struct {
        CSTransObliqueStereographic& zone;
        double lat;
        bool taken;
    } hemispheres[] = {{northUps, 84, true},  {northUps, 0, true},    {northUps, -0.5, false}, {northUps, -89.9999, false},
                       {southUps, -80, true}, {southUps, 0.5, false}, {southUps, 45, false}};
    for (const auto& c : hemispheres) EXPECT_EQ(c.zone.forward(c.lat * kDeg, 10 * kDeg, 0, &n, &e, &h), c.taken) << c.lat;
    EXPECT_FALSE(north.forward(-45 * kDeg, 10 * kDeg, 0, &n, &e, &h));
    EXPECT_FALSE(south.forward(45 * kDeg, 10 * kDeg, 0, &n, &e, &h));

    // The oblique class gives longitude 0 (north) or -0 (south) at the pole itself.
    CSTransObliqueStereographic upsN(90 * kDeg, 0.5, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0);
    CSTransObliqueStereographic upsS(-90 * kDeg, 0.5, 0.994, 2000000, 2000000, 6378137, kWgs84F, 0);
    ASSERT_TRUE(upsN.inverse(2000000, 2000000, 0, &lat, &lon, &h));
    EXPECT_EQ(lat, 90 * kDeg);
    EXPECT_TRUE(lon == 0 && !std::signbit(lon));
    ASSERT_TRUE(upsS.inverse(2000000, 2000000, 0, &lat, &lon, &h));
    EXPECT_TRUE(lon == 0 && std::signbit(lon));

    // The false origin inverts to the origin exactly.
    CSTransObliqueStereographic oblique(46 * kDeg, 25 * kDeg, 0.99975, 500000, 500000, 6378245, 1 / 298.3, 0);
    ASSERT_TRUE(oblique.inverse(500000, 500000, 0, &lat, &lon, &h));
    EXPECT_EQ(lon, 25 * kDeg);
    EXPECT_EQ(lat, 46 * kDeg);

    // Stereo 70: 300 km from the origin and back.
    CSTransObliqueStereographic70 stereo70(46 * kDeg, 25 * kDeg, 0.99975, 500000, 500000, 6378245, 1 / 298.3, 0);
    ASSERT_TRUE(stereo70.inverse(500000 + 212132, 500000 + 212132, 0, &lat, &lon, &h));
    ASSERT_TRUE(stereo70.forward(lat, lon, 0, &n, &e, &h));
    double lat2, lon2;
    ASSERT_TRUE(stereo70.inverse(n, e, 0, &lat2, &lon2, &h));
    EXPECT_NEAR(lat2, lat, 1e-9);
    EXPECT_NEAR(lon2, lon, 1e-9);
    CSTransObliqueStereographic70 polar70(90 * kDeg, 0, 0.994, 0, 0, 6378137, kWgs84F, 0);
    EXPECT_FALSE(polar70.inverse(1000, 1000, 0, &lat, &lon, &h));

    // Lebanon series: exact at the origin, inverse to the 0.1 mm tolerance.
    CSTransStereographicLebanon lebanon(34.65 * kDeg, 37.35 * kDeg, 0.9996256, 300000, 300000, 6378249.2, 1 / 293.4660212936269,
                                        0);
    ASSERT_TRUE(lebanon.forward(34.65 * kDeg, 37.35 * kDeg, 0, &n, &e, &h));
    EXPECT_EQ(n, 300000);
    EXPECT_EQ(e, 300000);
    for (double dLat : {-1.2, 0.4, 1.5}) {
        ASSERT_TRUE(lebanon.forward((34.65 + dLat) * kDeg, (37.35 + dLat / 2) * kDeg, 0, &n, &e, &h));
        double n2, e2;
        ASSERT_TRUE(lebanon.inverse(n, e, 0, &lat, &lon, &h));
        ASSERT_TRUE(lebanon.forward(lat, lon, 0, &n2, &e2, &h));
        EXPECT_NEAR(n2, n, 1e-4);
        EXPECT_NEAR(e2, e, 1e-4);
    }
    ASSERT_TRUE(lebanon.forward(35.9 * kDeg, 37.35 * kDeg, 0, &n, &e, &h));
    ASSERT_TRUE(lebanon.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, 35.9 * kDeg, 1e-4 / 6.3e6);
}

TEST(ObliqueMercator, VariantsElevationAndDegenerateDefinitions) {
    const double a = 6377298.556, f = 1 / 300.8017;
    const double alpha = dms(53, 18, 56.9537), gamma = dms(53, 7, 48.3685);
    CSTransHotineObliqueMercator va(4 * kDeg, 115 * kDeg, alpha, gamma, 0.99984, 0, 0, a, f, 0, 0);
    CSTransObliqueMercator vb(4 * kDeg, 115 * kDeg, alpha, gamma, 0.99984, 0, 0, a, f, 0, 0);
    double na, ea, nb, eb, h, lat, lon;
    ASSERT_TRUE(va.forward(5 * kDeg, 116 * kDeg, 0, &na, &ea, &h));
    ASSERT_TRUE(vb.forward(5 * kDeg, 116 * kDeg, 0, &nb, &eb, &h));
    // The difference is uc along the rotated u axis.
    const double uc = std::hypot(na - nb, ea - eb);
    EXPECT_NEAR((na - nb) / uc, std::cos(gamma), 1e-12);
    EXPECT_NEAR((ea - eb) / uc, std::sin(gamma), 1e-12);
    // The projection centre maps to the centre coordinates in variant B.
    ASSERT_TRUE(vb.forward(4 * kDeg, 115 * kDeg, 0, &nb, &eb, &h));
    EXPECT_NEAR(nb, 0, 1e-6);
    EXPECT_NEAR(eb, 0, 1e-6);

    // Elevation shift: the inverse refines the latitude and returns the point.
    CSTransObliqueMercator ground(4 * kDeg, 115 * kDeg, alpha, gamma, 0.99984, 590476.87, 442857.65, a, f, 0, 850);
    ASSERT_TRUE(ground.forward(6.1 * kDeg, 117.2 * kDeg, 0, &nb, &eb, &h));
    ASSERT_TRUE(vb.forward(6.1 * kDeg, 117.2 * kDeg, 0, &na, &ea, &h));
    EXPECT_GT(std::hypot(nb - 442857.65, eb - 590476.87), std::hypot(na, ea));
    ASSERT_TRUE(ground.inverse(nb, eb, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, 6.1 * kDeg, 1e-10);
    EXPECT_NEAR(lon, 117.2 * kDeg, 1e-10);

    // Centre on the equator: a valid object whose conversions fail.
    CSTransObliqueMercator equator(0, 115 * kDeg, alpha, gamma, 0.99984, 0, 0, a, f, 0, 0);
    EXPECT_TRUE(equator.isValid());
    EXPECT_FALSE(equator.forward(0.1, 2, 0, &na, &ea, &h));
    // Two points on one parallel: an invalid object.
    CSTransObliqueMercator2Points flat(45 * kDeg, 40 * kDeg, -100 * kDeg, 40 * kDeg, -80 * kDeg, 0.9996, 0, 0, 6378137, kWgs84F,
                                       0, 0);
    EXPECT_FALSE(flat.isValid());

    // Swiss grid: points 100 km from Bern come back to 1e-14 rad.
    CSTransSwissMapGrid swiss(dms(46, 57, 8.66), dms(7, 26, 22.5), 200000, 600000, kBesselA, kBesselF, 0);
    for (const auto& [dn, de] : {std::pair{100000.0, 0.0}, {-70711.0, 70711.0}, {0.0, -100000.0}}) {
        ASSERT_TRUE(swiss.inverse(200000 + dn, 600000 + de, 0, &lat, &lon, &h));
        ASSERT_TRUE(swiss.forward(lat, lon, 0, &na, &ea, &h));
        double lat2, lon2;
        ASSERT_TRUE(swiss.inverse(na, ea, 0, &lat2, &lon2, &h));
        EXPECT_NEAR(lat2, lat, 1e-14);
        EXPECT_NEAR(lon2, lon, 1e-14);
    }
}

TEST(LambertConicAndMercator, OriginsApexAndScale) {
    double n, e, h, lat, lon;
    CSTransLambertConicConformalWestOrientated west(46.8 * kDeg, 2.33722917 * kDeg, 0.9999, 600000, 2200000, 6378249.2,
                                                    1 / 293.4660212936269, 0);
    ASSERT_TRUE(west.forward(46.8 * kDeg, 2.33722917 * kDeg, 0, &n, &e, &h));
    EXPECT_EQ(n, 2200000);
    EXPECT_EQ(e, 600000);
    CSTransLambertConicConformal2sp l93(46.5 * kDeg, 3 * kDeg, 49 * kDeg, 44 * kDeg, 700000, 6600000, 6378137, kGrs80F, 0);
    // The cone apex gives the longitude of the false origin.
    ASSERT_TRUE(l93.forward(90 * kDeg, 0, 0, &n, &e, &h));
    ASSERT_TRUE(l93.inverse(n, e + 0.0005, 0, &lat, &lon, &h));
    EXPECT_EQ(lon, 3 * kDeg);
    EXPECT_NEAR(lat, 90 * kDeg, 1e-9);

    CSTransLambertConicNearConformal levant(34.65 * kDeg, 37.35 * kDeg, 0.9996256, 300000, 300000, 6378249.2,
                                            1 / 293.4660212936269, 0);
    ASSERT_TRUE(levant.forward(34.65 * kDeg, 37.35 * kDeg, 0, &n, &e, &h));
    EXPECT_NEAR(n, 300000, 1e-9);
    EXPECT_EQ(e, 300000);
    ASSERT_TRUE(levant.inverse(300000, 300000, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, 34.65 * kDeg, 1e-12);

    // Mercator: the scale factor applies (EPSG variant A); a latitude of origin
    // gives the scale of its parallel.
    CSTransMercator1sp equatorial(0, 0, 0.997, 0, 0, 6378137, kWgs84F, 0);
    EXPECT_NEAR(equatorial.scale(), 0.997, 1e-15);
    CSTransMercator1sp parallel42(42 * kDeg, 0, 1, 0, 0, 6378137, kWgs84F, 0);
    const double e2 = kWgs84F * (2 - kWgs84F), s = std::sin(42 * kDeg);
    EXPECT_NEAR(parallel42.scale(), std::cos(42 * kDeg) / std::sqrt(1 - e2 * s * s), 1e-15);
    CSTransMercator1sp noScale(42 * kDeg, 0, 0, 0, 0, 6378137, kWgs84F, 0);
    EXPECT_EQ(noScale.scale(), parallel42.scale());
}

TEST(AzimuthalEqualArea, OriginsPolesAndFarPoints) {
    double n, e, h, lat, lon;
    CSTransLambertAzimuthalEqualArea laea(52 * kDeg, 10 * kDeg, 4321000, 3210000, 6378137, kGrs80F, 0);
    ASSERT_TRUE(laea.forward(52 * kDeg, 10 * kDeg, 0, &n, &e, &h));
    EXPECT_NEAR(n, 3210000, 1e-6);
    EXPECT_NEAR(e, 4321000, 1e-9);
    ASSERT_TRUE(laea.inverse(3210000, 4321000, 0, &lat, &lon, &h));
    EXPECT_EQ(lat, 52 * kDeg);
    EXPECT_EQ(lon, 10 * kDeg);
    // A point more than a quarter turn away stays in its half-plane
    // (cct +proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80 on 120 -10).
    ASSERT_TRUE(laea.forward(-10 * kDeg, 120 * kDeg, 0, &n, &e, &h));
    ASSERT_TRUE(laea.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, -10 * kDeg, 1e-9);
    EXPECT_NEAR(lon, 120 * kDeg, 1e-9);

    CSTransLambertAzimuthalEqualArea northPolar(90 * kDeg, 0, 0, 0, 6378137, kWgs84F, 0);
    ASSERT_TRUE(northPolar.forward(60 * kDeg, 180 * kDeg, 0, &n, &e, &h));
    EXPECT_GT(n, 0);
    ASSERT_TRUE(northPolar.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(std::fabs(lon), 180 * kDeg, 1e-12);
    ASSERT_TRUE(northPolar.forward(60 * kDeg, 120 * kDeg, 0, &n, &e, &h));
    ASSERT_TRUE(northPolar.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lon, 120 * kDeg, 1e-12);

    CSTransLambertAzimuthalEqualAreaSpherical sphere(45 * kDeg, -100 * kDeg, 0, 0, 6370997, 0, 0);
    ASSERT_TRUE(sphere.inverse(0, 0, 0, &lat, &lon, &h));
    EXPECT_EQ(lat, 45 * kDeg);
    EXPECT_EQ(lon, -100 * kDeg);
    // With f = 0 the ellipsoidal class has no authalic latitude: a failure
    // that says so, neither a hang nor NaN reported as success.
    CSTransLambertAzimuthalEqualArea onSphere(45 * kDeg, -100 * kDeg, 0, 0, 6370997, 0, 0);
    EXPECT_FALSE(onSphere.forward(40 * kDeg, -90 * kDeg, 0, &n, &e, &h));
    EXPECT_EQ(n, 40 * kDeg);
}

TEST(KrovakCassiniBelgium, DefinitionCases) {
    double n, e, h, lat, lon;
    // Krovak from Greenwich with E0 = N0 = 0: positive southing and westing.
    CSTransKrovakObliqueConicConformal krovak(dms(49, 30, 0), dms(24, 50, 0), dms(30, 17, 17.303), 78.5 * kDeg, 0.9999, 0, 0,
                                              kBesselA, kBesselF, 0);
    ASSERT_TRUE(krovak.forward(50 * kDeg, 15 * kDeg, 0, &n, &e, &h));
    EXPECT_GT(n, 0);
    EXPECT_GT(e, 0);
    ASSERT_TRUE(krovak.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, 50 * kDeg, 1e-11);
    EXPECT_NEAR(lon, 15 * kDeg, 1e-11);
    // The apex has no latitude.
    EXPECT_FALSE(krovak.inverse(0, 0, 0, &lat, &lon, &h));

    // Modified Krovak: the correction at its reference point is (C1, C2), and
    // points 300 km away come back to about 2e-9 rad.
    double dx, dy;
    krovakModifiedCorrection(1089000, 654000, dx, dy);
    EXPECT_EQ(dx, 0.02946529277);
    EXPECT_EQ(dy, 0.02515965696);
    CSTransKrovakObliqueConicConformalV2 modified(dms(49, 30, 0), dms(24, 50, 0), dms(30, 17, 17.30311), 78.5 * kDeg, 0.9999,
                                                  5000000, 5000000, kBesselA, kBesselF, 0);
    ASSERT_TRUE(modified.forward(dms(50, 12, 32.442), dms(16, 50, 59.179), 0, &n, &e, &h));
    EXPECT_NEAR(n, 6050538.7081, 1e-3);
    EXPECT_NEAR(e, 5568990.9072, 1e-3);
    ASSERT_TRUE(modified.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, dms(50, 12, 32.442), 1e-13);
    EXPECT_NEAR(lon, dms(16, 50, 59.179), 1e-13);
    ASSERT_TRUE(modified.forward(48.3 * kDeg, 20.5 * kDeg, 0, &n, &e, &h));
    ASSERT_TRUE(modified.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, 48.3 * kDeg, 3e-9);
    EXPECT_NEAR(lon, 20.5 * kDeg, 3e-9);

    // Cassini: origin both ways; the hyperbolic term is -X^3/(6 rho nu).
    const double a = 6378293.645208759, f = 1 / 294.2606763692654;
    CSTransCassiniSoldner cass(10.44166666666667 * kDeg, -61.33333333333333 * kDeg, 430000, 325000, a, f, 0);
    CSTransHyperbolicCassiniSoldner hyper(10.44166666666667 * kDeg, -61.33333333333333 * kDeg, 430000, 325000, a, f, 0);
    ASSERT_TRUE(cass.forward(10.44166666666667 * kDeg, -61.33333333333333 * kDeg, 0, &n, &e, &h));
    EXPECT_EQ(n, 325000);
    EXPECT_EQ(e, 430000);
    ASSERT_TRUE(cass.inverse(325000, 430000, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, 10.44166666666667 * kDeg, 1e-11);  // the footpoint series: 0.03 mm
    EXPECT_NEAR(lon, -61.33333333333333 * kDeg, 1e-12);
    double nh, eh;
    const double latX = 10.44166666666667 * kDeg + 100000 / 6.3e6;
    ASSERT_TRUE(cass.forward(latX, -61 * kDeg, 0, &n, &e, &h));
    ASSERT_TRUE(hyper.forward(latX, -61 * kDeg, 0, &nh, &eh, &h));
    const double e2 = f * (2 - f), s = std::sin(latX), nu = a / std::sqrt(1 - e2 * s * s);
    const double rho = nu * (1 - e2) / (1 - e2 * s * s), X = n - 325000;
    EXPECT_NEAR(nh - n, -X * X * X / (6 * rho * nu), 1e-9);
    EXPECT_EQ(eh, e);
    ASSERT_TRUE(hyper.inverse(nh, eh, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, latX, 1e-8);
    // Cassini at a pole: tan phi taken as 0, longitude 0 back.
    ASSERT_TRUE(cass.inverse(325000 + 9000000, 430000, 0, &lat, &lon, &h));

    // Belgium: r at the false origin (the pole) is 0; a pole cannot be projected.
    CSTransLambertConicConformal2spBelgium belgium(90 * kDeg, dms(4, 21, 24.983), dms(49, 50, 0), dms(51, 10, 0), 150000.01256,
                                                   5400088.4378, 6378388, 1 / 297.0, 0);
    EXPECT_EQ(belgium.radiusAtFalseOrigin(), 0);
    EXPECT_FALSE(belgium.forward(90 * kDeg, 5 * kDeg, 0, &n, &e, &h));
    ASSERT_TRUE(belgium.forward(dms(50, 40, 46.461), dms(5, 48, 26.533), 0, &n, &e, &h));
    ASSERT_TRUE(belgium.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, dms(50, 40, 46.461), 1e-15);
    EXPECT_NEAR(lon, dms(5, 48, 26.533), 1e-15);
}

TEST(DutchGrid, OriginAndThePartsPoint) {
    const double lat0 = dms(52, 9, 22.178), lon0 = dms(5, 23, 15.5);
    CSTransStereographicNetherlands rd(lat0, lon0, 0.9999079, 155000, 463000, kBesselA, kBesselF, 0);
    CSTransDoubleStereographic ds(lat0, lon0, 0.9999079, 155000, 463000, kBesselA, kBesselF, 0);
    double n, e, h, lat, lon;
    for (CSTransBase* p : {static_cast<CSTransBase*>(&rd), static_cast<CSTransBase*>(&ds)}) {
        ASSERT_TRUE(p->forward(lat0, lon0, 0, &n, &e, &h));
        EXPECT_NEAR(n, 463000, p == &rd ? 0 : 1e-8);
        EXPECT_NEAR(e, 155000, p == &rd ? 0 : 1e-8);
        ASSERT_TRUE(p->forward(52 * kDeg, 5 * kDeg, 0, &n, &e, &h));
        EXPECT_NEAR(n, 445698.8043, 1e-4);
        EXPECT_NEAR(e, 128383.4745, 1e-4);
    }
    ASSERT_TRUE(rd.inverse(445698.8043, 128383.4745, 0, &lat, &lon, &h));
    ASSERT_TRUE(rd.forward(lat, lon, 0, &n, &e, &h));
    EXPECT_NEAR(n, 445698.8043, 1e-7);
    ASSERT_TRUE(ds.inverse(463000, 155000, 0, &lat, &lon, &h));
    EXPECT_EQ(lat, lat0);
    EXPECT_EQ(lon, lon0);
    ASSERT_TRUE(rd.inverse(463000, 155000, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, lat0, 1e-11);
    // Within a millimetre of the origin the Netherlands class gives the origin.
    ASSERT_TRUE(rd.forward(lat0 + 5e-11, lon0, 0, &n, &e, &h));
    EXPECT_EQ(n, 463000);
    EXPECT_EQ(e, 155000);
    // South of the equator (mirror of the Dutch grid) the class stays conformal.
    CSTransStereographicNetherlands mirror(-lat0, lon0, 0.9999079, 155000, 463000, kBesselA, kBesselF, 0);
    ASSERT_TRUE(mirror.forward(-52 * kDeg, 5 * kDeg, 0, &n, &e, &h));
    EXPECT_NEAR(n, 463000 + (463000 - 445698.8043), 1e-4);
    EXPECT_NEAR(e, 128383.4745, 1e-4);
    ASSERT_TRUE(mirror.inverse(n, e, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, -52 * kDeg, 1e-11);
}

}  // namespace
