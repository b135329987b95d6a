// Statements reach the translator from stored queries, grid filters and the
// program's own texts: any text must translate or raise SqlSyntaxError, and
// what it gives must be a statement SQLite can judge (prepared on an empty
// in-memory database, whose errors are fine) and a Jet pattern must match
// or not without crashing.
#include "jet/JetFunctions.h"
#include "jet/JetSql.h"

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
        for (const std::string* sql : {&st.sql, &st.rowidSql}) {
            if (sql->empty()) continue;
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql->c_str(), static_cast<int>(sql->size()), &s, nullptr);
            sqlite3_finalize(s);
        }
    } catch (const dao::SqlSyntaxError&) {
    }
    size_t half = size / 2;
    (void)dao::JetLike(text.substr(0, half), text.substr(half));
    return 0;
}
