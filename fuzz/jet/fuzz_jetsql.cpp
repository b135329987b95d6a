// Statements reach the translator from stored queries, grid filters and the
// program's own texts: any text must translate or raise SqlSyntaxError, and
// what it gives must be a statement SQLite can judge (prepared on an empty
// in-memory database, whose errors are fine) and a Jet pattern must match
// or not without crashing. The translator's own marks never reach SQLite,
// the case-blind text order is a total order, and Val reads any text.
#include "jet/JetFunctions.h"
#include "jet/JetSql.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    static sqlite3* db = [] {
        sqlite3* h = nullptr;
        sqlite3_open(":memory:", &h);
        dao::RegisterJetFunctions(h);
        sqlite3_exec(h, "CREATE TABLE T (a, b, c)", nullptr, nullptr, nullptr);
        return h;
    }();
    try {
        auto st = dao::jetsql::Translate(text);
        const bool marked = text.find('\x01') != std::string::npos;
        for (const std::string* sql : {&st.sql, &st.rowidSql}) {
            if (sql->empty()) continue;
            if (!marked && sql->find('\x01') != std::string::npos) __builtin_trap();
            sqlite3_stmt* s = nullptr;
            sqlbridge::PrepareHandle(db, *sql, &s);
            sqlite3_finalize(s);
        }
    } catch (const dao::SqlSyntaxError&) {
    }
    size_t half = size / 2;
    (void)dao::JetLike(text.substr(0, half), text.substr(half));
    static sqlite3_stmt* order = [] {
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(
            db, "SELECT (?1 < ?2 COLLATE NOCASE) + (?2 < ?1 COLLATE NOCASE) + (?1 = ?2 COLLATE NOCASE), jet_val(?1)", &s);
        return s;
    }();
    sqlite3_bind_text(order, 1, text.data(), static_cast<int>(half), SQLITE_TRANSIENT);
    sqlite3_bind_text(order, 2, text.data() + half, static_cast<int>(size - half), SQLITE_TRANSIENT);
    if (sqlite3_step(order) == SQLITE_ROW && sqlite3_column_int(order, 0) != 1) __builtin_trap();
    sqlite3_reset(order);
    return 0;
}
