// NTv2 and NADCON grid shifts: Debian's NTv2 grids against PROJ's
// hgridshift, synthetic files for edges, sub-grid choice and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CSTransNadcon.h"
#include "CSTransNtv2.h"
#include "TransformListReader.h"
#include "framework_grid_writer.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using namespace crsmath_test;

namespace {
// 180 degrees are 648000 seconds of arc, so this factor turns seconds into radians.
constexpr double kSec = std::numbers::pi / 648000;

// Parent 0..3600" x 0..3600" at 600", child 1200..2400" at 300"; shifts encode the grid.
std::vector<Ntv2Grid> nestedGrids() {
    // In positive-west seconds the parent spans -3600 to 0, that is 0 to 3600" east, with 7 x 7
    // nodes. Its shift tells the node, for example (1, 1) gives 2" and 3"; the child is constant
    // at 10" and 20", so a result shows which grid answered.
    Ntv2Grid parent{
        "PARENT", "NONE", 0, 3600, -3600, 0, 600, 600, [](int r, int c) { return std::pair<float, float>(1.0f + r, 2.0f + c); }};
    Ntv2Grid child{
        "CHILD", "PARENT", 1200, 2400, -2400, -1200, 300, 300, [](int, int) { return std::pair<float, float>(10.0f, 20.0f); }};
    return {parent, child};
}
}  // namespace

// References: ntv2_<grid>.txt, made by cct -d 12 +proj=hgridshift +grids=/usr/share/proj/<grid>.gsb.
TEST(Ntv2, AgreesWithProjOnDebianGrids) {
    // Two folders, split by a semicolon; the test needs the three grids installed in one of them
    // and fails at isValid without them.
    CSTransBase::SetDataPathUtf8("/tmp;/usr/share/proj");
    for (const char* grid : {"BETA2007", "ntf_r93", "nzgd2kgrid0005"}) {
        CSTransNtv2 model(std::string(grid) + ".gsb");
        ASSERT_TRUE(model.isValid()) << grid;
        const auto rows = readTable(std::string("ntv2_") + grid + ".txt");
        // The fixed count keeps an empty or shortened table from passing with few or no
        // comparisons.
        ASSERT_EQ(rows.size(), 200u);
        for (const auto& r : rows) {
            double lat, lon, h, blat, blon, bh;
            // Table columns are longitude then latitude in degrees, first the input and then
            // PROJ's result, while forward takes latitude first, in radians.
            ASSERT_TRUE(model.forward(r[1] * kDeg, r[0] * kDeg, 5, &lat, &lon, &h)) << grid;
            // 1e-9 rad is about 6 mm on the ground. The way back is held to 1e-12, since it is
            // checked against the model's own starting point and not against PROJ.
            EXPECT_NEAR(lat, r[3] * kDeg, 1e-9) << grid;
            EXPECT_NEAR(lon, r[2] * kDeg, 1e-9) << grid;
            EXPECT_EQ(h, 5.0);
            ASSERT_TRUE(model.inverse(lat, lon, h, &blat, &blon, &bh));
            EXPECT_NEAR(blat, r[1] * kDeg, 1e-12) << grid;
            EXPECT_NEAR(blon, r[0] * kDeg, 1e-12) << grid;
        }
    }
    CSTransBase::SetDataPathUtf8("");
}

TEST(Ntv2, FinerSubGridWinsWhateverTheFileOrder) {
    DataFolder dir;
    auto grids = nestedGrids();
    writeFile(dir / "a.gsb", ntv2File(grids));
    // With the child first in the second file, a reader that simply took the first or the last
    // matching grid would fail one of the two files.
    std::swap(grids[0], grids[1]);
    writeFile(dir / "b.gsb", ntv2File(grids));
    for (const char* name : {"a.gsb", "b.gsb"}) {
        CSTransNtv2 model(name);
        ASSERT_TRUE(model.isValid());
        double lat, lon, h;
        // In the child (1800" north, 1800" east).
        ASSERT_TRUE(model.forward(1800 * kSec, 1800 * kSec, 0, &lat, &lon, &h));
        // The parent alone would give 4" and 5" here, at its node (3, 3). Longitude shifts count
        // positive west, so 20" is subtracted from an east longitude.
        EXPECT_NEAR(lat - 1800 * kSec, 10 * kSec, 1e-15);
        EXPECT_NEAR(lon - 1800 * kSec, -20 * kSec, 1e-15);
        // Only in the parent: node (row 1, column 1 counted from the east) at 600" N, 3000" E.
        ASSERT_TRUE(model.forward(600 * kSec, 3000 * kSec, 0, &lat, &lon, &h));
        EXPECT_NEAR(lat - 600 * kSec, 2 * kSec, 1e-15);
        EXPECT_NEAR(lon - 3000 * kSec, -3 * kSec, 1e-15);
    }
}

TEST(Ntv2, EdgesAndOutside) {
    DataFolder dir;
    writeFile(dir / "g.gsb", ntv2File({nestedGrids()[0]}));
    CSTransNtv2 model("g.gsb");
    ASSERT_TRUE(model.isValid());
    double lat, lon, h;
    // North-west corner node (row 6, column 6): only edge nodes are read.
    ASSERT_TRUE(model.forward(3600 * kSec, 0, 0, &lat, &lon, &h));
    // Node (6, 6) holds 1 + 6 = 7" and 2 + 6 = 8"; no row or column beyond it exists to
    // interpolate with.
    EXPECT_NEAR(lat - 3600 * kSec, 7 * kSec, 1e-15);
    EXPECT_NEAR(lon, -8 * kSec, 1e-15);
    // 1e-11 rad outside counts as inside; 1e-9 does not.
    EXPECT_TRUE(model.forward(3600 * kSec + 1e-11, 100 * kSec, 0, &lat, &lon, &h));
    EXPECT_FALSE(model.forward(3600 * kSec + 1e-9, 100 * kSec, 0, &lat, &lon, &h));
    EXPECT_EQ(lat, 3600 * kSec + 1e-9);  // outputs hold the input
    // The inverse takes the nearest grid within one cell.
    EXPECT_TRUE(model.inverse(3600 * kSec + 100 * kSec, 100 * kSec, 0, &lat, &lon, &h));
    EXPECT_FALSE(model.inverse(3600 * kSec + 700 * kSec, 100 * kSec, 0, &lat, &lon, &h));
    EXPECT_FALSE(model.forward(kUndefined, 0, 0, &lat, &lon, &h));
}

TEST(Ntv2, ZeroShiftInverseReturnsPoint) {
    DataFolder dir;
    auto g = nestedGrids()[0];
    g.shift = [](int, int) { return std::pair<float, float>(0, 0); };
    writeFile(dir / "z.gsb", ntv2File({g}));
    CSTransNtv2 model("z.gsb");
    double lat, lon, h;
    ASSERT_TRUE(model.inverse(0.001, 0.002, 7, &lat, &lon, &h));
    // Compared exactly: with a zero shift the inverse has to hand back the input without any
    // rounding error.
    EXPECT_EQ(std::make_tuple(lat, lon, h), std::make_tuple(0.001, 0.002, 7.0));
}

TEST(Ntv2, DamagedFilesGiveInvalidObjects) {
    DataFolder dir;
    auto good = ntv2File(nestedGrids());
    // Offsets follow ntv2File: the NUM_FILE value is at 40 to 43, the GS_TYPE value at 56. In the
    // first sub-grid header, at 176, the S_LAT key is at +64, the LAT_INC value at +136 and the
    // GS_COUNT value at +168. Integers are little-endian, so 0x7F in the last byte makes a huge
    // positive count and 0x80 a negative one. Cutting 32 bytes removes the END record and the last
    // node.
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    } cases[] = {
        {"two records short", [](auto& b) { b.resize(b.size() - 32); }},
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"truncated in the nodes", [](auto& b) { b.resize(176 + 176 + 160); }},
        {"absurd sub-grid count", [](auto& b) { b[40] = 0xFF, b[41] = 0xFF, b[42] = 0xFF, b[43] = 0x7F; }},
        {"negative sub-grid count", [](auto& b) { b[43] = 0x80; }},
        {"wrong GS_TYPE", [](auto& b) { std::memcpy(&b[56], "MINUTES ", 8); }},
        {"wrong keyword", [](auto& b) { std::memcpy(&b[176 + 64], "X_LAT   ", 8); }},
        {"zero latitude increment", [](auto& b) { std::memset(&b[176 + 136], 0, 8); }},
        {"huge GS_COUNT", [](auto& b) { b[176 + 168] = 0xFF, b[176 + 169] = 0xFF, b[176 + 171] = 0x7F; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so the damages do not add up; the model is gone before the
        // next pass rewrites d.gsb.
        auto bytes = good;
        c.damage(bytes);
        writeFile(dir / "d.gsb", bytes);
        CSTransNtv2 model("d.gsb");
        EXPECT_FALSE(model.isValid()) << c.what;
        double lat, lon, h;
        EXPECT_FALSE(model.forward(0.001, -0.001, 0, &lat, &lon, &h));
    }
    auto g = nestedGrids()[0];
    // The bounds and increments give 7 x 7 = 49 nodes.
    g.countOverride = 48;  // disagrees with bounds and increments
    writeFile(dir / "c.gsb", ntv2File({g}));
    EXPECT_FALSE(CSTransNtv2("c.gsb").isValid());
    EXPECT_FALSE(CSTransNtv2("missing.gsb").isValid());
    EXPECT_FALSE(CSTransNtv2().isValid());
    EXPECT_EQ(DMFilePool::Count(), 0u);  // rejected files are released
}

TEST(Ntv2, FileNamesStayInTheDataFolder) {
    DataFolder dir;
    std::filesystem::create_directories(dir / "sub");
    writeFile(dir / "sub" / "g.gsb", ntv2File({nestedGrids()[0]}));
    // The first three names lead to the file just written, so they are refused for their form and
    // not because nothing is there.
    for (const std::string& name : {std::string("sub/g.gsb"), std::string("../") + dir.path().filename().string() + "/sub/g.gsb",
                                    (dir / "sub" / "g.gsb").string(), std::string("sub\\g.gsb"), std::string("..")})
        EXPECT_FALSE(CSTransNtv2(name).isValid()) << name;
    EXPECT_TRUE(isBareFileName("BETA2007.gsb"));
}

TEST(Ntv2, CloneSharesThePooledFile) {
    DataFolder dir;
    writeFile(dir / "g.gsb", ntv2File({nestedGrids()[0]}));
    auto model = std::make_unique<CSTransNtv2>("g.gsb");
    TransPtr copy(model->clone());
    // The original goes first, so the copy needs its own hold on the pooled file; the pool lets go
    // only when the copy is gone too.
    model.reset();
    double lat, lon, h;
    EXPECT_TRUE(copy->forward(600 * kSec, 600 * kSec, 0, &lat, &lon, &h));
    EXPECT_EQ(DMFilePool::Count(), 1u);
    copy.reset();
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

// A grid replaced through the pool (written beside the old file, renamed
// over it): the live chain keeps its mapping of the old grid, and its copies
// share it; a chain made afterwards reads the new one. Truncating the mapped
// file in place would end the process with SIGBUS instead.
TEST(Ntv2, ReplacedFileKeepsLiveChainsOnTheOldGrid) {
    DataFolder dir;
    auto grid = [](float shift) {
        return ntv2File({Ntv2Grid{"ONLY", "NONE", 0, 3600, -3600, 0, 600, 600,
                                  [shift](int, int) { return std::pair<float, float>(shift, 0.0f); }}});
    };
    writeFile(dir / "g.gsb", grid(1.0f));
    writeFile(dir / "new.gsb", grid(5.0f));
    // Rounding to a thousandth of a second allows exact comparison after the radian arithmetic; -1
    // stands for a failed conversion and equals neither shift used here.
    auto shiftOf = [](CSTransBase& model) {
        double lat = 0, lon = 0, h = 0;
        if (!model.forward(600 * kSec, 600 * kSec, 0, &lat, &lon, &h)) return -1.0;
        return std::round((lat - 600 * kSec) / kSec * 1000) / 1000;  // seconds of arc
    };
    const std::string element =
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"g.gsb\" "
        "forward=\"true\"/></TRANSFORM></TRANSFORM_LIST>";
    const TransPtr before = readTransformList(element);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(shiftOf(*before), 1.0);

    std::string error;
    ASSERT_TRUE(DMFilePool::ReplaceFile((dir / "new.gsb").string(), (dir / "g.gsb").string(), &error)) << error;
    EXPECT_EQ(shiftOf(*before), 1.0);
    const TransPtr copy(before->clone());
    EXPECT_EQ(shiftOf(*copy), 1.0);
    // The old chain and its copy are still alive, so the pool must not serve the old mapping again
    // merely because the file name is the same.
    const TransPtr after = readTransformList(element);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(shiftOf(*after), 5.0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();

    // A source that cannot be read leaves the target as it was.
    EXPECT_FALSE(DMFilePool::ReplaceFile((dir / "missing.gsb").string(), (dir / "g.gsb").string(), &error));
    EXPECT_NE(error.find("missing.gsb"), std::string::npos) << error;
    // A new chain is read because a live one would keep its mapping and so could not show whether
    // the target on disk had changed.
    const TransPtr still = readTransformList(element);
    EXPECT_EQ(shiftOf(*still), 5.0);
}

namespace {
// 30 x 10 nodes from 40N 80W, 0.25 degree steps; shifts vary linearly.
float lasValue(int r, int c) { return 0.5f + 0.1f * r + 0.01f * c; }
// Positive west: node (3, 7) gives -1 + 0.15 - 0.14 = -0.99, which raises an east longitude by
// 0.99".
float losValue(int r, int c) { return -1.0f + 0.05f * r - 0.02f * c; }
void writeNadcon(const DataFolder& dir) {
    writeFile(dir / "t.las", nadconFile(30, 10, -80, 0.25f, 40, 0.25f, lasValue));
    writeFile(dir / "t.los", nadconFile(30, 10, -80, 0.25f, 40, 0.25f, losValue));
}
}  // namespace

TEST(Nadcon, NodesEdgesAndRoundTrip) {
    DataFolder dir;
    writeNadcon(dir);
    CSTransNadcon model("t.los", "t.las");
    ASSERT_TRUE(model.isValid());
    // All four are inner nodes, so a shift of under 2" against cells of 900" leaves the point
    // within the grid and the inverse can be checked as well.
    struct Case {
        int r, c;
    } nodes[] = {{1, 1}, {3, 7}, {8, 28}, {5, 20}};
    for (const auto& n : nodes) {
        const double phi = (40 + 0.25 * n.r) * kDeg, lambda = (-80 + 0.25 * n.c) * kDeg;
        double lat, lon, h;
        ASSERT_TRUE(model.forward(phi, lambda, 1, &lat, &lon, &h));
        EXPECT_NEAR(lat - phi, lasValue(n.r, n.c) * kSec, 1e-15);
        EXPECT_NEAR(lon - lambda, -losValue(n.r, n.c) * kSec, 1e-15);
        double blat, blon, bh;
        ASSERT_TRUE(model.inverse(lat, lon, h, &blat, &blon, &bh));
        EXPECT_NEAR(blat, phi, 1e-10);
        EXPECT_NEAR(blon, lambda, 1e-10);
    }
    // Edge nodes convert forward (the inverse may leave the grid there).
    for (const auto& n : {Case{0, 0}, Case{9, 29}}) {
        const double phi = (40 + 0.25 * n.r) * kDeg, lambda = (-80 + 0.25 * n.c) * kDeg;
        double lat, lon, h;
        ASSERT_TRUE(model.forward(phi, lambda, 1, &lat, &lon, &h));
        EXPECT_NEAR(lat - phi, lasValue(n.r, n.c) * kSec, 1e-15);
    }
    // North of the grid: the northern row's shift added to the input latitude.
    double lat, lon, h;
    // The last row lies at 42.25N, so 43N is 0.75 degree outside; row 9, column 4 gives 0.5 + 0.9
    // + 0.04 = 1.44". Unlike the NTv2 model, forward succeeds out here.
    const double phi = 43 * kDeg, lambda = (-80 + 0.25 * 4) * kDeg;
    ASSERT_TRUE(model.forward(phi, lambda, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat - phi, lasValue(9, 4) * kSec, 1e-15);
}

TEST(Nadcon, RejectsMismatchedOrDamagedPairs) {
    DataFolder dir;
    writeNadcon(dir);
    // 31 columns against 30 in t.las: the file is consistent in itself, so only comparing the two
    // headers reveals the mismatch.
    writeFile(dir / "w.los", nadconFile(31, 10, -80, 0.25f, 40, 0.25f, losValue));
    // Both files of the s pair lose a byte, so their headers still agree and only the length is
    // wrong.
    writeFile(dir / "s.las", [] {
        auto b = nadconFile(30, 10, -80, 0.25f, 40, 0.25f, lasValue);
        b.pop_back();
        return b;
    }());
    writeFile(dir / "s.los", [] {
        auto b = nadconFile(30, 10, -80, 0.25f, 40, 0.25f, losValue);
        b.pop_back();
        return b;
    }());
    writeFile(dir / "h.las", [] {
        auto b = nadconFile(30, 10, -80, 0.25f, 40, 0.25f, lasValue);
        // Byte 68 is the row count, after 64 bytes of text and the column count. It becomes
        // 2147483647, and a file size computed from it overflows 32 bits.
        b[68] = 0xFF, b[69] = 0xFF, b[70] = 0xFF, b[71] = 0x7F;  // rows
        return b;
    }());
    writeFile(dir / "h.los", [] {
        auto b = nadconFile(30, 10, -80, 0.25f, 40, 0.25f, losValue);
        b[68] = 0xFF, b[69] = 0xFF, b[70] = 0xFF, b[71] = 0x7F;
        return b;
    }());
    // The first pair is the good one with its names swapped; both files carry identical headers,
    // so the headers cannot tell them apart.
    struct Case {
        const char *lon, *lat;
    } cases[] = {{"t.las", "t.los"}, {"w.los", "t.las"},       {"s.los", "s.las"},
                 {"h.los", "h.las"}, {"t.los", "missing.las"}, {"t.LOS", "t.txt"}};
    for (const auto& c : cases) EXPECT_FALSE(CSTransNadcon(c.lon, c.lat).isValid()) << c.lon;
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

TEST(Nadcon, ReaderPassesFilesByName) {
    DataFolder dir;
    writeNadcon(dir);
    // The attributes name the latitude file first while the constructor takes the longitude file
    // first; passing them on in the wrong order would give the swapped pair refused above.
    TransPtr chain = readTransformList(
        "<TRANSFORM_LIST><TRANSFORM><MDL_NADCON PAR_LATITUDE_DIFFERENCE_FILE=\"t.las\" "
        "PAR_LONGITUDE_DIFFERENCE_FILE=\"t.los\" forward=\"true\"/></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_NE(chain, nullptr);
    double lat, lon, h;
    EXPECT_TRUE(chain->forward(40 * kDeg, -80 * kDeg, 0, &lat, &lon, &h));
}

TEST(Ntv2, ReaderRefusesMissingGridsNamingThemAndStaysInTheDataFolder) {
    DataFolder dir;
    writeFile(dir / "g.gsb", ntv2File({nestedGrids()[0]}));
    std::filesystem::create_directories(dir / "inner");
    // Moves the data path down into inner while the grid stays in dir; setting it back to dir
    // further down shows that the very same file then loads.
    CSTransBase::SetDataPathUtf8((dir / "inner").string().c_str());
    // The file lies one folder up: a name that climbs there is refused like a
    // missing one, and the chain is refused with the file named, rather than
    // built to answer nothing but NaN.
    for (const char* name : {"../g.gsb", "missing.gsb"}) {
        TransPtr chain = readTransformList(std::string("<TRANSFORM_LIST><TRANSFORM><MDL_NTV2 "
                                                       "PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"") +
                                           name + "\"/></TRANSFORM></TRANSFORM_LIST>");
        EXPECT_EQ(chain, nullptr) << name;
        // The whole message is compared, so a change of its wording in the reader has to be made
        // here too.
        EXPECT_EQ(lastTransformListError(), std::string("MDL_NTV2: file \"") + name +
                                                "\" missing or unreadable in the data folder \"" + (dir / "inner").string() +
                                                "\"");
    }
    // An unselected transformation is never built: its missing grid refuses nothing.
    EXPECT_NE(readTransformList("<TRANSFORM_LIST><TRANSFORM selected=\"false\"><MDL_NTV2 "
                                "PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"missing.gsb\"/></TRANSFORM>"
                                "<TRANSFORM><MDL_IDENTICAL/></TRANSFORM></TRANSFORM_LIST>"),
              nullptr);
    CSTransBase::SetDataPathUtf8(dir.path().string().c_str());
    TransPtr chain = readTransformList(
        "<TRANSFORM_LIST><TRANSFORM><MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"g.gsb\"/>"
        "</TRANSFORM></TRANSFORM_LIST>");
    double lat, lon, h;
    EXPECT_TRUE(chain->forward(600 * kSec, 600 * kSec, 0, &lat, &lon, &h));
}
