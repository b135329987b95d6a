#include "utils/Text.h"
#include "utils/Transliteration.h"

#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Pieces = std::vector<std::string>;

TEST(Text, TrimTreatsEveryControlByteAsBlank) {
    const struct {
        std::string in, both, left, right;
    } rows[] = {
        {"", "", "", ""},
        {" \t\r\n", "", "", ""},
        {"  a b  ", "a b", "a b  ", "  a b"},
        {std::string("\0\x1f"
                     "x\v\f",
                     5),
         "x", "x\v\f",
         std::string("\0\x1f"
                     "x",
                     3)},
        {"\xc3\xa9 ", "\xc3\xa9", "\xc3\xa9 ", "\xc3\xa9"},    // bytes of U+00E9 are no blanks
        {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},  // nor is Latin-1 no-break space
    };
    for (const auto& r : rows) {
        EXPECT_EQ(text::Trim(r.in), r.both) << r.in;
        EXPECT_EQ(text::TrimLeftView(r.in), r.left) << r.in;
        EXPECT_EQ(text::TrimRightView(r.in), r.right) << r.in;
    }
    // Chosen blanks: the other control bytes stay.
    EXPECT_EQ(text::Trim(" \t\v x \r\n", text::kSpaceTab), "\v x \r\n");
    EXPECT_EQ(text::Trim(std::string("\0 x\f", 4), text::kCSpace), std::string("\0 x", 3));
    EXPECT_EQ(text::Trim(" \t ", text::kSpaceTab), "");
    EXPECT_EQ(text::Trim("", " "), "");
}

TEST(Text, SplitKeepsEveryPieceAndSplitTrimmedDropsBlankOnes) {
    const struct {
        std::string in, sep;
        Pieces all, trimmed;
    } rows[] = {
        {"", ",", {""}, {}},
        {"   ", ",", {"   "}, {}},
        {"a", ",", {"a"}, {"a"}},
        {",a,,b,", ",", {"", "a", "", "b", ""}, {"a", "b"}},
        {" a , ,b ", ",", {" a ", " ", "b "}, {"a", "b"}},
        {"a::b:c", "::", {"a", "b:c"}, {"a", "b:c"}},
        {"a,b", "", {"a,b"}, {"a,b"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(text::Split(r.in, r.sep), r.all) << "'" << r.in << "'";
        const auto views = text::SplitView(r.in, r.sep);
        EXPECT_EQ(Pieces(views.begin(), views.end()), r.all) << "'" << r.in << "'";
        EXPECT_EQ(text::SplitTrimmed(r.in, r.sep), r.trimmed) << "'" << r.in << "'";
    }
}

TEST(Text, CaseIsAsciiOnly) {
    EXPECT_EQ(text::ToUpperAscii("abz AZ 09 \xc3\xa9"), "ABZ AZ 09 \xc3\xa9");
    EXPECT_EQ(text::ToLowerAscii("ABZ az @[ \xc3\x89"), "abz az @[ \xc3\x89");
    const struct {
        const char *s, *affix;
        bool starts, ends, equals;
    } rows[] = {
        {"", "", true, true, true},
        {"Station.RNX", "station", true, false, false},
        {"Station.RNX", ".rnx", false, true, false},
        {"abc", "ABC", true, true, true},
        {"ab", "abc", false, false, false},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", false, false, false},  // no folding of non-ASCII
        {"@", "`", false, false, false},                                  // 0x40 and 0x60 are no case pair
    };
    for (const auto& r : rows) {
        EXPECT_EQ(text::StartsWithNoCase(r.s, r.affix), r.starts) << r.s << " " << r.affix;
        EXPECT_EQ(text::EndsWithNoCase(r.s, r.affix), r.ends) << r.s << " " << r.affix;
        EXPECT_EQ(text::EqualsNoCase(r.s, r.affix), r.equals) << r.s << " " << r.affix;
    }
}

// Expected values: python3 -c "print(b'...'.decode('utf-8', 'replace'))",
// which substitutes maximal subparts as the Unicode Standard 15.0 section 3.9
// recommends.
TEST(Text, Utf8ToUtf16ReplacesEachMaximalBadPart) {
    const struct {
        std::string in;
        std::u16string out;
    } rows[] = {
        {"", u""},
        {"Ab", u"Ab"},
        {"\xc3\xa9", u"\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},                // surrogate pair D83D DE00
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},                // the last code point
        {"\x80x", u"\ufffdx"},                              // stray continuation byte
        {"\xc0\xaf", u"\ufffd\ufffd"},                      // overlong '/'
        {"\xe0\x80\x80", u"\ufffd\ufffd\ufffd"},            // overlong NUL
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},            // encoded surrogate D800
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // U+110000
        {"a\xe2\x82", u"a\ufffd"},                          // truncated at the end
        {"\xe2\x82x", u"\ufffdx"},                          // truncated before ASCII
        {"\xf0\x9f\x98\xc3\xa9", u"\ufffd\u00e9"},          // truncated before a character
        {"\xc3", u"\ufffd"},
        {"\xff", u"\ufffd"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(text::Utf8ToUtf16(r.in), r.out) << r.in;
        // the strict form takes exactly the texts that need no replacement
        std::u16string strict = u"kept";
        const bool wellFormed = r.out.find(u'\uFFFD') == std::u16string::npos;
        EXPECT_EQ(text::Utf8ToUtf16Strict(r.in, strict), wellFormed) << r.in;
        EXPECT_EQ(strict, wellFormed ? r.out : u"kept") << r.in;
    }
}

TEST(Text, Utf16ToUtf8RoundTripsAndMarksLoneSurrogates) {
    for (const std::u16string s : {u"", u"Ab\u00e9\u20ac", u"\U0001F600z"}) {
        std::string strict;
        EXPECT_TRUE(text::Utf16ToUtf8Strict(s, strict));
        EXPECT_EQ(strict, text::Utf16ToUtf8(s));
        EXPECT_EQ(text::Utf8ToUtf16(strict), s);
    }
    const std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(text::Utf16ToUtf8(lone),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
    std::string strict;
    EXPECT_FALSE(text::Utf16ToUtf8Strict(lone, strict));
    EXPECT_EQ(strict, "a");
}

// Text of either encoding: well-formed UTF-8 stays, anything else (a
// Windows writer's 8-bit text, or a broken UTF-8 form) is taken for Latin-1;
// a cut to a number of bytes leaves out a character that would not fit.
TEST(Text, EightBitTextIsMadeUtf8AndCutsKeepWholeCharacters) {
    const struct {
        std::string in;
        bool valid;
        size_t bad;
        std::string decoded;
    } cases[] = {
        {"Vermessung", true, 0, "Vermessung"},
        {"G\xc3\xbcssing", true, 0, "G\xc3\xbcssing"},                       // UTF-8 stays
        {"G\xfcssing", false, 1, "G\xc3\xbcssing"},                          // Latin-1 ü
        {"\xc3\xbc and \xfc", false, 7, "\xc3\x83\xc2\xbc and \xc3\xbc"},    // mixed: all Latin-1
        {"\xc0\xaf", false, 0, "\xc3\x80\xc2\xaf"},                          // overlong '/'
        {"\xed\xa0\x80", false, 0, "\xc3\xad\xc2\xa0\xc2\x80"},              // a surrogate
        {"\xf4\x90\x80\x80", false, 0, "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // past U+10FFFF
        {"ab\xe2\x82", false, 2, "ab\xc3\xa2\xc2\x82"},                      // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::Printable(c.in));
        size_t bad = 99;
        EXPECT_EQ(text::ValidUtf8(c.in, &bad), c.valid);
        if (!c.valid) EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(text::DecodeEightBit(c.in), c.decoded);
        EXPECT_TRUE(text::ValidUtf8(text::DecodeEightBit(c.in)));
    }
    EXPECT_EQ(text::Utf8Prefix("G\xc3\xbcssing", 2), "G");  // not half of the ü
    EXPECT_EQ(text::Utf8Prefix("G\xc3\xbcssing", 3), "G\xc3\xbc");
    EXPECT_EQ(text::Utf8Prefix("G\xc3\xbcssing", 60), "G\xc3\xbcssing");
    EXPECT_EQ(text::Utf8Prefix("\xf0\x9f\x98\x80x", 3), "");
    EXPECT_EQ(text::DecodeEightBit("G\xfcssing", 2), "G");  // decoded, then cut
    EXPECT_EQ(text::DecodeEightBit("G\xfcssing", 3), "G\xc3\xbc");
}

TEST(Text, ReadWholeFileSaysWhatFailed) {
    mztest::IsolatedFolder dir("text-");
    const auto path = dir.Path() / "data.bin";
    const std::string bytes("a\0b\r\n", 5);
    std::ofstream(path, std::ios::binary) << bytes;
    std::string content, error;
    ASSERT_TRUE(text::ReadWholeFile(path, content, error)) << error;
    EXPECT_EQ(content, bytes);
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(text::ReadWholeFile(path, content, error, 5));  // exactly at the limit

    EXPECT_FALSE(text::ReadWholeFile(path, content, error, 4));
    EXPECT_TRUE(content.empty());
    EXPECT_NE(error.find("larger than 4 bytes"), std::string::npos) << error;
    EXPECT_NE(error.find("data.bin"), std::string::npos) << error;

    EXPECT_FALSE(text::ReadWholeFile(dir.Path() / "missing.txt", content, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;

    EXPECT_FALSE(text::ReadWholeFile(dir.Path(), content, error));  // a folder is no file
    EXPECT_FALSE(error.empty());

    std::ofstream(dir.Path() / "empty.txt");
    EXPECT_TRUE(text::ReadWholeFile(dir.Path() / "empty.txt", content, error));
    EXPECT_TRUE(content.empty());
}

// What may reach a terminal or a one-line message: controls and bytes of
// no character written out, text cut at a character's start.
TEST(Text, PrintableWritesOutWhatATerminalWouldRun) {
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } rows[] = {
        {"0759 MARKER", std::string::npos, "0759 MARKER"},
        {"\x1b]0;owned\x07\x1b[2J", std::string::npos, "\\x1b]0;owned\\x07\\x1b[2J"},
        {"a\r\nb\tc\x7f", std::string::npos, "a\\x0d\\x0ab\tc\\x7f"},
        {"C1 \xc2\x9b"
         "31m and \xc2\xa0 no-break",
         std::string::npos, "C1 \\u009b31m and \xc2\xa0 no-break"},
        {"bad \xff\xc3 end", std::string::npos, "bad \\xff\\xc3 end"},
        {"overlong \xc0\xaf", std::string::npos, "overlong \\xc0\\xaf"},
        {"back\\slash", std::string::npos, "back\\\\slash"},
        {"M\xc3\xbcnchen", 2, "M..."},
        {"M\xc3\xbcnchen", 3, "M\xc3\xbc..."},
        {std::string(10000000, 'x'), 40, std::string(40, 'x') + "..."},
    };
    for (const auto& r : rows) EXPECT_EQ(text::Printable(r.in, r.max), r.out) << r.in.substr(0, 40);
}

}  // namespace

// Names romanised for readers of ASCII alone: accents off the Latin
// letters, Cyrillic and Greek by their usual romanisation, other
// characters and broken bytes left out.
TEST(Transliteration, NamesInAsciiLetters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Z\xC3\xBCrich Hauptbahnhof", "Zurich Hauptbahnhof"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "Lodz"},
        {"Stra\xC3\x9F"
         "e",
         "Strasse"},
        {"\xC3\x85lesund \xC3\x98st", "Alesund Ost"},
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "Moskva"},               // Москва
        {"\xD0\xA9\xD1\x91\xD0\xBB\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xBE", "Shchyolkovo"},  // Щёлково
        {"\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2", "Kiyiv"},                                // Київ
        {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "Athina"},                       // Αθήνα
        {"\xE6\x9D\xB1\xE4\xBA\xAC"
         "01",
         "01"},  // 東京01
        {"ab\xFF\xC3(cd", "ab(cd"},
        {"<script>", "<script>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::AsciiTransliteration(in), out) << in;
}
