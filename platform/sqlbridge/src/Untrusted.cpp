#include "sqlbridge/Untrusted.h"

#include "sqlbridge/BooleanTriggers.h"
#include "sqlbridge/Statement.h"

#include <sqlite3.h>

#include <map>
#include <utility>

namespace sqlbridge {

namespace {

// Steps of the virtual machine between looks at the clock: a few
// microseconds of work each time.
constexpr int kDeadlineSteps = 10000;

int PastDeadline(void* deadline) { return static_cast<const StatementDeadline*>(deadline)->Passed() ? 1 : 0; }

// The SQL text with each run of white space as one blank: the same object
// written with other line breaks is the same.
std::string Normalised(const std::string& sql) {
    std::string out;
    bool blank = false;
    for (const char c : sql) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The triggers and views by (type, name); false when the schema cannot be read.
bool CodeObjects(sqlite3* db, std::map<std::pair<std::string, std::string>, std::string>& out) {
    Statement st(db, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view')");
    if (!st.Ok()) return false;
    while (st.Row()) out[{st.Text(0), st.Text(1)}] = Normalised(st.Text(2));
    return st.Code() == SQLITE_DONE;
}

}  // namespace

void DistrustSchema(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

void StatementDeadline::Install(sqlite3* db) const {
    sqlite3_progress_handler(db, kDeadlineSteps, PastDeadline, const_cast<StatementDeadline*>(this));
}

void StatementDeadline::Clear(sqlite3* db) { sqlite3_progress_handler(db, 0, nullptr, nullptr); }

std::string QuickCheck(sqlite3* db) {
    Statement st(db, "PRAGMA quick_check(1)");
    if (!st.Ok()) return st.Message().empty() ? "cannot be checked" : st.Message();
    if (!st.Row()) return st.Message().empty() ? "cannot be checked" : st.Message();
    std::string first = st.Text(0);
    if (first == "ok") return {};
    // One line: SQLite heads its findings with the schema's name on a line of its own.
    if (first.rfind("*** in database main ***", 0) == 0) first.erase(0, 24);
    std::string line;
    for (const char c : first) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line += "; ";
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    while (!line.empty() && (line.front() == ' ' || line.front() == ';')) line.erase(0, 1);
    return line;
}

std::vector<std::string> ForeignCodeObjects(sqlite3* db, sqlite3* reference) {
    std::map<std::pair<std::string, std::string>, std::string> known, found;
    std::vector<std::string> out;
    // A schema that cannot be read is no schema to trust.
    if (!CodeObjects(reference, known) || !CodeObjects(db, found)) return {"schema that cannot be read"};
    for (const auto& [key, sql] : found) {
        const auto it = known.find(key);
        if (it != known.end() && it->second == sql) continue;
        // The program writes these anew whenever it adds a Yes/No column.
        if (key.first == "trigger" && IsBooleanTrigger(key.second, sql)) continue;
        out.push_back(key.first + " " + key.second);
    }
    return out;
}

}  // namespace sqlbridge
