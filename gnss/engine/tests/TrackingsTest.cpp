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

#include <algorithm>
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
        double l2 = 0, p2 = 0;
        int track2 = 0;
        double l2b = 0, p2b = 0;
    } rows[] = {
        // GLONASS from a RINEX 2 base with P1: L1C and D1C blank, the P tracking's
        {'R',
         {"C1C", "L1C", "D1C", "C1P", "L1P", "D1P"},
         {19307563.721, 0, 0, 19307563.663, 103210027.736, -465.0},
         103210027.736,
         19307563.721,
         -465.0,
         1},
        {'R',
         {"C1C", "L1C", "C1P", "L1P"},
         {19307563.721, 103210031.737, 19307563.663, 103210027.736},
         103210031.737,
         19307563.721,
         0,
         0},
        {'G', {"C1C", "L1C", "C1W", "L1W"}, {20947300.931, 0, 20947300.507, 110078836.389}, 110078836.389, 20947300.931, 0, 1},
        {'G', {"C1C", "L1X", "L1W"}, {20947300.931, 110078836.1, 110078836.389}, 110078836.389, 20947300.931, 0, 0},
        // Galileo E1: C, X (B+C) or B alone
        {'E', {"C1X", "L1X", "D1X"}, {27616185.992, 145124037.106, -2620.7}, 145124037.106, 27616185.992, -2620.7, 0},
        {'E', {"C1C", "L1C", "C1B", "L1B"}, {0, 0, 27616185.5, 145124037.5}, 145124037.5, 27616185.5, 0, 1},
        {'C', {"C2I", "L2I", "C1I", "L1I"}, {0, 0, 21000000.25, 109000000.5}, 109000000.5, 21000000.25, 0, 1},
        // Band 2 the same way: the semi-codeless tracking named beside the
        // civil one and the civil one filled alone (as the program writes a
        // receiver of L1 and L2C beside a base of both), or both filled;
        // Galileo's E5a and E5b each from its own trackings.
        {'G',
         {"C1C", "L1C", "C2L", "L2L", "C2W", "L2W"},
         {20947300.9, 110078836.4, 20947301.2, 85775716.7, 0, 0},
         110078836.4,
         20947300.9,
         0,
         0,
         85775716.7,
         20947301.2,
         1},
        {'G',
         {"C1C", "L1C", "C2W", "L2W", "C2L", "L2L"},
         {20947300.9, 110078836.4, 20947300.4, 85775729.7, 20947301.2, 85775716.7},
         110078836.4,
         20947300.9,
         0,
         0,
         85775729.7,
         20947300.4,
         0},
        {'R',
         {"C1C", "L1C", "C2P", "L2P", "C2C", "L2C"},
         {19307563.7, 103210027.7, 0, 0, 19307565.1, 80274465.3},
         103210027.7,
         19307563.7,
         0,
         0,
         80274465.3,
         19307565.1,
         1},
        {'E',
         {"C1C", "L1C", "C5X", "L5X", "C7Q", "L7Q", "C7X", "L7X"},
         {27616185.9, 145124050.1, 27616186.3, 108370111.2, 0, 0, 27616185.0, 111198966.6},
         145124050.1,
         27616185.9,
         0,
         0,
         108370111.2,
         27616186.3,
         0,
         111198966.6,
         27616185.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, r.system) + " " + r.types[0] + " " + r.types[2] + "...");
        std::vector<int> lli(r.values.size(), 0);
        const mzb::SatObs s = mzb::SatObsFromTypes(r.system, 1, r.types, r.values, lli);
        EXPECT_DOUBLE_EQ(s.L1, r.l1);
        EXPECT_DOUBLE_EQ(s.C1, r.c1);
        EXPECT_DOUBLE_EQ(s.D1, r.d1);
        EXPECT_EQ(s.Track1, r.track);
        EXPECT_DOUBLE_EQ(s.L2, r.l2);
        EXPECT_DOUBLE_EQ(s.P2, r.p2);
        EXPECT_EQ(s.Track2, r.track2);
        EXPECT_DOUBLE_EQ(s.L2b, r.l2b);
        EXPECT_DOUBLE_EQ(s.P2b, r.p2b);
    }
}

// RINEX 2.11: C2 (the L2C code of the receivers of L1 and L2C) serves as
// L2's code where P2 is not there, P2 first where both are.
TEST(EngineTrackings, Rinex211CodeC2ServesWhereThereIsNoP2) {
    for (const char* types : {"     4    C1    L1    C2    L2", "     5    C1    L1    C2    P2    L2"}) {
        SCOPED_TRACE(types);
        const bool withP2 = std::string(types).find("P2") != std::string::npos;
        std::string text = "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n";
        text += std::string(types) + std::string(60 - std::string(types).size(), ' ') + "# / TYPES OF OBSERV\n";
        text += "                                                            END OF HEADER\n";
        text += " 20  6 25  0  0  0.0000000  0  1G05\n";
        text += withP2 ? "  20947300.931   110078836.389    20947301.155    20947300.413    85775716.723\n"
                       : "  20947300.931   110078836.389    20947301.155    85775716.723\n";
        mzb::ObsFile f;
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(text, f, e)) << e;
        ASSERT_EQ(f.Epochs.size(), 1u);
        ASSERT_EQ(f.Epochs[0].Sats.size(), 1u);
        EXPECT_DOUBLE_EQ(f.Epochs[0].Sats[0].L2, 85775716.723);
        EXPECT_DOUBLE_EQ(f.Epochs[0].Sats[0].P2, withP2 ? 20947300.413 : 20947301.155);
        EXPECT_EQ(f.Codes['G'][2], withP2 ? "C2W" : "C2L");
    }
}

// A receiver of L1 and L2C (ESBC00DNK's hour moved by 180 m east and 95 m
// south, rinex/esbc_moved_e1e5b.rnx.gz, GPS C2L/L2L) against the station's
// base of C2W/L2W (convbin's 3.04), the rover's header naming C2W and L2W
// after its own types and filling neither, as the program writes such a
// receiver beside a base of both: the vector of L1+L2, the same to the bit
// as of the rover's file as it came (before, L1 alone: L2W was the
// preferred tracking the header named).
TEST(EngineTrackings, SecondBandNamedButNotFilledGivesWayToTheOneThatIs) {
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(mzb::test::Rinex("esbc_moved_e1e5b.rnx.gz"), text, e)) << e;
    const std::string from = "G    8 C1C L1C D1C S1C C2L L2L D2L S2L                      SYS / # / OBS TYPES";
    const std::string to = "G   10 C1C L1C D1C S1C C2L L2L D2L S2L C2W L2W              SYS / # / OBS TYPES";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    std::string named = text;
    named.replace(at, from.size(), to);
    mzb::ObsFile rover, roverNamed, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::ParseObs(text, rover, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(named, roverNamed, e)) << e;
    // its band-2 code for the code biases: the signal its records fill
    EXPECT_EQ(roverNamed.Codes['G'][2], "C2L");
    ASSERT_TRUE(mzb::test::ReadObs(mzb::test::Rinex("esbc_base_304.obs.gz"), base));
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(mzb::test::Rinex("esbc_nav_hour.rnx")), nav, e)) << e;
    const mzb::BaselineOptions o = mzb::test::EsbcOptions("G", 0);
    const mzb::BaselineResult asCame = mzb::ProcessStatic(rover, base, nav, o);
    const mzb::BaselineResult asNamed = mzb::ProcessStatic(roverNamed, base, nav, o);
    for (const mzb::BaselineResult* r : {&asCame, &asNamed}) {
        ASSERT_TRUE(r->Ok) << r->Error;
        EXPECT_NE(std::find(r->Notes.begin(), r->Notes.end(), "bands: GPS L1+L2"), r->Notes.end());
        EXPECT_EQ(r->Epochs.back().Quality, 1);
    }
    const mzb::Solution &a = asCame.Epochs.back(), &b = asNamed.Epochs.back();
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.Z, b.Z);
    // the move to the model's accuracy
    EXPECT_LT(mzb::test::FromMovedMark(a), 0.0015);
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
    const mzb::BaselineOptions o = mzb::test::EsbcOptions("G", 1);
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
        if (halfway)
            EXPECT_GE(r.Slips, 6);
        else
            EXPECT_EQ(r.Slips, 0);
    }
}

}  // namespace

namespace {

// ESBC00DNK's hour (convbin's 3.04: C1C L1C C1W C2W L2W C2L L2L) with G05's
// semi-codeless C2W and L2W blank at epochs `from` to `to`, as a receiver
// loses the weaker tracking for a while and keeps L2C; `civilToo`: its C2L
// and L2L blank there as well (band 2 missing).
std::string WithoutL2wFor(const std::string& text, int from, int to, bool civilToo) {
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    bool header = true;
    int epoch = -1;
    while (std::getline(in, line)) {
        if (header)
            header = line.find("END OF HEADER") == std::string::npos;
        else if (line[0] == '>')
            ++epoch;
        else if (line.rfind("G05", 0) == 0 && epoch >= from && epoch <= to) {
            line.resize(3 + 7 * 16, ' ');
            line.replace(3 + 3 * 16, civilToo ? 64 : 32, std::string(civilToo ? 64 : 32, ' '));
        }
        out << line << "\n";
    }
    return out.str();
}

}  // namespace

// A satellite's band 2 from one tracking over the file: where a receiver
// loses L2W for ten epochs and keeps L2L, band 2 is missing there, not
// taken from L2L (whose phase would start a new arc, twice): the vector,
// its slips and its residuals those of the file with band 2 missing there,
// as before band 2 was read by tracking.
TEST(EngineTrackings, SecondBandStaysOnTheTrackingItsRecordsFillMost) {
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(mzb::test::Rinex("esbc_base_304.obs.gz"), text, e)) << e;
    mzb::ObsFile base, rover, missing;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::ParseObs(text, base, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(WithoutL2wFor(text, 40, 49, false), rover, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(WithoutL2wFor(text, 40, 49, true), missing, e)) << e;
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(mzb::test::Rinex("esbc_nav_hour.rnx")), nav, e)) << e;
    int withL2 = 0, without = 0;
    for (const auto& ep : rover.Epochs)
        for (const auto& s : ep.Sats)
            if (s.Prn == 5) {
                if (s.L2 != 0) {
                    EXPECT_EQ(s.Track2, 0) << ep.Time;
                }
                ++(s.L2 != 0 ? withL2 : without);
            }
    EXPECT_EQ(without, 10);
    EXPECT_GT(withL2, 100);
    const mzb::BaselineOptions o = mzb::test::EsbcOptions("G", 2);
    const mzb::BaselineResult r = mzb::ProcessStatic(rover, base, nav, o), m = mzb::ProcessStatic(missing, base, nav, o);
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_TRUE(m.Ok) << m.Error;
    EXPECT_EQ(r.Slips, m.Slips);
    EXPECT_EQ(r.Residuals.size(), m.Residuals.size());
    EXPECT_EQ(r.Epochs.back().Quality, 1);
    EXPECT_EQ(r.Epochs.back().X, m.Epochs.back().X);
    EXPECT_EQ(r.Epochs.back().Y, m.Epochs.back().Y);
    EXPECT_EQ(r.Epochs.back().Z, m.Epochs.back().Z);
}

// An event of new header lines (flag 4) that lists the observation types
// anew, in another order, as RINEX 2.11 allows (table A2): the records
// after it are read by the new list. 3040's hour with "C1 L1 P2 L2" from
// its 61st epoch on against 0759: the recorded vector to the bit (the
// engine read them by the first list: refused for slips at every epoch;
// and a list of fewer types read past the records' values).
TEST(EngineTrackings, TypesListedAnewByAnEventApplyToTheRecordsAfter) {
    using mzb::test::Rinex;
    const std::string text = mzb::test::Slurp(Rinex("30400920.05o"));
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    bool header = true, reordered = false;
    int epochs = 0, sats = 0;
    while (std::getline(in, line)) {
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (sats > 0) {
            --sats;
            if (reordered) {
                line.resize(64, ' ');
                line = line.substr(16, 16) + line.substr(0, 16) + line.substr(48, 16) + line.substr(32, 16);
            }
        } else if (line.size() > 32 && line[28] == '0') {
            sats = std::stoi(line.substr(29, 3));
            if (++epochs == 61) {
                out << " 05  4  2  0 30  0.0000000  4  1\n"
                    << "     4    C1    L1    P2    L2                              # / TYPES OF OBSERV\n";
                reordered = true;
            }
        } else if (line.size() > 32 && line[28] != ' ') {
            sats = 0;  // an event's lines are header lines
        }
        out << line << "\n";
    }
    ASSERT_TRUE(reordered);
    mzb::ObsFile asListed, asCame, base;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(out.str(), asListed, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(text, asCame, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(mzb::test::Slurp(Rinex("07590920.05o")), base, e)) << e;
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(Rinex("07590920.05n")), nav, e)) << e;
    ASSERT_EQ(asListed.Epochs.size(), asCame.Epochs.size());
    const mzb::BaselineOptions o = mzb::test::HourOptions(15, 2);
    const mzb::BaselineResult a = mzb::ProcessStatic(asListed, base, nav, o), b = mzb::ProcessStatic(asCame, base, nav, o);
    ASSERT_TRUE(a.Ok) << a.Error;
    ASSERT_TRUE(b.Ok) << b.Error;
    EXPECT_EQ(a.Epochs.back().X, b.Epochs.back().X);
    EXPECT_EQ(a.Epochs.back().Y, b.Epochs.back().Y);
    EXPECT_EQ(a.Epochs.back().Z, b.Epochs.back().Z);
    EXPECT_EQ(a.Slips, b.Slips);
}
