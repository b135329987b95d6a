// Shared numeric routines: check values and edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "NumericRoutines.h"

using namespace SpacialReferencing;

TEST(Numeric, Crc32CheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(crc32Update(0xFFFFFFFFu, 9, text) ^ 0xFFFFFFFFu, 0xCBF43926u);
  EXPECT_EQ(crc32Update(1234, 0, text), 1234u);
  EXPECT_EQ(crc32Update(1234, 9, nullptr), 1234u);
  EXPECT_EQ(sampleSize(7), 4);
  EXPECT_EQ(sampleSize(6), 8);
}

TEST(Numeric, NearestInt32) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    std::int32_t n;
  } cases[] = {{0.5, 1},        {-0.5, -1},       {2.5, 3},          {-2.5, -3},
               {0.49999999999999994, 0},          {std::nan(""), 0}, {2147483646.7, 2147483647},
               {2147483647, 2147483647},          {3e9, 2147483647}, {inf, 2147483647},
               {-2147483648.0, INT32_MIN},        {-3e9, INT32_MIN}, {-inf, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(nearestInt32(c.x), c.n) << c.x;
}

TEST(Numeric, ConformalFunctions) {
  const double phi = 50 * std::numbers::pi / 180, e = 0.0818191908426;
  EXPECT_NEAR(conformalT(0, phi, std::sin(phi)), std::tan(std::numbers::pi / 4 - phi / 2), 1e-15);
  EXPECT_NEAR(lambertT(e, std::sin(phi)), 0.365844, 1e-6);
  EXPECT_NEAR(lambertT(e, std::sin(phi)), conformalT(e, phi, std::sin(phi)), 1e-14);
  EXPECT_EQ(lambertT(e, 0), 1.0);
  EXPECT_EQ(lambertT(e, 1), 0.0);
  int err = -1;
  const double t = conformalT(e, phi, std::sin(phi));
  EXPECT_NEAR(latitudeFromT(e, t, &err), phi, 1e-10);
  EXPECT_EQ(err, 0);
  EXPECT_NEAR(latitudeFromT(0, 0.5, &err), std::numbers::pi / 2 - 2 * std::atan(0.5), 1e-15);
  EXPECT_EQ(guardedAtanh(0), 0.0);
  EXPECT_NEAR(guardedAtanh(0.5), 0.5 * std::log(3.0), 1e-15);
  for (double x : {-0.5, 1.0, 2.0}) EXPECT_EQ(guardedAtanh(x), -1.0);
  EXPECT_TRUE(std::isnan(guardedAtanh(std::nan(""))));
}

namespace {
// A version-101 grid: 6 rows from 10 N by 1, 7 columns from 0 E by 1; value r*10 + c.
struct FloatGrid {
  std::vector<std::uint8_t> bytes;
  RegularGrid grid;
  explicit FloatGrid(int order, float special = 0) {
    grid.latNorth = 10, grid.latStep = 1, grid.lonWest = 0, grid.lonStep = 1;
    grid.rows = 6, grid.cols = 7, grid.order = order, grid.version = 101;
    for (int r = 1; r <= 6; ++r)
      for (int c = 1; c <= 7; ++c) {
        float v = special != 0 && r == 3 && c == 3 ? special : float(r * 10 + c);
        auto* p = reinterpret_cast<std::uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
      }
    grid.data = bytes.data(), grid.size = bytes.size(), grid.headerLength = 0;
  }
};
}  // namespace

TEST(Numeric, GridInterpolation) {
  FloatGrid linear(1);
  EXPECT_DOUBLE_EQ(interpolateGrid(linear.grid, 8, 2), 33);           // row 3, column 3
  EXPECT_DOUBLE_EQ(interpolateGrid(linear.grid, 8, 2.5), 33.5);       // half way in a row
  EXPECT_DOUBLE_EQ(interpolateGrid(linear.grid, 5, 6), 67);           // last node
  FloatGrid cubic(3);
  EXPECT_NEAR(interpolateGrid(cubic.grid, 7, 3), 44, 1e-12);          // middle node
  FloatGrid quadratic(2);
  EXPECT_NEAR(interpolateGrid(quadratic.grid, 7.3, 3.6), 41.6, 1e-9);  // the field is linear
  FloatGrid gap(1, 999);
  EXPECT_TRUE(isUndefined(interpolateGrid(gap.grid, 8.5, 2.5)));
  // A version-100 grid with a 0 sample among the nodes.
  std::vector<std::uint8_t> words(2 * 6 * 7, 1);
  RegularGrid g100 = linear.grid;
  g100.version = 100, g100.scale = 1, g100.offset = 0;
  g100.data = words.data(), g100.size = words.size();
  EXPECT_FALSE(isUndefined(interpolateGrid(g100, 8.5, 2.5)));
  words[2 * (2 * 7 + 2)] = 0, words[2 * (2 * 7 + 2) + 1] = 0;
  EXPECT_TRUE(isUndefined(interpolateGrid(g100, 8.5, 2.5)));
  // Too short a buffer reads nothing beyond it.
  RegularGrid cut = linear.grid;
  cut.size = 20;
  EXPECT_TRUE(isUndefined(interpolateGrid(cut, 5, 6)));
  RegularGrid badOrder = linear.grid;
  badOrder.order = 4;
  EXPECT_TRUE(isUndefined(interpolateGrid(badOrder, 8, 2)));
}

TEST(Numeric, AngleWrapping) {
  EXPECT_NEAR(normalizeAngle(-5 * std::numbers::pi / 4), 3 * std::numbers::pi / 4, 1e-15);
  EXPECT_NEAR(normalizeAngle(7 * std::numbers::pi), std::numbers::pi, 1e-14);
  EXPECT_EQ(clampLatitude(2.0), std::numbers::pi / 2);
}
