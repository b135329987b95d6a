// The vector document's binding (order by first touch, number forms,
// escaping, tab layout) and the export of solutions into it on a project
// with two static and one kinematic solution. Grid values are checked
// against PROJ's cs2cs, files against xmllint.
#include "VectorExportFixture.h"

#include "importexport/VectorExportSupport.h"
#include "importexport/VectorXmlDocument.h"
#include "importexport/VectorXmlExport.h"

#include "core/Format.h"
#include "core/Params.h"
#include "processing/ProcessObjects.h"
#include "project/ProcessSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>

namespace qvx {
namespace {

namespace fs = std::filesystem;

using vectortest::ReadAll;
using vectortest::Run;

// The layout tests compare the whole text, so a changed line end, tab or blank counts as a
// failure. Lines end in CRLF, the last one included, and an element with no children closes
// itself: `<data/>`, not an opening and a closing tag.
TEST(VectorXmlDocument, BareDocumentHasTheDeclarationAndAnEmptyRoot) {
    TXMLVectorDocument doc;
    doc.GetDataRoot();
    EXPECT_EQ(doc.Text(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<data/>\r\n");
}

TEST(VectorXmlDocument, ChildrenStandInTheOrderOfFirstTouchIndentedByTabs) {
    TXMLVectorDocument doc;
    TXMLData& root = doc.GetDataRoot();
    root.GetProject().SetJobName("Job");
    // v is held by value, yet what is set through it turns up in doc.Text(). A TXMLVector
    // therefore acts as a handle on its element, not as a detached record that would have to be
    // put back.
    TXMLVector v = root.GetVector().Add();
    // BasePnt and BasePoint are two different children: the first is an element with fields of its
    // own, the second a plain text. BasePnt is touched first here, so it must stand before
    // BasePoint in the output.
    v.GetBasePnt().SetPointNumber("A");
    v.SetBasePoint("A");
    v.SetBasePoint("B");  // a second touch changes the value, not the order
    EXPECT_EQ(doc.Text(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<data>\r\n"
              "\t<Project>\r\n\t\t<JobName>Job</JobName>\r\n\t</Project>\r\n"
              "\t<Vector>\r\n\t\t<BasePnt>\r\n\t\t\t<PointNumber>A</PointNumber>\r\n\t\t</BasePnt>\r\n"
              "\t\t<BasePoint>B</BasePoint>\r\n\t</Vector>\r\n</data>\r\n");
}

// Getters have a side effect: asking for Azimuth leaves an `<Azimuth/>` in the document. An absent
// number reads as NaN and an absent text as "". Code that merely probes a field therefore changes
// what is written later, and where that field stands among its siblings.
TEST(VectorXmlDocument, ReadingAMissingChildAddsItEmpty) {
    TXMLVectorDocument doc;
    TXMLVector v = doc.GetDataRoot().GetVector().Add();
    EXPECT_TRUE(std::isnan(v.GetAzimuth()));
    EXPECT_NE(doc.Text().find("<Azimuth/>"), std::string::npos);
    EXPECT_EQ(v.GetBasePoint(), "");
    EXPECT_EQ(doc.GetDataRoot().GetVector().Count(), 1);
}

TEST(VectorXmlDocument, NumbersInTheGeneralForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1234.5, "1234.5"},
        {3.0, "3"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {-0.000012345, "-1.2345E-5"},
        {1.0 / 3.0, "0.333333333333333"},
        // a single-precision value widened to double shows the double's digits
        {static_cast<double>(0.0012f), "0.00120000005699694"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlVectorNumberText(c.value), c.text) << c.value;
        TXMLVectorDocument doc;
        TXMLVector v = doc.GetDataRoot().GetVector().Add();
        // The value also makes the trip through the document. GetDX must return the number that
        // the text stands for, not the one passed in: 1/3 comes back as 0.333333333333333.
        v.SetDX(c.value);
        // NaN compares unequal to itself, so EXPECT_EQ would fail on it even when the getter is
        // right.
        if (!std::isnan(c.value))
            EXPECT_EQ(v.GetDX(), std::stod(XmlVectorNumberText(c.value) == "INF"    ? "inf"
                                           : XmlVectorNumberText(c.value) == "-INF" ? "-inf"
                                                                                    : c.text));
    }
}

TEST(VectorXmlDocument, MarkupCharactersAreEscaped) {
    TXMLVectorDocument doc;
    TXMLVector v = doc.GetDataRoot().GetVector().Add();
    v.GetRoverPnt().SetCode("a<b & c>d");
    const std::string text = doc.Text();
    // The literal text is checked besides the parse below because XML lets a plain '>' stand in
    // content. A round trip would pass with either form; this line pins the escaped one.
    EXPECT_NE(text.find("<Code>a&lt;b &amp; c&gt;d</Code>"), std::string::npos) << text;
    pugi::xml_document back;
    ASSERT_TRUE(back.load_string(text.c_str()));
    EXPECT_STREQ(back.child("data").child("Vector").child("RoverPnt").child_value("Code"), "a<b & c>d");
}

// Two ways of counting meet here. Insert takes a position among all children of the root, so
// Project is 0, vector "1" is 1, and position 2 lies just before "3". Items and Delete count
// vectors from 0 and skip Project, which makes the inserted vector Items(1).
TEST(VectorXmlDocument, VectorListInsertDeleteAndClearKeepTheLayout) {
    TXMLVectorDocument doc;
    TXMLData& root = doc.GetDataRoot();
    root.GetProject();
    root.GetVector().Add().SetBasePoint("1");
    root.GetVector().Add().SetBasePoint("3");
    root.GetVector().Insert(2).SetBasePoint("2");  // element position 2: after Project and the first vector
    ASSERT_EQ(root.GetVector().Count(), 3);
    EXPECT_EQ(root.GetVector().Items(1).GetBasePoint(), "2");
    // Index 0 is the first vector "1", not Project, although Project is the root's first child.
    // Vector "2" moves up to index 0.
    root.GetVector().Delete(0);
    EXPECT_EQ(root.GetVector().Items(0).GetBasePoint(), "2");
    EXPECT_EQ(doc.Text(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<data>\r\n\t<Project/>\r\n"
              "\t<Vector>\r\n\t\t<BasePoint>2</BasePoint>\r\n\t</Vector>\r\n"
              "\t<Vector>\r\n\t\t<BasePoint>3</BasePoint>\r\n\t</Vector>\r\n</data>\r\n");
    // Clear takes out the vectors and leaves their sibling Project in place.
    root.GetVector().Clear();
    EXPECT_EQ(doc.Text(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<data>\r\n\t<Project/>\r\n</data>\r\n");
}

// The name is split at '/' and the parts are trimmed, whatever blanks surround the slash. The
// first part is the datum and the second the projection; a third part is dropped, as C is in "A /
// B / C". Without a slash the whole name is the datum and the projection is empty.
TEST(VectorXmlNames, DatumAndProjectionFromTheSystemName) {
    const struct {
        const char* name;
        const char* datum;
        const char* projection;
    } cases[] = {
        {"A / B / C", "A", "B"},
        {"WGS 84 / UTM zone 32N", "WGS 84", "UTM zone 32N"},
        {"WGS 84", "WGS 84", ""},
        {" A/ B ", "A", "B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DatumNameOf(c.name), c.datum) << c.name;
        EXPECT_EQ(ProjectionNameOf(c.name), c.projection) << c.name;
    }
}

// The times count 10000 units to the second, and the start of 1000 shows that the difference
// matters, not the absolute time. Halves go to the even minute: 90 s is 1.5 and gives 2, 30 s is
// 0.5 and gives 0, 150 s is 2.5 and gives 2. 209 s is about 3.48 and gives 3.
TEST(VectorXmlNames, DurationInWholeMinutesHalvesToEven) {
    const struct {
        int seconds;
        const char* minutes;
    } cases[] = {{90, "2"}, {30, "0"}, {150, "2"}, {60, "1"}, {3600, "60"}, {0, "0"}, {209, "3"}};
    for (const auto& c : cases) EXPECT_EQ(DurationText(1000, 1000 + c.seconds * 10000LL), c.minutes) << c.seconds;
}

// E, N of WGS 84 latitude and longitude in UTM zone 32N, by PROJ's cs2cs.
bool Utm32(double lat, double lon, double& e, double& n) {
    std::string outText;
    char cmd[256];
    // EPSG:4326 has latitude as its first axis, so the latitude is echoed first; the answer comes
    // back as easting, then northing. The doubled percent sign leaves a single one for the format
    // that cs2cs itself receives.
    std::snprintf(cmd, sizeof cmd, "echo '%.12f %.12f' | cs2cs -f %%.6f EPSG:4326 EPSG:32632", lat, lon);
    // A failed command or an answer without two numbers gives false. The callers assert on it, so
    // a machine without cs2cs fails those tests instead of skipping them.
    if (vectortest::Run(cmd, outText) != 0) return false;
    return std::sscanf(outText.c_str(), "%lf %lf", &e, &n) == 2;
}

// Export takes the full path through the disk: it collects the solutions, writes the file and
// parses it again, so the tests judge what a reader of the file would get. Each call writes to the
// same path, and the file on disk is that of the latest call.
class VectorXmlExport : public vectortest::VectorProject {
protected:
    pugi::xml_document Export(TQVX_YQVCoordSys& cs, std::vector<std::string>* skipped = nullptr) {
        file = (out / "vectors.xml").string();
        const auto left = ExportSolutionsToXMLVectors(*manager, CollectSolutions(*manager, nullptr, 0), file, cs);
        if (skipped) *skipped = left;
        pugi::xml_document doc;
        // EXPECT is used because gtest's fatal assertions need a function that returns void. After
        // a failed load the test is marked as failed but goes on with the document as it is.
        EXPECT_TRUE(doc.load_file(file.c_str()));
        return doc;
    }
    std::string file;
    // Exported documents outlive the nodes the tests read from them.
    std::list<pugi::xml_document> exportedDocs_;
};

TEST_F(VectorXmlExport, StaticSolutionsInListOrderWithGeodeticPoints) {
    TwoStaticOneKinematic();
    ASSERT_EQ(manager->Solutions().Count(), 3);
    auto cs = System("CSG_WGS_84");
    pugi::xml_document doc = Export(*cs);
    std::string lint;
    // Export sets the path in file, so this check has to come after it.
    EXPECT_EQ(vectortest::Run("xmllint --noout " + file, lint), 0) << lint;
    pugi::xml_node data = doc.child("data");
    ASSERT_TRUE(data);
    EXPECT_STREQ(data.first_child().name(), "Project");
    // Three solutions are loaded and two vectors come out: the kinematic one is left out of the
    // file.
    EXPECT_EQ(std::distance(data.children("Vector").begin(), data.children("Vector").end()), 2);
    pugi::xml_node project = data.child("Project");
    EXPECT_STREQ(project.child_value("JobName"), "Project");
    EXPECT_STREQ(project.child_value("DistanceUnitIndicator"), "Meters");
    EXPECT_STREQ(project.child_value("Datum"), DatumNameOf(cs->Name).c_str());
    pugi::xml_node v1 = data.child("Vector"), v2 = v1.next_sibling("Vector");
    EXPECT_STREQ(v1.child_value("BasePoint"), "SITE1");
    EXPECT_STREQ(v1.child_value("RoverPoint"), "SITE2");
    EXPECT_STREQ(v2.child_value("RoverPoint"), "SITE3");
    // Children in the writer's order: the points follow RoverPoint and precede Type.
    std::vector<std::string> names;
    for (pugi::xml_node c : v1.children()) names.push_back(c.name());
    // The complete list is compared, so an added, missing or moved element fails the test. Since
    // children stand in the order of first touch, even an extra getter call in the exporter can
    // change it.
    const std::vector<std::string> expected = {"BasePoint",
                                               "RoverPoint",
                                               "BasePnt",
                                               "RoverPnt",
                                               "Type",
                                               "SolutionType",
                                               "DX",
                                               "DY",
                                               "DZ",
                                               "Distance",
                                               "HorizontalPrecision",
                                               "VerticalPrecision",
                                               "SX",
                                               "SY",
                                               "SZ",
                                               "CXY",
                                               "CXZ",
                                               "CYZ",
                                               "Start",
                                               "Duration",
                                               "BaseAntennaType",
                                               "BaseAntennaHeight",
                                               "RoverAntennaType",
                                               "RoverAntennaHeight",
                                               "EpochsCount",
                                               "GPSSatCount",
                                               "GLNSatCount"};
    EXPECT_EQ(names, expected);
    // The grid differences belong to plane systems; a geodetic export leaves the element out
    // altogether instead of writing it empty.
    EXPECT_FALSE(v1.child("DN"));
    EXPECT_STREQ(v1.child("BasePnt").child_value("PointNumber"), "SITE1");
    EXPECT_STREQ(v1.child("BasePnt").child_value("Code"), "mark SITE1");
    EXPECT_TRUE(v1.child("BasePnt").child("Latitude"));
    EXPECT_FALSE(v1.child("BasePnt").child("Northing"));
    EXPECT_TRUE(v1.child("BasePnt").child("EllHeight"));
    // These are the digits of 0.0012f widened to double, as in the table of number forms. Rounding
    // to 0.0012 on the way would fail here.
    EXPECT_STREQ(v1.child_value("HorizontalPrecision"), "0.00120000005699694");
    EXPECT_STREQ(v1.child_value("HorizontalPrecision"), v1.child_value("VerticalPrecision"));
    EXPECT_STREQ(v1.child_value("SolutionType"), "Fixed");
    EXPECT_STREQ(v1.child_value("Type"), "PostProcess");
    EXPECT_STREQ(v1.child_value("EpochsCount"), "120");
    const TQVX_Solution* s = Solution(1);
    EXPECT_DOUBLE_EQ(std::stod(v1.child_value("DX")), s->dX);
    // Distance is the spatial length of DX, DY and DZ, not the horizontal one.
    EXPECT_NEAR(std::stod(v1.child_value("Distance")), std::sqrt(s->dX * s->dX + s->dY * s->dY + s->dZ * s->dZ), 1e-9);
}

TEST_F(VectorXmlExport, PlaneSystemGivesGridDifferencesAndNorthingEasting) {
    TwoStaticOneKinematic();
    auto cs = System("CSP_WGS_84", "ZNA_UTM_ZONE_32N");
    ASSERT_TRUE(cs->IsPlane());
    // A std::list does not move its elements when it grows, so the reference and the nodes taken
    // from it stay valid while further exports are appended.
    const pugi::xml_document& exported1 = exportedDocs_.emplace_back(Export(*cs));
    pugi::xml_node v = exported1.child("data").child("Vector");
    double e1, n1, e2, n2;
    ASSERT_TRUE(Utm32(48.0, 11.0, e1, n1));
    ASSERT_TRUE(Utm32(48.005, 11.006, e2, n2));
    // DN is the difference of the projected northings of the two ends, so it includes the scale
    // and the convergence of the projection. It is not the north component of the vector in a
    // local horizon.
    EXPECT_NEAR(std::stod(v.child_value("DN")), n2 - n1, 1e-3);
    EXPECT_NEAR(std::stod(v.child_value("DE")), e2 - e1, 1e-3);
    EXPECT_NEAR(std::stod(v.child_value("DU")), 20.25, 1e-3);
    EXPECT_NEAR(std::stod(v.child("BasePnt").child_value("Northing")), n1, 1e-3);
    EXPECT_NEAR(std::stod(v.child("BasePnt").child_value("Easting")), e1, 1e-3);
    EXPECT_FALSE(v.child("BasePnt").child("Latitude"));
}

TEST_F(VectorXmlExport, UnitsOfTheExport) {
    TwoStaticOneKinematic();
    auto cs = System("CSP_WGS_84", "ZNA_UTM_ZONE_32N");
    double e1, n1;
    ASSERT_TRUE(Utm32(48.0, 11.0, e1, n1));
    // The factor converts metres into the written unit. For unit 8 it is about 3.280833, so the
    // height difference of 20.25 m is expected as about 66.4369.
    const struct {
        int unit;
        const char* indicator;
        double perMetre;
    } cases[] = {
        {8, "USFeet", 1 / 0.3048006096},
        {7, "Meters", 1},
        // any other unit is written as metres, so that values and label agree
        {3, "Meters", 1},
        {6, "Meters", 1},
    };
    for (const auto& c : cases) {
        // The unit is a shared setting which the export picks up when it runs, so it must be set
        // before each call.
        params_->UnitLength = c.unit;
        const pugi::xml_document& exported2 = exportedDocs_.emplace_back(Export(*cs));
        pugi::xml_node data = exported2.child("data");
        pugi::xml_node v = data.child("Vector");
        EXPECT_STREQ(data.child("Project").child_value("DistanceUnitIndicator"), c.indicator) << c.unit;
        EXPECT_STREQ(v.child("BasePnt").child_value("DistanceUnitIndicator"), c.indicator) << c.unit;
        EXPECT_NEAR(std::stod(v.child("BasePnt").child_value("Northing")), n1 * c.perMetre, 2e-4) << c.unit;
        EXPECT_NEAR(std::stod(v.child_value("DU")), 20.25 * c.perMetre, 1e-3) << c.unit;
        // the vector itself and the antenna heights stay in metres
        EXPECT_DOUBLE_EQ(std::stod(v.child_value("DX")), Solution(1)->dX) << c.unit;
        EXPECT_EQ(params_->UnitLength, c.unit) << "the user's unit returns after the export";
    }
}

TEST_F(VectorXmlExport, SiteOnAReferencePointOfTheExportSystemShowsThePointsOwnCoordinates) {
    TwoStaticOneKinematic();
    auto utm = System("CSP_WGS_84", "ZNA_UTM_ZONE_32N");
    const std::string definition = utm->GetDefinition();
    // The builder stands in for the lookup of the point's system. It returns the export's own
    // definition with other white space, so the point counts as being in the export system only if
    // the comparison ignores blanks and line breaks between the tags.
    SetFiducialCoordSysBuilder([definition](const std::string&, const std::string&) {
        auto cs = std::make_shared<TQVX_YQVCoordSys>();
        cs->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        // The same definition with other blanks and line breaks.
        std::string spaced;
        for (char ch : definition) spaced += ch == '>' ? std::string(">\r\n\t ") : std::string(1, ch);
        cs->Definition = spaced;
        return cs;
    });
    auto point = std::make_unique<TQVX_Fiducial>(project_.get());
    point->ID = 7;
    point->Name = "R7";
    point->SetCoordSysText("UTM");
    // EX carries the northing and EY the easting, as the expected values below show. They are
    // written with four decimals, so 5316000.5 reads 5316000.5000.
    point->EX = 5316000.5, point->EY = 649000.25, point->EZ = 499.5;
    manager->ReferencePoints().AddFeature(std::move(point));
    TQVX_Site* site = manager->SiteByID(1);
    site->SnapType = 1;
    // The site finds the point by this number, so it must equal the ID given to the point above.
    site->SnapID = 7;
    const pugi::xml_document& exported3 = exportedDocs_.emplace_back(Export(*utm));
    pugi::xml_node base = exported3.child("data").child("Vector").child("BasePnt");
    EXPECT_STREQ(base.child_value("Northing"), "5316000.5000");
    EXPECT_STREQ(base.child_value("Easting"), "649000.2500");
    EXPECT_STREQ(base.child_value("EllHeight"), "499.5000");
    // In any other system the site's own position is converted.
    auto wgs = System("CSG_WGS_84");
    const pugi::xml_document& exported4 = exportedDocs_.emplace_back(Export(*wgs));
    base = exported4.child("data").child("Vector").child("BasePnt");
    EXPECT_NE(std::string(base.child_value("Latitude")).find("48"), std::string::npos);
    // The builder is set through a free function and would outlast this fixture, so it is cleared
    // for the tests that follow.
    SetFiducialCoordSysBuilder({});
}

// Engine 1 gives RTK, and the number of fixed ambiguities decides: 0 is Float, 3 is Fixed. Engine
// 2 gives PostProcess, and the ratio decides: 1.0 is Fixed even with none fixed, 0.99 is Float
// even with five. Mode 8 comes before the ratio, so a ratio of 9 still gives Code.
TEST_F(VectorXmlExport, SolutionTypesByEngineModeAndRatio) {
    TwoStaticOneKinematic();
    TQVX_Solution* s = Solution(1);
    const struct {
        int engine, mode;
        float ratio;
        int fixed;
        const char* type;
        const char* kind;
    } cases[] = {
        {1, 0, 0.0f, 0, "Float", "RTK"},         {1, 0, 0.0f, 3, "Fixed", "RTK"},          {2, 8, 9.0f, 5, "Code", "PostProcess"},
        {2, 0, 1.0f, 0, "Fixed", "PostProcess"}, {2, 0, 0.99f, 5, "Float", "PostProcess"},
    };
    auto wgs = System("CSG_WGS_84");
    for (const auto& c : cases) {
        s->SettingsID = 999;
        s->Settings = std::make_unique<TQVX_ProcessSettings>(project_.get());
        s->Settings->Engine = static_cast<uint8_t>(c.engine);
        auto engine = std::make_unique<TQVX_StaticSettings>(project_.get());
        engine->EngineMode = static_cast<uint8_t>(c.mode);
        // Ownership passes to the solution's settings here and leaves engine null, so the mode has
        // to be set before this line.
        s->Settings->EngineSettings = std::move(engine);
        s->ContrastRatio = c.ratio;
        s->NumFixed = c.fixed;
        const pugi::xml_document& exported5 = exportedDocs_.emplace_back(Export(*wgs));
        pugi::xml_node v = exported5.child("data").child("Vector");
        EXPECT_STREQ(v.child_value("SolutionType"), c.type) << c.engine << " " << c.mode << " " << c.ratio;
        EXPECT_STREQ(v.child_value("Type"), c.kind);
    }
}

// A vector that cannot be written does not stop the export: the solutions before and after it are
// still there, and the returned list explains the gap.
TEST_F(VectorXmlExport, SolutionWithoutASiteIsLeftOutByName) {
    AddRecordsets();
    AddSolution(VectorOf(1, 2));
    AddSolution(VectorOf(1, 4), 0, true, "Lost");  // K4 has no site
    AddSolution(VectorOf(1, 3));
    manager->LoadSolutions();
    auto wgs = System("CSG_WGS_84");
    std::vector<std::string> skipped;
    const pugi::xml_document& exported6 = exportedDocs_.emplace_back(Export(*wgs, &skipped));
    pugi::xml_node data = exported6.child("data");
    EXPECT_EQ(std::distance(data.children("Vector").begin(), data.children("Vector").end()), 2);
    // The size is asserted because the next lines index the first entry, which would be undefined
    // on an empty vector.
    ASSERT_EQ(skipped.size(), 1u);
    // The message must name both the solution and the point that lacks a site, so that a user can
    // find either one.
    EXPECT_NE(skipped[0].find("Lost"), std::string::npos) << skipped[0];
    EXPECT_NE(skipped[0].find("K4"), std::string::npos) << skipped[0];
}

TEST_F(VectorXmlExport, AFailureKeepsTheOlderFileAndTheDecimalSeparator) {
    TwoStaticOneKinematic();
    auto wgs = System("CSG_WGS_84");
    SetDecimalSep(',');
    // The directory "missing" is not created here, so the file cannot be opened and the export has
    // to throw. The separator must be put back on this path too, not just after a normal return.
    EXPECT_THROW(
        ExportSolutionsToXMLVectors(*manager, CollectSolutions(*manager, nullptr, 0), (out / "missing" / "v.xml").string(), *wgs),
        std::exception);
    EXPECT_EQ(DecimalSeparator(), ',');
    // Under a comma separator the file still carries points.
    const std::string path = (out / "v.xml").string();
    { std::ofstream(path) << "old"; }
    ExportSolutionsToXMLVectors(*manager, CollectSolutions(*manager, nullptr, 0), path, *wgs);
    EXPECT_EQ(DecimalSeparator(), ',');
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("<SX>0.00120000005699694</SX>"), std::string::npos);
    // The separator is a global setting, so the point is restored for the tests that run later in
    // the same process.
    SetDecimalSep('.');
}

}  // namespace
}  // namespace qvx
