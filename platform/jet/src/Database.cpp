/*
 * Runs a DAO-style database over one SQLite connection: Jet SQL is translated, then run, while
 * field, index, relation, query and link definitions live in __dao_ catalogue tables beside
 * SQLite's own schema. Design changes work inside a Savepoint, so that schema, triggers and
 * catalogue rows go in or back together, and they drop the definitions remembered in memory.
 * Statements pass between a pool of idle ones, a cache by text and their holders. A reserved
 * counter number may wait in memory; Exec, Prepare, Cached and Bind write it to sqlite_sequence
 * before going on.
 */
#include "jet/Database.h"

#include "jet/JetFunctions.h"
#include "jet/Recordset.h"
#include "sqlbridge/BooleanTriggers.h"
#include "sqlbridge/Statement.h"
#include "utils/DurableReplace.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace dao {

using jetsql::QuoteName;
using jetsql::QuoteText;

// Idle prepared statements of one connection by their text.
struct Database::StatementPool {
    // texts formatted with their values differ each time: a full pool starts over
    static constexpr size_t kMaxIdle = 256;
    // One text can have several idle statements: while one holder uses a statement, a second
    // request for the same text prepares another, and both come back here.
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
    // The idle statements over all lists, not the number of texts. Take and Give must keep it in
    // step, because kMaxIdle is compared with it.
    size_t count = 0;

    // Finalises the idle statements alone. Those handed out are not in the map, so their holders
    // go on using them and give them back later.
    void Clear() {
        for (auto& [sql, list] : idle)
            for (sqlite3_stmt* st : list) sqlite3_finalize(st);
        idle.clear();
        count = 0;
    }
    // Takes the statement out of the pool, so that no two holders can step or bind the same one.
    // Null means the caller has to prepare it; a text whose list has run empty stays as a key.
    sqlite3_stmt* Take(const std::string& sql) {
        auto it = idle.find(sql);
        if (it == idle.end() || it->second.empty()) return nullptr;
        sqlite3_stmt* st = it->second.back();
        it->second.pop_back();
        --count;
        return st;
    }
    void Give(std::string&& sql, sqlite3_stmt* st) {
        // The reset ends a read the last holder left open, and clearing the bindings drops values
        // and pointers of that holder, so the next one starts with nulls.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // Emptied before the new statement is added: with 256 idle, the next one given back
        // finalises those 256 and leaves the pool holding just itself.
        if (count >= kMaxIdle) Clear();
        idle[std::move(sql)].push_back(st);
        ++count;
    }
    ~StatementPool() { Clear(); }
};

// A statement may outlive its Database. The pool is then gone, lock() gives nothing and the
// statement is finalised here; otherwise it goes back for reuse. A failed prepare leaves st null,
// and there is nothing to do.
Database::Statement::~Statement() {
    if (!st) return;
    if (auto p = pool.lock())
        p->Give(std::move(sql), st);
    else
        sqlite3_finalize(st);
}

namespace {

// The NOCASE columns let a plain = in later queries find names in whatever case they are asked.
// Init turns each "CREATE TABLE" of this text into a temporary one for read-only files without a
// catalogue, so a statement added here must start with those words.
const char* const kCatalogue =
    "CREATE TABLE IF NOT EXISTS __dao_fields (tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE,"
    " attributes INTEGER, default_value TEXT, ordinal INTEGER, required INTEGER, allow_zero_length INTEGER,"
    " validation_rule TEXT, validation_text TEXT, PRIMARY KEY (tbl, name));"
    "CREATE TABLE IF NOT EXISTS __dao_indexes (tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, fields TEXT,"
    " is_primary INTEGER, is_unique INTEGER, is_required INTEGER, ignore_nulls INTEGER, PRIMARY KEY (tbl, name));"
    "CREATE TABLE IF NOT EXISTS __dao_relations (name TEXT COLLATE NOCASE PRIMARY KEY, tbl TEXT COLLATE NOCASE,"
    " foreign_tbl TEXT COLLATE NOCASE, attributes INTEGER, fields TEXT, foreign_fields TEXT);"
    "CREATE TABLE IF NOT EXISTS __dao_queries (name TEXT COLLATE NOCASE PRIMARY KEY, sql TEXT);"
    "CREATE TABLE IF NOT EXISTS __dao_links (name TEXT COLLATE NOCASE PRIMARY KEY, connect TEXT, source_table TEXT);";

// Rolls back what a multi-step change did when it does not finish.
class Savepoint {
public:
    // Outside a transaction the savepoint is the transaction: its release is
    // the commit, which can fail on a full or failing disk.
    Savepoint(sqlite3* db, Database* owner) : db_(db), owner_(owner), outer_(sqlite3_get_autocommit(db) != 0) {
        // Written before the savepoint opens: inside it, undoing the step would also take back a
        // number that was handed out before the step began.
        owner_->SettleCounter();
        // Steps nest under one name. SQLite matches RELEASE and ROLLBACK TO with the newest
        // savepoint of that name, which is the right one as long as inner steps end before outer
        // ones, as scopes do.
        sqlite3_exec(db_, "SAVEPOINT dao_step", nullptr, nullptr, nullptr);
    }
    // Keeps the step; a failed commit undoes it and raises, so that no
    // caller is told of a change the file does not hold.
    void Release() {
        // Null once the step has been kept or undone, so a second Release does nothing.
        if (!db_) return;
        if (sqlite3_exec(db_, "RELEASE dao_step", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Copied before Undo, whose own statements replace the connection's last error
            // message.
            const std::string m = sqlite3_errmsg(db_);
            Undo();
            throw DaoError(m);
        }
        // Marks the step as kept, so that the destructor leaves it alone.
        db_ = nullptr;
    }
    // Undoes the step on every way out without a Release, an exception as well as an early return.
    ~Savepoint() { Undo(); }

private:
    void Undo() {
        if (!db_) return;
        if (outer_) {
            // the whole transaction: a release here would be a commit, which
            // may fail again and leave the connection inside a transaction
            // that every later change would be lost with
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            // ROLLBACK TO takes the changes back but leaves the savepoint standing; the RELEASE
            // removes it, so that the enclosing transaction does not go on with an extra level.
            sqlite3_exec(db_, "ROLLBACK TO dao_step", nullptr, nullptr, nullptr);
            sqlite3_exec(db_, "RELEASE dao_step", nullptr, nullptr, nullptr);
        }
        db_ = nullptr;
        // catalogue rows written inside the step went back with it
        owner_->ForgetDefinitions();
    }

    sqlite3* db_;
    Database* owner_;
    // Whether no transaction was open when the step began. It is read in the initialiser list
    // because the SAVEPOINT run in the constructor's body turns autocommit off.
    bool outer_;
};

// NULL reads as an empty text. The length is asked after the text, so it counts the UTF-8 bytes,
// and a text with a zero byte inside keeps its full length.
std::string Text(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, col)) : std::string();
}

// The catalogue form of an index's fields: one name a line, a descending one marked with a leading
// '-'. A ascending and B descending give "A\n-B", which SplitFields reads back.
std::string JoinFields(const std::vector<jetsql::IndexField>& f) {
    std::string s;
    for (const auto& x : f) s += (s.empty() ? "" : "\n") + std::string(x.descending ? "-" : "") + x.name;
    return s;
}

std::vector<jetsql::IndexField> SplitFields(const std::string& s) {
    std::vector<jetsql::IndexField> out;
    size_t i = 0;
    // For "A\n-B" the first pass takes "A" and moves i to 2, the second takes "-B" as a descending
    // B and moves i to 5, past the size of 4. An empty text gives no fields instead of one without
    // a name.
    while (i <= s.size() && !s.empty()) {
        size_t j = s.find('\n', i);
        if (j == std::string::npos) j = s.size();
        jetsql::IndexField f;
        f.name = s.substr(i, j - i);
        if (!f.name.empty() && f.name[0] == '-') {
            f.descending = true;
            f.name.erase(0, 1);
        }
        out.push_back(f);
        i = j + 1;
    }
    return out;
}

std::string JoinNames(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : "\n") + x;
    return s;
}

std::vector<std::string> SplitNames(const std::string& s) {
    std::vector<std::string> out;
    for (const auto& f : SplitFields(s)) out.push_back(f.name);
    return out;
}

// SQLite's index names are shared by the whole file, while Jet's belong to one table, so the
// table's name is part of it: PrimaryKey on Orders becomes ix:Orders:PrimaryKey. Creating and
// dropping both build the name here and must be given the table's stored name.
std::string IndexSqliteName(const std::string& table, const std::string& index) { return QuoteName("ix:" + table + ":" + index); }

std::string LinkPath(const std::string& connect) {
    // ";DATABASE=path" with other keys beside it
    std::string u = connect;
    // The upper-case copy serves to find the key alone; the path is cut from the original, so its
    // case stays. Positions agree because each byte gives one byte.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t k = u.find("DATABASE=");
    if (k == std::string::npos) return {};
    // DATABASE= has 9 characters. In ";DATABASE=/data/b.db;X=1" the key is found at 1, the path
    // starts at 10 and the next ';' is at 20, which gives the 10 characters "/data/b.db". Without
    // a later ';' the path runs to the end.
    size_t start = k + 9, end = connect.find(';', start);
    return connect.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Raises with the system's reason when the file cannot be forced to disk, so the caller does not
// report a copy as finished.
void SyncFile(const std::string& path) {
    std::error_code ec;
    if (!durable::SyncFile(path, ec)) throw DaoError("Cannot sync '" + path + "': " + ec.message());
}

}  // namespace

namespace {
// Names fold only ASCII letters, as the engine's names do; no locale call,
// since getters look names up for every value they read.
inline unsigned char FoldAscii(char c) {
    auto u = static_cast<unsigned char>(c);
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). Bytes from 0x80 up pass unchanged, so
    // accented letters of different case stay different names.
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u | 0x20) : u;
}
}  // namespace

size_t NoCaseHash::operator()(std::string_view s) const {
    size_t h = 1469598103934665603ull;
    // Each byte is folded before it is mixed in, so names that NamesEqual takes as equal get equal
    // hashes. The two must fold alike, or maps keyed by name would miss entries.
    for (char c : s) h = (h ^ FoldAscii(c)) * 1099511628211ull;
    return h;
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return NamesEqual(a, b); }

bool NamesEqual(std::string_view a, std::string_view b) {
    // Folding changes no byte count, so names of different length cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// The pointer leads into this definition's own vector: it is good while the definition lives and
// its fields are not changed. Null when there is no such field.
const FieldDef* TableDef::Field(std::string_view n) const {
    for (const auto& f : fields)
        if (NamesEqual(f.name, n)) return &f;
    return nullptr;
}

const IndexDef* TableDef::Index(std::string_view n) const {
    for (const auto& i : indexes)
        if (NamesEqual(i.name, n)) return &i;
    return nullptr;
}

// A FOREIGN KEY constraint of Jet DDL as the relation it makes.
RelationDef RelationFromKey(const jetsql::ForeignKeyDef& fk, const std::string& table) {
    RelationDef r;
    // A key without a name takes the two table names: a key of Orders that refers to Customers
    // becomes CustomersOrders.
    r.name = fk.name.empty() ? fk.refTable + table : fk.name;
    r.table = fk.refTable;
    r.foreignTable = table;
    r.attributes = (fk.cascadeUpdate ? dbRelationUpdateCascade : 0) | (fk.cascadeDelete ? dbRelationDeleteCascade : 0);
    // Where the constraint lists fewer referenced columns than its own, the missing ones are taken
    // to have the same name: CustId alone gives the pair CustId and CustId.
    for (size_t k = 0; k < fk.fields.size(); ++k)
        r.fields.push_back({k < fk.refFields.size() ? fk.refFields[k] : fk.fields[k], fk.fields[k]});
    return r;
}

FieldDef FieldFromColumn(const jetsql::ColumnDef& c) {
    FieldDef f;
    f.name = c.name;
    f.type = c.type;
    f.size = c.size;
    f.attributes = c.counter ? dbAutoIncrField : 0;
    f.defaultValue = c.defaultValue;
    f.required = c.notNull;
    // A column made by DDL starts without permission for empty texts; the AlterColumn branch of
    // RunDefinition puts the former setting of an existing column back.
    f.allowZeroLength = false;
    return f;
}

// ---- opening ----

Database::Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)), pool_(std::make_shared<StatementPool>()) {}

Database::~Database() {
    // statements still held elsewhere are finalised by their holders
    pool_.reset();
    // With the pool given up first, these statements find nothing to return to and are finalised
    // on the spot, unless someone else still holds them.
    cache_.clear();
    // A number still waiting is dropped, not written, and the pointer is cleared before the
    // counters it refers to.
    pending_ = nullptr;
    ClearCounters();
    // A statement held elsewhere keeps the connection open past this object,
    // and the transaction it then ends must reach nothing of it.
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
    // The v2 close waits for statements held elsewhere and frees the connection with the last of
    // them, where the plain close would refuse.
    sqlite3_close_v2(db_);
}

namespace {

// Before the first connection: no memory statistics, which SQLite keeps
// under one process-wide lock taken on every allocation, so that threads
// with connections of their own do not queue on it. Too late (another
// library started SQLite first) changes nothing.
void ConfigureEngineOnce() {
    // A static local is initialised once in the process, even when several threads open their
    // first database together. The setting has to come before sqlite3_initialize, after which
    // SQLite refuses it.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, const OpenOptions& options) {
    ConfigureEngineOnce();
    std::error_code ec;
    // Asked first, so that a missing file or a directory is reported as not found and not as an
    // SQLite error.
    if (!std::filesystem::is_regular_file(path, ec)) throw DaoError("Could not find file '" + path + "'.");
    sqlite3* h = nullptr;
    if (options.readOnly && std::filesystem::exists(path + "-journal", ec)) {
        // A writer that failed or died left its journal: a read-only
        // connection cannot roll it back and would refuse the file, so a
        // passing read-write one does (SQLite decides whether the journal
        // is hot; on a read-only medium this fails and the error below stands).
        if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        // A failed open can still leave a handle that must be closed, and closing null does
        // nothing, so this is called either way.
        sqlite3_close_v2(h);
        h = nullptr;
    }
    // one thread at a time uses a connection (threads that work at once open one each), so the engine
    // needs no locks of its own
    int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &h, flags, nullptr) != SQLITE_OK) {
        // The handle is null when SQLite could not even allocate it; there is no message to ask
        // for then.
        std::string m = h ? sqlite3_errmsg(h) : "out of memory";
        sqlite3_close_v2(h);
        throw DaoError("Could not open '" + path + "': " + m);
    }
    // The object owns the handle from here on: when the lines below raise, its destructor closes
    // the connection.
    std::unique_ptr<Database> db(new Database(h, path));
    // Set before Init, so that the first locks Init takes are already kept until the connection
    // closes, instead of being let go after each transaction.
    if (options.exclusive) db->Exec("PRAGMA locking_mode = EXCLUSIVE");
    db->Init(options.readOnly);
    return db;
}

std::unique_ptr<Database> Database::Create(const std::string& path) {
    ConfigureEngineOnce();
    std::error_code ec;
    // An existing path is refused whatever it holds. The open below creates the file where there
    // is none, and the catalogue that Init writes is its first content.
    if (std::filesystem::exists(path, ec)) throw DaoError("Database already exists.");
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string m = h ? sqlite3_errmsg(h) : "out of memory";
        sqlite3_close_v2(h);
        throw DaoError("Could not create '" + path + "': " + m);
    }
    std::unique_ptr<Database> db(new Database(h, path));
    db->Init(false);
    return db;
}

void Database::Init(bool readOnly) {
    // Lets step and exec return the detailed codes that DaoError carries to the caller.
    sqlite3_extended_result_codes(db_, 1);
    // every end of a transaction, committed or rolled back, forgets the counters known inside it
    sqlite3_commit_hook(
        db_,
        [](void* self) {
            // The hook only counts, since a hook may not use its connection. Zero lets the commit
            // go on; another value would turn it into a rollback.
            ++static_cast<Database*>(self)->transactionsEnded_;
            return 0;
        },
        this);
    // SQLite calls this for the rollbacks it makes by itself after an error too, so the count
    // moves on without any method here taking part.
    sqlite3_rollback_hook(
        db_, [](void* self) { ++static_cast<Database*>(self)->transactionsEnded_; }, this);
    // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // a double-quoted word is a name here: the translator has turned Jet's strings into '...'
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // With both settings off a misspelt quoted name is an error; left on, SQLite would quietly
    // read it as a text.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    char* err = nullptr;
    // Opening a file does not read it. This first query makes SQLite look at the header, so a file
    // of another kind is refused here, before anything is written into it.
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "";
        sqlite3_free(err);
        throw DaoError("Unrecognized database format '" + path_ + "' (" + m + ").");
    }
    RegisterJetFunctions(db_);
    if (!readOnly) {
        // Set outside the savepoint below, because SQLite does not allow this setting to change
        // inside a transaction.
        Exec("PRAGMA synchronous = FULL");
        Savepoint sp(db_, this);
        Exec(kCatalogue);
        sp.Release();
    } else {
        // a file read before it is known to be ours: an empty catalogue of
        // this connection only, so that reading writes nothing into the file
        const bool has =
            sqlbridge::Statement(db_, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = '__dao_fields'").Row();
        if (!has) {
            std::string temp = kCatalogue;
            // The 12 characters of "CREATE TABLE" are replaced until none is found. The loop ends
            // because "CREATE TEMP TABLE" no longer holds the text searched for. Temporary tables
            // are found by their bare names, so later catalogue queries work unchanged.
            for (size_t at; (at = temp.find("CREATE TABLE")) != std::string::npos;) temp.replace(at, 12, "CREATE TEMP TABLE");
            Exec(temp);
        }
    }
    // Comes last, since it reads the link rows from the catalogue, be it the file's or the
    // temporary one.
    AttachLinks();
}

// For texts without parameters, several statements at once allowed, as in kCatalogue. Every call
// makes the remembered counters and the answers about failing rows be read again, so statements
// run row after row go through Cached or Run instead.
void Database::Exec(const std::string& sql) {
    SettleCounter();
    // definitions and settings: what the counters were known as may have gone
    ++countersEpoch_;
    // Moved on before the statement runs, so that a text which fails halfway also leaves nothing
    // remembered from before it.
    ++schemaGeneration_;
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // SQLite's text must be copied before it is freed, as the exception outlives it.
        std::string m = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw DaoError(m, sqlite3_extended_errcode(db_));
    }
}

// Turns the connection's last error into a DaoError. It has to come before another call replaces
// that error; the reset of the statement that failed keeps it, which is why callers may reset
// first.
void Database::Throw(std::string_view context) {
    std::string m = sqlite3_errmsg(db_);
    if (!context.empty()) m = std::string(context) + ": " + m;
    throw DaoError(m, sqlite3_extended_errcode(db_));
}

// The way for statements that may write or may look at the sequence: a number waiting in memory is
// in the file before they are prepared.
std::shared_ptr<Database::Statement> Database::Prepare(const std::string& sql) {
    SettleCounter();
    return PrepareRead(sql);
}

// Takes an idle statement of the same text or prepares a new one, and leaves a waiting counter
// number where it is. Suited to reads that do not depend on sqlite_sequence; anything else should
// use Prepare.
std::shared_ptr<Database::Statement> Database::PrepareRead(const std::string& sql) {
    auto s = std::make_shared<Statement>();
    s->st = pool_->Take(sql);
    if (!s->st) {
        sqlbridge::Statement prepared;
        if (!prepared.Prepare(db_, sql)) throw DaoError(prepared.Message());
        s->st = prepared.Release();
    }
    // The link to the pool lets the destructor give the statement back, and the text is kept as
    // the key it goes back under.
    s->pool = pool_;
    s->sql = sql;
    return s;
}

void Database::ForgetStatements() {
    // Only idle statements go. Those in cache_ and those with other holders stay as they are.
    pool_->Clear();
    // the same rules hold for what the counters were known as
    ++countersEpoch_;
    ++schemaGeneration_;
}

void Database::Bind(sqlite3_stmt* st, Params params, int first) {
    // values are bound just before a statement runs
    SettleCounter();
    int n = sqlite3_bind_parameter_count(st);
    // With three parameters and first = 2 two values are expected, for the second and the third.
    // Too many values raise the same error as too few, so no parameter is left null by accident.
    if (static_cast<int>(params.size()) != n - first + 1)
        throw DaoError("Too few parameters. Expected " + std::to_string(n - first + 1) + ".");
    for (size_t i = 0; i < params.size(); ++i) BindValue(st, first + static_cast<int>(i), params[i]);
}

// Steps the statement once and returns the first column of a first row as an integer; no row or a
// NULL gives no value. Later rows are not read. The reset before returning ends the statement's
// read, so that it holds no lock while it waits for its next use.
std::optional<int64_t> Database::Run(Statement& statement, Params values, std::string_view context) {
    sqlite3_stmt* st = statement.st;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    Bind(st, values);
    const int rc = sqlite3_step(st);
    std::optional<int64_t> first;
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) first = sqlite3_column_int64(st, 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // Message and code are read before the reset and before anything else can replace them;
        // the context, when given, goes in front.
        std::string m = sqlite3_errmsg(db_);
        if (!context.empty()) m = std::string(context) + ": " + m;
        const int code = sqlite3_extended_errcode(db_);
        sqlite3_reset(st);
        throw DaoError(m, code);
    }
    sqlite3_reset(st);
    return first;
}

void Database::BindValue(sqlite3_stmt* st, int k, const Variant& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
        case Variant::Kind::Null:
            rc = sqlite3_bind_null(st, k);
            break;
        case Variant::Kind::Boolean:
            // True is stored as -1, as Jet has it, so comparisons with -1 in translated SQL hold.
            rc = sqlite3_bind_int(st, k, v.AsBool() ? -1 : 0);
            break;
        case Variant::Kind::Integer:
            rc = sqlite3_bind_int64(st, k, v.AsInt64());
            break;
        case Variant::Kind::Currency:
        case Variant::Kind::Double:
        case Variant::Kind::Date:
            // Currency and Date go in as floating numbers; SQLite has no types of its own for
            // them, and the column's declared type tells how to read them back.
            rc = sqlite3_bind_double(st, k, v.AsDouble());
            break;
        case Variant::Kind::Text: {
            const std::string* t = v.AsText();
            // SQLite takes a copy, so the variant may change or go before the statement runs.
            // BindStableValue is the variant of this method that saves the copy.
            rc = sqlite3_bind_text(st, k, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
            break;
        }
        case Variant::Kind::Bytes: {
            const Bytes* b = v.AsBytes();
            // An empty vector may give a null pointer, which SQLite would bind as NULL. The
            // pointer to "" with length 0 stores an empty value instead.
            rc = sqlite3_bind_blob(st, k, b->empty() ? "" : static_cast<const void*>(b->data()), static_cast<int>(b->size()),
                                   SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) Throw();
}

// Binds text and bytes without a copy: SQLite keeps the pointer. The variant must stay unchanged
// and alive until the statement has run and its bindings are replaced or cleared. Kinds not listed
// go through BindValue.
void Database::BindStableValue(sqlite3_stmt* st, int k, const Variant& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
        case Variant::Kind::Integer:
            rc = sqlite3_bind_int64(st, k, v.AsInt64());
            break;
        case Variant::Kind::Double:
            rc = sqlite3_bind_double(st, k, v.AsDouble());
            break;
        case Variant::Kind::Text: {
            const std::string* t = v.AsText();
            rc = sqlite3_bind_text(st, k, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
            break;
        }
        case Variant::Kind::Bytes: {
            const Bytes* b = v.AsBytes();
            rc = sqlite3_bind_blob(st, k, b->empty() ? "" : static_cast<const void*>(b->data()), static_cast<int>(b->size()),
                                   SQLITE_STATIC);
            break;
        }
        default:
            return BindValue(st, k, v);
    }
    if (rc != SQLITE_OK) Throw();
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

bool Database::IsReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

int64_t Database::PragmaValue(const char* sql) {
    sqlite3_stmt* q = Cached(sql);
    if (sqlite3_step(q) != SQLITE_ROW) Throw();
    const int64_t n = sqlite3_column_int64(q, 0);
    // Reset once the number is read: a cached statement left standing on its row would keep a read
    // open.
    sqlite3_reset(q);
    return n;
}

int64_t Database::CacheSizeKiB() {
    // SQLite reports a negative size in KiB and a positive one in pages: -2000 gives 2000, and 500
    // pages of 4096 bytes give 500 * 4096 / 1024 = 2000 as well.
    const int64_t n = PragmaValue("PRAGMA cache_size");
    // a positive size counts pages
    return n < 0 ? -n : n * PragmaValue("PRAGMA page_size") / 1024;
}

int64_t Database::TempStore() { return PragmaValue("PRAGMA temp_store"); }

bool Database::SetTempStore(int64_t mode) {
    // SQLite does not change this setting inside a transaction. Linked tables are temporary views,
    // so a database that has attached some gets false from the test below too.
    if (!sqlite3_get_autocommit(db_)) return false;
    // the switch deletes every temporary table, index, trigger and view
    if (sqlbridge::Statement(db_, "SELECT 1 FROM temp.sqlite_master").Row()) return false;
    // Values outside SQLite's range are moved to its ends: 7 becomes 2 and -1 becomes 0.
    Exec("PRAGMA temp_store = " + std::to_string(std::clamp<int64_t>(mode, 0, 2)));
    return true;
}

// The number is negated because SQLite reads a negative size as KiB. At least 1 is used, so that 0
// becomes -1.
void Database::SetCacheSizeKiB(int64_t kib) { Exec("PRAGMA cache_size = " + std::to_string(-std::max<int64_t>(kib, 1))); }

// ---- statements ----

const jetsql::Statement& Database::Translated(std::string_view jetSql) {
    // imports run the same texts with new bound values again and again
    auto it = translated_.find(std::string(jetSql));
    if (it != translated_.end()) return it->second;
    // Texts with their values written into them would fill the map without end, so it starts over
    // at 256. That also ends the life of references returned earlier: a caller that may translate
    // other texts must work on a copy.
    if (translated_.size() >= 256) translated_.clear();
    // The translation runs before anything is stored, so a text with a syntax error raises and
    // leaves no entry.
    return translated_.emplace(std::string(jetSql), jetsql::Translate(jetSql)).first->second;
}

// Runs an action, a definition or a SELECT INTO; selects are refused. An action uses the kept
// translation and the cached statement, so a repeated text costs a lookup, a bind and a step.
void Database::Execute(std::string_view jetSql, Params params) {
    const jetsql::Statement& translated = Translated(jetSql);
    // Cleared first, so that a failed statement or a definition does not leave the count of the
    // one before.
    recordsAffected_ = 0;
    switch (translated.kind) {
        case jetsql::Statement::Kind::Query:
            throw DaoError("Cannot execute a select query.");
        case jetsql::Statement::Kind::Action: {
            // Row after row of an import: the cached translation is used in place.
            sqlite3_stmt* s = Cached(translated.sql);
            Bind(s, params);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
                std::string m = sqlite3_errmsg(db_);
                const int code = sqlite3_extended_errcode(db_);
                sqlite3_reset(s);
                throw DaoError(m, code);
            }
            // Counts the rows the statement itself changed; those changed by triggers, such as a
            // cascade's, are not in it.
            recordsAffected_ = sqlite3_changes64(db_);
            sqlite3_reset(s);
            return;
        }
        default:
            break;
    }
    // A definition or SELECT INTO may translate other texts: it runs on a copy.
    const jetsql::Statement st = translated;
    switch (st.kind) {
        case jetsql::Statement::Kind::SelectInto:
            SelectInto(st, params);
            return;
        default:
            RunDefinition(st, params);
            return;
    }
}

std::unique_ptr<Recordset> Database::OpenRecordset(std::string_view jetSql, Params params) {
    // a bare table name opens the table itself
    std::string_view t = jetSql;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && (std::isspace(static_cast<unsigned char>(t.back())) || t.back() == ';')) t.remove_suffix(1);
    std::string bare(t);
    // "[Orders];" has lost its semicolon above and becomes Orders here.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    // A blank, bracket, comma or quote left in the text means it is read as SQL and not as a name.
    bool isName = !bare.empty() && bare.find_first_of(" \t\r\n()[],'\"") == std::string::npos;
    // The kept definition, without a copy: only its name and attributes are read.
    const TableDef* def = isName ? TableDefinition(bare, false, false) : nullptr;
    if (isName && !def) {
        isName = false;  // a stored query's name opens the query
        // a stored join that takes inserts gives a recordset that adds rows
        auto q = Prepare(
            "SELECT v.name FROM sqlite_master v JOIN sqlite_master t ON t.type = 'trigger' AND t.tbl_name = v.name "
            "AND t.name = 'qins:' || v.name WHERE v.type = 'view' AND v.name = ? COLLATE NOCASE");
        Variant p[] = {Variant(bare)};
        Bind(q->st, p);
        if (sqlite3_step(q->st) == SQLITE_ROW) {
            std::string view = Text(q->st, 0);
            // The leading NULL fills the place that the row id has in the other texts, so that the
            // view's columns begin at the same position.
            std::unique_ptr<Recordset> rs(new Recordset(*this, "SELECT NULL, * FROM " + QuoteName(view), {}, view, false));
            rs->insertOnly_ = true;
            rs->Start();
            return rs;
        }
    }
    if (isName) {
        // The name as stored, which may differ in case from the one asked for.
        const std::string& name = def->name;
        // a linked table opens as a dynaset, as in the engine
        if ((def->attributes & dbAttachedTable) == 0) {
            std::unique_ptr<Recordset> rs(new Recordset(*this, "SELECT rowid, * FROM " + QuoteName(name), {}, name, true));
            rs->Start();
            return rs;
        }
    }
    // Asked again, because isName has been cleared for a stored query: such a name becomes "SELECT
    // * FROM [name]" and reads the query's view.
    const bool named = !bare.empty() && bare.find_first_of(" \t\r\n()[],'\"") == std::string::npos;
    const jetsql::Statement st = Translated(named ? "SELECT * FROM [" + bare + "]" : std::string(jetSql));
    if (st.kind != jetsql::Statement::Kind::Query) throw DaoError("Invalid operation: not a query.");
    std::vector<Variant> p(params.begin(), params.end());
    // a query over one table can change that table's rows
    std::string table, sql = st.sql;
    // Rows can be changed when the translation names one base table, gives a text that carries the
    // row id, and the table is not linked. Otherwise the table name stays empty and the plain text
    // is used.
    if (!st.baseTable.empty() && !st.rowidSql.empty()) {
        const TableDef* def = TableDefinition(st.baseTable, false, false);
        if (def && def->attributes == 0) {
            table = def->name;
            sql = st.rowidSql;
        }
    }
    std::unique_ptr<Recordset> rs(new Recordset(*this, sql, std::move(p), table, false));
    rs->Start();
    return rs;
}

// Steps the query once to learn its columns, creates the table from them, and then lets one INSERT
// ... SELECT run the query again to fill it. All of it is one step, so a failing insert leaves no
// empty table behind.
void Database::SelectInto(const jetsql::Statement& st, Params params) {
    Savepoint sp(db_, this);
    if (GetTableDef(st.table)) throw DaoError("Table '" + st.table + "' already exists.");
    auto q = Prepare(st.sql);
    Bind(q->st, params);
    int n = sqlite3_column_count(q->st);
    std::vector<FieldDef> fields;
    int rc = sqlite3_step(q->st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Throw();
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.name = sqlite3_column_name(q->st, i);
        // Two output columns of one name, as in a join that selects an id from both tables, cannot
        // become two fields.
        for (const auto& g : fields)
            if (NamesEqual(g.name, f.name)) throw DaoError("Duplicate output destination '" + f.name + "'.");
        // A column that comes straight from a table has a declared type, which is taken over. An
        // expression has none, and the value in the first row decides.
        const char* decl = sqlite3_column_decltype(q->st, i);
        if (decl) {
            jetsql::TypeFromSqlite(decl, f.type, f.size);
        } else {
            // Without a first row an expression becomes Double; so does a NULL in that row, as it
            // matches none of the kinds tested below.
            int t = rc == SQLITE_ROW ? sqlite3_column_type(q->st, i) : SQLITE_FLOAT;
            f.type = t == SQLITE_INTEGER ? dbLong : t == SQLITE_TEXT ? dbText : t == SQLITE_BLOB ? dbLongBinary : dbDouble;
            f.size = f.type == dbText ? 255 : 0;
            if (f.type == dbLong && rc == SQLITE_ROW) {
                int64_t v = sqlite3_column_int64(q->st, i);
                // An integer too big for a Long, such as 3000000000, makes the field a BigInt. The
                // first row alone is looked at.
                if (v > INT32_MAX || v < INT32_MIN) f.type = dbBigInt;
            }
        }
        fields.push_back(f);
    }
    // The query goes back to the pool, which resets it, so no read is open while the table is made
    // and filled.
    q.reset();
    CreateTable(st.table, fields);
    std::string cols;
    for (const auto& f : fields) cols += (cols.empty() ? "" : ", ") + QuoteName(f.name);
    auto ins = Prepare("INSERT INTO " + QuoteName(st.table) + " (" + cols + ") " + st.sql);
    // The same values a second time: this is another statement, with the query as its tail.
    Bind(ins->st, params);
    if (sqlite3_step(ins->st) != SQLITE_DONE) Throw();
    recordsAffected_ = sqlite3_changes64(db_);
    sp.Release();
}

// Turns a translated definition into the calls that the object model offers, so that SQL and
// object calls share their checks and catalogue writes.
void Database::RunDefinition(const jetsql::Statement& st, Params) {
    using K = jetsql::Statement::Kind;
    switch (st.kind) {
        case K::CreateTable: {
            TableDef def;
            def.name = st.table;
            for (const auto& c : st.columns) def.fields.push_back(FieldFromColumn(c));
            for (const auto& c : st.columns)
                if (c.primary || c.unique) {
                    IndexDef ix;
                    // An index made by a column's own constraint takes the constraint's name, else
                    // PrimaryKey for a key, else the column's name: a unique column Code gives an
                    // index Code.
                    ix.name = !c.constraintName.empty() ? c.constraintName : c.primary ? "PrimaryKey" : c.name;
                    ix.fields.push_back({c.name, false});
                    ix.primary = c.primary;
                    ix.unique = true;
                    ix.required = c.primary;
                    def.indexes.push_back(ix);
                }
            for (const auto& i : st.indexes) {
                IndexDef ix;
                ix.name = i.name.empty() ? (i.primary ? "PrimaryKey" : i.fields.front().name) : i.name;
                ix.fields = i.fields;
                ix.primary = i.primary;
                ix.unique = i.unique;
                ix.required = i.required;
                def.indexes.push_back(ix);
            }
            // The table and its relations are one step: a foreign key that cannot be made takes
            // the new table back with it. The calls inside open steps of their own within this
            // one.
            Savepoint sp(db_, this);
            AppendTableDef(def);
            for (const auto& fk : st.foreignKeys) AppendRelation(RelationFromKey(fk, st.table));
            sp.Release();
            return;
        }
        case K::CreateIndex: {
            const jetsql::IndexDef& i = st.indexes.front();
            IndexDef ix{i.name, i.fields, i.primary, i.unique, i.required, i.ignoreNulls, false};
            AppendIndex(st.table, ix);
            return;
        }
        case K::DropIndex:
            DeleteIndex(st.table, st.name);
            return;
        case K::DropTable:
            DeleteTableDef(st.table);
            return;
        case K::AddColumn:
            AppendField(st.table, FieldFromColumn(st.columns.front()));
            return;
        case K::DropColumn:
            DeleteField(st.table, st.name);
            return;
        case K::AlterColumn: {
            std::string table = TableName(st.table);
            auto fields = ReadFields(table);
            std::vector<std::string> src;
            bool found = false;
            FieldDef repl = FieldFromColumn(st.columns.front());
            for (auto& f : fields) {
                // Old names are gathered in the order of the fields, so that Rebuild copies every
                // column into itself and only the definition changes.
                src.push_back(f.name);
                if (NamesEqual(f.name, repl.name)) {
                    found = true;
                    // What the statement does not say is taken from the existing field: spelling,
                    // position, the setting for empty texts and, when none is given, the default.
                    repl.name = f.name;
                    repl.ordinalPosition = f.ordinalPosition;
                    repl.allowZeroLength = f.allowZeroLength;
                    if (repl.defaultValue.empty()) repl.defaultValue = f.defaultValue;
                    f = repl;
                }
            }
            if (!found) throw DaoError("Field '" + st.name + "' does not exist in table '" + table + "'.");
            Rebuild(table, fields, src);
            return;
        }
        case K::AddConstraint: {
            Savepoint sp(db_, this);
            for (const auto& i : st.indexes) {
                IndexDef ix{i.name, i.fields, i.primary, i.unique, i.required, false, false};
                AppendIndex(st.table, ix);
            }
            for (const auto& fk : st.foreignKeys) AppendRelation(RelationFromKey(fk, st.table));
            sp.Release();
            return;
        }
        case K::DropConstraint: {
            std::string table = TableName(st.table);
            // Relations come before indexes, since a foreign key is a constraint too. The table
            // must be on one side of the relation, so that a name used elsewhere is not dropped
            // through the wrong table.
            for (const auto& r : Relations())
                if (NamesEqual(r.name, st.name) && (NamesEqual(r.foreignTable, table) || NamesEqual(r.table, table))) {
                    DeleteRelation(r.name);
                    return;
                }
            DeleteIndex(table, st.name);
            return;
        }
        default:
            throw DaoError("Invalid SQL statement.");
    }
}

// ---- transactions ----

// An import opens a step of its transaction for each record: the
// statements stay prepared.
void Database::RunCached(const std::string& sql) {
    sqlite3_stmt* q = Cached(sql);
    const int rc = sqlite3_step(q);
    // Reset before the result is judged, so that a savepoint statement that failed is not left
    // active in the cache; the error survives the reset.
    sqlite3_reset(q);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Throw();
}

void Database::BeginTrans() {
    // True when this level is what starts the SQLite transaction. When one is already open, from
    // SQL run on the connection, the outermost level must not end it.
    const bool outer = depth_ == 0 && sqlite3_get_autocommit(db_) != 0;
    RunCached("SAVEPOINT dao_trans" + std::to_string(depth_ + 1));
    if (depth_ == 0) ownsTransaction_ = outer;
    // Counted after the savepoint exists: a failed BeginTrans leaves the depth as it was. Levels
    // are named dao_trans1, dao_trans2 and so on, and Commit and Rollback build the name from the
    // same depth.
    ++depth_;
}

void Database::CommitTrans() {
    if (depth_ == 0) throw DaoError("Commit or Rollback without BeginTrans.");
    // A failed commit leaves the level open for the caller's Rollback, also
    // when SQLite has rolled the transaction back by itself (after an I/O
    // error or a full disk): Rollback then only ends the levels.
    RunCached("RELEASE dao_trans" + std::to_string(depth_));
    // Reached only when the release went well.
    --depth_;
}

bool Database::StorageFailed() const {
    // A level is open here while SQLite reports no transaction: it has rolled back by itself.
    if (depth_ > 0 && sqlite3_get_autocommit(db_)) return true;
    switch (sqlite3_errcode(db_)) {
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
            return true;
        default:
            return false;
    }
}

void Database::Rollback() {
    if (depth_ == 0) throw DaoError("Commit or Rollback without BeginTrans.");
    const std::string n = "dao_trans" + std::to_string(depth_);
    const bool outermost = depth_ == 1 && ownsTransaction_;
    // The level ends here whatever happens below, and what is remembered is dropped before the
    // rollback runs. A rollback that raises therefore leaves neither a level nor old definitions
    // behind.
    --depth_;
    columns_.clear();  // definitions may have gone back too
    ForgetTableDefs();
    ForgetStatements();
    hasSequence_ = false;
    // a number kept by the layer alone was handed out inside the level
    // (BeginTrans wrote the sequence): it goes back with the level
    ForgetCounters();
    if (sqlite3_get_autocommit(db_)) return;  // SQLite has ended the transaction already
    if (outermost) {
        // A plain ROLLBACK always ends the transaction; ROLLBACK TO and
        // RELEASE would commit, which a failing disk can refuse, leaving the
        // connection inside a transaction that later changes are lost with.
        RunCached("ROLLBACK");
        return;
    }
    // An inner level, or an outermost one inside someone else's transaction: its changes go back
    // and its savepoint is removed, while the surrounding transaction goes on.
    RunCached("ROLLBACK TO " + n);
    RunCached("RELEASE " + n);
}

// ---- catalogue ----

const std::vector<Database::ColumnInfo>& Database::Columns(const std::string& table) {
    // The reference returned below leads into columns_, which is emptied when definitions are
    // forgotten, so it must not be kept across a design change. A table that does not exist gives
    // an empty list, and that list is kept as well.
    CheckKeptDefinitions();
    auto it = columns_.find(table);
    if (it != columns_.end()) return it->second;
    std::vector<ColumnInfo> cols;
    auto q = Prepare("SELECT name, type, pk FROM pragma_table_info(?)");
    Variant p[] = {Variant(table)};
    Bind(q->st, p);
    int pkCount = 0;
    while (sqlite3_step(q->st) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = Text(q->st, 0);
        std::string decl = Text(q->st, 1);
        jetsql::TypeFromSqlite(decl, c.type, c.size);
        if (sqlite3_column_int(q->st, 2) > 0) {
            ++pkCount;
            // SQLite makes a single key column the row id itself when its declared type is exactly
            // INTEGER; LONG or INT would be an ordinary column.
            c.counter = NamesEqual(decl, "INTEGER");
        }
        cols.push_back(c);
    }
    // A key over two columns, which report 1 and 2 as their places in it, is no row id, so neither
    // counts as a counter.
    if (pkCount != 1)
        for (auto& c : cols) c.counter = false;
    return columns_[table] = std::move(cols);
}

// Gives the stored spelling of a table or linked table and raises when there is none. Catalogue
// tables are left out; the underscores are escaped because LIKE takes a bare one for any
// character.
std::string Database::TableName(std::string_view name) {
    sqlite3_stmt* q = Cached(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE AND name NOT LIKE '\\_\\_dao\\_%' "
        "ESCAPE '\\' "
        "UNION ALL SELECT name FROM __dao_links WHERE name = ?1");
    Variant p[] = {Variant(std::string(name))};
    Bind(q, p);
    const bool found = sqlite3_step(q) == SQLITE_ROW;
    // Copied before the reset, after which the column's text is no longer valid.
    std::string stored = found ? Text(q, 0) : std::string();
    sqlite3_reset(q);
    if (found) return stored;
    throw DaoError("The Microsoft Jet database engine cannot find the input table or query '" + std::string(name) +
                   "'. Make sure it exists and that its name is spelled correctly.");
}

bool Database::IsLinked(std::string_view name) {
    sqlite3_stmt* q = Cached("SELECT 1 FROM __dao_links WHERE name = ?");
    Variant p[] = {Variant(std::string(name))};
    Bind(q, p);
    const bool linked = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_reset(q);
    return linked;
}

// Joins two sources: SQLite's schema says which columns exist, in what order and of what type, and
// the catalogue adds what SQLite does not hold. Catalogue rows without a column are ignored.
std::vector<FieldDef> Database::ReadFields(const std::string& table) {
    const auto cols = Columns(table);
    auto q = Prepare(
        "SELECT name, attributes, default_value, ordinal, required, allow_zero_length, validation_rule, validation_text"
        " FROM __dao_fields WHERE tbl = ?");
    Variant p[] = {Variant(table)};
    Bind(q->st, p);
    std::unordered_map<std::string, FieldDef, NoCaseHash, NoCaseEqual> cat;
    while (sqlite3_step(q->st) == SQLITE_ROW) {
        FieldDef f;
        f.name = Text(q->st, 0);
        f.attributes = sqlite3_column_int(q->st, 1);
        f.defaultValue = Text(q->st, 2);
        f.ordinalPosition = sqlite3_column_int(q->st, 3);
        f.required = sqlite3_column_int(q->st, 4) != 0;
        f.allowZeroLength = sqlite3_column_int(q->st, 5) != 0;
        f.validationRule = Text(q->st, 6);
        f.validationText = Text(q->st, 7);
        cat[f.name] = f;
    }
    std::vector<FieldDef> out;
    int ordinal = 0;
    for (const auto& c : cols) {
        FieldDef f;
        auto it = cat.find(c.name);
        if (it != cat.end()) {
            f = it->second;
        } else {
            // A column without a catalogue row, as in a table made by another program, gets its
            // place in the table as its position.
            f.ordinalPosition = ordinal;
            f.attributes = c.counter ? dbAutoIncrField : 0;
        }
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        // The schema has the last word on the counter, whatever the catalogue row says.
        if (c.counter) f.attributes |= dbAutoIncrField;
        out.push_back(f);
        ++ordinal;
    }
    return out;
}

// Indexes come in the order they were added, then those that stand for relations. A caller that
// already holds the relations passes them, which saves a query for every table; null reads them
// here.
std::vector<IndexDef> Database::ReadIndexes(const std::string& table, const std::vector<RelationDef>* relations) {
    std::vector<IndexDef> out;
    auto q = Prepare(
        "SELECT name, fields, is_primary, is_unique, is_required, ignore_nulls FROM __dao_indexes WHERE tbl = ? ORDER BY "
        "rowid");
    Variant p[] = {Variant(table)};
    Bind(q->st, p);
    while (sqlite3_step(q->st) == SQLITE_ROW) {
        IndexDef ix;
        ix.name = Text(q->st, 0);
        ix.fields = SplitFields(Text(q->st, 1));
        ix.primary = sqlite3_column_int(q->st, 2) != 0;
        ix.unique = sqlite3_column_int(q->st, 3) != 0;
        ix.required = sqlite3_column_int(q->st, 4) != 0;
        ix.ignoreNulls = sqlite3_column_int(q->st, 5) != 0;
        out.push_back(ix);
    }
    // a relation gives its referencing table an index of the same name
    std::vector<RelationDef> read;
    if (!relations) relations = &(read = Relations());
    for (const auto& r : *relations)
        if (NamesEqual(r.foreignTable, table)) {
            IndexDef ix;
            ix.name = r.name;
            for (const auto& f : r.fields) ix.fields.push_back({f.foreignName, false});
            // Such an index exists in this list alone: it has no catalogue row and no SQLite
            // index. Rebuild, RenameField and DeleteIndex look at this mark before they treat an
            // entry as a real one.
            ix.foreign = true;
            out.push_back(ix);
        }
    return out;
}

std::vector<TableDef> Database::TableDefs() {
    std::vector<TableDef> out;
    std::vector<std::string> names;
    {
        auto q = Prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE "
            "'\\_\\_%' ESCAPE '\\' UNION ALL SELECT name FROM __dao_links ORDER BY 1 COLLATE NOCASE");
        while (sqlite3_step(q->st) == SQLITE_ROW) names.push_back(Text(q->st, 0));
    }
    // The names were gathered in a block of their own, so their query is finished before the reads
    // made for each table start.
    for (const auto& n : names) out.push_back(*GetTableDef(n));
    return out;
}

void Database::CheckKeptDefinitions() {
    // Another connection's commit moves the data version, any schema change
    // the cookie; either may have changed the tables or the catalogue.
    const int64_t schema = PragmaValue("PRAGMA schema_version"), data = PragmaValue("PRAGMA data_version");
    // The data version does not move for this connection's own commits. A method here that writes
    // catalogue rows therefore calls ForgetDefinitions itself and does not rely on this test.
    if (schema != defsSchema_ || data != defsData_) {
        ForgetTableDefs();
        columns_.clear();
        ForgetStatements();
        defsSchema_ = schema, defsData_ = data;
    }
}

// Returns a copy, which stays good when definitions change; TableDefinition gives the kept one.
std::optional<TableDef> Database::GetTableDef(std::string_view name) {
    const TableDef* def = TableDefinition(name);
    return def ? std::optional<TableDef>(*def) : std::nullopt;
}

// The pointer is good until definitions are next forgotten. Pass checked when the versions have
// just been compared, and leave indexes out when they are not needed: reading them takes further
// queries.
const TableDef* Database::TableDefinition(std::string_view name, bool checked, bool indexes) {
    if (!checked) CheckKeptDefinitions();
    auto it = tableDefs_.find(name);
    if (it == tableDefs_.end()) {
        // A name that was not found is kept too, with an empty definition, so that asking again
        // costs no query until the definitions are forgotten.
        KeptTableDef kept{ReadTableDef(name, indexes), indexes};
        it = tableDefs_.insert_or_assign(std::string(name), std::move(kept)).first;
    } else if (indexes && !it->second.indexesRead && it->second.def) {
        // The definition was first read without its indexes; they are added in place, so pointers
        // given out before stay good. A linked table gets none and is marked as read all the same.
        TableDef& def = *it->second.def;
        if ((def.attributes & dbAttachedTable) == 0) {
            if (!defsRelations_) defsRelations_ = Relations();
            def.indexes = ReadIndexes(def.name, &*defsRelations_);
        }
        it->second.indexesRead = true;
    }
    return it->second.def ? &*it->second.def : nullptr;
}

std::optional<TableDef> Database::ReadTableDef(std::string_view name, bool indexes) {
    // A name spelt as stored is the stored name: one read of the names for
    // all the tables read, instead of a look through the schema each.
    if (!defsNames_) {
        defsNames_.emplace();
        auto q = Prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '\\_\\_dao\\_%' ESCAPE '\\' "
            "UNION ALL SELECT name FROM __dao_links");
        while (sqlite3_step(q->st) == SQLITE_ROW) {
            std::string n = Text(q->st, 0);
            if (std::any_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                // One name with a byte beyond ASCII empties the set. It still counts as read, so
                // from then on each table goes through TableName.
                defsNames_->clear();
                break;
            }
            defsNames_->insert(std::move(n));
        }
    }
    std::string stored(name);
    if (!defsNames_->contains(stored)) {
        try {
            stored = TableName(name);
        } catch (const DaoError&) {
            // To this caller an unknown name is an answer and not an error.
            return std::nullopt;
        }
    }
    TableDef def;
    def.name = stored;
    auto q = Prepare("SELECT connect, source_table FROM __dao_links WHERE name = ?");
    Variant p[] = {Variant(stored)};
    Bind(q->st, p);
    // A link is looked for first. Its columns come from the temporary view that AttachLinks makes,
    // so they are missing when the other file could not be attached.
    if (sqlite3_step(q->st) == SQLITE_ROW) {
        def.attributes = dbAttachedTable;
        def.connect = Text(q->st, 0);
        def.sourceTableName = Text(q->st, 1);
        for (const auto& c : Columns(stored)) {
            FieldDef f;
            f.name = c.name;
            f.type = c.type;
            f.size = c.size;
            def.fields.push_back(f);
        }
        return def;
    }
    def.fields = ReadFields(stored);
    if (!indexes) return def;
    if (!defsRelations_) defsRelations_ = Relations();
    def.indexes = ReadIndexes(stored, &*defsRelations_);
    return def;
}

std::string Database::ColumnDefinition(const FieldDef& f) {
    std::string s = QuoteName(f.name) + " ";
    // The type must be spelt INTEGER for SQLite to make the column its row id. Nothing more is
    // added: the key is required and numbered by itself.
    if (f.type == dbLong && (f.attributes & dbAutoIncrField)) return s + "INTEGER PRIMARY KEY AUTOINCREMENT";
    s += jetsql::SqliteTypeName(f.type, f.size);
    // Comparisons, sorting and unique indexes then ignore the case of ASCII letters, as NamesEqual
    // does for names.
    if (f.type == dbText || f.type == dbMemo) s += " COLLATE NOCASE";
    if (f.required) s += " NOT NULL";
    if (!f.defaultValue.empty()) {
        std::string d = f.defaultValue;
        // Jet writes defaults as expressions, so "=0" and "0" mean the same.
        if (d.front() == '=') d.erase(0, 1);
        try {
            std::string e = jetsql::TranslateExpression(d);
            // only constants can be defaults of the engine; others stay in the catalogue
            if (e.find('"') == std::string::npos && e.find("jet_now") == std::string::npos) s += " DEFAULT (" + e + ")";
        } catch (const SqlSyntaxError&) {
        }
    }
    if (!f.validationRule.empty()) {
        // A field's rule usually leaves its subject out ("Between 0 And 255", "> 0").
        std::string rule = f.validationRule;
        // The first word decides whether the rule lacks its subject. "Between 0 And 255" on a
        // field Age gives BETWEEN and becomes "[Age] Between 0 And 255"; "> 0" is known by its
        // first character.
        std::string head = rule.substr(0, rule.find_first_of(" \t("));
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        const bool subjectless = head == "BETWEEN" || head == "IN" || head == "LIKE" || head == "NOT" || head == "IS" ||
                                 (!rule.empty() && std::string("<>=").find(rule[0]) != std::string::npos);
        if (subjectless) rule = "[" + f.name + "] " + rule;
        // Null passes whatever the rule says; the required setting deals with it. A rule that
        // cannot be translated gets no CHECK, and its text stays in the catalogue.
        try {
            s += " CHECK (" + QuoteName(f.name) + " IS NULL OR (" + jetsql::TranslateExpression(rule) + "))";
        } catch (const SqlSyntaxError&) {
        }
    }
    return s;
}

void Database::WriteFieldCatalogue(const std::string& table, const FieldDef& f) {
    ForgetDefinitions();
    // Table and field name are the key, so this adds a new field's row or replaces an existing
    // one. The nine values follow the column order in kCatalogue.
    auto q = Prepare("INSERT OR REPLACE INTO __dao_fields VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Variant p[] = {Variant(table),
                   Variant(f.name),
                   Variant(f.attributes),
                   Variant(f.defaultValue),
                   Variant(f.ordinalPosition),
                   Variant(f.required ? 1 : 0),
                   Variant(f.allowZeroLength ? 1 : 0),
                   Variant(f.validationRule),
                   Variant(f.validationText)};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
}

void Database::CreateTable(const std::string& name, const std::vector<FieldDef>& fields) {
    // Names starting with "__" belong to the catalogue and to Rebuild's working table, those with
    // "sqlite_" to SQLite.
    if (name.empty() || name.rfind("__", 0) == 0 || name.rfind("sqlite_", 0) == 0)
        throw DaoError("Invalid table name '" + name + "'.");
    if (fields.empty()) throw DaoError("Table '" + name + "' has no fields.");
    int counters = 0;
    std::string cols;
    for (size_t i = 0; i < fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            if (NamesEqual(fields[i].name, fields[j].name))
                throw DaoError("Field '" + fields[i].name + "' already exists in table '" + name + "'.");
        if (fields[i].type == dbLong && (fields[i].attributes & dbAutoIncrField)) ++counters;
        cols += (i ? ", " : "") + ColumnDefinition(fields[i]);
    }
    if (counters > 1) throw DaoError("A table can have only one AutoNumber field.");
    Exec("CREATE TABLE " + QuoteName(name) + " (" + cols + ")");
    ForgetDefinitions();
    // Rows left under this name, by a table dropped without this class for instance, would give
    // the new columns old properties.
    Exec("DELETE FROM __dao_fields WHERE tbl = " + QuoteText(name));
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldDef f = fields[i];
        // 0 stands for a position not given and becomes the place in the list; for the first field
        // that is 0 anyway.
        if (f.ordinalPosition == 0) f.ordinalPosition = static_cast<int>(i);
        WriteFieldCatalogue(name, f);
    }
    Forget(name);
    CreateBooleanTriggers(name);
}

// A Yes/No column holds -1 or 0 whatever a statement, a bound value or a
// recordset writes into it, as the engine's.
void Database::CreateBooleanTriggers(const std::string& table) {
    // Both triggers are dropped and made anew because their text lists the columns: a Yes/No
    // column added later would not be covered by the old ones.
    for (int k = 1; k <= 2; ++k) Exec("DROP TRIGGER IF EXISTS " + QuoteName(sqlbridge::BooleanTriggerName(table, k)));
    // The columns are read again below; the remembered list may be from before the change.
    Forget(table);
    std::vector<std::string> columns;
    for (const auto& c : Columns(table))
        if (c.type == dbBoolean) columns.push_back(c.name);
    if (columns.empty()) return;
    for (int k = 1; k <= 2; ++k) Exec(sqlbridge::BooleanTriggerSql(table, columns, k));
}

void Database::AppendTableDef(const TableDef& def) {
    if (GetTableDef(def.name)) throw DaoError("Table '" + def.name + "' already exists.");
    Savepoint sp(db_, this);
    if (!def.connect.empty()) {
        std::string file = LinkPath(def.connect);
        if (file.empty()) throw DaoError("Invalid connect text '" + def.connect + "'.");
        ForgetDefinitions();
        auto q = Prepare("INSERT INTO __dao_links VALUES (?, ?, ?)");
        Variant p[] = {Variant(def.name), Variant(def.connect),
                       Variant(def.sourceTableName.empty() ? def.name : def.sourceTableName)};
        Bind(q->st, p);
        if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
        // Adds the file and the view but passes over links that fail, so success has to be read
        // from the columns afterwards.
        AttachLinks();
        Columns(def.name);
        if (Columns(def.name).empty()) {
            // The empty list of columns was just remembered. Left there, a later table of this
            // name would seem to have no fields.
            Forget(def.name);
            throw DaoError("Could not find the table '" + def.sourceTableName + "' in '" + file + "'.");
        }
        sp.Release();
        return;
    }
    CreateTable(def.name, def.fields);
    // Indexes come after the table and its catalogue rows, since AppendIndex looks up both.
    for (const auto& ix : def.indexes) AppendIndex(def.name, ix);
    sp.Release();
}

void Database::DeleteTableDef(std::string_view nameIn) {
    std::string name = TableName(nameIn);
    Savepoint sp(db_, this);
    if (IsLinked(name)) {
        // The temp prefix keeps the drop to the link's view; the table in the other file is not
        // touched.
        Exec("DROP VIEW IF EXISTS temp." + QuoteName(name));
        ForgetDefinitions();
        Exec("DELETE FROM __dao_links WHERE name = " + QuoteText(name));
    } else {
        // Checked before the drop, because the triggers on the other table would go on naming this
        // one.
        for (const auto& r : Relations())
            if (NamesEqual(r.table, name) || NamesEqual(r.foreignTable, name))
                throw DaoError("Cannot delete the table '" + name + "': it takes part in the relationship '" + r.name + "'.");
        // SQLite drops the table's indexes and triggers with it, but knows nothing of the
        // catalogue rows, which are deleted below.
        Exec("DROP TABLE " + QuoteName(name));
        ForgetDefinitions();
        Exec("DELETE FROM __dao_fields WHERE tbl = " + QuoteText(name));
        ForgetDefinitions();
        Exec("DELETE FROM __dao_indexes WHERE tbl = " + QuoteText(name));
    }
    Forget(name);
    sp.Release();
}

// Makes the table anew with the given fields and moves the rows over, for changes that SQLite
// cannot make in place. sourceColumns[i] names the old column that fills fields[i]; an empty one
// leaves the new column to its default. The order is fixed: relation triggers off, copy, swap of
// the names, catalogue, indexes, triggers on again.
void Database::Rebuild(const std::string& table, const std::vector<FieldDef>& fields,
                       const std::vector<std::string>& sourceColumns) {
    Savepoint sp(db_, this);
    // The last number the table has given out, -1 when SQLite holds none. Dropping the old table
    // deletes its row in sqlite_sequence.
    int64_t seq = -1;
    const bool sequence = HasSequence();
    if (sequence) {
        auto q = Prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
        Variant p[] = {Variant(table)};
        Bind(q->st, p);
        if (sqlite3_step(q->st) == SQLITE_ROW) seq = sqlite3_column_int64(q->st, 0);
    }
    std::vector<RelationDef> rels;
    for (const auto& r : Relations())
        if (NamesEqual(r.table, table) || NamesEqual(r.foreignTable, table)) {
            rels.push_back(r);
            // Triggers on either side name this table, which does not exist for a moment below.
            // They are made again from rels at the end.
            DropRelationTriggers(r.name);
        }
    // Without it the rename would check and rewrite the views and triggers of the whole schema,
    // and those that name the dropped table would make it fail.
    Exec("PRAGMA legacy_alter_table = ON");
    try {
        std::string cols, into, from;
        for (size_t i = 0; i < fields.size(); ++i) {
            cols += (i ? ", " : "") + ColumnDefinition(fields[i]);
            if (i < sourceColumns.size() && !sourceColumns[i].empty()) {
                into += (into.empty() ? "" : ", ") + QuoteName(fields[i].name);
                from += (from.empty() ? "" : ", ") + QuoteName(sourceColumns[i]);
            }
        }
        Exec("DROP TABLE IF EXISTS \"__rebuild\"");
        Exec("CREATE TABLE \"__rebuild\" (" + cols + ")");
        // Rows are copied in the order of their row ids, so that a counter column added by the
        // change numbers them in their old order. With no column to take over, nothing is copied.
        if (!into.empty())
            Exec("INSERT INTO \"__rebuild\" (" + into + ") SELECT " + from + " FROM " + QuoteName(table) + " ORDER BY rowid");
        Exec("DROP TABLE " + QuoteName(table));
        Exec("ALTER TABLE \"__rebuild\" RENAME TO " + QuoteName(table));
        // Keeps used numbers used: if 10 was given out but the highest row left is 7, the copy
        // sets the sequence to 7 and this moves it back to 10.
        if (seq >= 0 && HasSequence())
            Exec("UPDATE sqlite_sequence SET seq = max(seq, " + std::to_string(seq) + ") WHERE name = " + QuoteText(table));
        Exec("PRAGMA legacy_alter_table = OFF");
    } catch (...) {
        // The setting belongs to the connection and is not undone by the savepoint. It is switched
        // off with a plain call that cannot raise and so hide the error under way.
        sqlite3_exec(db_, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr);
        Forget(table);
        throw;
    }
    ForgetDefinitions();
    Exec("DELETE FROM __dao_fields WHERE tbl = " + QuoteText(table));
    for (size_t i = 0; i < fields.size(); ++i) WriteFieldCatalogue(table, fields[i]);
    Forget(table);
    // The indexes went with the old table, but their catalogue rows are still there to make them
    // from. A relation's entry has no SQLite index to make.
    for (const auto& ix : ReadIndexes(table))
        if (!ix.foreign) CreateSqliteIndex(table, ix);
    for (const auto& r : rels) CreateRelationTriggers(r);
    CreateBooleanTriggers(table);
    sp.Release();
}

void Database::AppendField(std::string_view tableIn, FieldDef field) {
    std::string table = TableName(tableIn);
    if (IsLinked(table)) throw DaoError("Cannot change the design of a linked table.");
    auto fields = ReadFields(table);
    for (const auto& f : fields)
        if (NamesEqual(f.name, field.name)) throw DaoError("Field '" + field.name + "' already exists in table '" + table + "'.");
    // A text field without a size takes Jet's largest, 255.
    if (field.type == dbText && field.size == 0) field.size = 255;
    if (field.ordinalPosition == 0) field.ordinalPosition = static_cast<int>(fields.size());
    bool counter = field.type == dbLong && (field.attributes & dbAutoIncrField);
    Savepoint sp(db_, this);
    // SQLite's ADD COLUMN takes neither a primary key nor a NOT NULL column without a default, so
    // these go through a rebuild. Other fields are added in place, without copying rows.
    if (counter || (field.required && field.defaultValue.empty())) {
        std::vector<std::string> src;
        for (const auto& f : fields) src.push_back(f.name);
        if (counter) {
            for (const auto& f : fields)
                if (f.attributes & dbAutoIncrField) throw DaoError("A table can have only one AutoNumber field.");
            fields.insert(fields.begin(), field);  // the row id comes first so that rows keep their order
            // The empty source name keeps both lists in step and tells Rebuild that no old column
            // fills the counter.
            src.insert(src.begin(), "");
        } else {
            fields.push_back(field);
            src.push_back("");
        }
        Rebuild(table, fields, src);
    } else {
        Exec("ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + ColumnDefinition(field));
        WriteFieldCatalogue(table, field);
        Forget(table);
        if (field.type == dbBoolean) CreateBooleanTriggers(table);
    }
    sp.Release();
}

// The field goes by being left out of the list that Rebuild copies. The tests before that only
// read, and Rebuild opens its own savepoint, so none is needed here.
void Database::DeleteField(std::string_view tableIn, std::string_view name) {
    std::string table = TableName(tableIn);
    auto fields = ReadFields(table);
    auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return NamesEqual(f.name, name); });
    if (it == fields.end()) throw DaoError("Item not found in this collection.");
    // ReadIndexes lists relations on the referencing side too, so this refuses their fields as
    // well. The next loop is what covers the referenced side.
    for (const auto& ix : ReadIndexes(table))
        for (const auto& f : ix.fields)
            if (NamesEqual(f.name, name))
                throw DaoError("Cannot delete a field that is part of an index or is needed by the system.");
    for (const auto& r : Relations())
        for (const auto& f : r.fields)
            if ((NamesEqual(r.table, table) && NamesEqual(f.name, name)) ||
                (NamesEqual(r.foreignTable, table) && NamesEqual(f.foreignName, name)))
                throw DaoError("Cannot delete a field that is part of an index or is needed by the system.");
    if (fields.size() == 1) throw DaoError("Cannot delete the last field of table '" + table + "'.");
    fields.erase(it);
    std::vector<std::string> src;
    for (const auto& f : fields) src.push_back(f.name);
    Rebuild(table, fields, src);
}

void Database::RenameField(std::string_view tableIn, std::string_view oldName, std::string_view newName) {
    std::string table = TableName(tableIn);
    auto fields = ReadFields(table);
    bool found = false;
    for (const auto& f : fields) {
        // A rename that changes nothing but case, from "id" to "ID", meets its own column here and
        // is let through.
        if (NamesEqual(f.name, newName) && !NamesEqual(f.name, oldName))
            throw DaoError("Field '" + std::string(newName) + "' already exists in table '" + table + "'.");
        if (NamesEqual(f.name, oldName)) found = true;
    }
    if (!found) throw DaoError("Item not found in this collection.");
    Savepoint sp(db_, this);
    std::vector<RelationDef> rels;
    for (const auto& r : Relations())
        if (NamesEqual(r.table, table) || NamesEqual(r.foreignTable, table)) {
            rels.push_back(r);
            DropRelationTriggers(r.name);
        }
    // SQLite carries the new name into its own indexes, triggers and views. The names inside the
    // catalogue's texts are changed by hand below, and relation triggers are built again from
    // them.
    Exec("ALTER TABLE " + QuoteName(table) + " RENAME COLUMN " + QuoteName(oldName) + " TO " + QuoteName(newName));
    ForgetDefinitions();
    auto q = Prepare("UPDATE __dao_fields SET name = ?3 WHERE tbl = ?1 AND name = ?2");
    Variant p[] = {Variant(table), Variant(std::string(oldName)), Variant(std::string(newName))};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
    for (auto ix : ReadIndexes(table)) {
        if (ix.foreign) continue;
        bool changed = false;
        for (auto& f : ix.fields)
            if (NamesEqual(f.name, oldName)) {
                f.name = std::string(newName);
                changed = true;
            }
        if (changed) {
            ForgetDefinitions();
            auto u = Prepare("UPDATE __dao_indexes SET fields = ? WHERE tbl = ? AND name = ?");
            Variant up[] = {Variant(JoinFields(ix.fields)), Variant(table), Variant(ix.name)};
            Bind(u->st, up);
            if (sqlite3_step(u->st) != SQLITE_DONE) Throw();
        }
    }
    for (auto r : rels) {
        for (auto& f : r.fields) {
            // Both sides are tested on their own, since a table can be related to itself and have
            // the column on each side.
            if (NamesEqual(r.table, table) && NamesEqual(f.name, oldName)) f.name = std::string(newName);
            if (NamesEqual(r.foreignTable, table) && NamesEqual(f.foreignName, oldName)) f.foreignName = std::string(newName);
        }
        std::vector<std::string> a, b;
        for (const auto& f : r.fields) {
            a.push_back(f.name);
            b.push_back(f.foreignName);
        }
        ForgetDefinitions();
        auto u = Prepare("UPDATE __dao_relations SET fields = ?, foreign_fields = ? WHERE name = ?");
        Variant up[] = {Variant(JoinNames(a)), Variant(JoinNames(b)), Variant(r.name)};
        Bind(u->st, up);
        if (sqlite3_step(u->st) != SQLITE_DONE) Throw();
        CreateRelationTriggers(r);
    }
    Forget(table);
    sp.Release();
}

// Changes a field's properties but not its name, type or size, which are kept from the existing
// field. Whether it is a counter cannot be changed here.
void Database::SetFieldProperties(std::string_view tableIn, const FieldDef& def) {
    std::string table = TableName(tableIn);
    auto fields = ReadFields(table);
    auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return NamesEqual(f.name, def.name); });
    if (it == fields.end()) throw DaoError("Item not found in this collection.");
    if ((it->attributes & dbAutoIncrField) != (def.attributes & dbAutoIncrField))
        throw DaoError("Invalid operation: the AutoNumber attribute of field '" + def.name + "' cannot change.");
    // Required and default are part of the SQLite column, so a change of either rebuilds the
    // table; without one, writing the catalogue row is enough.
    bool schema = it->required != def.required || it->defaultValue != def.defaultValue;
    FieldDef f = *it;
    f.attributes = def.attributes;
    f.defaultValue = def.defaultValue;
    f.ordinalPosition = def.ordinalPosition;
    f.required = def.required;
    f.allowZeroLength = def.allowZeroLength;
    f.validationRule = def.validationRule;
    f.validationText = def.validationText;
    if (schema) {
        *it = f;
        std::vector<std::string> src;
        for (const auto& g : fields) src.push_back(g.name);
        Rebuild(table, fields, src);
    } else {
        WriteFieldCatalogue(table, f);
    }
}

void Database::CreateSqliteIndex(const std::string& table, const IndexDef& ix) {
    const auto& cols = Columns(table);
    if (ix.fields.size() == 1)
        for (const auto& c : cols)
            if (c.counter && NamesEqual(c.name, ix.fields[0].name)) return;  // the row id is its own index
    std::string list;
    for (const auto& f : ix.fields) list += (list.empty() ? "" : ", ") + QuoteName(f.name) + (f.descending ? " DESC" : "");
    std::string where;
    // Makes a partial index: with fields a and b it covers the rows where both are set, so a row
    // with a Null in either is neither in the index nor held to be unique.
    if (ix.ignoreNulls)
        for (const auto& f : ix.fields) where += (where.empty() ? " WHERE " : " AND ") + QuoteName(f.name) + " IS NOT NULL";
    Exec(std::string("CREATE ") + (ix.unique || ix.primary ? "UNIQUE " : "") + "INDEX " + IndexSqliteName(table, ix.name) +
         " ON " + QuoteName(table) + " (" + list + ")" + where);
}

void Database::AppendIndex(std::string_view tableIn, const IndexDef& ix) {
    std::string table = TableName(tableIn);
    if (IsLinked(table)) throw DaoError("Cannot change the design of a linked table.");
    if (ix.name.empty() || ix.fields.empty()) throw DaoError("Invalid index definition.");
    auto fields = ReadFields(table);
    for (const auto& f : ix.fields)
        if (std::none_of(fields.begin(), fields.end(), [&](const FieldDef& d) { return NamesEqual(d.name, f.name); }))
            throw DaoError("Field '" + f.name + "' does not exist in table '" + table + "'.");
    for (const auto& e : ReadIndexes(table)) {
        // The list includes relations that refer from this table, so an index cannot take the name
        // of one of those either.
        if (NamesEqual(e.name, ix.name)) throw DaoError("Index '" + ix.name + "' already exists on table '" + table + "'.");
        if (e.primary && ix.primary) throw DaoError("Primary key already exists.");
    }
    Savepoint sp(db_, this);
    ForgetDefinitions();
    auto q = Prepare("INSERT INTO __dao_indexes VALUES (?, ?, ?, ?, ?, ?, ?)");
    // A primary key is stored as unique and required even when the definition leaves these out, so
    // readers of the catalogue need not work it out.
    Variant p[] = {Variant(table),
                   Variant(ix.name),
                   Variant(JoinFields(ix.fields)),
                   Variant(ix.primary ? 1 : 0),
                   Variant(ix.unique || ix.primary ? 1 : 0),
                   Variant(ix.required || ix.primary ? 1 : 0),
                   Variant(ix.ignoreNulls ? 1 : 0)};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
    CreateSqliteIndex(table, ix);
    sp.Release();
}

void Database::DeleteIndex(std::string_view tableIn, std::string_view name) {
    std::string table = TableName(tableIn);
    for (const auto& ix : ReadIndexes(table))
        if (NamesEqual(ix.name, name)) {
            if (ix.foreign)
                throw DaoError(
                    "Cannot delete this index or table. It is either the current index or it is used in a relationship.");
            Savepoint sp(db_, this);
            // An index over the counter column has a catalogue row but no SQLite index, as
            // CreateSqliteIndex makes none; without IF EXISTS it could not be deleted.
            Exec("DROP INDEX IF EXISTS " + IndexSqliteName(table, ix.name));
            ForgetDefinitions();
            auto q = Prepare("DELETE FROM __dao_indexes WHERE tbl = ? AND name = ?");
            Variant p[] = {Variant(table), Variant(ix.name)};
            Bind(q->st, p);
            if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
            sp.Release();
            return;
        }
    throw DaoError("Item not found in this collection.");
}

std::vector<RelationDef> Database::Relations() {
    std::vector<RelationDef> out;
    auto q = Prepare(
        "SELECT name, tbl, foreign_tbl, attributes, fields, foreign_fields FROM __dao_relations ORDER BY name COLLATE NOCASE");
    while (sqlite3_step(q->st) == SQLITE_ROW) {
        RelationDef r;
        r.name = Text(q->st, 0);
        r.table = Text(q->st, 1);
        r.foreignTable = Text(q->st, 2);
        r.attributes = sqlite3_column_int(q->st, 3);
        auto a = SplitNames(Text(q->st, 4));
        auto b = SplitNames(Text(q->st, 5));
        // The two lists are paired by position, up to the end of the shorter one.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.fields.push_back({a[i], b[i]});
        out.push_back(r);
    }
    return out;
}

void Database::DropRelationTriggers(const std::string& name) {
    // The four names match those of CreateRelationTriggers. A relation that is not enforced has
    // none, hence IF EXISTS.
    for (int k = 1; k <= 4; ++k) Exec("DROP TRIGGER IF EXISTS " + QuoteName("rel:" + name + ":" + std::to_string(k)));
}

// Four triggers enforce a relation: 1 and 2 refuse a referencing row without its partner on insert
// and update, 3 and 4 refuse or cascade a delete and a key change in the referenced table. For a
// key id and a referencing field cust, a cascade runs UPDATE F SET cust = NEW.id WHERE cust =
// OLD.id.
void Database::CreateRelationTriggers(const RelationDef& r) {
    if (r.attributes & dbRelationDontEnforce) return;
    const std::string P = QuoteName(r.table), F = QuoteName(r.foreignTable);
    auto trig = [&](int k) { return QuoteName("rel:" + r.name + ":" + std::to_string(k)); };
    std::string newNotNull, matchNew, matchOld, fcols, pcols, changed, setNew;
    for (const auto& f : r.fields) {
        const std::string pf = QuoteName(f.name), ff = QuoteName(f.foreignName);
        auto add = [](std::string& s, const std::string& part, const char* sep) { s += (s.empty() ? "" : sep) + part; };
        // Joined with AND, so a row with a Null in any of the key's fields is not checked.
        add(newNotNull, "NEW." + ff + " IS NOT NULL", " AND ");
        add(matchNew, P + "." + pf + " = NEW." + ff, " AND ");
        add(matchOld, F + "." + ff + " = OLD." + pf, " AND ");
        add(fcols, ff, ", ");
        add(pcols, pf, ", ");
        // IS NOT compares Nulls as values, where <> would give Null. An update that writes the
        // same key again thus sets nothing off.
        add(changed, "OLD." + pf + " IS NOT NEW." + pf, " OR ");
        add(setNew, ff + " = NEW." + pf, ", ");
    }
    const std::string required =
        "SELECT RAISE(ABORT, " +
        QuoteText("You cannot add or change a record because a related record is required in table '" + r.table + "'.") + ")";
    const std::string related =
        "SELECT RAISE(ABORT, " +
        QuoteText("The record cannot be deleted or changed because table '" + r.foreignTable + "' includes related records.") +
        ")";
    const std::string missing = "(" + newNotNull + ") AND NOT EXISTS (SELECT 1 FROM " + P + " WHERE " + matchNew + ")";
    // Raised before the row is written, so the refused statement changes nothing.
    Exec("CREATE TRIGGER " + trig(1) + " BEFORE INSERT ON " + F + " WHEN " + missing + " BEGIN " + required + "; END");
    Exec("CREATE TRIGGER " + trig(2) + " BEFORE UPDATE OF " + fcols + " ON " + F + " WHEN " + missing + " BEGIN " + required +
         "; END");
    if (r.attributes & dbRelationDeleteCascade)
        Exec("CREATE TRIGGER " + trig(3) + " AFTER DELETE ON " + P + " BEGIN DELETE FROM " + F + " WHERE " + matchOld + "; END");
    else
        Exec("CREATE TRIGGER " + trig(3) + " BEFORE DELETE ON " + P + " WHEN EXISTS (SELECT 1 FROM " + F + " WHERE " + matchOld +
             ") BEGIN " + related + "; END");
    // The cascade runs after the update of the key. Trigger 2 then looks for the new key when the
    // referencing rows change, and finds it; before the update it would refuse them.
    if (r.attributes & dbRelationUpdateCascade)
        Exec("CREATE TRIGGER " + trig(4) + " AFTER UPDATE OF " + pcols + " ON " + P + " WHEN " + changed + " BEGIN UPDATE " + F +
             " SET " + setNew + " WHERE " + matchOld + "; END");
    else
        Exec("CREATE TRIGGER " + trig(4) + " BEFORE UPDATE OF " + pcols + " ON " + P + " WHEN (" + changed +
             ") AND EXISTS (SELECT 1 FROM " + F + " WHERE " + matchOld + ") BEGIN " + related + "; END");
}

void Database::AppendRelation(const RelationDef& rIn) {
    RelationDef r = rIn;
    if (r.fields.empty()) throw DaoError("Relation '" + r.name + "' has no fields.");
    for (const auto& e : Relations())
        if (NamesEqual(e.name, r.name)) throw DaoError("Relationship '" + r.name + "' already exists.");
    // Stored spellings replace the ones given, so that trigger texts and catalogue rows carry one
    // form of each name.
    r.table = TableName(r.table);
    r.foreignTable = TableName(r.foreignTable);
    auto pf = ReadFields(r.table), ff = ReadFields(r.foreignTable);
    auto has = [](const std::vector<FieldDef>& v, const std::string& n) {
        return std::any_of(v.begin(), v.end(), [&](const FieldDef& f) { return NamesEqual(f.name, n); });
    };
    for (const auto& f : r.fields) {
        if (!has(pf, f.name)) throw DaoError("Field '" + f.name + "' does not exist in table '" + r.table + "'.");
        if (!has(ff, f.foreignName))
            throw DaoError("Field '" + f.foreignName + "' does not exist in table '" + r.foreignTable + "'.");
    }
    // Jet refers only to a set of fields that is unique in the primary table
    bool unique = false;
    // A counter column is unique as the row id, even where the catalogue has no index for it.
    if (r.fields.size() == 1)
        for (const auto& c : Columns(r.table))
            if (c.counter && NamesEqual(c.name, r.fields[0].name)) unique = true;
    for (const auto& ix : ReadIndexes(r.table)) {
        // With as many fields on both sides and each of the relation's found in the index, the two
        // cover the same set, whatever its order. An index over a and b therefore does not make a
        // alone unique.
        if (!(ix.unique || ix.primary) || ix.fields.size() != r.fields.size()) continue;
        bool all = true;
        for (const auto& f : r.fields)
            all = all && std::any_of(ix.fields.begin(), ix.fields.end(),
                                     [&](const jetsql::IndexField& x) { return NamesEqual(x.name, f.name); });
        unique = unique || all;
    }
    if (!unique) throw DaoError("No unique index found for the referenced field of the primary table.");
    Savepoint sp(db_, this);
    if (!(r.attributes & dbRelationDontEnforce)) {
        std::string notNull, match;
        for (const auto& f : r.fields) {
            // The aliases f and p keep the two sides apart when a table refers to itself.
            notNull += (notNull.empty() ? "" : " AND ") + QuoteName("f") + "." + QuoteName(f.foreignName) + " IS NOT NULL";
            match += (match.empty() ? "" : " AND ") + QuoteName("p") + "." + QuoteName(f.name) + " = " + QuoteName("f") + "." +
                     QuoteName(f.foreignName);
        }
        auto q = Prepare("SELECT 1 FROM " + QuoteName(r.foreignTable) + " AS \"f\" WHERE " + notNull +
                         " AND NOT EXISTS (SELECT 1 FROM " + QuoteName(r.table) + " AS \"p\" WHERE " + match + ") LIMIT 1");
        // One row without a partner is enough to refuse the relation. Triggers look at later
        // changes alone, so rows already there must be tested now.
        if (sqlite3_step(q->st) == SQLITE_ROW)
            throw DaoError("Relationship '" + r.name + "' cannot be created: data in table '" + r.foreignTable +
                           "' violates referential integrity rules.");
    }
    std::vector<std::string> a, b;
    for (const auto& f : r.fields) {
        a.push_back(f.name);
        b.push_back(f.foreignName);
    }
    ForgetDefinitions();
    auto q = Prepare("INSERT INTO __dao_relations VALUES (?, ?, ?, ?, ?, ?)");
    Variant p[] = {Variant(r.name),       Variant(r.table),      Variant(r.foreignTable),
                   Variant(r.attributes), Variant(JoinNames(a)), Variant(JoinNames(b))};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
    CreateRelationTriggers(r);
    sp.Release();
}

void Database::DeleteRelation(std::string_view name) {
    for (const auto& r : Relations())
        if (NamesEqual(r.name, name)) {
            Savepoint sp(db_, this);
            DropRelationTriggers(r.name);
            ForgetDefinitions();
            auto q = Prepare("DELETE FROM __dao_relations WHERE name = ?");
            Variant p[] = {Variant(r.name)};
            Bind(q->st, p);
            if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
            sp.Release();
            return;
        }
    throw DaoError("Item not found in this collection.");
}

std::vector<QueryDef> Database::QueryDefs() {
    std::vector<QueryDef> out;
    auto q = Prepare("SELECT name, sql FROM __dao_queries ORDER BY name COLLATE NOCASE");
    while (sqlite3_step(q->st) == SQLITE_ROW) out.push_back({Text(q->st, 0), Text(q->st, 1)});
    return out;
}

void Database::CreateQueryDef(std::string_view name, std::string_view jetSql) {
    if (GetTableDef(name)) throw DaoError("Object '" + std::string(name) + "' already exists.");
    for (const auto& e : QueryDefs())
        if (NamesEqual(e.name, name)) throw DaoError("Object '" + std::string(name) + "' already exists.");
    // Translated before the savepoint opens, so a text with an error raises with nothing written.
    jetsql::Statement st = jetsql::Translate(jetSql);
    Savepoint sp(db_, this);
    auto q = Prepare("INSERT INTO __dao_queries VALUES (?, ?)");
    Variant p[] = {Variant(std::string(name)), Variant(std::string(jetSql))};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
    // a stored select reads like a table in later statements
    if (st.kind == jetsql::Statement::Kind::Query) {
        // The catalogue keeps the Jet text, the view the translated one. A stored action has a
        // catalogue row and no view.
        Exec("CREATE VIEW " + QuoteName(name) + " AS " + st.sql);
        CreateJoinInsert(std::string(name), std::string(jetSql));
    }
    sp.Release();
}

// A stored query over "A INNER JOIN B ON A.key = B.fk", A.key being A's
// counter, takes inserts as Jet does: one insert adds the A row and its B
// row, B.fk taking the new key.
void Database::CreateJoinInsert(const std::string& name, const std::string& jetSql) {
    std::string u = jetSql;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t join = u.find(" INNER JOIN ");
    // A second join after the first, whose keyword has 12 characters, leaves the query without
    // inserts. Every early return here means just that: the view still reads.
    if (join == std::string::npos || u.find(" JOIN ", join + 12) != std::string::npos) return;
    // the key pair of the ON clause: [T].[c] = [T].[c]
    size_t on = u.find(" ON ", join);
    if (on == std::string::npos) return;
    std::string cond = jetSql.substr(on + 4);
    // Without brackets and parentheses, "[A].[ID] = [B].[AID]" becomes "A.ID = B.AID", which the
    // '=' and the dots divide.
    std::string clean;
    for (char c : cond)
        if (c != '[' && c != ']' && c != '(' && c != ')' && c != ';') clean += c;
    size_t eq = clean.find('=');
    if (eq == std::string::npos) return;
    auto side = [](std::string t, std::string& table, std::string& col) {
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
        // Whatever follows the name, a WHERE or ORDER BY for instance, is cut off at the first
        // blank.
        size_t end = t.find_first_of(" \t\r\n");
        t = t.substr(0, end);
        size_t dot = t.find('.');
        if (dot == std::string::npos) return false;
        table = t.substr(0, dot);
        col = t.substr(dot + 1);
        return !table.empty() && !col.empty();
    };
    std::string t1, c1, t2, c2;
    if (!side(clean.substr(0, eq), t1, c1) || !side(clean.substr(eq + 1), t2, c2)) return;
    auto isCounter = [&](const std::string& t, const std::string& c) {
        if (!GetTableDef(t)) return false;
        for (const auto& col : Columns(TableName(t)))
            if (col.counter && NamesEqual(col.name, c)) return true;
        return false;
    };
    // The condition may be written either way round; after the swap the first side is the one with
    // the counter.
    if (!isCounter(t1, c1)) {
        std::swap(t1, t2);
        std::swap(c1, c2);
    }
    if (!isCounter(t1, c1) || !GetTableDef(t2)) return;
    const std::string one = TableName(t1), many = TableName(t2);
    // Prepared for its column information and not stepped: SQLite tells for each output column
    // which table and column it comes from, under whatever name the view shows it.
    auto q = Prepare("SELECT * FROM " + QuoteName(name) + " LIMIT 0");
    std::string oneCols, oneVals, manyCols, manyVals, key;
    for (int i = 0; i < sqlite3_column_count(q->st); ++i) {
        const char* tbl = sqlite3_column_table_name(q->st, i);
        const char* col = sqlite3_column_origin_name(q->st, i);
        // An expression comes from no single column, so a value given for it has nowhere to go and
        // is passed over.
        if (!tbl || !col) continue;
        const std::string value = "NEW." + QuoteName(sqlite3_column_name(q->st, i));
        if (NamesEqual(tbl, one)) {
            if (NamesEqual(col, c1)) key = value;
            oneCols += (oneCols.empty() ? "" : ", ") + QuoteName(col);
            oneVals += (oneVals.empty() ? "" : ", ") + value;
        } else if (NamesEqual(tbl, many) && !NamesEqual(col, c2)) {
            manyCols += (manyCols.empty() ? "" : ", ") + QuoteName(col);
            manyVals += (manyVals.empty() ? "" : ", ") + value;
        }
    }
    if (oneCols.empty()) return;
    // A key given with the insert is used; when it is Null or not among the columns, the number
    // the first insert has just made is taken.
    const std::string newKey = key.empty() ? "last_insert_rowid()" : "coalesce(" + key + ", last_insert_rowid())";
    // For a view over A.ID, A.Name and B.Qty the trigger inserts NEW.ID and NEW.Name into A, then
    // coalesce(NEW.ID, last_insert_rowid()) and NEW.Qty into B. The order matters, as the second
    // insert needs the number of the first.
    Exec("CREATE TRIGGER " + QuoteName("qins:" + name) + " INSTEAD OF INSERT ON " + QuoteName(name) + " BEGIN INSERT INTO " +
         QuoteName(one) + " (" + oneCols + ") VALUES (" + oneVals + "); INSERT INTO " + QuoteName(many) + " (" + QuoteName(c2) +
         (manyCols.empty() ? "" : ", " + manyCols) + ") VALUES (" + newKey + (manyVals.empty() ? "" : ", " + manyVals) +
         "); END");
}

void Database::DeleteQueryDef(std::string_view name) {
    Savepoint sp(db_, this);
    // The main prefix leaves a linked table's temporary view alone, and a stored action has no
    // view to drop. The insert trigger goes with the view.
    Exec("DROP VIEW IF EXISTS main." + QuoteName(name));
    auto q = Prepare("DELETE FROM __dao_queries WHERE name = ?");
    Variant p[] = {Variant(std::string(name))};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) Throw();
    // Raising here also brings a dropped view back, as the step has not been released.
    if (sqlite3_changes(db_) == 0) throw DaoError("Item not found in this collection.");
    sp.Release();
}

// Makes linked tables readable: attaches each file once and lays a temporary view over each linked
// table. It runs on opening and again after a link is added, so everything in it allows for work
// already done.
void Database::AttachLinks() {
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> links;
    {
        sqlbridge::Statement st(db_, "SELECT name, connect, source_table FROM __dao_links");
        if (!st.Ok()) return;  // a read-only file without a catalogue has no links
        while (st.Row()) links.push_back({st.Text(0), {LinkPath(st.Text(1)), st.Text(2)}});
    }
    for (const auto& [name, link] : links) {
        // the attached file's schema name, one per file
        std::string alias;
        {
            auto q = Prepare("SELECT name FROM pragma_database_list WHERE file = ?");
            std::error_code ec;
            // SQLite lists attached files by full path, so the link's path is brought into that
            // form to find a file that is attached already.
            std::string canonical = std::filesystem::weakly_canonical(link.first, ec).string();
            Variant p[] = {Variant(canonical)};
            Bind(q->st, p);
            if (sqlite3_step(q->st) == SQLITE_ROW) alias = Text(q->st, 0);
        }
        // A link that fails is passed over, so that one missing file does not keep the database
        // from opening.
        try {
            if (alias.empty()) {
                std::error_code ec;
                if (!std::filesystem::is_regular_file(link.first, ec)) continue;  // reading it will say the table is missing
                alias = "link" + std::to_string(++attachCount_);
                auto a = Prepare("ATTACH DATABASE ? AS " + QuoteName(alias));
                Variant p[] = {Variant(link.first)};
                Bind(a->st, p);
                if (sqlite3_step(a->st) != SQLITE_DONE) continue;
            }
            // The view must be temporary: one stored in the file may not refer to another attached
            // database.
            Exec("CREATE TEMP VIEW IF NOT EXISTS " + QuoteName(name) + " AS SELECT * FROM " + QuoteName(alias) + "." +
                 QuoteName(link.second));
        } catch (const DaoError&) {
        }
        Forget(name);
    }
}

// Returns the one statement kept for this text, reset and without values. It belongs to the cache:
// a second request for the same text resets it under the first user, and a full cache is emptied.
// Callers therefore finish with it before asking for another.
sqlite3_stmt* Database::Cached(const std::string& sql) {
    SettleCounter();
    // texts formatted with their values differ each time: keep the cache small
    if (cache_.size() >= 256 && cache_.find(sql) == cache_.end()) cache_.clear();
    auto& c = cache_[sql];
    // When the prepare raises, the entry stays empty and the next call tries again.
    if (!c) c = Prepare(sql);
    sqlite3_reset(c->st);
    sqlite3_clear_bindings(c->st);
    return c->st;
}

bool Database::HasSequence() {
    // once made, the sequence table stays (a rollback clears what is known)
    if (hasSequence_) return true;
    sqlite3_stmt* q = Cached("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'");
    // SQLite makes this table with the first AUTOINCREMENT table, so a file without counters has
    // none.
    hasSequence_ = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_reset(q);
    return hasSequence_;
}

bool Database::CountersKnown() const {
    // Both must hold: no transaction has ended since the counters were read, and no row has been
    // changed on this connection since then except those accounted for. The total includes rows
    // changed by triggers.
    return countersTransaction_ == transactionsEnded_ && countersChanges_ == sqlite3_total_changes64(db_);
}

void Database::CountersSeen() {
    countersChanges_ = sqlite3_total_changes64(db_);
    // Only a write transaction keeps other connections from writing, and
    // only until it ends, however it ends: SQL of any kind on the handle
    // included, as SQLite itself reports each end.
    countersTransaction_ = sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE ? transactionsEnded_ : kNoTransaction;
}

// Drops a waiting number without writing it. The new epoch makes numbers remembered under the old
// one unusable.
void Database::ForgetCounters() {
    pending_ = nullptr;
    ClearCounters();
    ++countersEpoch_;
}

// Writes the waiting number to its sequence row. Numbers handed out one after another with no
// statement in between cost a single update: after 8, 9 and 10 the sequence is set to 10.
void Database::SettleCounter() {
    CounterStatements* c = pending_;
    if (!c) return;
    // Cleared before anything can raise, so a failed write is not tried again by the next
    // statement.
    pending_ = nullptr;
    sqlite3_stmt* s = c->bump->st;
    if (sqlite3_bind_int64(s, 2, c->sequenceRow) != SQLITE_OK || sqlite3_bind_int64(s, 3, c->last) != SQLITE_OK) Throw();
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        // The file may no longer agree with the numbers in memory, so the next reservation reads
        // them again.
        ++countersEpoch_;
        Throw();
    }
    // The update just made raised the count of changed rows; taking it as seen keeps the counters
    // known.
    CountersSeen();
}

bool Database::BeginReservedInsert(const std::string& table, int64_t id) {
    // True when the coming insert stores the waiting number itself: SQLite moves an AUTOINCREMENT
    // table's sequence to a row id given by hand, so the separate update is saved. It must be the
    // same table and the same number; otherwise the number is written first.
    if (pending_ && pending_->last == id && pending_->autoincrement && FindCounter(table) == pending_) return true;
    SettleCounter();
    return false;
}

void Database::EndReservedInsert(const std::string& table, int64_t id, bool kept, bool ok) {
    // A number kept is pending in the table's counter, as BeginReservedInsert
    // found it just before the insert: that counter serves below without a
    // second look by name (none if the insert's own work settled it).
    CounterStatements* const keptIn = kept ? pending_ : nullptr;
    if (kept) {
        if (ok) {
            // the insert moved the sequence on to the number
            pending_ = nullptr;
        } else {
            SettleCounter();  // the number stays used
            return;
        }
    }
    if (!ok) return;
    // One row changed (no trigger wrote anything else), under a number at or
    // below the table's last: every counter stays as it was known. The
    // transaction is not looked at here: every use of what is known looks
    // at it first, and once ended it stays ended until the counters are read again.
    if (countersChanges_ + 1 != sqlite3_total_changes64(db_)) return;
    const CounterStatements* c = keptIn ? keptIn : FindCounter(table);
    // If 41 changes were known, a plain insert makes the total 42 and the known count follows, so
    // the next number comes from memory. A trigger that changed another row would make it 43, and
    // the return above leads to a new reading.
    if (c && c->epoch == countersEpoch_ && id <= c->last) ++countersChanges_;
}

namespace {

// Whether the word appears in text, letters compared as names are.
bool HasWord(std::string_view text, std::string_view word) {
    // Finds the word inside longer ones too: a column CheckedBy counts as "check". That errs
    // towards the default, which is the careful side.
    const auto same = [](char a, char b) { return FoldAscii(a) == FoldAscii(b); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

}  // namespace

namespace {

// Whether the table's own text lets a failing one-row statement end as the
// default would: a word of these anywhere (a column's name included) is
// enough to stay with the default.
bool PlainTableText(std::string_view sql) {
    return !HasWord(sql, "conflict") && !HasWord(sql, "check") && !HasWord(sql, "references");
}

bool AsciiName(std::string_view name, std::string& folded) {
    // Written into the caller's string, which keeps its room from name to name. When false is
    // returned it holds a half-folded name and must not be used.
    folded.assign(name);
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        c = FoldAscii(c);
    }
    return true;
}

// Valid until the statement steps or is reset.
std::string_view ColumnView(sqlite3_stmt* s, int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(s, c))) : std::string_view();
}

std::string ColumnText(sqlite3_stmt* s, int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, c))) : std::string();
}

}  // namespace

// Gathers, by folded table name, the kind and row id of the tables and triggers in the schema.
// Null when it cannot be read in full or a name goes beyond ASCII, which the folding here does not
// cover; the caller then asks for its table alone.
std::unique_ptr<std::unordered_map<std::string, Database::FailTable>> Database::ReadFailTables() {
    // Read as the file stands inside this transaction; a counter kept for
    // the next row stays kept (a read needs no settling).
    auto tables = std::make_unique<std::unordered_map<std::string, FailTable>>();
    std::shared_ptr<Statement> q;
    try {
        // the texts are read for the tables asked about alone
        q = PrepareRead(
            "SELECT type, tbl_name, rowid FROM main.sqlite_master WHERE type IN ('table', 'trigger') UNION ALL "
            "SELECT 'temp', tbl_name, 0 FROM temp.sqlite_master");
    } catch (const DaoError&) {
        return nullptr;
    }
    std::string key;
    int rc;
    while ((rc = sqlite3_step(q->st)) == SQLITE_ROW) {
        if (!AsciiName(ColumnView(q->st, 1), key)) return nullptr;
        (*tables)[key].rows.push_back({std::string(ColumnView(q->st, 0)), sqlite3_column_int64(q->st, 2)});
    }
    // A list cut short by an error could lack a trigger and give a wrong yes.
    if (rc != SQLITE_DONE) return nullptr;
    return tables;
}

bool Database::OneRowFailIsAbort(const std::string& table) {
    // The schema read once for all the tables a transaction writes to.
    if (!failTables_ || failTables_->schemaGeneration != schemaGeneration_ ||
        failTables_->transactionsEnded != transactionsEnded_)
        failTables_ = FailTables{schemaGeneration_, transactionsEnded_, ReadFailTables()};
    std::string key;
    // Without a usable shared list, or for a name outside ASCII, the table is looked up by itself.
    if (!failTables_->tables || !AsciiName(table, key)) return OneRowFailAlone(table);
    const auto it = failTables_->tables->find(key);
    if (it == failTables_->tables->end()) return false;
    FailTable& t = it->second;
    // Worked out once for each table and kept until the schema is read again, that is until a
    // definition changes or a transaction ends.
    if (!t.answer) t.answer = OneRowFailOf(table, t.rows);
    return *t.answer;
}

// Yes requires a table whose text is plain and no triggers but the Yes/No ones. Whatever cannot be
// read or is not recognised gives false, which keeps to the default.
bool Database::OneRowFailOf(const std::string& table, const std::vector<FailRow>& rows) {
    std::shared_ptr<Statement> text;
    try {
        text = PrepareRead("SELECT name, sql FROM main.sqlite_master WHERE rowid = ?1");
    } catch (const DaoError&) {
        return false;
    }
    bool isTable = false;
    std::vector<std::string> yesNo;
    for (const auto& [type, rowid] : rows) {
        // Temporary objects are listed without a text to judge, so one of them is enough for a no.
        if (type == "temp") return false;
        sqlite3_bind_int64(text->st, 1, rowid);
        if (sqlite3_step(text->st) != SQLITE_ROW) return false;
        // Copied, since the statement is reset before the texts are looked at.
        const std::string name = ColumnText(text->st, 0), sql = ColumnText(text->st, 1);
        sqlite3_reset(text->st);
        if (type == "table") {
            if (!PlainTableText(sql)) return false;
            isTable = true;
            continue;
        }
        // anything else over the table but a Yes/No trigger keeps the default
        std::vector<std::string> columns;
        // The triggers of a relation end here with false.
        if (type != "trigger" || !sqlbridge::IsBooleanTrigger(name, sql, &columns)) return false;
        yesNo.insert(yesNo.end(), columns.begin(), columns.end());
    }
    if (!isTable) return false;
    if (yesNo.empty()) return true;
    // A Yes/No trigger's update sets its columns to -1 or 0; only a unique
    // index over one of them could refuse it, after the row was written.
    std::shared_ptr<Statement> k;
    try {
        k = PrepareRead("SELECT ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii WHERE il.\"unique\"");
    } catch (const DaoError&) {
        return false;
    }
    if (sqlite3_bind_text(k->st, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(k->st)) == SQLITE_ROW) {
        const std::string column = ColumnText(k->st, 0);
        for (const std::string& c : yesNo)
            if (NamesEqual(c, column)) return false;
    }
    // A loop ended by an error has not seen every index and must not count as a yes.
    return rc == SQLITE_DONE;
}

// OneRowFailIsAbort for one table, by its name as Jet's NOCASE compares it.
bool Database::OneRowFailAlone(const std::string& table) {
    // Follows the same rules as OneRowFailOf but finds the rows by name in one query. A change to
    // the rules has to be made in both.
    sqlbridge::Statement q(db_,
                           "SELECT type, name, sql FROM main.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND type IN "
                           "('table', 'trigger') UNION ALL SELECT 'temp', name, sql FROM temp.sqlite_master WHERE tbl_name = ?1 "
                           "COLLATE NOCASE");
    q.BindText(1, table);
    bool isTable = false;
    std::vector<std::string> yesNo;
    while (q.Row()) {
        const std::string type = q.Text(0), sql = q.Text(2);
        if (type == "table") {
            if (!PlainTableText(sql)) return false;
            isTable = true;
            continue;
        }
        std::vector<std::string> columns;
        if (type != "trigger" || !sqlbridge::IsBooleanTrigger(q.Text(1), sql, &columns)) return false;
        yesNo.insert(yesNo.end(), columns.begin(), columns.end());
    }
    if (q.Code() != SQLITE_DONE || !isTable) return false;
    if (yesNo.empty()) return true;
    sqlbridge::Statement k(
        db_, "SELECT ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii WHERE il.\"unique\"");
    k.BindText(1, table);
    while (k.Row()) {
        const std::string column = k.Text(0);
        for (const std::string& c : yesNo)
            if (NamesEqual(c, column)) return false;
    }
    return k.Code() == SQLITE_DONE;
}

// Hands out count numbers in a row and returns the first. A single number inside a write
// transaction usually comes from memory and waits in pending_; otherwise the sequence and the
// highest row id are read and the sequence is moved on in the file.
int64_t Database::ReserveCounters(const std::string& table, int64_t count) {
    if (count < 1) throw DaoError("Invalid argument.");
    // Row after row of an import inside one transaction: while nothing but
    // this layer's counter work and the rows it reserved for changed the
    // file, the next number is the last one plus one, and it is written to
    // the sequence before any other statement runs (or by its row's insert).
    if (count == 1) {
        if (CounterStatements* c = FindCounter(table)) {
            // One number can wait at a time, so another table's is written before this one takes
            // its place.
            if (pending_ && pending_ != c) SettleCounter();
            // a number kept before and not used stays used, as the statements leave it
            if (c->epoch == countersEpoch_ && CountersKnown()) {
                pending_ = c;
                // With 10 as the last number 11 is returned, and nothing is written yet.
                return ++c->last;
            }
        }
    }
    SettleCounter();
    // run once per new record of an import: the statements stay prepared
    if (!HasSequence()) {
        // a row id table of another program: the next free number
        sqlite3_stmt* q = Cached("SELECT coalesce(max(rowid), 0) + 1 FROM " + QuoteName(table));
        if (sqlite3_step(q) != SQLITE_ROW) Throw();
        int64_t next = sqlite3_column_int64(q, 0);
        sqlite3_reset(q);
        return next;
    }
    // The four statements are prepared with the first use of a table and then kept with its
    // counter.
    auto it = counters_.find(table);
    if (it == counters_.end()) {
        CounterStatements c;
        // the table's sequence row is found by name once, then by its row id
        c.next = Prepare(
            "SELECT (SELECT coalesce(seq, 0) FROM sqlite_sequence WHERE rowid = ?2 AND name = ?1), coalesce((SELECT max(rowid) "
            "FROM " +
            QuoteName(table) + "), 0)");
        c.find = Prepare("SELECT rowid FROM sqlite_sequence WHERE name = ?1");
        c.bump = Prepare("UPDATE sqlite_sequence SET seq = ?3 WHERE rowid = ?2");
        c.insert = Prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?3)");
        for (const ColumnInfo& col : Columns(table)) {
            int autoinc = 0;
            if (col.counter && sqlite3_table_column_metadata(db_, nullptr, table.c_str(), col.name.c_str(), nullptr, nullptr,
                                                             nullptr, nullptr, &autoinc) == SQLITE_OK)
                c.autoincrement = autoinc != 0;
        }
        it = counters_.emplace(table, std::move(c)).first;
    }
    CounterStatements& c = it->second;
    // the other tables' numbers stay known when nothing else happened since
    const bool othersKnown = CountersKnown();
    // the name is bound in place: the map's key outlives each step
    const std::string& name = it->first;
    // ?1 the name, ?2 the sequence's row, ?3 the new sequence: each statement takes those it names
    const auto bind = [&](sqlite3_stmt* s, int64_t seq) {
        // SQLite reports the highest parameter number used: bump names ?2 and ?3, so it reports 3
        // and accepts a value for ?1 that it does not read.
        const int n = sqlite3_bind_parameter_count(s);
        if (sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC) != SQLITE_OK) Throw();
        if (n >= 2 && sqlite3_bind_int64(s, 2, c.sequenceRow) != SQLITE_OK) Throw();
        if (n >= 3 && sqlite3_bind_int64(s, 3, seq) != SQLITE_OK) Throw();
    };
    const auto step = [&](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) Throw();
    };
    sqlite3_stmt* q = c.next->st;
    // Runs at most twice: with the remembered sequence row, and once more if the look by name
    // finds another.
    for (int attempt = 0;; ++attempt) {
        bind(q, 0);
        int rc = sqlite3_step(q);
        // The row id and the name must both match, so a row now used by another table is not taken
        // for this one's. A NULL seq counts as 0, so NULL here means there is no such row.
        const bool known = rc == SQLITE_ROW && sqlite3_column_type(q, 0) != SQLITE_NULL;
        const int64_t seq = known ? sqlite3_column_int64(q, 0) : 0;
        const int64_t top = rc == SQLITE_ROW ? sqlite3_column_int64(q, 1) : 0;
        sqlite3_reset(q);
        if (rc != SQLITE_ROW) Throw();
        if (!known && attempt == 0) {
            // first use, or the row went (a rollback, a dropped table): look it up by name
            sqlite3_stmt* f = c.find->st;
            bind(f, 0);
            rc = sqlite3_step(f);
            c.sequenceRow = rc == SQLITE_ROW ? sqlite3_column_int64(f, 0) : 0;
            sqlite3_reset(f);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) Throw();
            if (c.sequenceRow != 0) continue;
        }
        // The higher of the two is taken, as rows may carry numbers above the sequence. With a
        // sequence of 12, a highest row of 15 and a count of 3, the numbers are 16 to 18: 16 is
        // returned and 18 is stored.
        const int64_t next = std::max(seq, top) + 1;
        // the sequence moves on at once, so that no other insert takes the numbers
        const int64_t last = next + count - 1;
        if (known) {
            bind(c.bump->st, last);
            step(c.bump->st);
        } else {
            bind(c.insert->st, last);
            step(c.insert->st);
            // The new row's id, so that the next call finds the sequence without a search by name.
            c.sequenceRow = sqlite3_last_insert_rowid(db_);
        }
        c.last = last;
        // If anything else had changed before this call, a new epoch makes the other tables'
        // numbers unusable; this table's, just read, is stamped with the current one. CountersSeen
        // comes last so that it takes in the write made here.
        if (!othersKnown) ++countersEpoch_;
        c.epoch = countersEpoch_;
        CountersSeen();
        return next;
    }
}

// Writes a compacted copy to a new file. SQLite refuses VACUUM inside a transaction, so none may
// be open.
void Database::CompactTo(const std::string& target) {
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) throw DaoError("Database already exists.");
    auto q = Prepare("VACUUM INTO ?");
    Variant p[] = {Variant(target)};
    Bind(q->st, p);
    if (sqlite3_step(q->st) != SQLITE_DONE) {
        std::string m = sqlite3_errmsg(db_);
        // Removes what was written of the copy, so that a second try is not stopped by the test
        // above. The message is read first.
        std::filesystem::remove(target, ec);
        throw DaoError(m);
    }
    // The copy is forced to disk before the call returns, and a failure to do so raises.
    SyncFile(target);
}

}  // namespace dao
