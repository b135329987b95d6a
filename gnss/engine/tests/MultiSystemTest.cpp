// GLONASS, Galileo and BeiDou in the engine: satellite positions from the
// navigation files against rnx2rtkp's and against a precise orbit, vectors of
// zero length from one real observation file as both ends, and a short
// vector of known length observed by all four systems.
#include "Baseline.h"
#include "gnss/models/Constants.h"

#include "EngineModel.h"
#include "EngineTestFiles.h"
#include "gnss/models/BroadcastOrbit.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

constexpr double kC = gnss::kSpeedOfLight;

mzb::NavFile ReadNav(const std::string& path) {
    mzb::NavFile nav;
    std::string e;
    EXPECT_TRUE(mzb::ParseNav(Slurp(path), nav, e)) << path << ": " << e;
    return nav;
}

// Two BeiDou records written for this test (no BeiDou navigation file of a
// day with observations is at hand): C01, a geostationary one, and C11 in a
// medium orbit, BDT week 749 (2020-05-15).
const char* const kBeidouNav =
    "     3.03           N: GNSS NAV DATA    C: BDS              RINEX VERSION / TYPE\n"
    "                                                            END OF HEADER\n"
    "C01 2020 05 15 00 00 00 1.234567890123E-04 3.000000000000E-11 0.000000000000E+00\n"
    "     1.000000000000E+00 1.250000000000E+02 1.200000000000E-09 1.500000000000E+00\n"
    "     4.000000000000E-06 6.000000000000E-04 8.000000000000E-06 6.493480000000E+03\n"
    "     4.320000000000E+05 2.000000000000E-08-2.900000000000E+00 3.000000000000E-08\n"
    "     8.900000000000E-02-3.200000000000E+02-1.000000000000E+00-1.000000000000E-09\n"
    "     2.000000000000E-10 0.000000000000E+00 7.490000000000E+02 0.000000000000E+00\n"
    "     2.000000000000E+00 0.000000000000E+00 1.000000000000E-09 2.000000000000E-09\n"
    "     4.320000000000E+05 1.000000000000E+00\n"
    "C11 2020 05 15 00 00 00-4.000000000000E-04-2.000000000000E-11 0.000000000000E+00\n"
    "     1.000000000000E+00-6.000000000000E+01 4.000000000000E-09-1.000000000000E+00\n"
    "    -3.000000000000E-06 2.000000000000E-03 9.000000000000E-06 5.282620000000E+03\n"
    "     4.320000000000E+05-4.000000000000E-08 5.000000000000E-01 6.000000000000E-08\n"
    "     9.600000000000E-01 1.800000000000E+02 3.000000000000E-01-7.000000000000E-09\n"
    "    -3.000000000000E-10 0.000000000000E+00 7.490000000000E+02 0.000000000000E+00\n"
    "     2.000000000000E+00 0.000000000000E+00 1.000000000000E-09 2.000000000000E-09\n"
    "     4.320000000000E+05 1.000000000000E+00\n";

// Each satellite's position at the transmission of a code range received at
// a GPS time, and its clock. Expected: rnx2rtkp 2.4.3 (Debian rtklib) run on
// the same navigation file and a one-epoch RINEX 3.03 observation file with
// that code range ("rnx2rtkp -x 5 -sys E|R|C -p 0"), its trace's
// "rs=... dts=..." line of the satellite (transmission time to the
// microsecond, position mm, clock ns with the relativistic term).
TEST(MultiSystem, SatellitePositionsAgreeWithRnx2rtkp) {
    struct Row {
        const char* nav;  // file under rinex/, or empty for kBeidouNav
        int system, number;
        int y, mo, d, h, mi;  // reception, GPS time
        double code;          // m
        double txSecond;      // seconds of the transmission's minute, GPS time, from the trace
        double x, y2, z;      // m
        double clockNs;
    } rows[] = {
        // 2015/06/19 02:14:59.921329 sat=71 rs=-23998661.280 -608410.114 17314066.599 dts=-1383964.033
        {"galileo3.15n", 3, 12, 2015, 6, 19, 2, 15, 24000000, 59.921329, -23998661.280, -608410.114, 17314066.599, -1383964.033},
        // 2020/05/15 00:29:59.911153 sat=83 rs=-2483668.945 18528554.881 22930612.055 dts=5455483.991
        {"BRDC00IGS_R_20201360000_01D_MN.rnx", 3, 24, 2020, 5, 15, 0, 30, 25000000, 59.911153, -2483668.945, 18528554.881,
         22930612.055, 5455483.991},
        // 2009/04/01 00:19:59.929931 sat=34 rs=9295721.423 -15212013.774 -18254541.767 dts=20675.515
        {"brdc0910.09g", 2, 2, 2009, 4, 1, 0, 20, 21000000, 59.929931, 9295721.423, -15212013.774, -18254541.767, 20675.515},
        // 2009/04/01 00:19:59.923370 sat=39 rs=-1550857.007 25248983.936 3349365.306 dts=-89382.235
        {"brdc0910.09g", 2, 7, 2009, 4, 1, 0, 20, 23000000, 59.923370, -1550857.007, 25248983.936, 3349365.306, -89382.235},
        // 2020/05/15 00:29:59.876458 sat=106 rs=-33407254.345 -25726326.002 -390406.124 dts=123508.637
        {"", 8, 1, 2020, 5, 15, 0, 30, 37000000, 59.876458, -33407254.345, -25726326.002, -390406.124, 123508.637},
        // 2020/05/15 00:29:59.927016 sat=116 rs=25950042.373 163668.656 -10152286.031 dts=-400032.486
        {"", 8, 11, 2020, 5, 15, 0, 30, 22000000, 59.927016, 25950042.373, 163668.656, -10152286.031, -400032.486},
    };
    for (const Row& r : rows) {
        mzb::NavFile nav;
        std::string e;
        ASSERT_TRUE(*r.nav ? mzb::ParseNav(Slurp(Rinex(r.nav)), nav, e) : mzb::ParseNav(kBeidouNav, nav, e)) << e;
        const int sat = gnss::models::MakeSatNumber(r.number, r.system);
        const double t = mzb::GpsSecondsOf(r.y, r.mo, r.d, r.h, r.mi, 0);
        mzb::SatelliteState s;
        ASSERT_TRUE(mzb::SatelliteAtTransmission(nav, sat, t, r.code, s)) << gnss::models::SatNumberToText(sat);
        const std::string name = gnss::models::SatNumberToText(sat);
        // The trace's time is cut to the microsecond: 4 mm at 3.9 km/s.
        EXPECT_NEAR(s.Transmit - (t - 60), r.txSecond, 1.5e-6) << name;
        // GLONASS: both integrate the equations of motion by Runge-Kutta,
        // rnx2rtkp in steps of 60 s, the observation model in fewer: cm.
        const double tol = r.system == 2 ? 0.05 : 0.02;
        EXPECT_NEAR(s.X, r.x, tol) << name;
        EXPECT_NEAR(s.Y, r.y2, tol) << name;
        EXPECT_NEAR(s.Z, r.z, tol) << name;
        // Galileo files hold several records of one orbit (I/NAV and F/NAV,
        // repeated with later clock epochs) whose clocks differ by
        // nanoseconds; the two programs pick different ones of them. The
        // satellite clock cancels in the double differences.
        EXPECT_NEAR(s.Clock * 1e9, r.clockNs, r.system == 3 ? 10.0 : 0.01) << name;
    }
}

// The ephemerides looked up by satellite choose what the whole file's scan
// chooses, for every satellite number at every 5 minutes of a mixed day
// (GPS, GLONASS, Galileo, BeiDou, and an unhealthy record or two) and past
// its ends; a number outside the satellite numbers has none.
TEST(MultiSystem, EphemerisLookUpBySatelliteChoosesAsTheFileScan) {
    for (const char* file : {"BRDC00IGS_R_20201360000_01D_MN.rnx", "testglo.12n", "07590920.05n"}) {
        const mzb::NavFile nav = ReadNav(Rinex(file));
        ASSERT_FALSE(nav.Ephemerides.empty()) << file;
        const mzb::detail::EphemerisIndex index(nav);
        double t0 = 1e30, t1 = -1e30;
        for (const auto& e : nav.Ephemerides)
            t0 = std::min(t0, e.TocGpsWeek * 604800.0 + e.toe), t1 = std::max(t1, e.TocGpsWeek * 604800.0 + e.toe);
        int found = 0;
        for (double t = t0 - 3 * 3600; t <= t1 + 3 * 3600; t += 300)
            for (int sat = 0; sat < 256; ++sat) {
                const auto* scan = mzb::detail::SelectEphemeris(nav, sat, t);
                ASSERT_EQ(mzb::detail::SelectEphemeris(index, sat, t), scan) << file << " " << sat << " " << t;
                found += scan != nullptr;
            }
        EXPECT_GT(found, 0) << file;
        EXPECT_EQ(mzb::detail::SelectEphemeris(index, -1, t0), nullptr);
        EXPECT_EQ(mzb::detail::SelectEphemeris(index, 300, t0), nullptr);
    }
}

// GLONASS broadcast orbits of 2009 day 91 against the IGS final GLONASS
// orbit of that day at its 15-minute epochs: the broadcast state vectors
// are good to a few metres (PZ-90.02 against ITRF, the antenna against the
// centre of mass; R03's were 20 - 22 m off all that morning), a wrong time
// scale or leap second would put them kilometres off (3.9 km a second).
TEST(MultiSystem, GlonassBroadcastOrbitsAgreeWithThePreciseOrbit) {
    const mzb::NavFile nav = ReadNav(Rinex("brdc0910.09g"));
    const std::string sp3 = Slurp(std::string(MZ_TESTDATA_DIR) + "/sp3/igl15253.sp3");
    ASSERT_FALSE(sp3.empty());
    double t = 0, worst = 0;
    int compared = 0, within = 0, hour = 0;
    size_t at = 0;
    while (at < sp3.size()) {
        const size_t end = std::min(sp3.find('\n', at), sp3.size());
        const std::string line = sp3.substr(at, end - at);
        at = end + 1;
        int y, mo, day, h, mi, n;
        double sec, x, yy, z;
        if (std::sscanf(line.c_str(), "*  %d %d %d %d %d %lf", &y, &mo, &day, &h, &mi, &sec) == 6) {
            hour = h;
            t = mzb::GpsSecondsOf(y, mo, day, h, mi, sec);
            continue;
        }
        if (line.size() < 46 || line[0] != 'P' || line[1] != 'R' || t == 0) continue;
        if (std::sscanf(line.c_str() + 2, "%2d %lf %lf %lf", &n, &x, &yy, &z) != 4) continue;
        if (hour >= 6) continue;  // the first six hours are plenty
        mzb::SatelliteState s;
        // A code range of 0: the position at the clock's own time, 0.1 mm from the GPS time.
        if (!mzb::SatelliteAtTransmission(nav, gnss::models::MakeSatNumber(n, 2), t + 0.0, 0, s)) continue;
        const double dx = s.X - x * 1000, dy = s.Y - yy * 1000, dz = s.Z - z * 1000;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        worst = std::max(worst, d);
        within += d < 10 ? 1 : 0;
        ++compared;
    }
    EXPECT_GT(compared, 300);
    EXPECT_LT(worst, 25.0);
    EXPECT_GT(within, compared * 9 / 10);
    std::printf("compared %d, %d within 10 m, worst %.1f m\n", compared, within, worst);
}

struct ZeroCase {
    const char* obs;
    const char* nav;
    const char* systems;
    int frequencies;
    bool fixed;        // expected quality of the last solution
    const char* note;  // part of a note, or empty
};

// One real observation file as rover and base: the double differences are
// zero, so the vector must be, fixed for GPS (and any system fixed beside
// it), float for GLONASS alone. Satellites of systems without ephemerides
// are left out, not an error, and a note names the system.
TEST(MultiSystem, ZeroBaselinesFromOneFile) {
    const ZeroCase cases[] = {
        {"07590920.05o", "07590920.05n", "G", 2, true, ""},
        // GPS, Galileo and GLONASS observations, GPS ephemerides only.
        {"14601736.18o", "14601736.18n", "GRE", 1, true, "Galileo not used"},
        // GLONASS L1/L2 C/A only (convbin from rtcm3/testglo.rtcm3), left float.
        {"testglo.12o", "testglo.12n", "R", 2, false, ""},
        {"testglo.12o", "testglo.12n", "GREC", 1, false, "BeiDou not used"},
    };
    for (const ZeroCase& c : cases) {
        mzb::ObsFile obs;
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(Slurp(Rinex(c.obs)), obs, e)) << c.obs << ": " << e;
        const mzb::NavFile nav = ReadNav(Rinex(c.nav));
        mzb::BaselineOptions o;
        o.Systems = c.systems;
        o.Frequencies = c.frequencies;
        o.ElevationMask = 10;
        o.EndTime = obs.Epochs.front().Time + 600;
        const auto r = mzb::ProcessStatic(obs, obs, nav, o);
        ASSERT_TRUE(r.Ok) << c.obs << " " << c.systems << ": " << r.Error;
        const auto& s = r.Epochs.back();
        EXPECT_EQ(s.Quality, c.fixed ? 1 : 2) << c.obs << " " << c.systems;
        EXPECT_LT(std::hypot(s.X - obs.ApproxX, s.Y - obs.ApproxY, s.Z - obs.ApproxZ), 1e-4) << c.obs;
        if (!c.fixed) {
            EXPECT_EQ(r.FixedAmbiguities, 0) << c.obs;
        }
        bool noted = false, systemNote = false;
        for (const std::string& n : r.Notes) {
            noted = noted || (*c.note && n.find(c.note) != std::string::npos);
            systemNote = systemNote || n.find("not used") != std::string::npos;
        }
        EXPECT_EQ(*c.note ? noted : systemNote, *c.note != 0) << c.obs << " " << c.systems;
    }
}

// The same as moving rovers: every epoch's position the file's own, each
// epoch fixed for GPS (GLONASS asked for beside it and absent from 0759,
// named in a note), float for GLONASS alone and for GLONASS beside a GPS
// the file does not have.
TEST(MultiSystem, KinematicZeroBaselinesFromOneFile) {
    const ZeroCase cases[] = {
        {"07590920.05o", "07590920.05n", "GR", 2, true, "GLONASS not used"},
        {"testglo.12o", "testglo.12n", "R", 2, false, ""},
        {"testglo.12o", "testglo.12n", "GR", 1, false, "GPS not used"},
    };
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(std::string(c.obs) + " " + c.systems);
        mzb::ObsFile obs;
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(Slurp(Rinex(c.obs)), obs, e)) << e;
        const mzb::NavFile nav = ReadNav(Rinex(c.nav));
        mzb::BaselineOptions o;
        o.Systems = c.systems;
        o.Frequencies = c.frequencies;
        o.ElevationMask = 10;
        const auto r = mzb::ProcessKinematic(obs, obs, nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_GT(r.Epochs.size(), 100u);
        double worst = 0;
        int wrongQuality = 0;
        for (const auto& s : r.Epochs) {
            worst = std::max(worst, std::hypot(s.X - obs.ApproxX, s.Y - obs.ApproxY, s.Z - obs.ApproxZ));
            wrongQuality += s.Quality != (c.fixed ? 1 : 2);
        }
        EXPECT_LT(worst, 1e-4);
        EXPECT_EQ(wrongQuality, 0);
        if (!c.fixed) {
            EXPECT_EQ(r.FixedAmbiguities, 0);
        }
        bool noted = false, systemNote = false;
        for (const std::string& n : r.Notes) {
            noted = noted || (*c.note && n.find(c.note) != std::string::npos);
            systemNote = systemNote || n.find("not used") != std::string::npos;
        }
        EXPECT_EQ(*c.note ? noted : systemNote, *c.note != 0);
    }
}

// A short vector observed by four systems, the observations computed here:
// the orbits are the GPS broadcast ephemerides of 2010 day 182, copied as
// Galileo and BeiDou Keplerian records and as GLONASS state vectors (every
// 30 min from the GPS orbit), so that every system has satellites in the
// sky of 0759's site; the phases are
// ranges over each system's own wavelengths plus integers. The engine must
// give the vector to the millimetre, fixing GPS, Galileo and BeiDou and
// leaving GLONASS float.
class SyntheticVector : public ::testing::Test {
protected:
    static constexpr int kGlonassChannel[8] = {-7, -3, 0, 1, 4, 6, -2, 2};
    mzb::NavFile nav;
    double t0 = 0;
    const double base[3] = {-3978241.8405, 3382840.9871, 3649902.0754};  // 0759's header position
    const double offset[3] = {120.0, -80.0, 45.0};                       // rover minus base, m
    const double rover[3] = {base[0] + offset[0], base[1] + offset[1], base[2] + offset[2]};

    // The options of the computed vector: the systems named, a 10 degree
    // mask, the base at its true position, no troposphere (none is computed).
    mzb::BaselineOptions Options(const char* systems) const {
        mzb::BaselineOptions o;
        o.Systems = systems;
        o.ElevationMask = 10;
        o.Troposphere = false;
        o.HaveBase = true;
        o.BaseX = base[0], o.BaseY = base[1], o.BaseZ = base[2];
        return o;
    }

    // The base's and the rover's observation files of the computed vector.
    void ReadBoth(mzb::ObsFile& b, mzb::ObsFile& r) {
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(Observations(base, 1), b, e)) << e;
        ASSERT_TRUE(mzb::ParseObs(Observations(rover, 2), r, e)) << e;
    }

    void SetUp() override {
        const mzb::NavFile gps = ReadNav(Rinex("brdc1820.10n"));
        t0 = mzb::GpsSecondsOf(2010, 7, 1, 0, 0, 0);
        for (const gnss::models::EphemData& g : gps.Ephemerides) {
            nav.Ephemerides.push_back(g);
            gnss::models::EphemData e = g;
            e.SatCode = 3, e.Svprn = gnss::models::MakeSatNumber(g.Svprn, 3);
            nav.Ephemerides.push_back(e);
            // C06 and up: no geostationary numbers. BDT weeks; the same
            // times of week read as BDT.
            e = g;
            e.SatCode = 8, e.Svprn = gnss::models::MakeSatNumber(g.Svprn + 5, 8);
            e.TocGpsWeek = static_cast<uint16_t>(g.TocGpsWeek - 1356);
            nav.Ephemerides.push_back(e);
        }
        // GLONASS state vectors at 00:00 and 00:30 (UTC = GPS - 15 s in 2010).
        for (const gnss::models::EphemData& g : gps.Ephemerides) {
            if (g.Svprn > 24) continue;
            for (double tb : {t0, t0 + 1800}) {
                const double toe = g.TocGpsWeek * 604800.0 + g.toe;
                if (std::fabs(tb - toe) > 7200) continue;
                gnss::models::SatPosition sp;
                gnss::models::EphemSatPosition(g, sp, tb - std::floor(tb / 604800) * 604800);
                gnss::models::EphemData r;
                r.SatCode = 2, r.Svprn = gnss::models::MakeSatNumber(g.Svprn, 2);
                r.LeapSec = 15;
                const double utc = tb - 15;
                r.TocGpsWeek = static_cast<uint16_t>(std::floor(utc / 604800));
                r.toc = static_cast<int32_t>(std::lround(utc - r.TocGpsWeek * 604800.0));
                r.toe = static_cast<int32_t>(std::lround(std::fmod(utc, 86400.0)));
                r.freqNum = static_cast<int8_t>(kGlonassChannel[g.Svprn % 8]);
                const double p[3] = {sp.X, sp.Y, sp.Z}, v[3] = {sp.Vx, sp.Vy, sp.Vz};
                for (int k = 0; k < 3; ++k) r.pos[k] = p[k] / 1000, r.vel[k] = v[k] / 1000;
                nav.Ephemerides.push_back(r);
            }
        }
    }

    // The code range (m) at receiver x for a signal received at t: the
    // geometric range in the frame of reception less the satellite clock.
    bool Code(int sat, double t, const double* x, double& code, double& lambda1, double& lambda2) const {
        code = 2.2e7;
        for (int i = 0; i < 4; ++i) {
            mzb::SatelliteState s;
            if (!mzb::SatelliteAtTransmission(nav, sat, t, code, s)) return false;
            const double tau = std::hypot(s.X - x[0], s.Y - x[1], s.Z - x[2]) / kC;
            const double a = 7.2921151467e-5 * tau;
            const double sx = s.X * std::cos(a) + s.Y * std::sin(a), sy = -s.X * std::sin(a) + s.Y * std::cos(a);
            code = std::hypot(sx - x[0], sy - x[1], s.Z - x[2]) - kC * s.Clock;
        }
        // The bands' frequencies (Hz) from the systems' ICDs: GPS L1/L2,
        // GLONASS L1/L2 of channel k (1602 + 0.5625 k, 1246 + 0.4375 k MHz),
        // Galileo E1/E5a, BeiDou B1I/B2I.
        double f1 = 1575.42e6, f2 = 1227.60e6;
        switch (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat))) {
            case 2: {
                const int k = kGlonassChannel[gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(sat)) % 8];
                f1 = 1602.0e6 + 0.5625e6 * k, f2 = 1246.0e6 + 0.4375e6 * k;
                break;
            }
            case 3:
                f2 = 1176.45e6;
                break;
            case 8:
                f1 = 1561.098e6, f2 = 1207.14e6;
                break;
            default:
                break;
        }
        lambda1 = kC / f1, lambda2 = kC / f2;
        return true;
    }

    // A differential ionosphere in the rover's observations: 4 - 7 cm on
    // GPS L1 by satellite, changing by +-change of it over the 20 minutes
    // (a sine of 600 s), on each band as
    // (lambda / lambda_L1)² of it (first order, 40.3 TEC / f²; Teunissen &
    // Kleusberg 1998, ch. 5), codes delayed and phases advanced.
    void AddIonosphere(mzb::ObsFile& r, double change = 0.2) const {
        const double lambdaL1 = kC / 1575.42e6;
        for (auto& epoch : r.Epochs)
            for (auto& s : epoch.Sats) {
                double code = 0, l1 = 0, l2 = 0;
                ASSERT_TRUE(Code(s.Prn, epoch.Time, rover, code, l1, l2));
                const double i = (0.04 + 0.03 * (s.Prn % 7) / 6.0) * (1 + change * std::sin((epoch.Time - t0) / 600));
                const double i1 = i * (l1 / lambdaL1) * (l1 / lambdaL1), i2 = i * (l2 / lambdaL1) * (l2 / lambdaL1);
                for (double* code : {&s.C1, &s.P1})
                    if (*code != 0) *code += i1;  // a missing code stays missing
                s.P2 += i2;
                s.L1 -= i1 / l1, s.L2 -= i2 / l2;
            }
    }

    // The first epoch's reference satellite of each system: the satellites
    // whose residual lines are the zeros of a reference.
    static std::map<int, int> FirstReferences(const mzb::BaselineResult& res) {
        std::map<int, int> refs;  // system -> satellite
        for (const auto& l : res.Residuals)
            if (l.Time == res.Epochs.front().Time && l.Phase == 0 && l.Code == 0)
                refs[gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(l.Prn))] = l.Prn;
        return refs;
    }

    // A slip (7 cycles on L1, 5 on L2, flagged) at the rover from epoch 20
    // on in each of these satellites.
    static void Slip(mzb::ObsFile& r, const std::map<int, int>& refs) {
        for (size_t k = 20; k < r.Epochs.size(); ++k)
            for (auto& s : r.Epochs[k].Sats)
                for (const auto& [system, prn] : refs)
                    if (s.Prn == prn) {
                        s.L1 += 7, s.L2 += 5;
                        if (k == 20) s.Lli1 = s.Lli2 = 1;
                    }
    }

    // 20 minutes at 30 s in RINEX 3.03 from the receiver at x.
    std::string Observations(const double* x, int integerSeed) const {
        char buf[160];
        std::string out = "     3.03           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n";
        std::snprintf(buf, sizeof buf, "%14.4f%14.4f%14.4f                  APPROX POSITION XYZ\n", x[0] + 3, x[1] - 2, x[2] + 1);
        out += buf;
        out +=
            "G    4 C1C L1C C2W L2W                                      SYS / # / OBS TYPES\n"
            "R    4 C1C L1C C2P L2P                                      SYS / # / OBS TYPES\n"
            "E    4 C1C L1C C5Q L5Q                                      SYS / # / OBS TYPES\n"
            "C    4 C2I L2I C7I L7I                                      SYS / # / OBS TYPES\n"
            "                                                            END OF HEADER\n";
        for (int k = 0; k <= 40; ++k) {
            const double t = t0 + 30.0 * k;
            std::vector<std::string> lines;
            for (int system : {1, 2, 3, 8})
                for (int n = 1; n <= 37; ++n) {
                    const int sat = gnss::models::MakeSatNumber(n, system);
                    double code = 0, l1 = 0, l2 = 0;
                    if (sat == 0 || !Code(sat, t, x, code, l1, l2)) continue;
                    // Integers of their own at each receiver, satellite and band.
                    const double n1 = (sat * 37 + integerSeed * 11) % 200 - 100.0, n2 = (sat * 53 + integerSeed * 7) % 150;
                    std::snprintf(buf, sizeof buf, "%s%14.3f  %14.3f  %14.3f  %14.3f  \n",
                                  gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)).c_str(), code,
                                  code / l1 + n1, code, code / l2 + n2);
                    lines.push_back(buf);
                }
            std::snprintf(buf, sizeof buf, "> 2010 07 01 00 %02d %10.7f  0%3zu\n", k / 2, (k % 2) * 30.0, lines.size());
            out += buf;
            for (const std::string& l : lines) out += l;
        }
        return out;
    }
};

TEST_F(SyntheticVector, EachSystemAgainstItsOwnReference) {
    mzb::ObsFile b, r;
    ASSERT_NO_FATAL_FAILURE(ReadBoth(b, r));
    struct Case {
        const char* systems;
        bool fixed;
        bool glonass;  // GLONASS ambiguities present, left float
    } cases[] = {{"G", true, false}, {"E", true, false}, {"C", true, false}, {"R", false, true}, {"GREC", true, true}};
    for (const Case& c : cases) {
        mzb::BaselineOptions o = Options(c.systems);
        const auto res = mzb::ProcessStatic(r, b, nav, o);
        ASSERT_TRUE(res.Ok) << c.systems << ": " << res.Error;
        const auto& s = res.Epochs.back();
        EXPECT_EQ(s.Quality, c.fixed ? 1 : 2) << c.systems;
        EXPECT_LT(std::hypot(s.X - rover[0], s.Y - rover[1], s.Z - rover[2]), 0.002) << c.systems;
        if (c.glonass) {
            EXPECT_LT(res.FixedAmbiguities, res.Ambiguities) << c.systems;
        } else if (c.fixed) {
            EXPECT_EQ(res.FixedAmbiguities, res.Ambiguities) << c.systems;
        }
        EXPECT_GE(s.Satellites, c.fixed && c.glonass ? 20 : 5) << c.systems;
    }
}

// The automatic bands of the four systems, each held on both bands at both
// ends: every system is named and takes both, BeiDou B1I+B2I among them
// (its satellites were counted under another index and it kept B1I alone,
// untold), and the vector is the one of both bands asked for.
TEST_F(SyntheticVector, AutomaticBandsOfEverySystem) {
    mzb::ObsFile b, r;
    ASSERT_NO_FATAL_FAILURE(ReadBoth(b, r));
    mzb::BaselineOptions o = Options("GREC");
    o.Frequencies = 0;
    const auto automatic = mzb::ProcessStatic(r, b, nav, o);
    ASSERT_TRUE(automatic.Ok) << automatic.Error;
    EXPECT_NE(std::find(automatic.Notes.begin(), automatic.Notes.end(),
                        "bands: GPS L1+L2, GLONASS L1+L2, Galileo E1+E5a, BeiDou B1I+B2I"),
              automatic.Notes.end());
    o.Frequencies = 2;
    const auto both = mzb::ProcessStatic(r, b, nav, o);
    ASSERT_TRUE(both.Ok) << both.Error;
    const auto &x = automatic.Epochs.back(), &y = both.Epochs.back();
    EXPECT_EQ(std::hypot(x.X - y.X, x.Y - y.Y, x.Z - y.Z), 0.0);
    EXPECT_EQ(automatic.Ambiguities, both.Ambiguities);
}

// The same vector with a differential ionosphere in the rover's
// observations (AddIonosphere). Unmodelled it leaves one system's vector float 12 - 22 mm
// off and fixes the four systems' 11 cm off; as loosely weighted parameters
// (1 m/km: 15 cm on the 150 m) the vector stays within 1.2 mm on every
// system's frequencies and references (GLONASS float). Measured here.
TEST_F(SyntheticVector, WeightedIonosphereOnEverySystem) {
    mzb::ObsFile b, r;
    ASSERT_NO_FATAL_FAILURE(ReadBoth(b, r));
    ASSERT_NO_FATAL_FAILURE(AddIonosphere(r));
    struct Case {
        const char* systems;
        bool fixed;
    } cases[] = {{"G", true}, {"E", true}, {"C", true}, {"R", false}, {"GREC", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systems);
        mzb::BaselineOptions o = Options(c.systems);
        o.Iono = mzb::Ionosphere::Off;
        const auto off = mzb::ProcessStatic(r, b, nav, o);
        o.Iono = mzb::Ionosphere::Weighted;
        o.IonosphereSigmaPerKm = 1.0;
        const auto w = mzb::ProcessStatic(r, b, nav, o);
        ASSERT_TRUE(off.Ok && w.Ok) << off.Error << w.Error;
        const auto &so = off.Epochs.back(), &sw = w.Epochs.back();
        std::printf("%s: off q%d %.1f mm, weighted q%d %.2f mm\n", c.systems, so.Quality,
                    std::hypot(so.X - rover[0], so.Y - rover[1], so.Z - rover[2]) * 1000, sw.Quality,
                    std::hypot(sw.X - rover[0], sw.Y - rover[1], sw.Z - rover[2]) * 1000);
        EXPECT_GT(std::hypot(so.X - rover[0], so.Y - rover[1], so.Z - rover[2]), 0.01);
        EXPECT_EQ(sw.Quality, c.fixed ? 1 : 2);
        EXPECT_LT(std::hypot(sw.X - rover[0], sw.Y - rover[1], sw.Z - rover[2]), 0.002);
    }
}

// The same vector processed as a moving rover: every system against its
// own reference, each on its own wavelengths, GLONASS float beside the
// others' fixed integers. Then a slip (7 cycles on L1, 5 on L2, flagged)
// at the rover in each system's first reference half-way through: the
// filters move each system's reference to another of its satellites, and
// a GLONASS reference change must carry its float states over the two
// wavelengths (a'_i = a_i - (lambda_q / lambda_i) a_q), or the float
// positions after it lie centimetres off (29 mm with the ratio taken as 1). The observations are computed
// without noise (rounded to the millimetre), so the float positions lie
// within millimetres as well once the code has averaged down.
TEST_F(SyntheticVector, KinematicFilterOnEverySystem) {
    mzb::ObsFile b, r;
    ASSERT_NO_FATAL_FAILURE(ReadBoth(b, r));
    struct Case {
        const char* systems;
        bool fixed;    // fixed epochs expected (all but the first few)
        bool glonass;  // GLONASS ambiguities present, left float
    } cases[] = {{"G", true, false}, {"E", true, false}, {"C", true, false}, {"R", false, true}, {"GREC", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systems);
        mzb::BaselineOptions o = Options(c.systems);
        for (bool slipped : {false, true}) {
            SCOPED_TRACE(slipped ? "slip in each reference" : "no slip");
            mzb::ObsFile rs = r;
            const auto first = mzb::ProcessKinematic(rs, b, nav, o);
            ASSERT_TRUE(first.Ok) << first.Error;
            if (slipped) {
                const auto refs = FirstReferences(first);
                ASSERT_EQ(refs.size(), std::string(c.systems).size());
                Slip(rs, refs);
            }
            const auto res = slipped ? mzb::ProcessKinematic(rs, b, nav, o) : first;
            ASSERT_TRUE(res.Ok) << res.Error;
            ASSERT_EQ(res.Epochs.size(), 41u);
            int fixed = 0;
            double worstFixed = 0, worstLate = 0;
            for (size_t k = 0; k < res.Epochs.size(); ++k) {
                const auto& s = res.Epochs[k];
                const double d = std::hypot(s.X - rover[0], s.Y - rover[1], s.Z - rover[2]);
                if (s.Quality == 1) ++fixed, worstFixed = std::max(worstFixed, d);
                if (k >= 5) worstLate = std::max(worstLate, d);
            }
            std::printf("%s%s: %d of 41 fixed, worst fixed %.2f mm, worst from the 6th epoch %.2f mm, %d of %d fixed\n",
                        c.systems, slipped ? " slipped" : "", fixed, worstFixed * 1000, worstLate * 1000, res.FixedAmbiguities,
                        res.Ambiguities);
            EXPECT_LT(worstFixed, 0.01);
            EXPECT_LT(worstLate, 0.005);
            if (c.fixed) {
                EXPECT_GE(fixed, 36);
            } else {
                EXPECT_EQ(fixed, 0);
                EXPECT_EQ(res.FixedAmbiguities, 0);
            }
            if (c.glonass && c.fixed) {
                EXPECT_LT(res.FixedAmbiguities, res.Ambiguities);
            }
            bool changed = false;
            for (const std::string& n : res.Notes)
                changed = changed || n.find("reference satellite changed") != std::string::npos;
            EXPECT_EQ(changed, slipped);
        }
    }
}

// The moving rover with the differential ionosphere of AddIonosphere: its
// delays as filter states (1 m/km: 15 cm on the 150 m, as the static test
// holds them) give the vector within a millimetre, fixed but GLONASS,
// across the slip in each first reference half-way through, whose
// reference change re-expresses the delays with the ambiguities
// (I'_i = I_i - I_q; left out, 5 mm); the short-baseline model lies
// centimetres off. Measured here: off up to 112 - 131 mm where it fixes,
// weighted within 0.5 mm from the 6th epoch on (GLONASS float 3.2 mm).
TEST_F(SyntheticVector, KinematicWeightedIonosphereOnEverySystem) {
    mzb::ObsFile b, r;
    ASSERT_NO_FATAL_FAILURE(ReadBoth(b, r));
    // Changing by 2 % (0.06 mm per 30 s at most): within the filter's
    // random walk of the delays on 150 m.
    ASSERT_NO_FATAL_FAILURE(AddIonosphere(r, 0.02));
    // GPS alone, GLONASS alone (float), and the four systems together, each
    // against its own reference (Galileo's and BeiDou's integers among them).
    struct Case {
        const char* systems;
        bool fixed;
    } cases[] = {{"G", true}, {"R", false}, {"GREC", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systems);
        mzb::BaselineOptions o = Options(c.systems);
        o.Iono = mzb::Ionosphere::Off;
        const auto off = mzb::ProcessKinematic(r, b, nav, o);
        ASSERT_TRUE(off.Ok) << off.Error;
        // The references are the highest satellites, whatever the model.
        const auto refs = FirstReferences(off);
        ASSERT_EQ(refs.size(), std::string(c.systems).size());
        double offWorst = 0;
        for (size_t k = 5; k < off.Epochs.size(); ++k) {
            const auto& s = off.Epochs[k];
            offWorst = std::max(offWorst, std::hypot(s.X - rover[0], s.Y - rover[1], s.Z - rover[2]));
        }
        // GLONASS's float ambiguities take up most of a steady delay.
        if (c.fixed) {
            EXPECT_GT(offWorst, 0.01);
        }
        o.Iono = mzb::Ionosphere::Weighted;
        o.IonosphereSigmaPerKm = 1.0;
        {
            mzb::ObsFile rs = r;
            Slip(rs, refs);
            const auto w = mzb::ProcessKinematic(rs, b, nav, o);
            ASSERT_TRUE(w.Ok) << w.Error;
            ASSERT_EQ(w.Epochs.size(), 41u);
            int fixed = 0;
            double worstLate = 0;
            for (size_t k = 0; k < w.Epochs.size(); ++k) {
                const auto& s = w.Epochs[k];
                fixed += s.Quality == 1;
                if (k >= 5) worstLate = std::max(worstLate, std::hypot(s.X - rover[0], s.Y - rover[1], s.Z - rover[2]));
            }
            std::printf("%s: off up to %.1f mm, weighted %d of 41 fixed, worst from the 6th epoch %.2f mm\n", c.systems,
                        offWorst * 1000, fixed, worstLate * 1000);
            EXPECT_LT(worstLate, c.fixed ? 0.001 : 0.004);
            if (c.fixed) {
                EXPECT_GE(fixed, 30);
            } else {
                EXPECT_EQ(fixed, 0);
            }
        }
    }
}

}  // namespace

namespace {

// Each navigation file's records as the engine keeps them, by system; the
// expected counts are the records in the files (their first lines, counted
// by grep): a mixed file's other systems' records are passed over (a file
// of QZSS or SBAS alone is refused: BadInputGetsAClearError), a damaged one
// (galileo3.15n's second, ". 000000000000D+00") is left out and counted.
TEST(MultiSystem, NavigationFilesReadByTheirSystems) {
    struct Row {
        const char* file;
        int gps, glonass, galileo, beidou, skipped;
    } rows[] = {
        {"brdc0910.09g", 0, 912, 0, 0, 0},
        {"testglo.12n", 15, 7, 0, 0, 0},
        {"14601736.18n", 7, 0, 0, 0, 0},
        {"galileo3.15n", 0, 0, 2, 0, 1},
        {"BRDC00IGS_R_20201360000_01D_MN.rnx", 0, 0, 4, 0, 0},
    };
    for (const Row& r : rows) {
        mzb::NavFile nav;
        std::string e;
        ASSERT_TRUE(mzb::ParseNav(Slurp(Rinex(r.file)), nav, e)) << r.file << ": " << e;
        std::map<int, int> count;
        for (const auto& eph : nav.Ephemerides) {
            ++count[eph.SatCode];
            EXPECT_EQ(gnss::models::SatNumberToSystem(eph.Svprn), eph.SatCode) << r.file;
            // R22 writes its frequency number -3 as the byte 253.
            if (eph.SatCode == 2 && gnss::models::SatNumberToPrn(eph.Svprn) == 22 && std::string(r.file) == "brdc0910.09g") {
                EXPECT_EQ(eph.freqNum, -3);
            }
        }
        EXPECT_EQ(count[1], r.gps) << r.file;
        EXPECT_EQ(count[2], r.glonass) << r.file;
        EXPECT_EQ(count[3], r.galileo) << r.file;
        EXPECT_EQ(count[8], r.beidou) << r.file;
        EXPECT_EQ(nav.Skipped, r.skipped) << r.file;
    }
    mzb::NavFile beidou;
    std::string e;
    ASSERT_TRUE(mzb::ParseNav(kBeidouNav, beidou, e)) << e;
    ASSERT_EQ(beidou.Ephemerides.size(), 2u);
    // BDT week 749 from the record's own week field; toc 00:00 BDT of Friday.
    EXPECT_EQ(beidou.Ephemerides[0].TocGpsWeek, 749);
    EXPECT_EQ(beidou.Ephemerides[0].toc, 432000);
}

// Each system's satellites of a mixed RINEX 2 epoch (GPS, GLONASS and
// Galileo; SBAS passed over), and the header of a file whose writer shifted
// the position and antenna columns (georinex's demo.10o, from gLAB).
TEST(MultiSystem, MixedObservationFilesKeepEachSystem) {
    struct Row {
        const char* file;
        int gps, glonass, galileo;  // satellites of the first epoch, from its satellite list
        double x, h;                // header position X and antenna height, m
    } rows[] = {
        {"demo.10o", 10, 3, 0, 4789028.4701, 0.9030},
        {"14601736.18o", 5, 5, 2, -4647137.5830, 2.0},
        {"testglo.12o", 0, 6, 0, -3869297.5138, 0},
    };
    for (const Row& r : rows) {
        mzb::ObsFile obs;
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(Slurp(Rinex(r.file)), obs, e)) << r.file << ": " << e;
        ASSERT_FALSE(obs.Epochs.empty());
        std::map<int, int> count;
        for (const auto& s : obs.Epochs[0].Sats)
            ++count[gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Prn))];
        EXPECT_EQ(count[1], r.gps) << r.file;
        EXPECT_EQ(count[2], r.glonass) << r.file;
        EXPECT_EQ(count[3], r.galileo) << r.file;
        EXPECT_DOUBLE_EQ(obs.ApproxX, r.x) << r.file;
        EXPECT_DOUBLE_EQ(obs.AntennaH, r.h) << r.file;
    }
}

}  // namespace

namespace {

// The command: --systems chooses the systems, the residual lines name each
// system's satellites, and letters of no system are refused.
TEST(MultiSystem, CommandChoosesTheSystems) {
    mztest::IsolatedFolder dir("mzbaseline-systems");
    const std::string folder = dir.Path().string();
    const std::string program = "timeout 60 " + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline ";
    const std::string files = Rinex("testglo.12o") + " " + Rinex("testglo.12o") + " " + Rinex("testglo.12n");
    const std::string run =
        program + files + " --systems R -m 10 -o " + folder + "/r.pos --stat " + folder + "/r.stat 2>" + folder + "/r.err";
    ASSERT_EQ(std::system(run.c_str()), 0) << Slurp(folder + "/r.err");
    const std::string pos = Slurp(folder + "/r.pos"), stat = Slurp(folder + "/r.stat");
    // The last line float (Q 2 after the week, seconds and X, Y, Z).
    const size_t last = pos.rfind('\n', pos.size() - 2);
    ASSERT_NE(last, std::string::npos);
    int week = 0, q = 0;
    double tow, x, y, z;
    ASSERT_EQ(std::sscanf(pos.c_str() + last + 1, "%d %lf %lf %lf %lf %d", &week, &tow, &x, &y, &z, &q), 6);
    EXPECT_EQ(q, 2) << pos.substr(last + 1);
    EXPECT_NE(stat.find(",R14,1,"), std::string::npos);
    EXPECT_NE(Slurp(folder + "/r.err").find("float"), std::string::npos);
    // GPS alone: the file has no GPS satellite.
    const std::string gps = program + files + " --systems G -o " + folder + "/g.pos 2>" + folder + "/g.err";
    EXPECT_NE(std::system(gps.c_str()), 0);
    EXPECT_NE(Slurp(folder + "/g.err").find("no "), std::string::npos) << Slurp(folder + "/g.err");
    const std::string bad = program + files + " --systems GX 2>" + folder + "/x.err";
    const int rc = std::system(bad.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
    EXPECT_NE(Slurp(folder + "/x.err").find("--systems takes the letters"), std::string::npos);
}

}  // namespace

// A 60 km GPS vector whose observations are computed from the IGS final
// orbit (igs15904.sp3). Processed with that orbit it comes out within 2 mm; with the
// broadcast orbit alone its metre-level orbit errors scale by 60 km over
// 20 000 km to several millimetres (measured here: 7 mm).
TEST_F(SyntheticVector, LongVectorWithThePreciseOrbit) {
    mzb::NavFile broadcast;
    for (const gnss::models::EphemData& g : nav.Ephemerides)
        if (g.SatCode == 1) broadcast.Ephemerides.push_back(g);
    nav = broadcast;
    std::string e;
    ASSERT_TRUE(mzb::ParseSp3(Slurp(std::string(MZ_TESTDATA_DIR) + "/sp3/igs15904.sp3"), nav, e)) << e;
    mzb::NavFile lacking = nav;  // G05 from its broadcast orbit
    lacking.Precise.erase(5);
    const double far[3] = {base[0] + 40000.0, base[1] + 30000.0, base[2] - 32000.0};
    mzb::ObsFile b, r;
    ASSERT_TRUE(mzb::ParseObs(Observations(base, 1), b, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(Observations(far, 2), r, e)) << e;
    mzb::BaselineOptions o;
    o.ElevationMask = 10;
    o.Troposphere = false;
    o.Iono = mzb::Ionosphere::Off;  // none in the computed observations
    o.HaveBase = true;
    o.BaseX = base[0], o.BaseY = base[1], o.BaseZ = base[2];
    struct Case {
        const mzb::NavFile* orbits;
        double within, beyond;  // m
    } cases[] = {{&nav, 0, 0.002}, {&broadcast, 0.004, 0.05}};
    for (const Case& c : cases) {
        const auto res = mzb::ProcessStatic(r, b, *c.orbits, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        const auto& s = res.Epochs.back();
        EXPECT_EQ(s.Quality, 1);
        const double off = std::hypot(s.X - far[0], s.Y - far[1], s.Z - far[2]);
        EXPECT_GE(off, c.within);
        EXPECT_LT(off, c.beyond);
        bool noted = false;
        for (const auto& n : res.Notes) noted = noted || n.find("precise orbits used") != std::string::npos;
        EXPECT_EQ(noted, c.orbits == &nav);
    }
    // A satellite the precise orbit lacks takes its broadcast orbit, and the notes say so.
    const auto mixed = mzb::ProcessStatic(r, b, lacking, o);
    ASSERT_TRUE(mixed.Ok) << mixed.Error;
    const auto& m = mixed.Epochs.back();
    EXPECT_EQ(m.Quality, 1);
    EXPECT_LT(std::hypot(m.X - far[0], m.Y - far[1], m.Z - far[2]), 0.002);
    bool g05 = false;
    for (const auto& n : mixed.Notes)
        g05 = g05 || n == "precise orbits used; broadcast orbits where the precise orbit has no record, for G05";
    EXPECT_TRUE(g05);
}
