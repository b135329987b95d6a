/*
 * Owns one SQLite statement handle from compiling through binding, stepping and column reads to
 * finalisation. Results of binds and steps go through Failed, which has Record store the code and
 * message and then calls the thrower if one is set. Without a handle, binds report SQLITE_MISUSE
 * and column reads give zero, null or empty values. Between runs the order is Reset, then new
 * binds, then Step.
 */
#include "sqlbridge/Statement.h"

#include "utils/ValueConversion.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace sqlbridge {

// The header repeats these values to avoid including SQLite's; the build stops if they differ.
static_assert(SQLITE_ROW == 100 && SQLITE_DONE == 101);
static_assert(Statement::kPersistent == SQLITE_PREPARE_PERSISTENT);

// The source is left without a handle, so its destructor finalises nothing.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      thrower_(std::exchange(other.thrower_, nullptr)),
      db_(std::exchange(other.db_, nullptr)),
      code_(std::exchange(other.code_, SQLITE_OK)),
      failedSql_(std::move(other.failedSql_)),
      message_(std::move(other.message_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle held so far would leak if it were overwritten. The self-check above keeps an
        // object from finalising the handle it is about to keep.
        Finalize();
        stmt_ = std::exchange(other.stmt_, nullptr);
        thrower_ = std::exchange(other.thrower_, nullptr);
        db_ = std::exchange(other.db_, nullptr);
        code_ = std::exchange(other.code_, SQLITE_OK);
        failedSql_ = std::move(other.failedSql_);
        message_ = std::move(other.message_);
    }
    return *this;
}

// A success changes only the code: the message of an earlier failure stays until the next Prepare
// or Adopt.
bool Statement::Record(int rc) {
    code_ = rc;
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return false;
    // The connection's text is the more precise one. When the connection has no error, as for a
    // bind without a handle, the general text for rc is used instead.
    message_ = db_ && sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return true;
}

bool Statement::Failed(int rc) {
    if (!Record(rc)) return false;
    // Runs after Record, because the thrower reads the code and message from this object.
    if (thrower_) thrower_(*this);
    return true;
}

// Drops the old statement first, so a failed Prepare leaves none. The thrower stays in place for
// the new one.
bool Statement::Prepare(sqlite3* db, std::string_view sql, unsigned flags) {
    Finalize();
    db_ = db;
    failedSql_.clear();
    message_.clear();
    if (!db) {
        failedSql_.assign(sql);
        code_ = SQLITE_MISUSE;
        message_ = "no database";
        if (thrower_) thrower_(*this);
        return false;
    }
    // The length excludes any terminator, so a text that is not one is safe.
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt_, nullptr);
    if (rc != SQLITE_OK || !stmt_) {
        // With no handle to ask, Sql and Error need this copy of the text.
        failedSql_.assign(sql);
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        // SQLite reports success without a handle for a text that is empty or only a comment; that
        // is turned into an error here.
        if (rc == SQLITE_OK) {
            code_ = SQLITE_ERROR;
            message_ = "no statement";
            if (thrower_) thrower_(*this);
        } else {
            Failed(rc);
        }
        return false;
    }
    code_ = SQLITE_OK;
    return true;
}

// SQLite compiles UTF-8: prepare16 would convert the text the same way.
bool Statement::Prepare16(sqlite3* db, std::u16string_view sql) { return Prepare(db, Util::Utf16ToUtf8(sql)); }

void Statement::Finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// Bindings and position of the handle stay as they come. The connection is read from the handle so
// that later failures can fetch its message.
void Statement::Adopt(sqlite3_stmt* statement) {
    Finalize();
    stmt_ = statement;
    db_ = statement ? sqlite3_db_handle(statement) : nullptr;
    code_ = SQLITE_OK;
    failedSql_.clear();
    message_.clear();
}

// The code stays readable afterwards, which PrepareHandle relies on.
sqlite3_stmt* Statement::Release() { return std::exchange(stmt_, nullptr); }

std::string Statement::Error() const {
    if (message_.empty()) return {};
    return message_ + " in: " + Sql();
}

std::string Statement::Sql() const {
    if (stmt_) {
        const char* text = sqlite3_sql(stmt_);
        return text ? text : "";
    }
    return failedSql_;
}

int Statement::ParameterCount() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }
int Statement::ParameterIndex(const char* name) const { return stmt_ ? sqlite3_bind_parameter_index(stmt_, name) : 0; }

// Failed has stored the result by the time code_ is returned. SQLite refuses a bind on a statement
// that has been stepped and not reset, with SQLITE_MISUSE.
int Statement::BindNull(int i) {
    Failed(stmt_ ? sqlite3_bind_null(stmt_, i) : SQLITE_MISUSE);
    return code_;
}
int Statement::BindInt64(int i, int64_t value) {
    Failed(stmt_ ? sqlite3_bind_int64(stmt_, i, value) : SQLITE_MISUSE);
    return code_;
}
int Statement::BindDouble(int i, double value) {
    Failed(stmt_ ? sqlite3_bind_double(stmt_, i, value) : SQLITE_MISUSE);
    return code_;
}
int Statement::BindText(int i, std::string_view value) {
    // data() of an empty view may be null, which SQLite would bind as NULL
    Failed(stmt_ ? sqlite3_bind_text64(stmt_, i, value.empty() ? "" : value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                 : SQLITE_MISUSE);
    return code_;
}
// SQLite takes the length in bytes, so two code units are passed as 4. An empty view binds an
// empty text, not NULL.
int Statement::BindText16(int i, std::u16string_view value) {
    Failed(stmt_ ? sqlite3_bind_text64(
                       stmt_, i, value.empty() ? reinterpret_cast<const char*>(u"") : reinterpret_cast<const char*>(value.data()),
                       value.size() * sizeof(char16_t), SQLITE_TRANSIENT, SQLITE_UTF16)
                 : SQLITE_MISUSE);
    return code_;
}
int Statement::BindBlob(int i, const void* data, size_t size) {
    Failed(stmt_ ? sqlite3_bind_blob64(stmt_, i, size ? data : "", size, SQLITE_TRANSIENT) : SQLITE_MISUSE);
    return code_;
}
int Statement::BindZeroBlob(int i, int size) {
    Failed(stmt_ ? sqlite3_bind_zeroblob(stmt_, i, size) : SQLITE_MISUSE);
    return code_;
}
// With first = 3, two values go to parameters 3 and 4. Values before a failed one stay bound.
int Statement::Bind(std::span<const Value> values, int first) {
    int i = first;
    for (const Value& v : values) {
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<int64_t>(&v))
            rc = BindInt64(i, *n);
        else if (const auto* d = std::get_if<double>(&v))
            rc = BindDouble(i, *d);
        else if (const auto* t = std::get_if<std::string_view>(&v))
            rc = BindText(i, *t);
        else if (const auto* w = std::get_if<std::u16string_view>(&v))
            rc = BindText16(i, *w);
        else if (const auto* b = std::get_if<std::span<const uint8_t>>(&v))
            rc = BindBlob(i, b->data(), b->size());
        else
            rc = BindNull(i);
        if (rc != SQLITE_OK) return rc;
        ++i;
    }
    return SQLITE_OK;
}

void Statement::ClearBindings() {
    if (stmt_) sqlite3_clear_bindings(stmt_);
}

int Statement::Step() {
    // After a failed Prepare this repeats its code, and the thrower is not called a second time.
    if (!stmt_) return code_ == SQLITE_OK ? SQLITE_MISUSE : code_;
    Failed(sqlite3_step(stmt_));
    return code_;
}

// Rows are stepped over and dropped. The statement is not reset, so call Reset before binding new
// values.
bool Statement::Run() {
    int rc;
    while ((rc = Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

int Statement::Reset() {
    if (!stmt_) return SQLITE_MISUSE;
    const int rc = sqlite3_reset(stmt_);
    // A rewind reports the last step's failure again: recorded, never thrown.
    if (rc != SQLITE_OK)
        Record(rc);
    else
        code_ = SQLITE_OK;
    return rc;
}

int Statement::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }
int Statement::DataCount() const { return stmt_ ? sqlite3_data_count(stmt_) : 0; }
const char* Statement::ColumnName(int column) const { return stmt_ ? sqlite3_column_name(stmt_, column) : nullptr; }

int Statement::ColumnIndex(std::string_view name) const {
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        const char* c = sqlite3_column_name(stmt_, i);
        // The lengths must agree first: the comparison covers only the length of name, so "id"
        // would otherwise match a column "idx".
        if (c && std::strlen(c) == name.size() && sqlite3_strnicmp(c, name.data(), static_cast<int>(name.size())) == 0) return i;
    }
    return -1;
}

// sqlite3_column_* read a column past the row's end as NULL (SQLITE_RANGE
// is not reported through them), and NULL as 0 or no text.
int Statement::Type(int column) const { return stmt_ ? sqlite3_column_type(stmt_, column) : SQLITE_NULL; }
// DataCount is 0 before the first row and after the last, so each column then counts as NULL.
bool Statement::IsNull(int column) const {
    return column < 0 || column >= DataCount() || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
int Statement::Int(int column) const { return stmt_ ? sqlite3_column_int(stmt_, column) : 0; }
int64_t Statement::Int64(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }
double Statement::Double(int column) const { return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0; }

// The text is asked for before its size, because that call may convert the value and the size must
// be that of the converted form. Zero bytes inside the text are kept.
std::string_view Statement::TextView(int column) const {
    if (!stmt_) return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return {};
    return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}
std::string Statement::Text(int column) const { return std::string(TextView(column)); }

std::u16string Statement::Text16(int column) const {
    if (!stmt_) return {};
    const void* p = sqlite3_column_text16(stmt_, column);
    if (!p) return {};
    // SQLite counts bytes, so 6 bytes make a text of 3 units.
    std::u16string out(static_cast<size_t>(sqlite3_column_bytes16(stmt_, column)) / sizeof(char16_t), u'\0');
    std::memcpy(out.data(), p, out.size() * sizeof(char16_t));
    return out;
}

const void* Statement::BlobData(int column) const { return stmt_ ? sqlite3_column_blob(stmt_, column) : nullptr; }
int Statement::Bytes(int column) const { return stmt_ ? sqlite3_column_bytes(stmt_, column) : 0; }

// An empty blob has a null pointer in SQLite, so it reads the same as NULL; IsNull tells them
// apart.
std::vector<uint8_t> Statement::Blob(int column) const {
    const auto* p = static_cast<const uint8_t*>(BlobData(column));
    if (!p) return {};
    return {p, p + Bytes(column)};
}

// No thrower is set, so failures come back only as the code. A handle passed out belongs to the
// caller.
int PrepareHandle(sqlite3* db, std::string_view sql, sqlite3_stmt** out, unsigned flags) {
    Statement st;
    st.Prepare(db, sql, flags);
    *out = st.Release();
    return st.Code();
}

}  // namespace sqlbridge
