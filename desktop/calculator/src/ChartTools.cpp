/*
 * Stateless helpers behind the charts and the expression text: each function works from its
 * arguments and keeps no result between calls. The axis labels take their spacing from the length
 * of the shown range. The placeholder functions find "<...>" spans in the text, list what can
 * replace one, and expand "<sat>" into one expression per satellite. The rest intersect record-set
 * intervals, merge and summarise series that may hold gaps, and turn entry texts and stored
 * numbers into usable names and settings.
 */
#include "calculator/ChartTools.h"

#include "calculator/SatEngine.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/TropoCall.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace qvx {

// --- time axis ------------------------------------------------------------------

int LabelStep(double range) {
    // The first row whose limit exceeds the range wins, so the rows must stay in ascending order.
    // A range equal to a limit takes the next row: 3599 gives 600, 3600 gives 1800.
    static constexpr std::pair<double, int> kSteps[] = {{180, 10},     {600, 60},     {1800, 300},   {3600, 600},
                                                        {10800, 1800}, {43200, 3600}, {86400, 7200}, {259200, 21600}};
    for (const auto& [below, step] : kSteps)
        if (range < below) return step;
    return 86400;
}

std::vector<TimeLabel> TimeAxisLabels(const TQVX_EpochCalc& calc, int timeFormat, double min, double max) {
    std::vector<TimeLabel> out;
    // The negated comparison also refuses NaN limits, and the finite test keeps the loop below
    // bounded and llround defined.
    if (!(max > min) || !std::isfinite(min) || !std::isfinite(max)) return out;
    const int64_t step = LabelStep(max - min);
    // Format 3 counts whole seconds from the beginning of the loaded data.
    const int64_t origin = timeFormat == 3 ? calc.BeginTime / gnss::models::kTicksPerSecond : 0;
    const int64_t first = std::llround(min) - origin;
    // A whole multiple of the step at or after the start (floor division, so
    // that times before the origin label alike).
    const int64_t up = first + step - 1;
    // With a step of 60, a start of 125 gives up = 184 and the label 180; a start of -125 gives up
    // = -66 and the label -120. Plain integer division would cut towards zero and begin at -60.
    int64_t label = step * (up >= 0 ? up / step : -((-up + step - 1) / step));
    for (bool firstLabel = true;; firstLabel = false, label += step) {
        // The multiples are counted from the origin, so it is added back to place the label on the
        // axis.
        const double value = static_cast<double>(label + origin);
        // The tolerance keeps a label that falls on the very end of the axis.
        if (value > max + 1e-9) break;
        TimeLabel l;
        l.Value = value;
        if (timeFormat == 4)
            l.Text = WideFormatDot("%.0f", value);
        else
            l.Text = calc.FormatTime(timeFormat, firstLabel,
                                     static_cast<gnss::models::GpsTime>(std::llround(value * gnss::models::kTicksPerSecond)),
                                     static_cast<double>(step), true);
        out.push_back(std::move(l));
    }
    return out;
}

// --- placeholders ---------------------------------------------------------------------

std::optional<TextSpan> PlaceholderAtCaret(std::u16string_view text, int caret) {
    // Looks left from the caret for the opening bracket and right for the closing one. In "a<rec>"
    // the carets 2 to 5 give the span at 1 of length 5; caret 1, just before the bracket, gives
    // none because the search to the right meets that "<" first.
    const int n = static_cast<int>(text.size());
    if (n <= 2 || caret < 0 || caret >= n) return std::nullopt;
    int start = -1;
    for (int i = caret; i >= 0; --i) {
        if (text[static_cast<size_t>(i)] == u'<') {
            start = i;
            break;
        }
        // A ">" right after the caret closes the placeholder the caret is in.
        if (text[static_cast<size_t>(i)] == u'>' && i != caret) return std::nullopt;
    }
    if (start < 0) return std::nullopt;
    for (int j = caret; j < n; ++j) {
        if (text[static_cast<size_t>(j)] == u'>') return TextSpan{start, j - start + 1};
        if (text[static_cast<size_t>(j)] == u'<') return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// The span ends with the first ">" after the opening bracket and counts both brackets. An open of
// npos gives none, so callers can hand over a search result unchecked.
std::optional<TextSpan> SpanFrom(std::u16string_view text, size_t open) {
    if (open == std::u16string_view::npos) return std::nullopt;
    const size_t close = text.find(u'>', open);
    if (close == std::u16string_view::npos) return std::nullopt;
    return TextSpan{static_cast<int>(open), static_cast<int>(close - open + 1)};
}

}  // namespace

// A placeholder that starts exactly at the caret is passed over, so repeated calls move on instead
// of finding the same one: in "F(<rec>,<sat>)" caret 2 gives the span at 8.
std::optional<TextSpan> NextPlaceholder(std::u16string_view text, int caret) {
    const int n = static_cast<int>(text.size());
    if (n <= 2) return std::nullopt;
    const size_t from = caret <= 0 || caret >= n ? 0 : static_cast<size_t>(caret);
    size_t open = text.find(u'<', from);
    if (open == from) open = text.find(u'<', from + 1);
    return SpanFrom(text, open);
}

std::optional<TextSpan> PreviousPlaceholder(std::u16string_view text, int caret) {
    const int n = static_cast<int>(text.size());
    if (n <= 2) return std::nullopt;
    // The piece before the caret leaves out the character at it, so a placeholder starting there
    // is not found again, while one the caret stands inside is. A caret at either end of the text
    // takes the last placeholder of the whole text.
    const std::u16string_view before = caret <= 0 || caret >= n ? text : text.substr(0, static_cast<size_t>(caret));
    return SpanFrom(text, before.rfind(u'<'));
}

std::optional<TextSpan> FindPlaceholder(std::u16string_view text, std::u16string_view name) {
    std::u16string key = u"<";
    key.append(name);
    key += u'>';
    const size_t at = text.find(key);
    if (at == std::u16string_view::npos) return std::nullopt;
    return TextSpan{static_cast<int>(at), static_cast<int>(key.size())};
}

// Pairs a text to read with the argument text to insert; an unknown placeholder gives an empty
// list. The inserted text has to be what the functions accept: a record set by its index in
// Recordsets, a satellite by its number, codes and types by the names CodeArg and KindArg compare
// with.
std::vector<PlaceholderChoice> PlaceholderChoices(const std::string& placeholder, const TQVX_EpochCalc& calc) {
    std::vector<PlaceholderChoice> out;
    auto same = [&out](std::initializer_list<const char*> values) {
        for (const char* v : values) out.push_back({v, v});
    };
    if (placeholder == "<rec>") {
        for (int i = 0; i < calc.RecordsetCount(); ++i)
            out.push_back({calc.Recordsets[static_cast<size_t>(i)].Name, std::to_string(i)});
    } else if (placeholder == "<sat>") {
        for (int sat : calc.SatNumbers) {
            int system = 0, number = 0;
            gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(sat), system, number);
            out.push_back({FormatText(gnss::SatSystemOf(system) == gnss::SatSystem::Gps ? "%2d GPS (%2d)" : "%2d GLONASS (%2d)",
                                      number, sat),
                           std::to_string(sat)});
        }
    } else if (placeholder == "<code>") {
        same({"C1", "P1", "C2", "P2", "C5", "L1C"});
    } else if (placeholder == "<typ>") {
        out = {{"PseudoRange", "RN"}, {"Phase", "PH"}, {"Doppler", "DP"}, {"Energy", "SS"}};
    } else if (placeholder == "<crd>") {
        same({"X", "Y", "Z"});
    } else if (placeholder == "<gcrd>") {
        out = {{GetStr(231), "B"}, {GetStr(232), "L"}, {GetStr(219), "H"}};
    } else if (placeholder == "<tmodel>") {
        int counter = 0;
        std::string name, code;
        while (gnss::models::NextTropoModelName(counter, name, code)) out.push_back({name, code});
    } else if (placeholder == "<fltrtyp>") {
        out = {{GetStr(624), "BESS"}, {GetStr(625), "BUTT"}, {GetStr(626), "CHEB"}};
    } else if (placeholder == "<fltrpass>") {
        out = {{GetStr(627), "LP"}, {GetStr(628), "HP"}, {GetStr(629), "BP"}};
    } else if (placeholder == "<cmb>") {
        std::string longName, shortName;
        for (int i = 0; CombinationListItem(i, longName, shortName); ++i) out.push_back({longName, shortName});
    }
    return out;
}

std::vector<std::string> SatelliteExpressions(const std::string& expression, const std::vector<int>& satellites) {
    // The name is found in any case, as the evaluator reads names; the rest
    // of the text (a FILEDATA file name, say) stays as typed.
    std::string lower = expression;
    // Lower-casing byte by byte keeps the length, so positions found in the copy also hold in the
    // original.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::string kSat = "<sat>";
    if (lower.find(kSat) == std::string::npos) throw ExceptionWide(GetStr(573));
    std::vector<std::string> out;
    for (int sat : satellites) {
        std::string text;
        size_t from = 0;
        // Text between matches is copied from the original and each match becomes the number:
        // "D(<Sat>)-<sat>" with satellite 7 gives "D(7)-7".
        for (size_t at = lower.find(kSat); at != std::string::npos; at = lower.find(kSat, from)) {
            text.append(expression, from, at - from);
            text += std::to_string(sat);
            from = at + kSat.size();
        }
        text.append(expression, from, std::string::npos);
        out.push_back(std::move(text));
    }
    return out;
}

// --- record sets ----------------------------------------------------------------------

std::optional<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>> CommonSpan(const RRecordset& candidate,
                                                                                  const std::vector<RRecordset>& chosen) {
    // Narrows the candidate's interval by each chosen one in turn: 0..100 against 50..200 leaves
    // 50..100. A record set already chosen is refused, and so are intervals that merely touch, as
    // nothing of any length is left.
    gnss::models::GpsTime begin = candidate.GPSTimeBeg, end = candidate.GPSTimeEnd;
    for (const RRecordset& r : chosen) {
        if (r.RecID == candidate.RecID) return std::nullopt;
        begin = std::max(begin, r.GPSTimeBeg);
        end = std::min(end, r.GPSTimeEnd);
        if (begin >= end) return std::nullopt;
    }
    // Needed for an empty list, where the loop has tested nothing.
    if (begin >= end) return std::nullopt;
    return std::make_pair(begin, end);
}

std::optional<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>> CommonSpan(const std::vector<RRecordset>& chosen) {
    if (chosen.empty()) return std::nullopt;
    // The result is not tested for length: for record sets that do not overlap, begin lies at or
    // after end.
    gnss::models::GpsTime begin = chosen.front().GPSTimeBeg, end = chosen.front().GPSTimeEnd;
    for (const RRecordset& r : chosen) {
        begin = std::max(begin, r.GPSTimeBeg);
        end = std::min(end, r.GPSTimeEnd);
    }
    return std::make_pair(begin, end);
}

// --- series ------------------------------------------------------------------------

void ExportMerged(std::ostream& out, const std::vector<const SeriesPoints*>& series, char separator) {
    // Merges the series by time, next[k] being the first point of series k not yet written. Each
    // row takes the earliest pending time, and a series without a value there leaves its column
    // empty: times 1, 2 and 2, 3 give three rows, the middle one with both values. The points of a
    // series must ascend in X.
    const size_t n = series.size();
    std::vector<size_t> next(n, 0);
    auto skipGaps = [&](size_t k) {
        while (next[k] < series[k]->Size() && series[k]->IsGap(next[k])) ++next[k];
    };
    auto earliest = [&]() {
        double t = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < n; ++k) {
            skipGaps(k);
            if (next[k] < series[k]->Size()) t = std::min(t, series[k]->X[next[k]]);
        }
        return t;
    };
    std::string row;
    for (double t = earliest(); std::isfinite(t); t = earliest()) {
        row = WideFormatDot("%19.4f", t);
        for (size_t k = 0; k < n; ++k) {
            row += separator;
            const SeriesPoints& s = *series[k];
            // Points within 0.001 of the row's time share the row, so tiny differences do not
            // split it. The series that supplied the time matches exactly and advances, which is
            // what brings the loop to its end.
            if (next[k] < s.Size() && std::fabs(s.X[next[k]] - t) <= 0.001) {
                row += WideFormatDot("%.6f", s.Y[next[k]]);
                ++next[k];
            }
        }
        row += "\r\n";
        out << row;
    }
}

// A series without a single value gives no result, whereas values that lie outside the window give
// a Count of 0 and NaN statistics.
std::optional<SeriesStatistics> ComputeStatistics(const SeriesPoints& points, double min, double max) {
    size_t firstValue = 0;
    while (firstValue < points.Size() && points.IsGap(firstValue)) ++firstValue;
    if (firstValue >= points.Size()) return std::nullopt;
    // Differences from the first value are summed, so that large values with a small scatter keep
    // their digits in the squares. For 100, 102, 104 the differences 0, 2, 4 give s1 = 6 and s2 =
    // 20, hence the average 102 and the variance (20 - 3 * 4) / 2 = 4. The reference may lie
    // outside the window, as it cancels out.
    const double a = points.Y[firstValue];
    const double lo = std::round(min * 10000), hi = std::round(max * 10000);
    SeriesStatistics s;
    double s1 = 0, s2 = 0, dmin = std::numeric_limits<double>::infinity(), dmax = -dmin;
    for (size_t i = 0; i < points.Size(); ++i) {
        if (points.IsGap(i)) continue;
        const double x = points.X[i] * 10000;
        if (x < lo || x > hi) continue;
        const double d = points.Y[i] - a;
        ++s.Count;
        s1 += d;
        s2 += d * d;
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (s.Count == 0) {
        s.Average = s.Min = s.Max = s.Variance = s.StdDeviation = s.StdDeviationOfAverage = nan;
        return s;
    }
    const double n = s.Count;
    const double mean = s1 / n;
    s.Average = a + mean;
    s.Min = a + dmin;
    s.Max = a + dmax;
    // The divisor n - 1 needs at least two values.
    if (s.Count < 2) {
        s.Variance = s.StdDeviation = s.StdDeviationOfAverage = nan;
        return s;
    }
    // Rounding can leave a tiny negative for equal values.
    s.Variance = std::max(0.0, (s2 - n * mean * mean) / (n - 1));
    s.StdDeviation = std::sqrt(s.Variance);
    s.StdDeviationOfAverage = std::sqrt(s.Variance / n);
    return s;
}

// --- names and settings -------------------------------------------------------------------

std::string ProposedFileName(const std::string& entryText) {
    // Takes the part before the first "|", or the whole text without one, and turns each run of
    // the listed characters into a single underscore: "C:\x" becomes "C_x".
    const std::string text = entryText.substr(0, entryText.find('|'));
    std::string out;
    bool inRun = false;
    for (char c : text) {
        const bool bad = c == '\\' || c == ':' || c == '/' || c == '"' || c == '.';
        if (bad) {
            if (!inRun) out += '_';
        } else {
            out += c;
        }
        inRun = bad;
    }
    return out;
}

int StoredTimeFormat(int32_t stored) {
    // The low byte alone holds the format: 0x0103 gives 3, and -1 gives 255, which is out of range
    // and falls back to 0.
    const int low = static_cast<int>(static_cast<uint32_t>(stored) & 0xFF);
    return low > 4 ? 0 : low;
}

int StoredPaneWidth(int32_t stored, int designWidth) {
    // A missing value takes the design width. The minimum is applied last, so it also lifts a
    // zero, a negative or a too small design width.
    int w = stored == kRegMissingInt ? designWidth : stored == 0 ? 1 : stored;
    return std::max(w, kMinPaneWidth);
}

}  // namespace qvx
