/*
 * Opens a SQLite file read-only, keeping either the connection or the error text.
 */
#include "sqlbridge/ReadOnlyFile.h"

#include "sqlbridge/Untrusted.h"

#include <sqlite3.h>

namespace sqlbridge {

ReadOnlyFile::ReadOnlyFile(const std::string& path, Origin origin) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error_ = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open can still leave a handle, closed once its message is copied.
        sqlite3_close(db);
        return;
    }
    db_ = db;
    if (origin == Origin::Outside) DistrustSchema(db_);
}

ReadOnlyFile::~ReadOnlyFile() { sqlite3_close_v2(db_); }

}  // namespace sqlbridge
