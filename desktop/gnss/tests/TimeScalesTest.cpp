// The desktop's time scales and texts of the GPS time value: two-digit
// years, decimal years, SYSTEMTIME, GLONASS, UTC and local time.
#include "gnss/TimeScales.h"

#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace qvx {
namespace {

TEST(TimeScales, TwoDigitYearsAndDaysThatDoNotExist) {
    // Year 80 is read as 1980, and 6 January 1980 at midnight is tick 0, where GPS time starts.
    EXPECT_EQ(EncodeGpsTime(80, 1, 6, 0, 0, 0.0), 0);
    // The two-digit pivot lies between 49 and 50: 49 becomes 2049 and 50 becomes 1950. The latter
    // is before tick 0, so negative values must decode as well.
    EXPECT_EQ(gnss::models::DecodeGpsTime(EncodeGpsTime(49, 1, 1, 0, 0, 0)).year, 2049);
    EXPECT_EQ(gnss::models::DecodeGpsTime(EncodeGpsTime(50, 1, 1, 0, 0, 0)).year, 1950);
    // Zero maps to zero in both directions and is not turned into a decimal year near 1980.
    EXPECT_EQ(GpsTimeToDecimalYear(0), 0);
    EXPECT_EQ(DecimalYearToGpsTime(0), 0);
    EXPECT_THROW(EncodeGpsTime(2021, 2, 29, 0, 0, 0), EConvertError);
    // Years below 0 (a file's damaged field) are refused, not wrapped round.
    for (const int year : {-1, -2000, -118000000, std::numeric_limits<int>::min()})
        EXPECT_THROW(EncodeGpsTime(year, 1, 1, 0, 0, 0), EConvertError) << year;
    EXPECT_THROW(EncodeGpsTime(10000, 1, 1, 0, 0, 0), EConvertError);
}

TEST(TimeScales, DecimalYearsGiveBackTheDay) {
    // One common year and one leap year, because the last day of a leap year behaves differently
    // in the round trip.
    for (int year : {2019, 2020}) {
        const gnss::models::GpsTime start = EncodeGpsTime(year, 1, 1, 0, 0, 0);
        const int days = year == 2020 ? 366 : 365;
        for (int doy = 1; doy <= days; ++doy) {
            // Each sample is 07:00 of its day, 252000000 ticks after midnight. Only the day of the
            // year is compared, so a small loss in the decimal fraction does not matter.
            const gnss::models::GpsTime t =
                start + (doy - 1) * gnss::models::kTicksPerDay + 7 * 3600 * gnss::models::kTicksPerSecond;
            const gnss::models::GpsTime back = DecimalYearToGpsTime(GpsTimeToDecimalYear(t));
            if (doy == 366) {
                EXPECT_EQ(gnss::models::GpsTimeDayOfYear(back), 1);  // the 366th day comes back as 1 January
            } else {
                EXPECT_EQ(gnss::models::GpsTimeDayOfYear(back), doy) << year << " " << doy;
            }
        }
    }
}

TEST(TimeScales, LeapSecondsFromTheShippedTable) {
    // The setting outlives a single test, so the database is cleared here for the expected values
    // to come from the built-in table.
    SetLeapSecondsDatabase(nullptr);
    // 2017-01-02 and 2016-12-31 around the last leap second (tzdata).
    EXPECT_EQ(gnss::models::LeapSecondsAt(EncodeGpsTime(2017, 1, 2, 0, 0, 0)), 18);
    EXPECT_EQ(gnss::models::LeapSecondsAt(EncodeGpsTime(2016, 12, 31, 12, 0, 0)), 17);
    // The first leap second takes effect with 1 July 1981: the day before still counts 0.
    EXPECT_EQ(gnss::models::LeapSecondsAt(EncodeGpsTime(1981, 6, 30, 0, 0, 0)), 0);
    EXPECT_EQ(gnss::models::LeapSecondsAt(EncodeGpsTime(1981, 7, 1, 0, 0, 0)), 1);
    const gnss::models::GpsTime t = EncodeGpsTime(2020, 5, 17, 10, 0, 0);
    // GLONASS time runs three hours ahead of UTC: 3 * 3600 s * 10000 ticks = 108000000. The leap
    // seconds cancel out in the difference.
    EXPECT_EQ(ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsGLONASS, t) -
                  ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t),
              108000000);
    // 18 leap seconds at 10000 ticks each are 180000 ticks.
    EXPECT_EQ(ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t), t - 180000);
    // These pairs of scales leave the value as it is, with no leap seconds applied.
    EXPECT_EQ(ConvertTimeScale(1, 3, t), t);
    EXPECT_EQ(ConvertTimeScale(7, 1, t), t);
    EXPECT_EQ(GlonassTimeToGpsTime(ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsGLONASS, t)), t);
}

TEST(TimeScales, CalendarFormsKeepTheTick) {
    // Ticks across 1980..2030, each with a sub-millisecond part.
    for (gnss::models::GpsTime t = 7; t < 16000000000000; t += 123456789012 + 3) {
        // Steps of about 143 days give some 130 samples. A tick is 0.1 ms, so the seconds must
        // carry four decimals: the first sample, tick 7, is 0.0007 s.
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
        EXPECT_EQ(EncodeGpsTime(c.year, c.month, c.day, c.hour, c.minute, c.seconds), t);
        const SystemTime st = GpsTimeToSystemTime(t);
        // Ten ticks make a millisecond, and the remainder is cut off, not rounded: tick 7 comes
        // back as 0.
        EXPECT_EQ(SystemTimeToGpsTime(st), t - t % 10);  // SYSTEMTIME holds milliseconds
        // GPS to UTC and back is compared by whole days only, not to the tick.
        EXPECT_EQ(ConvertTimeScale(gnss::models::tsUTC, gnss::models::tsGPS,
                                   ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t)) /
                      gnss::models::kTicksPerDay,
                  t / gnss::models::kTicksPerDay);
    }
}

TEST(TimeScales, LocalTimeFollowsTheZoneDatabase) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // `old` only tells whether TZ was set at all.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the changed TZ; the same call is needed again after the old value
    // is restored.
    tzset();
    // 2021-07-01 12:00 UTC is 14:00 CEST; 2021-01-01 12:00 UTC is 13:00 CET
    // (zdump -v Europe/Berlin).
    const gnss::models::GpsTime summer = EncodeGpsTime(2021, 7, 1, 12, 0, 0.25);
    const gnss::models::GpsTime winter = EncodeGpsTime(2021, 1, 1, 12, 0, 0);
    // Summer time is two hours ahead, 72000000 ticks. The quarter second in `summer` must survive
    // the conversion.
    EXPECT_EQ(UtcToLocalTime(summer) - summer, 2 * 3600 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(UtcToLocalTime(winter) - winter, 3600 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(LocalTimeToUtc(UtcToLocalTime(summer)), summer);
    EXPECT_EQ(LocalTimeToUtc(UtcToLocalTime(winter)), winter);
    // An unset TZ and an empty one mean different zones, so a variable that was not there is
    // removed again. The checks above are EXPECTs, which do not leave the test early, so a failed
    // one still reaches this point.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// Dates are written in one form, year-month-day, whatever the user's
// locale; a date typed in the locale's order is still read.
TEST(TimeScales, TextsWriteIsoDatesAndReadTheUsersToo) {
    // The settings are shared by the whole program: the originals are kept in fs and put back
    // below, or later tests would read dates in this order.
    FormatSettings fs = CurrentFormatSettings();
    FormatSettings de = fs;
    de.shortDateFormat = "dd/mm/yyyy";
    de.dateSeparator = '.';
    SetFormatSettings(de);
    EXPECT_EQ(GpsTimeToStr(gnss::models::tsGPS, EncodeGpsTime(2020, 3, 4, 5, 6, 7)), "2020-03-04 05:06:07");
    // A time of exactly midnight is left out of the text.
    EXPECT_EQ(GpsTimeToStr(gnss::models::tsGPS, EncodeGpsTime(2020, 3, 4, 0, 0, 0)), "2020-03-04");
    const gnss::models::GpsTime t = EncodeGpsTime(2020, 3, 4, 5, 6, 7);
    EXPECT_EQ(StrToGpsTime(GpsTimeToStr(gnss::models::tsGPS, t), gnss::models::tsGPS), t);
    // Day first with dots, as set in `de`: the '/' in the pattern stands for the date separator.
    EXPECT_EQ(StrToGpsTime("04.03.2020 05:06:07", gnss::models::tsGPS), t);
    SetFormatSettings(fs);
    EXPECT_EQ(StrToGpsTime(GpsTimeToStr(gnss::models::tsGPS, t), gnss::models::tsGPS), t);
    // Without a database the built-in leap seconds apply. Here 05:06:07 GPS is written as 05:05:49
    // UTC, and reading must add the 18 s back.
    SetLeapSecondsDatabase(nullptr);
    // A UTC text is 18 s behind GPS in 2020.
    EXPECT_EQ(StrToGpsTime(GpsTimeToStr(gnss::models::tsUTC, t), gnss::models::tsUTC), t);
    EXPECT_THROW(StrToGpsTime("no date", gnss::models::tsGPS), EConvertError);
}

}  // namespace
}  // namespace qvx
