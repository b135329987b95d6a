// The time notations against python3's datetime and the IERS leap-second
// list (/usr/share/zoneinfo/leap-seconds.list: 13 s from 2006-01-01 back to
// 1999-01-01, 18 s from 2017): the expected values of each row come from
//   python3 -c "import datetime as d; e=d.datetime(1980,1,6); t=d.datetime(...); print((t-e).total_seconds())"
// with the leap seconds of the list subtracted for the UTC notations.
#include "views/RecordsetExport.h"
#include "views/TimeNotation.h"

#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;

namespace {

struct Case {
    const char* what;
    int64_t gpsSeconds;
    int mode;
    double first, second;
};

// 2005-04-02 00:00:00 GPS: 796435200 s = week 1316, 518400 s; UTC 2005-04-01
// 23:59:47 = MJD 53461, 86387 s, day 2005/091; day of week 6.
// 2019-04-07 00:00:00 GPS (week 2048): 1238630400 s; no rollover.
const Case kCases[] = {
    {"epoch seconds", 0, 0, 0, 0},
    {"epoch week", 0, 1, 0, 0},
    {"epoch MJD", 0, 5, 44244, 0},
    {"epoch week day", 0, 6, 0, 0},
    {"epoch day of year", 0, 7, 1980, 6},
    {"day 92 seconds", 796435200, 0, 796435200, 0},
    {"day 92 week", 796435200, 1, 1316, 518400},
    {"day 92 MJD on UTC", 796435200, 5, 53461, 86387},
    {"day 92 week day", 796435200, 6, 1316, 6},
    {"day 92 day of year on UTC", 796435200, 7, 2005, 91},
    {"week 2048", 1238630400, 1, 2048, 0},
    {"week 2048 day", 1238630400 + 86400 * 3 + 5, 6, 2048, 3},
};

TEST(TimeNotation, PublishedCasesBothWays) {
    for (const Case& c : kCases) {
        const int64_t t = c.gpsSeconds * gnss::models::kTicksPerSecond;
        const RTimeNotation n = ToTimeNotation(c.mode, t);
        EXPECT_DOUBLE_EQ(n.First, c.first) << c.what;
        if (c.mode != 0) {
            EXPECT_DOUBLE_EQ(n.Second, c.second) << c.what;
        }
        // Week-day and day-of-year notations name a whole day only.
        const int64_t back = FromTimeNotation(c.mode, n);
        if (c.mode == 0 || c.mode == 1 || c.mode == 5) {
            EXPECT_EQ(back, t) << c.what;
        } else {
            EXPECT_LE(back, t) << c.what;
            EXPECT_GT(back, t - gnss::models::kTicksPerDay - 60 * gnss::models::kTicksPerSecond) << c.what;
        }
    }
}

TEST(TimeNotation, DateTimeModesAndUtcText) {
    const int64_t t = 796435200LL * gnss::models::kTicksPerSecond;
    // GPS date-time: 29226 + 7 * 1316 + 6 = 38444 (2005-04-02, python: (date(2005,4,2)-date(1899,12,30)).days).
    EXPECT_DOUBLE_EQ(ToTimeNotation(2, t).First, 38444.0);
    // UTC: 13 s earlier on 1 April.
    EXPECT_NEAR(ToTimeNotation(3, t).First, 38444.0 - 13.0 / 86400, 1e-9);
    EXPECT_EQ(FromTimeNotation(3, ToTimeNotation(3, t)), t);
    EXPECT_EQ(FromTimeNotation(2, {38444.0, 0}), t);
    const gnss::models::GpsCalendarTime utc =
        gnss::models::DecodeGpsTime(ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t));
    EXPECT_EQ(utc.day, 1);
    EXPECT_EQ(utc.hour, 23);
    EXPECT_EQ(utc.minute, 59);
    EXPECT_DOUBLE_EQ(utc.seconds, 47.0);
}

TEST(RinexExportName, SequenceLettersAndSafeStationParts) {
    const auto dir = std::filesystem::temp_directory_path() / "mz_rinex_names";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const int64_t day92 = 796435200LL * gnss::models::kTicksPerSecond;
    const std::string d = dir.string();
    EXPECT_EQ(RinexBaseName(d, "0759", day92), (dir / "0759092a").string() + ".05");
    std::ofstream((dir / "0759092a.05N").string()) << "";
    EXPECT_EQ(RinexBaseName(d, "0759", day92), (dir / "0759092b").string() + ".05");
    // Names from files keep letters and digits only, so they stay in the folder.
    EXPECT_EQ(RinexBaseName(d, "../x:/", day92), (dir / "x000092a").string() + ".05");
    EXPECT_EQ(RinexBaseName(d, "AB", day92), (dir / "AB00092a").string() + ".05");
    EXPECT_EQ(RinexBaseName(d, "Station1", day92), (dir / "Stat092a").string() + ".05");
    for (char l = 'a'; l <= 'z'; ++l) std::ofstream((dir / (std::string("0759092") + l + ".05N")).string()) << "";
    EXPECT_FALSE(RinexBaseName(d, "0759", day92));
    std::filesystem::remove_all(dir);
}

}  // namespace
