// RINEX meteo files: the header's types and sensor lines, records of one and
// two lines, the two time layouts, and each refusal with what it names.
#include "gnss/files/RinexMet.h"

#include "TestFiles.h"
#include "gnss/files/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gnss::files;

namespace {

// What one pass over a text gives. When the header is refused, records stays empty and problems
// holds that single refusal.
struct Read {
    MetHeader header;
    bool headerRead = false;
    std::vector<MetRecord> records;
    std::vector<std::string> problems;  // "line N: kind text"
};

Read ReadAll(const std::string& text) {
    Read out;
    RinexMetReader reader(test::LinesOf(text));
    const auto problem = [&] {
        out.problems.push_back("line " + std::to_string(reader.LineNumber()) + ": " +
                               std::to_string(static_cast<int>(reader.Problem().What)) + " " + reader.Problem().Text);
    };
    out.headerRead = reader.ReadHeader(out.header, [](const MetHeader&) { return true; });
    if (!out.headerRead) {
        problem();
        return out;
    }
    for (MetRecord r;;) {
        // Next finds a record and Values then reads its numbers, so a record can be refused at
        // either step. Values is not called when Next itself reports a problem.
        const auto step = reader.Next(r);
        if (step == RinexMetReader::Step::End) break;
        if (step == RinexMetReader::Step::Problem || !reader.Values(r)) {
            problem();
            // A refused record does not end the reading: later records are still collected, which
            // lets one text show several refusals.
            continue;
        }
        out.records.push_back(r);
    }
    return out;
}

using test::HeaderLine;

// Ten types need a continuation line, as nine fit on one, and ten values need two lines per
// record. The header takes four lines, so the first record starts on the fifth.
const std::string kTen = HeaderLine("     2.11           METEOROLOGICAL DATA", "RINEX VERSION / TYPE") +
                         HeaderLine("    10    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI", "# / TYPES OF OBSERV") +
                         HeaderLine("          HI", "# / TYPES OF OBSERV") + HeaderLine("", "END OF HEADER");

}  // namespace

// The file's values as written there (testdata/rinex/example211.96m).
TEST(RinexMet, HeaderSensorsAndRecordsOfARealLayout) {
    const Read r = ReadAll(test::Text("rinex/example211.96m"));
    ASSERT_TRUE(r.headerRead);
    const MetHeader& h = r.header;
    EXPECT_EQ(h.VersionText, "2.11");
    EXPECT_EQ(h.MarkerName, "A 9080");
    EXPECT_EQ(h.MarkerNumber, "9080.1.34");
    EXPECT_EQ(h.Types, (std::vector<std::string>{"PR", "TD", "HR"}));
    // Three sensor lines, one for each type, and the position line, which shares the list and is
    // told apart by its Is field.
    ASSERT_EQ(h.Sensors.size(), 4u);
    EXPECT_EQ(h.Sensors[0].Code, "PR");
    EXPECT_EQ(h.Sensors[0].Model, "PAROSCIENTIFIC");
    EXPECT_EQ(h.Sensors[0].Type, "740-16B");
    EXPECT_DOUBLE_EQ(h.Sensors[0].Accuracy, 0.2);
    EXPECT_EQ(h.Sensors[2].Code, "HR");
    EXPECT_DOUBLE_EQ(h.Sensors[2].Accuracy, 5.0);
    EXPECT_EQ(h.Sensors[3].Is, MetSensorLine::Position);
    EXPECT_DOUBLE_EQ(h.Sensors[3].X, 4234567.89);
    EXPECT_DOUBLE_EQ(h.Sensors[3].Z, 4567890.12);
    EXPECT_DOUBLE_EQ(h.Sensors[3].H, 1234.5678);
    EXPECT_TRUE(h.Ended);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_TRUE(r.problems.empty());
    const MetRecord& last = r.records[2];
    // The record carries its own line in the file, counted from 1 with the header included.
    EXPECT_EQ(last.Line, 14);
    // The year stays as the file writes it, 96 and not 1996.
    EXPECT_EQ(std::vector<double>(last.Date, last.Date + 6), (std::vector<double>{96, 4, 1, 0, 0, 45}));
    // The values stand in the order of the header's types: PR, TD, HR.
    EXPECT_EQ(last.Values, (std::vector<double>{987.1, 11.6, 89.0}));
}

// Eight values on the record's line, two on the next; RINEX 3's four-digit
// years; a first line cut after its last value keeps the next line's columns.
TEST(RinexMet, RecordLayouts) {
    struct Case {
        const char* what;
        std::string records;
        // In the order the cases give them: hi is the tenth value and ri the ninth, the reverse of
        // their order in the record.
        double year, hi, ri;
    } const cases[] = {
        {"two-digit year", " 10  7  1  0  0  0  987.1   10.6   89.5    0.1    2.3    2.4  180.0    2.5\n       0.0   12.0\n", 10,
         12.0, 0.0},
        {"four-digit year", " 2010 07 01 00 00 00  987.1   10.6   89.5    0.1    2.3    2.4  180.0    2.5\n       0.0   12.0\n",
         2010, 12.0, 0.0},
        {"first line cut short", " 10  7  1  0  0  0  987.1   10.6   89.5    0.1    2.3    2.4\n       1.5   12.0\n", 10, 12.0,
         1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadAll(kTen + c.records);
        // The first refusal is printed when the record count is off; the emptiness test keeps the
        // message from indexing an empty list.
        ASSERT_EQ(r.records.size(), 1u) << (r.problems.empty() ? "" : r.problems[0]);
        const MetRecord& m = r.records[0];
        EXPECT_EQ(m.Date[0], c.year);
        ASSERT_EQ(m.Values.size(), 10u);
        EXPECT_DOUBLE_EQ(m.Values[0], 987.1);
        // The ninth and tenth values come from the record's second line. In the cut case the first
        // line holds six values, so a reader that merely filled the next free place would put 1.5
        // at index 6 instead of 8.
        EXPECT_DOUBLE_EQ(m.Values[8], c.ri);
        EXPECT_DOUBLE_EQ(m.Values[9], c.hi);
    }
}

TEST(RinexMet, RefusalsNameTheirLineAndField) {
    const std::string head = HeaderLine("     2.11           METEOROLOGICAL DATA", "RINEX VERSION / TYPE");
    const std::string types = HeaderLine("     2    PR    TD", "# / TYPES OF OBSERV");
    const std::string end = HeaderLine("", "END OF HEADER");
    // In the expected texts the number after the colon is the problem's kind: 1 for a types list
    // that does not match its count, 2 for a field that is no number, 3 for a record whose date
    // has a blank field, 4 for a record that ends before its second line. Kinds 2 and 3 also give
    // the offending text, the field alone or the whole line.
    struct Case {
        const char* what;
        std::string text;
        // How many records come through beside the refusals. In the "records" case three lines are
        // refused, the blank one is passed over without a problem, and the last still gives its
        // record.
        size_t records;
        std::vector<std::string> problems;
    } const cases[] = {
        {"count above the types", head + HeaderLine("     3    PR    TD", "# / TYPES OF OBSERV") + end, 0, {"line 2: 1 "}},
        {"count no number", head + HeaderLine("     x    PR", "# / TYPES OF OBSERV") + end, 0, {"line 2: 1 "}},
        {"continuation missing",
         head + HeaderLine("    10    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI", "# / TYPES OF OBSERV") + end,
         0,
         {"line 3: 1 "}},
        {"sensor accuracy no number",
         head + types + HeaderLine("PAROSCIENTIFIC      740-16B                       0,2    PR", "SENSOR MOD/TYPE/ACC") + end,
         0,
         {"line 3: 2 0,2"}},
        // sensors of undeclared or unknown codes are passed over unread
        {"sensor of another code",
         head + types + HeaderLine("X                                                 0,2    HR", "SENSOR MOD/TYPE/ACC") +
             HeaderLine("X                                                 0,2    QQ", "SENSOR MOD/TYPE/ACC") + end,
         0,
         {}},
        {"records",
         head + types + end + " 10  7  1  0  0     987.1   10.6\n" + " 10  7  1  0 15  0  987.x   10.6\n" +
             " 10  7  1  0 3o  0  987.1   10.6\n\n" + " 10  7  1  0 45  0  987.1   10.6\n",
         1,
         {"line 4: 3  10  7  1  0  0     987.1   10.6", "line 5: 2 987.x", "line 6: 2 3o"}},
        {"cut short", kTen + " 10  7  1  0  0  0  987.1   10.6   89.5    0.1    2.3    2.4  180.0    2.5\n", 0, {"line 5: 4 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadAll(c.text);
        EXPECT_EQ(r.records.size(), c.records);
        // The whole list is compared, so an unexpected extra refusal fails as well as a missing
        // one; the sensor lines of other codes must give an empty list although their accuracy
        // reads "0,2".
        EXPECT_EQ(r.problems, c.problems);
    }
    // A blank accuracy is accepted, unlike the malformed "0,2" above, so it is checked on the
    // header and not in the table of refusals.
    const Read r = ReadAll(
        head + types + HeaderLine("PAROSCIENTIFIC                                           PR", "SENSOR MOD/TYPE/ACC") + end);
    ASSERT_EQ(r.header.Sensors.size(), 1u);
    EXPECT_EQ(r.header.Sensors[0].Accuracy, 0);  // blank reads 0
}
