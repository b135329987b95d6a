// One open project or parameter database in the DAO object model, stored as
// an SQLite file: Jet SQL statements (translated, outside values always
// bound as parameters), recordsets, nested transactions, and the DAO
// definitions (tables, fields, per-table indexes, relations with their
// cascades, stored queries, linked tables) kept in catalogue tables of the
// file. Currency columns hold seconds with four decimals.
#pragma once

#include "jet/JetSql.h"
#include "jet/Variant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dao {

class Recordset;

// An engine error: the message is the engine's text; Code() the engine's
// extended result code where it gave one (SQLITE_CONSTRAINT_UNIQUE, ...), 0
// otherwise, for a caller that tells its user what happened in words.
class DaoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    DaoError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_ = 0;
};

// DAO attribute values.
enum : int {
    dbAutoIncrField = 16,
    dbRelationUnique = 1,
    dbRelationDontEnforce = 2,
    dbRelationUpdateCascade = 256,
    dbRelationDeleteCascade = 4096,
    dbAttachedTable = 1073741824,
};

struct FieldDef {
    std::string name;
    int type = dbText;
    int size = 0;
    int attributes = 0;
    std::string defaultValue;  // a Jet expression, empty for none
    int ordinalPosition = 0;
    bool required = false;
    bool allowZeroLength = false;
    std::string validationRule;
    std::string validationText;
};

struct IndexDef {
    std::string name;
    std::vector<jetsql::IndexField> fields;
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
    bool foreign = false;  // made by a relation, read only
};

struct RelationField {
    std::string name;         // in the primary table
    std::string foreignName;  // in the referencing table
};

struct RelationDef {
    std::string name;
    std::string table;         // primary (referenced) table
    std::string foreignTable;  // referencing table
    int attributes = 0;
    std::vector<RelationField> fields;
};

struct TableDef {
    std::string name;
    int attributes = 0;
    std::string connect;          // ";DATABASE=path" for a linked table
    std::string sourceTableName;  // name in the linked file
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    const FieldDef* Field(std::string_view name) const;
    const IndexDef* Index(std::string_view name) const;
};

struct QueryDef {
    std::string name;
    std::string sql;
};

// Case-insensitive text keys, as Jet compares names.
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
bool NamesEqual(std::string_view a, std::string_view b);

using Params = std::span<const Variant>;

class Database {
public:
    struct OpenOptions {
        bool readOnly = false;
        bool exclusive = false;
        std::string connect;  // ";PWD=..." is accepted and not checked: the file carries no protection
    };

    // Opens an existing file; a missing file, or one that is not a database,
    // raises DaoError and leaves the file as it is.
    static std::unique_ptr<Database> Open(const std::string& path, const OpenOptions& options);
    static std::unique_ptr<Database> Open(const std::string& path) { return Open(path, OpenOptions{}); }
    // Creates a new empty file; an existing file raises DaoError.
    static std::unique_ptr<Database> Create(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& Name() const { return path_; }

    // Runs a Jet statement; '?' marks are filled from params in order.
    void Execute(std::string_view jetSql, Params params = {});
    int64_t RecordsAffected() const { return recordsAffected_; }
    // Table-type for a bare table name, dynaset otherwise.
    std::unique_ptr<Recordset> OpenRecordset(std::string_view jetSql, Params params = {});

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int TransactionDepth() const { return depth_; }
    // Whether the last failure came from the file or the disk (an I/O
    // error, a full disk, a damaged or vanished file, no memory) rather than
    // from the statement's data, or SQLite has ended the open transaction
    // by itself: the work of the transaction is then lost as a whole and a
    // caller must not go on as after one refused row. Ask before Rollback.
    bool StorageFailed() const;

    // Definitions, in the order of their names.
    std::vector<TableDef> TableDefs();
    std::optional<TableDef> GetTableDef(std::string_view name);
    // The kept definition of a table, read and kept on first use, without a
    // copy; null when there is no such table. It holds until the next
    // catalogue change. checked: the kept definitions were just checked
    // against the file (by Columns), so the check is not run again.
    // indexes: false when only the name, attributes and fields are read (a
    // recordset opened to add rows): the indexes and relations are then
    // left unread until a caller asks for them.
    const TableDef* TableDefinition(std::string_view name, bool checked = false, bool indexes = true);
    // Definitions already read are read again from the catalogue on next use,
    // and statements kept for reuse are prepared anew.
    void ForgetDefinitions() {
        ForgetTableDefs();
        ForgetStatements();
    }
    void AppendTableDef(const TableDef& def);  // a table, or a linked one when connect is set
    void DeleteTableDef(std::string_view name);
    void AppendField(std::string_view table, FieldDef field);
    void DeleteField(std::string_view table, std::string_view field);
    void RenameField(std::string_view table, std::string_view oldName, std::string_view newName);
    // Every property but the type and size, from def (found by def.name).
    void SetFieldProperties(std::string_view table, const FieldDef& def);
    void AppendIndex(std::string_view table, const IndexDef& index);
    void DeleteIndex(std::string_view table, std::string_view index);
    std::vector<RelationDef> Relations();
    void AppendRelation(const RelationDef& relation);
    void DeleteRelation(std::string_view name);
    std::vector<QueryDef> QueryDefs();
    void CreateQueryDef(std::string_view name, std::string_view jetSql);
    void DeleteQueryDef(std::string_view name);

    // Writes a compacted copy to target (which must not exist) and syncs it.
    void CompactTo(const std::string& target);

    // The row id of the last row inserted on the connection.
    int64_t LastInsertId() const;
    // True when the file was opened, or could only be opened, read-only.
    bool IsReadOnly() const;

    // The connection, for SQL of its own; its commit and rollback hooks are the layer's (they keep counters honest).
    sqlite3* Handle() const { return db_; }

    // Internals shared with Recordset.
    struct StatementPool;
    // A prepared statement; when the last holder lets it go it is reset and
    // kept for the next Prepare of the same text on the connection (or
    // finalised once the connection has closed or forgotten its statements).
    struct Statement {
        sqlite3_stmt* st = nullptr;
        std::weak_ptr<StatementPool> pool;
        std::string sql;
        Statement() = default;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();
    };
    // An idle statement of this text when the connection has one (reset,
    // no values bound), else a newly prepared one.
    std::shared_ptr<Statement> Prepare(const std::string& sqliteSql);
    // The same without settling a counter kept for the next row: for reads
    // of the catalogue, which need no settling.
    std::shared_ptr<Statement> PrepareRead(const std::string& sqliteSql);
    void Bind(sqlite3_stmt* st, Params params, int first = 1);
    // Runs a prepared statement once: rewound with its values cleared, the
    // values bound from ?1 (one for each parameter, as Bind binds them),
    // stepped and rewound again. The first column of the row it gave, when
    // it gave one and that is not NULL. A failure rewinds it and throws
    // DaoError with SQLite's message, after context and ": " when given.
    std::optional<int64_t> Run(Statement& statement, Params values, std::string_view context = {});
    std::optional<int64_t> Run(Statement& statement, std::initializer_list<Variant> values, std::string_view context = {}) {
        return Run(statement, Params(values.begin(), values.size()), context);
    }
    void BindValue(sqlite3_stmt* st, int index, const Variant& value);
    // The same for a value that stays in place until the statement has run
    // and is bound anew before it runs again: text and bytes are not copied.
    void BindStableValue(sqlite3_stmt* st, int index, const Variant& value);
    [[noreturn]] void Throw(std::string_view context = {});
    // The page cache of the connection in KiB; a sort of the engine keeps
    // this much in memory before it spills to temporary files.
    int64_t CacheSizeKiB();
    void SetCacheSizeKiB(int64_t kib);
    // Where the connection keeps temporary data (PRAGMA temp_store: 0 as
    // built, 1 files, 2 memory). A change would drop the connection's
    // temporary tables and views (the views of linked tables among them), so
    // it is refused while there are any, and inside a transaction: false
    // then, nothing changed.
    int64_t TempStore();
    bool SetTempStore(int64_t mode);
    int64_t ReserveCounter(const std::string& table) { return ReserveCounters(table, 1); }
    // Count numbers in a row at once, the first returned: the numbers that
    // many ReserveCounter calls would have given.
    int64_t ReserveCounters(const std::string& table, int64_t count);
    // A number ReserveCounter handed out inside a write transaction whose
    // only change since was nothing may be kept by the layer alone until the
    // row comes: this writes it to the sequence, as every other statement of
    // the layer does before it runs.
    void SettleCounter();
    // Before and after a recordset inserts a row under a reserved number:
    // the insert itself moves the sequence to the number, so a number kept
    // for it needs no write of its own.
    bool BeginReservedInsert(const std::string& table, int64_t id);
    void EndReservedInsert(const std::string& table, int64_t id, bool kept, bool ok);
    // Whether a one-row insert or update of the table written OR FAIL ends
    // as it would under the engine's default rule (ABORT), inside this
    // write transaction: a statement that fails has then changed nothing,
    // so the engine needs no statement journal for it. It holds while the
    // table carries no conflict clause, check or foreign key of its own and
    // no trigger but the Yes/No ones, whose update no unique index over
    // their columns can refuse. Asked again after the schema changes here
    // (SchemaGeneration) and when the transaction ends (TransactionsEnded);
    // while it lasts no other connection can change the schema.
    bool OneRowFailIsAbort(const std::string& table);
    uint64_t SchemaGeneration() const { return schemaGeneration_; }
    uint64_t TransactionsEnded() const { return transactionsEnded_; }
    struct ColumnInfo {
        std::string name;
        int type = dbDouble;
        int size = 0;
        bool counter = false;  // the table's row id
    };
    const std::vector<ColumnInfo>& Columns(const std::string& table);

private:
    Database(sqlite3* db, std::string path);
    void Init(bool readOnly);
    void Exec(const std::string& sqliteSql);
    void RunCached(const std::string& sqliteSql);
    void RunDefinition(const jetsql::Statement& st, Params params);
    void SelectInto(const jetsql::Statement& st, Params params);
    void CreateTable(const std::string& name, const std::vector<FieldDef>& fields);
    void Rebuild(const std::string& table, const std::vector<FieldDef>& fields, const std::vector<std::string>& sourceColumns);
    void WriteFieldCatalogue(const std::string& table, const FieldDef& f);
    void CreateSqliteIndex(const std::string& table, const IndexDef& ix);
    void CreateRelationTriggers(const RelationDef& r);
    void DropRelationTriggers(const std::string& name);
    void CreateBooleanTriggers(const std::string& table);
    std::vector<FieldDef> ReadFields(const std::string& table);
    // relations: the catalogue's, when the caller has them at hand
    std::vector<IndexDef> ReadIndexes(const std::string& table, const std::vector<RelationDef>* relations = nullptr);
    std::optional<TableDef> ReadTableDef(std::string_view name, bool indexes);
    void CheckKeptDefinitions();
    std::string TableName(std::string_view name);  // the stored spelling; raises when absent
    bool IsLinked(std::string_view name);
    void AttachLinks();
    bool HasSequence();
    void CreateJoinInsert(const std::string& name, const std::string& jetSql);
    const jetsql::Statement& Translated(std::string_view jetSql);
    sqlite3_stmt* Cached(const std::string& sql);
    void Forget(const std::string& table) {
        columns_.erase(table);
        ForgetTableDefs();  // a table's relations show in the indexes of others
        ForgetStatements();
    }
    void ForgetStatements();
    void ForgetCounters();
    // Whether nothing but the layer's own counter work has changed the file
    // since the counters were last known: the connection's change count as
    // then, inside the write transaction they were known in (no other
    // connection can write meanwhile).
    bool CountersKnown() const;
    void CountersSeen();
    int64_t PragmaValue(const char* sql);
    std::string ColumnDefinition(const FieldDef& f);

    sqlite3* db_ = nullptr;
    std::string path_;
    int depth_ = 0;
    bool ownsTransaction_ = false;  // the outermost level began SQLite's transaction
    int64_t recordsAffected_ = 0;
    int attachCount_ = 0;
    bool hasSequence_ = false;
    std::unordered_map<std::string, std::vector<ColumnInfo>, NoCaseHash, NoCaseEqual> columns_;
    std::unordered_map<std::string, std::shared_ptr<Statement>> cache_;
    // Table definitions by the name asked for (none: no such table), and the
    // columns above, read while the schema cookie and the file's data version
    // were these; this connection's own writes to the catalogue forget them.
    struct KeptTableDef {
        std::optional<TableDef> def;
        bool indexesRead = false;  // def->indexes read (see TableDefinition)
    };
    std::unordered_map<std::string, KeptTableDef, NoCaseHash, NoCaseEqual> tableDefs_;
    // the relations those definitions were read with, read once for all of them
    std::optional<std::vector<RelationDef>> defsRelations_;
    // OneRowFailIsAbort's reading of the schema, for every table at once,
    // by the ASCII name of its table folded to lower case; read again
    // after a definition here or the end of a transaction; null when a
    // name has a letter beyond ASCII (each table is then asked alone).
    struct FailRow {
        std::string type;   // "temp" for anything of the temp schema
        int64_t rowid = 0;  // in main.sqlite_master, for its name and text
    };
    struct FailTable {
        std::vector<FailRow> rows;   // the schema's rows over the table
        std::optional<bool> answer;  // worked out when first asked
    };
    struct FailTables {
        uint64_t schemaGeneration = 0, transactionsEnded = 0;
        std::unique_ptr<std::unordered_map<std::string, FailTable>> tables;
    };
    std::optional<FailTables> failTables_;
    std::unique_ptr<std::unordered_map<std::string, FailTable>> ReadFailTables();
    bool OneRowFailAlone(const std::string& table);
    bool OneRowFailOf(const std::string& table, const std::vector<FailRow>& rows);
    // the stored names of the tables and links, read once for all of them
    // (empty when a name has a letter beyond ASCII: those compare as Jet's
    // NOCASE does, which a set of spellings does not)
    std::optional<std::unordered_set<std::string>> defsNames_;
    void ForgetTableDefs() {
        tableDefs_.clear();
        defsRelations_.reset();
        defsNames_.reset();
    }
    int64_t defsSchema_ = -1, defsData_ = -1;
    std::unordered_map<std::string, jetsql::Statement> translated_;
    // the statements ReserveCounter runs for each table, prepared once
    struct CounterStatements {
        std::shared_ptr<Statement> next;    // the sequence and the highest row id
        std::shared_ptr<Statement> find;    // the sequence's row, by the table's name
        std::shared_ptr<Statement> bump;    // the sequence moved on to the last number handed out
        std::shared_ptr<Statement> insert;  // ... or started there
        int64_t sequenceRow = 0;            // the table's row in sqlite_sequence, 0 until found
        bool autoincrement = false;         // the table's own inserts move the sequence
        int64_t last = 0;                   // the last number handed out
        uint64_t epoch = 0;                 // last is known while this is countersEpoch_
    };
    std::unordered_map<std::string, CounterStatements> counters_;
    // The entry of the table last looked up, by its key (nodes stay put
    // until the map is cleared): an import asks for one table row after row.
    const std::string* lastCounterName_ = nullptr;
    CounterStatements* lastCounter_ = nullptr;
    CounterStatements* FindCounter(const std::string& table) {
        if (lastCounter_ && *lastCounterName_ == table) return lastCounter_;
        auto it = counters_.find(table);
        if (it == counters_.end()) return nullptr;
        lastCounterName_ = &it->first;
        return lastCounter_ = &it->second;
    }
    void ClearCounters() {
        counters_.clear();
        lastCounter_ = nullptr;
        lastCounterName_ = nullptr;
    }
    // The change count after the last counter work, the write transaction
    // it was done in (by the count of transactions ended before it, none:
    // outside one), and the epoch that anything else the layer sees happen moves on.
    static constexpr uint64_t kNoTransaction = UINT64_MAX;
    int64_t countersChanges_ = -1;
    uint64_t transactionsEnded_ = 0;  // moved on by SQLite's commit and rollback hooks
    uint64_t countersTransaction_ = kNoTransaction;
    uint64_t countersEpoch_ = 1;
    uint64_t schemaGeneration_ = 0;  // moved on by every definition this connection runs
    // A number handed out and not yet in the sequence (null for none).
    CounterStatements* pending_ = nullptr;
    std::shared_ptr<StatementPool> pool_;
};

// A page cache of at least this many KiB for the life of the guard, for
// work that reads and writes far more pages than the connection's own
// cache holds; the connection's size comes back after (a larger one is
// left alone).
class ScopedCacheSize {
public:
    ScopedCacheSize(Database& db, int64_t kib) : db_(db), before_(db.CacheSizeKiB()), raised_(before_ < kib) {
        if (raised_) db_.SetCacheSizeKiB(kib);
    }
    ~ScopedCacheSize() {
        try {
            if (raised_) db_.SetCacheSizeKiB(before_);
        } catch (const std::exception&) {
        }
    }
    ScopedCacheSize(const ScopedCacheSize&) = delete;
    ScopedCacheSize& operator=(const ScopedCacheSize&) = delete;

private:
    Database& db_;
    int64_t before_;
    bool raised_;
};

// Temporary data in memory for the life of the guard, taken before a
// transaction begins: the undo records of each statement inside it (the
// pages a statement changes, which SQLite otherwise writes again and again
// to a temporary file once they pass 64 KiB) stay in memory and are dropped
// when the statement ends. The connection's setting comes back after; with
// a transaction already open, or when the setting cannot be read or
// changed, or while the connection holds temporary tables or views (the
// switch would drop them), nothing changes (the work goes on as without the
// guard).
class ScopedMemoryTempStore {
public:
    explicit ScopedMemoryTempStore(Database& db) : db_(db) {
        try {
            before_ = db_.TempStore();
            changed_ = before_ != 2 && db_.SetTempStore(2);
        } catch (const std::exception&) {
            changed_ = false;
        }
    }
    ~ScopedMemoryTempStore() {
        try {
            if (changed_) db_.SetTempStore(before_);
        } catch (const std::exception&) {
        }
    }
    ScopedMemoryTempStore(const ScopedMemoryTempStore&) = delete;
    ScopedMemoryTempStore& operator=(const ScopedMemoryTempStore&) = delete;

private:
    Database& db_;
    int64_t before_ = 0;
    bool changed_ = false;
};

// A column definition of Jet DDL as a DAO field.
FieldDef FieldFromColumn(const jetsql::ColumnDef& c);

}  // namespace dao
