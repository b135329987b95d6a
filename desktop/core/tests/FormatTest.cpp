/*
 * Checks the conversions between numbers and text under a point and under a comma as decimal
 * separator. The dot forms must write a point whatever the settings say, while the locale forms
 * follow the process settings. Those settings, the C locale and LC_ALL are shared by the whole
 * process, so a test that changes them puts them back, either through GermanLocale's destructor or
 * by setting the separator to '.' at its end. The last test compares TextToFloat with the standard
 * library's reading bit for bit.
 */
#include "core/Exceptions.h"
#include "core/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace qvx;

namespace {

// Puts the process into the comma-decimal German locale for one test, both
// as the C locale (what a window toolkit sets) and as the program's settings.
class GermanLocale {
public:
    GermanLocale() {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        // setlocale returns null when the machine lacks the locale, and the C locale then stays as
        // it was.
        available_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        saved_ = CurrentFormatSettings();
        // Reads the environment, so it must come after the setenv above; the settings to restore
        // were saved just before.
        FormatSettings fs = FormatSettingsFromEnvironment();
        if (!available_) {  // the machine lacks the locale: the same settings by hand
            fs.decimalSeparator = ',';
            fs.thousandSeparator = ".";
            fs.currencyString = "€";
        }
        SetFormatSettings(fs);
    }
    ~GermanLocale() {
        SetFormatSettings(saved_);
        // Returns to "C", the locale in which a C or C++ program starts.
        std::setlocale(LC_ALL, "C");
        unsetenv("LC_ALL");
    }
    bool Available() const { return available_; }

private:
    bool available_;
    FormatSettings saved_;
};

struct Case {
    const char* format;
    std::string expected;
};

TEST(WideFormatDot, UsesDotUnderACommaLocale) {
    GermanLocale de;
    EXPECT_TRUE(de.Available()) << "de_DE.UTF-8 missing: scripts/deps generates it";
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(WideFormatDot("%.3f", 1.5), "1.500");
    EXPECT_EQ(WideFormatDot("%f", 2.0), "2.00");
    // The value rounds to 123456789.1235, which is 14 characters, and five blanks fill it up to
    // the width of 19.
    EXPECT_EQ(WideFormatDot("%19.4f", 123456789.12346), "     123456789.1235");
    EXPECT_EQ(WideFormatEsc("%.3f", 1.5), "1,500");  // the process separator
    EXPECT_EQ(DecimalSeparator(), ',') << "the separator must come back";
}

// The program's start-up under a comma locale: the C library's conversions
// keep the decimal point for files, the user's settings keep the comma.
TEST(KeepCLibraryNumbersInCLocale, FilesKeepThePointAndTheUserTheComma) {
    GermanLocale de;
    ASSERT_TRUE(de.Available()) << "de_DE.UTF-8 missing: scripts/deps generates it";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    // Proves that the comma is really in force; without it the checks after the switch would pass
    // for nothing.
    ASSERT_STREQ(text, "1,50") << "the toolkit's locale, as the program starts";
    KeepCLibraryNumbersInCLocale();
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
    // Under the comma locale strtod would stop at the point and return 0.
    EXPECT_EQ(std::strtod("0.25", nullptr), 0.25);
    // LC_ALL still names the German locale, so the user's settings read from it keep the comma
    // although the C library no longer uses it.
    EXPECT_EQ(FormatSettingsFromEnvironment().decimalSeparator, ',');
    EXPECT_EQ(WideFormatEsc("%.3f", 1.5), "1,500");
}

TEST(WideFormatDot, Specifiers) {
    const Case cases[] = {
        {"%d|%5d|%-5d|%.4d", "-42|  -42|-42  |-0042"},
        {"%f", "3.14"},  // a plain %f has two decimals
        {"%.0f|%.1f", "3|3.1"},
        {"%e", "3.14159265358979E+000"},  // 15 significant digits, 3 exponent digits
        {"%.3e", "3.14E+000"},
        {"%g", "3.14159265358979"},
        {"%8.2f|%-8.2f|", "    3.14|3.14    |"},
        {"%s|%5s|%-5s|%.2s", "ab|   ab|ab   |ab"},
        {"%x|%.4x", "FF|00FF"},
        {"%%", "%"},
        {"%1:s %0:s %s", "b a b"},
        {"%*d|%.*f", "   7|3.1"},
        {"%lf|%ld|%I64d", "3.14|7|7"},
    };
    const double pi = 3.14159265358979323846;
    // each case draws from its own argument list
    EXPECT_EQ(WideFormatDot(cases[0].format, -42, -42, -42, -42), cases[0].expected);
    EXPECT_EQ(WideFormatDot(cases[1].format, pi), cases[1].expected);
    EXPECT_EQ(WideFormatDot(cases[2].format, pi, pi), cases[2].expected);
    EXPECT_EQ(WideFormatDot(cases[3].format, pi), cases[3].expected);
    // The precision of %e counts significant digits, so three give 3.14E+000, where printf would
    // write 3.142e+00.
    EXPECT_EQ(WideFormatDot(cases[4].format, pi), cases[4].expected);
    EXPECT_EQ(WideFormatDot(cases[5].format, pi), cases[5].expected);
    EXPECT_EQ(WideFormatDot(cases[6].format, pi, pi), cases[6].expected);
    EXPECT_EQ(WideFormatDot(cases[7].format, "ab", "ab", "ab", "abc"), cases[7].expected);
    EXPECT_EQ(WideFormatDot(cases[8].format, 255, 255), cases[8].expected);
    EXPECT_EQ(WideFormatDot(cases[9].format), cases[9].expected);
    // Indexes start at 0, and a plain %s goes on after the last index used: %1 takes "b", %0 takes
    // "a", then %s takes argument 1, "b" again.
    EXPECT_EQ(WideFormatDot(cases[10].format, "a", "b"), cases[10].expected);
    // Each star takes an argument ahead of the value: width 4 for 7, then precision 1 for pi.
    EXPECT_EQ(WideFormatDot(cases[11].format, 4, 7, 1, pi), cases[11].expected);
    EXPECT_EQ(WideFormatDot(cases[12].format, pi, 7, int64_t{7}), cases[12].expected);
}

TEST(WideFormatDot, GeneralAndSpecialValues) {
    // %g writes up to 15 significant digits. 123456789012345 just fits, while 1e15 needs 16 and
    // gets an exponent. On the small side 0.0001 is still written out and 0.000001 is not. The
    // exponent has no leading zeros here, unlike that of %e.
    const std::pair<double, std::string> cases[] = {
        {0.0, "0"},
        {1.5, "1.5"},
        {100.0, "100"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
        {0.000001, "1E-6"},
        {-2.5e-7, "-2.5E-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& [v, s] : cases) EXPECT_EQ(WideFormatDot("%g", v), s) << v;
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(WideFormatDot("%.2f", -0.001), "0.00");
    EXPECT_EQ(WideFormatDot("%.15g", 2020.123), "2020.123");
}

TEST(WideFormatDot, LargeTimesKeepTheirTicks) {
    // Time columns hold GPS seconds with four decimals.
    EXPECT_EQ(WideFormatDot("%20.4f", 1234567890.1234), "     1234567890.1234");
    EXPECT_EQ(WideFormatDot("%.4f", 604800.0005), "604800.0005");
}

TEST(WideFormatEsc, EscapesBecomeControlCharacters) {
    // The doubled backslash puts a backslash and a letter into the format. The n escape becomes
    // carriage return and line feed, whereas the r escape in the next check stays a single
    // character.
    EXPECT_EQ(WideFormatEsc("a\\nb\\tc"), "a\r\nb\tc");
    EXPECT_EQ(WideFormatEsc("x\\ry"), "x\ry");
    EXPECT_EQ(WideFormatEsc("%s\\n", "π"), "π\r\n");
    // escapes in arguments are data, not escapes
    EXPECT_EQ(WideFormatEsc("%s", "a\\nb"), "a\\nb");
}

TEST(WideFormatDot, MismatchedArgumentsRaiseAndReleaseTheLock) {
    EXPECT_THROW(WideFormatDot("%d", 1.5), EConvertError);
    EXPECT_THROW(WideFormatDot("%s %s", "one"), EConvertError);
    EXPECT_THROW(WideFormatDot("%d", "text"), EConvertError);
    EXPECT_THROW(WideFormatDot("%q", 1), EConvertError);
    EXPECT_THROW(WideFormatDot("%", 1), EConvertError);
    // the lock was released: these would hang otherwise
    SetDecimalSep(',');
    EXPECT_EQ(WideFormatDot("%.1f", 0.5), "0.5");
    // The separator belongs to the process, so the point must be back before the next test.
    SetDecimalSep('.');
}

TEST(DecimalSeparator, SaveAndRestore) {
    SetDecimalSep(',');
    RDecSep saved;
    // Saving also switches to the point, as the checks below show; the old separator is kept in
    // the caller's record until it is restored.
    SaveDecimalSep(saved);
    EXPECT_EQ(saved.Separator, ',');
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(WideFormatEsc("%.1f", 0.5), "0.5");
    RestoreDecimalSep(saved);
    EXPECT_EQ(DecimalSeparator(), ',');
    // Returns the separator that was in force before the call, here the comma just restored.
    EXPECT_EQ(SaveAndSetDotSep(), ',');
    SetDecimalSep('.');
}

TEST(WideFormatDot, DotEvenWhileAnotherThreadSwitchesTheSeparator) {
    std::atomic<bool> stop{false};
    // Flips the shared separator without pause, so a format call that read it without protection
    // would sooner or later write "1,25".
    std::thread switcher([&] {
        while (!stop) {
            SetDecimalSep(',');
            SetDecimalSep('.');
        }
    });
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(WideFormatDot("%.2f", 1.25), "1.25");
    stop = true;
    switcher.join();
    SetDecimalSep('.');
}

TEST(FloatToStrDot, DropsTrailingZerosWithDot) {
    GermanLocale de;
    // Minus one decimals means up to ten, as 1/3 shows, and a negative value that rounds to zero
    // gives "0" without a sign. -7.25 is exact in binary, so it is a true tie at one decimal and
    // goes to the even digit, -7.2.
    const struct {
        double v;
        int decimals;
        const char* expected;
    } cases[] = {
        {2.5, 3, "2.5"},   {2.5, -1, "2.5"},          {2.0, 3, "2"},      {1.0 / 3, -1, "0.3333333333"}, {1.23456, 2, "1.23"},
        {-0.0001, 2, "0"}, {123456.789, 0, "123457"}, {-7.25, 1, "-7.2"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStrDot(c.v, c.decimals), c.expected) << c.v << " " << c.decimals;
}

TEST(StrToFloat, LocaleAndOtherSeparator) {
    // The other separator is the one not in force, so with the point set here "1,5" must still be
    // read. Unreadable or empty text gives a NaN and no exception.
    SetDecimalSep('.');
    EXPECT_DOUBLE_EQ(static_cast<double>(StrToFloatOtherSep("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(StrToFloatOtherSep(" 2.25 ")), 2.25);
    EXPECT_TRUE(std::isnan(static_cast<double>(StrToFloatOtherSep("abc"))));
    EXPECT_TRUE(std::isnan(static_cast<double>(StrToFloatOtherSep(""))));
    EXPECT_TRUE(std::isnan(static_cast<double>(StrToFloatOtherSep("nan"))));

    // Created only now, because the checks above need the point as the process separator.
    GermanLocale de;
    EXPECT_DOUBLE_EQ(static_cast<double>(StrToFloatLocale("1.234,5")), 1234.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(StrToFloatLocale("-3,25E2")), -325.0);
    try {
        StrToFloatLocale("12x");
        FAIL() << "no exception";
    } catch (const ExceptionQVX& e) {
        // rfind from position 0 tests for a prefix only; what follows the separators in the
        // message is left open.
        EXPECT_EQ(std::string(e.WideMessage()).rfind("Conversion failure:\r\n12x\r\nDecSep: , ThSep: ", 0), 0u)
            << e.WideMessage();
    }
}

TEST(HexToInt64, Digits) {
    // Reading stops at the first character that is no digit, so "12x" gives 0x12 = 18 and "-1"
    // gives 0. Sixteen f's fill all 64 bits and give -1, while a value that needs more bits is
    // held at INT64_MAX. In "1:" the sum is 16 - 1 = 15.
    const std::pair<const char*, int64_t> cases[] = {
        {"1F", 31}, {"ffffffffffffffff", -1},         {"12x", 18},
        {"", 0},    {"7fffffffffffffff0", INT64_MAX}, {"1:", 15},  // ':' follows '9' and counts as -1
        {"1G", 15},                                                // so do the letters between 'F' and 'a'
        {"-1", 0},
    };
    for (const auto& [text, v] : cases) EXPECT_EQ(HexToInt64(text), v) << text;
}

TEST(ParseIPv4, BytesInAddressOrder) {
    // The first part goes into the lowest byte: 192 is C0, 168 is A8, then 01 and 02, which gives
    // 0x0201A8C0.
    EXPECT_EQ(ParseIPv4("192.168.1.2"), 0x0201A8C0u);
    EXPECT_EQ(ParseIPv4("192.168.1.2") & 0xFF, 192u);
    EXPECT_EQ(ParseIPv4("256.0.0.1"), 0x01000000u);  // low eight bits of each part
    // Too few parts, too many, an empty part, letters and empty text must all raise the same
    // exception, with the text as it was given.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1..3.4", "a.b.c.d", ""}) {
        try {
            ParseIPv4(bad);
            ADD_FAILURE() << bad;
        } catch (const EBadIP& e) {
            EXPECT_EQ(e.WideMessage(), std::string("Bad ip: ") + bad);
        }
    }
}

}  // namespace

// Short fixed-point texts, read by a fast path, give the very double the
// engine's full reading gives (checked bit for bit against std::from_chars);
// other texts keep their old answers.
TEST(TextToFloat, ShortDecimalsGiveTheFullReadingsBits) {
    // Compares representations, since == would take -0.0 for 0.0 and let a lost sign pass.
    const auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const auto full = [](std::string t) {
        double v = 0;
        // std::from_chars does not accept a leading plus, which TextToFloat does.
        if (!t.empty() && t[0] == '+') t.erase(0, 1);
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    };
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"20891794.158", true},
                 {"  -1234.567 ", true},
                 {"0.1", true},
                 {"-0.000", true},
                 {"+5", true},
                 {"999999999999999", true},
                 {"99999999999999.9", true},
                 {"1234567890123456", true},
                 {"0.000000000000001", true},
                 {"5.", true},
                 {".5", true},
                 {"1e3", true},
                 {"", false},
                 {"-", false},
                 {".", false},
                 {"1.2.3", false},
                 {"+-1", false},
                 {"12a", false},
                 {"nan", false},
                 {"1,5", false}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TextToFloat(c.text, '.', v), c.ok) << c.text;
        if (c.ok) {
            std::string t = c.text;
            // The blanks around a number are taken off for the reference only; TextToFloat got
            // them and has to skip them itself.
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            EXPECT_EQ(bits(v), bits(full(t))) << c.text;
        }
    }
    double v = 0;
    EXPECT_TRUE(TextToFloat("1,5", ',', v));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(TextToFloat("1.5", ',', v));
    // RINEX observation fields and others of up to 15 digits
    std::mt19937_64 random(7);
    for (int n = 0; n < 200000; ++n) {
        const int decimals = static_cast<int>(random() % 8);
        // Fewer than 16 digits stay below 2^53 and are exact in a double, as is the power of ten
        // up to 10^7, so a single division rounds correctly. This is the range where a short way
        // can match the full reading.
        const uint64_t mantissa = random() % 1000000000000000ull;
        std::string t = std::to_string(mantissa);
        if (decimals > 0) {
            // Puts zeros in front so that a digit stands before the point: 42 with five decimals
            // becomes 000042 and then 0.00042.
            if (t.size() <= static_cast<size_t>(decimals)) t.insert(0, static_cast<size_t>(decimals) - t.size() + 1, '0');
            t.insert(t.size() - static_cast<size_t>(decimals), ".");
        }
        if (random() % 2) t.insert(0, "-");
        ASSERT_TRUE(TextToFloat(t, '.', v)) << t;
        ASSERT_EQ(bits(v), bits(full(t))) << t;
    }
}
