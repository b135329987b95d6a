// A receiver that keeps its clock within a millisecond of GPS time (low-cost
// and older geodetic receivers alike) steps it by 1 ms now and then. Its
// samples are taken that much earlier or later from then on, its code
// carries the step (300 km) on every satellite at once, and its phase
// carries it too or not, as the receiver makes it. Where the phase steps
// with the code nothing changes for the slip tests; where the code alone
// steps, the code tests (Melbourne-Wuebbena, phase minus code) would cut
// every arc at each step. The real hour 0759 - 3040 and an hour of the
// ESBC station are given such steps, once with the phase stepping too and
// once with the code alone: the two must give the same solutions.
#include "Baseline.h"
#include "Ppp.h"
#include "Realtime.h"
#include "gnss/models/Constants.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kF1 = 1575.42e6, kF2 = 1227.60e6;

// The file as the receiver would have written it had its clock stepped by
// `ms` at each epoch of `at` (indexes into the epochs, in order). Every
// observation is first moved along its own rate (its phase's change
// between the neighbouring epochs of its satellite, or the one beside it
// at an end) to the time the stepped clock sampled it; then the code, and
// where phaseToo the phase, takes the clock. Both forms of a step share the
// same moves, so they differ by the step of the code alone.
mzb::ObsFile WithClockSteps(const mzb::ObsFile& f, const std::vector<size_t>& at, double ms, bool phaseToo) {
    // each satellite's phase (cycles) by epoch
    std::vector<std::map<int, std::pair<double, double>>> phase(f.Epochs.size());
    for (size_t k = 0; k < f.Epochs.size(); ++k)
        for (const auto& s : f.Epochs[k].Sats) phase[k][s.Prn] = {s.L1, s.L2};
    auto rate = [&](size_t k, int prn, int band) {
        auto get = [&](size_t j, double& v) {
            const auto it = phase[j].find(prn);
            if (it == phase[j].end()) return false;
            v = band == 1 ? it->second.first : it->second.second;
            return v != 0;
        };
        double a = 0, b = 0, c = 0;
        const bool before = k > 0 && get(k - 1, a), here = get(k, b), after = k + 1 < f.Epochs.size() && get(k + 1, c);
        if (before && after) return (c - a) / (f.Epochs[k + 1].Time - f.Epochs[k - 1].Time);
        if (here && after) return (c - b) / (f.Epochs[k + 1].Time - f.Epochs[k].Time);
        if (before && here) return (b - a) / (f.Epochs[k].Time - f.Epochs[k - 1].Time);
        return 0.0;
    };
    mzb::ObsFile out = f;
    size_t next = 0;
    double clock = 0;  // s, the steps so far
    for (size_t k = 0; k < out.Epochs.size(); ++k) {
        while (next < at.size() && at[next] == k) clock += ms * 1e-3, ++next;
        if (clock == 0) continue;
        for (auto& s : out.Epochs[k].Sats) {
            if (s.Prn < 1 || s.Prn > 32) continue;  // GPS: the steps of the others are not needed here
            const double r1 = rate(k, s.Prn, 1), r2 = rate(k, s.Prn, 2);
            const double move1 = -r1 * clock, move2 = -(r2 != 0 ? r2 : r1 * kF2 / kF1) * clock;  // cycles
            const double c = gnss::kSpeedOfLight * clock;
            if (s.L1 != 0) s.L1 += move1 + (phaseToo ? kF1 * clock : 0);
            if (s.L2 != 0) s.L2 += move2 + (phaseToo ? kF2 * clock : 0);
            if (s.C1 != 0) s.C1 += move1 * gnss::kSpeedOfLight / kF1 + c;
            if (s.P1 != 0) s.P1 += move1 * gnss::kSpeedOfLight / kF1 + c;
            if (s.P2 != 0) s.P2 += move2 * gnss::kSpeedOfLight / kF2 + c;
        }
    }
    return out;
}

double Apart(const mzb::Solution& a, const mzb::Solution& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

int NotesOfSteps(const mzb::BaselineResult& r, const std::string& end, size_t steps) {
    int found = 0;
    const std::string told = end + ": its code stepped " + std::to_string(steps) + (steps == 1 ? " time" : " times");
    for (const auto& n : r.Notes)
        if (n.find("its code stepped") != std::string::npos) found += n.rfind(told, 0) == 0 ? 1 : 100;
    return found;
}

// Before the code's steps were taken off, the two steps of +1 ms cut every
// arc twice (32 slips against 16) and left the static vector's ratio at 5.7
// (105.7 without them); a step every 5 minutes left it at 3.0, on the edge
// of a float vector; kinematic epochs after a step went float, up to 15 m
// off on one band.
TEST(ClockSteps, ACodeStepOfTheReceiverIsNoSlip) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::test::LoadHour(rover, base, nav));
    struct Row {
        const char* name;
        std::vector<size_t> at;
        double ms;
    } rows[] = {{"two steps", {40, 80}, 1.0},
                {"a step every 5 minutes", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}, 1.0},
                {"a step back", {60}, -1.0}};
    for (const auto& r : rows)
        for (const int freq : {2, 1})
            for (const bool kinematic : {false, true}) {
                SCOPED_TRACE(std::string(r.name) + ", L" + (freq == 2 ? "1+L2" : "1") + (kinematic ? ", kinematic" : ", static"));
                const mzb::BaselineOptions o = mzb::test::HourOptions(12, freq);
                auto run = [&](const mzb::ObsFile& f) {
                    return kinematic ? mzb::ProcessKinematic(f, base, nav, o) : mzb::ProcessStatic(f, base, nav, o);
                };
                const auto both = run(WithClockSteps(rover, r.at, r.ms, true));
                const auto code = run(WithClockSteps(rover, r.at, r.ms, false));
                ASSERT_TRUE(both.Ok && code.Ok) << both.Error << code.Error;
                EXPECT_EQ(code.Slips, both.Slips);
                EXPECT_EQ(NotesOfSteps(code, "rover", r.at.size()), 1);
                EXPECT_EQ(NotesOfSteps(both, "rover", r.at.size()), 0);
                if (!kinematic) {
                    EXPECT_EQ(code.Epochs.back().Quality, 1);
                    EXPECT_NEAR(code.Epochs.back().Ratio, both.Epochs.back().Ratio, 0.05 * both.Epochs.back().Ratio);
                }
                ASSERT_EQ(code.Epochs.size(), both.Epochs.size());
                for (size_t i = 0; i < code.Epochs.size(); ++i) {
                    EXPECT_EQ(code.Epochs[i].Quality, both.Epochs[i].Quality) << code.Epochs[i].Time;
                    EXPECT_LT(Apart(code.Epochs[i], both.Epochs[i]), 0.0005) << code.Epochs[i].Time;
                }
            }
}

// One band with Doppler: the u-blox LEA-4T's 1 s log (testdata
// ubx_20080526) as both ends of a zero baseline, the rover's clock stepped
// four times. A stepped clock samples every phase a millisecond away from
// where the tags say, each by its own Doppler (up to 4.5 cycles here), which
// the phase-Doppler test takes off with the step; before, the steps cut 2
// arcs more than the unchanged file's (12 slips against 10), the code's
// steps alone or with the phase's.
TEST(ClockSteps, OneBandWithDopplerAcrossTheSteps) {
    mzb::ObsFile obs;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(mzb::test::Slurp(mzb::test::Rinex("ubx_20080526.08o")), obs, e)) << e;
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(mzb::test::Rinex("ubx_20080526.08n")), nav, e)) << e;
    mzb::BaselineOptions o;
    o.Frequencies = 1;
    const auto clean = mzb::ProcessKinematic(obs, obs, nav, o);
    ASSERT_TRUE(clean.Ok) << clean.Error;
    for (const bool phaseToo : {false, true}) {
        SCOPED_TRACE(phaseToo ? "the phase stepping with the code" : "the code alone");
        const auto r = mzb::ProcessKinematic(WithClockSteps(obs, {30, 90, 150, 200}, 1.0, phaseToo), obs, nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Slips, clean.Slips);
        EXPECT_EQ(NotesOfSteps(r, "rover", 4), phaseToo ? 0 : 1);
        ASSERT_EQ(r.Epochs.size(), clean.Epochs.size());
        for (size_t i = 0; i < r.Epochs.size(); ++i) {
            EXPECT_EQ(r.Epochs[i].Quality, 1) << r.Epochs[i].Time;
            EXPECT_LT(Apart(r.Epochs[i], clean.Epochs[i]), 0.001) << r.Epochs[i].Time;
        }
    }
}

// Real time steps its filter epoch by epoch through the same arcs: the
// code stepping alone gives the solutions of the phase stepping with it,
// and the rover's first step is told once, with its time.
TEST(ClockSteps, RealTimeTakesTheStepsOffAndTellsTheFirst) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::test::LoadHour(rover, base, nav));
    mzb::RealtimeOptions ro;
    ro.Engine = mzb::test::HourOptions(12, 2);
    ro.Engine.Kinematic = ro.Engine.Forward = true;
    ro.HaveRover = true;
    ro.RoverX = rover.ApproxX, ro.RoverY = rover.ApproxY, ro.RoverZ = rover.ApproxZ;
    struct Run {
        std::map<long long, mzb::Solution> fixes;
        std::vector<std::string> notes;
    };
    auto replay = [&](const mzb::ObsFile& r) {
        mzb::RealtimeEngine rt(ro);
        for (const auto& e : nav.Ephemerides) rt.AddEphemeris(e);
        Run run;
        auto keep = [&](const std::vector<mzb::RealtimeSolution>& v) {
            for (const auto& s : v) run.fixes[std::llround(s.Fix.Time * 10)] = s.Fix;
            for (auto& n : rt.TakeNotes()) run.notes.push_back(n);
        };
        for (size_t k = 0; k < r.Epochs.size() && k < base.Epochs.size(); ++k) {
            keep(rt.AddBase(base.Epochs[k]));
            keep(rt.AddRover(r.Epochs[k]));
        }
        return run;
    };
    const std::vector<size_t> at = {40, 80};
    const Run both = replay(WithClockSteps(rover, at, 1.0, true)), code = replay(WithClockSteps(rover, at, 1.0, false));
    ASSERT_EQ(code.fixes.size(), both.fixes.size());
    int fixed = 0;
    for (const auto& [key, s] : code.fixes) {
        const mzb::Solution& b = both.fixes.at(key);
        EXPECT_EQ(s.Quality, b.Quality) << s.Time;
        EXPECT_LT(Apart(s, b), 0.0005) << s.Time;
        fixed += s.Quality == 1;
    }
    EXPECT_GT(fixed, 60);
    auto told = [](const Run& r) {
        int n = 0;
        for (const auto& note : r.notes) n += note.find("its code stepped") != std::string::npos;
        return n;
    };
    EXPECT_EQ(told(both), 0);
    ASSERT_EQ(told(code), 1);
    for (const auto& note : code.notes)
        if (note.find("its code stepped") != std::string::npos) {
            EXPECT_NE(note.find("rover: its code stepped 1 time on every satellite at once, its phase not (+1.000 ms): the "
                                "receiver's clock, taken off the code; the arcs go on (at 2005-04-02 00:20:00 GPS; later "
                                "steps are taken off untold)"),
                      std::string::npos)
                << note;
        }
}

// Precise point positioning has no double differences to cancel the step:
// before it was taken off, three steps of the code cut every arc three
// times (33 slips against 1) and moved the hour's position by 3 - 4 cm.
TEST(ClockSteps, PppOfAStationWhoseCodeSteps) {
    const std::string dir = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/";
    std::string text, e;
    mzb::ObsFile obs;
    mzb::NavFile nav;
    mzb::ClockFile clocks;
    mzb::Antex antex;
    ASSERT_TRUE(mzb::ReadInputFile(mzb::test::Rinex("esbc_base_211.obs.gz"), text, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(text, obs, e)) << e;
    for (const char* o : {"GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz", "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz"}) {
        ASSERT_TRUE(mzb::ReadInputFile(dir + o, text, e)) << e;
        ASSERT_TRUE(mzb::ParseSp3(text, nav, e)) << e;
    }
    ASSERT_TRUE(mzb::ReadInputFile(dir + "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", text, e)) << e;
    ASSERT_TRUE(mzb::ParseClock(text, clocks, e)) << e;
    ASSERT_TRUE(mzb::ReadInputFile(dir + "esbc2020.atx", text, e)) << e;
    ASSERT_TRUE(mzb::ParseAntex(text, antex, e)) << e;
    mzb::PppOptions o;
    o.Systems = "G";
    const std::vector<size_t> at = {30, 60, 90};
    const auto both = mzb::ProcessPpp(WithClockSteps(obs, at, 1.0, true), nav, clocks, antex, o).Solution;
    const auto code = mzb::ProcessPpp(WithClockSteps(obs, at, 1.0, false), nav, clocks, antex, o).Solution;
    ASSERT_TRUE(both.Ok && code.Ok) << both.Error << code.Error;
    EXPECT_EQ(code.Slips, both.Slips);
    EXPECT_EQ(NotesOfSteps(code, "receiver", 3), 1);
    EXPECT_EQ(NotesOfSteps(both, "receiver", 3), 0);
    EXPECT_LT(Apart(code.Epochs.back(), both.Epochs.back()), 0.001);
}

}  // namespace
