// The parameters sheet of a definition: only the selected transformation,
// parameters in display order with the user's units, reference frames by name.
#include "CoordSysTestSupport.h"

#include "coordsys/TransformParams.h"
#include "core/ResStrings.h"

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
    EXPECT_EQ(Attributes(htdp), (std::vector<std::string>{"EPOCH_SOURCE", "REFERENCE_FRAME_SOURCE",
                                                          "REFERENCE_FRAME_TARGET", "forward"}));
    EXPECT_EQ(htdp.Rows[1].Value, "Unknown tag ");
    EXPECT_EQ(htdp.Rows[2].Value, "ITRF2008 = IGS08 = WGS_84(G1674) (ITRF2008 used)");
    EXPECT_EQ(Attributes(sheet.Columns[1]),
              (std::vector<std::string>{"LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", "forward"}));
    EXPECT_EQ(sheet.Columns[1].Rows[0].Value, "ntf_r93.gsb");
    EXPECT_EQ(sheet.Columns[1].Rows[1].Value, "false");
    ASSERT_EQ(sheet.Columns[2].Rows.size(), 1u);
    EXPECT_TRUE(sheet.Columns[2].Rows[0].Bad);
}

}  // namespace
}  // namespace qvx
