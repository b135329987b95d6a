// 0759 - 3040 processed as a moving rover (3040), 1 h at 30 s: the filter's
// fixed epochs lie on the static vector of the same hour, none off by more
// than 3 cm where five satellites or fewer leave no residual check; and
// slips put into one satellite's phases (2 cycles on L1 alone, which no
// detector of one band sees, 40 that phase minus code sees, and on both
// bands ones the dual-band detectors see or miss) give no wrong fixed epoch.
#include "Baseline.h"
#include "gnss/models/Constants.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

struct Counts {
    int fixed = 0, floating = 0, wrong = 0;
    double worst = 0;
};

Counts Against(const mzb::BaselineResult& r, const mzb::Solution& ref) {
    Counts c;
    for (const auto& s : r.Epochs) {
        if (s.Quality != 1) {
            ++c.floating;
            continue;
        }
        ++c.fixed;
        const double d = std::sqrt(std::pow(s.X - ref.X, 2) + std::pow(s.Y - ref.Y, 2) + std::pow(s.Z - ref.Z, 2));
        c.worst = std::max(c.worst, d);
        if (d > 0.03) ++c.wrong;
    }
    return c;
}

class KinematicBaseline : public ::testing::Test {
protected:
    void SetUp() override {
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(Slurp(Rinex("30400920.05o")), rover, e) &&
                    mzb::ParseObs(Slurp(Rinex("07590920.05o")), base, e) && mzb::ParseNav(Slurp(Rinex("07590920.05n")), nav, e))
            << e;
    }
    mzb::BaselineOptions Options(double mask, int freq) {
        mzb::BaselineOptions o = mzb::test::HourOptions(mask, freq);
        EXPECT_TRUE(o.BaseAntenna.Known);
        return o;
    }
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
};

// The static hour mark to mark, L1+L2 at 10°: rnx2rtkp fix-and-hold through
// mzprocess on these files (dX -2022.77098, dY 468.63021, dZ -2610.28848 m).
mzb::Solution StaticHour() {
    mzb::Solution s;
    s.X = -3976219.5082 - 2022.77098, s.Y = 3382372.5671 + 468.63021, s.Z = 3652512.9849 - 2610.28848;
    return s;
}

TEST_F(KinematicBaseline, FixedEpochsLieOnTheStaticVector) {
    struct Row {
        double mask;
        int freq;
        // Fixed epochs of 120 at least; rnx2rtkp kinematic (forward,
        // continuous, ratio 3, the settings of bench_mzprocess) on these
        // files fixes 114 (1 wrong), 114 (1 wrong), 109 (16 wrong, all at
        // five satellites or fewer) and 117 (1 wrong).
        int leastFixed;
        // Farthest fixed epoch: 3 cm at every setting. At 10° the setting
        // G08's last minutes at 12° (3 - 8 cm of phase error) pull the epoch
        // of 00:27:30 3.2 cm off under the elevation model's weights alone
        // (rnx2rtkp's fix of it lies 3.3 cm off).
        double worst;
    } rows[] = {{10, 2, 118, 0.03}, {15, 1, 110, 0.03}, {25, 1, 40, 0.03}, {10, 1, 118, 0.03}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.mask) + " degrees, L" + (r.freq == 2 ? "1+L2" : "1"));
        const auto k = mzb::ProcessKinematic(rover, base, nav, Options(r.mask, r.freq));
        ASSERT_TRUE(k.Ok) << k.Error;
        EXPECT_EQ(k.Epochs.size(), 120u);  // an epoch every 30 s of the hour
        const Counts c = Against(k, StaticHour());
        EXPECT_GE(c.fixed, r.leastFixed);
        EXPECT_LE(c.worst, r.worst);
        for (const auto& s : k.Epochs) {
            EXPECT_GT(s.Qxx, 0);
            if (s.Quality == 1 && s.Satellites <= 5) {
                const auto& ref = StaticHour();
                EXPECT_LE(std::sqrt(std::pow(s.X - ref.X, 2) + std::pow(s.Y - ref.Y, 2) + std::pow(s.Z - ref.Z, 2)), 0.03)
                    << s.Time;
            }
        }
    }
}

// The forward filter alone (and the real-time engine, which runs it): its
// first epoch rests on that epoch's code, and at L1 and 20 degrees a ratio
// of 3.3 picked 4 of its 5 ambiguities wrong, a "fixed" position 1.68 m off
// the static one. `rnx2rtkp -p 2 -m 20 -f 1 -v 3 -r <0759's header position>
// 30400920.05o 07590920.05o 07590920.05n` (forward, continuous) leaves that
// epoch float at a ratio of 1.1 and fixes from 518520 on. At 10 degrees,
// after G08's slips at 11.8 degrees, 2 of 6 ambiguities fixed at a formal
// sigma of 3.6 cm put 520110 10.7 cm off (rnx2rtkp: float, ratio 1.6).
// Every fixed epoch within 5 cm of the static vector, however held.
TEST_F(KinematicBaseline, ForwardFilterFixesNoWrongIntegersOnItsFirstEpochs) {
    const double week = mzb::GpsSecondsOf(2005, 3, 27, 0, 0, 0);  // GPS week 1316's start
    struct Row {
        double mask;
        int freq;
        int holdAfter;  // 0: no hold
        // of 120 (measured 69, 74, 69, 107, 40, 79, 112: a fix counts once
        // a run of three epochs has fixed its integers)
        int leastFixed;
    } rows[] = {{20, 1, 0, 66}, {20, 1, 3, 66}, {20, 1, 10, 66}, {15, 1, 0, 104},
                {25, 1, 3, 37}, {20, 2, 0, 76}, {10, 1, 0, 109}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.mask) + " degrees, L" + (r.freq == 2 ? "1+L2" : "1") + ", hold after " +
                     std::to_string(r.holdAfter));
        mzb::BaselineOptions o = Options(r.mask, r.freq);
        o.Kinematic = o.Forward = true;
        o.Hold = r.holdAfter > 0;
        o.HoldAfter = r.holdAfter;
        const auto k = mzb::ProcessKinematic(rover, base, nav, o);
        ASSERT_TRUE(k.Ok) << k.Error;
        ASSERT_EQ(k.Epochs.size(), 120u);
        EXPECT_NEAR(k.Epochs.front().Time - week, 518400, 1e-6);
        const auto& ref = StaticHour();
        int fixed = 0;
        for (const auto& s : k.Epochs) {
            if (s.Quality != 1) continue;
            ++fixed;
            EXPECT_LE(std::sqrt(std::pow(s.X - ref.X, 2) + std::pow(s.Y - ref.Y, 2) + std::pow(s.Z - ref.Z, 2)), 0.05)
                << "fixed at " << s.Time - week;
        }
        EXPECT_GE(fixed, r.leastFixed);
    }
}

TEST_F(KinematicBaseline, SlipsGiveNoWrongFixedEpochs) {
    // The satellites of the middle epoch by elevation at the rover: the
    // highest (the reference, from the first epoch on) and the third.
    const auto clean = mzb::ProcessKinematic(rover, base, nav, Options(15, 1));
    ASSERT_TRUE(clean.Ok) << clean.Error;
    const double mid = rover.Epochs[60].Time;
    std::vector<std::pair<double, int>> byElevation;
    for (const auto& r : clean.Residuals)
        if (std::fabs(r.Time - mid) < 0.5 && r.Band == 1) byElevation.emplace_back(-r.Elevation, r.Prn);
    std::sort(byElevation.begin(), byElevation.end());
    ASSERT_GE(byElevation.size(), 5u);
    struct Row {
        int freq;
        double dL1, dL2;
        int rank;  // of the satellite by elevation
    } rows[] = {{1, 2, 0, 2}, {1, -40, 0, 2}, {1, 3, 0, 0}, {2, 1, 1, 2}, {2, 9, 7, 2}, {2, 9, 7, 0}};
    for (const auto& r : rows) {
        const int prn = byElevation[r.rank].second;
        SCOPED_TRACE(std::to_string(r.freq) + ": " + std::to_string(r.dL1) + " " + std::to_string(r.dL2) + " on G" +
                     std::to_string(prn));
        mzb::ObsFile slipped = rover;
        for (size_t k = 60; k < slipped.Epochs.size(); ++k)
            for (auto& s : slipped.Epochs[k].Sats)
                if (s.Prn == prn) s.L1 += r.dL1, s.L2 += r.dL2;
        const auto k = mzb::ProcessKinematic(slipped, base, nav, Options(15, r.freq));
        ASSERT_TRUE(k.Ok) << k.Error;
        const Counts c = Against(k, StaticHour());
        // The slipped satellite restarts: its epochs after the slip stay fixed.
        EXPECT_GT(c.fixed, 100);
        EXPECT_EQ(c.wrong, 0) << "worst " << c.worst;
    }
}

TEST_F(KinematicBaseline, LowSatellitesPhaseErrorDoesNotPullFixedEpochsOff) {
    // The lowest satellite of epoch 40 (00:20) at 10°, L1+L2, given at the
    // rover a phase error that grows over ten minutes and falls back over the
    // next ten (multipath of a low satellite; peaks of 6 cm on L1 and 8 cm on
    // L2, as G08's last minutes in these files reach against the static
    // vector), which the fixed epochs' residual check lets through. The last
    // row adds to G08's own error: under the elevation model's weights alone
    // it leaves 8 epochs up to 4.9 cm off.
    const auto clean = mzb::ProcessKinematic(rover, base, nav, Options(10, 2));
    ASSERT_TRUE(clean.Ok) << clean.Error;
    const double mid = rover.Epochs[40].Time;
    int prn = 0;
    double lowest = 90;
    for (const auto& r : clean.Residuals)
        if (std::fabs(r.Time - mid) < 0.5 && r.Elevation < lowest) lowest = r.Elevation, prn = r.Prn;
    ASSERT_NE(prn, 0);
    SCOPED_TRACE("G" + std::to_string(prn) + " at " + std::to_string(lowest) + " degrees");
    constexpr double kLam1 = gnss::kSpeedOfLight / 1575.42e6, kLam2 = gnss::kSpeedOfLight / 1227.60e6;
    struct Row {
        double peak1, peak2;  // m
        int from;             // epoch the error starts at
    } rows[] = {{0.06, 0.08, 40}, {0.06, 0.06, 30}, {-0.05, -0.07, 40}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.peak1) + " m from epoch " + std::to_string(r.from));
        mzb::ObsFile hit = rover;
        for (size_t k = r.from; k < hit.Epochs.size() && k < static_cast<size_t>(r.from) + 40; ++k) {
            const double w = 1 - std::fabs(static_cast<double>(k) - r.from - 20) / 20;
            for (auto& s : hit.Epochs[k].Sats)
                if (s.Prn == prn) s.L1 += w * r.peak1 / kLam1, s.L2 += w * r.peak2 / kLam2;
        }
        const auto k = mzb::ProcessKinematic(hit, base, nav, Options(10, 2));
        ASSERT_TRUE(k.Ok) << k.Error;
        const Counts c = Against(k, StaticHour());
        EXPECT_GE(c.fixed, 110);
        EXPECT_EQ(c.wrong, 0) << "worst " << c.worst;
    }
}

TEST_F(KinematicBaseline, RoverWithoutApproximatePositionStartsAtTheBase) {
    // 3040 is 3.3 km from the base: the first epoch's filter iterates there.
    rover.ApproxX = rover.ApproxY = rover.ApproxZ = 0;
    const auto k = mzb::ProcessKinematic(rover, base, nav, Options(15, 1));
    ASSERT_TRUE(k.Ok) << k.Error;
    const Counts c = Against(k, StaticHour());
    EXPECT_GE(c.fixed, 110);
    EXPECT_EQ(c.wrong, 0) << "worst " << c.worst;
}

TEST_F(KinematicBaseline, PosTextSaysKinematicAndTooFewSatellitesFail) {
    mzb::BaselineOptions o;
    o.ElevationMask = 15;
    o.EndTime = rover.Epochs[10].Time;
    const auto k = mzb::ProcessKinematic(rover, base, nav, o);
    ASSERT_TRUE(k.Ok) << k.Error;
    EXPECT_EQ(k.Epochs.size(), 11u);
    const std::string text = mzb::PosText(k, "r", "b");
    EXPECT_NE(text.find("% pos mode  : kinematic"), std::string::npos);
    // No epoch with four satellites above the mask: a clear error, no epochs.
    o.ElevationMask = 70;
    const auto none = mzb::ProcessKinematic(rover, base, nav, o);
    EXPECT_FALSE(none.Ok);
    EXPECT_NE(none.Error.find("four satellites"), std::string::npos) << none.Error;
    EXPECT_TRUE(none.Epochs.empty());
}

}  // namespace
