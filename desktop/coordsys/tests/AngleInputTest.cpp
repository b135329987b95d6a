// Number and angle input.
#include "coordsys/AngleInput.h"

#include <gtest/gtest.h>

#include <string>

namespace qvx {
namespace {

TEST(AngleInput, ParseAngleTextTable) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        // The examples of the input rules, with their values worked by hand.
        {"12 30 15", true, 12 + 30 / 60.0 + 15 / 3600.0},
        {"12\xC2\xB0"
         "30'15.5\"",
         true, 12 + 30 / 60.0 + 15.5 / 3600.0},
        {"S 33 52.5", true, -(33 + 52.5 / 60)},
        {"10.5", true, 10.5},
        {"10,5", true, 10.5},
        {"1.23.45", true, 1 + 23 / 60.0 + 45 / 3600.0},
        {"1.234.567", false, 0},  // 234 minutes and 567 seconds are no parts of a degree
        {"725", true, 725},       // a plain number is never reduced
        {"725 0", true, 5},       // 725 - 720
        {"540 0", true, -180},    // 1.5 turns round to 2
        {"W 12 30", true, -12.5},
        {"-0 30", true, -0.5},
        {"48 12 30 5", true, 48 + (12 + 30.5 / 60) / 60},
        // Unit letters: the seconds mark is no hemisphere; a South letter after a mark still is.
        {"12d30m15s", true, 12 + 30 / 60.0 + 15 / 3600.0},
        {"12D30M15.5S", true, 12 + 30 / 60.0 + 15.5 / 3600.0},
        {"12d30m15s S", true, -(12 + 30 / 60.0 + 15 / 3600.0)},
        {"S12d30m15s", true, -(12 + 30 / 60.0 + 15 / 3600.0)},
        {"33 52.5S", true, -(33 + 52.5 / 60)},
        {"12 30 15 s", true, -(12 + 30 / 60.0 + 15 / 3600.0)},
        {"12 30 15s", true, -(12 + 30 / 60.0 + 15 / 3600.0)},  // no minutes letter: S for South
        // Minutes and seconds of 60 or more are refused.
        {"45 60 00", false, 0},
        {"12 30 75", false, 0},
        {"12 59 59.99", true, 12 + 59 / 60.0 + 59.99 / 3600.0},
        {"12 60", false, 0},
        {"12 60.0", false, 0},
        {"48 60 30 5", false, 0},
        {"48 12 60 0", false, 0},
        {"", false, 0},
        {"N", false, 0},
        {"1 2 3 4 5", false, 0},
    };
    for (const auto& c : cases) {
        double v = -1;
        int sign = 0;
        EXPECT_EQ(ParseAngleText(c.text, v, sign), c.ok) << c.text;
        EXPECT_NEAR(v, c.value, 1e-12) << c.text;
        // The sign is that of the typed text (before whole turns come off).
        if (c.ok && std::string(c.text) != "540 0") {
            EXPECT_EQ(sign, c.value < 0 ? -1 : 1) << c.text;
        }
    }
}

TEST(AngleInput, EitherDecimalSeparator) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloatAnySep("1.5", v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_TRUE(TryStrToFloatAnySep(" -1,5 ", v));
    EXPECT_DOUBLE_EQ(v, -1.5);
    EXPECT_FALSE(TryStrToFloatAnySep("1,234.5", v));  // a thousands comma is no decimal mark
    EXPECT_FALSE(TryStrToFloatAnySep("1.234,5", v));
    EXPECT_FALSE(TryStrToFloatAnySep("1.2.3", v));
    EXPECT_TRUE(TryStrToFloatAnySep("4636659.1450", v));
    EXPECT_EQ(v, 4636659.145);
    EXPECT_TRUE(TryStrToFloatAnySep("-12", v));
    EXPECT_EQ(v, -12);
    EXPECT_FALSE(TryStrToFloatAnySep("nan", v));
    EXPECT_FALSE(TryStrToFloatAnySep("inf", v));
    EXPECT_FALSE(TryStrToFloatAnySep("", v));
    float f = 0;
    EXPECT_TRUE(TryStrToSingleAnySep("2,25", f));
    EXPECT_FLOAT_EQ(f, 2.25f);
}

}  // namespace
}  // namespace qvx
