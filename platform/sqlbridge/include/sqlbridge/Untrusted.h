// Databases from outside (a project a client uploaded, one that came by
// mail) read so that nothing in them runs as the program's code: SQLite's
// defensive mode, no trust in the functions their schema names, a deadline
// after which every statement stops, the file's own check, and the list of
// the schema objects that run SQL of their own (triggers, views) that the
// program's template does not have.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct sqlite3;

namespace sqlbridge {

// SQLITE_DBCONFIG_DEFENSIVE on (no writable schema, no shadow-table
// writes), SQLITE_DBCONFIG_TRUSTED_SCHEMA off (schema objects may use only
// innocuous functions).
void DistrustSchema(sqlite3* db);

// A deadline for every statement on a connection: past it, each statement
// that runs more than a few thousand steps fails with SQLITE_INTERRUPT (a
// progress handler looks at the clock that often). The connection holds a pointer to
// this object: it must outlive the connection's use, or Clear it first.
class StatementDeadline {
public:
    using Clock = std::chrono::steady_clock;
    StatementDeadline() = default;
    explicit StatementDeadline(Clock::time_point at) : at_(at) {}
    void Set(Clock::time_point at) { at_ = at; }
    bool Passed() const { return Clock::now() >= at_; }
    void Install(sqlite3* db) const;
    static void Clear(sqlite3* db);

private:
    Clock::time_point at_ = Clock::time_point::max();
};

// "" when PRAGMA quick_check finds the file sound; else its first finding
// on one line (or the error that stopped it).
std::string QuickCheck(sqlite3* db);

// The triggers and views of db that reference has not with the same name
// and SQL (as "trigger NAME", "view NAME"), in name order; the Yes/No
// triggers the program writes over any columns of their table are its own.
std::vector<std::string> ForeignCodeObjects(sqlite3* db, sqlite3* reference);

}  // namespace sqlbridge
