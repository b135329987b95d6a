#include "microutil/Utf8.h"
#include "utils/Text.h"

#include <gtest/gtest.h>

using namespace microutil;

namespace {

TEST(Utf8, RoundTripAndMalformedInput) {
    const std::u16string text = u"N45\u00B030'E \u6E2C \U0001F4CD";
    std::string utf8;
    ASSERT_TRUE(text::Utf16ToUtf8Strict(text, utf8));
    EXPECT_EQ(utf8,
              "N45\xC2\xB0"
              "30'E \xE6\xB8\xAC \xF0\x9F\x93\x8D");
    std::u16string back;
    ASSERT_TRUE(text::Utf8ToUtf16Strict(utf8, back));
    EXPECT_EQ(back, text);

    const char* malformed[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE6\xB8", "\xF4\x90\x80\x80"};
    for (const char* m : malformed) {
        std::u16string out = u"kept";
        EXPECT_FALSE(text::Utf8ToUtf16Strict(m, out)) << m;
        EXPECT_EQ(out, u"kept");
        EXPECT_EQ(FromUtf8(m).substr(0, 1), u"\uFFFD");
    }
    std::string narrow;
    EXPECT_FALSE(text::Utf16ToUtf8Strict(std::u16string(1, char16_t(0xD800)), narrow));
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8Prefix("a\xC3\xBC", 2), "a");
    EXPECT_EQ(FromLatin1("\xB0"), u"\u00B0");
}

}  // namespace
