/*
 * Manages one map folder's database: creating it with its first records, opening it, keeping its
 * map record in memory and writing that back. Create and OpenDB fill the same fields, the setters
 * change them and save through SaveMapInfo, and CloseDB saves them a last time with the current
 * layer and shape. openVersion_ connects these steps: it holds the result of the open, and CloseDB
 * writes the map record and parameters only if that was Ok. Where a handler is set, map and
 * coordinate system changes are passed to it as well.
 */
#include "mapdb/FieldMapDB.h"

#include "base/EngineBuild.h"
#include "base/SqlBind.h"
#include "base/BoundedText.h"
#include "mapdb/FieldMapDBSchema.h"
#include "mapdb/MapLog.h"
#include "records/ObjectTypes.h"

#include <dbschema/SchemaConstants.h>
#include <utils/Logger.h>
#include <utils/PathHelpers.h>
#include <utils/ValueConversion.h>

#include <boost/format.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace q7kdatabase {

const char16_t* const wch_MapDBFileName = u"data.db";

namespace {

constexpr const char* kSoftwareVersion = "160419";
// The order matters during one creation: Create records by position which folders existed, and
// RemoveCreated reads the answers back by the same position.
const std::vector<std::u16string>& SubFolders() {
    static const std::vector<std::u16string> folders = {u"Raw Data", u"Pictures",    u"Media",
                                                        u"Reports",  u"ScreenShots", u"Default"};
    return folders;
}

// False for a missing path, for a plain file and when stat fails.
bool IsFolder(const std::u16string& path) {
    struct stat st {};
    return ::stat(Util::ToFsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ForeignKeysOffGuard::ForeignKeysOffGuard(DBBase* db) : db_(db) {
    // SQLite ignores a change of foreign key enforcement inside a transaction. With one open, or
    // without a connection, the guard drops db_ and its destructor does nothing.
    if (!db_ || !db_->Connected() || !sqlite3_get_autocommit(db_->GetDB())) {
        db_ = nullptr;
        return;
    }
    wasOn_ = db_->GetForeignKeysSwitch() == dbres::ForeignKeysOn;
    db_->SetForeignKeysSwitchOFF();
}

ForeignKeysOffGuard::~ForeignKeysOffGuard() {
    // The old state is restored only outside a transaction, so one begun under the guard has to be
    // ended before the guard goes out of scope.
    if (db_ && db_->Connected() && sqlite3_get_autocommit(db_->GetDB())) db_->SetForeignKeysSwitch(wasOn_);
}

void FieldMapDB::traceSQL(void*, const char* sql) {
    // The statement text only: values are bound, so none of them reach the log.
    if (!sql || !Util::Logger::IsLoggerEnabled()) return;
    std::ostringstream line;
    Util::Logger::AddThreadId(line);
    Util::Logger::AddArg(line, std::string(" :: SQL[") + sql + "]");
    Util::Logger::AddLineEnd(line, true);
    Util::Logger::WriteDebugOutput(line, 24);
}

FieldMapDB::FieldMapDB() {
    SetDefaultDBFileName(wch_MapDBFileName);
    SetSoftwareDBVersion(kSoftwareVersion);
    SetDBDirStructure(SubFolders());
    SetDBStructureScript(mapschema::CreationScript());
    SetUpdaters();
}

// Takes over the base state and the handler, not the loaded map record. The prepared coordsUpdate_
// is not copied either, since a statement belongs to the connection it was made on.
FieldMapDB::FieldMapDB(const FieldMapDB& other) : DBBase(other) {
    handler_ = other.handler_;
    lastCoordsTime_ = 0.0;
}

FieldMapDB& FieldMapDB::operator=(const FieldMapDB& other) {
    if (this != &other) {
        // Closing first saves the current map and finalizes its statement while the old connection
        // is still there. The test for self-assignment keeps an object from closing itself.
        CloseDB();
        DBBase::operator=(other);
        handler_ = other.handler_;
    }
    return *this;
}

FieldMapDB::~FieldMapDB() { CloseDB(); }

DBRes FieldMapDB::SetDBDir(const std::u16string& folder) { return DBBase::SetDBDir(folder); }

// The name is the last part of the folder path: "/maps/North" gives "North". A path that ends with
// a separator gives an empty name.
DBRes FieldMapDB::RetrieveNameFromDBDir() {
    name_.clear();
    const std::u16string& dir = GetDBDir();
    const size_t at = dir.find_last_of(u"\\/");
    name_ = at == std::u16string::npos ? dir : dir.substr(at + 1);
    return dbres::Ok;
}

// Type 21 is the map folder itself. For a type that is not a resource type the path is still
// filled in, but the result is InvalidArgument, so callers must check it before using the path.
DBRes FieldMapDB::GetResourceDir(int type, std::u16string& path) const {
    if (!Connected()) return dbres::NotOpen;
    path = GetDBDir();
    if (type == 21) return dbres::Ok;
    const char16_t* folder = FieldMapDBTables::ResourceFolder(type);
    path += u'/';
    path += folder && *folder ? folder : u"Default";
    return FieldMapDBTables::IsResourceType(type) ? dbres::Ok : dbres::InvalidArgument;
}

DBRes FieldMapDB::CreateDBStructure(bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    // The base gets false because the transaction, if wanted, is already open here and SQLite does
    // not nest BEGIN.
    r = DBBase::CreateDBStructure(false);
    if (r == dbres::Ok) r = InitGeodeticTypesTable();
    if (r == dbres::Ok) GenerateDefaultCoordSysList();
    return EndTransaction(inTransaction, r);
}

DBRes FieldMapDB::InitGeodeticTypesTable() {
    sql::Statement s;
    DBRes r = CreateInsertQuery(&s.s, "GeodeticTypes", 4, Insert);
    if (r != dbres::Ok) return r;
    for (const auto& type : PredefinedGeodeticTypes()) {
        // One prepared INSERT serves all the rows. A stepped statement must be reset before it can
        // be bound again; on the first round the reset has no effect. After a failure the rc tests
        // skip the remaining calls, so the first error is the one stored.
        int rc = sqlite3_reset(s.s);
        if (rc == SQLITE_OK) rc = sql::BindId(s.s, 1, *type.id);
        if (rc == SQLITE_OK) rc = sql::BindText(s.s, 2, type.name);
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(s.s, 3, GetCurrentDBTime());
        if (rc == SQLITE_OK) rc = sqlite3_bind_null(s.s, 4);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
        if (StoreError(rc) != SQLITE_DONE) return FailureCode();
    }
    return dbres::Ok;
}

DBRes FieldMapDB::RemoveCreated(bool folderExisted, const std::vector<bool>& subExisted, DBRes result) {
    // Nothing of a failed creation may stay behind: a half-made file would
    // block the next attempt with 10 and show up as a broken map.
    const int kept = GetLastDBError();
    // The base version is called on purpose: FieldMapDB::CloseDB would first write the map record
    // into the file about to be deleted.
    if (Connected()) DBBase::CloseDB();
    StoreError(kept);
    std::u16string path;
    if (GetDBFilePath(path) == dbres::Ok) {
        const std::string fs = Util::ToFsPath(path);
        std::remove(fs.c_str());
        std::remove((fs + "-journal").c_str());
    }
    const auto& subs = SubFolders();
    // Subfolders go before their parent, because rmdir removes empty folders only. For the same
    // reason a folder that holds other files stays.
    for (size_t i = 0; i < subs.size(); ++i)
        if (!subExisted[i]) ::rmdir(Util::ToFsPath(GetDBDir() + u'/' + subs[i]).c_str());
    if (!folderExisted) ::rmdir(Util::ToFsPath(GetDBDir()).c_str());
    mapId_ = {};
    name_.clear();
    briefName_.clear();
    return result;
}

DBRes FieldMapDB::Create() {
    if (Connected()) return dbres::AlreadyOpen;
    // The folders are looked at before the base Create runs; afterwards it could not be told which
    // ones this attempt made.
    const bool folderExisted = IsFolder(GetDBDir());
    std::vector<bool> subExisted;
    for (const auto& sub : SubFolders()) subExisted.push_back(IsFolder(GetDBDir() + u'/' + sub));
    std::u16string file;
    // An existing file is refused before anything is changed, so the clean-up cannot reach it.
    if (GetDBFilePath(file) == dbres::Ok && folderExisted && access(Util::ToFsPath(file).c_str(), F_OK) == 0)
        return dbres::AlreadyExists;

    DBRes r = DBBase::Create();
    // AlreadyExists without a connection means the file is not from this attempt, so it is left
    // alone. In the other failures the traces are removed.
    if (r != dbres::Ok) return Connected() || r != dbres::AlreadyExists ? RemoveCreated(folderExisted, subExisted, r) : r;
    // The new map is used at once: it keeps its keys as an opened one does.
    sqlite3_busy_timeout(GetDB(), engine::kLockWaitMs);
    SetForeignKeysSwitchON();
    // Marks the map as properly open; without it CloseDB would not save the map record.
    openVersion_ = dbres::Ok;
    lastCoordsTime_ = 0.0;
    cTime_ = aTime_ = GetCurrentDBTime();
    mapId_ = Util::RandomUuid();
    RetrieveNameFromDBDir();
    briefName_.clear();
    background_.clear();
    coordSysId_ = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
    centre_ = MapCentreData();
    scale_ = 0.0;
    mapType_ = 1;

    FullMapInfo map;
    map.ID = mapId_;
    map.Name = name_;
    map.CTime = cTime_;
    map.ATime = aTime_;
    map.MapType = 1;
    map.Current = true;
    map.CoordSysID = coordSysId_;
    r = AddMap(map);
    // Makes Page0 to Page9 with numbers 0 to 9, the range covered by the layer mask of
    // KQVObjectsFilter. The loop ends at the first failure, and the whole map is then removed.
    for (int n = 0; n < 10 && r == dbres::Ok; ++n) {
        Layer layer;
        layer.Reset();
        layer.GenerateID();
        layer.SetName((boost::format("Page%1i") % n).str());
        layer.SetNumber(n);
        layer.SetCurTime();
        layer.SetCoordSysID(coordSysId_);
        r = AddLayer(layer, false);
    }
    curLayer_ = curShape_ = {};
    if (r != dbres::Ok) return RemoveCreated(folderExisted, subExisted, r);
    return dbres::Ok;
}

// The connection can be open although the result is an error, for instance with a file of another
// version. The map record and both parameters are read even then, and the first error is returned:
// if CurLayer fails, CurShape is still loaded but the CurLayer error is reported.
DBRes FieldMapDB::OpenDB() {
    DBRes r = DBBase::OpenDB();
    openVersion_ = r;
    lastCoordsTime_ = 0.0;
    if (!Connected()) return r != dbres::Ok ? r : dbres::Failure;
    DBRes loaded = LoadMapInfo();
    const DBRes layer = LoadIdParam("CurLayer", curLayer_);
    if (loaded == dbres::Ok) loaded = layer;
    const DBRes shape = LoadIdParam("CurShape", curShape_);
    if (loaded == dbres::Ok) loaded = shape;
    if (r == dbres::Ok) r = loaded;
    // Files made before the box index get it on their first writable open; a
    // file that cannot take it (busy, full) still opens, only slower to search.
    if (r == dbres::Ok && !IsReadOnly()) {
        const int kept = GetLastDBError();
        sqlite3_exec(GetDB(), mapschema::kCreateCoordsBoxIndex, nullptr, nullptr, nullptr);
        StoreError(kept);
    }
    // A file that did not open cleanly (its version, its map record or its
    // parameters) is closed without writing into it.
    openVersion_ = r;
    std::u16string path;
    GetDBFilePath(path);
    LogMapLine(u" =============== Open SQLile DB ==============[" + path + u"]");
    return r;
}

// The statement must be finalized before the connection closes, or SQLite reports the connection
// as busy. sqlite3_finalize also returns the error of the last failed step, so Failure does not
// mean the statement survived; the pointer is cleared either way.
DBRes FieldMapDB::CloseQueries() {
    if (!coordsUpdate_) return dbres::Ok;
    const int rc = sqlite3_finalize(coordsUpdate_);
    coordsUpdate_ = nullptr;
    StoreError(rc);
    return rc == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

// Saving comes before the base close because it needs the connection. The results of the saves do
// not change the returned value, which is that of the close itself.
DBRes FieldMapDB::CloseDB() {
    CloseQueries();
    if (!Connected()) return dbres::NotOpen;
    // A file that failed its open (older, newer, unreadable) is closed as it
    // was found: this build does not know its schema or cannot read it.
    FlushFileDeletions();
    if (openVersion_ == dbres::Ok) {
        if (!IsReadOnly()) SaveMapInfo();
        SaveIdParam("CurLayer", curLayer_);
        SaveIdParam("CurShape", curShape_);
    }
    const DBRes r = DBBase::CloseDB();
    // If the base close fails and the connection remains, the map's id and names are kept.
    if (!Connected()) {
        mapId_ = {};
        name_.clear();
        briefName_.clear();
    }
    return r;
}

DBRes FieldMapDB::LoadMapInfo() {
    sqlite3_stmt* s = nullptr;
    FullMapInfo map;
    const DBRes r = GetFirstMap(&s, map, 0);
    if (r != dbres::Ok) return r;
    // GetFirstMap hands back its statement for reading on; one row is enough here, so it is
    // finalized at once.
    sqlite3_finalize(s);
    mapId_ = map.ID;
    name_ = map.Name;
    cTime_ = map.CTime;
    // The access time is the moment of opening, not the stored one, and reaches the file with the
    // next save.
    aTime_ = GetCurrentDBTime();
    briefName_ = map.BriefName;
    mapType_ = map.MapType;
    coordSysId_ = map.CoordSysID;
    scale_ = map.Scale;
    centre_.R1 = map.CentreR1;
    centre_.R2 = map.CentreR2;
    background_ = map.Background;
    return dbres::Ok;
}

// Sends the complete record, so a new map field has to be added here, in LoadMapInfo and in
// Create; one left out here would go to UpdateMap with its default value. The handler is told
// after the database has accepted the record, and its result becomes the result of the save.
DBRes FieldMapDB::SaveMapInfo() {
    FullMapInfo map;
    map.ID = mapId_;
    map.Name = name_;
    map.CTime = cTime_;
    map.ATime = aTime_ = GetCurrentDBTime();
    map.BriefName = briefName_;
    map.MapType = mapType_;
    map.Current = true;
    map.CoordSysID = coordSysId_;
    map.Scale = scale_;
    map.CentreR1 = centre_.R1;
    map.CentreR2 = centre_.R2;
    map.Background = background_;
    const DBRes r = UpdateMap(map);
    if (r == dbres::Ok && handler_) return handler_->UpdateMapData(map);
    return r;
}

// Null is refused here, while SetBackground takes it as empty text. An unchanged text causes no
// write.
DBRes FieldMapDB::SetBriefName(const char16_t* text) {
    if (!text) return dbres::InvalidArgument;
    if (briefName_ == text) return dbres::Ok;
    briefName_ = text;
    return SaveMapInfo();
}

DBRes FieldMapDB::SetBackground(const char16_t* text) {
    if (text && background_ == text) return dbres::Ok;
    background_ = text ? text : u"";
    return SaveMapInfo();
}

DBRes FieldMapDB::SetMapCoordSystem(const boost::uuids::uuid& id) {
    CoordSys cs;
    // The system must exist in this database before the map may refer to it.
    DBRes r = GetCoordSystem(cs, id);
    if (r != dbres::Ok) return r;
    const auto previous = coordSysId_;
    coordSysId_ = id;
    // When saving fails the old id returns to memory, so a later save does not store the refused
    // one.
    if ((r = SaveMapInfo()) != dbres::Ok) coordSysId_ = previous;
    return r;
}

// The handler goes first, and its failure stops the call before this database is touched. Result
// 15 is let through, so the record is still added to the map.
DBRes FieldMapDB::AddCoordSystem(CoordSys& record, bool skipCatalogue) {
    if (!skipCatalogue && handler_) {
        const DBRes r = handler_->AddCoordSystem(record);
        if (r != dbres::Ok && r != 15) return r;
    }
    return DBBase::AddCoordSystem(record);
}

DBRes FieldMapDB::UpdateCoordSystem(CoordSys& record, bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = DBBase::UpdateCoordSystem(record);
    // The handler is called while the transaction is still open, so its failure reaches
    // EndTransaction together with the change made here.
    if (r == dbres::Ok && handler_) r = handler_->UpdateCoordSystem(record);
    return EndTransaction(inTransaction, r);
}

std::u16string FieldMapDB::GetMapNotes(const std::u16string& folder) {
    std::ifstream in(Util::ToFsPath(folder + u"/notes.txt"), std::ios::binary);
    if (!in) return {};
    // Reads at most 65536 bytes; longer notes are cut there. The buffer is then shortened to the
    // bytes really read, or zero characters would follow the text. A missing file gives empty
    // notes.
    std::string bytes(65536, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::u16string text;
    ConvertStringToWString(bytes, text);
    return text;
}

void FieldMapDB::SetMapNotes(const std::u16string& folder, const std::u16string& text) {
    std::string bytes;
    ConvertWStringToString(text, bytes);
    // The file is replaced as a whole; empty text leaves an empty file.
    std::ofstream(Util::ToFsPath(folder + u"/notes.txt"), std::ios::binary | std::ios::trunc) << bytes;
}

// Clears the id first, so a parameter that was never stored gives the all-zero id and Ok. A
// parameter that is not binary or has fewer than 16 bytes is a Failure; of a longer one the first
// 16 bytes are used.
DBRes FieldMapDB::LoadIdParam(const char* name, boost::uuids::uuid& id) {
    id = {};
    DBParam p;
    const DBRes r = GetParam(p, name, dbschema::IdNull);
    if (r == dbres::NotFound) return dbres::Ok;
    if (r != dbres::Ok) return r;
    if (p.GetType() != DBParam::Binary || p.GetBinSize() < 16 || !p.GetDataBin()) return dbres::Failure;
    std::memcpy(id.data, p.GetDataBin(), 16);
    return dbres::Ok;
}

DBRes FieldMapDB::SaveIdParam(const char* name, const boost::uuids::uuid& id) {
    DBParam p;
    p.SetObject(dbschema::IdNull);
    p.SetName(name);
    // Stores the 16 raw bytes under the same name and null object that LoadIdParam asks for; the
    // two must stay in step.
    p.SetData(id.data, 16);
    return SetParam(&p);
}

DBRes FieldMapDB::ChangeCoordSystemForObjects(const boost::uuids::uuid& oldId, const boost::uuids::uuid& newId,
                                              bool inTransaction) {
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    r = DBBase::ChangeCoordSystemForObjects(oldId, newId, false);
    // Table names cannot be bound as parameters, so they come from this fixed list. The ids are
    // bound, ?1 the new and ?2 the old; exchanged, they would convert in the wrong direction. A
    // table without matching rows also ends in SQLITE_DONE and counts as success.
    for (const char* table : {"Coords", "Layers"}) {
        if (r != dbres::Ok) break;
        const char* pieces[] = {"UPDATE", table, "SET", "CoordSysID", "=?1", "WHERE", "CoordSysID", "=?2"};
        sql::Statement s;
        r = PrepareQuery(pieces, 8, &s.s);
        if (r != dbres::Ok) break;
        int rc = sql::BindId(s.s, 1, newId);
        if (rc == SQLITE_OK) rc = sql::BindId(s.s, 2, oldId);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.s);
        if (StoreError(rc) != SQLITE_DONE) r = FailureCode();
    }
    return EndTransaction(inTransaction, r);
}

}  // namespace q7kdatabase
