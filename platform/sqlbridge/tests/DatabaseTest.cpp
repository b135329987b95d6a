#include "sqlbridge/CrsDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct RecordingLog : IError {
    std::vector<std::u16string> errors;
    void error(const std::u16string& text) override { errors.push_back(text); }
};

class SqlBridge : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sqlbridge_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_ = dir_ / "t.db3";
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE T(Name TEXT, Num REAL, Flag INTEGER); INSERT INTO T VALUES(NULL, NULL, NULL);", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::u16string path() const { return file_.u16string(); }

    fs::path dir_, file_;
    Database::Mutex mutex_;
    RecordingLog log_;
};

TEST_F(SqlBridge, QuotesAndMarkupAreEscaped) {
    Database db(mutex_, path(), &log_);
    EXPECT_EQ(db.safestr(u"O'Brien''s"), u"O''Brien''''s");
    EXPECT_EQ(db.xmlsafestr(u"a<b & \"c\" 'd'>"), u"a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
}

TEST_F(SqlBridge, BoundValuesRoundTripAndLogTheirLiteralForm) {
    Database db(mutex_, path(), &log_);
    std::vector<std::u16string> statements;
    db.SetStatementLog([&](const std::u16string& s) { statements.push_back(s); });
    Query q(db);
    BoundSql ins;
    ins.sql(u"insert into T(Name,Num,Flag) values(")
        .text(u"x'); drop table T; --")
        .sql(u", ")
        .real(0.1, false)
        .sql(u", ")
        .integer(-56)
        .sql(u")");
    ASSERT_TRUE(q.execute(ins));
    EXPECT_EQ(statements.back(), u"insert into T(Name,Num,Flag) values('x''); drop table T; --', 0.1, -56)");
    EXPECT_EQ(q.insert_id(), 2);

    BoundSql sel;
    sel.sql(u"select a.Name, a.Num, a.Flag from T a where a.Name=").text(u"x'); drop table T; --");
    ASSERT_NE(q.get_result(sel), nullptr);
    ASSERT_TRUE(q.fetch_row(nullptr));
    EXPECT_EQ(std::u16string(q.getstr(u"Name")), u"x'); drop table T; --");  // the bare name of a.Name
    EXPECT_EQ(q.getnum(u"Num"), 0.1);
    EXPECT_EQ(q.getval(2), -56);
    EXPECT_FALSE(q.fetch_row(nullptr));
    q.free_result();
}

TEST_F(SqlBridge, NullReadsAsEmptyAndZero) {
    Database db(mutex_, path(), &log_);
    Query q(db);
    q.get_result(u"select Name, Num, Flag from T");
    ASSERT_TRUE(q.fetch_row());
    EXPECT_EQ(std::u16string(q.getstr(0)), u"");
    EXPECT_EQ(q.getnum(1), 0.0);
    EXPECT_EQ(q.getval(2), 0);
    EXPECT_EQ(std::u16string(q.getstr(7)), u"");  // no such column
    q.free_result();
}

TEST_F(SqlBridge, BadStatementsAndMissingFilesFailWithoutRows) {
    {
        Database db(mutex_, path(), &log_);
        Query q(db);
        EXPECT_EQ(q.get_result(u"select Nope from T"), nullptr);
        EXPECT_FALSE(q.fetch_row());
        EXPECT_FALSE(q.execute(u"insert into Missing values(1)"));
        EXPECT_EQ(log_.errors.size(), 2u);
    }
    const fs::path missing = dir_ / "missing.db3";
    Database db(mutex_, missing.u16string(), &log_);
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(fs::exists(missing));  // opening never creates a file
    Query q(db);
    EXPECT_EQ(q.get_result(u"select 1"), nullptr);
    EXPECT_FALSE(q.fetch_row());
}

TEST(FormatReal, PlainDecimalThatReadsBack) {
    EXPECT_EQ(FormatReal(0.00335281066474748), u"0.00335281066474748");
    EXPECT_EQ(FormatReal(6378137.0), u"6378137");
    EXPECT_EQ(FormatReal(-1.5), u"-1.5");
    EXPECT_EQ(FormatReal(1e-7), u"0.0000001");
}

}  // namespace

namespace {

// A statement is prepared once per connection and reused with fresh bindings;
// two cursors running the same text at once each get their own statement.
TEST_F(SqlBridge, ReusedStatementsKeepCursorsApart) {
    Database db(mutex_, path(), &log_);
    Query ins(db);
    for (int i = 1; i <= 3; ++i) {
        BoundSql sql;
        sql.sql(u"insert into T(Name, Flag) values(")
            .text(u"n" + std::u16string(1, char16_t(u'0' + i)))
            .sql(u", ")
            .integer(i)
            .sql(u")");
        ASSERT_TRUE(ins.execute(sql));
    }
    auto select = [](int flag) {
        BoundSql sql;
        sql.sql(u"select Name from T where Flag >= ").integer(flag).sql(u" order by Flag");
        return sql;
    };
    Query outer(db), inner(db);
    ASSERT_TRUE(outer.get_result(select(2)));
    ASSERT_TRUE(outer.fetch_row());
    EXPECT_EQ(std::u16string(outer.getstr(0)), u"n2");
    ASSERT_TRUE(inner.get_result(select(1)));  // same text while the first is open
    ASSERT_TRUE(inner.fetch_row());
    EXPECT_EQ(std::u16string(inner.getstr(0)), u"n1");
    ASSERT_TRUE(outer.fetch_row());
    EXPECT_EQ(std::u16string(outer.getstr(0)), u"n3");
    inner.free_result();
    outer.free_result();
    for (int round = 0; round < 2; ++round) {  // reused: reset and bound anew
        ASSERT_TRUE(outer.get_result(select(3)));
        ASSERT_TRUE(outer.fetch_row());
        EXPECT_EQ(std::u16string(outer.getstr(0)), u"n3");
        EXPECT_FALSE(outer.fetch_row());
    }
    outer.free_result();
    // A schema change under an idle statement is picked up.
    ASSERT_TRUE(ins.execute(u"alter table T add column Extra TEXT"));
    ASSERT_TRUE(outer.get_result(select(3)));
    ASSERT_TRUE(outer.fetch_row());
    EXPECT_EQ(std::u16string(outer.getstr(0)), u"n3");
    EXPECT_TRUE(log_.errors.empty());
}

}  // namespace

// A read scope opens a transaction only where none is open, and ends only its own.
TEST_F(SqlBridge, ReadScopeWrapsReadsInOneTransactionOfItsOwn) {
    Database db(mutex_, path(), &log_);
    Query q(db);
    {
        Database::ReadScope read(db);
        EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 0);
        ASSERT_NE(q.get_result(u"select count(*) from T"), nullptr);
        ASSERT_TRUE(q.fetch_row());
        EXPECT_EQ(q.getval(0), 1);
        q.free_result();
    }
    EXPECT_NE(sqlite3_get_autocommit(db.Handle()), 0);

    // Inside the caller's transaction the scope leaves it open: its write is
    // still the caller's to undo.
    ASSERT_TRUE(q.execute(u"begin"));
    ASSERT_TRUE(q.execute(u"insert into T(Name) values('x')"));
    { Database::ReadScope read(db); }
    EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 0);
    ASSERT_TRUE(q.execute(u"rollback"));
    ASSERT_NE(q.get_result(u"select count(*) from T"), nullptr);
    ASSERT_TRUE(q.fetch_row());
    EXPECT_EQ(q.getval(0), 1);
}
