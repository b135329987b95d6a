// The broadcast orbits and clocks of GPS, GLONASS, Galileo, QZSS and BeiDou
// against real records and precise orbits.
#include "gnss/models/BroadcastOrbit.h"

#include "mztest/GnssTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

gnss::models::EphemData FirstGps() {
    static const auto all = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    return all.front();
}

double Norm(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

TEST(Ephemeris, KeplerValidityWindowIsToePlusMinus7205Seconds) {
    const gnss::models::EphemData e = FirstGps();
    struct Case {
        double offset;
        bool valid;
    } cases[] = {{0, true}, {7205, true}, {-7205, true}, {7205.001, false}, {-7205.001, false}};
    for (const auto& c : cases) {
        gnss::models::SatPosition p;
        gnss::models::EphemSatPosition(e, p, e.toe + c.offset);
        EXPECT_EQ(std::isnan(p.X), !c.valid) << c.offset;
        EXPECT_EQ(std::isnan(p.Clock), !c.valid) << c.offset;
        if (c.valid) {
            EXPECT_NEAR(Norm(p.X, p.Y, p.Z), 26.56e6, 0.3e6);
        }
    }
}

TEST(Ephemeris, CorruptEccentricityGivesNaNNotAHang) {
    for (double ecc : {-0.1, 1.0, 1.5, double(NAN), double(INFINITY)}) {
        gnss::models::EphemData e = FirstGps();
        e.ecc = ecc;
        gnss::models::SatPosition p;
        gnss::models::EphemSatPosition(e, p, e.toe);
        EXPECT_TRUE(std::isnan(p.X)) << ecc;
    }
    // a highly eccentric orbit still solves Kepler's equation
    for (double ecc : {0.3, 0.7, 0.95}) {
        gnss::models::EphemData h = FirstGps();
        h.ecc = ecc;
        h.mo = 0.3;
        gnss::models::SatPosition p;
        gnss::models::EphemSatPosition(h, p, h.toe);
        ASSERT_FALSE(std::isnan(p.X)) << ecc;
        // r = a (1 - e cos E) within the harmonic corrections
        double E = 0.3;
        for (int i = 0; i < 200; ++i) E = 0.3 + ecc * std::sin(E);
        EXPECT_NEAR(Norm(p.X, p.Y, p.Z), h.roota * h.roota * (1 - ecc * std::cos(E)), 400.0) << ecc;
    }
    gnss::models::EphemData e = FirstGps();
    e.roota = 0;
    gnss::models::SatPosition p;
    gnss::models::EphemSatPosition(e, p, e.toe);
    EXPECT_TRUE(std::isnan(p.X));
}

TEST(Ephemeris, WeekCrossoverAndUntouchedSystems) {
    EXPECT_EQ(gnss::models::WeekCrossover(604000, 100), 604900);
    EXPECT_EQ(gnss::models::WeekCrossover(100, 604000), -800);
    EXPECT_EQ(gnss::models::WeekCrossover(1000, 2000), 2000);
    // an ephemeris of late Saturday serves the first seconds of the next week
    gnss::models::EphemData e = FirstGps();
    const int shift = 604800 - 3600 - e.toe;
    e.toe += shift;
    e.toc += shift;
    gnss::models::SatPosition p;
    gnss::models::EphemSatPosition(e, p, 1800);
    EXPECT_FALSE(std::isnan(p.X));
    for (uint8_t sys : {4, 5, 6}) {
        gnss::models::EphemData s = FirstGps();
        s.SatCode = sys;
        gnss::models::SatPosition q;
        q.X = 42;
        gnss::models::EphemSatPosition(s, q, s.toe);
        EXPECT_EQ(q.X, 42);
    }
    EXPECT_EQ(gnss::models::GlonassStepCount(0), 1);
    EXPECT_EQ(gnss::models::GlonassStepCount(112), 1);
    EXPECT_EQ(gnss::models::GlonassStepCount(113), 1);
    EXPECT_EQ(gnss::models::GlonassStepCount(-338), 2);
    EXPECT_EQ(gnss::models::GlonassStepCount(1800), 8);
}

TEST(Ephemeris, VelocityIsTheDerivativeOfThePosition) {
    const gnss::models::EphemData e = FirstGps();
    gnss::models::SatPosition a, b, c;
    gnss::models::EphemSatPosition(e, a, e.toe + 99.5);
    gnss::models::EphemSatPosition(e, b, e.toe + 100);
    gnss::models::EphemSatPosition(e, c, e.toe + 100.5);
    EXPECT_NEAR(b.Vx, c.X - a.X, 1e-3);
    EXPECT_NEAR(b.Vy, c.Y - a.Y, 1e-3);
    EXPECT_NEAR(b.Vz, c.Z - a.Z, 1e-3);
}

TEST(Ephemeris, BeidouGeostationaryRotation) {
    // A geostationary orbit (C01 like) must stay put over the Earth: the
    // same elements as an ordinary satellite give a moving one.
    gnss::models::EphemData e;
    e.SatCode = 8;
    e.Svprn = 211;
    e.roota = std::sqrt(42164.2e3);
    e.io = 5 * 0.017453292519943295;  // 5° inclination towards the rotated frame
    // node on the -X axis of the tilted frame at toe: an equatorial orbit
    e.Omega0 = 3.141592653589793 + gnss::models::kOmegaE * 345600;
    e.toe = e.toc = 345600;
    gnss::models::SatPosition p0, p1;
    gnss::models::EphemSatPosition(e, p0, 345600 - 3600);
    gnss::models::EphemSatPosition(e, p1, 345600 + 3600);
    EXPECT_NEAR(Norm(p0.X, p0.Y, p0.Z), 42164.2e3, 1e3);
    EXPECT_LT(Norm(p1.X - p0.X, p1.Y - p0.Y, p1.Z - p0.Z), 2e3);
    EXPECT_LT(Norm(p0.Vx, p0.Vy, p0.Vz), 5.0);
    e.Svprn = 216;  // C06 uses the ordinary formulas
    gnss::models::SatPosition q;
    gnss::models::EphemSatPosition(e, q, 345600 + 3600);
    EXPECT_GT(Norm(q.X - p1.X, q.Y - p1.Y, q.Z - p1.Z), 1e5);
}

// Broadcast against the IGS final orbit of the same day. The precise orbit
// is the centre of mass, the broadcast one the antenna phase centre, moved
// from it towards the Earth by the satellite's antenna offset (igs05.atx).
// The broadcast clock and the IGS clock both refer to the P1/P2
// ionosphere-free signal; they differ by a few nanoseconds.
TEST(Ephemeris, BroadcastAgreesWithPreciseOrbits) {
    const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15);
    const auto sp3 = gnsstest::ReadSp3(gnsstest::TestData("sp3/igs15904.sp3"), 'G');
    ASSERT_EQ(sp3.size(), 96u);
    const auto pco = gnsstest::ReadAntexSatZ(gnsstest::TestData("antenna/igs05.atx"), sp3.front().time);
    int compared = 0;
    double worst = 0, worstClock = 0, sum2 = 0;
    for (const auto& epoch : sp3) {
        const double sow = static_cast<double>(gnss::models::GpsSecondOfWeek(epoch.time));
        for (const auto& [prn, v] : epoch.sats) {
            // No IGS clock: the satellite was left out of the clock solution
            // (G01, SVN49 in 2010, broadcast unhealthy).
            if (std::fabs(v[3]) >= 999999) continue;
            const gnss::models::EphemData* best = nullptr;
            for (const auto& e : nav)
                if (e.Svprn == prn && e.Health == 0 && std::fabs(sow - e.toe) <= 7200 &&
                    (!best || std::fabs(sow - e.toe) < std::fabs(sow - best->toe)))
                    best = &e;
            if (!best) continue;
            gnss::models::SatPosition p;
            gnss::models::EphemSatPosition(*best, p, sow);
            ASSERT_FALSE(std::isnan(p.X)) << prn;
            const double x = v[0] * 1000, y = v[1] * 1000, z = v[2] * 1000;
            const double r = Norm(x, y, z);
            const double off = pco.count(prn) ? pco.at(prn) : 0.0;
            const double ax = x - off * x / r, ay = y - off * y / r, az = z - off * z / r;
            const double d = Norm(p.X - ax, p.Y - ay, p.Z - az);
            // Block IIA broadcast orbits of 2010 are good to a few metres.
            EXPECT_LT(d, 8.0) << "G" << prn << " at " << sow;
            worst = std::max(worst, d);
            sum2 += d * d;
            const double dc = std::fabs((p.Clock - v[3] * 1e-6) * gnss::kSpeedOfLight);
            EXPECT_LT(dc, 10.0) << "G" << prn << " clock at " << sow;
            worstClock = std::max(worstClock, dc);
            ++compared;
        }
    }
    EXPECT_GT(compared, 2500);
    EXPECT_LT(std::sqrt(sum2 / compared), 2.5);
    std::printf("compared %d, rms %.3f m, worst position %.3f m, worst clock %.3f m\n", compared, std::sqrt(sum2 / compared),
                worst, worstClock);
}

// Galileo records of one satellite a few seconds or hours apart describe
// one orbit: where their validity windows overlap they give the same place.
TEST(Ephemeris, GalileoRecordsAgreeWithEachOther) {
    for (const char* file : {"rinex/galileo3.15n", "rinex/BRDC00IGS_R_20201360000_01D_MN.rnx"}) {
        const auto nav = gnsstest::ReadRinex3Kepler(gnsstest::TestData(file), 'E', 3);
        ASSERT_GE(nav.size(), 3u) << file;
        int pairs = 0;
        for (size_t i = 0; i < nav.size(); ++i)
            for (size_t j = i + 1; j < nav.size(); ++j) {
                if (nav[i].Svprn != nav[j].Svprn || std::abs(nav[i].toe - nav[j].toe) > 3600) continue;
                const double t = (nav[i].toe + nav[j].toe) / 2.0 + 300;
                gnss::models::SatPosition a, b;
                gnss::models::EphemSatPosition(nav[i], a, t);
                gnss::models::EphemSatPosition(nav[j], b, t);
                EXPECT_NEAR(Norm(a.X, a.Y, a.Z), 29.6e6, 0.1e6) << file;
                EXPECT_LT(Norm(a.X - b.X, a.Y - b.Y, a.Z - b.Z), 1.0) << file << " " << i << " " << j;
                // I/NAV and F/NAV clocks refer to E1-E5b and E1-E5a: metres apart
                EXPECT_LT(std::fabs(a.Clock - b.Clock) * gnss::kSpeedOfLight, 3.0);
                ++pairs;
            }
        EXPECT_GT(pairs, 0) << file;
    }
}

// QZS-1 flies an inclined geosynchronous orbit in a figure eight centred on
// 135°E (a = 42164 km, e = 0.075): its position stays over East Asia.
TEST(Ephemeris, QzssStaysOverItsLongitude) {
    const auto nav = gnsstest::ReadRinex3Kepler(gnsstest::TestData("rinex/qzss_nav3.14n"), 'J', 7);
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].Svprn, 193);
    for (double dt : {-7200.0, 0.0, 7200.0}) {
        gnss::models::SatPosition p;
        gnss::models::EphemSatPosition(nav[0], p, nav[0].toe + dt);
        const double r = Norm(p.X, p.Y, p.Z);
        EXPECT_GT(r, 38.9e6);
        EXPECT_LT(r, 45.4e6);
        const double lon = std::atan2(p.Y, p.X) * 180 / 3.141592653589793;
        EXPECT_GT(lon, 110);
        EXPECT_LT(lon, 160);
    }
}

// Each record integrated to the middle between it and the next record of the
// same satellite must meet the next record's orbit there.
TEST(Ephemeris, GlonassContinuousAcrossRecords) {
    const auto nav = gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc0910.09g"), 2, 15);
    ASSERT_GT(nav.size(), 100u);
    int pairs = 0;
    double worst = 0, sum2 = 0;
    for (size_t i = 0; i < nav.size(); ++i) {
        const gnss::models::EphemData& a = nav[i];
        const gnss::models::EphemData* b = nullptr;
        for (size_t j = 0; j < nav.size(); ++j)
            if (nav[j].Svprn == a.Svprn && nav[j].toc > a.toc && (!b || nav[j].toc < b->toc)) b = &nav[j];
        if (!b || b->toc - a.toc != 1800 || a.Health || b->Health) continue;
        const double tGps = (a.toc + b->toc) / 2.0 + a.LeapSec;
        gnss::models::SatPosition pa, pb;
        gnss::models::EphemSatPosition(a, pa, tGps);
        gnss::models::EphemSatPosition(*b, pb, tGps);
        const double d = Norm(pa.X - pb.X, pa.Y - pb.Y, pa.Z - pb.Z);
        // each side extrapolates 15 minutes with the broadcast luni-solar
        // acceleration held constant: metres, rarely more than ten
        EXPECT_LT(d, 25.0) << gnss::models::SatNumberToText(a.Svprn) << " at " << a.toc;
        sum2 += d * d;
        EXPECT_LT(Norm(pa.Vx - pb.Vx, pa.Vy - pb.Vy, pa.Vz - pb.Vz), 0.05);
        worst = std::max(worst, d);
        ++pairs;
    }
    EXPECT_GT(pairs, 50);
    EXPECT_LT(std::sqrt(sum2 / pairs), 5.0);
    std::printf("GLONASS: %d record pairs, rms %.3f m, worst gap %.3f m\n", pairs, std::sqrt(sum2 / pairs), worst);
    // dt = 0 is one step of length 0: the broadcast position itself
    gnss::models::SatPosition p;
    gnss::models::EphemSatPosition(nav[0], p, nav[0].toc + nav[0].LeapSec);
    EXPECT_DOUBLE_EQ(p.X, nav[0].pos[0] * 1000);
    EXPECT_DOUBLE_EQ(p.Z, nav[0].pos[2] * 1000);
    gnss::models::EphemSatPosition(nav[0], p, nav[0].toc + nav[0].LeapSec + 1800.5);
    EXPECT_TRUE(std::isnan(p.X));
}

}  // namespace
