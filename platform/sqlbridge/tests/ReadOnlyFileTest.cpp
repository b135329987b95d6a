#include "sqlbridge/ReadOnlyFile.h"

#include "sqlbridge/Statement.h"

#include "mztest/TestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

void MakeDatabase(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A missing file is refused with SQLite's reason and left missing: a read
// never leaves an empty database behind under the name asked for.
TEST(ReadOnlyFile, MissingFileFailsAndStaysMissing) {
    mztest::TempFolder dir("sqlbridge-ro-");
    const fs::path missing = dir.Path() / "absent.db3";
    sqlbridge::ReadOnlyFile file(missing.string());
    EXPECT_FALSE(file.Ok());
    EXPECT_FALSE(file.Error().empty());
    EXPECT_FALSE(fs::exists(missing));
}

// An existing file reads through statements and refuses every write.
TEST(ReadOnlyFile, ReadsAndRefusesWrites) {
    mztest::TempFolder dir("sqlbridge-ro-");
    const fs::path path = dir.Path() / "t.db3";
    MakeDatabase(path, "CREATE TABLE T(x TEXT); INSERT INTO T VALUES('a');");
    sqlbridge::ReadOnlyFile file(path.string());
    ASSERT_TRUE(file.Ok()) << file.Error();
    sqlbridge::Statement read(file.Handle(), "SELECT x FROM T");
    ASSERT_TRUE(read.Row());
    EXPECT_EQ(read.Text(0), "a");
    sqlbridge::Statement write(file.Handle(), "INSERT INTO T VALUES('b')");
    EXPECT_EQ(write.Step(), SQLITE_READONLY);
}

// A file from outside is opened as sqlbridge distrusts a schema: defensive
// mode on and its schema's functions untrusted; a file of the program is not.
TEST(ReadOnlyFile, OutsideFileDistrustsItsSchema) {
    mztest::TempFolder dir("sqlbridge-ro-");
    const fs::path path = dir.Path() / "outside.db3";
    MakeDatabase(path, "CREATE TABLE T(x)");
    auto flag = [](sqlite3* db, int option) {
        int value = -1;
        sqlite3_db_config(db, option, -1, &value);
        return value;
    };
    sqlbridge::ReadOnlyFile own(path.string());
    sqlbridge::ReadOnlyFile outside(path.string(), sqlbridge::ReadOnlyFile::Origin::Outside);
    ASSERT_TRUE(own.Ok() && outside.Ok());
    EXPECT_EQ(flag(own.Handle(), SQLITE_DBCONFIG_DEFENSIVE), 0);
    EXPECT_EQ(flag(outside.Handle(), SQLITE_DBCONFIG_DEFENSIVE), 1);
    EXPECT_EQ(flag(outside.Handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA), 0);
}

}  // namespace
