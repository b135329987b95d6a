// The code-bias readers: Bias-SINEX as CODE writes it (windows, stamps,
// receiver rows, phase rows passed over), the DCB files Debian's rtklib
// ships, and malformed rows refused by line.
#include "gnss/files/CodeBias.h"

#include "gnss/files/TextLines.h"
#include "gnss/models/Constants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace gnss::files;

// Metres that light travels in one nanosecond, about 0.2998. The expected values below stay in the
// files' nanoseconds and are multiplied by this, because the lookups answer in metres: -1.4477 ns
// is about -0.434 m.
constexpr double kNs = gnss::kSpeedOfLight / 1e9;  // m

// Binary mode keeps the line ends as they are on disk. A file that does not open gives an empty
// string and no failure here, so the caller's own checks have to catch it.
std::string Read(const std::string& name) {
    std::ifstream in(std::string(MZ_TESTDATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kHead =
    "%=BIA 1.00 COD 2020:178:00000 COD 2020:177:00000 2020:178:00000 A 00000007\n"
    "+BIAS/SOLUTION\n"
    "*BIAS SVN_ PRN STATION__ OBS1 OBS2 BIAS_START____ BIAS_END______ UNIT __ESTIMATED_VALUE____ _STD_DEV___\n";
// The two G01 C1C windows meet at 2020:178:00000. The R01 rows have a blank end and count as
// stamps, while the E11 row's end of all zeros leaves its window open.
const std::string kRows =
    " OSB  G063 G01           C1C       2020:177:00000 2020:178:00000 ns                 -1.4477      0.0065\n"
    " OSB  G063 G01           C1C       2020:178:00000 2020:179:00000 ns                 -1.5000      0.0065\n"
    " OSB  G063 G01           L1C       2020:177:00000 2020:178:00000 cyc                 0.1250      0.0010\n"
    " OSB       G   ESBC00DNK C1C       2020:177:00000 2020:178:00000 ns                  2.0000      0.0500\n"
    " OSB  R730 R01           C1P       2020:177:00000                ns                  1.0000      0.0100\n"
    " OSB  R730 R01           C1P       2020:177:43200                ns                  3.0000      0.0100\n"
    " DSB  E201 E11           C1C  C5Q  2020:177:00000 0000:000:00000 ns                  0.5000      0.0100\n"
    " ISB  G063 G01           C1C  C2W  2020:177:00000 2020:178:00000 ns                  0.4000      0.0000\n"
    "-BIAS/SOLUTION\n%=ENDBIA\n";

TEST(CodeBias, BiasSinexWindowsStampsAndReceivers) {
    const std::string text = kHead + kRows;
    ASSERT_TRUE(LooksLikeBiasSinex(text));
    EXPECT_FALSE(LooksLikeDcb(text));
    CodeBiases b;
    std::string e;
    ASSERT_TRUE(ParseBiasSinex(text, b, e)) << e;
    EXPECT_EQ(b.Skipped, 2);  // the phase and the ionosphere-free row
    // Day 177 of the leap year 2020 is 25 June (152 days to the end of May, plus 25). Noon is also
    // the second R01 stamp, 43200 s into the day.
    const double day = GpsSecondsOf(2020, 6, 25, 0, 0, 0), noon = day + 43200;
    double v = 0;
    // Between stamps the value is interpolated: R01 has 1.0 ns at 0 s and 3.0 ns at 43200 s, so
    // 21600 s gives 1.0 + 0.5 * 2.0 = 2.0 ns. At 50000 s nothing is extrapolated.
    struct Case {
        const char *station, *prn, *code;
        double t;
        bool found;
        double ns;
    } cases[] = {
        {"", "G01", "C1C", noon, true, -1.4477},           // the first window
        {"", "G01", "C1C", day + 86400 + 60, true, -1.5},  // the next day's
        {"", "G01", "C1C", day - 1, false, 0},             // before any
        {"", "G01", "C1W", noon, false, 0},
        {"ESBC", "G05", "C1C", noon, true, 2.0},  // the receiver's row of every GPS satellite
        {"ESBC00DNK", "G05", "C1C", noon, true, 2.0},
        {"WTZR", "G05", "C1C", noon, false, 0},
        {"", "R01", "C1P", day + 21600, true, 2.0},  // half way between the stamps
        {"", "R01", "C1P", day + 50000, false, 0},   // after the last stamp
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " " + c.prn + " " + c.code);
        // One v serves all cases, so it is compared only after a successful lookup; otherwise it
        // could still hold the previous case's value.
        ASSERT_EQ(b.OsbAt(c.station, c.prn, c.code, c.t, v), c.found);
        if (c.found) EXPECT_NEAR(v, c.ns * kNs, 1e-9);
    }
    ASSERT_TRUE(b.DsbAt("", "E11", "C1C", "C5Q", noon, v));  // open end
    EXPECT_NEAR(v, 0.5 * kNs, 1e-9);
    // Swapping the codes finds the same row with its sign turned, so one stored difference answers
    // both orders.
    ASSERT_TRUE(b.DsbAt("", "E11", "C5Q", "C1C", noon, v));  // the other way round
    EXPECT_NEAR(v, -0.5 * kNs, 1e-9);
}

TEST(CodeBias, MalformedBiasSinexRowsNameTheirLine) {
    const std::string good =
        " OSB  G063 G01           C1C       2020:177:00000 2020:178:00000 ns                 -1.4477      0.0065\n";
    // Each row departs from the good one in a single respect, and its word must appear in the
    // error, so a refusal for another reason does not pass.
    struct Case {
        std::string row, error;
    } cases[] = {
        {" XYZ  G063 G01           C1C       2020:177:00000 2020:178:00000 ns                 -1.4477      0.0065\n",
         "bias type"},
        {" OSB  G063 G01           C1C       2020:177:00000 2020:178:00000 mm                 -1.4477      0.0065\n", "unit"},
        {" OSB  G063               C1C       2020:177:00000 2020:178:00000 ns                 -1.4477      0.0065\n",
         "satellite"},
        {" OSB  G063 G01           X1C       2020:177:00000 2020:178:00000 ns                 -1.4477      0.0065\n", "code"},
        {" OSB  G063 G01           C1C       2020:400:00000 2020:178:00000 ns                 -1.4477      0.0065\n", "time"},
        {" OSB  G063 G01           C1C       2020:178:00000 2020:177:00000 ns                 -1.4477      0.0065\n", "time"},
        {" OSB  G063 G01           C1C       2020:177:00000 2020:178:00000 ns                   nan\n", "value"},
        {" OSB  G063 G01           C1C       2020:177:00000 2020:178:00000 ns\n", "value"},
        {"+BIAS/DESCRIPTION\n", "block"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so the good row of one case cannot meet that of the next.
        CodeBiases b;
        std::string e;
        EXPECT_FALSE(ParseBiasSinex(kHead + good + c.row + "-BIAS/SOLUTION\n", b, e)) << c.row;
        EXPECT_NE(e.find("line 5"), std::string::npos) << e;
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
    }
    CodeBiases b;
    std::string e;
    // With no block at all there is no row to blame, so the error names the missing block.
    EXPECT_FALSE(ParseBiasSinex("%=BIA 1.00 COD\n", b, e));
    EXPECT_NE(e.find("BIAS/SOLUTION"), std::string::npos) << e;
}

// The monthly files of Debian's rtklib (/usr/share/rtklib, copied to
// testdata/bias): values read with `grep ^G01 P1C12011.DCB`.
TEST(CodeBias, DcbFilesOfRtklib) {
    // Both files are read into this one object, so the second parse must add to the first.
    CodeBiases b;
    std::string e;
    for (const char* name : {"bias/P1C12011.DCB", "bias/P1P22011.DCB"}) {
        const std::string text = Read(name);
        ASSERT_TRUE(LooksLikeDcb(text)) << name;
        EXPECT_FALSE(LooksLikeBiasSinex(text));
        ASSERT_TRUE(ParseDcb(text, b, e)) << e;
    }
    // One source per file, in the order parsed, so index 0 is the P1-C1 file.
    ASSERT_EQ(b.Sources.size(), 2u);
    EXPECT_NE(b.Sources[0].find("P1-C1"), std::string::npos);
    EXPECT_NE(b.Sources[0].find("YEAR 2020, MONTH 11"), std::string::npos) << b.Sources[0];
    double v = 0;
    // The files' P1 and C1 are asked for as C1W and C1C for GPS. Time 0 still finds the row, so
    // the month in the title does not limit it.
    ASSERT_TRUE(b.DsbAt("", "G01", "C1W", "C1C", 0, v));  // G01 1.496 ns
    EXPECT_NEAR(v, 1.496 * kNs, 1e-9);
    ASSERT_TRUE(b.DsbAt("", "G01", "C1W", "C2W", 0, v));  // G01 -6.858 ns
    EXPECT_NEAR(v, -6.858 * kNs, 1e-9);
    ASSERT_TRUE(b.DsbAt("", "R24", "C1P", "C2P", 0, v));  // R24 0.794 ns
    EXPECT_NEAR(v, 0.794 * kNs, 1e-9);
    // Differences are not chained: the two rows above would give -6.858 - 1.496 = -8.354 ns, but
    // the lookup reports nothing for a pair no file lists.
    EXPECT_FALSE(b.DsbAt("", "G01", "C1C", "C2W", 0, v));
    // A number that reads only in part must fail, not pass as 1.4.
    EXPECT_FALSE(
        ParseDcb("CODE'S MONTHLY\n\nDIFFERENTIAL (P1-C1) CODE BIASES FOR SATELLITES AND RECEIVERS:\n\n"
                 "PRN / STATION NAME        VALUE (NS)  RMS (NS)\n***   ****************    *****.***\n"
                 "G01                           1.4x6       0.005\n",
                 b, e));
    // Blank lines count too: title, blank, heading, blank, two column lines, then the G01 row as
    // the seventh.
    EXPECT_NE(e.find("line 7"), std::string::npos) << e;
}

}  // namespace
