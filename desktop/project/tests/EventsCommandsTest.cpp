/*
 * Checks the commands behind camera events against a project database: choosing a reader by
 * extension, importing, editing attitudes, copying azimuths, deleting, and stepping through
 * numbered image files. GoogleTest builds a new fixture, and so a new database, for each test. The
 * database tests set up rows for the file or events being changed and for others beside them, run
 * a command, and count what is left in Events, EventsHeader and ProcessedEvents. A command passes
 * only if the neighbouring rows survive.
 */
#include "project/EventsCommands.h"

#include "core/Exceptions.h"
#include "gnss/TimeScales.h"

#include "GnssTestDb.h"
#include "ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
using testsupport::Count;

namespace {

// Replaces whatever the path held before, which lets one test feed the same file name three
// different contents.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class EventsCommandsTest : public ::testing::Test {
protected:
    // The start is Thursday 2010-07-01, so the event lines in these tests carry weekday 4 to match
    // it.
    int AddFile() {
        db.project->ExecuteBound("INSERT INTO RinexFiles (FileName, GPSTimeBeg) VALUES ('x.10o', ?)",
                                 {dao::Currency{EncodeGpsTime(2010, 7, 1, 8, 0, 0)}});
        return Count(*db.project, "SELECT Max(FileID) FROM RinexFiles");
    }
    int Events(int file) { return Count(*db.project, "SELECT Count(*) FROM Events WHERE FileID = " + std::to_string(file)); }
    GnssTestDb db;
};

}  // namespace

TEST_F(EventsCommandsTest, ExtensionChoosesTheReader) {
    // The first three characters of the extension, upper-cased.
    EXPECT_EQ(EventFileKindOf("/d/flight.EV3"), EventFileKind::Ascot);
    EXPECT_EQ(EventFileKindOf("flight.ev1"), EventFileKind::Ascot);
    EXPECT_EQ(EventFileKindOf("flight.DAT"), EventFileKind::XA);
    EXPECT_EQ(EventFileKindOf("flight.dat"), EventFileKind::XA);
    EXPECT_EQ(EventFileKindOf("flight.TXT"), EventFileKind::None);
    // A name without an extension gives None and raises no error.
    EXPECT_EQ(EventFileKindOf("flight"), EventFileKind::None);
}

TEST_F(EventsCommandsTest, ReimportReplacesOnlyItsOwnCameraData) {
    const int file = AddFile(), other = AddFile();
    const std::string xa = db.File("ev.dat");
    WriteFile(xa, "E001 4 12:00:00.1\r\nnot an event\r\nE002 4 12:00:05\r\n");
    auto r = ImportEventFile(*db.project, db.param.get(), xa, file);
    ASSERT_TRUE(r.imported);
    // The rejected line comes back without its line ending, while the good lines around it are
    // still imported.
    EXPECT_EQ(r.skippedLines, std::vector<std::string>{"not an event"});
    EXPECT_EQ(Events(file), 2);
    const int firstEvent = Count(*db.project, "SELECT Min(EventID) FROM Events");
    db.project->Execute("INSERT INTO Events (FileID, EventName) VALUES (" + std::to_string(other) + ", 'OTHER')");
    // The other file's event was inserted last, so it has the highest id.
    const int otherEvent = Count(*db.project, "SELECT Max(EventID) FROM Events");
    // One result for each file's event: a later count of 1 shows that only the re-imported file
    // lost its result.
    db.project->ExecuteBound("INSERT INTO ProcessedEvents (EventID, SolutionID) VALUES (?, -1)", {firstEvent});
    db.project->ExecuteBound("INSERT INTO ProcessedEvents (EventID, SolutionID) VALUES (?, -1)", {otherEvent});

    // A damaged re-import keeps the earlier events and results.
    WriteFile(xa, "garbage only\r\n");
    // The same path now holds no usable line. The old rows must outlive the exception, so they may
    // not be lost before the new content has proved readable.
    EXPECT_THROW(ImportEventFile(*db.project, db.param.get(), xa, file), ExceptionQVX);
    EXPECT_EQ(Events(file), 2);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents"), 2);

    // A .TXT file imports nothing and deletes nothing.
    EXPECT_FALSE(ImportEventFile(*db.project, db.param.get(), db.File("ev.TXT"), file).imported);
    EXPECT_EQ(Events(file), 2);

    WriteFile(xa, "E003 4 12:00:10\r\n");
    ImportEventFile(*db.project, db.param.get(), xa, file);
    // Two events became one, so the new import replaced the old rows and did not add to them.
    EXPECT_EQ(Events(file), 1);
    EXPECT_EQ(Events(other), 1);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents"), 1);  // the other file's stays
    // A second import must not leave a second header for the file.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM EventsHeader WHERE FileID = " + std::to_string(file)), 1);

    DeleteCameraData(*db.project, file);
    EXPECT_EQ(Events(file), 0);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM EventsHeader WHERE FileID = " + std::to_string(file)), 0);
    EXPECT_EQ(Events(other), 1);
}

TEST_F(EventsCommandsTest, AttitudeUpdateAndDeletionTouchOnlyTheSelectedRows) {
    const int file = AddFile();
    // Each row starts with Drift 1, Pitch 2 and Roll 3, so a relative change can be told from an
    // absolute one.
    for (int i = 0; i < 3; ++i)
        db.project->ExecuteBound("INSERT INTO Events (FileID, EventTime, Drift, Pitch, Roll) VALUES (?, ?, 1, 2, 3)",
                                 {file, i * 1.0});
    const int first = Count(*db.project, "SELECT Min(EventID) FROM Events");
    struct Case {
        // The initialisers give three flags for drift, pitch and roll, three values in the same
        // order, and a last flag: true adds the value to the column, false overwrites it. A value
        // whose flag is false is ignored, as the fourth case shows with its three ones.
        EventAttitudeUpdate u;
        const char* set;
    } cases[] = {
        {{true, false, false, 1.5, 0, 0, true}, "Drift = Drift + 1.5"},
        {{true, false, true, 0.25, 0, -2, false}, "Drift = 0.25, Roll = -2"},
        {{false, true, false, 0, 10, 0, true}, "Pitch = Pitch + 10"},
        {{false, false, false, 1, 1, 1, true}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EventAssignments(c.u), c.set);
    // The text a failed update shows is the statement that ran, without its ids.
    EXPECT_EQ(EventUpdateText(cases[1].u), "UPDATE [Events] SET Drift = 0.25, Roll = -2");

    // Takes the first and third of the three consecutive ids, so the middle row shows whether the
    // WHERE clause holds. Drift becomes 1 + 1.5 = 2.5 in two rows, a value binary floating point
    // stores exactly, so the equality in the query is reliable.
    const std::string sql = UpdateEvents(*db.project, cases[0].u, {first, first + 2});
    EXPECT_EQ(sql, "UPDATE [Events] SET Drift = Drift + 1.5\rWHERE EventID IN (?, ?)");
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Events WHERE Drift = 2.5"), 2);
    // With no column chosen, or no ids as in the next call, there is no valid statement to build,
    // and the empty string reports that.
    EXPECT_EQ(UpdateEvents(*db.project, cases[3].u, {first}), "");
    EXPECT_EQ(UpdateEvents(*db.project, cases[0].u, {}), "");

    // The event gets two results. The azimuth copied is the 45 of solution -1, not the 30 of
    // solution 4.
    db.project->ExecuteBound("INSERT INTO ProcessedEvents (EventID, SolutionID, Azimuth) VALUES (?, 4, 30)", {first});
    db.project->ExecuteBound("INSERT INTO ProcessedEvents (EventID, SolutionID, Azimuth) VALUES (?, -1, 45)", {first});
    CopyEventAzimuths(*db.project, file);
    EXPECT_EQ(Count(*db.project, "SELECT Azimuth FROM Events WHERE EventID = " + std::to_string(first)), 45);
    // The two events without a result keep their NULL azimuth.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Events WHERE Azimuth IS NULL"), 2);

    // Deleting an event takes its results in both solutions with it.
    DeleteEvents(*db.project, {first});
    EXPECT_EQ(Events(file), 2);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessedEvents"), 0);
}

// The whole base name must be a number. The step is added to its value and the result written
// without padding, so 0008 with step 1 reads as 8 and gives 9.jpg in the same folder. IMG_8 and 8a
// are not numbers and give an empty string.
TEST_F(EventsCommandsTest, RasterSeriesCountsWithoutLeadingZeros) {
    struct Case {
        const char* current;
        int step;
        const char* next;  // empty: not a number
    } cases[] = {
        {"/data/flight/8.jpg", 1, "/data/flight/9.jpg"},
        {"/data/flight/9.jpg", 1, "/data/flight/10.jpg"},
        {"/data/flight/8.jpg", -1, "/data/flight/7.jpg"},
        {"/data/flight/0008.jpg", 1, "/data/flight/9.jpg"},
        {"/data/flight/IMG_8.jpg", 1, ""},
        {"/data/flight/8a.tif", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NextRasterFile(c.current, c.step), c.next) << c.current;
}
