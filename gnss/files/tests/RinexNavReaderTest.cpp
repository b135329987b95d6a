// RINEX navigation read line by line: the headers of every version, the
// records of RINEX 3.05 and of the same records as RINEX 4.00 messages, and
// what a damaged record costs.
#include "gnss/files/RinexNav.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace gnss::files;

namespace {

using test::Replaced;
using test::Text;

// A reader over a text's lines.
struct Source {
    explicit Source(const std::string& text) : in(text) {}
    std::istringstream in;
    RinexNavReader reader{[this](std::string& l) { return static_cast<bool>(std::getline(in, l)); }};
};

struct Read {
    NavRecord head;
    std::array<double, 3> first{};
    std::vector<std::array<double, 4>> orbit;
    unsigned lastBlank = 0;
};

// Every record read whole; problems counted.
std::vector<Read> ReadAll(RinexNavReader& r, int* problems = nullptr) {
    std::vector<Read> out;
    for (;;) {
        Read rec;
        const auto step = r.Next(rec.head);
        if (step == RinexNavReader::Step::End) break;
        if (step == RinexNavReader::Step::Problem && problems) ++*problems;
        if (step != RinexNavReader::Step::Record) continue;
        bool ok = r.Epoch(rec.head) && r.FirstValues(rec.first);
        for (int l = 0; ok && l < r.OrbitLines(rec.head.System); ++l) {
            std::array<double, 4> v{};
            ok = r.OrbitLine(v, rec.lastBlank);
            rec.orbit.push_back(v);
        }
        if (!ok) {
            if (problems) ++*problems;
            continue;
        }
        r.EndRecord(rec.head);
        out.push_back(rec);
    }
    return out;
}

const TimeCorrection* Correction(const std::vector<TimeCorrection>& all, const std::string& kind) {
    for (const auto& c : all)
        if (c.Kind == kind) return &c;
    return nullptr;
}

}  // namespace

// The header lines as each file writes them (values as printed there:
// grep -E 'ION|CORR|DELTA|LEAP' FILE).
TEST(RinexNavReader, HeadersOfEveryVersion) {
    const struct {
        const char* file;
        double version;
        char kind;
        int leap;
        std::string iono;
        double alpha0;  // the chosen set's
        const char* correction;
        double a0, a1, reference;
        int week;
    } cases[] = {
        {"rinex/07590920.05n", 2.10, 'N', 13, "GPS broadcast (Klobuchar)", 1.1180e-08, "GPUT", -2.793967723850e-09,
         -5.329070518200e-15, 61440, 1061},
        // the two values of DELTA-UTC shifted two columns right of the format's
        {"rinex/demo.10n", 2.11, 'N', 15, "GPS broadcast (Klobuchar)", 0.1676e-07, "GPUT", 0.133179128170e-06, 0.107469588780e-12,
         552960, 1025},
        {"rinex/brdc0910.09g", 2.01, 'G', 15, "none in the file", 0, nullptr, 0, 0, 0, 0},
        {"rinex/galileo3.15n", 3.03, 'N', 16, "none: Galileo NeQuick coefficients only, which are not modelled", 0, "GAUT",
         0.3725290298e-08, 0.532907052e-14, 345600, 1849},
        {"rinex/esbc_nav305_excerpt.rnx", 3.05, 'N', 18, "GPS broadcast (Klobuchar)", 4.6566e-09, "GAGP", 2.3574102670e-09,
         3.996802889e-15, 345600, 2111},
        {"rinex/mixed4_excerpt.rnx", 4.00, 'N', 18, "none in the file", 0, nullptr, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Source s(Text(c.file));
        NavHeader h;
        std::string error;
        ASSERT_TRUE(s.reader.ReadHeader(h, {}, error)) << error;
        EXPECT_TRUE(h.Ended);
        EXPECT_DOUBLE_EQ(h.Version, c.version);
        EXPECT_EQ(h.Kind, c.kind);
        EXPECT_EQ(h.LeapSeconds, c.leap);
        EXPECT_EQ(h.Iono.Describe(), c.iono);
        if (c.alpha0 != 0) {
            ASSERT_NE(h.Iono.Chosen(), nullptr);
            EXPECT_DOUBLE_EQ(h.Iono.Chosen()->alpha[0], c.alpha0);
        }
        const TimeCorrection* t = c.correction ? Correction(h.TimeCorrections, c.correction) : nullptr;
        if (!c.correction) {
            EXPECT_TRUE(h.TimeCorrections.empty());
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_DOUBLE_EQ(t->A0, c.a0);
        EXPECT_DOUBLE_EQ(t->A1, c.a1);
        EXPECT_DOUBLE_EQ(t->Reference, c.reference);
        EXPECT_EQ(t->Week, c.week);
    }
    // GLONASS's reference date and -TauC (brdc0910.09g: CORR TO SYSTEM TIME)
    Source g(Text("rinex/brdc0910.09g"));
    NavHeader h;
    std::string error;
    ASSERT_TRUE(g.reader.ReadHeader(h, {}, error));
    ASSERT_TRUE(h.CorrectionSet);
    EXPECT_EQ(h.CorrectionYear * 10000 + h.CorrectionMonth * 100 + h.CorrectionDay, 20090401);
    EXPECT_DOUBLE_EQ(h.GlonassCorrection, 0.158790498972e-06);
}

// The same records of ESBC00DNK's day as RINEX 3.05 (GLONASS with its fourth
// orbit line) and as RINEX 4.00 messages: the same values, each message kind
// twice, the CNAV record passed over by name, the ION records the
// ionosphere and the STO record a time correction.
TEST(RinexNavReader, Rinex305AndItsMessagesInRinex4) {
    Source three(Text("rinex/esbc_nav305_excerpt.rnx")), four(Text("rinex/mixed4_excerpt.rnx"));
    NavHeader h3, h4;
    std::string error;
    ASSERT_TRUE(three.reader.ReadHeader(h3, {}, error));
    ASSERT_TRUE(four.reader.ReadHeader(h4, {}, error));
    int problems3 = 0, problems4 = 0;
    const auto r3 = ReadAll(three.reader, &problems3), r4 = ReadAll(four.reader, &problems4);
    EXPECT_EQ(problems3, 0);
    EXPECT_EQ(problems4, 0);
    std::map<std::string, int> messages;
    for (const auto& r : r4) ++messages[std::string(1, r.head.System) + " " + r.head.Message];
    const std::map<std::string, int> expected = {{"C D1", 2},   {"C D2", 2},   {"E FNAV", 2}, {"E INAV", 2},
                                                 {"G LNAV", 2}, {"J LNAV", 2}, {"R FDMA", 2}, {"S SBAS", 2}};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(four.reader.PassedOver(), 1);
    EXPECT_EQ(four.reader.Ionosphere().Describe(), "GPS broadcast (Klobuchar)");
    ASSERT_TRUE(four.reader.Ionosphere().galileo);
    EXPECT_DOUBLE_EQ((*four.reader.Ionosphere().galileo)[0], 66.25);
    const TimeCorrection* sto = Correction(four.reader.TimeCorrections(), "GPUT");
    ASSERT_NE(sto, nullptr);
    EXPECT_DOUBLE_EQ(sto->A0, -2.793967723850e-09);
    // grep -A7 '^G01 2020 06 25 04' esbc_nav305_excerpt.rnx: IODE 58,
    // accuracy 2 m, IODC 58, fit interval 4 h; R01's frequency number 1.
    std::map<std::string, const Read*> first3;
    for (const auto& r : r3) first3.emplace(std::string(1, r.head.System) + std::to_string(r.head.Number), &r);
    ASSERT_EQ(r3.size(), 12u);
    const Read& g01 = *first3.at("G1");
    EXPECT_EQ(g01.head.Hour, 4);
    EXPECT_DOUBLE_EQ(g01.orbit[0][0], 58);
    EXPECT_DOUBLE_EQ(g01.orbit[5][0], 2);
    EXPECT_DOUBLE_EQ(g01.orbit[5][3], 58);
    EXPECT_DOUBLE_EQ(g01.orbit[6][1], 4);
    EXPECT_EQ(g01.lastBlank, 0b1100u);
    EXPECT_DOUBLE_EQ(first3.at("R1")->orbit[1][3], 1);
    // each RINEX 4 record whose satellite and epoch (and for Galileo data
    // sources: INAV and FNAV share epochs) the 3.05 excerpt holds
    int compared = 0;
    for (const auto& r : r4)
        for (const auto& q : r3) {
            if (q.head.System != r.head.System || q.head.Number != r.head.Number || q.head.Hour != r.head.Hour ||
                q.head.Minute != r.head.Minute || (r.head.System == 'E' && q.orbit[4][1] != r.orbit[4][1]))
                continue;
            SCOPED_TRACE(std::string(1, r.head.System) + std::to_string(r.head.Number));
            ++compared;
            EXPECT_EQ(r.first, q.first);
            EXPECT_EQ(r.orbit, q.orbit);
        }
    EXPECT_GE(compared, 8);
}

// A damaged record costs that record: the reader names the field, and goes
// on with the next line (07590920.05n holds 162 records).
TEST(RinexNavReader, DamagedRecords) {
    const std::string nav = Text("rinex/07590920.05n");
    const struct {
        const char* name;
        std::string text;
        size_t records;
        NavProblem::Kind problem;
        std::string wording;
    } cases[] = {
        {"whole", nav, 162, NavProblem::None, ""},
        {"a value", Replaced(nav, " 1.400000000000D+02", " 1.4000000000x0D+02"), 161, NavProblem::Field,
         "'1.4000000000x0E+02' is not a valid floating point value"},
        {"a first line of six fields", Replaced(nav, " 1 05  4  2  2  0  0.0", " 1 05  4  2  2  0     "), 161,
         NavProblem::Malformed, ""},
        {"a month and a second", Replaced(nav, " 1 05  4  2  2  0  0.0", " 1 05  x  2  2  0  y.0"), 161, NavProblem::Field,
         "'y.0' is not a valid floating point value"},
        {"cut short", nav.substr(0, nav.size() - 100), 161, NavProblem::CutShort, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source s(c.text);
        NavHeader h;
        std::string error;
        ASSERT_TRUE(s.reader.ReadHeader(h, {}, error));
        NavProblem first;
        std::vector<Read> records;
        for (;;) {
            Read rec;
            const auto step = s.reader.Next(rec.head);
            if (step == RinexNavReader::Step::End) break;
            bool ok = step == RinexNavReader::Step::Record && s.reader.Epoch(rec.head) && s.reader.FirstValues(rec.first);
            for (int l = 0; ok && l < s.reader.OrbitLines(rec.head.System); ++l) {
                std::array<double, 4> v{};
                unsigned blank = 0;
                ok = s.reader.OrbitLine(v, blank);
            }
            if (ok) records.push_back(rec);
            if (!ok && step != RinexNavReader::Step::Skip && first.What == NavProblem::None) first = s.reader.Problem();
        }
        EXPECT_EQ(records.size(), c.records);
        EXPECT_EQ(first.What, c.problem);
        EXPECT_EQ(first.Text, c.wording);
    }
}

// Navigation files joined end to end (the days of a session across midnight
// put together with cat): the second header is passed over and every record
// of both files read, in the reader and in the engine's ReadRinexNav; one of
// another kind (GLONASS after GPS) is refused by its line. Before, the
// engine refused the joined file ("bad navigation record"), which the import
// and rnx2rtkp read whole.
TEST(RinexNavReader, FilesJoinedEndToEndReadAsOne) {
    const std::string a = Text("rinex/07590920.05n"), b = Text("rinex/30400920.05n");
    Source one(a), two(b), joined(a + b);
    NavHeader h;
    std::string error;
    ASSERT_TRUE(one.reader.ReadHeader(h, {}, error) && two.reader.ReadHeader(h, {}, error) &&
                joined.reader.ReadHeader(h, {}, error));
    int problems = 0;
    const size_t apart = ReadAll(one.reader).size() + ReadAll(two.reader).size();
    EXPECT_EQ(ReadAll(joined.reader, &problems).size(), apart);
    EXPECT_EQ(problems, 0);
    EXPECT_EQ(joined.reader.JoinedHeaders(), 1);
    size_t records = 0;
    ASSERT_TRUE(ReadRinexNav(
        a + b, h, {}, {}, [&](const NavRecord&) { return ++records, true; }, error))
        << error;
    EXPECT_EQ(records, apart);
    // a 3.04 file and a 3.05 one, whose GLONASS records have a fourth orbit line
    const std::string v304 = Text("rinex/BRDC00IGS_R_20201360000_01D_MN.rnx"), v305 = Text("rinex/esbc_nav305_excerpt.rnx");
    Source s304(v304), s305(v305), s34(v304 + v305);
    ASSERT_TRUE(s304.reader.ReadHeader(h, {}, error) && s305.reader.ReadHeader(h, {}, error) &&
                s34.reader.ReadHeader(h, {}, error));
    const size_t both = ReadAll(s304.reader).size() + ReadAll(s305.reader).size();
    problems = 0;
    EXPECT_EQ(ReadAll(s34.reader, &problems).size(), both);
    EXPECT_EQ(problems, 0);
    const std::string other = Text("rinex/brdc0910.09g");
    EXPECT_FALSE(ReadRinexNav(
        a + other, h, {}, {}, [](const NavRecord&) { return true; }, error));
    const long line = std::count(a.begin(), a.end(), '\n') + 1;
    EXPECT_EQ(error, "line " + std::to_string(line) +
                         ": a second header (files joined end to end) of another version or kind: give the files apart");
}
