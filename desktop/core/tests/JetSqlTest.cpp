/*
 * Checks that SQL written for Jet gives Jet's results on the dao layer, which runs on SQLite. The
 * corpus test runs the program's statements one by one, each on a new copy of an empty fixture
 * database. The JetSemantics tests share a fixture with a one-row table and put expressions,
 * conditions, aggregates and whole statements to it. The last test calls the pattern matcher
 * behind LIKE directly, without a database.
 */
#include "core/ProgramDatabase.h"

#include "DatabaseTestDir.h"

#include <jet/JetFunctions.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
using dao::Variant;

namespace {

// Returns the lines of a text file beside the tests, without empty lines and those that start with
// #. A file that cannot be opened gives an empty list and no error.
std::vector<std::string> Lines(const std::string& name) {
    std::ifstream f(std::string(MZ_SOURCE_DIR) + "/desktop/core/tests/" + name);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(f, l))
        if (!l.empty() && l[0] != '#') out.push_back(l);
    return out;
}

// Every statement of the program runs on the tables it names.
TEST(JetSqlCorpus, EveryStatementRuns) {
    DatabaseTestDir dir;
    const std::string fixture = dir.File("fixture.wqa");
    {
        // The block ends the life of this database before its file is copied below.
        auto db = dao::Database::Create(fixture);
        for (const auto& ddl : Lines("JetSqlCorpusSchema.txt")) db->Execute(ddl);
    }
    const auto corpus = Lines("JetSqlCorpus.txt");
    // Guards against a missing or shortened corpus, with which the loop would pass without testing
    // much.
    ASSERT_GT(corpus.size(), 200u);
    std::vector<std::string> setup;
    int ran = 0;
    for (const auto& line : corpus) {
        // Setup lines are collected and run just ahead of the next statement, then dropped, so
        // they prepare that one statement and no other.
        if (line.rfind("setup: ", 0) == 0) {
            setup.push_back(line.substr(7));
            continue;
        }
        const std::string work = dir.File("work.wqa");
        std::filesystem::remove(work);
        // Each statement starts from the untouched fixture, so nothing an earlier one inserted,
        // dropped or created can help or hinder it.
        std::filesystem::copy_file(fixture, work);
        auto db = dao::Database::Open(work);
        try {
            for (const auto& s : setup) db->Execute(s);
            setup.clear();
            // The translation serves only to learn the kind of statement and the names it uses;
            // what runs below is the original line.
            auto st = dao::jetsql::Translate(line);
            using K = dao::jetsql::Statement::Kind;
            // statements that make an object find it made by the ones before them
            if ((st.kind == K::SelectInto || st.kind == K::CreateTable) && db->GetTableDef(st.table))
                db->DeleteTableDef(st.table);
            // The fixture may already have an index of this name, and creating it again would
            // fail. The added column below is handled in the same way.
            if (st.kind == K::CreateIndex) {
                auto t = db->GetTableDef(st.table);
                if (t && t->Index(st.indexes[0].name)) db->DeleteIndex(st.table, st.indexes[0].name);
            }
            if (st.kind == K::AddColumn) {
                auto t = db->GetTableDef(st.table);
                if (t && t->Field(st.name)) db->DeleteField(st.table, st.name);
            }
            if (st.kind == K::Query) {
                auto rs = db->OpenRecordset(line);
                // Reads each value of each row, so that errors which arise only while rows are
                // computed come out as well.
                for (; !rs->Eof(); rs->MoveNext())
                    for (int i = 0; i < rs->FieldCount(); ++i) rs->Value(i);
            } else {
                db->Execute(line);
            }
            ++ran;
        } catch (const std::exception& e) {
            // Reports the statement with its error and goes on, so one run lists all the failures.
            ADD_FAILURE() << line << "\n  " << e.what();
        }
    }
    EXPECT_GT(ran, 200);
}

class JetSemantics : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the file and lets go of the handle at once, before the next line takes the same
        // path.
        dao::Database::Create(dir.File("p.wqa"));
        db = TXNV_Database::Create(dir.File("p.wqa"), "");
        db->Execute("CREATE TABLE One (ID COUNTER, Name TEXT(50), Flag BIT, T CURRENCY, V DOUBLE, I LONG)");
        // A single row is enough: an expression then gives one value, and a condition counts 1
        // when it holds and 0 when it does not. V is 7.6 so that rounding before Mod shows, and T
        // uses all four decimals of a Currency.
        db->Execute("INSERT INTO One (Name, Flag, T, V, I) VALUES ('Base', True, 1234567890.1234, 7.6, 7)");
    }
    // Lets the database compute the expression by selecting it from the one-row table.
    Variant Eval(const std::string& expr) {
        Variant v;
        db->QueryValueBound("SELECT " + expr + " AS V FROM One", {}, 0, v);
        return v;
    }
    int64_t Count(const std::string& where) {
        Variant v;
        db->QueryValueBound("SELECT Count(*) FROM One WHERE " + where, {}, 0, v);
        return v.AsInt64();
    }
    // Declared before db and therefore destroyed after it, so the database is closed before its
    // folder goes.
    DatabaseTestDir dir;
    std::unique_ptr<TXNV_Database> db;
};

// Jet's results, where SQLite by itself would give another.
TEST_F(JetSemantics, ExpressionsGiveJetResults) {
    struct Case {
        const char* expr;
        Variant expected;
    };
    // The type of the expected value also picks the comparison below: doubles within 1e-12, texts
    // exactly, the rest as integers. Hence True is expected as -1 and a comparison result as 0.
    const Case cases[] = {
        {"7 / 2", 3.5},    // real division (SQLite: 3)
        {"7.6 Mod 5", 3},  // operands rounded: 8 Mod 5 (SQLite 7.6 % 5 = 2)
        {"7.5 Mod 2", 0},  // 8 Mod 2, half to even
        {"6.5 Mod 4", 2},  // 6 Mod 4
        {"-7 Mod 3", -1},  // sign of the dividend
        {"7 \\ 2", 3},     // integer division
        {"2 ^ 10", 1024.0},
        {"True", -1},
        {"\"dq\" & 'x'", "dqx"},  // a double-quoted string is a string
        {"'a' & Null & 'b'", "ab"},
        {"IIf(IsNull(Null), 'y', 'n')", "y"},
        {"IsNull(1)", 0},
        {"Nz(Null, 5)", 5},
        {"Int(-2.5)", -3},
        {"Fix(-2.5)", -2},
        {"CLng(2.5)", 2},  // half to even
        {"CLng(3.5)", 4},
        {"CInt(-0.5)", 0},
        {"Round(0.125, 2)", 0.12},  // half to even (SQLite's round gives 0.13)
        {"Round(2.5)", 2},
        {"Round(3.5)", 4},
        {"Sqr(16)", 4.0},
        {"Sgn(-3)", -1},
        {"Len('Ельник')", 6},  // characters, not bytes
        {"Left('ABCDE', 2)", "AB"},
        {"Right('ABCDE', 2)", "DE"},
        {"Mid('ABCDE', 2, 3)", "BCD"},
        {"Mid('ABCDE', 4)", "DE"},
        {"InStr('abcabc', 'C')", 3},
        {"InStr(4, 'abcabc', 'c')", 6},
        {"UCase('ёж')", "ЁЖ"},
        {"LCase('ABC')", "abc"},
        {"Trim('  a  ')", "a"},
        {"CStr(2.5)", "2.5"},
        {"CDbl('2.25')", 2.25},
        {"Val(' 12.5 m')", 12.5},
        {"Val('x')", 0},
        {"Format(2.345, '0.00')", "2.35"},
        {"Format(7, '000')", "007"},
        {"#1/2/2003#", 37623.0},  // python3: (date(2003,1,2) - date(1899,12,30)).days
        {"Year(#1/2/2003#)", 2003},
        {"Abs(-2)", 2},
    };
    for (const Case& c : cases) {
        Variant got = Eval(c.expr);
        if (c.expected.kind() == Variant::Kind::Double) {
            EXPECT_NEAR(got.AsDouble(), c.expected.AsDouble(), 1e-12) << c.expr;
        } else if (c.expected.kind() == Variant::Kind::Text) {
            EXPECT_EQ(got.AsString(), c.expected.AsString()) << c.expr;
        } else {
            EXPECT_EQ(got.AsInt64(), c.expected.AsInt64()) << c.expr;
        }
    }
}

TEST_F(JetSemantics, ConditionsMatchAsInJet) {
    struct Case {
        const char* where;
        int64_t rows;
    };
    // The row has V = 7.6, I = 7 and the Name 'Base'. BETWEEN has to accept its bounds in either
    // order, so I BETWEEN V AND 5 means 5 to 7.6 and holds for 7, where SQLite by itself would
    // find nothing.
    const Case cases[] = {
        {"V BETWEEN 8 AND 7", 1},  // bounds in either order
        {"V BETWEEN 7 AND 8", 1},
        {"V NOT BETWEEN 8 AND 7", 0},
        {"T BETWEEN 1234567891 AND 1234567890", 1},
        {"I BETWEEN V AND 5", 1},  // bounds from columns, reversed
        {"Name = 'BASE'", 1},      // text compares without case
        {"Name LIKE 'b*'", 1},
        {"Name LIKE 'B?se'", 1},
        {"Name LIKE 'B[a-c]se'", 1},
        {"Name LIKE 'B[!a]se'", 0},
        {"Name LIKE 'Base%'", 0},  // % is a plain character in Jet patterns
        {"'A12' LIKE 'A##'", 1},
        {"'A1x' LIKE 'A##'", 0},
        {"Name LIKE \"*as*\"", 1},
        {"Flag = True", 1},
        {"Flag = -1", 1},
        {"Flag <> 0", 1},
        {"Flag", 1},
        {"Not Flag", 0},
        {"Flag = False", 0},
        {"T = 1234567890.1234", 1},  // Currency against a literal written with "%19.4f"
        {"(I Mod 2) = 1", 1},
        {"(T Mod 1) = 0", 1},  // Jet rounds the seconds before Mod
    };
    for (const Case& c : cases) EXPECT_EQ(Count(c.where), c.rows) << c.where;
}

TEST_F(JetSemantics, AggregatesStDevVarFirstLast) {
    db->Execute("CREATE TABLE E (ID COUNTER, RecID LONG, X DOUBLE)");
    // ECEF-sized values: the spread must not drown in the size
    const double xs[] = {4000000.001, 4000000.003, 4000000.002, 4000000.006};
    // Binding hands over the double itself, so no digits are lost in a number text.
    for (double x : xs) db->ExecuteBound("INSERT INTO E (RecID, X) VALUES (1, ?)", {x});
    auto rs = db->OpenRecordset(
        "SELECT Count(X) AS N, StDev(X) AS S, StDevP(X) AS SP, Var(X) AS V, VarP(X) AS VP, First(X) AS F, Last(X) AS L "
        "FROM E GROUP BY RecID");
    // python3: statistics.stdev([1,3,2,6]) / 1000 = 0.0021602468994692868; pstdev = 0.001870828693386971
    EXPECT_EQ(rs->GetInteger("N"), 4);
    // In thousandths the values are 1, 3, 2 and 6 with mean 3, and the squared deviations add up
    // to 14: 14 / 3 gives the sample variance, 14 / 4 that of the population. The squares of the
    // raw values are near 1.6e13, where a double resolves only about 0.002, so a plain sum of
    // squares would bury this spread.
    EXPECT_NEAR(rs->GetDouble("S"), 0.0021602468994692868, 1e-9);
    EXPECT_NEAR(rs->GetDouble("SP"), 0.001870828693386971, 1e-9);
    // the inputs themselves carry 1e-10 m of representation error
    EXPECT_NEAR(rs->GetDouble("V"), 0.0021602468994692868 * 0.0021602468994692868, 1e-11);
    EXPECT_NEAR(rs->GetDouble("VP"), 0.001870828693386971 * 0.001870828693386971, 1e-11);
    // First and Last go by the order in which the rows were inserted, not by size: the smallest
    // value is first here by chance of the data, but 0.003 comes before 0.002.
    EXPECT_EQ(rs->GetDouble("F"), 4000000.001);
    EXPECT_EQ(rs->GetDouble("L"), 4000000.006);
    dao::Variant one;
    db->QueryValue("SELECT StDev(X) FROM E WHERE ID = 1", {}, 0, one);
    EXPECT_TRUE(one.IsNull());  // one value has no sample spread
}

TEST_F(JetSemantics, JetStatementForms) {
    db->Execute("CREATE TABLE Hdr (FileID LONG CONSTRAINT PrimaryKey PRIMARY KEY, GPSTimeBeg CURRENCY)");
    db->Execute("CREATE TABLE Ev (EventID COUNTER, FileID LONG, GPSTime CURRENCY)");
    db->Execute("INSERT INTO Hdr VALUES (1, 100)");
    db->Execute("INSERT INTO Hdr VALUES (2, 200)");
    db->Execute("INSERT INTO Ev (FileID, GPSTime) VALUES (1, 150.5)");
    db->Execute("INSERT INTO Ev (FileID, GPSTime) VALUES (2, 250.25)");
    db->Execute("INSERT INTO Ev (FileID, GPSTime) VALUES (3, 999)");
    // The statement changes the second table of the join, and the names without a table must be
    // found across both.
    db->Execute("UPDATE Hdr INNER JOIN Ev ON Hdr.FileID = Ev.FileID SET Ev.GPSTime = [GPSTime]-[GPSTimeBeg]");
    auto rs = db->OpenRecordset("SELECT GPSTime FROM Ev ORDER BY EventID");
    // GetInt64 gives a Currency in ten-thousandths: 150.5 - 100 = 50.5 reads as 505000.
    EXPECT_EQ(rs->GetInt64("GPSTime"), 505000);
    rs->MoveNext();
    EXPECT_EQ(rs->GetInt64("GPSTime"), 502500);
    rs->MoveNext();
    EXPECT_EQ(rs->GetInt64("GPSTime"), 9990000);  // no header: left alone
    // Only the Ev row that has a partner with FileID 2 goes, which leaves two of the three.
    db->Execute("DELETE Ev.* FROM Ev INNER JOIN Hdr ON Ev.FileID = Hdr.FileID WHERE Hdr.FileID = 2");
    Variant n;
    db->QueryValue("SELECT Count(*) FROM Ev", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 2);
    // The descending order makes FileID 2 the top row, so the check below also shows that the sort
    // comes before the cut.
    db->Execute("SELECT TOP 1 FileID, GPSTimeBeg INTO HdrCopy FROM Hdr ORDER BY FileID DESC");
    db->QueryValue("SELECT FileID FROM HdrCopy", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 2);
    // The new table must take over the column type; as a plain number the column would lose the
    // Currency reading in ten-thousandths.
    EXPECT_EQ(db->Database().GetTableDef("HdrCopy")->Field("GPSTimeBeg")->type, dao::dbCurrency);
    // The square brackets followed by a point are Jet's own way to write a subquery in FROM.
    db->QueryValue("SELECT Count(*) FROM [SELECT * FROM Ev WHERE FileID = 1]. AS D", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 1);
    db->QueryValue("SELECT DISTINCTROW FileID FROM Ev WHERE FileID = 3", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 3);
    // A stored query can then be used by its name, in FROM like a table and in OpenRecordset in
    // place of a statement.
    db->CreateQueryDef("EvOne", "SELECT * FROM Ev WHERE FileID = 1");
    db->QueryValue("SELECT Count(*) FROM EvOne", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 1);
    // The stored text comes back in its Jet form, as it was given, not as a translation.
    EXPECT_EQ(db->Database().QueryDefs().front().sql, "SELECT * FROM Ev WHERE FileID = 1");
    EXPECT_EQ(db->OpenRecordset("EvOne")->RecordCount(), 1);
}

TEST(JetLike, Patterns) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // The star also matches nothing, so "abc" fits "abc*". An opening bracket without its end
    // stands for itself, and a star or a lone hyphen within brackets is a plain character. Letters
    // match without case, beyond ASCII too.
    const Case cases[] = {
        {"", "*", true},      {"abc", "a*c", true}, {"abc", "a*b", false}, {"aXbXc", "*X*X*", true},
        {"abc", "???", true}, {"ab", "???", false}, {"a1", "a#", true},    {"a[", "a[", true},
        {"a-", "a[-]", true}, {"b", "[!a]", true},  {"a", "[!a]", false},  {"Q", "[a-z]", true},
        {"ÄB", "äb", true},   {"*", "[*]", true},   {"x*", "x[*]", true},  {"abc", "abc*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(dao::JetLike(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}

}  // namespace
