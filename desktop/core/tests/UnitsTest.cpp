#include "core/Units.h"

#include "core/RegistryValues.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace qvx {
namespace {

TEST(Units, Conversions) {
    struct Case {
        int from, to;
        double value, expected;
    };
    const Case cases[] = {
        {3, 8, 1, 0.3048 / 0.3048006096},
        {7, 0, 1609.344, 1},
        {7, 9, 1852, 1},  // international nautical mile
        {9, 7, 1, 1852},
        {11, 2, 72, 1},   // 72 points an inch
        {10, 11, 20, 1},  // 20 twips a point
        {12, 11, 1, 12},
        {5, 6, 10, 1},
        {13, 13, 45, 45},
        {13, 7, 45, 45},
        {31, 30, 1, 100},
        {32, 3, 1, 16.5},
        {40, 7, 5, 0},  // unknown source
        {7, 40, 5, 5},  // unknown target keeps metres
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ConvertUnits(c.from, c.to, c.value), c.expected, 1e-12 * std::max(1.0, c.expected))
            << c.from << " -> " << c.to;
}

TEST(Units, NamesAndParsing) {
    EXPECT_EQ(ParseUnitName("  sft "), 7);
    EXPECT_EQ(ParseUnitName("survey ft"), 8);
    EXPECT_EQ(ParseUnitName("km"), 1);
    std::string s = "keep";
    UnitAbbrev(99, s);
    EXPECT_EQ(s, "keep");
    UnitShortAbbrev(8, s);
    EXPECT_EQ(s, "sft");
    UnitLongName(7, s);
    EXPECT_EQ(s, "meters");
    UnitNameRuEn(3, true, s);
    EXPECT_EQ(s, "фут");
}

TEST(Units, RegistryDefaults) {
    const mztest::TempFolder dir("reg");
    setenv("MZ_REGISTRY_FILE", dir.File("registry.ini").c_str(), 1);
    EXPECT_EQ(RegReadInt("Params", "NeverWritten"), 2147483647);
    EXPECT_TRUE(std::isnan(RegReadFloat("Params", "NeverWritten")));
    EXPECT_EQ(RegReadStr("Params", "NeverWritten"), "");
    RegWriteInt("Params", "N", -5);
    RegWriteFloat("Params", "F", 0.1);
    RegWriteStr("Params", "S", "t\xC3\xA4xt");
    EXPECT_EQ(RegReadInt("Params", "N"), -5);
    EXPECT_EQ(RegReadFloat("Params", "F"), 0.1);
    EXPECT_EQ(RegReadStr("params", "s"), "t\xC3\xA4xt");
    unsetenv("MZ_REGISTRY_FILE");
}

}  // namespace
}  // namespace qvx
