/*
 * Loads almanac files in the Yuma, SEM and two GLONASS text formats through TMP_LoadManager and
 * checks the rows that arrive in the Almanach table. A typical case writes a file, gives it a
 * fixed date, loads it and reads the table back in satellite order. The date matters because a
 * week number that has rolled over at 1024 is completed from it. Warnings go to a recorder instead
 * of the screen, so a rejected file shows as a non-zero result plus a recorded text. Records read
 * before a failure stay in the table, so cases that load several files empty it in between.
 */
#include "calculator/LoadManager.h"

#include "core/MessageDialog.h"
#include "gnss/Almanac.h"

#include "GnssTestDb.h"
#include "mztest/RecordedMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace qvx;

namespace {

// Records the warnings instead of showing them.
using RecordingDialogs = mztest::RecordedMessages;

class LoadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = std::make_shared<RecordingDialogs>();
        // The call returns the service that was active before. TearDown puts it back, since
        // otherwise later tests in the same program would send their messages to this recorder.
        old = SetMessageDialogService(dialogs);
    }
    void TearDown() override { SetMessageDialogService(old); }

    // Each load gets a new manager, so nothing but the database carries over from one load to the
    // next.
    int Load(int kind, const std::string& file) {
        TMP_LoadManager m(kind, file, db.project.get(), db.param.get());
        return m.Load();
    }
    std::string Write(const std::string& name, const std::string& text, const char* date = "2010-07-01") {
        const std::string path = db.File(name);
        // The temporary stream is closed at the end of this statement. That must happen before
        // SetDate, because a later flush would set the modification time back to now.
        std::ofstream(path, std::ios::binary) << text;
        SetDate(path, date);
        return path;
    }
    static void SetDate(const std::string& path, const char* date) {
        tm t{};
        strptime(date, "%Y-%m-%d", &t);
        // Noon local time keeps the file on the intended calendar day even if the time shifts by
        // some hours, and tm_isdst = -1 lets mktime work out daylight saving.
        t.tm_hour = 12;
        t.tm_isdst = -1;
        const time_t s = mktime(&t);
        // The first entry is the access time and the second the modification time; both are set to
        // the same moment.
        const timespec times[2] = {{s, 0}, {s, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // Reads the whole table, ordered so that tests can address satellites by index.
    std::vector<std::unique_ptr<TQVX_Almanac>> Rows() {
        std::vector<std::unique_ptr<TQVX_Almanac>> rows;
        TQVX_Almanac r(db.project.get(), db.param.get());
        r.SetRecordset(db.project->OpenRecordset("SELECT * FROM [Almanach] ORDER BY SatNum, GPSTime"), true);
        for (;;) {
            auto a = std::make_unique<TQVX_Almanac>();
            // Read returns true when there is no further row. It fills the fields of r anew each
            // time, so the values are copied into an object of their own before the next call.
            if (r.Read()) break;
            a->GPSTime = r.GPSTime;
            a->SatNum = r.SatNum;
            a->SatCode = r.SatCode;
            a->Kepler = r.Kepler;
            a->Glonass = r.Glonass;
            rows.push_back(std::move(a));
        }
        return rows;
    }
    // Yuma and SEM files of the first ephemeris of every PRN of the
    // navigation file, written by the test script.
    void WriteFromRinex(const char* date) {
        // The paths are handed back through members because ASSERT_EQ compiles only in a function
        // returning void.
        yuma = db.File("rinex.alm");
        sem = db.File("rinex.al3");
        const std::string cmd =
            std::string("/usr/bin/python3 " MZ_SOURCE_DIR "/desktop/calculator/tests/almanac_from_rinex.py ") +
            MZ_TESTDATA_DIR "/rinex/brdc1820.10n " + yuma + " " + sem + " " + date;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    GnssTestDb db;
    std::shared_ptr<RecordingDialogs> dialogs;
    std::shared_ptr<MessageDialogService> old;
    std::string yuma, sem;
};

// The script writes the ephemeris of 2010-07-01 00:00 (week 1590, toe 345600).
TEST_F(LoadManagerTest, YumaAndSemFromBroadcastOrbitsGiveOneRowPerPrnOfWeek1590) {
    WriteFromRinex("2010-07-01");
    // 345600 s is four days, so the reference time is Thursday 00:00 of the week that began on
    // Sunday 2010-06-27.
    const gnss::models::GpsTime expected = gnss::models::WeekSecondsToGpsTime(1590, 345600);
    for (const int kind : {afYuma, afSem}) {
        const std::string& file = kind == afYuma ? yuma : sem;
        // Without this the SEM checks could pass on rows left by the Yuma round.
        db.project->Execute("DELETE FROM [Almanach]");
        ASSERT_EQ(Load(kind, file), 0) << kind;
        ASSERT_EQ(Load(kind, file), 0) << kind;  // the reload replaces the rows
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 32u) << kind;
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& a = *rows[i];
            EXPECT_EQ(a.SatNum, static_cast<int>(i + 1));
            EXPECT_EQ(a.SatCode, 1);
            EXPECT_EQ(a.GPSTime, expected);
            // The row keeps the week as broadcast, modulo 1024: 1590 - 1024 = 566. The full week
            // appears only in GPSTime.
            EXPECT_EQ(a.Kepler.wna, 566);
            EXPECT_EQ(a.Kepler.toa, 345600);
        }
        // PRN 1 of the navigation file: e 4.83528291807e-3, sqrt(A)
        // 5154.80139732, i0 0.965451250... rad, M0 -3.07674634178 rad.
        const auto& k = rows[0]->Kepler;
        EXPECT_NEAR(k.ecc, 4.83528291807e-3, 1e-9);
        // sqrt(A) with the mean-motion correction 4.68055210664e-9 rad/s folded in.
        const double n = std::sqrt(3.986005e14 / std::pow(5154.80139732, 6)) + 4.68055210664e-9;
        EXPECT_NEAR(k.rootA, std::pow(3.986005e14 / (n * n), 1.0 / 6), 1e-3);
        // Angles are stored in semicircles, hence the division by pi, and the inclination as its
        // difference from 0.3 semicircles: 0.96545 rad is 0.30731, which leaves 0.00731.
        EXPECT_NEAR(k.deli, 0.9654512503 / M_PI - 0.3, 1e-7);
        EXPECT_NEAR(k.m0, -3.07674634178 / M_PI, 1e-7);
        EXPECT_NEAR(k.af0, -1.36290676892e-4, 1e-12);
        // PRN 1 was unhealthy that day (health 63): Yuma keeps 0 or 1, SEM the code.
        EXPECT_EQ(k.health, kind == afYuma ? 1 : 63);
        EXPECT_EQ(rows[1]->Kepler.health, 0);
        EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    }
}

// The full week is week + k * 1024 for whichever k comes closest to the week of the file date,
// even if the result lies after that date. Week 0 in a file of week 1023 gives 1024, not 0, and
// week 1023 in a file of week 2048 gives 2047.
TEST(LoadManagerWeeks, FullWeekIsTheOneNearestTheFileDate) {
    const struct {
        int week, fileWeek, full;
    } cases[] = {
        {1023, 2048, 2047}, {2, 2160, 2050}, {566, 1590, 1590}, {0, 1023, 1024},
        {1023, 1024, 1023}, {511, 0, 511},   {566, 2614, 2614}, {1590, 1590, 1590},
    };
    for (const auto& c : cases) EXPECT_EQ(TMP_LoadManager::FullGpsWeek(c.week, c.fileWeek), c.full) << c.week;
}

TEST_F(LoadManagerTest, SemWeekAtTheRolloverTakesTheNearestEra) {
    // 2019-04-07 starts GPS week 2048.
    std::string text = " 1 ROLLOVER.ALM\n1023 589824\n\n5\n105\n0\n";
    text += " 1.0E-02 1.0E-02 -2.5E-09\n 5153.6 0.5 0.25\n -0.5 1.0E-05 0.0\n0\n0\n";
    // The file is dated in week 2048, so 1023 becomes 2047, one week back. Adding 1023 to the
    // start of the file's own era would give 3071.
    ASSERT_EQ(Load(afSem, Write("r.al3", text, "2019-04-08")), 0);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->GPSTime, gnss::models::WeekSecondsToGpsTime(2047, 589824));
    EXPECT_EQ(rows[0]->Kepler.wna, 1023);
    EXPECT_FLOAT_EQ(rows[0]->Kepler.deli, 0.01f);
}

TEST_F(LoadManagerTest, YumaBadValuesStopWithTheMessageAndKeepEarlierRows) {
    WriteFromRinex("2010-07-01");
    std::ifstream in(yuma);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The third record's ID becomes 33.
    size_t pos = 0;
    for (int n = 0; n < 3; ++n) pos = all.find("ID:", pos + 1);
    // The value starts 26 characters after the beginning of its label, a fixed column that the
    // replacements below rely on too. Same-length replacements keep the rest of the file in place.
    all.replace(pos + 26, 2, "33");
    EXPECT_EQ(Load(afYuma, Write("bad.alm", all)), 1);
    EXPECT_EQ(Rows().size(), 2u);
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_EQ(dialogs->texts[0], "Not a valid value for ID in " + db.File("bad.alm"));
    EXPECT_EQ(dialogs->shown[0].type, MsgDlgType::Warning);

    // Without a first header the records still load; a three-digit health
    // other than 000 is unhealthy.
    db.project->Execute("DELETE FROM [Almanach]");
    // Cuts the first line. The next two replacements change the first record, which becomes
    // satellite 7 with health 063, while the third record still holds 33, so the load again ends
    // with 1 after two rows.
    std::string noHeader = all.substr(all.find('\n') + 1);
    noHeader.replace(noHeader.find("ID:") + 26, 2, "07");
    noHeader.replace(noHeader.find("Health:") + 26, 3, "063");
    EXPECT_EQ(Load(afYuma, Write("nohdr.alm", noHeader)), 1);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The rows come back sorted by number, so the unchanged second record is first and the edited
    // first record second.
    EXPECT_EQ(rows[0]->SatNum, 2);
    EXPECT_EQ(rows[1]->SatNum, 7);
    EXPECT_EQ(rows[1]->Kepler.health, 1);
}

TEST_F(LoadManagerTest, SemFailuresReturnNonZero) {
    // A complete record for satellite 5, beginning with the blank line that separates it from the
    // header or the record before.
    const std::string rec = "\n5\n105\n0\n 1.0E-02 1.0E-02 -2.5E-09\n 5153.6 0.5 0.25\n -0.5 1.0E-05 0.0\n0\n0\n";
    const struct {
        const char* name;
        std::string text;
        std::string message;  // after "... in " and before the file name
        size_t rows;
    } cases[] = {
        {"zero.al3", " 0 X.ALM\n 566 345600\n" + rec, "Bad header in ", 0},
        {"short.al3", "2\n", "Bad header in ", 0},
        {"week.al3", " 1 X.ALM\n  x 345600\n" + rec, "Not a valid value for week in ", 0},
        {"four.al3", " 1 X.ALM\n 566 345600\n\n5\n105\n0\n 1 2 3 4\n", "Not a valid value for Not correct format in ", 0},
        {"value.al3", " 1 X.ALM\n 566 345600\n\n5\n105\n0\n 1 2 3\n 5153.6 zz 0.25\n",
         "Not a valid value for Not correct - \"Right Ascen at Week\" in ", 0},
        {"eof.al3", " 2 X.ALM\n 566 345600\n" + rec + "\n6\n", "Unexpected end of file in ", 1},
    };
    // The failures move from the header through the week and a line with one value too many to a
    // number that cannot be read. The last file announces two records and breaks off in the
    // second, so it alone leaves a row.
    for (const auto& c : cases) {
        db.project->Execute("DELETE FROM [Almanach]");
        dialogs->texts.clear();
        EXPECT_EQ(Load(afSem, Write(c.name, c.text)), 1) << c.name;
        EXPECT_EQ(Rows().size(), c.rows) << c.name;
        ASSERT_EQ(dialogs->texts.size(), 1u) << c.name;
        EXPECT_EQ(dialogs->texts[0], c.message + db.File(c.name)) << c.name;
    }
    // Two values on line 5 leave the rate of right ascension 0.
    db.project->Execute("DELETE FROM [Almanach]");
    std::string two = " 1 X.ALM\n 566 345600\n" + rec;
    // Removes the third value with its leading blank, nine characters. A short line is accepted
    // here, whereas the four values in the table above are refused.
    two.replace(two.find(" -2.5E-09"), 9, "");
    EXPECT_EQ(Load(afSem, Write("two.al3", two)), 0);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Kepler.omegaDot, 0.0f);
    EXPECT_FLOAT_EQ(rows[0]->Kepler.omega0, 0.5f);
}

// Labels fill 16 characters and the value follows at once, so a full-width label such as Revolving
// period touches its number and the line cannot be split at blanks. The eccentricity has a decimal
// comma, which must read the same as a dot.
std::string GlonassRecord(int day, int slot, int channel) {
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "Almanac\n"
                  "----------------\n"
                  "Current day     %6d\n"
                  "Satellite number%3d\n"
                  "Frequency number%3d\n"
                  "Longitude node  -0.5234\n"
                  "Node time       33000.5\n"
                  "Inclination     0.3594\n"
                  "Revolving period43200.25\n"
                  "Period change   0.0001\n"
                  "Eccentricity    0,0012\n"
                  "Perigee argument0.25\n"
                  "Time offset     -1.5E-05\n"
                  "Health          001\n",
                  day, slot, channel);
    return buf;
}

TEST_F(LoadManagerTest, GlonassTextNeeds24RecordsAndKeepsThoseBeforeAFailure) {
    // Six lines stand before the first record and have to be skipped.
    std::string text = "1\n2\n3\n4\n5\n6\n";
    // The channel s % 14 - 7 runs through -7 to 6, so negative channels are covered; slot 1 gives
    // 1 - 7 = -6.
    for (int s = 1; s <= 24; ++s) text += GlonassRecord(182, s, s % 14 - 7);
    ASSERT_EQ(Load(afGlonassText, Write("full.txt", text)), 0);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 24u);
    const auto& g = rows[0]->Glonass;
    // GLONASS satellites are numbered from 38, so slot 1 is stored as 38 and slot 24 as 61.
    EXPECT_EQ(rows[0]->SatNum, 38);
    EXPECT_EQ(rows[0]->SatCode, 2);
    EXPECT_EQ(g.dna, 182);
    EXPECT_EQ(g.frqNum, -6);
    // The text file gives the whole period, the row only its excess over 43200 s: 43200.25 becomes
    // 0.25.
    EXPECT_FLOAT_EQ(g.delT, 0.25f);
    EXPECT_FLOAT_EQ(g.ecc, 0.0012f);
    // 63 degrees are 0.35 semicircles, so 0.3594 is stored as 0.0094.
    EXPECT_NEAR(g.deli, 0.3594 - 0.35, 1e-6);  // less 63 degrees
    EXPECT_EQ(g.health, 1);
    // Day 182 of the cycle 2008-2011 is 2008-06-30, 00:00 UTC; GPS was then
    // 14 s ahead of UTC.
    EXPECT_EQ(rows[0]->GPSTime, EncodeGpsTime(2008, 6, 30, 0, 0, 14));

    db.project->Execute("DELETE FROM [Almanach]");
    // Two valid records are followed by a stray line. The load fails because 24 records are
    // required, yet both rows remain.
    std::string shortFile = "1\n2\n3\n4\n5\n6\n" + GlonassRecord(182, 1, 1) + GlonassRecord(182, 2, 2) + "x\n";
    EXPECT_EQ(Load(afGlonassText, Write("short.txt", shortFile)), 1);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(dialogs->texts.back(), "Unexpected end of file in " + db.File("short.txt"));

    db.project->Execute("DELETE FROM [Almanach]");
    // Slot 25 is just above the highest valid number, 24.
    std::string bad = "1\n2\n3\n4\n5\n6\n" + GlonassRecord(182, 1, 1) + GlonassRecord(182, 25, 2);
    EXPECT_EQ(Load(afGlonassText, Write("bad.txt", bad)), 1);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(dialogs->texts.back(), "Not a valid value for Satellite number in " + db.File("bad.txt"));
}

// Two satellites of the GLONASS almanac format: a title line, then the
// slot, channel, health, date, node time, GLONASS-UTC, GPS-GLONASS and clock
// offset, then the orbit line.
const char* kAgl =
    "1 almanac of 2010-07-01\n"
    " 1  1 1  1 7 2010  33000.5  1.2E-08  0  -1.5E-05\n"
    " -0.5234 -0.0051 0.25 0.0012 -2655.5 0.0007\n"
    "2\n"
    " 2 -4 1  1 7 2010  12000.25  1.2E-08  0  2.5E-05\n"
    " 0.5 0.001 -0.75 0.0021 -2655.75 0.0006\n"
    "3\n";

TEST_F(LoadManagerTest, AglGroupsOfThreeLines) {
    // The sample ends with the title line of a third group and nothing after it. That counts as
    // the end of the file, not as an error.
    ASSERT_EQ(Load(afGlonassAgl, Write("a.agl", kAgl)), 0);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->SatNum, 38);
    EXPECT_EQ(rows[1]->SatNum, 39);
    const auto& g = rows[1]->Glonass;
    EXPECT_EQ(g.frqNum, -4);
    EXPECT_FLOAT_EQ(g.tlam, 12000.25f);
    EXPECT_DOUBLE_EQ(g.tauSys, 1.2e-8);
    EXPECT_FLOAT_EQ(g.tauN, 2.5e-5f);
    EXPECT_FLOAT_EQ(g.argPer, -0.75f);
    // Unlike the text format, this one already gives the period as a difference, so the value is
    // stored unchanged.
    EXPECT_FLOAT_EQ(g.delT, -2655.75f);
    // 2010-07-01 00:00 GLONASS (UTC + 3 h) is 2010-06-30 21:00 UTC, 21:00:15 GPS.
    EXPECT_EQ(rows[1]->GPSTime, EncodeGpsTime(2010, 6, 30, 21, 0, 15));
    // Day 2 of 2008 is cycle day 2; 2010-07-01 is day 913 (366 + 365 + 182).
    EXPECT_EQ(g.dna, 913);
}

TEST_F(LoadManagerTest, AglBadValueNamesTheFieldAndStops) {
    std::string text = kAgl;
    // Damages the eccentricity of the second satellite, so the row of the first one stays.
    text.replace(text.find(" 0.0021"), 7, " e-");
    EXPECT_EQ(Load(afGlonassAgl, Write("bad.agl", text)), 1);
    EXPECT_EQ(Rows().size(), 1u);
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_EQ(dialogs->texts[0], "Not a valid value for Not correct - \"E - eccentricity\" in " + db.File("bad.agl"));
    // The second argument selects the Russian name of the field instead of the English one.
    EXPECT_EQ(AglFieldText(12, true), "Not correct - \"E - эксцентриситет\"");
    // A second line too short for its values is a bad value, never a read past it.
    EXPECT_EQ(Load(afGlonassAgl, Write("short.agl", "x\n 3 1 1 1 7 2010\n 0 0 0 0 0 0\n")), 1);
    EXPECT_EQ(dialogs->texts.back(),
              "Not a valid value for Not correct - \"the passage of the first node to which all is given,\" in " +
                  db.File("short.agl"));
}

// For these kinds, and for an unknown number such as 17, Load returns 0 without opening the file;
// the paths do not exist. A zero result therefore does not prove that anything was read.
TEST_F(LoadManagerTest, KindsWithoutReaderSucceedWithoutReading) {
    EXPECT_EQ(Load(afProjectDatabase, "/nonexistent"), 0);
    EXPECT_EQ(Load(afAgp, "/nonexistent.agp"), 0);
    EXPECT_EQ(Load(17, "/nonexistent"), 0);
    EXPECT_TRUE(Rows().empty());
}

}  // namespace
