// The data steps of the project upgrade on small projects of the version
// before each step.
#include "core/VersionControl.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;
using namespace testsupport;

namespace {

// Runs single upgrade steps on a project of the fixture's own directory. UpgradeServices() is
// state shared by the whole process, so SetUp resets it and no test sees what an earlier one
// installed.
class UpgradeStep : public ::testing::Test {
protected:
    void SetUp() override { UpgradeServices() = {}; }

    // Runs step k the way the runner does, in one transaction.
    void Run(TXNV_Database& db, int k) {
        // A fresh version control object per call means that nothing a step keeps in it reaches
        // the next Run; what carries over is in the database.
        TQVX_VersionControl vc(&db, nullptr);
        db.BeginTrans();
        // Steps counts from 0 while step numbers count from 1, so step 23 is entry 22. at() throws
        // for a number outside the list, 0 included, since k - 1 then becomes a huge size_t. An
        // exception from a step skips the commit and reaches the test.
        vc.Steps.at(static_cast<size_t>(k - 1))(vc);
        db.CommitTrans();
    }
    static dao::Variant Value(TXNV_Database& db, const std::string& sql) {
        dao::Variant v;
        db.QueryValue(sql, {}, 0, v);
        return v;
    }

    DatabaseTestDir dir;
};

TEST_F(UpgradeStep, Step23MakesEventTimesOffsetsFromTheFileStart) {
    // Creates the empty file and closes it at once, so that the next line can open it as a program
    // database.
    dao::Database::Create(dir.File("s23.wqa")).reset();
    auto db = TXNV_Database::Create(dir.File("s23.wqa"), "");
    db->Execute("CREATE TABLE EventsHeader (FileID LONG, GPSTimeBeg CURRENCY, GPSTimeEnd CURRENCY)");
    db->Execute("CREATE TABLE Events (EventID LONG, FileID LONG, GPSTime CURRENCY)");
    db->Execute("CREATE TABLE ProcessedEvents (EventID LONG, SolutionID LONG, GPSTime CURRENCY)");
    // The file's range is widened by 100 seconds at both ends and its fraction dropped: 1000.75
    // becomes 900 and 2000.25 becomes 2100. Event times are then counted from the new start, so
    // 1500.5 gives 600.5.
    db->Execute("INSERT INTO EventsHeader VALUES (1, 1000.75, 2000.25)");
    db->Execute("INSERT INTO Events VALUES (5, 1, 1500.5)");
    // ProcessedEvents has no FileID; its row is tied to the file through EventID 5 in Events. Its
    // time is measured from the same start, 1501.5 - 900 = 601.5.
    db->Execute("INSERT INTO ProcessedEvents VALUES (5, 9, 1501.5)");
    Run(*db, 23);
    EXPECT_EQ(Value(*db, "SELECT GPSTimeBeg FROM EventsHeader").AsDouble(), 900);
    EXPECT_EQ(Value(*db, "SELECT GPSTimeEnd FROM EventsHeader").AsDouble(), 2100);
    EXPECT_EQ(Value(*db, "SELECT EventTime FROM Events").AsDouble(), 600.5);
    EXPECT_EQ(Value(*db, "SELECT EventTime FROM ProcessedEvents").AsDouble(), 601.5);
    EXPECT_EQ(db->Database().GetTableDef("Events")->Field("EventTime")->type, dao::dbDouble);
    EXPECT_FALSE(db->FieldExists("Events", "GPSTime"));
}

TEST_F(UpgradeStep, Step74SummarisesEachRecordsetFromItsUsableEpochs) {
    dao::Database::Create(dir.File("s74.wqa")).reset();
    auto db = TXNV_Database::Create(dir.File("s74.wqa"), "");
    // The tables hold just the columns the step reads. Recordset has no EpochCount,
    // UsedEpochCount, SolutionType or clcType yet, so reading them after the run also shows that
    // the step added them.
    db->Execute(
        "CREATE TABLE Epochs (EpochID COUNTER, RecID LONG, X DOUBLE, Y DOUBLE, Z DOUBLE, Enabled BIT, "
        "rms REAL, pdop REAL, SolutionType BYTE, clcType BYTE)");
    db->Execute("CREATE TABLE Recordset (RecID LONG, X DOUBLE, Y DOUBLE, Z DOUBLE, RMS DOUBLE)");
    db->Execute("INSERT INTO Recordset VALUES (1, 0, 0, 0, 0)");
    // Values other than zero, so that a position or RMS overwritten for lack of usable epochs
    // would be noticed.
    db->Execute("INSERT INTO Recordset VALUES (2, 7, 7, 7, 3)");
    for (double x : {10.0, 11.0, 12.0}) {
        dao::Variant p[] = {x};
        db->ExecuteBound(
            "INSERT INTO Epochs (RecID, X, Y, Z, Enabled, rms, pdop, SolutionType, clcType) "
            "VALUES (1, ?, 5, 6, True, 0.01, 2, 1, 2)",
            p);
    }
    // rms times pdop of 15 or more: not usable.
    db->Execute(
        "INSERT INTO Epochs (RecID, X, Y, Z, Enabled, rms, pdop, SolutionType, clcType) "
        "VALUES (2, 1, 1, 1, True, 5, 3, 1, 2)");
    // The two products are 5 * 3 = 15 and 5 * 4 = 20. The first lies exactly on the limit and
    // shows that 15 itself is already excluded.
    db->Execute(
        "INSERT INTO Epochs (RecID, X, Y, Z, Enabled, rms, pdop, SolutionType, clcType) "
        "VALUES (2, 2, 1, 1, True, 5, 4, 1, 2)");
    Run(*db, 74);
    auto rs = db->OpenRecordset("SELECT * FROM Recordset ORDER BY RecID");
    EXPECT_EQ(rs->GetInteger("EpochCount"), 3);
    EXPECT_EQ(rs->GetInteger("UsedEpochCount"), 3);
    EXPECT_EQ(rs->GetInteger("SolutionType"), 1);
    EXPECT_EQ(rs->GetInteger("clcType"), 2);
    EXPECT_DOUBLE_EQ(rs->GetDouble("X"), 11);
    EXPECT_DOUBLE_EQ(rs->GetDouble("Y"), 5);
    // Sample standard deviation of 0, 1, 2 is 1; Y and Z do not vary.
    EXPECT_NEAR(rs->GetDouble("RMS"), 1.0, 1e-12);
    rs->MoveNext();
    // No usable group: the new fields read 0 (the database layer fills a new
    // column with its default where Jet leaves Null; both read 0) and the
    // position stays.
    EXPECT_EQ(rs->GetInteger("EpochCount"), 0);
    EXPECT_EQ(rs->GetInteger("SolutionType"), 0);
    EXPECT_EQ(rs->GetDouble("X"), 7);
    EXPECT_EQ(rs->GetDouble("RMS"), 3);
    // The step's working table must not stay behind in the user's project.
    EXPECT_FALSE(db->TableExists("tmp_ecount"));
}

TEST_F(UpgradeStep, Step97RemovesOnlyTheRepeatedPreciseOrbitRows) {
    const std::string p = CopyTemplate(dir, "s97.wqa");
    auto db = TXNV_Database::Create(p, "");
    auto& d = db->Database();
    // Brings the template copy back to its form before step 97. With the relations and the two
    // indexes gone, the repeated rows below can be inserted.
    for (const char* r : {"RelPreciseNav_Pos", "RelPreciseNav_Acc", "RelPreciseNav_Vel", "RelPreciseNav_EP", "RelPreciseNav_EV"})
        d.DeleteRelation(r);
    d.DeleteIndex("PreciseNav_Pos", "TmSvIdx");
    d.DeleteIndex("PreciseNav_Pos", "HeaderIdx");
    db->Execute("CREATE INDEX ID ON PreciseNav_Pos (ID)");
    db->Execute("INSERT INTO PreciseNav_Header (HeaderID, Interval) VALUES (1, 900)");
    db->Execute("INSERT INTO PreciseNav_Header (HeaderID, Interval) VALUES (2, 0)");
    for (int id : {1, 2, 3}) {
        // Rows 1 and 2 agree in header, time 100 and satellite 3, while row 3 has time 200. The
        // step should therefore keep 1 and 3 and remove 2 together with its velocity row. Header 2
        // has no positions and an Interval of 0, and it is expected to go as well.
        dao::Variant q[] = {id, id == 3 ? 200 : 100};
        db->ExecuteBound("INSERT INTO PreciseNav_Pos (ID, HeaderID, GPSTime, sv) VALUES (?, 1, ?, 3)", q);
        dao::Variant v[] = {id};
        db->ExecuteBound("INSERT INTO PreciseNav_Vel (ID) VALUES (?)", v);
    }
    Run(*db, 97);
    EXPECT_EQ(Value(*db, "SELECT Count(*) FROM PreciseNav_Pos").AsInt32(), 2);
    EXPECT_EQ(Value(*db, "SELECT Count(*) FROM PreciseNav_Pos WHERE ID = 2").AsInt32(), 0);
    EXPECT_EQ(Value(*db, "SELECT Count(*) FROM PreciseNav_Vel").AsInt32(), 2);
    EXPECT_EQ(Value(*db, "SELECT Count(*) FROM PreciseNav_Header").AsInt32(), 1);
    EXPECT_TRUE(db->IndexExists("PreciseNav_Pos", "TmSvIdx"));
    EXPECT_TRUE(db->IndexExists("PreciseNav_Pos", "HeaderIdx"));
    // The relations now carry deletes down.
    db->Execute("DELETE * FROM PreciseNav_Header WHERE HeaderID = 1");
    // Velocity rows hang on the ID of a position and positions on a header, so a count of 0 shows
    // the delete passing through both levels.
    EXPECT_EQ(Value(*db, "SELECT Count(*) FROM PreciseNav_Vel").AsInt32(), 0);
}

TEST_F(UpgradeStep, Step113OnAProjectWithTheCompositionOnlyAddsWhatIsMissing) {
    const std::string p = CopyTemplate(dir, "s113.wqa");
    auto db = TXNV_Database::Create(p, "");
    // The first run meets a complete project and must not fail on what already exists. The second
    // finds Solution.Name missing and puts it back, although TakeBackTo counts that column to step
    // 112.
    EXPECT_NO_THROW(Run(*db, 113));
    db->Database().DeleteField("Solution", "Name");
    Run(*db, 113);
    EXPECT_TRUE(db->FieldExists("Solution", "Name"));
}

TEST_F(UpgradeStep, Step122MovesGlonassEphemerisTimes) {
    const std::string p = CopyTemplate(dir, "s122.wqa");
    auto db = TXNV_Database::Create(p, "");
    // Two rows with equal times that differ in SatCode; only the row with 2 is to change.
    db->Execute("INSERT INTO Navigations (GPSTime, Svprn, SatCode, Tk) VALUES (259300, 1, 2, -5)");
    db->Execute("INSERT INTO Navigations (GPSTime, Svprn, SatCode, Tk) VALUES (259300, 2, 1, -5)");
    Run(*db, 122);
    auto rs = db->OpenRecordset("SELECT Tk, tom, toe FROM Navigations ORDER BY Svprn");
    // The negative Tk is moved up by one day, -5 + 86400 = 86395, and tom receives the same value.
    // toe is the time within the day: 259300 less three full days of 86400 leaves 100.
    EXPECT_EQ(rs->GetDouble("Tk"), 86395);
    EXPECT_EQ(rs->GetDouble("tom"), 86395);
    EXPECT_EQ(rs->GetDouble("toe"), 259300 - 3 * 86400);
    rs->MoveNext();
    EXPECT_EQ(rs->GetDouble("Tk"), -5);  // GPS untouched
}

TEST_F(UpgradeStep, Step94AddsQuendalAsANumberSetToZero) {
    const std::string p = CopyTemplate(dir, "s94.wqa");
    auto db = TXNV_Database::Create(p, "");
    // Both columns are removed by hand because the template already has them; otherwise the step
    // would have nothing to add.
    db->Database().DeleteField("Project", "Quendal");
    db->Database().DeleteField("StaticSettings", "Quendal");
    Run(*db, 94);
    for (const char* t : {"Project", "StaticSettings"}) {
        EXPECT_EQ(db->Database().GetTableDef(t)->Field("Quendal")->type, dao::dbDouble) << t;
        EXPECT_EQ(Value(*db, std::string("SELECT Max(Quendal) FROM ") + t).AsDouble(), 0) << t;
    }
    Run(*db, 94);  // a second run finds the columns and changes nothing
}

TEST_F(UpgradeStep, StepsThatDoNothingStillCount) {
    const std::string p = CopyTemplate(dir, "s37.wqa");
    auto db = TXNV_Database::Create(p, "");
    // TakeBackTo has no block for these numbers either. The steps must still be present and
    // callable, since Run finds a step by its position in the list and a left-out entry would
    // shift all later ones.
    for (int k : {37, 65, 78, 79}) EXPECT_NO_THROW(Run(*db, k)) << k;
    EXPECT_TRUE(StructureDifferences(dir, p).empty());
}

}  // namespace
