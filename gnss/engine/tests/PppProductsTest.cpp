// The readers of the products of precise point positioning.
#include "PppProducts.h"
#include "EngineModel.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace mzb::detail;

// RINEX clock files in the layouts 3.00 and 3.04 (its name field nine
// characters), and what the reader refuses.
TEST(PppProducts, ClockFilesOfBothLayoutsAndWhatIsRefused) {
    const std::string header300 =
        "     3.00           CLOCK DATA          G                   RINEX VERSION / TYPE\n"
        "   GPS                                                      TIME SYSTEM ID\n"
        "                                                            END OF HEADER\n";
    const std::string header304 =
        "     3.04           C                   M                   RINEX VERSION / TYPE\n"
        "GPS                                                         TIME SYSTEM ID\n"
        "                                                            END OF HEADER\n";
    struct Case {
        std::string text;
        bool ok;
        const char* what;
    };
    const std::string rec300 =
        "AS G05  2020 06 25 00 00  0.000000  2    1.234567890123E-04  1.0E-11\n"
        "AS G05  2020 06 25 00 00 30.000000  2    1.234667890123E-04  1.0E-11\n"
        "AR BRUX 2020 06 25 00 00  0.000000  1    1.0E-09\n";
    const std::string rec304 =
        "AS G05      2020 06 25 00 00  0.000000  2    1.234567890123E-04  1.0E-11\n"
        "AS E11      2020 06 25 00 00 30.000000  1   -5.0E-04\n";
    for (const Case& c : {Case{header300 + rec300, true, "3.00"}, Case{header304 + rec304, true, "3.04"},
                          Case{header300 + "AS G05  2020 13 25 00 00  0.000000  2    1.0E-04\n", false, "month 13"},
                          Case{header300 + "AS G05  2020 06 25 00 00  0.000000  2    nan\n", false, "not a number"},
                          Case{header300 + "AS G05  2020 06 25 00 00\n", false, "cut short"},
                          Case{"     3.00           OBSERVATION DATA    G                   RINEX VERSION / TYPE\n", false,
                               "an observation file"},
                          Case{"     3.00           CLOCK DATA          G                   RINEX VERSION / TYPE\n"
                               "   UTC                                                      TIME SYSTEM ID\n"
                               "                                                            END OF HEADER\n",
                               false, "UTC"},
                          Case{header300.substr(0, header300.find("   GPS")), false, "no END OF HEADER"}}) {
        mzb::ClockFile f;
        std::string e;
        EXPECT_EQ(mzb::ParseClock(c.text, f, e), c.ok) << c.what << ": " << e;
        if (!c.ok) {
            EXPECT_FALSE(e.empty()) << c.what;
        }
    }
    mzb::ClockFile f;
    std::string e;
    ASSERT_TRUE(mzb::ParseClock(header300 + rec300, f, e)) << e;
    ASSERT_TRUE(mzb::ParseClock(header304 + rec304, f, e)) << e;  // a second file joins the first
    const int g05 = 5;
    double c = 0;
    ASSERT_TRUE(f.At(g05, mzb::GpsSecondsOf(2020, 6, 25, 0, 0, 15), c));
    EXPECT_NEAR(c, 1.234617890123E-04, 1e-16);
    EXPECT_FALSE(f.At(g05, mzb::GpsSecondsOf(2020, 6, 25, 0, 1, 0), c)) << "past the last record";
    EXPECT_EQ(f.Satellites.size(), 2u) << "receiver records are passed over";
}

// The real GRGS clock file of the station day reads whole: 30 s records of
// the day for every GPS and Galileo satellite in it.
TEST(PppProducts, ReadsTheRealGzippedClockFileAndAntex) {
    const std::string dir = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/";
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(dir + "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", text, e)) << e;
    EXPECT_EQ(gnss::files::KindOfText(text).Kind, gnss::files::TextKind::RinexClock);
    mzb::ClockFile f;
    ASSERT_TRUE(mzb::ParseClock(text, f, e)) << e;
    const auto& g01 = f.Satellites.at(1);
    EXPECT_GE(g01.size(), 2870u);
    EXPECT_NEAR(g01[1].first - g01[0].first, 30, 1e-6);
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/igs05.atx", text, e)) << e;
    mzb::Antex a;
    ASSERT_TRUE(mzb::ParseAntex(text, a, e)) << e;
    // ASH701945E_M SCIS in igs05.atx: G01 north 0.46 mm, east 0.67 mm, up 109.88 mm... as its entry says.
    bool bare = true;
    const mzb::AntexEntry* r = a.Receiver("ASH701945E_M    SCIS", &bare);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(bare);
    ASSERT_TRUE(r->Frequencies.count("G01") && r->Frequencies.count("G02"));
    EXPECT_GT(r->Frequencies.at("G01").Offset[2], 0.05);
    EXPECT_LT(r->Frequencies.at("G01").Offset[2], 0.15);
    EXPECT_EQ(r->Frequencies.at("G01").Variation.size(), 17u) << "0 to 80 degrees by 5 as the entry gives";
    EXPECT_NE(a.Receiver("ASH701945E_M    XXXX", &bare), nullptr);
    EXPECT_TRUE(bare) << "an unknown radome falls back to the bare antenna";
    const mzb::AntexEntry* s = a.Satellite("G05", mzb::GpsSecondsOf(2010, 1, 1, 0, 0, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Type, "BLOCK IIR-M");
    for (const char* bad : {"",
                            "     1.4            M                                       ANTEX VERSION / SYST\n"
                            "                                                            START OF ANTENNA\n"
                            "BLOCK IIA           G01                 G032      1992-079A TYPE / SERIAL NO\n"
                            "     0.0    90.0   5.0                                      ZEN1 / ZEN2 / DZEN\n"
                            "   G01                                                      START OF FREQUENCY\n"
                            "    abc      0.00   2380.00                                 NORTH / EAST / UP\n"}) {
        mzb::Antex bad2;
        EXPECT_FALSE(mzb::ParseAntex(bad, bad2, e));
    }
}

// The receiver antenna's calibration from the first source that holds its
// type with its radome (the ANTEX given, else the shipped files), the bare
// antenna only where none does, each told by entry and file; none at all
// is told with what it costs, over the sources' antennas.
TEST(PppProducts, ReceiverCalibrationFromTheFirstSourceThatHoldsIt) {
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/igs05.atx", text, e)) << e;
    mzb::CalibrationSource shipped;
    shipped.Name = "igs05.atx shipped with the program";
    shipped.Shipped = true;
    ASSERT_TRUE(mzb::ParseAntex(text, shipped.Calibrations, e)) << e;
    mzb::CalibrationSource ngs;
    ngs.Name = "ngs_abs.pcv";
    ngs.Ngs = true;
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv", ngs.PcvText, e)) << e;
    // An ANTEX given that holds the bare antenna alone.
    mzb::CalibrationSource bare;
    bare.Name = "bare.atx";
    for (const auto& entry : shipped.Calibrations.Entries)
        if (entry.Type == "ASH701945E_M    NONE" && bare.Calibrations.Entries.empty()) bare.Calibrations.Entries.push_back(entry);
    ASSERT_EQ(bare.Calibrations.Entries.size(), 1u);
    const double bareUp = bare.Calibrations.Entries[0].Frequencies.at("G01").Offset[2];
    struct Case {
        const char* type;
        std::vector<const mzb::CalibrationSource*> sources;
        bool calibrated;
        const char* note;
        double up;  // m, L1 up offset of the entry the engine then finds
    } cases[] = {
        // the radome's calibration of the shipped file before the bare antenna's of the file given
        {"ASH701945E_M    SCIS",
         {&bare, &shipped},
         true,
         "receiver antenna ASH701945E_M    SCIS: the calibration ASH701945E_M    SCIS (FIELD, NGS/TUM, 11-JUL-05) of "
         "igs05.atx shipped with the program",
         0.08904},
        // an NGS file given by hand first
        {"ASH701945E_M    SCIS", {&ngs, &shipped}, true, "the calibration ASH701945E_M    SCIS of ngs_abs.pcv", 0.0890},
        // a radome no source holds: the bare antenna's, told
        {"ASH701945E_M    XXXX",
         {&bare, &shipped},
         true,
         "the calibration ASH701945E_M    NONE (COPIED, TUM, 25-MAR-04) of bare.atx, the antenna without radome",
         bareUp},
        // none: named, with the spread of the shipped antennas' ionosphere-free phase centres
        {"NOSUCHANT       NONE",
         {&bare, &shipped},
         false,
         "receiver antenna NOSUCHANT       NONE has no calibration in bare.atx, igs05.atx shipped with the program: its "
         "phase centre is taken at the reference point, while the ionosphere-free phase centres of the ",
         0},
        {"", {&shipped}, false, "the observation file names no receiver antenna", 0},
    };
    for (const Case& c : cases) {
        std::vector<mzb::CalibrationSource> sources;
        for (const auto* s : c.sources) sources.push_back(*s);
        mzb::Antex antex;
        bool calibrated = false;
        const std::string note = mzb::CalibrateReceiver(c.type, sources, antex, calibrated);
        EXPECT_EQ(calibrated, c.calibrated) << c.type;
        EXPECT_NE(note.find(c.note), std::string::npos) << c.type << ": " << note;
        if (!c.calibrated) {
            EXPECT_TRUE(antex.Entries.empty()) << c.type;
            continue;
        }
        const mzb::AntexEntry* r = antex.Receiver(c.type);
        ASSERT_NE(r, nullptr) << c.type;
        EXPECT_NEAR(r->Frequencies.at("G01").Offset[2], c.up, 1e-6) << c.type;
    }
}

}  // namespace
