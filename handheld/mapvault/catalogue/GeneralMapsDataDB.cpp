// The catalogue file: its creation script, folders, parameters and the
// dated upgrade steps of older catalogues.
#include "catalogue/GeneralMapsDataDB.h"

#include "base/SqlBind.h"
#include "base/BoundedText.h"
#include "records/ObjectTypes.h"

#include <dbschema/SchemaConstants.h>

namespace q7kdatabase {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope is otherwise visible in its own source only.
const char16_t* const GeneralMapsDBFileName = u"GenMapsData.db3";

namespace {

// Kept equal to the version DBUpdate_141117 writes, so that the chain of upgrade steps ends at the
// version this class expects.
constexpr const char* kSoftwareVersion = "141215";

// The upgrade steps run entries of this list by number, so inserting, moving or changing an entry
// also changes what they build: 6 to 8 make Objects with its two indexes, 9 to 13 the task tables.
// Tables stand before the ones that refer to them. The Maps entry already has Background, while
// DBUpdate_140507 builds Maps without it and adds the column afterwards.
const char* const kScript[] = {
    "CREATE TABLE [Params]([ObjID] BLOB(16) NOT NULL,[Name] TEXT NOT NULL,[Type] INT NOT NULL,[Size] INT NOT NULL, "
    "[Value] BLOB NULL,CONSTRAINT [pk_Params] PRIMARY KEY([ObjID],[Name]))",
    "CREATE TABLE CoordSystems([ID] BLOB(16) UNIQUE NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[Sys] TEXT NOT "
    "NULL,[Zone] TEXT NOT NULL,[VSys] TEXT NOT NULL,[VZone] TEXT NOT NULL,[CoordSysType] INT NOT NULL,[CTime] REAL "
    "NOT NULL,[Transform] TEXT NOT NULL)",
    "CREATE UNIQUE INDEX [ind_CoordSys] ON [CoordSystems]([Sys] ASC,[Zone] ASC,[VSys] ASC,[VZone] ASC)",
    "CREATE TABLE [Maps]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[CTime] REAL NOT NULL,[ATime] REAL "
    "NOT NULL,[BriefName] TEXT NULL,[MapType] INT NOT NULL,[Current] INT NOT NULL,[CoordSysID] BLOB(16) NOT "
    "NULL,[Scale] REAL NOT NULL,[CentreR1] REAL NOT NULL,[CentreR2] REAL NOT NULL,[Background] TEXT NULL)",
    "CREATE UNIQUE INDEX [ind_Maps_Name] ON [Maps]([Name] ASC)",
    "CREATE TABLE [Objects]([ID] BLOB(16) NOT NULL PRIMARY KEY,[MapID] BLOB(16) NOT NULL,[Name] TEXT NOT "
    "NULL,[OType] INT NOT NULL,[CTime] REAL NOT NULL,[Data] BLOB NULL,CONSTRAINT fk_Objects_MapID FOREIGN KEY "
    "([MapID]) REFERENCES [Maps]([ID]) ON DELETE CASCADE)",
    "CREATE INDEX [ind_Objects_OType] ON [Objects] ([OType])",
    "CREATE INDEX [ind_Objects_Name] ON [Objects] ([Name])",
    "CREATE TABLE [Tasks]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[CTime] REAL NOT NULL,[ObjectID] "
    "BLOB(16) NULL,[State] INT NOT NULL,CONSTRAINT fk_Task_ObjectID FOREIGN KEY ([ObjectID]) REFERENCES "
    "[Objects]([ID]) ON DELETE CASCADE)",
    "CREATE TABLE [TaskStages]([ID] BLOB(16) NOT NULL PRIMARY KEY,[TaskID] BLOB(16) NOT NULL,[Order] INT NOT "
    "NULL,[Name] TEXT NOT NULL,[Description] TEXT NULL,[State] TEXT NULL,CONSTRAINT fk_TaskStages_TaskID FOREIGN KEY "
    "([TaskID]) REFERENCES [Tasks]([ID]) ON DELETE CASCADE)",
    "CREATE INDEX ind_TaskStages_Task_Order ON  [TaskStages]([TaskID] ASC,[Order] ASC)",
    "CREATE TABLE [TaskStageParams]([ID] INTEGER PRIMARY KEY ASC, [StageID] BLOB(16) NOT NULL,[Param] TEXT NOT "
    "NULL,[Value] TEXT NULL,CONSTRAINT fk_TaskStageParams_StageID FOREIGN KEY ([StageID]) REFERENCES "
    "[TaskStages]([ID]) ON DELETE CASCADE)",
    "CREATE INDEX ind_TaskStageParams_Stage_Param ON  [TaskStageParams]([StageID] ASC,[Param] ASC)",
};

// Script statements by their number (1 to 13).
const char* Statement(int n) { return kScript[n - 1]; }

using Step = DBUpdater::Step;
#define MZ_CAT_STEP(name) static_cast<Step>(&GeneralMapsDataDB::name)
// Each step is listed under the version it starts from and writes the next one itself: 101208
// leads to 101214, 110314, 120517, 140507, 141117 and then 141215. The entries 141201 and 141208
// run the body of 141117 and so go straight to 141215.
const DBUpdater kUpdaters[] = {
    {MZ_CAT_STEP(DBUpdate_101208), "101208"}, {MZ_CAT_STEP(DBUpdate_101214), "101214"}, {MZ_CAT_STEP(DBUpdate_110314), "110314"},
    {MZ_CAT_STEP(DBUpdate_120517), "120517"}, {MZ_CAT_STEP(DBUpdate_140507), "140507"}, {MZ_CAT_STEP(DBUpdate_141117), "141117"},
    {MZ_CAT_STEP(DBUpdate_141201), "141201"}, {MZ_CAT_STEP(DBUpdate_141208), "141208"},
};
#undef MZ_CAT_STEP

// The names repeat the directory list given in the constructor; one changed in a single place
// would point to a folder that is not in that list.
const char16_t* ResourceFolderOf(int type) {
    switch (type) {
        case 8:
            return u"$Raw Data";
        case 9:
            return u"$Pictures";
        case 10:
            return u"$Media";
        case 11:
            return u"$Reports";
        case 31:
            return u"$ScreenShots";
        default:
            return u"$Default";
    }
}

}  // namespace

GeneralMapsDataDB::GeneralMapsDataDB() {
    SetSoftwareDBVersion(kSoftwareVersion);
    SetDefaultDBFileName(GeneralMapsDBFileName);
    SetDBDirStructure({u"$Raw Data", u"$Pictures", u"$Media", u"$Reports", u"$ScreenShots", u"$Default"});
    SetDBStructureScript(std::vector<std::string>(std::begin(kScript), std::end(kScript)));
    SetUpdaters();
}

// The task statements go first, because SQLite does not fully close a connection that still has
// unfinalised statements.
GeneralMapsDataDB::~GeneralMapsDataDB() {
    CloseTaskQueries();
    DBBase::CloseDB();
}

void GeneralMapsDataDB::SetUpdaters() { DBBase::SetUpdaters(kUpdaters, sizeof kUpdaters / sizeof kUpdaters[0]); }

// Overridden so that a close asked for through the base class also finalises the task statements
// beforehand.
DBRes GeneralMapsDataDB::CloseDB() {
    CloseTaskQueries();
    return DBBase::CloseDB();
}

// The base is called with false because the transaction is opened here: the tables and the default
// coordinate systems are then written in the same one, and the rows are generated only once their
// table exists.
DBRes GeneralMapsDataDB::CreateDBStructure(bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return EndTransaction(true, r);
    r = DBBase::CreateDBStructure(false);
    if (r == dbres::Ok) r = GenerateDefaultCoordSysList();
    return EndTransaction(inTransaction, r);
}

// The name is kept as a parameter under the null id, so it belongs to no object. When the look-up
// fails, its result is returned as it is and the buffer stays untouched.
DBRes GeneralMapsDataDB::GetLastOpenedMap(char* buffer, int size) {
    if (!buffer || size <= 0) return dbres::InvalidArgument;
    std::string name;
    const DBRes r = GetParam("LastOpenedMap", name, dbschema::IdNull);
    if (r != dbres::Ok) return r;
    return DBStrCpy(buffer, static_cast<size_t>(size), name.c_str());
}

DBRes GeneralMapsDataDB::SetLastOpenedMap(const char* name) {
    if (!name) return dbres::InvalidArgument;
    DBParam p;
    p.SetObject(dbschema::IdNull);
    p.SetName("LastOpenedMap");
    p.SetData(name);
    return SetParam(&p);
}

// Type 9 gives the catalogue's directory followed by /$Pictures, and a type the switch does not
// list gives /$Default. The result code comes from IsResourceType alone, not from the folder
// found.
DBRes GeneralMapsDataDB::GetResourceDir(dbschema::EMapObjectType type, std::u16string& folder) const {
    folder = GetDBDir() + u'/' + ResourceFolderOf(type);
    return FieldMapDBTables::IsResourceType(type) ? dbres::Ok : dbres::InvalidArgument;
}

// The upgrade steps end here with their transaction open. A failed commit is treated like a failed
// step and rolled back. The SQLite error is read before the rollback and stored again after it, so
// that the caller sees the cause and not the rollback's own result.
DBRes GeneralMapsDataDB::StepEnd(DBRes result) {
    if (result == dbres::Ok && (result = CommitTransaction()) == dbres::Ok) return dbres::Ok;
    const int kept = GetLastDBError();
    RollbackTransaction();
    StoreError(kept);
    return result == dbres::Ok ? dbres::Failure : result;
}

// Widens Maps from five columns to eleven: the rows are set aside in a copy, the table is dropped
// and created anew, and each row is inserted again with defaults for the new columns. It all
// happens in one transaction together with the new version number, so a failure leaves the old
// table under the old version.
DBRes GeneralMapsDataDB::DBUpdate_101208() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    char copy[64];
    r = CreateTempName(copy, sizeof copy, "Maps");
    if (r == dbres::Ok) r = CreateTableCopy(copy, "Maps");
    if (r == dbres::Ok) r = DropTable("Maps");
    if (r == dbres::Ok)
        r = RunScript(
            "CREATE TABLE [Maps]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[CTime] REAL NOT "
            "NULL,[ATime] REAL NOT NULL,[BriefName] TEXT NULL,[MapType] INT NOT NULL,[Current] INT NOT "
            "NULL,[CoordSysID] BLOB(16) NOT NULL,[Scale] REAL NOT NULL,[CentreR1] REAL NOT NULL,[CentreR2] "
            "REAL NOT NULL,CONSTRAINT fk_Maps_CoordSys FOREIGN KEY ([CoordSysID]) REFERENCES "
            "[CoordSystems]([ID]) ON DELETE RESTRICT ON UPDATE CASCADE)");
    // CoordSysID is NOT NULL and refers to CoordSystems, so the old maps need the id of an
    // existing row. If WGS 84 is not in the list, the default systems are generated and it is
    // looked up again; without it the step fails.
    boost::uuids::uuid wgs84{};
    if (r == dbres::Ok) {
        std::vector<MapObjectBase> found;
        GetCoordSystemList(found, u"CSG_WGS_84");
        if (found.empty() && GenerateDefaultCoordSysList() == dbres::Ok) GetCoordSystemList(found, u"CSG_WGS_84");
        if (found.empty())
            r = dbres::Failure;
        else
            wgs84 = found.front().GetID();
    }
    // This block ends both statements before the copy is dropped below; SQLite refuses to drop a
    // table while a statement is still reading.
    if (r == dbres::Ok) {
        sql::Statement old, insert;
        const char* pieces[] = {"SELECT * FROM", copy};
        r = PrepareQuery(pieces, 2, &old.s);
        if (r == dbres::Ok) r = CreateInsertQuery(&insert.s, "Maps", 11, Insert);
        if (r == dbres::Ok) {
            // Parameters 6 to 11 are the same for every map and are bound once, since
            // sqlite3_reset keeps bindings. Only parameters 1 to 5 change from row to row.
            int rc = sqlite3_bind_int(insert.s, 6, 1);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(insert.s, 7, 0);
            if (rc == SQLITE_OK) rc = sql::BindId(insert.s, 8, wgs84);
            for (int i = 9; i <= 11 && rc == SQLITE_OK; ++i) rc = sqlite3_bind_double(insert.s, i, 0.0);
            if (StoreError(rc) != SQLITE_OK) r = dbres::Failure;
        }
        int rc = SQLITE_DONE;
        // Old columns 0 to 4 go to parameters 1 to 5 as they are stored, so a NULL BriefName stays
        // NULL. SQLITE_DONE from the insert is replaced by the result of the reset, which makes
        // SQLITE_OK the one good outcome for the whole row.
        while (r == dbres::Ok && (rc = StoreError(sqlite3_step(old.s))) == SQLITE_ROW) {
            int b = SQLITE_OK;
            for (int i = 0; i < 5 && b == SQLITE_OK; ++i) b = sqlite3_bind_value(insert.s, i + 1, sqlite3_column_value(old.s, i));
            if (b == SQLITE_OK) b = sqlite3_step(insert.s);
            if (b == SQLITE_DONE) b = sqlite3_reset(insert.s);
            if (StoreError(b) != SQLITE_OK) r = FailureCode();
        }
        // The loop also ends when reading fails; without this test a partly copied table would be
        // committed and the copy dropped.
        if (r == dbres::Ok && rc != SQLITE_DONE) r = FailureCode();
    }
    if (r == dbres::Ok) r = DropTable(copy);
    if (r == dbres::Ok) r = SetDBVersion("101214");
    return StepEnd(r);
}

// Runs inside the caller's transaction and leaves commit and version to it. The select text must
// end in FROM, since the name of the copy is put after it.
DBRes GeneralMapsDataDB::RebuildObjects(const char* create, const char* select) {
    char copy[64];
    DBRes r = CreateTempName(copy, sizeof copy, "Objects");
    if (r == dbres::Ok) r = CreateTableCopy(copy, "Objects");
    if (r == dbres::Ok) r = DropTable("Objects");
    // Dropping Objects took its indexes along, so both are created again with the new table.
    for (const char* statement : {create, Statement(7), Statement(8)})
        if (r == dbres::Ok) r = RunScript(statement);
    if (r == dbres::Ok) {
        // The insert names no columns, so the select must deliver them in the order of the create
        // text. DBUpdate_110314, for example, runs INSERT INTO Objects SELECT
        // ID,MapID,Name,OType,CTime,NULL FROM followed by the copy's name.
        const char* pieces[] = {"INSERT INTO", "Objects", select, copy};
        r = RunPieces(pieces, 4, 256);
    }
    if (r == dbres::Ok) r = DropTable(copy);
    return r;
}

// Builds an intermediate form of Objects that still has Type, so it brings its own create text and
// does not use script entry 6.
DBRes GeneralMapsDataDB::DBUpdate_101214() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    r = RebuildObjects(
        "CREATE TABLE [Objects]([ID] BLOB(16) NOT NULL PRIMARY KEY,[MapID] BLOB(16) NOT NULL,[Name] "
        "TEXT NOT NULL,[Type] BLOB(16) NOT NULL,OType INT NOT NULL,[CTime] REAL NOT NULL,GeodeticType "
        "BLOB(16) NULL,CONSTRAINT fk_Objects_MapID FOREIGN KEY ([MapID]) REFERENCES [Maps]([ID]) ON "
        "DELETE CASCADE)",
        "SELECT ID,MapID,Name,Type,OType,CTime,GeodesicType FROM");
    if (r == dbres::Ok) r = SetDBVersion("110314");
    return StepEnd(r);
}

// Brings Objects to the form of the current script: Type and GeodeticType are left behind, and the
// NULL in the select fills the new Data column.
DBRes GeneralMapsDataDB::DBUpdate_110314() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    r = RebuildObjects(Statement(6), "SELECT ID,MapID,Name,OType,CTime,NULL FROM");
    if (r == dbres::Ok) r = SetDBVersion("120517");
    return StepEnd(r);
}

// Only adds a table, so no rows have to be moved. The creation script has no Symbols entry, so a
// catalogue created from it does not get this table.
DBRes GeneralMapsDataDB::DBUpdate_120517() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    r = RunScript(
        "CREATE TABLE [Symbols]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NULL,[Code] INT NOT NULL "
        "DEFAULT 0,[Icon] BLOB NULL DEFAULT NULL,[Zava] TEXT NULL)");
    if (r == dbres::Ok) r = SetDBVersion("140507");
    return StepEnd(r);
}

// Unlike the other steps, this one reads the stored version first and refuses to run on any but
// its own.
DBRes GeneralMapsDataDB::DBUpdate_140507() {
    if (!Connected()) return dbres::NotOpen;
    std::string version;
    DBRes r = GetDBVersion(version);
    if (r != dbres::Ok) return r;
    if (version != "140507") return dbres::NotSupported;
    if ((r = BeginTransaction()) != dbres::Ok) return r;
    DBParam marker;
    // The rebuild runs only when this parameter is reported as not found. Otherwise the step goes
    // straight to the Background column and the version.
    if (GetParam(marker, "no_map_fk_cs", dbschema::IdNull) == dbres::NotFound) {
        char objects[64], maps[64];
        r = CreateTempName(objects, sizeof objects, "Objects");
        if (r == dbres::Ok) r = CreateTempName(maps, sizeof maps, "Maps");
        // Objects refer to Maps: they leave before Maps is rebuilt.
        if (r == dbres::Ok) r = CreateTableCopy(objects, "Objects");
        if (r == dbres::Ok) r = DropTable("Objects");
        if (r == dbres::Ok) r = CreateTableCopy(maps, "Maps");
        if (r == dbres::Ok) r = DropTable("Maps");
        // Maps comes back without the reference to CoordSystems that DBUpdate_101208 gave it.
        // Background is absent here as well and is added after the rows have been copied.
        if (r == dbres::Ok)
            r = RunScript(
                "CREATE TABLE [Maps]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[CTime] REAL NOT "
                "NULL,[ATime] REAL NOT NULL,[BriefName] TEXT NULL,[MapType] INT NOT NULL,[Current] INT NOT "
                "NULL,[CoordSysID] BLOB(16) NOT NULL,[Scale] REAL NOT NULL,[CentreR1] REAL NOT "
                "NULL,[CentreR2] REAL NOT NULL)");
        if (r == dbres::Ok) r = RunScript(Statement(5));
        if (r == dbres::Ok) r = CopyTable("Maps", maps);
        if (r == dbres::Ok) r = DropTable(maps);
        // Objects is created and filled only after the Maps rows are back, because its MapID
        // refers to them.
        for (int n = 6; n <= 8 && r == dbres::Ok; ++n) r = RunScript(Statement(n));
        if (r == dbres::Ok) r = CopyTable("Objects", objects);
        if (r == dbres::Ok) r = DropTable(objects);
    }
    if (r == dbres::Ok) r = AddBackgroundToMapsTable();
    if (r == dbres::Ok) r = SetDBVersion("141117");
    if (r == dbres::Ok) r = DeleteParam("no_map_fk_cs", dbschema::IdNull);
    return StepEnd(r);
}

// Replaces the three task tables by those of the current script. Their rows are not copied, so
// tasks stored by an older version are gone afterwards.
DBRes GeneralMapsDataDB::DBUpdate_141117() {
    if (!Connected()) return dbres::NotOpen;
    DBRes r = BeginTransaction();
    if (r != dbres::Ok) return r;
    // Referring tables are dropped before the ones they refer to. The results are ignored because
    // an older catalogue may lack these tables; if one survived the drop, its CREATE TABLE below
    // fails and the step is rolled back.
    for (const char* table : {"TaskStageParams", "TaskStages", "Tasks"}) DropTable(table);
    for (int n = 9; n <= 13 && r == dbres::Ok; ++n) r = RunScript(Statement(n));
    if (r == dbres::Ok) r = SetDBVersion("141215");
    return StepEnd(r);
}

}  // namespace q7kdatabase
