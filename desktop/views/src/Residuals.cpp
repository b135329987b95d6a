/*
 * Reads the residuals of a solution and prepares them as chart series with statistics, or as lines
 * of a semicolon-separated table. The two fill functions walk ordered query rows, open an entry
 * when a new satellite or satellite pair appears, add each value to a record, and complete the
 * records after the last row. Entries refer to records by index, which stays good while the
 * vectors grow. The table is built in two passes, first its columns and then its epochs.
 */
#include "views/Residuals.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "gnss/SatelliteSlots.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qvx {

namespace {

// Pads to at least two digits: 7 becomes "07", while 105 stays "105".
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Rounding to whole ticks lets times read as floating point be compared exactly when epochs are
// told apart.
gnss::models::GpsTime TimeOf(double seconds) {
    return static_cast<gnss::models::GpsTime>(std::llround(seconds * gnss::models::kTicksPerSecond));
}

std::string LetterTitle(int sat) {
    int system = 0, number = 0;
    gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(sat), system, number);
    return gnss::models::SystemIndexToLetter(system) + std::to_string(number);
}

}  // namespace

// Only running totals are kept here; the derived values stay unset until Complete.
void RResidualRecord::Add(int sat, double v) {
    SatNumber = sat;
    ++Count;
    Minimum = std::min(Minimum, v);
    Maximum = std::max(Maximum, v);
    Sum += v;
    SumOfSquares += v * v;
}

// Call once the last value has been added. An empty record is left as it is.
void RResidualRecord::Complete() {
    if (Count <= 0) return;
    PeakToPeak = Maximum - Minimum;
    Mean = Sum / Count;
    // The squares are taken about zero, not about the mean, and divided by Count - 1. Values 3 and
    // 4 give sqrt(25 / 1) = 5 with a mean of 3.5. A single value gives 0, which avoids dividing by
    // zero.
    RMS = Count > 1 ? std::sqrt(SumOfSquares / (Count - 1)) : 0.0;
}

// The reference comes first, so sorting by key groups the pairs of one reference. Reference 12
// with satellite 7 gives "1207"; a reference below 0 counts as 0 and gives "0007".
std::string ResidualKey(int reference, int sat) { return TwoDigits(std::max(reference, 0)) + TwoDigits(sat); }

RResidualFill FillRtkResiduals(TXNV_Database& project, int32_t solutionID, int channel) {
    RResidualFill fill;
    auto rs = project.OpenRecordsetBound(
        "SELECT R.GPSTime, RD.SatNum, RD.Residual, RD.Chanell FROM RTK_Results R INNER JOIN [RTK_Residuals] RD ON "
        "R.ResultID = RD.ResultID WHERE R.SolutionID = ? ORDER BY RD.SatNum, R.GPSTime",
        {solutionID});
    // Taken before the channel filter, so it can be true while no entry is made: the solution has
    // residuals, but not on this channel.
    fill.HasData = !rs->Eof();
    int previous = -1;
    for (; !rs->Eof(); rs->MoveNext()) {
        if (rs->GetInteger("Chanell") != channel) continue;
        const int sat = rs->GetInteger("SatNum");
        // The query orders by satellite first, so a change of number means a new series. Without
        // that order a satellite would be split over several entries.
        if (sat != previous || fill.Entries.empty()) {
            previous = sat;
            RResidualEntry e;
            e.Series.SatNumber = sat;
            e.Series.Title = ObsSatTitle(sat);
            e.Key = std::to_string(sat);
            // The index is read before the record is appended, so it points at the new one.
            e.Record = fill.Records.size();
            fill.Records.emplace_back();
            fill.Entries.push_back(std::move(e));
        }
        const gnss::models::GpsTime t = TimeOf(rs->GetDouble("GPSTime"));
        const double v = rs->GetDouble("Residual");
        RResidualEntry& e = fill.Entries.back();
        e.Series.Points.push_back({static_cast<double>(t) / gnss::models::kTicksPerSecond, v});
        fill.Records[e.Record].Add(sat, v);
    }
    for (auto& r : fill.Records) r.Complete();
    return fill;
}

RResidualFill FillStaticResiduals(TXNV_Database& project, int32_t solutionID, bool l1) {
    RResidualFill fill;
    auto rs = project.OpenRecordsetBound("SELECT * FROM [Residuals] WHERE SolutionID = ? ORDER BY GPSTime, SatNum, sv_ref",
                                         {solutionID});
    fill.HasData = !rs->Eof();
    std::map<std::pair<int, int>, size_t> series;  // (reference or 0, satellite) -> entry
    std::vector<size_t> satToRecord(240, 0);
    for (; !rs->Eof(); rs->MoveNext()) {
        const int flags = rs->GetInteger("Flags");
        // Bit 0 of Flags marks a row for the first choice and bit 1 for the other; a row with
        // flags 3 appears in both.
        if (!(l1 ? flags & 1 : flags & 2)) continue;
        const int sat = rs->GetInteger("SatNum");
        const int ref = rs->GetInteger("sv_ref");
        // Satellite numbers index satToRecord, so they must lie within 1 to 239.
        if (sat >= 240 || sat < 1 || ref > 239) continue;
        const gnss::models::GpsTime t = TimeOf(rs->GetDouble("GPSTime"));
        // Rows come in time order, so comparing with the last time is enough to count epochs. Only
        // rows that passed the filters above count.
        if (t != fill.LastTime) {
            fill.LastTime = t;
            ++fill.EpochCount;
        }
        // Any reference below 1 means none, and these rows share one series per satellite.
        const int r = ref < 1 ? 0 : ref;
        // The map stores the index the new entry is about to get; for a known pair the stored
        // index is kept and nothing is added.
        auto [it, added] = series.try_emplace({r, sat}, fill.Entries.size());
        if (added) {
            RResidualEntry e;
            e.Series.SatNumber = sat;
            e.Series.RefNumber = r;
            e.Series.Title = r == 0 ? ObsSatTitle(sat) : ObsSatTitle(sat) + " to " + ObsSatTitle(r);
            e.Key = ResidualKey(r, sat);
            // The table grows with the entries: many pairs never overflow it.
            e.Record = fill.Records.size();
            fill.Records.emplace_back();
            satToRecord[static_cast<size_t>(sat)] = e.Record;
            fill.Entries.push_back(std::move(e));
        }
        const double v = rs->GetDouble("Residual");
        fill.Entries[it->second].Series.Points.push_back({static_cast<double>(fill.LastTime) / gnss::models::kTicksPerSecond, v});
        fill.Records[satToRecord[static_cast<size_t>(sat)]].Add(sat, v);
    }
    // The entries report the record most recently made for their satellite.
    for (auto& e : fill.Entries) e.Record = satToRecord[static_cast<size_t>(e.Series.SatNumber)];
    for (auto& r : fill.Records) r.Complete();
    // Sorting must wait until here, because the map used while reading holds positions in Entries.
    // The keys compare as text.
    std::stable_sort(fill.Entries.begin(), fill.Entries.end(),
                     [](const RResidualEntry& a, const RResidualEntry& b) { return a.Key < b.Key; });
    return fill;
}

std::string ResidualStatisticsBlock(const RResidualRecord& r) {
    RSeriesStatistics s;
    s.Count = r.Count;
    s.Minimum = r.Minimum;
    s.Maximum = r.Maximum;
    s.PeakToPeak = r.PeakToPeak;
    s.Sum = r.Sum;
    s.Mean = r.Mean;
    s.Variance = r.SumOfSquares;
    s.RMS = r.RMS;
    return StatisticsBlock(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(r.SatNumber)), s);
}

std::vector<std::string> ResidualCsvLines(TXNV_Database& project, int32_t solutionID) {
    struct Column {
        int64_t Key;
        std::string Title;
    };
    std::vector<Column> columns;
    std::map<int64_t, size_t> byKey;
    // The first pass collects the distinct satellite and reference pairs, since the header must be
    // complete before any epoch is written.
    for (auto rs = project.OpenRecordsetBound(
             "SELECT SatNum, sv_ref FROM Residuals WHERE SolutionID = ? GROUP BY SatNum, SolutionID, sv_ref ORDER BY SatNum",
             {solutionID});
         !rs->Eof(); rs->MoveNext()) {
        const int sat = rs->GetInteger("SatNum"), ref = rs->GetInteger("sv_ref");
        const int64_t key = std::stoll(ResidualKey(ref, sat));
        std::string title = LetterTitle(sat);
        if (ref > 0) title += " to " + LetterTitle(ref);
        byKey.try_emplace(key, columns.size());
        columns.push_back({key, title});
    }
    std::vector<std::string> lines;
    // Without columns there is not even a header line.
    if (columns.empty()) return lines;
    std::string header;
    // The header begins with a semicolon, leaving the epoch number's column untitled.
    for (const Column& c : columns) header += ";" + c.Title;
    lines.push_back(header);
    std::vector<std::string> values(columns.size());
    bool open = false;
    gnss::models::GpsTime epochTime = 0;
    int epoch = 0;
    // Writes one line for the current epoch and empties the values, so a satellite missing in the
    // next epoch leaves a blank field and not its previous value. Epoch 3 with 0.01 in the first
    // of two columns becomes "3;0.01;".
    auto flush = [&] {
        std::string line = std::to_string(epoch);
        for (std::string& v : values) {
            line += ";" + v;
            v.clear();
        }
        lines.push_back(std::move(line));
    };
    for (auto rs = project.OpenRecordsetBound("SELECT * FROM [Residuals] WHERE (SolutionID = ?) ORDER BY GPSTime, SatNum, sv_ref",
                                              {solutionID});
         !rs->Eof(); rs->MoveNext()) {
        const gnss::models::GpsTime t = TimeOf(rs->GetDouble("GPSTime"));
        // The flag marks the first row separately, because a time of 0 could equal the initial
        // epochTime.
        if (!open || t != epochTime) {
            if (open) flush();
            open = true;
            epochTime = t;
            ++epoch;
        }
        const auto it = byKey.find(std::stoll(ResidualKey(rs->GetInteger("sv_ref"), rs->GetInteger("SatNum"))));
        if (it == byKey.end()) continue;
        values[it->second] = WideFormatDot("%g", rs->GetDouble("Residual"));
    }
    // The loop writes an epoch only when the next one starts, so the last is written here.
    if (open) flush();
    return lines;
}

}  // namespace qvx
