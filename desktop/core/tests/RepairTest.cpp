/*
 * Repairs a small project against a small reference and checks the reported lines, the progress
 * texts and the database left behind. The fixture writes both files with deliberate differences,
 * and Run opens them, repairs the project and returns the report, leaving the progress texts in a
 * member. The project file is not rebuilt between calls of Run within one test, so a second run
 * starts from the result of the first. The last test calls the repair directly, without a report
 * handler.
 */
#include "core/ProgramDatabase.h"

#include "DatabaseTestDir.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

class Repair : public ::testing::Test {
protected:
    void SetUp() override {
        // This file exists so that the linked table CoordSys_Ex of the reference has a real source
        // to point to.
        dao::Database::Create(dir.File("other.zqd"))->Execute("CREATE TABLE CoordSys (ID LONG)");
        auto ref = dao::Database::Create(dir.File("templ.wqa"));
        ref->Execute(
            "CREATE TABLE Recordset (RecID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(50), GPSTimeBeg CURRENCY)");
        ref->Execute("CREATE TABLE Epochs (EpochID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, RecID LONG, GPSTime CURRENCY)");
        ref->Execute("CREATE INDEX TimeIdx ON Epochs (RecID, GPSTime)");
        ref->AppendRelation({"RecordsetEpochs", "Recordset", "Epochs", 4352, {{"RecID", "RecID"}}});
        dao::TableDef link;
        link.name = "CoordSys_Ex";
        link.connect = ";DATABASE=" + dir.File("other.zqd");
        link.sourceTableName = "CoordSys";
        ref->AppendTableDef(link);

        auto target = dao::Database::Create(dir.File("p.wqa"));
        // Against the reference this table has Name in another type, lacks GPSTimeBeg and has two
        // columns too many, one of them under an index. Epochs is missing, while the table Extra
        // and the relation OldRel are surplus.
        target->Execute(
            "CREATE TABLE Recordset (RecID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name MEMO, Old LONG, Idxd LONG)");
        target->Execute("CREATE INDEX ExtraIdx ON Recordset (Idxd)");
        target->Execute("CREATE TABLE Extra (ID COUNTER, RecID LONG)");
        target->AppendRelation({"OldRel", "Recordset", "Extra", 0, {{"RecID", "RecID"}}});
        target->Execute("INSERT INTO Recordset (Name, Old) VALUES ('kept', 5)");
    }

    std::vector<std::string> Run() {
        auto reference = TXNV_Database::Create(dir.File("templ.wqa"), "");
        auto target = TXNV_Database::Create(dir.File("p.wqa"), "yes");
        std::vector<std::string> lines;
        target->ReportProc = [&](std::string_view format, FormatArgs args) { lines.push_back(WideFormatDotV(format, args)); };
        // Emptied on each run, so the progress texts belong to the latest one.
        progress.clear();
        target->RepairStructure(*reference, [&](double fraction, const std::string& text) {
            // progress:: means the namespace although a member has the same name, because lookup
            // before :: ignores variables. With three tables the fractions give 33, 67 and 100.
            progress.push_back(text + " " + std::to_string(progress::Percent(fraction)));
            return false;  // not looked at
        });
        return lines;
    }

    DatabaseTestDir dir;
    std::vector<std::string> progress;
};

TEST_F(Repair, ReportsEveryChangeInItsOwnWords) {
    // Tables come in order of name, not of creation. Within a table, columns are handled before
    // indexes, so Idxd is refused while ExtraIdx still holds it, and ExtraIdx goes just
    // afterwards. Relations follow once the tables are done.
    const std::vector<std::string> expected = {
        "Table Epochs - recreated",
        "  Field EpochID/Epochs was restored",
        "  Field RecID/Epochs was restored",
        "  Field GPSTime/Epochs was restored",
        "  Index PrimaryKey/Epochs was restored",
        "  Index TimeIdx/Epochs was restored",
        "  Can't delete field Idxd/Recordset : Cannot delete a field that is part of an index or is needed by the system.",
        "  Field Old/Recordset was deleted",
        "  Field GPSTimeBeg/Recordset was restored",
        "  Index ExtraIdx/Recordset was deleted",
        "  Relation OldRel was deleted",
        "  Relation RecordsetEpochs was restored",
    };
    EXPECT_EQ(Run(), expected);
    // the linked (non-zero attributes) table is passed over but counts in the progress
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Processing CoordSys_Ex 33", "Processing Epochs 67", "Processing Recordset 100"}));

    auto db = dao::Database::Open(dir.File("p.wqa"));
    auto t = db->GetTableDef("Recordset");
    EXPECT_EQ(t->Field("Name")->type, dao::dbMemo);  // a field of another type keeps its type
    EXPECT_TRUE(db->GetTableDef("Extra"));           // tables the reference lacks stay
    auto rs = db->OpenRecordset("SELECT Name FROM Recordset");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Value(0).AsString(), "kept");  // rows are never touched
    // The recordset is released before its database, and both before Run opens the same file
    // again.
    rs.reset();
    db.reset();

    // the field freed from its index goes on the next run; after that nothing is left to do
    EXPECT_EQ(Run(), (std::vector<std::string>{"  Field Idxd/Recordset was deleted"}));
    EXPECT_EQ(Run(), std::vector<std::string>{});
    EXPECT_EQ(progress.size(), 3u);
}

TEST_F(Repair, WithoutReportProcChangesTheSameAndWritesNothing) {
    auto reference = TXNV_Database::Create(dir.File("templ.wqa"), "");
    auto target = TXNV_Database::Create(dir.File("p.wqa"), "");
    target->RepairStructure(*reference, nullptr);
    EXPECT_TRUE(target->TableExists("Epochs"));
    EXPECT_TRUE(target->FieldExists("Recordset", "GPSTimeBeg"));
    EXPECT_FALSE(target->FieldExists("Recordset", "Old"));
    // the restored relation cascades
    target->Execute("INSERT INTO Epochs (RecID) VALUES (1)");
    target->Execute("DELETE FROM Recordset");
    dao::Variant n;
    target->QueryValue("SELECT Count(*) FROM Epochs", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 0);
}

}  // namespace
