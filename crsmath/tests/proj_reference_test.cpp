// Every projection class against PROJ: points over each area of use projected
// forward and taken back by cct (tables in proj_reference_tables.inc, each
// with its command), and round trips through our own forward and inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "proj_test_util.h"

using namespace SpacialReferencing;

namespace projtest {
const std::vector<ReferenceTable>& referenceTables() {
    static const std::vector<ReferenceTable> all = {
#include "proj_reference_tables.inc"
    };
    return all;
}
}  // namespace projtest

namespace {

using namespace projtest;

const std::vector<ReferenceTable>& tables() { return referenceTables(); }

double angleDiff(double a, double b) { return std::fabs(std::remainder(a - b, 2 * M_PI)); }

class ProjectionReference : public testing::TestWithParam<std::size_t> {};

TEST_P(ProjectionReference, MatchesProjForwardInverseAndRoundTrip) {
    const ReferenceTable& table = tables()[GetParam()];
    SCOPED_TRACE(table.label);
    TransPtr projection = build(table.element, table.attributes);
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
    for (const char* c = tables()[info.param].label; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name + "_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllTables, ProjectionReference, testing::Range<std::size_t>(0, tables().size()), tableName);

}  // namespace
