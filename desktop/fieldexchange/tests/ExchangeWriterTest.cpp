// The .yqv of imported field points: xmllint, the start of the document, the
// attribute order the field software needs, colours, Long360, precision,
// escaped texts, one reference-point placemark for two points, the covariance
// by name; the coordinate kinds and the report block of a point's base.
#include "fieldexchange/ExchangeWriter.h"
#include "fieldexchange/FieldImport.h"
#include "fieldexchange/FieldKmlServices.h"
#include "fieldexchange/FieldModelHost.h"
#include "maps/FieldObjects.h"
#include "KMLReader.h"

#include "CoordSysTestSupport.h"
#include "FieldExchangeTestSupport.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include "mztest/Shell.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <utility>

namespace qvx {
namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) { return mztest::Shell(command + " 2>&1"); }

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* kHeader =
    "ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsType\tTime\tSolutionType\tR1\tR2\tR3\tCoordSysID\tErrorType\tCxx\tCxy\t"
    "Cxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\tCtt\tAntennaID\tAntennaHeight\tAntennaHeightMeasType\tGPS\tGLO\tHDOP\tVDOP\tTDOP\t"
    "Epochs\tHRMS\tVRMS\tPDOP\n";

std::string Row(const std::string& id, const std::string& name, const std::string& comment, const std::string& type,
                const std::string& lat, const std::string& lon, const std::string& h, const std::string& cov) {
    return id + "\t" + name + "\t" + comment + "\t00\tSurvey\t" + type + "\t2024-03-05 10:00:00\t4\t" + lat + "\t" + lon + "\t" +
           h + "\t\t1\t" + cov + "\tTRM57971.00\t1.5\t1\t8\t6\t0.8\t1.2\t0.9\t300\t0.01\t0.02\t1.5\n";
}

class ExchangeWriter : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        properties_ = std::make_unique<TQVX_ProjectProperties>(project_.get(), param_.get());
        properties_->ProjectFolder = dir_.string() + "/";
        manager_ = std::make_unique<TQVX_ProcessManager>(project_.get(), param_.get(), properties_.get(), nullptr);
        test::InstallProjectCoordSysHooks(*manager_);
        // The style of the field points: red 255, green 128, blue 0 as its line colour.
        auto style = std::make_unique<TXNV_LayerProps>();
        style->StyleID = 0;
        style->LineColor = 0x0080FF;
        manager_->LayerPropsCache.push_back(std::move(style));
    }
    void TearDown() override {
        manager_.reset();
        properties_.reset();
        test::CoordSysFixture::TearDown();
    }
    // Two RTK points on one base, a point at longitude -0.5 with markup in its texts.
    void ImportFixture() {
        const fs::path job = dir_ / "job";
        fs::create_directories(job);
        const std::string cov = "0.0001\t0.00002\t0.00003\t0.5\t0.0004\t0.00005\t0.6\t0.0009\t0.7\t0.8";
        const std::string zero = "0\t0\t0\t0\t0\t0\t0\t0\t0\t0";
        std::ofstream(job / "MapData.txt")
            << kHeader << Row("00000000-0000-4000-8000-000000000001", "P1", "", "02", "55.7558", "37.6173", "152.3", cov)
            << Row("", "", "", "03", "55.75", "37.61", "140", zero)
            << Row("00000000-0000-4000-8000-000000000002", "P2", "", "02", "55.7559", "37.6174", "152.3", cov)
            << Row("", "", "", "03", "55.75", "37.61", "140", zero)
            << Row("00000000-0000-4000-8000-000000000003", "a<b&\"c", "</TD><b>", "01", "55.7558", "-0.5", "10", zero);
        std::ofstream(job / "TextData.txt")
            << "Object ID\tParam Name\tParam Value\n00000000-0000-4000-8000-000000000003\tK<1>\tv&1\n";
        ASSERT_TRUE(ImportFieldProject(*manager_, job.string(), "Map 1"));
    }
    // testdata/fieldexchange/points.yqv through the exchange-document import.
    void ImportDeviceDocument() {
        TFieldKmlServices services(*manager_);
        TKmlContext context;
        context.Project = project_.get();
        context.Parameters = param_.get();
        context.Services = &services;
        TKmlFile kml({std::string(MZ_TESTDATA_DIR) + "/fieldexchange/points.yqv"}, context);
        kml.Parse();
    }
    std::vector<int32_t> AllPoints() {
        std::vector<int32_t> ids;
        for (auto rs = project_->OpenRecordset("SELECT PointID FROM AldoraPoint ORDER BY PointID"); !rs->Eof(); rs->MoveNext())
            ids.push_back(rs->GetInteger("PointID"));
        return ids;
    }
    TYQVWriterContext Context(bool long360) {
        TYQVWriterContext c;
        c.Manager = manager_.get();
        c.Project = project_.get();
        c.Parameters = param_.get();
        c.ProjectFolder = dir_.string() + "/";
        c.Long360 = long360;
        return c;
    }
    std::string XPath(const std::string& file, const std::string& expr) {
        return Shell("xmllint --xpath '" + expr + "' '" + file + "'");
    }

    std::unique_ptr<TQVX_ProjectProperties> properties_;
    std::unique_ptr<TQVX_ProcessManager> manager_;
};

TEST_F(ExchangeWriter, FieldPointsAsAYqvFileTheDevicesRead) {
    ImportFixture();
    const std::string file = (dir_ / "export.yqv").string();
    ExportFieldPointsYQV(Context(true), AllPoints(), file);
    EXPECT_EQ(Shell("xmllint --noout '" + file + "'"), "");
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Document version=\"1.2\" id=\"YQV\">", 0), 0u)
        << text.substr(0, 200);
    // type first in every Folder and in the placemarks of points, lines and polygons; guid first in CoordSys.
    const std::regex firstAttribute("<(Folder|CoordSys)( [a-zA-Z_]+)?"), placemark("<Placemark ([a-zA-Z_]+)=\"([^\"]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), firstAttribute), end; it != end; ++it) {
        const std::string m = it->str();
        if (m.rfind("<Folder", 0) == 0)
            EXPECT_EQ(m, "<Folder type") << m;
        else if (m != "<CoordSys")
            EXPECT_EQ(m, "<CoordSys guid") << m;
    }
    for (std::sregex_iterator it(text.begin(), text.end(), placemark), end; it != end; ++it)
        if ((*it)[1] == "type")
            EXPECT_TRUE((*it)[2] == "Point" || (*it)[2] == "Polyline" || (*it)[2] == "Polygon");
        else
            EXPECT_EQ((*it)[1], "guid");  // the reference points start with guid
    EXPECT_EQ(XPath(file, "string(//Style[@id=\"l0\"]/LineStyle/color)"), "FF0080FF\n");
    // Longitude -0.5 under Long360, in coordinates and Y; the latitude in full.
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][3]/Point/coordinates)").rfind("359.5,55.7558,", 0), 0u);
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][3]//Coordinate[@Type=\"Survey\"]/@Y)"), "359.5\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][3]//Coordinate[@Type=\"Survey\"]/@X)"), "55.7558\n");
    // Texts come back as text.
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][3]/name)"), "a<b&\"c\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][3]/Params/Comment)"), "</TD><b>\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][3]/Params/Attributes/Attribute/name)"), "K<1>\n");
    // The description is HTML whose values are escaped: no tag of the comment survives as a tag.
    const std::string description = XPath(file, "string(//Placemark[@type=\"Point\"][3]/description)");
    EXPECT_NE(description.find("&lt;/TD&gt;&lt;b&gt;"), std::string::npos) << description;
    EXPECT_NE(description.find("K&lt;1&gt;"), std::string::npos) << description;
    // Two points on one reference point: one placemark, both snap_guid name it.
    EXPECT_EQ(XPath(file, "count(//Folder[@type=\"ReferencePoints\"]/Placemark)"), "1\n");
    const std::string guid = XPath(file, "string(//Folder[@type=\"ReferencePoints\"]/Placemark/@guid)");
    EXPECT_EQ(guid.size(), 39u);
    EXPECT_EQ(XPath(file, "count(//Coordinates[@snap_guid=\"" + guid.substr(0, 38) + "\"])"), "2\n");
    // The base first, then the survey coordinate as base plus vector; the covariance by name.
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][1]//Coordinate[1]/@Type)"), "BaseStation\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][1]//Coordinate[2]/@X)"), "55.7558\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][1]//CovMatrix/@yy)"), "0.00039999998989515\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][1]//CovMatrix/@xt)"), "0.5\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][1]//CovMatrix/@tt)"), "0.800000011920929\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Point\"][1]//Antenna/@HeightType)"), "VARP\n");
}

// A polyline and a polygon of the map: vertex rows as a coordinate table,
// polygon vertices under outerBoundaryIs/LinearRing.
TEST_F(ExchangeWriter, LinesAndPolygonsCarryTheirVerticesAsATable) {
    ImportFixture();
    dao::Variant object;
    project_->QueryValue("SELECT Min(ObjectID) FROM AldoraObject", {}, 0, object);
    double v[3][3];
    const double ll[3][2] = {{55.70, 37.60}, {55.71, 37.61}, {55.72, 37.60}};
    for (int i = 0; i < 3; ++i) BLHToXYZ(ll[i][0], ll[i][1], 100, nullptr, v[i][0], v[i][1], v[i][2]);
    for (int kind = 1; kind <= 2; ++kind) {
        const std::string id = std::to_string(100 + kind);
        project_->Execute("INSERT INTO AldoraPoint (PointID, PointName, PointType, _GUID, ActiveC, State) VALUES (" + id +
                          ", 'Shape" + id + "', " + std::to_string(kind) + ", '{00000000-0000-4000-8000-00000000010" +
                          std::to_string(kind) + "}', 4, 4)");
        project_->Execute("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (" + std::to_string(object.AsInt32()) +
                          ", " + id + ", 0)");
        for (int i = 0; i < 3; ++i)
            project_->ExecuteBound("INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z, CTime) VALUES (?, ?, ?, ?, ?, 0)",
                                   {100 + kind, i, v[i][0], v[i][1], v[i][2]});
    }
    const std::string file = (dir_ / "shapes.yqv").string();
    ExportFieldPointsYQV(Context(false), AllPoints(), file);
    EXPECT_EQ(Shell("xmllint --noout '" + file + "'"), "");
    // testdata/fieldexchange/points.yqv, read by the device links' tests, is this file
    // (rewritten by running this test with MZ_WRITE_GOLDEN=1).
    if (getenv("MZ_WRITE_GOLDEN"))
        fs::copy_file(file, fs::path(MZ_TESTDATA_DIR) / "fieldexchange" / "points.yqv", fs::copy_options::overwrite_existing);
    EXPECT_EQ(XPath(file, "count(//Placemark[@type=\"Polyline\"]/LineString/coordinates)"), "1\n");
    EXPECT_EQ(XPath(file, "count(//Placemark[@type=\"Polygon\"]/Polygon/outerBoundaryIs/LinearRing/coordinates)"), "1\n");
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Polygon\"]/Polygon/tessellate)"), "1\n");
    const std::string ring = XPath(file, "string(//Placemark[@type=\"Polygon\"]//coordinates)");
    EXPECT_EQ(std::count(ring.begin(), ring.end(), ' '), 3) << ring;
    EXPECT_EQ(ring.rfind("37.6,55.7,100", 0), 0u) << ring;
    // A table and no Coordinate elements; the vertex number in field 1, "Survey" in field 2, time 0 in field 6.
    EXPECT_EQ(XPath(file, "count(//Placemark[@type=\"Polyline\"]//Coordinate)"), "0\n");
    const std::string table = XPath(file, "string(//Placemark[@type=\"Polyline\"]//CoordinateTable)");
    EXPECT_EQ(table.rfind("0,Survey,55.7,37.6,100,0,,RTK-Fix,", 0), 0u) << table;
    // (an XML reader turns the CR LF after each row into LF)
    EXPECT_NE(table.find(";\n1,Survey,55.71,37.61,100,0,"), std::string::npos) << table;
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Polyline\"]/styleUrl)"), "l0\n");
    // The field-software link's reader of the document takes the same points, the line and the ring
    // (its points: the three placemarks and the vertices of both shapes).
    std::vector<fieldlink::TKMLPoint> points;
    std::vector<fieldlink::TKMLObject> objects;
    std::vector<fieldlink::TKMLCoordSys> systems;
    fieldlink::CKMLReader reader(points, objects, systems);
    reader.ReadBytes(ReadAll(file));
    EXPECT_EQ(points.size(), 3u + 3u + 3u);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].kind, 5);
    EXPECT_EQ(objects[1].kind, 6);
    EXPECT_EQ(objects[1].pointIndexes.size(), 3u);
    EXPECT_EQ(points[2].name, u"a<b&\"c");
    EXPECT_NEAR(points[2].lon, -0.5, 1e-12);
    EXPECT_EQ(XPath(file, "string(//Placemark[@type=\"Polygon\"]/styleUrl)"), "g0\n");
}

// The document read back by the exchange import: the same points, the
// covariance terms in their columns, no second reference point.
TEST_F(ExchangeWriter, TheDocumentReadsBackIntoTheFieldTables) {
    ImportFixture();
    const std::string file = (dir_ / "back.yqv").string();
    ExportFieldPointsYQV(Context(false), AllPoints(), file);
    const auto count = [&](const char* table) {
        dao::Variant v;
        project_->QueryValue(std::string("SELECT Count(*) FROM ") + table, {}, 0, v);
        return v.AsInt32();
    };
    const int references = count("ReferencePoint");
    for (const char* t : {"AldoraError", "AldoraCoord", "AldoraComp", "AldoraPoint", "AldoraObject", "AldoraBaseCoord"})
        project_->Execute(std::string("DELETE FROM ") + t);
    TFieldKmlServices services(*manager_);
    TKmlContext context;
    context.Project = project_.get();
    context.Parameters = param_.get();
    context.Services = &services;
    TKmlFile kml({file}, context);
    kml.Parse();
    // The three points come back (the reference point's placemark is read as well).
    dao::Variant points;
    project_->QueryValue("SELECT Count(*) FROM AldoraPoint WHERE PointName IN ('P1', 'P2', 'a<b&\"c')", {}, 0, points);
    EXPECT_EQ(points.AsInt32(), 3);
    EXPECT_EQ(count("ReferencePoint"), references);
    auto e = project_->OpenRecordset(
        "SELECT E.* FROM AldoraError E JOIN AldoraCoord C ON C.CoordID = E.CoordID JOIN AldoraPoint P ON P.PointID = C.PointID "
        "WHERE P.PointName = 'P1'");
    ASSERT_FALSE(e->Eof());
    EXPECT_NEAR(e->GetDouble("E4"), 0.0004, 1e-9);  // yy
    EXPECT_NEAR(e->GetDouble("E6"), 0.0009, 1e-9);  // zz
    EXPECT_NEAR(e->GetDouble("eXT"), 0.5, 1e-7);
    EXPECT_NEAR(e->GetDouble("eTT"), 0.8, 1e-7);
}

// The field-object model's export of its elements through the program's host.
TEST_F(ExchangeWriter, TheFieldObjectModelWritesItsElementsThroughTheHost) {
    ImportFixture();
    TFieldExchangeHost host(*manager_);
    TQMV_YQV model(project_.get(), &host);
    model.Load();
    const std::string file = (dir_ / "model.yqv").string();
    ASSERT_TRUE(model.ExportYQVFile(file, nullptr));
    EXPECT_EQ(Shell("xmllint --noout '" + file + "'"), "");
    EXPECT_EQ(XPath(file, "count(//Placemark[@type=\"Point\"])"), "3\n");
    EXPECT_EQ(XPath(file, "string(//Folder[@type=\"Project\"]/name)"), "Map 1\n");
    // Without the program's writer the model has no .yqv.
    TQMV_YQV bare(project_.get());
    bare.Load();
    EXPECT_FALSE(bare.ExportYQVFile((dir_ / "none.yqv").string(), nullptr));
}

TEST_F(ExchangeWriter, ExportWithoutFieldPointsHasNoStylesNoReferenceFolderAndNoClassifier) {
    const std::string file = (dir_ / "empty.yqv").string();
    ExportFieldPointsYQV(Context(false), {}, file);
    EXPECT_EQ(Shell("xmllint --noout '" + file + "'"), "");
    EXPECT_EQ(XPath(file, "count(//Style)"), "0\n");
    EXPECT_EQ(XPath(file, "count(//Folder)"), "0\n");
    EXPECT_EQ(XPath(file, "count(//Classifier)"), "0\n");
}

TEST_F(ExchangeWriter, ADatumThatIsNoXmlEndsTheExportWithoutAFile) {
    ImportFixture();
    manager_->LoadCoordSystems();
    ASSERT_FALSE(manager_->FieldCoordSystems.empty());
    manager_->FieldCoordSystems.front()->Definition = "<TRANSFORM_LIST><broken></TRANSFORM_LIST>";
    const fs::path file = dir_ / "bad.yqv";
    EXPECT_THROW(ExportFieldPointsYQV(Context(false), AllPoints(), file.string()), ExceptionQVX);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ExchangeWriter, TextTables) {
    EXPECT_EQ(SolutionTypeText(4), "RTK-Fix");
    EXPECT_EQ(SolutionTypeText(7), "Unknown");
    EXPECT_EQ(ActiveCoordText(7), "ReferenceSurvey");
    EXPECT_EQ(CoordTypeText(6), "BaseUser");
    EXPECT_EQ(CoordTypeText(3), "Design");
    EXPECT_EQ(ParamsToHtmlTable("A\t1\r\nB"),
              "<TABLE cellPadding=4 cellSpacing=2><TR><TD>A</TD><TD>B</TD></TR><TR><TD>1</TD><TD></TD></TR></TABLE>");
    EXPECT_EQ(ParamsToHtmlTable(""), "");
}

// Kinds 4 to 10 as sums of their rows.
TEST_F(ExchangeWriter, PointCoordinatesByKind) {
    project_->Execute("INSERT INTO AldoraBaseCoord (BCoordID, X, Y, Z) VALUES (7, 100, 200, 300)");
    project_->Execute("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (5, 'S', 1000, 2000, 3000)");
    project_->Execute("INSERT INTO ReferencePoint (PointID, Name, X, Y, Z) VALUES (9, 'R', 10000, 20000, 30000)");
    project_->Execute("INSERT INTO AldoraPoint (PointID, SiteBaseID) VALUES (1, 7)");
    project_->Execute("INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z) VALUES (1, 4, 1, 2, 3)");
    project_->Execute("INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z) VALUES (1, 8, 4, 5, 6)");
    struct Case {
        int kind;
        int32_t related;
        bool withBase;
        double x, y, z;
    } cases[] = {
        {4, 0, false, 1, 2, 3},
        {4, 0, true, 101, 202, 303},
        {5, 5, false, 1001, 2002, 3003},
        {6, 7, false, 101, 202, 303},
        {7, 9, false, 10001, 20002, 30003},
        {8, 0, false, 4, 5, 6},
        {9, 9, false, 10000, 20000, 30000},
        {10, 5, false, 1000, 2000, 3000},
    };
    for (const Case& c : cases) {
        const RAldoraKQVCoordFull r = ReadPointCoord(*project_, 1, c.related, c.withBase, c.kind, true);
        EXPECT_DOUBLE_EQ(r.X, c.x) << c.kind;
        EXPECT_DOUBLE_EQ(r.Y, c.y) << c.kind;
        EXPECT_DOUBLE_EQ(r.Z, c.z) << c.kind;
    }
    EXPECT_EQ(ReadPointCoord(*project_, 1, 9, false, 9, false).CoordID, 9);
    // With the base: its id, name, position and the stored vector.
    const RAldoraKQVCoordandBaseFull six = ReadPointCoordWithBase(*project_, 1, 7, true, 6, false);
    EXPECT_EQ(six.BID, 7);
    EXPECT_EQ(six.BaseName, "YQVBase");
    EXPECT_DOUBLE_EQ(six.bsY, 200);
    EXPECT_DOUBLE_EQ(six.dZ, 3);
    EXPECT_EQ(ReadPointCoordWithBase(*project_, 1, 9, true, 7, false).BaseName, "R");
    EXPECT_EQ(ReadPointCoordWithBase(*project_, 1, 5, true, 5, false).BaseName, "S");
    // Every row: the kind-4 and kind-8 rows, each with the site added.
    const auto rows = ReadPointCoords(*project_, 1, 5, true, 5, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].X, 1001);
    EXPECT_DOUBLE_EQ(rows[1].Z, 3006);
    EXPECT_EQ(rows[1].ErrorID, 0);
    EXPECT_THROW(ReadPointCoord(*project_, 2, 0, false, 4, false), ExceptionQVX);
    EXPECT_THROW(ReadPointCoord(*project_, 1, 0, false, 3, false), ExceptionQVX);
}

// The exchange document of the device links imported into an empty project:
// the points measured on "YQV Base" are tied to the reference point that the
// import makes of its placemark, so their positions are base plus vector.
TEST_F(ExchangeWriter, ImportedPointsAreTiedToTheImportedReferencePoint) {
    ImportDeviceDocument();
    dao::Variant reference;
    project_->QueryValue("SELECT PointID FROM ReferencePoint WHERE Name = 'YQV Base'", {}, 0, reference);
    ASSERT_FALSE(reference.IsNull());
    const struct {
        const char* name;
        double lat, lon, h;
    } points[] = {{"P1", 55.7558, 37.6173, 152.3}, {"P2", 55.7559, 37.6174, 152.3}};
    for (const auto& p : points) {
        auto rs = project_->OpenRecordsetBound("SELECT PointID, ActiveC, SiteID FROM AldoraPoint WHERE PointName = ?", {p.name});
        ASSERT_FALSE(rs->Eof()) << p.name;
        EXPECT_EQ(rs->GetInteger("ActiveC"), 7) << p.name;
        EXPECT_EQ(rs->GetInteger("SiteID"), reference.AsInt32()) << p.name;
        const RAldoraKQVCoordandBaseFull c =
            ReadPointCoordWithBase(*project_, rs->GetInteger("PointID"), rs->GetInteger("SiteID"), true, 7, false);
        EXPECT_EQ(c.BaseName, "YQV Base");
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(c.X, c.Y, c.Z, nullptr, lat, lon, h);
        EXPECT_NEAR(lat, p.lat, 1e-9) << p.name;
        EXPECT_NEAR(lon, p.lon, 1e-9) << p.name;
        EXPECT_NEAR(h, p.h, 1e-4) << p.name;
    }
    // Every point of the two kinds is tied, the reference point's own placemark to itself.
    dao::Variant untied;
    project_->QueryValue("SELECT Count(*) FROM AldoraPoint WHERE ActiveC IN (7, 9) AND SiteID = 0", {}, 0, untied);
    EXPECT_EQ(untied.AsInt32(), 0);
}

// The reader of many points gives the records (and the errors) of the
// per-point readers, for every kind, with and without base and errors.
TEST_F(ExchangeWriter, TheReaderOfManyPointsGivesThePerPointRecords) {
    ImportDeviceDocument();
    dao::Variant reference;
    project_->QueryValue("SELECT PointID FROM ReferencePoint WHERE Name = 'YQV Base'", {}, 0, reference);
    const int32_t r = reference.AsInt32();
    // A site and a base coordinate under the reference point's id, so that every kind finds its row,
    // and a second error row of one coordinate.
    project_->ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (?, 'S', 1000, 2000, 3000)", {r});
    project_->ExecuteBound("INSERT OR IGNORE INTO AldoraBaseCoord (BCoordID, X, Y, Z) VALUES (?, 100, 200, 300)", {r});
    dao::Variant survey;
    project_->QueryValue("SELECT Min(CoordID) FROM AldoraCoord WHERE CoordType = 4", {}, 0, survey);
    ASSERT_FALSE(survey.IsNull());
    project_->ExecuteBound("INSERT INTO AldoraError (CoordID, EType, E1, HDop, AntID) VALUES (?, 2, 0.5, 3.5, 'SECOND')",
                           {survey});
    const std::vector<int32_t> ids = AllPoints();
    ASSERT_GE(ids.size(), 3u);
    const auto same = [](const RAldoraKQVCoordFull& a, const RAldoraKQVCoordFull& b) {
        return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.E == b.E && a.AntH == b.AntH && a.HDop == b.HDop && a.VDop == b.VDop &&
               a.TDop == b.TDop && a.PDop == b.PDop && a.HRMS == b.HRMS && a.VRMS == b.VRMS && a.CoordID == b.CoordID &&
               a.ErrorID == b.ErrorID && a.EType == b.EType && a.GPS == b.GPS && a.GLO == b.GLO && a.Epochs == b.Epochs &&
               a.AntID == b.AntID && a.AntS == b.AntS && a.CTime == b.CTime;
    };
    int compared = 0, withError = 0;
    std::vector<std::string> errors;
    // Made for every point (read in whole tables) and for one of them (read by a list of ids); and
    // filled from a caller's join that gives every point twice, its rows first against their order.
    const TFieldPointCoordReader all(*project_, ids), one(*project_, {ids[1]});
    TFieldPointCoordReader joined(*project_);
    for (const char* order : {" DESC", ""}) {
        auto rs = project_->OpenRecordset(
            "SELECT P.PointID, P.SiteID, P.SiteBaseID, " + TFieldPointCoordReader::RowColumns("C", "E") +
            " FROM (AldoraPoint AS P INNER JOIN AldoraCoord AS C ON C.PointID = P.PointID) LEFT JOIN AldoraError AS E ON "
            "E.CoordID = C.CoordID ORDER BY C.CoordID" +
            order + ", E.ErrorID" + order);
        const TFieldPointCoordReader::TRowColumns columns(*rs, true);
        for (; !rs->Eof(); rs->MoveNext()) {
            const TFieldPointCoordReader::TRowIDs at = joined.AddRow(*rs, columns);
            EXPECT_EQ(at.CoordID, rs->GetInteger("CID"));
            EXPECT_EQ(at.ErrorID.has_value(), !rs->IsNullByIndex(rs->FieldIndex("EID")));
        }
    }
    joined.ReadStations();
    for (const TFieldPointCoordReader* made : {&all, &one, &std::as_const(joined)}) {
        const TFieldPointCoordReader& reader = *made;
        for (int32_t id : ids) {
            dao::Variant site;
            project_->QueryValueBound("SELECT SiteID FROM AldoraPoint WHERE PointID = ?", {id}, 0, site);
            // The stored tie, and another one, which the reader leaves to the per-point reader.
            for (int32_t related : {site.IsNull() ? 0 : site.AsInt32(), r + 1000}) {
                for (int kind = 3; kind <= 11; ++kind) {
                    for (int flags = 0; flags < 4; ++flags) {
                        const bool withBase = flags & 1, withErrors = flags & 2;
                        const std::string what = "point " + std::to_string(id) + " related " + std::to_string(related) +
                                                 " kind " + std::to_string(kind) + " flags " + std::to_string(flags);
                        std::optional<RAldoraKQVCoordandBaseFull> one, many;
                        try {
                            one = ReadPointCoordWithBase(*project_, id, related, withBase, kind, withErrors);
                        } catch (const std::exception& e) {
                            errors.push_back(e.what());
                        }
                        try {
                            many = reader.ReadPointCoordWithBase(id, related, withBase, kind, withErrors);
                        } catch (const std::exception& e) {
                            errors.push_back(e.what());
                        }
                        ASSERT_EQ(one.has_value(), many.has_value()) << what;
                        if (!one) {
                            EXPECT_EQ(errors[errors.size() - 2], errors.back()) << what;
                        }
                        if (one) {
                            ++compared;
                            withError += one->ErrorID != 0;
                            EXPECT_TRUE(same(*one, *many)) << what;
                            EXPECT_EQ(one->BID, many->BID) << what;
                            EXPECT_EQ(one->BaseName, many->BaseName) << what;
                            EXPECT_TRUE(one->bsX == many->bsX && one->bsY == many->bsY && one->bsZ == many->bsZ) << what;
                            EXPECT_TRUE(one->dX == many->dX && one->dY == many->dY && one->dZ == many->dZ) << what;
                        }
                        std::optional<std::vector<RAldoraKQVCoordFull>> rowsOne, rowsMany;
                        try {
                            rowsOne = ReadPointCoords(*project_, id, related, withBase, kind, withErrors);
                        } catch (const std::exception& e) {
                            errors.push_back(e.what());
                        }
                        try {
                            rowsMany = reader.ReadPointCoords(id, related, withBase, kind, withErrors);
                        } catch (const std::exception& e) {
                            errors.push_back(e.what());
                        }
                        ASSERT_EQ(rowsOne.has_value(), rowsMany.has_value()) << what;
                        if (!rowsOne) {
                            EXPECT_EQ(errors[errors.size() - 2], errors.back()) << what;
                        }
                        if (!rowsOne) continue;
                        ASSERT_EQ(rowsOne->size(), rowsMany->size()) << what;
                        for (size_t i = 0; i < rowsOne->size(); ++i)
                            EXPECT_TRUE(same((*rowsOne)[i], (*rowsMany)[i])) << what << " row " << i;
                    }
                }
            }
        }
    }
    // The loop met coordinates of every kind that has rows, with error rows among them.
    EXPECT_GT(compared, 40);
    EXPECT_GT(withError, 0);
    // A point the reader was not made for is read one by one.
    dao::Variant p1;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, p1);
    EXPECT_TRUE(same(TFieldPointCoordReader(*project_, {}).ReadPointCoordWithBase(p1.AsInt32(), 0, false, 4, true),
                     ReadPointCoordWithBase(*project_, p1.AsInt32(), 0, false, 4, true)));
}

// The condition of a list of point ids: empty when they name every point,
// else the shorter of the IN list and the NOT IN list of the others.
TEST_F(ExchangeWriter, PointIdConditionNamesEveryPointByTheShorterList) {
    ImportDeviceDocument();
    const std::vector<int32_t> ids = AllPoints();
    ASSERT_GE(ids.size(), 4u);
    const int32_t first = ids.front(), last = ids.back();
    std::vector<int32_t> butFirst(ids.begin() + 1, ids.end()), withGap(ids), wider(ids);
    withGap.push_back(last + 2);             // every point, the run broken beyond the last
    wider.insert(wider.begin(), first - 1);  // a run past both ends
    wider.push_back(last + 1);
    const std::string c = "AldoraPoint.PointID";
    const struct {
        const char* what;
        std::vector<int32_t> ids;
        std::string expected;
    } cases[] = {
        {"every point", ids, ""},
        {"every point unsorted, twice",
         [&] {
             std::vector<int32_t> v(ids.rbegin(), ids.rend());
             v.insert(v.end(), ids.begin(), ids.end());
             return v;
         }(),
         ""},
        {"every point and one more after a gap", withGap, ""},
        {"a run wider than the points", wider, ""},
        {"all but the first", butFirst, " WHERE " + c + " NOT IN (" + std::to_string(first) + ")"},
        {"one point", {last}, " WHERE " + c + " IN (" + std::to_string(last) + ")"},
    };
    for (const auto& k : cases) EXPECT_EQ(PointIdCondition(*project_, k.ids, c), k.expected) << k.what;
}

TEST_F(ExchangeWriter, ReportBlockWithoutABase) {
    std::vector<std::string> lines{"before"};
    AddPointReportText(*project_, lines, 1, 0, 0, 4, 0);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "BASE POINT " + std::string(92, '-'));
    EXPECT_EQ(lines[2], "Mount Point      : Ismeretlen");
    EXPECT_EQ(lines[3], "Base ID          : 0");
    EXPECT_EQ(lines[4], "Date / time(GPS) : 0000.00.00. 0:00:00");
    EXPECT_EQ(lines[5], "WGS84 Position   : 0   0   0");
    EXPECT_EQ(lines[6], "Antenna          : Ismeretlen   Antenna height: 0   MeasMethod: Vertical");
    EXPECT_EQ(lines[7], "MEASUREMENTS WITH THE ROVER " + std::string(75, '-'));
    // With a kind-4 base the block is of the point's own device base, SiteBaseID.
    project_->Execute("INSERT INTO AldoraBaseCoord (BCoordID, X, Y, Z) VALUES (7, 2849548.8, 2195819.0, 5249316.2)");
    lines.clear();
    AddPointReportText(*project_, lines, 1, 99, 0, 4, 7);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "Mount Point      : YQVBase");
    EXPECT_EQ(lines[2], "Base ID          : 7");
}

}  // namespace
}  // namespace qvx
