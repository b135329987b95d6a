#include "microutil/TextHelpers.h"
#include "utils/Text.h"

#include "microutil/IniFile.h"
#include "microutil/LogFile.h"

#include "microutil/Utf8.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>

namespace {

struct NumberCase {
    const char* what;
    double value, expected;
};

// The unit examples; factors are the definitions (1 ft = 0.3048 m exactly,
// 1 US survey ft = 1200/3937 m, 6400 mils and 400 grads to the circle).
TEST(TextHelpers, UnitConversions) {
    const NumberCase cases[] = {
        {"Meter2IFeet(1)", Meter2IFeet(1), 3.28084},
        {"IFeet2Meter(1)", IFeet2Meter(1), 0.3048},
        {"USFeet2Meter(1)", USFeet2Meter(1), 1200.0 / 3937.0},
        {"Meter2USFeet(1)", Meter2USFeet(1), 3.28083},
        {"Meter2USFeet(1000)", Meter2USFeet(1000), 3280.83333},
        {"Deg2Rad(180)", Deg2Rad(180), 3.14159},
        {"Deg2Rad(540) reduces mod 360", Deg2Rad(540), 3.14159},
        {"Rad2Deg(pi)", Rad2Deg(3.141592653589793), 180.0},
        {"Deg2Mil(360)", Deg2Mil(360), 0},
        {"Deg2Mil(90)", Deg2Mil(90), 1600},
        {"Deg2Mil(-90) keeps the sign", Deg2Mil(-90), -1600},
        {"Mil2Deg(1600)", Mil2Deg(1600), 90},
        {"Deg2Grad(90)", Deg2Grad(90), 100},
        {"Grad2Deg(100)", Grad2Deg(100), 90},
        {"DegSec2GradCC(3600)", DegSec2GradCC(3600), 11111.11111},
        {"DegSec2GradCC of a full circle", DegSec2GradCC(1296000), 0},
        {"GradCC2DegSec(10000)", GradCC2DegSec(10000), 3240},
        {"Meter2FFFII(1.7) = 5 ft 6 7/8 in", Meter2FFFII(1.7, false), 5.067},
        {"Meter2FFFII(-1.7)", Meter2FFFII(-1.7, false), -5.067},
        {"Meter2FFFII(0.3048) = 1 ft", Meter2FFFII(0.3048, false), 1.0},
        {"Meter2FFFII(0.3047) carries 8 eighths and 12 inches", Meter2FFFII(0.3047, false), 1.0},
        {"FFFII2Meter(5.0)", FFFII2Meter(5.0, false), 1.524},
        {"FFFII2Meter(5.067)", FFFII2Meter(5.067, false), (5 + 6.875 / 12) * 0.3048},
        {"FFFII2Meter(5.09) US", FFFII2Meter(5.09, true), (5 + 9 / 12.0) * 1200 / 3937},
        {"FFFII2Meter(-0.12) carries 12 inches", FFFII2Meter(-0.12, false), -0.3048},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-9) << c.what;
}

TEST(TextHelpers, AngleArithmetic) {
    const NumberCase cases[] = {
        {"ModDeg360(-30, positive)", ModDeg360(-30, true), 330},
        {"ModDeg360(-30)", ModDeg360(-30, false), -30},
        {"Zenith2Level(90)", Zenith2Level(90), 0},
        {"Level2Zenith(10)", Level2Zenith(10), 80},
        {"HL2HR(0)", HL2HR(0), 0},
        {"HL2HR(90)", HL2HR(90), 270},
        {"MinimizeTurnAngle(270)", MinimizeTurnAngle(270), -90},
        {"MinimizeTurnAngle(-180)", MinimizeTurnAngle(-180), 180},
        {"DDDMMSS2Deg(12.3045)", DDDMMSS2Deg(12.3045), 12.5125},
        {"DDDMMSS2Deg(-12.3045)", DDDMMSS2Deg(-12.3045), -12.5125},
        {"DDDMMSS2Deg(10.595999999)", DDDMMSS2Deg(10.595999999), 11.0},
        {"Deg2DDDMMSS(12.5125, 4)", Deg2DDDMMSS(12.5125, 4), 12.3045},
        {"Deg2DDDMMSS(-0.5, 4)", Deg2DDDMMSS(-0.5, 4), -0.30},
        {"Deg2DDDMMSS(11 - 1e-9, 4) carries", Deg2DDDMMSS(11 - 1e-9, 4), 11.0},
        {"dNearInt(-2.5)", dNearInt(-2.5), -3},
        {"dNearInt(2.4999)", dNearInt(2.4999), 2},
        {"FormatFloat(1.23456, 2)", FormatFloat(1.23456, 2), 1.23},
        {"AngleToRad(180, 0, 0)", AngleToRad(u"180", u"0", u"0"), 3.141592653589793},
        {"AngleToRad(\" 12\", 30, 36)", AngleToRad(u" 12", u"30", u"36"), 12.51 / 57.29577951308232},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-9) << c.what;
    double az = 170, zen = 80;
    CalcReverseAngles(az, zen);
    EXPECT_EQ(az, 350);
    EXPECT_EQ(zen, 280);
    az = 180;
    CalcReverseAngles(az, zen);
    EXPECT_EQ(az, 0);
    EXPECT_TRUE(ShouldTurn(-0.6));
    EXPECT_FALSE(ShouldTurn(0.5));
}

struct AngleCase {
    const char16_t* text;
    double degrees;
};

TEST(TextHelpers, StringToAngle) {
    const AngleCase cases[] = {
        {u"N45\u00B030'E", 45.5},
        {u"S45\u00B030'W", 225.5},
        {u"N10W", 350},
        {u"S10E", 170},
        {u"-12.5", -12.5},
        {u"12\u00B030'", 12.5},
        {u"30'", 0.5},
        {u"36\"", 0.01},
        {u"12 30 15", 12.5 + 15 / 3600.0},
        {u"  12\u00B030'15\"  ", 12.5 + 15 / 3600.0},
        {u"12\u00B030.5'", 12.5 + 0.5 / 60},
        {u"12.5\u00B030", 12.5 + 0.5},
        {u"30.5'15\"", 30.5 / 60 + 15 / 3600.0},
        {u"30'15.5\"", 0.5 + 15.5 / 3600},
        {u"12 30 15 5", 12.5 + 15.5 / 3600},
        {u"-12\u00B030'", -12.5},
        {u"", 0},
        {u"abc", 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(StringToAngle(c.text), c.degrees, 1e-12) << text::Utf16ToUtf8(c.text);
    EXPECT_NEAR(StringToLongitude(u"12\u00B030'W"), -12.5, 1e-12);
    EXPECT_NEAR(StringToLatitude(u"33 30 S"), -33.5, 1e-12);
    EXPECT_NEAR(StringToLatitude(u"33 30 N"), 33.5, 1e-12);
}

struct TextCase {
    const char* what;
    std::u16string text, expected;
};

TEST(TextHelpers, AngleAndNumberTexts) {
    const TextCase cases[] = {
        {"carry into the degrees", AngleToDDDMMSSSString(0.999999999), u"1\u00B000'0.0000\""},
        {"negative", AngleToDDDMMSSSString(-0.5), u"-0\u00B030'0.0000\""},
        {"-5.5", AngleToDDDMMSSSString(-5.5), u"-5\u00B030'0.0000\""},
        {"six decimals", AngleToDDDMMSSSSSString(12.5125), u"12\u00B030'45.000000\""},
        {"latitude S", LatitudeToDDDMMSSSString(-33.5, false), u"33\u00B030'0.0\"S"},
        {"latitude high", LatitudeToDDDMMSSSString(5.25, true), u"05\u00B015'00.00000\"N"},
        {"longitude W", LongitudeToDDDMMSSSString(-151.2, false), u"151\u00B012'0.0\"W"},
        {"longitude seconds cut to one decimal", LongitudeToDDDMMSSSString(10.0 + 59.99 / 3600, false), u"10\u00B000'59.9\"E"},
        {"bearing N-W", AngleToDDDMMSSSStringWithRoombs(350, true, false, false), u"N10\u00B000'0.0000\"W"},
        {"bearing S-W", AngleToDDDMMSSSStringWithRoombs(225.5, false, false, false), u"S45\u00B030'0.0000\"W"},
        {"short", ShortAngleToString(12.5125), u"012\u00B030'45\""},
        {"DDDMMSS", DDDMMSS2String(123045), u" 12\u00B030'45\""},
        {"time", TimeToString(1.5), u" 1:30:0.000"},
        {"DDDD", AngleToDDDDString(1.5, false), u"1.50000"},
        {"longitude DDDD", LongitudeToDDDDString(-1.5, true), u"-1.50000000"},
        {"latitude DDDD", LatitudeToDDDDString(1.5, false), u"1.50000"},
        {"double", DoubleToString(2.5, 0), u"  2"},
        {"double g small", DoubleToStringG(0.000123456), u"0.00012346"},
        {"double g", DoubleToStringG(2.5), u"2.50000000"},
        {"int", IntToString(-7), u"-7"},
        {"station", StnToString(1234.5, 100), u"12+34.50"},
        {"station below one interval", StnToString(34.5, 100), u"0+34.50"},
        {"feet and inches", HeightToFeetAndInchesString(5.5, 8), u"5'6\""},
        {"feet and a fraction", HeightToFeetAndInchesString(5.5 + 1 / 96.0, 8), u"5'6 1/8\""},
        {"only a fraction, negative", HeightToFeetAndInchesString(-0.5 / 12, 16), u"-1/2\""},
        {"zero", HeightToFeetAndInchesString(0, 8), u"0'0\""},
        {"height decimals", HeightToDecimalString(1.5, 2), u"1.50"},
        {"north/east decimals", NorEToDecimalString(-2, 1), u"-2.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::Utf16ToUtf8(c.text), text::Utf16ToUtf8(c.expected)) << c.what;

    const NumberCase heights[] = {
        {"5'6\"", StringToHeight(u"5'6\""), 5.5},    {"5'6 1/2\"", StringToHeight(u"5'6 1/2\""), 5 + 6.5 / 12},
        {"-5'6\"", StringToHeight(u"-5'6\""), -5.5}, {"6\"", StringToHeight(u"6\""), 0.5},
        {"5' only", StringToHeight(u"5'"), 5},       {"plain", StringToNorE(u" 12.25 "), 12.25},
        {"empty", StringToHeight(u""), 0},
    };
    for (const auto& c : heights) EXPECT_NEAR(c.value, c.expected, 1e-12) << c.what;

    double station = 0;
    EXPECT_EQ(StnFromString(u"12+34.5", station, 100), 1);
    EXPECT_DOUBLE_EQ(station, 1234.5);
    EXPECT_EQ(StnFromString(u"250.25", station, 100), 1);
    EXPECT_DOUBLE_EQ(station, 250.25);
    EXPECT_EQ(StnFromString(u"x+1", station, 100), 0);
}

TEST(TextHelpers, NumberReading) {
    int i = 5;
    EXPECT_EQ(StringToInt(u" 42x", i), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(StringToInt(nullptr, i), 0);
    EXPECT_EQ(i, 0);
    i = 5;
    EXPECT_EQ(StringToInt(u"", i), 0);
    EXPECT_EQ(i, 0);
    double d = 1;
    EXPECT_EQ(StringToDouble(u"1.5e2", d), 1);
    EXPECT_EQ(d, 150);
    EXPECT_EQ(StringToDouble(u"x", d), 0);
    std::uint32_t u = 0;
    EXPECT_EQ(StringToUint(u"4000000000", u), 1);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(StringToInt(std::u16string(u"1 234")), 1234);
    EXPECT_DOUBLE_EQ(StringToDouble(std::u16string(u"- 1.25")), -1.25);
    EXPECT_EQ(StringToDouble(std::u16string(u"1,5")), 1.0) << "'.' is the only decimal separator";
    EXPECT_EQ(DateToInt(u"31.12.2016, 23:59"), 16 * 525600 + 12 * 43200 + 31 * 1440 + 23 * 60 + 59);
    EXPECT_EQ(DateToInt(u"1.2.1999"), 1999 * 525600 + 2 * 43200 + 1440);
}

struct DmsCase {
    const char16_t* text;
    const char16_t* max;
    bool maxAllowed, valid;
};

TEST(TextHelpers, CheckValidDMSVal) {
    const DmsCase cases[] = {
        {u"359.5959", u"360", false, true},   {u"360.0100", u"360", true, false}, {u"360.0000", u"360", true, true},
        {u"360", u"360", false, false},       {u"12.60", u"360", false, false},   {u"12.5", u"360", false, true},
        {u"12.0560", u"360", false, false},   {u"-89.5959", u"90", false, true},  {u"1000", u"360", false, false},
        {u"12.3a", u"360", false, false},     {u"1.2.3", u"360", false, false},   {u"", u"360", false, false},
        {u"45.59591234", u"90", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckValidDMSVal(c.text, c.max, c.maxAllowed), c.valid)
            << text::Utf16ToUtf8(c.text) << " max " << text::Utf16ToUtf8(c.max);
}

TEST(TextHelpers, NamesListsAndServiceTexts) {
    EXPECT_TRUE(IsValidName(u"Job_2016"));
    EXPECT_FALSE(IsValidName(u"Job 2016"));
    EXPECT_FALSE(IsValidName(std::u16string(41, u'a')));
    EXPECT_TRUE(IsValidPointName(u"P 1"));
    EXPECT_FALSE(IsValidPointName(std::u16string(33, u'a')));
    EXPECT_FALSE(IsValidPointName(u"P\"1"));
    EXPECT_FALSE(IsValidPointName(u"P\t1"));

    std::vector<std::u16string> items;
    EXPECT_TRUE(ParseValues(u"a,,b", items, ',', u""));
    EXPECT_EQ(items, (std::vector<std::u16string>{u"a", u"", u"b"}));
    items.clear();
    EXPECT_TRUE(ParseValues(u",a, b \r\n,", items, ',', u""));
    EXPECT_EQ(items, (std::vector<std::u16string>{u"", u"a", u"b"}));
    items.clear();
    EXPECT_FALSE(ParseValues(u"a,b;c,d", items, ',', u";"));
    EXPECT_EQ(items, (std::vector<std::u16string>{u"a"}));
    items.clear();
    EXPECT_TRUE(ParseValues(u"", items, ',', u""));
    EXPECT_EQ(items.size(), 1u);
    items.clear();
    EXPECT_TRUE(ParseDelimitersValues(u"a;b c", items, u"; "));
    EXPECT_EQ(StringArrayToString(items), u"a,b,c");
    EXPECT_TRUE(IsStringInStringArray(items, u"b"));
    EXPECT_TRUE(IsUIntInUIntArray({1, 2, 3}, 3));

    std::u16string out;
    EXPECT_EQ(replaceChars(u"a  b\t\tc", u" \t", u"_", out), 2);
    EXPECT_EQ(out, u"a_b_c");
    EXPECT_EQ(replaceChars(u"abc", u"", u"_", out), 0);
    EXPECT_EQ(out, u"");

    EXPECT_EQ(OmniStarSatNameToEnum(u"AMSC_EAST"), OMNISTAR_AMSC_EAST);
    EXPECT_EQ(OmniStarSatNameToEnum(u"MSC_E"), OMNISTAR_MSC_E);
    EXPECT_EQ(OmniStarSatNameToEnum(u"unknown"), OMNISTAR_EA_SAT);
    EXPECT_EQ(OmniStarHPSubscriptionToString(u"short"), u"Expired");
    EXPECT_EQ(OmniStarHPSubscriptionToString(u"2017-03-09 12:00:00Z"), u"3/9/2017");
    // Expected dates: python3 datetime, 1980-01-06 + seconds - 3 h.
    EXPECT_EQ(TolvarSubscriptionToString(0), u"Expired");
    EXPECT_EQ(TolvarSubscriptionToString(1000000000), u"9/13/2011");
    EXPECT_EQ(TolvarSubscriptionToString(1300000000), u"3/17/2021");
    EXPECT_EQ(TolvarSubscriptionToString(604800 * 1024 + 3600), u"8/21/1999");
    EXPECT_EQ(TolvarSubscriptionToString(604800 * 2000 + 86400 * 3 + 10800), u"5/9/2018");
}

TEST(TextHelpers, ByteTextsAndLines) {
    char buf[8];
    CString2ASCII(u"ab\u00B0cdefghij", buf, 4);
    EXPECT_STREQ(buf,
                 "ab\xB0"
                 "c");
    std::u16string s;
    ASCII2CString(
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        s);
    EXPECT_EQ(s, u"Gr\u00FC\u00DFe");
    ASCII2CString("\xFF", s);
    EXPECT_EQ(s, u"");

    microutil_test::TempDir dir;
    const auto file = dir / "lines.txt";
    microutil_test::WriteAll(file, "first line\r\n\r\n   \nlast");
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_TRUE(f);
    std::u16string line;
    EXPECT_TRUE(ReadLine(f, line));
    EXPECT_EQ(line, u"first line");
    EXPECT_TRUE(ReadLine(f, line));
    EXPECT_EQ(line, u"") << "white space only";
    EXPECT_TRUE(ReadLine(f, line));
    EXPECT_EQ(line, u"last");
    EXPECT_FALSE(ReadLine(f, line));
    std::fclose(f);
    f = std::fopen((dir / "out.txt").c_str(), "wb");
    EXPECT_TRUE(WriteString(f, u"x\u00B0"));
    std::fclose(f);
    EXPECT_EQ(microutil_test::ReadAll(dir / "out.txt"), "x\xB0");
}

}  // namespace

namespace {

// Written numbers use '.' even when the host runs under a comma locale.
TEST(Numbers, IgnoreTheProcessLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    EXPECT_EQ(DoubleToString(2.5, 2), u"2.50");
    EXPECT_DOUBLE_EQ(StringToDouble(std::u16string(u"2.5")), 2.5);
    CINIFile ini;
    ini.SetRealValue(u"S", u"r", 1.25);
    EXPECT_EQ(ini.GetStringValue(u"S", u"r", u""), u"1.250000000000");
    EXPECT_DOUBLE_EQ(ini.GetRealValue(u"S", u"r", 0), 1.25);
    microutil_test::TempDir dir;
    CLogFile log;
    ASSERT_EQ(log.Start((dir / "l.log").string().c_str(), 0x01, 0x02, 3), 0);
    log.LogMessage("x", 1);
    log.Stop();
    EXPECT_EQ(microutil_test::ReadAll(dir / "l.log").substr(0, 3), "(0.");
    std::setlocale(LC_ALL, "C");
}

}  // namespace
