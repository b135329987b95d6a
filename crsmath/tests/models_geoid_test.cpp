// Grid geoid and geographic 3D geoid: interpolation methods, decoding rules,
// edges and sharing of the pooled file.
#include <gtest/gtest.h>

#include <numbers>
#include <random>

#include "grids/CSTransGeographic3dGeoid.h"
#include "grids/CSTransGridGeoid.h"
#include "models_grid_writers.h"

using namespace SpacialReferencing;
using namespace models_test;

namespace {

// The models open their grids by bare file name, so the tests rely on the fixture making its
// temporary folder the data folder.
class GeoidTest : public DataFolderTest {
protected:
    // A TXGEO grid of doubles in radians (geographic) or metres (grid geoid).
    std::string writeSurface(const std::string& name, const GridSpec& g, const Surface& f, int interpolation, int kind) {
        TxgeoSpec s;
        // Sample type 6 stores doubles, so the nodes carry no float rounding and the tests can ask
        // for 1e-9 m. The surface is evaluated at the node position, north first, then east.
        s.sampleType = 6;
        s.coordinateKind = kind;
        s.interpolation = interpolation;
        dir.write(name, txgeoFile(g, s, [&](int r, int c) { return f(g.x(r), g.y(c)); }));
        return name;
    }
};

// Runs forward with height 0, so the output is -N and the sign is turned back to give N. A failed
// transform gives NaN, which makes both EXPECT_NEAR and EXPECT_GT fail, so callers need no
// separate check. The position must come back bit for bit, since a geoid changes the height alone.
double heightOf(CSTransBase& model, double x, double y) {
    double ox, oy, oz;
    if (!model.forward(x, y, 0, &ox, &oy, &oz)) return std::nan("");
    EXPECT_EQ(ox, x);
    EXPECT_EQ(oy, y);
    return -oz;
}

// Both grids have 21 rows and 16 columns, for example 0.10 / 0.005 = 20 steps and 0.06 / 0.004 =
// 15 steps here, so the same fractions a and b reach matching places in either one.
const GridSpec kRadians{0.80, 0.70, 0.005, 0.10, 0.16, 0.004};
const GridSpec kMetres{5200000, 5190000, 500, 400000, 406000, 400};

}  // namespace

// Every method reproduces the polynomials its degree allows, to 1e-9 m, at
// random points over the whole grid, edges and corners included.
TEST_F(GeoidTest, MethodsReproduceSurfacesOfTheirDegree) {
    auto plane = [](double x, double y) { return 20 + 30 * x - 40 * y; };
    auto quadratic = [](double x, double y) { return 20 + 30 * x - 40 * y + 50 * x * x - 25 * x * y + 60 * y * y; };
    // The degree counts for each variable separately: the last term, x * x * y * y * y, has total
    // degree 5 but stays within 3 in x and in y.
    auto cubic = [](double x, double y) {
        return 20 + 30 * x - 40 * y + 50 * x * x - 25 * x * y + 60 * y * y + 40 * x * x * x - 30 * x * x * y + 20 * x * y * y +
               70 * y * y * y + 15 * x * x * y * y * y;
    };
    const struct {
        const char* name;
        Surface f;
        int method;
    } cases[] = {
        {"plane", plane, 0 + 1},     {"plane", plane, 2},         {"plane", plane, 3},         {"plane", plane, 4},
        {"quadratic", quadratic, 2}, {"quadratic", quadratic, 3}, {"quadratic", quadratic, 4}, {"cubic", cubic, 3},
    };
    // The fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(c.method));
        // The name holds surface and method, and the suffixes g and p keep the two files of one
        // case apart while both models are alive in the pool.
        const std::string name = std::string(c.name) + std::to_string(c.method);
        CSTransGeographic3dGeoid geographic(writeSurface(name + "g.bin", kRadians, c.f, c.method, 3));
        ASSERT_TRUE(geographic.isValid());
        // Scaled copy of the surface for the plane grid, whose unit is metres.
        auto scaled = [&](double x, double y) { return c.f(x / 6.5e6, y / 4.0e6); };
        std::unique_ptr<CSTransGridGeoid> grid;
        // Method 4 is left out for the grid geoid, which gives no value for that code; the pointer
        // then stays null and the check in the loop is skipped. The scaling brings 5200000 and
        // 400000 to 0.8 and 0.1; cubes of raw metres, about 1e20, would leave no digits for a 1e-9
        // comparison.
        if (c.method <= 3) {
            grid = std::make_unique<CSTransGridGeoid>(writeSurface(name + "p.bin", kMetres, scaled, c.method, 1));
            ASSERT_TRUE(grid->isValid());
        }
        std::uniform_real_distribution<double> t(0, 1);
        for (int i = 0; i < 200; ++i) {
            // Corners and edges first, then inside points.
            const double a = i < 4 ? (i & 1) : i < 8 ? t(random) * (i & 1) : t(random);
            // For i = 0..3 the bits of i pick the corners: 1 gives a = 1, b = 0, the north-west
            // one. Then 5 and 7 give a random latitude on the west (b = 0) and east (b = 1) edges.
            const double b = i < 4 ? (i >> 1) : i < 8 ? (i & 2) / 2.0 : t(random);
            const double lat = kRadians.south + a * (kRadians.north - kRadians.south);
            const double lon = kRadians.west + b * (kRadians.east - kRadians.west);
            EXPECT_NEAR(heightOf(geographic, lat, lon), c.f(lat, lon), 1e-9) << lat << " " << lon;
            if (grid) {
                const double n = kMetres.south + a * (kMetres.north - kMetres.south);
                const double e = kMetres.west + b * (kMetres.east - kMetres.west);
                EXPECT_NEAR(heightOf(*grid, n, e), scaled(n, e), 1e-9) << n << " " << e;
            }
        }
    }
    // Bilinear is not exact for a quadratic, and the patch is not for a cubic:
    // the cases above really tell the methods apart.
    CSTransGeographic3dGeoid bilinear(writeSurface("q1.bin", kRadians, quadratic, 1, 3));
    // The latitude lies halfway between two rows, (0.80 - 0.7525) / 0.005 = 9.5, where the
    // bilinear error is largest: the x * x term alone misses by 50 * 0.005 * 0.005 / 4, about
    // 3e-4, far above the 1e-7 asked for.
    EXPECT_GT(std::fabs(heightOf(bilinear, 0.7525, 0.1221) - quadratic(0.7525, 0.1221)), 1e-7);
}

TEST_F(GeoidTest, ForwardSubtractsAndInverseAddsN) {
    const GridSpec g{1.0, 0.9, 0.01, 0.2, 0.25, 0.01};
    dir.write("g.bin", geoidFile(
                           g, [](double, double) { return 42.5; }, 1));
    CSTransGeographic3dGeoid model("g.bin");
    double x, y, z;
    ASSERT_TRUE(model.forward(0.95, 0.22, 100, &x, &y, &z));
    // 100 - 42.5 = 57.5, and the inverse adds the 42.5 back.
    EXPECT_NEAR(z, 57.5, 1e-5);
    ASSERT_TRUE(model.inverse(0.95, 0.22, 57.5, &x, &y, &z));
    EXPECT_NEAR(z, 100, 1e-5);
    // Outside the grid: false with the inputs copied.
    EXPECT_FALSE(model.forward(1.1, 0.22, 100, &x, &y, &z));
    EXPECT_EQ(z, 100);
    // An undefined height fails even though the position is inside the grid.
    EXPECT_FALSE(model.forward(0.95, 0.22, kUndefined, &x, &y, &z));
}

TEST_F(GeoidTest, EdgeCasesOfTheGrids) {
    double x, y, z;
    // On the south edge, method 1 works in the last cell.
    const GridSpec g{1.0, 0.9, 0.01, 0.2, 0.25, 0.01};
    dir.write("plane.bin", geoidFile(
                               g, [](double a, double b) { return 10 + 100 * a + 50 * b; }, 1));
    CSTransGeographic3dGeoid onEdge("plane.bin");
    // Latitude 0.9 is the last of 11 rows, so there is no row further south to pair it with and
    // the cell of rows 0.91 and 0.90 must serve. The nodes are floats, whose spacing near 111.5 is
    // about 8e-6, hence the wider tolerance.
    EXPECT_NEAR(heightOf(onEdge, 0.9, 0.23), 10 + 90 + 11.5, 1e-4);
    EXPECT_NEAR(heightOf(onEdge, 1.0, 0.25), 10 + 100 + 12.5, 1e-4);

    // The grid geoid gives no value for codes 0 and 4.
    for (int code : {0, 4}) {
        dir.write("code.bin", geoidFile(
                                  g, [](double, double) { return 1.0; }, code));
        // Both turns write the same file name, and a key still in the pool is not read again from
        // the folder, so the pool is emptied before each model is made.
        DMFilePool::Clear();
        CSTransGridGeoid model("code.bin");
        // The code does not make the file invalid; it is the transform that fails.
        EXPECT_TRUE(model.isValid());
        EXPECT_FALSE(model.forward(0.95, 0.22, 0, &x, &y, &z)) << code;
    }

    // A GEOID 1.0 node without data (stored 0) inside the 2 x 2 block.
    dir.write(
        "hole.bin",
        geoidFile(
            g, [](double a, double b) { return std::fabs(a - 0.95) < 1e-9 && std::fabs(b - 0.22) < 1e-9 ? std::nan("") : 30.0; },
            1, true, 20));
    CSTransGridGeoid hole("hole.bin");
    // The point lies in the cell of rows 0.96 and 0.95 and columns 0.22 and 0.23, whose south-west
    // node is the empty one. One missing node is enough to refuse the value, while the cells away
    // from it still work.
    EXPECT_FALSE(hole.forward(0.953, 0.223, 0, &x, &y, &z));
    EXPECT_NEAR(heightOf(hole, 0.99, 0.21), 30.0, 1e-9) << "GEOID 1.0: (r - 1)/1000 + offset";

    // Geographic TXGEO over 0..2 pi takes -0.1 as 2 pi - 0.1.
    const GridSpec wrap{0.1, -0.1, 0.05, 0, 2 * std::numbers::pi, std::numbers::pi / 8};
    CSTransGeographic3dGeoid turned(writeSurface(
        "wrap.bin", wrap, [](double, double b) { return 3 + b; }, 1, 3));
    EXPECT_EQ(turned.header().longitudeConvention, 1);
    // The expected height is 3 + 6.28319 - 0.1, about 9.18319. heightOf also checks that the
    // longitude comes back as -0.1, so the turn by 2 pi must stay inside the lookup.
    EXPECT_NEAR(heightOf(turned, 0, -0.1), 3 + 2 * std::numbers::pi - 0.1, 1e-9);

    // Float nodes of -200: no value for the geographic model (|v| > 150), a
    // value for the grid geoid.
    TxgeoSpec deep;
    deep.coordinateKind = 3;
    dir.write("deep.bin", txgeoFile(g, deep, [](int, int) { return -200.0; }));
    CSTransGeographic3dGeoid deepGeographic("deep.bin");
    EXPECT_FALSE(deepGeographic.forward(0.95, 0.22, 0, &x, &y, &z));
    deep.coordinateKind = 1;
    // A second file name is needed because deepGeographic is still alive and may hold the first
    // one in the pool.
    dir.write("deep1.bin", txgeoFile(g, deep, [](int, int) { return -200.0; }));
    CSTransGridGeoid deepGrid("deep1.bin");
    EXPECT_NEAR(heightOf(deepGrid, 0.95, 0.22), -200, 1e-9);

    // N of exactly 900 is accepted, 900.0001 is not.
    dir.write("h900.bin", txgeoFile(g, TxgeoSpec{6, 1, 1}, [](int, int) { return 900.0; }));
    dir.write("h9001.bin", txgeoFile(g, TxgeoSpec{6, 1, 1}, [](int, int) { return 900.0001; }));
    CSTransGridGeoid at900("h900.bin"), above("h9001.bin");
    EXPECT_NEAR(heightOf(at900, 0.95, 0.22), 900, 1e-9);
    EXPECT_FALSE(above.forward(0.95, 0.22, 0, &x, &y, &z));
}

TEST_F(GeoidTest, InvalidModelsLeaveOutputsAlone) {
    const GridSpec g{1.0, 0.9, 0.01, 0.2, 0.25, 0.01};
    auto bytes = geoidFile(
        g, [](double, double) { return 1.0; }, 1);
    dir.write("ok.bin", bytes);
    // The file is 68 header bytes plus 11 * 6 floats, 332 in all; with one byte less the last node
    // is incomplete and the model must reject it.
    bytes.resize(bytes.size() - 1);
    dir.write("short.bin", bytes);
    dir.write("other.bin", std::string(300, 'x'));
    CSTransGridGeoid model("ok.bin");
    // create() gives a new model, owned by the caller, that does not take over the grid of the one
    // it is called on, so it has to fail like the models with bad files. clone() is the call that
    // keeps the grid.
    std::unique_ptr<CSTransBase> made(model.create());
    CSTransGridGeoid missing("missing.bin"), truncated("short.bin"), unknown("other.bin"), unnamed("");
    for (CSTransBase* m : {made.get(), static_cast<CSTransBase*>(&missing), static_cast<CSTransBase*>(&truncated),
                           static_cast<CSTransBase*>(&unknown), static_cast<CSTransBase*>(&unnamed)}) {
        // The preset values show that an invalid model writes nothing, unlike a valid one asked
        // for a point outside its grid, which copies its inputs.
        double x = 1, y = 2, z = 3;
        EXPECT_FALSE(m->forward(0.95, 0.22, 0, &x, &y, &z));
        EXPECT_FALSE(m->inverse(0.95, 0.22, 0, &x, &y, &z));
        EXPECT_EQ(x, 1);
        EXPECT_EQ(z, 3);
    }
    // The truncated model is still alive here, so its reference was given back when the file was
    // rejected, not by its destructor.
    EXPECT_EQ(DMFilePool::GetData("short.bin"), nullptr) << "a rejected file is released";
}

TEST_F(GeoidTest, ModelsShareOneMappingAndClonesFailAfterClear) {
    const GridSpec g{1.0, 0.9, 0.01, 0.2, 0.25, 0.01};
    const std::string path = dir.write("shared.bin", geoidFile(
                                                         g, [](double, double) { return 12.0; }, 1));
    auto first = std::make_unique<CSTransGeographic3dGeoid>("shared.bin");
    auto second = std::make_unique<CSTransGridGeoid>("shared.bin");
    ASSERT_TRUE(first->isValid());
    ASSERT_TRUE(second->isValid());
    // Two different model classes name the same key, so they must see the same address.
    EXPECT_EQ(first->file().data(), second->file().data());
    EXPECT_EQ(mappingsOf(path), 1);
    std::unique_ptr<CSTransBase> copy(first->clone());
    EXPECT_NEAR(heightOf(*copy, 0.95, 0.22), 12.0, 1e-6);
    first.reset();
    EXPECT_NE(DMFilePool::GetData("shared.bin"), nullptr) << "still used by the second model";

    DMFilePool::Clear();
    // A clone takes its own reference by looking the key up again. Clear removed the key, so this
    // clone is invalid, while the one made earlier keeps working.
    std::unique_ptr<CSTransBase> late(second->clone());
    double x = 1, y = 2, z = 3;
    EXPECT_FALSE(late->forward(0.95, 0.22, 0, &x, &y, &z)) << "the pool no longer holds the key";
    EXPECT_EQ(z, 3);
    // The live models still read their file safely.
    EXPECT_NEAR(heightOf(*second, 0.95, 0.22), 12.0, 1e-6);
    EXPECT_NEAR(heightOf(*copy, 0.95, 0.22), 12.0, 1e-6);
    second.reset();
    copy.reset();
    // Clear took away the keys but not the mapping, which goes when the last live model lets go of
    // it.
    EXPECT_EQ(mappingsOf(path), 0);
}
