/*
 * Opens, creates and compacts databases by handing the work to Database, and also makes workspaces
 * and looks up engine options. Compacting either writes a copy to a new target or puts the copy in
 * place of its source. The in-place way has a fixed order: write the copy, let go of the source,
 * reopen the copy read-only and check it, let go of it, then commit the replacement.
 */
#include "jet/Engine.h"

#include "sqlbridge/Statement.h"
#include "utils/DurableReplace.h"

#include <sqlite3.h>

#include <filesystem>

namespace dao {

std::unique_ptr<Database> Workspace::OpenDatabase(const std::string& path, bool exclusive, bool readOnly,
                                                  const std::string& connect) {
    Database::OpenOptions o;
    o.exclusive = exclusive;
    o.readOnly = readOnly;
    o.connect = connect;
    return Database::Open(path, o);
}

std::unique_ptr<Database> Workspace::CreateDatabase(const std::string& path) { return Database::Create(path); }

Variant DBEngine::Option(int option) const {
    auto it = options_.find(option);
    // An option that was never stored gives a default Variant.
    return it == options_.end() ? Variant() : it->second;
}

std::unique_ptr<Workspace> DBEngine::CreateWorkspace(const std::string& name, const std::string& user, const std::string&, int) {
    return std::make_unique<Workspace>(name, user);
}

void DBEngine::CompactDatabase(const std::string& source, const std::string& target, const std::string& connect) {
    Database::OpenOptions o;
    o.readOnly = true;
    o.connect = connect;
    auto db = Database::Open(source, o);
    db->CompactTo(target);
}

void CompactInPlace(const std::string& path) {
    try {
        // VACUUM INTO makes the file itself: the temporary is only named.
        durable::Replacement tmp(path, false);
        {
            Database::OpenOptions o;
            o.readOnly = true;
            auto db = Database::Open(path, o);
            db->CompactTo(tmp.Path().string());
        }
        {
            // the copy must open and pass the engine's check before it replaces anything
            Database::OpenOptions o;
            o.readOnly = true;
            auto copy = Database::Open(tmp.Path().string(), o);
            sqlbridge::Statement check(copy->Handle(), "PRAGMA quick_check");
            const bool ok = check.Row() && check.TextView(0) == "ok";
            // Leaving by this throw skips Commit. A check that yields no row at all counts as
            // failed too.
            if (!ok) throw DaoError("The compacted copy of '" + path + "' failed its check.");
        }
        // Both scopes have ended, so no local here still holds either database when the file is
        // replaced.
        tmp.Commit();
    } catch (const std::system_error& e) {
        throw DaoError(std::string("Cannot replace the database by its compacted copy: ") + e.what());
    }
}

}  // namespace dao
