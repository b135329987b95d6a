// The lines of a localization point file as the desktop's own import reads
// them: each number is what the C library's "%lf" makes of its piece.
#include "LocalImports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(LocalizationLine, NumbersReadAsTheCLibraryReadsThem) {
    struct Case {
        const char* piece;
        double value;  // NAN: not a number
    } cases[] = {
        {"10", 10},    {"+10", 10},     {"-10", -10},     {"1,5", 1.5},  {"+1,5", 1.5}, {"+.5", 0.5},
        {"-.5", -0.5}, {" 12.5", 12.5}, {" +12.5", 12.5}, {"12abc", 12}, {"1e3", 1000}, {"abc", NAN},
        {"", NAN},     {"+", NAN},      {"+-1", NAN},     {"++1", NAN},  {"-+1", NAN},
    };
    for (const Case& c : cases) {
        const std::string line = std::string("P1;") + c.piece + ";0;0;0;0;0;";
        zava::LocalizationLine parsed;
        ASSERT_EQ(zava::ParseLocalizationLine(line, parsed), 0) << line;
        EXPECT_EQ(parsed.name, "P1") << line;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(parsed.values[0])) << line << " gives " << parsed.values[0];
        else
            EXPECT_DOUBLE_EQ(parsed.values[0], c.value) << line;
    }
}

}  // namespace
