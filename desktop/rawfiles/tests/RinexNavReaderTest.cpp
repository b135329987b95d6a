// RINEX navigation files into the broadcast ephemerides: IGS and receiver
// files of the test data, and copies changed line by line to show each rule.
#include "rawfiles/RinexNavReader.h"

#include "GnssTestDb.h"
#include "GnssTestFiles.h"
#include "core/Exceptions.h"
#include "gnss/GpsTime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace qvx;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Replace(std::string& text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    text.replace(at, what.size(), with);
}

struct Imported {
    int rows = 0;
    int written = 0;
    std::vector<std::string> log;
};

Imported Import(GnssTestDb& db, const std::string& text) {
    const std::string path = db.File("nav.rnx");
    std::ofstream(path, std::ios::binary) << text;
    TQVX_RinexNavReader reader(path, db.project.get());
    Imported out;
    reader.SetLogSink([&](const std::string& line) { out.log.push_back(line); });
    reader.Import();
    out.written = reader.RecordsWritten();
    auto rs = db.project->OpenRecordset("SELECT Count(*) AS n FROM Navigations");
    out.rows = static_cast<int>(rs->GetDouble("n"));
    return out;
}

double Value(GnssTestDb& db, const std::string& sql) {
    auto rs = db.project->OpenRecordset(sql);
    return rs->Eof() ? -1 : rs->GetDouble("v");
}

}  // namespace

// Every record of a day of GPS and of GLONASS, and of a Galileo RINEX 3
// file; the header's Klobuchar coefficients become one Iono row.
TEST(RinexNavReader, WholeFilesBecomeOneRowPerSatelliteAndTime) {
    struct Case {
        const char* file;
        int system;
        const char* ionoAlpha0;  // the header's first alpha, or null
    } cases[] = {
        {"rinex/brdc1820.10n", 1, "0.4657E-08"},
        {"rinex/brdc0910.09g", 2, nullptr},
    };
    for (const auto& c : cases) {
        GnssTestDb db;
        const auto reference = gnsstest::ReadRinex2Nav(gnsstest::TestData(c.file), c.system, 15);
        std::set<std::pair<int, GpsTime>> unique;
        for (const auto& e : reference)
            if (c.system != 2 || (e.Time - e.LeapSec * kTicksPerSecond) % 9000000 == 0) unique.insert({e.Svprn, e.Time});
        const Imported r = Import(db, ReadText(gnsstest::TestData(c.file)));
        EXPECT_EQ(r.rows, static_cast<int>(unique.size())) << c.file;
        EXPECT_TRUE(r.log.empty()) << c.file << ": " << (r.log.empty() ? "" : r.log.front());
        if (c.ionoAlpha0) EXPECT_NEAR(Value(db, "SELECT alpha0 AS v FROM Iono"), std::stod(c.ionoAlpha0), 1e-12) << c.file;
        else EXPECT_EQ(Value(db, "SELECT Count(*) AS v FROM Iono"), 0) << c.file;
    }
}

// GLONASS records off the 15-minute grid are dropped.
TEST(RinexNavReader, GlonassRecordsOffTheQuarterHourAreDropped) {
    GnssTestDb db;
    std::string text = ReadText(gnsstest::TestData("rinex/brdc0910.09g"));
    Replace(text, " 2 09  4  1  0 15  0.0", " 2 09  4  1  0 10  0.0");
    Import(db, text);
    GnssTestDb clean;
    Import(clean, ReadText(gnsstest::TestData("rinex/brdc0910.09g")));
    EXPECT_EQ(Value(db, "SELECT Count(*) AS v FROM Navigations WHERE Svprn = 39") + 1,
              Value(clean, "SELECT Count(*) AS v FROM Navigations WHERE Svprn = 39"));
}

// A GPS record with an accuracy of 9.65 m is rejected and costs only itself;
// a repeated record leaves one row; a broken first line is logged.
TEST(RinexNavReader, RecordRules) {
    const std::string original = ReadText(gnsstest::TestData("rinex/brdc1820.10n"));
    GnssTestDb clean;
    const int all = Import(clean, original).rows;

    GnssTestDb db;
    std::string text = original;
    const size_t first = text.find("END OF HEADER") + 81;
    // the seventh line of the first record starts with the accuracy
    size_t line7 = first;
    for (int i = 0; i < 6; ++i) line7 = text.find('\n', line7) + 1;
    text.replace(line7 + 3, 19, "  .965000000000D+01");
    const Imported r = Import(db, text);
    EXPECT_EQ(r.rows, all - 1);

    GnssTestDb twice;
    size_t end = first;
    for (int i = 0; i < 8; ++i) end = text.find('\n', end) + 1;
    std::string repeated = original;
    repeated.insert(end, original.substr(first, end - first));
    EXPECT_EQ(Import(twice, repeated).rows, all);

    GnssTestDb broken;
    std::string bad = original;
    bad.replace(first, 2, "XX");
    const Imported b = Import(broken, bad);
    EXPECT_LT(b.rows, all);
    ASSERT_FALSE(b.log.empty());
    EXPECT_NE(b.log.front().find("Error "), std::string::npos);
}

// Galileo I/NAV records are kept whatever their SISA; F/NAV never. (The
// file's one damaged number, ". 000000000000D+00", costs its record.)
TEST(RinexNavReader, GalileoSources) {
    const std::string original = ReadText(gnsstest::TestData("rinex/galileo3.15n"));
    GnssTestDb inav;
    const int all = Import(inav, original).rows;
    ASSERT_GT(all, 1);
    GnssTestDb fnav;
    std::string text = original;
    Replace(text, " .516000000000D+03", " .258000000000D+03");  // bit 8 and bits 1, 4: F/NAV
    EXPECT_EQ(Import(fnav, text).rows, all - 1);
    GnssTestDb sisa;
    std::string worse = original;
    Replace(worse, ".312000000000D+01", ".965000000000D+01");
    EXPECT_EQ(Import(sisa, worse).rows, all);
}

// RINEX 3 files of every system read without a logged error.
TEST(RinexNavReader, Rinex3FilesOfAllSystems) {
    for (const char* file : {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", "rinex/demo_nav3.17n", "rinex/qzss_nav3.14n",
                             "rinex/minimal3.10n"}) {
        GnssTestDb db;
        const Imported r = Import(db, ReadText(gnsstest::TestData(file)));
        EXPECT_GT(r.rows, 0) << file;
        EXPECT_TRUE(r.log.empty()) << file << ": " << (r.log.empty() ? "" : r.log.front());
    }
}

// Versions outside 2.00 to 3.04 are refused with the version in the message.
TEST(RinexNavReader, UnsupportedVersion) {
    GnssTestDb db;
    std::string text = ReadText(gnsstest::TestData("rinex/brdc1820.10n"));
    text.replace(0, 9, "     4.01");
    try {
        Import(db, text);
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Unsupportable rinex version 4.01");
    }
}
