// The calculator windows' plain logic: time-axis labels, placeholders,
// record-set spans, the merged export, statistics and stored settings.
#include "calculator/ChartTools.h"
#include "core/Format.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>

namespace {

using namespace qvx;

// Both sides of the limits are tested, since a limit belongs to the longer range: 179.9 s still
// gets a label every 10 s, 180 s one every 60 s.
TEST(ChartLabels, StepFollowsTheVisibleRange) {
    const struct {
        double range;
        int step;
    } cases[] = {{170, 10},      {179.9, 10},     {180, 60},       {599, 60},     {600, 300},    {1800, 600},
                 {3599, 600},    {4000, 1800},    {10800, 3600},   {43199, 3600}, {43200, 7200}, {86399, 7200},
                 {86400, 21600}, {259199, 21600}, {259200, 86400}, {1e7, 86400}};
    for (const auto& c : cases) EXPECT_EQ(LabelStep(c.range), c.step) << c.range;
}

TEST(ChartLabels, FirstLabelIsTheFirstMultipleOfTheStepAndCarriesTheDate) {
    TQVX_EpochCalc calc(nullptr, nullptr);
    // 2005-04-02 00:00:30 GPS is 00:00:17 UTC (13 leap seconds), axis second 796435230.
    const double t0 = static_cast<double>(EncodeGpsTime(2005, 4, 2, 0, 0, 30)) / gnss::models::kTicksPerSecond;
    ASSERT_EQ(t0, 796435230.0);
    // The window is 170 s long, so the step is 10. It starts at 796435227, and the first multiple
    // of 10 from there is 796435230, which is t0. That label shows the date and whole minutes,
    // dropping the 17 seconds; the next one is 00:00:17 plus 10 s.
    const std::vector<TimeLabel> utc = TimeAxisLabels(calc, 0, t0 - 3, t0 + 167);
    ASSERT_GE(utc.size(), 2u);
    EXPECT_EQ(utc[0].Value, t0);
    EXPECT_EQ(utc[0].Text, "02/04/05 00:00");
    EXPECT_EQ(utc[1].Value, t0 + 10);
    EXPECT_EQ(utc[1].Text, "00:00:27.00");
    EXPECT_LE(utc.back().Value, t0 + 167);
    // One more step would pass the end of the window, so no label is missing on the right.
    EXPECT_GT(utc.back().Value + 10, t0 + 167);

    // 4000 s: every 1800 s, times of day in whole minutes after the first.
    const std::vector<TimeLabel> hour = TimeAxisLabels(calc, 0, t0, t0 + 4000);
    ASSERT_GE(hour.size(), 2u);
    EXPECT_EQ(std::fmod(hour[0].Value, 1800), 0);
    EXPECT_EQ(hour[1].Value - hour[0].Value, 1800);
    EXPECT_EQ(hour[1].Text, "00:59");  // 01:00 GPS

    // Three days: one label a day, dates.
    const std::vector<TimeLabel> days = TimeAxisLabels(calc, 0, t0, t0 + 259200);
    ASSERT_GE(days.size(), 2u);
    EXPECT_EQ(days[1].Value - days[0].Value, 86400);
    EXPECT_EQ(days[1].Text, "03/04/05");

    // Seconds from the beginning count from the loaded data's first epoch.
    calc.BeginTime = EncodeGpsTime(2005, 4, 2, 0, 0, 25);
    const double begin = static_cast<double>(calc.BeginTime) / gnss::models::kTicksPerSecond;
    // In this format the multiples are counted from BeginTime, not from the axis origin. The
    // window opens 3 s after the beginning, so the first label is at 10 s, axis value 796435235,
    // although 796435230 would be the round axis value.
    const std::vector<TimeLabel> relative = TimeAxisLabels(calc, 3, begin + 3, begin + 173);
    ASSERT_GE(relative.size(), 2u);
    EXPECT_EQ(relative[0].Value, begin + 10);
    EXPECT_EQ(relative[0].Text, "10.00");
    // Internal time is the axis value itself.
    const std::vector<TimeLabel> internal = TimeAxisLabels(calc, 4, t0, t0 + 170);
    ASSERT_FALSE(internal.empty());
    EXPECT_EQ(internal[0].Text, "796435230");
    // A range of zero length gives an empty list, which callers must expect before taking the
    // first label.
    EXPECT_TRUE(TimeAxisLabels(calc, 0, t0, t0).empty());
}

TEST(Placeholders, CaretInsideFromAfterTheOpeningToBeforeTheClosingBracket) {
    // Caret positions count the gaps between characters: 12 is just before the opening bracket and
    // 16 just before the closing one. The span is start and length, so {12, 5} covers the brackets
    // too.
    const std::u16string text = u"ELEVATION(0,<sat>)";  // "<" at 12, ">" at 16
    const struct {
        int caret;
        bool found;
    } cases[] = {{0, false}, {11, false}, {12, false}, {13, true}, {15, true}, {16, true}, {17, false}, {18, false}};
    for (const auto& c : cases) {
        const auto span = PlaceholderAtCaret(text, c.caret);
        EXPECT_EQ(span.has_value(), c.found) << c.caret;
        if (span) {
            EXPECT_EQ(*span, (TextSpan{12, 5}));
        }
    }
    // Brackets with nothing between them are no placeholder.
    EXPECT_FALSE(PlaceholderAtCaret(u"<>", 1));
    EXPECT_FALSE(PlaceholderAtCaret(u"a<b<c>", 2));  // the caret's placeholder never closes before the next "<"
}

TEST(Placeholders, NavigationWalksForwardAndBack) {
    const std::u16string text = u"A(<rec>,<sat>)";  // "<" at 2 and 8, 14 characters
    // The search wraps only from the two ends of the text. At caret 2 nothing starts earlier, so
    // there is no previous one, and at caret 8 no next one, because a placeholder starting at the
    // caret is skipped. At caret 5, inside the first placeholder, going back finds that same
    // placeholder.
    const struct {
        int caret;
        std::optional<TextSpan> next, previous;
    } cases[] = {
        {0, TextSpan{2, 5}, TextSpan{8, 5}},  // at the start: from the start, and the whole text back
        {2, TextSpan{8, 5}, std::nullopt},    // a selected placeholder starts at the caret: skipped
        {5, TextSpan{8, 5}, TextSpan{2, 5}},  {8, std::nullopt, TextSpan{2, 5}},
        {14, TextSpan{2, 5}, TextSpan{8, 5}},  // at the end: as at the start
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextPlaceholder(text, c.caret), c.next) << c.caret;
        EXPECT_EQ(PreviousPlaceholder(text, c.caret), c.previous) << c.caret;
    }
    // An opening bracket that is not closed gives no placeholder, even at the end of the text.
    EXPECT_FALSE(NextPlaceholder(u"A(1,<sat", 0));
    EXPECT_FALSE(NextPlaceholder(u"ab", 0));
    // The name is passed without brackets, but the span returned includes them.
    EXPECT_EQ(FindPlaceholder(text, u"sat"), (TextSpan{8, 5}));
    EXPECT_FALSE(FindPlaceholder(text, u"code"));
}

TEST(Placeholders, ChoicesOfTheFixedTables) {
    // Without a database the choices can come only from fixed tables and from the lists the
    // calculator object holds itself.
    TQVX_EpochCalc calc(nullptr, nullptr);
    const auto typ = PlaceholderChoices("<typ>", calc);
    ASSERT_EQ(typ.size(), 4u);
    EXPECT_EQ(typ[3].Caption, "Energy");
    EXPECT_EQ(typ[3].Value, "SS");
    EXPECT_EQ(PlaceholderChoices("<tmodel>", calc).size(), 10u);
    EXPECT_EQ(PlaceholderChoices("<cmb>", calc).size(), 15u);
    EXPECT_EQ(PlaceholderChoices("<code>", calc).back().Value, "L1C");
    // Case counts, and the engine's lists are empty before a load.
    EXPECT_TRUE(PlaceholderChoices("<SAT>", calc).empty());
    EXPECT_TRUE(PlaceholderChoices("<sat>", calc).empty());
    calc.SatNumbers = {5, 12};
    // The caption pads the satellite number to two places for display, while Value is the bare
    // number to put into the expression.
    const auto sats = PlaceholderChoices("<sat>", calc);
    ASSERT_EQ(sats.size(), 2u);
    EXPECT_EQ(sats[0].Caption, " 5 GPS ( 5)");
    EXPECT_EQ(sats[1].Value, "12");
}

// The placeholder is matched in any case and also inside a string constant, but the text around it
// must come out unchanged. Changing the case of the whole expression to simplify the search would
// break the file name Run/Sat7.txt.
TEST(DrawAll, ReplacesOnlyTheSatelliteParameter) {
    EXPECT_EQ(SatelliteExpressions("ELEVATION(0,<sat>)", {5, 12}),
              (std::vector<std::string>{"ELEVATION(0,5)", "ELEVATION(0,12)"}));
    // A file name keeps its case on a case-sensitive file system.
    EXPECT_EQ(SatelliteExpressions("FILEDATA(\"Run/Sat<SAT>.txt\",<Sat>)-<sat>", {7}),
              (std::vector<std::string>{"FILEDATA(\"Run/Sat7.txt\",7)-7"}));
    // No satellites means no expressions and no error, unlike an expression without the parameter,
    // which throws below.
    EXPECT_TRUE(SatelliteExpressions("ELEVATION(0,<sat>)", {}).empty());
    try {
        SatelliteExpressions("ELEVATION(0,1)", {5});
        FAIL() << "no error";
    } catch (const ExceptionWide& e) {
        // The text is taken from the string table, so the test follows a changed wording.
        EXPECT_EQ(std::string(e.what()), GetStr(573));
    }
}

// Takes seconds and stores ticks, the unit in which CommonSpan compares and returns times.
RRecordset Rec(int id, int64_t begin, int64_t end) {
    RRecordset r;
    r.RecID = id;
    r.GPSTimeBeg = begin * gnss::models::kTicksPerSecond;
    r.GPSTimeEnd = end * gnss::models::kTicksPerSecond;
    return r;
}

TEST(RecordsetSpan, ChosenSetsMustShareATimeOfPositiveLength) {
    const RRecordset a = Rec(1, 0, 3600), b = Rec(2, 1800, 7200), touching = Rec(3, 3600, 5000), c = Rec(4, 600, 3000);
    // The overlap of 1800-7200 with 0-3600 is 1800-3600: the later start and the earlier end.
    EXPECT_EQ(CommonSpan(b, {a}), std::make_pair(b.GPSTimeBeg, a.GPSTimeEnd));
    // The two sets meet at 3600 only, a span of zero length, which counts as none.
    EXPECT_FALSE(CommonSpan(touching, {a}));
    // A set already among the chosen ones is refused, although its overlap with itself would be
    // complete.
    EXPECT_FALSE(CommonSpan(a, {a}));
    EXPECT_FALSE(CommonSpan(Rec(5, 10, 10), {}));
    // Three: the latest start and the earliest end.
    EXPECT_EQ(CommonSpan(c, {a, b}), std::make_pair(b.GPSTimeBeg, c.GPSTimeEnd));
    EXPECT_EQ(CommonSpan({a, b, c}), std::make_pair(b.GPSTimeBeg, c.GPSTimeEnd));
    EXPECT_FALSE(CommonSpan(std::vector<RRecordset>{}));
}

SeriesPoints Points(std::vector<double> x, std::vector<double> y) { return SeriesPoints{std::move(x), std::move(y)}; }

std::string Merged(const std::vector<const SeriesPoints*>& s, char sep = ',') {
    std::ostringstream out;
    ExportMerged(out, s, sep);
    return out.str();
}

TEST(MergedExport, OneRowPerDistinctTimeWithEmptyFieldsInGaps) {
    const double nan = std::nan("");
    // b: a point 0.5 ms off a's time, a gap mark at 12, and the last point after a's end.
    const SeriesPoints a = Points({10, 11, 12, 13, 14}, {1, 2, 3, 4, 5});
    // The point at 11.0005 joins the row of 11, which keeps the time of a. The NaN at 12 leaves an
    // empty field, not the text nan, and the point at 13.5 has no partner and gets its own row. At
    // 20, a has run out, yet its field must still be written to keep the columns aligned.
    const SeriesPoints b = Points({10, 11.0005, 12, 13.5, 20}, {-1.25, 0.5, nan, 7, 8});
    const std::string expected =
        "            10.0000,1.000000,-1.250000\r\n"
        "            11.0000,2.000000,0.500000\r\n"
        "            12.0000,3.000000,\r\n"
        "            13.0000,4.000000,\r\n"
        "            13.5000,,7.000000\r\n"
        "            14.0000,5.000000,\r\n"
        "            20.0000,,8.000000\r\n";
    EXPECT_EQ(Merged({&a, &b}), expected);
    // Identical times: one row each with both values; the separator is the caller's.
    EXPECT_EQ(Merged({&a, &a}, ';').substr(0, 39), "            10.0000;1.000000;1.000000\r\n");
    EXPECT_EQ(Merged({}), "");
    const SeriesPoints empty;
    // A series without points adds no row and must not be read at its first element.
    EXPECT_EQ(Merged({&empty}), "");
}

TEST(MergedExport, NumbersKeepTheDotUnderACommaLocale) {
    const SeriesPoints a = Points({796435230.25}, {0.5});
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before the locale changes.
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    SetDecimalSep(',');
    // The row is built while both settings use the comma and compared only after both are
    // restored, so other tests see the normal state whatever the result. On a system without the
    // German locale only the program's own separator is exercised, and the failure text says so.
    const std::string row = Merged({&a}, ';');
    SetDecimalSep('.');
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(row, "     796435230.2500;0.500000\r\n") << (german ? "de_DE" : "C locale only");
}

TEST(Statistics, OfTheVisibleRangeFromTheFirstValue) {
    // The deviations -1, 0 and 1 have squares summing to 2; divided by n - 1 = 2 this gives
    // variance 1. The deviation of the average is 1/sqrt(3) = 0.57735.
    const auto s = ComputeStatistics(Points({0, 1, 2}, {1, 2, 3}), 0, 2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Count, 3);
    EXPECT_DOUBLE_EQ(s->Average, 2);
    EXPECT_DOUBLE_EQ(s->Min, 1);
    EXPECT_DOUBLE_EQ(s->Max, 3);
    EXPECT_DOUBLE_EQ(s->Variance, 1);
    EXPECT_DOUBLE_EQ(s->StdDeviation, 1);
    EXPECT_NEAR(s->StdDeviationOfAverage, 0.57735, 5e-6);

    // Only the visible points count, compared at 0.1 ms; the reference is the
    // first value even outside, so pseudoranges keep their millimetres.
    const double base = 2.1e7;
    // The points at 10, 20.00004 and 30 are visible. Their offsets of 1, 2 and 3 mm give a mean of
    // 2 mm and a deviation of 1 mm. Summing squares of the raw values near 4.4e14 would lose this,
    // since doubles of that size are 0.0625 apart, so the reference is subtracted first.
    const auto r = ComputeStatistics(
        Points({0, 10, 20.00004, 30, 40}, {base, base + 0.001, base + 0.002, base + 0.003, base + 9}), 9.99996, 30);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Count, 3);
    EXPECT_NEAR(r->Average - base, 0.002, 1e-9);
    EXPECT_NEAR(r->StdDeviation, 0.001, 1e-9);

    // Gap marks are no points; one point has no dispersion; none has no mean.
    const auto one = ComputeStatistics(Points({0, 1}, {5, std::nan("")}), 0, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Count, 1);
    EXPECT_EQ(one->Average, 5);
    EXPECT_TRUE(std::isnan(one->Variance));
    // Data with no visible point still gives a result, with Count 0 and a NaN mean. A series with
    // no points at all gives no result, so callers must check for both.
    const auto none = ComputeStatistics(Points({0, 1}, {5, 6}), 3, 4);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count, 0);
    EXPECT_TRUE(std::isnan(none->Average));
    EXPECT_FALSE(ComputeStatistics(SeriesPoints{}, 0, 1));
}

TEST(StoredSettings, NamesFormatsAndWidths) {
    // The name is the part of the entry before the bar, including the blank in front of it. A run
    // of unsuitable characters becomes a single underscore, as the colon and backslash after C
    // show.
    const struct {
        const char* entry;
        const char* name;
    } names[] = {
        {"ELEVATION(0,5)/2.5 | ELEVATION(0,5)/2.5", "ELEVATION(0,5)_2_5 "},
        {"FILEDATA(\"C:\\x.txt\",1) | FILEDATA(\"C:\\x.txt\",1)", "FILEDATA(_C_x_txt_,1) "},
        {"a::b..c/\\d", "a_b_c_d"},
        {"NUMSATS", "NUMSATS"},
    };
    for (const auto& c : names) EXPECT_EQ(ProposedFileName(c.entry), c.name) << c.entry;

    // Only the low byte of the stored value counts: 258 is 256 + 2 and reads as 2, while -1 has
    // the low byte 255. Anything above 4 falls back to 0, as does a missing entry.
    const struct {
        int32_t stored;
        int format;
    } formats[] = {{0, 0}, {3, 3}, {4, 4}, {5, 0}, {7, 0}, {258, 2}, {-1, 0}, {kRegMissingInt, 0}};
    for (const auto& c : formats) EXPECT_EQ(StoredTimeFormat(c.stored), c.format) << c.stored;

    // A stored width is raised to at least 6. A missing entry takes the design width, which is
    // subject to the same minimum, so 3 becomes 6.
    const struct {
        int32_t stored;
        int design, width;
    } widths[] = {{0, 120, 6},           {1, 120, 6}, {5, 120, 6}, {6, 120, 6}, {150, 120, 150}, {kRegMissingInt, 120, 120},
                  {kRegMissingInt, 3, 6}};
    for (const auto& c : widths) EXPECT_EQ(StoredPaneWidth(c.stored, c.design), c.width) << c.stored;
}

}  // namespace
