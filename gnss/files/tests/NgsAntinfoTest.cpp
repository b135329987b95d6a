#include "gnss/files/NgsAntinfo.h"
#include "gnss/files/Antex.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The shipped NGS file's TRM29659.00 entry (lines 1426-1432 of
// data/antenna/ngs_abs.pcv, the values as NGS publishes them), read in a
// locale whose decimal separator is a comma as well: the desktop runs in the
// user's locale, the fields are read the same.
TEST(NgsAntinfo, ReadsTheShippedEntryInAnyLocale) {
    const auto lines = Lines(std::string(MZ_SOURCE_DIR) + "/data/antenna/ngs_abs.pcv");
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("TRM29659.00          ", 0) != 0) ++at;
    ASSERT_LT(at + 6, lines.size());
    for (const char* locale : {"C", "de_DE.utf8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;
        std::string type, description, error;
        gnss::files::ParseNgsTypeLine(lines[at], type, description);
        EXPECT_EQ(type, "TRM29659.00");
        EXPECT_EQ(description, "D/M element, chokerings, -radome");  // the source "NGS (  4)" is beyond column 61
        gnss::files::NgsBand l1, l2;
        ASSERT_TRUE(gnss::files::ParseNgsBand(lines[at + 1], lines[at + 2], lines[at + 3], l1, error)) << error;
        ASSERT_TRUE(gnss::files::ParseNgsBand(lines[at + 4], lines[at + 5], lines[at + 6], l2, error)) << error;
        EXPECT_DOUBLE_EQ(l1.North, 0.0018) << locale;
        EXPECT_DOUBLE_EQ(l1.Up, 0.0910) << locale;
        EXPECT_DOUBLE_EQ(l1.Zenith[9], -0.0079) << locale;
        EXPECT_DOUBLE_EQ(l1.Zenith[16], 0.0052) << locale;
        EXPECT_DOUBLE_EQ(l2.Up, 0.1201) << locale;
        EXPECT_DOUBLE_EQ(l2.Zenith[18], 0.0) << locale;
    }
    std::setlocale(LC_ALL, "C");
}

// A field that is not a plain decimal number of at most 10 m fails, naming
// its text; blanks around a number and text beyond the last field do not.
TEST(NgsAntinfo, FieldsThatDoNotRead) {
    const std::string zen1 = "   0.0   0.1  -0.4  -1.5  -2.8  -4.2  -5.5  -6.8  -7.6  -7.9";
    const std::string zen2 = "  -7.7  -7.1  -5.9  -4.2  -1.7   1.3   5.2   0.0   0.0";
    struct Case {
        std::string offsets, first, second;
        bool ok;
        std::string named;  // the field text the error names
    } cases[] = {
        {"       1.8       0.0      91.0", zen1, zen2, true, ""},
        {"      +1.8       0.0      91.0  | L1 Offset (mm)", zen1, zen2, true, ""},  // comment beyond the fields
        {"       1.8       0.0", zen1, zen2, false, "''"},                           // up missing
        {"       1.8       x.0      91.0", zen1, zen2, false, "'x.0'"},
        {"       1.8       inf      91.0", zen1, zen2, false, "'inf'"},
        {"       1.8       nan      91.0", zen1, zen2, false, "'nan'"},
        {"       1.8    0x1p3      91.0", zen1, zen2, false, "'0x1p3'"},
        {"       1.8       1,5      91.0", zen1, zen2, false, "'1,5'"},
        {"       1.8    1.0e5      91.0", zen1, zen2, false, "'1.0e5'"},            // 100 m: no antenna
        {"       1.8       0.0      91.0", zen1.substr(0, 54), zen2, false, "''"},  // ninth variation cut
        {"       1.8       0.0      91.0", zen1, zen2.substr(0, 48), false, "''"},
    };
    for (const auto& c : cases) {
        gnss::files::NgsBand b;
        b.Up = -1;
        std::string error;
        EXPECT_EQ(gnss::files::ParseNgsBand(c.offsets, c.first, c.second, b, error), c.ok) << c.offsets;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(b.North, 0.0018) << c.offsets;
            EXPECT_DOUBLE_EQ(b.Up, 0.091) << c.offsets;
        } else {
            EXPECT_EQ(error, c.named + " is not a valid floating point value") << c.offsets;
            EXPECT_EQ(b.Up, -1) << "a failed band leaves its output alone";
        }
    }
}

// Antenna types as writers give them, in the columns ANTEX and ANTINFO name
// them by: the antenna's code in 1-16, the radome's in 17-20.
TEST(NgsAntinfo, AntennaTypesInTheirColumns) {
    const struct {
        const char* written;
        const char* columns;
    } cases[] = {
        {"TRM57971.00     NONE", "TRM57971.00     NONE"},
        {"TRM57971.00 NONE", "TRM57971.00     NONE"},       // closed up
        {"  LEIAR25.R3   LEIT  ", "LEIAR25.R3      LEIT"},  // shifted
        {"ASH701945E_M", "ASH701945E_M    NONE"},           // no radome written
        {"JAVRINGANT_DM    SCIS", "JAVRINGANT_DM   SCIS"},  // the radome a column late
        {"", ""},
        {"Emlid Reach RS2", "Emlid Reach RS2"},  // no IGS code: as written
        {"LEICA GS18 I", "LEICA GS18 I"},
        {"NOSUCH ANTENNA", "NOSUCH ANTENNA"},                    // a second word of other than 4
        {"ANTENNACODE_LONGER SCIS", "ANTENNACODE_LONGER SCIS"},  // a code over 16 columns
    };
    for (const auto& c : cases) EXPECT_EQ(gnss::files::AntennaTypeColumns(c.written), c.columns) << c.written;
}

// An entry found by its type in the shipped file: the first whose columns
// 1-20 name the type (AntennaTypeColumns: "TRM29659.00" is not taken for
// "TRM29659.00     SCIS" nor the other way round, the file's blank radome
// is NONE, a type closed up is found); a type with no entry, an entry cut
// short and one with a field that does not read fail, naming the type.
TEST(NgsAntinfo, FindsAnEntryByItsType) {
    std::ifstream in(std::string(MZ_SOURCE_DIR) + "/data/antenna/ngs_abs.pcv", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    struct Found {
        const char* type;
        double l1Up, l2North, l1Zenith15;  // m, from the file's lines
    };
    for (const Found f :
         {Found{"TRM29659.00", 0.0910, 0.0011, 0.0013}, Found{" TRM29659.00     SCIS ", 0.0877, 0.0001, 0.0005},
          Found{"AERAT2775_150   NONE", 0.0645, -0.0001, -0.0014}, Found{"TRM29659.00 SCIS", 0.0877, 0.0001, 0.0005},
          Found{"TRM29659.00     NONE", 0.0910, 0.0011, 0.0013}}) {
        gnss::files::NgsEntry e;
        std::string error;
        ASSERT_TRUE(gnss::files::FindNgsEntry(text, f.type, e, error)) << f.type << ": " << error;
        EXPECT_DOUBLE_EQ(e.Bands[0].Up, f.l1Up) << f.type;
        EXPECT_DOUBLE_EQ(e.Bands[1].North, f.l2North) << f.type;
        EXPECT_DOUBLE_EQ(e.Bands[0].Zenith[15], f.l1Zenith15) << f.type;
    }
    const std::string entry =
        "TRM29659.00          D/M element\n       1.8       0.0      91.0\n"
        "   0.0   0.1  -0.4  -1.5  -2.8  -4.2  -5.5  -6.8  -7.6  -7.9\n"
        "  -7.7  -7.1  -5.9  -4.2  -1.7   1.3   5.2   0.0   0.0\n";
    struct Refused {
        std::string text, type, message;
    } refused[] = {
        {text, "NOSUCH ANTENNA", "no calibration of NOSUCH ANTENNA"},
        {entry, "TRM29659.00", "the calibration of TRM29659.00 is malformed: the entry ends early"},
        {entry + "       1.1       x     120.1\n" + entry.substr(entry.find('\n', 40) + 1), "TRM29659.00",
         "the calibration of TRM29659.00 is malformed: 'x' is not a valid floating point value"},
    };
    for (const Refused& r : refused) {
        gnss::files::NgsEntry e;
        std::string error;
        EXPECT_FALSE(gnss::files::FindNgsEntry(r.text, r.type, e, error)) << r.message;
        EXPECT_EQ(error, r.message);
    }
}

// An ANTINFO entry as the receiver calibration of an ANTEX set: by its type,
// else the antenna's with the radome NONE (as ANTEX lookups fall back),
// under the type asked for and before the entries already there; a type
// with neither is refused by name and adds nothing.
TEST(NgsAntinfo, ReceiverEntryOfAnAntexSet) {
    std::ifstream in(std::string(MZ_SOURCE_DIR) + "/data/antenna/ngs_abs.pcv", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        std::string type;
        double l1Up, l2Zenith45;  // m, of the entry taken; 0: refused
    } cases[] = {
        {"TRM29659.00     SCIS", 0.0877, -0.0056},
        {"AERAT2775_150   SCIS  ", 0.0645, -0.0004},  // no SCIS entry: the NONE one
        {"TRM29659.00 SCIS", 0.0877, -0.0056},        // closed up
        {"NOSUCHANT       NONE", 0, 0},
    };
    for (const Case& c : cases) {
        gnss::files::Antex antex;
        antex.Entries.push_back({});
        antex.Entries.back().Type = "OTHER";
        std::string error;
        const bool ok = gnss::files::AddNgsReceiverEntry(text, c.type, antex, error);
        ASSERT_EQ(ok, c.l1Up != 0) << c.type << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find("NOSUCHANT"), std::string::npos) << error;
            EXPECT_EQ(antex.Entries.size(), 1u);
            continue;
        }
        ASSERT_EQ(antex.Entries.size(), 2u);
        const gnss::files::AntexEntry* e = antex.Receiver(c.type);
        ASSERT_EQ(e, &antex.Entries.front()) << c.type;
        EXPECT_DOUBLE_EQ(e->Frequencies.at("G01").Offset[2], c.l1Up) << c.type;
        EXPECT_DOUBLE_EQ(e->Frequencies.at("G02").VariationAt(45), c.l2Zenith45) << c.type;
    }
}

}  // namespace
