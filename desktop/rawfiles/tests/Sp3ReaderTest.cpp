// SP3 files into the precise ephemeris tables: IGS final orbits (versions c)
// and copies of them changed line by line to show each rule and each refusal.
#include "rawfiles/Sp3Reader.h"

#include "GnssTestDb.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace qvx;

namespace {

std::string TestFile(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/sp3/" + name; }

// Nothing here checks that the file opened: a missing file gives an empty string, which then shows
// up as a failed Replace or a failed import. Binary mode keeps the line ends as they are in the
// file.
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Changes the first occurrence only, so the search text must be long enough to pick out the
// intended line. SP3 is read by column, so a replacement inside a line should keep its length. The
// ASSERT leaves this helper only: when nothing matches, the test is marked failed but the caller
// goes on with unchanged text.
void Replace(std::string& text, const std::string& what, const std::string& with) {
    const size_t p = text.find(what);
    ASSERT_NE(p, std::string::npos) << what;
    text.replace(p, what.size(), with);
}

// Gives the first value of the query, so it serves for single columns such as flags or vel_y as
// well as for row counts.
double Count(TXNV_Database& db, const std::string& sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.AsDouble();
}

// One import into a fresh test database. The reader holds a pointer to the project in db, so it is
// declared after db and is destroyed before it. An exception from Init or Import leaves the
// constructor and takes the database with it.
struct Imported {
    GnssTestDb db;
    std::unique_ptr<TQVX_Sp3Reader> reader;

    explicit Imported(const std::string& text) {
        const std::string path = db.File("orbit.sp3");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the reader opens it.
        std::ofstream(path, std::ios::binary) << text;
        reader = std::make_unique<TQVX_Sp3Reader>(path, db.project.get());
        reader->Init();
        reader->Import();
    }
};

// A successful import returns a text that matches no expected message, so a refusal that does not
// happen fails the caller's search and appears in its output.
std::string Error(const std::string& text) {
    try {
        Imported run(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "imported";
}

TEST(Sp3Reader, IgsFinalOrbitGivesHeaderAndEveryRow) {
    Imported run(ReadText(TestFile("igs15904.sp3")));
    TXNV_Database& db = *run.db.project;
    const TQVX_PreciseNav& nav = *run.reader->PreciseNav();
    EXPECT_EQ(nav.Fmt, 'C');
    EXPECT_EQ(nav.GPSTimeBeg, EncodeGpsTime(2010, 7, 1, 0, 0, 0));
    // The end is the time of the last epoch: 95 intervals of 900 s after midnight are 85500 s, or
    // 23:45.
    EXPECT_EQ(nav.GPSTimeEnd, EncodeGpsTime(2010, 7, 1, 23, 45, 0));
    EXPECT_EQ(nav.Interval, 900 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(nav.NumSat, 32);
    EXPECT_EQ(nav.TimeSystem, "GPS");
    // The bases of the accuracy exponents: a position exponent of 7 stands for 1.25^7, about 4.8
    // mm, and a clock exponent of 110 for 1.025^110, about 15 ps.
    EXPECT_DOUBLE_EQ(nav.BasePos, 1.25);
    EXPECT_DOUBLE_EQ(nav.BaseClock, 1.025);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_Header"), 1);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_Pos"), 96 * 32);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_Vel"), 0);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_Acc"), 31);  // all but G01, whose exponent is 0
    EXPECT_EQ(Count(db, "SELECT Accuracy FROM PreciseNav_Acc WHERE sv = " + std::to_string(gnss::models::MakeSatNumber(25, 1))),
              6);
    // PG02 of the first epoch, with its exponents.
    auto rs = db.OpenRecordset("SELECT * FROM PreciseNav_Pos WHERE sv = " + std::to_string(gnss::models::MakeSatNumber(2, 1)) +
                               " ORDER BY GPSTime");
    EXPECT_DOUBLE_EQ(rs->GetDouble("pos_x"), -14889.160729);
    EXPECT_DOUBLE_EQ(rs->GetDouble("tau"), 269.108429);
    EXPECT_EQ(rs->GetInteger("SX"), 7);
    EXPECT_EQ(rs->GetInteger("SC"), 110);
    EXPECT_EQ(rs->GetInteger("flags"), 1);
    EXPECT_EQ(rs->GetInt64("GPSTime"), EncodeGpsTime(2010, 7, 1, 0, 0, 0));
}

// 97 epochs at 900 s reach exactly one day: the end is 23:45 and the next
// day's 00:00 epoch ends reading.
TEST(Sp3Reader, OneDayOfEpochsEndsAnIntervalEarly) {
    std::string text = ReadText(TestFile("igs15904.sp3"));
    // 97 epochs span 96 intervals, 96 * 900 = 86400 s. The new count has the same width, so the
    // columns after it stay in place.
    Replace(text, "      96 ORBIT", "      97 ORBIT");
    const std::string next = ReadText(TestFile("igs15905.sp3"));
    // Both positions are those of a "*" at a line start, so the piece cut out is one whole epoch,
    // its time line and its records, ending with a line break.
    const size_t from = next.find("\n*") + 1, to = next.find("\n*", from) + 1;
    Replace(text, "EOF", next.substr(from, to - from) + "EOF");
    Imported run(text);
    EXPECT_EQ(run.reader->PreciseNav()->GPSTimeEnd, EncodeGpsTime(2010, 7, 1, 23, 45, 0));
    // Still 3072 rows: the records of the appended epoch are not stored.
    EXPECT_EQ(Count(*run.db.project, "SELECT Count(*) FROM PreciseNav_Pos"), 96 * 32);
}

// Velocity and correlation records belong to their own satellite only; the
// X-clock correlation lands in cxc.
TEST(Sp3Reader, VelocityAndCorrelationRecordsStayWithTheirSatellite) {
    std::string text = ReadText(TestFile("igs15904.sp3"));
    // All the values differ, so a column read into the wrong field shows. The last six are the
    // correlations in the order xy, xz, xc, yz, yc, zc, which makes cxc 3 and cyz 4 here, and czc
    // 12 in the EV record.
    const std::string ep = FormatText("EP  %4d%5d%5d%8d%9d%9d%9d%9d%9d%9d", 55, 56, 57, 222, 1, 2, 3, 4, 5, 6);
    const std::string ev = FormatText("EV  %4d%5d%5d%8d%9d%9d%9d%9d%9d%9d", 11, 12, 13, 14, 7, 8, 9, 10, 11, 12);
    const std::string vel = "VG01  12345.678901 -23456.789012   3456.789012      1.234567  1  2  3   4";
    // EP and EV lines name no satellite and belong to the record before them. Put in front of the
    // first PG02, EP follows the position of G01 and EV its velocity.
    Replace(text, "PG02 -14889.160729", ep + "\n" + vel + "\n" + ev + "\nPG02 -14889.160729");
    Imported run(text);
    TXNV_Database& db = *run.db.project;
    const std::string g01 = std::to_string(gnss::models::MakeSatNumber(1, 1)),
                      g02 = std::to_string(gnss::models::MakeSatNumber(2, 1));
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_Vel"), 1);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_EP"), 1);
    EXPECT_EQ(Count(db, "SELECT Count(*) FROM PreciseNav_EV"), 1);
    const std::string first = "(SELECT Min(GPSTime) FROM PreciseNav_Pos)";
    // A position alone sets 1, as G02 shows; the three added records bring the other bits, 15 in
    // all.
    EXPECT_EQ(Count(db, "SELECT flags FROM PreciseNav_Pos WHERE sv = " + g01 + " AND GPSTime = " + first), 1 | 2 | 4 | 8);
    EXPECT_EQ(Count(db, "SELECT flags FROM PreciseNav_Pos WHERE sv = " + g02 + " AND GPSTime = " + first), 1);
    EXPECT_EQ(Count(db, "SELECT cxc FROM PreciseNav_EP"), 3);
    EXPECT_EQ(Count(db, "SELECT cyz FROM PreciseNav_EP"), 4);
    EXPECT_EQ(Count(db, "SELECT sc FROM PreciseNav_EP"), 222);
    EXPECT_EQ(Count(db, "SELECT czc FROM PreciseNav_EV"), 12);
    EXPECT_DOUBLE_EQ(Count(db, "SELECT vel_y FROM PreciseNav_Vel"), -23456.789012);
    EXPECT_DOUBLE_EQ(Count(db, "SELECT gamma FROM PreciseNav_Vel"), 1.234567);
}

// Version d: a three-digit satellite count and seven "+" lines. The shipped
// file's GPS week (1) disagrees with its date, which the start-time check
// refuses; with the week mended its 116 satellites are read.
TEST(Sp3Reader, VersionDWithMoreThanOneHundredSatellites) {
    std::string text = ReadText(TestFile("minimal.sp3d"));
    // Runs on the text as shipped, so it has to come before the week is replaced.
    EXPECT_NE(Error(text).find("is not SP3 file"), std::string::npos);
    Replace(text, "##    1 432000", "## 2089 432000");
    Imported run(text);
    const TQVX_PreciseNav& nav = *run.reader->PreciseNav();
    EXPECT_EQ(nav.Fmt, 'D');
    EXPECT_EQ(nav.NumSat, 116);
    // Accuracy is indexed by satellite number, made from the number within the system and the
    // system: 1 is GPS, 2 GLONASS and 8 BeiDou.
    EXPECT_EQ(nav.Accuracy[gnss::models::MakeSatNumber(22, 2)], 6);  // R22, next to last
    EXPECT_EQ(nav.Accuracy[gnss::models::MakeSatNumber(1, 8)], 10);  // C01, the first
    // C33, C34, C37, C39, C40, C45, C46 and J07 among them: every record is stored
    EXPECT_EQ(Count(*run.db.project, "SELECT Count(*) FROM PreciseNav_Pos"), 116);
    EXPECT_EQ(Count(*run.db.project,
                    "SELECT Count(*) FROM PreciseNav_Pos WHERE sv = " + std::to_string(gnss::models::MakeSatNumber(46, 8))),
              1);
}

// SP3-b on keeps SP3-a's ids: a blank letter is GPS, in the header and
// in the records.
TEST(Sp3Reader, BlankSystemLetterIsGps) {
    std::string text = ReadText(TestFile("igs15904.sp3"));
    Replace(text, "+   32   G01G02", "+   32    01 02");
    // Changes the record of the first epoch only. The other 95 keep their letter, so a count of 96
    // shows that both spellings reach the same satellite.
    Replace(text, "PG01  18392", "P 01  18392");
    Imported run(text);
    const std::string g01 = std::to_string(gnss::models::MakeSatNumber(1, 1));
    EXPECT_EQ(run.reader->PreciseNav()->Accuracy[gnss::models::MakeSatNumber(2, 1)], 2);  // G02: head -8 | tail -1
    EXPECT_EQ(Count(*run.db.project, "SELECT Count(*) FROM PreciseNav_Pos WHERE sv = " + g01), 96);
}

TEST(Sp3Reader, RefusalsSayWhy) {
    const std::string igs = ReadText(TestFile("igs15904.sp3"));
    struct Case {
        const char* what;
        // An empty "from" selects the version a file, used unchanged; the other cases change one
        // place in the IGS orbit. Week 1590 plus 345600 s (four days) and day 55378 both mean
        // 2010-07-01, so moving either one alone breaks the agreement.
        std::string from, to;
        // Only a part of the error text. In the header case it ends with the blank letter itself:
        // an id that is wholly blank is refused, while a blank letter before a number is GPS.
        const char* message;
    } cases[] = {
        {"version a", "", "", "Unknown SP3 format a"},
        {"no # line", "#cP2010", "XcP2010", "is not SP3 file"},
        {"no ## line", "## 1590", "#  1590", "is not SP3 file"},
        {"week time disagrees", "## 1590 345600", "## 1590 345700", "is not SP3 file"},
        {"date disagrees", "55378 0.0000", "55379 0.0000", "is not SP3 file"},
        {"blank satellite id in the header", "+   32   G01", "+   32      ", "Unknown satellite type  "},
        {"unknown letter in a record", "PG01  18392", "PX01  18392", "Unknown satellite type X"},
        {"no ++ line", "++         0  2  2", "xx         0  2  2", "sp3 C error xx       "},
        {"unreadable number", "18392.619117", "18392.6x9117", "'18392.6x9117' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        std::string text = c.from.empty() ? ReadText(TestFile("example1.sp3a")) : igs;
        if (!c.from.empty()) Replace(text, c.from, c.to);
        const std::string error = Error(text);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// A refusal in the records keeps the rows already written.
TEST(Sp3Reader, RowsBeforeAnErrorStay) {
    std::string text = ReadText(TestFile("igs15904.sp3"));
    // Starting one past the first "\n*" finds the second epoch, so the first one stays intact.
    const size_t second = text.find("\n*", text.find("\n*") + 1);
    text.replace(text.find("PG01", second), 4, "PX01");
    // Imported does not serve here: its constructor would throw and the database would be gone
    // before its rows could be counted.
    GnssTestDb db;
    const std::string path = db.File("orbit.sp3");
    std::ofstream(path, std::ios::binary) << text;
    TQVX_Sp3Reader reader(path, db.project.get());
    // Outside EXPECT_THROW, because the header is still valid and the refusal has to come from
    // Import.
    reader.Init();
    EXPECT_THROW(reader.Import(), ExceptionQVX);
    // The 32 satellites of the first epoch; the bad record is the first of the second epoch, so
    // that one adds no row.
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM PreciseNav_Pos"), 32);
}

}  // namespace
