/*
 * Tests TQVX_Almanac for positions, health flags and storage. GPS orbits are compared with
 * broadcast ephemerides, while the other orbit tests check the radius, the separation or the step
 * between two moments, which need no reference data. The storage test writes rows to a test
 * database and reads them back through a second object.
 */
#include "gnss/Almanac.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

// The almanac a control segment would derive from one broadcast ephemeris:
// the same elements, the mean-motion correction folded into the semi-major
// axis, no harmonic terms.
void AlmanacFrom(const gnss::models::EphemData& e, TQVX_Almanac& a) {
    a.SatNum = e.Svprn;
    a.SatCode = 1;
    a.GPSTime = gnss::models::WeekSecondsToGpsTime(e.TocGpsWeek, e.toe);
    auto& k = a.Kepler;
    k.sv = e.Svprn;
    // The almanac carries the week modulo 1024, so the full week has to be worked out again from
    // the time asked for.
    k.wna = static_cast<int16_t>(e.TocGpsWeek % 1024);
    k.toa = e.toe;
    const double A0 = e.roota * e.roota;
    const double n = std::sqrt(gnss::models::kGM / (A0 * A0 * A0)) + e.deltan;
    // Kepler's third law, turned round: the corrected mean motion n gives the semi-major axis as
    // the cube root of GM / n², and its square root is stored.
    k.rootA = static_cast<float>(std::sqrt(std::cbrt(gnss::models::kGM / (n * n))));
    k.ecc = static_cast<float>(e.ecc);
    // The ephemeris angles are in radians and the almanac's are in semicircles, hence the division
    // by pi here and below.
    k.m0 = static_cast<float>(e.mo / M_PI);
    k.omega0 = static_cast<float>(e.Omega0 / M_PI);
    k.argPer = static_cast<float>(e.omega / M_PI);
    // The inclination is stored as the difference from 0.30 semicircles, which is 54 degrees.
    k.deli = static_cast<float>(e.io / M_PI - 0.30);
    k.omegaDot = static_cast<float>(e.Omegadot / M_PI);
    k.af0 = static_cast<float>(e.af0);
    k.af1 = static_cast<float>(e.af1);
}

double Dist(const Xyz& a, const gnss::models::SatPosition& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

}  // namespace

// One almanac, made from the noon ephemeris, has to stay within 5 km of the broadcast orbit at 24
// moments of the day.
TEST(Almanac, GpsPositionsFollowTheBroadcastOrbitOverADay) {
    const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    ASSERT_FALSE(nav.empty());
    int checkedSatellites = 0;
    for (int prn : {2, 9, 17, 28}) {
        const gnss::models::EphemData* noon = nullptr;
        // Times are seconds of the GPS week, which begins on Sunday, so this is Thursday noon: 4 *
        // 86400 + 43200 = 388800.
        for (const auto& e : nav)
            if (e.Svprn == prn && e.toe == 4 * 86400 + 43200) noon = &e;
        // A satellite without a noon ephemeris is left out; the count after the loop makes sure
        // that at least two were compared.
        if (!noon) continue;
        TQVX_Almanac alm;
        AlmanacFrom(*noon, alm);
        double worst = 0;
        for (int hour = 0; hour < 24; ++hour) {
            const double tow = 4 * 86400 + hour * 3600.0 + 1800;
            const gnss::models::EphemData* best = nullptr;
            // The reference is the ephemeris nearest in time, so that its own error stays small;
            // on a tie the earlier one in the list is kept.
            for (const auto& e : nav)
                if (e.Svprn == prn && (!best || std::fabs(e.toe - tow) < std::fabs(best->toe - tow))) best = &e;
            ASSERT_NE(best, nullptr);
            gnss::models::SatPosition truth;
            gnss::models::EphemSatPosition(*best, truth, tow);
            ASSERT_FALSE(std::isnan(truth.X));
            Xyz p;
            ASSERT_TRUE(alm.SatPosition(gnss::models::WeekSecondsToGpsTime(noon->TocGpsWeek, tow), p));
            worst = std::max(worst, Dist(p, truth));
        }
        EXPECT_LT(worst, 5000.0) << "PRN " << prn;
        ++checkedSatellites;
    }
    EXPECT_GE(checkedSatellites, 2);
}

TEST(Almanac, WeekNumberRollsWithTheTime) {
    // wna 10 read in full week 2058 and in week 2047 (2047 mod 1024 = 1023,
    // D = 1013 > 512) refers to week 2058 both times: the same position.
    TQVX_Almanac a;
    a.SatCode = 1;
    a.SatNum = 5;
    a.Kepler.wna = 10;
    a.Kepler.toa = 0;
    a.Kepler.rootA = 5153.6f;
    a.Kepler.ecc = 0.01f;
    a.Kepler.deli = 0.0136f;
    Xyz atToa, early;
    ASSERT_TRUE(a.SatPosition(gnss::models::WeekSecondsToGpsTime(2058, 0), atToa));
    // With the mean anomaly at 0 the distance is a(1 - e). Here a is 5153.6 squared, about 26,560
    // km, and e is 0.01, hence the factor 0.99.
    EXPECT_NEAR(std::hypot(atToa.X, atToa.Y, atToa.Z), 5153.6 * 5153.6 * 0.99, 5.0);  // perigee at M = 0 (float elements)
    ASSERT_TRUE(a.SatPosition(gnss::models::WeekSecondsToGpsTime(2047, 604800 - 1), early));
    // 10 weeks before toa, not 1014 weeks after it: a finite orbit position.
    EXPECT_NEAR(std::hypot(early.X, early.Y, early.Z), 5153.6 * 5153.6, 0.011 * 5153.6 * 5153.6);
}

// Both satellites get the same elements and the same time, so a difference in position can come
// only from the satellite number. The radius has to be the same for both.
TEST(Almanac, BeidouGeostationaryRule) {
    TQVX_Almanac a;
    a.SatCode = 8;
    a.Kepler.rootA = 6493.4f;
    a.Kepler.ecc = 0.0003f;
    a.Kepler.deli = -0.29f;
    a.Kepler.omegaDot = 0;
    const gnss::models::GpsTime t = gnss::models::WeekSecondsToGpsTime(2058, 100000);
    Xyz geo, other;
    a.SatNum = 212;
    a.SatPosition(t, geo);
    a.SatNum = 216;
    a.SatPosition(t, other);
    // The square of 6493.4 is about 42,164 km, the geostationary radius. The tolerance of 0.1
    // percent is wider than the eccentricity of 0.0003.
    const double r = 6493.4 * 6493.4;
    EXPECT_NEAR(std::hypot(geo.X, geo.Y, geo.Z), r, 0.001 * r);
    EXPECT_NEAR(std::hypot(other.X, other.Y, other.Z), r, 0.001 * r);
    EXPECT_GT(std::hypot(geo.X - other.X, geo.Y - other.Y, geo.Z - other.Z), 1000.0);
}

TEST(Almanac, HealthAndGlonassOrbit) {
    TQVX_Almanac g;
    g.SatCode = 2;
    g.SatNum = 40;
    // The two systems read the flag in opposite ways: for GLONASS 1 and 3 are healthy and 0 is
    // not, while for GPS below 0 is healthy and 63 is not.
    for (auto [h, healthy] : {std::pair{1, true}, {3, true}, {0, false}, {2, false}}) {
        g.Glonass.health = static_cast<uint8_t>(h);
        EXPECT_EQ(g.IsHealthy(), healthy) << h;
    }
    TQVX_Almanac k;
    k.SatCode = 1;
    k.Kepler.health = 0;
    EXPECT_TRUE(k.IsHealthy());
    k.Kepler.health = 63;
    EXPECT_FALSE(k.IsHealthy());

    // A GLONASS orbit: 25,500 km radius, and no jumps between seconds.
    g.Glonass.dna = 200;
    g.Glonass.tlam = 30000;
    g.Glonass.lambda = 0.3f;
    g.Glonass.deli = 0.0f;
    g.Glonass.argPer = 0.4f;
    g.Glonass.ecc = 0.001f;
    g.Glonass.delT = -2655.0f;
    // Called once the elements are set and before the first position is asked for.
    g.PrepareGlonass();
    // Day numbers in the cycle start at 1, so day 200 begins 199 days after the start. The 2009
    // date only picks the cycle, which began on 2008-01-01.
    const gnss::models::GpsTime t0 = FourYearCycleStart(EncodeGpsTime(2009, 7, 19, 0, 0, 0)) + 199 * gnss::models::kTicksPerDay;
    Xyz prev;
    ASSERT_TRUE(g.SatPosition(t0, prev));
    for (int s = 600; s < 86400; s += 600) {
        Xyz p, q;
        g.SatPosition(t0 + s * gnss::models::kTicksPerSecond, p);
        g.SatPosition(t0 + (s + 1) * gnss::models::kTicksPerSecond, q);
        // An eccentricity of 0.001 moves the radius by about 25 km, well inside the 50 km allowed.
        EXPECT_NEAR(std::hypot(p.X, p.Y, p.Z), 25.5e6, 0.05e6) << s;
        // A satellite at this height covers about 4 km in a second, so a longer step would be a
        // jump in the computed orbit.
        EXPECT_LT(std::hypot(p.X - q.X, p.Y - q.Y, p.Z - q.Z), 5000.0) << s;
    }
}

TEST(Almanac, RowsRoundTrip) {
    GnssTestDb db;
    TQVX_Almanac w(db.project.get(), db.param.get());
    w.PrepareForWrite();
    w.SatNum = 40;
    w.SatCode = 2;
    w.GPSTime = 123456789;
    w.Glonass.dna = 12;
    w.Glonass.tauSys = 1.5e-8;
    w.Glonass.lambda = -0.25f;
    w.Glonass.health = 3;
    w.Write();
    // The same object is used again for a second row, so fields not set here keep the values of
    // the first.
    w.SatNum = 130;
    w.SatCode = 4;
    w.Write();
    w.EndWrite();

    TQVX_Almanac r(db.project.get(), db.param.get());
    r.SetRecordset(db.project->OpenRecordset("SELECT * FROM [Almanach] ORDER BY SatNum, GPSTime"), true);
    // Read returns true at the end of the rows, so false means that a row was loaded. Sorting by
    // SatNum brings 40 before 130.
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.GPSTime, 123456789);
    EXPECT_EQ(r.Glonass.dna, 12);
    EXPECT_DOUBLE_EQ(r.Glonass.tauSys, 1.5e-8);
    EXPECT_FLOAT_EQ(r.Glonass.lambda, -0.25f);
    EXPECT_TRUE(r.IsHealthy());
    ASSERT_FALSE(r.Read());
    EXPECT_EQ(r.SatCode, 4);
    EXPECT_TRUE(r.Read());
}
