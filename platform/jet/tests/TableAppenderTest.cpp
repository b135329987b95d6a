// Rows written by a TableAppender against the same rows written by a
// recordset's AddNew / Update: stored values and their storage classes,
// refusals, defaults, counters reserved together, and the order of rows
// that refer to rows of another appender.
#include "jet/Database.h"
#include "jet/Recordset.h"
#include "jet/TableAppender.h"

#include "TestDir.h"

#include <gtest/gtest.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace dao;

namespace {

// Writes the same values through a recordset and through a TableAppender and compares what SQLite
// then holds, and what each refuses. SetUp makes two tables of one definition, so both writers can
// use the same IDs side by side. Row and Query read the results straight from the connection's
// SQLite handle, past the recordset layer. An appender collects rows on Insert and must be flushed
// before they are read back, so the tests call Flush ahead of their checks. The later tests cover
// defaults, batches, rows that depend on another appender, and the numbers given out for counters.
class Appender : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::Create(dir.File("a.wqa"));
        for (const char* table : {"T", "T2"})
            db->Execute(std::string("CREATE TABLE ") + table +
                        " (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, B BIT, Y BYTE, I SHORT, L LONG, "
                        "C CURRENCY, S SINGLE, D DOUBLE, DT DATETIME, X TEXT(5), M MEMO, G GUID, BIN LONGBINARY, "
                        "DEF LONG DEFAULT 7)");
    }
    // The columns of a row but its ID, each with its storage class.
    std::string Row(const std::string& table, int64_t id) {
        // A row reads like "i:1|null|t:abc|", and a row that does not exist gives an empty string.
        // A blob shows its byte count, not its content.
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db->Handle(), ("SELECT * FROM " + table + " WHERE ID = ?").c_str(), &st);
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 1; i < sqlite3_column_count(st); ++i) {
                const char* t = nullptr;
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER:
                        out += "i:" + std::to_string(sqlite3_column_int64(st, i));
                        break;
                    case SQLITE_FLOAT:
                        out += "f:" + std::to_string(sqlite3_column_double(st, i));
                        break;
                    case SQLITE_TEXT:
                        // The text is fetched before its length is asked for, since
                        // sqlite3_column_bytes gives the size of the form the value was last
                        // converted to.
                        t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                        out += "t:" + std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, i)));
                        break;
                    case SQLITE_BLOB:
                        out += "b:" + std::to_string(sqlite3_column_bytes(st, i));
                        break;
                    default:
                        out += "null";
                        break;
                }
                out += '|';
            }
        sqlite3_finalize(st);
        return out;
    }
    // Gives each row on a line of its own with | between the columns. sqlite3_column_text returns
    // a null pointer for NULL, which is written out as the word null.
    std::string Query(const std::string& sql) {
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db->Handle(), sql, &st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "null");
            }
            out += '\n';
        }
        sqlite3_finalize(st);
        return out;
    }
    TestDir dir;
    std::unique_ptr<Database> db;
};

struct ValueCase {
    const char* column;
    Variant value;
};

}  // namespace

TEST_F(Appender, StoresEachValueAsUpdateDoesAndRefusesWhatUpdateRefuses) {
    // No outcome is listed beside the values: whatever the recordset does with one, storing it or
    // refusing it with a message, is what the appender must do. Several sit at a limit, such as
    // 255 and 256 for a BYTE.
    const std::vector<ValueCase> cases = {
        {"B", Variant(true)},
        {"B", Variant(0)},
        {"B", Variant("True")},
        {"Y", Variant(255)},
        {"Y", Variant(256)},
        {"Y", Variant(-1)},
        {"I", Variant(-32768)},
        {"I", Variant(40000)},
        {"I", Variant(2.5)},
        {"L", Variant(2147483647LL)},
        {"L", Variant(2147483648LL)},
        {"L", Variant("12")},
        {"L", Variant("abc")},
        {"L", Variant(3.5)},
        {"L", Variant()},
        {"C", Variant(1.23456)},
        {"C", Variant(Currency{12345})},
        {"S", Variant(0.1)},
        {"D", Variant(0.1)},
        {"D", Variant(7)},
        {"D", Variant("1.5")},
        {"DT", Variant(45000.25)},
        {"DT", Variant(Date{1.5})},
        {"X", Variant("abcde")},
        {"X", Variant("abcdef")},
        {"X", Variant("äöüßé")},
        {"X", Variant(12345)},
        {"M", Variant(std::string(10000, 'm'))},
        {"M", Variant(2.5)},
        {"G", Variant("{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}")},
        {"G", Variant("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D")},
        {"G", Variant("{guid {0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}}")},
        {"G", Variant("not a guid")},
        {"BIN", Variant(Bytes{1, 2, 3})},
        {"BIN", Variant("xyz")},
        {"BIN", Variant(5)},
        {"DEF", Variant(1)},
    };
    // the recordset writes table T, the appender T2 under the same numbers
    auto rs = db->OpenRecordset("T");
    TableAppender appender(*db, "T2");
    for (size_t k = 0; k < cases.size(); ++k) {
        const ValueCase& c = cases[k];
        SCOPED_TRACE(std::string(c.column) + " = " + (c.value.IsNull() ? "Null" : c.value.AsString()));
        rs->AddNew();
        // Stays empty when Update takes the row; otherwise it holds the message the appender has
        // to repeat.
        std::string refused;
        try {
            rs->SetValue(rs->FieldIndex(c.column), c.value);
            rs->Update();
        } catch (const DaoError& e) {
            refused = e.what();
            rs->CancelUpdate();
        }
        // A stored row lends its own ID to its twin in T2. A refused one has none, so it gets
        // 100000 plus its index, for example 100004 for k = 4, clear of the recordset's small
        // numbers.
        const int64_t id = refused.empty() ? rs->LastModified() : 100000 + static_cast<int64_t>(k);
        appender.SetInteger(appender.Column("ID"), id);
        try {
            appender.Set(appender.Column(c.column), c.value);
            // Reached only if Set did not throw, so a refusal by the recordset alone shows up
            // here.
            EXPECT_EQ(refused, "") << "refused by Update, taken by the appender";
        } catch (const DaoError& e) {
            EXPECT_EQ(refused, e.what());
        }
        // Also runs after a refused Set: the row then goes in with its ID and defaults alone, and
        // the appender must remain usable for the next case.
        appender.Insert();
        appender.Flush();
        if (refused.empty()) EXPECT_EQ(Row("T2", id), Row("T", id));
        // a number or a text through its own setter: the same row, the same refusal
        const Variant::Kind kind = c.value.kind();
        // Only integers, doubles and texts are tried again through a typed setter; the other kinds
        // end their case here.
        if (kind != Variant::Kind::Integer && kind != Variant::Kind::Double && kind != Variant::Kind::Text) continue;
        // The second row needs another ID. Adding 300000 gives numbers just above 300000 or from
        // 400000 on, which leaves 200000 and 200001 free for the rows after the loop.
        appender.SetInteger(appender.Column("ID"), id + 300000);
        std::string typed;
        try {
            const int column = appender.Column(c.column);
            if (kind == Variant::Kind::Integer)
                appender.SetInteger(column, c.value.AsInt64());
            else if (kind == Variant::Kind::Double)
                appender.SetDouble(column, c.value.AsDouble());
            else
                appender.SetText(column, *c.value.AsText());
        } catch (const DaoError& e) {
            typed = e.what();
        }
        EXPECT_EQ(typed, refused) << "by the typed setter";
        appender.Insert();
        appender.Flush();
        if (refused.empty()) EXPECT_EQ(Row("T2", id + 300000), Row("T", id)) << "by the typed setter";
    }
    // values set as they are against the same values converted
    appender.SetInteger(appender.Column("ID"), 200000);
    // The sixteen bytes stand in the order of the digits in the GUID text set for row 200001, so
    // both rows must store the same value.
    appender.SetGuid(appender.Column("G"),
                     {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x6A, 0x7B, 0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D});
    appender.SetText(appender.Column("M"), "memo");
    appender.SetInteger(appender.Column("L"), -5);
    appender.SetDouble(appender.Column("D"), 0.1);
    appender.Insert();
    appender.SetInteger(appender.Column("ID"), 200001);
    appender.SetText(appender.Column("G"), "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}");
    appender.Set(appender.Column("M"), Variant("memo"));
    appender.Set(appender.Column("L"), Variant(-5));
    appender.Set(appender.Column("D"), Variant(0.1));
    appender.Insert();
    // into another column a GUID is its text, refused where too long
    EXPECT_THROW(appender.SetGuid(appender.Column("X"), {}), DaoError);
    EXPECT_THROW(appender.SetText(appender.Column("X"), "abcdef"), DaoError);
    // A SHORT ends at 32767.
    EXPECT_THROW(appender.SetInteger(appender.Column("I"), 40000), DaoError);
    // As text, 123456.5 has 8 characters, and X holds 5.
    EXPECT_THROW(appender.SetDouble(appender.Column("X"), 123456.5), DaoError);
    // No Insert follows the refused values, so what is written here is the two complete rows
    // above.
    appender.Flush();
    EXPECT_EQ(Row("T2", 200000), Row("T2", 200001));
    // The text was given in lower case; it is stored in upper case with its braces.
    EXPECT_EQ(Query("SELECT G FROM T2 WHERE ID = 200001"), "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}\n");
}

TEST_F(Appender, UnsetColumnsTakeTheirDefaultsAndRowsOfDefaultsAlone) {
    TableAppender appender(*db, "T");
    appender.Insert();                                 // no column set at all
    appender.Set(appender.Column("x"), Variant("a"));  // names compare without case
    appender.Insert();
    appender.Flush();
    EXPECT_EQ(Query("SELECT ID, X, DEF, M IS NULL FROM T ORDER BY ID"), "1|null|7|1\n2|a|7|1\n");
    // An unknown name gives -1 instead of throwing; the failure comes when that index is used in a
    // Set.
    EXPECT_EQ(appender.Column("NoSuchColumn"), -1);
    EXPECT_THROW(appender.Set(-1, Variant(1)), DaoError);
    EXPECT_THROW(TableAppender(*db, "NoSuchTable"), DaoError);
}

TEST_F(Appender, ManyRowsInBatchesKeepTheirOrderWhateverColumnsTheySet) {
    // 1000 rows, the set of columns changing now and then, in and out of a batch
    TableAppender appender(*db, "T");
    db->BeginTrans();
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        // True for seven rows out of every 21: i = 0 to 6, 21 to 27 and so on. The set of columns
        // therefore also changes in the middle of a batch.
        const bool withText = (i / 7) % 3 == 0;
        appender.Set(appender.Column("L"), Variant(i));
        if (withText) appender.SetText(appender.Column("M"), "r" + std::to_string(i));
        if (i % 100 == 99) appender.SetDouble(appender.Column("D"), i / 4.0);
        appender.Insert();
        char d[32] = "null";
        if (i % 100 == 99) std::snprintf(d, sizeof d, "%.2f", i / 4.0);
        // For i = 99, 99 / 7 = 14 and 14 % 3 = 2, so there is no text, and D is 99 / 4.0: the line
        // is "100|99|null|24.75".
        expected += std::to_string(i + 1) + "|" + std::to_string(i) + "|" + (withText ? "r" + std::to_string(i) : "null") + "|" +
                    d + "\n";
        // Insert writes a batch out by itself, so at most 64 rows are waiting once it returns.
        EXPECT_LE(appender.Waiting(), 64u);
    }
    // 1000 is not a multiple of 64, and rows still waiting have to be written before the commit to
    // belong to this transaction.
    appender.Flush();
    db->CommitTrans();
    EXPECT_EQ(appender.Waiting(), 0u);
    EXPECT_EQ(Query("SELECT ID, L, M, CASE WHEN D IS NULL THEN NULL ELSE printf('%.2f', D) END FROM T ORDER BY ID"), expected);
    EXPECT_EQ(Query("SELECT seq FROM sqlite_sequence WHERE name = 'T'"), "1000\n");
}

TEST_F(Appender, RowsReferringToAnotherTableFollowItsRowsAndAFailureLeavesNone) {
    db->Execute("CREATE TABLE Child (ChildID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, ParentID LONG)");
    db->AppendRelation({"TChild", "T", "Child", 0, {{"ID", "ParentID"}}});
    TableAppender parents(*db, "T");
    // children keeps to the order of parents through this pointer. parents is declared first and
    // so is destroyed last.
    TableAppender children(*db, "Child", &parents);
    db->BeginTrans();
    // Gives the first of 100 consecutive numbers. T is empty, so they are 1 to 100, and children
    // can name a parent's ID before that parent has been written.
    const int64_t first = db->ReserveCounters("T", 100);
    for (int64_t id = first; id < first + 100; ++id) {
        parents.SetInteger(parents.Column("ID"), id);
        parents.Insert();
        for (int k = 0; k < 3; ++k) {
            children.SetInteger(children.Column("ParentID"), id);
            children.Insert();  // a full batch of children writes the parents waiting first
        }
    }
    // parents is never flushed directly; its count of 0 below shows that flushing the children
    // wrote its last rows too.
    children.Flush();
    db->CommitTrans();
    EXPECT_EQ(Query("SELECT COUNT(*), MIN(ParentID), MAX(ParentID) FROM Child"), "300|1|100\n");
    EXPECT_EQ(parents.Waiting(), 0u);

    // a child without its parent: the transaction keeps nothing of the save
    db->BeginTrans();
    children.SetInteger(children.Column("ParentID"), 5);
    children.Insert();
    // Parent 5 exists and 999 does not, so the flush fails on the second row after a valid first
    // one.
    children.SetInteger(children.Column("ParentID"), 999);
    children.Insert();
    EXPECT_THROW(children.Flush(), DaoError);
    // A failed flush drops its waiting rows, so a later flush does not try them again.
    EXPECT_EQ(children.Waiting(), 0u);
    db->Rollback();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Child"), "300\n");
}

TEST_F(Appender, CountersReservedTogetherAreTheNumbersReservedOneByOne) {
    db->Execute("INSERT INTO T (L) VALUES (1)");
    db->Execute("INSERT INTO T (ID, L) VALUES (40, 2)");
    db->Execute("DELETE FROM T WHERE ID = 40");  // the sequence stays ahead of the rows
    // The sequence remains at 40 although that row is gone, so the five numbers are 41 to 45 and
    // the next single one is 46.
    EXPECT_EQ(db->ReserveCounters("T", 5), 41);
    EXPECT_EQ(db->ReserveCounter("T"), 46);
    EXPECT_EQ(Query("SELECT seq FROM sqlite_sequence WHERE name = 'T'"), "46\n");
    db->Execute("INSERT INTO T (ID, L) VALUES (60, 3)");  // a row past the sequence
    // The inserted ID 60 is beyond the 46 reached so far, so counting goes on from it: 61 to 63
    // here, then 64.
    EXPECT_EQ(db->ReserveCounters("T", 3), 61);
    EXPECT_EQ(db->ReserveCounter("T"), 64);
    // A count of zero is refused rather than answered with a number nobody has reserved.
    EXPECT_THROW(db->ReserveCounters("T", 0), DaoError);
}

TEST_F(Appender, CountersFollowTheSequenceRowThroughRollbacksAndDroppedTables) {
    // the first number makes the sequence row; a rollback takes it away again
    db->BeginTrans();
    // The rollback also undoes this reservation, so 1 has to be given out again. A position
    // remembered from before the rollback would be wrong.
    EXPECT_EQ(db->ReserveCounter("T2"), 1);
    db->Rollback();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'T2'"), "0\n");
    EXPECT_EQ(db->ReserveCounters("T2", 2), 1);
    EXPECT_EQ(Query("SELECT seq FROM sqlite_sequence WHERE name = 'T2'"), "2\n");
    // the engine's own inserts move the sequence on; the next number follows them
    db->Execute("INSERT INTO T2 (L) VALUES (1)");
    // 1 and 2 were reserved above and the engine's insert took 3, which makes this 4.
    EXPECT_EQ(db->ReserveCounter("T2"), 4);
    // a dropped table's sequence row goes; another table's row may take its place
    db->Execute("DROP TABLE T2");
    db->Execute("CREATE TABLE T3 (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, L LONG)");
    db->Execute("INSERT INTO T3 (L) VALUES (1)");
    db->Execute("CREATE TABLE T2 (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, L LONG)");
    // The new T2 starts at 1 again, whatever the dropped table had reached.
    EXPECT_EQ(db->ReserveCounter("T2"), 1);
    // T3 must still stand at 1: a number written to the sequence row T2 used to have could have
    // changed T3's instead.
    EXPECT_EQ(Query("SELECT name, seq FROM sqlite_sequence WHERE name IN ('T2', 'T3') ORDER BY name"), "T2|1\nT3|1\n");
}
