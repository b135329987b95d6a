// 0759 - 3040 processed as a moving rover (3040), 1 h at 30 s: the filter's
// fixed epochs lie on the static vector of the same hour, none off by more
// than 3 cm where five satellites or fewer leave no residual check; and a
// slip put into one satellite's phases, which no detector of one band sees
// at 2 cycles, does not move a fixed epoch off the vector.
#include "Baseline.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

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
                    mzb::ParseObs(Slurp(Rinex("07590920.05o")), base, e) &&
                    mzb::ParseNav(Slurp(Rinex("07590920.05n")), nav, e))
            << e;
    }
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
};

TEST_F(KinematicBaseline, FixedEpochsLieOnTheStaticVector) {
    // The static hour at 10°, L1+L2 (the engine's static solution, within
    // 2 mm / 5 mm of rnx2rtkp's fix-and-hold: StaticBaselineTest).
    mzb::BaselineOptions so;
    so.ElevationMask = 10;
    const auto st = mzb::ProcessStatic(rover, base, nav, so);
    ASSERT_TRUE(st.Ok) << st.Error;
    ASSERT_EQ(st.Epochs.back().Quality, 1);
    struct Row {
        double mask;
        int freq;
        int leastFixed;  // rnx2rtkp -p 2 (forward) on these files: 114, 115 (1 wrong), 109 (16 wrong)
    } rows[] = {{10, 2, 115}, {15, 1, 100}, {25, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.mask) + " degrees, L" + (r.freq == 2 ? "1+L2" : "1"));
        mzb::BaselineOptions o;
        o.ElevationMask = r.mask;
        o.Frequencies = r.freq;
        const auto k = mzb::ProcessKinematic(rover, base, nav, o);
        ASSERT_TRUE(k.Ok) << k.Error;
        EXPECT_EQ(k.Epochs.size(), 120u);  // an epoch every 30 s of the hour
        const Counts c = Against(k, st.Epochs.back());
        EXPECT_GE(c.fixed, r.leastFixed);
        EXPECT_EQ(c.wrong, 0) << "worst " << c.worst;
        for (const auto& s : k.Epochs) EXPECT_GT(s.Qxx, 0);
    }
}

TEST_F(KinematicBaseline, UnseenSlipDoesNotGiveWrongFixedEpochs) {
    mzb::BaselineOptions so;
    so.ElevationMask = 10;
    const auto st = mzb::ProcessStatic(rover, base, nav, so);
    ASSERT_TRUE(st.Ok) << st.Error;
    const int prn = rover.Epochs[60].Sats[2].Prn;
    struct Row {
        int freq;
        double dL1, dL2;
    } rows[] = {{1, 2, 0}, {1, -40, 0}, {2, 1, 1}, {2, 9, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.freq) + ": " + std::to_string(r.dL1) + " " + std::to_string(r.dL2));
        mzb::ObsFile slipped = rover;
        for (size_t k = 60; k < slipped.Epochs.size(); ++k)
            for (auto& s : slipped.Epochs[k].Sats)
                if (s.Prn == prn) s.L1 += r.dL1, s.L2 += r.dL2;
        mzb::BaselineOptions o;
        o.ElevationMask = 15;
        o.Frequencies = r.freq;
        const auto k = mzb::ProcessKinematic(slipped, base, nav, o);
        ASSERT_TRUE(k.Ok) << k.Error;
        const Counts c = Against(k, st.Epochs.back());
        EXPECT_GT(c.fixed, 60);
        EXPECT_EQ(c.wrong, 0) << "worst " << c.worst;
    }
}

TEST_F(KinematicBaseline, PosTextSaysKinematic) {
    mzb::BaselineOptions o;
    o.ElevationMask = 15;
    o.EndTime = rover.Epochs[10].Time;
    const auto k = mzb::ProcessKinematic(rover, base, nav, o);
    ASSERT_TRUE(k.Ok) << k.Error;
    EXPECT_EQ(k.Epochs.size(), 11u);
    const std::string text = mzb::PosText(k, "r", "b");
    EXPECT_NE(text.find("% pos mode  : kinematic"), std::string::npos);
}

}  // namespace
