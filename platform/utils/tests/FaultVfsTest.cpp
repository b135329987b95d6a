// The SQLite shim of the I/O fault seam over plain SQLite: every write,
// sync, truncation, removal and journal opening of a transaction fails in
// turn, and SQLite itself keeps the file whole, before or after. This pins
// that the shim reaches every call a commit makes (a test of the seam, not
// of SQLite).
#include "FaultVfs.h"
#include "sqlbridge/Statement.h"
#include "utils/IoFault.h"

#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

struct Connection {
    explicit Connection(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    ~Connection() { sqlite3_close_v2(db); }
    int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    std::string Text(const std::string& sql) {
        sqlbridge::Statement st(db, sql);
        return st && st.Row() ? st.Text(0) : std::string();
    }
    sqlite3* db = nullptr;
};

TEST(FaultVfs, EveryCallOfACommitFailsInTurnAndTheFileStaysWhole) {
    iofault::InstallSqliteShim();
    const char* kState =
        "SELECT (SELECT count(*) FROM T) || '/' || (SELECT sum(length(B)) FROM T) || '/' || "
        "(SELECT count(*) FROM sqlite_master)";
    for (const bool persistent : {false, true}) {
        int64_t calls = 0;
        for (int64_t n = 1;; ++n) {
            ASSERT_LT(n, 2000) << "the transaction never ended";
            mztest::IsolatedFolder dir("faultvfs-");
            const std::string path = (dir.Path() / "t.db").string();
            std::string before;
            {
                Connection c(path);
                ASSERT_EQ(c.Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, B BLOB);"
                                 "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 50) "
                                 "INSERT INTO T (B) SELECT randomblob(3000) FROM r"),
                          SQLITE_OK);
                before = c.Text(kState);
            }
            int rc = SQLITE_OK;
            bool fired = false;
            {
                Connection c(path);
                iofault::Armed armed(n, persistent);
                rc = c.Exec(
                    "BEGIN; DELETE FROM T WHERE ID % 3 = 0;"
                    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 200) "
                    "INSERT INTO T (B) SELECT randomblob(2000) FROM r;"
                    "CREATE TABLE U (X); COMMIT");
                if (rc != SQLITE_OK) c.Exec("ROLLBACK");
                fired = iofault::Fired();
                if (!fired) calls = iofault::Calls();
            }
            Connection c(path);
            EXPECT_EQ(c.Text("PRAGMA integrity_check"), "ok") << "call " << n;
            const std::string after = c.Text(kState);
            const std::string complete = std::to_string(50 - 16 + 200) + "/" + std::to_string(34 * 3000 + 200 * 2000) + "/2";
            if (rc == SQLITE_OK)
                EXPECT_EQ(after, complete) << "call " << n;
            else
                EXPECT_TRUE(after == before || after == complete) << "call " << n << ": " << after;
            if (!fired) {
                EXPECT_EQ(rc, SQLITE_OK);
                break;
            }
        }
        // Journal opening, journal and page writes, syncs and the journal's removal.
        EXPECT_GT(calls, 10) << "the shim saw too few calls";
    }
}

}  // namespace
