#include "ProjectGuard.h"

#include "Processor.h"

#include "core/ProjectFiles.h"
#include "sqlbridge/Statement.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace mzp {

namespace {

// A connection closed when it goes out of scope.
struct Connection {
    sqlite3* db = nullptr;
    Connection(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size() && i < 5; ++i) out += (i ? ", " : "") + items[i];
    if (items.size() > 5) out += " and " + std::to_string(items.size() - 5) + " more";
    return out;
}

int64_t Count(sqlite3* db, const char* sql, bool& ok) {
    sqlbridge::Statement st(db, sql);
    ok = st.Row();
    return ok ? st.Int64(0) : 0;
}

// The file's pages (SQLite's quick check); the reason after the file's name.
std::string Damage(sqlite3* db, const sqlbridge::StatementDeadline& deadline) {
    if (const std::string damage = sqlbridge::QuickCheck(db); !damage.empty())
        return deadline.Passed() ? "could not be checked in time" : "is damaged (" + damage + ")";
    return {};
}

// What the file holds: the project's tables, no link to another file, no
// trigger or view of its own; the reason after the file's name.
std::string ContentRefusal(sqlite3* db) {
    bool ok = false;
    if (Count(db,
              "SELECT Count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('Version', 'Project', 'Vector') "
              "COLLATE NOCASE",
              ok) < 3)
        return "is not a project";
    // A linked table would be read from any file of the machine it names.
    if (const int64_t links = Count(db, "SELECT Count(*) FROM __dao_links", ok); ok && links > 0)
        return "links tables of other files";
    Connection reference(qvx::ProjectTemplatePath(), SQLITE_OPEN_READONLY);
    if (!reference.db) return "cannot be compared with the project template " + qvx::ProjectTemplatePath();
    const std::vector<std::string> foreign = sqlbridge::ForeignCodeObjects(db, reference.db);
    if (!foreign.empty()) return "holds what the program's projects do not have: " + Joined(foreign);
    return {};
}

// The checks on an open connection, damage first.
std::string Refusal(sqlite3* db, const sqlbridge::StatementDeadline& deadline) {
    GuardConnection(db, deadline);
    if (std::string damage = Damage(db, deadline); !damage.empty()) return damage;
    return ContentRefusal(db);
}

}  // namespace

void GuardConnection(sqlite3* db, const sqlbridge::StatementDeadline& deadline) {
    sqlbridge::DistrustSchema(db);
    deadline.Install(db);
}

int CheckUploadedProject(const std::string& path, const sqlbridge::StatementDeadline& deadline, std::string& error,
                         std::future<std::string>* pages) {
    auto c = std::make_shared<Connection>(path, SQLITE_OPEN_READONLY);
    if (!c->db) {
        error = path + " is not a project: it cannot be opened";
        return kExitNotProject;
    }
    if (!pages) {
        const std::string why = Refusal(c->db, deadline);
        if (why.empty()) return kExitProcessed;
        error = path + " " + why;
        return kExitNotProject;
    }
    // The pages on a connection of their own, beside the content's checks;
    // a file refused for its content is told by its damage when it has any.
    auto p = std::make_shared<Connection>(path, SQLITE_OPEN_READONLY);
    if (!p->db) {
        error = path + " is not a project: it cannot be opened";
        return kExitNotProject;
    }
    GuardConnection(p->db, deadline);
    std::future<std::string> damage = std::async(std::launch::async, [p, &deadline] { return Damage(p->db, deadline); });
    GuardConnection(c->db, deadline);
    if (const std::string why = ContentRefusal(c->db); !why.empty()) {
        const std::string found = damage.get();
        error = path + " " + (found.empty() ? why : found);
        return kExitNotProject;
    }
    *pages = std::async(std::launch::deferred, [damage = std::move(damage), path]() mutable {
        const std::string found = damage.get();
        return found.empty() ? found : path + " " + found;
    });
    return kExitProcessed;
}

std::string CheckWrittenFile(const std::string& path) {
    Connection c(path, SQLITE_OPEN_READONLY);
    if (!c.db) return "it cannot be opened";
    // The pages read through a mapping rather than a read each (a tenth of
    // the check's time): the file is the run's own temporary, which nothing
    // else truncates meanwhile.
    sqlite3_exec(c.db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    return sqlbridge::QuickCheck(c.db);
}

int AddCommentLine(const std::string& path, const std::string& line, std::string& error) {
    const sqlbridge::StatementDeadline deadline(sqlbridge::StatementDeadline::Clock::now() + std::chrono::minutes(1));
    Connection c(path, SQLITE_OPEN_READWRITE);
    if (!c.db) {
        error = path + " is not a project: it cannot be opened";
        return kExitNotProject;
    }
    if (const std::string why = Refusal(c.db, deadline); !why.empty()) {
        error = path + " " + why;
        return kExitNotProject;
    }
    auto fail = [&](const sqlbridge::Statement& st) {
        error = "cannot write the comment into " + path + ": " + st.Message();
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return kExitFailure;
    };
    sqlite3_busy_timeout(c.db, 30000);
    if (sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = "cannot write the comment into " + path + ": " + sqlite3_errmsg(c.db);
        return kExitFailure;
    }
    sqlbridge::Statement row(c.db, "SELECT rowid, Comment FROM Project ORDER BY ProjID LIMIT 1");
    if (!row.Ok()) return fail(row);
    if (!row.Row()) {
        if (row.Code() != SQLITE_DONE) return fail(row);
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        error = path + " is not a project: it has no project row";
        return kExitNotProject;
    }
    const int64_t id = row.Int64(0);
    std::string text = row.Text(1);
    row.Finalize();
    text += (text.empty() ? "" : "\r\n") + line;
    sqlbridge::Statement update(c.db, "UPDATE Project SET Comment = ? WHERE rowid = ?");
    update.BindText(1, text);
    update.BindInt64(2, id);
    if (!update.Done()) return fail(update);
    update.Finalize();
    if (sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = "cannot write the comment into " + path + ": " + sqlite3_errmsg(c.db);
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return kExitFailure;
    }
    return kExitProcessed;
}

}  // namespace mzp
