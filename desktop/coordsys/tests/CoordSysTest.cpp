// The coordinate-system object over the coordinate library of the build and
// the generated CRS database: conversions, display and units, loading.
#include "CoordSysTestSupport.h"

#include "coordsys/CSTrans.h"
#include "coordsys/CoordDisplay.h"
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/QcsFiles.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

namespace qvx {
namespace {

using test::CoordSysFixture;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Factor from degrees to radians: the object holds geodetic angles in radians, so values written
// here in degrees are multiplied by it.
constexpr double kDeg = std::numbers::pi / 180;

// Gives these tests their own suite name. The fixture rebuilds the library binding, database
// copies and parameters for each test, so a setting changed in one test does not reach the next.
class CoordSysObject : public CoordSysFixture {};

// Checks both directions against an independent program. In the first row the point lies at 9
// degrees east, the zone's central meridian, so its easting is the false easting of 500000. The
// row with easting -79218.6536 lies well west of the zone and must still convert.
TEST_F(CoordSysObject, Utm32NFromXyzMatchesCs2cs) {
    TQVX_YQVCoordSys cs;
    cs.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    EXPECT_EQ(cs.Name, "WGS 84 / UTM zone 32N");
    // X Y Z, then easting northing height: cs2cs -f %.6f EPSG:4979 EPSG:4978 and
    // cs2cs -f %.4f EPSG:4978 EPSG:32632 (PROJ 9.1.1).
    const double table[][6] = {
        {4223076.622486, 668869.627300, 4716876.330115, 500000.0000, 5316300.2245, 0.0},
        {4176397.799755, 698889.304373, 4754159.948531, 536935.8686, 5371996.2823, 350.2500},
        {4474012.091863, 573134.167226, 4496049.827461, 366247.3041, 4995464.9687, 1200.0000},
        {3840675.837393, 725703.233288, 5023329.731496, 615919.8983, 5795766.7677, 55.5000},
        {3179580.568259, 334187.384092, 5500459.813431, 332705.1789, 6655205.4836, -20.0000},
        {6299383.161910, 997724.276489, 55286.537545, 500000.0000, 55265.0371, 10.0000},
        {6144695.165126, 1306095.276810, 1100265.912553, 828928.7361, 1106908.8542, 100.0000},
        {5520693.328279, 289327.277438, 3170381.235384, -79218.6536, 3333984.3714, 15.0000},
        {2123102.777838, 529348.975429, 5971509.853429, 690670.6937, 7773697.1115, 500.0000},
        {3629124.148216, 522964.778686, 5201408.097764, 448825.7422, 6095084.0822, 30.0000},
        {4279805.092725, 642676.079353, 4670021.332439, 465270.4231, 5246384.7760, 408.0000},
        {4524585.842926, 899996.081429, 4389707.675504, 681089.2197, 4848788.1081, 50.0000},
        {3149533.926044, 597957.699231, 5495474.102159, 597868.3811, 6642681.5102, 20.0000},
        {3891797.307796, 827227.054462, 4968480.435471, 708216.8722, 5709696.9836, 150.7500},
        {5032826.333630, 903734.837436, 3799647.040565, 605268.2266, 4073335.4852, 5.0000},
        {6271369.460567, 1071984.813456, 447461.373409, 577701.1847, 447687.6903, 13.0000},
        {2727446.566783, 604660.346500, 5714817.957671, 670514.8962, 7112844.5011, 250.0000},
        {4861252.763886, 553869.790761, 4077982.358262, 286588.8521, 4430751.0195, -5.0000},
        {4018824.411430, 854154.188380, 4863483.573529, 714917.0478, 5542829.9844, 1000.0000},
        {3342072.489032, 708550.674200, 5367964.457927, 676986.1663, 6399189.7363, 8.0000},
    };
    for (const auto& r : table) {
        double n, e, h;
        // The object answers northing first, while the table lists easting first; hence n is
        // compared with r[4] and e with r[3].
        cs.FromXYZ(r[0], r[1], r[2], n, e, h);
        EXPECT_NEAR(e, r[3], 1e-3) << r[0];
        EXPECT_NEAR(n, r[4], 1e-3) << r[0];
        EXPECT_NEAR(h, r[5], 1e-3) << r[0];
        double x, y, z;
        // The way back starts from the values just computed, not from the table's four decimals,
        // so it tests the inverse itself.
        cs.ToXYZ(n, e, h, x, y, z);
        EXPECT_NEAR(x, r[0], 1e-3);
        EXPECT_NEAR(y, r[1], 1e-3);
        EXPECT_NEAR(z, r[2], 1e-3);
    }
}

TEST_F(CoordSysObject, UndefinedValuesStayUndefined) {
    TQVX_YQVCoordSys wgs;  // WGS 84 geodetic
    ASSERT_TRUE(wgs.IsGeodetic());
    double a, b, c;
    // One undefined input is enough: all three results must become undefined, not just the height.
    wgs.FromXYZ(4223076.622486, 668869.627300, kNaN, a, b, c);
    EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(c));
    // Latitude and longitude are valid here, yet all three texts read None, so a half-defined
    // point never appears as a usable position.
    EXPECT_EQ(wgs.FormatCoordinates(48 * kDeg, 9 * kDeg, kNaN, true, "0.000"),
              (std::array<std::string, 3>{"None", "None", "None"}));
    double x, y, z;
    wgs.GeodeticToEcef(48, 9, kNaN, x, y, z);
    EXPECT_TRUE(std::isnan(z));
    wgs.EcefToGeodetic(kNaN, 0, 0, x, y, z);
    EXPECT_TRUE(std::isnan(x) || std::isnan(y) || std::isnan(z));
    // Radians from EcefToGeodetic, degrees from ToBLH.
    wgs.EcefToGeodetic(4223076.622486, 668869.627300, 4716876.330115, x, y, z);
    EXPECT_NEAR(x, 48 * kDeg, 1e-10);
    // For a geodetic system ToBLH takes the held radians and returns degrees, the opposite of
    // FromBLH.
    wgs.ToBLH(48 * kDeg, 9 * kDeg, 0, x, y, z);
    EXPECT_NEAR(x, 48, 1e-9);
}

TEST_F(CoordSysObject, DisplayInUserUnitsAndAngleFormat) {
    TQVX_YQVCoordSys grid;
    grid.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    TQVX_YQVCoordSys wgs;
    params_->UnitLength = 3;  // foot
    // A length is held in metres and divided by 0.3048 for display: 100 / 0.3048 = 328.0840.
    EXPECT_EQ(FormatCoordValue(false, 0, "0.0000", false, 100), "328.0840");
    double v = 10;
    // ParseAxis converts in place from the user's unit to metres: 10 feet become 3.048.
    grid.ParseAxis("EY", v);
    EXPECT_NEAR(v, 3.048, 1e-12);
    // Back to metres, so the next texts show the numbers unscaled.
    params_->UnitLength = 7;
    EXPECT_EQ(grid.FormatCoordinates(1, 2, 3, true, "0.00"),
              (std::array<std::string, 3>{"Northing: 1.00", "Easting: 2.00", " Height: 3.00"}));

    params_->DecimalDegrees = true;
    params_->FTReport = 1;  // HTML
    // In this report form the southern latitude carries a minus sign and no hemisphere letter or
    // degree sign; with FTReport at 0 the same angle reads S 33.5 with a degree sign.
    const auto html = wgs.FormatCoordinates(-33.5 * kDeg, 151.25 * kDeg, 10, false, "");
    EXPECT_EQ(html[0], "-33.500000000");  // the sign is kept
    EXPECT_EQ(html[1], "151.250000000");
    EXPECT_EQ(wgs.FormatValues(-33.5 * kDeg, 0, 0)[0], "-33.500000000");
    params_->FTReport = 0;
    EXPECT_EQ(wgs.FormatCoordinates(-33.5 * kDeg, 151.25 * kDeg, 10, false, "")[0], "S 33.500000000\xC2\xB0");

    // Long360 chooses the range of shown longitudes: -90 + 360 = 270 when set, and 270 - 360 = -90
    // when cleared.
    params_->Long360 = true;
    EXPECT_EQ(wgs.FormatValues(0, -90 * kDeg, 0)[1], "270.000000000");
    params_->Long360 = false;
    EXPECT_EQ(wgs.FormatValues(0, 270 * kDeg, 0)[1], "-90.000000000");

    // Half a degree south has zero whole degrees, so the sign cannot come from the integer degree
    // part; it has to be written separately to give -0 degrees 30 minutes.
    const auto dms = wgs.FormatLatLonDMS(-0.5 * kDeg, 0, 0, 2);
    // The literal is split after the degree sign because a hex escape takes in every hex digit
    // that follows; joined, the 30 would become part of the escape.
    EXPECT_EQ(dms[0],
              "-0\xC2\xB0"
              "30'00.00\"");
}

TEST_F(CoordSysObject, SystemInFeetHoldsMetresAndGivesFeetAsItsOwnUnit) {
    // EPSG:2992, NAD83 / Oregon GIC Lambert (ft). cs2cs -f %.6f EPSG:4326
    // EPSG:2992 (PROJ 9.1.1, NAD83 to WGS 84 (1), the null step):
    // 41.9 -124.6 -> 195931.999314 82576.404634 (easting, northing, feet).
    TQVX_YQVCoordSys cs;
    cs.AssignById("CSP_NAD83", "ZNA_OREGON_GIC_LAMBERT_FT", "", "", "");
    EXPECT_EQ(cs.LinearUnit, 3);  // foot
    double n, e, h;
    // FromBLH takes degrees and gives metres, so the reference feet are scaled by 0.3048:
    // 82576.404634 ft is about 25169.288 m north, 195931.999314 ft about 59720.073 m east.
    cs.FromBLH(41.9, -124.6, 0, n, e, h);
    // The catalogue's default NAD83 step differs from the null one by up to a metre or two.
    EXPECT_NEAR(n, 82576.404634 * 0.3048, 2.0);
    EXPECT_NEAR(e, 195931.999314 * 0.3048, 2.0);
    // The library's chain gives feet; the object holds metres and hands out feet as the system's own unit.
    double rn, re, rh;
    // The bare transform takes radians, unlike FromBLH, and its output skips the object's
    // conversion to metres.
    TransformForward(cs.TransformHandle(), 41.9 * kDeg, -124.6 * kDeg, 0, rn, re, rh);
    // 3.280839895013123 is 1 / 0.3048, which brings the object's metres back to the chain's feet.
    // Both sides come from the same chain, so the tolerance can be far tighter than against the
    // reference above.
    EXPECT_NEAR(n * 3.280839895013123, rn, 1e-6);
    EXPECT_NEAR(e * 3.280839895013123, re, 1e-6);
    // ToSystemUnits overwrites its arguments, so it gets copies; n, e and h are still needed in
    // metres below.
    double a = n, b = e, c = h;
    cs.ToSystemUnits(a, b, c, true);
    EXPECT_NEAR(a, rn, 1e-6);
    EXPECT_NEAR(b, re, 1e-6);
    double lat, lon, height;
    cs.ToBLH(n, e, h, lat, lon, height);
    EXPECT_NEAR(lat, 41.9, 1e-10);
    EXPECT_NEAR(lon, -124.6, 1e-10);
    double x, y, z;
    // The trip through X, Y, Z must scale feet to metres on both legs; a factor missed on either
    // one would show up here.
    cs.ToXYZ(n, e, h, x, y, z);
    double n2, e2, h2;
    cs.FromXYZ(x, y, z, n2, e2, h2);
    EXPECT_NEAR(n2, n, 1e-6);
    EXPECT_NEAR(e2, e, 1e-6);
    // Shown in the user's unit: metres by default, feet when the user asks for feet.
    EXPECT_EQ(cs.FormatCoordinates(n, e, h, false, "0.000")[0], FormatFloatPattern("0.000", n));
    params_->UnitLength = 3;
    EXPECT_EQ(cs.FormatCoordinates(n, e, h, false, "0.000")[0], FormatFloatPattern("0.000", rn));
    params_->UnitLength = 7;

    TQVX_YQVCoordSys utm;
    utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    EXPECT_EQ(utm.LinearUnit, 7);
}

TEST_F(CoordSysObject, LongitudesShowInTheirRangeWithTheirHemisphere) {
    // Expected texts worked by hand: whole turns off, zero east, the
    // hemisphere letter from the normalised angle.
    TQVX_YQVCoordSys wgs;
    // One longitude with the two display settings it is shown under and the exact text expected.
    struct Case {
        double longitude;  // degrees as held
        bool long360, decimal;
        const char* text;
    } cases[] = {
        {-200.25, false, false,
         "E 159\xC2\xB0"
         "45'00.000000\""},
        {-200.25, true, false,
         "E 159\xC2\xB0"
         "45'00.000000\""},
        {540, false, false,
         "E 180\xC2\xB0"
         "00'00.000000\""},
        {540, true, false,
         "E 180\xC2\xB0"
         "00'00.000000\""},
        {-540, false, true, "E 180.000000000\xC2\xB0"},
        {720.5, false, true, "E 0.500000000\xC2\xB0"},
        {-180, false, true, "E 180.000000000\xC2\xB0"},
        {0, false, true, "E 0.000000000\xC2\xB0"},
        {0, true, true, "E 0.000000000\xC2\xB0"},
        {-360, false, true, "E 0.000000000\xC2\xB0"},
        {-0.000001, false, true, "W 0.000001000\xC2\xB0"},
        {-0.000001, true, true, "E 359.999999000\xC2\xB0"},
        {-90, true, true, "E 270.000000000\xC2\xB0"},
        {1e6, false, true, "W 80.000000000\xC2\xB0"},  // beyond the old 3600 limit
    };
    // The shown range is open at -180 and closed at 180, so -180, 540 and -540 all read E 180.
    // Larger values lose whole turns first: 1000000 - 2778 * 360 = -80, shown as W 80. With
    // Long360 set, -0.000001 becomes 359.999999 and its letter turns from W to E.
    for (const auto& c : cases) {
        params_->Long360 = c.long360;
        params_->DecimalDegrees = c.decimal;
        EXPECT_EQ(wgs.FormatCoordinates(0, c.longitude * kDeg, 0, false, "")[1], c.text)
            << c.longitude << " " << c.long360 << " " << c.decimal;
    }
    params_->Long360 = false;
    params_->DecimalDegrees = true;
    EXPECT_EQ(wgs.FormatCoordinates(0, 0, 0, false, "")[0], "N 0.000000000\xC2\xB0");
    // This function takes the angle in degrees, not radians: -200.25 + 360 = 159.75. The pattern
    // has four decimals, yet the angle is shown with nine, so the pattern does not govern angles.
    EXPECT_EQ(FormatCoordValue(true, 1, "0.0000", true, -200.25), "E 159.750000000\xC2\xB0");
    params_->DecimalDegrees = false;
}

// Which ellipsoid a definition puts its system on, read from the system's end
// of the selected transform; the CRS database (projinfo EPSG:4314, 4277) when
// a grid shift comes first or no step names one; nothing when neither knows.
TEST_F(CoordSysObject, EllipsoidOfTheSystemsEndOfItsDefinition) {
    const std::string wgs84Step =
        "<MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6378137\" PAR_FLATTENING=\"0.0033528106647474805\" forward=\"false\"/>";
    const std::string besselStep =
        "<MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6377397.155\" PAR_FLATTENING=\"0.003342773182174806\" forward=\"true\"/>";
    const std::string blankHelmert =
        "<MDL_HELMERT PAR_SEMI_MAJOR_AXIS_SOURCE=\"\" PAR_FLATTENING_SOURCE=\"\" PAR_SEMI_MAJOR_AXIS_TARGET=\"\" "
        "PAR_FLATTENING_TARGET=\"\" PAR_X_AXIS_TRANSLATION=\"598.1\" forward=\"false\"/>";
    // A grid shift step names a file and no ellipsoid, which is what forces the lookup in the
    // catalogue.
    const std::string ntv2 = "<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"BETA2007.gsb\" forward=\"false\"/>";
    // Wraps transforms in a definition whose source is WGS 84, so the system under test is the
    // target end. The zone matters for plane systems, which the catalogue finds by target and zone
    // together.
    auto list = [](const std::string& target, const std::string& transforms, const std::string& zone = {}) {
        return "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ID=\"" + target +
               "\" TARGET_COORDINATE_SYSTEM_ZN=\"" + zone + "\">" + transforms + "</TRANSFORM_LIST>";
    };
    auto transform = [](bool selected, const std::string& steps) {
        return std::string("<TRANSFORM NAME=\"t\" selected=\"") + (selected ? "true" : "false") + "\">" + steps + "</TRANSFORM>";
    };
    // The value none marks cases where no ellipsoid may be found; it is never compared with a
    // result.
    const double bessel = 6377397.155, airy = 6377563.396, none = 0;
    // Two cases show the choice. With a Bessel step before a grid shift, the Bessel axis belongs
    // to the far side of the shift, so OSGB36 must get Airy from the catalogue. With a datum step
    // marked forward="false", the system sits at the step's source end, so 6377563.396 is taken
    // and not 6378137.
    const struct {
        const char* what;
        std::string definition;
        double a;
        const char* source;
    } cases[] = {
        {"Helmert chain: the last geodetic step, not WGS 84's leading one",
         list("CSG_X", transform(true, wgs84Step + blankHelmert + besselStep)), bessel, "definition"},
        {"only the selected transform counts",
         list("CSG_X",
              transform(false, wgs84Step) + transform(true, wgs84Step + blankHelmert + besselStep) + transform(false, ntv2)),
         bessel, "definition"},
        {"grid shift: the catalogue's DHDN", list("CSG_DHDN", transform(true, ntv2)), bessel, "catalogue"},
        {"the step beyond a grid shift is another datum's", list("CSG_OSGB36", transform(true, besselStep + ntv2)), airy,
         "catalogue"},
        {"a grid's geodetic base", list("CSP_OSGB36", transform(true, ntv2), "ZNA_BRITISH_NATIONAL_GRID"), airy, "catalogue"},
        {"an Earth-centred system's geodetic twin", list("CSE_DHDN", transform(true, ntv2)), bessel, "catalogue"},
        {"a datum step run backwards names its source",
         list("CSG_X", transform(true,
                                 "<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_SEMI_MAJOR_AXIS_SOURCE="
                                 "\"6377563.396\" PAR_FLATTENING_SOURCE=\"0.0033408506414970775\" "
                                 "PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\" PAR_FLATTENING_TARGET="
                                 "\"0.0033528106647474805\" forward=\"false\"/>")),
         airy, "definition"},
        {"unknown to the catalogue, no step names it", list("CSG_NOWHERE", transform(true, ntv2)), none, ""},
        {"not a definition", "<TRANSFORM_LIST", none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = FindDefinitionEllipsoid(c.definition);
        if (c.a == none) {
            EXPECT_FALSE(e);
            continue;
        }
        // Stops the test before an empty result is dereferenced; the remaining cases are then not
        // run.
        ASSERT_TRUE(e);
        // Compared exactly: the axis must arrive as the same double as the literal, whether read
        // from the definition or the catalogue.
        EXPECT_EQ(e->SemiMajorAxis, c.a);
        EXPECT_EQ(e->Source, c.source);
    }
}

TEST_F(CoordSysObject, LoadingRulesAndErrors) {
    TQVX_YQVCoordSys cs;
    TQVX_YQVCoordSys os;
    os.AssignObliqueStereographic(52, 5);
    // A definition produced by one object must load into another as text, with kind and target id
    // read back from it.
    cs.LoadFromXml("", "Local", os.GetDefinition());
    EXPECT_EQ(cs.Kind, "GRID");
    EXPECT_EQ(cs.TargetId, "CSP_OS");
    try {
        // The elements are never closed, so no transform can be built and the load must throw.
        cs.LoadFromXml("", "Bad", "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSL_X\"><TRANSFORM>");
        ADD_FAILURE();
    } catch (const ExceptionCoordSys& e) {
        EXPECT_STREQ(e.what(), "Can't create CoordSysTrans");
    }
    // A failed load leaves no transform, not the one of the system loaded before. The object stays
    // usable, as the next load shows.
    EXPECT_EQ(cs.TransformHandle(), nullptr);
    cs.LoadFromXml("", "Site", LocalizationDefinition("Site", LocalizationValues{}));
    EXPECT_EQ(cs.Kind, "LOCAL");

    TQVX_YQVCoordSys noZone;
    noZone.AssignById("CSG_ETRS89", "", "", "", "");
    EXPECT_EQ(noZone.Name, "ETRS89 / ");

    // Kinds by the third letter of the target id.
    cs.TargetId = "csg_x";
    // The id is read at the time of the call and without regard to case; changing TargetId alone
    // is enough.
    EXPECT_TRUE(cs.IsGeodetic());
    cs.TargetId = "CS";
    // An id too short to have a third letter counts as plane.
    EXPECT_TRUE(cs.IsPlane());
}

TEST_F(CoordSysObject, ProjectRowIsAddedWhenMissing) {
    TQVX_YQVCoordSys cs;
    cs.CoordSysID = 12345;
    // No row has this id, so the load falls back to WGS 84 and stores it as a new row. CoordSysID
    // must be nonzero afterwards.
    cs.LoadProjectRow();
    EXPECT_EQ(cs.Name, "WGS84");
    EXPECT_EQ(cs.Kind, "GEODETIC");
    EXPECT_EQ(cs.SysGuid, TGUID{});
    EXPECT_NE(cs.CoordSysID, 0);
    double a, b, c;
    cs.FromBLH(48, 9, 100, a, b, c);
    // A geodetic system holds radians, so FromBLH turns 48 degrees into 48 * pi / 180; the added
    // system converts at once, without another load.
    EXPECT_NEAR(a, 48 * kDeg, 1e-12);
    auto rs = project_->OpenRecordset("SELECT * FROM AldoraCoordSys");
    EXPECT_EQ(rs->RecordCount(), 1);
}

TEST_F(CoordSysObject, SystemsOutliveTheFactory) {
    TQVX_YQVCoordSys cs;
    cs.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    // The system already holds its transform, so it must go on converting after the factory is
    // gone.
    ReleaseFactory();
    EXPECT_FALSE(HasProcessFactory());
    double n, e, h;
    cs.FromXYZ(4223076.622486, 668869.627300, 4716876.330115, n, e, h);
    EXPECT_NEAR(e, 500000.0, 1e-3);
    TQVX_YQVCoordSys again;  // a new factory over the current file
    EXPECT_TRUE(HasProcessFactory());
}

TEST_F(CoordSysObject, MissingOrDamagedCrsDatabase) {
    // Dropping the factory makes the next system build a new one, which then reads the path set
    // below.
    ReleaseFactory();
    const std::string missing = (dir_ / "none.db3").string();
    SetCrsDatabasePath(missing);
    try {
        // The constructor itself needs the factory, so the missing file is reported here, before
        // any system is assigned.
        TQVX_YQVCoordSys cs;
        ADD_FAILURE();
    } catch (const ExceptionWide& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + missing + "\" not found");
    }
    const std::string junk = (dir_ / "junk.db3").string();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the file is opened as a database.
    std::ofstream(junk) << "this is no database, only text long enough to fill a header of one hundred bytes......";
    TCoordinateSystemDB db;
    try {
        db.OpenDatabase(junk);
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        // Only part of the message is compared, since the engine's own wording may stand among
        // other text.
        EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace qvx
