#include "importexport/MapPointImport.h"
#include "importexport/TextImport.h"

#include "CoordSysTestSupport.h"

#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"
#include "maps/Fans.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx {
namespace {

class MapPointImport : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        utm_ = std::make_unique<TQVX_YQVCoordSys>();
        utm_->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
        group_ = std::make_unique<TQMV_DinLayers>(project_.get());
        savedViewer_ = SetImportLogViewer([this](const std::string& path) {
            logs_.push_back(path);
            return true;
        });
    }
    void TearDown() override {
        SetImportLogViewer(savedViewer_);
        group_.reset();
        utm_.reset();
        test::CoordSysFixture::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static TQVX_CoordTemplate Kind3(std::initializer_list<uint8_t> roles, const std::string& separator = ";") {
        TQVX_CoordTemplate t;
        t.TemplateType = 3;
        t.Separator = separator;
        int k = 0;
        for (uint8_t r : roles) t.Fields.push_back({++k, r, 0, {}});
        return t;
    }
    // name -> X, Y, Z and attributes of the layer's stored points.
    struct Stored {
        double X, Y, Z;
        std::string Comment, Code;
        int CodeNum;
    };
    std::map<std::string, Stored> StoredPoints(const std::string& layer) {
        std::map<std::string, Stored> out;
        auto rs = project_->OpenRecordsetBound(
            "SELECT O.ObjectName, C.X, C.Y, C.Z, O.Comment, O.Code, O.CodeNum FROM Objects O JOIN Coords C ON C.ObjectID = "
            "O.ObjectID JOIN Layers L ON L.LayerID = O.LayerID WHERE L.LayerName = ?",
            {layer});
        for (; !rs->Eof(); rs->MoveNext())
            out[rs->GetString("ObjectName")] = {rs->GetDouble("X"),       rs->GetDouble("Y"),    rs->GetDouble("Z"),
                                                rs->GetString("Comment"), rs->GetString("Code"), rs->GetInteger("CodeNum")};
        return out;
    }
    // Lines "Pn;northing;easting;height;comment n" n = 1 .. count in UTM 33N,
    // the northing of line bad (when given) unreadable.
    std::string WriteLines(const std::string& name, int count, int bad = 0) {
        std::string text;
        for (int n = 1; n <= count; ++n) {
            char line[96];
            std::snprintf(line, sizeof line, "P%d;%s;%.3f;%.2f;c%d\r\n", n, n == bad ? "x" : std::to_string(4100000 + n).c_str(),
                          400000 + 0.5 * n, 0.01 * n, n);
            text += line;
        }
        return Write(name, text);
    }
    int Count(const std::string& sql) {
        auto rs = project_->OpenRecordset("SELECT (" + sql + ") AS n");
        return rs->Eof() ? 0 : static_cast<int>(rs->GetInteger("n"));
    }
    void RunSql(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(project_->Database().Handle(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    }
    std::unique_ptr<TQVX_YQVCoordSys> utm_;
    std::unique_ptr<TQMV_DinLayers> group_;
    TImportLogViewer savedViewer_;
    std::vector<std::string> logs_;
};

TEST_F(MapPointImport, Utm33NFileGivesTheXyzOfCs2csAndLogsOnlyItsBadLines) {
    const std::string file = Write("site.a.csv",
                                   "P1;5000000;500000;100;first;K;7\r\n"
                                   "P2;5812345,5;432100#0.25;55.25;;K;;x\r\n"  // a comma decimal and a "#0"
                                   "\r\n"
                                   "P3;4100000;612000;-12\r\n"
                                   "P4;xx;612000;1\r\n"
                                   "P5;4100000;612000;h\r\n");
    const TQVX_CoordTemplate t = Kind3({1, 2, 3, 4, 15, 28, 32});
    const TMapPointImportResult r = ImportCoordinateFiles({file}, utm_.get(), &t, group_.get(), nullptr);
    EXPECT_TRUE(r.Complete);
    EXPECT_EQ(r.LayerName, "site.a");
    EXPECT_EQ(r.Added, 4);
    const auto points = StoredPoints("site.a");
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 on easting, northing, height (PROJ 9.1.1).
    const std::map<std::string, std::array<double, 3>> expected{
        {"P1", {4352060.4783, 1166131.0906, 4499463.8527}},
        {"P2", {3779089.1740, 942282.8121, 5033998.3567}},
        {"P3", {4893468.2841, 1427186.0608, 3820889.3207}},
    };
    for (const auto& [name, xyz] : expected) {
        ASSERT_TRUE(points.count(name)) << name;
        EXPECT_NEAR(points.at(name).X, xyz[0], 1e-3) << name;
        EXPECT_NEAR(points.at(name).Y, xyz[1], 1e-3) << name;
        EXPECT_NEAR(points.at(name).Z, xyz[2], 1e-3) << name;
    }
    EXPECT_EQ(points.at("P1").Comment, "first");
    EXPECT_EQ(points.at("P1").Code, "K");  // role 28 is the code, 32 its number
    EXPECT_EQ(points.at("P1").CodeNum, 7);
    EXPECT_EQ(points.at("P2").CodeNum, 0);
    EXPECT_TRUE(points.count("P5"));  // an unreadable height counts 0 in a plane system
    ASSERT_EQ(logs_.size(), 1u);
    std::ifstream in(logs_[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "String = 5 >> Northing, meters : xx -> Not correct\r\n"
              "String = 6 >> Height, meters : h -> Not correct\r\n");
}

TEST_F(MapPointImport, PnezdTwoFilesOneLayerAndReimportsAddAgain) {
    TQVX_CoordTemplate pnezd;
    pnezd.SetImportPNEZD();
    const std::string a = Write("first.txt", "1,4500.1,300.2,12.5,\"A 1\"\n");
    const std::string b = Write("second.txt", "2,4600,400,10,\n");
    TMapPointImportResult r = ImportCoordinateFiles({a, b}, utm_.get(), &pnezd, group_.get(), nullptr);
    EXPECT_EQ(r.LayerName, "first");
    EXPECT_EQ(r.Added, 2);
    auto points = StoredPoints("first");
    ASSERT_TRUE(points.count("A 1"));
    EXPECT_TRUE(points.count("1"));  // the empty name of line 1 of the second file
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 <<< "300.2 4500.1 12.5"
    EXPECT_NEAR(points.at("A 1").X, 6271062.1648, 1e-3);
    EXPECT_NEAR(points.at("A 1").Y, 1163851.4046, 1e-3);
    EXPECT_NEAR(points.at("A 1").Z, 4488.0241, 1e-3);
    EXPECT_TRUE(logs_.empty());
    r = ImportCoordinateFiles({a}, utm_.get(), &pnezd, group_.get(), nullptr);
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(group_->FindLayer("first")->ObjectCount(), 3u);
    // Nothing without a system or a template.
    EXPECT_EQ(ImportCoordinateFiles({a}, nullptr, &pnezd, group_.get(), nullptr).Added, 0);
    EXPECT_EQ(ImportCoordinateFiles({a}, utm_.get(), nullptr, group_.get(), nullptr).Added, 0);
}

TEST_F(MapPointImport, XmlFilesGoToTheXmlReaderAndPointListsAreRead) {
    std::vector<std::vector<std::string>> handed;
    const TXmlPointReader saved = SetXmlPointReader([&](const std::vector<std::string>& f) { handed.push_back(f); });
    const std::string kml = Write("a.kml", "<?xml version=\"1.0\"?>\n<kml/>\n");
    const std::string bom = Write("b.xml", "\xEF\xBB\xBF<kml/>\n");
    const std::string list = Write("c.txt",
                                   "x,55.5,37.25,150.5,\"Gr\xFC\xDF\"\n"
                                   "x,bad,37,1,N\n"
                                   "x,-33.5,151.25,10,\n");
    std::vector<std::string> files{kml, list, bom};
    const TMapPointImportResult r = ImportPointListFiles(files, group_.get(), nullptr);
    SetXmlPointReader(saved);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (std::vector<std::string>{kml, bom}));
    EXPECT_EQ(files, std::vector<std::string>{list});
    EXPECT_EQ(r.Added, 2);
    EXPECT_EQ(r.LayerName, list);
    const auto points = StoredPoints(list);
    ASSERT_TRUE(points.count("Gr\xC3\xBC\xC3\x9F"));
    ASSERT_TRUE(points.count("3"));
    double lat, lon, h;
    TQVX_YQVCoordSys wgs;
    wgs.EcefToGeodetic(points.at("3").X, points.at("3").Y, points.at("3").Z, lat, lon, h);
    EXPECT_NEAR(lat * 180 / M_PI, -33.5, 1e-9);
    EXPECT_NEAR(lon * 180 / M_PI, 151.25, 1e-9);
    EXPECT_NEAR(h, 10, 1e-4);
    EXPECT_TRUE(logs_.empty());  // point lists keep no log
}

// The 1,000 points of the shared UTM 32N file, imported a batch at a time,
// are the rows one save of the whole list writes: consecutive ObjectIDs in
// file order, one Coords row each (CoordType 4), the layer's points (kept as
// rows until the layer is used) carrying the stored ids and GUIDs, and
// coordinates that go back to the geodetic file.
TEST_F(MapPointImport, RealFileStoresEveryPointWhereCs2csPutIt) {
    const std::string dir = std::string(MZ_TESTDATA_DIR) + "/coordsys/";
    TQVX_YQVCoordSys utm32;
    utm32.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    const TQVX_CoordTemplate t = Kind3({1, 3, 2, 4}, " ");  // name, easting, northing, height
    const TMapPointImportResult r = ImportCoordinateFiles({dir + "wgs84-points-utm32n.txt"}, &utm32, &t, group_.get(), nullptr);
    ASSERT_TRUE(r.Complete);
    ASSERT_EQ(r.Added, 1000);
    // wgs84-points.csv is the source of the UTM file (cs2cs -f %.4f EPSG:4326 EPSG:32632, PROJ 9.1.1).
    std::ifstream geodetic(dir + "wgs84-points.csv");
    std::vector<std::array<double, 3>> expected;
    std::vector<std::string> names;
    for (std::string line; std::getline(geodetic, line);) {
        std::stringstream cells(line);
        std::string name, lat, lon, h;
        std::getline(cells, name, ',');
        std::getline(cells, lat, ',');
        std::getline(cells, lon, ',');
        std::getline(cells, h, ',');
        names.push_back(name);
        expected.push_back({std::stod(lat), std::stod(lon), std::stod(h)});
    }
    ASSERT_EQ(expected.size(), 1000u);
    auto rs = project_->OpenRecordset(
        "SELECT O.ObjectID, O.ObjectName, O.ObjectType, O.ActiveC, O.CodeNum, O._GUID, C.X, C.Y, C.Z, C.CoordType FROM Objects O "
        "JOIN Coords C ON C.ObjectID = O.ObjectID ORDER BY O.ObjectID");
    TQVX_ObjectListNew* layer = group_->FindLayer("wgs84-points-utm32n");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->ObjectCount(), 1000u);
    EXPECT_TRUE(layer->Objects.empty());
    TQMV_IDList all;
    layer->CollectObjects(all, nullptr);
    ASSERT_EQ(all.Count(), 1000u);
    const int64_t firstID = rs->GetInteger("ObjectID");
    TQVX_YQVCoordSys wgs;
    size_t i = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++i) {
        ASSERT_LT(i, names.size());
        EXPECT_EQ(rs->GetInteger("ObjectID"), firstID + static_cast<int64_t>(i));
        EXPECT_EQ(rs->GetString("ObjectName"), names[i]);
        EXPECT_EQ(rs->GetInteger("ObjectType"), 0);
        EXPECT_EQ(rs->GetInteger("ActiveC"), 4);
        EXPECT_EQ(rs->GetInteger("CodeNum"), 0);
        EXPECT_EQ(rs->GetInteger("CoordType"), 4);
        const auto* point = dynamic_cast<const TQMV_DinPoint*>(all[i]);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->ID, rs->GetInteger("ObjectID"));
        EXPECT_EQ(point->Label, names[i]);
        EXPECT_TRUE(point->Attributes.empty());
        Guid guid;
        guid.bytes = point->GUID;
        EXPECT_THAT(rs->GetString("_GUID"), testing::HasSubstr(GuidToText(guid)));
        double lat, lon, h;
        wgs.EcefToGeodetic(rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), lat, lon, h);
        // 0.1 mm of the file's four decimals is about 1e-9 degree
        EXPECT_NEAR(lat * 180 / M_PI, expected[i][0], 3e-9) << names[i];
        EXPECT_NEAR(lon * 180 / M_PI, expected[i][1], 3e-9) << names[i];
        EXPECT_NEAR(h, expected[i][2], 2e-4) << names[i];
    }
    EXPECT_EQ(i, 1000u);
    EXPECT_EQ(Count("SELECT count(*) FROM Coords"), 1000);
}

// A bad line in the middle of a file of several batches is logged and
// skipped; every other line is stored, in order, with no gap in the ids.
TEST_F(MapPointImport, BadLineInTheMiddleOfALargeFileIsLoggedAndTheRestStored) {
    const std::string file = WriteLines("large.csv", 10000, 5000);
    const TQVX_CoordTemplate t = Kind3({1, 2, 3, 4, 15});
    const TMapPointImportResult r = ImportCoordinateFiles({file}, utm_.get(), &t, group_.get(), nullptr);
    EXPECT_TRUE(r.Complete);
    EXPECT_EQ(r.Added, 9999);
    EXPECT_EQ(Count("SELECT count(*) FROM Objects"), 9999);
    EXPECT_EQ(Count("SELECT count(*) FROM Coords"), 9999);
    EXPECT_EQ(Count("SELECT max(ObjectID) - min(ObjectID) FROM Objects"), 9998);
    EXPECT_EQ(Count("SELECT count(*) FROM Objects WHERE ObjectName = 'P5000'"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM Objects WHERE ObjectName = 'P5001' AND Comment = 'c5001'"), 1);
    // Rows are in line order.
    auto rs = project_->OpenRecordset("SELECT ObjectName FROM Objects ORDER BY ObjectID");
    for (int n = 1; n <= 10000; ++n) {
        if (n == 5000) continue;
        ASSERT_FALSE(rs->Eof());
        ASSERT_EQ(rs->GetString("ObjectName"), "P" + std::to_string(n));
        rs->MoveNext();
    }
    ASSERT_EQ(logs_.size(), 1u);
    std::ifstream in(logs_[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "String = 5000 >> Northing, meters : x -> Not correct\r\n");
    EXPECT_EQ(group_->FindLayer("large")->ObjectCount(), 9999u);
}

// A write that fails in a later batch raises and takes back every row and
// every point of the run; the layer's earlier points and rows stay.
TEST_F(MapPointImport, FailedWriteLeavesTheProjectAsBeforeTheRun) {
    const TQVX_CoordTemplate t = Kind3({1, 2, 3, 4});
    ImportCoordinateFiles({WriteLines("large.csv", 3)}, utm_.get(), &t, group_.get(), nullptr);
    ASSERT_EQ(Count("SELECT count(*) FROM Objects"), 3);
    const int sequence = Count("SELECT seq FROM sqlite_sequence WHERE name = 'Objects'");
    RunSql(
        "CREATE TRIGGER full BEFORE INSERT ON Objects WHEN NEW.ObjectName = 'P6000' "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    const std::string big = (dir_ / "big").string();
    std::filesystem::create_directories(big);
    std::filesystem::rename(WriteLines("x.csv", 10000), big + "/large.csv");
    EXPECT_THAT([&] { ImportCoordinateFiles({big + "/large.csv"}, utm_.get(), &t, group_.get(), nullptr); },
                testing::ThrowsMessage<std::exception>(testing::HasSubstr("disk is full")));
    EXPECT_EQ(Count("SELECT count(*) FROM Objects"), 3);
    EXPECT_EQ(Count("SELECT count(*) FROM Coords"), 3);
    EXPECT_EQ(Count("SELECT seq FROM sqlite_sequence WHERE name = 'Objects'"), sequence);
    TQVX_ObjectListNew* layer = group_->FindLayer("large");
    ASSERT_EQ(layer->ObjectCount(), 3u);
    layer->LoadStored();
    EXPECT_EQ(layer->Children.Count(), 3u);
    // The project takes the same file once the fault is gone.
    RunSql("DROP TRIGGER full");
    EXPECT_EQ(ImportCoordinateFiles({big + "/large.csv"}, utm_.get(), &t, group_.get(), nullptr).Added, 10000);
    EXPECT_EQ(Count("SELECT count(*) FROM Objects"), 10003);
}

// A layer that already holds a point gains the points of a run of several
// batches, which it keeps as rows until it is used: the count and the bounds
// are there at once; a search reads them in after the point held, in line
// order, as the run made them; a point added later follows them; and the
// project opened again shows the same points in the same order. A save of
// the whole layer writes the stored points too.
TEST_F(MapPointImport, ImportedPointsAreTheLayersOwnWhenSearchedSavedAndReopened) {
    TQVX_ObjectListNew* layer = group_->GetLayer("mixed", false);
    std::vector<TQMV_ID*> held{layer->AddPoint("held", 4000000, 1000000, 4800000, true)};
    layer->SaveObjects(&held);
    const TQVX_CoordTemplate t = Kind3({1, 2, 3, 4, 15});
    ASSERT_EQ(ImportCoordinateFiles({WriteLines("mixed.csv", 5000)}, utm_.get(), &t, group_.get(), nullptr).Added, 5000);
    EXPECT_EQ(group_->FindLayer("mixed"), layer);
    EXPECT_EQ(layer->ObjectCount(), 5001u);
    EXPECT_EQ(layer->Objects.size(), 1u);
    const TExtent3D bounds = layer->Bounds;
    ASSERT_TRUE(bounds.Valid);
    EXPECT_TRUE(group_->Bounds.Valid);

    // The point of line 2500, found by a search at its place.
    const auto stored = StoredPoints("mixed");
    const Stored& p2500 = stored.at("P2500");
    double lat, lon, h;
    TQVX_YQVCoordSys wgs;
    wgs.EcefToGeodetic(p2500.X, p2500.Y, p2500.Z, lat, lon, h);
    TSnapResult snap;
    double best = 1e9;
    layer->FindNearest(snap, best, lon * 180 / M_PI, lat * 180 / M_PI, 1);
    ASSERT_TRUE(snap.Found);
    EXPECT_EQ(snap.X, p2500.X);
    ASSERT_EQ(layer->Children.Count(), 5001u);
    EXPECT_EQ(layer->Children[0], held[0]);
    for (size_t i = 1; i < layer->Children.Count(); ++i) {
        const auto* p = dynamic_cast<const TQMV_DinPoint*>(layer->Children[i]);
        ASSERT_NE(p, nullptr);
        const std::string name = "P" + std::to_string(i);
        ASSERT_EQ(p->Name, name);
        ASSERT_EQ(p->Label, name);
        ASSERT_EQ(p->ID, layer->Children[i - 1]->ID + 1);
        ASSERT_TRUE(p->Coord);
        ASSERT_EQ(p->Coord->X, stored.at(name).X);
    }
    layer->Recalculate();
    EXPECT_EQ(layer->Bounds, bounds);
    std::vector<TQMV_ID*> after{layer->AddPoint("after", 4000001, 1000000, 4800000, true)};
    layer->SaveObjects(&after);

    const auto layerOrder = [](const TQVX_ObjectListNew& l) {
        std::vector<std::pair<int32_t, std::string>> out;
        for (TQMV_ID* o : l.Children) {
            std::string name;
            o->GetName(name);
            out.emplace_back(o->ID, name);
        }
        return out;
    };
    const auto order = layerOrder(*layer);
    ASSERT_EQ(order.size(), 5002u);
    EXPECT_EQ(order.back().second, "after");
    TQMV_DinLayers reopened(project_.get());
    reopened.LoadLayers();
    ASSERT_NE(reopened.FindLayer("mixed"), nullptr);
    EXPECT_EQ(layerOrder(*reopened.FindLayer("mixed")), order);
    EXPECT_EQ(reopened.FindLayer("mixed")->Bounds, layer->Bounds);

    // The whole of a layer kept as rows saved again: each point once more.
    ASSERT_EQ(ImportCoordinateFiles({WriteLines("whole.csv", 10)}, utm_.get(), &t, group_.get(), nullptr).Added, 10);
    group_->FindLayer("whole")->SaveObjects();
    EXPECT_EQ(Count("SELECT count(*) FROM Objects O JOIN Layers L ON L.LayerID = O.LayerID WHERE L.LayerName = 'whole'"), 20);
    EXPECT_EQ(Count("SELECT count(DISTINCT ObjectName) FROM Objects O JOIN Layers L ON L.LayerID = O.LayerID WHERE L.LayerName = "
                    "'whole'"),
              10);

    // A fan layer of the file's name keeps the points themselves.
    TQVX_ObjectListNew* fans = group_->GetDrawLayer("fans", false);
    ASSERT_EQ(ImportCoordinateFiles({WriteLines("fans.csv", 5)}, utm_.get(), &t, group_.get(), nullptr).Added, 5);
    EXPECT_EQ(group_->FindLayer("fans"), fans);
    EXPECT_EQ(fans->Objects.size(), 5u);
}

// Cancel ends the run; the points read so far are stored, the others not.
TEST_F(MapPointImport, CancelKeepsThePointsReadSoFar) {
    struct Progress : TQVX_ProgressWindow {
        int& gauges;
        explicit Progress(int& g) : gauges(g) {}
        void Show() override {}
        void SetCaption(const std::string&) override {}
        void SetGauge(int) override { ++gauges; }
        bool CancelPressed() const override { return gauges >= 6001; }  // one step showing the window, one a point
    };
    struct Host : TQVX_ProcessHost {
        int gauges = 0;
        std::unique_ptr<TQVX_ProgressWindow> CreateProgressWindow() override { return std::make_unique<Progress>(gauges); }
    } host;
    TQVX_ProjectProperties props(project_.get(), param_.get());
    props.ProjectFile = (dir_ / "Project.wqa").string();
    TQVX_ProcessManager manager(project_.get(), param_.get(), &props, &host);
    const TQVX_CoordTemplate t = Kind3({1, 2, 3, 4});
    EXPECT_THROW(ImportCoordinateFiles({WriteLines("large.csv", 10000)}, utm_.get(), &t, group_.get(), &manager),
                 ExcCancelledByUser);
    EXPECT_EQ(Count("SELECT count(*) FROM Objects"), 6001);  // the point whose step saw Cancel was read
    EXPECT_EQ(Count("SELECT count(*) FROM Objects WHERE ObjectName = 'P6001'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM Coords"), 6001);
    EXPECT_EQ(group_->FindLayer("large")->ObjectCount(), 6001u);
    EXPECT_EQ(manager.ProgressWindow(), nullptr);  // hidden at the end of the run
}

}  // namespace
}  // namespace qvx
