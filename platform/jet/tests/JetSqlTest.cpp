/*
 * Gives Jet SQL to jetsql::Translate and compares the SQLite text that comes back character for
 * character, so quoting, spacing and parentheses are all pinned. No database is opened, and input
 * that must be refused is expected to throw SqlSyntaxError.
 */
#include "jet/JetSql.h"

#include <gtest/gtest.h>

using namespace dao;

TEST(JetSql, TranslatesPlainSelect) {
    auto st = jetsql::Translate("SELECT * FROM [Epochs] WHERE RecID = 5");
    EXPECT_EQ(st.kind, jetsql::Statement::Kind::Query);
    EXPECT_EQ(st.sql, "SELECT * FROM \"Epochs\" WHERE (\"RecID\" = 5)");
    // The bare table name, with neither the brackets of the input nor the quotes of the output.
    EXPECT_EQ(st.baseTable, "Epochs");
}

TEST(JetSql, ListsOfNumbersReadAsEveryOtherList) {
    struct Case {
        const char* jet;
        const char* sqlite;
    };
    // Plain literals stay bare and keep their spelling (1e3 is not rewritten as 1000), while
    // signed or computed elements get their own parentheses, as in (-4) and (2 + 3).
    const Case cases[] = {
        {"SELECT * FROM T WHERE ID IN (1,2,3)", "SELECT * FROM \"T\" WHERE (\"ID\" IN (1, 2, 3))"},
        {"SELECT * FROM T WHERE ID IN (1, 2 + 3, -4, 5.5, 6)",
         "SELECT * FROM \"T\" WHERE (\"ID\" IN (1, (2 + 3), (-4), 5.5, 6))"},
        {"SELECT * FROM T WHERE ID IN (1e3, 2)", "SELECT * FROM \"T\" WHERE (\"ID\" IN (1e3, 2))"},
        {"SELECT * FROM T WHERE ID NOT IN (7) AND X IN (1 * 2)",
         "SELECT * FROM \"T\" WHERE ((\"ID\" NOT IN (7)) AND (\"X\" IN ((1 * 2))))"},
        {"SELECT * FROM T WHERE ((T.ID) in (10,20))", "SELECT * FROM \"T\" WHERE ((\"T\".\"ID\" IN (10, 20)))"},
    };
    for (const Case& c : cases) EXPECT_EQ(jetsql::Translate(c.jet).sql, c.sqlite) << c.jet;
    // a list of many thousand ids, as the reports give them
    std::string ids, expected;
    for (int i = 1; i <= 20000; ++i) {
        // Input is joined with a bare comma, the expected text with comma and space.
        ids += (i > 1 ? "," : "") + std::to_string(i);
        expected += (i > 1 ? ", " : "") + std::to_string(i);
    }
    EXPECT_EQ(jetsql::Translate("SELECT * FROM T WHERE ID IN (" + ids + ")").sql,
              "SELECT * FROM \"T\" WHERE (\"ID\" IN (" + expected + "))");
}

TEST(JetSql, RefusesWhatItCannotRead) {
    const char* const bad[] = {
        "SELECT * FROM",      "SELECT 'open FROM T", "SELECT [open FROM T",       "SELECT * FROM T WHERE #13/45/2000#", "FROB T",
        "SELECT Nonsense(1)", "SELECT * FROM T;;X",  "CREATE TABLE T (A WIDGET)", "SELECT TOP 5 PERCENT * FROM T",
    };
    for (const char* b : bad) EXPECT_THROW(jetsql::Translate(b), SqlSyntaxError) << b;
    // deep nesting is refused, not a stack overflow
    EXPECT_THROW(jetsql::Translate("SELECT " + std::string(100000, '(') + "1"), SqlSyntaxError);
    // A run of minus signs nests without any parenthesis, so a depth limit that counted only
    // parentheses would miss it.
    EXPECT_THROW(jetsql::Translate("SELECT " + std::string(100000, '-') + "1"), SqlSyntaxError);
}

TEST(JetSql, StatementShapes) {
    struct Case {
        const char* jet;
        const char* sqlite;
    };
    // Some rewrites keep Jet's results: SQLite truncates integer division, so 7 / 2 would give 3
    // without the * 1.0, and its BETWEEN matches nothing when the low bound is the larger, so 5
    // AND 2 is swapped.
    const Case cases[] = {
        {"DELETE * FROM PreciseNav_Pos", "DELETE FROM \"PreciseNav_Pos\""},
        {"SELECT a & b FROM T WHERE c = True AND d = \"x\"",
         "SELECT jet_concat(\"a\", \"b\") FROM \"T\" WHERE ((\"c\" = -1) AND (\"d\" = 'x'))"},
        {"SELECT TOP 1 * FROM [Events]", "SELECT * FROM \"Events\" LIMIT 1"},
        {"SELECT * FROM T WHERE X BETWEEN 5 AND 2", "SELECT * FROM \"T\" WHERE (\"X\" BETWEEN 2 AND 5)"},
        {"SELECT a / b, a Mod b FROM T", "SELECT (\"a\" * 1.0 / \"b\"), jet_mod(\"a\", \"b\") FROM \"T\""},
        {"SELECT T!a FROM T", "SELECT \"T\".\"a\" FROM \"T\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jetsql::Translate(c.jet).sql, c.sqlite) << c.jet;
}
