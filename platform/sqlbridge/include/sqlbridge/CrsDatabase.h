// The SQLite wrapper through which the CRS row classes and the CRS catalogue
// reach the coordinate-reference-system database: one connection with its
// lock and error sink, and cursors that run bound statements over it.
// Texts are UTF-16 (char16_t) at this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// Receives the wrapper's error texts.
class IError {
public:
    virtual ~IError() = default;
    virtual void error(const std::u16string& text) = 0;
};

// Reports errors on standard error.
class StderrLog : public IError {
public:
    void error(const std::u16string& text) override;
};

// An SQL statement with its values bound to ?1, ?2 ... in order of appearance,
// and the same statement as plain text with the values written as literals
// (texts quoted and escaped), which is what the statement log shows.
class BoundSql {
public:
    using Value = std::variant<std::monostate, std::u16string, double, int64_t>;

    BoundSql& sql(std::u16string_view piece);           // statement text
    BoundSql& text(const std::u16string& value);        // 'value'
    BoundSql& textOrNull(const std::u16string& value);  // 'value', NULL when empty
    BoundSql& real(double value, bool quoted);          // 1.5 or '1.5'
    BoundSql& integer(int64_t value);                   // -56

    const std::u16string& statement() const { return sql_; }    // with ?N
    const std::u16string& literal() const { return literal_; }  // with values
    const std::vector<Value>& values() const { return values_; }

private:
    BoundSql& placeholder();
    std::u16string sql_, literal_;
    std::vector<Value> values_;
};

// The text with the five XML markup characters as predefined entities.
std::u16string XmlSafeStr(const std::u16string& text);

// Plain decimal notation with '.', the shortest text that reads back the same.
std::u16string FormatReal(double value);

class Database {
public:
    // The lock of one connection; its owner keeps it alive as long as the Database.
    class Mutex {
    public:
        void lock() { m_.lock(); }
        void unlock() { m_.unlock(); }

    private:
        std::recursive_mutex m_;
    };

    // Opens an existing file, read-write when allowed, else read-only; never
    // creates one. A file that cannot be opened gives a closed connection on
    // which every statement fails; the reason goes to the sink.
    Database(Mutex& mutex, const std::u16string& path, IError* log);
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Connected() const { return db_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }

    // The text with each quote doubled, so that between single quotes it is
    // an SQL literal of the same text.
    std::u16string safestr(const std::u16string& text) const;
    // The text with the five XML markup characters as predefined entities.
    std::u16string xmlsafestr(const std::u16string& text) const;

    // Called with the literal form of every statement run, for logs and tests.
    void SetStatementLog(std::function<void(const std::u16string&)> log) { statementLog_ = std::move(log); }

    Mutex& GetMutex() { return mutex_; }
    sqlite3* Handle() { return db_; }
    void ReportError(const std::u16string& text);
    void LogStatement(const std::u16string& text) {
        if (statementLog_) statementLog_(text);
    }

    // The reads of its lifetime in one transaction when the connection is in
    // none: the file is locked and checked once for all of them instead of
    // once a statement, and they see one state of it. Holds the connection's
    // lock meanwhile. Only for reads: it ends with COMMIT, ROLLBACK if that fails.
    class ReadScope {
    public:
        explicit ReadScope(Database& db);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        Database& db_;
        std::lock_guard<Mutex> lock_;
        bool began_ = false;
    };

    // Statements are prepared once per connection: a cursor takes an idle one
    // of the same text (reset, bindings cleared) and gives it back when done.
    sqlite3_stmt* TakeStatement(const std::u16string& sql);
    void ReturnStatement(const std::u16string& sql, sqlite3_stmt* statement);

private:
    std::unordered_multimap<std::u16string, sqlite3_stmt*> idle_;
    Mutex& mutex_;
    IError* log_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    std::function<void(const std::u16string&)> statementLog_;
};

// One cursor over a Database, made on the stack for one operation.
class Query {
public:
    explicit Query(Database& db);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Database& GetDatabase() { return db_; }

    // Runs one INSERT, UPDATE or DELETE; true when it ran to completion.
    bool execute(const std::u16string& sql);
    bool execute(const BoundSql& sql);
    // Row id of the last row inserted through the connection.
    int64_t insert_id();

    // Prepares one SELECT for stepping; null when it cannot run.
    sqlite3_stmt* get_result(const std::u16string& sql);
    sqlite3_stmt* get_result(const BoundSql& sql);
    // True when a next row is current; the flag argument is not used.
    bool fetch_row(short* nullFlag = nullptr);
    // Column values of the current row; NULL reads as empty or 0. A text
    // stays valid until the next call on the cursor.
    const char16_t* getstr(int column);
    const char16_t* getstr(const std::u16string& name);
    int32_t getval(int column);
    int32_t getval(const std::u16string& name);
    double getnum(int column);
    double getnum(const std::u16string& name);
    void free_result();

private:
    sqlite3_stmt* prepare(const std::u16string& sql, const std::vector<BoundSql::Value>* values, const std::u16string& literal);
    int columnIndex(const std::u16string& name);

    Database& db_;
    sqlite3_stmt* result_ = nullptr;
    bool haveRow_ = false;
    std::u16string resultSql_;
    std::u16string text_;
};
