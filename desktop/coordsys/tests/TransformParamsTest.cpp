// The parameters sheet of a definition: only the selected transformation,
// parameters in display order with the user's units, reference frames by name.
#include "CoordSysTestSupport.h"

#include "coordsys/TransformParams.h"
#include "core/ResStrings.h"

#include <sstream>

namespace qvx {
namespace {

class ParamSheet : public test::CoordSysFixture {};

std::vector<std::string> Attributes(const TParamSheetColumn& c) {
    std::vector<std::string> out;
    for (const auto& r : c.Rows) out.push_back(r.Attribute);
    return out;
}

TEST_F(ParamSheet, ProjectionRowsInDisplayOrderAndOnlyTheSelectedTransform) {
    TQVX_YQVCoordSys utm;
    utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    std::string d = utm.GetDefinition();
    // A second, unselected transform with an element of its own.
    d.insert(d.find("</TRANSFORM_LIST>"),
             "<TRANSFORM NAME=\"other\" selected=\"false\"><MDL_VERTICAL_OFFSET PAR_VERTICAL_OFFSET=\"1\"/></TRANSFORM>");
    params_->DecimalDegrees = true;
    const TParamSheet sheet = DescribeTransformSheet(d);
    EXPECT_EQ(sheet.Ids[4], "CSP_WGS_84");
    EXPECT_EQ(sheet.Ids[5], "ZNA_UTM_ZONE_32N");
    const TParamSheetColumn* tm = nullptr;
    std::function<void(const std::vector<TParamSheetColumn>&)> find = [&](const auto& cols) {
        for (const auto& c : cols) {
            EXPECT_NE(c.Element, "MDL_VERTICAL_OFFSET") << "an unselected transform is shown";
            if (c.Element == "MPR_TRANSVERSE_MERCATOR") tm = &c;
            find(c.Children);
        }
    };
    find(sheet.Columns);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->Title, GetStr(894));
    const auto a = Attributes(*tm);
    const auto at = [&](const char* n) { return std::find(a.begin(), a.end(), n) - a.begin(); };
    EXPECT_LT(at("FALSE_NORTHING"), at("FALSE_EASTING"));
    EXPECT_LT(at("LATITUDE_OF_NATURAL_ORIGIN"), at("LONGITUDE_OF_NATURAL_ORIGIN"));
    for (const auto& r : tm->Rows) {
        if (r.Attribute == "LONGITUDE_OF_NATURAL_ORIGIN") EXPECT_NE(r.Value.find("9"), std::string::npos) << r.Value;
        if (r.Attribute == "FALSE_EASTING") {
            EXPECT_EQ(r.Value, "500000.0000");
            EXPECT_EQ(r.Caption, GetStr(431) + ", meters");
        }
    }
}

// The window's order of each map projection's rows: northings before
// eastings, the file of the Hungarian grid before the ellipsoid, no
// elevation shift; an element carrying every parameter shows every row.
TEST_F(ParamSheet, ProjectionRowsOfEveryMethodInTheWindowsOrder) {
    const std::string nat =
        "LATITUDE_OF_NATURAL_ORIGIN LONGITUDE_OF_NATURAL_ORIGIN SCALE_FACTOR_AT_NATURAL_ORIGIN "
        "FALSE_NORTHING FALSE_EASTING";
    const std::string cassini = "LATITUDE_OF_NATURAL_ORIGIN LONGITUDE_OF_NATURAL_ORIGIN FALSE_NORTHING FALSE_EASTING";
    const std::string ell = " SEMI_MAJOR_AXIS FLATTENING PRIME_MERIDIAN_GREENWICH_LONGITUDE forward";
    const std::string krovak =
        "LATITUDE_OF_PROJECTION_CENTRE LONGITUDE_OF_PROJECTION_CENTRE AZIMUTH_OF_INITIAL_LINE "
        "LATITUDE_OF_PSEUDO_STANDARD_PARALLEL SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL "
        "NORTHING_AT_PROJECTION_CENTRE EASTING_AT_PROJECTION_CENTRE";
    const std::string lcc2 =
        "LATITUDE_OF_FALSE_ORIGIN LONGITUDE_OF_FALSE_ORIGIN LATITUDE_OF_1ST_STANDARD_PARALLEL "
        "LATITUDE_OF_2ND_STANDARD_PARALLEL FALSE_NORTHING FALSE_EASTING";
    const struct {
        const char* element;
        std::string rows;
    } cases[] = {
        {"MPR_CASSINI_SOLDNER", cassini + ell},
        {"MPR_HYPERBOLIC_CASSINI_SOLDNER", cassini + ell},
        {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", cassini + ell},
        {"MPR_HOTINE_OBLIQUE_MERCATOR",
         "LATITUDE_OF_PROJECTION_CENTRE LONGITUDE_OF_PROJECTION_CENTRE AZIMUTH_OF_INITIAL_LINE "
         "ANGLE_FROM_RECTIFIED_TO_SKEW_GRID SCALE_FACTOR_ON_INITIAL_LINE FALSE_NORTHING FALSE_EASTING" +
             ell},
        {"MPR_HUNGARIAN_EOV_PROJECTION", nat +
                                             " NORMAL_PARALELL_ON_ELLIPSOID NORMAL_PARALELL_ON_SPHERE "
                                             "EASTING_AND_NORTHING_DIFFERENCE_FILE" +
                                             ell},
        {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL", krovak + ell},
        {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2", krovak + ell},
        {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL",
         "SPHERICAL_LATITUDE_OF_ORIGIN SPHERICAL_LONGITUDE_OF_ORIGIN FALSE_NORTHING FALSE_EASTING" + ell},
        {"MPR_LAMBERT_CONIC_CONFORMAL_1SP", nat + ell},
        {"MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED", nat + ell},
        {"MPR_LAMBERT_CONIC_NEAR_CONFORMAL", nat + ell},
        {"MPR_MERCATOR_1SP", nat + ell},
        {"MPR_OBLIQUE_STEREOGRAPHIC", nat + ell},
        {"MPR_OBLIQUE_STEREOGRAPHIC_70", nat + ell},
        {"MPR_POLAR_STEREOGRAPHIC_VARIANT_A", nat + ell},
        {"MPR_STEREOGRAPHIC_LEBANON", nat + ell},
        {"MPR_STEREOGRAPHIC_NETHERLANDS", nat + ell},
        {"MPR_TRANSVERSE_MERCATOR", nat + ell},
        {"MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED", nat + ell},
        {"MPR_LAMBERT_CONIC_CONFORMAL_2SP", lcc2 + ell},
        {"MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM", lcc2 + ell},
        {"MPR_OBLIQUE_MERCATOR",
         "LATITUDE_OF_PROJECTION_CENTRE LONGITUDE_OF_PROJECTION_CENTRE AZIMUTH_OF_INITIAL_LINE "
         "SCALE_FACTOR_ON_INITIAL_LINE ANGLE_FROM_RECTIFIED_TO_SKEW_GRID NORTHING_AT_PROJECTION_CENTRE "
         "EASTING_AT_PROJECTION_CENTRE" +
             ell},
        {"MPR_OBLIQUE_MERCATOR_2_POINTS",
         "LATITUDE_OF_PROJECTION_CENTRE LATITUDE_OF_FIRST_POINT LONGITUDE_OF_FIRST_POINT LATITUDE_OF_SECOND_POINT "
         "LONGITUDE_OF_SECOND_POINT SCALE_FACTOR_ON_INITIAL_LINE NORTHING_AT_PROJECTION_CENTRE "
         "EASTING_AT_PROJECTION_CENTRE" +
             ell},
        {"MPR_STD_SPC27", "ZONEID" + ell},
        {"MPR_STD_SPC83", "ZONEID" + ell},
        {"MPR_SWISS_MAP_GRID",
         "LATITUDE_OF_PROJECTION_CENTRE LONGITUDE_OF_PROJECTION_CENTRE NORTHING_AT_PROJECTION_CENTRE "
         "EASTING_AT_PROJECTION_CENTRE" +
             ell},
        {"MPR_TRANSVERSE_MERCATOR_MULTIZONE",
         "LATITUDE_OF_NATURAL_ORIGIN LONGITUDE_OF_NATURAL_ORIGIN_INIT LONGITUDE_OF_NATURAL_ORIGIN_STEP "
         "SCALE_FACTOR_AT_NATURAL_ORIGIN FALSE_NORTHING FALSE_EASTING_INIT FALSE_EASTING_STEP" +
             ell},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        std::vector<std::string> expected;
        std::istringstream words(c.rows);
        std::string element = std::string("<") + c.element;
        for (std::string w; words >> w;) {
            expected.push_back(w);
            element += w == "forward" ? " forward=\"true\"" : " PAR_" + w + "=\"1\"";
        }
        element += " PAR_ELEVATION_SHIFT=\"0\"/>";
        const TParamSheet sheet = DescribeTransformSheet("<TRANSFORM_LIST><TRANSFORM NAME=\"t\" selected=\"true\">" + element +
                                                         "</TRANSFORM></TRANSFORM_LIST>");
        ASSERT_EQ(sheet.Columns.size(), 1u);
        EXPECT_EQ(Attributes(sheet.Columns[0]), expected);
    }
}

TEST_F(ParamSheet, ValueKinds) {
    const std::string d =
        "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSG_X\" EPOCH=\"2010.5\"><TRANSFORM NAME=\"t\" selected=\"true\">"
        "<MDL_HTDP PAR_REFERENCE_FRAME_SOURCE=\"16\" PAR_REFERENCE_FRAME_TARGET=\"15\" PAR_EPOCH_SOURCE=\"2010\" "
        "forward=\"true\"/><MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"ntf_r93.gsb\" forward=\"false\"/>"
        "<MDL_GRID_PLANE_LOCALIZATION PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"x\"/>"
        "</TRANSFORM></TRANSFORM_LIST>";
    params_->DecimalDegrees = true;
    const TParamSheet sheet = DescribeTransformSheet(d);
    EXPECT_EQ(sheet.Epoch, "2010.5");
    ASSERT_EQ(sheet.Columns.size(), 3u);
    const auto& htdp = sheet.Columns[0];
    EXPECT_EQ(htdp.Title, "MDL_HTDP");
    EXPECT_EQ(Attributes(htdp),
              (std::vector<std::string>{"EPOCH_SOURCE", "REFERENCE_FRAME_SOURCE", "REFERENCE_FRAME_TARGET", "forward"}));
    EXPECT_EQ(htdp.Rows[1].Value, "Unknown tag ");
    EXPECT_EQ(htdp.Rows[2].Value, "ITRF2008 = IGS08 = WGS_84(G1674) (ITRF2008 used)");
    EXPECT_EQ(Attributes(sheet.Columns[1]), (std::vector<std::string>{"LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", "forward"}));
    EXPECT_EQ(sheet.Columns[1].Rows[0].Value, "ntf_r93.gsb");
    EXPECT_EQ(sheet.Columns[1].Rows[1].Value, "false");
    ASSERT_EQ(sheet.Columns[2].Rows.size(), 1u);
    EXPECT_TRUE(sheet.Columns[2].Rows[0].Bad);
}

}  // namespace
}  // namespace qvx
