// The ephemeris diagram over brdc1820.10n (2010-07-01): rows are the GPS
// satellites of the file, and a satellite is marked at a step when the file
// holds a healthy ephemeris of it near enough (ephem_reference.py reads the
// file with python3 on its own). The store answers in 15-minute bins of two
// hours around each reference time, so a mark is certain within 2 h - 15 min
// and impossible beyond 2 h + 15 min + 100 s; unhealthy records (PRN 1 and
// 25 of this file) give no marks of their own. Short spans step by 1 s.
#include "ManagerFixture.h"
#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "views/EphemChartData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

using namespace qvx;

namespace {

struct Reference {
    std::map<int, std::vector<int64_t>> healthy, unhealthy;  // PRN -> TOC seconds
};

Reference ReadReference(const std::string& nav) {
    const std::string command =
        "/usr/bin/python3 " + std::string(MZ_SOURCE_DIR) + "/desktop/views/tests/ephem_reference.py " + nav;
    Reference r;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[128];
        while (fgets(line, sizeof line, p)) {
            std::istringstream in(line);
            int prn = 0, health = 0;
            int64_t toc = 0;
            if (in >> prn >> toc >> health) (health == 0 ? r.healthy : r.unhealthy)[prn].push_back(toc);
        }
        pclose(p);
    }
    return r;
}

int64_t Nearest(const std::vector<int64_t>& tocs, int64_t t) {
    int64_t best = INT64_MAX;
    for (int64_t toc : tocs) best = std::min<int64_t>(best, toc > t ? toc - t : t - toc);
    return best;
}

TEST(EphemChart, MarksFollowTheHealthyEphemeridesOfTheFile) {
    managertest::Fixture f;
    const std::string nav = managertest::TestFile("rinex/brdc1820.10n");
    f.manager->ImportNavigationFiles({nav});
    const Reference ref = ReadReference(nav);
    ASSERT_GT(ref.healthy.size(), 20u);
    ASSERT_FALSE(ref.unhealthy.empty());

    TQVX_EphemArray store(f.db.project.get(), f.db.param.get());
    const int64_t start = EncodeGpsTime(2010, 7, 1, 0, 0, 0), end = start + gnss::models::kTicksPerDay;
    const REphemChart chart = BuildEphemChart(store, start, end);
    EXPECT_EQ(chart.Step, 43 * gnss::models::kTicksPerSecond);  // 86400 / 2000 = 43.2
    std::set<int> prns;
    for (gnss::models::SatNumber s : chart.Rows) prns.insert(s);  // GPS numbers are their PRNs
    std::set<int> wanted;
    for (const auto& [prn, tocs] : ref.healthy) wanted.insert(prn);
    for (const auto& [prn, tocs] : ref.unhealthy) wanted.insert(prn);
    EXPECT_EQ(prns, wanted);

    std::set<std::pair<int64_t, int>> marked;
    for (const REphemMark& m : chart.Marks) marked.insert({m.Time, chart.Rows[static_cast<size_t>(m.Row)]});
    const int64_t sure = 7200 - 900, never = 7200 + 900 + 100;
    int checked = 0;
    for (int64_t t = start; t < end; t += chart.Step) {
        const int64_t seconds = t / gnss::models::kTicksPerSecond;
        for (const auto& [prn, tocs] : ref.healthy) {
            const int64_t d = Nearest(tocs, seconds);
            const bool isMarked = marked.count({t, prn}) != 0;
            if (d <= sure &&
                Nearest(ref.unhealthy.count(prn) ? ref.unhealthy.at(prn) : std::vector<int64_t>{}, seconds) > never) {
                EXPECT_TRUE(isMarked) << "PRN " << prn << " at " << seconds;
            }
            if (d > never) {
                EXPECT_FALSE(isMarked) << "PRN " << prn << " at " << seconds;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 40000);
    EXPECT_EQ(SatRowLabel(5), "GPS 5");

    // Under 2000 s the step is one second.
    EXPECT_EQ(BuildEphemChart(store, start, start + 1999 * gnss::models::kTicksPerSecond).Step, gnss::models::kTicksPerSecond);
    // An interval without ephemerides has no rows.
    EXPECT_TRUE(
        BuildEphemChart(store, start + 100 * gnss::models::kTicksPerDay, start + 101 * gnss::models::kTicksPerDay).Rows.empty());
}

}  // namespace
