// The receiver list over the two stations of 2005 day 92 (one receiver):
// a double click on the Rover cell stores IsRover (read back with Debian's
// sqlite3) and, both record sets then being a rover's, leaves no vector; a
// second turns it back; any other column changes nothing.
#include "ViewsTestSupport.h"
#include "TwoStations.h"
#include "CustomVantorDBGrid.h"
#include "PreciseNavForm.h"
#include "ReceiverListForm.h"
#include "platform/Process.h"
#include "shell/RecordsetGridModel.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

// The rover flags as Debian's sqlite3 reads them from the project file.
std::string RoverFlags(const std::string& file) {
    const std::string command =
        "sqlite3 '" + file +
        "' 'SELECT group_concat(f, \",\") FROM (SELECT coalesce(IsRover, 0) AS f FROM Receiver ORDER BY ReceiverID)' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(ReceiverList, RoverCellSwitchesAndTwoRoversMakeNoVector) {
    App();
    managertest::TwoStations p;
    p.props.ProjectName = "Day92";
    TQVX_ReceiverListForm form(*p.manager);
    int vectorRefreshes = 0;
    form.VectorsChanged = [&] { ++vectorRefreshes; };
    // Both files carry the placeholder receiver number 00000 under two markers
    // (0759, 3040) 3.3 km apart: two receivers, two rows.
    ASSERT_EQ(form.ReceiverQuery->RecordCount(), 2);
    const std::string file = p.db.File("p.wqa");
    ASSERT_EQ(RoverFlags(file), "0,0");
    const int roverColumn = form.ReceiverQuery->ColumnOfField(form.ReceiverQuery->FieldIndex("Rover"));
    const int numberColumn = form.ReceiverQuery->ColumnOfField(form.ReceiverQuery->FieldIndex("ReceiverNumber"));
    ASSERT_GE(roverColumn, 0);
    ASSERT_EQ(p.manager->Vectors().Count(), 1);

    form.ReceiverDBGridDblClick(numberColumn);
    EXPECT_EQ(RoverFlags(file), "0,0");
    EXPECT_EQ(vectorRefreshes, 0);

    // One rover: its record set is the rover end of the one vector.
    form.ReceiverDBGrid->MoveToRecord(0);
    form.ReceiverDBGridDblClick(roverColumn);
    EXPECT_EQ(RoverFlags(file), "-1,0");
    EXPECT_EQ(p.manager->Vectors().Count(), 1);
    // Both rovers: the record sets pair no more.
    form.ReceiverDBGrid->MoveToRecord(1);
    form.ReceiverDBGridDblClick(roverColumn);
    EXPECT_EQ(RoverFlags(file), "-1,-1");
    EXPECT_EQ(p.manager->Vectors().Count(), 0);
    // And back: a base again, the vector returns.
    form.ReceiverDBGridDblClick(roverColumn);
    EXPECT_EQ(RoverFlags(file), "-1,0");
    EXPECT_EQ(p.manager->Vectors().Count(), 1);
    EXPECT_GE(vectorRefreshes, 2);
}

}  // namespace

namespace {

// The precise ephemeris viewer over two headers: Delete removes the
// current one, Delete all the rest.
TEST(PreciseNavViewer, DeleteAndDeleteAll) {
    App();
    managertest::Fixture f;
    f.props.ProjectName = "Orbits";
    for (const char* agency : {"IGS", "COD"})
        f.db.project->ExecuteBound(
            "INSERT INTO PreciseNav_Header (Agency, GPSTimeBeg, GPSTimeEnd) VALUES (?, 796435200, 796521600)",
            {std::string(agency)});
    TQVX_PreciseNavForm viewer(*f.manager);
    ASSERT_EQ(viewer.Query->RecordCount(), 2);
    viewer.Grid->MoveToRecord(1);
    viewer.btDeleteClick();
    EXPECT_EQ(f.Count("SELECT Count(*) FROM PreciseNav_Header"), 1);
    EXPECT_EQ(viewer.Query->RecordCount(), 1);
    viewer.btDeleteAllClick();
    EXPECT_EQ(f.Count("SELECT Count(*) FROM PreciseNav_Header"), 0);
    EXPECT_EQ(viewer.Query->RecordCount(), 0);
}

// The clock files kept for precise point positioning are listed below the
// orbits, in the project's time mode, and deleted one at a time.
TEST(PreciseNavViewer, ClockFilesListedAndDeleted) {
    App();
    managertest::Fixture f;
    for (const char* name : {"a.clk", "b.clk"})
        f.db.project->ExecuteBound(
            "INSERT INTO PreciseClock_File (FileName, GPSTimeBeg, GPSTimeEnd, Interval, NumSat) "
            "VALUES (?, 796435200, 796521570, 30, 75)",
            {std::string(name)});
    TQVX_PreciseNavForm viewer(*f.manager);
    ASSERT_EQ(viewer.ClockQuery->RecordCount(), 2);
    EXPECT_EQ(viewer.Query->RecordCount(), 0);
    viewer.ClockGrid->MoveToRecord(0);
    viewer.btDeleteClockClick();
    EXPECT_EQ(f.Count("SELECT Count(*) FROM PreciseClock_File WHERE FileName = 'b.clk'"), 1);
    EXPECT_EQ(viewer.ClockQuery->RecordCount(), 1);
}

}  // namespace
