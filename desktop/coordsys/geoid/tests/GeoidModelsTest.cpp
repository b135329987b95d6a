/*
 * Checks geoid heights from grid files, EGM96 coefficients and stored local points against values
 * obtained by another route: PROJ's cct tool, closed formulas or planes simple enough to work out
 * by hand. The grid tests usually fill a TQVX_FlatGrid or import text, save it, and ask a second
 * object loaded from that file, so writer and reader are exercised together. Damaged input must
 * end in an ExceptionQVX, whose text is compared in the tables of bad files. The local geoid tests
 * share the database of the LegacyFixture and also cover lookup by name and the pairing of sites
 * with reference points. Argument order differs between calls: Height takes longitude first, while
 * local points and the project's GeoidHeight take latitude first.
 */
#include "coordsys/geoid/GeoidModels.h"
#include "mztest/TestFolder.h"

#include "LegacyTestSupport.h"
#include "core/ProgramDatabase.h"
#include "project/ProjectProperties.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// The test that needs this grid is skipped where the file does not exist.
const char* kEgm96Gtx = "/usr/share/proj/egm96_15.gtx";

// Returns what the command writes to standard output, without its exit status. If popen fails the
// loop is not entered and the result is empty, which the caller notices when it finds no number to
// read.
std::string RunShell(const std::string& cmd) {
    std::string out;
    // pclose as the deleter waits for the child and frees the stream on the way out; unique_ptr
    // does not call it for a null pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

TQVX_CoordSys GridSystem() {
    TQVX_CoordSys s;
    s.ID = kGeoidGridSystemId;
    return s;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and may
// reuse file names such as bad.grd without seeing another test's data.
class GeoidDir : public ::testing::Test {
protected:
    void SetUp() override { dir_ = mztest::MakeTempFolder("geoid-").string(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller opens the path. Binary mode keeps the bytes as given, including the
        // NULs in the hand-built headers.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A grid imported from a text file and saved, then loaded again.
    std::unique_ptr<TQVX_FlatGrid> ImportAndLoad(TQVX_TextGridImport& in, const std::string& name) {
        const auto sys = GridSystem();
        TQVX_FlatGrid g(&sys);
        g.ImportText(in);
        g.SetFileName((dir_ / name).string());
        g.Save();
        // A second object is used so that the checks see what the file holds and not what the
        // import left in memory.
        auto out = std::make_unique<TQVX_FlatGrid>(&sys);
        out->SetFileName((dir_ / name).string());
        out->Load();
        return out;
    }
    fs::path dir_;
};

// egm96_15.gtx written as a TXGEO grid: rows come south first in the GTX
// file and are stored north first; the first column is repeated at 180 E so
// every longitude has its cell.
std::string Egm96Txgeo(const fs::path& dir) {
    std::ifstream f(kEgm96Gtx, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
    // Assembles n big-endian bytes into an integer, whatever the byte order of the host. The cast
    // to uint8_t matters: where char is signed, a byte of 0x80 or more would otherwise be
    // sign-extended and overwrite the higher bytes.
    auto be = [&](size_t at, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(raw[at + i]);
        return v;
    };
    auto dbl = [&](size_t at) {
        const uint64_t v = be(at, 8);
        double d;
        // The bit pattern is copied, since converting the integer to double would change the
        // number and reading it through a cast pointer would break the aliasing rules.
        std::memcpy(&d, &v, 8);
        return d;
    };
    // The GTX header takes 40 bytes: four doubles with latitude before longitude, then the row and
    // column counts. The values start right behind it.
    const double lat0 = dbl(0), lon0 = dbl(8), dlat = dbl(16), dlon = dbl(24);
    const int rows = static_cast<int>(be(32, 4)), cols = static_cast<int>(be(36, 4));
    const auto sys = GridSystem();
    TQVX_FlatGrid g(&sys);
    g.header.X0 = lon0;
    g.header.Y0 = lat0;
    g.header.DX = dlon;
    g.header.DY = dlat;
    // The repeated column makes cols + 1 nodes, which span cols steps, whereas rows nodes span
    // only rows - 1 steps.
    g.header.X1 = lon0 + cols * dlon;
    g.header.Y1 = lat0 + (rows - 1) * dlat;
    g.header.SetDimensions(cols + 1, rows);
    g.AllocateData();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            // c % cols sends the extra last column back to column 0 of the same row. For r = 1 and
            // c = cols the index is cols, the first value of the second row.
            const uint32_t v = static_cast<uint32_t>(be(40 + 4 * (static_cast<size_t>(r) * cols + c % cols), 4));
            float x;
            std::memcpy(&x, &v, 4);
            g.SetValue(c, r, x);
        }
    // Up to here the header has the file's positive latitude step with the southern row first.
    // This call turns values and header round together, which is why the test below finds Y0 at 90
    // and a negative DY.
    g.NormaliseRowOrder();
    const std::string path = (dir / "egm96.grd").string();
    g.SetFileName(path);
    g.Save();
    return path;
}

TEST_F(GeoidDir, Egm96GridAgreesWithProjVgridshift) {
    if (!fs::exists(kEgm96Gtx)) GTEST_SKIP() << "proj-data is not installed";
    const auto sys = GridSystem();
    TQVX_FlatGrid g(&sys);
    g.SetFileName(Egm96Txgeo(dir_));
    g.Load();
    EXPECT_EQ(g.header.Y0, 90.0);  // north row first
    EXPECT_LT(g.header.DY, 0);
    // echo "0 0 0 0" | cct +proj=vgridshift +grids=egm96_15.gtx +multiplier=1 → 17.161579
    EXPECT_NEAR(g.Height(0, 0), 17.16, 0.01);

    // A fixed seed gives the same points on each run, so a failure can be repeated and the cell
    // counts checked below stay stable.
    std::mt19937 rng(56);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-89.9, 89.9), polar(87.8, 89.9), west(-179.99, -178);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 800; ++i) pts.emplace_back(lon(rng), lat(rng));
    // The 200 points of this loop and the next lie at most 2.2° from a pole or from the west edge.
    // That is under nine steps of the 0.25° grid, too close for a window of 19 nodes centred on
    // the point, so they exercise the bilinear branch.
    for (int i = 0; i < 100; ++i) pts.emplace_back(lon(rng), (i % 2 ? 1 : -1) * polar(rng));
    for (int i = 0; i < 100; ++i) pts.emplace_back(west(rng), lat(rng));
    const fs::path in = dir_ / "points.txt";
    {
        // The inner block closes the file before cct is started; otherwise the last points could
        // still sit in the stream's buffer.
        std::ofstream f(in);
        // The default of six significant digits would write 147.697483 as 147.697, and PROJ would
        // then be asked about a different place.
        f.precision(12);
        for (const auto& [x, y] : pts) f << x << ' ' << y << " 0 0\n";
    }
    // The reference: PROJ's bilinear interpolation in the same grid.
    std::istringstream ref(
        RunShell("cct -d 8 +proj=vgridshift +grids=egm96_15.gtx +multiplier=1 '" + in.string() + "' 2>/dev/null"));
    int bilinear = 0, spline = 0, splineClose = 0;
    for (const auto& [x, y] : pts) {
        // cct prints four columns per point. The input height is 0, so the third column, n, is the
        // geoid height itself.
        double a, b, n, t;
        ASSERT_TRUE(ref >> a >> b >> n >> t) << "cct gave no result";
        const double h = g.Height(x, y);
        // Bilinear() tells how the latest Height call was answered, so it has to be read after
        // that call and before the next one.
        if (g.Bilinear()) {
            ++bilinear;
            EXPECT_NEAR(h, n, 1e-4) << x << ' ' << y;
        } else {
            // The bicubic spline departs from PROJ's bilinear surface where
            // the geoid bends hard (trenches): most cells agree to 5 cm.
            ++spline;
            if (std::fabs(h - n) < 0.05) ++splineClose;
            EXPECT_NEAR(h, n, 0.5) << x << ' ' << y;
        }
    }
    // The lower bounds keep the comparison from passing with one of the branches hardly used: at
    // least the 200 edge points must be bilinear and most of the 800 worldwide points splined.
    EXPECT_GE(bilinear, 200);
    EXPECT_GE(spline, 700);
    // Integer arithmetic rounds the limit down: with 770 spline cells at least 693 must be close.
    EXPECT_GE(splineClose, spline * 9 / 10);
    // Over the Kuril trench the spline and bilinear values are 0.33 m apart;
    // the spline value is that of a natural tensor spline through the 19 x 19
    // nodes computed independently in Python from the GTX file: 4.0643686.
    EXPECT_NEAR(g.Height(147.69748359417628, 42.890881314965952), 4.0643686, 1e-5);
    EXPECT_FALSE(g.Bilinear());
}

TEST_F(GeoidDir, WindowEdgesGapsAndRanges) {
    // A 30 x 30 plane h = 2·column + row on a 1° grid from 10 E, 40 N south.
    const auto sys = GridSystem();
    // With this header the column is longitude - 10 and the row is 40 - latitude, which is how the
    // expected heights below are formed.
    TQVX_FlatGrid g(&sys);
    g.header.X0 = 10;
    g.header.Y0 = 40;
    g.header.DX = 1;
    g.header.DY = -1;
    g.header.X1 = 39;
    g.header.Y1 = 11;
    g.header.SetDimensions(30, 30);
    g.AllocateData();
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c) g.SetValue(c, r, static_cast<float>(2 * c + r));
    g.SetFileName((dir_ / "plane.grd").string());
    g.Save();
    TQVX_FlatGrid p(&sys);
    p.SetFileName(g.GridFile());
    // Naming the file is not enough: a height asked before Load throws.
    EXPECT_THROW(p.Height(20, 20), ExceptionQVX);  // "No grid file is open"
    p.Load();
    // A plane is reproduced by spline and bilinear cells alike.
    EXPECT_NEAR(p.Height(25.25, 25.5), 2 * 15.25 + 14.5, 1e-4);
    EXPECT_FALSE(p.Bilinear());
    // Column 1.5 and row 0.5 are too near the corner for a full window, so the bilinear branch
    // answers: 2 · 1.5 + 0.5 = 3.5.
    EXPECT_NEAR(p.Height(11.5, 39.5), 2 * 1.5 + 0.5, 1e-6);
    EXPECT_TRUE(p.Bilinear());
    // Less than a step west of the first column: extrapolated in the first cell.
    EXPECT_NEAR(p.Height(9.5, 30), -1 + 10, 1e-6);
    // 8.9 E is 1.1 steps west of the first column and 41.5 N is 1.5 steps north of the first row.
    // Both are past the one-step margin, so they are refused, not extrapolated.
    EXPECT_THROW(p.Height(8.9, 30), ExceptionQVX);
    EXPECT_THROW(p.Height(20, 41.5), ExceptionQVX);
    // The last column and row are inside.
    EXPECT_NEAR(p.Height(39, 11), 2 * 29 + 29, 1e-6);
    // Sizes 3 and 10 are refused, and 4 is accepted right after them on the same object.
    EXPECT_THROW(p.SetWindowSize(3), ExceptionQVX);
    EXPECT_THROW(p.SetWindowSize(10), ExceptionQVX);
    p.SetWindowSize(4);
    EXPECT_NEAR(p.Height(20.5, 25.5), 2 * 10.5 + 14.5, 1e-4);
    EXPECT_FALSE(p.Bilinear());

    // One NaN in the window: the cell goes bilinear; a failed height is NaN.
    g.SetValue(18, 18, std::nanf(""));
    g.Save();
    p.SetFileName(g.GridFile());
    p.Load();
    // The cell of this point has columns 15 and 16 and rows 14 and 15. Its four corners are
    // intact, so the bilinear value 2 · 15.5 + 14.5 = 45.5 is still available.
    EXPECT_NEAR(p.Height(25.5, 25.5), 2 * 15.5 + 14.5, 1e-6);
    EXPECT_TRUE(p.Bilinear());
    EXPECT_TRUE(std::isnan(GeoidHeightOrNaN(p, 28.5, 22.5)));  // its corner is the gap
    // 100 E is far outside the grid, where Height throws; GeoidHeightOrNaN reports the same
    // failure as NaN.
    EXPECT_TRUE(std::isnan(GeoidHeightOrNaN(p, 100, 0)));
}

TEST_F(GeoidDir, LongitudesFrom0To360AnswerWesternPoints) {
    const auto sys = GridSystem();
    TQVX_FlatGrid g(&sys);
    g.header.X0 = 0;
    g.header.Y0 = 10;
    g.header.DX = 10;
    g.header.DY = -10;
    g.header.X1 = 350;
    g.header.Y1 = -10;
    g.header.SetDimensions(36, 3);
    g.AllocateData();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 36; ++c) g.SetValue(c, r, static_cast<float>(c));
    g.SetFileName((dir_ / "w.grd").string());
    g.Save();
    TQVX_FlatGrid p(&sys);
    p.SetFileName(g.GridFile());
    p.Load();
    // Longitude -10 is the same meridian as 350, the last column, whose value is 35. Taken
    // literally it would lie a full step west of column 0.
    EXPECT_NEAR(p.Height(-10, 0), 35, 1e-6);
}

TEST_F(GeoidDir, DamagedFilesAreRefused) {
    const auto sys = GridSystem();
    TQVX_FlatGrid g(&sys);
    g.header.X0 = 0;
    g.header.Y0 = 1;
    g.header.DX = 1;
    g.header.DY = -1;
    g.header.X1 = 1;
    g.header.Y1 = 0;
    g.header.SetDimensions(2, 2);
    // SetDimensions only describes the grid. Until AllocateData has run there are no values, so
    // both saving and setting a value throw.
    EXPECT_THROW(g.Save(), ExceptionQVX);  // "Grid not loaded"
    EXPECT_THROW(g.SetValue(0, 0, 1), ExceptionQVX);
    g.AllocateData();
    EXPECT_THROW(g.SetValue(2, 0, 1), ExceptionQVX);  // "IllegalIndex"
    g.SetFileName((dir_ / "ok.grd").string());
    g.Save();
    const std::string good = Read(g.GridFile());
    // The header of 178 bytes is followed by four floats of 4 bytes. This is an ASSERT because the
    // byte offsets patched below are meaningful only for this layout.
    ASSERT_EQ(good.size(), 178u + 16u);

    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    std::string wrongSize = good, type4 = good, noRows = good;
    // The size field is little-endian and 178 fits in its low byte, so changing this one byte
    // makes the field read 100.
    wrongSize[8] = 100;
    type4[138] = 4;
    std::memset(&noRows[118], 0, 4);
    // Cutting at 100 bytes ends inside the header; cutting at 190 leaves the whole header and only
    // three of the four values.
    const Case cases[] = {
        {"magic", "XXXXX" + good.substr(5), "Wrong grid header signature"},
        {"short header", good.substr(0, 100), "shorter than its header"},
        {"short values", good.substr(0, 190), "shorter than its values"},
        {"header size", wrongSize, "Wrong grid header size: 100 instead 178"},
        {"sample type", type4, "sample type 4"},
        {"no rows", noRows, "Illegal grid header"},
    };
    for (const auto& c : cases) {
        TQVX_FlatGrid p(&sys);
        p.SetFileName(Write("bad.grd", c.bytes));
        try {
            p.Load();
            // ADD_FAILURE records the case and lets the loop go on, so one file loading by mistake
            // does not hide the results of the others.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const ExceptionQVX& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST_F(GeoidDir, OldTulgrGridIsReadAndConvertedOnCopy) {
    // A TULGR header (181 bytes) of a 2 x 2 grid named "customgeoid" files.
    std::string h(181, '\0');
    // Fields are copied to fixed byte offsets with memcpy because several of them, such as the
    // double at 161, are not aligned. Bytes that are not set stay zero.
    std::memcpy(&h[0], "TULGR", 5);
    const uint16_t size = 181;
    std::memcpy(&h[6], &size, 2);
    std::memcpy(&h[8], "Tasman", 6);
    const double x0 = 170, y0 = -40, x1 = 171, y1 = -41, dx = 1, dy = -1;
    std::memcpy(&h[72], &x0, 8);
    std::memcpy(&h[80], &y0, 8);
    std::memcpy(&h[96], &x1, 8);
    std::memcpy(&h[104], &y1, 8);
    std::memcpy(&h[120], &dx, 8);
    std::memcpy(&h[128], &dy, 8);
    const int32_t n[] = {2, 2, 1, 1, 2, 2};
    std::memcpy(&h[136], n, sizeof n);
    h[160] = 5;
    const double scale = 1;
    std::memcpy(&h[161], &scale, 8);
    // The byte count matches the four floats appended behind the header.
    const int32_t bytes = 16;
    std::memcpy(&h[177], &bytes, 4);
    const float v[] = {1, 2, 3, 4};
    h.append(reinterpret_cast<const char*>(v), sizeof v);
    const std::string src = Write("MyCustomGeoid.GRD", h);

    const auto sys = GridSystem();
    TQVX_FlatGrid g(&sys);
    g.SetFileName(src);
    g.Load();
    EXPECT_TRUE(g.IsTulgr());
    // The point is the centre of the only cell, so the height is the mean of 1, 2, 3 and 4.
    EXPECT_NEAR(g.Height(170.5, -40.5), 2.5, 1e-6);

    fs::create_directory(dir_ / "GeoData");
    // The copy's file name keeps "my" from the source name and puts the grid name from the header,
    // in lower case, where "CustomGeoid" stood; the extension becomes lower case too.
    const std::string target = g.CopyTo(src, (dir_ / "GeoData").string());
    EXPECT_EQ(target, (dir_ / "GeoData" / "mytasman.grd").string());
    TQVX_FlatGrid c(&sys);
    c.SetFileName(target);
    c.Load();
    EXPECT_FALSE(c.IsTulgr());
    EXPECT_EQ(c.header.HeaderSize, 178);
    // The point is 0.25 of a step east and 0.75 of a step south of the first node. One step east
    // adds 1 and one step south adds 2, which gives 2.75.
    EXPECT_NEAR(c.Height(170.25, -40.75), 1 + 0.25 + 0.75 * 2, 1e-6);

    // A grid name that is a path never leaves the folder.
    std::memcpy(&h[8], "../../evil\0\0\0\0\0\0", 16);
    const std::string bad = Write("customgeoid.grd", h);
    EXPECT_THROW(g.CopyTo(bad, (dir_ / "GeoData").string()), ExceptionQVX);
    EXPECT_FALSE(fs::exists(dir_ / "evil.grd"));
}

TEST_F(GeoidDir, NgsTextGridImportsNorthFirst) {
    // Rows run south to north (dy > 0) with rows and columns on line 2, a
    // Fortran exponent, a gap and an empty line.
    const std::string path = Write("ngs.txt",
                                   "10.0 20.0 0.5D0 1.0\n"
                                   "3 3\n"
                                   "1 2 3\n"
                                   "\n"
                                   "4 5 6 7 8\n"
                                   "NAN\n");
    // The first line holds latitude, longitude, latitude step and longitude step. Values are
    // counted, not taken line by line: the line with five numbers finishes row 2 and begins row 3.
    TQVX_TextGridImport in(path);
    auto g = ImportAndLoad(in, "ngs.bin");
    EXPECT_EQ(g->header.Columns, 3);
    EXPECT_EQ(g->header.Rows, 3);
    // The rows were read at 10, 10.5 and 11 N. After the import the first row is the one at 11 N
    // and the step is negative.
    EXPECT_EQ(g->header.Y0, 11.0);
    EXPECT_EQ(g->header.DY, -0.5);
    EXPECT_EQ(g->header.Y1, 10.0);
    EXPECT_EQ(g->header.X1, 22.0);
    // 7 is the first value of the last row read, which is now the north-west corner; 3 ended the
    // first row read and is the south-east corner.
    EXPECT_NEAR(g->Height(20, 11), 7, 1e-6);
    EXPECT_NEAR(g->Height(22, 10), 3, 1e-6);
    // The four nodes around this point hold 1, 2, 4 and 5, whose mean is 3.
    EXPECT_NEAR(g->Height(20.5, 10.25), 3, 1e-6);
    EXPECT_TRUE(std::isnan(GeoidHeightOrNaN(*g, 21.5, 10.75)));  // its cell holds the gap

    // Six header fields; values past the count are ignored.
    TQVX_TextGridImport six(Write("six.txt", "50 5 -1 1 2 2\n1 2 3 4 99\n"));
    auto s = ImportAndLoad(six, "six.bin");
    EXPECT_NEAR(s->Height(5.5, 49.5), 2.5, 1e-6);
}

TEST_F(GeoidDir, BadTextGridsKeepTheOldGrid) {
    const auto sys = GridSystem();
    TQVX_FlatGrid g(&sys);
    TQVX_TextGridImport good(Write("good.txt", "50 5 -1 1 2 2\n1 2 3 4\n"));
    // This grid is the one that must survive. Each bad text below is imported into the same
    // object, so a failed import may not touch the header or the values already there.
    g.ImportText(good);
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"50 5 -1 1 2 2\n1 2 3\n", "3 values instead of 4"},
        {"50 5 -1 1 2 2\n1 2 x 4\n", "Illegal grid value"},
        {"50 5 -1\n", "Illegal grid header"},
        {"50 5 -1 1 0 2\n", "Illegal grid size"},
        {"50 5 0 1 2 2\n1 2 3 4\n", "Illegal grid header"},
        {"50 five -1 1 2 2\n", "Illegal number"},
    };
    for (const auto& c : cases) {
        TQVX_TextGridImport in(Write("bad.txt", c.text));
        try {
            g.ImportText(in);
            ADD_FAILURE() << c.text;
        } catch (const ExceptionQVX& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << ": " << e.what();
        }
        // The fourth value of the good text, still in its place after the exception.
        EXPECT_EQ(g.Value(1, 1), 4.0f);
        EXPECT_EQ(g.header.Columns, 2);
    }
}

TEST_F(GeoidDir, XyzListImports) {
    // A 0.1° list (5 x 4 nodes) in shuffled order with a heading line and one
    // node missing in the middle.
    std::vector<std::string> lines;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            // The missing node is at 33.2 S, 151.2 E.
            if (r == 2 && c == 2) continue;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.1f %.1f %.3f", -33.0 - 0.1 * r, 151.0 + 0.1 * c, 20.0 + c + 10 * r);
            lines.emplace_back(buf);
        }
    // The order of the lines carries no information about rows and columns, so the import has to
    // derive the grid from the coordinates alone. The fixed seed keeps the order repeatable.
    std::shuffle(lines.begin(), lines.end(), std::mt19937(5));
    std::string text = "lat lon N\n";
    for (const auto& l : lines) text += l + "\n\n";
    TQVX_XYZGridImport in(Write("list.xyz", text));
    auto g = ImportAndLoad(in, "list.bin");
    EXPECT_EQ(g->header.Columns, 5);
    EXPECT_EQ(g->header.Rows, 4);
    EXPECT_DOUBLE_EQ(g->header.Y0, -33.0);
    // Steps such as 0.1 have no exact binary form, hence a tolerance here.
    EXPECT_NEAR(g->header.DY, -0.1, 1e-12);
    // Column 3.5 and row 1.5 in 20 + column + 10 · row give 38.5.
    EXPECT_NEAR(g->Height(151.35, -33.15), 20 + 3.5 + 15, 1e-4);
    EXPECT_NEAR(g->Height(151.4, -33.3), 54, 1e-4);
    EXPECT_TRUE(std::isnan(GeoidHeightOrNaN(*g, 151.25, -33.25)));  // the one gap
    EXPECT_NEAR(g->Height(151.05, -33.05), 20 + 0.5 + 5, 1e-4);

    // The first list has uneven longitudes (0, 0.1, 0.2, 0.4), the second uneven latitudes (1,
    // 0.9, 0.7), and the third a line with only two fields.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"1 0 5\n1 0.1 5\n1 0.2 5\n1 0.4 5\n0 0 5\n0 0.1 5\n0 0.2 5\n0 0.4 5\n", "Illegal grid format 1"},
        {"1 0 5\n1 1 5\n0.9 0 5\n0.9 1 5\n0.7 0 5\n0.7 1 5\n", "Illegal grid format 2"},
        {"1 0 5\n1 1\n", "Number of column less then 3"},
    };
    for (const auto& c : bad) {
        TQVX_XYZGridImport x(Write("bad.xyz", c.text));
        const auto sys = GridSystem();
        TQVX_FlatGrid t(&sys);
        try {
            t.ImportText(x);
            ADD_FAILURE() << c.text;
        } catch (const ExceptionQVX& e) {
            // Here the whole message is compared, not a part of it, so any change of wording in
            // the import shows up.
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(GeoidDir, AusGeoid98Layout) {
    EXPECT_DOUBLE_EQ(AusGeoidAngle("S12", "30", "0.0"), -12.5);
    // The hemisphere letter is joined to the degrees and S or W makes the whole angle negative.
    // Here 140 + 15/60 + 36/3600 = 140.26.
    EXPECT_DOUBLE_EQ(AusGeoidAngle("E140", "15", "36.0"), 140.26);
    EXPECT_DOUBLE_EQ(AusGeoidAngle("W1", "0", "0"), -1);
    std::string text = "AUSGeoid98 V1.0      www.example.gov.au\n";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            char buf[128];
            // Nodes are 5 minutes apart, going south from 12°30' S and east from 140° E, with the
            // value 10 + column + row. The heading and the END line must not be taken for nodes.
            std::snprintf(buf, sizeof buf, "GEO %7.3f S12 %2d 0.0 E140 %2d 0.0 1.0\n", 10.0 + c + r, 30 + 5 * r, 5 * c);
            text += buf;
        }
    text += "END\n";
    TQVX_XYZGridImport in(Write("aus.txt", text));
    auto g = ImportAndLoad(in, "aus.bin");
    EXPECT_EQ(g->header.Columns, 3);
    EXPECT_EQ(g->header.Rows, 3);
    EXPECT_DOUBLE_EQ(g->header.Y0, -12.5);
    // Column 1, row 1 is the middle node: 10 + 1 + 1 = 12.
    EXPECT_NEAR(g->Height(140 + 5 / 60.0, -12.5 - 5 / 60.0), 12, 1e-4);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// Closed forms, independent of the model's recursion: fully normalised
// P̄nm = √((2 − δm0)(2n + 1)(n − m)!/(n + m)!)·Pnm with P22 = 3 sin²θ,
// P31 = 1.5 sin θ (5 cos²θ − 1), P33 = 15 sin³θ, and Pn0 by Bonnet's recurrence.
double Zonal(int n, double t) {
    double p0 = 1, p1 = t;
    if (n == 0) return 1;
    for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    return std::sqrt(2.0 * n + 1) * p1;
}

// One coefficient pair of the model: degree n, order m, and the factors of cos(m·λ) and sin(m·λ).
struct EgmCase {
    int n, m;
    double c, s;
};

// Geoid height in metres for a model with a single coefficient pair, evaluated on the ellipsoid at
// the given geodetic longitude and latitude in degrees. The point is first turned into a radius
// and a geocentric latitude, which the harmonics need, while normal gravity uses the geodetic
// latitude.
double ClosedForm(const EgmCase& e, double lon, double lat) {
    const double a = 6378137.0, b = a - a / 298.257223563, f = lat * M_PI / 180, l = lon * M_PI / 180;
    const double e2 = 1 - b * b / (a * a), Nr = a / std::sqrt(1 - e2 * std::sin(f) * std::sin(f));
    const double x = Nr * std::cos(f) * std::cos(l), y = Nr * std::cos(f) * std::sin(l), z = Nr * (1 - e2) * std::sin(f);
    const double r = std::sqrt(x * x + y * y + z * z), pc = std::atan2(z, std::hypot(x, y));
    const double t = std::sin(pc), u = std::cos(pc), q = a / r;
    const double gamma = 9.7803253359 * (1 + 0.00193185265246 * std::sin(f) * std::sin(f)) /
                         std::sqrt(1 - 0.00669437999013 * std::sin(f) * std::sin(f));
    double T = 0;
    const double J[] = {0.00108262982131, -2.37091120053e-06, 6.08346498882e-09, -1.4268108792e-11, 1.21439275882e-14};
    for (int k = 0; k < 5; ++k) {
        const int n = 2 * (k + 1);
        // The normal field is taken off the model. Its coefficients are -J/√(2n + 1) for the even
        // degrees 2 to 10, so subtracting them adds J. The test files have no degree 2, order 0
        // term to balance this, so heights come out in kilometres: about -3.5 km on the equator.
        T += std::pow(q, n) * J[k] / std::sqrt(2.0 * n + 1) * Zonal(n, t);
    }
    double p = 0;
    // The root is the normalising factor from the comment above: for degree and order 2 it is 2 ·
    // 5 · 0!/4! = 10/24. A pair without a formula here leaves p at 0 and would drop its
    // coefficient unnoticed, so a new test case of order above 0 needs its own line.
    if (e.n == 2 && e.m == 2) p = std::sqrt(2.0 * 5 / 24) * 3 * u * u;
    if (e.n == 3 && e.m == 1) p = std::sqrt(2.0 * 7 * 2 / 24) * 1.5 * u * (5 * t * t - 1);
    if (e.n == 3 && e.m == 3) p = std::sqrt(2.0 * 7 / 720) * 15 * u * u * u;
    if (e.m == 0) p = Zonal(e.n, t);
    T += std::pow(q, e.n) * p * (e.c * std::cos(e.m * l) + e.s * std::sin(e.m * l));
    return T * 398600500000000.0 / (r * gamma) - 0.53;
}

TEST_F(GeoidDir, Egm96OneCoefficientFilesMatchClosedForms) {
    // The constructor requires this file next to EGM96, but an empty one is accepted and adds no
    // correction.
    Write("CORRCOEF", "");
    EXPECT_THROW(TQVX_EGMGeoid((dir_ / "none").string()), ExceptionQVX);  // no CORRCOEF: text 407
    const EgmCase cases[] = {{2, 2, 1e-6, 0.5e-6}, {3, 1, 2e-6, -1e-6}, {3, 3, -3e-7, 8e-7}, {3, 0, 1e-6, 0}};
    // The points include both poles, where longitude loses its meaning, and a longitude above 180.
    const double points[][2] = {{0, 0}, {37.5, 55.7}, {-120.25, -33.9}, {200, 12}, {10, 90}, {-60, -90}};
    for (const auto& e : cases) {
        char line[128];
        std::snprintf(line, sizeof line, " %3d %3d %19.12E %19.12E\n", e.n, e.m, e.c, e.s);
        // A line of degree 361 ends the reading.
        Write("EGM96", std::string(line) + " 361   0  1.000000000000E+00  0.000000000000E+00\n");
        // The coefficients are read by the constructor, so a new object is needed after each
        // rewriting of the file.
        TQVX_EGMGeoid g(dir_.string());
        // Stopping at degree 361 is the normal end of the data and must not be reported as an
        // error.
        EXPECT_TRUE(g.LoadError.empty()) << g.LoadError;
        for (const auto& p : points) {
            const double h = g.Height(p[0], p[1]);
            ASSERT_TRUE(std::isfinite(h));
            EXPECT_NEAR(h, ClosedForm(e, p[0], p[1]), 1e-9) << e.n << ' ' << e.m << " at " << p[0] << ' ' << p[1];
        }
    }
    // The correction of degree 0 adds its value in centimetres; a comma
    // decimal separator is read too.
    Write("CORRCOEF", "   0   0  1,250000000000E+01       0.000000000000E+00\n");
    TQVX_EGMGeoid c(dir_.string());
    // The EGM96 file of the last loop pass, degree 3 and order 0, is still in the folder. The
    // correction of 12.5 cm raises its height by 0.125 m.
    EXPECT_NEAR(c.Height(10, 20), ClosedForm({3, 0, 1e-6, 0}, 10, 20) + 0.125, 1e-9);
    // A damaged EGM96 file keeps what was read and says why.
    Write("EGM96", "   2   2  1.0E-06 x\n");
    // Construction succeeds although the second number is unreadable; the trouble is reported
    // through LoadError alone.
    TQVX_EGMGeoid d(dir_.string());
    EXPECT_FALSE(d.LoadError.empty());
    EXPECT_TRUE(std::isfinite(d.Height(0, 0)));
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// The fixture supplies param_, the database in which the local geoids are stored.
class LocalGeoidDb : public test::LegacyFixture {};

TEST_F(LocalGeoidDb, WeightsSavesAndLoads) {
    const auto sys = GridSystem();
    TQVX_LocalGeoid g(&sys, param_.get());
    EXPECT_TRUE(std::isnan(g.Height(10, 50)));  // no points
    // Setting index 1 first makes room for it, so points may arrive in any order. The fields are
    // latitude, longitude and height.
    g.SetPoint(1, {50.0, 10.1, 3});
    g.SetPoint(0, {50.0, 9.9, 1});
    EXPECT_EQ(g.Count(), 2);
    EXPECT_THROW(g.GetPoint(2), ExceptionQVX);
    // Equal distances to heights 1 and 3.
    EXPECT_NEAR(g.Height(10, 50), 2, 1e-12);
    // On a stored point: close to its height, not equal (d0 keeps it finite).
    const double on = g.Height(9.9, 50);
    EXPECT_LT(std::fabs(on - 1), 0.01);
    EXPECT_NE(on, 1);

    g.SetName("Valley");
    g.Save();
    dao::Variant id;
    param_->QueryValueBound("SELECT ID FROM [LocalGeoidHeader] WHERE GeoidName = ?", {std::string("Valley")}, 0, id);
    ASSERT_FALSE(id.IsNull());
    // Saving again under the name replaces the points and keeps the ID.
    g.SetCount(1);
    g.SetPoint(0, {51, 11, 7.5});
    g.Save();
    dao::Variant again, count;
    param_->QueryValueBound("SELECT ID FROM [LocalGeoidHeader] WHERE GeoidName = ?", {std::string("Valley")}, 0, again);
    param_->QueryValueBound("SELECT COUNT(*) FROM [LocalGeoidHeader]", {}, 0, count);
    EXPECT_EQ(again.AsInt32(), id.AsInt32());
    // Counting the headers shows that the second Save did not add another row under the same name.
    EXPECT_EQ(count.AsInt32(), 1);
    TQVX_LocalGeoid back(&sys, param_.get());
    back.SetName("Valley");
    back.Load();
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetPoint(0).Height, 7.5);
    // A name with quotes is a value, never SQL.
    TQVX_LocalGeoid missing(&sys, param_.get());
    missing.SetName("x' OR '1'='1");
    EXPECT_THROW(missing.Load(), ExceptionQVX);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

TEST_F(LocalGeoidDb, ProjectGeoidFromItsName) {
    // This and the two calls at the end act on state shared by the process: the factory through
    // which a project gets a geoid from a name, and the default coordinate system. They are put
    // back so that later tests start without them.
    InstallGeoidModels();
    {
        // The geoid object is gone when the block ends, so the project can find "Site" only in the
        // database.
        TQVX_LocalGeoid g(nullptr, param_.get());
        g.SetName("Site");
        g.SetPoint(0, {50.0, 9.9, 1});
        g.SetPoint(1, {50.0, 10.1, 3});
        g.Save();
    }
    TQVX_ProjectProperties p(nullptr, param_.get());
    EXPECT_TRUE(std::isnan(p.GeoidHeight(118, 50, 10)));  // no geoid yet
    p.SetGeoid("Site");
    ASSERT_TRUE(p.Geoid);
    EXPECT_EQ(p.GeoidSource, TQVX_ProjectProperties::GeoidKind::Local);
    EXPECT_NEAR(p.GeoidHeight(118, 50, 10), 2, 1e-9);
    // An unknown coordinate system gives NaN, not an exception.
    EXPECT_TRUE(std::isnan(p.GeoidHeight(-5, 50, 10)));  // no such system
    // No system in the settings (0): WGS 84 geographic, as GGA needs it.
    EXPECT_NEAR(p.GeoidHeight(0, 50, 10), 2, 1e-9);
    SetGeoidModelFactory(nullptr);
    TQVX_Geoid::FreeDefaultGeoidSystem();
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

TEST_F(LocalGeoidDb, ManagerPairsNetworkSitesWithNearReferencePoints) {
    // X, Y, Z of the longitude, latitude and ellipsoidal height by
    // echo "lon lat h" | cct -d 4 +proj=cart +ellps=WGS84
    const std::array<double, 3> ref{4045519.7076, 713334.2754, 4862865.6422};         // 10 E 50 N 100 m
    const std::array<double, 3> refNear{4045512.9578, 713333.0853, 4862858.3392};     // 0.56 m north, 90 m
    const std::array<double, 3> refFar{3960926.9789, 698418.2950, 4933544.6202};      // 51 N, 0 m
    const TQVX_LocalGeoidSite above{true, 4045549.6495, 713339.5550, 4862901.8761};   // 10 E 50 N 147.3 m
    // Hundreds of kilometres from the reference points, so this site finds no partner.
    const TQVX_LocalGeoidSite lonely{true, 4462013.7427, 706713.5494, 4487390.8353};  // 9 E 45 N
    // It shares the coordinates of the site above, so only the flag can keep it out; if it were
    // accepted, the first case would give two points.
    const TQVX_LocalGeoidSite outside{false, above.X, above.Y, above.Z};              // not a network node
    const struct {
        const char* what;
        double maxSiteRMS;
        std::vector<TQVX_LocalGeoidSite> sites;
        size_t points;
    } cases[] = {
        {"the first reference point in range is taken", 0.5, {outside, lonely, above}, 1},
        {"every paired site gives a point", 0.5, {above, above}, 2},
        {"MaxSiteRMS 0 pairs nothing", 0, {above}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQVX_LocalGeoidManager m(param_.get());
        // The distant reference point comes first, so the search must pass over it and not give
        // up. The point's height is the site's height less the reference's: 147.3 - 100 = 47.3,
        // whereas pairing with refNear would give 57.3.
        m.Build(c.sites, {refFar, ref, refNear}, c.maxSiteRMS);
        // The count is asserted because the loop reads the points by index.
        ASSERT_EQ(m.Geoid().Count(), static_cast<int>(c.points));
        for (size_t i = 0; i < c.points; ++i) {
            const auto& p = m.Geoid().GetPoint(static_cast<int>(i));
            EXPECT_NEAR(p.Latitude, 50, 1e-9);
            EXPECT_NEAR(p.Longitude, 10, 1e-9);
            EXPECT_NEAR(p.Height, 47.3, 1e-4);
        }
    }
}

TEST_F(LocalGeoidDb, LongitudesOnEitherSideOfTheMeridianAreOnePlace) {
    const auto sys = GridSystem();
    TQVX_LocalGeoid g(&sys, param_.get());
    // Stored with longitudes 0..360, asked with -180..180.
    g.SetPoint(0, {50.0, 359.9, 1});
    g.SetPoint(1, {50.0, 0.1, 3});
    g.SetPoint(2, {50.0, 180.0, 100});
    // Both near points are 0.1° away across the meridian, so they weigh the same and give 2.
    // Comparing raw longitudes would put the first 359.9° away and pull the result towards 3. The
    // point on the opposite meridian, with height 100, must have next to no influence.
    EXPECT_NEAR(g.Height(0, 50), 2, 1e-6);
    EXPECT_NEAR(g.Height(-0.1, 50), g.Height(359.9, 50), 1e-12);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

TEST(GeoidGridExtent, LongitudesShownInTheChosenRange) {
    const struct {
        double west, east;
        bool long360;
        double shownWest, shownEast;
    } cases[] = {
        {350, 10, false, -10, 10},
        // East - 360 (-170) would lie west of the west limit: both stay.
        {170, 190, false, 170, 190},
        {190, 200, false, -170, -160},
        {350, 10, true, 350, 10},
        {-20, 30, false, -20, 30},
    };
    for (const auto& c : cases) {
        // ShownGridLongitudes changes its first two arguments in place, so it works on copies and
        // the originals remain for the failure message.
        double w = c.west, e = c.east;
        ShownGridLongitudes(w, e, c.long360);
        EXPECT_EQ(w, c.shownWest) << c.west << " " << c.east;
        EXPECT_EQ(e, c.shownEast) << c.west << " " << c.east;
    }
}

}  // namespace
}  // namespace qvx
