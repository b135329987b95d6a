// LandXML alignments and profiles read into a GIS layer.

#include "gisformats/LandXml.h"

#include "GisTestApp.h"

#include "core/Exceptions.h"
#include "maps/Geometry.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvx;

namespace {

// Plane values straight into X, Y, Z, so the tests see what the reader
// handed on: first plane value, second, height.
TLandXmlSystem Identity() {
    TLandXmlSystem s;
    s.ToXYZ = [](double a, double b, double c, double& x, double& y, double& z) { x = a, y = b, z = c; };
    return s;
}

// Both arguments go in as raw XML: units may be empty, which leaves an empty Units element, and
// body lands inside the single alignment, Main.
std::string Doc(const std::string& units, const std::string& body) {
    return "<?xml version=\"1.0\"?><LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Units>" + units +
           "</Units><Alignments><Alignment name=\"Main\">" + body + "</Alignment></Alignments></LandXML>";
}

// Tag case is mixed on purpose of the checks below: "line" and "CURVE" must both be recognised.
// Only the line's points carry a height, and the second ParaCurve has no length attribute.
const char* kGeometry =
    "<CoordGeom>"
    "<line><Start>5000 1000 10</Start><End>5100 1000 11</End></line>"
    "<Spiral length=\"20\"><Start>5100 1000</Start><End>5120 1001</End></Spiral>"
    "<CURVE rot=\"ccw\"><Start>5120 1001</Start><Center>5120 1101</Center><End>5220 1101</End></CURVE>"
    "</CoordGeom>"
    "<Profile><ProfAlign><PVI>0 100</PVI><ParaCurve length=\"80\">150 104.5</ParaCurve><ParaCurve>300 101</ParaCurve>"
    "<PVI>450 99.25</PVI></ProfAlign></Profile>";

TEST(LandXml, ElementsProfilesAndUnits) {
    GisTestApp();
    struct Case {
        const char* units;
        bool inverse, importXY;
        // Expected scale of the coordinates. For the survey foot it is 1200/3937, about 0.3048006,
        // so 5000 in the file becomes about 1524.003.
        double unit;  // metres per file unit
        bool swapped;
    } cases[] = {
        {"<Metric linearUnit=\"meter\"/>", false, false, 1, false},
        {"<Imperial linearUnit=\"USSurveyFoot\"/>", false, false, 1200.0 / 3937.0, false},
        {"<Imperial linearUnit=\"ussurveyfoot\"/>", false, false, 1, false},  // another case: metres
        {"", true, false, 1, false},
        {"", false, true, 1, true},
    };
    for (const Case& c : cases) {
        // A new layer for each case, so the counts below come from one read.
        TQVX_LandXMLFileManager layer(nullptr, nullptr);
        layer.ReadText(Doc(c.units, kGeometry), Identity(), c.inverse, c.importXY);
        ASSERT_EQ(layer.Alignments.size(), 1u);
        const TLandAlignment& a = layer.Alignments[0];
        EXPECT_EQ(a.Name, "Main");
        // The spiral is skipped; the curve is the second element.
        ASSERT_EQ(a.Elements.size(), 2u) << c.units;
        // The number in a name is the position among the kept elements, not in the file: the curve
        // is third in CoordGeom but is named "1 - Curve".
        std::string n0, n1;
        a.Elements[0]->GetName(n0);
        a.Elements[1]->GetName(n1);
        EXPECT_EQ(n0, "0 - Line");
        EXPECT_EQ(n1, "1 - Curve");
        auto* line = dynamic_cast<TQMV_Line*>(a.Elements[0]);
        ASSERT_TRUE(line);
        ASSERT_EQ(line->Count(), 2u);
        // "5000 1000 10": northing 5000, easting 1000; the first plane value is the easting.
        const double s = c.inverse ? -1 : 1;
        // In metres, "5000 1000 10" gives X 1000, Y 5000. With importXY it gives X 5000, Y 1000;
        // with inverse X -1000, Y -5000, while Z stays 10.
        const double first = c.swapped ? 5000 : 1000, second = c.swapped ? 1000 : 5000;
        EXPECT_NEAR(line->Vertices[0]->X, s * first * c.unit, 1e-9) << c.units;
        EXPECT_NEAR(line->Vertices[0]->Y, s * second * c.unit, 1e-9) << c.units;
        EXPECT_NEAR(line->Vertices[0]->Z, 10 * c.unit, 1e-9) << c.units;  // never negated
        auto* curve = dynamic_cast<TQMV_Curve*>(a.Elements[1]);
        ASSERT_TRUE(curve);
        // One point each for Start, Center and End.
        EXPECT_EQ(curve->Count(), 3u);
        EXPECT_FALSE(curve->Clockwise);
        EXPECT_EQ(curve->DefiningPoints.size(), 3u);
        // Profile: as the file gives it, never scaled; no length reads 0.
        ASSERT_EQ(a.Profile.size(), 4u);
        // PVI and ParaCurve share one list in file order, so index 1 is the ParaCurve with length
        // 80 and index 3 the last PVI. The survey foot case expects the same 150 and 104.5.
        EXPECT_EQ(a.Profile[1].Station, 150);
        EXPECT_EQ(a.Profile[1].Elevation, 104.5);
        EXPECT_EQ(a.Profile[1].CurveLength, 80);
        EXPECT_EQ(a.Profile[2].CurveLength, 0);
        EXPECT_EQ(a.Profile[3].Elevation, 99.25);
        // The line and the curve account for both objects; the four profile points add none.
        EXPECT_EQ(layer.Objects.size(), 2u);
    }
}

TEST(LandXml, BadInputKeepsNothing) {
    GisTestApp();
    // The first text is well-formed XML with a height that is not a number; the second breaks off
    // inside a Line.
    const std::string cases[] = {
        Doc("", "<Profile><ProfAlign><PVI>0 abc</PVI></ProfAlign></Profile>"),
        "<LandXML><Alignments><Alignment name='x'><CoordGeom><Line><Start>1 2</Start>",
    };
    for (const std::string& text : cases) {
        TQVX_LandXMLFileManager layer(nullptr, nullptr);
        EXPECT_THROW(layer.ReadText(text, Identity(), false, false), ExceptionQVX);
        // Both inputs fail after their Alignment has opened, so this checks that a partly read
        // alignment is not left behind.
        EXPECT_TRUE(layer.Alignments.empty());
        EXPECT_TRUE(layer.Objects.empty());
    }
    // A point of one number is skipped.
    TQVX_LandXMLFileManager layer(nullptr, nullptr);
    layer.ReadText(Doc("", "<CoordGeom><Line><Start>7</Start><End>1 2</End></Line></CoordGeom>"), Identity(), false, false);
    ASSERT_EQ(layer.Alignments.at(0).Elements.size(), 1u);
    // Start "7" is dropped but End "1 2" stays, so the line is kept with a single vertex.
    EXPECT_EQ(dynamic_cast<TQMV_Line*>(layer.Alignments[0].Elements[0])->Count(), 1u);
}

}  // namespace
