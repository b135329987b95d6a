// A band's phase, code and Doppler whichever of its trackings a file fills
// for a satellite: the first of the engine's preference with a value, so
// that a header naming several (the program writes a RINEX 2 file's L1
// beside P1 as L1P with L1C left blank) loses no satellite; a change of
// tracking within an arc starts a new one. On ESBC00DNK's hour (GPS L1 of
// one antenna, testdata README) the zero vector comes out fixed whichever
// tracking holds the base's phase.
#include "Baseline.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

// A RINEX 3 record's value field (F14.3, loss of lock, strength).
std::string Field(double v) {
    char b[20];
    std::snprintf(b, sizeof b, "%14.3f  ", v);
    return v == 0 ? std::string(16, ' ') : b;
}

TEST(EngineTrackings, EachSatelliteTakesTheFirstTrackingThatHoldsItsBand) {
    struct Row {
        char system;
        std::vector<std::string> types;
        std::vector<double> values;
        double l1, c1, d1;
        int track;
    } rows[] = {
        // GLONASS from a RINEX 2 base with P1: L1C and D1C blank, the P tracking's
        {'R', {"C1C", "L1C", "D1C", "C1P", "L1P", "D1P"}, {19307563.721, 0, 0, 19307563.663, 103210027.736, -465.0}, 103210027.736,
         19307563.721, -465.0, 1},
        {'R', {"C1C", "L1C", "C1P", "L1P"}, {19307563.721, 103210031.737, 19307563.663, 103210027.736}, 103210031.737,
         19307563.721, 0, 0},
        {'G', {"C1C", "L1C", "C1W", "L1W"}, {20947300.931, 0, 20947300.507, 110078836.389}, 110078836.389, 20947300.931, 0, 1},
        {'G', {"C1C", "L1X", "L1W"}, {20947300.931, 110078836.1, 110078836.389}, 110078836.389, 20947300.931, 0, 0},
        // Galileo E1: C, X (B+C) or B alone
        {'E', {"C1X", "L1X", "D1X"}, {27616185.992, 145124037.106, -2620.7}, 145124037.106, 27616185.992, -2620.7, 0},
        {'E', {"C1C", "L1C", "C1B", "L1B"}, {0, 0, 27616185.5, 145124037.5}, 145124037.5, 27616185.5, 0, 1},
        {'C', {"C2I", "L2I", "C1I", "L1I"}, {0, 0, 21000000.25, 109000000.5}, 109000000.5, 21000000.25, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, r.system) + " " + r.types[0] + "...");
        std::vector<int> lli(r.values.size(), 0);
        const mzb::SatObs s = mzb::SatObsFromTypes(r.system, 1, r.types, r.values, lli);
        EXPECT_DOUBLE_EQ(s.L1, r.l1);
        EXPECT_DOUBLE_EQ(s.C1, r.c1);
        EXPECT_DOUBLE_EQ(s.D1, r.d1);
        EXPECT_EQ(s.Track1, r.track);
    }
}

// The rover's file as a base that names C1C L1C C1W L1W and puts the phase
// under one of them: in L1W for every epoch, or in L1C for the first half
// hour and L1W after (each satellite's arc cut there).
std::string AsBase(const std::string& rover, bool switchHalfway) {
    std::istringstream in(rover);
    std::ostringstream out;
    std::string line;
    bool header = true, second = false;
    while (std::getline(in, line)) {
        if (header) {
            if (line.find("SYS / # / OBS TYPES") != std::string::npos) {
                std::string t = "G    4 C1C L1C C1W L1W";
                line = t + std::string(60 - t.size(), ' ') + "SYS / # / OBS TYPES";
            }
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (line[0] == '>') {
            second = std::stoi(line.substr(16, 2)) >= 30;  // the minute
        } else {
            const double c1 = std::stod(line.substr(3, 14)), l1 = line.size() > 19 ? std::stod(line.substr(19, 14)) : 0;
            const bool inC = switchHalfway && !second;
            line = line.substr(0, 3) + Field(c1) + Field(inC ? l1 : 0) + Field(c1) + Field(inC ? 0 : l1);
        }
        out << line << "\n";
    }
    return out.str();
}

TEST(EngineTrackings, BasePhaseUnderAnotherTrackingGivesTheZeroVector) {
    const std::string text = mzb::test::Slurp(mzb::test::Rinex("esbc_gps_l1.rnx"));
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(mzb::test::Rinex("esbc_nav_hour.rnx")), nav, e)) << e;
    mzb::ObsFile rover;
    ASSERT_TRUE(mzb::ParseObs(text, rover, e)) << e;
    mzb::BaselineOptions o;
    o.ElevationMask = 10;
    o.Frequencies = 1;
    o.HaveBase = true;
    o.BaseX = 3582104.6025, o.BaseY = 532589.8714, o.BaseZ = 5232755.4409;
    for (const bool halfway : {false, true}) {
        SCOPED_TRACE(halfway ? "L1C, then L1W" : "L1W");
        mzb::ObsFile base;
        ASSERT_TRUE(mzb::ParseObs(AsBase(text, halfway), base, e)) << e;
        const mzb::BaselineResult r = mzb::ProcessStatic(rover, base, nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        ASSERT_FALSE(r.Epochs.empty());
        const mzb::Solution& s = r.Epochs.back();
        EXPECT_EQ(s.Quality, 1);
        // rnx2rtkp -p 3 -f 1 -m 10 -sys G on the files: the zero vector, 9 satellites
        EXPECT_EQ(s.Satellites, 9);
        EXPECT_LT(std::hypot(s.X - o.BaseX, s.Y - o.BaseY, s.Z - o.BaseZ), 0.001);
        // a new arc for each satellite in view at the change
        if (halfway) EXPECT_GE(r.Slips, 6);
        else EXPECT_EQ(r.Slips, 0);
    }
}

}  // namespace
