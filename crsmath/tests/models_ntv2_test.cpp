// NTv2 sub-grid choice and interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "framework_test_util.h"
#include "grids/Ntv2Interpolation.h"
#include "models_grid_writers.h"

using namespace SpacialReferencing;
using namespace models_test;

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kSec = 4.84813681109536e-06;

// Sub-grid records as a loader makes them from the specs written in file order.
std::vector<Ntv2SubGrid> records(const std::vector<Ntv2SubGridSpec>& specs) {
    std::vector<Ntv2SubGrid> grids;
    std::uint64_t at = 176;
    for (const auto& s : specs) {
        Ntv2SubGrid g;
        g.north = s.north * kDeg;
        g.south = s.south * kDeg;
        g.latInc = s.latInc * kDeg;
        g.west = s.west * kDeg;
        g.east = s.east * kDeg;
        g.lonInc = s.lonInc * kDeg;
        g.rows = static_cast<std::int32_t>((s.north - s.south) / s.latInc + 1.5);
        g.columns = static_cast<std::int32_t>((s.east - s.west) / s.lonInc + 1.5);
        g.nodeOffset = at + 176;
        at += 176 + 16ull * g.rows * g.columns;
        grids.push_back(g);
    }
    std::stable_sort(grids.begin(), grids.end(), ntv2FinerFirst);
    return grids;
}

// Shifts linear in position (arc-seconds, longitude west-positive as stored),
// so that bilinear interpolation gives them exactly.
std::pair<float, float> linearShift(int grid, double lat, double lon) {
    return {static_cast<float>(10 * (grid + 1) + 2 * lat + 3 * lon), static_cast<float>(-(5 * (grid + 1) + lat - lon))};
}
double expectedLat(int grid, double lat, double lon) { return (10 * (grid + 1) + 2 * lat + 3 * lon) * kSec; }
double expectedLon(int grid, double lat, double lon) { return (5 * (grid + 1) + lat - lon) * kSec; }

const Ntv2SubGridSpec kCoarse{"COARSE", "NONE", 40, 44, 0, 4, 1.0, 1.0};
const Ntv2SubGridSpec kFine{"FINE", "COARSE", 41, 42, 1, 2, 0.25, 0.25};

}  // namespace

TEST(Ntv2SubGrids, FinestSubGridWinsWhateverTheFileOrder) {
    for (const bool fineFirst : {false, true}) {
        SCOPED_TRACE(fineFirst ? "fine grid first in the file" : "coarse grid first in the file");
        std::vector<Ntv2SubGridSpec> specs = fineFirst ? std::vector{kFine, kCoarse} : std::vector{kCoarse, kFine};
        const auto bytes = ntv2File(
            specs, [&](int g, double lat, double lon) { return linearShift(specs[g].name == "FINE" ? 1 : 0, lat, lon); });
        const auto grids = records(specs);
        ASSERT_EQ(grids.front().latInc, 0.25 * kDeg) << "sorted finest first";
        // (44, 0) is the north-west corner, where (north - south)/step falls just
        // short of the last row in radians: it must still read that row.
        const struct {
            double lat, lon;
            int grid;
        } points[] = {{41.5, 1.5, 1}, {41.13, 1.91, 1}, {42, 2, 1}, {41, 1, 1}, {43.2, 3.7, 0}, {40.5, 0.2, 0}, {44, 0, 0}};
        for (const auto& p : points) {
            double dLat = 0, dLon = 0;
            ASSERT_TRUE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, false, p.lat * kDeg, p.lon * kDeg));
            EXPECT_NEAR(dLat, expectedLat(p.grid, p.lat, p.lon), 1e-10) << p.lat << " " << p.lon;
            EXPECT_NEAR(dLon, expectedLon(p.grid, p.lat, p.lon), 1e-10) << p.lat << " " << p.lon;
        }
    }
}

TEST(Ntv2SubGrids, CornersEdgesAndExtrapolation) {
    const std::vector<Ntv2SubGridSpec> specs = {kCoarse};
    const auto bytes = ntv2File(specs, linearShift);
    const auto grids = records(specs);
    double dLat = 0, dLon = 0;

    // The south-east corner is the first node, exactly.
    ASSERT_TRUE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, false, 40 * kDeg, 4 * kDeg));
    EXPECT_EQ(dLat, static_cast<double>(linearShift(0, 40, 4).first) * kSec);

    // Within the tolerance of the north and west limits the point keeps its own
    // row and column, and nothing beyond the sub-grid is read.
    const double north = 44 * kDeg * (1 + 5e-11), west = 0 * kDeg - 1e-11;
    ASSERT_TRUE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, false, north, west));
    EXPECT_NEAR(dLat, expectedLat(0, 44, 0), 1e-10);

    // Half a cell outside: no shift without extrapolation, the edge point's with it.
    dLat = dLon = 7;
    EXPECT_FALSE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, false, 39.5 * kDeg, 2.3 * kDeg));
    EXPECT_EQ(dLat, 7) << "outputs untouched";
    ASSERT_TRUE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, true, 39.5 * kDeg, 2.3 * kDeg));
    EXPECT_NEAR(dLat, expectedLat(0, 40, 2.3), 1e-10);
    ASSERT_TRUE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, true, 44.6 * kDeg, 4.9 * kDeg));
    EXPECT_NEAR(dLon, expectedLon(0, 44, 4), 1e-10);
    // More than one cell outside in either direction.
    EXPECT_FALSE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, true, 38.9 * kDeg, 2 * kDeg));
    EXPECT_FALSE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, true, 42 * kDeg, -1.2 * kDeg));
    EXPECT_FALSE(ntv2Interpolate(bytes.data(), grids, &dLat, &dLon, true, std::nan(""), 1 * kDeg));
    EXPECT_FALSE(ntv2Interpolate(nullptr, grids, &dLat, &dLon, true, 42 * kDeg, 2 * kDeg));
}

// The real French grid read through the framework's loader, against PROJ.
TEST(Ntv2SubGrids, AgreesWithProjOnNtfR93) {
    DMFilePool::Clear();
    CSTransBase::SetDataPathUtf8("/usr/share/proj");
    CSTransNtv2 ntv2("ntf_r93.gsb");
    ASSERT_TRUE(ntv2.isValid());
    const std::uint8_t* data = DMFilePool::GetData("ntf_r93.gsb");
    ASSERT_NE(data, nullptr);
    const auto table = crsmath_test::readTable("ntf_r93_cct.txt");
    ASSERT_EQ(table.size(), 100u);
    for (const auto& row : table) {
        double dLat = 0, dLon = 0;
        ASSERT_TRUE(ntv2Interpolate(data, ntv2.subGrids(), &dLat, &dLon, false, row[1] * kDeg, row[0] * kDeg));
        EXPECT_NEAR(row[1] * kDeg + dLat, row[3] * kDeg, 1e-11);
        EXPECT_NEAR(row[0] * kDeg + dLon, row[2] * kDeg, 1e-11);
    }
    CSTransBase::SetDataPathUtf8("");
    DMFilePool::Clear();
}
