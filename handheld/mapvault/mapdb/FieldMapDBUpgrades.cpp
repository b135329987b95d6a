// The dated upgrade steps of a map database: a file of an older release is
// walked forward one committed step at a time until it reaches "160419".
#include "mapdb/FieldMapDB.h"

#include "mapdb/FieldMapDBSchema.h"
#include "mapdb/MapLog.h"

#include <dbschema/SchemaConstants.h>
#include <dbschema/CoordinateSource.h>

#include <cstring>
#include <string>

namespace q7kdatabase {

namespace {

using Step = DBUpdater::Step;

#define MZ_MAP_STEP(name) static_cast<Step>(&FieldMapDB::name)
const DBUpdater kUpdaters[] = {
    {MZ_MAP_STEP(DBUpdate_120522), "120522"}, {MZ_MAP_STEP(DBUpdate_121107), "121107"}, {MZ_MAP_STEP(DBUpdate_140123), "140123"},
    {MZ_MAP_STEP(DBUpdate_140306), "140306"}, {MZ_MAP_STEP(DBUpdate_140507), "140507"}, {MZ_MAP_STEP(DBUpdate_140821), "140821"},
    {MZ_MAP_STEP(DBUpdate_141117), "141117"}, {MZ_MAP_STEP(DBUpdate_150213), "150213"}, {MZ_MAP_STEP(DBUpdate_150318), "150318"},
    {MZ_MAP_STEP(DBUpdate_150401), "150401"}, {MZ_MAP_STEP(DBUpdate_150610), "150610"}, {MZ_MAP_STEP(DBUpdate_150626), "150626"},
    {MZ_MAP_STEP(DBUpdate_150702), "150702"}, {MZ_MAP_STEP(DBUpdate_150702), "150917"}, {MZ_MAP_STEP(DBUpdate_150702), "150928"},
    {MZ_MAP_STEP(DBUpdate_151014), "151014"}, {MZ_MAP_STEP(DBUpdate_160118), "160118"}, {MZ_MAP_STEP(DBUpdate_160129), "160129"},
    {MZ_MAP_STEP(DBUpdate_160217), "160217"}, {MZ_MAP_STEP(DBUpdate_160220), "160220"}, {MZ_MAP_STEP(DBUpdate_160321), "160321"},
    {MZ_MAP_STEP(DBUpdate_160408), "160408"}, {MZ_MAP_STEP(DBUpdate_160418), "160418"},
};
#undef MZ_MAP_STEP

// The point type's id as some older releases stored it, its first three groups byte-swapped.
constexpr unsigned char kSwappedPointId[16] = {0xe9, 0x9d, 0xf6, 0xf8, 0x4e, 0x5a, 0x0d, 0x4b,
                                               0x98, 0x63, 0xf3, 0x93, 0xd4, 0xf2, 0x9c, 0xe4};

int NewProcType(int coordsType, int refStType, int procType) {
    switch (coordsType) {
        case 2:
            if (refStType == 3) return procType == 1 ? 4 : procType == 2 ? 5 : procType;
            return refStType == 6 ? 6 : procType;
        case 4:
        case 7:
        case 8:
        case 10:
        case 12:
        case 16:
            return dbschema::CoordinateSource::ConvertCoordinateTypeToSource(static_cast<dbschema::ECoordsType>(coordsType));
        default:
            return procType;
    }
}

int NewPostProcState(int current, int refStType) {
    if (refStType == 6) return 6;
    switch (current) {
        case 0:
            return refStType == 3 ? 4 : 1;
        case 1:
            return 1;
        case 2:
            return refStType == 3 ? 5 : 2;
        case 3:
            return 3;
        default:
            return 1;
    }
}

}  // namespace

void FieldMapDB::SetUpdaters() { DBBase::SetUpdaters(kUpdaters, sizeof kUpdaters / sizeof kUpdaters[0]); }

DBRes FieldMapDB::RunUpgradeStep(std::initializer_list<const char*> statements, const char* next) {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    for (const char* statement : statements)
        if ((r = RunScript(statement)) != dbres::Ok) break;
    if (r == dbres::Ok) r = SetDBVersion(next);
    return EndTransaction(true, r);
}

DBRes FieldMapDB::DBUpdate_120522() {
    return RunUpgradeStep({"ALTER TABLE Styles ADD COLUMN [Flags] INT NOT NULL DEFAULT 65535"}, "121107");
}

DBRes FieldMapDB::DBUpdate_121107() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN [Flags] INT NOT NULL DEFAULT 0"}, "140123");
}

DBRes FieldMapDB::DBUpdate_140123() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN [Tag] TEXT NULL"}, "140306");
}

DBRes FieldMapDB::DBUpdate_140306() {
    return RunUpgradeStep({"CREATE TABLE [Symbols]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NULL,[Code] INT NOT "
                           "NULL DEFAULT 0,[Icon] BLOB NULL DEFAULT NULL,[Zava] TEXT NULL)",
                           "ALTER TABLE GeometryObjects ADD COLUMN [SymbolID] BLOB(16) NULL DEFAULT NULL"},
                          "140507");
}

DBRes FieldMapDB::DBUpdate_140507() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN Param1 REAL NULL"}, "140821");
}

DBRes FieldMapDB::DBUpdate_140821() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    r = AddBackgroundToMapsTable();
    if (r == dbres::Ok) r = SetDBVersion("141117");
    return EndTransaction(true, r);
}

DBRes FieldMapDB::DBUpdate_141117() {
    return RunUpgradeStep({"ALTER TABLE Coords ADD COLUMN Confidence REAL NOT NULL DEFAULT 0",
                           "ALTER TABLE Coords ADD COLUMN Consistency REAL NOT NULL DEFAULT 0",
                           "ALTER TABLE Coords ADD COLUMN Duration INT NOT NULL DEFAULT 0"},
                          "150213");
}

DBRes FieldMapDB::DBUpdate_150213() {
    return RunUpgradeStep({"CREATE INDEX [ind_GeomObjectInfo_ObjID] ON [GeomObjectInfo] ([ObjID] ASC)"}, "150318");
}

DBRes FieldMapDB::DBUpdate_150318() {
    return RunUpgradeStep(
        {"ALTER TABLE Coords ADD COLUMN ReferenceTime REAL NOT NULL DEFAULT 0", "UPDATE Coords SET ReferenceTime = CTime"},
        "150401");
}

DBRes FieldMapDB::DBUpdate_150401() { return RunUpgradeStep({"ALTER TABLE Symbols ADD COLUMN MapSize REAL NULL"}, "150610"); }

DBRes FieldMapDB::DBUpdate_150610() {
    // Dropping the old table drops its indexes; both are made again, or
    // every text read of an upgraded map would scan the whole table.
    return RunUpgradeStep(
        {"CREATE TABLE [GeomObjectInfo_tmp]([ObjID] BLOB(16) NOT NULL,[Name] TEXT NOT NULL, [Value] TEXT NOT NULL);",
         "INSERT INTO [GeomObjectInfo_tmp] (ObjID, Name, Value) SELECT ObjID, Name, Value FROM GeomObjectInfo;",
         "DROP TABLE GeomObjectInfo;", mapschema::kCreateGeomObjectInfo,
         "INSERT INTO [GeomObjectInfo] (ObjID, Name, Value)\tSELECT ObjID, Name, Value FROM GeomObjectInfo_tmp;",
         "DROP TABLE GeomObjectInfo_tmp;", mapschema::kCreateGeomObjectInfoNameIndex, mapschema::kCreateGeomObjectInfoObjIDIndex},
        "150626");
}

DBRes FieldMapDB::DBUpdate_150626() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    r = RunScript(mapschema::kCreateGeomObjectAttributes);
    if (r == dbres::Ok) r = SetDBVersion("150702");
    if (r == dbres::Ok) r = DBUpdate_150702_CheckGeodeticType(false);
    if (r == dbres::Ok) r = DBUpdate_150702_CheckExData(false);
    return EndTransaction(true, r);
}

DBRes FieldMapDB::DBUpdate_150702_CheckGeodeticType(bool inTransaction) {
    std::string version;
    DBRes r = GetDBVersion(version);
    if (r != dbres::Ok) return r;
    DBParam marker;
    if (version != "150702" || GetParam(marker, "GeodeticTypeChecked", dbschema::IdNull) != dbres::NotFound) return dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    RunScript("UPDATE GeometryObjects SET GeodeticType = NULL WHERE GeodeticType IS NOT NULL");
    GeodeticType point;
    if (GetGeodeticType(point, dbschema::GEODETIC_TYPE_POINT) != dbres::Ok) {
        boost::uuids::uuid swapped{};
        std::memcpy(swapped.data, kSwappedPointId, 16);
        r = GetGeodeticType(point, swapped);
        if (r == dbres::Ok) r = DeleteFrom("GeodeticTypes");
        if (r == dbres::Ok) r = InitGeodeticTypesTable();
    }
    if (r == dbres::Ok) {
        sql::Statement s;
        r = PrepareQuery(
            "UPDATE GeometryObjects SET GeodeticType = CASE WHEN EXISTS ( SELECT * FROM Coords WHERE "
            "Coords.GeomObjID = GeometryObjects.ID AND Coords.CoordsType = 1 )  THEN ?1 WHEN EXISTS ( SELECT * FROM "
            "Coords WHERE Coords.GeomObjID = GeometryObjects.ID AND Coords.CoordsType = 2 )  THEN ?2 ELSE ?3 END "
            "WHERE GeometryObjects.OType = 1 AND GeometryObjects.GeodeticType IS NULL",
            &s.s);
        if (r == dbres::Ok) {
            int rc = sql::BindId(s.s, 1, dbschema::GEODETIC_TYPE_STAKE);
            if (rc == SQLITE_OK) rc = sql::BindId(s.s, 2, dbschema::GEODETIC_TYPE_POINT);
            if (rc == SQLITE_OK) rc = sql::BindId(s.s, 3, dbschema::GEODETIC_TYPE_STAKE);
            if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
            if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
        }
    }
    if (r == dbres::Ok) {
        marker.SetObject(dbschema::IdNull);
        marker.SetName("GeodeticTypeChecked");
        marker.SetData(int32_t{49});
        r = SetParam(&marker);
    }
    r = EndTransaction(inTransaction, r);
    return r;
}

DBRes FieldMapDB::DBUpdate_150702_CheckExData(bool inTransaction) {
    std::string version;
    DBRes r = GetDBVersion(version);
    if (r != dbres::Ok) return r;
    DBParam marker;
    if (version != "150702" || GetParam(marker, "ExDataSet", dbschema::IdNull) != dbres::NotFound) return dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = RunScript("UPDATE Coords SET ExData =0");
    if (r == dbres::Ok) {
        marker.SetObject(dbschema::IdNull);
        marker.SetName("ExDataSet");
        marker.SetData(int32_t{49});
        r = SetParam(&marker);
    }
    return EndTransaction(inTransaction, r);
}

DBRes FieldMapDB::DBUpdate_150702() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    // The old codes, tags and their attributes have no place in the new
    // tables; what is dropped is written to the log.
    for (const char* table : {"Tags", "CodeAttributes", "Codes"}) {
        unsigned rows = 0;
        if (QueryRowCount(table, &rows) == dbres::Ok && rows > 0) {
            const std::string line = std::string("Map upgrade drops ") + table + ": " + std::to_string(rows) + " rows";
            LogMapLine(std::u16string(line.begin(), line.end()));
        }
        DropTable(table);
    }
    for (const char* statement : {mapschema::kCreateCodes, mapschema::kCreateCodeAttributes, mapschema::kCreateTags})
        if (r == dbres::Ok) r = RunScript(statement);
    if (r == dbres::Ok) r = SetDBVersion("151014");
    if ((r = EndTransaction(true, r)) != dbres::Ok) return r;
    DeleteParam("ExDataSet", dbschema::IdNull);
    DeleteParam("GeodeticTypeChecked", dbschema::IdNull);
    return dbres::Ok;
}

DBRes FieldMapDB::DBUpdate_151014() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN [PostProcState] INT NOT NULL DEFAULT 0",
                           "ALTER TABLE GeometryObjects ADD COLUMN [SessionID] BLOB(16) NULL"},
                          "160118");
}

DBRes FieldMapDB::DBUpdate_160118() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN [Notes] TEXT NULL"}, "160129");
}

DBRes FieldMapDB::DBUpdate_160129() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN [RefStType] INT NOT NULL DEFAULT 0"}, "160217");
}

DBRes FieldMapDB::DBUpdate_160217() {
    return RunUpgradeStep({"ALTER TABLE Coords ADD COLUMN [ProcType] INT NOT NULL DEFAULT 1",
                           "ALTER TABLE Coords ADD COLUMN [RefStType] INT NOT NULL DEFAULT 0"},
                          "160220");
}

DBRes FieldMapDB::DBUpdate_160220() {
    return RunUpgradeStep({"ALTER TABLE GeometryObjects ADD COLUMN [ReportsCount] INT NOT NULL DEFAULT 0"}, "160321");
}

DBRes FieldMapDB::DBUpdate_160321() {
    return RunUpgradeStep({"ALTER TABLE Coords ADD COLUMN [MShiftCounter] INT NOT NULL DEFAULT 0"}, "160408");
}

DBRes FieldMapDB::DBUpdate_160408() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    std::vector<Coords> all;
    r = GetCoordsList(&all);
    std::shared_ptr<sqlite3_stmt> update;
    if (r == dbres::Ok) {
        update = PrepareStatementPtr("UPDATE Coords SET ProcType=?41 WHERE ID=?1", -1);
        if (!update) r = dbres::Failure;
    }
    for (size_t i = 0; i < all.size() && r == dbres::Ok; ++i) {
        const Coords& c = all[i];
        const int current = c.GetCoordinateSource();
        const int next = NewProcType(c.GetCoordsType(), c.GetRefStationType(), current);
        if (next == current) continue;
        int rc = sql::BindId(update.get(), 1, c.GetID());
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(update.get(), 41, next);
        if (rc == SQLITE_OK && (rc = sqlite3_step(update.get())) == SQLITE_DONE) rc = sqlite3_reset(update.get());
        if (StoreError(rc) != SQLITE_OK) r = dbres::Failure;
    }
    update.reset();
    if (r == dbres::Ok) r = SetDBVersion("160418");
    return EndTransaction(true, r);
}

DBRes FieldMapDB::DBUpdate_160418() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    std::vector<SimpleShape> points;
    r = GetAllObjects(&points, 0, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr);
    std::shared_ptr<sqlite3_stmt> state, flagsAndState;
    if (r == dbres::Ok) {
        state = PrepareStatementPtr("UPDATE GeometryObjects SET PostProcState=?22 WHERE ID=?1", -1);
        flagsAndState = PrepareStatementPtr("UPDATE GeometryObjects SET Flags=?18, PostProcState=?22 WHERE ID=?1", -1);
        if (!state || !flagsAndState) r = dbres::Failure;
    }
    for (size_t i = 0; i < points.size() && r == dbres::Ok; ++i) {
        SimpleShape& p = points[i];
        const int next = NewPostProcState(p.GetCurrentCoordinateType(), p.GetRefStationType());
        const bool base = p.GetGeodeticType() == dbschema::GEODETIC_TYPE_BASE_STATION;
        sqlite3_stmt* s = base ? flagsAndState.get() : state.get();
        if (base) p.SetIsBasePoint(true);
        int rc = sql::BindId(s, 1, p.GetID());
        if (rc == SQLITE_OK && base) rc = sqlite3_bind_int64(s, 18, static_cast<sqlite3_int64>(p.ShapeFlags));
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 22, next);
        if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_DONE) rc = sqlite3_reset(s);
        if (StoreError(rc) != SQLITE_OK) r = dbres::Failure;
    }
    state.reset();
    flagsAndState.reset();
    if (r == dbres::Ok) r = SetDBVersion("160419");
    return EndTransaction(true, r);
}

}  // namespace q7kdatabase
