// Built-in systems and the map-drawing projection.
#include "CoordSysTestSupport.h"

#include "coordsys/CoordinateSystemDB.h"

#include "core/MapCoordSys.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>
#include <numbers>

namespace qvx {
namespace {

TEST(MapCoordSys, MatchesProjStereographic) {
    TQVX_MapCoordSys map;
    map.SetOrigin(55, 36);
    // longitude latitude easting northing:
    // cs2cs -f %.6f +proj=lonlat +ellps=WGS84 +to +proj=stere +lat_0=55 +lon_0=36 +k=1 +x_0=50000 +ellps=WGS84
    const double table[][4] = {
        {36, 55, 50000.000000, 0.000000},         {37, 55.5, 113197.198167, 56117.344740},
        {30, 50, -380527.772215, -538786.761878}, {45, 60, 552125.887090, 590569.725815},
        {36, 64, 50000.000000, 1004941.772919},   {20, 52, -1042730.493904, -210735.837361},
        {50, 47, 1115174.491520, -789613.875892}, {25, 62, -526658.246425, 828169.288048},
        {40, 58.3, 284683.675282, 374436.256571}, {33, 48, -174583.649057, -775022.684250},
    };
    for (const auto& r : table) {
        double n, e;
        map.ToMap(r[1], r[0], n, e);
        EXPECT_NEAR(e, r[2], 1e-3) << r[0] << " " << r[1];
        EXPECT_NEAR(n, r[3], 1e-3) << r[0] << " " << r[1];
        double lat, lon;
        map.FromMap(n, e, lat, lon);
        EXPECT_NEAR(lat, r[1], 1e-9);
        EXPECT_NEAR(lon, r[0], 1e-9);
    }
}

TEST(MapCoordSys, InvertsBeyondAQuarterTurn) {
    TQVX_MapCoordSys map;
    map.SetOrigin(55, 36);
    // Points more than 90 degrees of arc from the origin, on both sides of its meridian.
    const double points[][2] = {{-30, 36}, {-10, 130}, {0, -60}, {-40, -80}, {20, 160}};
    for (const auto& p : points) {
        double n, e, lat, lon;
        map.ToMap(p[0], p[1], n, e);
        map.FromMap(n, e, lat, lon);
        EXPECT_NEAR(lat, p[0], 1e-9) << p[0] << " " << p[1];
        EXPECT_NEAR(std::remainder(lon - p[1], 360.0), 0.0, 1e-9) << p[0] << " " << p[1];
    }
    double lat, lon;
    map.FromMap(0, 50000, lat, lon);
    EXPECT_DOUBLE_EQ(lat, 55);
    EXPECT_DOUBLE_EQ(lon, 36);
}

TEST(MapCoordSys, SettingsHoldItAt55North36East) {
    TQVX_Params params(nullptr);
    EXPECT_THROW(params.Load(), std::exception);  // no database, but the origin is set first
    double n, e;
    params.MapCoordSys.ToMap(55, 36, n, e);
    EXPECT_NEAR(n, 0, 1e-9);
    EXPECT_NEAR(e, 50000, 1e-9);
}

class BuiltInSystems : public test::CoordSysFixture {};

namespace {
void PutDouble(std::vector<char>& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }

// Grids of zero differences over Hungary in the library's formats: the EOV
// easting and northing differences and a GEOID 1.01 geoid, both on the EOV
// grid (metres, north to south).
void WriteZeroHungarianGrids(const std::filesystem::path& folder) {
    std::vector<char> eov(76 + 41 * 61 * 8, 0);
    const int32_t code = 11;  // order 1, version 1
    std::memcpy(eov.data() + 8, &code, 4);
    PutDouble(eov, 12, 400000), PutDouble(eov, 20, 0), PutDouble(eov, 28, 10000);
    PutDouble(eov, 36, 400000), PutDouble(eov, 44, 1000000), PutDouble(eov, 52, 10000);
    PutDouble(eov, 60, 1000), PutDouble(eov, 68, 1000);
    std::ofstream(folder / "HungaryDigMdl.bin", std::ios::binary).write(eov.data(), static_cast<std::streamsize>(eov.size()));
    std::vector<char> geoid(68 + 41 * 61 * 4, 0);
    std::memcpy(geoid.data(), "GEOID101", 8);
    const int32_t interpolation = 1;
    std::memcpy(geoid.data() + 8, &interpolation, 4);
    PutDouble(geoid, 12, 400000), PutDouble(geoid, 20, 0), PutDouble(geoid, 28, 10000);
    PutDouble(geoid, 36, 400000), PutDouble(geoid, 44, 1000000), PutDouble(geoid, 52, 10000);
    std::ofstream(folder / "HungaryGeoid2009.bin", std::ios::binary)
        .write(geoid.data(), static_cast<std::streamsize>(geoid.size()));
}
}  // namespace

TEST_F(BuiltInSystems, HungarianEovWithZeroGrids) {
    WriteZeroHungarianGrids(dir_ / "GeoData");
    TGeoFileInfo info;
    ASSERT_TRUE(GetGeoFileInfo((dir_ / "GeoData" / "HungaryGeoid2009.bin").string(), info));
    EXPECT_EQ(info.FileFormat, 1);  // GEOID
    EXPECT_EQ(info.Rows, 41);
    EXPECT_EQ(info.Columns, 61);
    EXPECT_DOUBLE_EQ(info.North, 400000);
    TGeoFileInfo unchanged = info;
    EXPECT_FALSE(GetGeoFileInfo((dir_ / "GeoData" / "none.bin").string(), unchanged));
    EXPECT_EQ(unchanged.Rows, 41);
    TQVX_YQVCoordSys cs;  // the factory sets the data path: this GeoData
    cs.AssignHungarianEov();
    ASSERT_NE(cs.TransformHandle(), nullptr);
    EXPECT_EQ(cs.TargetZone, "ZNA_EOV");
    // longitude latitude height -> easting northing: cct -d 4 +proj=pipeline +step +proj=unitconvert
    // +xy_in=deg +xy_out=rad +step +proj=cart +ellps=WGS84 +step +inv +proj=helmert +x=52.7289 +y=-71.1477
    // +z=-13.8316 +rx=0.316647 +ry=0.106728 +rz=0.378279 +s=0.989578 +convention=position_vector
    // +step +inv +proj=cart +a=6378160 +rf=298.247167427 +step +proj=somerc +lat_0=47.144393733536
    // +lon_0=19.0485717777778 +k_0=0.99993 +x_0=650000 +y_0=200000 +a=6378160 +rf=298.247167427
    // (the definition's own datum shift; EPSG:23700's default operation uses another one, and its
    // origin latitude 47 08 39.8174 is rounded from the 39.817441 of the system's sphere constants,
    // 1.3 mm in northing). The last two points lie near the southern and northern borders.
    const double table[][5] = {
        {19.05, 47.5, 150, 650191.7212, 239562.6188},  {17.65, 47.68, 120, 545079.2880, 260514.5407},
        {21.63, 47.53, 110, 844423.8880, 246106.8548}, {20.15, 46.25, 80, 735020.8945, 101205.2600},
        {16.6, 47.25, 250, 464767.9221, 214672.9551},  {18.2, 45.8, 100, 584101.5993, 50940.6296},
        {21.5, 48.5, 200, 831258.0566, 353601.0353},
    };
    for (const auto& r : table) {
        double n, e, h;
        cs.FromBLH(r[1], r[0], r[2], n, e, h);
        EXPECT_NEAR(e, r[3], 5e-4) << r[0] << " " << r[1];
        EXPECT_NEAR(n, r[4], 5e-4) << r[0] << " " << r[1];
    }
}

TEST_F(BuiltInSystems, ObliqueStereographicCentredOnData) {
    TQVX_YQVCoordSys cs;
    cs.AssignObliqueStereographic(52.1, 5.3);
    ASSERT_NE(cs.TransformHandle(), nullptr);
    double n, e, h;
    cs.FromBLH(52.1, 5.3, 0, n, e, h);
    EXPECT_NEAR(n, 0, 1e-6);
    EXPECT_NEAR(e, 500000, 1e-6);
    // echo 6.3 52.6 | cs2cs -f %.4f +proj=lonlat +ellps=WGS84 +to +proj=stere +lat_0=52.1 +lon_0=5.3
    //   +k=1 +x_0=500000 +y_0=0 +ellps=WGS84  ->  567757.7642 56105.1438
    cs.FromBLH(52.6, 6.3, 0, n, e, h);
    EXPECT_NEAR(e, 567757.7642, 1e-3);
    EXPECT_NEAR(n, 56105.1438, 1e-3);
}

TEST_F(BuiltInSystems, WithoutHtdpTakesFirstCandidateWithoutCrustalMotion) {
    TQVX_YQVCoordSys cs;
    cs.AssignWithoutHtdp("CSE_NAD83_2011", "");
    EXPECT_EQ(cs.Kind, "GRID");
    EXPECT_EQ(cs.Definition.find("MDL_HTDP"), std::string::npos);
    TCoordinateSystemDB db;
    db.Connect();
    std::vector<std::string> candidates;
    db.FillTransformations(cs.Request(), candidates);
    ASSERT_FALSE(candidates.empty());
    std::string first;
    for (const auto& c : candidates)
        if (c.find("MDL_HTDP") == std::string::npos) {
            first = c;
            break;
        }
    EXPECT_EQ(cs.Definition, first);
    EXPECT_NE(cs.TransformHandle(), nullptr);
}

TEST_F(BuiltInSystems, FetchedNationalSystems) {
    // latitude longitude -> the grid's two ordinates: echo LAT LON | cs2cs -d 4 EPSG:4326 EPSG:N
    // (3064 and 3065 give easting, northing; 5255 northing, easting); EPSG's IGM95 and TUREF
    // shifts to WGS 84 are zero, as the database's.
    const struct {
        void (TQVX_YQVCoordSys::*assign)(bool);
        bool west;
        const char *id, *zone;
        double lat, lon, north, east;
    } italy[] = {
        {&TQVX_YQVCoordSys::AssignIgm95Utm, true, "CSP_IGM95", "ZNA_UTM_ZONE_32N_W_OF_12DEG_E", 43.7, 11.25, 4841013.4508,
         681300.3970},
        {&TQVX_YQVCoordSys::AssignIgm95Utm, false, "CSP_IGM95", "ZNA_UTM_ZONE_33N_E_OF_12DEG_E", 41.9, 12.5, 4641695.8778,
         292624.8753},
    };
    for (const auto& c : italy) {
        TQVX_YQVCoordSys cs;
        (cs.*c.assign)(c.west);
        EXPECT_EQ(cs.TargetId, c.id);
        EXPECT_EQ(cs.TargetZone, c.zone);
        ASSERT_NE(cs.TransformHandle(), nullptr) << c.zone;
        double n, e, h;
        cs.FromBLH(c.lat, c.lon, 10, n, e, h);
        EXPECT_NEAR(n, c.north, 1e-3) << c.zone;
        EXPECT_NEAR(e, c.east, 1e-3) << c.zone;
    }
    TQVX_YQVCoordSys turkey;
    turkey.AssignTurkeyItrf();
    EXPECT_EQ(turkey.TargetId, "CSP_TURKEY_ITRF");
    EXPECT_EQ(turkey.TargetZone, "ZNA_Z3_33DEG");
    ASSERT_NE(turkey.TransformHandle(), nullptr);
    double n, e, h;
    turkey.FromBLH(39.9, 32.85, 900, n, e, h);
    EXPECT_NEAR(n, 4418436.4339, 1e-3);
    EXPECT_NEAR(e, 487172.2534, 1e-3);
    EXPECT_NEAR(h, 900, 1e-3);
}

}  // namespace
}  // namespace qvx
