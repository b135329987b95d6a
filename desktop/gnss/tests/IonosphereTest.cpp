/*
 * Checks the broadcast ionosphere delay, the choice among stored coefficient sets, and the storing
 * of time parameters. The delay tests pass angles in radians and time in seconds of the week, or
 * in ticks for KlobucharDelayAt, and get back metres and a day flag. The database tests write rows
 * with one object and load them with another.
 */
#include "gnss/Ionosphere.h"
#include "gnss/models/Constants.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qvx;

namespace {


// A point on the equator at zero height, from a longitude in degrees.
Point3D OnEquator(double lonDeg) {
    const double l = lonDeg * std::numbers::pi / 180;
    return {6378137.0 * std::cos(l), 6378137.0 * std::sin(l), 0};
}

TEST(Klobuchar, NightTermAndCosineWindow) {
    IonoData none;  // AMP 0, PER 72000
    // Neither 0 nor 1, so the checks show that the call sets the flag.
    int day = -1;
    // at the peak hour, zenith: F = 1 + 16 (0.53 - 0.5)^3 = 1.000432
    double d = KlobucharDelay(OnEquator(0), 0, std::numbers::pi / 2, none, day, 4 * 86400 + 50400);
    // 5e-9 s times the speed of light is 1.49896 m, and F raises it to 1.49961 m.
    EXPECT_NEAR(d, 1.000432 * 5e-9 * gnss::kSpeedOfLight, 1e-9);
    EXPECT_EQ(day, 1);
    // The same moment in ticks, with the arguments in another order, must give the same delay.
    d = KlobucharDelayAt(OnEquator(0), 0, std::numbers::pi / 2, day, (4 * 86400 + 50400) * gnss::models::kTicksPerSecond, none);
    EXPECT_NEAR(d, 1.000432 * 5e-9 * gnss::kSpeedOfLight, 1e-9);
    // at 30° elevation the obliquity grows: F = 1 + 16 (0.53 - 1/6)^3
    d = KlobucharDelay(OnEquator(0), 0, std::numbers::pi / 6, none, day, 50400);
    EXPECT_NEAR(d, (1 + 16 * std::pow(0.53 - 1.0 / 6, 3)) * 5e-9 * gnss::kSpeedOfLight, 1e-9);
    // -170° at 1000 s of the week: local time near 46600 s, still daytime
    IonoData amp;
    amp.alpha[0] = 1e-8f;
    // 170 degrees west is 40800 s behind, so 1000 s becomes -39800 s and, a day added, 46600 s.
    // That is 3800 s from the peak at 50400 s and inside the cosine window; without the wrap it
    // would count as night.
    KlobucharDelay(OnEquator(-170), 0, std::numbers::pi / 2, amp, day, 1000);
    EXPECT_EQ(day, 1);
    // midnight local time is night
    KlobucharDelay(OnEquator(0), 0, std::numbers::pi / 2, amp, day, 0);
    EXPECT_EQ(day, 0);
    // AMP adds at the peak: F (5e-9 + AMP) c
    d = KlobucharDelay(OnEquator(0), 0, std::numbers::pi / 2, amp, day, 50400);
    // The tolerance is wider than above because 1e-8 is held in single precision.
    EXPECT_NEAR(d, 1.000432 * (5e-9 + 1e-8) * gnss::kSpeedOfLight, 1e-6);
}

// The coefficients of brdc1820.10n at 45°N 10°E, azimuth 120°, elevation
// 30°, 12:00 GPS time; expected value from the algorithm of IS-GPS-200,
// 20.3.3.5.2.5, evaluated independently in Python with single-precision
// coefficients: 4.23592781396955 m.
TEST(Klobuchar, BroadcastCoefficientsAtAStation) {
    IonoData iono;
    const float alpha[4] = {0.4657e-08f, 0.1490e-07f, -0.5960e-07f, -0.1192e-06f};
    const float beta[4] = {0.8192e+05f, 0.8192e+05f, -0.6554e+05f, -0.5243e+06f};
    for (int i = 0; i < 4; ++i) {
        iono.alpha[i] = alpha[i];
        iono.beta[i] = beta[i];
    }
    const double a = 6378137.0, e2 = 6.69437999014e-3, lat = 45 * std::numbers::pi / 180, lon = 10 * std::numbers::pi / 180;
    // The radius of curvature in the prime vertical, which puts the station on the ellipsoid at
    // height 0.
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const Point3D xyz{n * std::cos(lat) * std::cos(lon), n * std::cos(lat) * std::sin(lon), n * (1 - e2) * std::sin(lat)};
    int day = -1;
    EXPECT_NEAR(KlobucharDelay(xyz, 120 * std::numbers::pi / 180, 30 * std::numbers::pi / 180, iono, day, 4 * 86400 + 43200), 4.23592781396955,
                1e-6);
    EXPECT_EQ(day, 1);
}

TEST(IonoArray, LoadsElevenDaysAroundAndPicksTheNearest) {
    GnssTestDb db;
    const gnss::models::GpsTime t0 = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    const gnss::models::GpsTime hour = 3600 * gnss::models::kTicksPerSecond, day = 24 * hour;
    TQVX_Iono iono(db.project.get(), db.param.get());
    // The first record is an hour outside the eleven days before t0 and the second an hour inside,
    // so three of the four load. Each keeps its distance from t0 in hours in alpha[0], which tells
    // later which one was picked.
    for (gnss::models::GpsTime t : {t0 - 11 * day - hour, t0 - 11 * day + hour, t0 - 2 * hour, t0 + 2 * hour}) {
        iono.Data.Time = t;
        iono.Data.alpha[0] = static_cast<float>((t - t0) / hour);
        iono.Write();
    }
    TQVX_IonoArray a(db.project.get(), db.param.get());
    ASSERT_TRUE(a.LoadAround(t0, 0));
    EXPECT_EQ(a.Count(), 3);
    // equal distances: the earlier record stays
    EXPECT_EQ(a.Current().Time, t0 - 2 * hour);
    // The result is 1 when a record was chosen and 0 for the empty array below.
    EXPECT_EQ(a.SelectNearest(t0 + 3 * hour), 1);
    EXPECT_EQ(a.Current().alpha[0], 2.0f);
    TQVX_IonoArray empty(db.project.get(), db.param.get());
    EXPECT_EQ(empty.SelectNearest(t0), 0);
    EXPECT_FALSE(empty.LoadAround(t0 + 100 * day, 0));
    // Assign fills an array whose own load found nothing.
    empty.Assign(a);
    EXPECT_EQ(empty.Count(), 3);
}

TEST(TimeParams, RowRoundTrip) {
    GnssTestDb db;
    TQVX_TimeParams w(db.project.get(), db.param.get());
    w.Data = {123 * gnss::models::kTicksPerSecond, 1, 9, -8.38190317154e-09, -2.13162820728e-14f, 503808, 566, 15, 7, 1595, -16};
    w.Write();
    TQVX_TimeParams r(db.project.get(), db.param.get());
    r.SetRecordset(db.project->OpenRecordset("SELECT * FROM TimeParams"), true);
    // As with free events, false means that a row was read and true that the records are at an
    // end.
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.Data.Time, w.Data.Time);
    EXPECT_EQ(r.Data.A0, w.Data.A0);
    EXPECT_EQ(r.Data.A1, w.Data.A1);
    EXPECT_EQ(r.Data.tot, 503808);
    EXPECT_EQ(r.Data.dtLSF, -16);
    EXPECT_TRUE(r.Read());
}

}  // namespace

namespace {
// The ionosphere window written as the program's own BETWEEN with bound values.
TEST(IonoArray, BetweenWithBoundValues) {
    GnssTestDb db;
    TQVX_Iono iono(db.project.get(), db.param.get());
    iono.Data.Time = 100 * gnss::models::kTicksPerSecond;
    iono.Write();
    // The larger bound comes first, 200 then 50, and the record at 100 must still be found.
    auto rs = db.project->OpenRecordsetBound("SELECT * FROM Iono WHERE GPSTime Between ? And ?",
                                             {dao::Currency{200 * gnss::models::kTicksPerSecond}, dao::Currency{50 * gnss::models::kTicksPerSecond}});
    EXPECT_FALSE(rs->Eof());
}
}  // namespace
