#include "core/Format.h"
#include "core/VariantConversions.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

struct SeparatorScope {
    explicit SeparatorScope(char c) { SetDecimalSep(c); }
    ~SeparatorScope() { SetDecimalSep('.'); }
};

TEST(VariantConversions, NumbersWithTheProcessSeparator) {
    SeparatorScope dot('.');
    double d = 0;
    EXPECT_EQ(VarR8FromStr("1.5D+02", LOCALE_USER_DEFAULT, 0, d), S_OK);
    EXPECT_EQ(d, 150.0);
    int32_t i = 0;
    const std::pair<const char*, int32_t> ints[] = {{"2.5", 2}, {"3.5", 4}, {"-1.5D0", -2}, {" 42 ", 42}};
    for (const auto& [t, v] : ints) {
        EXPECT_EQ(VarI4FromStr(t, LOCALE_USER_DEFAULT, 0, i), S_OK) << t;
        EXPECT_EQ(i, v) << t;
    }
    EXPECT_EQ(VarI4FromStr("3e10", LOCALE_USER_DEFAULT, 0, i), E_INVALIDARG);
    EXPECT_EQ(VarR8FromStr("abc", LOCALE_USER_DEFAULT, 0, d), E_INVALIDARG);
    EXPECT_EQ(VarR8FromStr("1.5", 1031, 0, d), E_NOTIMPL);
    float f = 0;
    EXPECT_EQ(VarR4FromStr("0.25", LOCALE_USER_DEFAULT, 0, f), S_OK);
    EXPECT_EQ(f, 0.25f);

    SeparatorScope comma(',');
    EXPECT_EQ(VarR8FromStr("1.5D+02", LOCALE_USER_DEFAULT, 0, d), E_INVALIDARG);
    EXPECT_EQ(VarR8FromStr("1,5D+02", LOCALE_USER_DEFAULT, 0, d), S_OK);
    EXPECT_EQ(d, 150.0);
}

TEST(VariantConversions, CurrencyIsExact) {
    SeparatorScope dot('.');
    const std::pair<const char*, Currency> cases[] = {
        {"1234567890.1234", 12345678901234}, {"0.00005", 0}, {"0.00015", 2}, {"-2.5", -25000}, {"1.5D3", 15000000},
        {"922337203685477.5807", INT64_MAX},
    };
    for (const auto& [t, v] : cases) {
        Currency c = 0;
        EXPECT_EQ(VarCyFromStr(t, LOCALE_USER_DEFAULT, 0, c), S_OK) << t;
        EXPECT_EQ(c, v) << t;
    }
    Currency c;
    EXPECT_EQ(VarCyFromStr("922337203685477.5808", LOCALE_USER_DEFAULT, 0, c), E_INVALIDARG);
    EXPECT_EQ(VarCyFromStr("12a", LOCALE_USER_DEFAULT, 0, c), E_INVALIDARG);
    std::string s;
    EXPECT_EQ(VarBstrFromCy(12345678901234, LOCALE_USER_DEFAULT, 0, s), S_OK);
    EXPECT_EQ(s, "1234567890.1234");
    VarBstrFromCy(-25000, LOCALE_USER_DEFAULT, 0, s);
    EXPECT_EQ(s, "-2.5");
}

TEST(VariantConversions, BooleansAndDates) {
    SeparatorScope dot('.');
    int16_t b = 0;
    const std::pair<const char*, int16_t> bools[] = {{"True", -1}, {"false", 0}, {"2", -1}, {"0", 0}};
    for (const auto& [t, v] : bools) {
        EXPECT_EQ(VarBoolFromStr(t, LOCALE_USER_DEFAULT, 0, b), S_OK) << t;
        EXPECT_EQ(b, v) << t;
    }
    EXPECT_EQ(VarBoolFromStr("maybe", LOCALE_USER_DEFAULT, 0, b), E_INVALIDARG);

    FormatSettings saved = CurrentFormatSettings();
    FormatSettings fs = saved;
    fs.shortDateFormat = "d/m/yyyy";
    fs.dateSeparator = '.';
    SetFormatSettings(fs);
    TDateTime t = 0;
    EXPECT_EQ(VarDateFromStr("06.01.1980 12:00", LOCALE_USER_DEFAULT, 0, t), S_OK);
    EXPECT_DOUBLE_EQ(t, 29226.5);  // 1980-01-06 is day 29226 after 1899-12-30
    EXPECT_EQ(VarDateFromStr("1980-01-06T00:00:01.5", LOCALE_USER_DEFAULT, 0, t), S_OK);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19800106);
    EXPECT_EQ(s * 1000 + ms, 1500);
    EXPECT_EQ(VarDateFromStr("31.02.2020", LOCALE_USER_DEFAULT, 0, t), E_INVALIDARG);
    SetFormatSettings(saved);
}

}  // namespace
