// Every projection class against PROJ: points over each area of use projected
// forward and taken back by cct (tables in proj_reference_tables.inc, each
// with its command), and round trips through our own forward and inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "projections/ProjectionElements.h"

using namespace SpacialReferencing;

namespace {

struct ReferencePoint {
  double latDeg, lonDeg;     // geodetic input of cct
  double north, east;        // cct forward, in our axis order
  double invLatDeg, invLonDeg;  // cct -I of the forward output
};

struct ReferenceTable {
  const char* label;
  const char* element;
  double gridTolerance;   // metres
  double angleTolerance;  // radians
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<ReferencePoint> points;
};

const std::vector<ReferenceTable>& tables() {
  static const std::vector<ReferenceTable> all = {
#include "proj_reference_tables.inc"
  };
  return all;
}

constexpr double kDeg = M_PI / 180;

TransPtr build(const ReferenceTable& table) {
  std::map<std::string, std::string> values(table.attributes.begin(), table.attributes.end());
  return makeProjectionElement(table.element, [&](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  });
}

double angleDiff(double a, double b) { return std::fabs(std::remainder(a - b, 2 * M_PI)); }

class ProjectionReference : public testing::TestWithParam<std::size_t> {};

TEST_P(ProjectionReference, MatchesProjForwardInverseAndRoundTrip) {
  const ReferenceTable& table = tables()[GetParam()];
  SCOPED_TRACE(table.label);
  TransPtr projection = build(table);
  ASSERT_NE(projection, nullptr);
  for (const auto& p : table.points) {
    SCOPED_TRACE(testing::Message() << "lat " << p.latDeg << " lon " << p.lonDeg);
    double n, e, h;
    ASSERT_TRUE(projection->forward(p.latDeg * kDeg, p.lonDeg * kDeg, 12.5, &n, &e, &h));
    EXPECT_NEAR(n, p.north, table.gridTolerance);
    EXPECT_NEAR(e, p.east, table.gridTolerance);
    EXPECT_EQ(h, 12.5);
    double lat, lon, h2;
    ASSERT_TRUE(projection->inverse(p.north, p.east, 12.5, &lat, &lon, &h2));
    EXPECT_NEAR(lat, p.invLatDeg * kDeg, table.angleTolerance);
    EXPECT_LT(angleDiff(lon, p.invLonDeg * kDeg), table.angleTolerance);
    ASSERT_TRUE(projection->inverse(n, e, 0, &lat, &lon, &h2));
    EXPECT_NEAR(lat, p.latDeg * kDeg, 1e-9);
    EXPECT_LT(angleDiff(lon, p.lonDeg * kDeg), 1e-9);
  }
}

std::string tableName(const testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (const char* c = tables()[info.param].label; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name + "_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllTables, ProjectionReference,
                         testing::Range<std::size_t>(0, tables().size()), tableName);

}  // namespace
