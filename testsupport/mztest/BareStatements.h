// Bare prepared SQLite statements for the benches' like-for-like anchors:
// several prepared together, each row stepped to its end and reset for the
// next, finalized together. A failure aborts: an anchor that went wrong
// must not be timed as if it had done its work.
#pragma once

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace mztest {

class BareStatements {
public:
    BareStatements(sqlite3* db, std::initializer_list<const char*> sqls) {
        for (const char* sql : sqls) {
            sqlite3_stmt* st = nullptr;
            if (sqlbridge::PrepareHandle(db, sql, &st) != SQLITE_OK) std::abort();
            statements_.push_back(st);
        }
    }
    ~BareStatements() {
        for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    }
    BareStatements(const BareStatements&) = delete;
    BareStatements& operator=(const BareStatements&) = delete;

    sqlite3_stmt* operator[](size_t i) const { return statements_.at(i); }

    // One row written: the statement run to its end and reset.
    static void Run(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }

private:
    std::vector<sqlite3_stmt*> statements_;
};

}  // namespace mztest
