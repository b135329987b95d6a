// Edits over two imported stations: antenna changes carried into the
// solutions, a stop made a record set, fixed results cut into stops, a
// record set split at a time, and sites tied to reference points.
#include "TwoStations.h"

#include "core/GeoRoutines.h"
#include "gnss/Epoch.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;
using managertest::TwoStations;

namespace {

// Gives null unless the project holds exactly one vector, so a caller's ASSERT_TRUE ends the test
// instead of letting it work on an arbitrary one.
TQVX_Vector* OnlyVector(TwoStations& f) {
    return f.manager->Vectors().Count() == 1 ? static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0)) : nullptr;
}

// Reads the stored row instead of the TQVX_Solution object, so the check covers what an edit wrote
// to the database.
Vec3 SolutionRow(TwoStations& f, int id) {
    auto rs = f.db.project->OpenRecordsetBound("SELECT dX, dY, dZ FROM Solution WHERE SolutionID = ?", {id});
    return {rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")};
}

// The local up at a point: the ellipsoid normal of its latitude and longitude.
Vec3 Up(const Vec3& p) {
    double lat, lon, h;
    XYZToBLH(p[0], p[1], p[2], &kWGS84, lat, lon, h);
    // XYZToBLH gives degrees, while the trigonometric functions take radians. The height plays no
    // part in the normal; at latitude 0 and longitude 0 the result is (1, 0, 0).
    const double phi = lat * M_PI / 180, lam = lon * M_PI / 180;
    return {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
}

}  // namespace

// A higher rover antenna over the same measured antenna position means a lower mark, so the
// base-to-rover difference changes by -0.1 m along up. The row goes in by SQL, and LoadSolutions
// then makes the object that the vector holds.
TEST(RecordsetEdit, RaisedRoverAntennaMovesSolutionsDownAlongTheBaseUp) {
    TwoStations f;
    TQVX_Vector* v = OnlyVector(f);
    ASSERT_TRUE(v && v->Rec1 && v->Rec2);
    const Vec3 d0{-1234.5, 2345.6, 3456.7};
    f.Exec("INSERT INTO Solution (VectorID, dX, dY, dZ) VALUES (?, ?, ?, ?)", {v->ID, d0[0], d0[1], d0[2]});
    f.manager->LoadSolutions();
    ASSERT_EQ(v->Solutions.size(), 1u);
    const int sol = v->Solutions[0]->ID;
    TQVX_Recordset* rover = v->Rec2;
    TQVX_Antenna old;
    // The old state has to be copied before the edit: ChangeRecordsetAntenna gets the record set
    // with its new antenna already in place and needs the former one to work out the change.
    old.Assign(rover->Antenna.get());
    rover->Antenna->Height += 0.1;
    // The expected shift is vertical, so this makes sure that 0.1 added to Height is also 0.1 in
    // VerticalHeight for this antenna.
    ASSERT_NEAR(rover->Antenna->VerticalHeight() - old.VerticalHeight(), 0.1, 1e-9);

    f.manager->ChangeRecordsetAntenna(rover, old);
    const Vec3 d1 = SolutionRow(f, sol);
    const TQVX_Site* base = f.manager->SiteByID(v->Rec1->SiteID);
    ASSERT_TRUE(base);
    // Up is taken at the base site, not at the rover; the tolerance of 1 mm applies to each axis.
    const Vec3 up = Up({base->X, base->Y, base->Z});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d1[k] - d0[k], -0.1 * up[k], 0.001) << k;

    // another antenna model cannot be shifted: the vector's solutions go
    old.Assign(rover->Antenna.get());
    // Only the model differs from old now, since old was assigned again after the height change.
    // The deletion below therefore comes from the model alone.
    rover->Antenna->ID = old.ID + "X";
    f.manager->ChangeRecordsetAntenna(rover, old);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution"), 0);
    EXPECT_TRUE(v->Solutions.empty());
}

TEST(RecordsetEdit, RecordsetFromStopCopiesTheStopsEpochsOnce) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    const int parent = a->ID, file = a->FileID;
    // Both ends are inclusive: epochs 10 to 29 counted from 0, which makes the 20 copies expected
    // below.
    const gnss::models::GpsTime beg = a->GPSTimeBeg + 10 * a->TimeInterval, end = a->GPSTimeBeg + 29 * a->TimeInterval;
    f.Exec("INSERT INTO Stops (StopName, StopRecID, GPSTimeBeg, GPSTimeEnd, Comment) VALUES ('ST1', ?, ?, ?, 'c')",
           {parent, dao::Currency{beg}, dao::Currency{end}});
    f.manager->LoadStops();
    ASSERT_EQ(f.manager->Stops().Count(), 1);
    auto* stop = static_cast<TQVX_Stop*>(f.manager->Stops().Items(0));
    // Counted before the call and compared afterwards, to show that the epochs are copied and not
    // moved out of the parent.
    const int parentEpochs = f.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(parent));

    f.manager->RecordsetFromStop(stop);
    // The repeated call must add nothing: one record set named ST1, and two in the file together
    // with the parent.
    f.manager->RecordsetFromStop(stop);
    const int made = f.Count("SELECT Max (RecID) FROM Recordset WHERE Name = 'ST1'");
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset WHERE Name = 'ST1'"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset WHERE FileID = " + std::to_string(file)), 2);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(made)), 20);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(parent)), parentEpochs);
    // the copies carry the satellites of their originals
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.RecID = " +
                      std::to_string(made)),
              f.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.RecID = " +
                      std::to_string(parent) + " AND E.GPSTime >= " + std::to_string(beg / 10000) +
                      " AND E.GPSTime <= " + std::to_string(end / 10000)));
    const TQVX_Recordset* r = f.manager->RecordsetByID(made);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->RecType, 0);
    EXPECT_EQ(r->Comment, "c");
    EXPECT_GT(r->SiteID, 0);

    // No record set has this ID, so the parent lookup fails and the call must throw. The change is
    // made in memory only.
    stop->StopRecID = 999999;
    EXPECT_THROW(f.manager->RecordsetFromStop(stop), ExceptionQVX);
}

TEST(RecordsetEdit, SplitAtATimeGivesTwoRecordsetsOverTheEpochs) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    // File, span and step are copied before the split, so the checks below do not depend on what
    // the split does to the record set.
    const int file = a->FileID;
    const gnss::models::GpsTime beg = a->GPSTimeBeg, end = a->GPSTimeEnd, step = a->TimeInterval;
    // The epoch at the split time opens the second part. Of 120 epochs, 0 to 39 stay in the first
    // part, which ends at at - step, and 40 to 119 make the 80 of the second.
    const gnss::models::GpsTime at = beg + 40 * step;
    f.manager->SplitRecordsetAt(a, at);
    std::vector<TQVX_Recordset*> parts;
    for (TQVX_Recordset* r : f.Recordsets())
        if (r->FileID == file) parts.push_back(r);
    ASSERT_EQ(parts.size(), 2u);
    // Sorted by start time, so the checks do not rely on the order in which Recordsets lists the
    // two parts.
    std::sort(parts.begin(), parts.end(), [](auto* x, auto* y) { return x->GPSTimeBeg < y->GPSTimeBeg; });
    EXPECT_EQ(parts[0]->GPSTimeBeg, beg);
    EXPECT_EQ(parts[0]->GPSTimeEnd, at - step);
    EXPECT_EQ(parts[1]->GPSTimeBeg, at);
    EXPECT_EQ(parts[1]->GPSTimeEnd, end);
    EXPECT_EQ(parts[0]->EpochCount(), 40);
    EXPECT_EQ(parts[1]->EpochCount(), 80);
    EXPECT_NE(parts[0]->Name, parts[1]->Name);
    // RecID 0 marks an epoch without a record set; the split must leave none behind.
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
    // A split at the very first epoch would leave nothing in front of it, so it is refused with an
    // exception.
    EXPECT_THROW(f.manager->SplitRecordsetAt(parts[0], beg), ExceptionQVX);
}

// The minimum of 10 must be exceeded: the run of 11 rows becomes a stop, while the single outlier
// and the run of exactly 10 do not.
TEST(RecordsetEdit, FixedResultsOfMoreThanMinEpochsBecomeStops) {
    TwoStations f;
    TQVX_Vector* v = OnlyVector(f);
    ASSERT_TRUE(v);
    f.Exec("INSERT INTO Solution (VectorID) VALUES (?)", {v->ID});
    f.manager->LoadSolutions();
    ASSERT_EQ(v->Solutions.size(), 1u);
    TQVX_Solution* s = v->Solutions[0];
    const gnss::models::GpsTime t0 = v->Rec2->GPSTimeBeg, step = v->Rec2->TimeInterval;
    // 11 fixed rows at one place, one outlier, then 10 rows at another
    int i = 0;
    // Each call moves i on by one, so the rows lie on consecutive epochs from t0 without a time
    // gap. Only dX varies, which leaves position as the one reason for ending a run.
    const auto row = [&](double x) {
        f.Exec(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, fix, Enabled, dX, dY, dZ, sXX, sYY, sZZ) "
            "VALUES (?, ?, 1, TRUE, ?, 20, 30, 0.01, 0.01, 0.02)",
            {s->ID, dao::Currency{t0 + i++ * step}, x});
    };
    // dX alternates between 10.000 and 10.001, a jitter of 1 mm that stays well below the 0.05
    // passed to MakeStopsFromSolution.
    for (int k = 0; k < 11; ++k) row(10.0 + 0.001 * (k % 2));
    row(50.0);
    for (int k = 0; k < 10; ++k) row(90.0);

    f.manager->MakeStopsFromSolution(s, 10, 0.05);
    ASSERT_EQ(f.manager->Stops().Count(), 1);
    const auto* stop = static_cast<TQVX_Stop*>(f.manager->Stops().Items(0));
    EXPECT_EQ(stop->StopName, "1");
    EXPECT_EQ(stop->GPSTimeBeg, t0);
    // The end is the time of the last row in the run, not one step after it: rows 0 to 10 give t0
    // + 10 steps.
    EXPECT_EQ(stop->GPSTimeEnd, t0 + 10 * step);
    EXPECT_EQ(stop->SnapType, 2);
    ASSERT_TRUE(stop->Solution);
    EXPECT_EQ(stop->Solution->ParentSolutionID, s->ID);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SNG_Solution WHERE StopID = " + std::to_string(stop->ID)), 1);
    // Making stops also changes the rover's record set to RecType 2, the type that the stop-and-go
    // test below sets by hand.
    EXPECT_EQ(f.Count("SELECT RecType FROM Recordset WHERE RecID = " + std::to_string(v->Rec2->ID)), 2);
}

// SnapType tells what a site takes its position from: 1 goes with a reference point's ID in
// SnapID, 2 with a solution's, and 0 stands for no tie.
TEST(RecordsetEdit, SitesFollowTheirReferencePoints) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    TQVX_Site* site = f.manager->SiteByID(a->SiteID);
    ASSERT_TRUE(site);
    ASSERT_TRUE(f.manager->MakeReferencePointFromSite(site));
    EXPECT_EQ(site->SnapType, 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint RP INNER JOIN ReferenceGroup G ON RP.GroupID = G.GroupID "
                      "WHERE RP.Name = '0759' AND G.GroupName = 'p'"),
              1);
    ASSERT_EQ(f.manager->ReferencePoints().Count(), 1);
    auto* point = static_cast<TQVX_Fiducial*>(f.manager->ReferencePoints().Items(0));
    EXPECT_EQ(site->SnapID, point->ID);
    // Gives the object the group name of the row checked above, so the lookup searches for the
    // same group and name.
    point->GroupName = "p";
    EXPECT_EQ(TQVX_ProcessManager::FindReferencePointId(*f.db.project, *point), point->ID);
    // a second time it is already tied
    EXPECT_FALSE(f.manager->MakeReferencePointFromSite(site));

    // 0.1 mm off stays tied, 2 mm off lets the site go
    point->X += 0.0001;
    // The result tells whether a site was let go. The offsets add up, because X is not set back in
    // between: 0.1 mm here, 2.1 mm at the next check.
    EXPECT_FALSE(f.manager->CheckReferencePointSnaps());
    point->X += 0.002;
    EXPECT_TRUE(f.manager->CheckReferencePointSnaps());
    EXPECT_EQ(site->SnapType, 0);
    // The release must reach the Site row as well as the object, or the tie would return with the
    // next load.
    EXPECT_EQ(f.Count("SELECT SnapedObjType FROM Site WHERE SiteID = " + std::to_string(site->ID)), 0);
}

TEST(RecordsetEdit, RecomputedEpochPositionsReplaceDamagedOnes) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    const std::string rec = std::to_string(a->ID);
    // Kept from before the recomputation, which writes a new mean into these fields.
    const double x0 = a->X, y0 = a->Y, z0 = a->Z;
    // The damage of 500 m is far beyond the 30 m tolerance below, so a mean taken from unrepaired
    // epochs could not pass.
    f.Exec("UPDATE Epochs SET X = X + 500 WHERE RecID = ?", {a->ID});
    PositionSettings settings;
    // Needed because the checks read the Epochs rows as well as those in Coordinates.
    settings.StoreInEpochs = true;
    f.manager->RecomputeEpochCoordinates(a, settings);
    // every epoch got a computed position again, and the mean is back at the mark
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Coordinates C INNER JOIN Epochs E ON C.EpochID = E.EpochID WHERE C.clcType = 2 "
                      "AND E.RecID = " +
                      rec),
              120);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE clcType = 2 AND RecID = " + rec), 120);
    EXPECT_NEAR(a->X, x0, 30.0);
    EXPECT_NEAR(a->Y, y0, 30.0);
    EXPECT_NEAR(a->Z, z0, 30.0);

    // the receiver's own coordinates, when asked for, come back from their rows
    f.Exec(
        "INSERT INTO Coordinates (EpochID, clcType, X, Y, Z, rms, pdop) SELECT EpochID, 1, 1, 2, 3, 0.5, 2 FROM Epochs "
        "WHERE RecID = ?",
        {a->ID});
    // The rows just inserted hold the position (1, 2, 3) under clcType 1. No computation would
    // give that, so finding it in Epochs proves that the stored rows were used.
    settings.UseStoredCoordinates = true;
    f.manager->RecomputeEpochCoordinates(a, settings);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE X = 1 AND Z = 3 AND RecID = " + rec), 120);
}

TEST(RecordsetEdit, DeletedSolutionHandsItsSitesToAnotherSolution) {
    TwoStations f;
    TQVX_Vector* v = OnlyVector(f);
    ASSERT_TRUE(v);
    f.Exec("INSERT INTO Solution (VectorID, dX) VALUES (?, 1)", {v->ID});
    f.Exec("INSERT INTO Solution (VectorID, dX) VALUES (?, 2)", {v->ID});
    // Relies on the two inserts above getting consecutive IDs.
    const int second = f.Id("SELECT Max (SolutionID) FROM Solution"), first = second - 1;
    // This row, the SNG_Solution child and the site tie all depend on the first solution or its
    // rover, so deleting that solution has to deal with each of them.
    f.Exec("INSERT INTO RTK_Adjust (RecID) VALUES (?)", {v->Rec2->ID});
    f.Exec("INSERT INTO SNG_Solution (ParentSolutionID, VectorID) VALUES (?, ?)", {first, v->ID});
    f.Exec("UPDATE Site SET SnapedObjType = 2, SnapID = ? WHERE SiteID = ?", {first, v->Rec2->SiteID});
    // The rows were written past the manager, so its objects are loaded again before the deletion
    // works on them.
    f.manager->LoadSolutions();
    f.manager->LoadSngSolutions();
    f.manager->LoadSites();
    ASSERT_EQ(v->Solutions.size(), 2u);

    // Chosen by ID, as the order within Solutions is not assumed.
    f.manager->DeleteSolution(v->Solutions[0]->ID == first ? v->Solutions[0] : v->Solutions[1]);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SNG_Solution"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RTK_Adjust"), 0);
    EXPECT_EQ(f.manager->SngSolutions().Count(), 0);
    const TQVX_Site* rover = f.manager->SiteByID(v->Rec2->SiteID);
    ASSERT_TRUE(rover);
    EXPECT_EQ(rover->SnapType, 2);
    // The site keeps its type of tie but now points to the remaining solution of the same vector.
    EXPECT_EQ(rover->SnapID, second);
    ASSERT_EQ(v->Solutions.size(), 1u);

    // without another solution the site falls back to its own position
    f.manager->DeleteSolution(v->Solutions[0]);
    // rover is still the pointer fetched before this second deletion, so the release must change
    // the site object in place.
    EXPECT_EQ(rover->SnapType, 0);
    EXPECT_EQ(f.Count("SELECT SnapedObjType FROM Site WHERE SiteID = " + std::to_string(rover->ID)), 0);
    // With no solution left, the vector's start returns to the start of the common span.
    EXPECT_EQ(v->GPSTimeBeg, v->CommonBeg);
}

TEST(RecordsetEdit, StopAndGoAntennaChangeReachesItsStopsAndTheirSolutions) {
    TwoStations f;
    TQVX_Vector* v = OnlyVector(f);
    ASSERT_TRUE(v);
    TQVX_Recordset* rover = v->Rec2;
    // Set in memory only; the antenna change further down works on this object, and its type is
    // what lets the change reach the stops.
    rover->RecType = 2;
    const gnss::models::GpsTime b = rover->GPSTimeBeg, e = rover->GPSTimeBeg + 20 * rover->TimeInterval;
    f.Exec(
        "INSERT INTO Stops (StopName, StopRecID, GPSTimeBeg, GPSTimeEnd, AntennaType, AntennaHeight, X, Y, Z) "
        "VALUES ('S1', ?, ?, ?, ?, ?, ?, ?, ?)",
        {rover->ID, dao::Currency{b}, dao::Currency{e}, rover->Antenna->ID, rover->Antenna->Height, rover->X, rover->Y,
         rover->Z});
    const int stopId = f.Id("SELECT Max (StopID) FROM Stops");
    f.Exec("INSERT INTO SNG_Solution (StopID, VectorID, dX, dY, dZ) VALUES (?, ?, 10, 20, 30)", {stopId, v->ID});
    f.manager->LoadSngSolutions();
    f.manager->LoadStops();
    ASSERT_EQ(f.manager->Stops().Count(), 1);
    auto* stop = static_cast<TQVX_Stop*>(f.manager->Stops().Items(0));
    // the stop's own antenna raised: its single-point solution moves down along the local up
    TQVX_Antenna old;
    old.Assign(stop->Antenna.get());
    stop->Antenna->Height += 0.1;
    f.manager->ChangeStopAntenna(stop, old);
    auto rs = f.db.project->OpenRecordsetBound("SELECT dX, dY, dZ FROM SNG_Solution WHERE StopID = ?", {stopId});
    const Vec3 d{rs->GetDouble("dX") - 10, rs->GetDouble("dY") - 20, rs->GetDouble("dZ") - 30};
    // Up is taken at the stop's own position here, whereas the vector solution in the first test
    // moves along the up of its base.
    const Vec3 up = Up({stop->GetX(), stop->GetY(), stop->GetZ()});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], -0.1 * up[k], 0.001) << k;
    // the record set's new antenna model reaches its stops
    old.Assign(rover->Antenna.get());
    rover->Antenna->ID = "OTHER MODEL";
    f.manager->ChangeRecordsetAntenna(rover, old);
    // Only the model is compared: the stop's height was raised on its own above and no longer
    // equals the record set's.
    EXPECT_EQ(stop->Antenna->ID, "OTHER MODEL");
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Stops WHERE AntennaType = 'OTHER MODEL'"), 1);
}

TEST(RecordsetEdit, FieldBasesAndReferencePointsFoundByPosition) {
    TwoStations f;
    TXNV_Database& db = *f.db.project;
    // At this size neighbouring doubles lie about 1e-9 apart, so the offset of 5e-9 used below
    // survives as a distinct value and the exact comparisons of storedX can tell a moved row from
    // an unmoved one.
    const double x = 4195000.123456789, y = 702000.5, z = 4735000.25;
    const int32_t base = TQVX_ProcessManager::FindOrAddBaseCoord(db, x, y, z, false);
    ASSERT_GT(base, 0);
    auto storedX = [&] {
        dao::Variant v;
        db.QueryValueBound("SELECT X FROM AldoraBaseCoord WHERE BCoordID = ?", {base}, 0, v);
        return v.AsDouble();
    };
    // Within 0.000000009 on every axis: the same row, moved only when asked.
    EXPECT_EQ(TQVX_ProcessManager::FindOrAddBaseCoord(db, x + 5e-9, y, z, false), base);
    EXPECT_EQ(storedX(), x);
    EXPECT_EQ(TQVX_ProcessManager::FindOrAddBaseCoord(db, x + 5e-9, y, z, true), base);
    EXPECT_EQ(storedX(), x + 5e-9);
    // Beyond it on one axis: a second row.
    EXPECT_NE(TQVX_ProcessManager::FindOrAddBaseCoord(db, x, y, z + 2e-8, false), base);
    EXPECT_EQ(f.Count("SELECT Count(*) FROM AldoraBaseCoord"), 2);

    const int32_t group = TQVX_Fiducial::GetGroupID(&db, "YQV"), other = TQVX_Fiducial::GetGroupID(&db, "p");
    // Group -1 searches every group, and 0 means not found; the table holds no such point yet.
    EXPECT_EQ(TQVX_ProcessManager::FindReferencePointXYZ(db, -1, x, y, z), 0);
    db.ExecuteBound("INSERT INTO ReferencePoint (GroupID, Name, X, Y, Z) VALUES (?, 'B', ?, ?, ?)", {group, x, y, z});
    // The limit applies to each axis, not to the distance: 0.00008 on two axes is about 0.00011 in
    // space and still matches, while 0.0001 on Z alone misses below.
    const int32_t point = TQVX_ProcessManager::FindReferencePointXYZ(db, -1, x + 0.00008, y - 0.00008, z);
    EXPECT_GT(point, 0);
    EXPECT_EQ(TQVX_ProcessManager::FindReferencePointXYZ(db, group, x, y, z), point);
    EXPECT_EQ(TQVX_ProcessManager::FindReferencePointXYZ(db, other, x, y, z), 0) << "another group's point";
    EXPECT_EQ(TQVX_ProcessManager::FindReferencePointXYZ(db, -1, x, y, z + 0.0001), 0);
}
