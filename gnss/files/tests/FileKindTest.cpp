// What a file is from its first bytes and lines, for the import and for
// precise point positioning alike: real files of each kind, then the forms
// on which the two once disagreed.
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/TextLines.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace gnss::files;

using test::HeaderLine;

// Expected values: each file's own first line (head -1; the compact file's
// third line for the RINEX version it restores to).
TEST(FileKind, RealFilesOfEachKind) {
    struct Case {
        const char* file;
        TextKind kind;
        double version;
        char type, system, sp3;
    } const cases[] = {
        {"rinex/07590920.05o", TextKind::RinexObservation, 2.10, 'O', 'G', ' '},
        {"rinex/testglo.12o", TextKind::RinexObservation, 3.03, 'O', 'M', ' '},
        {"rinex/P43300USA_R_20190012056_17M_15S_MO.crx", TextKind::CompactRinex, 3.03, ' ', ' ', ' '},
        {"rinex/brdc0910.09g", TextKind::RinexNavigation, 2.01, 'G', ' ', ' '},
        {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", TextKind::RinexNavigation, 3.04, 'N', 'M', ' '},
        {"rinex/mixed4_excerpt.rnx", TextKind::RinexNavigation, 4.00, 'N', 'M', ' '},
        {"clock/GRG0MGXFIN_20201770000_head.clk", TextKind::RinexClock, 3.00, 'C', 'G', ' '},
        {"sp3/example1.sp3a", TextKind::Sp3, 0, ' ', ' ', 'a'},
        {"sp3/igs15904.sp3", TextKind::Sp3, 0, ' ', ' ', 'c'},
        {"sp3/minimal.sp3d", TextKind::Sp3, 0, ' ', ' ', 'd'},
        {"antenna/igs05.atx", TextKind::Antex, 1.4, ' ', ' ', ' '},
        {"bias/esbc2020177_osb.bia", TextKind::BiasSinex, 0, ' ', ' ', ' '},
        {"bias/P1C12011.DCB", TextKind::Dcb, 0, ' ', ' ', ' '},
        {"bias/P1P22011.DCB", TextKind::Dcb, 0, ' ', ' ', ' '},
        {"sinex/auspos-str1-3sites.snx", TextKind::Sinex, 2.01, ' ', ' ', ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = test::Text(c.file);
        ASSERT_FALSE(text.empty());
        const TextFileKind k = KindOfText(text);
        EXPECT_EQ(k.Kind, c.kind);
        EXPECT_NEAR(k.Version, c.version, 1e-9);
        EXPECT_EQ(k.Type, c.type);
        EXPECT_EQ(k.System, c.system);
        EXPECT_EQ(k.Sp3Version, c.sp3);
        EXPECT_EQ(PackingOf(text), Packing::None);
    }
    EXPECT_EQ(PackingOf(test::Text("ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz")), Packing::Gzip);
    // a packed SINEX: told by its packing, then by what it unpacks to
    const std::string packed = Gzip(test::Text("sinex/auspos-str1-3sites.snx"));
    EXPECT_EQ(PackingOf(packed), Packing::Gzip);
    std::string text, error;
    ASSERT_TRUE(Gunzip(packed, text, error)) << error;
    EXPECT_EQ(KindOfText(text).Kind, TextKind::Sinex);
}

TEST(FileKind, TextsAndTheFormsWritersVary) {
    const std::string end = HeaderLine("", "END OF HEADER");
    const std::string obs211 = HeaderLine("     2.11           OBSERVATION DATA    G", "RINEX VERSION / TYPE");
    struct Case {
        const char* what;
        std::string text;
        TextKind kind;
        double version;
    } const cases[] = {
        {"empty", "", TextKind::Empty, 0},
        {"prose", "base on the nail\n", TextKind::Unknown, 0},
        {"meteo", HeaderLine("     2.11           METEOROLOGICAL DATA", "RINEX VERSION / TYPE") + end, TextKind::RinexMeteo,
         2.11},
        {"another type letter", HeaderLine("     2.11           X", "RINEX VERSION / TYPE"), TextKind::RinexOther, 2.11},
        {"CR LF line ends", HeaderLine("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE\r"),
         TextKind::RinexObservation, 3.04},
        // the type letter in lower case or a column late, as some writers give it
        {"lower-case type", HeaderLine("     2.11           o", "RINEX VERSION / TYPE") + end, TextKind::RinexObservation, 2.11},
        {"type a column late", HeaderLine("     2.11            O", "RINEX VERSION / TYPE") + end, TextKind::RinexObservation,
         2.11},
        {"text past column 80", HeaderLine("     2.11           O", "RINEX VERSION / TYPE  x") + end, TextKind::RinexObservation,
         2.11},
        {"no version number", HeaderLine("     x.yy           O", "RINEX VERSION / TYPE"), TextKind::RinexObservation, 0},
        // a comment naming code biases does not make a RINEX file a DCB file
        {"RINEX with a DCB comment", obs211 + HeaderLine("CODE BIASES FOR SATELLITES (DCB)", "COMMENT") + end,
         TextKind::RinexObservation, 2.11},
        {"compact, label spaced once", HeaderLine("1.0                 COMPACT RINEX FORMAT", "CRINEX VERS / TYPE"),
         TextKind::CompactRinex, 0},
        {"SP3 without flag and year", "#aXX\n", TextKind::Unknown, 0},
        {"ERP", "version 2\n  MJD   Xpole   Ypole  UT1-UTC\n", TextKind::Erp, 0},
        {"BLQ",
         "$$ ocean loading\n  ONSA\n" +
             [] {
                 std::string rows;
                 for (int i = 0; i < 6; ++i) rows += "  .1 .1 .1 .1 .1 .1 .1 .1 .1 .1 .1\n";
                 return rows;
             }(),
         TextKind::Blq, 0},
        // the SINEX family by its header line's letters (headers of the format descriptions)
        {"SINEX of mzprocess", "%=SNX 2.02 MZP 27:001:00000 MZP\n", TextKind::Sinex, 2.02},
        {"SINEX, four-digit years", "%=SNX 2.10 IGS 2024:100:00000 IGS 2024:099:00000 2024:099:86370 P 00003 2 S\n",
         TextKind::Sinex, 2.10},
        {"troposphere SINEX", "%=TRO 2.00 COD 24:100:00000 COD 24:099:00000 24:099:86370 P MIX\n", TextKind::SinexTroposphere,
         2.00},
        {"Bias-SINEX", "%=BIA 1.00 COD 2020:178:00000 COD 2020:177:00000 2020:178:00000 R 00001\n", TextKind::BiasSinex, 0},
        {"SINEX-like letters, no blank", "%=SNXX 2.02\n", TextKind::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextFileKind k = KindOfText(c.text);
        EXPECT_EQ(k.Kind, c.kind);
        EXPECT_NEAR(k.Version, c.version, 1e-9);
    }
    struct Packed {
        std::string start;
        Packing packing;
    } const packed[] = {{"\x1f\x8b\x08", Packing::Gzip}, {"\x1f\x9d\x90", Packing::Compress},
                        {"BZh9", Packing::Bzip2},        {std::string("PK\x03\x04", 4), Packing::Zip},
                        {"BZh0", Packing::None},         {"\x1f", Packing::None}};
    for (const Packed& p : packed) EXPECT_EQ(PackingOf(p.start), p.packing) << p.start;
}

// The import's version codes, from the version as its line writes it: each
// version of RINEX 2.11 and 3.05's histories (their documents' own lists),
// and the ones read by 3.04's record rules.
TEST(FileKind, VersionCodes) {
    struct Case {
        const char* field;  // columns 1-20
        double version;
        int code;
    } const cases[] = {
        {"     2.00", 2.00, 1},
        {"     2.01", 2.01, 1},
        {"     2.10", 2.10, 2},
        {"     2.11", 2.11, 3},
        {"2.12", 2.12, 4},
        {"     3.00", 3.00, 5},
        {"     3.01", 3.01, 6},
        {"     3.02", 3.02, 7},
        {"     3.03", 3.03, 8},
        {"     3.04", 3.04, 9},
        {"     3.05", 3.05, 10},
        // later versions keep the 3.04 record layout
        {"     3.06", 3.06, 9},
        {"     4.00", 4.00, 9},
        {"     4.02", 4.02, 9},
        // other versions, or none
        {"     1.00", 1.00, 0},
        {"     2.13", 2.13, 0},
        {"     5.00", 5.00, 0},
        {"     2.1x", 0, 0},
        {"", 0, 0},
        {"    +2.11", 2.11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string line = HeaderLine(c.field, "RINEX VERSION / TYPE");
        EXPECT_NEAR(RinexVersionOf(line), c.version, 1e-12);
        EXPECT_EQ(RinexVersionCode(RinexVersionOf(line)), c.code);
    }
}

// A header line's label as every reader tells it: columns 61-80 with the
// blanks and control bytes around them cut, a label that runs on across
// column 80 taken whole.
TEST(FileKind, HeaderLabelsWhereWritersPlaceThem) {
    const std::string content(60, ' ');
    struct Case {
        const char* what;
        std::string line;
        const char* label;
    } const cases[] = {
        {"in its columns", content + "END OF HEADER", "END OF HEADER"},
        {"blanks to column 80", content + "END OF HEADER       ", "END OF HEADER"},
        {"CR line end", content + "END OF HEADER\r", "END OF HEADER"},
        {"a tab after it", content + "END OF HEADER\t", "END OF HEADER"},
        {"a column late", content + " MARKER NAME", "MARKER NAME"},
        {"text after column 80", content + "ANT # / TYPE        extra", "ANT # / TYPE"},
        {"text right after column 80", content + "ANT # / TYPE       #extra", "ANT # / TYPE       #extra"},
        {"a 20-letter label a column late", content + " RINEX VERSION / TYPE", "RINEX VERSION / TYPE"},
        {"a 20-letter label, text after", content + "RINEX VERSION / TYPE x", "RINEX VERSION / TYPE"},
        {"no label", content, ""},
        {"a short line", "     2.11", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HeaderLabel(c.line), c.label) << c.what;
}

// The import's kinds keep the numbers the desktop's file lists hold: a kind
// renumbered would send an entry of an older list to another reader.
TEST(FileKind, ImportKindsKeepTheirNumbers) {
    const std::pair<ImportKind, int> kinds[] = {
        {ImportKind::Unknown, -1},
        {ImportKind::PreciseOrbits, 0},
        {ImportKind::NativeLog, 1},
        {ImportKind::Observation, 11},
        {ImportKind::Navigation, 12},
        {ImportKind::Meteo, 13},
        {ImportKind::CompactObservation, 14},
        {ImportKind::CompressPacked, 15},
        {ImportKind::Packed, 16},
        {ImportKind::Rtcm3, 17},
        {ImportKind::Cmr, 18},
        {ImportKind::Ubx, 19},
        {ImportKind::Archive, 20},
        {ImportKind::Clock, 21},
        {ImportKind::Sinex, 22},
        {ImportKind::ProcessingFile, 23},
    };
    for (const auto& [kind, number] : kinds) EXPECT_EQ(static_cast<int>(kind), number);
}
