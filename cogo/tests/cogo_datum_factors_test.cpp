// Grid quantities on the catalogue's own systems: scale factors and
// convergence against PROJ's proj_factors on systems in metres and in feet,
// on datums reached by a Helmert step and by an NTv2 grid; geodesics on the
// datum's ellipsoid against GeodSolve -e; grid distances and moves in metres
// on a system in feet.
#include <gtest/gtest.h>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geocentric.hpp>
#include <array>
#include <cmath>
#include <limits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CSTransFactory.h"
#include "cogo_test_util.h"
#include "models_grid_writers.h"

using namespace cogo_test;

namespace {

// The catalogue's definition of a grid system from WGS 84, with the build's
// GeoData (database and grids) as the data folder.
std::string CatalogueDefinition(const char* id, const char* zone) {
    const std::string geodata = std::string(MZ_BINARY_DIR) + "/bin/GeoData";
    cogo::COGOFactory::set_path(geodata.c_str());
    SpacialReferencing::CSTransFactory factory((geodata + "/CoordinateSystemDB.db3").c_str());
    char* text = factory.fetchTransListUtf8("CSG_WGS_84", "", "", "", "", id, zone, "", "", "", "en-US");
    std::string out = text ? text : "";
    SpacialReferencing::CSTransFactory::freeString(text);
    return out;
}

Transformer MakeOn(const std::string& definition) {
    return Transformer(cogo::COGOFactory::create_transformer(definition.c_str(), "", ""));
}

struct FactorCase {
    const char *what, *id, *zone;
    double north, east;  // grid coordinates in the system's unit
    double h, gamma;     // proj_factors: meridional scale, meridian convergence (degrees)
};

// proj_factors of PROJ 9.1.1 (meridional_scale, meridian_convergence) at the
// inverse of the grid point, for the projections `projinfo EPSG:n -o PROJ`
// gives (a small C program over proj_create, proj_trans PJ_INV, proj_factors).
const FactorCase kFactors[] = {
    {"UTM 32N on its meridian", "CSP_WGS_84", "ZNA_UTM_ZONE_32N", 5316300, 500000, 0.999600000001, 0},
    {"UTM 32N", "CSP_WGS_84", "ZNA_UTM_ZONE_32N", 5800000, 650000, 0.999876199613, 1.742764247074},
    {"Lambert-93 at its origin", "CSP_RGF93_V1", "ZNA_LAMBERT_93", 6600000, 700000, 0.999051085883, 0},
    {"Lambert-93", "CSP_RGF93_V1", "ZNA_LAMBERT_93", 6200000, 1000000, 1.001066646518, 2.660689070826},
    // EPSG:2992 in international feet, at 41.9 N 124.6 W and inland.
    {"Oregon GIC Lambert (ft)", "CSP_NAD83", "ZNA_OREGON_GIC_LAMBERT_FT", 82576, 195932, 1.000593588666, -2.861170979291},
    {"Oregon GIC Lambert (ft) inland", "CSP_NAD83", "ZNA_OREGON_GIC_LAMBERT_FT", 900000, 1400000, 0.999763030626, 0.233395962326},
    // NTF (Paris) from WGS 84 through ntf_r93.gsb; Clarke 1880 (IGN) on the
    // Paris meridian. proj_factors leaves +pm out of its longitude, so the
    // projection is given with +lon_0=2.337229166666667 and no +pm.
    {"NTF Lambert II", "CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", 2400000, 650000, 1.000373388198, 0.493942806508},
    {"NTF Lambert II south-west", "CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", 1800000, 400000, 1.001832739543, -1.789995642572},
    // DHDN from WGS 84 through BETA2007.gsb; Bessel. Cassini is not conformal:
    // the north step measures the meridional scale.
    {"DHDN Soldner Berlin", "CSP_DHDN", "ZNA_SOLDNER_BERLIN", 40000, 10000, 1.000011044499, -0.352896064436},
    {"DHDN Soldner Berlin near the origin", "CSP_DHDN", "ZNA_SOLDNER_BERLIN", 25000, 22000, 1.000003976209, -0.210712731541},
};

TEST(DatumFactors, GridFactorAndConvergenceAsProjFactors) {
    for (const auto& c : kFactors) {
        SCOPED_TRACE(c.what);
        const std::string definition = CatalogueDefinition(c.id, c.zone);
        auto t = MakeOn(definition);
        ASSERT_TRUE(t);
        Info info(t->coordinate_system_info("", ""));
        ASSERT_TRUE(info->defined()) << definition;
        Point p(t->create_point(c.north, c.east, 0, ""));
        double combined = 0, elevation = 0, grid = 0, gamma = -999;
        t->scale_factors_and_convergence(p.get(), &combined, &elevation, &grid, &gamma);
        EXPECT_NEAR(grid, c.h, 1e-9);
        EXPECT_NEAR(elevation, 1, 1e-12);  // on the ellipsoid
        EXPECT_NEAR(combined, c.h, 1e-9);
        EXPECT_NEAR(gamma, c.gamma, 1e-7);
    }
}

TEST(DatumFactors, GeodesicsOnTheDatumsEllipsoid) {
    // GeodSolve -i -e a f -p 9 between the datum latitudes and longitudes of two
    // grid points (PROJ's inverse projection, as above): azi1 s12.
    struct Case {
        const char *what, *id, *zone;
        double n1, e1, n2, e2;
        double a, f;  // the datum's ellipsoid, as the geodetic companion reports it
        double azi1, s12;
    } cases[] = {
        {"DHDN Soldner Berlin (Bessel)", "CSP_DHDN", "ZNA_SOLDNER_BERLIN", 40000, 10000, 25000, 22000, 6377397.155,
         0.003342773182174806, 140.98736432375784, 19209.288189693},
        {"NTF Lambert II (Clarke 1880 IGN)", "CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", 2400000, 650000, 1800000, 400000, 6378249.2,
         0.003407549520015647, -156.88540303543422 + 360, 649760.956929610},
        {"Oregon GIC Lambert (GRS 80, ft)", "CSP_NAD83", "ZNA_OREGON_GIC_LAMBERT_FT", 82576, 195932, 900000, 1400000, 6378137,
         0.003352810681182319, 53.01007486956638, 443564.486688338},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = MakeOn(CatalogueDefinition(c.id, c.zone));
        ASSERT_TRUE(t);
        Info geodetic(t->coordinate_system_info(t->id(2), nullptr));
        EXPECT_EQ(geodetic->semi_major_axis(), c.a);
        EXPECT_NEAR(geodetic->flattening(), c.f, 1e-17);
        Point p1(t->create_point(c.n1, c.e1, 0, "")), p2(t->create_point(c.n2, c.e2, 0, ""));
        double distances[4], azimuths[4], heights[3], deltas[6];
        t->inverse_geodetic_problem(p1.get(), p2.get(), distances, azimuths, heights, deltas);
        // Within 10 µm: the two libraries' inverse projections agree to a few µm.
        EXPECT_NEAR(distances[0], c.s12, 1e-5);
        EXPECT_NEAR(distances[2], c.s12, 1e-5);  // ground at height 0
        EXPECT_NEAR(azimuths[0], c.azi1, 1e-8);
        // The chord through the datum's own ECEF, a little shorter than the arc.
        EXPECT_GT(distances[3], c.s12 * (1 - 1e-3));
        EXPECT_LT(distances[3], c.s12);
        // The grid distance in metres, the coordinate differences in the system's unit.
        const bool feet = std::string(c.zone).ends_with("_FT");
        const double unit = feet ? 0.3048 : 1;
        EXPECT_NEAR(deltas[3], c.n2 - c.n1, 1e-6);
        EXPECT_NEAR(deltas[4], c.e2 - c.e1, 1e-6);
        EXPECT_NEAR(distances[1], std::hypot(c.n2 - c.n1, c.e2 - c.e1) * unit, 1e-6);
    }
}

TEST(DatumFactors, EarthCentredCompanionOnTheDatumsEllipsoid) {
    // The geodetic companion's latitude and longitude to the ECEF companion,
    // against GeographicLib's Geocentric on the datum's ellipsoid (longitudes
    // of NTF (Paris) counted from Paris, 2.5969213 grads east of Greenwich).
    struct Case {
        const char *id, *zone;
        double north, east, h;
        double a, f, meridian;  // degrees east of Greenwich
    } cases[] = {
        {"CSP_DHDN", "ZNA_SOLDNER_BERLIN", 40000, 10000, 120, 6377397.155, 0.003342773182174806, 0},
        {"CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", 2400000, 650000, 300, 6378249.2, 0.003407549520015647, 2.5969213 * 0.9},
        {"CSP_WGS_84", "ZNA_UTM_ZONE_32N", 5800000, 650000, 50, 6378137, 0.0033528106647474805, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto t = MakeOn(CatalogueDefinition(c.id, c.zone));
        ASSERT_TRUE(t);
        Point p(t->create_point(c.north, c.east, c.h, ""));
        Point geodetic(p->clone()), ecef(p->clone());
        ASSERT_TRUE(t->convert(geodetic.get(), t->id(2)));
        ASSERT_TRUE(t->convert(ecef.get(), t->id(3)));
        double X, Y, Z;
        GeographicLib::Geocentric(c.a, c.f).Forward(geodetic->north(), geodetic->east() + c.meridian, geodetic->up(), X, Y, Z);
        EXPECT_NEAR(ecef->north(), X, 1e-6);
        EXPECT_NEAR(ecef->east(), Y, 1e-6);
        EXPECT_NEAR(ecef->up(), Z, 1e-6);
        // And back to the grid.
        ASSERT_TRUE(t->convert(ecef.get(), t->id(0)));
        EXPECT_NEAR(ecef->north(), c.north, 1e-6);
        EXPECT_NEAR(ecef->east(), c.east, 1e-6);
        EXPECT_NEAR(ecef->up(), c.h, 1e-6);
    }
}

// The catalogue's definition of a geodetic system from WGS 84 with the
// candidate of that name selected (every other one not); empty when the
// listing has no such candidate.
std::string CatalogueCandidate(const char* id, const std::string& name) {
    std::string text = CatalogueDefinition(id, "");
    bool found = false;
    for (std::size_t at = text.find("<TRANSFORM NAME=\""); at != std::string::npos;
         at = text.find("<TRANSFORM NAME=\"", at + 1)) {
        const std::size_t start = at + 17, end = text.find('"', start);
        const bool wanted = text.compare(start, end - start, name) == 0;
        found = found || wanted;
        const std::size_t selected = text.find("selected=\"", end);
        const std::size_t close = text.find('"', selected + 10);
        text.replace(selected + 10, close - selected - 10, wanted ? "true" : "false");
    }
    return found ? text : std::string();
}

TEST(DatumFactors, GeodeticSystemsReachedByAGridShiftKeepTheirEllipsoid) {
    // Each system's own ellipsoid (projinfo EPSG:4314, 4275, 4807, 4277) and
    // prime meridian, whatever the selected chain names; GeodSolve -i -e a f
    // -p 9 on it between two points of the system (for NTF (Paris) the same
    // longitudes counted from Paris: the geodesic depends on their difference
    // only). WGS 84 would give 70422.513, 334700.866 and 79346.665 m.
    // OSTN15 is not shipped: a stand-in NTv2 file of its name over Great
    // Britain (a constant shift of 2" north, 4" east), in a data folder of its
    // own listed before the build's GeoData.
    const std::string geodata = std::string(MZ_BINARY_DIR) + "/bin/GeoData";
    const auto folder = std::filesystem::path(testing::TempDir()) / "cogo_ostn_stand_in";
    std::filesystem::create_directories(folder);
    {
        const auto bytes = models_test::ntv2File({{"OSGB", "NONE", 49, 61, -9, 3, 1, 1}}, [](int, double, double) {
            return std::pair{2.0f, -4.0f};
        });
        std::ofstream(folder / "OSTN15_NTv2_OSGBtoETRS.gsb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string ostn =
        "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" SOURCE_COORDINATE_SYSTEM_ZN=\"\" "
        "TARGET_COORDINATE_SYSTEM_ID=\"CSG_OSGB36\" TARGET_COORDINATE_SYSTEM_NAME=\"OSGB36\" "
        "TARGET_COORDINATE_SYSTEM_ZN=\"\"><TRANSFORM NAME=\"OSTN15\" selected=\"true\">"
        "<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"OSTN15_NTv2_OSGBtoETRS.gsb\" forward=\"false\"/>"
        "</TRANSFORM></TRANSFORM_LIST>";
    struct Case {
        const char* what;
        std::string definition;
        double a, f, meridian;  // degrees east of Greenwich
        double lat1, lon1, lat2, lon2;
        double s12;
    } cases[] = {
        {"DHDN by BETA2007 (Bessel 1841)", CatalogueCandidate("CSG_DHDN", "DHDN to WGS 84 (4)"), 6377397.155,
         0.003342773182174806, 0, 52.5, 13.4, 52.1, 14.2, 70414.113996371},
        {"NTF by ntf_r93 (Clarke 1880 IGN)", CatalogueCandidate("CSG_NTF", "WGS 84 to NTF (3)"), 6378249.2, 0.003407549520015647,
         0, 48.8, 2.3, 47.2, -1.5, 334712.206126024},
        {"NTF (Paris) by ntf_r93 and a rotation",
         CatalogueCandidate("CSG_NTF_PARIS", "WGS 84 to NTF (3) / NTF (Paris) to NTF (1)"), 6378249.2, 0.003407549520015647,
         2.5969213 * 0.9, 48.8, 2.3 - 2.33722917, 47.2, -1.5 - 2.33722917, 334712.206126024},
        {"OSGB 36 by OSTN15 (Airy 1830)", ostn, 6377563.396, 0.0033408506414970775, 0, 51.5, -0.1, 52.2, 0.12, 79339.644876886},
        // The chain's own geodetic step names Bessel: as before.
        {"DHDN by a Helmert step", CatalogueCandidate("CSG_DHDN", "WGS 84 (ECEF) / DHDN to WGS 84 (2) / DHDN (ECEF)"),
         6377397.155, 0.003342773182174806, 0, 52.5, 13.4, 52.1, 14.2, 70414.113996371},
    };
    cogo::COGOFactory::set_path((folder.string() + ";" + geodata).c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.definition.empty());
        auto t = MakeOn(c.definition);
        ASSERT_TRUE(t);
        Info info(t->coordinate_system_info("", ""));
        EXPECT_EQ(info->sys_type(), 2);
        EXPECT_EQ(info->semi_major_axis(), c.a);
        EXPECT_NEAR(info->flattening(), c.f, 1e-17);
        EXPECT_NEAR(info->prime_meridian(), c.meridian, 1e-12);
        Point p1(t->create_point(c.lat1, c.lon1, 0, "")), p2(t->create_point(c.lat2, c.lon2, 0, ""));
        double distances[4];
        t->inverse_geodetic_problem(p1.get(), p2.get(), distances, nullptr, nullptr, nullptr);
        EXPECT_NEAR(distances[0], c.s12, 1e-3);
        // The Gaussian radius sqrt(M N) and the elevation factor R / (R + h) of GeographicLib's Ellipsoid.
        const GeographicLib::Ellipsoid ellipsoid(c.a, c.f);
        const double R = std::sqrt(ellipsoid.MeridionalCurvatureRadius(c.lat1) * ellipsoid.TransverseCurvatureRadius(c.lat1));
        EXPECT_NEAR(t->mean_radius_of_curvature(p1.get()), R, 1e-6);
        Point high(t->create_point(c.lat1, c.lon1, 500, ""));
        double elevation = 0;
        t->scale_factors_and_convergence(high.get(), nullptr, &elevation, nullptr, nullptr);
        EXPECT_NEAR(elevation, R / (R + 500), 1e-12);
        // The Earth-centred companion is on the same ellipsoid and meridian.
        Point ecef(p1->clone());
        ASSERT_TRUE(t->convert(ecef.get(), t->id(3)));
        double X, Y, Z;
        GeographicLib::Geocentric(c.a, c.f).Forward(c.lat1, c.lon1 + c.meridian, 0, X, Y, Z);
        EXPECT_NEAR(ecef->north(), X, 1e-6);
        EXPECT_NEAR(ecef->east(), Y, 1e-6);
        EXPECT_NEAR(ecef->up(), Z, 1e-6);
    }
    cogo::COGOFactory::set_path(geodata.c_str());
    std::filesystem::remove_all(folder);
}

TEST(DatumFactors, GridMovesInMetresOnASystemInFeet) {
    auto t = MakeOn(CatalogueDefinition("CSP_NAD83", "ZNA_OREGON_GIC_LAMBERT_FT"));
    ASSERT_TRUE(t);
    Point start(t->create_point(82576, 195932, 10, ""));
    double heights[3] = {0, 0, 0};
    // 304.8 m due grid north is 1000 ft of northing.
    Point end(t->direct_geodetic_problem(start.get(), 304.8, 1, 0, 1, heights, 1));
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->north(), 82576 + 1000, 1e-6);
    EXPECT_NEAR(end->east(), 195932, 1e-6);
    // And back: the inverse problem gives the grid distance in metres.
    double distances[4], azimuths[4];
    t->inverse_geodetic_problem(start.get(), end.get(), distances, azimuths, nullptr, nullptr);
    EXPECT_NEAR(distances[1], 304.8, 1e-6);
    EXPECT_NEAR(azimuths[1], 0, 1e-9);
    // The ellipsoid distance of that step is the grid distance over the scale
    // factor (the start's; it changes by about 1e-6 over the step).
    EXPECT_NEAR(distances[0], 304.8 / 1.000593588666, 1e-3);
}

}  // namespace

namespace {

TEST(DatumFactors, InverseGivesEachPairWhatItGivesAlone) {
    // Each thread keeps the last system and epoch whose pairs needed no
    // conversion. Two geographic systems under one id at one epoch on
    // different ellipsoids, and WGS 84 pairs of now and of 2010 (Hawaii moves
    // between them), asked for in turn on one thread, give to the bit what
    // each gives first on a thread of its own.
    const char* kOneId = "5f0c7a1e-3b7d-4c1e-9a53-2d8e6f4b1c07";
    const auto dated = [&](const char* id) {
        std::string definition = CatalogueDefinition(id, "");
        const std::string epoch = "\tEPOCH=\"0\"";
        const auto at = definition.find(epoch);
        EXPECT_NE(at, std::string::npos) << definition;
        if (at != std::string::npos) definition.replace(at, epoch.size(), "\tEPOCH=\"2020.5\"");
        return Transformer(cogo::COGOFactory::create_transformer(definition.c_str(), kOneId, ""));
    };
    auto tokyo = dated("CSG_TOKYO");
    auto ed50 = dated("CSG_ED50");
    auto wgs = Make();
    ASSERT_TRUE(tokyo && ed50 && wgs);
    struct Case {
        const char* what;
        cogo::IGridTransformer* t;
        double lat1, lon1, lat2, lon2;
        const char* epoch;  // of both ends; the system's when null
    };
    const Case cases[] = {
        {"Tokyo (Bessel)", tokyo.get(), 35.7, 139.7, 34.7, 135.5, nullptr},
        {"ED50 (International 1924) under the same id", ed50.get(), 40.1, -3.2, 41.5, 2.1, nullptr},
        {"WGS 84 at its epoch", wgs.get(), 19.5, -155.5, 19.9, -155.1, nullptr},
        {"WGS 84 in 2010", wgs.get(), 19.5, -155.5, 19.9, -155.1, "2010-01-01T00:00:00.000"},
    };
    using Result = std::array<double, 8>;  // distances, azimuths
    const auto solve = [](const Case& c) {
        Point a(c.t->create_point(c.lat1, c.lon1, 800, "")), b(c.t->create_point(c.lat2, c.lon2, 300, ""));
        if (c.epoch) a->set_ref_time(c.epoch), b->set_ref_time(c.epoch);
        Result r;
        c.t->inverse_geodetic_problem(a.get(), b.get(), r.data(), r.data() + 4, nullptr, nullptr, cogo::kInverseEllipsoid);
        return r;
    };
    std::vector<Result> alone;
    for (const auto& c : cases) std::thread([&] { alone.push_back(solve(c)); }).join();
    for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_TRUE(std::isfinite(alone[i][2])) << cases[i].what;
    // The two WGS 84 pairs differ: one taken for the other would show.
    EXPECT_TRUE(alone[2][0] != alone[3][0] || alone[2][4] != alone[3][4]);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < alone.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            const Result r = solve(cases[i]);
            for (int k : {0, 2, 4}) EXPECT_EQ(r[k], alone[i][k]) << k;
        }
}

TEST(DatumFactors, GeodesicsFollowTheGeodeticSystemRegisteredAnew) {
    // WGS 84's geodetic id registered anew with Tokyo (Bessel 1841) at an
    // epoch of its own: the geodesics of its positions are on Bessel's
    // ellipsoid, as the description says, not on the WGS 84 the transformer
    // was made with. GeodSolve -i -e 6377397.155 0.003342773182174806 -p 9
    // (azi1 s12) and GeodSolve -e ... -p 9 (lat2 lon2); WGS 84 would give
    // 398201.915 m. The ground distance at 800 m by the Gaussian radius
    // sqrt(M N) of Bessel at the first end.
    std::string tokyo = CatalogueDefinition("CSG_TOKYO", "");
    const std::string epoch = "\tEPOCH=\"0\"";
    const auto at = tokyo.find(epoch);
    ASSERT_NE(at, std::string::npos) << tokyo;
    tokyo.replace(at, epoch.size(), "\tEPOCH=\"2020.5\"");
    auto t = Make();
    ASSERT_TRUE(t);
    Info info(t->coordinate_system_info(kWgs84Geodetic, tokyo.c_str()));
    ASSERT_TRUE(info && info->defined());
    const double a = 6377397.155, f = 0.003342773182174806;
    EXPECT_EQ(info->semi_major_axis(), a);
    EXPECT_NEAR(info->flattening(), f, 1e-17);
    const double lat1 = 35.7, h1 = 800;
    Point p1(t->create_point(lat1, 139.7, h1, kWgs84Geodetic)), p2(t->create_point(34.7, 135.5, 300, kWgs84Geodetic));
    double d[4], az[4];
    t->inverse_geodetic_problem(p1.get(), p2.get(), d, az, nullptr, nullptr, cogo::kInverseEllipsoid);
    EXPECT_NEAR(d[0], 398154.815117859, 1e-6);
    EXPECT_NEAR(az[0], -104.95803134734555 + 360, 1e-9);
    const double e2 = f * (2 - f), s = std::sin(lat1 * M_PI / 180), w = std::sqrt(1 - e2 * s * s);
    const double M = a * (1 - e2) / (w * w * w), N = a / w;
    EXPECT_NEAR(d[2], d[0] * (1 + h1 / std::sqrt(M * N)), 1e-6);
    double heights[3] = {std::numeric_limits<double>::quiet_NaN(), 0, std::numeric_limits<double>::quiet_NaN()};
    Point end(t->direct_geodetic_problem(p1.get(), 120000, cogo::kEllipsoidDistance, 250, cogo::kGeodeticAzimuth, heights,
                                         cogo::kHeightDifference));
    EXPECT_NEAR(end->latitude(), 35.32364184493296, 1e-9);
    EXPECT_NEAR(end->longitude(), 138.45968195595225, 1e-9);
}

TEST(CrustalMotion, DatedPointsMoveOrFailNeverStandStill) {
    // WGS 84 (ITRF2008) at the middle of this year; positions of 2010.
    auto t = Make();
    ASSERT_TRUE(t);
    // California lies in a velocity grid whose values are not shipped, Europe
    // outside every region of the model: the HTDP program refuses both, and so
    // does the conversion, rather than returning the 2010 position unmoved.
    for (const auto& [lat, lon] : {std::pair{34.05, -118.25}, std::pair{48.1, 11.5}}) {
        Point p(t->create_point(lat, lon, 0, ""));
        p->set_ref_time("2010-01-01T00:00:00.000");
        EXPECT_FALSE(t->convert(p.get(), "")) << lat;
        EXPECT_EQ(p->latitude(), lat);  // left as it was
    }
    // Hawaii rides the Pacific plate: it moves, by several centimetres a year.
    Point hawaii(t->create_point(19.5, -155.5, 0, ""));
    hawaii->set_ref_time("2010-01-01T00:00:00.000");
    ASSERT_TRUE(t->convert(hawaii.get(), ""));
    EXPECT_GT(std::hypot(hawaii->latitude() - 19.5, hawaii->longitude() + 155.5) * 111e3, 0.5);
}

}  // namespace
