/*
 * Turns a finished QualityResult into text, either as one space-separated summary line per result
 * or as a list of captioned tables that can be laid out as aligned plain text. The small helpers
 * turn single values into cells and use "-" for a value that isn't there, so both outputs mark
 * absent figures alike. The aligned text is built from the tables, so a row added to a table shows
 * up there with no further change, while the summary line reads the result by itself. A result
 * that carries an error yields only its name and the error text in either form. Nothing here
 * changes the result or keeps state between calls.
 */
#include "gnss/quality/DataQualityText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace gnss::quality {

namespace {

std::string Int(int64_t v) { return std::to_string(v); }

// A whole of zero or less gives "-", which covers both a division by zero and the negative count
// that stands for an unknown expectation. For example, 1 of 3 gives "33.3"; the percent sign is
// left to the caller.
std::string Percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "-";
    return QualityNumber(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1);
}

std::string SystemName(int system) { return gnss::models::SystemIndexToLetter(system); }

// Joins the names of the set bits in a fixed order, with a plus sign only once something precedes
// it: qsGeometryFree and qsDoppler together give "GF+D". No known bit set gives "-".
std::string TestsText(uint8_t tests) {
    std::string t;
    if (tests & qsGeometryFree) t += "GF";
    if (tests & qsWideLane) t += t.empty() ? "MW" : "+MW";
    if (tests & qsCodeMinusPhase) t += t.empty() ? "C-L" : "+C-L";
    if (tests & qsDoppler) t += t.empty() ? "D" : "+D";
    if (tests & qsTimeDifferenced) t += t.empty() ? "TD" : "+TD";
    return t.empty() ? "-" : t;
}

// The carriers of a slip's test and the whole cycles on them ("-": the
// phases broke by no whole cycles).
std::string CarriersText(const QualitySlip& s) { return s.Second == 5 ? "1+5" : s.Second == 0 ? "1" : "1+2"; }
// Any Second other than 0 or 5 is shown as the second carrier, matching CarriersText, so the two
// cells of a slip row must keep the same case split. With Second 5, Cycles1 3 and Cycles5 -2 the
// text is "3, -2".
std::string CyclesText(const QualitySlip& s) {
    if (!s.Whole) return "-";
    if (s.Second == 0) return std::to_string(s.Cycles1);
    return std::to_string(s.Cycles1) + ", " + std::to_string(s.Second == 5 ? s.Cycles5 : s.Cycles2);
}

}  // namespace

std::string QualityTimeText(gnss::models::GpsTime t) {
    // Rounded to the tenth shown before the calendar is taken, so that
    // 00:19:59.96 reads 00:20:00.0 and never 00:19:60.0.
    constexpr gnss::models::GpsTime tenth = gnss::models::kTicksPerSecond / 10;
    // Integer division cuts toward zero, so half a tenth is added away from zero first, on the
    // side of the sign. If a tenth were 10 ticks, -7 would become -12 / 10 * 10 = -10, the nearest
    // tenth, whereas adding 5 would give 0.
    const gnss::models::GpsTime shown = (t >= 0 ? t + tenth / 2 : t - tenth / 2) / tenth * tenth;
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(shown);
    char b[48];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:", c.year, c.month, c.day, c.hour, c.minute);
    std::string s = b;
    const std::string sec = QualityNumber(c.seconds, 1);
    // QualityNumber doesn't pad, so the leading zero is added here: 5.0 seconds becomes "05.0".
    return s + (c.seconds < 10 ? "0" : "") + sec;
}

// Fixed notation with the given number of decimals; NaN becomes "-", so callers can pass a figure
// that has no value without testing it. std::to_chars ignores the locale, so the decimal separator
// is always a point.
std::string QualityNumber(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::fixed, decimals);
    // std::to_chars writes no terminating zero, so the string must be built from the end pointer
    // it returns.
    return std::string(b, r.ptr);
}

std::string QualityBandText(int system, int band) {
    // Indexed directly by band number, so the order matters. Entry 0 only fills the place of the
    // unused index; bands outside 1 to 6 read "?".
    static const char* const names[7] = {"", "C1", "P1", "C2", "P2", "C5", "L1C"};
    return SystemName(system) + " " + (band >= 1 && band <= 6 ? names[band] : "?");
}

// The column names must stay in the order in which QualitySummaryLine appends its values, and the
// three MP columns rely on kMpKinds being 3.
std::string QualitySummaryHeader() {
    return "# file epochs interval_s epochs_expected obs_present obs_expected complete_% MP1_m MP2_m MP5_m slips "
           "obs_per_slip clock_jumps gaps";
}

std::string QualitySummaryLine(const QualityResult& r) {
    std::string name = r.Name;
    // Spaces separate the columns, so one inside the name would shift all the values after it.
    std::replace(name.begin(), name.end(), ' ', '_');
    if (!r.Error.empty()) return name + " error: " + r.Error;
    const int64_t expected = r.ExpectedObservations();
    const int64_t present = r.PresentObservations();
    // A negative expected count means it is unknown: both it and the percentage become "-", which
    // keeps the number of columns constant.
    std::string l = name + " " + Int(r.Epochs) + " " + QualityNumber(r.Interval, 1) + " " + Int(r.ExpectedEpochs) + " " +
                    Int(present) + " " + (expected < 0 ? "-" : Int(expected)) + " " + Percent(present, expected);
    for (int k = 0; k < kMpKinds; ++k) l += " " + QualityNumber(r.Mp[static_cast<size_t>(k)].Rms(), 3);
    l += " " + Int(static_cast<int64_t>(r.Slips.size())) + " " +
         (r.Slips.empty() ? std::string("-") : QualityNumber(r.ObservationsPerSlip(), 0)) + " " +
         Int(static_cast<int64_t>(r.ClockJumps.size())) + " " + Int(static_cast<int64_t>(r.Gaps.size()));
    return l;
}

// The order of the tables here is the order in which they are printed. Tables without rows are
// still returned, except for the notes, which are left out when there are none.
std::vector<QualityTable> QualityTables(const QualityResult& r) {
    std::vector<QualityTable> t;
    if (!r.Error.empty()) {
        t.push_back({"Data quality: " + r.Name, {"Error"}, {{r.Error}}});
        return t;
    }
    const int64_t expected = r.ExpectedObservations(), present = r.PresentObservations();
    QualityTable summary{"Data quality: " + r.Name, {"Figure", "Value"}, {}};
    // Appends to summary by reference, so it must not be called after summary has been moved into
    // the list.
    auto row = [&](std::string a, std::string b) { summary.Rows.push_back({std::move(a), std::move(b)}); };
    // Without epochs there is no first or last time to show, so both rows are left out.
    if (r.Epochs > 0) {
        row("First epoch (GPS)", QualityTimeText(r.First));
        row("Last epoch (GPS)", QualityTimeText(r.Last));
    }
    row("Interval (s)", QualityNumber(r.Interval, 1));
    row("Epochs present / expected",
        Int(r.Epochs) + " / " + Int(r.ExpectedEpochs) + " (" + Percent(r.Epochs, r.ExpectedEpochs) + " %)");
    row("Elevation mask (deg)", QualityNumber(r.ElevationMask, 1));
    // An unknown expectation reads "no orbits" and drops the percentage. 950 of 1000 reads "950 /
    // 1000 (95.0 %)", and an expectation of exactly 0 keeps the brackets as "(- %)".
    row("Observations present / expected", Int(present) + " / " + (expected < 0 ? "no orbits" : Int(expected)) +
                                               (expected < 0 ? "" : " (" + Percent(present, expected) + " %)"));
    for (int k = 0; k < kMpKinds; ++k)
        row(std::string(MultipathName(k)) + " RMS (m)", QualityNumber(r.Mp[static_cast<size_t>(k)].Rms(), 3));
    row("Cycle slips", Int(static_cast<int64_t>(r.Slips.size())));
    row("Observations per slip", r.Slips.empty() ? "-" : QualityNumber(r.ObservationsPerSlip(), 0));
    row("Clock jumps", Int(static_cast<int64_t>(r.ClockJumps.size())));
    row("Data gaps", Int(static_cast<int64_t>(r.Gaps.size())));
    t.push_back(std::move(summary));

    QualityTable bands{"Completeness by system and band", {"System/band", "Present", "Expected", "%", "Mean SNR (dB-Hz)"}, {}};
    for (const auto& b : r.Bands)
        bands.Rows.push_back({QualityBandText(b.System, b.Band), Int(b.Present), b.Expected < 0 ? "-" : Int(b.Expected),
                              Percent(b.Present, b.Expected),
                              b.SnrCount ? QualityNumber(b.SnrSum / static_cast<double>(b.SnrCount), 1) : "-"});
    t.push_back(std::move(bands));

    QualityTable systems{"Multipath by system", {"System", "MP1 (m)", "MP2 (m)", "MP5 (m)"}, {}};
    for (const auto& [system, mp] : r.MpBySystem)
        systems.Rows.push_back(
            {SystemName(system), QualityNumber(mp[0].Rms(), 3), QualityNumber(mp[1].Rms(), 3), QualityNumber(mp[2].Rms(), 3)});
    t.push_back(std::move(systems));

    QualityTable sats{"Satellites", {"Satellite", "Epochs", "Dual-phase", "Slips", "MP1 (m)", "MP2 (m)", "MP5 (m)"}, {}};
    for (const auto& s : r.Satellites)
        sats.Rows.push_back({gnss::models::SatNumberToText(s.Sat), Int(s.Epochs), Int(s.DualPhaseEpochs), Int(s.Slips),
                             QualityNumber(s.Mp[0].Rms(), 3), QualityNumber(s.Mp[1].Rms(), 3), QualityNumber(s.Mp[2].Rms(), 3)});
    t.push_back(std::move(sats));

    QualityTable snr{"SNR by band and elevation (dB-Hz)", {"System/band", "Elevation (deg)", "Mean", "Count"}, {}};
    // The key of SnrByBin is the lower edge of a ten-degree bin, so 20 reads "20-30"; a negative
    // key collects the values whose elevation is unknown.
    for (const auto& b : r.Bands)
        for (const auto& [bin, cell] : b.SnrByBin)
            snr.Rows.push_back({QualityBandText(b.System, b.Band), bin < 0 ? "unknown" : Int(bin) + "-" + Int(bin + 10),
                                QualityNumber(cell.SumSquares / static_cast<double>(cell.Count), 1), Int(cell.Count)});
    t.push_back(std::move(snr));

    QualityTable slips{
        "Cycle slips",
        {"Time (GPS)", "Satellite", "Carriers", "Cycles", "Test", "GF jump (m)", "MW jump (cycles)", "C-L jump (m)"},
        {}};
    for (const auto& s : r.Slips)
        slips.Rows.push_back({QualityTimeText(s.Time), gnss::models::SatNumberToText(s.Sat), CarriersText(s), CyclesText(s),
                              TestsText(s.Tests), QualityNumber(s.GeometryFreeJump, 3), QualityNumber(s.WideLaneJump, 2),
                              QualityNumber(s.CodeMinusPhaseJump, 2)});
    t.push_back(std::move(slips));

    QualityTable clocks{"Clock jumps", {"Time (GPS)", "Jump (ms)"}, {}};
    for (const auto& c : r.ClockJumps) clocks.Rows.push_back({QualityTimeText(c.Time), QualityNumber(c.Milliseconds, 3)});
    t.push_back(std::move(clocks));

    QualityTable gaps{"Data gaps", {"Last epoch before", "Next epoch", "Length (s)"}, {}};
    // The difference is taken in whole ticks and made a double before the division, so a gap of
    // one and a half seconds reads "1.5".
    for (const auto& g : r.Gaps)
        gaps.Rows.push_back({QualityTimeText(g.Last), QualityTimeText(g.Next),
                             QualityNumber(static_cast<double>(g.Next - g.Last) / gnss::models::kTicksPerSecond, 1)});
    t.push_back(std::move(gaps));

    if (!r.Notes.empty()) {
        QualityTable notes{"Notes", {"Note"}, {}};
        for (const auto& n : r.Notes) notes.Rows.push_back({n});
        t.push_back(std::move(notes));
    }
    return t;
}

std::vector<std::string> QualityTextLines(const QualityResult& r) {
    std::vector<std::string> lines;
    for (const auto& table : QualityTables(r)) {
        lines.push_back(table.Caption);
        // Each column is as wide as its longest cell or head, measured in bytes, so the widths
        // have to be complete before the first line is formatted.
        std::vector<size_t> width(table.Heads.size());
        for (size_t i = 0; i < width.size(); ++i) width[i] = table.Heads[i].size();
        for (const auto& row : table.Rows)
            for (size_t i = 0; i < row.size() && i < width.size(); ++i) width[i] = std::max(width[i], row[i].size());
        auto format = [&](const std::vector<std::string>& cells) {
            std::string l;
            for (size_t i = 0; i < cells.size(); ++i) {
                std::string c = cells[i];
                // Padding never shortens a cell, as the width is at least its size. The last cell
                // is left as it is, which avoids trailing spaces.
                if (i + 1 < cells.size() && i < width.size()) c.resize(width[i], ' ');
                l += (i ? "  " : "") + c;
            }
            return l;
        };
        lines.push_back(format(table.Heads));
        // Tells a table that was looked at and found empty from one that is absent.
        if (table.Rows.empty()) lines.push_back("none");
        for (const auto& row : table.Rows) lines.push_back(format(row));
        // A blank line closes every table, the last one included.
        lines.emplace_back();
    }
    return lines;
}

}  // namespace gnss::quality
