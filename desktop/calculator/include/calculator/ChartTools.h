// What the calculator's windows compute without windows: the time-axis
// labels of a chart, the placeholders ("<sat>", "<rec>", ...) that function
// templates leave in an expression, the common span of chosen record sets,
// the merged table of several series, the statistics of a visible range and
// the stored window settings as they read back.
#pragma once

#include "calculator/EpochCalc.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvx {

class TQVX_EpochCalc;

// --- time axis ------------------------------------------------------------------

// The label step in seconds for a visible range of R seconds.
int LabelStep(double range);

struct TimeLabel {
    double Value = 0;  // on the axis (seconds)
    std::string Text;
};

// The labels of the bottom axis over [min, max] (axis seconds) in a time
// format 0..4: from the first whole multiple of the step at or after the
// minimum (format 3 counts from the engine's BeginTime), one each step. The
// first label is compact (in UTC it carries the date); format 4 writes the
// plain seconds.
std::vector<TimeLabel> TimeAxisLabels(const TQVX_EpochCalc& calc, int timeFormat, double min, double max);

// --- placeholders (positions in UTF-16 units, as the editor counts) -----------------

struct TextSpan {
    int Start = 0, Length = 0;
    bool operator==(const TextSpan&) const = default;
};

// The placeholder ("<" through ">") that the caret stands in: anywhere from
// right after its "<" to right before its ">". None for a text of two
// characters or fewer, or a caret directly in front of "<".
std::optional<TextSpan> PlaceholderAtCaret(std::u16string_view text, int caret);
// The next placeholder after the caret (from the start when the caret is at
// either end), skipping one that starts at the caret.
std::optional<TextSpan> NextPlaceholder(std::u16string_view text, int caret);
// The last placeholder that starts before the caret (in the whole text when
// the caret is at either end).
std::optional<TextSpan> PreviousPlaceholder(std::u16string_view text, int caret);
// The first "<name>"; none when the text holds none.
std::optional<TextSpan> FindPlaceholder(std::u16string_view text, std::u16string_view name);

// One parameter choice of a placeholder menu.
struct PlaceholderChoice {
    std::string Caption, Value;
};
// The choices for a placeholder text (with its brackets, exact case); empty
// for an unknown one. "<rec>" and "<sat>" come from the engine's loaded data.
std::vector<PlaceholderChoice> PlaceholderChoices(const std::string& placeholder, const TQVX_EpochCalc& calc);

// The expression once for each satellite with every "<sat>" (in any case)
// replaced by its number, the rest as typed. Raises UI text 573 when the
// expression has no "<sat>".
std::vector<std::string> SatelliteExpressions(const std::string& expression, const std::vector<int>& satellites);

// --- record sets --------------------------------------------------------------------

// The stretch of time that the candidate shares with every chosen record
// set, or none when it is one of them or the shared stretch has no length.
std::optional<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>> CommonSpan(const RRecordset& candidate,
                                                                                  const std::vector<RRecordset>& chosen);
// The shared stretch of all chosen record sets; none for an empty list.
std::optional<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>> CommonSpan(const std::vector<RRecordset>& chosen);

// --- series ---------------------------------------------------------------------------

// The points of one chart series as the engine gave them; a NaN value marks
// where the line breaks (it is no measurement).
struct SeriesPoints {
    std::vector<double> X, Y;
    size_t Size() const { return X.size(); }
    bool IsGap(size_t i) const { return std::isnan(Y[i]); }
};

// One row per distinct point time of all series, from the smallest to the
// largest: the time "%19.4f", then for each series the separator and its
// value "%.6f" when it has a point within 0.001 s of that time, else nothing.
// Numbers always use '.'; rows end in CR LF. Gap marks are no points.
void ExportMerged(std::ostream& out, const std::vector<const SeriesPoints*>& series, char separator);

struct SeriesStatistics {
    int Count = 0;
    double Average = 0, Min = 0, Max = 0;
    // NaN with fewer than two points.
    double Variance = 0, StdDeviation = 0, StdDeviationOfAverage = 0;
};
// The statistics of the points whose time lies in the visible range
// [min, max] (compared at 0.1 ms); none when the series has no point.
// Differences are taken from the series' first value, so large values
// (ranges, coordinates) lose no digits.
std::optional<SeriesStatistics> ComputeStatistics(const SeriesPoints& points, double min, double max);

// --- names and settings ---------------------------------------------------------------

// The file name a save dialog proposes for an expression: the text before
// "|" with every run of backslashes, colons, slashes, double quotes and full
// stops replaced by "_".
std::string ProposedFileName(const std::string& entryText);
// A stored time format: its low byte, 0 (UTC) above 4.
int StoredTimeFormat(int32_t stored);
// A stored docked pane width: a missing value keeps the design width, 0 is
// read as 1, and no pane panel is narrower than 6 pixels.
int StoredPaneWidth(int32_t stored, int designWidth);
constexpr int kMinPaneWidth = 6;

}  // namespace qvx
