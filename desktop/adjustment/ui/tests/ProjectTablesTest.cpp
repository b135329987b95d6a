/*
 * Checks the project's vector, site and solution tables against a small project database that is
 * built anew for each test. The fixture writes the rows first and then has the manager load sites
 * and solutions, so a table built on that manager finds both the database and the lists filled.
 * Tests act on a table through its grid, model or methods, then look at the cell text, at the
 * stored rows with SQL counts, or at the manager's features. Times are written in seconds and
 * scaled to ticks on the way into the database.
 */
#include "ProjectTables.h"

#include "CustomVantorDBGrid.h"
#include "AdjustmentRows.h"
#include "GridLayoutRows.h"
#include "ManagerFixture.h"
#include "core/ResStrings.h"
#include "project/ObservationRecordset.h"
#include "shell/FieldLayoutBlob.h"
#include "shell/RecordsetGridModel.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>

namespace qvx {
namespace {

// Ticks in one second, so a tick is 0.1 ms and 4560 ticks are 0.456 s.
constexpr int64_t kSecond = 10000;

// The second span is one day plus 3723 s (1 h 2 min 3 s) plus 4560 ticks, hence "1 /
// 01:02:03.456". A negative span shows its size without a sign: -90 s reads as 00:01:30.
TEST(ProjectTableTexts, TimeSpansAndSortClauses) {
    const struct {
        int64_t ticks;
        const char* text;
    } spans[] = {
        {0, "0 / 00:00:00.000"}, {(86400 + 3723) * kSecond + 4560, "1 / 01:02:03.456"}, {-90 * kSecond, "0 / 00:01:30.000"}};
    for (const auto& s : spans) EXPECT_EQ(TimeSpanText(s.ticks), s.text) << s.ticks;

    // A clause begins with a space because it is appended to a query. A column without an order of
    // its own gives an empty string, which leaves the query as it is.
    EXPECT_EQ(VectorOrderFor("BEGNAME", true), " ORDER BY Recordset.Name");
    EXPECT_EQ(VectorOrderFor("EPOCH", false), " ORDER BY Vector.EpochQuantity DESC");
    EXPECT_EQ(VectorOrderFor("ID", true), "");
    EXPECT_EQ(SiteOrderFor("ELLIPSEANGLE", false), " ORDER BY EllipseAngle DESC");
    EXPECT_EQ(SiteOrderFor("N", true), "");
}

// A display system measured in international feet.
class FeetDisplay : public TQVX_LegacyDisplay {
public:
    Vec3 FromXYZ(double x, double y, double z) const override { return {x, y, z}; }
    char Kind() const override { return 'P'; }
    bool Angular() const override { return false; }
    double DisplayHeight(double, double, double z) const override { return z; }
    void UserToMapXYZ(double&, double&, double&) const override {}
    void MapToUserXYZ(double&, double&, double&) const override {}
    // The one conversion that matters to the tests: 12.3456 m / 0.3048 gives 40.504 ft, while
    // coordinates pass through unchanged.
    double LengthFromMetres(double m) const override { return m / 0.3048; }
};

class ProjectTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps a reference to argc and goes on using argv, so both are static to
        // outlive this function. The application is created once and stays for later suites, as
        // widgets need one before they are built.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        auto& db = *f.db.project;
        // Two sites 12.3456 m apart; record set 3 has no site.
        adjustmentrows::AddTwoSitesAndRecordsets(db);
        // Vector 1 spans one hour with 3600 epochs. Vector 2 starts at the record set without a
        // site and has 10 epochs, which gives the tests a row without a length and a clear order
        // by epochs.
        AddVector(1, 1, 2, 100, 3700, 3600);
        AddVector(2, 3, 2, 100, 200, 10);
        adjustmentrows::AddSolutionOfFirstVector(db, 100 * kSecond, 3700 * kSecond);
        // Loading comes after the inserts; rows added later in a test need another load before the
        // manager's lists can reflect them.
        f.manager->LoadSites();
        f.manager->LoadSolutions();
    }
    void AddVector(int id, int rec1, int rec2, int64_t beg, int64_t end, int epochs) {
        adjustmentrows::AddVector(*f.db.project, id, rec1, rec2, beg * kSecond, end * kSecond, epochs);
    }
    RProjectTableLinks Links() {
        RProjectTableLinks l;
        l.ParamDatabase = f.db.param.get();
        // The callback holds the fixture's address, so a table must not outlive the test that made
        // it. A null feature is recorded as 0.
        l.SelectInVectorTree = [this](const TQVX_Feature* o) { treeSelection.push_back(o ? o->ID : 0); };
        return l;
    }
    // The record is a row position, not an ID; after sorting or reloading, tests look the position
    // up with RecordOfKey.
    static std::string Cell(TQVX_MemoryTableForm& t, int record, const char* field) {
        return t.mdVector->DisplayText(record, t.mdVector->FieldIndex(field));
    }

    managertest::Fixture f;
    std::vector<int32_t> treeSelection;
};

TEST_F(ProjectTables, VectorRowsLengthsAndOrder) {
    TQVX_VectorTableForm table(*f.manager, Links());
    ASSERT_EQ(table.mdVector->RecordCount(), 2);
    EXPECT_EQ(Cell(table, 0, "BegName"), "r1");
    // The stored 12.3456 m is rounded to three decimals.
    EXPECT_EQ(Cell(table, 0, "Dist"), "12.346");
    EXPECT_EQ(Cell(table, 0, "Time"), "0 / 01:00:00.000");
    EXPECT_EQ(Cell(table, 0, "Epoch"), "3600");
    // The first record set has no site: no length.
    EXPECT_EQ(Cell(table, 1, "Dist"), "0.000");

    // The same title twice sorts the other way, a third time back again.
    table.SortBy("EPOCH", true);
    // The same call gives 10, 3600 and 10 in turn, so the direction comes from what the table
    // remembers of the last sort, not from the argument.
    EXPECT_EQ(Cell(table, 0, "Epoch"), "10");
    table.SortBy("EPOCH", true);
    EXPECT_EQ(Cell(table, 0, "Epoch"), "3600");
    table.SortBy("EPOCH", true);
    EXPECT_EQ(Cell(table, 0, "Epoch"), "10");

    // Lengths in the display system's unit.
    f.props.LegacyDisplay = std::make_unique<FeetDisplay>();
    // Lengths are worked out while rows load, so the new display system shows only after a reload.
    table.LoadRows({});
    EXPECT_EQ(Cell(table, table.mdVector->RecordOfKey(1), "Dist"), "40.504");
    f.props.LegacyDisplay.reset();

    adjustmentrows::DeleteVectors(*f.db.project);
    table.LoadRows({});
    EXPECT_EQ(table.mdVector->RecordCount(), 0);
}

TEST_F(ProjectTables, VisibilityOfTheSelectedVectorsIsStored) {
    TQVX_VectorTableForm table(*f.manager, Links());
    table.dbgVector->ClearSelectedIDs();
    table.SetVisibility(false);  // nothing selected: nothing stored
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Vector WHERE Visible = 0"), 0);
    // The selection holds VectorIDs, not row positions.
    table.dbgVector->SelectedIDs.Add(2);
    table.SetVisibility(false);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Vector WHERE Visible = 0 AND VectorID = 2"), 1);
    // Together with the count before, this proves that vector 2 was hidden and vector 1 was left
    // alone.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Vector WHERE Visible = 0"), 1);
    // The table shows the new state without a reload by the test. The expected text comes from the
    // model, so it follows the model's wording for false.
    EXPECT_EQ(Cell(table, table.mdVector->RecordOfKey(2), "Visible"), TRecordsetGridModel::ValueText(dao::Variant(false)));
}

TEST_F(ProjectTables, LayoutIsStoredAndReadBackWithItsCaptions) {
    {
        // The inner block destroys this table before the next one opens, so the second can know
        // the layout only from what was stored.
        TQVX_SiteTableForm table(*f.manager, Links());
        ASSERT_EQ(table.mdVector->RecordCount(), 2);
        EXPECT_EQ(table.mdVector->FindField("EllipseA")->DisplayLabel, GetStr(477) + " A");
        table.mdVector->FindField("Comment")->Visible = false;
        table.mdVector->MoveField("Comment", 0);
        table.mdVector->FieldsChanged();
        ASSERT_TRUE(table.WriteLayout());
    }
    TQVX_SiteTableForm again(*f.manager, Links());
    const TGridField* comment = again.mdVector->FindField("Comment");
    ASSERT_NE(comment, nullptr);
    EXPECT_FALSE(comment->Visible);
    EXPECT_EQ(again.mdVector->FieldIndex("Comment"), 0);
    // Read back, each caption is its UI text alone.
    for (const char* e : {"EllipseA", "EllipseB", "EllipseAngle", "EllipseHeight"})
        EXPECT_EQ(again.mdVector->FindField(e)->DisplayLabel, GetStr(477)) << e;
    EXPECT_EQ(Cell(again, again.mdVector->RecordOfKey(1), "Comment"), "first");

    // A damaged blob gives the defaults.
    gridrows::ClearGridLayout(*f.db.param, "SitesT");
    TQVX_SiteTableForm fresh(*f.manager, Links());
    EXPECT_TRUE(fresh.mdVector->FindField("Comment")->Visible);
    // The suffix tells the two sources apart: " B" comes with the default captions, while a layout
    // read back has the UI text alone.
    EXPECT_EQ(fresh.mdVector->FindField("EllipseB")->DisplayLabel, GetStr(477) + " B");
}

TEST_F(ProjectTables, SolutionCellsTakeFormatsAndFormulas) {
    TQVX_SolutionTableForm table(*f.manager, Links());
    ASSERT_EQ(table.DataQuery->RecordCount(), 1);
    // Takes the model's plain text first and passes it through GetCellText, where the table can
    // put its own format, formula or wording in its place.
    auto cell = [&](const char* field) {
        const int i = table.DataQuery->FieldIndex(field);
        return table.GetCellText(field, 0, table.DataQuery->DisplayText(0, i));
    };
    EXPECT_EQ(cell("Dist"), "12.346");
    // The span is end less begin; no measurements count as 0 % used.
    EXPECT_EQ(cell("Time"), "0 / 01:00:00.000");
    EXPECT_EQ(cell("NumUsed"), "0.000");
    EXPECT_EQ(cell("EndRecordset"), "r2 / " + GetStr(203) + ": B");

    // Stands in for the input dialog: it enters the formula and returns true for OK. It must be
    // set before EditFormula asks.
    table.AskText = [](const std::string&, const std::string&, std::string& v) {
        v = "V*1000";
        return true;
    };
    table.EditFormula("dX");
    // The formula works on the stored value, not on the rounded cell: 12.3456 * 1000 is 12345.600,
    // whereas 12.346 would give 12346.000.
    EXPECT_EQ(cell("dX"), "12345.600");

    // A double click on "EnableForAdjust" turns the flag over and stores it.
    table.ViewDBGrid->SelectedIDs.Add(1);
    table.ViewDBGrid->MoveToRecord(0);
    table.ToggleFlag("EnableForAdjust");
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Solution WHERE EnableForAdjust = 0"), 1);
    // Storing the flag must not lose the user's selection.
    EXPECT_TRUE(table.ViewDBGrid->SelectedIDs.Contains(1));
}

// A moving receiver positioned alone (record set 3, no site): a track in a
// global frame, never a vector between unassigned sites from the Earth's centre.
TEST_F(ProjectTables, SingleReceiverRowsShowTheirRecordsetAndFrame) {
    // VectorID 0 with a RecID marks a receiver positioned alone. Its dX, dY and dZ are geocentric,
    // so treated as a vector they would show a length of some 6364 km; the cells must stay blank
    // instead.
    f.db.project->ExecuteBound(
        "INSERT INTO Solution (VectorID, RecID, Frame, VectorType, dX, dY, dZ, GPSTimeBeg, GPSTimeEnd, Name) "
        "VALUES (0, 3, 'IGS20 at 2020.4812', 1, 3582105.3, 532589.7, 5232754.8, ?, ?, 'ppp kinematic')",
        {dao::Currency{100 * kSecond}, dao::Currency{3700 * kSecond}});
    TQVX_SolutionTableForm table(*f.manager, Links());
    ASSERT_EQ(table.DataQuery->RecordCount(), 2);
    // The new solution gets ID 2 after the fixture's 1. Rows are found by key, so the test does
    // not depend on their order.
    const int track = table.DataQuery->RecordOfKey(2), vector = table.DataQuery->RecordOfKey(1);
    auto cell = [&](int record, const char* field) {
        const int i = table.DataQuery->FieldIndex(field);
        return table.GetCellText(field, record, table.DataQuery->DisplayText(record, i));
    };
    EXPECT_EQ(cell(track, "BegRecordset"), "r3 / moving receiver");
    EXPECT_EQ(cell(track, "EndRecordset"), "track, IGS20 at 2020.4812");
    EXPECT_EQ(cell(track, "Settings"), "PPP kinematic");
    for (const char* empty : {"Dist", "dX", "dY", "dZ", "EndSite"}) EXPECT_EQ(cell(track, empty), "") << empty;
    // Times as the vector's of the same span show.
    for (const char* time : {"GPSTimeBeg", "GPSTimeEnd", "Time"}) EXPECT_EQ(cell(track, time), cell(vector, time)) << time;
    EXPECT_EQ(cell(vector, "Dist"), "12.346");
    EXPECT_EQ(cell(vector, "EndRecordset"), "r2 / " + GetStr(203) + ": B");
    // No vector's solution in the program's lists.
    f.manager->LoadSolutions();
    EXPECT_EQ(f.manager->Solutions().FindByID(2), nullptr);
}

// Choosing a receiver's own track on the page highlights its record set's
// track on the map, as choosing a vector's solution highlights that; the map
// choosing the track chooses the row.
TEST_F(ProjectTables, ChoosingAReceiversTrackHighlightsItOnTheMap) {
    f.db.project->ExecuteBound(
        "INSERT INTO Solution (VectorID, RecID, Frame, VectorType, GPSTimeBeg, GPSTimeEnd) "
        "VALUES (0, 3, 'IGS20 at 2020.4812', 1, ?, ?)",
        {dao::Currency{100 * kSecond}, dao::Currency{3700 * kSecond}});
    // The fixture loads no record sets, so the two that are looked up below are added here; the
    // manager's list takes ownership of each.
    for (const int32_t id : {1, 3}) {
        auto r = std::make_unique<TQVX_Recordset>(f.db.project.get(), f.db.param.get());
        r->LoadByID(id);
        f.manager->Recordsets().AddFeature(std::move(r));
    }
    TQVX_Feature* track = f.manager->RecordsetByID(3);
    TQVX_Feature* other = f.manager->RecordsetByID(1);
    ASSERT_TRUE(track);
    ASSERT_TRUE(other);
    TQVX_SolutionTableForm table(*f.manager, Links());
    // Rows: 1 the vector's solution, 2 the track.
    const struct {
        std::vector<int32_t> rows;
        bool track;
    } cases[] = {{{2}, true}, {{1}, false}, {{1, 2}, true}, {{}, false}};
    // The order of cases matters: {1} follows {2} and the empty choice follows {1, 2}, so both
    // also prove that an earlier highlight is taken off again.
    for (const auto& c : cases) {
        table.ViewDBGrid->ClearSelectedIDs();
        for (const int32_t id : c.rows) table.ViewDBGrid->SelectedIDs.Add(id);
        table.SyncSelection();
        EXPECT_EQ(track->Selected, c.track) << c.rows.size();
        // A record set the page did not choose keeps its state.
        EXPECT_FALSE(other->Selected);
    }
    // This record set is selected from outside the page. Emptying the page's choice must clear
    // only the highlight that the page itself set.
    other->Selected = true;
    table.ViewDBGrid->SelectedIDs.Add(2);
    table.SyncSelection();
    table.ViewDBGrid->ClearSelectedIDs();
    table.SyncSelection();
    EXPECT_TRUE(other->Selected);
    EXPECT_FALSE(track->Selected);
    // The Export items act on the chosen kinematic rows only.
    table.ViewDBGrid->SelectedIDs.Add(1);
    table.ViewDBGrid->SelectedIDs.Add(2);
    // The result holds solution IDs: 2 is the row, while its record set is 3.
    EXPECT_EQ(table.ChosenTracks(), std::vector<int32_t>{2});

    table.ViewDBGrid->ClearSelectedIDs();
    track->Selected = true;
    // The opposite direction, from map to page. Record set 1 is still selected here too, yet the
    // vector's row 1 must not be chosen for it.
    table.FollowMapSelection();
    EXPECT_TRUE(table.ViewDBGrid->SelectedIDs.Contains(2));
    EXPECT_FALSE(table.ViewDBGrid->SelectedIDs.Contains(1));
}

}  // namespace
}  // namespace qvx
