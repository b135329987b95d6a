// Cycle slips on one band found by the Doppler: a u-blox receiver's 1 s
// log (testdata ubx_20080526, C1 L1 D1) taken as both ends of a zero
// baseline, with a slip of a few cycles put into one satellite's L1 at the
// rover. Phase minus code (5 m) cannot see it; the phase change against the
// integrated Doppler does, and the arc is cut there. Without the Doppler
// the slip goes into the solution.
#include "Baseline.h"
#include "gnss/models/Constants.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

struct Files {
    mzb::ObsFile obs;
    mzb::NavFile nav;
    bool Load() {
        std::string e;
        return mzb::ParseObs(Slurp(Rinex("ubx_20080526.08o")), obs, e) && mzb::ParseNav(Slurp(Rinex("ubx_20080526.08n")), nav, e);
    }
};

// The Doppler read from RINEX 2 (D1) and RINEX 3 (D1C, beside L1C).
TEST(DopplerSlip, DopplerIsRead) {
    Files f;
    ASSERT_TRUE(f.Load());
    ASSERT_FALSE(f.obs.Epochs.empty());
    // The file's first record, G18: -955.886 Hz (convbin's D1 column).
    const auto& first = f.obs.Epochs.front().Sats.front();
    EXPECT_EQ(first.Prn, 18);
    EXPECT_DOUBLE_EQ(first.D1, -955.886);
    const std::string rinex3 =
        "     3.03           OBSERVATION DATA    G                   RINEX VERSION / TYPE\n"
        "G    4 C1C L1C D1C S1C                                      SYS / # / OBS TYPES\n"
        "                                                            END OF HEADER\n"
        "> 2018 07 19 00 00  0.0000000  0  1\n"
        "G05  20139221.883 7 105832290.607 7      2502.843 7        49.000  \n";
    mzb::ObsFile o3;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(rinex3, o3, e)) << e;
    ASSERT_EQ(o3.Epochs.size(), 1u);
    ASSERT_EQ(o3.Epochs[0].Sats.size(), 1u);
    EXPECT_DOUBLE_EQ(o3.Epochs[0].Sats[0].D1, 2502.843);
    EXPECT_DOUBLE_EQ(o3.Epochs[0].Sats[0].L1, 105832290.607);
}

// The zero baseline at 15°, L1, static and kinematic, against the same
// processing of the unchanged file (whose own loss-of-lock flags cut 8
// arcs). Static vectors on one band have no other detector in the
// receiver's data: without Doppler the slip is found by the screening of
// the vector that did not fix (its residuals step there), which cuts the
// arc at both ends and fixes it (before, the vector stayed float 27 - 43 m
// off at the last epoch for 5 - 8 cycles). The kinematic filter's residual test finds these
// slips too, a step later (the same counts); the Doppler there takes the
// slip off it. A step common to every satellite's phase (a receiver clock
// step, which the double differences cancel) is no slip.
TEST(DopplerSlip, ZeroBaselineWithASlipOnOneSatellite) {
    Files f;
    ASSERT_TRUE(f.Load());
    struct Row {
        double cycles;     // put into G18's L1 at the rover from epoch 120 on
        double common;     // cycles put into every satellite's L1 there
        bool doppler;      // the files' Doppler kept
        int staticSlips;   // slips beyond the unchanged file's
        bool staticRight;  // the static vector fixed at the last epoch within 1 mm
        int kinematicSlips;
    } rows[] = {{5, 0, true, 1, true, 1},  {-8, 0, true, 1, true, 1},  {20, 0, true, 1, true, 1},
                {5, 0, false, 2, true, 1}, {-8, 0, false, 2, true, 1}, {0, 50, true, 0, true, 0}};
    auto run = [&](const mzb::ObsFile& rover, const mzb::ObsFile& base, bool kinematic) {
        mzb::BaselineOptions o;
        o.Frequencies = 1;
        o.ElevationMask = 15;
        return kinematic ? mzb::ProcessKinematic(rover, base, f.nav, o) : mzb::ProcessStatic(rover, base, f.nav, o);
    };
    auto apart = [&](const mzb::Solution& s) {
        return std::hypot(s.X - f.obs.ApproxX, s.Y - f.obs.ApproxY, s.Z - f.obs.ApproxZ);
    };
    const auto cleanStatic = run(f.obs, f.obs, false), cleanKinematic = run(f.obs, f.obs, true);
    ASSERT_TRUE(cleanStatic.Ok && cleanKinematic.Ok);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.cycles) + " cycles, " + std::to_string(r.common) + " common" +
                     (r.doppler ? "" : ", no Doppler"));
        mzb::ObsFile rover = f.obs, base = f.obs;
        if (!r.doppler)
            for (auto* file : {&rover, &base})
                for (auto& epoch : file->Epochs)
                    for (auto& s : epoch.Sats) s.D1 = 0;
        // A clock step moves the codes with the phases (m, L1: 19.03 cm a cycle).
        for (size_t k = 120; k < rover.Epochs.size(); ++k)
            for (auto& s : rover.Epochs[k].Sats) {
                if (s.L1 == 0) continue;  // a missing phase stays missing
                s.L1 += r.common + (s.Prn == 18 ? r.cycles : 0);
                if (s.C1 != 0) s.C1 += r.common * gnss::kSpeedOfLight / 1575.42e6;
            }
        const auto st = run(rover, base, false);
        ASSERT_TRUE(st.Ok) << st.Error;
        EXPECT_EQ(st.Slips - cleanStatic.Slips, r.staticSlips);
        const auto& last = st.Epochs.back();
        EXPECT_EQ(last.Quality == 1 && apart(last) < 0.001, r.staticRight) << apart(last);
        const auto kin = run(rover, base, true);
        ASSERT_TRUE(kin.Ok) << kin.Error;
        EXPECT_EQ(kin.Slips - cleanKinematic.Slips, r.kinematicSlips);
        ASSERT_EQ(kin.Epochs.size(), cleanKinematic.Epochs.size());
        for (const auto& s : kin.Epochs) {
            EXPECT_EQ(s.Quality, 1) << s.Time;
            EXPECT_LT(apart(s), 0.001) << s.Time;
        }
    }
}

// Slips of like sizes on most satellites at once (15 to 19 cycles, 2.9 to
// 3.6 m, on five of the seven at epoch 100), as a low-cost receiver under
// trees may give: no receiver clock step, which moves every satellite
// alike (by whole milliseconds), so each satellite's slip is found. Before,
// the five made the epoch's common part of the phase against the Doppler
// and a "code step" of 3 m: the slips stayed in the arcs and 16 of the 237
// kinematic epochs were fixed.
TEST(DopplerSlip, SlipsOnMostSatellitesAtOnceAreNoClockStep) {
    Files f;
    ASSERT_TRUE(f.Load());
    mzb::BaselineOptions o;
    o.Frequencies = 1;
    o.ElevationMask = 15;
    const auto clean = mzb::ProcessKinematic(f.obs, f.obs, f.nav, o);
    ASSERT_TRUE(clean.Ok) << clean.Error;
    mzb::ObsFile rover = f.obs;
    std::map<int, double> slips;
    for (const auto& s : rover.Epochs[99].Sats)
        if (s.L1 != 0 && slips.size() < 5) slips[s.Prn] = 15 + static_cast<double>(slips.size());
    ASSERT_EQ(slips.size(), 5u);
    for (size_t k = 99; k < rover.Epochs.size(); ++k)
        for (auto& s : rover.Epochs[k].Sats)
            if (s.L1 != 0 && slips.count(s.Prn)) s.L1 += slips.at(s.Prn);
    const auto kin = mzb::ProcessKinematic(rover, f.obs, f.nav, o);
    ASSERT_TRUE(kin.Ok) << kin.Error;
    EXPECT_EQ(kin.Slips - clean.Slips, 5);
    ASSERT_EQ(kin.Epochs.size(), clean.Epochs.size());
    for (const auto& s : kin.Epochs) {
        EXPECT_EQ(s.Quality, 1) << s.Time;
        EXPECT_LT(std::hypot(s.X - f.obs.ApproxX, s.Y - f.obs.ApproxY, s.Z - f.obs.ApproxZ), 0.001) << s.Time;
    }
    for (const std::string& n : kin.Notes) EXPECT_EQ(n.find("stepped"), std::string::npos) << n;
}

}  // namespace
