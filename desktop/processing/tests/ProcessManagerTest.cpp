// The processing manager's lists, loads, site positions, extent and
// progress over projects made from the template.
#include "ManagerFixture.h"
#include "PppTrack.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ObjectList.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

using namespace qvx;
using managertest::Fixture;

TEST(ProcessManager, CreatesTwelveKindLists) {
    Fixture f;
    // Record sets, triangles, loops, event files and single-point solutions have no table of their own.
    const char* tables[] = {"Site", "Stops", "ReferencePoint", "", "Net", "Solution", "Vector", "", "", "", "", "Position"};
    // The index of a list is its kind, and objects reach the same lists through the project
    // context, so the order of the lists is part of the contract.
    for (int i = 0; i < TQVX_ProcessManager::kListCount; ++i) {
        EXPECT_EQ(f.manager->List(i).Kind, i);
        EXPECT_EQ(f.manager->List(i).KindTable, tables[i]);
        EXPECT_EQ(ProjectContext().Layer(i), &f.manager->List(i)) << "objects find the lists";
    }
}

namespace {

// Three static record sets of equal span at three sites, as rows.
void AddThreeRecordsets(TXNV_Database& db) {
    // Site numbers run against the record sets: sets 1, 2 and 3 stand at sites 9, 8 and 7. All
    // three cover the same hour, so every pair overlaps and can form a vector, and the sites lie
    // 1000 m apart along X.
    for (int k = 1; k <= 3; ++k) {
        db.ExecuteBound("INSERT INTO RinexFiles (FileID, FileName) VALUES (?, ?)", {k, "f" + std::to_string(k)});
        db.ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (?, ?, ?, 0, 0, 0, 0)",
                        {10 - k, "S" + std::to_string(k), 6378137.0 + 1000 * k});
        db.ExecuteBound(
            "INSERT INTO Recordset (RecID, FileID, Name, GPSTimeBeg, GPSTimeEnd, TimeInterval, RecType, RMS, X, "
            "Y, Z, SiteID, OFile) VALUES (?, ?, ?, 0, 3600, 30, 0, 1, ?, 0, 0, ?, FALSE)",
            {k, k, "R" + std::to_string(k), 6378137.0 + 1000 * k, 10 - k});
    }
}

// Finds the vector by its record sets in the given order, so 2, 1 does not match a vector from 1
// to 2. Returns 0 when there is none, which the tests check before they use the number.
int32_t VectorOf(TQVX_ProcessManager& m, int rec1, int rec2) {
    for (int i = 0; i < m.Vectors().Count(); ++i) {
        auto* v = static_cast<TQVX_Vector*>(m.Vectors().Items(i));
        if (v->Rec1->ID == rec1 && v->Rec2->ID == rec2) return v->ID;
    }
    return 0;
}

}  // namespace

// Site 3 hangs on a solution whose base is site 2, itself placed from a
// solution on site 1; site 3 loads first (smaller id) and still gets the chain.
TEST(ProcessManager, ChainedSitePositionsResolveInAnyOrder) {
    Fixture f;
    AddThreeRecordsets(*f.db.project);
    // Builds the vectors from the record sets: three sets give the pairs 1-2, 1-3 and 2-3.
    f.manager->ImportFileList(true);
    ASSERT_EQ(f.manager->Vectors().Count(), 3);
    const int32_t v12 = VectorOf(*f.manager, 1, 2), v23 = VectorOf(*f.manager, 2, 3);
    ASSERT_GT(v12, 0);
    ASSERT_GT(v23, 0);
    // The offset of 100 m runs from site 9 to site 8; the next solution adds 10 m from site 8 to
    // site 7.
    f.db.project->ExecuteBound("INSERT INTO Solution (SolutionID, VectorID, dX, dY, dZ) VALUES (1, ?, 100, 0, 0)", {v12});
    f.db.project->ExecuteBound("INSERT INTO Solution (SolutionID, VectorID, dX, dY, dZ) VALUES (2, ?, 10, 0, 0)", {v23});
    // Type 2 snaps a site to a solution, and SnapID is then the solution's number.
    f.db.project->Execute("UPDATE Site SET SnapedObjType = 2, SnapID = 1 WHERE SiteID = 8");
    f.db.project->Execute("UPDATE Site SET SnapedObjType = 2, SnapID = 2 WHERE SiteID = 7");
    // Solutions come first, because the sites take their positions from the solutions already
    // loaded.
    f.manager->LoadSolutions();
    f.manager->LoadSites();
    // The chain goes from site 7 over solution 2 to site 8, then over solution 1 to site 9, which
    // hangs on nothing.
    EXPECT_EQ(f.manager->RootSiteOfSolutionChain(f.manager->SiteByID(7)), f.manager->SiteByID(9));
    // The row's own X was 6378137 + 2000; the position through the solution replaces it.
    EXPECT_DOUBLE_EQ(f.manager->SiteByID(8)->X, 6378137.0 + 1000 + 100);
    EXPECT_DOUBLE_EQ(f.manager->SiteByID(7)->X, 6378137.0 + 1000 + 110);
    // A solution that is gone puts the site back on its own position.
    f.db.project->Execute("DELETE FROM Solution WHERE SolutionID = 2");
    f.manager->LoadSolutions();
    f.manager->LoadSites();
    EXPECT_EQ(f.manager->SiteByID(7)->SnapType, 0);
}

TEST(ProcessManager, LoadsDropShortLoopsAndUnsnapLostStops) {
    Fixture f;
    auto& db = *f.db.project;
    for (int k = 1; k <= 5; ++k) {
        db.ExecuteBound("INSERT INTO Node (NodeID, IsStop, X, Y, Z) VALUES (?, FALSE, 1, 2, 3)", {k});
        // The edges form a ring: edge k runs from node k to k + 1, and edge 5 returns to node 1,
        // as 5 % 5 + 1 = 1. Their solutions are numbered 101 to 105.
        db.ExecuteBound("INSERT INTO Net (EdgeID, BegSiteID, EndSiteID, SolutionID) VALUES (?, ?, ?, ?)",
                        {k, k, k % 5 + 1, 100 + k});
    }
    db.Execute("INSERT INTO Loop (LoopID) VALUES (1)");
    db.Execute("INSERT INTO Loop (LoopID) VALUES (2)");
    // The loop rows name edges by these solution numbers, not by the 1 to 5 of Net. Loop 1 gets
    // two of them and is dropped; loop 2 gets three, the fewest that can close.
    for (int k : {101, 102}) db.ExecuteBound("INSERT INTO LoopEdges (LoopID, EdgeID, Sign) VALUES (1, ?, FALSE)", {k});
    for (int k : {103, 104, 105}) db.ExecuteBound("INSERT INTO LoopEdges (LoopID, EdgeID, Sign) VALUES (2, ?, TRUE)", {k});
    db.Execute(
        "INSERT INTO Stops (StopID, StopName, StopRecID, SnapedObjType, SnapID, X, Y, Z) VALUES (1, 'P1', 1, 2, 99, 1, 2, 3)");
    f.manager->LoadEdges();
    f.manager->LoadLoops();
    f.manager->LoadSngSolutions();
    f.manager->LoadStops();
    EXPECT_EQ(f.manager->Edges().Count(), 5);
    // Both end nodes of the edge have rows in Node.
    EXPECT_TRUE(static_cast<TQVX_Edge*>(f.manager->Edges().Items(0))->NodesKnown);
    ASSERT_EQ(f.manager->Loops().Count(), 1) << "a loop of two edges is no loop";
    EXPECT_EQ(f.manager->Loops().Items(0)->ID, 2);
    ASSERT_EQ(f.manager->Stops().Count(), 1);
    const auto* stop = static_cast<TQVX_Stop*>(f.manager->Stops().Items(0));
    // The stop was snapped to solution 99, which does not exist. Both the type and the number are
    // cleared, so no half of the link is left.
    EXPECT_EQ(stop->SnapType, 0);
    EXPECT_EQ(stop->SnapID, 0);
}

TEST(ProcessManager, ExtentOfALoneRecordsetWithoutTrack) {
    Fixture f;
    AddThreeRecordsets(*f.db.project);
    // Without sites and with a single record set there are no vectors either, so the extent has to
    // come from the set's own position.
    f.db.project->Execute("DELETE FROM Site");
    f.db.project->Execute("DELETE FROM Recordset WHERE RecID > 1");
    f.manager->ImportFileList(true);
    TBounds e;
    f.manager->GetProjectExtent(e);
    ASSERT_TRUE(e.Valid);
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(6378137.0 + 1000, 0, 0, nullptr, lat, lon, h);
    // One point: widened by 0.5 degrees on every side; a sum of 0 moves the maxima by 0.5.
    EXPECT_NEAR(e.MinLon, lon - 0.5, 1e-9);
    // Y and Z are 0, so longitude and latitude are 0 too: the widened box is -0.5 to 0.5, and the
    // shift of the maxima makes it -0.5 to 1.0 both ways.
    EXPECT_NEAR(e.MaxLon, lon + 0.5 + 0.5, 1e-9);
    EXPECT_NEAR(e.MinLat, lat - 0.5, 1e-9);
    EXPECT_NEAR(e.MaxLat, lat + 0.5 + 0.5, 1e-9);
}

TEST(ProcessManager, StepProgressRaisesOnlyWithAWindowWhoseCancelWasPressed) {
    Fixture f;
    // The cancel counts as pressed from the first gauge step on.
    f.record.cancelAfterGauges = 0;
    EXPECT_NO_THROW(f.manager->StepProgress(0.5));
    // Opening the window makes a gauge step of its own, so a cancel can raise before the job has
    // begun.
    EXPECT_THROW(f.manager->ShowProgress("x"), ExcCancelledByUser);
    // The window must be hidden after the exception too; from then on steps pass again, though the
    // cancel is still set.
    f.manager->HideProgress();
    EXPECT_NO_THROW(f.manager->StepProgress(0.5));
}

TEST(ProcessManager, TheWindowsCancelStopsAStationList) {
    // A list job of ten stations that stops when its report answers stop.
    struct Case {
        int cancelAfterGauges;       // -1: never pressed
        // The first of the four gauge steps belongs to the window, so the job's third report is
        // the one answered with stop.
        int reports;                 // reports the job made
    } cases[] = {{-1, 10}, {4, 3}};  // the window's first gauge step is its own, at 0
    for (const Case& c : cases) {
        Fixture f;
        f.record.cancelAfterGauges = c.cancelAfterGauges;
        int reports = 0;
        bool stopped = false;
        // Stands in for the list loader. It learns of the cancel from the report's answer and not
        // from an exception, so it can end in its own way.
        f.manager->Hooks.ImportStationList = [&](const std::string& path, int sysId, const progress::Report& progress) {
            EXPECT_EQ(path, "list.txt");
            EXPECT_EQ(sysId, 4);
            for (int i = 1; i <= 10 && !stopped; ++i) {
                ++reports;
                stopped = !progress(progress::Share(i, 10), "Loading list...");
            }
        };
        f.manager->ImportGnssStations("list.txt", 4);
        EXPECT_EQ(reports, c.reports) << c.cancelAfterGauges;
        EXPECT_EQ(stopped, c.cancelAfterGauges >= 0);
        EXPECT_TRUE(f.record.errors.empty());  // a cancel is no error
        ASSERT_FALSE(f.record.captions.empty());
        EXPECT_EQ(f.record.captions.front(), "Loading GNSS stations...");
        EXPECT_EQ(f.record.captions.back(), "Loading list...");
        // One step of the window plus one for each report: 11 without a cancel, 4 with it.
        EXPECT_EQ(f.record.gauges, 1 + c.reports);
    }
}

// Blanks, tabs, line feeds and CR LF pairs are skipped wherever they stand, even where they
// separate an attribute from its tag; letters are compared with their case.
TEST(ProcessManager, SameTextIgnoringBlanks) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"<A x=\"1\"/>", "<A  x=\"1\"/>", true},
        {"<A\tx=\"1\"/>", "<Ax=\"1\"/>", true},
        {"<A\r\nx=\"1\"/>", "<Ax=\"1\"/>", true},
        {"<A\nx=\"1\"/>", "<Ax=\"1\"/>", true},
        {"<A\rx=\"1\"/>", "<Ax=\"1\"/>", false},  // a lone CR counts
        {"<a/>", "<A/>", false},                  // ordinal
    };
    for (const Case& c : cases) EXPECT_EQ(TQVX_ProcessManager::SameTextIgnoringBlanks(c.a, c.b), c.same) << c.a;
}

namespace {
// Runs a shell command and returns what it prints. If the command cannot be started the result is
// empty, and its exit code is not looked at; callers add 2>&1 so that an error text lands in the
// message of the failed check.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}
}  // namespace

// Edges export as two-point lines between their adjusted nodes, read back by ogrinfo.
TEST(ProcessManager, EdgesExportAsShapefileAndMapInfoLines) {
    Fixture f;
    auto& db = *f.db.project;
    double x[2], y[2], z[2];
    BLHToXYZ(48.0, 11.0, 100.0, &kWGS84, x[0], y[0], z[0]);
    BLHToXYZ(48.01, 11.02, 120.0, &kWGS84, x[1], y[1], z[1]);
    for (int k = 0; k < 2; ++k)
        db.ExecuteBound("INSERT INTO Node (NodeID, IsStop, X, Y, Z) VALUES (?, FALSE, ?, ?, ?)", {k + 1, x[k], y[k], z[k]});
    db.Execute("INSERT INTO Net (EdgeID, BegSiteID, EndSiteID, SolutionID, EdgeType) VALUES (1, 1, 2, 7, 4)");
    f.manager->LoadEdges();
    ASSERT_EQ(f.manager->Edges().Count(), 1);
    const std::string folder = f.db.File("edges");
    // The folder is made before the export writes into it.
    std::filesystem::create_directory(folder);
    // The shapefile's name is the given prefix, an underscore and the list's own name, here
    // Net_Net; the MapInfo file below carries the list's name alone.
    f.manager->Edges().ExportShape(folder, "Net");
    const std::string s = Output("ogrinfo -ro -al " + folder + "/Net_Net.SHP 2>&1");
    EXPECT_NE(s.find("Geometry: 3D Line String"), std::string::npos) << s;
    {
        // The first vertex back from X, Y, Z: the height of the stored
        // (rounded) point is 100.00000000013 m (quad-precision iteration),
        // which ogrinfo prints in full.
        double lon = 0, lat = 0, h = 0;
        const size_t at = s.find("LINESTRING Z (");
        ASSERT_NE(at, std::string::npos) << s;
        // 14 is the length of the text searched for, so the scan starts at the first number. The
        // order is longitude, latitude, height.
        ASSERT_EQ(std::sscanf(s.c_str() + at + 14, "%lf %lf %lf", &lon, &lat, &h), 3) << s;
        EXPECT_NEAR(lon, 11, 1e-12);
        EXPECT_NEAR(lat, 48, 1e-12);
        EXPECT_NEAR(h, 100, 1e-9);
    }
    EXPECT_NE(s.find("11.02 48.01 120"), std::string::npos) << s;
    f.manager->Edges().ExportMITAB(folder + "/", "tab");
    const std::string t = Output("ogrinfo -ro -al " + folder + "/Net.TAB 2>&1");
    EXPECT_NE(t.find("Feature Count: 1"), std::string::npos) << t;
    // The MapInfo line is compared without heights, unlike the 3D line of the shapefile.
    EXPECT_NE(t.find("LINESTRING (11 48,11.02 48.01)"), std::string::npos) << t;
}

// A receiver positioned alone by kinematic PPP: its track goes to the GIS
// exports as a file of its own, every stored epoch a point, read back by
// ogrinfo against PROJ:
//   echo 3582104.8052 532590.2289 5232755.1562 | cs2cs -f %.10f +proj=geocent +datum=WGS84 +to +proj=latlong +datum=WGS84
TEST(ProcessManager, TracksOfReceiversPositionedAloneExportAsShapefileAndMapInfo) {
    Fixture f;
    auto& db = *f.db.project;
    // A project without tracks gives an empty list, not a null pointer.
    EXPECT_EQ(SingleReceiverTracks(db, f.db.param.get())->Count(), 0);
    const ppptrack::StoredTrack stored = ppptrack::StoreTrack(db);
    ASSERT_EQ(stored.Epochs.size(), 11u);
    // A static record set's solution of no vector is no track.
    db.Execute("INSERT INTO Recordset (FileID, Name, RecType) VALUES (1, 'STATIC', 0)");
    // Max (RecID) is the static record set inserted just above. Its solution has no vector, like
    // that of a track, so the count of 1 below shows that the kind of record set matters too.
    db.Execute("INSERT INTO Solution (VectorID, RecID, VectorType) SELECT 0, Max (RecID), 1 FROM Recordset");
    const std::unique_ptr<TQVX_ObjectList> tracks = SingleReceiverTracks(db, f.db.param.get());
    ASSERT_EQ(tracks->Count(), 1);
    const std::string folder = f.db.File("tracks");
    std::filesystem::create_directory(folder);
    tracks->ExportShape(folder, "P");
    const std::string s = Output("ogrinfo -ro -al " + folder + "/P_PPPTrack.SHP 2>&1");
    EXPECT_NE(s.find("Feature Count: 1"), std::string::npos) << s;
    EXPECT_NE(s.find("Caption (String) = ESBC00DNK"), std::string::npos) << s;
    const size_t at = s.find("MULTIPOINT Z (");
    ASSERT_NE(at, std::string::npos) << s;
    std::vector<std::array<double, 3>> points;
    // Reads the points whether they are printed bare, as x y z,x y z, or each in its own brackets.
    // A closing bracket followed by a comma ends one point; one followed by anything else ends the
    // list.
    for (size_t from = at + 14;;) {
        std::array<double, 3> p{};
        const size_t open = s.find_first_of("0123456789-", from);
        if (open == std::string::npos || std::sscanf(s.c_str() + open, "%lf %lf %lf", &p[0], &p[1], &p[2]) != 3) break;
        points.push_back(p);
        from = s.find_first_of(",)", open);
        if (from == std::string::npos || (s[from] == ')' && s[from + 1] != ',')) break;
        ++from;
    }
    // Every epoch has to arrive, so a track thinned out on export fails here.
    ASSERT_EQ(points.size(), stored.Epochs.size()) << s;
    // In degrees, 1e-9 is about 0.1 mm on the ground; the height is checked to a micrometre.
    EXPECT_NEAR(points.front()[0], 8.4568303060, 1e-9);
    EXPECT_NEAR(points.front()[1], 55.4935675650, 1e-9);
    EXPECT_NEAR(points.front()[2], 59.5348101202, 1e-6);
    EXPECT_NEAR(points.back()[0], 8.4568303386, 1e-9);
    EXPECT_NEAR(points.back()[1], 55.4935675533, 1e-9);
    tracks->ExportMITAB(folder + "/", "tab");
    const std::string t = Output("ogrinfo -ro -al " + folder + "/PPPTrack.TAB 2>&1");
    EXPECT_NE(t.find("Feature Count: 1"), std::string::npos) << t;
    // These are the leading digits that the longitudes of the first and last epochs share.
    EXPECT_NE(t.find("8.4568303"), std::string::npos) << t;
}
