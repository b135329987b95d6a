#include "sqlbridge/Untrusted.h"
#include "sqlbridge/BooleanTriggers.h"

#include "sqlbridge/Statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

namespace {

struct Memory {
    explicit Memory(const std::string& schema) {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
    }
    ~Memory() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

constexpr const char* kBurn = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

// A statement that would never end stops at the deadline with SQLITE_INTERRUPT;
// the connection works again once the handler is gone.
TEST(Untrusted, DeadlineStopsEveryStatement) {
    Memory m("CREATE TABLE T(x)");
    const auto start = std::chrono::steady_clock::now();
    sqlbridge::StatementDeadline deadline(start + std::chrono::milliseconds(200));
    deadline.Install(m.db);
    sqlbridge::Statement burn(m.db, kBurn);
    EXPECT_FALSE(burn.Row());
    EXPECT_EQ(burn.Code(), SQLITE_INTERRUPT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(deadline.Passed());
    sqlbridge::Statement later(m.db, kBurn);
    EXPECT_FALSE(later.Row());
    EXPECT_EQ(later.Code(), SQLITE_INTERRUPT);
    sqlbridge::StatementDeadline::Clear(m.db);
    sqlbridge::Statement bounded(
        m.db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT count(*) FROM c");
    ASSERT_TRUE(bounded.Row());
    EXPECT_EQ(bounded.Int64(0), 100000);
}

// Triggers and views that the reference lacks by name, or has with other
// SQL, are named; white space alone makes no difference.
TEST(Untrusted, ForeignCodeObjects) {
    Memory reference(
        "CREATE TABLE T(x); CREATE TRIGGER t1 AFTER INSERT ON T BEGIN UPDATE T SET x = 1; END; CREATE VIEW V AS SELECT x FROM T");
    Memory same(
        "CREATE TABLE T(x); CREATE TRIGGER t1 AFTER INSERT ON T\n  BEGIN UPDATE T SET x = 1;\n END; CREATE VIEW V AS SELECT x "
        "FROM T");
    EXPECT_TRUE(sqlbridge::ForeignCodeObjects(same.db, reference.db).empty());
    Memory other(
        "CREATE TABLE T(x); CREATE TRIGGER t1 AFTER INSERT ON T BEGIN UPDATE T SET x = 2; END; CREATE VIEW V AS SELECT x FROM T;"
        "CREATE VIEW W AS SELECT 1; CREATE TRIGGER t2 AFTER DELETE ON T BEGIN SELECT 1; END");
    EXPECT_EQ(sqlbridge::ForeignCodeObjects(other.db, reference.db),
              (std::vector<std::string>{"trigger t1", "trigger t2", "view W"}));
}

// The Yes/No triggers the program writes anew when a table gains a Yes/No
// column are its own; the same names on any other text are not.
TEST(Untrusted, BooleanTriggersOverMoreColumnsAreTheProgramsOwn) {
    const std::string a = sqlbridge::BooleanTriggerSql("T", {"a"}, 1) + "; " + sqlbridge::BooleanTriggerSql("T", {"a"}, 2);
    const std::string ac =
        sqlbridge::BooleanTriggerSql("T", {"a", "c\"q"}, 1) + "; " + sqlbridge::BooleanTriggerSql("T", {"a", "c\"q"}, 2);
    Memory reference("CREATE TABLE T(a, b); " + a);
    Memory grown("CREATE TABLE T(a, b, \"c\"\"q\"); " + ac);
    EXPECT_TRUE(sqlbridge::ForeignCodeObjects(grown.db, reference.db).empty());
    const struct {
        const char* name;
        std::string sql;
    } forged[] = {
        {"another table updated",
         "CREATE TRIGGER \"bool:T:1\" AFTER INSERT ON \"T\" WHEN NEW.\"a\" NOT IN (0, -1) BEGIN "
         "UPDATE \"U\" SET \"a\" = 0 WHERE rowid = NEW.rowid; END"},
        {"a second statement",
         "CREATE TRIGGER \"bool:T:1\" AFTER INSERT ON \"T\" WHEN NEW.\"a\" NOT IN (0, -1) BEGIN UPDATE "
         "\"T\" SET \"a\" = CASE WHEN \"a\" IN (0, -1) THEN \"a\" ELSE -(\"a\" <> 0) END WHERE rowid = "
         "NEW.rowid; DELETE FROM \"U\"; END"},
        {"the update trigger's text under the insert's name", "CREATE TRIGGER \"bool:T:1\"" +
                                                                  [] {
                                                                      const std::string update =
                                                                          sqlbridge::BooleanTriggerSql("T", {"a"}, 2);
                                                                      return update.substr(update.find(" AFTER"));
                                                                  }()},
    };
    for (const auto& f : forged) {
        SCOPED_TRACE(f.name);
        Memory db("CREATE TABLE T(a, b); CREATE TABLE U(a); " + f.sql);
        EXPECT_EQ(sqlbridge::ForeignCodeObjects(db.db, reference.db), (std::vector<std::string>{"trigger bool:T:1"}));
    }
}

// Defensive mode: the schema cannot be written by hand.
TEST(Untrusted, DistrustedSchemaCannotBeWritten) {
    Memory m("CREATE TABLE T(x)");
    sqlbridge::DistrustSchema(m.db);
    sqlite3_exec(m.db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    EXPECT_NE(sqlite3_exec(m.db, "UPDATE sqlite_master SET sql = 'CREATE TABLE T(y)'", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlbridge::QuickCheck(m.db), "");
}

}  // namespace
