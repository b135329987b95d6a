// The job database's statements: sqlbridge's statement with the values of an
// SqlCommand bound in order, and column reads on bare handles.
#pragma once

#include "storage/SqlCommand.h"

#include "sqlbridge/Statement.h"

#include <sqlite3.h>

#include <string>

namespace storage {

class Stmt : public sqlbridge::Statement {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const std::string& text) { Prepare(db, text); }
    Stmt(sqlite3* db, const SqlCommand& cmd);

    bool Prepare(sqlite3* db, const std::string& text, unsigned flags = 0) {
        bindCode_ = SQLITE_OK;
        return Statement::Prepare(db, text, flags);
    }
    // False, and the statement will not run, when the values do not match
    // its parameters.
    bool Bind(const std::vector<SqlValue>& values);
    bool Ok() const { return Statement::Ok() && bindCode_ == SQLITE_OK; }
    // The code of the failed prepare or bind.
    int PrepareCode() const { return bindCode_ != SQLITE_OK ? bindCode_ : Code(); }
    // One step: SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return bindCode_ != SQLITE_OK ? bindCode_ : Statement::Step(); }
    bool Row() { return Step() == SQLITE_ROW; }
    bool Done() { return Step() == SQLITE_DONE; }

private:
    int bindCode_ = SQLITE_OK;
};

// Binds values to the "?" parameters of a statement, in order.
int BindValues(sqlite3_stmt* stmt, const std::vector<SqlValue>& values);
// Prepares a cursor the first time, rewinds it afterwards.
bool PrepareOrRewind(sqlite3* db, const std::string& text, sqlite3_stmt*& stmt);
// The first column of the first row of a COUNT statement; -1 when it fails.
int CountRows(sqlite3* db, const std::string& text);

// Column reads that treat a column past the end of the row as NULL.
int Columns(sqlite3_stmt* s);
bool IsNull(sqlite3_stmt* s, int i);
int ColInt(sqlite3_stmt* s, int i);
int64_t ColInt64(sqlite3_stmt* s, int i);
double ColDouble(sqlite3_stmt* s, int i);
std::u16string ColText(sqlite3_stmt* s, int i);

// "INSERT INTO table (a, b) VALUES (?, ?);" or "UPDATE table SET a=?, b=? WHERE id=?;"
// of the named columns; the caller binds the values in column order, an
// update's id last.
template <class Names>
std::string WriteStatement(const std::string& table, const Names& columns, bool update) {
    std::string text = update ? "UPDATE " + table + " SET " : "INSERT INTO " + table + " (";
    std::string marks;
    bool first = true;
    for (const auto& name : columns) {
        if (!first) {
            text += ", ";
            marks += ", ";
        }
        first = false;
        text += name;
        if (update)
            text += "=?";
        else
            marks += "?";
    }
    text += update ? " WHERE id=?;" : ") VALUES (" + marks + ");";
    return text;
}

// Runs one statement to completion; false on any error.
bool Exec(sqlite3* db, const std::string& text, const std::vector<SqlValue>& values = {}, std::string* error = nullptr);
// Runs an inserting statement; the new row id, or 0 when it inserted nothing.
int64_t ExecInsert(sqlite3* db, const SqlCommand& cmd, int* failCode = nullptr, bool* prepareFailed = nullptr);

// SAVEPOINT scope: rolled back unless committed; nests inside transactions.
class Savepoint {
public:
    explicit Savepoint(sqlite3* db);
    ~Savepoint();
    bool Active() const { return active_; }
    bool Commit();
    void Rollback();

private:
    sqlite3* db_;
    bool active_ = false;
};

}  // namespace storage
