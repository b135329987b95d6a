// The counter AddNew hands out, checked at every AddNew against what the
// sequence statements give on the file at that moment: the larger of the
// table's sqlite_sequence row and its highest row id, plus one.
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <vector>

using namespace dao;

namespace {

// The next number by the statements, after the layer has written what it
// keeps (as it does before any statement of its own).
int64_t StatementsNext(Database& db, const std::string& table) {
    db.SettleCounter();
    sqlbridge::Statement q(db.Handle(),
                           "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                           "coalesce((SELECT max(rowid) FROM \"" +
                               table + "\"), 0)) + 1");
    q.BindText(1, table);
    EXPECT_TRUE(q.Row()) << q.Error();
    return q.Int64(0);
}

struct Case {
    const char* name;
    // B begin, C commit, R rollback (one level) on the first connection;
    // a AddNew, counter read, Update; r the same cancelled; p the same left
    // open until u updates it; t as a on a second table; n AddNew and Update
    // on a second recordset without reading the counter; x an insert by SQL
    // without a number; o a on a second connection to the same file; S, K, Q
    // BEGIN IMMEDIATE, COMMIT, ROLLBACK as SQL on the first connection's handle.
    const char* steps;
};

const Case kCases[] = {
    {"OneTransactionThenAutocommit", "BaaaaCaa"},
    {"TwoConnectionsInTurn", "BaaCoBaaCooaBaC"},
    {"TwoTablesInTurn", "BatatataCtata"},
    {"CancelledNumbersStayUsed", "BarraraC"},
    {"NestedLevelRolledBackWithAnOpenAddNew", "BaaBaapRaC"},
    {"NumberHandedOutBeforeANestedLevelSurvivesItsRollback", "BaprBaRaC"},
    {"NestedLevelCommitted", "BaBaaCaC"},
    {"TransactionRolledBackAfterAddNew", "BaaapRaBaC"},
    {"TransactionRolledBackAfterCancel", "aBarRa"},
    {"SqlInsertBetweenAddNewAndUpdate", "BapxuaxaC"},
    {"OtherRecordsetBetweenAddNewAndUpdate", "BapnuanaC"},
    {"OtherConnectionAfterRollback", "BaaRoBaC"},
    {"RollbackBySqlThenBeginBySql", "SaaaQSaK"},
    {"CommitBySqlThenOtherConnectionThenBeginBySql", "SaaKoSaaK"},
};

class JetCounters : public ::testing::TestWithParam<Case> {};

TEST_P(JetCounters, EveryNumberIsTheStatementsNumber) {
    TestDir dir;
    const std::string path = dir.File("c.wqa");
    {
        auto db = Database::Create(path);
        db->Execute("CREATE TABLE Epochs (EpochID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, RecID LONG, X DOUBLE, Enabled BIT)");
        db->Execute("CREATE TABLE Recordset (RecID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(20))");
    }
    auto db = Database::Open(path);
    auto other = Database::Open(path);
    auto rs = db->OpenRecordset("Epochs");
    auto second = db->OpenRecordset("Epochs");
    auto table2 = db->OpenRecordset("Recordset");
    auto otherRs = other->OpenRecordset("Epochs");
    const auto add = [](Database& on, Recordset& r, const std::string& table, const std::string& at) {
        const int64_t expected = StatementsNext(on, table);
        r.AddNew();
        EXPECT_EQ(r.Value(r.FieldIndex(table == "Epochs" ? "EpochID" : "RecID")).AsInt64(), expected) << at;
        if (table == "Epochs") r.SetValue(r.FieldIndex("RecID"), Variant(7));
        return expected;
    };
    // Numbers are never given twice, cancelled ones included, but for those
    // of a rolled-back level: the highest given so far, and at each open level
    // the highest given before it began.
    std::map<std::string, int64_t> highest;
    std::vector<std::map<std::string, int64_t>> atLevel;
    const auto given = [&](const std::string& table, int64_t number, const std::string& at) {
        EXPECT_GT(number, highest[table]) << at;
        highest[table] = number;
    };
    const auto sql = [&](const char* text) {
        ASSERT_EQ(sqlite3_exec(db->Handle(), text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
    };
    const std::string steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string at = "step " + std::to_string(i) + " of " + steps;
        switch (steps[i]) {
            case 'B':
                db->BeginTrans(), atLevel.push_back(highest);
                break;
            case 'C':
                db->CommitTrans(), atLevel.pop_back();
                break;
            case 'R':
                db->Rollback(), highest = atLevel.back(), atLevel.pop_back();
                break;
            case 'S':
                sql("BEGIN IMMEDIATE"), atLevel.push_back(highest);
                break;
            case 'K':
                sql("COMMIT"), atLevel.pop_back();
                break;
            case 'Q':
                sql("ROLLBACK"), highest = atLevel.back(), atLevel.pop_back();
                break;
            case 'a':
                given("Epochs", add(*db, *rs, "Epochs", at), at), rs->Update();
                break;
            case 'r':
                given("Epochs", add(*db, *rs, "Epochs", at), at), rs->CancelUpdate();
                break;
            case 'p':
                given("Epochs", add(*db, *rs, "Epochs", at), at);
                break;
            case 'u':
                rs->Update();
                break;
            case 't':
                given("Recordset", add(*db, *table2, "Recordset", at), at), table2->Update();
                break;
            case 'n':
                second->AddNew();
                second->SetValue(second->FieldIndex("RecID"), Variant(8));
                second->Update();
                break;
            case 'x':
                db->Execute("INSERT INTO Epochs (RecID) VALUES (9)");
                given("Epochs", StatementsNext(*db, "Epochs") - 1, at);
                break;
            case 'o':
                given("Epochs", add(*other, *otherRs, "Epochs", at), at), otherRs->Update();
                break;
            default:
                FAIL() << "unknown step " << steps[i];
        }
    }
    ASSERT_TRUE(atLevel.empty()) << "the steps leave a transaction open";
    // the file holds one row per Update, each under its own number, and the sequence at the highest
    sqlbridge::Statement check(db->Handle(),
                               "SELECT count(*), count(DISTINCT EpochID), max(EpochID) <= (SELECT seq FROM sqlite_sequence WHERE "
                               "name = 'Epochs') FROM Epochs");
    ASSERT_TRUE(check.Row());
    EXPECT_EQ(check.Int64(0), check.Int64(1));
    EXPECT_EQ(check.Int64(2), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, JetCounters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A row id table of another program in a file that has a sequence: its own
// inserts do not move the sequence, so each number is written there as the
// statements write it.
TEST(JetCountersOfOtherTables, SequenceRowIsWrittenForEveryNumber) {
    TestDir dir;
    const std::string path = dir.File("o.wqa");
    {
        auto db = Database::Create(path);
        db->Execute("CREATE TABLE Epochs (EpochID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, X DOUBLE)");
        sqlbridge::Statement plain(db->Handle(), "CREATE TABLE Plain (ID INTEGER PRIMARY KEY, X REAL)");
        ASSERT_TRUE(plain.Run()) << plain.Error();
    }
    auto db = Database::Open(path);
    auto rs = db->OpenRecordset("Plain");
    db->BeginTrans();
    for (int i = 1; i <= 3; ++i) {
        rs->AddNew();
        EXPECT_EQ(rs->Value(rs->FieldIndex("ID")).AsInt64(), i);
        rs->Update();
    }
    db->CommitTrans();
    sqlbridge::Statement seq(db->Handle(), "SELECT seq FROM sqlite_sequence WHERE name = 'Plain'");
    ASSERT_TRUE(seq.Row());
    EXPECT_EQ(seq.Int64(0), 3);
}

// A statement still held when its connection goes keeps the connection
// open until it is let go; the transaction left open then ends with it,
// after the layer's own state is gone (ASan sees a hook reaching it).
TEST(JetCountersAtClose, ATransactionEndingAfterTheConnectionWentReachesNoLayerState) {
    TestDir dir;
    auto db = Database::Create(dir.File("z.wqa"));
    db->Execute("CREATE TABLE Epochs (EpochID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, X DOUBLE)");
    db->BeginTrans();
    auto rs = db->OpenRecordset("Epochs");
    rs->AddNew();
    rs->Update();
    std::shared_ptr<Database::Statement> held = db->Prepare("SELECT count(*) FROM Epochs");
    ASSERT_EQ(sqlite3_step(held->st), SQLITE_ROW);
    rs.reset();
    db.reset();
    held.reset();  // the connection closes here, rolling the transaction back
    auto again = Database::Open(dir.File("z.wqa"));
    auto count = again->OpenRecordset("SELECT count(*) AS N FROM Epochs");
    EXPECT_EQ(count->Value(0).AsInt64(), 0);
}

}  // namespace
