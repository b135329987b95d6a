// One map database: creation, opening of damaged or foreign files, map
// record, layers and styles, coordinates. Reference values come from the
// sqlite3 program reading the files written here.
#include "MapTestSupport.h"

#include "mapdb/FieldMapDB.h"
#include "records/ObjectTypes.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <cmath>
#include <sys/wait.h>
#include <sqlbridge/Statement.h>

namespace mvtest {
namespace {

// Runs sha256sum and keeps the first 64 characters of its line, the hex form of 32 bytes; the file
// name after them is dropped. The quotes keep a path with a space, such as "Site 4", in one
// argument, so the path itself must hold no single quote. If the program cannot be started or
// prints nothing, the result is empty.
std::string Sha256(const std::string& file) {
    std::string out;
    if (FILE* p = popen(("sha256sum '" + file + "'").c_str(), "r")) {
        char buf[128];
        if (fgets(buf, sizeof buf, p)) out = std::string(buf).substr(0, 64);
        pclose(p);
    }
    return out;
}

// Makes the database clock return one constant time for as long as the object lives. The
// destructor sets an empty function, so the constant does not reach the tests that run later in
// the same process.
struct FixedClock {
    explicit FixedClock(std::chrono::system_clock::time_point t) {
        // The time is captured by value because the parameter is gone once the constructor
        // returns, while the function is called later.
        SetDBClock([t] { return t; });
    }
    ~FixedClock() { SetDBClock({}); }
};

// A created map in "<tmp>/Site 4", open.
class CreatedMap : public ::testing::Test {
protected:
    // The folder must be set before Create, which makes it on disk itself. Copying the path
    // character by character into UTF-16 is right only while it is plain ASCII. The folder's last
    // part, "Site 4", is also the name the tests expect the map to have.
    void SetUp() override {
        folder = dir.path() + "/Site 4";
        file = folder + "/data.db";
        ASSERT_EQ(map.SetDBDir(std::u16string(folder.begin(), folder.end())), 0);
        ASSERT_EQ(map.Create(), 0);
    }
    // A point shape row on layer 0, so that coordinates have an owner.
    boost::uuids::uuid AddShapeRow() {
        // The row goes in by plain SQL over the map's own connection, so the coordinate tests do
        // not depend on the code that adds shapes. The layer id is looked up first because the row
        // has to point to an existing layer.
        boost::uuids::uuid layer{}, id = Util::RandomUuid();
        EXPECT_EQ(map.GetLayerID(&layer, 0), 0);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlbridge::PrepareHandle(map.GetDB(),
                                           "INSERT INTO GeometryObjects (ID,Name,CTime,OType,Layer,Sign,Length,Area,RawCount,"
                                           "MediaCount,PicturesCount,CodeID,ReportsCount) VALUES (?1,'P',1,1,?2,0,0,0,0,0,0,0,0)",
                                           &s),
                  SQLITE_OK);
        // Ids are stored as blobs of 16 raw bytes. SQLITE_TRANSIENT makes SQLite take its own copy
        // at once, so the local variables need not outlive the statement.
        sqlite3_bind_blob(s, 1, id.data, 16, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, layer.data, 16, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        // A statement left unfinalized would keep the connection busy, and a later sqlite3_close
        // on it would fail.
        sqlite3_finalize(s);
        return id;
    }
    // Sets only what a row needs to be accepted, with r1 as the mark by which a test tells its
    // records apart. No id or time is set here; tests that need a certain one set it themselves.
    Coords Wgs84Coords(const boost::uuids::uuid& shape, double r1) {
        Coords c;
        c.SetGeomID(shape);
        c.SetCoordSysID(Util::ConvertValueType(dbschema::UUID_CSG_WGS_84));
        c.SetR1(r1);
        return c;
    }
    TempFolder dir;
    std::string folder, file;
    FieldMapDB map;
};

TEST_F(CreatedMap, HoldsTheWholeSchemaAndTheStartingRows) {
    // The map is closed before the sqlite3 program reads the file, so the checks see what is on
    // disk and not the state of an open connection.
    ASSERT_EQ(map.CloseDB(), 0);
    // Reference: sqlite3 reading the new file.
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")), "20");
    // Names that begin with sqlite_ are SQLite's own, such as the automatic indexes behind primary
    // keys, so the count covers only the indexes the schema names.
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'")), "12");
    EXPECT_EQ(Trim(Sqlite3(file, "PRAGMA integrity_check")), "ok");
    // foreign_key_check prints one line for each row that breaks a key, so empty output means that
    // none does.
    EXPECT_EQ(Trim(Sqlite3(file, "PRAGMA foreign_keys=ON; PRAGMA foreign_key_check")), "");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name IN ('ResourcesCount','GeodeticObjects')")), "0");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM GeometryObjects")), "0");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM pragma_table_info('GeometryObjects')")), "26");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM pragma_table_info('Coords')")), "43");
    // The search is case-sensitive, so the constraint name must keep exactly this spelling in the
    // stored schema text.
    EXPECT_NE(Sqlite3(file, "SELECT sql FROM sqlite_master WHERE name='CodeAttributes'").find("pk_COdeAttributes"),
              std::string::npos);
    EXPECT_EQ(Trim(Sqlite3(file,
                           "SELECT group_concat(Name||':'||LayerNum, ',') FROM (SELECT * FROM Layers ORDER BY "
                           "LayerNum)")),
              "Page0:0,Page1:1,Page2:2,Page3:3,Page4:4,Page5:5,Page6:6,Page7:7,Page8:8,Page9:9");
    // 0xFF0000FF is 4278190335.
    EXPECT_EQ(Trim(Sqlite3(file,
                           "SELECT count(*) FROM Layers L JOIN Styles S ON L.StyleID=S.ID WHERE S.Color=4278190335 "
                           "AND S.Font='FNT_16' AND S.Line=';1'")),
              "10");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Styles")), "10");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM GeodeticTypes")), "20");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM CoordSystems")), "7");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT Name||'|'||Current||'|'||MapType FROM Maps")), "Site 4|1|1");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Params WHERE Name IN ('CurLayer','CurShape')")), "2");
    // The cast turns the stored value into text, so the comparison holds even when the column
    // keeps it as a blob.
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT CAST(Value AS TEXT) FROM Params WHERE Name='DBVersion'")), "160419");
    for (const char* sub : {"Raw Data", "Pictures", "Media", "Reports", "ScreenShots", "Default"})
        EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + sub)) << sub;

    // The hash is taken before two attempts to create the map again, one by a second object on the
    // same folder and one by the closed first object. Both must give 10, and the equal hash shows
    // that neither wrote to the file.
    const std::string before = Sha256(file);
    FieldMapDB again;
    ASSERT_EQ(again.SetDBDir(map.GetMapDir()), 0);
    EXPECT_EQ(again.Create(), 10);
    EXPECT_EQ(map.Create(), 10);
    EXPECT_EQ(Sha256(file), before);
}

TEST_F(CreatedMap, ReopensWithItsRecordAndClosesToNullIds) {
    const auto id = map.GetMapID();
    EXPECT_EQ(map.GetName(), u"Site 4");
    EXPECT_EQ(map.GetMapCoordSysID(), Util::ConvertValueType(dbschema::UUID_CSG_WGS_84));
    boost::uuids::uuid layer3{};
    ASSERT_EQ(map.GetLayerID(&layer3, 3), 0);
    // The current layer and the brief name are changed before the close and compared after the
    // reopening, so they must have reached the file and not just the object.
    map.SetCurrentLayer(layer3);
    ASSERT_EQ(map.SetBriefName(u"S4"), 0);
    ASSERT_EQ(map.CloseDB(), 0);
    EXPECT_TRUE(map.GetMapID().is_nil());
    EXPECT_TRUE(map.GetName().empty());
    // Closing clears the id and the name but keeps the folder, which is why OpenDB below works
    // without another SetDBDir.
    EXPECT_EQ(map.GetMapDir(), std::u16string(folder.begin(), folder.end()));
    // Closing a map that is not open gives 3, the same code that GetResourceDir gives on a closed
    // map.
    EXPECT_EQ(map.CloseDB(), 3);
    ASSERT_EQ(map.OpenDB(), 0);
    EXPECT_EQ(map.GetMapID(), id);
    EXPECT_EQ(map.GetBriefName(), u"S4");
    EXPECT_EQ(map.GetCurrentLayer(), layer3);
    std::vector<Layer> layers;
    ASSERT_EQ(map.GetLayers(layers, false), 0);
    ASSERT_EQ(layers.size(), 10u);
    EXPECT_EQ(layers[9].GetNumber(), 9);
    EXPECT_EQ(*layers[9].GetMapID(), id);
}

TEST_F(CreatedMap, ResourceFoldersFollowTheObjectType) {
    const std::u16string base(folder.begin(), folder.end());
    // {type, folder ("" the map folder itself), result}: the resource folder table of the format.
    const struct {
        int type;
        const char16_t* sub;
        DBRes result;
    } cases[] = {
        {8, u"/Raw Data", 0},     {9, u"/Pictures", 0}, {10, u"/Media", 0},    {11, u"/Reports", 0},
        {31, u"/ScreenShots", 0}, {7, u"/Default", 0},  {12, u"/Default", 13}, {21, u"", 0},
    };
    for (const auto& c : cases) {
        // A fresh string in each round keeps an earlier path from passing by chance. The path is
        // compared for refused types too: type 12 gives 13 and still fills in the Default folder,
        // while type 21 succeeds with the map folder itself.
        std::u16string path;
        EXPECT_EQ(map.GetResourceDir(c.type, path), c.result) << c.type;
        EXPECT_EQ(path, base + c.sub) << c.type;
    }
    map.CloseDB();
    // On a closed map the output must stay as it was, unlike the refusal of type 12 above, which
    // writes a path.
    std::u16string untouched = u"x";
    EXPECT_EQ(map.GetResourceDir(8, untouched), 3);
    EXPECT_EQ(untouched, u"x");
}

TEST_F(CreatedMap, CopyStartsClosedAndSharesNoHandle) {
    {
        // Both copies are destroyed at the end of this block, before the source is used again. If
        // one of them shared the connection or a prepared statement, its destructor would take
        // that away from the source and the calls below would fail.
        FieldMapDB copy(map);
        EXPECT_EQ(copy.GetDB(), nullptr);
        EXPECT_EQ(copy.GetMapDir(), map.GetMapDir());
        FieldMapDB assigned;
        assigned = map;
        EXPECT_EQ(assigned.GetDB(), nullptr);
    }
    CoordsAndIDTime none;
    // No row has this random id. The update still gives 0, so changing no rows counts as success,
    // and the call can test the statement without a stored record.
    none.ID = Util::RandomUuid();
    EXPECT_EQ(map.UpdateCoords(none), 0);  // the cached statement of the source still works
    Layer layer;
    EXPECT_EQ(map.GetLayer(layer, 2), 0);
}

// A map whose creation fails at the sixth layer.
class FailingLayerMap : public FieldMapDB {
protected:
    DBRes CreateDBStructure(bool inTransaction) override {
        // The base call comes first because the trigger needs the Layers table. Layer numbers
        // start at 0, so the abort at number 5 comes when five layers are already written, which
        // gives the failed creation real work to undo.
        const DBRes r = FieldMapDB::CreateDBStructure(inTransaction);
        if (r != 0) return r;
        return RunScript(
            "CREATE TRIGGER t BEFORE INSERT ON Layers WHEN NEW.LayerNum=5 BEGIN SELECT RAISE(ABORT, "
            "'no'); END");
    }
};

TEST(MapCreation, FailedCreateLeavesNothingBehind) {
    TempFolder dir;
    const std::string folder = dir.path() + "/Site 5";
    FailingLayerMap map;
    ASSERT_EQ(map.SetDBDir(std::u16string(folder.begin(), folder.end())), 0);
    // Result 1 stands for an SQLite error whose own code is kept in GetLastDBError. RAISE(ABORT)
    // in a trigger reports SQLITE_CONSTRAINT.
    EXPECT_EQ(map.Create(), 1);
    EXPECT_EQ(map.GetLastDBError(), SQLITE_CONSTRAINT);
    EXPECT_EQ(map.GetDB(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // An existing folder with a file of the user's stays, only the new parts go.
    std::filesystem::create_directories(folder + "/Pictures");
    // Pictures is one of the folders that Create makes itself, so the cleanup has to tell folders
    // that were there before from new ones: Pictures stays with its file, while Media and data.db
    // go. The same map object is used again, so a failed creation must also leave it fit for
    // another try.
    WriteBytes(folder + "/Pictures/p.jpg", "jpg");
    EXPECT_EQ(map.Create(), 1);
    EXPECT_EQ(ReadBytes(folder + "/Pictures/p.jpg"), "jpg");
    EXPECT_FALSE(std::filesystem::exists(folder + "/data.db"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Media"));
}

TEST(MapOpen, ForeignFilesAreRefusedAndLeftByteIdentical) {
    TempFolder dir;
    const std::string folder = dir.path() + "/M";
    std::string good;
    {
        FieldMapDB map;
        ASSERT_EQ(map.SetDBDir(std::u16string(folder.begin(), folder.end())), 0);
        ASSERT_EQ(map.Create(), 0);
        ASSERT_EQ(map.CloseDB(), 0);
        // The bytes are read after the close, so they are the complete file. Each damaged or
        // changed variant below starts from this copy.
        good = ReadBytes(folder + "/data.db");
    }
    // The lambda runs at once: it restores the good file, edits it with the sqlite3 program and
    // returns the resulting bytes. Version 170101 is above the 160419 that a new map gets, so
    // opening it must give 8.
    const std::string newer = [&] {
        WriteBytes(folder + "/data.db", good);
        Sqlite3(folder + "/data.db", "UPDATE Params SET Value=CAST('170101' AS BLOB) WHERE Name='DBVersion'");
        return ReadBytes(folder + "/data.db");
    }();
    const std::string noRecord = [&] {
        WriteBytes(folder + "/data.db", good);
        // Foreign keys are switched off so that the delete neither fails on the rows that refer to
        // the map record nor removes them with it.
        Sqlite3(folder + "/data.db", "PRAGMA foreign_keys=OFF; DELETE FROM Maps");
        return ReadBytes(folder + "/data.db");
    }();
    // {content, expected results}: a text file, a file cut to its first page, a newer schema,
    // a current schema without its map record.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<DBRes> results;
    } cases[] = {
        {"text", std::string(5000, 'x'), {1, 44}},
        {"truncated", good.substr(0, 4096), {1, 44}},
        {"newer", newer, {8}},
        {"no record", noRecord, {19}},
    };
    // Damaged files may give 1 or 44, hence a list of accepted results; the other two cases have
    // one exact answer. Each round writes its file before a new map object opens it, so nothing
    // carries over from the round before.
    for (const auto& c : cases) {
        WriteBytes(folder + "/data.db", c.bytes);
        FieldMapDB map;
        ASSERT_EQ(map.SetDBDir(std::u16string(folder.begin(), folder.end())), 0);
        const DBRes r = map.OpenDB();
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << c.what << " gave " << r;
        // The result is not checked, since after a refused open there may be nothing to close. The
        // file is compared only afterwards, so a write made while closing would be noticed as
        // well.
        map.CloseDB();
        EXPECT_EQ(ReadBytes(folder + "/data.db"), c.bytes) << c.what;
    }
}

TEST_F(CreatedMap, AddLayerChecksItsCoordinateSystemStyleAndNumber) {
    Layer bad;
    bad.SetNumber(20);
    bad.SetName(u"L20");
    bad.SetCoordSysID(Util::RandomUuid());
    // An unknown coordinate system gives 19, the code that also stands for a record not found, as
    // in the lookup of layer 20 below. An unknown style has a code of its own, 29.
    EXPECT_EQ(map.AddLayer(bad, true), 19);
    // Autocommit is nonzero only outside a transaction, so this shows that the refused call left
    // none open.
    EXPECT_NE(sqlite3_get_autocommit(map.GetDB()), 0);
    Layer found;
    EXPECT_EQ(map.GetLayer(found, 20), 19);

    Layer styled;
    styled.SetNumber(21);
    styled.SetCoordSysID(map.GetMapCoordSysID());
    styled.SetStyleID(Util::RandomUuid());
    EXPECT_EQ(map.AddLayer(styled, true), 29);

    // No style is set here, and for such a layer AddLayer makes one, as the layer "Ten" below
    // shows. When number 3 then turns out to be taken, the style must vanish with the layer: the
    // record's style id is nil again and the table still has ten rows.
    Layer taken;
    taken.SetNumber(3);
    taken.SetCoordSysID(map.GetMapCoordSysID());
    EXPECT_EQ(map.AddLayer(taken, true), 1);
    EXPECT_EQ(map.GetLastDBError(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(taken.GetStyleID()->is_nil());
    EXPECT_NE(sqlite3_get_autocommit(map.GetDB()), 0);
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Styles")), "10");

    Layer good;
    good.SetNumber(10);
    good.SetName(u"Ten");
    good.SetCoordSysID(map.GetMapCoordSysID());
    good.SetLayerType(0);
    ASSERT_EQ(map.AddLayer(good, true), 0);
    MapStyle style;
    // The add writes the id of the new style back into the record, which is how the test can look
    // it up. UpdateLayer below relies on the same filled record.
    ASSERT_EQ(map.GetStyle(style, *good.GetStyleID()), 0);
    EXPECT_EQ(style.GetColour().GetValue(), 0xFF0000FFu);
    EXPECT_EQ(std::u16string(style.GetLine()), u";1");
    std::vector<Layer> type1;
    ASSERT_EQ(map.GetLayers(type1, true), 0);
    // The map has eleven layers by now; with the filter on, the ten it was created with remain.
    EXPECT_EQ(type1.size(), 10u);  // the new layer is of type 0
    good.SetName(u"Renamed");
    ASSERT_EQ(map.UpdateLayer(good), 0);
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT Name FROM Layers WHERE LayerNum=10")), "Renamed");
}

TEST_F(CreatedMap, LayerCursorRestartsAndRebuilds) {
    QueryHandle* handle = nullptr;
    Layer layer;
    ASSERT_EQ(map.GetFirstLayer(&handle, layer, true), 0);
    ASSERT_EQ(map.GetNextLayer(handle, layer), 0);
    EXPECT_EQ(layer.GetNumber(), 1);
    // Calling GetFirstLayer again on a handle that stood at layer 1 goes back to layer 0. The call
    // after it changes the filter flag on the same handle and must start from layer 0 too.
    ASSERT_EQ(map.GetFirstLayer(&handle, layer, true), 0);
    EXPECT_EQ(layer.GetNumber(), 0);
    ASSERT_EQ(map.GetFirstLayer(&handle, layer, false), 0);
    EXPECT_EQ(layer.GetNumber(), 0);
    // The count starts at 1 because GetFirstLayer has already read layer 0; the loop adds the nine
    // others and stops at the first nonzero result.
    int n = 1;
    while (map.GetNextLayer(handle, layer) == 0) ++n;
    EXPECT_EQ(n, 10);
    DBBase::CloseQueryHandle(handle);
}

TEST_F(CreatedMap, CoordinatesOfOneMillisecondKeepTheirOrder) {
    const auto shape = AddShapeRow();
    // With the clock standing still, all three records are added at the same millisecond. Their
    // stored times must still differ, or reading them back by time could not give the order of the
    // list.
    FixedClock clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)));
    std::vector<Coords> list = {Wgs84Coords(shape, 1), Wgs84Coords(shape, 2), Wgs84Coords(shape, 3)};
    // Each row's texts read back as its own (the second row has none).
    const std::u16string names[] = {u"first point name", u"", u"third"}, antennas[] = {u"TRM59800.00 NONE", u"", u"A"};
    for (int i = 0; i < 3; ++i) list[i].SetName(names[i]), list[i].SetAntennaID(antennas[i]);
    ASSERT_EQ(map.AddObjectCoords(list, shape, true), 0);
    std::vector<Coords> back;
    ASSERT_EQ(map.GetCoordsList(&back, shape), 0);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].GetR1(), i + 1.0);
        EXPECT_EQ(back[i].GetNameString(), names[i]) << i;
        EXPECT_EQ(std::u16string(back[i].GetAntennaID()), antennas[i]) << i;
    }
    // Dividing by MapObjectTime_MS turns the difference into milliseconds. Neighbours must be 1 ms
    // apart, with a small tolerance because the times are doubles and their difference is rounded.
    EXPECT_NEAR((back[1].GetTime() - back[0].GetTime()) / MapObjectTime_MS, 1.0, 1e-3);
    EXPECT_NEAR((back[2].GetTime() - back[1].GetTime()) / MapObjectTime_MS, 1.0, 1e-3);

    QueryObject cursor;
    Coords c;
    ASSERT_EQ(map.GetFirstCoords(c, cursor, shape), 0);
    EXPECT_EQ(c.GetR1(), 1.0);
    ASSERT_EQ(map.GetNextCoords(c, cursor), 0);
    ASSERT_EQ(map.GetNextCoords(c, cursor), 0);
    // After the third record the cursor gives 19. A shape without coordinates gives 19 on the
    // first call already, and then no handle is left behind to close.
    EXPECT_EQ(map.GetNextCoords(c, cursor), 19);
    QueryObject none;
    EXPECT_EQ(map.GetFirstCoords(c, none, AddShapeRow()), 19);
    EXPECT_EQ(none.handle, nullptr);
}

TEST_F(CreatedMap, CoordinatesRoundTripEveryColumnAndRefuseBadValues) {
    const auto shape = AddShapeRow();
    Coords c = Wgs84Coords(shape, 0.7);
    c.SetName(u"base");
    c.SetR2(-1.3);
    c.SetR3(345.678);
    // Ten different values, so that swapped columns would show: index 0 gets 0.001 and index 9
    // gets 0.01, which the sqlite3 check below finds in column C10.
    for (int i = 0; i < 10; ++i) c.SetC(i, 0.001 * (i + 1));
    c.SetErrorType(1);
    // 0.5, 0.75 and 1.25 are exact in binary, so float values survive the way through a REAL
    // column. The doubles can be compared exactly as well, because SQLite stores REAL as an 8-byte
    // double.
    c.SetHDop(0.5f);
    c.SetVDop(0.75f);
    c.SetTDop(1.25f);
    c.SetHRMS(0.011);
    c.SetVRMS(0.022);
    c.SetGPSSatsCount(9);
    c.SetGLOSatsCount(7);
    c.SetEpochsCount(180);
    c.SetIsValidated(true);
    c.SetConfidence(0.95);
    c.SetConsistency(0.5);
    c.SetDuration(60);
    c.SetReferenceTime(60000.5);
    c.SetCoordinateSource(3);
    c.SetRefStationType(2);
    c.SetMShiftCounter(4);
    c.SetAntennaID(u"ANT-1");
    c.SetAntennaHeight(1.8);
    c.SetAntennaHeightMeasMode(2);
    c.SetCoordsType(5);
    c.SetDataType(3);
    c.SetShapeOrder(2);
    // A time set by the caller has to come back unchanged, not replaced by the clock.
    c.SetTime(60000.25);
    std::vector<Coords> list = {c};
    ASSERT_EQ(map.AddObjectCoords(list, shape, true), 0);
    Coords back;
    ASSERT_EQ(map.GetCoords(back, list[0].GetID()), 0);
    EXPECT_EQ(back.GetName(), std::u16string(u"base"));
    EXPECT_EQ(back.GetTime(), 60000.25);
    EXPECT_EQ(back.GetGeomID(), shape);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.GetR(i), c.GetR(i));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(back.GetC(i), c.GetC(i));
    EXPECT_EQ(back.GetErrorType(), 1);
    EXPECT_EQ(back.GetHDop(), 0.5f);
    EXPECT_EQ(back.GetVDop(), 0.75f);
    EXPECT_EQ(back.GetTDop(), 1.25f);
    EXPECT_EQ(back.GetHRMS(), 0.011);
    EXPECT_EQ(back.GetVRMS(), 0.022);
    EXPECT_EQ(back.GetGPSSatsCount(), 9);
    EXPECT_EQ(back.GetGLOSatsCount(), 7);
    EXPECT_EQ(back.GetEpochsCount(), 180);
    EXPECT_TRUE(back.GetIsValidated());
    EXPECT_EQ(back.GetConfidence(), 0.95);
    EXPECT_EQ(back.GetConsistency(), 0.5);
    EXPECT_EQ(back.GetDuration(), 60);
    EXPECT_EQ(back.GetReferenceTime(), 60000.5);
    EXPECT_EQ(back.GetCoordinateSource(), 3);
    EXPECT_EQ(back.GetRefStationType(), 2);
    EXPECT_EQ(back.GetMShiftCounter(), 4);
    EXPECT_EQ(std::u16string(back.GetAntennaID()), u"ANT-1");
    EXPECT_EQ(back.GetAntennaHeight(), 1.8);
    EXPECT_EQ(back.GetAntennaHeightMeasMode(), 2);
    EXPECT_EQ(back.GetCoordsType(), 5);
    EXPECT_EQ(back.GetDataType(), 3);
    EXPECT_EQ(back.GetShapeOrder(), 2);
    // Reference: sqlite3 sees the values in their columns.
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT R3||'|'||C10||'|'||GPSSats||'|'||ProcType||'|'||MShiftCounter FROM Coords")),
              "345.678|0.01|9|3|4");

    // A copy of type 5 becomes type 3 with a new id.
    CoordsAndIDTime moved;
    moved.CoordSysID = c.GetCoordSysID();
    moved.R1 = 0.8;
    // The call copies the stored row of the given id, puts in the new position and writes the new
    // id into moved.ID, which the reads and the update below use.
    ASSERT_EQ(map.CreateCoords(moved, list[0].GetID()), 0);
    Coords copy;
    ASSERT_EQ(map.GetCoords(copy, moved.ID), 0);
    EXPECT_EQ(copy.GetCoordsType(), 3);
    EXPECT_EQ(copy.GetR1(), 0.8);
    moved.R2 = 9.5;
    ASSERT_EQ(map.UpdateCoords(moved), 0);
    ASSERT_EQ(map.GetCoords(copy, moved.ID), 0);
    EXPECT_EQ(copy.GetR2(), 9.5);

    // NaN covariance is stored as 0 and drops the error type; a NaN position is refused.
    Coords nan = Wgs84Coords(shape, 1.0);
    nan.SetCxy(std::nan(""));
    nan.SetErrorType(1);
    std::vector<Coords> nans = {nan};
    ASSERT_EQ(map.AddObjectCoords(nans, shape, true), 0);
    ASSERT_EQ(map.GetCoords(back, nans[0].GetID()), 0);
    EXPECT_EQ(back.GetCxy(), 0.0);
    EXPECT_EQ(back.GetErrorType(), 0);
    Coords badR2 = Wgs84Coords(shape, 1.0);
    badR2.SetR2(std::nan(""));
    // The good record stands before the bad one, so a call that wrote rows as it went would leave
    // it behind. The count of 3 is the first record, its copy and the one with the NaN covariance.
    std::vector<Coords> bad = {Wgs84Coords(shape, 5.0), badR2};
    EXPECT_EQ(map.AddObjectCoords(bad, shape, true), 12);
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Coords")), "3");
}

TEST_F(CreatedMap, RecordsBreakingAKeyLeaveNothing) {
    const auto shape = AddShapeRow();
    Coords unknownSystem = Wgs84Coords(shape, 1.0);
    unknownSystem.SetCoordSysID(Util::RandomUuid());
    // The first record is valid and the second breaks the foreign key to the coordinate systems,
    // so the final count of 0 shows that the whole list is undone and not just the failing row.
    std::vector<Coords> list = {Wgs84Coords(shape, 1.0), unknownSystem};
    EXPECT_EQ(map.AddObjectCoords(list, shape, true), 1);
    EXPECT_EQ(map.GetLastDBError(), SQLITE_CONSTRAINT);
    Coords first = Wgs84Coords(shape, 2.0);
    // The id is fixed before the add, so both entries of the list below carry the same one and the
    // second insert breaks the primary key.
    first.GenerateID();
    std::vector<Coords> twice = {first, first};
    EXPECT_EQ(map.AddObjectCoords(twice, shape, true), 1);
    EXPECT_EQ(map.GetLastDBError(), SQLITE_CONSTRAINT);
    EXPECT_NE(sqlite3_get_autocommit(map.GetDB()), 0);
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Coords")), "0");
    // An empty list is no error, but a nil shape id is refused with 13 before the bad record in
    // the list could lead to result 1.
    std::vector<Coords> none;
    EXPECT_EQ(map.AddObjectCoords(none, shape, true), 0);
    EXPECT_EQ(map.AddObjectCoords(list, boost::uuids::uuid(), true), 13);
    // Replacing rows of the same id.
    std::vector<Coords> one = {first};
    ASSERT_EQ(map.AddObjectCoords(one, shape, true), 0);
    // The row is replaced, not added: the count stays 1 while R1 goes from 2 to 7. SQLite prints a
    // REAL with its decimal point, hence "7.0".
    one[0].SetR1(7.0);
    ASSERT_EQ(map.UpdateCoordsList(one, true), 0);
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*)||'|'||max(R1) FROM Coords")), "1|7.0");
    ASSERT_EQ(map.DeleteCoords(first.GetID()), 0);
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Coords")), "0");
}

TEST_F(CreatedMap, KilledWriterLeavesTheMapAsBefore) {
    const auto shape = AddShapeRow();
    // The map is closed before the fork because an SQLite connection must not be carried into a
    // child process; the child opens its own.
    ASSERT_EQ(map.CloseDB(), 0);
    const std::string before = Trim(Sqlite3(file, "SELECT count(*) FROM Coords"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FieldMapDB writer;
        writer.SetDBDir(std::u16string(folder.begin(), folder.end()));
        // The child leaves through _exit, so neither the fixture's destructors nor the test
        // framework's shutdown runs in it, and the temporary folder stays for the parent. Codes 2
        // and 3 are normal exits, which the WIFSIGNALED check below turns into a failure.
        if (writer.OpenDB() != 0) _exit(2);
        // The clock is read once a record: the kill lands half-way through the list.
        int calls = 0;
        SetDBClock([&calls] {
            // The signal is raised inside the clock call, so the process dies within
            // AddObjectCoords, at record 5000 of 10000 and before the commit.
            if (++calls == 5000) raise(SIGKILL);
            return std::chrono::system_clock::now();
        });
        std::vector<Coords> list(10000, Wgs84Coords(shape, 1.0));
        writer.AddObjectCoords(list, shape, true);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The map is opened before anything is counted, so SQLite first has to roll back what the dead
    // writer left. It is closed again so that the sqlite3 program reads the settled file.
    ASSERT_EQ(map.OpenDB(), 0);
    ASSERT_EQ(map.CheckIntegrity(false), 0);
    ASSERT_EQ(map.CloseDB(), 0);
    EXPECT_EQ(Trim(Sqlite3(file, "PRAGMA integrity_check")), "ok");
    EXPECT_EQ(Trim(Sqlite3(file, "SELECT count(*) FROM Coords")), before);
}

}  // namespace
}  // namespace mvtest
