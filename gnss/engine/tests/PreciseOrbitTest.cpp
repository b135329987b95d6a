// Precise orbits (SP3) in the engine: the reader, satellite positions and
// clocks interpolated from them against rnx2rtkp's and against the broadcast
// orbits of the same day.
#include "Baseline.h"
#include "PppProducts.h"
#include "gnss/models/Constants.h"
#include "gnss/models/PreciseOrbit.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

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
// m at the three epochs below: its trace lines "sat= rs= dts=" (to the
// millimetre). At 00:05 the window is the file's first 11 records, off
// centre; both programs agree there too (a 10-record window, the engine's
// before, differed by up to 7 mm).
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
        EXPECT_NEAR(s.X, r.x, 0.001) << name;
        EXPECT_NEAR(s.Y, r.y, 0.001) << name;
        EXPECT_NEAR(s.Z, r.z, 0.001) << name;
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
    const gnss::models::PreciseNode& g2 = nav.Precise.at(2).front();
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
        {"UTC times",
         "#cP2010  7  1  0  0  0.00000000       1 ORBIT IGS05 HLM  IGS\n"
         "## 1590 345600.00000000   900.00000000 55378 0.0000000000000\n"
         "%c G  cc UTC ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n"
         "*  2010  7  1  0  0  0.00000000\n"
         "PG02 -14889.160729  -5131.952946 -21416.801336    269.108429\n"},
        {"a bad epoch", "#cP2010\n*  2010 13  1  0  0  0.00000000\n"},
        {"a record before an epoch", "#cP2010\nPG02 -14889.160729  -5131.952946 -21416.801336    269.108429\n"},
        {"a bad number",
         "#cP2010\n*  2010  7  1  0  0  0.00000000\nPG02 -14889.16x729  -5131.952946 -21416.801336    269.108429\n"},
        {"a short record", "#cP2010\n*  2010  7  1  0  0  0.00000000\nPG02 -14889.160729\n"},
    };
    for (const Case& c : cases) {
        mzb::NavFile out;
        std::string error;
        EXPECT_FALSE(mzb::ParseSp3(c.text, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The interpolation against the records it leaves out: each product taken
// at twice its spacing (every other record, 30 minutes), then asked at the
// records left out, where the file itself gives the answer. In the middle
// (a full centred window) the figures are those of the leave-out script
// (bench/gnss/precise_orbit_leave_out.py); the bounds stop the routines the
// interpolation replaced, which gave 4.0-5.9 cm (GPS) and 2.2-4.8 cm
// (GLONASS) there: ten records, an Earth-fixed frame or a window off
// centre. Galileo's E14 and E18 (eccentric orbits) are left out.
TEST(PreciseOrbit, RecordsLeftOutAreMet) {
    struct Case {
        const char* file;
        char system;
        double midRms, midMax, endRms;  // m; the script's figures: rms, max, rms at the ends
    } cases[] = {
        {"sp3/igs15904.sp3", 'G', 0.020, 0.08, 0.6},                                              // 0.0164 0.0708 0.491
        {"sp3/igl15253.sp3", 'R', 0.008, 0.02, 0.25},                                             // 0.0067 0.0158 0.196
        {"ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz", 'G', 0.021, 0.10, 0.6},    // 0.0177 0.0863 0.512
        {"ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz", 'R', 0.007, 0.015, 0.2},   // 0.0052 0.0129 0.144
        {"ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz", 'E', 0.002, 0.012, 0.03},  // 0.0015 0.0109 0.018
    };
    const std::set<int> eccentric = {gnss::models::MakeSatNumber(14, 3), gnss::models::MakeSatNumber(18, 3)};
    for (const Case& c : cases) {
        std::string text, e;
        ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/" + c.file, text, e)) << e;
        mzb::NavFile nav;
        ASSERT_TRUE(mzb::ParseSp3(text, nav, e)) << e;
        const std::string name = std::string(c.file) + " " + c.system;
        double mid2 = 0, end2 = 0, midMax = 0;
        int mids = 0, ends = 0;
        for (const auto& [sat, r] : nav.Precise) {
            if (gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat))[0] != c.system || eccentric.count(sat) ||
                r.size() < 30)
                continue;
            std::vector<gnss::models::PreciseNode> half;
            for (size_t k = 0; k < r.size(); k += 2) half.push_back(r[k]);
            for (size_t k = 1; k < 2 * half.size() - 1; k += 2) {
                gnss::models::PreciseState s;
                ASSERT_TRUE(gnss::models::PreciseOrbitAt(half, r[k].Time, s)) << name << " " << sat << " " << k;
                const double d = std::hypot(s.X - r[k].X, s.Y - r[k].Y, s.Z - r[k].Z);
                if (k < 10 || k > 2 * (half.size() - 6)) {
                    end2 += d * d, ++ends;
                } else {
                    mid2 += d * d, ++mids, midMax = std::max(midMax, d);
                }
            }
        }
        ASSERT_GT(mids, 300) << name;
        EXPECT_LT(std::sqrt(mid2 / mids), c.midRms) << name;
        EXPECT_LT(midMax, c.midMax) << name;
        EXPECT_LT(std::sqrt(end2 / ends), c.endRms) << name;
    }
}

// The velocity is the derivative of the interpolated position; the clock
// is linear between records and a record's own at its time.
TEST(PreciseOrbit, VelocityAndClock) {
    const mzb::NavFile nav = Precise({"igs15904.sp3"});
    const auto& r = nav.Precise.at(5);
    for (double t : {r[0].Time + 60, r[40].Time, r[40].Time + 450, r.back().Time - 30}) {
        gnss::models::PreciseState a, b, m;
        ASSERT_TRUE(gnss::models::PreciseOrbitAt(r, t - 0.5, a));
        ASSERT_TRUE(gnss::models::PreciseOrbitAt(r, t + 0.5, b));
        ASSERT_TRUE(gnss::models::PreciseOrbitAt(r, t, m));
        EXPECT_NEAR(m.Vx, b.X - a.X, 1e-4) << t;
        EXPECT_NEAR(m.Vy, b.Y - a.Y, 1e-4) << t;
        EXPECT_NEAR(m.Vz, b.Z - a.Z, 1e-4) << t;
        EXPECT_GT(std::hypot(m.Vx, m.Vy, m.Vz), 2500);  // a GPS satellite, Earth-fixed
    }
    gnss::models::PreciseState s;
    ASSERT_TRUE(gnss::models::PreciseOrbitAt(r, r[40].Time, s));
    EXPECT_EQ(s.X, r[40].X);
    EXPECT_EQ(s.Z, r[40].Z);
    double clock = 0;
    for (size_t k : {size_t{0}, size_t{40}, r.size() - 1}) {
        ASSERT_TRUE(gnss::models::PreciseClockAt(r, r[k].Time, clock));
        EXPECT_EQ(clock, r[k].Clock) << k;
    }
    ASSERT_TRUE(gnss::models::PreciseClockAt(r, r[40].Time + 300, clock));
    EXPECT_NEAR(clock, r[40].Clock + (r[41].Clock - r[40].Clock) / 3, 1e-18);
    // G01 has no clock in the file: its orbit serves, its clock does not.
    EXPECT_TRUE(gnss::models::PreciseOrbitAt(nav.Precise.at(1), r[40].Time, s));
    EXPECT_FALSE(gnss::models::PreciseClockAt(nav.Precise.at(1), r[40].Time, clock));
}

// What the interpolation refuses: times beyond a tenth of the spacing past
// either end, a window across a missing record, fewer than 11 records.
TEST(PreciseOrbit, InterpolationRefusals) {
    const mzb::NavFile nav = Precise({"igs15904.sp3"});
    const std::vector<gnss::models::PreciseNode>& r = nav.Precise.at(5);
    std::vector<gnss::models::PreciseNode> gap = r;
    gap.erase(gap.begin() + 30);
    const std::vector<gnss::models::PreciseNode> few(r.begin(), r.begin() + 10), eleven(r.begin(), r.begin() + 11);
    struct Case {
        const char* what;
        const std::vector<gnss::models::PreciseNode>& nodes;
        double t;
        bool answered;
    } cases[] = {
        {"at the first record", r, r.front().Time, true},
        {"90 s before the first", r, r.front().Time - 90, true},
        {"91 s before the first", r, r.front().Time - 91, false},
        {"90 s after the last", r, r.back().Time + 90, true},
        {"91 s after the last", r, r.back().Time + 91, false},
        {"five records from a gap", gap, gap[24].Time, true},
        {"four records from a gap", gap, gap[25].Time, false},
        {"beside a gap", gap, gap[29].Time + 100, false},
        {"after a gap, five records on", gap, gap[35].Time, true},
        {"eleven records", eleven, eleven[5].Time + 100, true},
        {"ten records", few, few[5].Time, false},
    };
    for (const Case& c : cases) {
        gnss::models::PreciseState s;
        EXPECT_EQ(gnss::models::PreciseOrbitAt(c.nodes, c.t, s), c.answered) << c.what;
    }
}

}  // namespace
