// One prepared SQLite statement, the one place the tree compiles SQL: bind by
// index or name or a list of values in order, step, reset, column reads, the
// error text with its SQL, failures as codes or thrown as the caller's own
// exception, and finalisation when it goes out of scope. Move-only. Callers
// that keep statements for reuse take the handle with Release and give it
// back to a Statement (Adopt) or finalise it themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlbridge {

class Statement {
public:
    // SQLite's SQLITE_PREPARE_PERSISTENT: a statement kept for many runs.
    static constexpr unsigned kPersistent = 0x01;

    // What a caller throws for a failed prepare, bind or step of its
    // statements (not for a reset): called with the statement, whose Code,
    // Message and Error tell the failure, it throws the caller's own
    // exception. Without one the failures come back as codes.
    using Thrower = void (*)(const Statement& failed);
    // A value of Bind: NULL, a whole number, a real, a text, a UTF-16 text or
    // bytes (copied, as by the single binds).
    using Value = std::variant<std::nullptr_t, int64_t, double, std::string_view, std::u16string_view, std::span<const uint8_t>>;

    Statement() = default;
    // Prepares the first statement of sql (SQL text is UTF-8); see Ok and
    // Error for the outcome.
    Statement(sqlite3* db, std::string_view sql, unsigned flags = 0) { Prepare(db, sql, flags); }
    // The same with failures thrown, the prepare's first.
    Statement(sqlite3* db, std::string_view sql, Thrower thrower, unsigned flags = 0) : thrower_(thrower) {
        Prepare(db, sql, flags);
    }
    ~Statement() { Finalize(); }
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the connection is null, the SQL does not compile or holds
    // no statement (an empty text); Code and Error then tell why.
    bool Prepare(sqlite3* db, std::string_view sql, unsigned flags = 0);
    bool Prepare16(sqlite3* db, std::u16string_view sql);
    void Finalize();
    // Takes over a prepared handle (from a cache); finalises the one held.
    void Adopt(sqlite3_stmt* statement);
    // Gives up the handle without finalising it.
    sqlite3_stmt* Release();

    bool Ok() const { return stmt_ != nullptr; }
    explicit operator bool() const { return Ok(); }
    sqlite3_stmt* Get() const { return stmt_; }
    // Result code of the last prepare, bind, step or reset.
    int Code() const { return code_; }
    // SQLite's message at the last failure followed by " in: " and the SQL;
    // empty when nothing failed.
    std::string Error() const;
    // The message alone.
    const std::string& Message() const { return message_; }
    // The statement's SQL text (the text asked for when it did not compile).
    std::string Sql() const;

    // Parameters count from 1; a name includes its prefix (":id", "?1").
    int ParameterCount() const;
    int ParameterIndex(const char* name) const;
    // Each returns SQLite's code; a text or blob is copied.
    int BindNull(int i);
    int BindInt64(int i, int64_t value);
    int BindDouble(int i, double value);
    int BindText(int i, std::string_view value);
    int BindText16(int i, std::u16string_view value);
    // A null pointer with size 0 binds an empty blob, not NULL.
    int BindBlob(int i, const void* data, size_t size);
    int BindZeroBlob(int i, int size);
    // Binds the values to the parameters from `first` on, in order; the code
    // of the first bind that failed (the rest are not bound), else SQLITE_OK.
    int Bind(std::initializer_list<Value> values, int first = 1) { return Bind(std::span(values.begin(), values.size()), first); }
    int Bind(std::span<const Value> values, int first = 1);
    void ClearBindings();

    // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE unprepared).
    int Step();
    bool Row() { return Step() == SQLITE_ROW_; }
    bool Done() { return Step() == SQLITE_DONE_; }
    // Steps to the end; true when it ended in SQLITE_DONE.
    bool Run();
    // Rewinds for another run, bindings kept; the code of the last step is
    // what reset reports, so a rewind after a failed step returns it.
    int Reset();

    // Columns of the statement, and of the current row (0 without one).
    int ColumnCount() const;
    int DataCount() const;
    const char* ColumnName(int column) const;
    // The index of the column of that name (ASCII case-insensitive), or -1.
    int ColumnIndex(std::string_view name) const;
    // Reads of the current row: NULL and a column past the end read as 0,
    // an empty text or an empty blob.
    int Type(int column) const;
    bool IsNull(int column) const;
    int Int(int column) const;
    int64_t Int64(int column) const;
    double Double(int column) const;
    std::string Text(int column) const;
    // Valid until the next step, reset or read of the column in another form.
    std::string_view TextView(int column) const;
    std::u16string Text16(int column) const;
    std::vector<uint8_t> Blob(int column) const;
    const void* BlobData(int column) const;
    int Bytes(int column) const;

private:
    // SQLITE_ROW and SQLITE_DONE without the SQLite header.
    static constexpr int SQLITE_ROW_ = 100, SQLITE_DONE_ = 101;
    // Records rc; true for a failure.
    bool Record(int rc);
    // The same, a failure handed to the thrower when there is one.
    bool Failed(int rc);

    sqlite3_stmt* stmt_ = nullptr;
    Thrower thrower_ = nullptr;
    sqlite3* db_ = nullptr;
    int code_ = 0;
    std::string failedSql_, message_;
};

// Prepares sql for a caller that keeps bare handles (a cache or scope guard
// of its own) through Statement; *out is null on failure. SQLite's code,
// SQLITE_ERROR for a text that holds no statement.
int PrepareHandle(sqlite3* db, std::string_view sql, sqlite3_stmt** out, unsigned flags = 0);

}  // namespace sqlbridge
