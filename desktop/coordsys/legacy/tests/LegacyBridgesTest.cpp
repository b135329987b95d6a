#include "coordsys/legacy/LegacyBridges.h"

#include "CoordSysTestSupport.h"

#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyTables.h"

#include <map>

namespace qvx {
namespace {

class LegacyBridges : public test::CoordSysFixture {
protected:
    void SetUp() override {
        CoordSysFixture::SetUp();
        ServeProjectSystems();
    }
    int Count(const char* table) {
        dao::Variant v;
        param_->QueryValue(std::string("SELECT Count(*) FROM ") + table, {}, 0, v);
        return v.AsInt32();
    }
    TQVX_CoordSys Row(int id) {
        TQVX_CoordSys cs(param_.get());
        cs.Load(id);
        return cs;
    }
};

TEST_F(LegacyBridges, MapInfoClausesFindOrAddRows) {
    int unit = 0, row = 0;
    TQVX_YQVCoordSys* cs =
        CoordSysFromMapInfo("CoordSys Earth Projection 8, 104, \"m\", 15, 0, 0.9996, 500000, 0", false, unit, &row);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(unit, 7);
    EXPECT_GE(row, 10000);
    const TQVX_CoordSys r = Row(row);
    EXPECT_EQ(r.ProjectionID, 8);
    EXPECT_EQ(r.RegionID, 104);
    EXPECT_EQ(r.UnitID, 7);
    EXPECT_EQ(r.L0, 15);
    EXPECT_EQ(r.ScaleFactor, 0.9996);
    EXPECT_EQ(r.FalseEasting, 500000);
    EXPECT_EQ(cs->Kind, "GRID");
    // The same clause again: the same rows.
    int again = 0;
    EXPECT_EQ(CoordSysFromMapInfo("CoordSys Earth Projection 8, 104, \"m\", 15, 0, 0.9996, 500000, 0", false, unit, &again), cs);
    EXPECT_EQ(again, row);
    // One parameter for Mercator: the origin longitude.
    CoordSysFromMapInfo("CoordSys Earth Projection 10, 104, \"m\", 15", true, unit, &row);
    EXPECT_EQ(Row(row).L0, 15);
    EXPECT_EQ(Row(row).LAT0, 0);
    // NonEarth: the unit only.
    EXPECT_EQ(CoordSysFromMapInfo("CoordSys NonEarth Units \"ft\" Bounds (0, 0) (1, 1)", false, unit), nullptr);
    EXPECT_EQ(unit, 3);
}

TEST_F(LegacyBridges, BadClausesAddNothing) {
    const int systems = Count("CoordSys"), datums = Count("Datum");
    int unit = 0;
    for (const char* bad :
         {"Earth Projection 8, 104, 7, 15", "CoordSys Earth Projection 8, 104, \"m\", 15, x, 1, 0, 0",
          "CoordSys Earth Projection 18, 104, 7, 1, 2, 3", "CoordSys Earth Projection , 104",
          "CoordSys Earth Projection 8, 9999, 28, 1, 2", "CoordSys Earth Projection 8, 104, \"m, 1",
          "CoordSys Earth Projection 8.5, 104, 7, 0, 0, 1, 0, 0", "CoordSys Earth Projection 8, 104, 7, 1e999, 0, 1, 0, 0"}) {
        EXPECT_EQ(CoordSysFromMapInfo(bad, false, unit), nullptr) << bad;
    }
    EXPECT_EQ(Count("CoordSys"), systems);
    EXPECT_EQ(Count("Datum"), datums);
}

TEST_F(LegacyBridges, DatumsAreFoundByTheirValues) {
    LegacyDatumValues d;
    d.EllipsoidID = 3;
    d.ShiftX = 23.57;
    d.RotateZ = -0.79;
    d.ScalePpm = -0.22;
    const int first = FindOrAddDatumParam(d);
    EXPECT_EQ(first, 10000);  // the template's largest datum id is 5004
    EXPECT_EQ(FindOrAddDatumParam(d), first);
    d.Name = "O'Brien \"x\"; DROP TABLE Datum";  // names are bound, never spliced
    d.ShiftY = 1;
    EXPECT_EQ(FindOrAddDatumParam(d), 10001);
    TQVX_Datum back(param_.get());
    ASSERT_TRUE(back.Load(10001));
    EXPECT_EQ(back.Name, d.Name);
    // A custom datum clause writes its datum row.
    int unit = 0, row = 0;
    CoordSysFromMapInfo("CoordSys Earth Projection 1, 9999, 3, 23.57, 0, 0, 0, 0, -0.79, -0.22, 0", true, unit, &row);
    EXPECT_EQ(Row(row).RegionID, first);
    EXPECT_EQ(unit, 13);
}

TEST_F(LegacyBridges, Proj4TextsAndGeoTiffKeys) {
    int row = 0;
    TQVX_YQVCoordSys* cs = CoordSysFromProj4("+proj=tmerc +lat_0=0 +lon_0=9 +k=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84 +units=m",
                                             nullptr, false, &row);
    ASSERT_NE(cs, nullptr);
    TQVX_CoordSys r = Row(row);
    EXPECT_EQ(r.ProjectionID, 8);
    EXPECT_EQ(r.FalseEasting, 500000);
    EXPECT_EQ(r.FalseNorthing, 0);
    EXPECT_EQ(r.L0, 9);
    EXPECT_EQ(r.Datum().Ellipsoid.ID, 28);
    EXPECT_EQ(cs->LinearUnit, 7);
    // towgs84 makes its datum; an unknown ellipsoid gives nothing.
    CoordSysFromProj4("+proj=latlong +ellps=krass +towgs84=24,-123,-94,-0.02,0.25,0.13,1.1", nullptr, true, &row);
    r = Row(row);
    EXPECT_GE(r.RegionID, 10000);
    EXPECT_EQ(r.Datum().Shift[1], -123);
    // PROJ writes position-vector rotations; the table keeps them in the coordinate-frame sense.
    EXPECT_EQ(r.Datum().RotationSec[1], -0.25);
    const int systems = Count("CoordSys");
    EXPECT_EQ(CoordSysFromProj4("+proj=tmerc +ellps=nosuch\" OR \"1\"=\"1", nullptr, false), nullptr);
    EXPECT_EQ(CoordSysFromProj4("+proj=tmerc +ellps=WGS84 +k=abc", nullptr, false), nullptr);
    EXPECT_EQ(CoordSysFromProj4("+proj=tmerc +ellps=WGS84 +towgs84=1,2", nullptr, false), nullptr);
    EXPECT_EQ(Count("CoordSys"), systems);
    // Without lat_0 the GeoTIFF record gives the projection and its parameters.
    GeoTiffDefinition g;
    g.CTProjection = 1;
    g.nParms = 5;
    const int ids[] = {3080, 3081, 3092, 3082, 3083};
    const double values[] = {27, 0, 1, 5500000, 0};
    for (int i = 0; i < 5; ++i) {
        g.ProjParmId[i] = ids[i];
        g.ProjParm[i] = values[i];
    }
    CoordSysFromProj4("+proj=longlat +ellps=krass", &g, true, &row);
    r = Row(row);
    EXPECT_EQ(r.ProjectionID, 8);
    EXPECT_EQ(r.L0, 27);
    EXPECT_EQ(r.FalseEasting, 5500000);
    EXPECT_EQ(r.ScaleFactor, 1);
}

TEST_F(LegacyBridges, OziDatumNames) {
    auto cs = CoordSysFromOziDatum("NAD27 CONUS", false);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->Kind, "GEODETIC");
    EXPECT_EQ(CoordSysFromOziDatum("WGS 84\" OR \"1\"=\"1", false), nullptr);
    EXPECT_EQ(CoordSysFromOziDatum("No such datum", false), nullptr);
}

TEST_F(LegacyBridges, ClausesOfDefinitions) {
    TQVX_YQVCoordSys wgs;
    EXPECT_EQ(GetTabCoordSys(wgs), "CoordSys Earth Projection 1,104");
    // A UTM row's definition comes back as a clause of its numbers.
    param_->Execute(
        "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
        "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10001, 56, 'UTM 17', True, True, 8, 62, 7, -81, 0, "
        "0.9996, 500000, 0, False)");
    std::string name, kind, id, definition;
    ASSERT_TRUE(LegacyCoordSysDefinition(name, kind, id, definition, *param_, 10001));
    TQVX_YQVCoordSys utm;
    utm.LoadFromXml(kind, name, definition);
    const std::string clause = GetTabCoordSys(utm);
    // Its seven parameters find the datum row again (NAD 27, -8, 160, 176 on Clarke 1866). ogrinfo -so -al
    // of a .mif with this clause reports the datum "North American Datum 1927" and a transverse Mercator of
    // latitude 0, longitude -81, scale 0.9996, false easting 500000, false northing 0: what projinfo
    // EPSG:26717 (NAD27 / UTM zone 17N) gives.
    EXPECT_EQ(clause, "CoordSys Earth Projection 8,62,7,-81.000000000,0.000000000,0.999600000,500000.000000000,0.000000000");
    EXPECT_EQ(utm.LinearUnit, 7);
    // A definition without numbers where they are needed ends with the number reader's error.
    TQVX_YQVCoordSys broken;
    broken.Definition =
        "<TRANSFORM_LIST><TRANSFORM><MPR_TRANSVERSE_MERCATOR PAR_FALSE_EASTING=\"x\"/></TRANSFORM></TRANSFORM_LIST>";
    EXPECT_ANY_THROW(GetTabCoordSys(broken));
}

}  // namespace
}  // namespace qvx
