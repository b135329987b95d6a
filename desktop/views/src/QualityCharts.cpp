/*
 * Turns a quality result into point lists for charts. Samples are spread over the Mp1, Mp2 and Snr
 * lists, with one series per satellite system, while slips become one series whose vertical value
 * is a satellite's row number. The sample axis is elevation when the result knows elevations and
 * hours since the result's first time otherwise; slips use hours in both cases.
 */
#include "views/QualityCharts.h"

#include "gnss/SatelliteSlots.h"

#include <cmath>
#include <map>

namespace qvx {

using namespace gnss::quality;

QualityCharts BuildQualityCharts(const QualityResult& r) {
    QualityCharts c;
    c.ByElevation = r.ElevationsKnown;
    // Both times are converted to double before subtracting. A sample 5400 seconds after First
    // lands at 1.5.
    auto hours = [&](gnss::models::GpsTime t) {
        return (static_cast<double>(t) - static_cast<double>(r.First)) / gnss::models::kTicksPerSecond / 3600.0;
    };
    // Positions are handed out in order of first appearance and shared by the three lists, so one
    // position means the same system in each.
    std::map<int, size_t> index;  // system -> series
    auto series = [&](std::vector<QualityChartSeries>& list, int system) -> QualityChartSeries& {
        auto it = index.find(system);
        // The size is read before the insertion, so the first system gets 0 and the next gets 1.
        if (it == index.end()) it = index.emplace(system, index.size()).first;
        while (list.size() <= it->second) list.emplace_back();
        list[it->second].Title = SystemIndexToName(system);
        return list[it->second];
    };
    for (const QualitySample& s : r.Samples) {
        const bool elevation = !std::isnan(s.Elevation);
        // A sample without elevation has no place on an elevation axis, so it is dropped before it
        // can create a series.
        if (c.ByElevation && !elevation) continue;
        const double x = c.ByElevation ? s.Elevation : hours(s.Time);
        const int system = gnss::models::SatNumberToSystem(s.Sat);
        // every system gets its series in all three lists, in the same order
        QualityChartSeries& mp1 = series(c.Mp1, system);
        QualityChartSeries& mp2 = series(c.Mp2, system);
        QualityChartSeries& snr = series(c.Snr, system);
        if (!std::isnan(s.Mp[0])) mp1.Points.push_back({x, s.Mp[0]});
        if (!std::isnan(s.Mp[1])) mp2.Points.push_back({x, s.Mp[1]});
        if (!std::isnan(s.Snr1)) snr.Points.push_back({x, s.Snr1});
    }
    std::map<gnss::models::SatNumber, int> rows;
    for (const QualitySlip& s : r.Slips) rows.emplace(s.Sat, 0);
    int n = 0;
    // The map iterates in satellite order, so each row number equals the index of that satellite's
    // text in SlipRows.
    for (auto& [sat, row] : rows) {
        row = n++;
        c.SlipRows.push_back(gnss::models::SatNumberToText(sat));
    }
    QualityChartSeries slips;
    slips.Title = "Cycle slips";
    for (const QualitySlip& s : r.Slips) slips.Points.push_back({hours(s.Time), static_cast<double>(rows[s.Sat])});
    c.Slips.push_back(std::move(slips));
    return c;
}

}  // namespace qvx
