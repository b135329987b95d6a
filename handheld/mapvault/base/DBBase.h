// The base of every SQLite database of the maps engine: one connection to
// one file (folder plus default file name), creation from the derived
// class's CREATE statements, opening with a schema-version check and the
// dated upgrade steps, the SQL toolkit, the Params, CoordSystems, Maps and
// Symbols tables. Every operation answers DBRes; nothing is thrown.
#pragma once

#include "base/DBParam.h"
#include "base/DBRes.h"
#include "base/MapvaultExport.h"
#include "base/FullMapInfo.h"
#include "base/QueryHandle.h"
#include "records/VaultCoordSys.h"
#include "records/ShapeSymbol.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace q7kdatabase {

class DBBase;
namespace sql {
class StatementCache;
struct Statement;
}  // namespace sql

// One dated upgrade step: the step upgrades a file of version `version`.
struct DBUpdater {
    using Step = DBRes (DBBase::*)();
    Step step;
    const char* version;
};

class MAPVAULT_API DBBase {
public:
    enum DataInsertParams { Insert = 1, Replace = 2, InsertOrReplace = 3 };
    static constexpr size_t kMaxPath = 260;

    DBBase();
    // A copy takes the settings; it never shares the connection, so it starts closed.
    DBBase(const DBBase& other);
    DBBase& operator=(const DBBase& other);
    virtual ~DBBase();

    // Settings
    virtual DBRes SetDBDir(const std::u16string& folder);
    const std::u16string& GetDBDir() const { return dbDir_; }
    DBRes SetDefaultDBFileName(const std::u16string& name);
    const std::u16string& GetDefaultDBFileName() const { return fileName_; }
    void SetAutoUpdate(bool on) { autoUpdate_ = on; }
    bool GetAutoUpdate() const { return autoUpdate_; }
    void SetOpenNewDB(bool on) { openNewDB_ = on; }
    bool GetOpenNewDB() const { return openNewDB_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool IsReadOnly() const { return readOnly_; }
    const char* GetSoftwareDBVersion() const { return hasVersion_ ? softwareVersion_.c_str() : nullptr; }
    sqlite3* GetDB() const { return db_; }
    bool Connected() const { return db_ != nullptr; }
    int GetLastDBError() const { return lastError_; }

    // Lifecycle
    DBRes CreateDBDirStructure();
    virtual DBRes Create();
    virtual DBRes OpenDB();
    virtual DBRes CloseDB();
    DBRes DeleteDBFile();
    DBRes CheckIntegrity(bool quick);
    // The full path of the file, or 14 when it exceeds 260 characters.
    DBRes GetDBFilePath(std::u16string& path) const;

    // Versions
    DBRes GetDBVersion(std::string& version);
    DBRes CheckDBVersion();

    // Statements
    DBRes PrepareQuery(const char* sql, sqlite3_stmt** statement);
    DBRes PrepareQuery(const char* const* pieces, size_t count, sqlite3_stmt** statement);
    DBRes RunScript(const char* sql);
    static DBRes CreateInsertScript(char* buffer, size_t size, const char* table, int columns, int mode);
    DBRes CreateInsertQuery(sqlite3_stmt** statement, const char* table, int columns, int mode);
    // The same two, from the connection's kept statements: the statement
    // goes back to them when `statement` ends, reset and unbound.
    DBRes PrepareCached(const char* sql, sql::Statement& statement);
    DBRes CreateInsertQuery(sql::Statement& statement, const char* table, int columns, int mode);
    DBRes DropTable(const char* table);
    DBRes DropView(const char* view);
    // A begin inside an open transaction opens a savepoint instead, so that
    // an operation of several statements nests in a caller's larger
    // transaction (an import of a whole document) and still commits or rolls
    // back as one unit; the outermost commit alone reaches the disk.
    DBRes BeginTransaction();
    DBRes CommitTransaction();
    DBRes RollbackTransaction();
    DBRes GetForeignKeysSwitch();
    DBRes SetForeignKeysSwitch(bool on);
    DBRes SetForeignKeysSwitchON() { return SetForeignKeysSwitch(true); }
    DBRes SetForeignKeysSwitchOFF() { return SetForeignKeysSwitch(false); }
    DBRes SetInMemorySize(int size);
    DBRes QueryRowCount(const char* table, unsigned* count) const;
    static DBRes CloseQueryHandle(QueryHandle* handle);
    static DBRes CloseQueryHandle(QueryObject& object);

    // Parameters
    DBRes GetParam(DBParam* param);
    DBRes GetParam(DBParam& param, const char* name, const boost::uuids::uuid& owner);
    DBRes GetParam(DBParam& param, const std::string& name, const boost::uuids::uuid& owner);
    DBRes GetParam(DBParam& param, const char16_t* name, const boost::uuids::uuid& owner);
    DBRes GetParam(DBParam& param, const std::u16string& name, const boost::uuids::uuid& owner);
    DBRes GetParam(const char* name, std::string& value, const boost::uuids::uuid& owner);
    DBRes SetParam(DBParam* param);
    DBRes SetParam(const char* name, const char16_t* value, const boost::uuids::uuid& owner);
    DBRes DeleteParam(const char* name, const boost::uuids::uuid& owner);
    DBRes DeleteParam(const char* name);
    DBRes SetOrganization(const char16_t* v);
    DBRes SetDivision(const char16_t* v);
    DBRes SetOperator(const char16_t* v);
    DBRes SetReceiverName(const char16_t* v);
    DBRes SetSystemID(const char16_t* v);
    DBRes GetOrganization(std::string& v);
    DBRes GetDivision(std::string& v);
    DBRes GetOperator(std::string& v);
    DBRes GetReceiverName(std::string& v);
    DBRes GetSystemID(std::string& v);

    // Coordinate systems (filters: null leaves the column out)
    DBRes GetFirstCoordSystem(sqlite3_stmt** statement, CoordSys& record, const char16_t* sys = nullptr,
                              const char16_t* zone = nullptr, const char16_t* vsys = nullptr, const char16_t* vzone = nullptr,
                              const char16_t* transform = nullptr);
    DBRes GetFirstCoordSystem(QueryHandle** handle, CoordSys& record, const char16_t* sys = nullptr,
                              const char16_t* zone = nullptr, const char16_t* vsys = nullptr, const char16_t* vzone = nullptr,
                              const char16_t* transform = nullptr);
    DBRes GetFirstCoordSystem(QueryObject& object, CoordSys& record, const char16_t* sys = nullptr,
                              const char16_t* zone = nullptr, const char16_t* vsys = nullptr, const char16_t* vzone = nullptr,
                              const char16_t* transform = nullptr);
    DBRes GetNextCoordSystem(sqlite3_stmt* statement, CoordSys& record);
    DBRes GetNextCoordSystem(QueryHandle* handle, CoordSys& record);
    DBRes GetNextCoordSystem(QueryObject& object, CoordSys& record) { return GetNextCoordSystem(object.handle, record); }
    DBRes GetCoordSystemList(std::vector<MapObjectBase>& list, const char16_t* sys = nullptr, const char16_t* zone = nullptr,
                             const char16_t* vsys = nullptr, const char16_t* vzone = nullptr,
                             const char16_t* transform = nullptr);
    DBRes GetCoordSystem(CoordSys& record, const boost::uuids::uuid& id);
    DBRes AddCoordSystem(CoordSys& record);
    DBRes UpdateCoordSystem(CoordSys& record);
    DBRes DeleteCoordSystem(const boost::uuids::uuid& id);
    DBRes GenerateDefaultCoordSysList();
    virtual DBRes ChangeCoordSystemID(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId, bool inTransaction);

    // Maps
    DBRes AddMap(const FullMapInfo& map);
    DBRes UpdateMap(const FullMapInfo& map);
    DBRes GetMap(FullMapInfo& map, const boost::uuids::uuid& id);
    DBRes GetMap(FullMapInfo& map, const char16_t* name);
    DBRes GetCurrentMap(FullMapInfo& map);
    DBRes SetCurrentMap(const boost::uuids::uuid& id);
    DBRes GetFirstMap(sqlite3_stmt** statement, FullMapInfo& map, FieldMapType type);
    DBRes GetFirstMap(QueryHandle** handle, FullMapInfo& map, FieldMapType type);
    DBRes GetFirstMap(QueryObject& object, FullMapInfo& map, FieldMapType type);
    DBRes GetNextMap(sqlite3_stmt* statement, FullMapInfo& map);
    DBRes GetNextMap(QueryHandle* handle, FullMapInfo& map);
    DBRes GetNextMap(QueryObject& object, FullMapInfo& map) { return GetNextMap(object.handle, map); }
    DBRes GetMapsList(std::vector<std::string>& names, FieldMapType type);
    DBRes GetMapsList(std::vector<FullMapInfo>& maps, FieldMapType type);
    DBRes ChangeMapIDName(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId, const std::u16string& newName);

    // Symbols
    DBRes CheckShapeSymbol(const boost::uuids::uuid& id);
    DBRes AddShapeSymbol(ShapeSymbol& symbol);
    DBRes UpdateShapeSymbol(ShapeSymbol& symbol) { return AddShapeSymbol(symbol); }
    DBRes GetShapeSymbol(ShapeSymbol& symbol, const boost::uuids::uuid& id);

protected:
    virtual DBRes CreateDBStructure(bool inTransaction);
    virtual DBRes InitDB() { return dbres::NotSupported; }
    virtual DBRes ChangeCoordSystemForObjects(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId,
                                              bool inTransaction);

    void SetDBDirStructure(std::vector<std::u16string> folders) { subFolders_ = std::move(folders); }
    void SetDBStructureScript(std::vector<std::string> statements) { script_ = std::move(statements); }
    void SetSoftwareDBVersion(const char* version);
    void SetUpdaters(const DBUpdater* updaters, size_t count) {
        updaters_ = updaters;
        updaterCount_ = count;
    }

    DBRes SetDBVersion(const char* version);
    DBRes SaveCurDBVersion();
    DBRes SaveInt0x01020304();
    DBRes GetInt0x01020304(int& value);
    DBRes UpdateDB();
    // 1 for an SQL error, 44 for a malformed file, 0 otherwise.
    DBRes GetError() const;
    // GetError, but at least 1: the code of a failed call.
    DBRes FailureCode() const;

    std::shared_ptr<sqlite3_stmt> PrepareStatementPtr(const char* sql, int bytes);
    DBRes RenameTable(const char* oldName, const char* newName);
    DBRes CreateTableCopy(const char* newName, const char* source);
    static DBRes CreateTempName(char* buffer, size_t size, const char* table);
    DBRes DeleteFrom(const char* table);
    DBRes CopyTable(const char* target, const char* source);
    DBRes CoordSystemFullUpdate(CoordSys& record);
    DBRes AddBackgroundToMapsTable();

    // Runs pieces joined with blanks into a buffer of `size` bytes.
    DBRes RunPieces(const char* const* pieces, size_t count, size_t size);
    // RunScript through the kept statements, for a text run again and again.
    DBRes RunCached(const char* sql);
    // A savepoint, so that a step of several statements is one unit whether
    // or not the caller has a transaction open.
    DBRes BeginUnit(const char* name);
    DBRes EndUnit(const char* name, DBRes result);
    // Ends a transaction of one's own (own true): commits on success, rolls
    // back on failure keeping the failing call's SQLite result.
    DBRes EndTransaction(bool own, DBRes result);
    DBRes StoreError(int sqliteCode) const {
        lastError_ = sqliteCode;
        return sqliteCode;
    }

private:
    DBRes PrepareCoordSystemList(const char* select, sqlite3_stmt** statement, const char16_t* const filters[5]);
    DBRes ReadCoordSystemRow(sqlite3_stmt* statement, CoordSys& record);
    DBRes FindCoordSystemByKeys(const CoordSys& keys, CoordSys& found);
    DBRes StepFirstMap(sqlite3_stmt* statement, FullMapInfo& map);
    DBRes ReadMapRow(sqlite3_stmt* statement, FullMapInfo& map);
    DBRes ReadOneMap(const char* sql, FullMapInfo& map, const void* key, bool keyIsId);
    DBRes PrepareMapList(const char* what, FieldMapType type, sqlite3_stmt** statement);
    DBRes GetTextParam(const char* name, std::string& value);
    DBRes CopySettingsFrom(const DBBase& other);

    bool readOnly_ = false;
    std::u16string dbDir_;
    std::u16string fileName_;
    std::vector<std::u16string> subFolders_;
    std::vector<std::string> script_;
    std::string softwareVersion_;
    bool hasVersion_ = false;
    const DBUpdater* updaters_ = nullptr;
    size_t updaterCount_ = 0;
    bool autoUpdate_ = true;
    bool openNewDB_ = true;
    sqlite3* db_ = nullptr;
    std::shared_ptr<sql::StatementCache> statements_;
    mutable int lastError_ = 0;
    // One entry per begin not yet ended: true where it opened a savepoint.
    std::vector<bool> transactions_;
};

// Fills record with the predefined system of that id at the epoch (years;
// 0 takes the system's default epoch): 0, or 19 for another id.
MAPVAULT_API DBRes SetDefinedCoordSys(CoordSys& record, const boost::uuids::uuid& id, double epoch);
// The seven predefined system ids, in their fixed order.
MAPVAULT_API const std::vector<boost::uuids::uuid>& PredefinedCoordSysIds();
MAPVAULT_API bool IsPredefinedCoordSys(const boost::uuids::uuid& id);
// The Sys texts and the TRANSFORM_LIST templates (epoch placeholder "%1$.15lg")
// of the two predefined WGS 84 systems.
MAPVAULT_API extern const char16_t* const str_CSG_WGS_84;
MAPVAULT_API extern const char16_t* const str_CSE_WGS_84;
MAPVAULT_API extern const std::u16string fmt_CSG_WGS_84_DATUM;
MAPVAULT_API extern const std::u16string fmt_CSE_WGS_84_DATUM;

}  // namespace q7kdatabase
