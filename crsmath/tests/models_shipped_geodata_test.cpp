// The geoid the build ships in GeoData, read the way a TRANSFORM_LIST of the
// CRS database names it.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "CSTransFactory.h"
#include "TransformListReader.h"
#include "factory_test_util.h"
#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"
#include "grids/DMFilePool.h"

using namespace SpacialReferencing;

namespace {

TEST(ShippedGeoData, Egm96GridNamedByTheDatabase) {
    const std::string geodata = std::string(MZ_BINARY_DIR) + "/bin/GeoData/";
    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8(geodata.c_str());
    {
        CSTransGeographic3dToGravityrelatedheightEgm egm("WW15MGH.DAC");
        ASSERT_TRUE(egm.isValid());
        EXPECT_EQ(egm.kind(), CSTransGeographic3dToGravityrelatedheightEgm::kGrid15);
        const double deg = std::numbers::pi / 180;
        // cct +proj=vgridshift +grids=egm96_15.gtx +multiplier=1, input "lon lat 0":
        // 10.3 47.7 -> 46.9340; -73.9 40.7 -> -32.6152 (bilinear between the same
        // nodes; the shipped grid holds whole centimetres)
        const struct { double lat, lon, n; } cases[] = {{47.7, 10.3, 46.9340}, {40.7, -73.9, -32.6152}, {0, 0, 17.1616}};
        for (const auto& c : cases) {
            double x, y, z;
            ASSERT_TRUE(egm.forward(c.lat * deg, c.lon * deg, 0, &x, &y, &z));
            EXPECT_NEAR(-z, c.n, 0.006) << c.lat << " " << c.lon;
        }
    }
    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8("");
}

// The selected TRANSFORM of a listing.
std::string selectedEntry(const std::string& doc) {
    for (const std::string& e : factory_test::entries(doc))
        if (e.find("selected=\"true\"") != std::string::npos) return e;
    return {};
}

// The NTv2 grids of proj-data, shipped in GeoData: the catalogue's default
// from NTF (Paris), DHDN and NZGD49 to WGS 84 is the grid, and it answers
// as PROJ does with the same grid.
TEST(ShippedGeoData, Ntv2DefaultsAnswerAsCs2cs) {
    const std::string geodata = std::string(MZ_BINARY_DIR) + "/bin/GeoData";
    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8(geodata.c_str());
    CSTransFactory factory((geodata + "/CoordinateSystemDB.db3").c_str());
    constexpr double kDeg = std::numbers::pi / 180;
    struct Case {
        const char *id, *zone, *grid;
        double x, y;      // grid northing and easting, or latitude and longitude in degrees
        double lat, lon;  // WGS 84, degrees
    } cases[] = {
        // cs2cs -f %.9f EPSG:27572 EPSG:4171 (Lambert zone II to RGF93 v1 by
        // ntf_r93.gsb, which the catalogue's WGS 84 to NTF (3) uses as well)
        {"CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", "ntf_r93.gsb", 2200000, 600000, 46.799945296, 2.336526466},
        {"CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", "ntf_r93.gsb", 2400000, 650000, 48.596736369, 3.014147632},
        {"CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", "ntf_r93.gsb", 1800000, 400000, 43.174413509, -0.119045373},
        // cs2cs -f %.9f EPSG:3068 EPSG:4326 (DHDN to WGS 84 (4), BETA2007.gsb; x north, y east)
        {"CSP_DHDN", "ZNA_SOLDNER_BERLIN", "BETA2007.gsb", 40000, 10000, 52.686014397, 13.181783811},
        {"CSP_DHDN", "ZNA_SOLDNER_BERLIN", "BETA2007.gsb", 25000, 22000, 52.551753179, 13.360056018},
        // cs2cs -f %.9f EPSG:4272 EPSG:4326 (NZGD49 to WGS 84 (3), nzgd2kgrid0005.gsb)
        {"CSG_NZGD49", "", "nzgd2kgrid0005.gsb", -41.3, 174.8, -41.298276073, 174.800190491},
        {"CSG_NZGD49", "", "nzgd2kgrid0005.gsb", -45.87, 170.5, -45.868380940, 170.500098018},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string entry = selectedEntry(factory_test::listing(factory, c.id, c.zone, "CSG_WGS_84", ""));
        EXPECT_NE(entry.find(std::string("MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"") + c.grid), std::string::npos)
            << entry;
        const std::string doc = factory_test::listing(factory, c.id, c.zone, "CSG_WGS_84", "");
        TransPtr chain = readTransformList(doc);
        ASSERT_NE(chain, nullptr) << lastTransformListError();
        const bool geodetic = c.zone[0] == '\0';
        double lat, lon, h;
        ASSERT_TRUE(chain->forward(geodetic ? c.x * kDeg : c.x, geodetic ? c.y * kDeg : c.y, 0, &lat, &lon, &h));
        // 1e-7 degrees is about 0.01 m.
        EXPECT_NEAR(lat / kDeg, c.lat, 1e-7);
        EXPECT_NEAR(lon / kDeg, c.lon, 1e-7);
    }

    // Without the grid in the data folder the default falls to a Helmert step,
    // and the grid's own candidate, chosen by hand, is refused with its name.
    factory_test::TempDir empty;
    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8(empty.path().string().c_str());
    const std::string doc = factory_test::listing(factory, "CSP_NTF_PARIS", "ZNA_LAMBERT_ZONE_II", "CSG_WGS_84", "");
    const std::string fallback = selectedEntry(doc);
    EXPECT_EQ(fallback.find("MDL_NTV2"), std::string::npos) << fallback;
    EXPECT_NE(fallback.find("MDL_HELMERT"), std::string::npos) << fallback;
    EXPECT_NE(readTransformList(doc), nullptr);
    std::string gridChosen;
    for (std::string e : factory_test::entries(doc)) {
        const bool grid = e.find("MDL_NTV2") != std::string::npos;
        const std::size_t mark = e.find(grid ? "selected=\"false\"" : "selected=\"true\"");
        if (mark != std::string::npos) e.replace(mark, grid ? 16 : 15, grid ? "selected=\"true\"" : "selected=\"false\"");
        gridChosen += e;
    }
    EXPECT_EQ(readTransformList("<TRANSFORM_LIST>" + gridChosen + "</TRANSFORM_LIST>"), nullptr);
    EXPECT_NE(lastTransformListError().find("\"ntf_r93.gsb\" missing"), std::string::npos) << lastTransformListError();

    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8("");
}

}  // namespace
