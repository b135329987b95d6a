// Maps of older releases opened at "160419". The old files are fresh maps
// taken back through the inverse of each step; the schemas are compared
// with the sqlite3 program reading both files.
#include "OldFiles.h"
#include "MapTestSupport.h"

#include "mapdb/FieldMapDB.h"

#include <dbschema/SchemaConstants.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace mvtest {
namespace {

using boost::uuids::uuid;

// Columns (name, type, not null, default, key), foreign keys and indexes of
// every table, one line each, as sqlite3 reports them.
std::set<std::string> SchemaLines(const std::string& file) {
    const std::string text =
        Sqlite3(file,
                "SELECT 'col '||m.name||'.'||p.name||' '||p.type||' '||p.[notnull]||' '||"
                "coalesce(nullif(p.dflt_value,'NULL'),'-')||' '||p.pk||' #'||p.cid FROM sqlite_master m, "
                "pragma_table_info(m.name) p WHERE m.type='table' UNION ALL "
                "SELECT 'fk '||m.name||'.'||f.[from]||' '||f.[table]||'.'||f.[to]||' '||f.on_delete FROM "
                "sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type='table' UNION ALL "
                "SELECT 'index '||name||' '||tbl_name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'");
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

std::vector<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::vector<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

class OldMap : public NewMap {
protected:
    uuid AddPoint(const char16_t* name, std::initializer_list<int> coordsTypes) {
        Shape p(1);
        p.SetName(name);
        p.SetLayer(layer[0]);
        for (int t : coordsTypes) {
            Coords c;
            c.SetCoordSysID(map.GetMapCoordSysID());
            c.SetCoordsType(t);
            p.AddCoords(c);
        }
        p.AddTextData(ObjectTextData{u"Note", name});
        EXPECT_EQ(map.AddShape(p, true), 0);
        return p.GetID();
    }
    // Closes the new map and takes it back to `version`.
    void Age(const std::string& version) {
        map.CloseDB();
        MakeOldMap(file, version);
        ASSERT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), version);
    }
    DBRes Open() {
        FieldMapDB old;
        old.SetDBDir(U(folder));
        const DBRes r = old.OpenDB();
        old.CloseDB();
        return r;
    }
};

TEST_F(OldMap, OldestMapReachesTheCurrentSchema) {
    AddPoint(u"P1", {2});
    Age("120522");
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), "160419");
    EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Q("PRAGMA foreign_key_check"), "");
    EXPECT_EQ(Q("SELECT count(*) FROM Params WHERE Name IN ('ExDataSet','GeodeticTypeChecked')"), "0");
    EXPECT_EQ(Q("SELECT Name||Value FROM GeomObjectInfo"), "NoteP1");

    TempFolder fresh;
    FieldMapDB other;
    other.SetDBDir(U(fresh.path() + "/New"));
    ASSERT_EQ(other.Create(), 0);
    other.CloseDB();
    const auto upgraded = SchemaLines(file), current = SchemaLines(fresh.path() + "/New/data.db");
    // Only what the upgrade steps write differently: ProcType defaults to 1,
    // ReportsCount has a default, SymbolID no foreign key. The indexes are alike.
    EXPECT_EQ(Minus(current, upgraded),
              (std::vector<std::string>{"col Coords.ProcType INT 1 0 0 #40", "col GeometryObjects.ReportsCount INT 1 - 0 #25",
                                        "fk GeometryObjects.SymbolID Symbols.ID RESTRICT"}));
    EXPECT_EQ(Minus(upgraded, current),
              (std::vector<std::string>{"col Coords.ProcType INT 1 1 0 #40", "col GeometryObjects.ReportsCount INT 1 0 0 #25"}));
}

TEST_F(OldMap, EachVersionRunsOnlyItsStepsAndAMissingTableStopsAtTheLastCommit) {
    for (const char* version : {"150917", "150928", "160321"}) {
        TempFolder d;
        FieldMapDB m;
        m.SetDBDir(U(d.path() + "/M"));
        ASSERT_EQ(m.Create(), 0);
        m.CloseDB();
        MakeOldMap(d.path() + "/M/data.db", version);
        // Steps before 13 would add columns that exist: the open would fail.
        FieldMapDB old;
        old.SetDBDir(U(d.path() + "/M"));
        EXPECT_EQ(old.OpenDB(), 0) << version;
        old.CloseDB();
    }
    // A table that step 19 reads is missing: step 19 fails, 16 to 18 stay.
    Age("151014");
    Sqlite3(file, "PRAGMA foreign_keys=OFF; DROP TABLE Coords;");
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), "160217");
    // A version that no step starts from.
    Sqlite3(file, "UPDATE Params SET Value='150801' WHERE Name='DBVersion'");
    EXPECT_EQ(Open(), 8);
    EXPECT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), "150801");
}

TEST_F(OldMap, ProcessingTypesAndPostProcessingStates) {
    // Step 22: (CoordsType, RefStType, ProcType) -> ProcType.
    struct Row {
        int t, r, p, expected;
    } rows[] = {
        {2, 3, 1, 4}, {2, 3, 2, 5}, {2, 3, 7, 7},  {2, 6, 1, 6},  {2, 1, 1, 1},  {4, 0, 9, 1},
        {7, 0, 9, 2}, {8, 0, 9, 3}, {10, 0, 9, 4}, {12, 0, 9, 5}, {16, 0, 9, 6}, {5, 0, 9, 9},
    };
    std::vector<int> types;
    for (const auto& row : rows) types.push_back(row.t);
    Shape p(1);
    p.SetName(u"Base");
    p.SetLayer(layer[0]);
    p.SetGeodeticType(dbschema::GEODETIC_TYPE_BASE_STATION);
    p.SetFlags(0);
    for (const auto& row : rows) {
        Coords c;
        c.SetCoordSysID(map.GetMapCoordSysID());
        c.SetCoordsType(row.t);
        c.SetRefStationType(row.r);
        c.SetCoordinateSource(row.p);
        c.SetR1(row.expected);
        p.AddCoords(c);
    }
    ASSERT_EQ(map.AddShape(p, true), 0);
    // Step 23: (PostProcState, RefStType) -> PostProcState.
    struct Point {
        int c, r, expected;
    } points[] = {
        {0, 3, 4}, {0, 1, 1}, {1, 3, 1}, {2, 3, 5}, {2, 0, 2}, {3, 3, 3}, {9, 0, 1}, {2, 6, 6},
    };
    for (const auto& pt : points) {
        Shape s(1);
        s.SetName(u"S");
        s.SetLayer(layer[0]);
        s.SetCurrentCoordinateType(pt.c);
        s.SetRefStationType(pt.r);
        s.SetNotes(U(std::to_string(pt.expected)));
        ASSERT_EQ(map.AddShape(s, true), 0);
    }
    Age("160408");
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Coords WHERE ProcType<>CAST(R1 AS INT)"), "0");
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects WHERE Name='S' AND PostProcState<>CAST(Notes AS INT)"), "0");
    EXPECT_EQ(Q("SELECT Flags||' '||PostProcState FROM GeometryObjects WHERE Name='Base'"), "4 1");
}

TEST_F(OldMap, GeodeticTypesAreDerivedAgainAtStep12) {
    const uuid stake1 = AddPoint(u"A", {1, 2}), point = AddPoint(u"B", {2}), stake2 = AddPoint(u"C", {});
    (void)stake1;
    (void)stake2;
    Age("150626");
    // An older file kept the point type's id byte-swapped: the types are written again.
    Sqlite3(file, "UPDATE GeodeticTypes SET ID=X'E99DF6F84E5A0D4B9863F393D4F29CE4' WHERE Name='Point'");
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Q("SELECT group_concat(Name) FROM (SELECT Name FROM GeometryObjects WHERE hex(GeodeticType)='" +
                Hex(dbschema::GEODETIC_TYPE_STAKE) + "' ORDER BY Name)"),
              "A,C");
    EXPECT_EQ(Q("SELECT hex(GeodeticType) FROM GeometryObjects WHERE hex(ID)='" + Hex(point) + "'"),
              Hex(dbschema::GEODETIC_TYPE_POINT));
    EXPECT_EQ(Q("SELECT count(*) FROM GeodeticTypes"), "20");
}

TEST_F(OldMap, Step12WithoutThePointTypeFails) {
    Age("150626");
    Sqlite3(file, "UPDATE GeodeticTypes SET ID=X'00' WHERE Name='Point'");
    EXPECT_EQ(Open(), 16);
    EXPECT_EQ(Q("SELECT Value FROM Params WHERE Name='DBVersion'"), "150626");
}

}  // namespace
}  // namespace mvtest
