// DGMDL digital models and US geoid height grids from synthetic files.
#include <gtest/gtest.h>

#include <cmath>

#include "CSTransDigitalModel.h"
#include "framework_grid_writer.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using namespace crsmath_test;

namespace {
// 11 x 11 nodes: x from 100 down to 0 by 10, y from 0 to 100 by 10;
// corrections vary slowly and smoothly.
std::pair<float, float> smooth(int r, int c) { return {0.5f + 0.01f * r + 0.002f * c * c, -0.3f + 0.02f * c - 0.001f * r * c}; }
// The tens digit of k is the kind of model (1 grid, 2 geodetic) and the units digit the
// interpolation order, so 11 is a grid model of order 1. The defaults describe the 11 x 11 grid
// above.
std::vector<unsigned char> gridModel(int k, const std::string& id = "DGMDL101") {
    return dgmdlFile(id, k, 100, 0, 10, 0, 100, 10, 0, 0, smooth);
}
}  // namespace

TEST(DigitalModel, NodesAreExactForEveryOrder) {
    DataFolder dir;
    for (int order = 1; order <= 4; ++order) {
        writeFile(dir / "g.dgm", gridModel(10 + order));
        CSTransGrid2dDigitalModel model("g.dgm");
        ASSERT_TRUE(model.isValid()) << order;
        struct Node {
            int r, c;
        } nodes[] = {{1, 1}, {11, 11}, {5, 6}, {3, 8}};
        for (const auto& n : nodes) {
            // Order 4 is checked only at the inner nodes (5, 6) and (3, 8); the two corner nodes
            // are left to orders 1 to 3.
            if (order == 4 && (n.r == 1 || n.c == 11 || n.r == 11 || n.c == 1)) continue;
            // Nodes count from 1, rows run towards smaller x and columns towards larger y. Node
            // (3, 8) lies at x = 100 - 20 = 80 and y = 70.
            const double x = 100 - (n.r - 1) * 10, y = (n.c - 1) * 10;
            double ox, oy, oz;
            ASSERT_TRUE(model.forward(x, y, 3, &ox, &oy, &oz)) << order;
            EXPECT_NEAR(ox - x, smooth(n.r, n.c).first, 1e-6) << order << " " << n.r << "," << n.c;
            EXPECT_NEAR(oy - y, smooth(n.r, n.c).second, 1e-6) << order;
            EXPECT_EQ(oz, 3.0);
        }
        double ox, oy, oz, bx, by, bz;
        ASSERT_TRUE(model.forward(47.3, 52.9, 0, &ox, &oy, &oz));
        // The point lies between nodes, so the inverse has to find the correction at a place it
        // does not know yet. The result is therefore compared within a tolerance and not exactly.
        ASSERT_TRUE(model.inverse(ox, oy, oz, &bx, &by, &bz)) << order;
        EXPECT_NEAR(bx, 47.3, 0.001) << order;
        EXPECT_NEAR(by, 52.9, 0.001) << order;
        // x = 100 is still inside, as node (1, 1) shows, but a thousandth beyond it is refused and
        // not extrapolated.
        EXPECT_FALSE(model.forward(100.001, 50, 0, &ox, &oy, &oz));
    }
}

TEST(DigitalModel, MissingNodes) {
    DataFolder dir;
    // Only the first value of node (5, 5) is out of range; the second one is ordinary.
    auto withGap = [](int r, int c) { return r == 5 && c == 5 ? std::pair<float, float>(9000.5f, 3) : smooth(r, c); };
    for (int order : {1, 4}) {
        writeFile(dir / "m.dgm", dgmdlFile("DGMDL101", 10 + order, 100, 0, 10, 0, 100, 10, 0, 0, withGap));
        CSTransGrid2dDigitalModel model("m.dgm");
        double ox, oy, oz;
        const bool ok = model.forward(60, 40, 0, &ox, &oy, &oz);  // node (5, 5)
        if (order == 1) {
            // Order 1 treats so large a correction as a missing node and refuses the point, even
            // though it lies exactly on that node.
            EXPECT_FALSE(ok);
        } else {
            ASSERT_TRUE(ok);  // order 4 takes the value as it is
            EXPECT_NEAR(ox - 60, 9000.5, 1e-3);
        }
    }
}

TEST(DigitalModel, HeaderChecks) {
    DataFolder dir;
    // Each case alters one property of a file that is otherwise good. In the negative spacing case
    // both the span and the step change sign, so (0 - 100) / -10 still gives 10 and the number of
    // rows looks normal; the sign itself has to be checked.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool geodetic;
    } cases[] = {
        {"one byte short",
         [] {
             auto b = gridModel(11);
             // The size must match the header exactly, so a single missing or extra byte is enough
             // for rejection.
             b.pop_back();
             return b;
         }(),
         false},
        {"one byte long",
         [] {
             auto b = gridModel(11);
             b.push_back(0);
             return b;
         }(),
         false},
        {"kind 2 for the grid model", gridModel(21), false},
        {"kind 1 for the geodetic model", gridModel(11), true},
        {"order 5", gridModel(15), false},
        {"order 0", gridModel(10), false},
        {"version 100 for the grid model", gridModel(11, "DGMDL100"), false},
        {"unknown identification", gridModel(11, "DGMDL999"), false},
        {"zero spacing", dgmdlFile("DGMDL101", 11, 100, 0, 0, 0, 100, 10, 0, 0, smooth), false},
        {"negative spacing", dgmdlFile("DGMDL101", 11, 0, 100, -10, 0, 100, 10, 0, 0, smooth), false},
        {"absurd extent",
         [] {
             auto b = gridModel(11);
             const double huge = 1e300;
             // Byte 12 follows the 8 characters of the identification and the 4-byte integer, so
             // this replaces the first bound. A span of 1e300 over a spacing of 10 gives a row
             // count that no integer type can hold, so it must be refused before any conversion.
             std::memcpy(&b[12], &huge, 8);
             return b;
         }(),
         false},
    };
    for (const auto& c : cases) {
        writeFile(dir / "h.dgm", c.bytes);
        const bool valid =
            c.geodetic ? CSTransGeodetic2dDigitalModel("h.dgm", 0, 0).isValid() : CSTransGrid2dDigitalModel("h.dgm").isValid();
        EXPECT_FALSE(valid) << c.what;
    }
    // Rows from spans: 100/30 + 1.5 gives 4.
    writeFile(dir / "r.dgm", dgmdlFile("DGMDL102", 11, 100, 0, 30, 0, 100, 10, 1e9, 1e9, smooth));
    // The fraction of 4.83 is cut off, which leaves 4 rows, and a span that is no multiple of the
    // spacing is accepted. The columns give 100 / 10 + 1.5, cut to 11.
    EXPECT_TRUE(CSTransGrid2dDigitalModel("r.dgm").isValid());
    // The models above were temporaries, gone at the end of their statements. An empty pool shows
    // that rejected files are released as well as good ones.
    EXPECT_EQ(DMFilePool::Count(), 0u);
}

TEST(DigitalModel, GeodeticCorrectionsAndMeridians) {
    DataFolder dir;
    // One arc-second in radians, the unit of the corrections in geodetic models.
    const double k = 4.84813681109536e-6;
    // Latitude 0.80..0.70 rad, longitude 0.10..0.20 rad, 0.01 rad spacing.
    auto zero = [](int, int) { return std::pair<float, float>(0, 0); };
    writeFile(dir / "z.dgm", dgmdlFile("DGMDL101", 21, 0.8, 0.7, 0.01, 0.1, 0.2, 0.01, 0, 0, zero));
    CSTransGeodetic2dDigitalModel meridians("z.dgm", 0.1, 0.0);
    double lat, lon, h, blat, blon, bh;
    ASSERT_TRUE(meridians.forward(0.75, 0.15, 1, &lat, &lon, &h));
    // The corrections are zero, so only the meridians act: 0.15 + 0.1 - 0.0 = 0.25. The inverse
    // takes the same difference off again.
    EXPECT_NEAR(lon, 0.25, 1e-15);
    ASSERT_TRUE(meridians.inverse(lat, lon, h, &blat, &blon, &bh));
    EXPECT_NEAR(blon, 0.15, 1e-15);

    auto slow = [](int r, int c) { return std::pair<float, float>(1.0f + 0.1f * r, -2.0f + 0.05f * c); };
    writeFile(dir / "s.dgm", dgmdlFile("DGMDL101", 21, 0.8, 0.7, 0.01, 0.1, 0.2, 0.01, 0, 0, slow));
    CSTransGeodetic2dDigitalModel model("s.dgm", 0.02, 0.0);
    ASSERT_TRUE(model.forward(0.78, 0.11, 0, &lat, &lon, &h));  // node (3, 2)
    // For node (3, 2) the stored values are 1.0 + 0.3 = 1.3 and -2.0 + 0.1 = -1.9 arc-seconds. The
    // longitude also carries the meridian difference of 0.02, which is subtracted before
    // comparing.
    EXPECT_NEAR(lat - 0.78, 1.3 * k, 1e-12);
    EXPECT_NEAR(lon - 0.11 - 0.02, -1.9 * k, 1e-12);
    ASSERT_TRUE(model.forward(0.7512, 0.1733, 0, &lat, &lon, &h));
    ASSERT_TRUE(model.inverse(lat, lon, h, &blat, &blon, &bh));
    // On the Earth 1e-10 rad is less than a millimetre.
    EXPECT_NEAR(blat, 0.7512, 1e-10);
    EXPECT_NEAR(blon, 0.1733, 1e-10);
}

namespace {
// Here rows and columns count from 0, unlike the digital models: row 0 is the southern edge and
// column 0 the western one.
float geoid(int r, int c) { return 20.0f + r + 0.5f * c; }
// 1 degree grid from 30N 100W, 5 rows and 6 columns.
std::vector<unsigned char> usGeoid(int kind = 1) { return usGeoidFile(30, -100, 1, 1, 5, 6, kind, geoid); }
}  // namespace

TEST(UsGeoid, NodesEdgesAndBounds) {
    DataFolder dir;
    writeFile(dir / "g.bin", usGeoid());
    CSTransGeographic3dToGravityrelatedheightUs model("g.bin");
    ASSERT_TRUE(model.isValid());
    double lat, lon, h;
    ASSERT_TRUE(model.forward(31 * kDeg, -98 * kDeg, 100, &lat, &lon, &h));
    // The point is one row north and two columns east of the corner, where the geoid height is 20
    // + 1 + 1 = 22. Forward subtracts it, giving 78.
    EXPECT_NEAR(h, 100 - geoid(1, 2), 1e-5);
    // North edge (as the model derives it): the north row, interpolated along the row.
    const double north = 30 * kDeg + 1 * kDeg * 4;
    ASSERT_TRUE(model.forward(north, -97.5 * kDeg, 100, &lat, &lon, &h));
    // Halfway between columns 2 and 3 of the last row the heights 25 and 25.5 average to 25.25, so
    // 74.75 is expected. No row lies further north, so the lookup must not need one.
    EXPECT_NEAR(h, 100 - (geoid(4, 2) + geoid(4, 3)) / 2, 1e-5);
    ASSERT_TRUE(model.inverse(north, -97.5 * kDeg, h, &lat, &lon, &h));
    EXPECT_NEAR(h, 100, 1e-9);
    EXPECT_FALSE(model.forward(north + 1e-9, -97.5 * kDeg, 100, &lat, &lon, &h));
    // An undefined height is refused, although the position itself is good.
    EXPECT_FALSE(model.forward(31 * kDeg, -98 * kDeg, kUndefined, &lat, &lon, &h));
}

TEST(UsGeoid, DamagedFilesAndDateLine) {
    DataFolder dir;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"kind 2", usGeoid(2)},
        {"one byte short",
         [] {
             auto b = usGeoid();
             b.pop_back();
             return b;
         }()},
        {"one byte long",
         [] {
             auto b = usGeoid();
             b.push_back(0);
             return b;
         }()},
        {"absurd counts",
         [] {
             auto b = usGeoid();
             // Bytes 32 to 35 and 36 to 39 hold the two counts, lowest byte first, so this makes
             // both larger than two thousand million. Their product does not fit 32 bits, and a
             // size worked out in that width could wrap to something plausible.
             b[35] = 0x7F, b[39] = 0x7F;
             return b;
         }()},
        {"negative counts",
         [] {
             auto b = usGeoid();
             // Setting the top bits makes both counts negative. Their product is positive again,
             // so each count needs its own check.
             b[35] = 0x80, b[39] = 0x80;
             return b;
         }()},
        {"single row", usGeoidFile(30, -100, 1, 1, 1, 6, 1, geoid)},
        {"header only",
         [] {
             auto b = usGeoid();
             // The cut falls before the counts at byte 32, so the header cannot even be read in
             // full.
             b.resize(20);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        writeFile(dir / "d.bin", c.bytes);
        EXPECT_FALSE(CSTransGeographic3dToGravityrelatedheightUs("d.bin").isValid()) << c.what;
    }
    // Across 180 degrees the wrapped west bound lies east of the east bound.
    writeFile(dir / "w.bin", usGeoidFile(-50, 178, 1, 1, 5, 6, 1, geoid));
    CSTransGeographic3dToGravityrelatedheightUs wrapped("w.bin");
    double lat, lon, h;
    // Six columns from 178 reach 183, which wraps to -177. No longitude is both east of 178 and
    // west of -177, so points on either side of the date line are refused.
    EXPECT_FALSE(wrapped.forward(-48 * kDeg, 179 * kDeg, 0, &lat, &lon, &h));
    EXPECT_FALSE(wrapped.forward(-48 * kDeg, -179 * kDeg, 0, &lat, &lon, &h));
}

TEST(DigitalModel, Version100GeodeticSamples) {
    DataFolder dir;
    const double k = 4.84813681109536e-6;
    // 5 x 5 nodes over 0.80..0.76 rad and 0.10..0.14 rad; sample s gives (s - 1) / 1e5 + R arc-seconds.
    auto file = [](int order, int gapRow) {
        Bytes b;
        b.text("DGMDL100", 8).i32(20 + order).f64(0.8).f64(0.76).f64(0.01).f64(0.1).f64(0.14).f64(0.01).f64(2.0).f64(-3.0);
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 5; ++c) {
                // A sample of 0 marks a missing value. Otherwise 1 + 1000 * r decodes to r / 100
                // arc-seconds, so row 3 stores 3001 and gives 0.03. Rows count from 1, so a gapRow
                // of 0 means no gap.
                const std::int16_t a = r == gapRow && c == 3 ? 0 : std::int16_t(1 + 1000 * r);
                // Column 3 stores 1501, which decodes to 0.015 arc-seconds. The largest samples,
                // 5001 and 2501, fit 16 bits.
                const std::int16_t v = std::int16_t(1 + 500 * c);
                b.raw(&a, 2).raw(&v, 2);
            }
        return b.data;
    };
    writeFile(dir / "o.dgm", file(1, 0));
    CSTransGeodetic2dDigitalModel model("o.dgm", 0, 0);
    ASSERT_TRUE(model.isValid());
    double lat, lon, h, blat, blon, bh;
    ASSERT_TRUE(model.forward(0.78, 0.12, 0, &lat, &lon, &h));  // node (3, 3)
    // The 2.0 and -3.0 from the end of the header are constants added to each decoded sample, for
    // latitude and longitude respectively.
    EXPECT_NEAR(lat - 0.78, (0.03 + 2.0) * k, 1e-15);
    EXPECT_NEAR(lon - 0.12, (0.015 - 3.0) * k, 1e-15);
    ASSERT_TRUE(model.inverse(lat, lon, h, &blat, &blon, &bh));
    EXPECT_NEAR(blat, 0.78, 1e-10);
    writeFile(dir / "g.dgm", file(1, 3));
    // Only the latitude sample of node (3, 3) is missing, and that is enough to refuse the point.
    EXPECT_FALSE(CSTransGeodetic2dDigitalModel("g.dgm", 0, 0).forward(0.78, 0.12, 0, &lat, &lon, &h));
    writeFile(dir / "b.dgm", file(4, 0));  // no bicubic form for these samples
    EXPECT_FALSE(CSTransGeodetic2dDigitalModel("b.dgm", 0, 0).isValid());
    auto cut = file(1, 0);
    cut.pop_back();
    writeFile(dir / "c.dgm", cut);
    EXPECT_FALSE(CSTransGeodetic2dDigitalModel("c.dgm", 0, 0).isValid());
    writeFile(dir / "m.dgm", file(1, 0));
    EXPECT_FALSE(CSTransGrid2dDigitalModel("m.dgm").isValid());  // the grid model knows only 101 and 102
}
