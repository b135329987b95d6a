// Deletion cascades over two imported stations with a vector, a solution,
// stops, events, network edges and loops added by hand: what a cascade
// removes, what it keeps, and that a failing cascade leaves the project as
// it was.
#include "TwoStations.h"

#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace qvx;
using managertest::Fixture;
using managertest::TwoStations;

namespace {

// Rows of a file or hanging on one, by table: each query counts one table's
// rows that belong to file :f (directly, or through its epochs, record sets,
// stops, vectors and their solutions), or that are left without their parent.
const char* const kFileRows[] = {
    "SELECT Count (*) FROM Epochs WHERE FileID = ?",
    "SELECT Count (*) FROM SatHeader WHERE EpochID NOT IN (SELECT EpochID FROM Epochs)",
    "SELECT Count (*) FROM Coordinates WHERE EpochID NOT IN (SELECT EpochID FROM Epochs)",
    "SELECT Count (*) FROM Velocities WHERE EpochID NOT IN (SELECT EpochID FROM Epochs)",
    "SELECT Count (*) FROM RotationMatrix WHERE EpochID NOT IN (SELECT EpochID FROM Epochs)",
    "SELECT Count (*) FROM Occupations WHERE FileId = ?",
    "SELECT Count (*) FROM RinexFiles WHERE FileID = ?",
    "SELECT Count (*) FROM EventsHeader WHERE FileID = ?",
    "SELECT Count (*) FROM Events WHERE FileID = ?",
    "SELECT Count (*) FROM ProcessedEvents WHERE EventID <> 0 AND EventID NOT IN (SELECT EventID FROM Events)",
    "SELECT Count (*) FROM SatArray WHERE FileId = ?",
    "SELECT Count (*) FROM Recordset WHERE FileID = ?",
    "SELECT Count (*) FROM Vector WHERE RecID1 NOT IN (SELECT RecID FROM Recordset) OR RecID2 NOT IN (SELECT RecID FROM "
    "Recordset)",
    "SELECT Count (*) FROM Solution WHERE (RecID = 0 AND VectorID NOT IN (SELECT VectorID FROM Vector)) OR "
    "(VectorID = 0 AND RecID NOT IN (SELECT RecID FROM Recordset))",
    "SELECT Count (*) FROM ProcessedEvents WHERE SolutionID > 0 AND SolutionID NOT IN (SELECT SolutionID FROM Solution)",
    "SELECT Count (*) FROM Residuals WHERE SolutionID NOT IN (SELECT SolutionID FROM Solution)",
    "SELECT Count (*) FROM RTK_Results WHERE SolutionID NOT IN (SELECT SolutionID FROM Solution)",
    "SELECT Count (*) FROM RTK_Residuals WHERE ResultID NOT IN (SELECT ResultID FROM RTK_Results)",
    "SELECT Count (*) FROM RTK_Ambig WHERE ResultID NOT IN (SELECT ResultID FROM RTK_Results)",
    "SELECT Count (*) FROM Stops WHERE StopRecID NOT IN (SELECT RecID FROM Recordset)",
    "SELECT Count (*) FROM SNG_Solution WHERE (StopID > 0 AND StopID NOT IN (SELECT StopID FROM Stops)) OR "
    "(ParentSolutionID > 0 AND ParentSolutionID NOT IN (SELECT SolutionID FROM Solution))",
    "SELECT Count (*) FROM Node WHERE IsStop = TRUE AND NodeID NOT IN (SELECT StopID FROM Stops)",
    "SELECT Count (*) FROM RTK_Adjust WHERE RecID NOT IN (SELECT RecID FROM Recordset)",
    "SELECT Count (*) FROM Triangle WHERE RecID NOT IN (SELECT RecID FROM Recordset)",
    "SELECT Count (*) FROM FreeEvents WHERE FileID = ?",
    "SELECT Count (*) FROM MeteoHeader WHERE FileID = ?",
};

// Runs one count for a file. The file number is bound only when the query has a placeholder,
// because many of the queries in kFileRows look for orphans across the whole project and take no
// parameter; those get an empty list.
int CountFor(Fixture& f, const char* sql, int file) {
    dao::Variant v;
    const std::string text = sql;
    if (text.find('?') != std::string::npos)
        f.db.project->QueryValueBound(text, {file}, 0, v);
    else
        f.db.project->QueryValueBound(text, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

}  // namespace

// Both stations get hand-made dependents: those of A give the cascade something to remove in the
// far tables, those of B show that it stops at the file it was given.
TEST(DeletionCascade, FileDataLeavesNoRowOfTheFileNorOfWhatHangsOnIt) {
    TwoStations f;
    ASSERT_TRUE(f.record.errors.empty());
    TQVX_Recordset* a = f.Rec("0759");
    TQVX_Recordset* b = f.Rec("3040");
    ASSERT_TRUE(a && b);
    // The numbers are copied before the cascade, and the checks after it use them alone, not the
    // record set pointers, whose objects belong to what is being deleted.
    const int fileA = a->FileID, fileB = b->FileID;
    f.AddDependents(*a, f.VectorId(), 1);
    f.AddDependents(*b, 0, 2);
    const int epochsB = f.Count("SELECT Count (*) FROM Epochs WHERE FileID = " + std::to_string(fileB));
    // SatHeader is reached through its epoch, so the rows of B are counted over a join. The count
    // is taken before the deletion to compare with afterwards.
    const int satsB = f.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.FileID = " +
                              std::to_string(fileB));
    // With no satellite rows to begin with, the equality further down would hold even if the
    // cascade had emptied the table.
    ASSERT_GT(satsB, 0);

    f.manager->DeleteFileData({fileA});

    // The orphan queries are not limited to file A, so they also fail if a row of B lost its
    // parent.
    for (const char* sql : kFileRows) EXPECT_EQ(CountFor(f, sql, fileA), 0) << sql;
    // the other file keeps everything of its own
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE FileID = " + std::to_string(fileB)), epochsB);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.FileID = " +
                      std::to_string(fileB)),
              satsB);
    // At least one row each is enough here: the question is whether a delete meant for A also
    // swept the table for B.
    for (const char* table : {"Occupations", "EventsHeader", "Events", "FreeEvents", "MeteoHeader", "SatArray", "Recordset"})
        EXPECT_GE(f.Count(std::string("SELECT Count (*) FROM ") + table + " WHERE FileID = " + std::to_string(fileB)), 1)
            << table;
    // The stop that remains hangs on a surviving record set, since the orphan query on StopRecID
    // has just found none.
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Stops"), 1);
    // A vector needs a record set at both ends, so it goes with A although its other end is kept.
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Vector"), 0);
}

// The cascade spans many tables, so an error near its end comes after earlier deletes have run.
// They must be undone as one unit, or the project would keep a file row with half its data.
TEST(DeletionCascade, FailingCascadeLeavesTheProjectAsItWas) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    const int file = a->FileID;
    const int epochs = f.Count("SELECT Count (*) FROM Epochs"), sats = f.Count("SELECT Count (*) FROM SatHeader");
    // one of the last statements of the cascade finds no table
    f.db.project->Execute("DROP TABLE [FreeEvents]");
    // The type of the exception does not matter here; that the error reaches the caller and that
    // the counts below are unchanged does.
    EXPECT_ANY_THROW(f.manager->DeleteFileData({file}));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), epochs);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SatHeader"), sats);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE FileID = " + std::to_string(file)), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Vector"), 1);
}

// A file can feed several record sets. Deleting one takes what hangs on that record set; the file
// row and the rows tied to the file go when no record set of it is left.
TEST(DeletionCascade, OneOfTwoRecordsetsGoesAndTheFileStaysUntilTheLast) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    const int file = a->FileID;
    // Sixty intervals after the start: with 120 epochs counted from 0 the cut falls at epoch 60,
    // which leaves epochs on both sides.
    const gnss::models::GpsTime middle = a->GPSTimeBeg + 60 * a->TimeInterval;
    f.manager->SplitRecordsetAt(a, middle);
    std::vector<TQVX_Recordset*> ofFile;
    // The list is read again after the split, and filtered by file because it also holds the
    // record set of 3040.
    for (TQVX_Recordset* r : f.Recordsets())
        if (r->FileID == file) ofFile.push_back(r);
    ASSERT_EQ(ofFile.size(), 2u);
    // Identifiers outlive the objects: after the first deletion the remaining record set is looked
    // up by number instead of through the pointers gathered above.
    const int firstId = ofFile[0]->ID, secondId = ofFile[1]->ID;
    f.AddDependents(*ofFile[1], 0, 3);

    f.manager->DeleteRecordsets({ofFile[1]});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE FileID = " + std::to_string(file)), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(secondId)), 0);
    EXPECT_GT(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = " + std::to_string(firstId)), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Stops"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Occupations WHERE FileId = " + std::to_string(file)), 1);
    // The manager's own list must follow the database, so a lookup of the deleted number finds
    // nothing.
    EXPECT_EQ(f.manager->RecordsetByID(secondId), nullptr);

    // This takes the file's last record set, so the same queries as for DeleteFileData must now
    // find nothing: both ways of deleting end in the same state.
    f.manager->DeleteRecordsets({f.manager->RecordsetByID(firstId)});
    for (const char* sql : kFileRows) EXPECT_EQ(CountFor(f, sql, file), 0) << sql;
    // the site of 0759 went with its last record set; 3040's stays
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Site"), 1);
    EXPECT_EQ(f.manager->Sites().Count(), 1);
}

TEST(DeletionCascade, SiteGoesWithItsEdgesLoopsAndNode) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    TQVX_Recordset* b = f.Rec("3040");
    ASSERT_TRUE(a && b);
    // Both numbers are read first because the deletion sets the SiteID of the record set object to
    // 0.
    const int s1 = a->SiteID, s2 = b->SiteID;
    // A loop's edges are named by their solutions (LoopEdges.EdgeID holds
    // the SolutionID, numbered apart from the network's EdgeIDs here): one
    // loop through an edge of s1, one of edges between other sites, and one
    // through a solution of s1 that a loop test alone left without an edge.
    const int sol1 = 501, sol2 = 502, sol3 = 503;
    // The site s1 is the beginning of sol1 and the end of sol3, so both columns have to be
    // searched. Site 99 gets no Site row here; it merely makes sol2 an edge that does not touch
    // s1.
    for (auto [sol, from, to] : {std::tuple{sol1, s1, s2}, std::tuple{sol2, s2, 99}, std::tuple{sol3, 99, s1}})
        f.Exec("INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID) VALUES (?, 0, ?, ?)", {sol, from, to});
    // Only sol1 and sol2 get a Net row. The loop through sol3 can therefore be found by the sites
    // of its solution, not by way of Net.
    f.Exec("INSERT INTO Net (BegSiteID, EndSiteID, SolutionID) VALUES (?, ?, ?)", {s1, s2, sol1});
    f.Exec("INSERT INTO Net (BegSiteID, EndSiteID, SolutionID) VALUES (?, ?, ?)", {s2, 99, sol2});
    std::vector<int> loops;
    for (int k = 0; k < 3; ++k) {
        f.Exec("INSERT INTO Loop (EdgeCount) VALUES (3)");
        loops.push_back(f.Id("SELECT Max (LoopID) FROM Loop"));
    }
    const int l1 = loops[0], l2 = loops[1], l3 = loops[2];
    // l1 holds sol1 and sol2, l2 holds sol2, l3 holds sol3. Since l1 and l2 share sol2, the edges
    // of l1 must be deleted by LoopID; deleting them by EdgeID would also strip l2.
    for (auto [loop, sol] : {std::pair{l1, sol1}, std::pair{l1, sol2}, std::pair{l2, sol2}, std::pair{l3, sol3}})
        f.Exec("INSERT INTO LoopEdges (LoopID, EdgeID) VALUES (?, ?)", {loop, sol});
    // NodeID is a site's number when IsStop is FALSE and a stop's when it is TRUE, so a node is
    // identified by both columns together.
    f.Exec("INSERT INTO Node (NodeID, IsStop) VALUES (?, FALSE)", {s1});
    f.Exec("INSERT INTO Node (NodeID, IsStop) VALUES (?, FALSE)", {s2});
    f.Exec("INSERT INTO Node (NodeID, IsStop) VALUES (?, TRUE)", {s1});  // a stop of the same number stays

    f.manager->DeleteSite(f.manager->SiteByID(s1));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Site WHERE SiteID = " + std::to_string(s1)), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset WHERE SiteID = " + std::to_string(s1)), 0);
    // The record set object outlives its site and is detached from it, while its stored row no
    // longer names the site either.
    EXPECT_EQ(a->SiteID, 0);
    // Of the two edges, s1 to s2 goes and s2 to 99 stays.
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Net"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Loop"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Loop WHERE LoopID = " + std::to_string(l2)), 1);
    for (int gone : {l1, l3}) EXPECT_EQ(f.Count("SELECT Count (*) FROM LoopEdges WHERE LoopID = " + std::to_string(gone)), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM LoopEdges WHERE LoopID = " + std::to_string(l2)), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Node WHERE IsStop = FALSE"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Node WHERE IsStop = TRUE"), 1);
    EXPECT_EQ(f.manager->SiteByID(s1), nullptr);
}

TEST(DeletionCascade, VectorSolutionsGoTheVectorStaysAndStopsLoseTheirSnap) {
    TwoStations f;
    ASSERT_EQ(f.manager->Vectors().Count(), 1);
    auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0));
    // Builds a chain: the solution hangs on the vector, the SNG_Solution row names it as parent,
    // and the stop points at that row through SnapID. Deleting the first link has to reach the
    // stop.
    f.Exec("INSERT INTO Solution (VectorID, dX) VALUES (?, 1)", {v->ID});
    const int sol = f.Id("SELECT Max (SolutionID) FROM Solution");
    f.Exec("INSERT INTO SNG_Solution (ParentSolutionID, VectorID) VALUES (?, ?)", {sol, v->ID});
    const int sng = f.Id("SELECT Max (SolutionID) FROM SNG_Solution");
    f.Exec("INSERT INTO Stops (StopName, StopRecID, SnapedObjType, SnapID) VALUES ('s', ?, 2, ?)", {v->Rec2->ID, sng});
    f.Exec("UPDATE Vector SET GPSTimeBeg = GPSTimeBeg + 30 WHERE VectorID = ?", {v->ID});
    // The rows were inserted by SQL, so the manager has no objects for them until it loads them.
    // The loads follow the references: solutions, then those with a parent solution, then the
    // stops snapped to them.
    f.manager->LoadSolutions();
    f.manager->LoadSngSolutions();
    f.manager->LoadStops();
    // Shows that the solution was attached to the vector, so that the empty list after the
    // deletion means something.
    ASSERT_EQ(v->Solutions.size(), 1u);

    f.manager->DeleteVectorSolutions(v);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SNG_Solution"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Vector"), 1);
    EXPECT_EQ(f.manager->Solutions().Count(), 0);
    EXPECT_EQ(f.manager->SngSolutions().Count(), 0);
    EXPECT_TRUE(v->Solutions.empty());
    // the processing span is the common span again
    EXPECT_EQ(v->GPSTimeBeg, v->CommonBeg);
    // The stop is kept as a row of its own; just its reference to the deleted solution is cleared
    // to 0.
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Stops WHERE SnapID = 0"), 1);
    ASSERT_EQ(f.manager->Stops().Count(), 1);
    const auto* stop = static_cast<TQVX_Stop*>(f.manager->Stops().Items(0));
    // The object in memory has to agree with the row: it was stored with type 2, and a Solution
    // pointer left set would refer to a deleted object.
    EXPECT_EQ(stop->SnapType, 0);
    EXPECT_EQ(stop->Solution, nullptr);
}

// Whether a site counts as empty depends on the type of its record sets: one of type 0 (static)
// holds the site, and the call returns false without deleting.
TEST(DeletionCascade, SiteIfEmptyLeavesStaticRecordsetsAlone) {
    TwoStations f;
    TQVX_Recordset* a = f.Rec("0759");
    ASSERT_TRUE(a);
    EXPECT_FALSE(f.manager->DeleteSiteIfEmpty(a));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Site"), 2);
    // Changed on the object alone, with no update of the stored row. The site now goes although
    // the record set itself still exists.
    a->RecType = 1;
    EXPECT_TRUE(f.manager->DeleteSiteIfEmpty(a));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Site"), 1);
    EXPECT_EQ(f.manager->Sites().Count(), 1);
}

TEST(DeletionCascade, ClearProjectDataKeepsReferencePointsAndSettings) {
    TwoStations f;
    f.Exec("INSERT INTO ReferencePoint (Name, X) VALUES ('R1', 1)");
    const int receivers = f.Count("SELECT Count (*) FROM Receiver");
    // An import creates receivers; without any, comparing the counts after clearing would prove
    // nothing.
    ASSERT_GT(receivers, 0);
    EXPECT_TRUE(f.manager->ClearProjectData());
    for (const char* table : {"Epochs", "SatHeader", "Recordset", "RinexFiles", "Vector", "Site", "Navigations"})
        EXPECT_EQ(f.Count(std::string("SELECT Count (*) FROM ") + table), 0) << table;
    EXPECT_EQ(f.Count("SELECT Count (*) FROM ReferencePoint"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Receiver"), receivers);
    // The lists in memory are emptied along with the tables, so no object is left that refers to a
    // deleted row.
    EXPECT_EQ(f.manager->Recordsets().Count(), 0);
    EXPECT_EQ(f.manager->Sites().Count(), 0);
}
