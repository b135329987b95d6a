/*
 * Tests the converter from the bottom up: number, angle and date conversion, then parsing of whole
 * jobs, then the rows written, and last the built program run through the shell. One hand-made job
 * text serves the parsing, row and program tests, so a change to it shifts expected values in all
 * three. The program test needs a POSIX shell with awk, sort, uniq and iconv, and its steps share
 * one output folder, so they depend on the order in which they stand.
 */
#include "rw5convert/Rw5.h"
#include "rw5convert/StringConvFunc.h"

#include <gtest/gtest.h>

#include "mztest/IsolatedFolder.h"

#include <cmath>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace vqt;

namespace {

// Reads in binary so that line ends are compared as written. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode keeps the mix of "\r\n" and "\n" in the job text as it is.
void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Empty fields are kept, and a separator at the very end adds one more empty field, so the column
// and line counts below are exact. sep must not be empty, or start would never advance.
std::vector<std::string> SplitBy(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(sep, start);
        out.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) return out;
        start = pos + sep.size();
    }
}

// A fresh folder of the test's own, removed with it.
struct TempDir : mztest::IsolatedFolder {
    TempDir() : IsolatedFolder("rw5test.") {}
};

// Runs cmd through the shell and collects its standard output; standard error is not captured. For
// a pipeline, exitCode is that of the last command, not of the converter in front of it.
std::string RunCommand(const std::string& cmd, int& exitCode) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Called after the output has been read to its end, so the command can finish writing before
    // its status is collected.
    const int status = pclose(p);
    // A command that did not exit normally, for instance one ended by a signal, gives -1, which
    // matches no expected code.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// A hand-made job: two bases, three rovers; rover P1 has a G1 vector to the
// first base, the job is in US survey feet with a 10 ft rod.
const char* kSurvey =
    "JB,NMSurvey North,DT03-05-2010,TM14:00:00\r\n"
    "MO,AD0,UN2,SF1.00000000,EC0,EO0.0,AU0\r\n"
    "--Antenna Type: [TRM R8 Internal],RA0.0000m,SHMP0.0000m\r\n"
    "--Entered Rover HR: 2.0000 m, Vertical\r\n"
    "LS,HR10\r\n"
    "BP,PNBASE1,LA38.470200333,LN-122.232300555,EL100.25,AG1.5,PA0.0934,ATAPC,SRBASE\r\n"
    "BP,PNBASE2,LA38.4,LN-122.5,EL200,AG2,PA0.1,ATARP\r\n"
    "G0,2000/01/01 00:00:00\r\n"
    "--HRMS Avg: 9.9 SD: 0.001\r\n"
    "GPS,PNP1,LA38.470200333,LN-122.232300555,EL105.5,--Fence corner\r\n"
    "XX,unknown record\r\n"
    "G0,2010/03/05 14:07:09,(Avg) V1.0\r\n"
    "G1,BPBASE1,DX100.5,DY-20.25,DZ3.125\r\n"
    "G2,VX0.0000012,VY0.00025,VZ0.0009\r\n"
    "G3,XY-0.0000001,XZ0.00001,YZ0.5,QQ7\r\n"
    "--HRMS Avg: 0.012 SD: 0.001\r\n"
    "--VRMS Avg: 0.020 SD: 0.002\r\n"
    "--HDOP Avg: 1.2 Min: 1.1 Max: 1.3\r\n"
    "--VDOP Avg: 1.8 Min: 1.7 Max: 1.9\r\n"
    "--PDOP Avg: 2.2 Min: 2.0 Max: 2.4\r\n"
    "--Number of Satellites Avg: 8.5 Min: 8 Max: 9\r\n"
    "--Fixed Readings: 10 of 10\r\n"
    "GPS,PNP2,LA38.47,LN-122.23,ELabc,--Unreadable height\n"
    "G1,BPNOSUCH,DX1,DY2,DZ3\n"
    "--Entered Rover HR: 1.500 m, Slant\n"
    "--Fixed Readings: 0 of 10\n"
    "GPS,PNP3,LA38.4702,LN-122.2323,EL50,--Slant rover";

// Lower case on purpose of the comparison: rows must carry this text unchanged, while the
// identifiers generated for points are checked for upper case.
const char* kCs = "0e5b6e8a-1c2d-4e3f-9a0b-123456789abc";

}  // namespace

// Covers both routes of the angle parser: text that reads as one plain number, and text that has
// to be split into groups of digits.
TEST(Rw5Numbers, TryGMSToG) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Expected values: the degrees-minutes-seconds sums evaluated with python3.
    const Case cases[] = {
        {"45 30 15.5 S", true, -45.5043055555556},  // 45 + (30 + 15.5/60)/60, south
        {"12,5", true, 12.5},                       // plain number with a comma
        {"1 2 3 4 5", false, 0},                    // five groups
        {"", false, 0},
        {"500 0 0", true, 140},                      // 500° reduced by one turn
        {"700 0 0", true, -20},                      // 700/360 rounds to 2
        {"500", true, 500},                          // a plain number is not reduced
        {"-10 30", true, -10.5},                     // degrees, minutes
        {"10.5d", true, 10.5},                       // degrees with decimals (one-character separator)
        {"10 30.5", true, 10 + 30.5 / 60},           // degrees, minutes with decimals
        {"10 30 30", true, 10.508333333333333},      // degrees, minutes, seconds
        {"1.2.3", true, 1 + 2.0 / 60 + 3.0 / 3600},  // equal separators: degrees, minutes, seconds
        {"122W 30", true, -122.5},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that the failing cases prove that 0 was written, not just that value was
        // left alone.
        double v = -1;
        EXPECT_EQ(TryGMSToG(c.text, v), c.ok) << c.text;
        // The tolerance leaves room for expected values typed with 13 decimals and for rounding in
        // the sums.
        EXPECT_NEAR(v, c.value, 5e-11) << c.text;
    }
    // A digit group beyond the double range reads as 0 (found by the fuzzer: no overflow).
    double huge = -1;
    // The spaces rule out a plain number, so three groups are read. The first overflows and counts
    // as 0 degrees, and the other two add nothing.
    EXPECT_TRUE(TryGMSToG(std::string(400, '9') + " 0 0", huge));
    EXPECT_EQ(huge, 0);
    // A direct cast of 1e300 to an integer would be undefined behaviour, so the result has to be
    // clamped.
    EXPECT_EQ(RoundHalfEven(1e300), std::numeric_limits<long long>::max());
}

// Parsing and formatting are checked together because the angle cases compare formatted text.
TEST(Rw5Numbers, FloatsAnglesAndFormat) {
    struct Num {
        const char* text;
        bool ok;
        double value;
    };
    // "1,234.5" fails because one separator at most is allowed, and "inf" fails although
    // from_chars itself would accept the word.
    const Num nums[] = {{"12.5", true, 12.5}, {"1,234.5", false, 0}, {"-0,25", true, -0.25}, {"1e3", true, 1000},
                        {" 7 ", true, 7},     {"inf", false, 0},     {"abc", false, 0}};
    for (const auto& n : nums) {
        double v = 0;
        EXPECT_EQ(TryStrToFloatNoSep(n.text, v), n.ok) << n.text;
        // A failed parse leaves v as it was, so there is no value to compare.
        if (n.ok) {
            EXPECT_DOUBLE_EQ(v, n.value) << n.text;
        }
    }
    double v = 0;
    // The plus, the spaces and the unit are dropped before parsing, which leaves "2.0000".
    EXPECT_TRUE(TryStrToFloatClearChar(" +2.0000 m", v));
    EXPECT_DOUBLE_EQ(v, 2);

    // Angles: python3 format(38+(47+2.00333/60)/60, '.15g') and so on.
    struct Angle {
        const char* text;
        const char* general;
    };
    // The digits after the point are packed minutes and seconds: 38.470200333 means 38 degrees, 47
    // minutes, 02.00333 seconds. The sign applies to the whole angle, so minutes and seconds make
    // a negative one larger in size.
    const Angle angles[] = {{"38.470200333", "38.7838898138889"},
                            {"-122.232300555", "-122.389723763889"},
                            {"38.4", "38.6666666666667"},  // minutes padded: 38°40'
                            {"38", "38"},                  // whole degrees
                            {"", "NAN"},
                            {"x", "NAN"}};
    // Comparing text instead of doubles also lets the unreadable angles be checked, since NaN does
    // not equal itself.
    for (const auto& a : angles) EXPECT_EQ(FloatToStrGeneral(Rw5AngleToDegrees(a.text)), a.general) << a.text;

    // General format: python3 format(x, '.15g') for the fixed forms; the
    // exponent form has no "+" and no leading zeros.
    struct Fmt {
        double value;
        const char* text;
    };
    // The pairs 1e-6 and 0.00001, and 123456789012345 and 1e15, sit on either side of the switch
    // between exponent and fixed form. 0.1 + 0.2 shows the cut to 15 digits: the stray last digit
    // disappears and the zeros are trimmed.
    const Fmt fmts[] = {{0, "0"},
                        {1e-6, "1E-6"},
                        {1.5e-7, "1.5E-7"},
                        {0.00001, "0.00001"},
                        {-0.25, "-0.25"},
                        {3.048006096, "3.048006096"},
                        {123456789012345, "123456789012345"},
                        {1e15, "1E15"},
                        {0.1 + 0.2, "0.3"},
                        {100, "100"},
                        {NAN, "NAN"},
                        {INFINITY, "INF"},
                        {-INFINITY, "-INF"}};
    for (const auto& f : fmts) EXPECT_EQ(FloatToStrGeneral(f.value), f.text) << f.value;
}

// Dates must be year first, though months and days may have one digit. A time of midnight is left
// out of the written text, so it looks the same as a date without a time.
TEST(Rw5Numbers, DateTimes) {
    struct Case {
        const char* text;
        bool ok;
        const char* written;
    };
    const Case cases[] = {{"2010/03/05 14:07:09", true, "2010-03-05 14:07:09"},
                          {"2010/3/5", true, "2010-03-05"},
                          {"2010/03/05 00:00:00", true, "2010-03-05"},
                          {"1899/12/30", true, "1899-12-30"},
                          {"2010/02/30", false, "1899-12-30"},
                          {"05-03-2010", false, "1899-12-30"},
                          {"2010/03/05 25:00:00", false, "1899-12-30"},
                          {"(Avg)", false, "1899-12-30"}};
    for (const auto& c : cases) {
        // A new object for every case, so a failed parse cannot show the date of the case before
        // it. After a failure it must still format as 1899-12-30.
        Rw5DateTime d;
        EXPECT_EQ(TryParseRw5DateTime(c.text, d), c.ok) << c.text;
        EXPECT_EQ(FormatMapDataTime(d), c.written) << c.text;
    }
}

// Checks which record each setting ends up in. Lines after a GPS record fill in that rover until
// the next GPS record, while antenna and rod settings apply to the rovers that follow them.
TEST(Rw5File, ReadsRecordsAndSettings) {
    const Trw5File f = Trw5File::FromText(kSurvey);
    EXPECT_EQ(f.NM, "Survey North");
    // The counts are asserted, not just expected, because the lines below index into both lists.
    ASSERT_EQ(f.BasePoints.size(), 2u);
    ASSERT_EQ(f.RoverPoints.size(), 3u);
    const auto& p1 = *f.RoverPoints[0];
    const auto& p2 = *f.RoverPoints[1];
    const auto& p3 = *f.RoverPoints[2];
    EXPECT_DOUBLE_EQ(f.HR, 3.048006096);  // 10 US survey feet
    // The rover points at the very object held in BasePoints, not at a copy, hence the comparison
    // of addresses.
    EXPECT_EQ(p1.base, f.BasePoints[0].get());
    // All 10 readings are fixed, which gives type 4; P2 with 0 of 10 gets type 3.
    EXPECT_EQ(p1.SolutionType, 4);
    EXPECT_EQ(p1.EpochCount, 10);
    EXPECT_EQ(p1.NumSats, 8);          // 8.5 rounds half to even
    EXPECT_DOUBLE_EQ(p1.HRMS, 0.012);  // the average before the first rover changed nothing
    EXPECT_EQ(p1.ant.Model, "TRM R8 Internal");
    // The entered height is scaled by the job's foot factor just like HR: 2 * 0.3048006096 =
    // 0.6096012192.
    EXPECT_DOUBLE_EQ(p1.ant.Heigt, 2 * 0.3048006096);
    EXPECT_FALSE(p1.ant.Slant);
    EXPECT_EQ(p2.base, nullptr);  // G1 names no base of the file
    // The name from the G1 record is kept even though no base matches it.
    EXPECT_EQ(p2.BP, "NOSUCH");
    // An unreadable height becomes NaN and the rover stays in the job, whereas an unreadable
    // latitude or longitude stops the reading altogether.
    EXPECT_TRUE(std::isnan(p2.EL));
    // This count stands after the slant height line in the job, yet it still belongs to P2 because
    // P3's GPS record has not come yet.
    EXPECT_EQ(p2.SolutionType, 3);  // 0 of 10 fixed
    EXPECT_EQ(p2.EpochCount, 10);
    EXPECT_TRUE(p3.ant.Slant);  // the settings in force at its GPS record
    EXPECT_DOUBLE_EQ(p3.ant.Heigt, 1.5 * 0.3048006096);
    // The slant setting is read after P2's GPS record and must not reach back to it.
    EXPECT_FALSE(p2.ant.Slant);

    // An LS record without HR makes later rover heights NaN; UTF-16 input reads the same.
    const Trw5File noRod = Trw5File::FromText("LS,XX1\nGPS,PNA,LA1.0,LN2.0,EL10\n");
    EXPECT_TRUE(std::isnan(noRod.RoverPoints.at(0)->EL));
    // These two bytes are the little-endian byte order mark of UTF-16.
    std::string utf16 = "\xFF\xFE";
    // The braces build a string of two characters, so the zero byte is kept. For ASCII text this
    // is exactly its UTF-16LE form.
    for (char c : std::string("JB,NMJob\r\n")) utf16 += std::string{c, '\0'};
    EXPECT_EQ(Trw5File::FromText(utf16).NM, "Job");
    // Without the mark, little- and big-endian, as iconv -t UTF-16LE / UTF-16BE write them.
    std::string le, be;
    // Little-endian puts the zero byte after the character, big-endian before it.
    for (char c : std::string("JB,NMJob\r\nGPS,PNA,LA1.0,LN2.0\r\n")) le += std::string{c, '\0'}, be += std::string{'\0', c};
    for (const std::string& t : {le, be}) {
        const Trw5File f = Trw5File::FromText(t);
        EXPECT_EQ(f.NM, "Job");
        ASSERT_EQ(f.RoverPoints.size(), 1u);
        EXPECT_EQ(f.RoverPoints[0]->PN, "A");
        EXPECT_EQ(f.RoverPoints[0]->LN, 2.0);
    }
    // Two bases of the same name: G1 takes the first.
    const Trw5File dup = Trw5File::FromText("BP,PNB,EL1\nBP,PNB,EL2\nGPS,PNR\nG1,BPB\n");
    EXPECT_EQ(dup.RoverPoints[0]->base, dup.BasePoints[0].get());
}

// Input that would change silently in the rows is refused with its line.
TEST(Rw5File, RefusedInput) {
    // The last case gives its length of 33 bytes explicitly, because a plain literal would end at
    // the NUL. Line numbers in the messages count from 1, with either kind of line end.
    const std::pair<std::string, const char*> cases[] = {
        {"GPS,PNA,LA1e999,LN2.0\n", "Line 1: LA1e999 is not a latitude"},
        {"JB,NMJob\nBP,PNB,LA91.0,LN2.0\n", "Line 2: LA91.0 is not a latitude"},
        {"GPS,PNA,LA1.0,LN400\n", "Line 1: LN400 is not a longitude"},
        {"GPS,PNA,LA1.0,LNeast\n", "Line 1: LNeast is not a longitude"},
        {std::string("JB,NMJob\r\nGPS,PNA\0B,LA1.0,LN2.0\r\n", 33), "Line 2: a NUL byte"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Trw5File::FromText(text);
            // Reached just when nothing was thrown, which means the bad input was accepted.
            ADD_FAILURE() << text;
        } catch (const Rw5FileError& e) {
            // rfind with position 0 matches at the start of the text alone, so the message may
            // continue after the expected words.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
            // The program prints this kind in front of the message, so it is part of what the user
            // sees.
            EXPECT_STREQ(e.Kind(), "EReadError");
        }
    }
}

// Compares the table as text, because the number format of each column matters as much as its
// value.
TEST(Rw5File, MapDataRows) {
    const std::string text = Trw5File::FromText(kSurvey).MapDataText(kCs);
    // The last row has no line end after it; with one, SplitBy would return an eighth, empty line.
    ASSERT_NE(text.back(), '\n');
    const auto lines = SplitBy(text, "\r\n");
    // The header, two bases, three rovers and one extra row for the base of P1. P2 names an
    // unknown base and P3 names none, so neither adds a row.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], MapDataHeader());
    std::vector<std::vector<std::string>> rows;
    for (const auto& l : lines) {
        rows.push_back(SplitBy(l, "\t"));
        EXPECT_EQ(rows.back().size(), 35u) << l;
    }
    // The pattern of a random GUID in upper case: the third group starts with the version digit 4,
    // the fourth with 8, 9, A or B.
    const std::regex guid("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    // Order: bases, then each rover with its base right after it.
    const char* names[] = {"BASE1", "BASE2", "P1", "", "P2", "P3"};
    // "04" marks a base listed by itself, "02" a rover and "03" a base repeated after its rover.
    const char* coordsType[] = {"04", "04", "02", "03", "02", "02"};
    for (size_t i = 0; i < 6; ++i) {
        const auto& r = rows[i + 1];
        EXPECT_EQ(r[1], names[i]);
        EXPECT_EQ(r[5], coordsType[i]);
        EXPECT_EQ(r[11], kCs);
        // Index 3 is the repeated base, whose identifier is empty and so must not match.
        EXPECT_EQ(std::regex_match(r[0], guid), i != 3) << r[0];
    }
    // Expected numbers: python3 format(x, '.15g').
    const auto& b1 = rows[1];
    EXPECT_EQ(b1[8], "38.7838898138889");
    EXPECT_EQ(b1[9], "-122.389723763889");
    EXPECT_EQ(b1[10], "98.6566");  // 100.25 - (1.5 + 0.0934)
    EXPECT_EQ(b1[2], "Base Station");
    EXPECT_EQ(b1[6], "1990-01-01 00:00:00");
    const auto& p1 = rows[3];
    // The identifier differs from run to run, so it is taken from the row itself; the pattern
    // above has already checked it. Height is 105.5 - 3.048006096. The G2 and G3 values come in
    // the order VX, XY, XZ, VY, YZ, VZ with fixed "0.0" fields among them, and the unknown QQ7 and
    // the G1 vector appear in no column.
    const std::vector<std::string> p1Expected = {p1[0],
                                                 "P1",
                                                 "Fence corner",
                                                 "00",
                                                 "RTK Rover",
                                                 "02",
                                                 "2010-03-05 14:07:09",
                                                 "4",
                                                 "38.7838898138889",
                                                 "-122.389723763889",
                                                 "102.451993904",
                                                 kCs,
                                                 "1",
                                                 "1.2E-6",
                                                 "-1E-7",
                                                 "0.00001",
                                                 "0.0",
                                                 "0.00025",
                                                 "0.5",
                                                 "0.0",
                                                 "0.0009",
                                                 "0.0",
                                                 "0.0",
                                                 "TRM R8 Internal",
                                                 "0.6096012192",
                                                 "0",
                                                 "8",
                                                 "0",
                                                 "1.2",
                                                 "1.8",
                                                 "0.000000",
                                                 "10",
                                                 "0.012",
                                                 "0.02",
                                                 "2.2"};
    EXPECT_EQ(p1, p1Expected);
    // Position and height repeat the row of BASE1, while names, identifier and measured values
    // hold fixed defaults. Some are "0.000000" or "0.0000" where the general number format would
    // write "0".
    const std::vector<std::string> baseOfP1 = {"",
                                               "",
                                               "",
                                               "00",
                                               "",
                                               "03",
                                               "1990-01-01 00:00:00",
                                               "0",
                                               "38.7838898138889",
                                               "-122.389723763889",
                                               "98.6566",
                                               kCs,
                                               "1",
                                               "0.000000",
                                               "0.000000",
                                               "0.000000",
                                               "0.0",
                                               "0.000000",
                                               "0.000000",
                                               "0.0",
                                               "0.000000",
                                               "0.0",
                                               "0.0",
                                               "UNKNOWN",
                                               "0.0000",
                                               "1",
                                               "0",
                                               "0",
                                               "0.000000",
                                               "0.000000",
                                               "0.000000",
                                               "0",
                                               "0.000000",
                                               "0.000000",
                                               "0.000000"};
    EXPECT_EQ(rows[4], baseOfP1);
    EXPECT_EQ(rows[5][10], "NAN");
    // The G0 records in the job stand before P2, so it keeps the empty date.
    EXPECT_EQ(rows[5][6], "1899-12-30");
    // 50 - 3.048006096: the rod height of the LS record is subtracted, not the slant height
    // entered later for the antenna.
    EXPECT_EQ(rows[6][10], "46.951993904");
    EXPECT_EQ(rows[6][25], "1");
}

// Runs the real executable. Later steps rely on files left in "out" by earlier ones, so moving a
// step can make its checks meaningless.
TEST(Rw5Convert, Program) {
    TempDir tmp;
    const fs::path rw5 = tmp.Path() / "job.rw5";
    WriteAll(rw5, kSurvey);
    // A macro that has to be defined as a string with the path of the built program.
    const std::string exe = RW5CONVERT_EXE;
    int rc = -1;

    // The desktop's call: quoted file and folder with a trailing separator.
    fs::create_directory(tmp.Path() / "out");
    // Single quotes keep the shell from splitting paths at spaces.
    RunCommand("'" + exe + "' '" + rw5.string() + "' " + kCs + " '" + (tmp.Path() / "out").string() + "/'", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(tmp.Path() / "out/MapName.txt"), "Survey North");
    // awk counts the fields of every line independently of our splitter.
    const std::string nf =
        RunCommand("awk -F'\\t' '{print NF}' '" + (tmp.Path() / "out/MapData.txt").string() + "' | sort | uniq -c", rc);
    // uniq joins equal counts, so a single line of output means that all 7 lines have 35 fields.
    EXPECT_EQ(nf, "      7 35\n");
    // The temporary file must be gone once the conversion succeeds.
    EXPECT_FALSE(fs::exists(tmp.Path() / "out/MapData.txt.tmp"));

    // Folder without separator, and two arguments only: the current folder.
    RunCommand("'" + exe + "' '" + rw5.string() + "' CS '" + (tmp.Path() / "out").string() + "'", rc);
    EXPECT_EQ(rc, 0);
    // With no folder argument main passes an empty string, hence the cd into the test's folder
    // first.
    RunCommand("cd '" + tmp.Path().string() + "' && '" + exe + "' job.rw5 CS", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::exists(tmp.Path() / "MapData.txt"));

    // A missing RW5 file is an empty job: empty name, header only.
    RunCommand("'" + exe + "' '" + (tmp.Path() / "none.rw5").string() + "' CS '" + (tmp.Path() / "out").string() + "'", rc);
    EXPECT_EQ(rc, 0);
    // The runs before left "Survey North" here, so an empty name also shows that the old file was
    // replaced.
    EXPECT_EQ(ReadAll(tmp.Path() / "out/MapName.txt"), "");
    EXPECT_EQ(ReadAll(tmp.Path() / "out/MapData.txt"), MapDataHeader());

    // A latitude past any number: an error and no rows, not a NAN row.
    WriteAll(tmp.Path() / "bad.rw5", "JB,NMBad\r\nGPS,PNA,LA1e999,LN2.0\r\n");
    const std::string bad =
        RunCommand("'" + exe + "' '" + (tmp.Path() / "bad.rw5").string() + "' CS '" + (tmp.Path() / "out").string() + "'", rc);
    EXPECT_EQ(rc, 2);
    // The whole output is compared, so nothing else may be printed. The part before the colon is
    // the error's kind.
    EXPECT_EQ(bad, "EReadError: Line 2: LA1e999 is not a latitude\n");
    // The previous step left a MapData.txt in this folder, so its absence shows that a failed run
    // removes old rows.
    EXPECT_FALSE(fs::exists(tmp.Path() / "out/MapData.txt"));
    // UTF-16LE without its mark, as iconv writes it: the points are read.
    RunCommand("iconv -f UTF-8 -t UTF-16LE '" + rw5.string() + "' > '" + (tmp.Path() / "le.rw5").string() + "'", rc);
    // Without the converted file the next run would see a missing input, which counts as an empty
    // job and not as an error.
    ASSERT_EQ(rc, 0);
    RunCommand("'" + exe + "' '" + (tmp.Path() / "le.rw5").string() + "' " + kCs + " '" + (tmp.Path() / "out").string() + "'",
               rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(tmp.Path() / "out/MapName.txt"), "Survey North");
    EXPECT_EQ(RunCommand("awk -F'\\t' '{print NF}' '" + (tmp.Path() / "out/MapData.txt").string() + "' | sort | uniq -c", rc),
              "      7 35\n");

    // Usage line with one argument.
    const std::string usage = RunCommand("'" + exe + "' x", rc);
    // One argument is below the minimum of two, so main prints the usage and returns 0 without
    // converting.
    EXPECT_EQ(usage, "rw5convert.exe \"FileName.rw5\" \"CS_GUID\" \"FolderPath\"\n");
    EXPECT_EQ(rc, 0);

    // A folder that does not exist: one error line, non-zero exit, nothing written.
    const std::string err = RunCommand("'" + exe + "' '" + rw5.string() + "' CS '" + (tmp.Path() / "no/such").string() + "'", rc);
    EXPECT_NE(rc, 0);
    // Just the kind is checked, as the rest of the message may vary.
    EXPECT_EQ(err.rfind("EFCreateError: ", 0), 0u) << err;

    // An unreadable existing input: old outputs are gone, so no stale MapData.txt is imported.
    fs::create_directory(tmp.Path() / "dir.rw5");
    // Makes sure there is an old output to remove; otherwise the last two checks would pass
    // without proving anything.
    ASSERT_TRUE(fs::exists(tmp.Path() / "out/MapData.txt"));
    const std::string readErr =
        RunCommand("'" + exe + "' '" + (tmp.Path() / "dir.rw5").string() + "' CS '" + (tmp.Path() / "out").string() + "'", rc);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(readErr.rfind("EReadError: ", 0), 0u) << readErr;
    EXPECT_FALSE(fs::exists(tmp.Path() / "out/MapData.txt"));
    EXPECT_FALSE(fs::exists(tmp.Path() / "out/MapName.txt"));
}
