// The GPS time value: weeks, days and date values, decoding to the calendar,
// the shipped leap-second table and the broadcast UTC offset.
#include "gnss/models/GpsTime.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/LeapSeconds.h"

#include <gtest/gtest.h>

namespace {

using gnss::models::GpsTime;
using gnss::models::kTicksPerDay;
using gnss::models::kTicksPerSecond;

// A GPS time of a calendar date and hour, counted in whole days from
// 1980-01-06.
GpsTime At(int year, int month, int day, int hour) {
    const int64_t days = gnss::models::DaysFromCivil(year, month, day) - gnss::models::DaysFromCivil(1980, 1, 6);
    return days * kTicksPerDay + hour * 3600 * kTicksPerSecond;
}

TEST(GpsTime, ValuesOfThePart) {
    gnss::models::ResetLeapSecondCache();
    EXPECT_EQ(gnss::models::WeekSecondsToGpsTime(1, 0.5), 6048005000);
    EXPECT_EQ(gnss::models::DateTimeToGpsTime(29226.0), 0);
    EXPECT_EQ(gnss::models::DateTimeToGpsTime(29226.5), 432000000);
    EXPECT_EQ(At(1980, 1, 6, 0), 0);
}

TEST(GpsTime, NegativeTimesTruncateTowardsZero) {
    const GpsTime t = -kTicksPerDay - 5;
    EXPECT_EQ(gnss::models::GpsTimeToDayNumber(t), -1);
    EXPECT_EQ(gnss::models::GpsTimeOfDay(t), -5);
    EXPECT_EQ(gnss::models::GpsTimeToWeek(-5), 0);
    EXPECT_EQ(gnss::models::GpsTimeOfWeek(-5), -5);
    // Decoding still gives the real calendar date: 1980-01-04 23:59:59.9995.
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    EXPECT_EQ(c.day, 4);
    EXPECT_EQ(c.hour, 23);
    EXPECT_NEAR(c.seconds, 59.9995, 1e-9);
}

TEST(GpsTime, LeapSecondsFromTheShippedTable) {
    gnss::models::SetLeapSecondSource(nullptr);
    gnss::models::ResetLeapSecondCache();
    // 2017-01-02 and 2016-12-31 around the last leap second (tzdata).
    EXPECT_EQ(gnss::models::LeapSecondsAt(At(2017, 1, 2, 0)), 18);
    EXPECT_EQ(gnss::models::LeapSecondsAt(At(2016, 12, 31, 12)), 17);
    EXPECT_EQ(gnss::models::LeapSecondsAt(At(1981, 6, 30, 0)), 0);
    EXPECT_EQ(gnss::models::LeapSecondsAt(At(1981, 7, 1, 0)), 1);
}

TEST(GpsTime, CalendarFormsKeepTheTick) {
    // Ticks across 1980..2030, each with a sub-millisecond part.
    for (GpsTime t = 7; t < 16000000000000; t += 123456789012 + 3) {
        EXPECT_EQ(gnss::models::DateTimeToGpsTime(gnss::models::GpsTimeToDateTime(t)), t);
        EXPECT_EQ(gnss::models::WeekSecondsToGpsTime(static_cast<int>(gnss::models::GpsTimeToWeek(t)),
                                                     static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / kTicksPerSecond),
                  t);
        // The calendar date and the day of the year of the tick's day.
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
        EXPECT_EQ(At(c.year, c.month, c.day, 0), t - t % kTicksPerDay);
        EXPECT_EQ(gnss::models::GpsTimeDayOfYear(t),
                  gnss::models::DaysFromCivil(c.year, c.month, c.day) - gnss::models::DaysFromCivil(c.year, 1, 1) + 1);
    }
}

TEST(GpsTime, BroadcastUtcOffset) {
    gnss::models::UtcParams p;
    p.A0 = 1e-9;
    p.A1 = 0;
    p.tot = 0;
    p.WNt = 255;
    p.dtLS = 18;
    // Week 2048 lies one week after WNt 255 modulo 256.
    EXPECT_NEAR(gnss::models::UtcOffsetByParams(2048, p, 100), 18 + 1e-9, 1e-12);
    p.A1 = 1e-12f;
    EXPECT_NEAR(gnss::models::UtcOffsetByParams(2048, p, 0), 18 + 1e-9 + static_cast<double>(1e-12f) * 604800, 1e-12);
}

}  // namespace
