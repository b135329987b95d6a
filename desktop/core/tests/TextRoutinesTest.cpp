#include "core/TextRoutines.h"
#include "utils/Text.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qvx {
namespace {

using V = std::vector<std::string>;

TEST(TextRoutines, Splitting) {
    EXPECT_EQ(SplitToVariants("1 2 3", " ", true), (V{"1", "2", "3"}));
    EXPECT_EQ(SplitToVariants("", " ", true), (V{""}));
    EXPECT_EQ(SplitToVariants(" a ; b ; c ", ";", false), (V{"a", "b", " c "}));
    EXPECT_EQ(SplitToStrings("", ";", false), V{});
    EXPECT_EQ(WSplitToVariants("aANDbandc", "and", false), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitString(";a;", ";"), (V{"", "a", ""}));
    const int offsets[] = {1, 4, 9};
    EXPECT_EQ(SplitAtOffsets("abcdefghij", offsets), (V{"abc", "defgh"}));
    EXPECT_EQ(SplitAtOffsets("ab", offsets), (V{"ab", ""}));
    const int one[] = {1};
    EXPECT_THROW(SplitAtOffsets("abc", one), ExceptionQVX);
    const std::string parts[] = {"", "", ""};
    EXPECT_EQ(JoinStrings(parts, ","), "");
    const std::string some[] = {"a", "", "b"};
    EXPECT_EQ(JoinStrings(some, ","), "a,b");
}

TEST(TextRoutines, BlankTextIsWhatTrimEmpties) {
    const std::string texts[] = {"", " ", "\t\r\n ", std::string(3, '\0'), "a", " a ", "\xC2\xB0", "-", std::string("\0x", 2)};
    for (const std::string& t : texts) EXPECT_EQ(IsBlankText(t), text::Trim(t).empty()) << t;
}

TEST(TextRoutines, SearchingAndReplacing) {
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 3);
    EXPECT_EQ(LastPosUpTo("ab", "abxab", 3), 1);
    EXPECT_EQ(LastPosUpTo("ab", "abxab", 4), 4);
    EXPECT_EQ(WStrReplaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(WStringReplace("cat concat Cat", "cat", "dog", true, rfReplaceAll | rfIgnoreCase), "dog concat dog");
    EXPECT_EQ(FortranToE("1.5D+02"), "1.5E+02");
    EXPECT_EQ(WExtractFileName("C:\\dir\\name.ext", true), "name");
    EXPECT_EQ(WExtractFileName("/dir/name", true), "name");
    EXPECT_EQ(WExtractFileExt("/d.x/name"), "");
    EXPECT_EQ(WExtractFileExt("/d/name.tar.gz"), ".gz");
    EXPECT_EQ(WExtractFilePath("/d/e/f.txt"), "/d/e/");
    EXPECT_EQ(WExtractFileDir("/d/e/f.txt"), "/d/e");
}

TEST(TextRoutines, QuickSortRecords) {
    std::vector<double> v(1000);
    std::mt19937 gen(5);
    for (auto& x : v) x = std::uniform_real_distribution<>(-1e6, 1e6)(gen);
    v[10] = v[20];
    QuickSortRecords(v.data(), sizeof(double), 0, static_cast<int>(v.size()) - 1, CompareDouble);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    std::vector<int32_t> sorted(5000, 7);  // equal keys: no deep recursion
    QuickSortRecords(sorted.data(), 4, 0, 4999, CompareInt32);
    char big[1024];
    EXPECT_THROW(QuickSortRecords(big, 513, 0, 1, CompareByte), ExceptionQVX);
}

TEST(TextRoutines, GuidsAndUtf16) {
    Guid counted;
    for (size_t i = 0; i < 16; ++i) counted.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ(GuidToText(counted), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    const Guid g = NewGUID();
    Guid back;
    ASSERT_TRUE(TextToGuid(GuidToText(g), back));
    EXPECT_EQ(g, back);
    ASSERT_TRUE(GUIDFromDBText("{guid " + GuidToText(g) + "}", back));
    EXPECT_EQ(g, back);
    EXPECT_FALSE(GUIDFromDBText("{guid {zz}}", back));
    const std::string s = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(s)), s);
    EXPECT_EQ(text::Utf8ToUtf16("\xFF"), std::u16string(1, u'\xFFFD'));
    EXPECT_EQ(CompareBytes("abc", "abd", 3), 1);
    EXPECT_EQ(BufToStr("xy", 2).size(), 3u);
}

}  // namespace
}  // namespace qvx
