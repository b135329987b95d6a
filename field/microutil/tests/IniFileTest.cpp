#include "microutil/IniFile.h"
#include "utils/Text.h"

#include "microutil/AppPaths.h"
#include "microutil/Utf8.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

namespace fs = std::filesystem;
using microutil_test::ReadAll;
using microutil_test::TempDir;
using microutil_test::U;
using microutil_test::WriteAll;

namespace {

// Runs a command and returns what it printed.
std::string Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buf;
    while (pipe && fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    return out;
}

TEST(IniFile, KeysAndValuesAreKeptExactly) {
    CINIFile ini;
    ini.ParseIni(
        "[Info]\nDeviceName=Field 1\nPort = 5\n;comment=kept\nno equals sign\n\n[Empty]\n"
        "[Last]\r\nName=Gr\xC3\xBC\xC3\x9F"
        "e\r\nNoLineFeed=end");
    EXPECT_EQ(ini.GetStringValue(u"Info", u"DeviceName", u"-"), u"Field 1");
    EXPECT_EQ(ini.GetStringValue(u"Info", u"Port ", u"-"), u" 5");
    EXPECT_EQ(ini.GetIntValue(u"Info", u"Port ", -1), 5);
    EXPECT_EQ(ini.GetIntValue(u"Info", u"Port", -1), -1);
    EXPECT_EQ(ini.GetStringValue(u"Info", u";comment", u"-"), u"kept");
    EXPECT_EQ(ini.GetStringValue(u"Last", u"Name", u"-"), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(ini.GetStringValue(u"Last", u"NoLineFeed", u"-"), u"end");
    int n = 0;
    EXPECT_TRUE(ini.GetSectionSize(u"Info", n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(ini.GetSectionSize(u"Empty", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(ini.GetSectionSize(u"Missing", n));
    EXPECT_EQ(n, 0);
    CINIFile::POSITION pos = 7;
    EXPECT_FALSE(ini.SetSectionPosOnStart(u"Missing", pos));
}

TEST(IniFile, HeadersAndLongLines) {
    CINIFile ini;
    const std::string longValue(3000, 'x');
    ini.ParseIni("key=before any section\n[A]\nk=1\n[B]\nk=2\n[A]\nj=3\nk=4\nk=5\nlong=" + longValue + "\n[Tail]");
    EXPECT_EQ(ini.GetStringValue(u"A", u"k", u"-"), u"5");  // the last value wins
    EXPECT_EQ(ini.GetStringValue(u"A", u"j", u"-"), u"3");
    EXPECT_EQ(ini.GetStringValue(u"B", u"k", u"-"), u"2");
    EXPECT_EQ(ini.GetStringValue(u"A", u"long", u"-").size(), 3000u) << "a long line stays one line";
    int sections = 0;
    ini.GetNumberOfSections(sections);
    EXPECT_EQ(sections, 3) << "a header on a last line without line feed keeps its name";
    EXPECT_TRUE(ini.GetSectionSize(u"Tail", sections));

    // A later header of the same name starts that section afresh.
    CINIFile again;
    again.ParseIni("[A]\nk=1\n[A]\nj=2\n");
    EXPECT_EQ(again.GetStringValue(u"A", u"k", u"-"), u"-");
    // Loading a second file merges it.
    again.ParseIni("[B]\nm=3\n[A]\n");
    EXPECT_EQ(again.GetStringValue(u"B", u"m", u"-"), u"3");
}

struct TypedCase {
    const char* value;
    bool boolean;
    unsigned hex;
    int integer;
    unsigned uinteger;
    double real;
};

TEST(IniFile, TypedGettersAndDefaults) {
    // Defaults: true, 0xDEAD, -7, 77, -1.5.
    const TypedCase cases[] = {
        {"1", true, 0x1, 1, 1, 1.0},
        {"0", false, 0x0, 0, 0, 0.0},
        {"yes", true, 0xDEAD, -7, 77, -1.5},
        {"0xFF", false, 0xFF, 0, 0, 0.0},
        {"ff", true, 0xFF, -7, 77, -1.5},
        {" 42abc", true, 0x42ABC, 42, 42, 42.0},
        {"-3", true, 0xFFFFFFFD, -3, 4294967293u, -3.0},
        {"2.718281828459", true, 0x2, 2, 2, 2.718281828459},
        {"1e3", true, 0x1E3, 1, 1, 1000.0},
        {"", true, 0xDEAD, -7, 77, -1.5},
    };
    for (const auto& c : cases) {
        CINIFile ini;
        ini.SetStringValue(u"S", u"k", text::Utf8ToUtf16(c.value));
        EXPECT_EQ(ini.GetBoolValue(u"S", u"k", true), c.boolean) << c.value;
        EXPECT_EQ(ini.GetHexValue(u"S", u"k", 0xDEAD), c.hex) << c.value;
        EXPECT_EQ(ini.GetIntValue(u"S", u"k", -7), c.integer) << c.value;
        EXPECT_EQ(ini.GetUintValue(u"S", u"k", 77), c.uinteger) << c.value;
        EXPECT_DOUBLE_EQ(ini.GetRealValue(u"S", u"k", -1.5), c.real) << c.value;
    }
    CINIFile ini;
    EXPECT_EQ(ini.GetStringValue(u"S", u"none", u"dflt"), u"dflt");
    ini.SetStringValue(u"S", u"empty", u"");
    EXPECT_EQ(ini.GetStringValue(u"S", u"empty", u"dflt"), u"");
    EXPECT_EQ(ini.GetCharValue(u"S", u"empty", u'?'), u'?');
    // The 8-bit-name forms read a present value without a validity check.
    ini.SetStringValue(u"S", u"word", u"abc");
    EXPECT_EQ(ini.GetIntValue("S", "word", 9), 0);
    EXPECT_EQ(ini.GetLongValue("S", "word", 9), 0u);
    EXPECT_EQ(ini.GetRealValue("S", "word", 9.0), 0.0);
    EXPECT_EQ(ini.GetIntValue("S", "none", 9), 9);
    EXPECT_EQ(ini.GetValue("S", "none", u"d"), u"d");
}

TEST(IniFile, SettersFormats) {
    CINIFile ini;
    ini.SetBoolValue(u"T", u"bool", true);
    ini.SetHexValue(u"T", u"hex", 255);
    ini.SetCharValue(u"T", u"char", u'\u00B0');
    ini.SetRealValue(u"T", u"real", 0.1);
    ini.SetUintValue(u"T", u"uint", 4000000000u);
    ini.SetIntValue(u"T", u"int", -12);
    ini.SetLongValue("T", "long", 4000000000ul);
    ini.SetRealValue("T", "real8", -2.5);
    EXPECT_EQ(ini.GetStringValue(u"T", u"bool", u""), u"1");
    EXPECT_EQ(ini.GetStringValue(u"T", u"hex", u""), u"0xFF");
    EXPECT_EQ(ini.GetHexValue(u"T", u"hex", 0), 255u);
    EXPECT_EQ(ini.GetCharValue(u"T", u"char", u'?'), u'\u00B0');
    EXPECT_EQ(ini.GetStringValue(u"T", u"real", u""), u"0.100000000000");
    EXPECT_EQ(ini.GetStringValue(u"T", u"uint", u""), u"4000000000");
    EXPECT_EQ(ini.GetStringValue(u"T", u"int", u""), u"-12");
    EXPECT_EQ(ini.GetStringValue(u"T", u"long", u""), u"4000000000");
    EXPECT_EQ(ini.GetStringValue(u"T", u"real8", u""), u"-2.500000000000");
    ini.RemoveValue(u"T", u"bool");
    ini.RemoveValue("T", "hex");
    int n = 0;
    ini.GetSectionSize(u"T", n);
    EXPECT_EQ(n, 6);
}

TEST(IniFile, SaveLoadRoundTripAndCrudini) {
    TempDir dir;
    const fs::path file = dir / "device.ini";
    CINIFile ini;
    ini.ParseIni("[Info]\nDeviceName=Field 1\nPort = 5\nSerial=Q7-00412\n[Empty]\n");
    ini.SetRealValue(u"Antenna", u"Height", 1.8);
    ini.SetStringValue(u"Antenna", u"Name", u"Gr\u00FC\u00DFe");
    ASSERT_TRUE(ini.SaveIni(U(file)));
    EXPECT_EQ(ReadAll(file),
              "[Antenna]\nHeight=1.800000000000\nName=Gr\xC3\xBC\xC3\x9F"
              "e\n\n"
              "[Empty]\n\n"
              "[Info]\nDeviceName=Field 1\nPort = 5\nSerial=Q7-00412\n\n");

    CINIFile back;
    ASSERT_TRUE(back.LoadIni(U(file)));
    EXPECT_EQ(back.SerializeIni(), ini.SerializeIni());
    EXPECT_EQ(back.GetStringValue(u"Info", u"Port ", u""), u" 5");

    // crudini reads the saved file the same way; it trims blanks around "=",
    // so the spaced key reads as Port with the value 5.
    const std::string f = "'" + file.string() + "'";
    EXPECT_EQ(Output("crudini --get " + f + " Info DeviceName"), "Field 1\n");
    EXPECT_EQ(Output("crudini --get " + f + " Info Serial"), "Q7-00412\n");
    EXPECT_EQ(Output("crudini --get " + f + " Antenna Height"), "1.800000000000\n");
    EXPECT_EQ(Output("crudini --get " + f + " Antenna Name"),
              "Gr\xC3\xBC\xC3\x9F"
              "e\n");
    EXPECT_EQ(Output("crudini --get " + f + " Info Port"), "5\n");
    EXPECT_EQ(Output("crudini --get " + f), "Antenna\nEmpty\nInfo\n");

    EXPECT_FALSE(back.LoadIni(U(dir / "missing.ini")));
    EXPECT_FALSE(ini.SaveIni(U(dir / "no" / "x.ini")));

    // Enumeration visits every section and key once.
    int sections = 0, keys = 0;
    CINIFile::POSITION pos;
    back.SetFilePosOnStart(pos);
    std::u16string name, key, value;
    while (pos && back.LookThroughFile(name, pos)) {
        ++sections;
        CINIFile::POSITION kp;
        if (!back.SetSectionPosOnStart(name, kp)) continue;
        while (kp && back.LookThroughSection(name, key, value, kp)) ++keys;
    }
    EXPECT_EQ(sections, 3);
    EXPECT_EQ(keys, 5);
}

TEST(IniFile, SettingsFilesStayInTheSettingsFolder) {
    TempDir docs;
    setenv("MZ_DOCUMENTS_DIR", docs.path().c_str(), 1);
    microutil::testing::ResetAppInfo();
    SetAPPInfo(u"Field", u"", 0, {});
    CINIFile ini;
    ini.SetIntValue(u"Survey", u"Mode", 3);
    ASSERT_TRUE(SaveSettingsFile(u"survey.ini", ini));
    EXPECT_TRUE(fs::exists(docs / "Field Data" / "Settings" / "survey.ini"));
    CINIFile back;
    ASSERT_TRUE(LoadSettingsFile(u"survey.ini", back));
    EXPECT_EQ(back.GetIntValue(u"Survey", u"Mode", 0), 3);

    for (const char16_t* bad : {u"../escape.ini", u"/tmp/abs.ini", u"sub/x.ini", u"..\\x.ini", u"..", u""}) {
        EXPECT_FALSE(SaveSettingsFile(bad, ini)) << text::Utf16ToUtf8(bad);
        EXPECT_FALSE(LoadSettingsFile(bad, back)) << text::Utf16ToUtf8(bad);
    }
    EXPECT_FALSE(fs::exists(docs / "Field Data" / "escape.ini"));
    unsetenv("MZ_DOCUMENTS_DIR");
    microutil::testing::ResetAppInfo();
}

}  // namespace
