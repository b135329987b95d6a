/*
 * Imports camera event files in the XA and ASCOT layouts into a test database and compares the
 * stored rows with times worked out by hand. A RinexFiles row comes first, because the events are
 * stored under its FileID and its start time is the only date here that an XA weekday number can
 * be set against. Each test then writes a small text file, sets FileID on the reader before
 * calling Import, and looks at the Events table. The XA rows also go back out through the writer,
 * whose lines are compared with the input.
 */
#include "project/CameraEvents.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/EventFiles.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qvx;

namespace {

// The highest FileID is the new row's as long as ids rise and nothing else inserts in between.
int AddRinexFile(TXNV_Database& db, gnss::models::GpsTime begin) {
    db.ExecuteBound("INSERT INTO RinexFiles (FileName, GPSTimeBeg) VALUES ('x.10o', ?)", {dao::Currency{begin}});
    dao::Variant id;
    db.QueryValue("SELECT Max(FileID) FROM RinexFiles", {}, 0, id);
    return static_cast<int>(id.AsDouble());
}

// Binary mode keeps the \r\n endings as given. The temporary stream closes at the end of the
// statement, so a reader can open the file straight away.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// EventID order is the order of insertion, so index i is the i-th accepted line of the file.
std::vector<std::pair<std::string, gnss::models::GpsTime>> Events(TXNV_Database& db, int fileID) {
    std::vector<std::pair<std::string, gnss::models::GpsTime>> out;
    auto rs = db.OpenRecordsetBound("SELECT EventName, GPSTime FROM Events WHERE FileID = ? ORDER BY EventID", {fileID});
    for (; !rs->Eof(); rs->MoveNext()) out.emplace_back(rs->GetString("EventName"), rs->GetInt64("GPSTime"));
    return out;
}

}  // namespace

TEST(CameraEvents, XAReadWriteRoundTrip) {
    GnssTestDb db;
    // 2010-07-01 is a Thursday: day 4 of GPS week 1590
    const int fileID = AddRinexFile(*db.project, EncodeGpsTime(2010, 7, 1, 8, 0, 0));
    const std::string in = db.File("ev.dat"), out = db.File("out.dat");
    WriteFile(in,
              "E001 4 12:00:00.1234567\r\nE002 4 12:00:05\r\nbroken line\r\nE003 4 23:59:59.5\r\n"
              "E004 5 00:00:00.5000000\r\n");
    TQVX_XA_Events_reader reader(in, db.param.get(), db.project.get());
    reader.FileID = fileID;
    reader.Import();
    const auto ev = Events(*db.project, fileID);
    // Five lines went in; the broken one is skipped without ending the import, so E003 is ev[2]
    // and E004 is ev[3].
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].second, EncodeGpsTime(2010, 7, 1, 12, 0, 0) + 1235);  // rounded to 0.1 ms
    EXPECT_EQ(ev[1].second, EncodeGpsTime(2010, 7, 1, 12, 0, 5));         // no fraction: still an event
    EXPECT_EQ(ev[3].second, EncodeGpsTime(2010, 7, 2, 0, 0, 0) + 5000);   // after midnight, next day
    dao::Variant beg;
    db.project->QueryValueBound("SELECT GPSTimeBeg FROM EventsHeader WHERE FileID = ?", {fileID}, 0, beg);
    // The header starts 100 s before the whole second of the first event: 12:00:00 less 100 s is
    // 11:58:20.
    EXPECT_EQ(beg.AsCurrency().ticks, EncodeGpsTime(2010, 7, 1, 11, 58, 20));
    // This row has neither a name nor a GPSTime, so the writer has to work from the header start:
    // 11:58:20 + 150 s = 12:00:50, under the name NONAME.
    db.project->Execute("INSERT INTO Events (FileID, EventTime) VALUES (" + std::to_string(fileID) + ", 150)");
    {
        TQVX_XA_Events_writer w(out, db.project.get());
        w.FileID = fileID;
        w.WriteXAEvents();
    }
    std::ifstream f(out);
    std::string l1, l2, l3, l4, l5;
    std::getline(f, l1);
    std::getline(f, l2);
    std::getline(f, l3);
    std::getline(f, l4);
    std::getline(f, l5);
    // All seven decimals return although GPSTime was rounded to 0.1 ms, so the writer cannot take
    // the fraction from GPSTime.
    EXPECT_EQ(l1, "E001 4 12:00:00.1234567\r");
    EXPECT_EQ(l2, "E002 4 12:00:05.0000000\r");
    EXPECT_EQ(l4, "E004 5 00:00:00.5000000\r");
    EXPECT_EQ(l5, "NONAME 4 12:00:50.0000000\r");
}

TEST(CameraEvents, XARefusesForeignFiles) {
    GnssTestDb db;
    const int fileID = AddRinexFile(*db.project, EncodeGpsTime(2010, 7, 1, 8, 0, 0));
    db.project->Execute("INSERT INTO Events (FileID, EventName) VALUES (" + std::to_string(fileID) + ", 'KEEP')");
    const std::string path = db.File("ev.dat");
    // In turn: a weekday that is not the RINEX file's, wrong time separators, too few fields, and
    // an empty file. None holds a usable event, so Import must throw before it touches the stored
    // rows.
    for (const char* text : {"E001 3 12:00:00.1\r\n", "E001 4 12-00-00\r\n", "one two\r\n", ""}) {
        WriteFile(path, text);
        TQVX_XA_Events_reader reader(path, db.param.get(), db.project.get());
        reader.FileID = fileID;
        try {
            reader.Import();
            FAIL() << text;
        } catch (const ExceptionQVX& e) {
            EXPECT_STREQ(e.what(), "Invalid file format");
        }
    }
    EXPECT_EQ(Events(*db.project, fileID).size(), 1u);  // nothing deleted
}

TEST(CameraEvents, AscotFixedColumns) {
    GnssTestDb db;
    const int fileID = AddRinexFile(*db.project, EncodeGpsTime(2010, 7, 1, 8, 0, 0));
    // Columns counted from 1: time 7-19, name 20-32, pitch 38-45, roll 46-53, drift 54-62. The
    // time has no padding of its own, so it must be 13 characters long or every later column
    // shifts.
    auto line = [](const char* hms, const char* name, const char* pitch, const char* roll, const char* drift) {
        return FormatText("      %s%-13s     %8s%8s%9s\r\n", hms, name, pitch, roll, drift);
    };
    const std::string path = db.File("flight.EV1");
    WriteFile(path, "ASCOT event file\r\nDate:  01.07.2010\r\n\r\n" +
                        line("23:59:58.1234", "IMG_0001", "1.25", "-0.50", "182.75") + "garbage\r\n" +
                        line("00:00:03.5000", "IMG_0002", "0.75", "0.10", "181.00"));
    TQVX_ASCOT_Events_reader reader(path, db.param.get(), db.project.get());
    reader.FileID = fileID;
    reader.Import();
    auto rs = db.project->OpenRecordset("SELECT * FROM Events ORDER BY EventID");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("EventName"), "IMG_0001");
    EXPECT_EQ(rs->GetInt64("GPSTime"), EncodeGpsTime(2010, 7, 1, 23, 59, 58) + 1234);
    EXPECT_DOUBLE_EQ(rs->GetDouble("Pitch"), 1.25);
    EXPECT_DOUBLE_EQ(rs->GetDouble("Roll"), -0.5);
    EXPECT_DOUBLE_EQ(rs->GetDouble("Drift"), 182.75);
    // EventTime counts seconds from the header start, 100 s before 23:59:58, which leaves 100 plus
    // the fraction .1234.
    EXPECT_NEAR(rs->GetDouble("EventTime"), 100.1234, 1e-9);
    rs->MoveNext();
    // The date stands only in the file's heading. A clock that runs back from 23:59:58 to 00:00:03
    // therefore has to move the event to the next day.
    EXPECT_EQ(rs->GetInt64("GPSTime"), EncodeGpsTime(2010, 7, 2, 0, 0, 3) + 5000);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    const std::string bad = db.File("nodate.EV1");
    // The event line itself is well formed; only the Date line is absent, and that alone must stop
    // the import.
    WriteFile(bad, line("10:00:00.0000", "IMG", "0", "0", "0"));
    TQVX_ASCOT_Events_reader noDate(bad, db.param.get(), db.project.get());
    noDate.FileID = fileID;
    EXPECT_THROW(noDate.Import(), ExceptionQVX);
}
