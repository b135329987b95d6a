// A connection's page cache raised to at least a given size for as long as
// the guard lives, then put back: for one large write whose pages would
// otherwise spill to the file and be read back. SQLite allocates the cache
// only as pages are used, so a generous size costs nothing on small data.
#pragma once

#include <sqlbridge/Statement.h>

#include <sqlite3.h>

#include <string>

namespace sqlbridge {

class LargerCache {
public:
    // kib 0 (or a connection whose cache is already that large) leaves the
    // cache as it is.
    LargerCache(sqlite3* db, long long kib) : db_(db) {
        if (!db_ || kib <= 0) return;
        if (Statement s(db_, "PRAGMA cache_size"); s.Row()) saved_ = s.Int64(0);
        // A negative size counts KiB, a positive one pages (of 4 KiB here).
        const long long current = saved_ < 0 ? -saved_ : saved_ * 4;
        if (kib > current) set_ = Set(-kib);
    }
    LargerCache(const LargerCache&) = delete;
    LargerCache& operator=(const LargerCache&) = delete;
    ~LargerCache() {
        if (set_) Set(saved_);
    }

private:
    bool Set(long long size) {
        const std::string sql = "PRAGMA cache_size = " + std::to_string(size);
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* db_;
    long long saved_ = -2000;  // SQLite's default: 2 MiB
    bool set_ = false;
};

}  // namespace sqlbridge
