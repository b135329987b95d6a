// The broadcast ionosphere and time parameter records of a project and the
// Klobuchar delay the desktop asks of them.
#include "gnss/BroadcastIono.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qvx;

namespace {

// The desktop's calls reach the model from an ECEF position and the seconds
// of the week or a GPS time: the station of brdc1820.10n at 45°N 10°E,
// azimuth 120°, elevation 30°, 12:00 GPS time (4.23592781396955 m, as the
// model's own test gives it).
TEST(BroadcastIono, PositionAndTimeReachTheKlobucharModel) {
    IonoData iono;
    const float alpha[4] = {0.4657e-08f, 0.1490e-07f, -0.5960e-07f, -0.1192e-06f};
    const float beta[4] = {0.8192e+05f, 0.8192e+05f, -0.6554e+05f, -0.5243e+06f};
    for (int i = 0; i < 4; ++i) {
        iono.alpha[i] = alpha[i];
        iono.beta[i] = beta[i];
    }
    const double a = 6378137.0, e2 = 6.69437999014e-3, lat = 45 * std::numbers::pi / 180, lon = 10 * std::numbers::pi / 180;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const Point3D xyz{n * std::cos(lat) * std::cos(lon), n * std::cos(lat) * std::sin(lon), n * (1 - e2) * std::sin(lat)};
    const double az = 120 * std::numbers::pi / 180, el = 30 * std::numbers::pi / 180, week = 4 * 86400 + 43200;
    int day = -1;
    EXPECT_NEAR(KlobucharDelay(xyz, az, el, iono, day, week), 4.23592781396955, 1e-6);
    EXPECT_EQ(day, 1);
    day = -1;
    EXPECT_NEAR(KlobucharDelayGeodetic(lat, lon, az, el, iono, day, week), 4.23592781396955, 1e-6);
    EXPECT_EQ(day, 1);
    day = -1;
    EXPECT_NEAR(
        KlobucharDelayAt(xyz, az, el, day, static_cast<gnss::models::GpsTime>(week) * gnss::models::kTicksPerSecond, iono),
        4.23592781396955, 1e-6);
    EXPECT_EQ(day, 1);
}

TEST(IonoArray, LoadsElevenDaysAroundAndPicksTheNearest) {
    GnssTestDb db;
    const gnss::models::GpsTime t0 = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    const gnss::models::GpsTime hour = 3600 * gnss::models::kTicksPerSecond, day = 24 * hour;
    TQVX_Iono iono(db.project.get(), db.param.get());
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
    EXPECT_EQ(a.SelectNearest(t0 + 3 * hour), 1);
    EXPECT_EQ(a.Current().alpha[0], 2.0f);
    TQVX_IonoArray empty(db.project.get(), db.param.get());
    EXPECT_EQ(empty.SelectNearest(t0), 0);
    EXPECT_FALSE(empty.LoadAround(t0 + 100 * day, 0));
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
    auto rs = db.project->OpenRecordsetBound(
        "SELECT * FROM Iono WHERE GPSTime Between ? And ?",
        {dao::Currency{200 * gnss::models::kTicksPerSecond}, dao::Currency{50 * gnss::models::kTicksPerSecond}});
    EXPECT_FALSE(rs->Eof());
}
}  // namespace
