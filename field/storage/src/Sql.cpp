/*
 * Runs SQL on a SQLite connection: text is prepared, values are bound by position, the statement
 * is stepped, and columns are read back as plain C++ values. A failed bind is remembered in the
 * statement, so a later step returns that code instead of running with wrong parameters. Reals
 * added through SqlCommand are rounded to a number of decimals before they are stored. Savepoint
 * groups several statements so that they are kept or undone together.
 */
#include "Sql.h"

#include "Utf16Text.h"

#include <cmath>
#include <charconv>

double RoundDecimals(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    // Most values scaled by the exact power of ten lie well clear of a half:
    // the nearest integer over that power is then what printing and reading
    // back give, as both round correctly. Values within the scaling's error
    // of a half, or too large for it, print.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // 1e22 is the largest power of ten that a double holds exactly, so the table ends there and
    // more decimals go to the printing path.
    if (decimals >= 0 && decimals <= 22) {
        const double scale = kPow10[decimals];
        const double y = v * scale;
        if (std::abs(y) < 0x1p52) {
            const double fraction = y - std::floor(y);
            // 1.234 to 2 decimals scales to 123.4, clear of a half, and gives 123 / 100. 2.675
            // scales to about 267.5 and is printed instead; its stored value lies just below the
            // half, so it becomes 2.67.
            if (std::abs(fraction - 0.5) > std::abs(y) * 0x1p-50 + 0x1p-60) return std::nearbyint(y) / scale;
        }
    }
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Too many decimals for the buffer make to_chars fail, and the value is then returned
    // unrounded.
    if (r.ec != std::errc()) return v;
    double out = v;
    std::from_chars(buf, r.ptr, out);
    return out;
}

SqlCommand& SqlCommand::Real(double v, int decimals) {
    values.emplace_back(RoundDecimals(v, decimals));
    return *this;
}

namespace storage {

Stmt::Stmt(sqlite3* db, const SqlCommand& cmd) {
    if (Prepare(db, cmd.text)) Bind(cmd.values);
}

int BindValues(sqlite3_stmt* stmt, const std::vector<SqlValue>& values) {
    // A count that does not match is refused before anything is bound; SQLite would otherwise run
    // unbound parameters as NULL.
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(stmt)) return SQLITE_RANGE;
    int i = 1;
    for (const auto& v : values) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<int64_t>(v))
            rc = sqlite3_bind_int64(stmt, i, std::get<int64_t>(v));
        else if (std::holds_alternative<double>(v))
            rc = sqlite3_bind_double(stmt, i, std::get<double>(v));
        else if (std::holds_alternative<std::u16string>(v)) {
            const auto& t = std::get<std::u16string>(v);
            rc = sqlite3_bind_text16(stmt, i, t.data(), static_cast<int>(t.size() * 2), SQLITE_TRANSIENT);
        } else if (std::holds_alternative<std::vector<uint8_t>>(v)) {
            const auto& b = std::get<std::vector<uint8_t>>(v);
            // An empty vector's data() may be null, which SQLite would bind as NULL; a non-null
            // pointer with length 0 keeps it an empty blob. SQLITE_TRANSIENT makes SQLite copy the
            // bytes, so values need not outlive the call.
            rc = sqlite3_bind_blob(stmt, i, b.empty() ? "" : static_cast<const void*>(b.data()), static_cast<int>(b.size()),
                                   SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_null(stmt, i);
        if (rc != SQLITE_OK) return rc;
        ++i;
    }
    return SQLITE_OK;
}

bool Stmt::Bind(const std::vector<SqlValue>& values) {
    // Asks the base class's Ok, not the one that includes bindCode_, so a new Bind can follow a
    // failed one.
    if (!Statement::Ok()) return false;
    bindCode_ = BindValues(Get(), values);
    return bindCode_ == SQLITE_OK;
}

bool PrepareOrRewind(sqlite3* db, const std::string& text, sqlite3_stmt*& stmt) {
    if (!db) return false;
    // On a rewind text is not looked at, and the earlier bindings stay in place. sqlite3_reset
    // reports the error of the last run, so false can also mean that the previous step failed.
    if (stmt) return sqlite3_reset(stmt) == SQLITE_OK;
    Stmt st;
    if (!st.Prepare(db, text)) return false;
    stmt = st.Release();
    return true;
}

int CountRows(sqlite3* db, const std::string& text) {
    if (!db) return -1;
    Stmt st(db, text);
    return st.Row() ? ColInt(st.Get(), 0) : -1;
}

int Columns(sqlite3_stmt* s) { return s ? sqlite3_data_count(s) : 0; }

// Without a current row Columns is 0, so every index counts as NULL.
bool IsNull(sqlite3_stmt* s, int i) { return i < 0 || i >= Columns(s) || sqlite3_column_type(s, i) == SQLITE_NULL; }

// SQLite reads a NULL, and a column past the row's end, as 0 and as no
// text: one call a value, which keeps row reads cheap on long imports.
int ColInt(sqlite3_stmt* s, int i) { return sqlite3_column_int(s, i); }
int64_t ColInt64(sqlite3_stmt* s, int i) { return sqlite3_column_int64(s, i); }
double ColDouble(sqlite3_stmt* s, int i) { return sqlite3_column_double(s, i); }

std::u16string ColText(sqlite3_stmt* s, int i) {
    const auto* p = sqlite3_column_text(s, i);
    if (!p) return {};
    // The byte count is asked for after sqlite3_column_text, as that call may convert the value to
    // UTF-8 and change its size.
    const std::string_view text(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, i)));
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return ToUtf16(text);
    return std::u16string(text.begin(), text.end());
}

bool Exec(sqlite3* db, const std::string& text, const std::vector<SqlValue>& values, std::string* error) {
    Stmt st;
    if (!st.Prepare(db, text) || !st.Bind(values)) {
        if (error) *error = db ? sqlite3_errmsg(db) : "no database";
        return false;
    }
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

int64_t ExecInsert(sqlite3* db, const SqlCommand& cmd, int* failCode, bool* prepareFailed) {
    if (prepareFailed) *prepareFailed = false;
    Stmt st;
    if (!st.Prepare(db, cmd.text) || !st.Bind(cmd.values)) {
        if (failCode) *failCode = st.PrepareCode();
        if (prepareFailed) *prepareFailed = true;
        return 0;
    }
    // One step has to finish the insert: a statement that yields a row counts as failed.
    const int rc = st.Step();
    if (rc != SQLITE_DONE) {
        if (failCode) *failCode = rc;
        return 0;
    }
    // A statement that changed nothing has inserted nothing: the connection's
    // last row id would be an older row's.
    if (sqlite3_changes(db) == 0) {
        if (failCode) *failCode = SQLITE_DONE;
        return 0;
    }
    return sqlite3_last_insert_rowid(db);
}

Savepoint::Savepoint(sqlite3* db) : db_(db) {
    active_ = db_ && sqlite3_exec(db_, "SAVEPOINT storage_sp;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Savepoint::~Savepoint() { Rollback(); }

bool Savepoint::Commit() {
    if (!active_) return false;
    // Cleared before the SQL runs, so the destructor's Rollback does nothing after a Commit,
    // whether or not that succeeded.
    active_ = false;
    if (sqlite3_exec(db_, "RELEASE storage_sp;", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    sqlite3_exec(db_, "ROLLBACK TO storage_sp; RELEASE storage_sp;", nullptr, nullptr, nullptr);
    return false;
}

void Savepoint::Rollback() {
    if (!active_) return;
    active_ = false;
    // ROLLBACK TO undoes the changes but leaves the savepoint open, hence the RELEASE. Nested
    // scopes share one name and SQLite picks the newest match, so they must end in reverse order.
    sqlite3_exec(db_, "ROLLBACK TO storage_sp; RELEASE storage_sp;", nullptr, nullptr, nullptr);
}

}  // namespace storage
