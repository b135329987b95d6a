// The signal-strength mask (the processing settings' C/A SNR threshold, as
// rnx2rtkp applies it: each band at each receiver): on ESBC00DNK's hour
// moved by 180 m east and 95 m south (rinex/esbc_moved_e1e5b.rnx.gz, GPS
// L1 C/A + L2C, Galileo E1 + E5b) against the station's hour of every band,
// a band whose phase a receiver gives weaker than the mask stays out of that
// epoch, the satellite with its first band; the vector stays the move.
// rnx2rtkp with the same mask (pos1-snrmask_r/_b, L1 and L2 at every
// elevation) counts the same satellites at the last epoch: 11 at 40 dB-Hz,
// 9 at 45.
#include "Baseline.h"

#include "EngineTestFiles.h"
#include "gnss/models/Satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

TEST(EngineSnrMask, WeakerBandsStayOutAtEachEnd) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(mzb::test::ReadObs(mzb::test::Rinex("esbc_moved_e1e5b.rnx.gz"), rover));
    // the station's first hour of its day, every band (E5a and E5b)
    ASSERT_TRUE(
        mzb::test::ReadObs(std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", base));
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(mzb::test::Rinex("esbc_nav_hour.rnx")), nav, e)) << e;
    // (epoch, satellite) -> the weaker of the two ends' strengths, band by band
    std::map<std::pair<long long, int>, std::pair<float, float>> weakest;
    for (const mzb::ObsFile* f : {&rover, &base})
        for (const auto& ep : f->Epochs)
            for (const auto& s : ep.Sats) {
                const auto key = std::make_pair(std::llround(ep.Time), s.Prn);
                const bool galileo = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Prn)) == 3;
                const float s2 = galileo ? s.S2b : s.S2;  // the vector takes E5b: the rover holds no E5a
                auto it = weakest.find(key);
                if (it == weakest.end())
                    weakest[key] = {s.S1, s2};
                else
                    it->second = {std::min(it->second.first, s.S1), std::min(it->second.second, s2)};
            }
    mzb::BaselineOptions o = mzb::test::EsbcOptions("GE", 2);
    o.StartTime = rover.Epochs.front().Time, o.EndTime = rover.Epochs.back().Time;
    for (const auto& [mask, satellites] : {std::pair{0.0, 16}, {40.0, 11}, {45.0, 9}}) {
        SCOPED_TRACE(mask);
        o.SnrMask = mask;
        const mzb::BaselineResult r = mzb::ProcessStatic(rover, base, nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        const mzb::Solution& s = r.Epochs.back();
        EXPECT_EQ(s.Quality, 1);
        EXPECT_EQ(s.Satellites, satellites);
        EXPECT_LT(mzb::test::FromMovedMark(s), 0.0015);
        // every residual of a band is of a phase at or above the mask at both ends
        std::set<int> bands;
        for (const auto& l : r.Residuals) {
            const auto it = weakest.find({std::llround(l.Time), l.Prn});
            ASSERT_NE(it, weakest.end());
            const float strength = l.Band == 1 ? it->second.first : it->second.second;
            EXPECT_GE(strength, mask) << l.Prn << " band " << l.Band << " at " << l.Time;
            bands.insert(l.Band);
        }
        EXPECT_EQ(bands, (std::set<int>{1, 2}));
    }
}

}  // namespace
