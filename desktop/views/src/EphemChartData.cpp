/*
 * Prepares the chart of ephemeris availability: a row for each satellite found in the loaded
 * period and a mark at each sampled time with a healthy ephemeris, along with axis values and
 * labels. BuildEphemChart loads the store and then moves its selected time along, so the caller's
 * store is left at the last sample.
 */
#include "views/EphemChartData.h"

#include "core/ResStrings.h"
#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "project/Scenario.h"

#include <algorithm>
#include <cmath>

namespace qvx {

double ChartAxisValue(int mode, int64_t t) {
    switch (mode) {
        case 0:
            return static_cast<double>(t) / gnss::models::kTicksPerSecond;
        case 1:
            return static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond;
        case 2:
        case 3:
        case 4:
            return TQVX_Scenario::ToDateTime(mode, t);
        default:
            return 0;
    }
}

std::string TimeAxisTitle(int mode) { return GetStr(mode == 3 ? 217 : mode == 4 ? 510 : 216); }

int64_t EphemChartStep(int64_t start, int64_t end) {
    // Aims at about 2000 steps: a day of 86400 s gives 43.2, rounded to 43 s. The minimum of one
    // second keeps a short span from giving a zero step, with which the sampling loop would never
    // end.
    const double seconds = std::nearbyint(static_cast<double>(end - start) / 2000.0 / gnss::models::kTicksPerSecond);
    return std::max<int64_t>(1, static_cast<int64_t>(seconds)) * gnss::models::kTicksPerSecond;
}

REphemChart BuildEphemChart(TQVX_EphemArray& store, int64_t start, int64_t end) {
    REphemChart chart;
    store.Load(start, end);
    // Row -1 means that the satellite has none. Numbers above 100 get no row, so the test on rowOf
    // below drops their marks.
    int rowOf[256];
    std::fill(std::begin(rowOf), std::end(rowOf), -1);
    for (int n = 1; n <= 100; ++n)
        if (store.AllSatellites()[static_cast<size_t>(n)]) {
            rowOf[n] = static_cast<int>(chart.Rows.size());
            chart.Rows.push_back(static_cast<gnss::models::SatNumber>(n));
        }
    chart.Step = EphemChartStep(start, end);
    for (int64_t t = start; t < end; t += chart.Step) {
        store.SelectTime(t);
        // Only a healthy ephemeris is usable.
        for (gnss::models::SatNumber sat : store.CurrentList())
            if (const gnss::models::EphemData* e = store.EphemDataOf(sat); rowOf[sat] >= 0 && e && e->Health == 0)
                chart.Marks.push_back({t, rowOf[sat]});
    }
    return chart;
}

std::string SatRowLabel(gnss::models::SatNumber sat) {
    int system = 0, number = 0;
    gnss::models::SplitSatNumber(sat, system, number);
    std::string name = SystemIndexToName(system);
    const auto b = name.find_first_not_of(' ');
    // Blanks are trimmed at both ends; a name of blanks alone becomes empty, since substr must not
    // be called with npos.
    name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(' ') - b + 1);
    return name + " " + std::to_string(number);
}

}  // namespace qvx
