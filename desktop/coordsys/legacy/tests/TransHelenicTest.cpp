/*
 * Checks the Greek grid shifts against two small grids written to disk, whose centimetre values
 * come from linear functions, so the expected shift at a point can be computed directly. SetUp
 * writes both grids before each test. The tests then take shifts from memory and from the files,
 * damage or remove one grid to see the shift switched off with a message, and compare a whole
 * conversion with one whose correction was applied by hand.
 */
#include "coordsys/legacy/TransHelenic.h"

#include "coordsys/legacy/CoordConverterNew.h"

#include "LegacyTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// A grid file: rows, columns, step, first northing, first easting, then one
// line a row in centimetres, each value followed by a blank.
void WriteGrid(const fs::path& path, int rows, int cols, double step, double n0, double e0,
               const std::function<double(double e, double n)>& cm) {
    // The stream keeps its default six significant digits, so 4000000 goes out as 4e+06. The node
    // values change by tenths from node to node and fit in those digits; a field needing more
    // would be rounded and miss the 1e-9 checks.
    std::ofstream out(path);
    out << rows << "\n" << cols << "\n" << step << "\n" << n0 << "\n" << e0 << "\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) out << cm(e0 + c * step, n0 + r * step) << "  ";
        out << "\n";
    }
}

// Linear fields: bilinear interpolation gives them back exactly.
double DnCm(double e, double n) { return 10 + 1e-4 * (e - 300000) - 2e-4 * (n - 4000000); }
// Offset and slopes differ from those of DnCm, so mixing up the two grids or the two axes changes
// the result.
double DeCm(double e, double n) { return -5 + 3e-4 * (e - 300000) + 1e-4 * (n - 4000000); }

// Six rows and five columns at 2000 m put the nodes at northings 4000000 to 4010000 and eastings
// 300000 to 308000; the edge cases in the tests depend on these limits.
class TransHelenicTest : public test::LegacyFixture {
protected:
    void SetUp() override {
        LegacyFixture::SetUp();
        WriteGrid(dir_ / "dN_2km_V1-0.grd", 6, 5, 2000, 4000000, 300000, DnCm);
        WriteGrid(dir_ / "dE_2km_V1-0.grd", 6, 5, 2000, 4000000, 300000, DeCm);
    }
};

TEST_F(TransHelenicTest, InMemoryShiftsAndTheirEdges) {
    TQVX_TransHelenic g(true, dir_.string());
    ASSERT_TRUE(g.Enabled);
    double e = 303000, n = 4005000;
    ASSERT_TRUE(g.RemoveShift(e, n));
    // The point is the centre of a cell. DnCm gives 10 + 0.3 - 1 = 9.3 cm there, so the northing
    // drops by 0.093 m; DeCm gives -3.6 cm, so the easting grows by 0.036 m.
    EXPECT_NEAR(n, 4005000 - DnCm(303000, 4005000) / 100, 1e-9);
    EXPECT_NEAR(e, 303000 - DeCm(303000, 4005000) / 100, 1e-9);
    e = 303000;
    n = 4005000;
    ASSERT_TRUE(g.ApplyShift(e, n, 0, 0, 0));
    EXPECT_NEAR(n, 4005000 + DnCm(303000, 4005000) / 100, 1e-9);
    // The last column and row, and south of the grid, are outside: nothing moves.
    for (auto [pe, pn] : {std::pair{308000.0, 4005000.0}, {303000.0, 4010000.0}, {303000.0, 3999999.0}}) {
        double x = pe, y = pn;
        EXPECT_FALSE(g.RemoveShift(x, y));
        EXPECT_EQ(x, pe);
        EXPECT_EQ(y, pn);
    }
    // From the files the last row and column are inside, missing corners counting 0.
    double dN, dE;
    ASSERT_TRUE(g.InterpolateFromFiles(303000, 4005000, dN, dE));
    EXPECT_NEAR(dN, DnCm(303000, 4005000) / 100, 1e-9);
    EXPECT_NEAR(dE, DeCm(303000, 4005000) / 100, 1e-9);
    ASSERT_TRUE(g.InterpolateFromFiles(308000, 4010000, dN, dE));
    EXPECT_NEAR(dN, DnCm(308000, 4010000) / 100, 1e-9);
    EXPECT_FALSE(g.InterpolateFromFiles(299999, 4005000, dN, dE));
}

TEST_F(TransHelenicTest, DamagedOrMissingGridsDisableTheShift) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"6\n5\n2000\n", "header is short"},
        {"6\n5\n2000\n4000000\n300000\n1 2 3 4 5 \n", "row 2 is missing"},
        {"2\n5\n2000\n4000000\n300000\n1 2 3 4 5 \n1 2 3 \n", "row 2 is short"},
        {"2\n5\n2000\n4000000\n300000\n1 2 x 4 5 \n1 2 3 4 5 \n", "not a number"},
        {"2\n5\n2000\n4,5\n300000\n", "is not a number"},
        {"-2\n5\n2000\n4000000\n300000\n", "bad grid size"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the constructor below reads it. The dN grid stays intact, which is why exactly one
        // message is expected.
        std::ofstream(dir_ / "dE_2km_V1-0.grd") << c.text;
        TQVX_TransHelenic g(true, dir_.string());
        EXPECT_FALSE(g.Enabled) << c.text;
        ASSERT_EQ(g.Messages.size(), 1u);
        EXPECT_NE(g.Messages[0].find(c.message), std::string::npos) << g.Messages[0];
        double e = 303000, n = 4005000;
        EXPECT_FALSE(g.ApplyShift(e, n, 0, 0, 0));
        EXPECT_EQ(e, 303000);
    }
    fs::remove(dir_ / "dE_2km_V1-0.grd");
    TQVX_TransHelenic missing(true, dir_.string());
    EXPECT_FALSE(missing.Enabled);
    EXPECT_EQ(missing.Messages.size(), 1u);
}

TEST_F(TransHelenicTest, GreekSystemsConvertThroughTheirCorrections) {
    // A transverse Mercator row of category 69 on WGS 84 (GGRS87-like numbers).
    param_->Execute(
        "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
        "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10000, 69, 'Greek TM', True, True, 8, 104, 7, 24, 0, "
        "0.9996, 500000, 0, False)");
    TQVX_CoordSys greek(param_.get());
    greek.Load(10000);
    TQVX_CoordSys plain = greek;
    // Only the category differs between the two systems, so p converts without the grid
    // correction. It is given the point with the shifts already taken off and must then agree with
    // c, which takes them off itself.
    plain.CatID = 99;
    TQVX_Datum wgs(param_.get());
    wgs.Load(104);
    TQVX_CoordConverterNew c(param_.get(), dir_.string(), dir_.string()), p(param_.get(), dir_.string(), dir_.string());
    c.SetSystems(greek, wgs);
    p.SetSystems(plain, wgs);
    double lon, lat, h, plon, plat, ph;
    ASSERT_TRUE(c.Forward(303000, 4005000, 10, lon, lat, h)) << c.LastError;
    ASSERT_TRUE(p.Forward(303000 - DeCm(303000, 4005000) / 100, 4005000 - DnCm(303000, 4005000) / 100, 10, plon, plat, ph));
    EXPECT_NEAR(lon, plon, 1e-12);
    EXPECT_NEAR(lat, plat, 1e-12);
    // Outside the grids the conversion fails rather than giving zeros.
    EXPECT_FALSE(c.Forward(400000, 4005000, 10, lon, lat, h));
}

}  // namespace
}  // namespace qvx
