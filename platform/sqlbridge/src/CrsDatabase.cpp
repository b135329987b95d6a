/*
 * Runs SQL over one shared SQLite connection with UTF-16 text. BoundSql builds two forms side by
 * side: a statement with numbered placeholders and its values, and a literal text with the values
 * written in, which goes to the statement log. Query takes an idle compiled statement from
 * Database by its SQL text, or compiles one, then binds, steps and hands it back for reuse. Rows
 * are read by get_result, then fetch_row before any column read. Query's methods hold the database
 * mutex while calling others that lock it again, so Mutex must be recursive.
 */
#include "sqlbridge/CrsDatabase.h"

#include "sqlbridge/Statement.h"

#include "utils/XmlEscape.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>

namespace {

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD, so the output stays
        // valid UTF-8.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(const char* s) {
    std::u16string out;
    for (; s && *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s) < 0x80 ? *s : u'?');
    return out;
}

}  // namespace

void StderrLog::error(const std::u16string& text) { std::fprintf(stderr, "sqlbridge: %s\n", ToUtf8(text).c_str()); }

std::u16string FormatReal(double value) {
    // Fixed notation has no exponent, so 1e21 is written with all its 22 digits. The largest
    // doubles need 309 digits and the smallest over 300 zeros after the point, which 400
    // characters hold.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, value);
    return std::u16string(buf, r.ptr);
}

BoundSql& BoundSql::sql(std::u16string_view piece) {
    sql_ += piece;
    literal_ += piece;
    return *this;
}

// The number is the count of values so far, so the value must be appended before this call: the
// first one gets ?1, which matches the binding from 1 in Query::prepare.
BoundSql& BoundSql::placeholder() {
    sql_ += u'?';
    for (char c : std::to_string(values_.size())) sql_ += static_cast<char16_t>(c);
    return *this;
}

// Only the literal form needs quotes doubled, as in 'it''s'; the bound value keeps the text as it
// is.
BoundSql& BoundSql::text(const std::u16string& value) {
    values_.emplace_back(value);
    placeholder();
    literal_ += u'\'';
    for (char16_t c : value) {
        literal_ += c;
        if (c == u'\'') literal_ += c;
    }
    literal_ += u'\'';
    return *this;
}

BoundSql& BoundSql::textOrNull(const std::u16string& value) {
    if (!value.empty()) return text(value);
    values_.emplace_back(std::monostate{});
    placeholder();
    literal_ += u"NULL";
    return *this;
}

// The quoted flag changes the literal form only; the value is bound as a number either way.
BoundSql& BoundSql::real(double value, bool quoted) {
    values_.emplace_back(value);
    placeholder();
    if (quoted) literal_ += u'\'';
    literal_ += FormatReal(value);
    if (quoted) literal_ += u'\'';
    return *this;
}

BoundSql& BoundSql::integer(int64_t value) {
    values_.emplace_back(value);
    placeholder();
    for (char c : std::to_string(value)) literal_ += static_cast<char16_t>(c);
    return *this;
}

Database::Database(Mutex& mutex, const std::u16string& path, IError* log) : mutex_(mutex), log_(log) {
    const std::string file = ToUtf8(path);
    // Read-write is tried first, then read-only, and only the second failure is logged. Neither
    // mode has SQLITE_OPEN_CREATE, so a missing file is an error and not a new database.
    for (int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) == SQLITE_OK) {
            db_ = db;
            readOnly_ = flags == SQLITE_OPEN_READONLY;
            break;
        }
        if (flags == SQLITE_OPEN_READONLY)
            ReportError(u"cannot open database " + path + u": " + FromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
        // A failed open can still leave a handle that holds the message, so it is closed after the
        // message is read.
        sqlite3_close(db);
    }
    // A statement that meets another connection's lock waits up to 5000 ms before it fails as
    // busy.
    if (db_) sqlite3_busy_timeout(db_, 5000);
}

// Idle statements belong to the connection and go first. sqlite3_close_v2 puts off the real close
// while a statement is still held elsewhere.
Database::~Database() {
    for (auto& [sql, st] : idle_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

// Holds the mutex for the whole scope and opens a transaction so that its reads see one state of
// the database. Inside a transaction already open, began_ stays false and the end is left to
// whoever began it.
Database::ReadScope::ReadScope(Database& db) : db_(db), lock_(db.GetMutex()) {
    if (db_.db_ && sqlite3_get_autocommit(db_.db_))
        began_ = sqlite3_exec(db_.db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A COMMIT can fail and leave the transaction open; the ROLLBACK then ends it, so later statements
// do not run inside it. The lock is a member, released only after this body.
Database::ReadScope::~ReadScope() {
    if (began_ && sqlite3_exec(db_.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

sqlite3_stmt* Database::TakeStatement(const std::u16string& sql) {
    std::lock_guard<Mutex> lock(mutex_);
    auto it = idle_.find(sql);
    if (it == idle_.end()) return nullptr;
    sqlite3_stmt* st = it->second;
    idle_.erase(it);
    // Reset keeps bindings, so they are cleared here: a parameter left unbound in the next run
    // reads as NULL, not as the previous run's value.
    sqlite3_clear_bindings(st);
    return st;
}

// The reset ends the statement's read, so an idle one holds no lock on the database. With 64
// already idle, the returned statement is finalised and the older ones stay.
void Database::ReturnStatement(const std::u16string& sql, sqlite3_stmt* statement) {
    if (!statement) return;
    constexpr size_t kMaxIdle = 64;
    std::lock_guard<Mutex> lock(mutex_);
    sqlite3_reset(statement);
    if (idle_.size() >= kMaxIdle) {
        sqlite3_finalize(statement);
        return;
    }
    idle_.emplace(sql, statement);
}

void Database::ReportError(const std::u16string& text) {
    if (log_) log_->error(text);
}

std::u16string Database::safestr(const std::u16string& text) const {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out += c;
        if (c == u'\'') out += c;
    }
    return out;
}

std::u16string Database::xmlsafestr(const std::u16string& text) const { return XmlSafeStr(text); }

std::u16string XmlSafeStr(const std::u16string& text) { return xml::Escape(text); }

Query::Query(Database& db) : db_(db) {}

Query::~Query() { free_result(); }

// Returns a bound statement not yet stepped, or null after logging why. The Query's earlier result
// is given back first, so running the same SQL again can pick up that very statement.
sqlite3_stmt* Query::prepare(const std::u16string& sql, const std::vector<BoundSql::Value>* values,
                             const std::u16string& literal) {
    std::lock_guard<Database::Mutex> lock(db_.GetMutex());
    free_result();
    db_.LogStatement(literal);
    if (!db_.Connected()) {
        db_.ReportError(u"no open database for: " + sql);
        return nullptr;
    }
    sqlite3_stmt* st = db_.TakeStatement(sql);
    if (!st) {
        sqlbridge::Statement fresh;
        if (!fresh.Prepare16(db_.Handle(), sql)) {
            db_.ReportError(FromUtf8(fresh.Message().c_str()) + u" in: " + sql);
            return nullptr;
        }
        // Without Release, fresh would finalise the handle at the end of this block.
        st = fresh.Release();
    }
    if (values) {
        int i = 1;
        for (const auto& v : *values) {
            // Sizes are in bytes, two for each char16_t. The text must be copied
            // (SQLITE_TRANSIENT), since the BoundSql may be gone before the first step, as in
            // get_result with a plain text.
            if (auto s = std::get_if<std::u16string>(&v))
                sqlite3_bind_text16(st, i, s->data(), static_cast<int>(s->size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            else if (auto d = std::get_if<double>(&v))
                sqlite3_bind_double(st, i, *d);
            else if (auto n = std::get_if<int64_t>(&v))
                sqlite3_bind_int64(st, i, *n);
            else
                sqlite3_bind_null(st, i);
            ++i;
        }
    }
    return st;
}

bool Query::execute(const std::u16string& sql) {
    BoundSql plain;
    plain.sql(sql);
    return execute(plain);
}

// Runs to the end and drops any rows. A result open on the same Query is freed by prepare, so a
// fetch loop needs another Query for the statements it executes.
bool Query::execute(const BoundSql& sql) {
    std::lock_guard<Database::Mutex> lock(db_.GetMutex());
    sqlite3_stmt* st = prepare(sql.statement(), &sql.values(), sql.literal());
    if (!st) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // The mutex held since the start keeps other queries from replacing the connection's message
    // before it is read.
    if (rc != SQLITE_DONE) db_.ReportError(FromUtf8(sqlite3_errmsg(db_.Handle())) + u" in: " + sql.statement());
    db_.ReturnStatement(sql.statement(), st);
    return rc == SQLITE_DONE;
}

// The rowid belongs to the connection, not to this Query: an insert by another Query in between
// changes the answer.
int64_t Query::insert_id() {
    std::lock_guard<Database::Mutex> lock(db_.GetMutex());
    return db_.Connected() ? sqlite3_last_insert_rowid(db_.Handle()) : 0;
}

sqlite3_stmt* Query::get_result(const std::u16string& sql) {
    BoundSql plain;
    plain.sql(sql);
    return get_result(plain);
}

sqlite3_stmt* Query::get_result(const BoundSql& sql) {
    std::lock_guard<Database::Mutex> lock(db_.GetMutex());
    result_ = prepare(sql.statement(), &sql.values(), sql.literal());
    // Kept as the key under which free_result hands the statement back.
    if (result_) resultSql_ = sql.statement();
    return result_;
}

// False means the end or a failure; only the log tells them apart. haveRow_ guards the column
// reads, which give empty or 0 without a row. The argument is not used.
bool Query::fetch_row(short*) {
    std::lock_guard<Database::Mutex> lock(db_.GetMutex());
    if (!result_) return false;
    int rc = sqlite3_step(result_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) db_.ReportError(FromUtf8(sqlite3_errmsg(db_.Handle())));
    haveRow_ = rc == SQLITE_ROW;
    return haveRow_;
}

// The match is exact, case included, and the first of equal names wins. The -1 for an unknown name
// makes the getters return an empty text or 0.
int Query::columnIndex(const std::u16string& name) {
    if (!result_) return -1;
    const int n = sqlite3_column_count(result_);
    for (int i = 0; i < n; ++i) {
        auto p = static_cast<const char16_t*>(sqlite3_column_name16(result_, i));
        if (p && name == p) return i;
    }
    return -1;
}

// The pointer leads into text_, which each call overwrites, so copy the text before the next
// getstr on this Query.
const char16_t* Query::getstr(int column) {
    text_.clear();
    if (haveRow_ && column >= 0 && column < sqlite3_column_count(result_)) {
        auto p = static_cast<const char16_t*>(sqlite3_column_text16(result_, column));
        if (p) text_.assign(p, sqlite3_column_bytes16(result_, column) / sizeof(char16_t));
    }
    return text_.c_str();
}

const char16_t* Query::getstr(const std::u16string& name) { return getstr(columnIndex(name)); }

int32_t Query::getval(int column) {
    if (!haveRow_ || column < 0 || column >= sqlite3_column_count(result_)) return 0;
    // Keeps the low 32 bits of a larger number: 4294967297 reads as 1.
    return static_cast<int32_t>(sqlite3_column_int64(result_, column));
}

int32_t Query::getval(const std::u16string& name) { return getval(columnIndex(name)); }

double Query::getnum(int column) {
    if (!haveRow_ || column < 0 || column >= sqlite3_column_count(result_)) return 0.0;
    return sqlite3_column_double(result_, column);
}

double Query::getnum(const std::u16string& name) { return getnum(columnIndex(name)); }

// May be called repeatedly, since ReturnStatement ignores a null handle.
void Query::free_result() {
    std::lock_guard<Database::Mutex> lock(db_.GetMutex());
    db_.ReturnStatement(resultSql_, result_);
    result_ = nullptr;
    haveRow_ = false;
}
