// The catalogue GenMapsData.db3: creation, the upgrades of older
// catalogues (made by undoing the steps of a fresh one), its parameters and
// folders, and the objects mirror. Reference values come from the sqlite3
// program reading the file.
#include "OldFiles.h"
#include "MapTestSupport.h"

#include "catalogue/GeneralMapsDataDB.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <filesystem>

namespace mvtest {
namespace {

using boost::uuids::uuid;

// The last byte is set to 1, so even Id(0) differs from the null id, which has a meaning of its
// own in the calls below.
uuid Id(unsigned char b) {
    uuid id{};
    id.data[0] = b;
    id.data[15] = 1;
    return id;
}

// Gives each test a new catalogue in its own temporary folder, with db ready for use.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.path() + "/GenMapsData.db3";
        db.SetDBDir(U(dir.path()));
        ASSERT_EQ(db.Create(), 0);
    }
    // Asks the sqlite3 program and not db, so an expected value does not pass through the code
    // under test.
    std::string Q(const std::string& sql) { return Trim(Sqlite3(file, sql)); }
    void AddMap(const uuid& id, const char16_t* name) {
        FullMapInfo map;
        map.ID = id;
        map.Name = name;
        map.MapType = 1;
        map.CoordSysID = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
        // A failed ASSERT_EQ leaves only this helper, and the calling test runs on.
        ASSERT_EQ(db.AddMap(map), 0);
    }
    MapObjectBase Object(const uuid& id, const char16_t* name, int type, double time) {
        MapObjectBase o;
        o.SetID(id);
        o.SetName(name);
        o.SetObjectType(static_cast<dbschema::EMapObjectType>(type));
        o.SetTime(time);
        return o;
    }
    // The object is taken by value, so temporaries can be passed and AddObject works on the
    // address of a local copy.
    DBRes Add(MapObjectBase object, const uuid& map) { return db.AddObject(&object, map); }
    // An upgrade runs when a file is opened, so db is closed and a fresh object opens the file.
    // The result of closing db is ignored because some tests have closed it already. db stays
    // closed afterwards, and further checks go through Q.
    DBRes Reopen() {
        db.CloseDB();
        GeneralMapsDataDB again;
        again.SetDBDir(U(dir.path()));
        const DBRes r = again.OpenDB();
        again.CloseDB();
        return r;
    }

    // Declared before db and therefore destroyed after it, so the folder object outlives the
    // database object.
    TempFolder dir;
    std::string file;
    GeneralMapsDataDB db;
};

TEST_F(Catalogue, NewCatalogueFoldersAndParameters) {
    EXPECT_EQ(Q("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type='table' ORDER BY name)"),
              "CoordSystems,Maps,Objects,Params,TaskStageParams,TaskStages,Tasks");
    EXPECT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), "141215");
    EXPECT_EQ(Q("SELECT count(*) FROM CoordSystems"), "7");
    for (const char* sub : {"$Raw Data", "$Pictures", "$Media", "$Reports", "$ScreenShots", "$Default"})
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/" + sub)) << sub;

    // Type 1 gives 13 and still fills in $Default, while type 7 gets the same folder as a success.
    struct Case {
        int type;
        DBRes result;
        const char* folder;
    } cases[] = {{9, 0, "$Pictures"}, {1, 13, "$Default"}, {7, 0, "$Default"}, {31, 0, "$ScreenShots"}};
    for (const auto& c : cases) {
        std::u16string folder;
        EXPECT_EQ(db.GetResourceDir(static_cast<dbschema::EMapObjectType>(c.type), folder), c.result);
        EXPECT_EQ(folder, U(dir.path() + "/" + c.folder));
    }
    // "Site" needs five characters with its terminator, so a size of 4 is too small and 5 just
    // fits.
    char buffer[5];
    EXPECT_EQ(db.GetLastOpenedMap(buffer, 5), dbres::NotFound);
    ASSERT_EQ(db.SetLastOpenedMap("Site"), 0);
    EXPECT_EQ(db.GetLastOpenedMap(buffer, 4), dbres::TooSmall);
    ASSERT_EQ(db.GetLastOpenedMap(buffer, 5), 0);
    EXPECT_STREQ(buffer, "Site");
    EXPECT_EQ(db.GetLastOpenedMap(nullptr, 5), dbres::InvalidArgument);
}

// Each round puts the same starting bytes back, ages them to one version and opens the result, so
// no round depends on the one before.
TEST_F(Catalogue, OlderCataloguesReachTheCurrentVersion) {
    AddMap(Id(1), u"Field1");
    ASSERT_EQ(Add(Object(Id(10), u"P1", 1, 60000.0), Id(1)), 0);
    // Puts a row into Tasks, so that the count of 0 expected after each upgrade is not merely that
    // of a table nobody filled.
    Sqlite3(file, "INSERT INTO Tasks VALUES (X'01', 'old task', 0, NULL, 0)");
    // The file is copied and overwritten from here on, so db must let go of it first.
    db.CloseDB();
    const std::string pristine = ReadBytes(file);
    struct Case {
        const char* version;
        // Whether a Symbols table is expected after the upgrade: for 140507 and the older versions
        // here, but not for the three later ones.
        bool symbols;
    } cases[] = {
        {"141201", false}, {"141208", false}, {"141117", false}, {"140507", true},
        {"120517", true},  {"110314", true},  {"101214", true},
    };
    for (const auto& c : cases) {
        WriteBytes(file, pristine);
        MakeOldCatalogue(file, c.version);
        EXPECT_EQ(Reopen(), 0) << c.version;
        EXPECT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), "141215") << c.version;
        EXPECT_EQ(Q("SELECT count(*) FROM sqlite_master WHERE name='Symbols'"), c.symbols ? "1" : "0") << c.version;
        EXPECT_EQ(Q("SELECT count(*) FROM Tasks"), "0") << c.version;
        EXPECT_EQ(Q("SELECT count(*) FROM pragma_foreign_key_list('Maps')"), "0") << c.version;
        EXPECT_EQ(Q("SELECT count(*) FROM pragma_table_info('Maps') WHERE name='Background'"), "1") << c.version;
        // Name P1 and type 1 joined give P11, so a single row has survived with both values
        // intact.
        EXPECT_EQ(Q("SELECT Name||OType FROM Objects"), "P11") << c.version;
        EXPECT_EQ(Q("SELECT count(*) FROM pragma_table_info('Objects')"), "6") << c.version;
        EXPECT_EQ(Q("PRAGMA foreign_key_check"), "") << c.version;
    }
}

TEST_F(Catalogue, MarkerKeepsTheTablesAndTheOldestFillsItsMaps) {
    AddMap(Id(1), u"Field1");
    db.CloseDB();
    const std::string pristine = ReadBytes(file);
    MakeOldCatalogue(file, "140507");
    // This row makes the upgrade from 140507 keep the foreign key of Maps, which the test above
    // expects to be gone without it. The row itself has disappeared after the upgrade.
    Sqlite3(file, "INSERT INTO Params VALUES (zeroblob(16), 'no_map_fk_cs', 2, 2, '1')");
    ASSERT_EQ(Reopen(), 0);
    // The tables stay as they were (Maps still refers to its system), with Background added.
    EXPECT_EQ(Q("SELECT count(*) FROM pragma_foreign_key_list('Maps')"), "1");
    EXPECT_EQ(Q("SELECT count(*) FROM pragma_table_info('Maps') WHERE name='Background'"), "1");
    EXPECT_EQ(Q("SELECT count(*) FROM Params WHERE Name='no_map_fk_cs'"), "0");

    WriteBytes(file, pristine);
    MakeOldCatalogue(file, "101208");
    ASSERT_EQ(Reopen(), 0);
    const std::string wgs84 = Hex(Util::ConvertValueType(dbschema::UUID_CSG_WGS_84));
    // Joins the columns into one line, so one comparison covers the whole map: Field1, type 1,
    // then zeros, then the WGS 84 id.
    EXPECT_EQ(Q("SELECT Name||' '||MapType||' '||Current||' '||Scale||' '||CentreR1||' '||CentreR2||' '||"
                "hex(CoordSysID) FROM Maps"),
              "Field1 1 0 0.0 0.0 0.0 " + wgs84);
    // Catches a working table with a name ending in Temp that the upgrade failed to drop.
    EXPECT_EQ(Q("SELECT count(*) FROM sqlite_master WHERE name LIKE '%Temp'"), "0");
    EXPECT_EQ(Q("SELECT count(*) FROM CoordSystems"), "7");

    // The 140507 step refuses a file of another version.
    GeneralMapsDataDB open;
    open.SetDBDir(U(dir.path()));
    ASSERT_EQ(open.OpenDB(), 0);
    // The file has already been brought up to date, so the step called directly finds a version it
    // does not start from.
    EXPECT_EQ(open.DBUpdate_140507(), dbres::NotSupported);
}

// The smallest 64-bit integer has no positive counterpart, so abs() fails on row B while the
// statement is being stepped. Row A can be read before that. Both calls must return 1 and not pass
// off a shortened list as complete.
TEST_F(Catalogue, ListsCutShortByAFailedStepAreReported) {
    AddMap(Id(1), u"North");
    ASSERT_EQ(db.AddObjects({Object(Id(10), u"A", 1, 100.0), Object(Id(11), u"B", 1, 100.5)}, Id(1), true), 0);
    // Objects becomes a view whose second row fails when it is read (integer overflow).
    Sqlite3(file,
            "PRAGMA foreign_keys=OFF; ALTER TABLE Objects RENAME TO Stored; CREATE VIEW Objects AS SELECT ID, "
            "MapID, Name, OType, CASE WHEN Name='B' THEN abs(-9223372036854775807-1) ELSE CTime END AS CTime, "
            "Data FROM Stored;");
    std::vector<MapObjectBase> list;
    EXPECT_EQ(db.GetObjectsList(static_cast<dbschema::EMapObjectType>(1), list, DBListSortOrder()), 1);
    std::vector<FullMapInfo> maps;
    // The range 0.0 to 200.0 takes in the stored times of both rows, so B is not passed over for
    // its date.
    EXPECT_EQ(db.GetModifiedMaps(maps, 0.0, 200.0), 1);
}

TEST_F(Catalogue, DamagedCatalogueIsReportedMalformed) {
    db.CloseDB();
    std::string bytes = ReadBytes(file);
    // The first 100 bytes, the SQLite header, are kept, so the file still looks like a database
    // and the damage lies in its pages. The others depend only on their position: byte 100 gets
    // 700, which is cut to 188.
    for (size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteBytes(file, bytes);
    GeneralMapsDataDB damaged;
    damaged.SetDBDir(U(dir.path()));
    EXPECT_EQ(damaged.OpenDB(), dbres::Malformed);
}

// The steps build on each other: three objects go into North and one into East, and the later
// counts of 4, 2, 2, 1 and 0 follow from the deletions in between.
TEST_F(Catalogue, ObjectsMirrorAcrossMaps) {
    AddMap(Id(1), u"North");
    AddMap(Id(2), u"East");
    // A null map id breaks the NOT NULL column: 1, nothing written.
    EXPECT_EQ(Add(Object(Id(9), u"X", 1, 100.0), uuid()), 1);
    // The list form answers the null map id with 13, where the single form above gave 1.
    EXPECT_EQ(db.AddObjects({Object(Id(9), u"X", 1, 100.0)}, uuid(), true), 13);
    EXPECT_EQ(Q("SELECT count(*) FROM Objects"), "0");
    ASSERT_EQ(db.AddObjects({Object(Id(10), u"P10", 1, 100.0), Object(Id(11), u"p2", 1, 100.5), Object(Id(12), u"L", 5, 101.0)},
                            Id(1), true),
              0);
    ASSERT_EQ(Add(Object(Id(20), u"P1", 1, 100.2), Id(2)), 0);

    std::vector<FullMapInfo> maps;
    ASSERT_EQ(db.GetModifiedMaps(maps, 100.0, 101.0), 0);
    ASSERT_EQ(maps.size(), 2u);
    // The maps come back by name and not in the order of adding, as North was added first.
    EXPECT_EQ(maps[0].Name, u"East");
    EXPECT_EQ(maps[1].Name, u"North");
    // The upper bound is excluded.
    EXPECT_EQ(db.CheckObjectsByDate(101.0, 102.0), 15);
    // Nothing lies between: p2 at 100.5 is too early, and L at 101.0 sits on the excluded bound.
    EXPECT_EQ(db.CheckObjectsByDate(100.6, 101.0), 16);

    std::vector<MapObjectBase> list;
    ASSERT_EQ(db.GetObjectsList(static_cast<dbschema::EMapObjectType>(1), list, DBListSortOrder()), 0);
    // The list covers both maps: P10 and p2 from North and P1 from East. L is left out because its
    // type is 5.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].GetName(), std::u16string(u"P1"));
    std::vector<std::u16string> names;
    ASSERT_EQ(db.GetMapsListForObjectType(names, static_cast<dbschema::EMapObjectType>(5)), 0);
    EXPECT_EQ(names, std::vector<std::u16string>{u"North"});

    MapObjectBase found;
    uuid mapId{};
    ASSERT_EQ(db.GetObjectInfo(found, &mapId, Id(12)), 0);
    EXPECT_EQ(found.GetObjectType(), 5);
    EXPECT_EQ(mapId, Id(1));
    FullMapInfo holder;
    ASSERT_EQ(db.GetObjectMap(holder, Id(20)), 0);
    EXPECT_EQ(holder.Name, u"East");
    EXPECT_EQ(db.GetObjectW(found, Id(99)), dbres::NotFound);

    // Deleting by ids with the null map id deletes nothing; by type in one map.
    const uuid ids[] = {Id(10), Id(11)};
    ASSERT_EQ(db.DeleteObjects(ids, 2, uuid(), true), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Objects"), "4");
    ASSERT_EQ(db.DeleteObjects(ids, 2, Id(1), true), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Objects"), "2");
    // Id(20) is in map 2, so naming map 1 succeeds without deleting anything. With the null map id
    // DeleteObject does remove it, unlike DeleteObjects above, which deleted nothing for a null
    // map.
    ASSERT_EQ(db.DeleteObject(Id(20), Id(1)), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Objects"), "2");
    ASSERT_EQ(db.DeleteObject(Id(20), uuid()), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Objects"), "1");
    ASSERT_EQ(db.RemoveMapData(Id(1), true), 0);
    // The count and the remaining map name are joined, hence 0East. The last object, L, belonged
    // to North and went with it.
    EXPECT_EQ(Q("SELECT count(*) FROM Objects") + Q("SELECT group_concat(Name) FROM Maps"), "0East");
    // Removing a map that is not there counts as success.
    EXPECT_EQ(db.RemoveMapData(Id(7), true), 0);
}

}  // namespace
}  // namespace mvtest
