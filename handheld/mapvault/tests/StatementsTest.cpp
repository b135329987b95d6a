// The SQL toolkit and the text helpers: builders, cursors, pragmas and the
// bounded copy, join, split, version and uuid texts.
#include "TestDatabase.h"

#include "base/SqlBind.h"
#include "base/BoundedText.h"

#include <cstring>
#include <set>

namespace mvtest {
namespace {

// Adds nothing to CreatedDatabase but a name for the TEST_F groups below, which work on the db it
// inherits. GoogleTest builds a new fixture object for each test, so a cursor or an open
// transaction held by one db object is not passed on to the next test.
class OpenDB : public CreatedDatabase {
protected:
};

// Pins the result codes: 13 for a null table or a column count of 0 or 100, 24 for mode 4, 14 for
// a short buffer. The Params text has 42 characters (27 up to the opening bracket, 14 for the
// parameters, 1 to close), so 43 bytes with the terminator is the smallest size that works and 42
// fails.
TEST(SqlBuilders, CreateInsertScript) {
    struct Case {
        size_t size;
        const char* table;
        int columns;
        int mode;
        DBRes result;
        // Null where a failure is expected: the buffer is then not compared, so its content after
        // an error is not promised.
        const char* text;
    };
    for (const Case& c : {
             Case{256, "Params", 5, 1, 0, "INSERT INTO Params VALUES (?1,?2,?3,?4,?5)"},
             Case{256, "Maps", 12, 3, 0, "INSERT OR REPLACE INTO Maps VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)"},
             Case{256, "T", 1, 2, 0, "REPLACE INTO T VALUES (?1)"},
             Case{256, "Params", 0, 1, 13, nullptr},
             Case{256, "Params", 100, 1, 13, nullptr},
             Case{256, nullptr, 5, 1, 13, nullptr},
             Case{256, "Params", 5, 4, 24, nullptr},
             Case{20, "Params", 5, 1, 14, nullptr},
             // Room for the head but not for every parameter: four bytes must stay free before each.
             Case{30, "Params", 5, 1, 14, nullptr},
             Case{44, "Params", 5, 1, 0, "INSERT INTO Params VALUES (?1,?2,?3,?4,?5)"},
             Case{43, "Params", 5, 1, 0, "INSERT INTO Params VALUES (?1,?2,?3,?4,?5)"},
             Case{42, "Params", 5, 1, 14, nullptr},
         }) {
        char buffer[256];
        EXPECT_EQ(DBBase::CreateInsertScript(buffer, c.size, c.table, c.columns, c.mode), c.result) << c.size;
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
        }
    }
    char temp[16];
    EXPECT_EQ(TestDB::CreateTempName(temp, sizeof temp, "Maps"), 0);
    EXPECT_STREQ(temp, "MapsTemp");
    // MapsTemp has 8 characters and needs a ninth byte for the terminator.
    EXPECT_EQ(TestDB::CreateTempName(temp, 8, "Maps"), 14);
}

TEST(TextHelpers, StrCatStrParseAndCopies) {
    const char* two[] = {"ab", "cd"};
    struct Cat {
        size_t size;
        char sep;
        DBRes result;
        const char* text;
    };
    // Size counts the terminator: "ab,cd" needs 6. At 5 the call reports 14 but still leaves the
    // terminated part that fits, and a separator of 0 means none, which is why "abcd" fits in the
    // same 5 bytes.
    for (const Cat& c : {Cat{6, ',', 0, "ab,cd"}, Cat{5, ',', 14, "ab,c"}, Cat{5, 0, 0, "abcd"}, Cat{1, ',', 14, ""}}) {
        char buffer[8];
        EXPECT_EQ(StrCat(buffer, c.size, two, 2, c.sep), c.result);
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[8];
    // With size 0 there is no room even for a terminator, so this is a refused argument (13) and
    // not a truncation (14).
    EXPECT_EQ(StrCat(buffer, 0, two, 2, ','), 13);
    const char* withNull[] = {"ab", nullptr};
    EXPECT_EQ(StrCat(buffer, 8, withNull, 2, ','), 13);

    struct Parse {
        const char16_t* text;
        size_t count;
        DBRes result;
        std::vector<std::u16string> fields;
    };
    // Asking for more fields than the text has is no error; the rest come back empty. Too many
    // fields or one too long gives 14, and an overlong field ends the parse: "abcdef;x" yields
    // "abc" in the first field and an empty second one, not "x".
    for (const Parse& p : {Parse{u"a;b", 3, 0, {u"a", u"b", u""}}, Parse{u"a;b;c", 2, 14, {u"a", u"b"}},
                           Parse{u"", 2, 0, {u"", u""}}, Parse{u"abcdef;x", 2, 14, {u"abc", u""}}}) {
        // Left uninitialised on purpose of the check: an expected empty field passes only if
        // StrParse itself wrote a terminator there. The rows are 4 units wide, matching the last
        // argument, so each field holds at most 3 characters.
        char16_t fields[4][4];
        EXPECT_EQ(StrParse(p.text, u';', &fields[0][0], p.count, 4), p.result);
        for (size_t i = 0; i < p.fields.size(); ++i) EXPECT_EQ(std::u16string(fields[i]), p.fields[i]);
    }

    struct Copy {
        const char* source;
        size_t size;
        DBRes result;
        const char* text;
    };
    for (const Copy& c : {Copy{"abcd", 4, 14, "abc"}, Copy{"abc", 4, 0, "abc"}, Copy{"", 1, 0, ""}}) {
        char out[8];
        EXPECT_EQ(DBStrCpy(out, c.size, c.source), c.result);
        EXPECT_STREQ(out, c.text);
    }
    char16_t wide[4];
    EXPECT_EQ(DBStrCpy(wide, 4, u"abcd"), 14);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(DBStrCpy(wide, 4, "Zü", CP_UTF8), 0);
    EXPECT_EQ(std::u16string(wide), u"Zü");
    // Two characters and a terminator need 3 units. The converting copy reports a short buffer as
    // 1, where the same-width copy above gives 14, so callers cannot test for 14 alone.
    EXPECT_EQ(DBStrCpy(wide, 2, "Zü", CP_UTF8), 1);
    std::u16string w;
    EXPECT_EQ(DBStrCpy(w, "\xFF\xFE", CP_UTF8), 1);  // no UTF-8
    EXPECT_TRUE(w.empty());
    // A null source is accepted and gives an empty string, unlike the null piece that StrCat
    // refuses with 13.
    EXPECT_EQ(DBStrCpy(w, static_cast<const char*>(nullptr), CP_UTF8), 0);
    std::string n;
    EXPECT_EQ(DBStrCpy(n, u"Gr\u00FC\u00DF", CP_UTF8), 0);
    EXPECT_EQ(n, "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(DBStrCpy(n, u"x", 1252), 1);
}

TEST(TextHelpers, VersionsAndUuids) {
    struct V {
        const char* a;
        const char* b;
        size_t max;
        DBRes result;
    };
    // 7 means the first version is lower, 8 that it is higher, 0 that they are equal. A prefix
    // ranks below the longer text, so "1604" is lower than "160419". A text that does not end
    // within max is refused with 13 even when both are equal: "abc" has 3 characters and max is 2.
    for (const V& v :
         {V{"150702", "160419", 16, 7}, V{"160419", "150702", 16, 8}, V{"160419", "160419", 16, 0}, V{"1604", "160419", 16, 7},
          V{"abc", "abc", 2, 13}, V{"abc", "abc", 0, 13}, V{"\x80", "1", 16, 7}}) {  // narrow units compare as signed bytes
        EXPECT_EQ(CompareVersions(v.a, v.b, v.max), v.result) << v.a << " " << v.b;
    }
    EXPECT_EQ(CompareVersions(u"150702", u"160419", 16), 7);

    const std::string bare = "6a73f583-ec26-4650-b158-4d6de4ffba91";
    struct U {
        std::string text;
        DBRes result;
    };
    // The closing brace may be absent, but the length is bounded: the padded text has 1 + 36 + 40
    // = 77 characters and gives 12, a different code from the 1 for malformed text.
    for (const U& u : {U{bare, 0}, U{"{" + bare + "}", 0}, U{"{" + bare, 0}, U{"{" + bare + std::string(40, ' '), 12},
                       U{"6a73f583-ec26-4650-b158-4d6de4ffba9", 1}, U{"not a uuid", 1}}) {
        GUID g;
        EXPECT_EQ(DBUuidFromString(g, u.text.c_str()), u.result) << u.text;
        if (u.result == 0) {
            EXPECT_EQ(g.Data1, 0x6A73F583u);
        }
    }
    GUID g;
    ASSERT_EQ(DBUuidFromString(g, u"{6A73F583-EC26-4650-B158-4D6DE4FFBA91}"), 0);
    char text[40];
    // The braced form has 38 characters, so 39 bytes are the least that work.
    EXPECT_EQ(DBUuidToString(g, text, 38), 14);
    EXPECT_EQ(DBUuidToString(g, text, 39), 0);
    // The GUID was read from upper-case digits and comes out in lower case: the case of the input
    // is not kept.
    EXPECT_EQ(std::string(text), "{" + bare + "}");
    char copy[40];
    // CopyUUIDString writes upper case, unlike DBUuidToString. The flag decides the braces
    // whatever the source has: 39 bytes are needed with them, 37 without.
    EXPECT_EQ(CopyUUIDString(copy, sizeof copy, bare.c_str(), true), 0);
    EXPECT_STREQ(copy, "{6A73F583-EC26-4650-B158-4D6DE4FFBA91}");
    EXPECT_EQ(CopyUUIDString(copy, 37, ("{" + bare + "}").c_str(), false), 0);
    EXPECT_STREQ(copy, "6A73F583-EC26-4650-B158-4D6DE4FFBA91");
    EXPECT_EQ(CopyUUIDString(copy, 38, bare.c_str(), true), 14);
    EXPECT_EQ(CopyUUIDString(copy, sizeof copy, "6a73x583", true), 1);

    // Random texts: the alphabet only, and distinct even when made back to back.
    std::set<std::string> seen;
    // Eight hex digits give 16^8, about 4.3 billion texts. With even draws, 200 of them hold some
    // 19,900 pairs, so a chance duplicate turns up in roughly 5 of a million runs.
    for (int i = 0; i < 200; ++i) {
        std::string r;
        ASSERT_EQ(GetRandomString(8, r), 0);
        EXPECT_EQ(r.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 200u);
    std::string r;
    EXPECT_EQ(GetRandomString(0, r), 13);
    char p[8];
    EXPECT_EQ(FormatParamNumber(p, sizeof p, 12), 0);
    EXPECT_STREQ(p, "?12");
    EXPECT_EQ(FormatEqualParamNumber(p, sizeof p, 3), 0);
    EXPECT_STREQ(p, "=?3");
    // SQLite numbers its parameters from 1, so 0 is refused.
    EXPECT_EQ(FormatParamNumber(p, sizeof p, 0), 13);
}

TEST_F(OpenDB, StatementsPragmasAndCounts) {
    // RunScript is for statements without a result set: a SELECT gives 1, the same code as text
    // that does not parse.
    EXPECT_EQ(db.RunScript("SELECT 1"), 1);
    EXPECT_EQ(db.RunScript("CREATE TABLE T (X INT)"), 0);
    EXPECT_EQ(db.RunScript("not sql"), 1);
    EXPECT_EQ(db.RunScript(nullptr), 13);
    unsigned count = 7;
    EXPECT_EQ(db.QueryRowCount("T", &count), 0);
    EXPECT_EQ(count, 0u);
    // The 7 is there to be overwritten: on failure the count is set to 0 too, so a caller must
    // look at the result to tell a missing table from an empty one.
    count = 7;
    EXPECT_EQ(db.QueryRowCount("Missing", &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db.SetForeignKeysSwitch(false), 0);
    // The getter answers through its result code, 26 for on and 27 for off, so 0 is not the
    // success value here.
    EXPECT_EQ(db.GetForeignKeysSwitch(), 27);
    EXPECT_EQ(db.SetForeignKeysSwitch(true), 0);
    EXPECT_EQ(db.GetForeignKeysSwitch(), 26);
    EXPECT_EQ(db.SetInMemorySize(-1), 13);
    EXPECT_EQ(db.SetInMemorySize(0), 0);
    EXPECT_EQ(db.DropTable("T"), 0);
    EXPECT_EQ(db.DropTable("T"), 1);
    const char* pieces[] = {"SELECT", "*", "FROM", "Params"};
    sqlite3_stmt* s = nullptr;
    // The pieces carry no blanks of their own, so PrepareQuery has to separate them; run together
    // they would end in "FROMParams" and not parse.
    EXPECT_EQ(db.PrepareQuery(pieces, 4, &s), 0);
    sqlite3_finalize(s);
    std::vector<std::string> many(100, "xxxxxx");
    std::vector<const char*> ptrs;
    for (auto& m : many) ptrs.push_back(m.c_str());
    // 100 pieces of 6 characters make 600 before any separator, more than the joined text may
    // hold.
    EXPECT_EQ(db.PrepareQuery(ptrs.data(), ptrs.size(), &s), 14);
    EXPECT_EQ(db.CreateInsertQuery(nullptr, "Params", 5, 1), 12);
    // A unit (savepoint) rolls back as a whole, also inside a transaction.
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.BeginUnit("u"), 0);
    ASSERT_EQ(db.RunScript("CREATE TABLE U (X INT)"), 0);
    // The second argument is the result of the work done in the unit. A nonzero one undoes the
    // unit and is handed back, so the caller can return it directly; the surrounding transaction
    // can still be committed.
    EXPECT_EQ(db.EndUnit("u", 1), 1);
    EXPECT_EQ(db.CommitTransaction(), 0);
    EXPECT_EQ(db.QueryRowCount("U", &count), 1);
}

// Kept statements: one given back comes out again reset and unbound, two
// users of one text at once get two statements, and the connection closes
// clean (no statement left behind) also while one is still out.
TEST_F(OpenDB, KeptStatements) {
    ASSERT_EQ(db.RunScript("CREATE TABLE T (X INT)"), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO T VALUES (1)"), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO T VALUES (2)"), 0);
    const char* kSql = "SELECT X FROM T WHERE X >= ?1 ORDER BY X";
    sqlite3_stmt* first = nullptr;
    {
        sql::Statement outer;
        ASSERT_EQ(db.PrepareCached(kSql, outer), 0);
        first = outer.s;
        // The two users bind different values, 2 and 1, so that each stands on its own row. With
        // one shared statement, the inner use would move the outer one off row 2.
        ASSERT_EQ(sqlite3_bind_int(outer.s, 1, 2), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(outer.s), SQLITE_ROW);
        sql::Statement inner;
        ASSERT_EQ(db.PrepareCached(kSql, inner), 0);
        EXPECT_NE(inner.s, outer.s);
        ASSERT_EQ(sqlite3_bind_int(inner.s, 1, 1), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(inner.s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(inner.s, 0), 1);
        EXPECT_EQ(sqlite3_column_int(outer.s, 0), 2);
    }
    {
        sql::Statement again;
        ASSERT_EQ(db.PrepareCached(kSql, again), 0);
        // Locals are destroyed in reverse order, so inner went back before outer; the next request
        // for this text gets outer's statement.
        EXPECT_EQ(again.s, first);
        // Unbound: ?1 is NULL, so nothing compares.
        EXPECT_EQ(sqlite3_step(again.s), SQLITE_DONE);
    }
    // One statement swapped out of its holder belongs to whoever took it.
    sqlite3_stmt* taken = nullptr;
    {
        sql::Statement s;
        ASSERT_EQ(db.PrepareCached(kSql, s), 0);
        // The swap leaves null in the holder, so nothing goes back when it ends, and the finalize
        // below is the only one. The next PrepareCached must not come up with this pointer.
        std::swap(taken, s.s);
    }
    sqlite3_finalize(taken);
    sql::Statement open;
    ASSERT_EQ(db.PrepareCached(kSql, open), 0);
    EXPECT_EQ(db.CloseDB(), 1);  // the statement still out keeps the connection
    open.Release();
    // Given back after the close it is finalised, which lets the connection go.
    ASSERT_EQ(db.OpenDB(), 0);
    ASSERT_EQ(db.PrepareCached(kSql, open), 0);
    open.Release();
    EXPECT_EQ(db.CloseDB(), 0);
}

// A transaction begun inside another nests: its rollback undoes only its
// own rows, its commit keeps them for the outer one to commit or undo.
TEST_F(OpenDB, TransactionsNest) {
    ASSERT_EQ(db.RunScript("CREATE TABLE N (X INT)"), 0);
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO N VALUES (1)"), 0);
    // SQLite refuses a plain BEGIN inside a transaction, so the nesting depth has to be kept by
    // db.
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO N VALUES (2)"), 0);
    EXPECT_EQ(db.RollbackTransaction(), 0);
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO N VALUES (3)"), 0);
    EXPECT_EQ(db.CommitTransaction(), 0);
    EXPECT_FALSE(sqlite3_get_autocommit(db.GetDB()));  // the outer one is still open
    EXPECT_EQ(db.CommitTransaction(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db.GetDB()));
    unsigned count = 0;
    ASSERT_EQ(db.QueryRowCount("N", &count), 0);
    // Rows 1 and 3 remain; 2 went with the inner rollback.
    EXPECT_EQ(count, 2u);
    // An outer rollback takes the committed inner rows with it.
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO N VALUES (4)"), 0);
    EXPECT_EQ(db.CommitTransaction(), 0);
    EXPECT_EQ(db.RollbackTransaction(), 0);
    ASSERT_EQ(db.QueryRowCount("N", &count), 0);
    EXPECT_EQ(count, 2u);
    // A begin left open by a closed connection is forgotten with it.
    ASSERT_EQ(db.BeginTransaction(), 0);
    ASSERT_EQ(db.CloseDB(), 0);
    ASSERT_EQ(db.OpenDB(), 0);
    // Were the old depth still counted, this begin would pass for an inner one, and its commit
    // would not bring autocommit back.
    ASSERT_EQ(db.BeginTransaction(), 0);
    EXPECT_EQ(db.CommitTransaction(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db.GetDB()));
}

TEST_F(OpenDB, TableRebuildSteps) {
    // The pieces an upgrade step rebuilds a table with.
    ASSERT_EQ(db.RunScript("CREATE TABLE Layers2 (X INT)"), 0);
    ASSERT_EQ(db.RunScript("INSERT INTO Layers2 VALUES (1)"), 0);
    EXPECT_EQ(db.RenameTable("Layers2", "LayersTemp"), 0);
    // CreateTableCopy takes the rows along with the columns, and CopyTable appends them once more:
    // 1 + 1 gives the 2 counted below.
    EXPECT_EQ(db.CreateTableCopy("LayersCopy", "LayersTemp"), 0);
    EXPECT_EQ(db.CopyTable("LayersCopy", "LayersTemp"), 0);
    unsigned count = 0;
    ASSERT_EQ(db.QueryRowCount("LayersCopy", &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(db.DeleteFrom("LayersCopy"), 0);
    ASSERT_EQ(db.QueryRowCount("LayersCopy", &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db.DeleteFrom(""), 13);
    EXPECT_EQ(db.CopyTable(nullptr, "LayersTemp"), 13);
    EXPECT_EQ(db.RenameTable("LayersTemp", std::string(120, 'x').c_str()), 14);
    ASSERT_EQ(db.RunScript("CREATE VIEW V AS SELECT 1"), 0);
    EXPECT_EQ(db.DropView("V"), 0);
    // The Background column exists already: the ALTER fails.
    EXPECT_EQ(db.AddBackgroundToMapsTable(), 1);
    ASSERT_EQ(db.RunScript("ALTER TABLE Maps DROP COLUMN Background"), 0);
    EXPECT_EQ(db.AddBackgroundToMapsTable(), 0);
}

TEST_F(OpenDB, CursorProtocol) {
    CoordSys cs;
    QueryHandle* handle = nullptr;
    // Empty table: 19 and nothing to close.
    EXPECT_EQ(db.GetFirstCoordSystem(&handle, cs), 19);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(db.GenerateDefaultCoordSysList(), 0);
    ASSERT_EQ(db.GetFirstCoordSystem(&handle, cs), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetKind(), 1);
    // Starts at 1 because GetFirstCoordSystem has already delivered a row.
    int rows = 1;
    while (db.GetNextCoordSystem(handle, cs) == 0) ++rows;
    EXPECT_EQ(rows, 7);
    FullMapInfo map;
    EXPECT_EQ(db.GetNextMap(handle, map), 13);  // a maps read on a coordinate-systems cursor
    EXPECT_EQ(db.GetFirstMap(&handle, map, 0), 13);
    // The two refused calls leave the cursor usable: after the loop ran to its end, Rewind makes
    // rows available again.
    EXPECT_EQ(handle->Rewind(), 0);
    EXPECT_EQ(db.GetNextCoordSystem(handle, cs), 0);
    // A reused handle is finalised and prepared again.
    EXPECT_EQ(db.GetFirstCoordSystem(&handle, cs, u"CSG_ETRS89"), 0);
    EXPECT_EQ(std::u16string(cs.GetName()), u"ETRS89");
    EXPECT_EQ(db.GetNextCoordSystem(handle, cs), 19);
    EXPECT_EQ(DBBase::CloseQueryHandle(handle), 0);
    EXPECT_EQ(DBBase::CloseQueryHandle(static_cast<QueryHandle*>(nullptr)), 13);
    QueryObject object;
    EXPECT_EQ(db.GetFirstCoordSystem(object, cs), 0);
    EXPECT_EQ(db.GetNextCoordSystem(object, cs), 0);
    EXPECT_EQ(DBBase::CloseQueryHandle(object), 0);
    EXPECT_EQ(object.handle, nullptr);
    DBSimpleQueryHandle plain;
    EXPECT_EQ(plain.Attach(nullptr), 0);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(db.PrepareQuery("SELECT 1", &s), 0);
    EXPECT_EQ(plain.Attach(s), 0);
    sqlite3_stmt* t = nullptr;
    ASSERT_EQ(db.PrepareQuery("SELECT 2", &t), 0);
    // A handle that already holds a statement refuses another with 32. The refused one stays with
    // the caller, hence the finalize.
    EXPECT_EQ(plain.Attach(t), 32);
    sqlite3_finalize(t);
}

}  // namespace
}  // namespace mvtest
