// Parameters read out of TRANSFORM_LIST texts, and the shared scanner routines.
#include "CoordSysTestSupport.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/legacy/LegacyDefinitions.h"

#include "core/Format.h"

namespace qvx {
namespace {

// Two transforms: the library builds the selected one, the second.
const std::string kTwoTransforms =
    "<?xml version=\"1.0\"?><TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSL_A\">"
    "<TRANSFORM NAME=\"first\" selected=\"false\">"
    "<MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION PAR_NORTHING_OFFSET=\"1\" PAR_EASTING_OFFSET=\"2\" "
    "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"3\" PAR_SCALE_DIFFERENCE=\"4\" "
    "PAR_VERTICAL_OFFSET=\"5\" PAR_INCLINATION_IN_NORTHING=\"6\" PAR_INCLINATION_IN_EASTING=\"7\" "
    "PAR_ORDINATE_1_OF_EVALUATION_POINT=\"8\" PAR_ORDINATE_2_OF_EVALUATION_POINT=\"9\"/>"
    "<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"100\" PAR_Y_AXIS_TRANSLATION=\"100\" "
    "PAR_Z_AXIS_TRANSLATION=\"100\" PAR_X_AXIS_ROTATION=\"1\" PAR_Y_AXIS_ROTATION=\"1\" PAR_Z_AXIS_ROTATION=\"1\" "
    "PAR_SCALE_DIFFERENCE=\"1\"/>"
    "</TRANSFORM>"
    "<transform NAME=\"second\" selected=\"true\">"
    "<mdl_grid_plane_and_vertical_localization PAR_NORTHING_OFFSET=\"10.5\" PAR_EASTING_OFFSET=\"-20.25\" "
    "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"0.001\" PAR_SCALE_DIFFERENCE=\"2e-6\" "
    "PAR_VERTICAL_OFFSET=\"0\" PAR_INCLINATION_IN_NORTHING=\"0\" PAR_INCLINATION_IN_EASTING=\"0\" "
    "PAR_ORDINATE_1_OF_EVALUATION_POINT=\"5000\" PAR_ORDINATE_2_OF_EVALUATION_POINT=\"6000\"/>"
    "<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"52.7289\" PAR_Y_AXIS_TRANSLATION=\"-71.1477\" "
    "PAR_Z_AXIS_TRANSLATION=\"-13.8316\" PAR_X_AXIS_ROTATION=\"1.5e-6\" PAR_Y_AXIS_ROTATION=\"0\" "
    "PAR_Z_AXIS_ROTATION=\"1.8e-6\" PAR_SCALE_DIFFERENCE=\"9.89578e-007\" PAR_FLATTENING_TARGET=\"0.00335281066474748\" "
    "PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137\"/>"
    "<MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION PAR_NORTHING_OFFSET=\"99\"></MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION>"
    "</transform>"
    "<TRANSFORM NAME=\"third\"><MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"7\"/></TRANSFORM>"
    "</TRANSFORM_LIST>";

TEST(TransformListReaders, ReadTheTransformTheLibraryBuilds) {
    LocalizationRecord loc;
    ParseTransformList(kTwoTransforms, loc);
    const LocalizationRecord expected = {10.5, -20.25, 0.001, 2e-6, 0, 0, 0, 5000, 6000};
    EXPECT_EQ(loc, expected);

    DatumParams datum;
    ReadDatumParams(datum, kTwoTransforms);
    EXPECT_DOUBLE_EQ(datum.DX, 52.7289);
    EXPECT_DOUBLE_EQ(datum.DY, -71.1477);
    EXPECT_DOUBLE_EQ(datum.RX, 1.5e-6);
    EXPECT_DOUBLE_EQ(datum.RY, 0);
    EXPECT_DOUBLE_EQ(datum.Scale, 1 + 9.89578e-7);  // a factor, from the difference

    DatumParams none;
    ReadDatumParams(none, "<TRANSFORM_LIST><TRANSFORM/></TRANSFORM_LIST>");
    EXPECT_DOUBLE_EQ(none.Scale, 1);
    LocalizationRecord zero;
    ParseTransformList("<TRANSFORM_LIST/>", zero);
    EXPECT_EQ(zero, LocalizationRecord{});
}

TEST(TransformListReaders, BadNumbersAreRefused) {
    const char* texts[] = {
        "<TRANSFORM_LIST><TRANSFORM><MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"1,5\"/>"
        "</TRANSFORM></TRANSFORM_LIST>",
        "<TRANSFORM_LIST><TRANSFORM><MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION/></TRANSFORM></TRANSFORM_LIST>",
        "<TRANSFORM_LIST><TRANSFORM>",
    };
    for (const char* t : texts) {
        DatumParams d;
        EXPECT_THROW(ReadDatumParams(d, t), EConvertError) << t;
    }
}

// The scanner's bounds on nesting and on the number of parts (set low here
// where they are settings); every text is well-formed XML.
TEST(XmlScannerBounds, DeepAndLargeDocumentsAreRefused) {
    const auto nested = [](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "<f>";
        for (int i = 0; i < levels; ++i) t += "</f>";
        return t;
    };
    std::string many = "<r>";
    for (int i = 0; i < 600; ++i) many += "<a/>";  // 600 parts inside the root's two
    many += "</r>";
    const struct {
        std::string text;
        int maxDepth;
        size_t maxParts;
        const char* error;  // empty: loads
    } cases[] = {
        {nested(256), XmlScanner::kDefaultMaxDepth, XmlScanner::kDefaultMaxParts, ""},
        {nested(257), XmlScanner::kDefaultMaxDepth, XmlScanner::kDefaultMaxParts, "elements nested deeper than 256 levels"},
        {nested(22000), XmlScanner::kDefaultMaxDepth, XmlScanner::kDefaultMaxParts, "elements nested deeper than 256 levels"},
        {nested(5), 4, XmlScanner::kDefaultMaxParts, "elements nested deeper than 4 levels"},
        {many, XmlScanner::kDefaultMaxDepth, 602, ""},
        {many, XmlScanner::kDefaultMaxDepth, 601, "more than 601 tags and texts"},
        {"<r>a<b/>c<![CDATA[d]]></r>", XmlScanner::kDefaultMaxDepth, 3, "more than 3 tags and texts"},
    };
    for (const auto& c : cases) {
        XmlScanner s;
        s.SetMaxDepth(c.maxDepth);
        s.SetMaxParts(c.maxParts);
        EXPECT_EQ(s.Load(c.text), *c.error == '\0') << c.text.substr(0, 40);
        EXPECT_EQ(s.Error(), c.error) << c.text.substr(0, 40);
        if (*c.error) EXPECT_FALSE(s.Scan());
    }
}

TEST(XmlScannerParts, TextsSectionsReferencesAndErrors) {
    // One line a part: kind letter, name or text, and the source of its span.
    const auto parts = [](XmlScanner& s) {
        std::string out;
        while (s.Scan()) {
            const XmlPart& p = s.Current();
            const char* kind = "SeEtc" + p.kind;
            out += std::string(1, *kind) + ":" + (p.name.empty() ? p.text : p.name) + "=" +
                   std::string(s.Source(p.start, p.end)) + "\n";
        }
        return out;
    };
    const struct {
        const char* what;
        std::string xml;
        std::string parts;  // empty: refused
        size_t errorPosition;
    } cases[] = {
        {"a comment does not split a text", "<a> x<!--c-->y </a>", "S:a=<a>\nt:xy= x<!--c-->y \nE:a=</a>\n", 0},
        {"CDATA bytes as written", "<a><![CDATA[1\r\n2]]></a>", "S:a=<a>\nc:1\r\n2=<![CDATA[1\r\n2]]>\nE:a=</a>\n", 0},
        {"references decoded", "<a k=\"&lt;&#x41;\">&amp;&#66;<b/></a>",
         "S:a=<a k=\"&lt;&#x41;\">\nt:&B=&amp;&#66;\ne:b=<b/>\nE:a=</a>\n", 0},
        {"declared encoding ignored", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>",
         "S:a=<a>\nt:\xC3\xA9=\xC3\xA9\nE:a=</a>\n", 0},
        // Refused by xmllint too; the 1-based byte position where each fault starts.
        {"undefined entity", "<a>&x;</a>", "", 4},
        {"mismatched tag", "<a><b></a>", "", 9},
        {"bytes that are not UTF-8", "<a>\xE9</a>", "", 4},
    };
    for (const auto& c : cases) {
        XmlScanner s;
        EXPECT_EQ(s.Load(c.xml), !c.parts.empty()) << c.what << ": " << s.Error();
        if (c.parts.empty()) {
            EXPECT_EQ(s.ErrorPosition(), c.errorPosition) << c.what;
            EXPECT_EQ(IsWellFormedXml(c.xml), c.errorPosition) << c.what;
            continue;
        }
        EXPECT_EQ(parts(s), c.parts) << c.what;
    }
}

TEST(TransformListReaders, EmbeddedListByteForByteAndNameLookup) {
    const std::string list =
        "<TRANSFORM_LIST  A=\"1\"\r\n\tb='2' ><TRANSFORM NAME=\"x\">\n  <MDL_IDENTICAL />\n"
        "</TRANSFORM>  </TRANSFORM_LIST>";
    XmlScanner s;
    ASSERT_TRUE(s.Load("<CoordSys><name>N</name><datum>\r\n" + list + "\r\n</datum></CoordSys>"));
    std::string name, text;
    ASSERT_TRUE(s.Scan());  // CoordSys
    XmlReadName(s, name);
    EXPECT_EQ(name, "N");
    ASSERT_TRUE(s.Scan());  // name again: the position was put back
    EXPECT_TRUE(s.Current().Is("name"));
    XmlSkipElement(s);
    ASSERT_TRUE(s.Scan());
    ASSERT_TRUE(s.Current().Is("datum"));
    XmlReadTransformList(s, true, text);
    EXPECT_EQ(text, list);

    XmlScanner noName;
    ASSERT_TRUE(noName.Load("<a><b>1</b></a>"));
    noName.Scan();
    XmlReadName(noName, name);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(noName.Current().Is("a"));

    XmlScanner cdata;
    ASSERT_TRUE(cdata.Load("<datum><![CDATA[" + list + "]]></datum>"));
    cdata.Scan();
    XmlReadTransformList(cdata, false, text);
    EXPECT_EQ(text, list);
}

class ProjectionParamTexts : public test::CoordSysFixture {};

TEST_F(ProjectionParamTexts, ObliqueMercatorKeepsItsAzimuth) {
    param_->Execute("UPDATE Ellipsoid SET TransLib = 'ELL_WGS_84' WHERE EllipsoidID = 28");
    params_->DecimalDegrees = true;
    const std::string text =
        "<TRANSFORM_LIST><TRANSFORM NAME=\"HOM\" selected=\"true\">"
        "<MPR_OBLIQUE_MERCATOR PAR_LATITUDE_OF_PROJECTION_CENTRE=\"0.82205007768932\" "
        "PAR_LONGITUDE_OF_PROJECTION_CENTRE=\"0.332460295324692\" PAR_AZIMUTH_OF_INITIAL_LINE=\"0.9\" "
        "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID=\"0.8\" PAR_SCALE_FACTOR_ON_INITIAL_LINE=\"0.99993\" "
        "PAR_EASTING_AT_PROJECTION_CENTRE=\"650000\" PAR_NORTHING_AT_PROJECTION_CENTRE=\"200000\" "
        "PAR_FLATTENING=\"0.00335281066474748\" PAR_SEMI_MAJOR_AXIS=\"6378137\"/>"
        "</TRANSFORM></TRANSFORM_LIST>";
    XmlScanner s;
    ASSERT_TRUE(s.Load(text));
    ProjectionParams p;
    ReadProjectionParamTexts(p, s);
    EXPECT_EQ(p.Slots[0], "HOM");
    EXPECT_EQ(p.Slots[1], "7");                        // ProjType row of MPR_OBLIQUE_MERCATOR
    EXPECT_EQ(p.Slots[2], "28");                       // WGS84 by the CRS database's nearest ellipsoid
    EXPECT_EQ(p.Slots[10], "N 47.100000000\xC2\xB0");  // pattern "0.0000": 6 + 3 decimals
    EXPECT_EQ(p.Slots[12], "0.9999");
    EXPECT_EQ(p.Slots[13], "200000.0000");
    EXPECT_EQ(p.Slots[14], "650000.0000");
    EXPECT_EQ(p.Slots[17], "51.566201562\xC2\xB0");  // 0.9 rad
    EXPECT_EQ(p.Slots[18], "45.836623610\xC2\xB0");  // 0.8 rad
}

// A datum step names the system's ellipsoid at the end it leads to: its
// target run forwards, its source run backwards (as the desktop writes a
// datum, from the system to WGS 84).
TEST_F(ProjectionParamTexts, DatumStepEllipsoidIsTheSystemsEnd) {
    const double shift[3] = {24, -123, -94}, rotation[3] = {0, 0, 0};
    const std::string krassovsky = "PAR_SEMI_MAJOR_AXIS_%s=\"6378245\" PAR_FLATTENING_%s=\"0.003352329869259135\" ";
    const std::string wgs84 = "PAR_SEMI_MAJOR_AXIS_%s=\"6378137\" PAR_FLATTENING_%s=\"0.00335281066474748\" ";
    auto step = [&](const char* near, const char* far, const char* forward) {
        auto fill = [](std::string t, const char* side) {
            for (size_t at; (at = t.find("%s")) != std::string::npos;) t.replace(at, 2, side);
            return t;
        };
        return "<TRANSFORM_LIST><TRANSFORM NAME=\"datum\" selected=\"true\">"
               "<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"24\" PAR_Y_AXIS_TRANSLATION=\"-123\" "
               "PAR_Z_AXIS_TRANSLATION=\"-94\" PAR_X_AXIS_ROTATION=\"0\" PAR_Y_AXIS_ROTATION=\"0\" "
               "PAR_Z_AXIS_ROTATION=\"0\" PAR_SCALE_DIFFERENCE=\"0\" " +
               fill(krassovsky, near) + fill(wgs84, far) + "forward=\"" + forward + "\"/></TRANSFORM></TRANSFORM_LIST>";
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"as the desktop writes it",
         BuildTransformListXml("User datum", "CSG_USER_DATUM", "", "",
                               SevenParameterElement(shift, rotation, 0, "6378245", "0.003352329869259135", "0"))},
        {"backwards, source on Krassovsky", step("SOURCE", "TARGET", "false")},
        {"forwards, target on Krassovsky", step("TARGET", "SOURCE", "true")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XmlScanner s;
        ASSERT_TRUE(s.Load(c.text));
        ProjectionParams p;
        ReadProjectionParamTexts(p, s);
        EXPECT_EQ(p.Slots[2], "3");  // the parameter database's KRASS row
        EXPECT_EQ(p.Slots[6], "24.0000");
    }
}

}  // namespace
}  // namespace qvx
