// The corrections of precise point positioning against published examples
// and geometries whose answer is known, and the readers of its products.
#include "PppCorrections.h"
#include "PppProducts.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace mzb::detail;

// The test case of the IERS routine DEHANTTIDEINEL (IERS Conventions 2010
// software, its header): station, Sun and Moon in metres, 2009-04-13 0 h
// UTC, the displacement 0.07700420357108125891, 0.06304056321824967613,
// 0.05516568152597246810 m, with step 1 in and out of phase, the l(1)
// terms and step 2. Held to a micrometre (measured: below it); without step 2 and the out-of-phase
// terms the case is off by 4.7, -0.3 and 5.6 mm, so each part must be right.
TEST(PppCorrections, SolidTideAgainstTheIersRoutinesCase) {
    const V3 site{4075578.385, 931852.890, 4801570.154};
    const V3 sun{137859926952.015, 54228127881.4350, 23509422341.6960};
    const V3 moon{-179996231.920342, -312468450.131567, -169288918.592160};
    const double t = mzb::GpsSecondsOf(2009, 4, 13, 0, 0, 15);  // GPS - UTC was 15 s
    EXPECT_EQ(GpsMinusUtc(t), 15);
    EXPECT_EQ(GpsMinusUtc(mzb::GpsSecondsOf(2020, 6, 25, 0, 0, 0)), 18);
    const V3 d = SolidTide(site, sun, moon, t);
    EXPECT_NEAR(d.x, 0.07700420357108125891, 1e-6);
    EXPECT_NEAR(d.y, 0.06304056321824967613, 1e-6);
    EXPECT_NEAR(d.z, 0.05516568152597246810, 1e-6);
    // Without the Moon the displacement is about a third (the Sun's share of the tide).
    const V3 sunOnly = SolidTide(site, sun, Scale(moon, 1e6), t);
    EXPECT_LT(Len(sunOnly), 0.5 * Len(d));
}

// The low-precision Sun and Moon against the positions the IERS case gives
// for the same instant (from a numerical ephemeris, in celestial axes: here
// turned to Earth-fixed ones by the Greenwich mean sidereal time of the IAU
// 1982 formula): the directions within 0.05 degree (Sun) and 0.3 degree
// (Moon), the distances within 0.1 % and 1 %.
TEST(PppCorrections, SunAndMoonAgainstTheIersCasePositions) {
    // 2009-04-13 0 h UTC is GPS 0 h 0 m 15 s.
    V3 sun, moon;
    SunMoon(mzb::GpsSecondsOf(2009, 4, 13, 0, 0, 15), sun, moon);
    // GMST at 2009-04-13 0 h UT1 (JD 2454934.5): 280.46061837 + 360.98564736629 d degrees.
    const double g = std::fmod(280.46061837 + 360.98564736629 * (2454934.5 - 2451545.0), 360.0) * kDeg;
    auto fixed = [g](V3 v) { return V3{std::cos(g) * v.x + std::sin(g) * v.y, -std::sin(g) * v.x + std::cos(g) * v.y, v.z}; };
    const V3 refSun = fixed({137859926952.015, 54228127881.4350, 23509422341.6960});
    const V3 refMoon = fixed({-179996231.920342, -312468450.131567, -169288918.592160});
    auto angle = [](V3 a, V3 b) { return std::acos(std::clamp(Dot(Unit(a), Unit(b)), -1.0, 1.0)) / kDeg; };
    EXPECT_LT(angle(sun, refSun), 0.05);
    EXPECT_LT(angle(moon, refMoon), 0.3);
    EXPECT_NEAR(Len(sun) / Len(refSun), 1, 0.001);
    EXPECT_NEAR(Len(moon) / Len(refMoon), 1, 0.01);
}

// Wind-up at geometries of known answer (Wu et al. 1993): a satellite at
// the zenith turning about its z axis by an angle a turns the phase by
// a / 2 pi cycles one way, the receiver antenna turning about its up axis
// by a the other way; a satellite at any elevation gives a value that
// stays continuous as it turns through half a turn and more.
TEST(PppCorrections, WindUpFollowsTheAntennasRotation) {
    const V3 rcv{0, 0, 6371000};
    const V3 sat{0, 0, 26560000};
    const V3 north{1, 0, 0}, west{0, 1, 0};  // at the pole of this frame, x taken as north
    struct Case {
        double degrees;
    };
    for (const Case c : {Case{10}, Case{45}, Case{90}, Case{170}}) {
        const double a = c.degrees * kDeg;
        // A right-handed body frame with z down: y = z x x.
        Attitude att{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        const double w0 = WindUp(sat, rcv, att, north, west, 0);
        Attitude turned{{std::cos(a), std::sin(a), 0}, {std::sin(a), -std::cos(a), 0}, {0, 0, -1}};
        const double ws = WindUp(sat, rcv, turned, north, west, w0);
        const V3 n2{std::cos(a), std::sin(a), 0}, w2{-std::sin(a), std::cos(a), 0};
        const double wr = WindUp(sat, rcv, att, n2, w2, w0);
        EXPECT_NEAR(std::fabs(ws - w0), c.degrees / 360, 1e-9) << c.degrees;
        EXPECT_NEAR(std::fabs(wr - w0), c.degrees / 360, 1e-9) << c.degrees;
        EXPECT_NEAR(ws - w0, -(wr - w0), 1e-9) << "satellite and receiver turn the phase opposite ways";
    }
    // Turning the satellite in steps of 60 degrees through 720: the value
    // keeps counting, no jump of a cycle.
    double prev = 0;
    Attitude att{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    const double start = WindUp(sat, rcv, att, north, west, 0);
    prev = start;
    for (int k = 1; k <= 12; ++k) {
        const double a = k * 60 * kDeg;
        Attitude t{{std::cos(a), std::sin(a), 0}, {std::sin(a), -std::cos(a), 0}, {0, 0, -1}};
        const double w = WindUp(sat, rcv, t, north, west, prev);
        EXPECT_NEAR(std::fabs(w - prev), 1.0 / 6, 1e-9) << k;
        prev = w;
    }
    EXPECT_NEAR(std::fabs(prev - start), 2.0, 1e-9);
}

// Eclipse entry against the shadow cylinder's boundary computed here: a
// satellite behind the Earth from the Sun is in shadow at 6378.1366 km
// less 1 m from the shadow axis and out of it at that plus 1 m, and never
// on the Sun's side.
TEST(PppCorrections, EclipseAtTheShadowBoundary) {
    const V3 sun{1.496e11, 0, 0};
    constexpr double re = 6378136.6;
    struct Case {
        V3 sat;
        bool shadow;
    };
    const double behind = -26000000;
    for (const Case& c : {Case{{behind, re - 1, 0}, true}, Case{{behind, re + 1, 0}, false},
                          Case{{behind, 0, -(re - 1)}, true}, Case{{behind, (re + 1) / std::sqrt(2.0), (re + 1) / std::sqrt(2.0)}, false},
                          Case{{behind, 0, 0}, true}, Case{{26000000, 0, 0}, false}, Case{{0, 26000000, 0}, false}})
        EXPECT_EQ(InEarthShadow(c.sat, sun), c.shadow) << c.sat.x << " " << c.sat.y << " " << c.sat.z;
    // The attitude's z looks at the Earth's centre and y is perpendicular to the Sun.
    const Attitude a = NominalAttitude({0, 26000000, 0}, sun);
    EXPECT_NEAR(a.z.y, -1, 1e-12);
    EXPECT_NEAR(Dot(a.y, Unit(Sub(sun, V3{0, 26000000, 0}))), 0, 1e-12);
    EXPECT_NEAR(Len(Cross(a.x, a.y)), 1, 1e-12);
}

// The Shapiro delay of a GPS satellite at the zenith and at the horizon:
// 1.27 cm and 1.9 cm by the formula (IERS 2010 eq. 11.17, Earth term;
// Kouba 2009: up to about 2 cm).
TEST(PppCorrections, ShapiroDelayIsCentimetres) {
    const V3 rcv{6371000, 0, 0};
    const double zenith = ShapiroDelay({26560000, 0, 0}, rcv);
    const double horizon = ShapiroDelay({6371000, std::sqrt(26560000.0 * 26560000.0 - 6371000.0 * 6371000.0), 0}, rcv);
    const double k = 2 * 3.986004418e14 / (kC * kC);
    EXPECT_NEAR(zenith, k * std::log((26560000.0 + 6371000 + 20189000) / (26560000.0 + 6371000 - 20189000)), 1e-6);
    EXPECT_GT(horizon, zenith);
    EXPECT_GT(zenith, 0.012);
    EXPECT_LT(horizon, 0.025);
}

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
    EXPECT_EQ(mzb::KindOfText(text), mzb::ProductKind::Clock);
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
