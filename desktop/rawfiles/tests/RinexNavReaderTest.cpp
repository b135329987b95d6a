// RINEX navigation files into the broadcast ephemerides: IGS and receiver
// files of the test data, and copies changed line by line to show each rule.
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RinexReader.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "RinexTestText.h"
#include "core/Exceptions.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace qvx;

namespace {

using rinextest::ReadText;
using rinextest::Replace;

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
        std::set<std::pair<int, gnss::models::GpsTime>> unique;
        for (const auto& e : reference)
            if (gnss::SatSystemOf(c.system) != gnss::SatSystem::Glonass ||
                (e.Time - e.LeapSec * gnss::models::kTicksPerSecond) % 9000000 == 0)
                unique.insert({e.Svprn, e.Time});
        const Imported r = Import(db, ReadText(gnsstest::TestData(c.file)));
        EXPECT_EQ(r.rows, static_cast<int>(unique.size())) << c.file;
        EXPECT_TRUE(r.log.empty()) << c.file << ": " << (r.log.empty() ? "" : r.log.front());
        if (c.ionoAlpha0)
            EXPECT_NEAR(Value(db, "SELECT alpha0 AS v FROM Iono"), std::stod(c.ionoAlpha0), 1e-12) << c.file;
        else
            EXPECT_EQ(Value(db, "SELECT Count(*) AS v FROM Iono"), 0) << c.file;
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
    for (const char* file :
         {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", "rinex/demo_nav3.17n", "rinex/qzss_nav3.14n", "rinex/minimal3.10n"}) {
        GnssTestDb db;
        const Imported r = Import(db, ReadText(gnsstest::TestData(file)));
        EXPECT_GT(r.rows, 0) << file;
        EXPECT_TRUE(r.log.empty()) << file << ": " << (r.log.empty() ? "" : r.log.front());
    }
}

// RINEX 3.05 gives each GLONASS record a fourth orbit line (status flags,
// group delay difference, URAI, health flags): a file with it, blank or
// filled, reads as the same file of 3.04's layout, and so does a 3.05 file
// whose writer left it out (convbin 2.4.3 does).
TEST(RinexNavReader, GlonassFourthOrbitLineOfRinex305) {
    const std::string plain = ReadText(gnsstest::TestData("rinex/testglo.12n"));
    GnssTestDb reference;
    const Imported want = Import(reference, plain);
    ASSERT_GT(want.rows, 6);
    struct Case {
        const char* what;
        const char* line;  // after each GLONASS record; empty: none
    } cases[] = {
        {"unknown values, flags blank", "                        9.999999999990D+08 1.500000000000D+01"},
        {"every field filled", "     0.000000000000D+00 1.396983861923D-09 0.000000000000D+00 0.000000000000D+00"},
        {"left out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(plain);
        std::string text, line;
        int glonass = 0;  // lines of a GLONASS record still to come
        while (std::getline(in, line)) {
            if (text.empty()) line.replace(0, 9, "     3.05");
            text += line + "\n";
            if (glonass > 0 && --glonass == 0 && *c.line) text += std::string(c.line) + "\n";
            if (line[0] == 'R') glonass = 3;
        }
        GnssTestDb db;
        const Imported got = Import(db, text);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_TRUE(got.log.empty()) << got.log.front();
    }
}

// Versions outside 2.00 to 4.xx are refused with the version in the message.
TEST(RinexNavReader, UnsupportedVersion) {
    GnssTestDb db;
    std::string text = ReadText(gnsstest::TestData("rinex/brdc1820.10n"));
    text.replace(0, 9, "     5.01");
    try {
        Import(db, text);
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Unsupportable rinex version 5.01");
    }
}

// --- meteo files ------------------------------------------------------------------

namespace {

std::string Header(int count, const std::string& codes, const std::string& more = {}) {
    auto pad = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    std::string h = pad("     2.11           METEOROLOGICAL DATA", 60) + "RINEX VERSION / TYPE\n";
    h += pad("TEST", 60) + "MARKER NAME\n";
    char n[8];
    std::snprintf(n, sizeof n, "%6d", count);
    h += pad(n + codes, 60) + "# / TYPES OF OBSERV\n";
    if (!more.empty()) h += pad("      " + more, 60) + "# / TYPES OF OBSERV\n";
    h += pad("    PAROSCIENTIFIC      740-16B                       0.2 PR", 60) + "SENSOR MOD/TYPE/ACC\n";
    h += pad("", 60) + "END OF HEADER\n";
    return h;
}

double MeteoValue(GnssTestDb& db, int type, int record) {
    auto rs = db.project->OpenRecordsetBound(
        "SELECT d.Data AS v FROM MeteoData AS d INNER JOIN MeteoObs AS o ON d.ObsID = o.ObsID WHERE d.Type = ? "
        "ORDER BY o.GPSTime",
        {type});
    for (int i = 0; i < record && !rs->Eof(); ++i) rs->MoveNext();
    return rs->Eof() ? -1 : rs->GetDouble("v");
}

}  // namespace

// Three types read from one line a record, ten from two, with two- and
// four-digit years; the sensor and the span reach the header.
TEST(RinexMeteoReader, RecordsOfOneAndTwoLines) {
    struct Case {
        std::string text;
        int records;
        int type;
        double second;  // that type's value in the second record
    } cases[] = {
        {Header(3, "    PR    TD    HR") + " 10  7  1  0  0  0  987.1   10.6   89.5\n" +
             " 10  7  1  0 15  0  987.3   11.0   88.0\n",
         2, 2, 11.0},
        {Header(10, "    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI", "    HI") +
             " 10  7  1  0  0  0  987.1   10.6   89.5    0.1    2.3    2.4  180.0    2.5\n"
             "       0.0   12.0\n"
             " 10  7  1  0 15  0  987.3   11.0   88.0    0.1    2.3    2.4  190.0    3.5\n"
             "       0.0   13.5\n",
         2, 10, 13.5},
        // RINEX 3's four-digit years; a first line that ends after its last value
        {Header(10, "    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI", "    HI") +
             " 2010 07 01 00 00 00  987.1   10.6   89.5    0.1    2.3    2.4  180.0    2.5\n"
             "       0.0   12.0\n"
             " 2010 07 01 00 15 00  987.3   11.0   88.0    0.1    2.3    2.4\n"
             "       0.0   13.5\n",
         2, 10, 13.5},
    };
    for (const auto& c : cases) {
        GnssTestDb db;
        const std::string path = db.File("met.10m");
        std::ofstream(path, std::ios::binary) << c.text;
        TQVX_RinexNavReader reader(path, db.project.get());
        std::vector<std::string> log;
        reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
        reader.FileID = 7;
        reader.Import();
        EXPECT_TRUE(log.empty()) << (log.empty() ? "" : log.front());
        EXPECT_EQ(Value(db, "SELECT Count(*) AS v FROM MeteoObs"), c.records);
        EXPECT_NEAR(MeteoValue(db, c.type, 1), c.second, 1e-4);
        EXPECT_NEAR(MeteoValue(db, 1, 0), 987.1, 1e-4);
        auto h = db.project->OpenRecordset("SELECT * FROM MeteoHeader");
        ASSERT_FALSE(h->Eof());
        EXPECT_EQ(h->GetInteger("FileID"), 7);
        EXPECT_EQ(h->GetString("MarkerName"), "TEST");
        EXPECT_EQ(h->GetInt64("End") - h->GetInt64("Beg"), 900 * gnss::models::kTicksPerSecond);
    }
}

// Type lines that do not match their count fail the import; a record with a
// bad time costs that record.
TEST(RinexMeteoReader, BadTypeLinesAndTimes) {
    for (const std::string& header :
         {Header(3, "    PR    TD"), Header(10, "    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI"),
          Header(10, "    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI", "    HI    PR")}) {
        GnssTestDb db;
        const std::string path = db.File("met.10m");
        std::ofstream(path, std::ios::binary) << header;
        TQVX_RinexNavReader reader(path, db.project.get());
        try {
            reader.Import();
            ADD_FAILURE() << header;
        } catch (const ExceptionQVX& e) {
            EXPECT_STREQ(e.what(), "Invalid ObsTypes record");
        }
    }
    GnssTestDb db;
    const std::string path = db.File("met.10m");
    std::ofstream(path, std::ios::binary) << Header(1, "    PR") + " 10  7  1  0  0     987.1\n" + " 10  7  1  0 15  0  987.3\n";
    TQVX_RinexNavReader reader(path, db.project.get());
    std::vector<std::string> log;
    reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
    reader.Import();
    EXPECT_EQ(Value(db, "SELECT Count(*) AS v FROM MeteoObs"), 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Time error in meteo data"), std::string::npos);
}

// The RINEX 4.00 excerpt of ESBC00DNK's day (each kept message twice, ION,
// STO and EOP records, a CNAV record) stores the same rows as its EPH
// records written without their message lines as RINEX 3.05: every column
// of every row, the Galileo FNAV records left out in both.
TEST(RinexNavReader, Rinex4MessagesStoreAsTheirRinex3Records) {
    const std::string four = ReadText(gnsstest::TestData("rinex/mixed4_excerpt.rnx"));
    std::istringstream in(four);
    std::string three, line;
    bool header = true, kept = false;
    while (std::getline(in, line)) {
        if (header) {
            if (line.rfind("     4.00", 0) == 0) line.replace(0, 9, "     3.05");
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (line[0] == '>') {
            kept = line.rfind("> EPH", 0) == 0 && line.find("CNAV") == std::string::npos;
            continue;
        } else if (!kept) {
            continue;
        }
        three += line + "\n";
    }
    const auto rows = [](GnssTestDb& db) {
        static const char* const kColumns[] = {
            "GPSTime", "Svprn",    "SatCode",      "TocGPSWeek", "TocSecsOfWeek", "af0",    "af1",      "af2",  "iode",
            "crs",     "mo",       "ecc",          "roota",      "toe",           "Omega0", "omega",    "idot", "tgd",
            "iodc",    "tom",      "Tk",           "Sat_X",      "Sat_Zdot2",     "health", "freq_num", "aoi",  "LeapSec",
            "tGPS",    "Accuracy", "TransmitTime", "FitInterval"};
        std::string sql = "SELECT ";
        for (const char* c : kColumns) sql += std::string(c) + ", ";
        sql.resize(sql.size() - 2);
        auto rs = db.project->OpenRecordset(sql + " FROM Navigations ORDER BY Svprn, GPSTime");
        std::vector<std::string> out;
        for (; !rs->Eof(); rs->MoveNext()) {
            std::string row;
            for (const char* c : kColumns) {
                char v[40];
                std::snprintf(v, sizeof v, "%.17g,", rs->GetDouble(c));
                row += v;
            }
            out.push_back(row);
        }
        return out;
    };
    GnssTestDb a, b;
    const Imported r4 = Import(a, four), r3 = Import(b, three);
    // G, J, C D1 and D2, R and S twice each, Galileo INAV twice (grep '> EPH' mixed4_excerpt.rnx)
    EXPECT_EQ(r4.rows, 14);
    EXPECT_EQ(rows(a), rows(b));
    ASSERT_EQ(r4.log.size(), 1u);
    EXPECT_NE(r4.log[0].find("1 message records of kinds the project does not keep passed over"), std::string::npos);
    EXPECT_TRUE(r3.log.empty());
    // the ION record's Klobuchar set (4.657e-9 as the record gives it)
    EXPECT_NEAR(Value(a, "SELECT alpha0 AS v FROM Iono"), 4.657e-09, 1e-15);
    EXPECT_EQ(Value(b, "SELECT Count(*) AS v FROM Iono"), 0);
}

// A navigation header's note (a coefficient line that gives nothing)
// reaches the import's log as the import's own lines do: stamped once and
// named by its file, not stamped twice with a blank name.
TEST(RinexNavReader, HeaderNotesReachTheImportLogNamedByTheirFile) {
    GnssTestDb db;
    std::string text = ReadText(gnsstest::TestData("rinex/demo.10n"));
    Replace(text, "    0.1676D-07  0.2235D-07 -0.1192D-07 -0.1192D-07", std::string(50, ' '));
    const std::string path = db.File("demo.10n");
    std::ofstream(path, std::ios::binary) << text;
    TQVX_RinexReader reader(path, db.project.get(), db.param.get());
    std::vector<std::string> log;
    reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
    ImportRinexFile(reader, path);
    int notes = 0;
    for (const std::string& l : log) {
        if (l.find("ION ALPHA") == std::string::npos) continue;
        ++notes;
        EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d\d:\d\d:\d\d: demo\.10n: ION ALPHA in header line 7 not read: *)"))) << l;
    }
    EXPECT_EQ(notes, 1);
}
