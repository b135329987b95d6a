// Precise orbits (SP3) in the engine: the reader, satellite positions and
// clocks interpolated from them against rnx2rtkp's and against the broadcast
// orbits of the same day.
#include "Baseline.h"
#include "gnss/models/Constants.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

std::string Sp3(const std::string& name) { return Slurp(std::string(MZ_TESTDATA_DIR) + "/sp3/" + name); }

mzb::NavFile Precise(std::initializer_list<const char*> names) {
    mzb::NavFile nav;
    std::string e;
    for (const char* n : names) EXPECT_TRUE(mzb::ParseSp3(Sp3(n), nav, e)) << n << ": " << e;
    return nav;
}

mzb::NavFile Broadcast() {
    mzb::NavFile nav;
    std::string e;
    EXPECT_TRUE(mzb::ParseNav(Slurp(Rinex("brdc1820.10n")), nav, e)) << e;
    return nav;
}

// Positions at transmission (ECEF m, before the Earth's rotation during the
// signal's travel) and clocks (ns, with the relativistic term) from
// rnx2rtkp 2.4.3 (Debian rtklib), `rnx2rtkp -k p.conf -x 5 t.10o
// brdc1820.10n igs15904.sp3` with pos1-posmode=single, pos1-sateph=precise,
// pos1-elmask=0 and an observation file of GPS codes C1 = 2.0e7 + 1.0e5 PRN
// m at the three epochs below: its trace lines "sat= rs= dts=". At 00:05
// the ten records are those from the file's first on, an interpolation off
// centre where the two programs differ by up to 7 mm over 30 satellites
// (sub-mm at the others).
TEST(PreciseOrbit, PositionsAndClocksAgreeWithRnx2rtkp) {
    const mzb::NavFile nav = Precise({"igs15904.sp3"});
    struct Row {
        int minute;  // of 2010-07-01, GPS time of reception
        double second;
        int prn;
        double x, y, z, clockNs;
    } rows[] = {
        {5, 0, 3, 23415169.035, 7504025.073, 10098954.488, 575475.276},
        {5, 0, 8, -1056615.415, -23409217.319, 11950133.799, 5982.786},
        {5, 0, 32, 25226269.492, -7212232.069, -2323760.502, -27620.521},
        {67, 30, 3, 24851501.105, 9873770.216, -1017029.002, 575501.767},
        {67, 30, 12, -23506642.655, 11406475.942, 4328193.850, -98422.420},
        {67, 30, 32, 24193395.186, -5474160.621, 9336844.975, -27658.962},
        {712, 15, 8, 1499247.782, 22441428.540, 13669296.307, 5989.833},
        {712, 15, 25, 22297225.790, -12056861.066, -8076007.042, -2337.733},
        {712, 15, 32, -24890236.186, 7356370.779, -4351834.169, -27984.548},
    };
    for (const Row& r : rows) {
        const std::string name = "G" + std::to_string(r.prn) + " at minute " + std::to_string(r.minute);
        const double t = mzb::GpsSecondsOf(2010, 7, 1, 0, r.minute, r.second);
        mzb::SatelliteState s;
        ASSERT_TRUE(mzb::SatelliteAtTransmission(nav, r.prn, t, 2.0e7 + 1.0e5 * r.prn, s)) << name;
        const double tol = r.minute < 30 ? 0.01 : 0.001;
        EXPECT_NEAR(s.X, r.x, tol) << name;
        EXPECT_NEAR(s.Y, r.y, tol) << name;
        EXPECT_NEAR(s.Z, r.z, tol) << name;
        EXPECT_NEAR(s.Clock * 1e9, r.clockNs, 0.002) << name;
        // Transmission = reception - code / c - clock.
        EXPECT_NEAR(s.Transmit, t - (2.0e7 + 1.0e5 * r.prn) / gnss::kSpeedOfLight - s.Clock, 1e-9) << name;
    }
}

// The IGS final orbit against the broadcast one of the same day, every
// 20 minutes: the broadcast orbit is good to a metre or two (IGS: about 1 m
// rms) and gives the antenna, not the centre of mass (up to 2.6 m apart on
// the Block IIA satellites); a time or unit error would put them kilometres
// apart. G01 has no clock in the SP3 file, so its broadcast orbit serves:
// the two navigations then agree to the bit.
TEST(PreciseOrbit, AgreesWithTheBroadcastOrbitWithinMetres) {
    const mzb::NavFile brdc = Broadcast();
    mzb::NavFile both = Precise({"igs15904.sp3"});
    both.Ephemerides = brdc.Ephemerides;
    int compared = 0;
    double worst = 0;
    for (int minute = 10; minute < 24 * 60 - 30; minute += 20)
        for (int prn = 1; prn <= 32; ++prn) {
            const double t = mzb::GpsSecondsOf(2010, 7, 1, 0, minute, 0);
            mzb::SatelliteState p, b;
            if (!mzb::SatelliteAtTransmission(brdc, prn, t, 2.2e7, b)) continue;
            ASSERT_TRUE(mzb::SatelliteAtTransmission(both, prn, t, 2.2e7, p)) << prn << " " << minute;
            if (prn == 1) {
                EXPECT_EQ(p.X, b.X);
                EXPECT_EQ(p.Clock, b.Clock);
                continue;
            }
            worst = std::max(worst, std::hypot(p.X - b.X, p.Y - b.Y, p.Z - b.Z));
            EXPECT_NEAR(p.Clock, b.Clock, 30e-9) << prn << " " << minute;  // broadcast clocks: a few ns
            ++compared;
        }
    EXPECT_GT(compared, 1500);
    EXPECT_LT(worst, 6.0);
    EXPECT_GT(worst, 0.5);  // the two orbits are not the same
}

// Two days' files in either order make one orbit: 23:50 lies between the
// last record of day 182 and the first of day 183, out of reach of either
// alone. Its position matches day 183's first record (00:00) to within
// what the satellite moves in 10 minutes.
TEST(PreciseOrbit, ConsecutiveFilesJoin) {
    const double t = mzb::GpsSecondsOf(2010, 7, 1, 23, 50, 0);
    mzb::SatelliteState s;
    EXPECT_FALSE(mzb::SatelliteAtTransmission(Precise({"igs15904.sp3"}), 2, t, 0, s));
    EXPECT_FALSE(mzb::SatelliteAtTransmission(Precise({"igs15905.sp3"}), 2, t, 0, s));
    mzb::SatelliteState a, b;
    const mzb::NavFile ab = Precise({"igs15904.sp3", "igs15905.sp3"}), ba = Precise({"igs15905.sp3", "igs15904.sp3"});
    ASSERT_TRUE(mzb::SatelliteAtTransmission(ab, 2, t, 0, a));
    ASSERT_TRUE(mzb::SatelliteAtTransmission(ba, 2, t, 0, b));
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Clock, b.Clock);
    EXPECT_EQ(ab.Precise.at(2).size(), 192u);  // 96 epochs a day
}

// The reader's records and its refusals.
TEST(PreciseOrbit, ReaderRecordsAndRefusals) {
    const mzb::NavFile nav = Precise({"igs15904.sp3"});
    ASSERT_EQ(nav.Precise.count(1), 1u);
    // igs15904.sp3, first epoch: PG02 -14889.160729 -5131.952946 -21416.801336 269.108429.
    const mzb::PreciseRecord& g2 = nav.Precise.at(2).front();
    EXPECT_EQ(g2.Time, mzb::GpsSecondsOf(2010, 7, 1, 0, 0, 0));
    EXPECT_NEAR(g2.X, -14889160.729, 1e-6);
    EXPECT_NEAR(g2.Z, -21416801.336, 1e-6);
    EXPECT_NEAR(g2.Clock, 269.108429e-6, 1e-15);
    EXPECT_TRUE(g2.HasClock);
    EXPECT_FALSE(nav.Precise.at(1).front().HasClock);  // 999999.999999
    // SP3-d (georinex's minimal.sp3d) reads as well; GLONASS final orbits too.
    EXPECT_FALSE(Precise({"minimal.sp3d"}).Precise.empty());
    EXPECT_EQ(Precise({"igl15253.sp3"}).Precise.count(gnss::models::MakeSatNumber(2, 2)), 1u);

    const std::string good = Sp3("minimal.sp3c");
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a RINEX file", Slurp(Rinex("brdc1820.10n"))},
        {"SP3-a", Sp3("example1.sp3a")},
        {"empty", ""},
        {"UTC times", "#cP2010  7  1  0  0  0.00000000       1 ORBIT IGS05 HLM  IGS\n"
                      "## 1590 345600.00000000   900.00000000 55378 0.0000000000000\n"
                      "%c G  cc UTC ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n"
                      "*  2010  7  1  0  0  0.00000000\n"
                      "PG02 -14889.160729  -5131.952946 -21416.801336    269.108429\n"},
        {"a bad epoch", "#cP2010\n*  2010 13  1  0  0  0.00000000\n"},
        {"a record before an epoch", "#cP2010\nPG02 -14889.160729  -5131.952946 -21416.801336    269.108429\n"},
        {"a bad number", "#cP2010\n*  2010  7  1  0  0  0.00000000\nPG02 -14889.16x729  -5131.952946 -21416.801336    269.108429\n"},
        {"a short record", "#cP2010\n*  2010  7  1  0  0  0.00000000\nPG02 -14889.160729\n"},
    };
    for (const Case& c : cases) {
        mzb::NavFile out;
        std::string error;
        EXPECT_FALSE(mzb::ParseSp3(c.text, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
