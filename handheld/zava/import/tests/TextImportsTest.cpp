// The point text and localization imports into maps of a temporary maps
// folder, checked with the sqlite3 program.
#include "MapTestSupport.h"

#include "AgentContext.h"

#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace mvtest;
namespace fs = std::filesystem;

// Set before the tests run, so SetUp can stop a test at once when ProcessFolders gives no folder
// to work in.
const bool kEnvironment = !ProcessFolders::Path().empty();

struct Recorder : zava::IProgressDialog {
    std::map<int, std::vector<std::u16string>> items;
    int redraws = 0;
    void SetItemText(int item, const std::u16string& text) override { items[item].push_back(text); }
    void Redraw() override { ++redraws; }
};

// Each test works on its own temporary Maps folder through its own host, so maps, triggers and
// counts do not carry over from one test to the next.
class TextImports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kEnvironment);
        mapsDir = dir.path() + "/Maps";
        fs::create_directories(mapsDir);
        ASSERT_EQ(host.maps.SetMapsDir(Util::Utf8ToUtf16(mapsDir).c_str()), 0);
    }
    std::u16string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before its path is returned. Binary mode keeps the line ends exactly as the test wrote
        // them.
        std::ofstream(path, std::ios::binary) << text;
        return Util::Utf8ToUtf16(path);
    }
    // Closes the current map before sqlite3 reads its file, so there must be a current map. A test
    // that goes on using the map object has to open it again.
    std::string Q(const std::string& sql) {
        host.maps.GetCurMap()->CloseDB();
        return Trim(Sqlite3(mapsDir + "/M/data.db", sql));
    }
    q7kdatabase::FieldMapDB* Map() {
        EXPECT_EQ(host.maps.CreateMap(u"M"), 0);
        return host.maps.GetCurMap();
    }

    // Declared before host, so it is destroyed after it: the context goes while its folder still
    // exists.
    TempFolder dir;
    std::string mapsDir;
    zava::AgentContext host;
};

TEST_F(TextImports, PointLinesOfTheFormatBecomePoints) {
    Recorder sink;
    host.progressDialog = &sink;
    // Eight lines give four points. K3 (quoted number), K4 (empty field), K5 (no number) and K6
    // (too few fields) store nothing, and K7 shows that reading goes on after them. K2 is taken
    // although its numbers are loose: 1.0abc counts as 1.0 and the blank before 2 is ignored.
    const std::u16string file = Write("p.txt",
                                      "\xEF\xBB\xBFK1,1.5,2.5,3.5,\"Name\"\r\n"
                                      "K2,1.0abc, 2,3,Plain\r\n"
                                      "K3,\"1\",2,3,Quoted early\n"
                                      "K4,1,,3,Empty field\n"
                                      "K5,x,2,3,Not a number\n"
                                      "K6,1,2\n"
                                      "K7,4,5,6,Last\n"
                                      "K8,7,7,7,\"Mi\rd\"\n");
    // The last argument reaches the progress text as the total, so it reads 1 of 120 although the
    // file has eight lines.
    EXPECT_EQ(zava::importPointTextFile(7, host, Map(), file.c_str(), 120), 0);
    // Names lose their line-end characters, also inside quotes; index 7 of
    // the ten ordinary layers is the layer numbered 7.
    EXPECT_EQ(Q("SELECT g.Name, c.R1, c.R2, c.R3, l.LayerNum FROM GeometryObjects g JOIN Coords c ON "
                "c.GeomObjID = g.ID JOIN Layers l ON l.ID = g.Layer ORDER BY g.Name"),
              "Last|4.0|5.0|6.0|7\nMid|7.0|7.0|7.0|7\nName|1.5|2.5|3.5|7\nPlain|1.0|2.0|3.0|7");
    ASSERT_FALSE(sink.items[zava::kItemCounter].empty());
    EXPECT_EQ(sink.items[zava::kItemCounter][0], u"1 of  120");
    EXPECT_EQ(sink.items[zava::kItemOperation][0], u"Inserting point");
    EXPECT_EQ(sink.items[zava::kItemTitle][0], u"M");
}

TEST_F(TextImports, PointImportArgumentsAndLayerIndex) {
    EXPECT_EQ(zava::importPointTextFile(0, host, nullptr, u"x", 0), 13);
    EXPECT_EQ(zava::importPointTextFile(0, host, Map(), u"", 0), 13);
    EXPECT_EQ(zava::importPointTextFile(0, host, host.maps.GetCurMap(), Write("none", "").c_str() + 0, 0), 0);
    EXPECT_EQ(zava::importPointTextFile(0, host, host.maps.GetCurMap(), u"/nonexistent/p.txt", 0), 1);
    // -1 and 10 lie just outside the indexes 0 to 9 of the ten layers. Both fall back to layer 0
    // instead of failing, so the query finds two points there.
    for (int index : {-1, 10}) {
        host.maps.GetCurMap()->CloseDB();
        ASSERT_EQ(host.maps.OpenMap(u"M"), 0);
        EXPECT_EQ(zava::importPointTextFile(index, host, host.maps.GetCurMap(), Write("p.txt", "K,1,2,3,P\n").c_str(), 0), 0);
    }
    EXPECT_EQ(Q("SELECT l.LayerNum, count(*) FROM GeometryObjects g JOIN Layers l ON l.ID = g.Layer"), "0|2");
}

TEST_F(TextImports, RefusedPointsAreReportedAndTheRestStored) {
    q7kdatabase::FieldMapDB* map = Map();
    // The map is closed while sqlite3 adds the trigger and opened again afterwards, so the import
    // runs on a connection that sees it.
    map->CloseDB();
    Sqlite3(mapsDir + "/M/data.db",
            "CREATE TRIGGER refuse BEFORE INSERT ON GeometryObjects WHEN NEW.Name = 'B' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_EQ(host.maps.OpenMap(u"M"), 0);
    const std::u16string file = Write("p.txt", "K,1,2,3,A\nK,1,2,3,B\nK,1,2,3,C\n");
    // The refusal of B shows in the result, yet A before it and C after it are kept: a point
    // import is not undone as a whole.
    EXPECT_NE(zava::importPointTextFile(0, host, host.maps.GetCurMap(), file.c_str(), 0), 0);
    EXPECT_EQ(Q("SELECT group_concat(Name) FROM (SELECT Name FROM GeometryObjects ORDER BY Name)"), "A,C");
}

TEST_F(TextImports, LocalizationWithDecimalCommasAndASecondRun) {
    // With seven fields P1 gives two points: 1,5 2,5 3,5 on local layer 2 as l_P1, and 45,25 10,5
    // 100,5 on layer 4 as P1. P2 has the local values alone and gives l_P2; the last line gives
    // nothing. That makes three points.
    const std::u16string file = Write("loc.txt",
                                      "P1;1,5;2,5;3,5;45,25;10,5;100,5\n"
                                      "P2;1.5;2.5;3.5\n"
                                      "no semicolon\n");
    // No map was created before this call, so the import also has to make M.
    EXPECT_EQ(zava::agentInitLayersAndCoordSystems(host, u"M", 2, 4, file.c_str()), 0);
    EXPECT_EQ(Q("SELECT g.Name, c.R1, c.R2, c.R3, l.LayerNum FROM GeometryObjects g JOIN Coords c ON "
                "c.GeomObjID = g.ID JOIN Layers l ON l.ID = g.Layer ORDER BY g.Name"),
              "P1|45.25|10.5|100.5|4\nl_P1|1.5|2.5|3.5|2\nl_P2|1.5|2.5|3.5|2");
    // The local layer is on a new local system, its points on it.
    EXPECT_EQ(Q("SELECT c.Name LIKE 'Unknown\\_%' ESCAPE '\\', count(DISTINCT p.ID) FROM Layers l JOIN CoordSystems c "
                "ON c.ID = l.CoordSysID JOIN GeometryObjects g ON g.Layer = l.ID JOIN Coords p ON p.GeomObjID = g.ID "
                "AND p.CoordSysID = c.ID WHERE l.LayerNum = 2"),
              "1|2");
    // A second run keeps the layer's local system and adds its points.
    EXPECT_EQ(zava::agentInitLayersAndCoordSystems(host, u"M", 2, 4, file.c_str()), 0);
    // Three points from each run: equal names are stored again, not merged.
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects"), "6");
    EXPECT_EQ(Q("SELECT count(DISTINCT p.CoordSysID) FROM Coords p JOIN GeometryObjects g ON g.ID = p.GeomObjID "
                "WHERE g.Name LIKE 'l\\_%' ESCAPE '\\'"),
              "1");
}

TEST_F(TextImports, FailedLocalizationLeavesMapAndCatalogueUnchanged) {
    Map();
    host.maps.GetCurMap()->CloseDB();
    const std::string before = Q("SELECT count(*) FROM GeometryObjects") + "/" + Q("SELECT count(*) FROM CoordSystems");
    const std::string catalogue = Trim(Sqlite3(mapsDir + "/GenMapsData.db3", "SELECT count(*) FROM CoordSystems"));
    // The local layer 12 does not exist: refused before anything is read.
    const std::u16string file = Write("loc.txt", "P1;1;2;3;4;5;6\n");
    EXPECT_EQ(zava::agentInitLayersAndCoordSystems(host, u"M", 10, 4, file.c_str()), 13);
    EXPECT_EQ(zava::agentInitLayersAndCoordSystems(host, u"M", -1, 4, file.c_str()), 13);
    // A store that fails midway (the WGS 84 points go in, then the local
    // layer is refused by a trigger) rolls both databases back.
    Trim(Sqlite3(mapsDir + "/M/data.db",
                 "CREATE TRIGGER refuse BEFORE UPDATE ON Layers WHEN NEW.LayerNum = 2 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_NE(zava::agentInitLayersAndCoordSystems(host, u"M", 2, 4, file.c_str()), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects") + "/" + Q("SELECT count(*) FROM CoordSystems"), before);
    // The catalogue is a database file of its own, so undoing the map's changes would not by
    // itself undo a system added there.
    EXPECT_EQ(Trim(Sqlite3(mapsDir + "/GenMapsData.db3", "SELECT count(*) FROM CoordSystems")), catalogue);
}

}  // namespace
