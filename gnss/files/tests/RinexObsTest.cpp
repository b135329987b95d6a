#include "gnss/files/RinexObs.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/TimeSystem.h"
#include "gnss/files/TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gnss::files::RinexObsEpoch;
using gnss::files::RinexObsHeader;
using gnss::files::RinexObsReader;
using gnss::files::RinexObsValue;
using gnss::files::SecondsToGpsTime;

std::string Slurp(const std::string& name) {
    std::ifstream in(std::string(MZ_SOURCE_DIR) + "/testdata/rinex/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Pad(const std::string& s) { return s + std::string(s.size() < 60 ? 60 - s.size() : 0, ' '); }

struct Read {
    RinexObsHeader header;
    std::vector<RinexObsEpoch> epochs;
    std::string error;
    bool ok = false;
};

Read ReadAll(RinexObsReader& reader) {
    Read r;
    if (!reader.ReadHeader(r.header, r.error)) return r;
    RinexObsEpoch e;
    for (;;) {
        const auto res = reader.Next(e, r.error);
        if (res == RinexObsReader::Result::End) break;
        if (res == RinexObsReader::Result::Error) return r;
        r.epochs.push_back(e);
    }
    r.ok = true;
    return r;
}

Read ReadText(const std::string& text) {
    RinexObsReader reader(text);
    return ReadAll(reader);
}

// Epochs and satellite records of real files against RTKLIB's convbin 2.4.3
// reading them: `convbin -r rinex -v 3.04 FILE -o x.obs` reports "O=<epochs>",
// and `awk '/END OF HEADER/{b=1;next} b && !/^>/{n++} END{print n}' x.obs`
// counts the satellite records; the first record's first value as convbin
// writes it. Read in a locale whose decimal separator is a comma as well.
TEST(RinexObs, RealFilesMatchConvbin) {
    struct Case {
        const char* file;
        double version;
        size_t epochs, records;
        const char* firstSat;
        double firstValue;
    } cases[] = {
        // geodetic, L1 C1 L2 P2, closed by a header event (flag 4)
        {"30400920.05o", 2.10, 120, 1039, "G 3", 24801780.917},
        {"ubx_20080526.08o", 2.11, 237, 2607, "G18", 20374092.016},  // convbin 2.11 of a u-blox, GPS + SBAS
        {"testglo.12o", 3.03, 186, 1100, "R14", 19271851.392},       // convbin 3.03, GLONASS
    };
    for (const char* locale : {"C", "de_DE.utf8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;
        for (const auto& c : cases) {
            const Read r = ReadText(Slurp(c.file));
            ASSERT_TRUE(r.ok) << c.file << ": " << r.error;
            EXPECT_DOUBLE_EQ(r.header.Version, c.version) << c.file;
            size_t epochs = 0, records = 0;
            for (const auto& e : r.epochs) epochs += e.Flag <= 1, records += e.Sats.size();
            EXPECT_EQ(epochs, c.epochs) << c.file;
            EXPECT_EQ(records, c.records) << c.file;
            ASSERT_FALSE(r.epochs.empty());
            const auto& s = r.epochs.front().Sats.front();
            EXPECT_EQ(s.Id, c.firstSat) << c.file;
            ASSERT_EQ(s.Values.front().Is, RinexObsValue::Number) << c.file;
            // the column order of the file, which convbin reorders to C1C first
            bool found = false;
            for (const auto& v : s.Values) found = found || v.Value == c.firstValue;
            EXPECT_TRUE(found) << c.file;
        }
    }
    std::setlocale(LC_ALL, "C");
}

// Windows writers that end a file with DOS's end-of-file mark (Ctrl-Z), on
// a line of its own or after the last line, CR LF line ends or not: the
// text ends at the mark, with every epoch of the file read (before, a line
// of the mark was a bad epoch line and the engine refused the file).
TEST(RinexObs, DosEndOfFileMarkEndsTheText) {
    const std::string plain = Slurp("30400920.05o");
    std::string crlf;
    for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string run = plain;
    run.pop_back();  // the last line without its line end, the mark right after it
    const Read whole = ReadText(plain);
    ASSERT_TRUE(whole.ok) << whole.error;
    for (const auto& [name, text] : {std::pair{"own line", plain + "\x1a"},
                                     {"CR LF, own line", crlf + "\x1a"},
                                     {"after the last line", run + "\x1a"},
                                     {"text after the mark", plain + "\x1a\x1a junk\n"}}) {
        SCOPED_TRACE(name);
        const Read r = ReadText(text);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.epochs.size(), whole.epochs.size());
        // the last observation epoch whole (a header event closes the file)
        const auto lastObserved = [](const Read& x) {
            auto e = std::find_if(x.epochs.rbegin(), x.epochs.rend(), [](const RinexObsEpoch& e) { return e.Flag <= 1; });
            return e->Sats.back().Values.back().Value;
        };
        EXPECT_EQ(lastObserved(r), lastObserved(whole));
        EXPECT_EQ(r.epochs.back().EventLines, whole.epochs.back().EventLines);
        gnss::files::Lines lines{text};
        int n = 0;
        for (std::string_view l; lines.Next(l);) ++n;
        EXPECT_EQ(n, std::count(plain.begin(), plain.end(), '\n'));
    }
}

// A UTF-8 byte-order mark before the first line (Notepad's "UTF-8 with
// BOM", PowerShell 5's Out-File) is no part of it: the real hour reads as
// without it, in the observation reader, the lines every reader splits and
// the kind a file is told by. Before, "line 1: not a RINEX 2 or 3 file".
TEST(RinexObs, AByteOrderMarkIsNoPartOfTheFirstLine) {
    const std::string plain = Slurp("30400920.05o"), marked = "\xEF\xBB\xBF" + plain;
    const Read a = ReadText(plain), b = ReadText(marked);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.header.Version, a.header.Version);
    EXPECT_EQ(b.epochs.size(), a.epochs.size());
    gnss::files::Lines lines{marked};
    std::string_view first;
    ASSERT_TRUE(lines.Next(first));
    EXPECT_EQ(first, plain.substr(0, plain.find('\n')));
    EXPECT_EQ(gnss::files::KindOfText(marked).Kind, gnss::files::TextKind::RinexObservation);
}

// The header fields of georinex's demo3.10o (a gLAB-written RINEX 3.01 with
// antenna records the reader keeps only as text).
TEST(RinexObs, HeaderFields) {
    const Read r = ReadText(Slurp("demo3.10o"));
    ASSERT_TRUE(r.ok) << r.error;
    const RinexObsHeader& h = r.header;
    EXPECT_EQ(h.System, 'M');
    EXPECT_EQ(h.Layout(), 3);
    EXPECT_EQ(h.Program, "gLAB");
    EXPECT_EQ(h.Marker, "MRKR");
    EXPECT_EQ(h.MarkerNumber, "9080.1.34");
    EXPECT_EQ(h.MarkerType, "GEODETIC");
    EXPECT_EQ(h.Agency, "UPC: Technical University of Catalonia");
    EXPECT_EQ(h.ReceiverNumber, "IR2200716006");
    EXPECT_EQ(h.ReceiverType, "ASHTECH UZ-12");
    EXPECT_EQ(h.AntennaNumber, "482");
    EXPECT_EQ(h.AntennaType, "AOAD/M_T        NONE");
    EXPECT_DOUBLE_EQ(h.ApproxX, 4789028.4701);
    EXPECT_DOUBLE_EQ(h.ApproxZ, 4195017.0310);
    EXPECT_DOUBLE_EQ(h.DeltaH, 0.9030);
    EXPECT_DOUBLE_EQ(h.Interval, 30);
    EXPECT_TRUE(h.HasFirst && h.HasLast);
    EXPECT_EQ(h.FirstObs.Year, 2010);
    EXPECT_EQ(h.LastObs.Hour, 23);
    EXPECT_DOUBLE_EQ(h.LastObs.Second, 30);
    EXPECT_EQ(h.TimeSystem, "GPS");
    EXPECT_EQ(h.TypesOf('G'), (std::vector<std::string>{"L1C", "L2P", "C1P", "C2P", "C1C", "S1P", "S2P"}));
    EXPECT_EQ(h.TypesOf('S').size(), 3u);
    EXPECT_TRUE(h.TypesOf('E').empty());
    EXPECT_EQ(h.Comments.size(), 5u);
    EXPECT_TRUE(h.Problems.empty());
}

// The forms other writers give: blank header fields and a placeholder
// receiver number (convbin), a position shifted a column, type lists and
// satellite lists on continuation lines, closed-up GLONASS slots, a clock
// offset; read through a line source as a streaming caller gives them.
TEST(RinexObs, ForeignFormsAndContinuationLines) {
    std::string t;
    t += Pad("     2.11           OBSERVATION DATA    M (MIXED)") + "RINEX VERSION / TYPE\n";
    t += Pad("") + "MARKER NAME\n";
    t += Pad("                    RTKLIB RECEIVER") + "REC # / TYPE / VERS\n";
    t += Pad("    4789028.4701    176610.0133   4195017.0310") + "APPROX POSITION XYZ\n";
    t += Pad("    11    C1    L1    D1    S1    P1    L2    P2    C2    S2") + "# / TYPES OF OBSERV\n";
    t += Pad("          C5    L5") + "# / TYPES OF OBSERV\n";
    t += Pad("  2 R11 -5R19 +3") + "GLONASS SLOT / FRQ #\n";
    t += Pad("  2010     3     5     0     0    0.0000000     GLO") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    std::string sats;
    for (int k = 1; k <= 13; ++k) sats += k <= 12 ? "G" + std::string(k < 10 ? "0" : "") + std::to_string(k) : "R11";
    t += " 10  3  5  0  0  0.0000000  0 13" + sats.substr(0, 36) + "-0.000123456\n";
    t += std::string(32, ' ') + sats.substr(36) + "\n";
    // F14.3 and the loss-of-lock and strength digits; blank fields and
    // lines that end early
    const auto f = [](const char* value, char lli, char ssi) { return std::string(value) + lli + ssi; };
    for (int k = 0; k < 13; ++k) {
        t += f("  20000000.123", ' ', ' ') + f(" 105000000.123", ' ', '7') + f("     -1234.567", ' ', ' ') +
             f("        45.000", ' ', ' ') + f("  20000001.000", ' ', ' ') + "\n";
        t += f("  81000000.000", '5', ' ') + f("  20000002.000", ' ', ' ') + std::string(16, ' ') +
             f("        35.000", ' ', ' ') + f("  21000000.000", ' ', ' ') + "\n";
        t += "  98000000.000\n";
    }
    std::istringstream in(t);
    std::string line;
    RinexObsReader reader([&](std::string_view& out) {
        if (!std::getline(in, line)) return false;
        out = line;
        return true;
    });
    const Read r = ReadAll(reader);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.header.Marker, "");
    EXPECT_EQ(r.header.ReceiverNumber, "");
    EXPECT_EQ(r.header.ReceiverType, "RTKLIB RECEIVER");
    EXPECT_DOUBLE_EQ(r.header.ApproxY, 176610.0133);
    EXPECT_EQ(r.header.Types2.size(), 11u);
    EXPECT_EQ(r.header.Types2.back(), "L5");
    EXPECT_EQ(r.header.GlonassChannels.at(11), -5);
    EXPECT_EQ(r.header.GlonassChannels.at(19), 3);
    EXPECT_EQ(r.header.GlonassSlotCount, 2);
    EXPECT_EQ(r.header.GlonassSlotCountLine, 7);  // the import compares the count with the entries from there
    EXPECT_EQ(r.header.TimeSystem, "GLO");
    ASSERT_EQ(r.epochs.size(), 1u);
    const RinexObsEpoch& e = r.epochs[0];
    EXPECT_TRUE(e.HasClock);
    EXPECT_DOUBLE_EQ(e.ClockOffset, -0.000123456);
    ASSERT_EQ(e.Sats.size(), 13u);
    EXPECT_EQ(e.Sats[12].System, 'R');
    EXPECT_EQ(e.Sats[12].Number, 11);
    const auto& v = e.Sats[12].Values;
    ASSERT_EQ(v.size(), 11u);
    EXPECT_DOUBLE_EQ(v[1].Value, 105000000.123);
    EXPECT_EQ(v[1].Lli, 0);
    EXPECT_EQ(v[1].Ssi, 7);
    EXPECT_EQ(v[5].Lli, 5);
    EXPECT_EQ(v[6].Is, RinexObsValue::Number);
    EXPECT_EQ(v[7].Is, RinexObsValue::Blank);
    EXPECT_DOUBLE_EQ(v[10].Value, 98000000.0);
}

// Events hand on their lines; a header event (flag 4) with a new list of
// types changes how the following epochs read; cycle-slip records (flag 6)
// carry observations; an unreadable value is handed on for the caller.
TEST(RinexObs, EventsAndNewTypes) {
    std::string t;
    t += Pad("     3.04           OBSERVATION DATA    G") + "RINEX VERSION / TYPE\n";
    t += Pad("G    2 C1C L1C") + "SYS / # / OBS TYPES\n";
    t += Pad("") + "END OF HEADER\n";
    t += "> 2020 01 01 00 00  0.0000000  0  1\n";
    t += "G01  20000000.000   105000000.000\n";
    t += ">                              4  2\n";
    t += Pad("G    3 C1C L1C S1C") + "SYS / # / OBS TYPES\n";
    t += Pad("NEW SITE") + "MARKER NAME\n";
    t += "> 2020 01 01 00 00  1.0000000  5  1\n";
    t += Pad("") + "COMMENT\n";
    t += "> 2020 01 01 00 00  2.0000000  6  1\n";
    t += "G01  20000000.000   1050000x0.000          45.000\n";
    const Read r = ReadText(t);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.epochs.size(), 4u);
    EXPECT_EQ(r.epochs[0].Sats[0].Values.size(), 2u);
    EXPECT_EQ(r.epochs[1].Flag, 4);
    EXPECT_FALSE(r.epochs[1].HasTime);
    EXPECT_EQ(r.epochs[1].EventLines.size(), 2u);
    EXPECT_EQ(r.epochs[2].Flag, 5);
    EXPECT_EQ(r.epochs[2].EventLines.size(), 1u);
    const auto& slip = r.epochs[3];
    EXPECT_EQ(slip.Flag, 6);
    ASSERT_EQ(slip.Sats[0].Values.size(), 3u);
    EXPECT_EQ(slip.Sats[0].Values[1].Is, RinexObsValue::Unreadable);
    EXPECT_DOUBLE_EQ(slip.Sats[0].Values[2].Value, 45.0);
}

// Values a writer multiplied by a scale factor before it wrote them (SYS /
// SCALE FACTOR, RINEX 3.05 table A2; OBS SCALE FACTOR, RINEX 2.20) read
// divided by it: the listed types of the system, every type where no count
// is given, a later line over an earlier one, continuation lines, RINEX 2's
// form for every satellite, and a factor a header event brings from there on.
TEST(RinexObs, ScaleFactorsAreDividedOut) {
    const std::string v3 = Pad("     3.04           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n" +
                           Pad("G   14 C1C L1C D1C S1C C2W L2W D2W S2W C5Q L5Q D5Q S5Q C1W") + "SYS / # / OBS TYPES\n" +
                           Pad("       L1W") + "SYS / # / OBS TYPES\n" + Pad("R    2 C1C L1C") + "SYS / # / OBS TYPES\n";
    const std::string end = Pad("") + "END OF HEADER\n";
    std::string g = "G01";
    for (int k = 1; k <= 14; ++k) g += std::string(4, ' ') + std::to_string(1000 * k) + ".000" + std::string(k < 10 ? 4 : 3, ' ');
    const std::string epochs3 = "> 2020 01 01 00 00  0.0000000  0  2\n" + g + "\nR05      1000.000        2000.000\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> gps;  // the divisor of each GPS type
        int glonass;           // of both GLONASS types
    } cases[] = {
        {"none", v3 + end + epochs3, std::vector<int>(14, 1), 1},
        {"two types",
         v3 + Pad("G   10  2 L1C L2W") + "SYS / SCALE FACTOR\n" + end + epochs3,
         {1, 10, 1, 1, 1, 10, 1, 1, 1, 1, 1, 1, 1, 1},
         1},
        {"every type", v3 + Pad("G 1000") + "SYS / SCALE FACTOR\n" + end + epochs3, std::vector<int>(14, 1000), 1},
        {"a later line over an earlier one",
         v3 + Pad("G 1000") + "SYS / SCALE FACTOR\n" + Pad("G  100  1 C1C") + "SYS / SCALE FACTOR\n" + Pad("R   10") +
             "SYS / SCALE FACTOR\n" + end + epochs3,
         {100, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
         10},
        {"continuation line",
         v3 + Pad("G   10 13 L1C L2W L5Q L1W C1C C2W C5Q C1W D1C D2W D5Q S1C") + "SYS / SCALE FACTOR\n" + Pad("          S2W") +
             "SYS / SCALE FACTOR\n" + end + epochs3,
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 1, 10, 10},
         1},
        {"a header event",
         v3 + end + ">                              4  1\n" + Pad("G   10  1 L1C") + "SYS / SCALE FACTOR\n" + epochs3,
         {1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         1},
    };
    for (const Case& c : cases) {
        const Read r = ReadText(c.text);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        const RinexObsEpoch& e = r.epochs.back();
        ASSERT_EQ(e.Sats.size(), 2u) << c.name;
        ASSERT_EQ(e.Sats[0].Values.size(), 14u) << c.name;
        for (size_t k = 0; k < 14; ++k)
            EXPECT_DOUBLE_EQ(e.Sats[0].Values[k].Value, 1000.0 * static_cast<double>(k + 1) / c.gps[k])
                << c.name << " type " << k;
        EXPECT_DOUBLE_EQ(e.Sats[1].Values[1].Value, 2000.0 / c.glonass) << c.name;
    }
    // RINEX 2.20's form, for every satellite whatever its system
    const std::string v2 = Pad("     2.11           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n" +
                           Pad("     4    L1    C1    L2    P2") + "# / TYPES OF OBSERV\n" + Pad("    10     2    L1    L2") +
                           "OBS SCALE FACTOR\n" + end + " 05  4  2  0  0  0.0000000  0  2G 3R 5\n" +
                           "-417064266.680    24801780.917  -324712097.9304   24801779.3144\n" +
                           "  10000000.000    20000000.000\n";
    const Read two = ReadText(v2);
    ASSERT_TRUE(two.ok) << two.error;
    const auto& s = two.epochs[0].Sats;
    EXPECT_DOUBLE_EQ(s[0].Values[0].Value, -41706426.668);
    EXPECT_DOUBLE_EQ(s[0].Values[1].Value, 24801780.917);
    EXPECT_DOUBLE_EQ(s[0].Values[2].Value, -32471209.793);
    EXPECT_EQ(s[0].Values[2].Lli, 4);
    EXPECT_DOUBLE_EQ(s[1].Values[0].Value, 1000000.0);
    EXPECT_DOUBLE_EQ(s[1].Values[1].Value, 20000000.0);
    // a factor that cannot be divided out is refused by its line
    const struct {
        std::string line;
        const char* error;
    } refused[] = {
        {Pad("G    7") + "SYS / SCALE FACTOR\n", "line 5: bad SYS / SCALE FACTOR: the factor is none of 1, 10, 100 and 1000"},
        {Pad("G   10  1 L1C L2W") + "SYS / SCALE FACTOR\n",
         "line 5: bad SYS / SCALE FACTOR: observation types do not match their count"},
        {Pad("          L1C") + "SYS / SCALE FACTOR\n", "line 5: bad SYS / SCALE FACTOR: a list of types without its factor"},
        {Pad("     10") + "SYS / SCALE FACTOR\n", "line 5: bad SYS / SCALE FACTOR: no satellite system"},
    };
    for (const auto& c : refused) {
        const Read r = ReadText(v3 + c.line + end + epochs3);
        EXPECT_FALSE(r.ok) << c.line;
        EXPECT_EQ(r.error, c.error) << c.line;
    }
}

// What cannot be read is refused with its line.
TEST(RinexObs, RefusalsNameTheLine) {
    const std::string v2 = Pad("     2.11           OBSERVATION DATA    G") + "RINEX VERSION / TYPE\n";
    const std::string v3 = Pad("     3.04           OBSERVATION DATA    G") + "RINEX VERSION / TYPE\n";
    const std::string types2 = Pad("     2    C1    L1") + "# / TYPES OF OBSERV\n";
    const std::string types3 = Pad("G    2 C1C L1C") + "SYS / # / OBS TYPES\n";
    const std::string end = Pad("") + "END OF HEADER\n";
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {Pad("     1.00           OBSERVATION DATA    G") + "RINEX VERSION / TYPE\n" + end, "line 1: not a RINEX 2, 3 or 4 file"},
        {Pad("     3.04           N: GNSS NAV DATA    G") + "RINEX VERSION / TYPE\n" + end, "line 1: not an observation file"},
        {v2 + types2, "no END OF HEADER"},
        {types2 + end, "header without version or observation types"},
        {v2 + Pad("     x    C1    L1") + "# / TYPES OF OBSERV\n" + end, "line 2: bad number of observation types"},
        {v2 + Pad("    11    C1    L1") + "# / TYPES OF OBSERV\n" + end, "line 3: observation types cut short"},
        {v3 + Pad("G   15 C1C L1C") + "SYS / # / OBS TYPES\n" + end, "line 3: observation types cut short"},
        {v2 + Pad("     3    C1    L1") + "# / TYPES OF OBSERV\n" + types2 + end,
         "line 3: observation types do not match their count"},
        {v3 + Pad("G    1 C1C L1C") + "SYS / # / OBS TYPES\n" + end, "line 2: observation types do not match their count"},
        {v3 + Pad("12.5 4.0 x") + "APPROX POSITION XYZ\n" + end, "line 2: bad APPROX POSITION XYZ"},
        {v2 + types2 + end + " 05 xx  2  0  0  0.0000000  0  1G 3\n", "line 4: bad epoch line"},
        {v2 + types2 + end + " 05 13  2  0  0  0.0000000  0  1G 3\n", "line 4: bad epoch time"},
        {v2 + types2 + end + " 05  4  2  0  0  0.0000000  0  2G 3\n", "line 4: satellite list cut short"},
        {v2 + types2 + end + " 05  4  2  0  0  0.0000000  0  2G 3G 7\n  1.0  2.0\n", "line 5: observations cut short"},
        {v3 + types3 + end + "  2020 01 01 00 00  0.0000000  0  1\n", "line 4: bad epoch line"},
        {v3 + types3 + end + "> 2020 01 01 00 00  0.0000000  0  2\nG01  1.0  2.0\n", "line 5: observations cut short"},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
    // a caller that knows RINEX 2 and 3 only
    const std::string v4 = Pad("     4.00           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n";
    RinexObsReader reader(v4, 4);
    RinexObsHeader h;
    std::string error;
    EXPECT_FALSE(reader.ReadHeader(h, error));
    EXPECT_EQ(error, "line 1: not a RINEX 2 or 3 file");
}

}  // namespace

// The first observation's time as receivers write it (5I6,F13.7,5X,A3) and
// as some simulators do (the epoch line's two-digit fields, the time system
// right after the seconds): both read, with their time system.
TEST(RinexObs, FirstObservationTimeInTheFormsWritten) {
    const struct {
        const char* line;
        bool ok;
        const char* system;
    } cases[] = {
        {"  2010     7     1     0     0    0.0000000     GPS", true, "GPS"},
        {"  2010 07 01 00 00  0.0000000     GPS", true, "GPS"},
        {"  2010     7     1     0     0    0.0000000", true, ""},
        {"  2010     7     1     0     0     0.0000000     GPS", true, "GPS"},  // testdata/rinex/minimal3.10o's
        {"  2010 07 01 00 00  0.0000000     GPS  extra", false, ""},
        {"  2010 07 01 00 00", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string t;
        t += Pad("     3.03           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n";
        t += Pad("G    4 C1C L1C C2W L2W") + "SYS / # / OBS TYPES\n";
        t += Pad(c.line) + "TIME OF FIRST OBS\n";
        t += Pad("") + "END OF HEADER\n";
        RinexObsReader reader(t);
        RinexObsHeader h;
        std::string error;
        ASSERT_TRUE(reader.ReadHeader(h, error)) << error;
        EXPECT_EQ(h.HasFirst, c.ok);
        EXPECT_EQ(h.TimeSystem, c.system);
        if (c.ok) {
            EXPECT_EQ(h.FirstObs.Year, 2010);
            EXPECT_EQ(h.FirstObs.Month, 7);
        }
    }
}

// The time system of the epochs' tags: the header's, else the default of a
// file of one system (RINEX 2.11 table A1, RINEX 3.05 table A2), and the
// seconds that take it to GPS time (GLO tags are UTC).
TEST(RinexObs, TagTimeSystemsAndTheirOffsetsFromGpsTime) {
    const struct {
        const char* version;  // columns 1-60 of RINEX VERSION / TYPE
        const char* system;   // TIME OF FIRST OBS's word
        const char* tags;
        double toGps;  // s, with 18 leap seconds; NAN: none
    } cases[] = {
        {"     2.11           OBSERVATION DATA    G (GPS)", "", "GPS", 0},
        {"     2.11           OBSERVATION DATA", "", "GPS", 0},
        {"     2.11           OBSERVATION DATA    R (GLONASS)", "", "GLO", 18},
        {"     2.11           OBSERVATION DATA    M (MIXED)", "GLO", "GLO", 18},
        {"     3.04           OBSERVATION DATA    M (MIXED)", "", "GPS", 0},
        {"     3.04           OBSERVATION DATA    M (MIXED)", "BDT", "BDT", 14},
        {"     3.04           OBSERVATION DATA    C: BDS", "", "BDT", 14},
        {"     3.04           OBSERVATION DATA    C: BDS", "GPS", "GPS", 0},
        {"     3.04           OBSERVATION DATA    E: GALILEO", "", "GAL", 0},
        {"     3.04           OBSERVATION DATA    J: QZSS", "", "QZS", 0},
        {"     3.04           OBSERVATION DATA    I: IRNSS", "", "IRN", 0},
        {"     3.04           OBSERVATION DATA    M (MIXED)", "XYZ", "XYZ", NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " / " + c.system);
        std::string t;
        t += Pad(c.version) + "RINEX VERSION / TYPE\n";
        t += Pad(std::string("  2020     6    25     0     0    0.0000000     ") + c.system) + "TIME OF FIRST OBS\n";
        t += Pad("") + "END OF HEADER\n";
        RinexObsReader reader(t);
        RinexObsHeader h;
        std::string error;
        ASSERT_TRUE(reader.ReadHeader(h, error)) << error;
        EXPECT_EQ(h.TagTimeSystem(), c.tags);
        double seconds = -1;
        EXPECT_EQ(SecondsToGpsTime(h.TagTimeSystem(), 18, seconds), !std::isnan(c.toGps));
        if (!std::isnan(c.toGps)) {
            EXPECT_EQ(seconds, c.toGps);
        }
    }
    // UTC tags need the leap seconds
    double seconds = 0;
    EXPECT_FALSE(SecondsToGpsTime("GLO", -1, seconds));
    EXPECT_TRUE(SecondsToGpsTime("GLO", 13, seconds));
    EXPECT_EQ(seconds, 13);
    EXPECT_TRUE(SecondsToGpsTime("TAI", -1, seconds));
    EXPECT_EQ(seconds, -19);
}

// One header line's values as the import maps them, line by line: the
// number lines that do not read in their columns say how their text reads
// as a whole (for the import's own refusals), times say why they did not
// read, comments split at their colon and name external events.
TEST(RinexObs, HeaderItemsOfOneLine) {
    using gnss::files::RinexHeaderKind;
    using gnss::files::RinexLooseNumber;
    using gnss::files::RinexTimeFault;
    const struct {
        std::string content, label;
        RinexHeaderKind kind;
        bool read;
        RinexLooseNumber loose;
        double value;
    } numbers[] = {
        {"    30.000", "INTERVAL", RinexHeaderKind::Interval, true, RinexLooseNumber::Blank, 30},
        // a tab in the field reads, as in the other readers of gnss/files
        {"\t30", "INTERVAL", RinexHeaderKind::Interval, true, RinexLooseNumber::Blank, 30},
        {"          30.000000", "INTERVAL", RinexHeaderKind::Interval, true, RinexLooseNumber::Blank, 0},
        {"  30.5 s", "INTERVAL", RinexHeaderKind::Interval, false, RinexLooseNumber::NoNumber, 0},
        {"  30,0", "INTERVAL", RinexHeaderKind::Interval, false, RinexLooseNumber::NoNumber, 0},
        {"   1d1", "INTERVAL", RinexHeaderKind::Interval, true, RinexLooseNumber::Blank, 10},
        {"    18", "LEAP SECONDS", RinexHeaderKind::LeapSeconds, true, RinexLooseNumber::Blank, 18},
        {"    18    18  2185     7", "LEAP SECONDS", RinexHeaderKind::LeapSeconds, true, RinexLooseNumber::Blank, 18},
        {"  13.5", "LEAP SECONDS", RinexHeaderKind::LeapSeconds, false, RinexLooseNumber::Fraction, 0},
        {"", "LEAP SECONDS", RinexHeaderKind::LeapSeconds, false, RinexLooseNumber::Blank, 0},
        {"  3e9", "# OF SATELLITES", RinexHeaderKind::Satellites, false, RinexLooseNumber::Fraction, 0},
        {"  +-3", "# OF SATELLITES", RinexHeaderKind::Satellites, false, RinexLooseNumber::NoNumber, 0},
        {"    12", "# OF SATELLITES", RinexHeaderKind::Satellites, true, RinexLooseNumber::Blank, 12},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.content + c.label);
        const auto item = gnss::files::ReadHeaderItem(Pad(c.content) + c.label);
        EXPECT_EQ(item.Kind, c.kind);
        EXPECT_EQ(item.Label, c.label);
        EXPECT_EQ(item.Read, c.read);
        if (!c.read) {
            EXPECT_EQ(item.Loose, c.loose);
        }
        if (c.read) {
            EXPECT_DOUBLE_EQ(item.Values[0], c.value);
        }
    }
    const struct {
        std::string content;
        RinexTimeFault fault;
        const char* system;
    } times[] = {
        {"  2005     4     2     0     0    0.0000000     GLO", RinexTimeFault::None, "GLO"},
        {"  2005  4  2  0  0  0.0000000 GLO", RinexTimeFault::None, "GLO"},
        // the seconds reach column 49: the time system is the word after them
        {"  2005     4     2     0     0    0.000000000000000 GLO", RinexTimeFault::None, "GLO"},
        {"  2005     4     2     0     0    0.0000000", RinexTimeFault::None, ""},
        {"  2005     4     2     0     0", RinexTimeFault::FewFields, ""},
        {"  2005    14     2     0     0    0.0000000     GPS", RinexTimeFault::BadTime, ""},
        {"  2005     4     2     0     0    0.0000000     GLONASS", RinexTimeFault::BadTime, ""},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.content);
        const auto item = gnss::files::ReadHeaderItem(Pad(c.content) + "TIME OF LAST OBS");
        EXPECT_EQ(item.Kind, RinexHeaderKind::LastObs);
        EXPECT_EQ(item.TimeFault, c.fault);
        EXPECT_EQ(item.TimeSystem, c.system);
        if (c.fault == RinexTimeFault::None) {
            EXPECT_EQ(item.Time.Day, 2);
        }
    }
    // the header takes the time system by the same rule
    std::string t = Pad("     2.11           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n";
    t += Pad("     1    C1") + "# / TYPES OF OBSERV\n";
    t += Pad("  2005     4     2     0     0    0.000000000000000 GLO") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    EXPECT_EQ(ReadText(t).header.TimeSystem, "GLO");

    const auto comment = gnss::files::ReadHeaderItem(Pad(" VertexID : 12: b") + "COMMENT");
    EXPECT_TRUE(comment.Named);
    EXPECT_EQ(comment.Name, "VertexID");
    EXPECT_EQ(comment.Value, "12: b");
    EXPECT_FALSE(gnss::files::ReadHeaderItem(Pad("no colon") + "COMMENT").Named);
    const auto event = gnss::files::ReadHeaderItem(Pad("       *** EXTERNAL EVENT XB in GPS time     ***") + "COMMENT");
    EXPECT_TRUE(event.ExternalEvent);
    EXPECT_EQ(event.EventName, "XB");
    const auto antenna = gnss::files::ReadHeaderItem(Pad("ANT1                TRM29659.00     NONE  x") + "ANT # / TYPE");
    EXPECT_EQ(antenna.AntennaType, "TRM29659.00     NONE  x");
    const auto delta = gnss::files::ReadHeaderItem(Pad("  1.5  x  0") + "ANTENNA: DELTA H/E/N");
    EXPECT_FALSE(delta.Read);
    EXPECT_EQ(delta.Text, "1.5  x  0");
    // a label a column late, text after column 80
    EXPECT_EQ(gnss::files::HeaderKindOf(Pad("KINE") + " MARKER NAME"), RinexHeaderKind::Marker);
    EXPECT_EQ(gnss::files::HeaderKindOf(Pad("") + "END OF HEADER       trailing"), RinexHeaderKind::End);
    EXPECT_EQ(gnss::files::HeaderKindOf(Pad("") + "NO SUCH LABEL"), RinexHeaderKind::Other);
    EXPECT_EQ(gnss::files::LabelOf(RinexHeaderKind::Version), "RINEX VERSION / TYPE");
}

// The event records' lines as values: an occupation's site, antenna and
// end, the external event's name (the line after it is its time, not a
// second event), and the new type lists of a header event with where each
// list stands; a file as the fuzz corpus holds it (RINEX 2.11, mixed).
TEST(RinexObs, EventRecordsHandTheirLinesOver) {
    using gnss::files::RinexHeaderKind;
    std::ifstream in(std::string(MZ_SOURCE_DIR) + "/fuzz/gnssfiles/corpus_obs/events211.o", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // a second external event line in the place of the event's time
    const std::string time = "       camera 2";
    ASSERT_NE(text.find(time), std::string::npos);
    text.replace(text.find(time), 60, Pad("       *** EXTERNAL EVENT XA in GPS time     ***"));
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<const RinexObsEpoch*> events;
    for (const auto& e : r.epochs)
        if (e.Flag >= 2 && e.Flag <= 5) events.push_back(&e);
    ASSERT_EQ(events.size(), 4u);
    for (const auto* e : events) ASSERT_EQ(e->EventItems.size(), e->EventLines.size());
    const auto& moving = events[0]->EventItems;
    EXPECT_EQ(moving[0].Kind, RinexHeaderKind::Marker);
    EXPECT_EQ(moving[0].Text, "KINE");
    EXPECT_EQ(moving[1].Name, "Description");
    EXPECT_EQ(moving[1].Value, "moving");
    const auto& stop = events[1]->EventItems;
    EXPECT_EQ(stop[1].AntennaType, "TRM29659.00     NONE");
    EXPECT_DOUBLE_EQ(stop[2].Values[0], 1.5);
    EXPECT_EQ(stop[3].Kind, RinexHeaderKind::LastObs);
    EXPECT_DOUBLE_EQ(stop[3].Time.Second, 30);
    const auto& types = events[2]->EventItems;
    EXPECT_EQ(types[0].Kind, RinexHeaderKind::ObsTypes2);
    EXPECT_TRUE(types[0].TypesWhole);
    const auto& external = events[3]->EventItems;
    EXPECT_TRUE(external[0].ExternalEvent);
    EXPECT_EQ(external[0].EventName, "XB");
    EXPECT_FALSE(external[1].ExternalEvent);
}

// The state a line leaves a list in, as a caller applying lines one by one
// sees it: the system a continuation line adds to, whether the list is
// whole; the count a GLONASS slot line announces and its bad entries.
TEST(RinexObs, AppliedHeaderLinesSayWhereTheirListsStand) {
    RinexObsReader reader{std::string_view()};
    const std::string lines[] = {
        Pad("     3.04           OBSERVATION DATA    M") + "RINEX VERSION / TYPE",
        Pad("R   15 C1C L1C D1C S1C C1P L1P D1P S1P C2C L2C D2C S2C C2P") + "SYS / # / OBS TYPES",
        Pad("       L2P D2P") + "SYS / # / OBS TYPES",
        Pad("  3 R01  1 R02 -4 R0x  5") + "GLONASS SLOT / FRQ #",
    };
    gnss::files::RinexHeaderItem item;
    std::string error;
    int number = 0;
    for (const auto& l : lines) ASSERT_TRUE(reader.ApplyHeaderLine(l, ++number, error, item)) << error;
    EXPECT_EQ(item.GlonassCount, 3);
    ASSERT_FALSE(item.GlonassProblems.empty());
    EXPECT_NE(item.GlonassProblems[0].find("'R0x'"), std::string::npos) << item.GlonassProblems[0];
    RinexObsReader again{std::string_view()};
    number = 0;
    ASSERT_TRUE(again.ApplyHeaderLine(lines[0], ++number, error, item));
    ASSERT_TRUE(again.ApplyHeaderLine(lines[1], ++number, error, item));
    EXPECT_EQ(item.TypesSystem, 'R');
    EXPECT_FALSE(item.TypesWhole);
    ASSERT_TRUE(again.ApplyHeaderLine(lines[2], ++number, error, item));
    EXPECT_EQ(item.TypesSystem, 'R');
    EXPECT_TRUE(item.TypesWhole);
    // a refused line still says what it was
    EXPECT_FALSE(again.ApplyHeaderLine(Pad("  1  2  x") + "APPROX POSITION XYZ", ++number, error, item));
    EXPECT_EQ(item.Kind, gnss::files::RinexHeaderKind::ApproxPosition);
    EXPECT_EQ(item.Text, "1  2  x");
}

// A header taken line by line by one reader and handed on to the reader of
// the epochs (as the import does) reads every file as one reader of the
// whole text does: the same epochs and values, a RINEX 2 header event's new
// types, and the same line in an error after the header.
TEST(RinexObs, HeaderHandedOnReadsAsTheWholeText) {
    std::string damaged = Slurp("testglo.12o");
    const size_t body = damaged.find('\n', damaged.find("END OF HEADER")) + 1;
    const size_t third = damaged.find("\n>", damaged.find("\n>", damaged.find("\n>", body) + 1) + 1) + 1;
    damaged.replace(third, 2, "> x");
    const std::string rinex2 = Slurp("30400920.05o"), rinex3 = Slurp("testglo.12o");
    for (const std::string* each : std::vector<const std::string*>{&rinex2, &rinex3, &damaged}) {
        const std::string& text = *each;
        SCOPED_TRACE(text.substr(0, 60));
        Read whole;
        {
            RinexObsReader reader{std::string_view(text)};
            whole = ReadAll(reader);
        }
        std::istringstream in(text);
        std::string line;
        RinexObsReader header{std::string_view()};
        int n = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string error;
            ++n;
            if (gnss::files::HeaderLabel(line) == "END OF HEADER") break;
            ASSERT_TRUE(header.ApplyHeaderLine(line, n, error)) << error;
        }
        const RinexObsReader::LineSource rest = [&](std::string_view& next) {
            if (!std::getline(in, line)) return false;
            next = line;
            return true;
        };
        RinexObsReader epochs(header, rest, n);
        Read handed;
        handed.header = epochs.Header();
        RinexObsEpoch e;
        for (;;) {
            const auto res = epochs.Next(e, handed.error);
            if (res != RinexObsReader::Result::Epoch) break;
            handed.epochs.push_back(e);
        }
        EXPECT_EQ(handed.error, whole.error);
        ASSERT_EQ(handed.epochs.size(), whole.epochs.size());
        EXPECT_GE(handed.epochs.size(), 3u);
        if (&text == &damaged) EXPECT_EQ(whole.error.rfind("line ", 0), 0u) << whole.error;
        for (size_t k = 0; k < whole.epochs.size(); ++k) {
            ASSERT_EQ(handed.epochs[k].Sats.size(), whole.epochs[k].Sats.size()) << k;
            EXPECT_EQ(handed.epochs[k].Line, whole.epochs[k].Line) << k;
            for (size_t s = 0; s < whole.epochs[k].Sats.size(); ++s) {
                const auto& a = handed.epochs[k].Sats[s];
                const auto& b = whole.epochs[k].Sats[s];
                EXPECT_EQ(a.Id, b.Id);
                ASSERT_EQ(a.Values.size(), b.Values.size()) << k << ' ' << b.Id;
                for (size_t v = 0; v < b.Values.size(); ++v) EXPECT_EQ(a.Values[v].Value, b.Values[v].Value);
            }
        }
    }
}
