/*
 * Converts GPS ticks to a pair of numbers in the chosen notation and back. Depending on the mode
 * the pair holds seconds, week and seconds, a date-time, a day number and seconds, week and day,
 * or year and day of year. Modes 5, 7 and 8 count in UTC, so both directions pass through
 * ConvertTimeScale.
 */
#include "views/TimeNotation.h"

#include "gnss/TimeScales.h"
#include "project/Scenario.h"

#include <cmath>

namespace qvx {

namespace {

constexpr int64_t kMjdOfGpsEpoch = 44244;

// Rounds down where C++ division rounds towards zero, so remainders stay non-negative before the
// epoch: one second before it is week -1, second 604799, not week 0, second -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

gnss::models::GpsTime UtcYearStart(int year) { return EncodeGpsTime(year, 1, 1, 0, 0, 0); }

}  // namespace

RTimeNotation ToTimeNotation(int mode, int64_t t) {
    switch (mode) {
        case 0:
            return {static_cast<double>(t) / gnss::models::kTicksPerSecond, 0};
        case 1: {
            const int64_t week = FloorDiv(t, gnss::models::kTicksPerWeek);
            return {static_cast<double>(week),
                    static_cast<double>(t - week * gnss::models::kTicksPerWeek) / gnss::models::kTicksPerSecond};
        }
        case 2:
        case 3:
        case 4:
            return {TQVX_Scenario::ToDateTime(mode, t), 0};
        case 5: {
            const gnss::models::GpsTime utc = ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t);
            const int64_t days = FloorDiv(utc, gnss::models::kTicksPerDay);
            // Rounded to whole seconds because the way back drops fractions. In the last half
            // second of a day this gives 86400, which FromTimeNotation turns into the next
            // midnight.
            return {static_cast<double>(kMjdOfGpsEpoch + days),
                    std::round(static_cast<double>(utc - days * gnss::models::kTicksPerDay) / gnss::models::kTicksPerSecond)};
        }
        case 6: {
            const int64_t week = FloorDiv(t, gnss::models::kTicksPerWeek);
            return {static_cast<double>(week),
                    static_cast<double>((t - week * gnss::models::kTicksPerWeek) / gnss::models::kTicksPerDay)};
        }
        case 7:
        case 8: {
            const gnss::models::GpsTime utc = ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t);
            const int year = gnss::models::DecodeGpsTime(utc).year;
            // Days of the year count from 1, so 1 January gives 1; the way back subtracts that 1
            // again.
            return {static_cast<double>(year),
                    static_cast<double>(FloorDiv(utc - UtcYearStart(year), gnss::models::kTicksPerDay) + 1)};
        }
        default:
            return {};
    }
}

// Modes 6 to 8 carry no time of day, so a round trip through them returns the start of the day. An
// unknown mode gives 0.
int64_t FromTimeNotation(int mode, RTimeNotation v) {
    const auto whole = [](double x) { return static_cast<int64_t>(std::trunc(x)); };
    switch (mode) {
        case 0:
            return std::llround(v.First * gnss::models::kTicksPerSecond);
        case 1:
            return std::llround((v.First * 604800.0 + v.Second) * gnss::models::kTicksPerSecond);
        case 2:
        case 3:
        case 4:
            return TQVX_Scenario::FromDateTime(mode, v.First);
        case 5:
            return ConvertTimeScale(
                gnss::models::tsUTC, gnss::models::tsGPS,
                (whole(v.First) - kMjdOfGpsEpoch) * gnss::models::kTicksPerDay + whole(v.Second) * gnss::models::kTicksPerSecond);
        case 6:
            return whole(v.First) * gnss::models::kTicksPerWeek + whole(v.Second) * gnss::models::kTicksPerDay;
        case 7:
        case 8:
            return ConvertTimeScale(
                gnss::models::tsUTC, gnss::models::tsGPS,
                UtcYearStart(static_cast<int>(whole(v.First))) + (whole(v.Second) - 1) * gnss::models::kTicksPerDay);
        default:
            return 0;
    }
}

}  // namespace qvx
