// Prepared statements kept per connection by their text: a recordset opened
// again takes the statement an earlier one let go, never one still in use,
// and sees the values bound now and the table definitions as they are now.
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace dao;

namespace {

class Reuse : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::Create(dir.File("r.wqa"));
        db->Execute("CREATE TABLE Sites (SiteID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, RecID LONG, Name TEXT(20))");
        for (int i = 1; i <= 6; ++i)
            db->Execute("INSERT INTO Sites (RecID, Name) VALUES (?, ?)",
                        std::vector<Variant>{Variant(i % 2), Variant("S" + std::to_string(i))});
    }
    static std::string Names(Recordset& rs) {
        std::string out;
        for (; !rs.Eof(); rs.MoveNext()) out += rs.Value(rs.FieldIndex("Name")).AsString() + " ";
        return out;
    }
    TestDir dir;
    std::unique_ptr<Database> db;
};

TEST_F(Reuse, RecordsetsOfOneTextOpenAtOnceEachHaveTheirOwnRows) {
    const std::string sql = "SELECT * FROM Sites WHERE RecID = ? ORDER BY SiteID";
    auto odd = db->OpenRecordset(sql, std::vector<Variant>{Variant(1)});
    auto even = db->OpenRecordset(sql, std::vector<Variant>{Variant(0)});
    odd->MoveNext();
    EXPECT_EQ(Names(*even), "S2 S4 S6 ");
    EXPECT_EQ(Names(*odd), "S3 S5 ");
    // let go half read, taken again with another value: from its first row
    even.reset();
    auto again = db->OpenRecordset(sql, std::vector<Variant>{Variant(1)});
    EXPECT_EQ(Names(*again), "S1 S3 S5 ");
    // the same text with no value bound is refused as before, not run with the old one
    again.reset();
    EXPECT_THROW(db->OpenRecordset(sql), DaoError);
}

TEST_F(Reuse, StatementIsKeptOnlyOnceLetGo) {
    const std::string text = "SELECT Name FROM Sites";
    sqlite3_stmt* handle = db->Prepare(text)->st;  // let go at once
    auto held = db->Prepare(text);
    EXPECT_EQ(held->st, handle);
    auto second = db->Prepare(text);
    EXPECT_NE(second->st, handle);
    // one kept past the connection's end is finalised by its holder
    db.reset();
    held.reset();
}

TEST_F(Reuse, DefinitionsChangedHereOrByAnotherConnectionAreSeen) {
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Sites")->FieldCount(), 3);
    db->AppendField("Sites", {"Hgt", dbDouble});
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Sites")->FieldCount(), 4);
    {
        auto other = Database::Open(dir.File("r.wqa"));
        other->Execute("ALTER TABLE Sites ADD COLUMN Code TEXT(8)");
        other->Execute("UPDATE Sites SET Code = 'K' WHERE SiteID = 2");
    }
    {
        auto rs = db->OpenRecordset("SELECT * FROM Sites WHERE SiteID = 2");
        ASSERT_EQ(rs->FieldCount(), 5);
        EXPECT_EQ(rs->Value(rs->FieldIndex("Code")).AsString(), "K");
    }
    // a table dropped and made again under its name, inside a level rolled back
    db->BeginTrans();
    db->Execute("DROP TABLE Sites");
    db->Execute("CREATE TABLE Sites (SiteID COUNTER, Other LONG)");
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Sites")->FieldCount(), 2);
    db->Rollback();
    EXPECT_EQ(Names(*db->OpenRecordset("SELECT * FROM Sites WHERE SiteID < 3 ORDER BY SiteID")), "S1 S2 ");
}

}  // namespace

// One run of a kept statement: its values bound afresh each time, the first
// column of a row it gives, and a failure thrown with the context given and
// the statement rewound for the next run.
TEST_F(Reuse, RunBindsAfreshAndGivesTheFirstColumn) {
    auto find = db->Prepare("SELECT SiteID FROM Sites WHERE Name = ?1");
    auto insert = db->Prepare("INSERT INTO Sites (SiteID, RecID, Name) VALUES (?1, ?2, ?3)");
    auto nothing = db->Prepare("SELECT NULL");
    EXPECT_EQ(db->Run(*find, {Variant("S3")}), std::optional<int64_t>(3));
    EXPECT_EQ(db->Run(*find, {Variant("none")}), std::nullopt);
    EXPECT_EQ(db->Run(*nothing, std::vector<Variant>{}), std::nullopt);  // NULL reads as no value
    EXPECT_EQ(db->Run(*insert, {Variant(9), Variant(1), Variant("S9")}), std::nullopt);
    EXPECT_EQ(db->Run(*find, {Variant("S9")}), std::optional<int64_t>(9));
    try {
        db->Run(*insert, {Variant(9), Variant(1), Variant("again")}, "adding S9");
        FAIL() << "a second row of one key";
    } catch (const DaoError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("adding S9: ", 0), 0u) << e.what();
    }
    EXPECT_THROW(db->Run(*find, std::vector<Variant>{}), DaoError);  // a value missing
    EXPECT_EQ(db->Run(*insert, {Variant(10), Variant(0), Variant("S10")}), std::nullopt);
    EXPECT_EQ(db->Run(*find, {Variant("S10")}), std::optional<int64_t>(10));
}

// Rows added one after another through one recordset: a value a mark held
// for the row before is not bound again, so each row must still land with
// its own values: the same again, a change, back to the value of two rows
// before, Null after a number and a number after Null, a row that sets
// fewer fields (another insert) and back, and a failed row in between. The
// fields are set by index, by name as variants and by name as typed
// numbers (stored over the slot's number of the row before).
TEST_F(Reuse, RowsAddedOneAfterAnotherKeepTheirOwnValues) {
    const Variant null;
    struct Row {
        Variant a, d, c, b, t;
        bool all = true;  // false: only A and D are set
    };
    const Row rows[] = {
        {1, 0.5, Currency{12345}, true, "x"},
        {1, 0.5, Currency{12345}, true, "x"},  // the same again
        {2, 0.5, Currency{12346}, false, "y"},
        {1, 0.5, Currency{12345}, true, "y"},               // back to the row before's
        {null, null, null, null, null},                     // Null after numbers
        {null, 0.25, Currency{0}, true, null},              // numbers after Null
        {3, 0.5, null, null, null, false},                  // fewer fields: the others Null
        {3, 0.5, Currency{12345}, true, "x"},               // back to every field
        {int64_t{1} << 40, 0.5, Currency{12345}, true, 7},  // too large for LONG: refused, nothing added
        {4, 0.5, Currency{12345}, true, 7},                 // a number where a text was
        {4, 2, Currency{12345}, true, 7},                   // a whole number into a real field
        {4, 2.0, Currency{12345}, true, 7},                 // ... and the same real after it
    };
    enum How { ByIndex, ByName, Typed };
    for (const How how : {ByIndex, ByName, Typed}) {
        SCOPED_TRACE("set " + std::to_string(how));
        const std::string table = "Vals" + std::to_string(how);
        db->Execute("CREATE TABLE " + table +
                    " (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, A LONG, D DOUBLE, C CURRENCY, B BIT, "
                    "T TEXT(4), U LONG CONSTRAINT U" +
                    table + " UNIQUE)");
        auto rs = db->OpenRecordset(table);
        const auto set = [&](const char* name, const Variant& v) {
            using K = Variant::Kind;
            if (how == ByIndex) return rs->SetValue(rs->FieldIndex(name), v);
            bool found = false;
            if (how == Typed && v.kind() == K::Integer)
                found = rs->SetField(name, v.AsInt64());
            else if (how == Typed && v.kind() == K::Double)
                found = rs->SetField(name, v.AsDouble());
            else if (how == Typed && v.kind() == K::Currency)
                found = rs->SetField(name, v.AsCurrency());
            else if (how == Typed && v.kind() == K::Boolean)
                found = rs->SetField(name, v.AsBool());
            else
                found = rs->SetField(name, v);
            EXPECT_TRUE(found) << name;
        };
        int u = 0;
        std::vector<std::vector<Variant>> expected;
        for (const Row& r : rows) {
            rs->AddNew();
            try {
                set("A", r.a);
                set("D", r.d);
                if (r.all) {
                    set("C", r.c);
                    set("B", r.b);
                    set("T", r.t);
                }
                set("U", ++u);
                rs->Update();
            } catch (const DaoError&) {
                rs->CancelUpdate();
                continue;
            }
            const Variant d = r.d.IsNull() ? null : Variant(r.d.AsDouble());
            expected.push_back(r.all ? std::vector<Variant>{r.a, d, r.c, r.b, r.t.IsNull() ? null : Variant(r.t.AsString())}
                                     : std::vector<Variant>{r.a, d, null, null, null});
        }
        // a row the engine refuses (a second U of one value) between two that go in
        rs->AddNew();
        set("A", 5);
        set("D", 0.75);
        set("U", 1);
        EXPECT_THROW(rs->Update(), DaoError);
        rs->CancelUpdate();
        rs->AddNew();
        set("A", 5);
        set("D", 0.75);
        set("U", ++u);
        rs->Update();
        expected.push_back({5, 0.75, null, null, null});
        rs.reset();

        auto back = db->OpenRecordset("SELECT A, D, C, B, T FROM " + table + " ORDER BY ID");
        size_t n = 0;
        for (; !back->Eof(); back->MoveNext(), ++n) {
            ASSERT_LT(n, expected.size());
            for (int f = 0; f < 5; ++f)
                EXPECT_EQ(back->Value(f), expected[n][static_cast<size_t>(f)]) << "row " << n << " field " << f;
        }
        EXPECT_EQ(n, expected.size());
    }
}

// A row added inside a write transaction goes OR FAIL (no statement
// journal); outside one, and in a transaction that has written nothing
// yet, as the default: one recordset kept across commits and rollbacks
// must see each end.
TEST_F(Reuse, RowsGoOrFailOnlyWhileAWriteTransactionIsOpen) {
    std::vector<bool> orFail;  // each insert stepped: whether OR FAIL
    sqlite3_trace_v2(
        db->Handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* out, void*, void* text) {
            const std::string sql = static_cast<const char*>(text);
            if (sql.rfind("INSERT", 0) == 0) static_cast<std::vector<bool>*>(out)->push_back(sql.rfind("INSERT OR FAIL", 0) == 0);
            return 0;
        },
        &orFail);
    auto rs = db->OpenRecordset("Sites");
    const auto add = [&](int recId) {
        rs->AddNew();
        rs->SetValue(rs->FieldIndex("RecID"), Variant(recId));
        rs->Update();
        return orFail.back();
    };
    EXPECT_FALSE(add(1)) << "outside a transaction";
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        db->BeginTrans();
        add(2);  // may go either way: the transaction writes from here
        EXPECT_TRUE(add(3));
        EXPECT_TRUE(add(4));
        if (commit)
            db->CommitTrans();
        else
            db->Rollback();
        EXPECT_FALSE(add(5)) << "after the transaction";
    }
    sqlite3_trace_v2(db->Handle(), 0, nullptr, nullptr);
}
