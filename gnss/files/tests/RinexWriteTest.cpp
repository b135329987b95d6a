// RINEX text as the writers give it: header lines, fixed-point numbers as C's
// printf writes them whatever the locale, and meteo lines that the meteo
// reader takes back to the same values.
#include "gnss/files/RinexWrite.h"

#include "TestFiles.h"
#include "gnss/files/RinexMet.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace gnss::files;

TEST(RinexWrite, HeaderLinesAndNumbers) {
    EXPECT_EQ(RinexHeaderLine("", "END OF HEADER"), std::string(60, ' ') + "END OF HEADER");
    EXPECT_EQ(RinexHeaderLine(std::string(70, 'x'), "MARKER NAME AND MORE THAN TWENTY"),
              std::string(60, 'x') + "MARKER NAME AND MORE");
    // Expected: C's snprintf in the "C" locale
    std::setlocale(LC_NUMERIC, "C");
    const double values[] = {0,          -0.0,        0.05,    0.15,  0.25, -0.04,
                             987.1,      1234.5678,   -1e-9,   2.5e6, 1e21, -123456789.12345,
                             4567890.12, 0.999999999, 99999.95};
    for (const double v : values)
        for (const auto& [width, decimals] : {std::pair{7, 1}, {13, 1}, {14, 4}, {14, 3}}) {
            char b[128];
            std::snprintf(b, sizeof b, "%*.*f", width, decimals, v);
            EXPECT_EQ(Fixed(v, width, decimals), b) << v;
        }
}

// Expected: 07590920.05o's header lines (its INTERVAL in F10.3, as the
// exports write it), the version I6 as RINEX 2.00 writers give it.
TEST(RinexWrite, ObservationHeaderContents) {
    const struct {
        std::string got, want;
    } cases[] = {
        {VersionContent(2.10, false, "OBSERVATION DATA", "G (GPS)"), "     2.10           OBSERVATION DATA    G (GPS)"},
        {VersionContent(2, true, "OBSERVATION DATA", "G"), "     2              OBSERVATION DATA    G"},
        {TripleContent(-3976219.5082, 3382372.5671, 3652512.9849), " -3976219.5082  3382372.5671  3652512.9849"},
        {TimeContent(2005, 4, 2, 0, 0, 0.0, "GPS"), "  2005     4     2     0     0    0.0000000     GPS"},
        {IntervalContent(30, false), "    30.000"},
        {IntervalContent(29.6, true), "    30"},
        {Integer(7, 3, 2) + Integer(-5, 4) + Integer(123456, 3), " 07  -5123456"},
    };
    // compared as header lines: trailing blanks of the content do not count
    for (const auto& c : cases) EXPECT_EQ(RinexHeaderLine(c.got, "L"), RinexHeaderLine(c.want, "L")) << c.want;
}

// Expected: the epoch and observation lines as other writers gave them
// (07590920.05o's first record, demo3.10o's and testglo.12o's first epoch),
// the seconds F11.7 as the exports write them (no leading zero).
TEST(RinexWrite, ObservationLines) {
    std::string l = ObsEpochLine(2, 2005, 4, 2, 0, 0, 0.0, 0, 8);
    for (const int prn : {3, 7, 8, 11, 19, 20, 24, 28}) l += SatelliteId("G", prn, false);
    EXPECT_EQ(l, " 05  4  2  0  0  0.0000000  0  8G 3G 7G 8G11G19G20G24G28");
    EXPECT_EQ(WithClockOffset(3, ObsEpochLine(3, 2010, 3, 5, 0, 0, 0.0, 0, 14), -0.123456789012),
              "> 2010 03 05 00 00  0.0000000  0 14      -0.123456789012");
    EXPECT_EQ(ObsEpochLine(3, 2012, 10, 12, 23, 7, 1.0, 0, 6), "> 2012 10 12 23 07  1.0000000  0  6");
    EXPECT_EQ(WithClockOffset(2, " 05  4  2  0  0  0.0000000  0  8G 3", 1.5e-4).substr(68), " 0.000150000");
    std::string obs = SatelliteId("R", 14);
    EXPECT_TRUE(AppendObsField(obs, 19271851.392, 0, 0));
    EXPECT_TRUE(AppendObsField(obs, 102729811.697, 0, 1));
    EXPECT_FALSE(AppendObsField(obs, 0, 1, 7));               // no value: blank, its digits too
    EXPECT_FALSE(AppendObsField(obs, 123456789012.5, 0, 0));  // wider than 14 columns
    EXPECT_EQ(obs, "R14  19271851.392   102729811.697 1" + std::string(32, ' '));
    std::string lli;
    AppendObsField(lli, 24767686.375, 9, 4);  // loss of lock keeps its three bits
    EXPECT_EQ(lli, "  24767686.37514");
}

// Expected: the records' lines as other writers gave them (07590920.05n's
// and BRDC00IGS_R_20201360000_01D_MN.rnx's first record; D for E there).
TEST(RinexWrite, NavigationLines) {
    EXPECT_EQ(NavFirstLine(NavEpochLayout::Rinex2, "G", 1, 2005, 4, 2, 2, 0, 0.0, 3.966595977540e-04, 1.705302565820e-12, 0),
              " 1 05  4  2  2  0  0.0 3.966595977540D-04 1.705302565820D-12 0.000000000000D+00");
    EXPECT_EQ(NavFirstLine(NavEpochLayout::Rinex3, "E", 24, 2020, 5, 15, 0, 0, 0.0, 5.455514357891e-03, -1.993782916543e-11, 0),
              "E24 2020 05 15 00 00 00 5.455514357891D-03-1.993782916543D-11 0.000000000000D+00");
    EXPECT_EQ(NavFirstLine(NavEpochLayout::Rinex2Letter, "J", 1, 2014, 5, 13, 8, 15, 12.0, 0, -0.0, 1),
              "J01 14  5 13  8 15 12.0 0.000000000000D+00 0.000000000000D+00 1.000000000000D+00");
    EXPECT_EQ(NavOrbitLine("   ", 1.4e2, -5.21875e1, 4.02659638965e-9, 2.87153499034),
              "    1.400000000000D+02-5.218750000000D+01 4.026596389650D-09 2.871534990340D+00");
    const double none = std::nan("");
    EXPECT_EQ(NavOrbitLine("   ", 1, 2, none, none), "    1.000000000000D+00 2.000000000000D+00");
    EXPECT_EQ(NavOrbitLine("   ", 1, none, none, 4).size(), 3u + 4 * 19);
}

// What the writer gives, the reader reads back.
TEST(RinexWrite, MeteoLinesReadBack) {
    const std::vector<std::string> codes = {"PR", "TD", "HR", "ZW", "ZD", "ZT", "WD", "WS", "RI", "HI"};
    const std::vector<double> values = {987.1, -10.6, 89.5, 0.1, 2.3, 2.4, 180.0, std::nan(""), 0.0, 12.5};
    std::string text = RinexHeaderLine("     2.11           METEOROLOGICAL DATA", "RINEX VERSION / TYPE") + "\n";
    for (const std::string& l : MetTypeLines(codes)) text += l + "\n";
    text += MetSensorTypeLine("PAROSCIENTIFIC", "740-16B", 0.2, "PR") + "\n";
    text += MetSensorPositionLine(4234567.89, -1234567.89, 4567890.12, 12.5, "PR") + "\n";
    text += RinexHeaderLine("", "END OF HEADER") + "\n";
    for (const std::string& l : MetRecordLines(5, 4, 2, 0, 15, 30, values)) text += l + "\n";

    RinexMetReader reader(test::LinesOf(text));
    MetHeader h;
    ASSERT_TRUE(reader.ReadHeader(h, [](const MetHeader&) { return true; }));
    EXPECT_EQ(h.Types, codes);
    ASSERT_EQ(h.Sensors.size(), 2u);
    EXPECT_DOUBLE_EQ(h.Sensors[0].Accuracy, 0.2);
    EXPECT_DOUBLE_EQ(h.Sensors[1].Y, -1234567.89);
    MetRecord r;
    ASSERT_EQ(reader.Next(r), RinexMetReader::Step::Record);
    ASSERT_TRUE(reader.Values(r));
    EXPECT_EQ(std::vector<double>(r.Date, r.Date + 6), (std::vector<double>{5, 4, 2, 0, 15, 30}));
    ASSERT_EQ(r.Values.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_DOUBLE_EQ(r.Values[i], std::isnan(values[i]) ? 0 : values[i]) << i;
    EXPECT_EQ(reader.Next(r), RinexMetReader::Step::End);
}
