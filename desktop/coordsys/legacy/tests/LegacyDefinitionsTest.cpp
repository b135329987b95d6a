/*
 * Turns rows of the legacy CoordSys table into XML definitions and checks them by use: each is
 * loaded into a TQVX_YQVCoordSys and its coordinates are compared with values from PROJ's tools.
 * Further tests store definitions through FindCoordSysByDatum, which must find an equal one again
 * instead of adding it twice, and run the upgrade hooks that fill reference points. Legacy rows go
 * into param_ or project_, and the code under test must be given the same database to find them.
 */
#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyBridges.h"

#include "CoordSysTestSupport.h"

#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "core/VersionControl.h"

#include <cmath>

namespace qvx {
namespace {

class LegacyDefinitions : public test::CoordSysFixture {
protected:
    // The database is a parameter because most tests look the row up in param_, while the
    // reference points need it in project_.
    void AddUtm32(TXNV_Database& db, int id) {
        db.ExecuteBound(
            "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
            "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (?, 61, 'UTM Zone 32 (WGS 84)', True, True, 8, 104, "
            "7, 9, 0, 0.9996, 500000, 0, False)",
            {id});
    }
};

TEST_F(LegacyDefinitions, GridRowBecomesADefinitionTheLibraryEvaluates) {
    AddUtm32(*param_, 10001);
    std::string name, kind, id, definition;
    ASSERT_TRUE(LegacyCoordSysDefinition(name, kind, id, definition, *param_, 10001));
    EXPECT_EQ(kind, "GRID");
    // Blanks and the opening parenthesis each become an underscore, which gives the double one
    // before WGS; the closing parenthesis is dropped.
    EXPECT_EQ(id, "CSP_UTM_Zone_32__WGS_84");
    EXPECT_EQ(name, "WGS 84(WGS84) / UTM Zone 32 (WGS 84)");
    // The row keeps its longitude of origin in degrees and the definition in radians: 9 * pi / 180
    // = 0.15707963267949.
    EXPECT_NE(definition.find("<MPR_TRANSVERSE_MERCATOR PAR_LATITUDE_OF_NATURAL_ORIGIN=\"0\" "
                              "PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"0.15707963267949\" "
                              "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN=\"0.9996\""),
              std::string::npos)
        << definition;
    TQVX_YQVCoordSys cs;
    cs.LoadFromXml(kind, name, definition);
    // FromXYZ returns northing before easting, the reverse of the cs2cs output order.
    double n, e, h;
    // echo "9.5 48.25 321" | cct +proj=cart +ellps=WGS84 → the XYZ below;
    // echo "9.5 48.25 321" | cs2cs -f %.6f +proj=latlong +ellps=WGS84 +to +proj=utm +zone=32 +ellps=WGS84
    cs.FromXYZ(4196874.996718, 702316.011939, 4735671.304945, n, e, h);
    EXPECT_NEAR(e, 537117.141935, 1e-3);
    EXPECT_NEAR(n, 5344208.122025, 1e-3);
    EXPECT_NEAR(h, 321, 1e-3);
    // A type without a template (3, conic) has no definition and no row.
    param_->Execute("UPDATE CoordSys SET ProjectionID = 3 WHERE ID = 10001");
    // The row itself still exists here; only its projection type has changed, and that alone must
    // give false and an id of 0.
    EXPECT_FALSE(LegacyCoordSysDefinition(name, kind, id, definition, *param_, 10001));
    EXPECT_EQ(FindCoordSysByDatum(10001, *param_, true, ""), 0);
}

TEST_F(LegacyDefinitions, FindCoordSysByDatumMatchesIgnoringBlanksOnly) {
    AddUtm32(*param_, 10001);
    // With true the definition is stored in the project's AldoraCoordSys table, with false in
    // FavoritesCoordSys of the parameter database. The first call adds the row, and the second
    // must return the same id.
    const int first = FindCoordSysByDatum(10001, *param_, true, "");
    ASSERT_GT(first, 0);
    EXPECT_EQ(FindCoordSysByDatum(10001, *param_, true, ""), first);
    // Blanks and line breaks do not count, letter case does.
    dao::Variant text;
    project_->QueryValueBound("SELECT Datum FROM AldoraCoordSys WHERE CoordSysID = ?", {first}, 0, text);
    std::string spaced = text.AsString();
    // The replacement is five characters long, so p + 4 is its closing "<" and the search goes on
    // from there without missing a later pair.
    for (size_t p = spaced.find("><"); p != std::string::npos; p = spaced.find("><", p + 4)) spaced.replace(p, 2, ">\r\n <");
    project_->ExecuteBound("UPDATE AldoraCoordSys SET Datum = ? WHERE CoordSysID = ?", {spaced, first});
    EXPECT_EQ(FindCoordSysByDatum(10001, *param_, true, ""), first);
    // Starts from the stored text again, not from the spaced copy, so that letter case is the only
    // difference being tested.
    std::string upper = text.AsString();
    upper.replace(upper.find("MPR_TRANSVERSE_MERCATOR"), 3, "mpr");
    project_->ExecuteBound("UPDATE AldoraCoordSys SET Datum = ? WHERE CoordSysID = ?", {upper, first});
    EXPECT_NE(FindCoordSysByDatum(10001, *param_, true, ""), first);
    // The user's table: a user row, not a favourite.
    const int fav = FindCoordSysByDatum(10001, *param_, false, "My UTM");
    dao::Variant v;
    param_->QueryValueBound("SELECT Name FROM FavoritesCoordSys WHERE CoordSysID = ?", {fav}, 0, v);
    EXPECT_EQ(v.AsString(), "My UTM");
    param_->QueryValueBound("SELECT [User] FROM FavoritesCoordSys WHERE CoordSysID = ?", {fav}, 0, v);
    EXPECT_TRUE(v.AsInt32() != 0);
}

TEST_F(LegacyDefinitions, NamesAreEscapedAndIdsSanitised) {
    param_->Execute(
        "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
        "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10002, 99, 'A&B <\"x\"> 1.5/2-(3)', True, True, 8, "
        "104, 7, 9, 0, 1, 0, 0, False)");
    std::string name, kind, id, definition;
    ASSERT_TRUE(LegacyCoordSysDefinition(name, kind, id, definition, *param_, 10002));
    // Traced through: the dot in 1.5 is dropped to give 15, the slash, the hyphen and the opening
    // parenthesis each become an underscore, and the last parenthesis goes. Ampersand, angle
    // brackets and quotes stay as they are in the id.
    EXPECT_EQ(id, "CSP_A&B_<\"x\">_15_2__3");
    TQVX_YQVCoordSys cs;
    // Loading shows that the definition still parses as XML although the row's name holds an
    // ampersand, angle brackets and quotes.
    EXPECT_NO_THROW(cs.LoadFromXml(kind, name, definition));
    // With false there is no CSP_ prefix and parentheses are kept; outer blanks are trimmed, and
    // the comma and the dot are dropped.
    EXPECT_EQ(SanitizeSystemId("  NAD 27 (Alaska), v.2 ", false), "NAD_27_(Alaska)_v2");
}

TEST_F(LegacyDefinitions, ReferencePointsGetSystemsAndCoordinates) {
    AddUtm32(*project_, 10001);
    // One point on the UTM row, one whose datum has no geodetic row (WGS 84 then), one on datum 104's row.
    for (const char* values : {"(1, 'utm', 4196874.996718, 702316.011939, 4735671.304945, 10001, 104)",
                               "(2, 'none', 238060.389937, -5452479.357483, 3289627.402427, 0, 4242)",
                               "(3, 'geo', 238060.389937, -5452479.357483, 3289627.402427, 0, 104)"})
        project_->Execute(std::string("INSERT INTO ReferencePoint (PointID, Name, X, Y, Z, CoordSysID, DatumID) VALUES ") +
                          values);
    InstallLegacyUpgradeServices();
    auto& up = UpgradeServices();
    ASSERT_TRUE(up.FillReferencePointDefinitions && up.FillReferencePointECEF && up.AddAldoraCoordSys);
    Services().ProjectDatabase = nullptr;  // the hooks bring their own project
    up.AddAldoraCoordSys(*project_);
    up.FillReferencePointDefinitions(*project_);
    up.FillReferencePointECEF(*project_);
    // A column name cannot be bound as a parameter, so it is joined into the text; the id is
    // bound.
    const auto read = [&](int id, const char* column) {
        dao::Variant v;
        project_->QueryValueBound(std::string("SELECT ") + column + " FROM ReferencePoint WHERE PointID = ?", {id}, 0, v);
        return v;
    };
    EXPECT_EQ(ReadCoordSysXml(read(1, "CoordSysDatum").AsString()).Kind, "GRID");
    // cs2cs as in the first test: northing, easting, height.
    EXPECT_NEAR(read(1, "EX").AsDouble(), 5344208.122025, 1e-3);
    // Despite their names, EX, EY and EZ hold coordinates in the point's own system: northing,
    // easting and height for a grid, latitude and longitude in radians and height for a geodetic
    // one.
    EXPECT_NEAR(read(1, "EY").AsDouble(), 537117.141935, 1e-3);
    EXPECT_NEAR(read(1, "EZ").AsDouble(), 321, 1e-3);
    const CoordSysXml none = ReadCoordSysXml(read(2, "CoordSysDatum").AsString());
    EXPECT_EQ(none.Name, "WGS 84");
    EXPECT_EQ(none.Kind, "GEODETIC");
    EXPECT_EQ(ReadCoordSysXml(read(3, "CoordSysDatum").AsString()).Kind, "GEODETIC");
    // echo "-87.5 31.25 12" | cct +proj=cart +ellps=WGS84 gave its XYZ: latitude and longitude in radians back.
    EXPECT_NEAR(read(2, "EX").AsDouble(), 31.25 * M_PI / 180, 1e-10);
    // A tolerance of 1e-10 radians is about 0.6 mm on the ground.
    EXPECT_NEAR(read(2, "EY").AsDouble(), -87.5 * M_PI / 180, 1e-10);
    EXPECT_NEAR(read(2, "EZ").AsDouble(), 12, 1e-3);
    // The project's legacy rows got their AldoraCoordSys rows.
    dao::Variant count;
    project_->QueryValue("SELECT Count(*) FROM AldoraCoordSys", {}, 0, count);
    EXPECT_GE(count.AsInt32(), 2);
    // The hooks are global state, so they are emptied here to keep them from later tests in the
    // same process.
    UpgradeServices() = TQVX_UpgradeServices{};
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

TEST_F(LegacyDefinitions, SevenParameterRowsAgreeWithTheLegacyConverter) {
    param_->Execute(
        "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
        "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10000, 27, 'GK 7', True, True, 8, 5004, 7, 39, 0, "
        "1, 7500000, 0, False)");
    std::string name, kind, id, definition;
    ASSERT_TRUE(LegacyCoordSysDefinition(name, kind, id, definition, *param_, 10000));
    TQVX_YQVCoordSys cs;
    cs.LoadFromXml(kind, name, definition);
    // The easting lies 7500000 - 7412088.836 = 87911.164 m west of the 39 degree meridian, which
    // fits the longitude of about 37.6 expected below.
    double x, y, z;
    // echo "37.5981255572 55.7500422658 154.5669525377" | cct -d 6 +proj=cart +ellps=WGS84
    cs.ToXYZ(6181724.275974, 7412088.835660, 150, x, y, z);
    double n, e, h;
    cs.FromXYZ(x, y, z, n, e, h);
    // This round trip shows only that the two directions undo each other; a datum shift wrong in
    // both would cancel out. The ToBLH check against outside values covers that case.
    EXPECT_NEAR(n, 6181724.275974, 1e-3);
    double lat, lon, hh;
    cs.ToBLH(6181724.275974, 7412088.835660, 150, lat, lon, hh);
    // The coordinate-frame pipeline of the converter's test (cct): 37.5981255572, 55.7500422658.
    EXPECT_NEAR(lat, 55.7500422658, 1e-8);
    // ToBLH returns degrees, unlike the radians stored for reference points; 1e-8 degrees of
    // latitude is about 1 mm.
    EXPECT_NEAR(lon, 37.5981255572, 1e-8);
    // And its MapInfo clause finds the datum row again.
    EXPECT_EQ(GetTabCoordSys(cs),
              "CoordSys Earth Projection 8,5004,7,39.000000000,0.000000000,1.000000000,7500000.000000000,0.000000000");
}

}  // namespace
}  // namespace qvx
