// Exports into device jobs: the map document reader, and jobs filled from a
// map document, a point list or a localization list, checked by reopening
// the device's job with the job database.
#include "Support.h"

#include "KMLReader.h"

#include <algorithm>

using namespace fieldlinktest;
using fieldlink::CKMLReader;
using fieldlink::TKMLCoordSys;
using fieldlink::TKMLObject;
using fieldlink::TKMLPoint;

namespace {

struct Read {
    std::vector<TKMLPoint> points;
    std::vector<TKMLObject> objects;
    std::vector<TKMLCoordSys> systems;
};

Read ReadDocument(const std::string& text) {
    Read r;
    CKMLReader reader(r.points, r.objects, r.systems);
    reader.ReadBytes(text);
    return r;
}

TEST(MapDocumentReader, CollectsPointsLinesParcelsAndCoordinateSystems) {
    const Read r = ReadDocument(
        "<kml><Document><name>doc</name>"
        "<Folder type=\"Parcel-Polygon\"><name>Lot &amp; 7</name><GeodeticType>G&amp;lt;</GeodeticType>"
        "<Placemark type=\"Point\"><name>A</name><coordinates>10.5,50.25,100</coordinates></Placemark>"
        "<Placemark type=\"Point\"><name>Bad</name><coordinates>10.5,north,100</coordinates></Placemark>"
        "<Placemark type=\"Polyline\"><coordinates>1,2,3</coordinates></Placemark>"
        "</Folder>"
        "<Placemark type=\"Polygon\"><name>Ring</name><LinearRing><coordinates>1,2,3 4,5,6\n7,8,9\t\t10,11,12"
        "  x,y,z</coordinates></LinearRing></Placemark>"
        "<Placemark type=\"Polyline\"><coordinates>1,1,1 2,2,2</coordinates><name>Late</name></Placemark>"
        "<CoordSys guid=\"{X}\"><name>Inline</name><datum>text<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
        "TARGET_COORDINATE_SYSTEM_ID=\"CSP_A&amp;B\" TARGET_COORDINATE_SYSTEM_ZN=\"Z1\"><TRANSFORM NAME=\"T\" "
        "selected=\"true\"><MDL_NONE /></TRANSFORM></TRANSFORM_LIST></datum></CoordSys>"
        "<CoordSys guid=\"{Y}\"><name>Cdata</name><datum><![CDATA[<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSL_X\">"
        "</TRANSFORM_LIST>]]></datum></CoordSys>"
        "</Document></kml>");
    // The parcel's own point, then the ring's four vertices (x,y,z is no triple), then the line's two.
    ASSERT_EQ(r.points.size(), 7u);
    EXPECT_EQ(r.points[0].name, u"A");
    EXPECT_EQ(r.points[0].lon, 10.5);
    EXPECT_EQ(r.points[0].lat, 50.25);
    EXPECT_EQ(r.points[0].height, 100);
    const std::vector<std::u16string> names = {r.points[1].name, r.points[2].name, r.points[3].name,
                                               r.points[4].name, r.points[5].name, r.points[6].name};
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ring_1", u"Ring_2", u"Ring_3", u"Ring_4", u"_1", u"_2"}));
    EXPECT_EQ(r.points[3].lat, 8);
    ASSERT_EQ(r.objects.size(), 3u);
    EXPECT_EQ(r.objects[0].name, u"Lot & 7");
    EXPECT_EQ(r.objects[0].geodeticType, u"G&lt;");  // references decoded once
    EXPECT_EQ(r.objects[0].kind, 6);
    EXPECT_EQ(r.objects[0].pointIndexes, (std::vector<int32_t>{0}));
    EXPECT_EQ(r.objects[1].kind, 6);
    EXPECT_EQ(r.objects[1].pointIndexes, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(r.objects[2].kind, 5);
    EXPECT_EQ(r.objects[2].name, u"Late");
    ASSERT_EQ(r.systems.size(), 2u);
    EXPECT_EQ(r.systems[0].name, u"Inline");
    EXPECT_EQ(r.systems[0].targetId, u"CSP_A&B");
    EXPECT_EQ(r.systems[0].targetZone, u"Z1");
    EXPECT_EQ(r.systems[0].sourceId, u"CSG_WGS_84");
    EXPECT_EQ(r.systems[0].transformList,
              u"<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ID=\"CSP_A&amp;B\" "
              u"TARGET_COORDINATE_SYSTEM_ZN=\"Z1\"> <TRANSFORM NAME=\"T\" selected=\"true\"> <MDL_NONE /> </TRANSFORM> \n"
              u"</TRANSFORM_LIST> \n");
    EXPECT_EQ(r.systems[1].transformList, u"<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSL_X\"></TRANSFORM_LIST>");
    EXPECT_EQ(r.systems[1].targetId, u"CSL_X");
}

class ExportTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        devicePath = controller.Host("Storage/Quillo_RTK Data/Jobs/site/site.quillojob");
        CJobDB job;
        ASSERT_TRUE(job.New(U16(devicePath.string())));
        CDBPoint p;
        p.name = u"P";
        ASSERT_TRUE(job.GetDesignPoints().AddNewPoint(p, nullptr, CheckNone));
        job.Close();
        ASSERT_EQ(link->ConnectToDevice(), 0);
    }
    std::u16string Doc(const std::string& name, const std::string& text) {
        WriteFile(work / name, text);
        return U16((work / name).string());
    }
    std::vector<CDBPoint> All(CPointDataSet& set) {
        std::vector<CDBPoint> out;
        CDBPoint p;
        if (set.ToFirstPoint())
            while (set.ToNextPoint(p)) out.push_back(p);
        return out;
    }
    fs::path devicePath;
};

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><kml><Document>"
    "<Placemark type=\"Point\"><name>P</name><GeodeticType>Fence &amp; gate</GeodeticType>"
    "<coordinates>10.1,50.1,101</coordinates></Placemark>"
    "<Placemark type=\"Point\"><name>P</name><coordinates>10.2,50.2,102</coordinates></Placemark>"
    "<Placemark type=\"Polygon\"><name>Plot</name><LinearRing><coordinates>10,50,1 10.1,50,1 10.1,50.1,1 "
    "10,50.1,1</coordinates></LinearRing></Placemark>"
    "<CoordSys guid=\"{1}\"><name>Grid A</name><datum><TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
    "TARGET_COORDINATE_SYSTEM_ID=\"CSP_A\" TARGET_COORDINATE_SYSTEM_ZN=\"Z\"><TRANSFORM NAME=\"T\" selected=\"true\">"
    "<MDL_NONE /></TRANSFORM></TRANSFORM_LIST></datum></CoordSys>"
    "<CoordSys guid=\"{2}\"><name>Local</name><datum><![CDATA[<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID="
    "\"CSG_WGS_84\" TARGET_COORDINATE_SYSTEM_ID=\"CSL_LOCAL\"></TRANSFORM_LIST>]]></datum></CoordSys>"
    "<CoordSys guid=\"{3}\"><name>Empty</name><datum></datum></CoordSys>"
    "<CoordSys guid=\"{4}\"><name>WGS 84</name><datum><![CDATA[<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID="
    "\"CSG_WGS_84\"></TRANSFORM_LIST>]]></datum></CoordSys>"
    "</Document></kml>";

// The typed document's survey data: the names of attributes under Params are not the point's.
TEST(MapDocumentReader, AttributeNamesUnderParamsLeaveThePointName) {
    const Read r = ReadDocument(
        "<Document version=\"1.2\" id=\"YQV\"><Folder type=\"Layer\"><Placemark type=\"Point\" guid=\"{A}\"><name>P7</name>"
        "<Point><coordinates>10,50,1 </coordinates></Point><Params><Attributes><Attribute><name>Height</name><Value>3</Value>"
        "</Attribute></Attributes></Params></Placemark></Folder></Document>");
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.points[0].name, u"P7");
}

// The reader streams: 22,000 nested folders (a stack overflow for a
// recursive reader) leave their placemark read.
TEST(MapDocumentReader, DeeplyNestedFoldersAreRead) {
    std::string text = "<kml><Document>";
    for (int i = 0; i < 22000; ++i) text += "<Folder>";
    text += "<Placemark type=\"Point\"><name>Deep</name><Point><coordinates>10,50,1</coordinates></Point></Placemark>";
    for (int i = 0; i < 22000; ++i) text += "</Folder>";
    const Read r = ReadDocument(text + "</Document></kml>");
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.points[0].name, u"Deep");
}

TEST_F(ExportTest, AMapDocumentFillsTheDeviceJob) {
    const std::u16string doc = Doc("doc.xml", kDocument);
    const std::string before = ReadFile(devicePath);
    EXPECT_EQ(link->ExportDataXML(u"site", 10, doc.c_str()), 2);
    EXPECT_EQ(link->ExportDataXML(u"site", -1, doc.c_str()), 2);
    EXPECT_EQ(link->ExportDataXML(u"", 0, doc.c_str()), 4);
    EXPECT_EQ(ReadFile(devicePath), before);
    EXPECT_FALSE(fs::exists(work / "site"));

    ASSERT_EQ(link->ExportDataXML(u"site", 0, doc.c_str()), 0);
    CJobDB job;
    ASSERT_TRUE(job.Open(U16(devicePath.string())));
    std::vector<std::u16string> names;
    for (const CDBPoint& p : All(job.GetDesignPoints())) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"P", u"P_2", u"P_3", u"Plot_1", u"Plot_2", u"Plot_3", u"Plot_4"}));
    CDBPoint p2;
    ASSERT_TRUE(job.GetDesignPoints().FindPoint(std::u16string(u"P_2"), p2));
    EXPECT_EQ(p2.comment, u"Fence & gate");
    EXPECT_EQ(p2.coord.n, 50.1);  // latitude into north, as the device job keeps it
    EXPECT_EQ(p2.coord.e, 10.1);
    EXPECT_EQ(p2.coord.ids.cs.Text(), u"CSG_WGS_84");

    const auto objects = All(job.GetPolylinesPolygons());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].objecttype, OT_POLYGON);
    CComplexObject parts(OT_POLYGON);
    ASSERT_TRUE(job.GetPolylinesPolygons().GetComplexObject(objects[0].id, parts));
    std::vector<std::u16string> vertices;
    CDBPoint v;
    ASSERT_TRUE(parts.ToFirstPoint());
    while (parts.ToNextPoint(v)) {
        CDBPoint real;
        ASSERT_TRUE(job.GetDesignPoints().FindPoint(v.id, real));
        vertices.push_back(real.name);
    }
    EXPECT_EQ(vertices, (std::vector<std::u16string>{u"Plot_1", u"Plot_2", u"Plot_3", u"Plot_4"}));

    std::u16string xml;
    EXPECT_TRUE(job.GetTransformation({u"CSG_WGS_84", u""}, {u"CSP_A$Z", u""}, xml));
    EXPECT_TRUE(job.GetTransformation({u"CSG_WGS_84", u""}, {u"CSL_LOCAL", u""}, xml));
    CS::TCS cs;
    EXPECT_TRUE(job.GetCS(u"CSP_A$Z", cs, false));
    EXPECT_EQ(cs.name, u"Grid A");
    EXPECT_EQ(cs.type, 2);
    EXPECT_FALSE(job.GetCS(u"", cs, false));  // the entry without a datum stores nothing
}

// The desktop's typed document of three field points, a polyline and a polygon
// (testdata/fieldexchange/points.yqv): every point, line and polygon reaches the job.
TEST_F(ExportTest, TheDesktopsExchangeDocumentFillsTheDeviceJob) {
    const std::string file = std::string(MZ_TESTDATA_DIR) + "/fieldexchange/points.yqv";
    ASSERT_EQ(link->ExportDataXML(u"site", 0, U16(file).c_str()), 0);
    CJobDB job;
    ASSERT_TRUE(job.Open(U16(devicePath.string())));
    // The job's own point, the three placemarks and the three vertices of each shape.
    std::vector<std::u16string> names;
    for (const CDBPoint& p : All(job.GetDesignPoints())) names.push_back(p.name);
    EXPECT_EQ(names.size(), 1u + 3u + 6u);
    EXPECT_NE(std::find(names.begin(), names.end(), u"a<b&\"c"), names.end());
    const auto objects = All(job.GetPolylinesPolygons());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].objecttype, OT_POLYLINE);
    EXPECT_EQ(objects[1].objecttype, OT_POLYGON);
}

TEST_F(ExportTest, ARefusedRowLeavesTheDeviceJobUntouched) {
    Shell("sqlite3 '" + devicePath.string() +
          "' \"CREATE TRIGGER refuse BEFORE INSERT ON tab_ComplexObjects WHEN NEW.name='Plot' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;\"");
    const std::string before = ReadFile(devicePath);
    EXPECT_EQ(link->ExportDataXML(u"site", 0, Doc("doc.xml", kDocument).c_str()), 1);
    EXPECT_EQ(ReadFile(devicePath), before);
    // Nor does the local copy keep half of the export.
    CJobDB local;
    ASSERT_TRUE(local.Open(U16((work / "site" / "site.quillojob").string())));
    EXPECT_EQ(local.GetDesignPoints().GetPointCount(), 1);
}

TEST_F(ExportTest, PointListsGoToTheTableOfTheirLayer) {
    const std::u16string list = Doc("points.txt",
                                    "\xEF\xBB\xBF"
                                    "1,50.5,10.5,200,N1\r\n"
                                    "2,\"50.6\",10.6,201,N2\n"
                                    "3,50.7,10.7,202\n"           // four fields
                                    "4,50.8,10.8,203,N4,extra\n"  // six fields
                                    "5,fifty,10.9,204,N5\n"       // no number: the point would land at 0
                                    "6,,10.9,204,N6\n");
    struct Case {
        int layer;
        int mode;
        int result;
        EObjectType type;
    } cases[] = {{1, 0, 0, OT_CONTROL}, {2, 5, 0, OT_BACKGROUND}, {7, 0, 0, OT_DESIGN}, {3, -1, 2, OT_NONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        const std::u16string job = u"list" + U16(std::to_string(c.layer));
        EXPECT_EQ(link->ExportData(job.c_str(), c.layer, list.c_str(), c.mode), c.result);
        const fs::path device = controller.Host("Storage/Quillo_RTK Data/Jobs/" + U8(job) + "/" + U8(job) + ".quillojob");
        ASSERT_EQ(fs::exists(device), c.result == 0);
        if (c.result != 0) continue;
        CJobDB j;
        ASSERT_TRUE(j.Open(U16(device.string())));
        CPointDataSet& set = c.type == OT_CONTROL      ? static_cast<CPointDataSet&>(j.GetControlPoints())
                             : c.type == OT_BACKGROUND ? static_cast<CPointDataSet&>(j.GetBackgroundMapLayer(0))
                                                       : static_cast<CPointDataSet&>(j.GetDesignPoints());
        const auto points = All(set);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[1].name, u"N2");
        EXPECT_EQ(points[1].coord.n, 50.6);
        EXPECT_EQ(points[1].coord.e, 10.6);
        EXPECT_EQ(points[1].coord.h, 201);
    }
}

TEST_F(ExportTest, TheListedDevicePathIsFetchedAndWrittenBack) {
    // The job listed deeper than its own folder is the one updated.
    const fs::path nested = controller.Host("Storage/Quillo_RTK Data/Jobs/a/b/deep.quillojob");
    {
        CJobDB job;
        ASSERT_TRUE(job.New(U16(nested.string())));
    }
    ASSERT_EQ(link->Disconnect(), 0);
    ASSERT_EQ(link->ConnectToDevice(), 0);
    const std::u16string list = Doc("p.txt", "1,50,10,1,Q\n");
    ASSERT_EQ(link->ExportData(u"deep", 0, list.c_str(), 0), 0);
    EXPECT_FALSE(fs::exists(controller.Host("Storage/Quillo_RTK Data/Jobs/deep")));
    CJobDB job;
    ASSERT_TRUE(job.Open(U16(nested.string())));
    EXPECT_TRUE(job.GetDesignPoints().IsPointExist(u"Q"));
    job.Close();

    // A job put on the device after the listing is fetched, not replaced.
    const fs::path late = controller.Host("Storage/Quillo_RTK Data/Jobs/late/late.quillojob");
    {
        CJobDB l;
        ASSERT_TRUE(l.New(U16(late.string())));
        CDBPoint p;
        p.name = u"KEEP";
        ASSERT_TRUE(l.GetDesignPoints().AddNewPoint(p, nullptr, CheckNone));
    }
    ASSERT_EQ(link->ExportData(u"late", 0, list.c_str(), 0), 0);
    ASSERT_TRUE(job.Open(U16(late.string())));
    EXPECT_TRUE(job.GetDesignPoints().IsPointExist(u"KEEP"));
    EXPECT_TRUE(job.GetDesignPoints().IsPointExist(u"Q"));
}

TEST_F(ExportTest, LocalizationListsGivePointPairsAndOneLocalization) {
    const std::u16string list = Doc("loc.txt",
                                    "A;50,1;10,2;100;5000;3000;90\n"
                                    "B;50.2;10.3;101;5100;3100;91;1\n"
                                    "C,50.3,10.4,102,5200,3200,92\n"  // commas only: one field
                                    "D;1;2;3;4;5\n"                   // six fields
                                    "E;1;2;3;4;5;6;2;9\n"             // nine fields
                                    "F;50.4;10.5;103;5300;3300;93;2\n");
    ASSERT_EQ(link->ExportLocalizationPoints(u"site", 5, 7, list.c_str()), 0);
    CJobDB job;
    ASSERT_TRUE(job.Open(U16(devicePath.string())));
    std::vector<std::u16string> names;
    for (const CDBPoint& p : All(job.GetControlPoints())) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A_wgs", u"B_wgs", u"F_wgs", u"A_loc", u"B_loc", u"F_loc"}));
    CS::CLocalization loc;
    ASSERT_TRUE(job.FindLocalization({u"CSG_WGS_84", u""}, {u"CSL_LOCAL", u""}, true, loc));
    ASSERT_EQ(loc.points.size(), 3u);
    struct Expect {
        bool h, v;
        double b, n;
    } expected[] = {{true, true, 50.1, 5000}, {false, true, 50.2, 5100}, {true, false, 50.4, 5300}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loc.points[i].useh, expected[i].h) << i;
        EXPECT_EQ(loc.points[i].usev, expected[i].v) << i;
        EXPECT_DOUBLE_EQ(loc.points[i].b, expected[i].b);
        EXPECT_DOUBLE_EQ(loc.points[i].n, expected[i].n);
        CDBPoint wgs, local;
        EXPECT_TRUE(job.GetControlPoints().FindPoint(loc.points[i].surveyPoint.id, wgs));
        EXPECT_TRUE(job.GetControlPoints().FindPoint(loc.points[i].controlPoint.id, local));
        EXPECT_EQ(wgs.name.substr(wgs.name.size() - 4), u"_wgs");
        EXPECT_EQ(local.name.substr(local.name.size() - 4), u"_loc");
    }
    EXPECT_EQ(link->ExportLocalizationPoints(u"site", 0, 0, U16((work / "missing.txt").string()).c_str()), 1);
    EXPECT_EQ(link->ExportLocalizationPoints(u"site", 0, 0, u""), 4);
}

}  // namespace
