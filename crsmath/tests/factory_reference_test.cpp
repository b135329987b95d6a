// The selected (default) candidate between EPSG systems of the generated CRS
// database: the one covering the source system's area best, as PROJ ranks by
// area (`projinfo -s a -t b --spatial-test intersects`, first operation),
// converting points of its area, against PROJ with the same transformation.
// Expected values: `cct -d 12 <pipeline>` of the operation whose name the
// candidate carries, from `projinfo -s EPSG:a -t EPSG:b -o PROJ --single-line
// --spatial-test intersects` (proj 9.1, proj-data grids), or `cs2cs -d 12
// EPSG:a EPSG:b` for pure conversions. Input points (the centre of the
// candidate's area, and 30 % of the way from its south-west corner) from
// `cs2cs -d 12` out of the base geographic system. Geodetic (lat, lon) in
// radians, grid (north, east) in metres. PROJ keeps heights through 2D
// operations, so only the horizontal components are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "CSTransFactory.h"
#include "factory_proj_util.h"
#include "factory_test_util.h"

using namespace SpacialReferencing;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

struct Pair {
    const char *sourceId, *sourceZone, *targetId, *targetZone;
    double x, y, expectedX, expectedY;
};

const Pair kPairs[] = {
    {"CSG_MGI", "", "CSG_ETRS89", "", 0.824493538642121, 0.2596177262341565, 0.824485893046855,
     0.2596014966999423},  // EPSG:4312 -> EPSG:4258, EPSG:1619 MGI to ETRS89 (1)
    {"CSG_ETRS89", "", "CSP_ETRS89", "ZNA_UTM_ZONE_32N", 0.73303828583762, 0.15707963267949, 4649776.224702695,
     500000.0000000016},  // EPSG:4258 -> EPSG:25832, EPSG:16032 (conversion)
    {"CSP_ETRS89", "ZNA_UTM_ZONE_32N", "CSP_ETRS89", "ZNA_UTM_ZONE_33N", 4654130.891206858, 748464.9207142143, 4654130.891206858,
     251535.07928579164},  // EPSG:25832 -> EPSG:25833, unknown id (conversion)
    {"CSG_WGS_84", "", "CSP_WGS_84", "ZNA_UTM_ZONE_33N", 0.73303828583762, 0.26179938779914946, 4649776.224819188,
     500000.0000000016},  // EPSG:4326 -> EPSG:32633, EPSG:16033 (conversion)
    {"CSP_ETRS89", "ZNA_KP2000_JUTLAND", "CSG_ETRS89", "", 6234426.565365819, 208991.5251257654, 0.9814859048590112,
     0.16833700635485307},  // EPSG:2196 -> EPSG:4258, INVERSE(EPSG):18401 (conversion)
    {"CSP_OSGB36", "ZNA_BRITISH_NATIONAL_GRID", "CSG_OSGB36", "", 610578.1794177718, 305285.9511905095, 0.9665633397544597,
     -0.06099925735720182},  // EPSG:27700 -> EPSG:4277, INVERSE(EPSG):19916 (conversion)
    {"CSP_ETRS89", "ZNA_LAEA_EUROPE", "CSG_ETRS89", "", 3519463.6853382895, 3974432.4303121013, 0.9540842355653153,
     0.08072147790473774},  // EPSG:3035 -> EPSG:4258, INVERSE(EPSG):19986 (conversion)
    {"CSP_DHDN", "ZNA_3_DEGREE_GAUSS_KRUGER_ZONE_3", "CSG_DHDN", "", 4651168.471361142, 3500000.0000000014, 0.7330382858376184,
     0.15707963267948966},  // EPSG:31467 -> EPSG:4314, INVERSE(EPSG):16263 (conversion)
    {"CSP_RGF93_V1", "ZNA_LAMBERT_93", "CSG_RGF93_V1", "", 6587552.204045072, 489353.58775158005, 0.8090473747619714,
     0.004537856055185257},  // EPSG:2154 -> EPSG:4171, INVERSE(EPSG):18085 (conversion)
    {"CSP_OSGB36", "ZNA_BRITISH_NATIONAL_GRID", "CSG_WGS_84", "", 608848.9250913165, 308101.8945746327, 0.9663016907522575,
     -0.06023770833684095},  // EPSG:27700 -> EPSG:4326, unknown id Inverse of British National Grid + OSGB36 to WGS 84 (6)
    {"CSG_OSGB36", "", "CSG_WGS_84", "", 0.9663015403666585, -0.06021385919380446, 0.9663016907522575,
     -0.06023770833684095},  // EPSG:4277 -> EPSG:4326, EPSG:1314 OSGB36 to WGS 84 (6)
    {"CSG_ED50", "", "CSG_WGS_84", "", 0.9713629951974454, -0.0457276264022515, 0.9713496026009584,
     -0.04575587216629668},  // EPSG:4230 -> EPSG:4326, EPSG:1133 ED50 to WGS 84 (1)
    {"CSP_ED50", "ZNA_UTM_ZONE_32N", "CSP_WGS_84", "ZNA_UTM_ZONE_32N", 6167965.893519635, 464132.7685409422, 6167760.55426083,
     464049.7966797418},  // EPSG:23032 -> EPSG:32632, Inverse of UTM zone 32N + EPSG:1133 ED50 to WGS 84 (1) + UTM zone 32N
    {"CSG_NAD27", "", "CSG_WGS_84", "", 0.146869456555323, -1.398270530235255, 0.14689144814877264,
     -1.3982677928428084},  // EPSG:4267 -> EPSG:4326, EPSG:1172 NAD27 to WGS 84 (3)
    {"CSG_GDA94", "", "CSG_WGS_84", "", -0.6023131248632451, 2.3278328898474347, -0.6023131248632431,
     2.327832889847437},  // EPSG:4283 -> EPSG:4326, EPSG:1150 GDA94 to WGS 84 (1)
    {"CSP_GGRS87", "ZNA_GREEK_GRID", "CSG_WGS_84", "", 4240767.862084225, 494317.67042823276, 0.668768177786515,
     0.417774381946205},  // EPSG:2100 -> EPSG:4326, unknown id Inverse of Greek Grid + GGRS87 to WGS 84 (1)
    {"CSG_WGS_72", "", "CSG_WGS_84", "", 0.0, 0.0, 7.102901879658999e-07,
     2.6858677952860843e-06},  // EPSG:4322 -> EPSG:4326, EPSG:1237 WGS 72 to WGS 84 (1)
    {"CSG_DHDN", "", "CSG_ETRS89", "", 0.893259511170698, 0.1823869068334075, 0.8932373179642034,
     0.1823647310946742},  // EPSG:4314 -> EPSG:4258, DERIVED_FROM(EPSG):15948 DHDN to ETRS89 (8)
    {"CSP_DHDN", "ZNA_3_DEGREE_GAUSS_KRUGER_ZONE_3", "CSP_ETRS89", "ZNA_UTM_ZONE_32N", 5671528.279442348, 3500000.0000000014,
     5669699.649818068, 499925.9895908778},  // EPSG:31467 -> EPSG:25832, unknown id Inverse of 3-degree Gauss-Kruger zone 3 +
                                             // DHDN to ETRS89 (8) + UTM zone 32N
    {"CSG_NTF", "", "CSG_ETRS89", "", 0.8067784467343792, 0.041538836197465095, 0.8067776324718731,
     0.041526683423806714},  // EPSG:4275 -> EPSG:4258, INVERSE(DERIVED_FROM(EPSG)):15959 Inverse of ETRS89 to NTF (3)
    {"CSG_NZGD49", "", "CSG_NZGD2000", "", -0.7115707360380881, 3.01191469016661, -0.7115401505996162,
     3.011917507123297},  // EPSG:4272 -> EPSG:4167, DERIVED_FROM(EPSG):1568 NZGD49 to NZGD2000 (3)
    {"CSP_NZGD2000", "ZNA_NEW_ZEALAND_TRANSVERSE_MERCATOR_2000", "CSG_WGS_84", "", 5492759.6574337715, 1557768.5448432302,
     -0.7106108049494914, 3.0106929596902186},  // EPSG:2193 -> EPSG:4326, unknown id Inverse of New Zealand Transverse Mercator
                                                // 2000 + NZGD2000 to WGS 84 (1)
    // The same pairs at 30 % of the candidate's area from its south-west corner.
    {"CSG_MGI", "", "CSG_ETRS89", "", 0.8203047484373346, 0.2505769207088259, 0.8202972975617958,
     0.2505621993495555},  // EPSG:4312 -> EPSG:4258, EPSG:1619 MGI to ETRS89 (1)
    {"CSG_ETRS89", "", "CSP_ETRS89", "ZNA_UTM_ZONE_32N", 0.43982297150257205, 0.136135681655558, 2787632.879111349,
     379099.42803609296},  // EPSG:4258 -> EPSG:25832, EPSG:16032 (conversion)
    {"CSP_ETRS89", "ZNA_UTM_ZONE_32N", "CSP_ETRS89", "ZNA_UTM_ZONE_33N", 2790465.8070179303, 802325.9109304746,
     2790465.8070179294, 197674.0890695324},  // EPSG:25832 -> EPSG:25833, unknown id (conversion)
    {"CSG_WGS_84", "", "CSP_WGS_84", "ZNA_UTM_ZONE_33N", 0.43982297150257205, 0.2408554367752177, 2787632.87919476,
     379099.42803645367},  // EPSG:4326 -> EPSG:32633, EPSG:16033 (conversion)
    {"CSP_ETRS89", "ZNA_KP2000_JUTLAND", "CSG_ETRS89", "", 6164840.926931989, 167671.88736820995, 0.9705601437415268,
     0.1568527398767304},  // EPSG:2196 -> EPSG:4258, INVERSE(EPSG):18401 (conversion)
    {"CSP_OSGB36", "ZNA_BRITISH_NATIONAL_GRID", "CSG_OSGB36", "", 365400.65698699944, 152699.1753011229, 0.9272585249995474,
     -0.09943140748611695},  // EPSG:27700 -> EPSG:4277, INVERSE(EPSG):19916 (conversion)
    {"CSP_ETRS89", "ZNA_LAEA_EUROPE", "CSG_ETRS89", "", 2420852.0886651827, 2582718.1976649235, 0.7441909396595129,
     -0.19996237240099035},  // EPSG:3035 -> EPSG:4258, INVERSE(EPSG):19986 (conversion)
    {"CSP_DHDN", "ZNA_3_DEGREE_GAUSS_KRUGER_ZONE_3", "CSG_DHDN", "", 2788071.3823841014, 3439534.777216557, 0.43982297150257105,
     0.1466076571675237},  // EPSG:31467 -> EPSG:4314, INVERSE(EPSG):16263 (conversion)
    {"CSP_RGF93_V1", "ZNA_LAMBERT_93", "CSG_RGF93_V1", "", 6375939.455423546, 158834.9018758994, 0.7727096197354496,
     -0.0661130720655452},  // EPSG:2154 -> EPSG:4171, INVERSE(EPSG):18085 (conversion)
    {"CSP_OSGB36", "ZNA_BRITISH_NATIONAL_GRID", "CSG_WGS_84", "", 365841.2789262797, 159358.186268408, 0.9273850066067196,
     -0.09772137938635737},  // EPSG:27700 -> EPSG:4326, unknown id Inverse of British National Grid + OSGB36 to WGS 84 (6)
    {"CSG_OSGB36", "", "CSG_WGS_84", "", 0.9273806980471859, -0.09770353152664268, 0.9273850066067196,
     -0.09772137938637483},  // EPSG:4277 -> EPSG:4326, EPSG:1314 OSGB36 to WGS 84 (6)
    {"CSG_ED50", "", "CSG_WGS_84", "", 0.9138718496367517, -0.13983577966978572, 0.9138553910344526,
     -0.1398637478634076},  // EPSG:4230 -> EPSG:4326, EPSG:1133 ED50 to WGS 84 (1)
    {"CSP_ED50", "ZNA_UTM_ZONE_32N", "CSP_WGS_84", "ZNA_UTM_ZONE_32N", 5802431.229201955, 394992.64015565545, 5802227.821306135,
     394910.0833139157},  // EPSG:23032 -> EPSG:32632, Inverse of UTM zone 32N + EPSG:1133 ED50 to WGS 84 (1) + UTM zone 32N
    {"CSG_NAD27", "", "CSG_WGS_84", "", 0.1380380905402318, -1.4186908824835889, 0.13806054407041685,
     -1.4186886577230662},  // EPSG:4267 -> EPSG:4326, EPSG:1172 NAD27 to WGS 84 (3)
    {"CSG_GDA94", "", "CSG_WGS_84", "", -0.7841066197509752, 2.048824555623621, -0.7841066197509725,
     2.0488245556236233},  // EPSG:4283 -> EPSG:4326, EPSG:1150 GDA94 to WGS 84 (1)
    {"CSP_GGRS87", "ZNA_GREEK_GRID", "CSG_WGS_84", "", 4089859.3628288014, 338732.40179391607, 0.6447879010560922,
     0.3872994661107495},  // EPSG:2100 -> EPSG:4326, unknown id Inverse of Greek Grid + GGRS87 to WGS 84 (1)
    {"CSG_WGS_72", "", "CSG_WGS_84", "", -0.6283185307179602, -1.2566370614359164, -0.628317988099091,
     -1.256634375568122},  // EPSG:4322 -> EPSG:4326, EPSG:1237 WGS 72 to WGS 84 (1)
    {"CSG_DHDN", "", "CSG_ETRS89", "", 0.8659625616695068, 0.15034266176679167, 0.8659432359022963,
     0.15032545105283704},  // EPSG:4314 -> EPSG:4258, DERIVED_FROM(EPSG):15948 DHDN to ETRS89 (8)
    {"CSP_DHDN", "ZNA_3_DEGREE_GAUSS_KRUGER_ZONE_3", "CSP_ETRS89", "ZNA_UTM_ZONE_32N", 5497746.761104794, 3456646.29825701,
     5495987.443595273, 456588.3841050883},  // EPSG:31467 -> EPSG:25832, unknown id Inverse of 3-degree Gauss-Kruger zone 3 +
                                             // DHDN to ETRS89 (8) + UTM zone 32N
    {"CSG_NTF", "", "CSG_ETRS89", "", 0.7724652736401706, -0.009075712110370462, 0.7724645231920158,
     -0.00908946952365119},  // EPSG:4275 -> EPSG:4258, INVERSE(DERIVED_FROM(EPSG)):15959 Inverse of ETRS89 to NTF (3)
    {"CSG_NZGD49", "", "CSG_NZGD2000", "", -0.759602197052972, 2.9651398662131623, -0.7595727021120994,
     2.965141673952879},  // EPSG:4272 -> EPSG:4167, DERIVED_FROM(EPSG):1568 NZGD49 to NZGD2000 (3)
    {"CSP_NZGD2000", "ZNA_NEW_ZEALAND_TRANSVERSE_MERCATOR_2000", "CSG_WGS_84", "", 5194862.647764615, 1360794.5587831028,
     -0.7567922169572612, 2.9678974864313177},  // EPSG:2193 -> EPSG:4326, unknown id Inverse of New Zealand Transverse Mercator
                                                // 2000 + NZGD2000 to WGS 84 (1)
};

bool isAngle(double v) { return std::fabs(v) < 7.0; }

TEST(FactoryReference, SelectedCandidatesAgreeWithProj) {
    const std::string dbPath = factory_test::generatedDatabase();
    ASSERT_TRUE(std::filesystem::exists(dbPath)) << dbPath;
    CSTransBase::SetDataPathUtf8("/usr/share/proj");
    CSTransFactory::SetTransformationEpoch(0);
    CSTransFactory factory(dbPath.c_str());
    factory_test::TempDir dir;
    for (const Pair& p : kPairs) {
        const std::string what = std::string(p.sourceId) + "/" + p.sourceZone + " -> " + p.targetId + "/" + p.targetZone;
        const std::string doc = factory_test::listing(factory, p.sourceId, p.sourceZone, p.targetId, p.targetZone);
        const auto list = factory_test::entries(doc);
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << what;
        EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << what;
        EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                [](const std::string& e) { return e.find("selected=\"true\"") != std::string::npos; }),
                  1)
            << what;
        bool ran = false;
        EXPECT_TRUE(factory_test::xmllintAccepts(dir, doc, &ran)) << what;

        CSTransBase* chain = CSTransFactory::createUtf8(doc.c_str());
        ASSERT_NE(chain, nullptr) << what;
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(chain->forward(p.x, p.y, 0, &x, &y, &z)) << what;
        const double tolerance = isAngle(p.expectedX) ? 1e-9 : 1e-3;  // angles in radians, lengths in metres
        EXPECT_NEAR(x, p.expectedX, tolerance) << what;
        EXPECT_NEAR(y, p.expectedY, tolerance) << what;
        double bx = 0, by = 0, bz = 0;
        ASSERT_TRUE(chain->inverse(x, y, z, &bx, &by, &bz)) << what;
        const double back = isAngle(p.x) ? 1e-9 : 1e-3;
        EXPECT_NEAR(bx, p.x, back) << what;
        EXPECT_NEAR(by, p.y, back) << what;
        CSTransFactory::destroy(chain);
    }
    CSTransBase::SetDataPathUtf8("");
}

}  // namespace

namespace {

// EPSG:6276 (ITRF2008 to GDA94, time-dependent): tX -0.08468 m at 1994.0 with
// 0.00142 m a year, so -0.08468 + 26 * 0.00142 = -0.04776 m at 2020.0.
TEST(FactoryReference, TimeDependentParametersAtTheTransformationEpoch) {
    CSTransFactory factory(factory_test::generatedDatabase().c_str());
    auto selected = [&] {
        for (const auto& e : factory_test::entries(factory_test::listing(factory, "CSG_WGS_84_ITRF2008", "", "CSG_GDA94", "")))
            if (e.find("selected=\"true\"") != std::string::npos) return e;
        return std::string();
    };
    CSTransFactory::SetTransformationEpoch(2020.0);
    const std::string at2020 = selected();
    CSTransFactory::SetTransformationEpoch(0);
    const std::string stored = selected();
    // Numbers are written in their shortest exact form, so an evaluated value
    // carries its rounding: compared as numbers.
    auto number = [](const std::string& entry, const std::string& attribute) {
        const std::size_t at = entry.find(" " + attribute + "=\"");
        return at == std::string::npos ? std::nan("") : std::stod(entry.substr(at + attribute.size() + 3));
    };
    EXPECT_NEAR(number(at2020, "PAR_X_AXIS_TRANSLATION"), -0.04776, 1e-15) << at2020;
    EXPECT_EQ(number(at2020, "PAR_X_AXIS_TRANSLATION_EPOCH"), 2020);
    EXPECT_EQ(number(at2020, "PAR_X_AXIS_TRANSLATION_RATE"), 0.00142);
    EXPECT_EQ(number(stored, "PAR_X_AXIS_TRANSLATION"), -0.08468) << stored;
    EXPECT_EQ(number(stored, "PAR_X_AXIS_TRANSLATION_EPOCH"), 1994);
    EXPECT_EQ(number(stored, "PAR_X_AXIS_TRANSLATION_RATE"), 0.00142);
}

}  // namespace

namespace {

// The default chain from a datum to WGS 84 at a point inside the datum's
// area, against PROJ's choice for that point (proj_create_crs_to_crs, as
// cs2cs): within 2 m. Datums on Paris and Ferro reach WGS 84 through their
// longitude rotations. The default is the candidate that covers the datum's
// area best; where PROJ's point choice is a regional one (PSAD56 at Lima:
// EPSG:1208 for Peru), the reference is PROJ's own first candidate by area,
// `projinfo -s EPSG:4248 -t EPSG:4326 --spatial-test intersects`.
TEST(FactoryReference, DefaultChainsFitTheirAreaLikeProj) {
    const struct {
        const char *id, *epsg;
        double latDeg, lonDeg;  // Greenwich
        const char* operation;  // PROJ's area choice where its point choice differs
    } cases[] = {
        {"CSG_PULKOVO_1942", "EPSG:4284", 55.75, 37.62, ""},                                        // Moscow
        {"CSG_TOKYO", "EPSG:4301", 35.68, 139.77, ""},                                              // Tokyo
        {"CSG_PSAD56", "EPSG:4248", -12.05, -77.05, "urn:ogc:def:coordinateOperation:EPSG::1201"},  // Lima
        {"CSG_CAMPO_INCHAUSPE", "EPSG:4221", -34.6, -58.4, ""},                                     // Buenos Aires
        {"CSG_BOGOTA_1975", "EPSG:4218", 4.6, -74.08, ""},                                          // Bogotá
        {"CSG_NTF_PARIS", "EPSG:4807", 48.85, 2.35, ""},                                            // Paris
        {"CSG_MGI_FERRO", "EPSG:4805", 45.8, 16.0, ""},                                             // Zagreb
    };
    const std::string dbPath = factory_test::generatedDatabase();
    CSTransBase::SetDataPathUtf8("/usr/share/proj");
    CSTransFactory::SetTransformationEpoch(0);
    CSTransFactory factory(dbPath.c_str());
    PJ_CONTEXT* ctx = proj_context_create();
    proj_log_level(ctx, PJ_LOG_NONE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string doc = factory_test::listing(factory, c.id, "", "CSG_WGS_84", "");
        const DatumInfo datum = factory.getDatumInfo(c.id, "");
        CSTransBase* chain = CSTransFactory::createUtf8(doc.c_str());
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(doc.find("No transformation"), std::string::npos) << doc;
        for (const std::string& entry : factory_test::entries(doc))
            if (entry.find("selected=\"true\"") != std::string::npos) {
                EXPECT_EQ(entry.find("NORTH_BOUND_LAT=\"0\""), std::string::npos) << entry;  // its own bounds
            }
        const double lat = c.latDeg * kDeg, lon = c.lonDeg * kDeg - datum.GreenwichLongitude;
        double outLat = 0, outLon = 0, h = 0;
        ASSERT_TRUE(chain->forward(lat, lon, 0, &outLat, &outLon, &h));
        factory_test::ProjConversion proj(ctx, c.epsg, "EPSG:4326", c.operation);
        ASSERT_TRUE(proj.usable());
        double refLat = 0, refLon = 0;
        ASSERT_TRUE(proj.forward(lat, lon, refLat, refLon));
        refLat *= proj.targetUnit();
        refLon *= proj.targetUnit();
        const double dN = (outLat - refLat) * 6371000, dE = (outLon - refLon) * 6371000 * std::cos(lat);
        EXPECT_LT(std::hypot(dN, dE), 2.0) << doc;
        CSTransFactory::destroy(chain);
        // From WGS 84 the default weighs the same area: the same transformation
        // brings the point back.
        CSTransBase* back = CSTransFactory::createUtf8(factory_test::listing(factory, "CSG_WGS_84", "", c.id, "").c_str());
        ASSERT_NE(back, nullptr);
        double bLat = 0, bLon = 0;
        ASSERT_TRUE(back->forward(outLat, outLon, h, &bLat, &bLon, &h));
        EXPECT_LT(std::hypot((bLat - lat) * 6371000, (bLon - lon) * 6371000 * std::cos(lat)), 0.01);
        CSTransFactory::destroy(back);
    }
    proj_context_destroy(ctx);
    CSTransBase::SetDataPathUtf8("");
}

}  // namespace
