// Snapping on the two stations of 2005 day 92: the stop weights, the shift
// of a record set's stops and epochs onto reference points (all or nothing
// when the epoch update fails), the snap texts, and the turn of unsolved
// vectors towards a snapped site.
#include "TwoStations.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/Snapping.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qvx;

namespace {

// Puts two stops and two reference points into the project of the two stations. The rows are
// inserted first and loaded into the manager last, so its objects and the database start out
// equal; a row added after that is not in the manager's lists until they are loaded again.
struct Stops : managertest::TwoStations {
    TQVX_Recordset* r = nullptr;
    Stops() {
        r = Rec("0759");
        // Two stops of 0759: the first measured well (StopRMS 0.05), the
        // second only by its navigation spread (StopRMS 0.5, NavRMS 2).
        Exec(
            "INSERT INTO Stops (StopName, StopRecID, X, Y, Z, StopRMS, NavRMS, GPSTimeBeg, GPSTimeEnd, SnapedObjType, SnapID) "
            "VALUES ('S1', ?, 1000, 2000, 3000, 0.05, 0.1, ?, ?, 0, 0)",
            {r->ID, dao::Currency{r->GPSTimeBeg}, dao::Currency{r->GPSTimeBeg + 600 * gnss::models::kTicksPerSecond}});
        Exec(
            "INSERT INTO Stops (StopName, StopRecID, X, Y, Z, StopRMS, NavRMS, GPSTimeBeg, GPSTimeEnd, SnapedObjType, SnapID) "
            "VALUES ('S2', ?, 1100, 2100, 3100, 0.5, 2, ?, ?, 0, 0)",
            {r->ID, dao::Currency{r->GPSTimeBeg + 1200 * gnss::models::kTicksPerSecond}, dao::Currency{r->GPSTimeEnd}});
        // Each point lies a few decimetres from its stop: R1 less S1 is (0.10, -0.20, 0.05) and R2
        // less S2 is (0.30, 0.10, -0.40). These differences are what the shift tests work out by
        // hand.
        Exec("INSERT INTO ReferencePoint (Name, X, Y, Z, Type) VALUES ('R1', 1000.10, 1999.80, 3000.05, 0)");
        Exec("INSERT INTO ReferencePoint (Name, X, Y, Z, Type) VALUES ('R2', 1100.30, 2100.10, 3099.60, 0)");
        manager->LoadReferencePoints(true, nullptr, {});
        manager->LoadStops();
    }
    // Searches the manager's current list and gives nullptr for an unknown name. The pointer
    // belongs to that list, so call this again after LoadStops.
    TQVX_Stop* Stop(const char* name) {
        for (int i = 0; i < manager->Stops().Count(); ++i)
            if (auto* s = static_cast<TQVX_Stop*>(manager->Stops().Items(i)); s->StopName == name) return s;
        return nullptr;
    }
    TQVX_Fiducial* Point(const char* name) {
        for (int i = 0; i < manager->ReferencePoints().Count(); ++i)
            if (auto* f = static_cast<TQVX_Fiducial*>(manager->ReferencePoints().Items(i)); f->Name == name) return f;
        return nullptr;
    }
    // One number stands for all epochs of the record set: moving n of them by d changes the sum by
    // n * d. The axis is joined into the SQL because a column name cannot be bound as a parameter.
    double EpochSum(const char* axis) {
        dao::Variant v;
        db.project->QueryValueBound(std::string("SELECT Sum (") + axis + ") FROM Epochs WHERE RecID = ?", {r->ID}, 0, v);
        return v.AsDouble();
    }
    // Reads the stored row, not the loaded object, so a test can tell what reached the database.
    double StopRow(const char* name, const char* axis) {
        dao::Variant v;
        db.project->QueryValueBound(std::string("SELECT ") + axis + " FROM Stops WHERE StopName = ?", {name}, 0, v);
        return v.AsDouble();
    }
};

}  // namespace

TEST(Snapping, StopSigmas) {
    // The rows probe the limits: 0.001 and 0.07 are still taken as the stop's own RMS, while
    // 0.0009 and 0.08 give way to the navigation RMS. In the last two rows the previous value
    // comes back, 0.05 in place of a navigation RMS of 0.2, and 5 when both are zero.
    const struct {
        double stopRMS, navRMS, previous, sigma;
    } cases[] = {{0.05, 2, 5, 0.05},    {0.5, 2, 5, 2},      {0.001, 9, 5, 0.001},   {0.07, 9, 5, 0.07},
                 {0.0009, 0.3, 5, 0.3}, {0.08, 5.0, 5, 5.0}, {0.5, 0.2, 0.05, 0.05}, {0, 0, 5, 5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StopSnapSigma(c.stopRMS, c.navRMS, c.previous), c.sigma) << c.stopRMS << " " << c.navRMS;
    // The weights the shift uses: 1/σ².
    EXPECT_NEAR(1 / (0.05 * 0.05), 400, 1e-9);
    EXPECT_NEAR(1 / (2.0 * 2.0), 0.25, 1e-12);
    EXPECT_EQ(SnapKindOfReferenceType(0), skFiducial);
    EXPECT_EQ(SnapKindOfReferenceType(1), skFiducialPlane);
    EXPECT_EQ(SnapKindOfReferenceType(2), skFiducialHeight);
}

TEST(Snapping, StopsAndEpochsShiftByTheWeightedMean) {
    Stops p;
    TQVX_Stop *s1 = p.Stop("S1"), *s2 = p.Stop("S2");
    ASSERT_TRUE(s1 && s2 && p.Point("R1") && p.Point("R2"));
    // Sums before any shift; the checks at the end measure from these.
    const double x0 = p.EpochSum("X"), y0 = p.EpochSum("Y"), z0 = p.EpochSum("Z");
    ASSERT_NE(x0, 0.0);
    // The first stop alone: the shift is its own difference.
    RStopShift first = AssignFiducialToStop(*p.manager, *s1, *p.Point("R1"));
    ASSERT_TRUE(first.Applied);
    // S2 is not snapped yet, so it has no say in this shift.
    EXPECT_EQ(first.Stops, 1);
    EXPECT_NEAR(first.Shift[0], 0.10, 1e-9);
    EXPECT_EQ(s1->SnapType, skFiducial);
    // Undo the first shift's positions so that both stops weigh in from their
    // measured places: the reference (python3) is the weighted mean of
    // (0.10, -0.20, 0.05) at 400 and (0.30, 0.10, -0.40) at 0.25.
    p.Exec("UPDATE Stops SET X = X - ?, Y = Y - ?, Z = Z - ?", {first.Shift[0], first.Shift[1], first.Shift[2]});
    // Epochs at exactly (0, 0, 0) are left out: they hold no position, and moving them here would
    // spoil the comparison with the first sums.
    p.Exec("UPDATE Epochs SET X = X - ?, Y = Y - ?, Z = Z - ? WHERE RecID = ? AND NOT (X = 0 AND Y = 0 AND Z = 0)",
           {first.Shift[0], first.Shift[1], first.Shift[2], p.r->ID});
    // The manager must see the restored coordinates, and both pointers are fetched anew from the
    // reloaded list. Only positions were undone, so S1 is still snapped and counts in the next
    // shift.
    p.manager->LoadStops();
    s1 = p.Stop("S1");
    s2 = p.Stop("S2");
    ASSERT_EQ(s1->SnapType, skFiducial);
    const RStopShift both = AssignFiducialToStop(*p.manager, *s2, *p.Point("R2"));
    ASSERT_TRUE(both.Applied);
    EXPECT_EQ(both.Stops, 2);
    // For X: (400 * 0.10 + 0.25 * 0.30) / 400.25 = 40.075 / 400.25 = 0.100125. The weights come
    // from sigma 0.05 for S1 and 2 for S2.
    EXPECT_NEAR(both.Shift[0], 0.100124921924, 1e-9);
    EXPECT_NEAR(both.Shift[1], -0.199812617114, 1e-9);
    EXPECT_NEAR(both.Shift[2], 0.049718925671, 1e-9);
    // Both stops move by the one common shift, so S2 ends near 1100.10 and not on R2 at 1100.30.
    EXPECT_NEAR(p.StopRow("S2", "X"), 1100 + both.Shift[0], 1e-6);
    EXPECT_NEAR(p.StopRow("S1", "Z"), 3000 + both.Shift[2], 1e-6);
    ASSERT_GT(both.Epochs, 0);
    EXPECT_NEAR(p.EpochSum("X") - x0, both.Epochs * both.Shift[0], 1e-5);
    EXPECT_NEAR(p.EpochSum("Y") - y0, both.Epochs * both.Shift[1], 1e-5);
    EXPECT_NEAR(p.EpochSum("Z") - z0, both.Epochs * both.Shift[2], 1e-5);
    EXPECT_EQ(SnapText(*p.manager, *s2, true), "[S2] snaped to fiducial [R2]");
}

TEST(Snapping, AFailedEpochUpdateMovesNothing) {
    Stops p;
    TQVX_Stop* s1 = p.Stop("S1");
    const double x0 = p.EpochSum("X");
    // The epoch update is refused part way, as if the process were stopped there.
    const std::string cmd = "sqlite3 '" + p.db.File("p.wqa") +
                            "' \"CREATE TRIGGER killed BEFORE UPDATE ON Epochs BEGIN SELECT RAISE(ABORT, 'killed'); END\"";
    // The trigger is stored in the database file, so it also stops updates made through the
    // project's own connection.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_THROW(AssignFiducialToStop(*p.manager, *s1, *p.Point("R1")), std::exception);
    // Epochs, both stop rows and the loaded stop must all keep their old values; a partial change
    // would leave stops and epochs in different frames.
    EXPECT_DOUBLE_EQ(p.EpochSum("X"), x0);
    EXPECT_DOUBLE_EQ(p.StopRow("S1", "X"), 1000);
    EXPECT_DOUBLE_EQ(p.StopRow("S2", "X"), 1100);
    EXPECT_EQ(p.Count("SELECT SnapedObjType FROM Stops WHERE StopName = 'S1'"), 0);
    EXPECT_EQ(s1->SnapType, skFree);
    EXPECT_DOUBLE_EQ(s1->X, 1000);
}

TEST(Snapping, PointTextsAndReferencePoints) {
    Stops p;
    TQVX_Site* site = p.Rec("0759")->GetSite();
    ASSERT_TRUE(site);
    site->SnapType = skFree;
    EXPECT_EQ(SnapText(*p.manager, *site, false), "snaped to [None]");
    // An ID that matches nothing and the unknown kind 9 both read as [None].
    const struct {
        uint8_t kind;
        int32_t id;
        const char* text;
    } cases[] = {{skNetVertex, 0, "snaped to net vertex"},    {skManual, 0, "snaped to Manual"},
                 {skRinex, 0, "snaped to RINEX coordinates"}, {skFiducial, 99999, "snaped to [None]"},
                 {skSolution, 99999, "snaped to [None]"},     {9, 0, "snaped to [None]"}};
    for (const auto& c : cases) {
        site->SnapType = c.kind;
        site->SnapID = c.id;
        EXPECT_EQ(SnapText(*p.manager, *site, false), c.text) << int(c.kind);
    }
    p.Exec("UPDATE ReferencePoint SET Type = 2 WHERE Name = 'R2'");
    // The changed type reaches the manager's points only by this reload, so R2 is looked up after
    // it.
    p.manager->LoadReferencePoints(true, nullptr, {});
    AssignFiducialToPoint(*site, p.Point("R2"));
    EXPECT_EQ(site->SnapType, skFiducialHeight);
    EXPECT_EQ(site->FiducialName, "R2");
    EXPECT_DOUBLE_EQ(site->X, 1100.30);
    EXPECT_EQ(SnapText(*p.manager, *site, true), "[0759] snaped to fiducial [R2]");
    AssignFiducialToPoint(*site, nullptr);
    EXPECT_EQ(site->SnapType, skFree);
}

TEST(Snapping, UnsolvedVectorsTurnTowardsASnappedSite) {
    managertest::TwoStations p;
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    // Kept from before the turn, which swaps Rec1 and Rec2.
    TQVX_Recordset *base = v->Rec1, *rover = v->Rec2;
    TQVX_Site* roverSite = rover->GetSite();
    ASSERT_TRUE(roverSite);
    // A vector with solutions stays as it is.
    p.AddDependents(*base, v->ID, 1);
    // The added solution must be loaded into the vector, since the first call is expected to
    // refuse because of it.
    p.manager->LoadSolutions();
    ASSERT_FALSE(v->Solutions.empty());
    EXPECT_FALSE(TurnVectorsTowardsSite(*p.manager, *roverSite));
    p.manager->DeleteVectorSolutions(v);
    ASSERT_TRUE(TurnVectorsTowardsSite(*p.manager, *roverSite));
    EXPECT_EQ(v->Rec1, rover);
    EXPECT_EQ(v->Rec2, base);
    // The swap must be stored as well as made in memory.
    EXPECT_EQ(p.Count("SELECT RecID1 FROM Vector WHERE VectorID = " + std::to_string(v->ID)), rover->ID);
    // Now the site is the base: nothing more to turn.
    EXPECT_FALSE(TurnVectorsTowardsSite(*p.manager, *roverSite));
}
