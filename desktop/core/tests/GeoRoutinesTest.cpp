/*
 * Checks the geodetic routines against outside references, namely GeographicLib, PROJ, printf and
 * date, and against their own inverses. It goes from earth-centred coordinates and local vectors
 * to angles, their texts, number pictures and GPS times, and ends with the error dialog and the
 * list sort. The longitude range, the leap second database and the dialog service are set for the
 * whole process, and the tests that change the range or the service put it back. The random sweeps
 * use fixed seeds and so repeat exactly.
 */
#include <algorithm>
#include "core/GeoRoutines.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "core/MessageDialog.h"
#include "mztest/RecordedMessages.h"

#include <memory>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qvx {
namespace {

// Coordinates and height are in metres, latitude and longitude in degrees.
struct CartCase {
    double x, y, z, lat, lon, h;
};

// Expected values: printf "45 10 10000\n60 -120 100000\n30 45 1000\n-45 170 100000\n89.9 -60 5000\n
// -10 -75 -100\n" | CartConvert -p 6 (GeographicLib 2.1.2).
const CartCase kCart[] = {
    {4455922.164831, 785699.301597, 4494419.476678, 45, 10, 10000},
    {-1623552.293462, -2812075.061021, 5587079.674317, 60, -120, 100000},
    {3909680.130219, 3909680.130219, 3170873.735384, 30, 45, 1000},
    {-4518594.946460, 796750.203954, -4558059.086985, -45, 170, 100000},
    {5589.059406, -9680.534858, 6361742.559494, 89.9, -60, 5000},
    {1625842.838513, -6067728.078453, -1100231.182918, -10, -75, -100},
};

TEST(GeoRoutines, XYZToBLHAgreesWithCartConvert) {
    for (const auto& c : kCart) {
        double lat, lon, h;
        // A null ellipsoid stands for WGS84, which the reference values use too.
        XYZToBLH(c.x, c.y, c.z, nullptr, lat, lon, h);
        // 1e-4 m on the ground is about 9e-10 degree.
        EXPECT_NEAR(lat, c.lat, 1e-9);
        EXPECT_NEAR(lon, c.lon, 1e-9);
        EXPECT_NEAR(h, c.h, 1e-4);
        double x, y, z;
        // The way back starts from the reference angles and not from the results above, so that
        // errors of the two directions cannot cancel.
        BLHToXYZ(c.lat, c.lon, c.h, nullptr, x, y, z);
        EXPECT_NEAR(x, c.x, 1e-4);
        EXPECT_NEAR(y, c.y, 1e-4);
        EXPECT_NEAR(z, c.z, 1e-4);
    }
}

TEST(GeoRoutines, SpecialPoints) {
    double lat, lon, h;
    XYZToBLH(6378137, 0, 0, nullptr, lat, lon, h);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
    EXPECT_NEAR(h, 0, 1e-9);
    XYZToBLH(0, 6378137, 0, nullptr, lat, lon, h);
    EXPECT_EQ(lon, 90);
    // On the axis x and y are both zero, which leaves the longitude open and rules out formulas
    // that divide by the distance from the axis. The height is counted from the polar radius b.
    XYZToBLH(0, 0, kWGS84.b + 100, nullptr, lat, lon, h);
    EXPECT_EQ(lat, 90);
    EXPECT_NEAR(h, 100, 1e-9);
    XYZToBLH(0, 0, -(kWGS84.b + 100), nullptr, lat, lon, h);
    EXPECT_EQ(lat, -90);
    EXPECT_NEAR(h, 100, 1e-9);
    XYZToBLH(0, 0, 0, nullptr, lat, lon, h);
    EXPECT_EQ(h, -kWGS84.b);  // set, not left undefined
    double x, y, z;
    BLHToXYZ(90, 0, 0, nullptr, x, y, z);
    // The cosine of 90 degrees comes out near 6e-17 in a double, which times the earth's radius
    // would leave about 4e-10 m; an exact zero is asked for.
    EXPECT_EQ(x, 0);
    SetLongitudes0To360(true);
    XYZToBLH(0, -6378137, 0, nullptr, lat, lon, h);
    EXPECT_EQ(lon, 270);
    // The range applies to the whole process, so the default must return for the tests after this
    // one.
    SetLongitudes0To360(false);
}

TEST(GeoRoutines, LocalVectorsAndCovariances) {
    // At this point on the equator up is +X, east is +Y and north is +Z, so each local axis shows
    // up in one component.
    const Vec3 at{6378137, 0, 0};
    const Vec3 up = NEUToXYZ({0, 0, 2}, at), north = NEUToXYZ({1, 0, 0}, at), east = NEUToXYZ({0, 1, 0}, at);
    EXPECT_NEAR(up[0], 2, 1e-15);
    EXPECT_NEAR(north[2], 1, 1e-15);
    EXPECT_NEAR(east[1], 1, 1e-15);
    EXPECT_NEAR(DistanceXYZ({0, 0, 0}, {3, 4, 12}), 13, 1e-15);
    // 0759 to 3040 (2005 day 92, adjusted): cct +proj=topocentric +ellps=WGS84
    // at 0759 gives east 953.6729, north -3196.1397, up 4.6508 m.
    const Vec3 base{-3976219.05153739, 3382372.40717065, 3652512.44884212};
    // Takes a difference between two points, not a position; the base only fixes the directions.
    // The result is ordered north, east, up, while the reference above lists east first.
    const Vec3 neu = XYZToNEU({-2022.77098417, 468.63021085, -2610.28847673}, base);
    EXPECT_NEAR(neu[0], -3196.1397, 1e-4);
    EXPECT_NEAR(neu[1], 953.6729, 1e-4);
    EXPECT_NEAR(neu[2], 4.6508, 1e-4);
    const Vec3 back = NEUToXYZ(neu, base);
    EXPECT_NEAR(back[0], -2022.77098417, 1e-9);
    EXPECT_NEAR(back[2], -2610.28847673, 1e-9);
    // Sigmas 0.01/0.02/0.03 m with correlations to variances and back.
    double sx = 0.01, sy = 0.02, sz = 0.03, cyz = 0.5, cxz = -0.25, cxy = 0.1;
    // Converts in place: sigma 0.01 becomes the variance 1e-4, and the correlation 0.5 between y
    // and z becomes the covariance 0.5 * 0.02 * 0.03 = 3e-4.
    ConvertCovariance(sx, sy, sz, false, cyz, cxz, cxy);
    EXPECT_NEAR(sx, 1e-4, 1e-18);
    EXPECT_NEAR(cyz, 0.5 * 0.02 * 0.03, 1e-18);
    ConvertCovariance(sx, sy, sz, true, cyz, cxz, cxy);
    EXPECT_NEAR(sz, 0.03, 1e-15);
    EXPECT_NEAR(cxz, -0.25, 1e-12);
    EXPECT_NEAR(cxy, 0.1, 1e-12);
}

TEST(GeoRoutines, NormalizeAndOverlap) {
    double a = -30;
    NormalizeDegrees(a, DegreeRange::From0To360);
    EXPECT_EQ(a, 330);
    a = 190;
    NormalizeDegrees(a, DegreeRange::UpTo180);
    EXPECT_EQ(a, -170);
    // More than eleven turns away from the range, such a value is refused and not wrapped.
    a = -4000;
    EXPECT_THROW(NormalizeDegrees(a, DegreeRange::From0To360), EPlatformError);
    // Intervals that merely touch, here at 10, do not overlap.
    EXPECT_FALSE(IntervalOverlap(0, 10, 10, 20));
    EXPECT_EQ(IntervalOverlap(0, 10, 2, 5), std::make_pair(int64_t{2}, int64_t{5}));
    EXPECT_EQ(IntervalOverlap(5, 15, 0, 10), std::make_pair(int64_t{5}, int64_t{10}));
}

// The seconds of an angle text are the seconds DegToDMS gives, written by
// their picture, at every count of places and over a sweep that meets the
// carries into minutes and degrees.
TEST(GeoRoutines, DmsSecondsAreTheSecondsOfDegToDMS) {
    const std::string sep = " ";
    for (int places = -1; places <= 11; ++places) {
        // DegToDMS gets at most nine places and at least none, while the picture keeps the number
        // asked for: eleven places mean seconds rounded at the ninth and written with eleven.
        const int p = std::clamp(places, 0, 9);
        const std::string picture = places > 0 ? "00." + std::string(static_cast<size_t>(places), '0') : "00";
        for (double x = -3.0; x < 3.0; x += 0.000731) {
            // Besides the plain sweep, one angle runs closely around 60 degrees and one around 48
            // degrees 30 minutes, where rounded seconds carry into the degrees or the minutes.
            for (const double a : {x, 59.99999999999 + x * 1e-9, 48.5 + x * 1e-7}) {
                int d, m;
                double s;
                DegToDMS(a, p, d, m, s);
                // The letter comes from the angle itself, because between -1 and 0 the whole
                // degrees are 0 and have no sign.
                const std::string text = std::string(a >= 0 ? "N " : "S ") + std::to_string(std::abs(d)) + "\xC2\xB0" + sep +
                                         (m < 10 ? "0" : "") + std::to_string(m) + "'" + sep + FormatFloatPattern(picture, s) +
                                         "\"";
                ASSERT_EQ(LatLonToDMSText(true, places, sep, true, a), text) << a << " " << places;
            }
        }
    }
}

TEST(GeoRoutines, DmsTextsNeverShowSixtySeconds) {
    int d, m;
    double s;
    // 10.9999999 degrees is 10 degrees 59 minutes 59.99964 seconds. At two places the seconds
    // round to 60.00, so the carry has to run through the minutes into the degrees.
    DegToDMS(10.9999999, 2, d, m, s);
    EXPECT_EQ(d, 11);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
    struct Case {
        double angle;
        int decimals;
        bool hemisphere;
        const char* text;
    };
    // With -0.5 the degrees are 0, yet the sign has to show, as S or as a minus. The form without
    // a hemisphere letter also drops the closing seconds mark.
    const Case cases[] = {
        {10.9999999, 2, true, "N 11\xC2\xB0 00' 00.00\""}, {-0.5, 1, true, "S 0\xC2\xB0 30' 00.0\""},
        {-0.5, 1, false, "-0\xC2\xB0 30' 00.0"},           {59.99999999, 3, false, "60\xC2\xB0 00' 00.000"},
        {45.5083333333, 0, true, "N 45\xC2\xB0 30' 30\""},
    };
    for (const auto& c : cases) EXPECT_EQ(LatLonToDMSText(true, c.decimals, " ", c.hemisphere, c.angle), c.text);
    // Every angle of a fine sweep: the seconds field stays below 60.
    for (double x = 0; x < 2; x += 0.000013) {
        DegToDMS(x, 2, d, m, s);
        EXPECT_LT(s, 60);
        EXPECT_LT(m, 60);
    }
    // Zero is north and east in every form.
    EXPECT_EQ(LatLonToDMSTextKind(1, 0, "", true, 0.0),
              "E 0\xC2\xB0"
              "00'00\"");
    EXPECT_EQ(LatLonToDMSTextKind(0, 0, "", true, 0.0),
              "N 0\xC2\xB0"
              "00'00\"");
    EXPECT_EQ(LatLonToDegText(false, 3, 0.0), "E 0.000\xC2\xB0");
    EXPECT_EQ(LatLonToDegText(true, 3, 0.0), "N 0.000\xC2\xB0");
    // The sign letter must survive for the smallest value that six places can show.
    EXPECT_EQ(LatLonToDegText(false, 6, -0.000001), "W 0.000001\xC2\xB0");
    EXPECT_EQ(LatLonToDegText(false, 3, -12.34567), "W 12.346\xC2\xB0");
    EXPECT_EQ(LatLonToDegTextKind(2, 1, -1.26), "- 1.3\xC2\xB0");
}

TEST(GeoRoutines, TextHelpers) {
    // Of the three blanks the odd one goes to the left.
    EXPECT_EQ(WPadCenter("ab", 5), "  ab ");
    EXPECT_EQ(WPadLeft("ab", 4), "  ab");
    EXPECT_EQ(WSpaces(-2), "");
    EXPECT_EQ(StrToFloatAnySep(" 1,5 "), 1.5);
    EXPECT_EQ(StrToFloatAnySep("2.25"), 2.25);
    EXPECT_THROW(StrToFloatAnySep("x1"), EConvertError);
    EXPECT_EQ(FormatFloatRight("0.000", 1.5, 8), "   1.500");
    // Each piece ends with a carriage return, the last one too, and the blanks around it are gone.
    // Blank text gives no piece at all.
    EXPECT_EQ(SplitToLines("a, b,c", ",", false), "a\rb\rc\r");
    EXPECT_EQ(SplitToLines("  ", ",", false), "");
}

// Coordinate pictures round the binary value, as printf does: whatever
// way the digits are made, near a half unit of the last place or clear of
// it, below one and beyond 2^52 units, they are printf's "%.*f" (a sign
// only before a digit that is not zero).
TEST(GeoRoutines, FixedPicturesAsPrintf) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.375,
                                  2.675,
                                  1.005,
                                  0.00005,
                                  -0.00004,
                                  9.99995,
                                  99999.99995,
                                  1e-9,
                                  4503599627.3704995,
                                  4503599627370495.5,
                                  1e15,
                                  1e300};
    std::mt19937_64 random(20270101);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-8, 14);
    std::uniform_int_distribution<int64_t> units(0, 999'999'999);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
        // Lies half a unit of the last of i % 10 places off a multiple, as closely as a double
        // can. Its two neighbours, added next, have to round to their own sides.
        const double half = (static_cast<double>(units(random)) + 0.5) / std::pow(10.0, i % 10);
        values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)});
        // Dividing by a power of two is exact, so these values include true ties, which decimal
        // halves mostly are not.
        values.push_back(std::ldexp(static_cast<double>(units(random) % 1'000'000), -(i % 20)));  // binary halves
    }
    for (int places : {0, 1, 3, 4, 6, 9, 15, 17}) {
        const std::string picture = places ? "0." + std::string(static_cast<size_t>(places), '0') : "0";
        for (double v : values) {
            // The longest text is 1e300 with 17 places: 301 digits, the point and the places, well
            // below 400.
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", places, v);
            std::string want = expected;
            if (want[0] == '-' && want.find_first_of("123456789") == std::string::npos) want.erase(0, 1);
            EXPECT_EQ(FormatFloatPattern(picture, v), want) << picture << " " << v;
        }
    }
}

TEST(GeoRoutines, GpsTimeForms) {
    // The 18 seconds expected for 2017 below have to come out with no database set.
    SetLeapSecondsDatabase(nullptr);
    EXPECT_EQ(DateTimeToGPSTime(29226.0), 0);  // no leap seconds at the epoch
    int week = 0;
    int64_t tow = 0;
    // Times count ten-thousandths of a second. A week has 604800 s or 6048000000 units, which
    // leaves 5000 units, half a second into week 1.
    GPSTimeToWeekTow(6048005000, week, tow);
    EXPECT_EQ(week, 1);
    EXPECT_EQ(tow, 5000);
    // 2017-01-02 00:00:00 UTC is MJD 57755 (date -u -d 2017-01-02 +%s / 86400 + 40587).
    const int64_t t = MJDToGPSTime(57755, 0);
    int mjd = 0, sod = 0;
    GPSTimeToMJD(t, mjd, sod);
    EXPECT_EQ(mjd, 57755);
    EXPECT_EQ(sod, 0);
    int year = 0, doy = 0;
    GPSTimeToYearDoy(t, year, doy);
    EXPECT_EQ(year, 2017);
    EXPECT_EQ(doy, 2);
    EXPECT_EQ(YearDoyToGPSTime(2017, 2), t);
    EXPECT_EQ(DayOfYearText(t), "2");
    // UTC and GPS differ by 18 s then.
    EXPECT_NEAR((GPSTimeToDateTimeGPS(t) - GPSTimeToUTC(t)) * 86400, 18, 1e-6);
    const double utc = GPSTimeToUTC(t + 1234);
    // The way through a day count must not lose a unit: its error of under 1e-6 s is far below the
    // half unit of 5e-5 s that rounding takes up.
    EXPECT_EQ(DateTimeToGPSTime(utc), t + 1234);
    int day = 0;
    GPSTimeToWeekDay(t, week, day);
    EXPECT_EQ(day, 1);  // Monday
    // 864000000 units make a day. Midnight UTC lies 18 s after the start of the GPS day, so the
    // remainder of 180000 units goes.
    EXPECT_EQ(WeekDayToGPSTime(week, day), t - t % 864000000);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

using RecordingDialogs = mztest::RecordedMessages;

TEST(GeoRoutines, QueryErrorsAndListSort) {
    auto dialogs = std::make_shared<RecordingDialogs>();
    // Returns the service in use until now, which is put back right after the call so that later
    // messages do not land in this recorder.
    auto old = SetMessageDialogService(dialogs);
    ShowQueryError("SELECT 1", ExceptionQVX("no table"));
    SetMessageDialogService(old);
    EXPECT_EQ(dialogs->LastText(), "Error executing query\r\nSELECT 1\r\nno table");
    std::vector<int> v{5, 3, 9, 1, 3, 7};
    // Both bounds are included: the elements 1 to 4, which are 3 9 1 3, become 1 3 3 9, while the
    // 5 before them and the 7 after them stay.
    SortList(v, 1, 4, [](int a, int b) { return a - b; });
    EXPECT_EQ(v, (std::vector<int>{5, 1, 3, 3, 9, 7}));
}

}  // namespace
}  // namespace qvx
