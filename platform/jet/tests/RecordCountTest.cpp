// CountRows: every row of a recordset, as MoveLast would reach them, counted
// without moving off the current row.
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dao;

namespace {

// Checks CountRows against the count that MoveLast leaves in RecordCount, over a small table.
// SetUp builds a database of ten known rows for each test. The first test opens each query twice,
// counts on one recordset and walks the other to its end, then checks that the counting one still
// stands on its row and reads on from there. The second adds and deletes rows through one
// recordset and counts after each change.
class JetCount : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::Create(dir.File("c.wqa"));
        db->Execute(
            "CREATE TABLE Epochs (EpochID COUNTER, RecID LONG, X DOUBLE, Enabled YESNO, "
            "CONSTRAINT PrimaryKey PRIMARY KEY (EpochID))");
        for (long long i = 1; i <= 10; ++i) {
            // RecID alternates 1, 0 and Enabled is false for 3, 6 and 9, so RecID = 1 AND Enabled
            // = TRUE leaves X = 1, 5 and 7: the 3 rows of the first case.
            const Variant row[] = {Variant(i % 2), Variant(static_cast<double>(i)), Variant(i % 3 != 0)};
            db->Execute("INSERT INTO Epochs (RecID, X, Enabled) VALUES (?, ?, ?)", row);
        }
    }
    TestDir dir;
    std::unique_ptr<Database> db;
};

TEST_F(JetCount, CountRowsGivesWhatMoveLastReachesAndStaysOnTheRow) {
    struct Case {
        const char* sql;
        std::vector<Variant> params;
        int64_t rows;
    };
    const Case cases[] = {
        {"SELECT * FROM Epochs WHERE RecID = 1 AND Enabled = TRUE ORDER BY X DESC", {}, 3},
        {"SELECT X FROM Epochs WHERE RecID = ? ORDER BY X", {Variant(0LL)}, 5},
        {"Epochs", {}, 10},
        {"SELECT * FROM Epochs WHERE X > 100", {}, 0},
        {"SELECT RecID, Count(*) AS N FROM Epochs GROUP BY RecID", {}, 2},
        {"SELECT TOP 4 X FROM Epochs ORDER BY X", {}, 4},
    };
    for (const Case& c : cases) {
        auto counted = db->OpenRecordset(c.sql, c.params);
        auto walked = db->OpenRecordset(c.sql, c.params);
        const bool empty = counted->Eof();
        const Variant first = empty ? Variant() : counted->Value(0);
        EXPECT_EQ(counted->CountRows(), c.rows) << c.sql;
        EXPECT_EQ(counted->RecordCount(), c.rows) << c.sql;
        walked->MoveLast();
        EXPECT_EQ(walked->RecordCount(), c.rows) << c.sql;
        // An ASSERT, because the reads below need a current row exactly when there was one before
        // counting.
        ASSERT_EQ(counted->Eof(), empty) << c.sql;
        if (empty) continue;
        EXPECT_EQ(counted->Value(0).AsString(), first.AsString()) << c.sql;
        counted->MoveNext();  // reading goes on from the row it stood on
        EXPECT_EQ(counted->Eof(), c.rows == 1) << c.sql;
    }
}

TEST_F(JetCount, CountRowsTakesInRowsAddedAndLeavesOutRowsDeleted) {
    auto rs = db->OpenRecordset("SELECT * FROM Epochs WHERE RecID = 1 ORDER BY X");
    rs->AddNew();
    rs->SetValue(rs->FieldIndex("RecID"), Variant(1LL));
    rs->SetValue(rs->FieldIndex("X"), Variant(50.0));
    rs->Update();
    // Five of the ten rows have RecID 1, and the added row has it too: 5 + 1 = 6.
    EXPECT_EQ(rs->CountRows(), 6);
    rs->MoveNext();
    rs->MovePrevious();  // from here on the recordset walks its own rows
    rs->Delete();
    EXPECT_EQ(rs->CountRows(), 5);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
}

}  // namespace
