// Where a recordset stands after deletes, additions and edits, on a table
// and on a dynaset over it. Expected rows follow DAO's rules: a deleted row
// stays deleted and is passed over by every move, Find searches the
// recordset's own rows from the current one, an edited row keeps its place,
// an added row goes to the end and leaves the current row where it was.
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dao;

namespace {

// Runs the same moves, finds, deletes and edits on a recordset over a table and on a sorted query
// over it, and expects the same rows from both. The test parameter is the text SetUp opens as rs,
// on a new database of ten rows. The sequence test holds its cases as lambdas that work on rs and
// give back one number, and it calls SetUp again before each. The other tests check the table
// itself after deletes, and what rs reads once another recordset or a statement has changed its
// rows.
class Positions : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // SetUp also runs in mid-test, when rs still belongs to the database replaced on the next
        // line, so the recordset has to go first.
        rs.reset();
        // The new database is created while db still holds the old one, so each gets its own name:
        // p1.wqa, p2.wqa and so on.
        db = Database::Create(dir.File("p" + std::to_string(++files) + ".wqa"));
        db->Execute("CREATE TABLE T (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Odd LONG, S LONG, Name TEXT(10))");
        // IDs 1..10; S runs with the ID, so the dynaset's order is the table's
        for (int i = 1; i <= 10; ++i)
            db->Execute("INSERT INTO T (Odd, S, Name) VALUES (?, ?, ?)",
                        std::vector<Variant>{i % 2, i * 10, "n" + std::to_string(i)});
        rs = db->OpenRecordset(GetParam());
    }
    int64_t Id(Recordset& r) { return r.Value(r.FieldIndex("ID")).AsInt64(); }
    // Reads the IDs through a recordset of its own, so the result shows what the table holds,
    // whatever rs believes. There is no blank after the last ID.
    std::string Left() {
        std::string ids;
        auto all = db->OpenRecordset("SELECT ID FROM T ORDER BY ID");
        for (; !all->Eof(); all->MoveNext()) ids += (ids.empty() ? "" : " ") + all->Value(0).AsString();
        return ids;
    }
    // Leaves rs standing on the deleted row 2, with IDs 3 to 10 remaining; a MoveNext from here
    // lands on 3.
    void DeleteFirstTwo() {
        rs->MoveFirst();
        rs->Delete();
        rs->MoveNext();
        rs->Delete();
    }
    TestDir dir;
    int files = 0;
    std::unique_ptr<Database> db;
    std::unique_ptr<Recordset> rs;
};

TEST_P(Positions, FindDeleteFindNextDeletesExactlyTheMatches) {
    // Each FindNext starts from a row that has just been deleted, so the search has to go on from
    // that row's old place. IDs 1, 3, 5, 7 and 9 go.
    for (rs->FindFirst("Odd = 1"); !rs->NoMatch(); rs->FindNext("Odd = 1")) rs->Delete();
    EXPECT_EQ(Left(), "2 4 6 8 10");
    EXPECT_EQ(rs->RecordCount(), 5);
    // the recordset itself walks the five that are left
    std::string seen;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) seen += std::to_string(Id(*rs)) + " ";
    EXPECT_EQ(seen, "2 4 6 8 10 ");
    // seen is not cleared, so the string expected next holds the forward walk followed by the
    // backward one.
    for (rs->MoveLast(); !rs->Bof(); rs->MovePrevious()) seen += std::to_string(Id(*rs)) + " ";
    EXPECT_EQ(seen, "2 4 6 8 10 10 8 6 4 2 ");
}

TEST_P(Positions, SequencesLandOnTheRowDaoWould) {
    struct Case {
        const char* what;
        // Some cases give a position, a flag or a combined number instead of an ID; -1 stands for
        // a condition that did not hold.
        std::function<int64_t()> run;  // gives the ID the recordset stands on
        int64_t id;
    };
    const Case cases[] = {
        {"FindFirst, FindNext",
         [&] {
             rs->FindFirst("Odd = 0");
             rs->FindNext("Odd = 0");
             return Id(*rs);
         },
         4},
        {"FindFirst, AbsolutePosition",
         [&] {
             // Positions count from 0, so ID 5 is at 4.
             rs->FindFirst("ID = 5");
             return rs->AbsolutePosition();
         },
         4},
        {"FindNext without a later match keeps the row",
         [&] {
             rs->FindFirst("ID = 4");
             rs->FindNext("ID = 2");
             return rs->NoMatch() ? Id(*rs) : -1;
         },
         4},
        {"FindFirst without a match keeps the row",
         [&] {
             // A recordset opens on its first row, so this moves to ID 2, the row the failed
             // search must keep.
             rs->MoveNext();
             rs->FindFirst("ID = 99");
             return rs->NoMatch() ? Id(*rs) : -1;
         },
         2},
        {"FindNext from the end finds nothing",
         [&] {
             rs->MoveLast();
             rs->MoveNext();
             rs->FindNext("ID = 3");
             return rs->NoMatch() && rs->Eof() ? 1 : -1;
         },
         1},
        {"delete two, FindFirst ID = 5",
         [&] {
             DeleteFirstTwo();
             rs->FindFirst("ID = 5");
             return Id(*rs);
         },
         5},
        {"delete two, FindLast Odd = 1",
         [&] {
             DeleteFirstTwo();
             rs->FindLast("Odd = 1");
             return Id(*rs);
         },
         9},
        {"delete two, FindPrevious from 7",
         [&] {
             DeleteFirstTwo();
             rs->FindFirst("ID = 7");
             rs->FindPrevious("Odd = 1");
             return Id(*rs);
         },
         5},
        {"delete two, FindPrevious past the deleted rows",
         [&] {
             DeleteFirstTwo();
             // IDs 1 and 2 would match ID < 3 but are deleted, so nothing is found and ID 3 stays
             // current: 3 * 100 = 300.
             rs->FindFirst("ID = 3");
             rs->FindPrevious("ID < 3");
             return rs->NoMatch() ? Id(*rs) * 100 : -1;  // no match keeps the current row
         },
         300},
        {"delete two, Clone of ID 4",
         [&] {
             DeleteFirstTwo();
             rs->FindFirst("ID = 4");
             auto c = rs->Clone();
             return Id(*c);
         },
         4},
        {"delete two, AbsolutePosition of ID 5",
         [&] {
             // Deleted rows are not counted: 3, 4 and 5 are now at positions 0, 1 and 2.
             DeleteFirstTwo();
             rs->FindFirst("ID = 5");
             return rs->AbsolutePosition();
         },
         2},
        {"delete two, AbsolutePosition = 0",
         [&] {
             DeleteFirstTwo();
             rs->SetAbsolutePosition(0);
             return Id(*rs);
         },
         3},
        {"delete the last, MoveLast",
         [&] {
             rs->MoveLast();
             rs->Delete();
             rs->MoveFirst();
             rs->MoveLast();
             return Id(*rs);
         },
         9},
        {"delete all but one, MoveLast then MovePrevious",
         [&] {
             // Deletes while walking: MoveNext from a deleted row must reach the next one without
             // skipping any. Only ID 6 is left, so MovePrevious from it runs to Bof.
             for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
                 if (Id(*rs) != 6) rs->Delete();
             rs->MoveLast();
             int64_t last = Id(*rs);
             rs->MovePrevious();
             return rs->Bof() ? last : -1;
         },
         6},
        {"AddNew, Update: the current row stays",
         [&] {
             rs->FindFirst("ID = 3");
             rs->AddNew();
             // An S of 5 would sort before every other row, yet the current row must stay ID 3.
             rs->SetValue(rs->FieldIndex("S"), 5);
             rs->Update();
             return Id(*rs);
         },
         3},
        {"AddNew, Update, Bookmark = LastModified",
         [&] {
             rs->FindFirst("ID = 3");
             rs->AddNew();
             rs->Update();
             rs->SetBookmark(rs->LastModified());
             return Id(*rs);
         },
         11},
        {"AddNew after a delete, Bookmark of the current row",
         [&] {
             DeleteFirstTwo();
             rs->MoveNext();
             int64_t b = rs->Bookmark();
             rs->AddNew();
             rs->Update();
             rs->MoveFirst();
             rs->SetBookmark(b);
             return Id(*rs);
         },
         3},
        {"Edit of the sort column, FindNext",
         [&] {
             rs->FindFirst("ID = 3");
             rs->Edit();
             // Sorted afresh, S = 1000 would put the row last and FindNext would find nothing
             // after it. The row keeps its place, so the next odd ID is 5.
             rs->SetValue(rs->FieldIndex("S"), 1000);
             rs->Update();
             rs->FindNext("Odd = 1");
             return Id(*rs);
         },
         5},
        {"Edit of the sort column, MoveNext and the row's place",
         [&] {
             rs->FindFirst("ID = 3");
             rs->Edit();
             rs->SetValue(rs->FieldIndex("S"), 1000);
             rs->Update();
             rs->MoveNext();
             // ID 4 at position 3 gives 4 * 100 + 3 = 403; the edited row still counts at position
             // 2.
             return Id(*rs) * 100 + rs->AbsolutePosition();
         },
         403},
        {"Edit of the searched column, FindFirst sees the new value",
         [&] {
             rs->FindFirst("ID = 8");
             rs->Edit();
             rs->SetValue(rs->FieldIndex("Odd"), 1);
             rs->Update();
             rs->MoveFirst();
             // MoveFirst leaves rs on ID 1, and the search runs on from there. With the old value
             // of Odd it would pass over 8 and stop at 9.
             rs->FindNext("Odd = 1 AND ID > 7");
             return Id(*rs);
         },
         8},
    };
    for (const auto& c : cases) {
        // The lambdas reach rs through the fixture, so they work on the recordset opened here
        // although they were built before it.
        SetUp();  // fresh rows for each sequence
        // No case expects or returns -2, so a sequence that throws also fails the comparison
        // below.
        int64_t got = -2;
        try {
            got = c.run();
        } catch (const DaoError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
        EXPECT_EQ(got, c.id) << c.what;
    }
}

TEST_P(Positions, RowDeletedElsewhereReadsAsDeleted) {
    rs->FindFirst("ID = 4");
    // rs stands on ID 4 while another recordset deletes that row; rs learns of it when it next
    // reads or edits.
    auto other = db->OpenRecordset("T");
    other->FindFirst("ID = 4");
    other->Delete();
    try {
        rs->Value(0);
        ADD_FAILURE() << "read a deleted row";
    } catch (const DaoError& e) {
        EXPECT_STREQ(e.what(), "Record is deleted.");
    }
    EXPECT_THROW(rs->Edit(), DaoError);
    rs->MoveNext();
    EXPECT_EQ(Id(*rs), 5);
    // a change made elsewhere shows on the next read
    db->Execute("UPDATE T SET Name = 'x' WHERE ID = 5");
    EXPECT_EQ(rs->Value(rs->FieldIndex("Name")).AsString(), "x");
    // a streamed row deleted by a statement
    auto fresh = db->OpenRecordset(GetParam());
    db->Execute("DELETE FROM T WHERE ID = 1");
    EXPECT_THROW(fresh->Value(0), DaoError);
    fresh->MoveNext();
    EXPECT_EQ(Id(*fresh), 2);
    // Bookmark 4 names the row deleted above, so setting it must throw.
    EXPECT_THROW(rs->SetBookmark(4), DaoError);
}

// The generator names the second value, and any later one, Dynaset. Names within a suite must be
// unique, so a third value needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(TableAndDynaset, Positions, ::testing::Values("T", "SELECT * FROM T WHERE ID > 0 ORDER BY S"),
                         [](const auto& info) { return info.index == 0 ? std::string("Table") : std::string("Dynaset"); });

}  // namespace
