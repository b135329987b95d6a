// The calculator's file conversion against PROJ's cs2cs, and its handling of
// short lines, bad numbers, signs and decimal separators.
#include "CoordSysTestSupport.h"

#include "coordsys/BatchConversion.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx {
namespace {

// Converts small files, and single lines, from geographic WGS 84 to UTM zone 32N, then checks the
// output bytes, the counters and the log. The fixture owns both coordinate systems, and every
// conversion object borrows them through wgs() and utm(). A test builds a template, writes its
// input under dir_, and runs the conversion to the path that OutputPathFor derives.
class BatchConversion : public test::CoordSysFixture {
protected:
    void SetUp() override {
        CoordSysFixture::SetUp();
        wgsOwn_ = std::make_unique<TQVX_YQVCoordSys>();
        utmOwn_ = std::make_unique<TQVX_YQVCoordSys>();
        wgsOwn_->AssignById("CSG_WGS_84", "", "", "", "");
        utmOwn_->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
    }
    void TearDown() override {
        // Both systems go before the base class tears down. As plain members they would live until
        // the fixture's destructor, after the base TearDown has run.
        wgsOwn_.reset();
        utmOwn_.reset();
        CoordSysFixture::TearDown();
    }
    // Each pair is a column index and the role of that column. Column 0 is carried through as text
    // ("A" stays "A"); columns 1 to 3 hold latitude, longitude and height on input and northing,
    // easting and height on output.
    static RBatchTemplate NameNeh(char decimal = '.', std::string separator = ",") {
        RBatchTemplate t;
        t.Separator = std::move(separator);
        t.DecimalSeparator = decimal;
        t.Fields = {{0, 1}, {1, kBatchFirst}, {2, kBatchSecond}, {3, kBatchThird}};
        return t;
    }
    // getline yields no empty piece after a final separator, so a text of three lines ending in
    // '\n' splits into 3 parts, not 4. For the same reason an empty last column would not be
    // counted.
    static std::vector<std::string> Split(const std::string& s, char sep) {
        std::vector<std::string> r;
        std::stringstream in(s);
        for (std::string p; std::getline(in, p, sep);) r.push_back(p);
        return r;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = (dir_ / name).string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Binary mode keeps CR LF and UTF-16 bytes as given.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that can't be opened reads as an empty string, not as an error.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::unique_ptr<TQVX_YQVCoordSys> wgsOwn_, utmOwn_;
    const TQVX_YQVCoordSys& wgs() const { return *wgsOwn_; }
    const TQVX_YQVCoordSys& utm() const { return *utmOwn_; }
};

TEST_F(BatchConversion, ThousandPointsMatchCs2cs) {
    const std::string in = (dir_ / "points.csv").string();
    // The output path lies beside the input, so the points are copied to the test's folder first
    // and the test data stays untouched.
    std::filesystem::copy_file(std::string(MZ_TESTDATA_DIR) + "/coordsys/wgs84-points.csv", in);
    const std::string out = TBatchConversion::OutputPathFor(in);
    EXPECT_EQ(out, (dir_ / "points_converted.txt").string());
    const RBatchResult r = TBatchConversion(wgs(), utm(), NameNeh()).Run(in, out);
    EXPECT_EQ(r.Lines, 1000);
    EXPECT_EQ(r.Written, 1000);
    EXPECT_TRUE(r.Log.empty());
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));

    // Expected: cs2cs -f %.4f EPSG:4326 EPSG:32632 on the same points (easting, northing, height).
    std::map<std::string, std::array<double, 3>> expected;
    std::ifstream ref(std::string(MZ_TESTDATA_DIR) + "/coordsys/wgs84-points-utm32n.txt");
    // Points are keyed by name, so the comparison doesn't depend on line order. Duplicate names
    // would merge, which the count of 1000 below would show.
    for (std::string n; ref >> n;) ref >> expected[n][0] >> expected[n][1] >> expected[n][2];
    ASSERT_EQ(expected.size(), 1000u);
    std::stringstream got(Read(out));
    int compared = 0;
    for (std::string line; std::getline(got, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto p = Split(line, ',');
        ASSERT_EQ(p.size(), 4u) << line;
        // at() throws for an unknown name, where operator[] would add a point of zeros.
        const auto& e = expected.at(p[0]);
        // The indexes cross over: the output has northing first, the reference has easting first.
        EXPECT_NEAR(std::stod(p[1]), e[1], 0.001) << line;  // northing
        EXPECT_NEAR(std::stod(p[2]), e[0], 0.001) << line;  // easting
        EXPECT_NEAR(std::stod(p[3]), e[2], 0.001) << line;
        ++compared;
    }
    EXPECT_EQ(compared, 1000);
}

TEST_F(BatchConversion, MinutesAndSecondsTakeTheSignOfTheDegrees) {
    RBatchTemplate t;
    t.Fields = {{0, kBatchFirst}, {1, kBatchLatMin}, {2, kBatchSecond}, {3, kBatchLonMin}, {4, kBatchThird}};
    t.LatitudeMode = t.LongitudeMode = 1;
    // With the same system on both sides the values must come back unchanged, so only the reading
    // and writing of signs is tested. In "-0,30" the degrees equal zero as a number, and the minus
    // has to survive from the text to give -0.5 degrees.
    const TBatchConversion same(wgs(), wgs(), t);
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"-45,30,-0,30,10", "-45,30.0000000,-0,30.0000000,10.0000"},
        {"45,30,0,30,10", "45,30.0000000,0,30.0000000,10.0000"},
        {"-0,30,-7,15,0", "-0,30.0000000,-7,15.0000000,0.0000"},
    };
    for (const auto& c : cases) {
        RBatchResult r;
        std::string out;
        ASSERT_TRUE(same.ConvertLine(c.line, 1, out, r)) << c.line;
        EXPECT_EQ(out, c.expected) << c.line;
    }
    // One field with degrees and minutes: "-45 30" is -45.5 degrees.
    RBatchTemplate one;
    one.Fields = {{0, kBatchFirst}, {1, kBatchSecond}};
    RBatchResult r;
    std::string out;
    ASSERT_TRUE(TBatchConversion(wgs(), wgs(), one).ConvertLine("-45 30,7", 1, out, r));
    EXPECT_EQ(out, "-45.500000000,7.000000000");
}

TEST_F(BatchConversion, ShortLinesBadNumbersAndTheTemplatesSeparator) {
    // Semicolons and a decimal comma; the process's own separator is never consulted.
    const TBatchConversion conv(wgs(), utm(), NameNeh(',', ";"));
    const std::string in = Write("in.txt",
                                 "A;48,5;9,25;300,5\r\n"
                                 "short;48,5\r\n"
                                 "B;north;9,25;300\r\n"
                                 "C;48,5;9,25;abc\r\n"
                                 "D;48.5;9,25;1.5\r\n");
    const std::string out = TBatchConversion::OutputPathFor(in);
    // An earlier output must be replaced. Were the run to append, the first name would read "oldA"
    // and the check of a[0] would fail.
    std::ofstream(out) << "old";
    const RBatchResult r = conv.Run(in, out);
    // The 5 lines split into 3 written, 1 short and 1 dropped.
    EXPECT_EQ(r.Lines, 5);
    EXPECT_EQ(r.Short, 1);
    // B is dropped; C and D go on with height 0 (D's height is not in the template's separator).
    EXPECT_EQ(r.Written, 3);
    EXPECT_EQ(r.Dropped, 1);
    // Short lines are counted but not logged. They still take a number, counted from 1, so B is
    // reported as string 3.
    ASSERT_EQ(r.Log.size(), 3u);
    EXPECT_EQ(r.Log[0], "String = 3 >> N : north -> No correct");
    EXPECT_EQ(r.Log[1], "String = 4 >> Z : abc -> No correct");
    EXPECT_EQ(r.Log[2], "String = 5 >> Z : 1.5 -> No correct");
    const auto lines = Split(Read(out), '\n');
    ASSERT_EQ(lines.size(), 3u);
    // cs2cs -f %.4f EPSG:4326 EPSG:32632 of 48.5 9.25 300.5: 518467.9555 5371905.7529 (easting, northing).
    const auto a = Split(lines[0], ';');
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], "A");
    EXPECT_EQ(a[1], "5371905,7529");
    EXPECT_EQ(a[2], "518467,9555");
    // Splitting at '\n' leaves the '\r' on the last field, which shows that output lines end in CR
    // LF.
    EXPECT_EQ(a[3], "300,5000\r");
    EXPECT_EQ(Split(lines[1], ';')[3], "0,0000\r");
    EXPECT_EQ(Split(lines[1], ';')[0], "C");
    EXPECT_EQ(Split(lines[2], ';')[0], "D");  // the angle parser reads either separator
}

TEST_F(BatchConversion, Utf16InputAndAMissingInputKeepsTheOldOutput) {
    // "A,48.5,9.25,300.5" as UTF-16 with its byte-order mark, CR LF ended.
    std::string wide("\xFF\xFE", 2);
    // A zero high byte after each character makes little-endian UTF-16; this holds for ASCII text
    // only.
    for (char c : std::string("A,48.5,9.25,300.5\r\n")) wide += std::string{c, '\0'};
    const std::string in = Write("wide.txt", wide);
    const std::string out = TBatchConversion::OutputPathFor(in);
    const TBatchConversion conv(wgs(), utm(), NameNeh());
    const RBatchResult r = conv.Run(in, out);
    EXPECT_EQ(r.Written, 1);
    // The result is written with one byte per character and no byte-order mark, even though the
    // input was UTF-16.
    EXPECT_EQ(Read(out), "A,5371905.7529,518467.9555,300.5000\r\n");  // cs2cs, as above

    const std::string kept = Write("kept_converted.txt", "old");
    // The run has to fail before it touches the existing output.
    EXPECT_ANY_THROW(conv.Run((dir_ / "missing.txt").string(), kept));
    EXPECT_EQ(Read(kept), "old");
}

TEST_F(BatchConversion, LogIsUtf16WithByteOrderMark) {
    const std::string path = (dir_ / "LogImportTxt.txt").string();
    WriteBatchLog(path, {"String = 3 >> N : é -> No correct"});
    const std::string bytes = Read(path);
    // Guards the indexing and the size() - 4 below, which would wrap round on a shorter file.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    // The length is passed because the literal holds a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(bytes.substr(2, 2), std::string("S\0", 2));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_NE(bytes.find(std::string("\xE9\0", 2)), std::string::npos);  // é as one UTF-16 unit
}

}  // namespace
}  // namespace qvx
