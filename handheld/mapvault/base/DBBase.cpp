/*
 * Runs the life of one SQLite file: it builds the path from folder and name, creates the file from
 * a list of statements, opens it, compares the version stored inside with the one the software
 * expects, and walks the upgrade steps. Folder, file name, script and version must be set before
 * Create or OpenDB, since both work from these settings. SQL runs either freshly prepared or
 * through a cache of kept statements that lives and dies with the connection. SQLite results pass
 * through StoreError into lastError_, which the next call overwrites, so cleanup paths save it and
 * put it back. Transactions nest by way of savepoints, with a stack that remembers which kind each
 * begin opened.
 */
#include "base/DBBase.h"

#include "base/EngineBuild.h"
#include "base/SqlBind.h"
#include "base/BoundedText.h"

#include <utils/PathHelpers.h>
#include <utils/ValueConversion.h>

#include <dbschema/SchemaConstants.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <sys/stat.h>

namespace q7kdatabase {
namespace {

constexpr size_t kVersionLength = 16;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Creates one folder level; an existing folder passes.
bool MakeFolder(const std::u16string& folder) {
    const std::string path = Util::ToFsPath(folder);
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // Trying mkdir first and looking at errno afterwards leaves no gap between a test and the
    // creation. Only EEXIST goes on to the check below, because the existing entry may be a plain
    // file, which does not pass. A missing parent fails here, as mkdir makes a single level.
    if (errno != EEXIST) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::u16string& path) {
    struct stat st {};
    // Any entry at the path counts, a folder included, and any failure of stat reads as "not
    // there".
    return ::stat(Util::ToFsPath(path).c_str(), &st) == 0;
}

// Joins folder and name with '/' into at most 260 characters with the terminator.
DBRes JoinPath(const std::u16string& folder, const std::u16string& name, std::u16string& out) {
    char16_t buffer[DBBase::kMaxPath];
    const char16_t* parts[] = {folder.c_str(), name.c_str()};
    const DBRes r = StrCat(buffer, DBBase::kMaxPath, parts, 2, u'/');
    if (r != dbres::Ok) return r;
    out = buffer;
    return dbres::Ok;
}

// The one lock of the process around version checks and upgrade walks.
std::mutex& UpgradeLock() {
    // A function-local static is initialised once even when several threads arrive together. The
    // mutex is not recursive, so an upgrade step running under it must not take it again on the
    // same thread.
    static std::mutex m;
    return m;
}

}  // namespace

DBBase::DBBase() : statements_(std::make_shared<sql::StatementCache>()) {}

// The copy gets a cache of its own because prepared statements belong to the connection that
// prepared them.
DBBase::DBBase(const DBBase& other) : statements_(std::make_shared<sql::StatementCache>()) { CopySettingsFrom(other); }

DBBase& DBBase::operator=(const DBBase& other) {
    // Without this test a self-assignment would close the object's own connection.
    if (this != &other) {
        CloseDB();
        CopySettingsFrom(other);
    }
    return *this;
}

DBRes DBBase::CopySettingsFrom(const DBBase& o) {
    readOnly_ = o.readOnly_;
    dbDir_ = o.dbDir_;
    fileName_ = o.fileName_;
    subFolders_ = o.subFolders_;
    script_ = o.script_;
    softwareVersion_ = o.softwareVersion_;
    hasVersion_ = o.hasVersion_;
    // Only the pointer is copied, so the table of steps must outlive every object that refers to
    // it.
    updaters_ = o.updaters_;
    updaterCount_ = o.updaterCount_;
    autoUpdate_ = o.autoUpdate_;
    openNewDB_ = o.openNewDB_;
    lastError_ = 0;
    return dbres::Ok;
}

// Inside a destructor the virtual call resolves to this class's CloseDB; an override in a derived
// class, already destroyed by now, is not reached.
DBBase::~DBBase() {
    if (db_) CloseDB();
}

void DBBase::SetSoftwareDBVersion(const char* version) {
    // Null means "no version set" and is kept apart from an empty text: SaveCurDBVersion refuses
    // only the former, CheckDBVersion refuses both.
    hasVersion_ = version != nullptr;
    softwareVersion_ = version ? version : "";
}

// The folder is fixed while a connection is open, because the path is built anew from the settings
// at each use and would otherwise name another file than the open one. The length is tested before
// trailing separators are cut, so at most 259 characters pass; "/data/maps//" is stored as
// "/data/maps".
DBRes DBBase::SetDBDir(const std::u16string& folder) {
    if (db_) return dbres::AlreadyOpen;
    if (folder.empty() || folder.size() >= kMaxPath) return dbres::BadPath;
    std::u16string f = folder;
    while (!f.empty() && IsSep(f.back())) f.pop_back();
    dbDir_ = f;
    return dbres::Ok;
}

DBRes DBBase::SetDefaultDBFileName(const std::u16string& name) {
    if (db_) return dbres::NotAllowed;
    fileName_ = name;
    return dbres::Ok;
}

DBRes DBBase::GetDBFilePath(std::u16string& path) const { return JoinPath(dbDir_, fileName_, path); }

// The main folder comes first since each subfolder is made directly inside it. Folders that exist
// already pass, so a repeated call does no harm, and a failure leaves the folders made so far.
DBRes DBBase::CreateDBDirStructure() {
    if (!MakeFolder(dbDir_)) return dbres::CannotCreateFolder;
    for (const auto& name : subFolders_) {
        std::u16string sub;
        const DBRes r = JoinPath(dbDir_, name, sub);
        if (r != dbres::Ok) return r;
        if (!MakeFolder(sub)) return dbres::CannotCreateFolder;
    }
    return dbres::Ok;
}

// Never overwrites: a file already at the path ends the call with AlreadyExists before SQLite
// touches it. On success the connection stays open.
DBRes DBBase::Create() {
    if (db_) return dbres::AlreadyOpen;
    DBRes r = CreateDBDirStructure();
    if (r != dbres::Ok) return r;
    std::u16string path;
    r = GetDBFilePath(path);
    if (r != dbres::Ok) return r;
    if (FileExists(path)) return dbres::AlreadyExists;
    const std::string fsPath = Util::ToFsPath(path);
    lastError_ = sqlite3_open_v2(fsPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (lastError_ != SQLITE_OK) {
        // sqlite3_open_v2 usually hands out a handle even when it fails, and that handle must be
        // closed too.
        if (db_) CloseDB();
        db_ = nullptr;
        std::remove(fsPath.c_str());
        return dbres::Failure;
    }
    r = CreateDBStructure(true);
    if (r != dbres::Ok) {
        // A half-made file would block the next Create with 10: remove it.
        const int kept = lastError_;
        CloseDB();
        // CloseDB has replaced lastError_ with its own result; this restores the one that explains
        // the failed creation.
        lastError_ = kept;
        std::remove(fsPath.c_str());
        std::remove((fsPath + "-journal").c_str());
    }
    return r;
}

// With inTransaction true the method opens and ends its own transaction; with false the caller is
// answerable for both. The script runs before the two parameters are saved, and the first failure
// skips the rest. A version that was never set makes SaveCurDBVersion answer NotFound, which fails
// the whole creation.
DBRes DBBase::CreateDBStructure(bool inTransaction) {
    if (!db_) return dbres::NotOpen;
    DBRes r = dbres::Ok;
    if (inTransaction && (r = BeginTransaction()) != dbres::Ok) return r;
    for (const auto& statement : script_)
        if ((r = RunScript(statement.c_str())) != dbres::Ok) break;
    if (r == dbres::Ok) r = SaveCurDBVersion();
    if (r == dbres::Ok) r = SaveInt0x01020304();
    return EndTransaction(inTransaction, r);
}

// An answer other than Ok does not always mean closed: when the file opens but its version does
// not match, the connection stays open and the caller gets the comparison's result.
DBRes DBBase::OpenDB() {
    if (db_) return dbres::AlreadyOpen;
    std::u16string path;
    DBRes r = GetDBFilePath(path);
    if (r != dbres::Ok) return r;
    if (!FileExists(path)) return dbres::FileMissing;
    // Never created here: a file that vanished since the check stays missing.
    lastError_ = sqlite3_open_v2(Util::ToFsPath(path).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (lastError_ != SQLITE_OK) {
        if (!db_) return dbres::CannotOpenFile;
        CloseDB();
        return dbres::Failure;
    }
    lastError_ = sqlite3_busy_timeout(db_, engine::kLockWaitMs);
    // SQLite keeps this switch per connection, not in the file, so it has to be set at every
    // opening.
    SetForeignKeysSwitch(true);
    r = CheckDBVersion();
    if (r == dbres::Ok) return r;
    std::lock_guard lock(UpgradeLock());
    // Checked again under the lock, since another thread may have finished the upgrade between the
    // first check and this point. A file that is current takes the early return above and never
    // waits for the lock.
    r = CheckDBVersion();
    if (r == dbres::OlderVersion && autoUpdate_) r = UpdateDB();
    return r;
}

DBRes DBBase::CloseDB() {
    if (!db_) return dbres::NotOpen;
    // The kept statements must be finalised first, because sqlite3_close refuses with SQLITE_BUSY
    // while any statement of the connection is alive.
    statements_->Clear();
    lastError_ = sqlite3_close(db_);
    // Statements still prepared keep the connection: it closes itself when
    // the last of them is finalised, and this object counts as closed.
    if (lastError_ != SQLITE_OK) sqlite3_close_v2(db_);
    db_ = nullptr;
    transactions_.clear();
    // Failure here still leaves the object closed: db_ is null and a new OpenDB is possible.
    return lastError_ == SQLITE_OK ? dbres::Ok : dbres::Failure;
}

DBRes DBBase::DeleteDBFile() {
    if (db_) return dbres::AlreadyOpen;
    std::u16string path;
    const DBRes r = GetDBFilePath(path);
    if (r != dbres::Ok) return r;
    return std::remove(Util::ToFsPath(path).c_str()) == 0 ? dbres::Ok : dbres::Failure;
}

// A sound file gives a single row with the text "ok"; otherwise the rows describe problems, so
// only the first row needs reading.
DBRes DBBase::CheckIntegrity(bool quick) {
    const char* sql = quick ? "PRAGMA quick_check" : "PRAGMA integrity_check";
    auto s = PrepareStatementPtr(sql, static_cast<int>(std::strlen(sql)) + 1);
    if (!s) return dbres::Failure;
    if (StoreError(sqlite3_step(s.get())) != SQLITE_ROW || sqlite3_column_count(s.get()) != 1) return dbres::Failure;
    const unsigned char* text = sqlite3_column_text(s.get(), 0);
    return text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0 ? dbres::Ok : dbres::Failure;
}

DBRes DBBase::GetDBVersion(std::string& version) {
    DBParam p;
    const DBRes r = GetParam(p, "DBVersion", dbschema::IdNull);
    if (r != dbres::Ok) return r;
    // The stored value must be a text and present; a number under the same name counts as a
    // failure instead of being converted.
    if (!(p.GetType() & (DBParam::Text | DBParam::Text2)) || !p.GetDataStr()) return dbres::Failure;
    version = p.GetDataStr();
    return dbres::Ok;
}

DBRes DBBase::SetDBVersion(const char* version) {
    if (!version) return dbres::InvalidArgument;
    DBParam p;
    p.SetObject(dbschema::IdNull);
    p.SetName("DBVersion");
    p.SetData(version);
    return SetParam(&p);
}

DBRes DBBase::SaveCurDBVersion() {
    if (!hasVersion_) return dbres::NotFound;
    return SetDBVersion(softwareVersion_.c_str());
}

// The key's digits run opposite to those of the value and the method name. GetInt0x01020304 looks
// up the same key text, so the two must change together. The number stored is 16909060.
DBRes DBBase::SaveInt0x01020304() {
    DBParam p;
    p.SetObject(dbschema::IdNull);
    p.SetName("Int0x04030201");
    p.SetData(static_cast<int32_t>(0x01020304));
    return SetParam(&p);
}

DBRes DBBase::GetInt0x01020304(int& value) {
    DBParam p;
    const DBRes r = GetParam(p, "Int0x04030201", dbschema::IdNull);
    if (r != dbres::Ok) return r;
    value = p.GetDataInt();
    return dbres::Ok;
}

// The file's version is the first argument, so OlderVersion means the file is behind the software,
// the one case in which OpenDB upgrades. Ok means they are equal.
DBRes DBBase::CheckDBVersion() {
    if (!hasVersion_ || softwareVersion_.empty()) return dbres::BadQueryParam;
    std::string file;
    const DBRes r = GetDBVersion(file);
    if (r != dbres::Ok) return r;
    return CompareVersions(file.c_str(), softwareVersion_.c_str(), kVersionLength);
}

// The steps must be sorted by rising version, and each must write the new version into the file
// itself. The search runs from the last step down to the one whose version equals the file's. With
// steps for 1, 3 and 5, a file at 3 passes over 5 and starts at 3; a file at 4 meets 3, which is
// older, and ends with NewerVersion before any step runs.
DBRes DBBase::UpdateDB() {
    std::string file;
    DBRes r;
    if (updaterCount_ >= 1) {
        if ((r = GetDBVersion(file)) != dbres::Ok) return r;
        size_t at = updaterCount_;
        bool found = false;
        while (at-- > 0) {
            const DBRes c = CompareVersions(updaters_[at].version, file.c_str(), kVersionLength);
            if (c == dbres::Ok) {
                found = true;
                break;
            }
            if (c == dbres::OlderVersion) return dbres::NewerVersion;
            if (c != dbres::NewerVersion) return c;
        }
        if (!found) return dbres::NewerVersion;
        while (at < updaterCount_) {
            // No transaction is opened around the walk, so a failing step does not undo those that
            // have already committed.
            if ((r = (this->*updaters_[at].step)()) != dbres::Ok) return r;
            // Read again because a step may jump over versions: if the step for 1 brings the file
            // to 5, the loop below skips the step for 3 and continues with the one for 5.
            if ((r = GetDBVersion(file)) != dbres::Ok) return r;
            ++at;
            while (at < updaterCount_ && CompareVersions(updaters_[at].version, file.c_str(), kVersionLength) != 0) ++at;
        }
    }
    // Also reached with no steps at all; the file then still compares as older and the caller
    // learns that nothing was upgraded.
    if ((r = GetDBVersion(file)) != dbres::Ok) return r;
    return CompareVersions(file.c_str(), softwareVersion_.c_str(), kVersionLength);
}

DBRes DBBase::GetError() const {
    if (lastError_ == SQLITE_ERROR) return dbres::Failure;
    if (lastError_ == SQLITE_CORRUPT) return dbres::Malformed;
    return dbres::Ok;
}

DBRes DBBase::FailureCode() const {
    // Extended SQLite codes carry the primary code in the low byte: 267 & 0xFF gives 11,
    // SQLITE_CORRUPT. GetError compares the whole number and would not match 267.
    const int primary = lastError_ & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? dbres::Malformed : dbres::Failure;
}

// Statements

DBRes DBBase::PrepareQuery(const char* sql, sqlite3_stmt** statement) {
    if (!sql || !statement) return dbres::InvalidArgument;
    if (!db_) return dbres::NotOpen;
    *statement = nullptr;
    return StoreError(sqlbridge::PrepareHandle(db_, sql, statement)) == SQLITE_OK ? dbres::Ok : FailureCode();
}

DBRes DBBase::PrepareQuery(const char* const* pieces, size_t count, sqlite3_stmt** statement) {
    char sql[512];
    const DBRes r = StrCat(sql, sizeof sql, pieces, count, ' ');
    if (r != dbres::Ok) return r;
    if (!statement) return dbres::InvalidArgument;
    return PrepareQuery(sql, statement);
}

// A negative length reads up to the terminator. An empty pointer stands for every failure,
// including text that yields no statement. The pointer finalises the statement when its last copy
// goes, which should happen before CloseDB.
std::shared_ptr<sqlite3_stmt> DBBase::PrepareStatementPtr(const char* sql, int bytes) {
    if (!db_ || !sql) return {};
    sqlite3_stmt* s = nullptr;
    if (StoreError(sqlbridge::PrepareHandle(db_, bytes < 0 ? std::string_view(sql) : std::string_view(sql, bytes), &s)) !=
            SQLITE_OK ||
        !s) {
        sqlite3_finalize(s);
        return {};
    }
    return std::shared_ptr<sqlite3_stmt>(s, &sqlite3_finalize);
}

DBRes DBBase::RunScript(const char* sql) {
    if (!db_) return dbres::NotOpen;
    if (!sql) return dbres::InvalidArgument;
    sql::Statement s;
    // Empty text or a lone comment can prepare without error and yield no statement; that counts
    // as a failure too.
    if (StoreError(sqlbridge::PrepareHandle(db_, sql, &s.s)) != SQLITE_OK || !s.s) return FailureCode();
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_DONE) return dbres::Ok;
    // A row means the text was a query, which this method does not accept. That is why
    // SetInMemorySize steps its own statement instead of calling it.
    return rc == SQLITE_ROW ? dbres::Failure : FailureCode();
}

// The statements that begin and end transactions and savepoints run once
// for every object an import stores: they come from the kept statements
// instead of being parsed again each time.
DBRes DBBase::RunCached(const char* sql) {
    sql::Statement s;
    const DBRes r = PrepareCached(sql, s);
    if (r != dbres::Ok) return r;
    const int rc = StoreError(sqlite3_step(s.s));
    if (rc == SQLITE_DONE) return dbres::Ok;
    return rc == SQLITE_ROW ? dbres::Failure : FailureCode();
}

DBRes DBBase::BeginTransaction() {
    if (!db_) return dbres::NotOpen;
    // Autocommit is off exactly while a transaction is open, so asking the engine also notices one
    // that was started without this method, for example by BeginUnit.
    const bool nested = !sqlite3_get_autocommit(db_);
    // Out of any transaction nothing is pending: a begin whose end never
    // came (the engine rolled it back after an error) is forgotten.
    if (!nested) transactions_.clear();
    // One name serves every depth, since SQLite resolves a savepoint name to the most recent one.
    // Two begins in a row leave false, true in transactions_.
    const DBRes r = RunCached(nested ? "SAVEPOINT nested_transaction" : "BEGIN TRANSACTION");
    if (r == dbres::Ok) transactions_.push_back(nested);
    return r;
}

DBRes DBBase::CommitTransaction() {
    const bool nested = !transactions_.empty() && transactions_.back();
    const DBRes r = RunCached(nested ? "RELEASE nested_transaction" : "COMMIT TRANSACTION");
    // The entry goes only after success: a commit that fails, say on a busy file, leaves the
    // transaction open, and the rollback that follows needs the entry to choose its statement.
    if (r == dbres::Ok && !transactions_.empty()) transactions_.pop_back();
    return r;
}

DBRes DBBase::RollbackTransaction() {
    const bool nested = !transactions_.empty() && transactions_.back();
    if (!transactions_.empty()) transactions_.pop_back();
    if (!nested) return RunCached("ROLLBACK TRANSACTION");
    DBRes r = RunCached("ROLLBACK TO nested_transaction");
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must be released as
    // well. Both run in any case, and the first failure is the one reported.
    const DBRes released = RunCached("RELEASE nested_transaction");
    return r != dbres::Ok ? r : released;
}

DBRes DBBase::RunPieces(const char* const* pieces, size_t count, size_t size) {
    char sql[512];
    // The size passed in limits the text including its terminator. With 64, "DROP TABLE " takes 11
    // characters and leaves 52 for the name. Names go in unquoted, so they must already be valid
    // SQL identifiers.
    if (size > sizeof sql) size = sizeof sql;
    const DBRes r = StrCat(sql, size, pieces, count, ' ');
    if (r != dbres::Ok) return r;
    return RunScript(sql);
}

// Builds, for mode 2, table Maps and three columns, "REPLACE INTO Maps VALUES (?1,?2,?3)". No
// column names are listed, so the count must equal the table's and values are bound in the table's
// column order.
DBRes DBBase::CreateInsertScript(char* buffer, size_t size, const char* table, int columns, int mode) {
    if (!buffer || !table || columns < 1 || columns > 99) return dbres::InvalidArgument;
    static const char* const kModes[] = {"INSERT", "REPLACE", "INSERT OR REPLACE"};
    if (mode < 1 || mode > 3) return dbres::NotSupported;
    const char* parts[] = {kModes[mode - 1], "INTO", table, "VALUES", "("};
    DBRes r = StrCat(buffer, size, parts, 5, ' ');
    if (r != dbres::Ok) return r;
    size_t at = std::strlen(buffer);
    for (int i = 1; i <= columns; ++i) {
        // Four bytes hold "?9," or "?99" with the terminator. "?10," needs five, but snprintf then
        // cuts it off, at reaches size exactly, and the next round answers TooSmall.
        if (size - at < 4) return dbres::TooSmall;
        at += static_cast<size_t>(std::snprintf(buffer + at, size - at, i < columns ? "?%d," : "?%d", i));
    }
    if (size - at < 2) return dbres::TooSmall;
    buffer[at++] = ')';
    buffer[at] = 0;
    return dbres::Ok;
}

DBRes DBBase::CreateInsertQuery(sqlite3_stmt** statement, const char* table, int columns, int mode) {
    if (!statement) return dbres::InvalidValue;
    // This buffer limits the columns before the 99 above does: 99 placeholders alone take 27 + 360
    // - 1 = 386 characters, which ends in TooSmall.
    char sql[256];
    const DBRes r = CreateInsertScript(sql, sizeof sql, table, columns, mode);
    if (r != dbres::Ok) return r;
    return PrepareQuery(sql, statement);
}

DBRes DBBase::CreateInsertQuery(sql::Statement& statement, const char* table, int columns, int mode) {
    char sql[256];
    const DBRes r = CreateInsertScript(sql, sizeof sql, table, columns, mode);
    if (r != dbres::Ok) return r;
    return PrepareCached(sql, statement);
}

// The statement comes from the cache when one is kept for this text and is prepared only
// otherwise. Whatever the caller's object still held is released first, so one object can be used
// for several texts in turn.
DBRes DBBase::PrepareCached(const char* sql, sql::Statement& statement) {
    if (!sql) return dbres::InvalidArgument;
    if (!db_) return dbres::NotOpen;
    statement.Release();
    sqlite3_stmt* kept = statements_->Take(sql, &statement.generation, &statement.kept);
    if (!kept) {
        const DBRes r = PrepareQuery(sql, &kept);
        if (r != dbres::Ok) return r;
    }
    statement.s = kept;
    statement.cache = statements_;
    return dbres::Ok;
}

DBRes DBBase::RenameTable(const char* oldName, const char* newName) {
    if (!oldName || !newName) return dbres::InvalidArgument;
    const char* parts[] = {"ALTER", "TABLE", oldName, "RENAME TO", newName};
    return RunPieces(parts, 5, 128);
}

DBRes DBBase::DropTable(const char* table) {
    if (!table) return dbres::InvalidArgument;
    const char* parts[] = {"DROP", "TABLE", table};
    return RunPieces(parts, 3, 64);
}

DBRes DBBase::DropView(const char* view) {
    if (!view) return dbres::InvalidArgument;
    const char* parts[] = {"DROP", "VIEW", view};
    return RunPieces(parts, 3, 64);
}

// In SQLite, CREATE TABLE AS copies columns and rows but no primary key, constraints, defaults or
// indexes, so the copy suits holding data rather than replacing the source.
DBRes DBBase::CreateTableCopy(const char* newName, const char* source) {
    if (!newName || !source) return dbres::InvalidArgument;
    const char* parts[] = {"CREATE", "TABLE", newName, "AS", "SELECT * FROM", source};
    return RunPieces(parts, 6, 128);
}

DBRes DBBase::CreateTempName(char* buffer, size_t size, const char* table) {
    if (!buffer || !table || size < 1) return dbres::InvalidArgument;
    const char* parts[] = {table, "Temp"};
    return StrCat(buffer, size, parts, 2, 0);
}

// Removes every row and keeps the table.
DBRes DBBase::DeleteFrom(const char* table) {
    if (!table || !*table) return dbres::InvalidArgument;
    const char* parts[] = {"DELETE FROM", table};
    return RunPieces(parts, 2, 64);
}

// Columns are matched by position, not by name, so both tables need the same number of columns in
// the same order.
DBRes DBBase::CopyTable(const char* target, const char* source) {
    if (!target || !source) return dbres::InvalidArgument;
    const char* parts[] = {"INSERT INTO", target, "SELECT * FROM", source};
    return RunPieces(parts, 4, 128);
}

// Success is ForeignKeysOn or ForeignKeysOff, never Ok, so callers must compare with those two
// codes.
DBRes DBBase::GetForeignKeysSwitch() {
    if (!db_) return dbres::NotOpen;
    const char* parts[] = {"PRAGMA", "foreign_keys"};
    sql::Statement s;
    DBRes r = PrepareQuery(parts, 2, &s.s);
    if (r != dbres::Ok) return r;
    if (StoreError(sqlite3_step(s.s)) != SQLITE_ROW) return dbres::Failure;
    switch (sqlite3_column_int(s.s, 0)) {
        case 1:
            return dbres::ForeignKeysOn;
        case 0:
            return dbres::ForeignKeysOff;
        default:
            return dbres::Failure;
    }
}

DBRes DBBase::SetForeignKeysSwitch(bool on) {
    const char* parts[] = {"PRAGMA", "foreign_keys", on ? "=1" : "=0"};
    RunPieces(parts, 3, 64);
    const DBRes r = GetForeignKeysSwitch();
    return r == (on ? dbres::ForeignKeysOn : dbres::ForeignKeysOff) ? dbres::Ok : r;
}

// Sets how many bytes of the file SQLite may map into memory; 0 turns mapping off.
DBRes DBBase::SetInMemorySize(int size) {
    if (size < 0) return dbres::InvalidArgument;
    if (!db_) return dbres::NotOpen;
    char sql[64];
    if (std::snprintf(sql, sizeof sql, "%s %s = %i", "PRAGMA", "mmap_size", size) >= static_cast<int>(sizeof sql))
        return dbres::Failure;
    // The pragma answers with the size in force: a row is success here.
    sql::Statement s;
    if (StoreError(sqlbridge::PrepareHandle(db_, sql, &s.s)) != SQLITE_OK) return dbres::Failure;
    const int rc = StoreError(sqlite3_step(s.s));
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? dbres::Ok : dbres::Failure;
}

DBRes DBBase::QueryRowCount(const char* table, unsigned* count) const {
    if (!count) return dbres::InvalidArgument;
    *count = 0;
    if (!table) return dbres::InvalidArgument;
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    auto s = const_cast<DBBase*>(this)->PrepareStatementPtr(sql.c_str(), static_cast<int>(sql.size()) + 1);
    if (!s) return dbres::Failure;
    if (StoreError(sqlite3_step(s.get())) != SQLITE_ROW) return dbres::Failure;
    *count = static_cast<unsigned>(sqlite3_column_int64(s.get(), 0));
    return dbres::Ok;
}

// Takes ownership: the handle is deleted whatever Finalize answers, so it must come from new and
// not be used afterwards.
DBRes DBBase::CloseQueryHandle(QueryHandle* handle) {
    if (!handle) return dbres::InvalidArgument;
    const DBRes r = handle->Finalize();
    delete handle;
    return r;
}

DBRes DBBase::CloseQueryHandle(QueryObject& object) {
    QueryHandle* h = object.handle;
    // Cleared before the delete, so closing the same object twice gives InvalidArgument rather
    // than a second delete.
    object.handle = nullptr;
    return CloseQueryHandle(h);
}

DBRes DBBase::EndTransaction(bool own, DBRes result) {
    if (!own) return result;
    // A failed commit replaces the result and falls through to the rollback, so the transaction
    // does not stay open.
    if (result == dbres::Ok && (result = CommitTransaction()) == dbres::Ok) return result;
    const int kept = lastError_;
    RollbackTransaction();
    // The rollback's own result is dropped on purpose: SQLite may have rolled back already, and
    // the caller needs the code of the first failure.
    lastError_ = kept;
    return result;
}

// Outside any transaction a SAVEPOINT starts one, and its release commits it. Units are not
// entered in transactions_, so each needs an EndUnit with the same name, the innermost first.
DBRes DBBase::BeginUnit(const char* name) {
    const char* parts[] = {"SAVEPOINT", name};
    return RunPieces(parts, 2, 64);
}

DBRes DBBase::EndUnit(const char* name, DBRes result) {
    if (result == dbres::Ok) {
        const char* release[] = {"RELEASE", name};
        if (RunPieces(release, 2, 64) == dbres::Ok) return dbres::Ok;
        // A release that fails, for instance because it had to commit, is handled like a failed
        // step and undone below.
        result = dbres::Failure;
    }
    const int kept = lastError_;
    const char* rollback[] = {"ROLLBACK TO", name};
    RunPieces(rollback, 2, 64);
    const char* release[] = {"RELEASE", name};
    RunPieces(release, 2, 64);
    lastError_ = kept;
    return result;
}

}  // namespace q7kdatabase
