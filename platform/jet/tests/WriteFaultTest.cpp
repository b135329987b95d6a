// Every write, sync, truncation and journal call of Jet's writes failed in
// turn, once and for good, as SQLite's I/O-error tests run: the failing
// call raises a DaoError (never a crash, never a success), and the file,
// reopened, passes SQLite's integrity check and holds exactly the state
// before the failing step or after it, never a part of one.
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "FaultVfs.h"
#include "TestDir.h"
#include "mztest/DatabaseState.h"
#include "mztest/SqliteShell.h"
#include "utils/IoFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace dao;

namespace {

using Step = std::function<void(Database&)>;

void Seed(const std::string& path) {
    auto db = Database::Create(path);
    db->Execute("CREATE TABLE Recordset (RecID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(20), Hgt DOUBLE)");
    db->Execute(
        "CREATE TABLE Epochs (EpochID COUNTER, RecID LONG, X DOUBLE, Note MEMO, Enabled BIT, "
        "CONSTRAINT PrimaryKey PRIMARY KEY (EpochID))");
    // a unique index and a Yes/No column, as the program's Epochs has: rows
    // added inside a transaction go OR FAIL, without a statement journal
    db->Execute("CREATE UNIQUE INDEX RecEpoch ON Epochs (RecID, EpochID)");
    db->Execute("CREATE TABLE Later (N LONG)");
    db->BeginTrans();
    for (int i = 0; i < 40; ++i)
        db->Execute("INSERT INTO Epochs (RecID, X, Note) VALUES (?, ?, ?)",
                    std::vector<Variant>{Variant(i % 3), Variant(i * 0.5), Variant(std::string(600, char('a' + i % 26)))});
    db->Execute("INSERT INTO Recordset (Name, Hgt) VALUES ('base', 1.5)");
    db->CommitTrans();
}

// The file's integrity, content and catalogue (the Later table apart).
std::string State(const std::string& path) {
    std::string s = mztest::DatabaseState(path);
    const size_t at = s.find("\nLater ");
    return at == std::string::npos ? s : s.erase(at + 1, s.find('\n', at + 1) - at);
}

void AddEpochs(Database& db, int n) {
    auto rs = db.OpenRecordset("Epochs");
    for (int i = 0; i < n; ++i) {
        rs->AddNew();
        rs->SetValue(rs->FieldIndex("RecID"), Variant(7));
        rs->SetValue(rs->FieldIndex("X"), Variant(100.0 + i));
        rs->SetValue(rs->FieldIndex("Note"), Variant(std::string(900, 'z')));
        rs->SetValue(rs->FieldIndex("Enabled"), Variant(i % 2 == 0));
        rs->Update();
    }
}
void EditEpochs(Database& db) {
    auto rs = db.OpenRecordset("SELECT * FROM Epochs WHERE RecID = 1 ORDER BY EpochID");
    for (; !rs->Eof(); rs->MoveNext()) {
        rs->Edit();
        rs->SetValue(rs->FieldIndex("X"), Variant(-1.0));
        rs->Update();
    }
}
void DeleteEpochs(Database& db) {
    auto rs = db.OpenRecordset("SELECT * FROM Epochs WHERE RecID = 2 ORDER BY EpochID");
    for (; !rs->Eof(); rs->MoveNext()) rs->Delete();
}
void EditFirstEpoch(Database& db) {
    auto rs = db.OpenRecordset("SELECT * FROM Epochs ORDER BY EpochID");
    rs->Edit();
    rs->SetValue(rs->FieldIndex("Note"), Variant(std::string(2000, 'e')));
    rs->Update();
}
void DeleteLastEpoch(Database& db) {
    auto rs = db.OpenRecordset("SELECT * FROM Epochs ORDER BY EpochID DESC");
    rs->Delete();
}
void NewTable(Database& db) {
    TableDef t;
    t.name = "Sites";
    t.fields = {{"SiteID", dbLong}, {"Name", dbText, 50}, {"H", dbDouble}};
    db.AppendTableDef(t);
}
void NewKey(Database& db) {
    IndexDef pk{"PrimaryKey", {{"SiteID", false}}};
    pk.primary = true;
    db.AppendIndex("Sites", pk);
}
void NewField(Database& db) { db.AppendField("Recordset", {"Antenna", dbText, 30}); }

// Runs the steps over a copy of the seeded file with the n-th call failing;
// returns how many steps succeeded (all of them when nothing failed). Once
// a step has failed the disk comes back and the same connection writes a
// row into Later, as the program goes on after showing the error: that row
// must be kept (a connection left inside a dead transaction would lose it).
size_t RunFaulted(const std::string& path, const std::vector<Step>& steps, bool inOneTransaction, int64_t n, bool persistent,
                  bool& fired) {
    size_t done = 0;
    iofault::Arm(n, persistent);
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(path);
    } catch (const DaoError&) {
        fired = iofault::Fired();
        iofault::Disarm();
        return 0;
    }
    try {
        if (inOneTransaction) db->BeginTrans();
        for (const auto& step : steps) {
            step(*db);
            ++done;
        }
        if (inOneTransaction) db->CommitTrans();
        if (inOneTransaction) done = steps.size();
    } catch (const DaoError&) {
        if (inOneTransaction) {
            done = 0;
            for (int attempt = 0; attempt < 3 && db->TransactionDepth() > 0; ++attempt) {
                try {
                    db->Rollback();
                } catch (const DaoError&) {
                    // the disk still failing: the next try has it back
                    iofault::Disarm();
                }
            }
        }
    }
    fired = iofault::Fired();
    iofault::Disarm();
    if (fired) db->Execute("INSERT INTO Later (N) VALUES (1)");
    db.reset();
    return done;
}

void LoopOverEveryCall(const std::vector<Step>& steps, bool inOneTransaction) {
    iofault::InstallSqliteShim();
    // The states after each step of a clean run, the seeded one first.
    std::vector<std::string> states;
    {
        TestDir dir;
        const std::string path = dir.File("p.wqa");
        Seed(path);
        states.push_back(State(path));
        auto db = Database::Open(path);
        if (inOneTransaction) db->BeginTrans();
        for (const auto& step : steps) {
            step(*db);
            if (!inOneTransaction) states.push_back(State(path));
        }
        if (inOneTransaction) db->CommitTrans();
        db.reset();
        if (inOneTransaction) states.push_back(State(path));
    }
    for (size_t i = 1; i < states.size(); ++i) ASSERT_NE(states[i], states[i - 1]) << "step " << i << " changed nothing";

    for (const bool persistent : {false, true}) {
        for (int64_t n = 1;; ++n) {
            ASSERT_LT(n, 5000) << "the steps never ended";
            TestDir dir;
            const std::string path = dir.File("p.wqa");
            Seed(path);
            bool fired = false;
            const size_t done = RunFaulted(path, steps, inOneTransaction, n, persistent, fired);
            const std::string where = "call " + std::to_string(n) + (persistent ? " and after" : "");
            // Reopened as the program opens it, which rolls a hot journal back.
            ASSERT_NO_THROW(Database::Open(path)) << where;
            // The row written after the failure is kept, apart from the state.
            EXPECT_EQ(mztest::Sqlite3(path, "SELECT count(*) FROM Later"), fired ? "1\n" : "0\n") << where;
            const size_t kept = inOneTransaction ? (done == steps.size() ? 1 : 0) : done;
            const std::string now = State(path);
            EXPECT_EQ(now.substr(0, 3), "ok\n") << where;
            const auto match = std::find(states.begin(), states.end(), now);
            EXPECT_EQ(now, states[kept]) << where << ": " << done << " of " << steps.size()
                                         << " steps reported done, the file holds "
                                         << (match == states.end() ? std::string("no state of a clean run")
                                                                   : "the state after " + std::to_string(match - states.begin()));
            if (!fired) {
                EXPECT_EQ(done, steps.size()) << where;
                EXPECT_GT(n, 3) << "the loop tested nothing";
                break;
            }
        }
    }
}

void UpdateAll(Database& db) { db.Execute("UPDATE Recordset SET Antenna = 'choke ring', Hgt = Hgt + 1"); }

TEST(JetWriteFaults, AFailedCallInsideATransactionKeepsAllOrNothing) {
    LoopOverEveryCall({[](Database& db) { AddEpochs(db, 12); }, EditEpochs, DeleteEpochs, NewTable, NewKey, NewField, UpdateAll},
                      true);
}

// Outside a transaction every row written through a recordset and every
// change of the catalogue is a transaction of its own.
TEST(JetWriteFaults, AFailedCallOfAStepOnItsOwnKeepsTheStepsBefore) {
    LoopOverEveryCall(
        {[](Database& db) { AddEpochs(db, 1); }, EditFirstEpoch, DeleteLastEpoch, NewTable, NewKey, NewField, UpdateAll}, false);
}

}  // namespace
