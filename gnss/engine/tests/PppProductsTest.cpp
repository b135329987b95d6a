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
    const std::string rec300 = "AS G05  2020 06 25 00 00  0.000000  2    1.234567890123E-04  1.0E-11\n"
                               "AS G05  2020 06 25 00 00 30.000000  2    1.234667890123E-04  1.0E-11\n"
                               "AR BRUX 2020 06 25 00 00  0.000000  1    1.0E-09\n";
    const std::string rec304 = "AS G05      2020 06 25 00 00  0.000000  2    1.234567890123E-04  1.0E-11\n"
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
    for (const char* bad : {"", "     1.4            M                                       ANTEX VERSION / SYST\n"
                                "                                                            START OF ANTENNA\n"
                                "BLOCK IIA           G01                 G032      1992-079A TYPE / SERIAL NO\n"
                                "     0.0    90.0   5.0                                      ZEN1 / ZEN2 / DZEN\n"
                                "   G01                                                      START OF FREQUENCY\n"
                                "    abc      0.00   2380.00                                 NORTH / EAST / UP\n"}) {
        mzb::Antex bad2;
        EXPECT_FALSE(mzb::ParseAntex(bad, bad2, e));
    }
}

}  // namespace
