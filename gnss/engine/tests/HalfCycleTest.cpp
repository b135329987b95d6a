// Half-cycle ambiguous phases on the real hour 0759 - 3040 at L1 only, as
// u-blox receivers give them and convbin writes them: at the start of a
// satellite's track the receiver has not yet read the navigation message's
// polarity, so its phase may be off by half a cycle; it flags the phase
// (RXM-RAWX trkStat without halfCyc, convbin's loss-of-lock bit 1) until it
// knows, and where the half cycle was there it takes it off (subHalfCyc;
// convbin then flags a slip). Here chosen satellites of the rover carry
// half a cycle over 20 minutes of the hour, flagged as u-blox writes them
// or unflagged (an import that drops the flags), and the engine, static
// over the hour and its windows and kinematic, makes no wrong fix.
#include "Baseline.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

// The hour's static vector mark to mark, L1 + L2 at 10°: rnx2rtkp
// fix-and-hold through mzprocess on these files (as KinematicBaselineTest).
constexpr double kBase[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
constexpr double kTruth[3] = {kBase[0] - 2022.77098, kBase[1] + 468.63021, kBase[2] - 2610.28848};

double Off(const mzb::Solution& s) {
    return std::sqrt(std::pow(s.X - kTruth[0], 2) + std::pow(s.Y - kTruth[1], 2) + std::pow(s.Z - kTruth[2], 2));
}

struct Files {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    bool Load() { return mzb::test::LoadHour(rover, base, nav); }
};

mzb::BaselineOptions Options(double mask) {
    mzb::BaselineOptions o;
    o.Frequencies = 1;
    o.ElevationMask = mask;
    o.HaveBase = true;
    o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
    return o;
}

// How a satellite's phases carry a half cycle over epochs [from, to).
enum class Half {
    FlaggedOff,      // half a cycle off, flagged (bit 1; 3 at the first epoch), taken off at `to` with a slip flag
    FlaggedRight,    // flagged but right: the flag clears at `to`, nothing else
    Unflagged,       // half a cycle off, no flag, back at `to` without one
    UnflaggedToEnd,  // half a cycle off from `from` to the end, no flag
};

void Put(mzb::ObsFile& f, int prn, size_t from, size_t to, Half how) {
    for (size_t k = from; k < f.Epochs.size(); ++k)
        for (auto& s : f.Epochs[k].Sats) {
            if (s.Prn != prn || s.L1 == 0) continue;
            const bool inside = k < to || how == Half::UnflaggedToEnd;
            if (inside && how != Half::FlaggedRight) s.L1 += 0.5;
            if (inside && (how == Half::FlaggedOff || how == Half::FlaggedRight)) s.Lli1 |= k == from ? 3 : 2;
            if (k == to && how == Half::FlaggedOff) s.Lli1 |= 1;
        }
}

const char* Name(Half h) {
    switch (h) {
        case Half::FlaggedOff:
            return "flagged, off";
        case Half::FlaggedRight:
            return "flagged, right";
        case Half::Unflagged:
            return "unflagged";
        case Half::UnflaggedToEnd:
            return "unflagged to the end";
    }
    return "";
}

// The rover's satellites at epoch k by elevation, highest first (from a clean run's residual lines).
std::vector<int> ByElevation(const mzb::BaselineResult& r, double t) {
    std::vector<std::pair<double, int>> v;
    for (const auto& s : r.Residuals)
        if (std::fabs(s.Time - t) < 0.5 && s.Band == 1) v.emplace_back(-s.Elevation, s.Prn);
    std::sort(v.begin(), v.end());
    std::vector<int> out;
    for (const auto& [e, prn] : v) out.push_back(prn);
    return out;
}

struct Tally {
    int fixed = 0, floating = 0, wrong = 0;
    double worst = 0;
};

TEST(BaselineHalfCycles, NoWrongFixFlaggedOrUnflagged) {
    Files f;
    ASSERT_TRUE(f.Load());
    const double mid = f.rover.Epochs[60].Time;
    const auto clean = mzb::ProcessKinematic(f.rover, f.base, f.nav, Options(15));
    ASSERT_TRUE(clean.Ok) << clean.Error;
    const std::vector<int> sats = ByElevation(clean, mid);
    ASSERT_GE(sats.size(), 6u);
    struct Row {
        Half how;
        std::vector<int> ranks;  // of the satellites by elevation: 0 the highest (the reference)
    } rows[] = {
        {Half::FlaggedOff, {1, 3}}, {Half::FlaggedOff, {0}}, {Half::FlaggedRight, {2}},
        {Half::Unflagged, {1, 3}},  {Half::Unflagged, {0}},  {Half::UnflaggedToEnd, {2}},
    };
    for (const Row& r : rows) {
        for (const double mask : {15.0, 25.0}) {
            std::string which;
            mzb::ObsFile rover = f.rover;
            for (int rank : r.ranks) {
                Put(rover, sats[static_cast<size_t>(rank)], 40, 80, r.how);
                which += " G" + std::to_string(sats[static_cast<size_t>(rank)]);
            }
            SCOPED_TRACE(std::string(Name(r.how)) + which + ", " + std::to_string(static_cast<int>(mask)) + " degrees");
            Tally kin, windows;
            const auto k = mzb::ProcessKinematic(rover, f.base, f.nav, Options(mask));
            ASSERT_TRUE(k.Ok) << k.Error;
            for (const auto& s : k.Epochs) {
                if (s.Quality != 1) {
                    ++kin.floating;
                    continue;
                }
                ++kin.fixed;
                kin.worst = std::max(kin.worst, Off(s));
                if (Off(s) > 0.03) ++kin.wrong;
            }
            // The static hour and its 5- and 10-minute windows.
            const double t0 = f.rover.Epochs.front().Time;
            for (const double minutes : {60.0, 10.0, 5.0})
                for (double b = 0; b + minutes * 60 - 30 <= 3570; b += minutes * 60) {
                    mzb::BaselineOptions o = Options(mask);
                    o.StartTime = t0 + b, o.EndTime = t0 + b + minutes * 60 - 30;
                    const auto st = mzb::ProcessStatic(rover, f.base, f.nav, o);
                    if (!st.Ok) continue;
                    const auto& last = st.Epochs.back();
                    if (last.Quality != 1) {
                        ++windows.floating;
                        continue;
                    }
                    ++windows.fixed;
                    windows.worst = std::max(windows.worst, Off(last));
                    if (Off(last) > 0.05) ++windows.wrong;
                }
            std::printf(
                "%-22s%-9s %2.0f deg: kinematic %3d fixed %3d float %2d wrong (worst %.3f m); static "
                "windows %2d fixed %2d float %2d wrong (worst %.3f m)\n",
                Name(r.how), which.c_str(), mask, kin.fixed, kin.floating, kin.wrong, kin.worst, windows.fixed, windows.floating,
                windows.wrong, windows.worst);
            EXPECT_EQ(kin.wrong, 0);
            EXPECT_EQ(windows.wrong, 0);
            // Flagged, the other satellites and the rest of the hour still fix
            // (measured at 15°: 74 - 114 kinematic epochs, 13 - 19 of the
            // 19 windows; clean, 114 and 19).
            if (mask == 15 && r.how != Half::Unflagged && r.how != Half::UnflaggedToEnd) {
                EXPECT_GE(kin.fixed, 70);
                EXPECT_GE(windows.fixed, 12);
            }
        }
    }
}

}  // namespace
