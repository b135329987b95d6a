#include "core/MemTable.h"
#include "core/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qvx {
namespace {

TEST(FormatPicture, Patterns) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"0.0000", 1.23456, "1.2346"},
        {"0.0000", -0.00001, "0.0000"},
        {"00.0", 1.25, "01.3"},  // pads to two integer digits; halves round away from zero
        {"0.0000", 1.23445, "1.2345"},
        {"0.00000000", 33.5, "33.50000000"},
        {"0000", 14.3, "0014"},
        {"000", 0, "000"},
        {"0.00%", 95.123, "95.12%"},  // the value itself, not times 100
        {"0.000E+", 0.00012345, "1.235E-4"},
        {"0.000E+", 12345.0, "1.235E+4"},
        {"0.000E+", 9.9996, "1.000E+1"},  // a mantissa that rounds to 10
        {"0.000E+", 0, "0.000E+0"},
        {"+0.0000;-0.0000", 1.5, "+1.5000"},
        {"+0.0000;-0.0000", -1.5, "-1.5000"},
        {"0.0;(0.0);zero", 0, "zero"},
        {"#.##", 0.5, ".5"},
        {"", 0.1, "0.1"},
        // Carries that lengthen the integer part or reach the first digit.
        {"0.00", 9.995, "10.00"},
        {"0.000", 999.9996, "1000.000"},
        {"0.00", 0.0096, "0.01"},
        {"0.00", -0.0096, "-0.01"},
        {"0.000", -0.0004, "0.000"},  // no sign on a rounded zero
        {"#.##", 0.001, "0"},
        {"0", 1e20, "100000000000000000000"},
        {"0.00", 5e-324, "0.00"},
        {"0.0###", 2.5, "2.5"},
        {"x 0.0 m", -3.25, "x -3.3 m"},
        {"0.0", INFINITY, "INF"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPicture(c.format, c.value), c.text) << c.format << " " << c.value;
}

// The plain pictures "0" and "0.00…" have a way of their own; they must
// give what the general sections give. "<picture>;" has an empty negative
// section, so it takes the general way with the same picture for every
// value. Values at halves, carries, the limits of that way and random ones.
TEST(FormatPicture, PlainPicturesAsTheGeneralWay) {
    const char* const pictures[] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.000000", "0.000000000", "0.000000000000000"};
    std::vector<double> values = {0.0,     -0.0,    0.5,      1.5,    2.5,     -2.5,     0.05,   0.15,    1.45, 1.2345,
                                  0.00005, 0.00015, -0.00005, 9.9995, 99.95,   999.9996, 0.0096, -0.0096, 1e-7, -1e-7,
                                  1e-20,   1e-40,   5e-324,   1e14,   9.99e14, 1e15,     -1e15,  1e300};
    // Doubles just off a decimal and a large one with places.
    values.insert(values.end(), {0.50050000000000006, 1.0000000000000002, 123456789.98765});
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 14);
    for (int i = 0; i < 20000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Decimal halves of a place and the doubles beside them, where the
    // shortest form and the binary value can round apart (2.675 is below
    // its half in binary); whole units of a place are taken only clear of them.
    std::uniform_int_distribution<int64_t> units(0, 999'999'999);
    for (int i = 0; i < 2000; ++i) {
        const double half = (static_cast<double>(units(random)) + 0.5) / std::pow(10.0, i % 10);
        for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), -half}) values.push_back(v);
    }
    values.insert(values.end(), {2.675, 1.005, 0.125, 8.345, 1234567.00005, 4503599627370495.5, 0.49999999999999994});
    for (const char* picture : pictures) {
        const std::string general = std::string(picture) + ";";
        for (double v : values) EXPECT_EQ(FormatPicture(picture, v), FormatPicture(general, v)) << picture << " " << v;
    }
}

TEST(FormatPicture, DotWhateverTheProcessSeparator) {
    FormatSettings old = CurrentFormatSettings();
    FormatSettings comma = old;
    comma.decimalSeparator = ',';
    SetFormatSettings(comma);
    SetDecimalSep(',');
    const std::string text = FormatPicture("00.0", 7.25);
    SetDecimalSep(old.decimalSeparator);
    SetFormatSettings(old);
    EXPECT_EQ(text, "07.3");
}

TQVX_MemTable SmallTable() {
    TQVX_MemTable t;
    t.AddField("Name", TMemFieldType::Text, 255).DisplayLabel = "Site name";
    t.AddField("H", TMemFieldType::Float).DisplayFormat = "0.000";
    t.AddField("Ok", TMemFieldType::Boolean);
    t.Append();
    t.Set("Name", "A1");
    t.Set("H", 12.5);
    t.Set("Ok", true);
    t.Append();
    t.Set("Name", "Bridge");
    t.Set("Ok", false);
    return t;
}

TEST(MemTable, TextTableLayout) {
    TQVX_MemTable t = SmallTable();
    std::vector<std::string> lines;
    DataSetToTextTable(t, lines, " | ", true, true);
    ASSERT_EQ(lines.size(), 4u);
    // "Site name" is 9 wide; "12.500" counts 7 as a number; "Ok" 3 ("Yes").
    EXPECT_EQ(lines[0], "Site name |    H    |  Ok");
    EXPECT_EQ(lines[1], std::string(lines[0].size(), '-'));
    EXPECT_EQ(lines[2], "A1        |  12.500 | Yes");
    EXPECT_EQ(lines[3], "Bridge    |         | No ");

    lines.clear();
    DataSetToTextTable(t, lines, ",", false, false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A1,12.500,Yes");
    EXPECT_EQ(lines[1], "Bridge,,No");
}

// The cell texts a table keeps are the texts of its lines, row by row, over
// many packing blocks and with a text longer than a block (a picture of
// 70,000 literal characters).
TEST(MemTable, KeptCellTextsAreTheLinesTexts) {
    TQVX_MemTable t;
    t.AddField("N", TMemFieldType::Integer);
    t.AddField("F", TMemFieldType::Float).DisplayFormat = "0.000";
    t.AddField("Long", TMemFieldType::Float).DisplayFormat = std::string(70000, 'x') + "0";
    t.AddField("T", TMemFieldType::Text);
    for (int i = 0; i < 20000; ++i) {
        t.Append();
        t.Set("N", i), t.Set("F", i * 0.0625), t.Set("T", i % 3 ? dao::Variant("t" + std::to_string(i)) : dao::Variant());
        if (i % 5000 == 7) t.Set("Long", static_cast<double>(i));
    }
    std::vector<std::string> lines, plain;
    TTableCellTexts cells;
    DataSetToTextTable(t, lines, ",", false, false, &cells);
    DataSetToTextTable(t, plain, ",", false, false);
    EXPECT_EQ(lines, plain);
    ASSERT_EQ(cells.Size(), 4u * 20000);
    for (size_t r = 0; r < 20000; ++r) {
        const std::string_view* row = cells.Row(r, 4);
        std::string line;
        for (size_t k = 0; k < 4; ++k) line += (k ? "," : "") + std::string(row[k]);
        ASSERT_EQ(line, lines[r]) << r;
    }
    EXPECT_EQ(cells[4 * 7 + 2].size(), 70001u);
}

// A text table pads by characters, not bytes: texts of one- to four-byte
// UTF-8 characters, with multi-byte ones inside and across eight-byte runs
// (the counts as Python's UTF-8 decoder gives them).
TEST(MemTable, TextTablePadsUtf8TextsByCharacters) {
    const struct {
        const char* text;
        int chars;
    } cases[] = {
        {"x", 1},
        {"abcdefgh", 8},
        {"abcdef\xC2\xB0x", 8},  // ° within the first eight bytes
        {"abcdefg\xC2\xB0", 8},  // ° across the eighth byte
        {"N 48\xC2\xB0"
         "30'00.000007\"",
         18},  // an angle of the reports
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 4},
        {"\xF0\x9D\x84\x9E"
         "abcdefgh"
         "\xF0\x9D\x84\x9E",
         10},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9", 8},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         19},
    };
    TQVX_MemTable t;
    t.AddField("T", TMemFieldType::Text);
    int width = 1;  // the caption's
    for (const auto& c : cases) {
        t.Append();
        t.Set("T", c.text);
        width = std::max(width, c.chars);
    }
    std::vector<std::string> lines;
    DataSetToTextTable(t, lines, " ", true, true);
    ASSERT_EQ(lines.size(), 2 + std::size(cases));
    EXPECT_EQ(lines[1], std::string(static_cast<size_t>(width), '-'));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[2 + i], cases[i].text + std::string(static_cast<size_t>(width - cases[i].chars), ' ')) << i;
}

TEST(MemTable, EmptyTableKeepsCaptionAndDash) {
    TQVX_MemTable t = SmallTable();
    t.EmptyTable();
    std::vector<std::string> lines;
    DataSetToTextTable(t, lines, " ", true, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Site name H Ok");
    EXPECT_EQ(lines[1], "--------------");
}

TEST(MemTable, HiddenAndMovedColumns) {
    TQVX_MemTable t = SmallTable();
    t.FieldByName("H").Visible = false;
    t.SetFieldIndex("Ok", 0);
    std::vector<std::string> lines;
    DataSetToTextTable(t, lines, ";", false, false);
    EXPECT_EQ(lines[0], "Yes;A1");
    EXPECT_EQ(t.Get(0, "H").AsDouble(), 12.5);  // the value moved with nothing
    EXPECT_THROW(t.Set("Missing", 1), std::exception);
    EXPECT_THROW(t.AddField("X", TMemFieldType::Text), std::exception);  // rows exist
}

TEST(MemTable, SortOnTimesAndTexts) {
    TQVX_MemTable t;
    t.AddField("T", TMemFieldType::Float);
    t.AddField("S", TMemFieldType::Text);
    const double times[] = {30, 4, 100, 20};
    const char* names[] = {"b", "A", "c", "a"};
    for (int i = 0; i < 4; ++i) {
        t.Append();
        t.Set("T", times[i]);
        t.Set("S", names[i]);
    }
    t.SortOn("T");
    EXPECT_EQ(t.Get(0, "T").AsDouble(), 4);  // numbers, not "100" < "20"
    EXPECT_EQ(t.Get(3, "T").AsDouble(), 100);
    t.SortOn("S");
    EXPECT_EQ(t.Get(0, "S").AsString(), "A");  // case-insensitive and stable: A (4) before a (20)
    EXPECT_EQ(t.Get(1, "S").AsString(), "a");
    EXPECT_EQ(t.Get(3, "S").AsString(), "c");
}

TEST(MemTable, ThreeLineTable) {
    TQVX_MemTable t;
    for (int i = 1; i <= 21; ++i) t.AddField("C" + std::to_string(i), TMemFieldType::Text, 50);
    t.Append();
    for (int i = 1; i <= 21; ++i) t.Set("C" + std::to_string(i), "v" + std::to_string(i));
    std::vector<std::string> lines;
    DataSetToThreeLineTable(t, lines, ";", true);
    ASSERT_EQ(lines.size(), 4u);
    const std::string rule =
        "----------+-------------+-------------+-------------------+-------------------+-------------+----------+";
    EXPECT_EQ(lines[1], rule);
    EXPECT_EQ(lines[3], rule);
    // Three lines, each 7 values of widths 10 13 13 19 19 13 10 plus a blank.
    const std::string& rec = lines[2];
    const size_t first = rec.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(first, 10u + 13 + 13 + 19 + 19 + 13 + 10 + 7);
    EXPECT_EQ(rec.substr(0, 11), "v1         ");
    EXPECT_EQ(std::count(rec.begin(), rec.end(), '\n'), 2);
    // The caption block: captions cut to width, the separator after each, none at the end.
    EXPECT_EQ(lines[0].substr(0, 11), "C1        ;");
    EXPECT_NE(lines[0].back(), ';');
}

TEST(MemTable, MemDataToTextTakesTextColumnsOnly) {
    TQVX_MemTable t = SmallTable();
    std::vector<std::string> lines;
    MemDataToText(t, lines, ";", true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Site name;H;Ok");
    EXPECT_EQ(lines[1], "A1;;");
}

}  // namespace
}  // namespace qvx
