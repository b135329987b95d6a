// Whole header lines as the writers give them, column for column, against
// the lines other software wrote in the test data's files.
#include "gnss/files/RinexWrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gnss::files;

namespace {

std::string Line(const std::string& content, const std::string& label) {
    std::string l = content;
    l.resize(60, ' ');
    l += label;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

}  // namespace

TEST(RinexHeaderWrite, StationLines) {
    const struct {
        std::string got, want;
    } cases[] = {
        // testdata/rinex/07590920.05o (teqc)
        {ObserverLine("GSI, JAPAN", "GEOGRAPHICAL SURVEY INSTITUTE, JAPAN"),
         "GSI, JAPAN          GEOGRAPHICAL SURVEY INSTITUTE, JAPAN    OBSERVER / AGENCY"},
        {ReceiverLine("00000", "TRIMBLE 5700", "1.24"),
         "00000               TRIMBLE 5700        1.24                REC # / TYPE / VERS"},
        // P43300USA_R_20190012056_17M_15S_MO.crx (sbf2rin)
        {ReceiverLine("3013170", "SEPT POLARX5", "5.1.1"),
         "3013170             SEPT POLARX5        5.1.1               REC # / TYPE / VERS"},
        {ProgramLine("CONVBIN 2.4.3", "", 2026, 12, 31, 9, 17, 56),
         "CONVBIN 2.4.3                           20261231 091756 UTC PGM / RUN BY / DATE"},
        {AntennaTypeLine("", "TRM29659.00     SCIS"), Line(std::string(20, ' ') + "TRM29659.00     SCIS", "ANT # / TYPE")},
        {MarkerNameLine("0759"), Line("0759", "MARKER NAME")},
        {MarkerNumberLine("21759M001"), Line("21759M001", "MARKER NUMBER")},
        {CommentLine(std::string(70, 'c')), std::string(60, 'c') + "COMMENT"},
        {LeapSecondsLine(18), "    18                                                      LEAP SECONDS"},
        {EndOfHeaderLine(), std::string(60, ' ') + "END OF HEADER"},
        {WavelengthFactorLine(1, 1), "     1     1                                                WAVELENGTH FACT L1/2"},
        {PositionLine(-3976219.5082, 3382372.5671, 3652512.9849),
         " -3976219.5082  3382372.5671  3652512.9849                  APPROX POSITION XYZ"},
        {AntennaDeltaLine(1.2, 0, -0.0), "        1.2000        0.0000       -0.0000                  ANTENNA: DELTA H/E/N"},
        {ObsTimeLine(false, 2005, 4, 2, 0, 0, 0.0, "GPS"),
         "  2005     4     2     0     0    0.0000000     GPS         TIME OF FIRST OBS"},
        {ObsTimeLine(true, 2043, 5, 23, 3, 34, 50.0, ""),
         "  2043     5    23     3    34   50.0000000                 TIME OF LAST OBS"},
        {IntervalLine(30, false), "    30.000                                                  INTERVAL"},
        {SatelliteCountLine(12), "    12                                                      # OF SATELLITES"},
        // a text field keeps its columns: a character that would straddle
        // the field's end is left out, not cut in half
        {ReceiverLine(std::string(19, 'x') + "ä", "TYPE", "1.0"),
         Line(std::string(19, 'x') + " TYPE                1.0", "REC # / TYPE / VERS")},
        {MarkerNameLine(std::string(59, 'x') + "é"), Line(std::string(59, 'x'), "MARKER NAME")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(TextField("ab", 4), "ab  ");
    EXPECT_EQ(TextField("aé", 2), "a ");
}

TEST(RinexHeaderWrite, TypeLists) {
    // 2.x: 07590920.05o and demo.10o; nine a line, the tenth on a
    // continuation line after six blanks
    EXPECT_EQ(ObsTypeLines2({"L1", "C1", "L2", "P2"}),
              std::vector<std::string>{"     4    L1    C1    L2    P2                              # / TYPES OF OBSERV"});
    EXPECT_EQ(
        ObsTypeLines2({"C1", "P1", "L1", "D1", "S1", "P2", "L2", "D2", "S2", "C5"}),
        (std::vector<std::string>{Line("    10    C1    P1    L1    D1    S1    P2    L2    D2    S2", "# / TYPES OF OBSERV"),
                                  Line("          C5", "# / TYPES OF OBSERV")}));
    // 3.x: P43300USA_R_20190012056_17M_15S_MO.crx, 13 a line
    EXPECT_EQ(
        ObsTypeLines3("G", {"C1C", "L1C", "S1C", "C1W", "S1W", "C2W", "L2W", "S2W", "C2L", "L2L", "S2L", "C5Q", "L5Q", "S5Q"}),
        (std::vector<std::string>{"G   14 C1C L1C S1C C1W S1W C2W L2W S2W C2L L2L S2L C5Q L5Q  SYS / # / OBS TYPES",
                                  "       S5Q                                                  SYS / # / OBS TYPES"}));
    EXPECT_EQ(ObsTypeLines3("S", {"C1C", "L1C", "S1C", "C5I", "L5I", "S5I"}),
              std::vector<std::string>{"S    6 C1C L1C S1C C5I L5I S5I                              SYS / # / OBS TYPES"});
    // the counts: 3X,A3,9I6 and continuation lines after six blanks
    EXPECT_EQ(PrnCountLines("G 3", {2880, 2880, 0, 123456, 1, 2, 3, 4, 5, 6}),
              (std::vector<std::string>{Line("   G 3  2880  2880     0 99999     1     2     3     4     5", "PRN / # OF OBS"),
                                        Line("           6", "PRN / # OF OBS")}));
}

TEST(RinexHeaderWrite, PhaseShiftLines) {
    const std::string label = "SYS / PHASE SHIFT";
    // P43300USA's header: the code alone where no shift is given
    EXPECT_EQ(PhaseShiftLines("G", "L1C", std::nullopt, {}), std::vector<std::string>{Line("G L1C", label)});
    // A1,1X,A3,1X,F8.5,2X,I2.2,10(1X,A3), continuation after 18 blanks
    std::vector<std::string> sats;
    for (int prn = 1; prn <= 11; ++prn) sats.push_back(SatelliteId("G", prn));
    EXPECT_EQ(PhaseShiftLines("G", "L2X", -0.25, sats),
              (std::vector<std::string>{Line("G L2X -0.25000  11 G01 G02 G03 G04 G05 G06 G07 G08 G09 G10", label),
                                        Line("                   G11", label)}));
    // a shift that rounds to zero has no sign
    EXPECT_EQ(PhaseShiftLines("R", "L1C", -0.0, {"R01"}), std::vector<std::string>{Line("R L1C  0.00000  01 R01", label)});
}

// The record texts column for column: I3,1X,8(A1,I2.2,1X,I2,1X) with
// continuation lines of 4X,8(...), and 4(1X,A3,1X,F8.3).
TEST(RinexHeaderWrite, GlonassSlotAndBiasLinesAsPublishedFilesHaveThem) {
    const std::string slot = "GLONASS SLOT / FRQ #";
    struct SlotCase {
        std::vector<std::pair<int, int>> channels;
        std::vector<std::string> lines;
    };
    const SlotCase slotCases[] = {
        // convbin 2.4.3 -r rtcm3 -v 3.03 on testdata/rtcm3/testglo.rtcm3
        {{{8, 6}, {13, -2}, {14, -7}, {15, 0}, {17, 4}, {23, 3}}, {Line("  6 R08  6 R13 -2 R14 -7 R15  0 R17  4 R23  3", slot)}},
        // eight satellites fill one line: the header of
        // testdata/rinex/P43300USA_R_20190012056_17M_15S_MO.crx
        {{{1, 1}, {2, -4}, {8, 6}, {10, -7}, {11, 0}, {12, -1}, {17, 4}, {18, -3}},
         {Line("  8 R01  1 R02 -4 R08  6 R10 -7 R11  0 R12 -1 R17  4 R18 -3", slot)}},
        // 25 satellites in four lines: the header of the IGS station file
        // testdata/rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz
        {{{1, 1},   {2, -4}, {3, 5},   {4, 6},   {5, 1},   {6, -4}, {7, 5},   {8, 6},  {9, -2},
          {10, -7}, {11, 0}, {12, -1}, {13, -2}, {14, -7}, {15, 0}, {16, -1}, {17, 4}, {18, -3},
          {19, 3},  {20, 2}, {21, 4},  {22, -3}, {23, 3},  {24, 2}, {26, -5}},
         {Line(" 25 R01  1 R02 -4 R03  5 R04  6 R05  1 R06 -4 R07  5 R08  6", slot),
          Line("    R09 -2 R10 -7 R11  0 R12 -1 R13 -2 R14 -7 R15  0 R16 -1", slot),
          Line("    R17  4 R18 -3 R19  3 R20  2 R21  4 R22 -3 R23  3 R24  2", slot), Line("    R26 -5", slot)}},
    };
    for (const auto& c : slotCases) EXPECT_EQ(GlonassSlotLines(c.channels), c.lines);

    const std::string bias = "GLONASS COD/PHS/BIS";
    using Biases = std::vector<std::pair<std::string, std::optional<double>>>;
    const std::pair<Biases, std::string> biasCases[] = {
        // convbin 2.4.3 on testglo.rtcm3 (its biases are zero when the stream sends none)
        {{{"C1C", 0.0}, {"C1P", 0.0}, {"C2C", 0.0}, {"C2P", 0.0}},
         Line(" C1C    0.000 C1P    0.000 C2C    0.000 C2P    0.000", bias)},
        // the CEBR header above: the three codes the file holds
        {{{"C1C", 0.0}, {"C2C", 0.0}, {"C2P", 0.0}}, Line(" C1C    0.000 C2C    0.000 C2P    0.000", bias)},
        // F8.3 of a known bias, and the blank field the format gives an unknown one
        {{{"C1C", -71.94}, {"C1P", std::nullopt}, {"C2C", 12.5}, {"C2P", std::nullopt}},
         Line(" C1C  -71.940 C1P          C2C   12.500 C2P", bias)},
    };
    for (const auto& [biases, line] : biasCases) EXPECT_EQ(GlonassBiasLine(biases), line);
}

TEST(RinexHeaderWrite, EventCommentsAndNavigationHeader) {
    EXPECT_EQ(FreeEventComment(3, "ANH", "1.500S"), Line("Free-form Event # 3 ANH=1.500S", "COMMENT"));
    EXPECT_EQ(ExternalEventComments("XA", {2005, 4, 2, 0, 0, 12.25}, {2005, 4, 2, 0, 0, 12.2500001}),
              (std::vector<std::string>{Line("       *** EXTERNAL EVENT XA in GPS time     ***", "COMMENT"),
                                        Line(" 05  4  2  0  0 12.250000000;U 05  4  2  0  0 12.250000100", "COMMENT")}));
    EXPECT_EQ(AntennaSlantComment(1.5), Line("Antenna is slant; Height = 1.500000", "COMMENT"));
    EXPECT_EQ(AntennaToMarkerComment(-0.0000001), Line("Antenna height to marker; Height = 0.000000", "COMMENT"));
    EXPECT_EQ(AntennaNotFoundComment("XYZ"), Line("Antenna XYZ is not found in database", "COMMENT"));
    EXPECT_EQ(KinematicComment(), Line("            *** FROM NOW ON KINEMATIC DATA! ***", "COMMENT"));
    // testdata/rinex/07590920.05n (teqc); BRDC00IGS_R_20201360000_01D_MN.rnx
    // writes E where we write D
    const double alpha[4] = {1.1180e-08, 1.4900e-08, -5.9600e-08, -5.9600e-08};
    const double beta[4] = {8.8060e+04, 1.6380e+04, -1.9660e+05, -1.3110e+05};
    EXPECT_EQ(GpsIonoLines(true, alpha, beta),
              (std::vector<std::string>{"    1.1180D-08  1.4900D-08 -5.9600D-08 -5.9600D-08          ION ALPHA",
                                        "    8.8060D+04  1.6380D+04 -1.9660D+05 -1.3110D+05          ION BETA"}));
    EXPECT_EQ(GpsIonoLines(false, alpha, beta)[1],
              "GPSB   8.8060D+04  1.6380D+04 -1.9660D+05 -1.3110D+05       IONOSPHERIC CORR");
    // 3I6,3X,D19.12 (RINEX 2.11 table A4)
    EXPECT_EQ(GlonassTimeCorrectionLine(2012, 3, 5, -1.862645149231e-09),
              "  2012     3     5   -1.862645149231D-09                    CORR TO SYSTEM TIME");
}
