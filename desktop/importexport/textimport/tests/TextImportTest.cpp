/*
 * Drives the text import from raw file lines to earth-centred coordinates and compares the stages
 * with literal results. A coordinate template decides how a line is cut into cells and which role
 * a column has. ReadImportRow turns the cells into a row, and RowToECEF turns the row into x, y
 * and z. Bad cells go to a TImportLog, which FinishImportLog writes to a file and shows through
 * callbacks that the log fixture replaces. The log and reader tests work on real files in
 * temporary directories named with the process id.
 */
#include "importexport/TextImport.h"

#include "CoordSysTestSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/Wgs84Definitions.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace qvx {
namespace {

// Builds a template in memory, without a database. The roles become fields in the order given,
// with no format and no formula; a test that needs a formula sets it on the field afterwards.
TQVX_CoordTemplate Template(const std::string& separator, bool ignorNull, std::initializer_list<uint8_t> roles) {
    TQVX_CoordTemplate t;
    t.Separator = separator;
    t.IgnorNull = ignorNull;
    t.DecimalSeparator = '.';
    int k = 0;
    // Positions count from 1, so the roles {1, 2, 16} become columns 1, 2 and 3.
    for (uint8_t r : roles) t.Fields.push_back({++k, r, 0, {}});
    return t;
}

// The two splitters read the same separator text differently. By characters, each character of
// ";\t" cuts, so "a;b\tc" gives three cells; by text, the two characters together make one
// delimiter, which that line does not contain, so it stays one cell.
TEST(TextImportSplit, CellsByCharactersAndByText) {
    struct Case {
        std::string separator, line;
        // With ignorNull set, empty cells are dropped and later cells move up: "1;;3" gives two
        // cells instead of three, so 3 becomes the second column.
        bool ignorNull, byChars;
        std::vector<std::string> cells;
    } cases[] = {
        {";\t", "a;b\tc", false, true, {"a", "b", "c"}},
        {";\t", "a;b\tc", false, false, {"a;b\tc"}},
        {";", "1;;3", false, true, {"1", "", "3"}},
        {";", "1;;3", true, true, {"1", "3"}},
        {";", "1;;3", false, false, {"1", "", "3"}},
        {";", "1;;3", true, false, {"1", "3"}},
        {", ", " a , b ,c", false, false, {"a", "b ,c"}},  // the whole text is one delimiter
        {";", "   ", false, true, {}},                     // blank lines give no cells
        {";", "", false, false, {}},
        {";", " x ; y ", false, true, {"x", " y "}},    // the last piece keeps its blanks
        {";", ";;\t;", false, true, {}},                // separators and blanks only
        {";", "a\nb;c", false, true, {"a", "b", "c"}},  // a line feed cuts as a separator
        {" ", "1  2 3", false, true, {"1", "", "2", "3"}},
        {" ", "1  2 3", true, true, {"1", "2", "3"}},
        {";", "a;b;c;d;e;f", false, true, {"a", "b", "c", "d", "e", "f"}},
    };
    // The cells of a line into a vector that held the cells of another
    // line (more, fewer, longer) come out the same as into a new one.
    std::vector<std::string> reused;
    const TQVX_CoordTemplate wide = Template(";", false, {});
    for (const Case& c : cases) {
        const TQVX_CoordTemplate t = Template(c.separator, c.ignorNull, {});
        const auto cells = c.byChars ? SplitLineByChars(c.line, t) : SplitLineByText(c.line, t);
        EXPECT_EQ(cells, c.cells) << c.line << (c.byChars ? " by characters" : " by text");
        if (!c.byChars) continue;
        // The reused vector starts with no cells, with eight cells whose first is long, or with
        // one short cell. Cells left over from the earlier line, or a size that was not reduced,
        // would show up in the comparison.
        for (const char* before : {"", "a rather long first cell past any short buffer;b;c;d;e;f;g;h", "x"}) {
            SplitLineByChars(before, wide, reused);
            SplitLineByChars(c.line, t, reused);
            EXPECT_EQ(reused, c.cells) << c.line << " after " << before;
        }
    }
}

TEST(TextImportCells, NumbersFormatsAndFormulas) {
    // The pair "#0" is taken out and the rest closes up: "12#045.5" gives "1245.5".
    EXPECT_EQ(RemoveHashZero("12#045.5"), "1245.5");
    double v = 0;
    ASSERT_TRUE(ReadPlainNumber(RemoveHashZero("12#045.5"), '.', v));
    EXPECT_EQ(v, 1245.5);
    // Only the template's separator: "1,5" is no number with '.'.
    EXPECT_FALSE(ReadPlainNumber("1,5", '.', v));
    ASSERT_TRUE(ReadPlainNumber("1,5", ',', v));
    EXPECT_EQ(v, 1.5);

    struct FormatCase {
        // Format 1 rounds to a whole number and format 2 to one decimal, with ties going to the
        // even digit: 2.5 gives 2 but 3.5 gives 4, and 0.25 gives 0.2 but 0.75 gives 0.8. Formats
        // 0 and 11 leave the value as it is.
        int format;
        double in, out;
    } formats[] = {{1, 2.5, 2},    {1, 3.5, 4},     {1, -2.5, -2}, {2, 0.25, 0.2},
                   {2, 0.75, 0.8}, {3, 1.005, 1.0}, {0, 2.5, 2.5}, {11, 2.5, 2.5}};
    for (const FormatCase& c : formats) {
        TQVX_FiducialFieldRec f;
        f.Format = c.format;
        double x = c.in;
        ApplyFormat(f, x);
        EXPECT_DOUBLE_EQ(x, c.out) << "Format " << c.format << " on " << c.in;
    }

    // A formula that fails must leave the value untouched, so "V/0" on 3.5 still holds 3.5. An
    // empty formula counts as success and changes nothing. SQR and SQRT both take a square root
    // here: 16 gives 4, then 2.
    struct FormulaCase {
        std::string formula;
        double in, out;
        bool ok;
    } formulas[] = {
        {"V*2", 3.5, 7, true},         {"v/2+1", 3, 2.5, true}, {"V^2", -3, 9, true},  // the value goes in whole, sign included
        {"SQRT(SQR(16))", 0, 2, true}, {"V+", 3.5, 3.5, false}, {"V/0", 3.5, 3.5, false}, {"", 3.5, 3.5, true},
    };
    for (const FormulaCase& c : formulas) {
        TQVX_CoordTemplate t = Template(";", false, {2});
        t.Fields[0].Formula = c.formula;
        TImportLog log;
        double x = c.in;
        // The arguments 0 and 1 are the index of the field in the template and the line number,
        // which comes back in the log as "String = 1".
        EXPECT_EQ(ApplyFormula(t, 0, 1, &log, x), c.ok) << c.formula;
        EXPECT_DOUBLE_EQ(x, c.out) << c.formula;
        // A formula that works must add nothing to the log, and one that fails must add exactly
        // one line.
        if (c.ok)
            EXPECT_TRUE(log.Empty()) << c.formula;
        else
            EXPECT_THAT(log.Lines(), ::testing::ElementsAre("String = 1 >> function -> Not correct")) << c.formula;
    }
}

TEST(TextImportCells, ExampleFormulaOfTheWindowEvaluates) {
    // The example the formula input shows; every function in it must be known.
    TQVX_CoordTemplate t = Template(";", false, {2});
    t.Fields[0].Formula =
        "V+ARCTAN(TAN(45))-ARCSIN(SIN(45))+ARCCOS(COS(45))+SQRT(SQR(45))+ROUND(45.1111)/INT(45.1111)-"
        "FRAC(45.1111)*TRUNC(45.1111)+ABS(-45)+LN(EXP(1))+LOG(10)^2";
    double x = 1;
    // The log pointer may be null. The result is checked only for being finite, so this test shows
    // that the functions are known and leaves their values open.
    EXPECT_TRUE(ApplyFormula(t, 0, 1, nullptr, x));
    EXPECT_TRUE(std::isfinite(x));
}

// Adds no state of its own; it puts the row tests in a suite of their own on top of the
// coordinate-system fixture.
class TextImportRows : public test::CoordSysFixture {};

// The sign travels apart from the degrees because a zero cannot show it in a comparison: "-0" with
// 30 minutes has to give -0.5. A hemisphere letter sets it too: "W 12" with 15 minutes and 36
// seconds is 12 + 0.25 + 0.01, negated to -12.26.
TEST_F(TextImportRows, AnglesCombineWithTheSignOfTheDegrees) {
    TQVX_YQVCoordSys wgs;  // WGS 84 geodetic
    struct Case {
        std::string degrees;
        double minutes, seconds, expected;
    } cases[] = {
        {"-33", 30, 0, -33.5},    {"33S", 30, 0, -33.5},    {"33", 30, 0, 33.5},   {"-0", 30, 0, -0.5},
        {"W 12", 15, 36, -12.26}, {"55 30 00", 0, 0, 55.5}, {"-45", 30, 0, -45.5},
    };
    for (const Case& c : cases) {
        double v = 0;
        int sign = 1;
        ASSERT_TRUE(ParseCoordValueSigned(&wgs, c.degrees, v, sign)) << c.degrees;
        EXPECT_NEAR(CombineAngle(v, c.minutes, c.seconds, sign), c.expected, 1e-12) << c.degrees;
    }
    double v = 0;
    int sign = 1;
    // Text that is no angle is refused through the return value, not by an exception.
    EXPECT_FALSE(ParseCoordValueSigned(&wgs, "xx", v, sign));
    // Without a geodetic system only numbers read, with either separator.
    ASSERT_TRUE(ParseCoordValueSigned(nullptr, "-12,5", v, sign));
    EXPECT_EQ(v, -12.5);
    // The sign is reported in addition to a value that is already negative.
    EXPECT_EQ(sign, -1);
    // Degrees, minutes and seconds in one cell need the geodetic system; the same text read as
    // 55.5 above.
    EXPECT_FALSE(ParseCoordValueSigned(nullptr, "55 30 00", v, sign));
}

// The last argument is the number that stands in for an empty name, here "4". Doubled quotes
// inside a quoted name become one, and an apostrophe is not taken for a quote.
TEST(TextImportNames, DecodedDequotedOrNumbered) {
    TQVX_CoordTemplate t = Template(",", false, {1});
    t.DequoteNames = true;
    EXPECT_EQ(ImportPointName("\"A 1\"", t, 4), "A 1");
    EXPECT_EQ(ImportPointName("\"say \"\"hi\"\"\"", t, 4), "say \"hi\"");
    EXPECT_EQ(ImportPointName("O'Brien", t, 4), "O'Brien");
    EXPECT_EQ(ImportPointName("", t, 4), "4");
    // The bytes FC DF are not valid UTF-8, so they are read as 8-bit text and converted. The next
    // case is valid UTF-8 already and must not be converted a second time.
    EXPECT_EQ(ImportPointName("Gr\xFC\xDF", t, 4), "Gr\xC3\xBC\xC3\x9F");          // 8-bit text
    EXPECT_EQ(ImportPointName("Gr\xC3\xBC\xC3\x9F", t, 4), "Gr\xC3\xBC\xC3\x9F");  // already UTF-8
    t.DequoteNames = false;
    EXPECT_EQ(ImportPointName("\"A 1\"", t, 4), "\"A 1\"");
}

// Replaces the viewer and error callbacks of the import log with ones that record their calls, so
// that no window opens. Each test gets a fresh directory and empty records.
class TextImportLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("textimport-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The setter returns the callback it replaces, which is kept for TearDown. The new one
        // captures this fixture and must not outlive it.
        saved_ = SetImportLogViewer([this](const std::string& path) {
            shown_.push_back(path);
            return viewerWorks_;
        });
        savedError_ = SetImportLogError([this](const std::string& text) { errors_.push_back(text); });
    }
    void TearDown() override {
        // Without this, a later import in the same process would call into a destroyed fixture.
        SetImportLogViewer(saved_);
        SetImportLogError(savedError_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    TImportLogViewer saved_;
    TImportLogError savedError_;
    std::vector<std::string> shown_, errors_;
    bool viewerWorks_ = true;
};

TEST_F(TextImportLog, OnlyALogWithLinesIsWrittenAndShown) {
    // A log without lines gives an empty path, and neither a file nor a viewer call follows.
    EXPECT_EQ(FinishImportLog(TImportLog(), dir_.string()), "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "LogImportTxt.txt"));
    EXPECT_TRUE(shown_.empty());

    TImportLog log;
    log.AddCell(2, "Latitude,\xC2\xB0", "xx");
    log.AddNotConverted(3);
    const std::string path = FinishImportLog(log, dir_.string());
    EXPECT_EQ(path, (dir_ / "LogImportTxt.txt").string());
    // Binary mode keeps the CR LF line ends visible, so the text is compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "String = 2 >> Latitude,\xC2\xB0 : xx -> Not correct\r\nString = 3 >> Can't convert coordinates\r\n");
    EXPECT_EQ(shown_, std::vector<std::string>{path});
    EXPECT_TRUE(errors_.empty());

    // A viewer that cannot start: the path is shown in the error box.
    viewerWorks_ = false;
    FinishImportLog(log, dir_.string());
    EXPECT_EQ(errors_, std::vector<std::string>{path});
}

// The same role number has a caption for each kind of system: role 2 is a latitude in a geodetic
// system and X in a Cartesian one. Role 17 keeps its caption in a plane system, role 37 carries no
// unit, and the blank after "Point name" belongs to the caption.
TEST(TextImportCaptions, ByTheSystemsKind) {
    EXPECT_EQ(RoleCaption(2, TCaptionKind::Geodetic, "Meters"), "Latitude,\xC2\xB0");
    EXPECT_EQ(RoleCaption(3, TCaptionKind::Plane, "Meters"), "Easting, Meters");
    EXPECT_EQ(RoleCaption(2, TCaptionKind::Cartesian, "Meters"), "X, Meters");
    EXPECT_EQ(RoleCaption(4, TCaptionKind::Geodetic, "Meters"), "Height, Meters");
    EXPECT_EQ(RoleCaption(17, TCaptionKind::Plane, "Meters"), "Lat\"");
    EXPECT_EQ(RoleCaption(40, TCaptionKind::Cartesian, "Meters"), "Base Z, Meters");
    EXPECT_EQ(RoleCaption(37, TCaptionKind::Plane, "Meters"), "Antenna Height");
    EXPECT_EQ(RoleCaption(1, TCaptionKind::Plane, "Meters"), "Point name ");
}

TEST_F(TextImportRows, RowReadingLogsBadCellsAndGoesOn) {
    TQVX_YQVCoordSys wgs;
    wgs.AssignById("CSG_WGS_84", "", "", "", "");
    ASSERT_TRUE(wgs.IsGeodetic());
    // In order: name, latitude degrees, latitude minutes, longitude degrees, height, two comment
    // columns and the number code.
    TQVX_CoordTemplate t = Template(";", false, {1, 2, 16, 3, 4, 15, 15, 32});
    TRowReading reading;
    reading.System = &wgs;
    TImportLog log;
    // Latitude comes from two cells, -33 and 30 minutes, giving -33.5. The height cell "1#0012.5"
    // loses its "#0" and reads as 1012.5.
    TImportRow row = ReadImportRow(SplitLineByChars("P1;-33;30;151.25;1#0012.5;a;b;7", t), t, reading, 1, log);
    EXPECT_TRUE(log.Empty());
    EXPECT_FALSE(row.Failed);
    EXPECT_EQ(row.Name, "P1");
    EXPECT_DOUBLE_EQ(row.Latitude(), -33.5);
    EXPECT_DOUBLE_EQ(row.Longitude(), 151.25);
    EXPECT_DOUBLE_EQ(row.Height, 1012.5);
    EXPECT_EQ(row.Texts[irComment], "ab");  // joined in column order
    EXPECT_EQ(row.Integers[irNumberCode], 7);

    // A bad cell does not end the row: latitude, height and number code are all reported in one
    // pass. The empty comment cells are no error. The log was still empty before this row, so the
    // three lines belong to it.
    row = ReadImportRow(SplitLineByChars("P2;xx;0;151;h;;;z", t), t, reading, 2, log);
    EXPECT_TRUE(row.Failed);
    // The height has a flag of its own because some systems can do without it, as the next test
    // shows.
    EXPECT_TRUE(row.HeightFailed);
    EXPECT_THAT(log.Lines(), ::testing::ElementsAre("String = 2 >> Latitude,\xC2\xB0 : xx -> Not correct",
                                                    "String = 2 >> Height, meters : h -> Not correct",
                                                    "String = 2 >> Number code : z -> Not correct"));
    // Fields beyond the last cell are not read.
    row = ReadImportRow(SplitLineByChars("P3;10", t), t, reading, 3, log);
    // Two cells for eight fields fill the name and the first coordinate. Without the second one
    // the row cannot be converted.
    EXPECT_TRUE(row.HasFirst);
    EXPECT_FALSE(row.HasSecond);
    double x, y, z;
    EXPECT_FALSE(RowToECEF(row, wgs, x, y, z));
}

TEST_F(TextImportRows, HeightOfAnEarthCentredSystemIsNeeded) {
    TQVX_YQVCoordSys utm, ecef;
    utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
    auto e = std::make_unique<TQVX_YQVCoordSys>();
    e->LoadFromXml("ECEF", "WGS 84 XYZ", wgs84::GeocentricDefinition());
    ASSERT_TRUE(e->IsECEF());
    // Roles 2, 3 and 4 put the northing before the easting for the plane system, the reverse of
    // the order in the cs2cs command below.
    const TQVX_CoordTemplate t = Template(",", false, {2, 3, 4});
    TRowReading reading;
    TImportLog log;
    double x, y, z;
    // The system set here must be the one later given to RowToECEF, so it is changed along with
    // the row.
    reading.System = e.get();
    TImportRow row = ReadImportRow(SplitLineByChars("3900000,1000000,h", t), t, reading, 1, log);
    // In an earth-centred system the third value is a coordinate like the others, and without it
    // there is no position.
    EXPECT_FALSE(RowToECEF(row, *e, x, y, z));
    reading.System = &utm;
    row = ReadImportRow(SplitLineByChars("5000000,500000,h", t), t, reading, 1, log);
    // The same unreadable height does not stop a projected system: the expected values are those
    // for height 0.
    ASSERT_TRUE(RowToECEF(row, utm, x, y, z));
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 <<< "500000 5000000 0" (PROJ 9.1.1)
    EXPECT_NEAR(x, 4351992.3603, 1e-3);
    EXPECT_NEAR(y, 1166112.8384, 1e-3);
    EXPECT_NEAR(z, 4499392.9529, 1e-3);
}

TEST(TextImportReader, LinesOfEightBitAndUtf16Files) {
    const auto dir = std::filesystem::temp_directory_path() / ("textimport-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto plain = dir / "plain.txt", wide = dir / "wide.txt";
    // The blank line must come back as an empty string, so that line numbers match the file, and
    // the last line must come back although no line end follows it. The temporary stream closes at
    // the end of the statement, before a reader opens the file.
    std::ofstream(plain, std::ios::binary) << "a;1\r\n\r\nb;2";
    {
        std::ofstream w(wide, std::ios::binary);
        const std::u16string text = u"\uFEFFx;1\r\ny;2\r\n";
        // Low byte first, so the file is little-endian and begins with FF FE. The mark must not
        // reach the first cell.
        for (char16_t c : text) w.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
    }
    std::vector<std::string> lines;
    std::string line;
    TTemplateLineReader r(plain.string(), true);
    while (r.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a;1", "", "b;2"}));
    EXPECT_EQ(r.LineNumber(), 3);
    lines.clear();
    TTemplateLineReader w(wide.string(), true);
    while (w.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"x;1", "y;2"}));
    // Big-endian UTF-16 with its mark FE FF (iconv -t UTF-16BE after a BOM):
    // the mark is no part of the first name, and a character past ASCII reads.
    const auto big = dir / "big.txt";
    {
        std::ofstream b(big, std::ios::binary);
        const std::u16string text = u"\uFEFFP\u00FC;1\r\nQ;2\r\n";
        for (char16_t c : text) b.put(static_cast<char>(c >> 8)).put(static_cast<char>(c & 0xFF));
    }
    lines.clear();
    TTemplateLineReader be(big.string(), true);
    while (be.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"P\xC3\xBC;1", "Q;2"}));
    // A UTF-8 file with its mark, as Notepad saves it: read with or without UTF-16.
    const auto marked = dir / "marked.txt";
    // The literal is split because a hex escape takes in every hex digit that follows: "\xBC1"
    // would be read as one escape.
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBFP\xC3\xBC"
                                               "1;1\r\nP2;2";
    for (bool allowUtf16 : {true, false}) {
        lines.clear();
        TTemplateLineReader m(marked.string(), allowUtf16);
        while (m.Next(line)) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"P\xC3\xBC"
                                                   "1;1",
                                                   "P2;2"}));
    }
    // Lines across the 64 kB buffer, CR LF split between two fills; a line
    // past the bound (set low here) refused with its number.
    const auto longer = dir / "long.txt";
    // 65535 letters and the CR make 65536 bytes, exactly 64 kB.
    const std::string wide1(65535, 'a');  // its CR ends the first buffer, its LF begins the next
    std::ofstream(longer, std::ios::binary) << wide1 << "\r\n" << std::string(3000, 'b') << "\r\nc";
    lines.clear();
    TTemplateLineReader l(longer.string(), false);
    while (l.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{wide1, std::string(3000, 'b'), "c"}));
    EXPECT_DOUBLE_EQ(l.Fraction(), 1.0);
    // A line of the bound with its CR LF reads; one byte more with a bare LF
    // is refused (the room kept for the line's end is not the line's).
    const auto edge = dir / "edge.txt";
    // Eight letters with CR LF take ten bytes and nine letters with LF take ten as well, so a
    // check on the raw byte count could not tell the allowed line from the refused one.
    std::ofstream(edge, std::ios::binary) << std::string(8, 'e') << "\r\n" << std::string(9, 'f') << "\n";
    TTemplateLineReader e8(edge.string(), false, 8);
    ASSERT_TRUE(e8.Next(line));
    EXPECT_EQ(line, std::string(8, 'e'));
    const struct {
        std::filesystem::path file;
        bool allowUtf16;
        size_t bound;
        const char* message;
    } bounded[] = {
        {longer, false, 2000, ": line 1 is longer than 2000 bytes"},
        {edge, false, 8, ": line 2 is longer than 8 bytes"},
        {wide, true, 4, ": line 1 is longer than 4 bytes"},  // "x;1" is six bytes of UTF-16
    };
    for (const auto& c : bounded) {
        // The reader is built outside the try block: the refusal has to come from reading a line,
        // not from opening the file.
        TTemplateLineReader b(c.file.string(), c.allowUtf16, c.bound);
        try {
            while (b.Next(line)) {
            }
            ADD_FAILURE() << "no line refused in " << c.file;
        } catch (const ExceptionQVX& e) {
            // Only the end of the message is compared, as the text before the colon depends on the
            // temporary directory.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A missing file is reported by the constructor, before any call to Next.
    EXPECT_THROW(TTemplateLineReader((dir / "missing.txt").string(), false), std::exception);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qvx
