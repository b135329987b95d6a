// Vertical offset, VERTCON grids and the seismic bin grid.
#include <gtest/gtest.h>

#include <numbers>

#include "CSTransUkooaP6SeismicBinGridTransformation.h"
#include "CSTransVertcon.h"
#include "CSTransVerticalOffset.h"
#include "framework_grid_writer.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using namespace crsmath_test;

TEST(VerticalOffset, ShiftsDefinedHeights) {
    CSTransVerticalOffset offset(0.5);
    double x, y, z;
    ASSERT_TRUE(offset.forward(0.1, 0.2, 10, &x, &y, &z));
    EXPECT_EQ(z, 10.5);
    ASSERT_TRUE(offset.inverse(0.1, 0.2, 10, &x, &y, &z));
    EXPECT_EQ(z, 9.5);
    EXPECT_FALSE(offset.forward(0.1, 0.2, kUndefined, &x, &y, &z));
    EXPECT_EQ(x, 0.1);
    EXPECT_TRUE(isUndefined(z));
}

namespace {
// 30 x 5 nodes from 30N 100W at 0.5 degree; value in millimetres.
float vertconValue(int r, int c) { return 100.0f * r + c; }
// Rows run 30 to 32 N and columns 100 to 85.5 W.
std::vector<unsigned char> goodVertcon() { return vertconFile(30, 5, -100, 0.5f, 30, 0.5f, vertconValue); }
}  // namespace

TEST(Vertcon, NodesAndCorners) {
    DataFolder dir;
    writeFile(dir / "v.94", goodVertcon());
    CSTransVertcon model("v.94");
    ASSERT_TRUE(model.isValid());
    struct Case {
        double latDeg, lonDeg, mm;
    } cases[] = {
        {30, -100, 0},          // south-west node
        {32, -85.5, 400 + 29},  // north-east corner, in the last cell
        {31, -99, 200 + 2},     // interior node
        {30.25, -100, 50},      // half way between two rows
    };
    // Expected shifts are in millimetres and heights in metres: the north-east corner is row 4,
    // column 29, so 10 becomes 10.429.
    for (const auto& c : cases) {
        double x, y, z;
        ASSERT_TRUE(model.forward(c.latDeg * kDeg, c.lonDeg * kDeg, 10, &x, &y, &z)) << c.latDeg;
        EXPECT_NEAR(z, 10 + c.mm / 1000, 1e-9) << c.latDeg << " " << c.lonDeg;
        // The inverse writes into the variables it was fed, so x, y and z hold the original point
        // afterwards.
        ASSERT_TRUE(model.inverse(x, y, z, &x, &y, &z));
        EXPECT_NEAR(z, 10, 1e-9);
    }
    double x, y, z;
    // 0.01 degree past the last row is refused, without extrapolation, and the height comes back
    // unshifted.
    EXPECT_FALSE(model.forward(32.01 * kDeg, -90 * kDeg, 10, &x, &y, &z));
    EXPECT_EQ(z, 10.0);
    EXPECT_FALSE(model.forward(31 * kDeg, -90 * kDeg, kUndefined, &x, &y, &z));
    TransPtr copy(model.clone());
    EXPECT_TRUE(copy->forward(31 * kDeg, -99 * kDeg, 0, &x, &y, &z));
}

TEST(Vertcon, DamagedFilesGiveInvalidObjects) {
    DataFolder dir;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"wrong tag", vertconFile(30, 5, -100, 0.5f, 30, 0.5f, vertconValue, "vertc1.0")},
        {"one byte short",
         [] {
             auto b = goodVertcon();
             b.pop_back();
             return b;
         }()},
        {"absurd counts",
         [] {
             // The four bytes at 64 read as the little-endian count 2147483647, far more nodes
             // than the file holds.
             auto b = goodVertcon();
             b[64] = 0xFF, b[65] = 0xFF, b[66] = 0xFF, b[67] = 0x7F;
             return b;
         }()},
        {"negative rows",
         [] {
             // Byte 71 is the high byte of the row count at 68, so 0x80 sets its sign bit.
             auto b = goodVertcon();
             b[71] = 0x80;
             return b;
         }()},
        {"one row", vertconFile(30, 1, -100, 0.5f, 30, 0.5f, vertconValue)},
        {"foreign identification",
         [] {
             auto b = goodVertcon();
             b[0] = 'X';
             return b;
         }()},
        {"header only",
         [] {
             // 60 bytes end before the counts at 64 can be read.
             auto b = goodVertcon();
             b.resize(60);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        writeFile(dir / "d.94", c.bytes);
        EXPECT_FALSE(CSTransVertcon("d.94").isValid()) << c.what;
    }
    EXPECT_FALSE(CSTransVertcon().isValid());
    // Neither the refused files nor the default-constructed model may leave a file in the pool.
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

TEST(BinGrid, PublishedFormCases) {
    struct Case {
        double theta, j, i, n, e;
    } cases[] = {{0, 2, 4, 2050, 1100}, {std::numbers::pi / 2, 2, 0, 2000, 1050}};
    for (const auto& c : cases) {
        // The origin is given easting first (1000, 2000), but forward returns northing first.
        CSTransUkooaP6SeismicBinGridTransformation bins(0, 0, 1000, 2000, 1, 25, 25, c.theta, 1, 1);
        double n, e, z, j, i, zz;
        ASSERT_TRUE(bins.forward(c.j, c.i, 7, &n, &e, &z));
        EXPECT_NEAR(n, c.n, 1e-9);
        EXPECT_NEAR(e, c.e, 1e-9);
        EXPECT_EQ(z, 7.0);
        ASSERT_TRUE(bins.inverse(n, e, z, &j, &i, &zz));
        EXPECT_NEAR(j, c.j, 1e-9);
        EXPECT_NEAR(i, c.i, 1e-9);
    }
    CSTransUkooaP6SeismicBinGridTransformation bins(0, 0, 1000, 2000, 1, 25, 25, 0, 1, 1);
    double n, e, z;
    // One undefined bin coordinate makes both map coordinates undefined, because each can depend
    // on J and I; the height still passes through.
    EXPECT_FALSE(bins.forward(kUndefined, 1, 3, &n, &e, &z));
    EXPECT_TRUE(isUndefined(n) && isUndefined(e));
    EXPECT_EQ(z, 3.0);
}
