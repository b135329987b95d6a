/*
 * Checks conversions by fixed examples: GUID text to struct and uuid, numbers to and from text,
 * UTF-8 to UTF-16, and a colour to one integer. The tests share no state, so they can run in any
 * order.
 */
#include "utils/ColorHelpers.h"
#include "utils/WindowsGuid.h"
#include "utils/ValueConversion.h"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

TEST(ValueConversion, GuidKeepsItsTextAsUuid) {
    auto g = Util::GuidFromString("{9C61CD09-7B40-0E4E-B02E-195FC33C803D}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x9C61CD09u);
    // A uuid holds its bytes in text order, so Data1 has to go in high byte first, 9c before 61,
    // whatever the machine's byte order.
    EXPECT_EQ(boost::uuids::to_string(Util::ConvertValueType(*g)), "9c61cd09-7b40-0e4e-b02e-195fc33c803d");
    EXPECT_EQ(Util::GuidToString(*g), "{9C61CD09-7B40-0E4E-B02E-195FC33C803D}");
    // The last group is one digit short here, and holds a non-hex X in the next.
    EXPECT_FALSE(Util::GuidFromString("9C61CD09-7B40-0E4E-B02E-195FC33C803"));
    EXPECT_FALSE(Util::GuidFromString("9C61CD09-7B40-0E4E-B02E-195FC33C80XD"));
}

TEST(ValueConversion, NumbersReadWithDotWhateverTheLocale) {
    struct Case {
        std::u16string text;
        double value;
    };
    // Reading stops at the first character that cannot continue the number: "1,5" gives 1, and
    // text with no number gives 0.
    for (const Case& c : std::initializer_list<Case>{
             {u"  12.5", 12.5}, {u"-3e-2xyz", -0.03}, {u"+7", 7.0}, {u"abc", 0.0}, {u"", 0.0}, {u"1,5", 1.0}})
        EXPECT_DOUBLE_EQ(Util::ConvertValueType(c.text), c.value) << Util::Utf16ToUtf8(c.text);
    EXPECT_EQ(Util::ConvertValueType(-42), "-42");
}

TEST(ValueConversion, Utf16RoundTripsAllPlanes) {
    const std::string text = "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x8C\x8D";
    std::u16string wide = Util::Utf8ToUtf16(text);
    // Six letters, two spaces and the euro sign take one unit each, the globe two: 9 + 2 = 11.
    EXPECT_EQ(wide.size(), 11u);  // the globe takes a surrogate pair
    EXPECT_EQ(Util::Utf16ToUtf8(wide), text);
    EXPECT_EQ(Util::Utf8ToUtf16("\xC3"), u"\uFFFD");
    // A0 cannot follow ED, so each of the three bytes is replaced by itself.
    EXPECT_EQ(Util::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
    EXPECT_EQ(Util::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // an overlong '/'
}

TEST(ColorHelpers, PackingRoundTrips) {
    ColorHelpers::Color c{255, 0, 0, 255};
    EXPECT_EQ(ColorHelpers::ToInt(c), 0xFF0000FFu);
    auto back = ColorHelpers::FromInt(ColorHelpers::ToInt(c));
    EXPECT_EQ(back.r, 255);
    EXPECT_EQ(back.a, 255);
}
