// Files that give no approximate position (convbin writes 0 0 0 without
// -hp): the receiver's own code position, against its mark and rnx2rtkp's
// single mode, and the vectors started from it.
#include "Baseline.h"

#include "EngineTestFiles.h"
#include "PppProducts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace mzb::test;

double Distance(const mzb::CodePositionResult& c, double x, double y, double z) {
    return std::sqrt((c.X - x) * (c.X - x) + (c.Y - y) * (c.Y - y) + (c.Z - z) * (c.Z - z));
}

bool Load(const std::string& obsName, const std::string& navName, mzb::ObsFile& obs, mzb::NavFile& nav) {
    std::string text, e;
    if (!mzb::ReadInputFile(Rinex(obsName), text, e) || !mzb::ParseObs(text, obs, e)) return false;
    return mzb::ReadInputFile(Rinex(navName), text, e) && mzb::ParseNav(text, nav, e);
}

// Receivers geodetic and low-cost, one system or another. The references:
// rnx2rtkp 2.4.3 in its single mode with the broadcast ionosphere, the
// Saastamoinen troposphere and a 5 degree mask (`pos1-posmode=single,
// pos1-ionoopt=brdc, pos1-tropopt=saas, pos1-elmask=5`, -sys as below), the
// mean of its epochs, with `pos1-ionoopt=off` where the navigation gives no
// Klobuchar set (rnx2rtkp then takes a default one, the engine none); the
// mark where it is known (0759's and ESBC's header positions, 3040's fixed
// vector).
struct CodeCase {
    const char* obs;
    const char* nav;
    const char* systems;
    double rtk[3];
    bool markKnown;
    double mark[3];
};

const CodeCase kCodeCases[] = {
    {"30400920.05o",
     "07590920.05n",
     "G",
     {-3978241.098, 3382839.705, 3649900.806},
     true,
     {-3978242.2794, 3382841.1978, 3649902.6973}},
    {"07590920.05o",
     "07590920.05n",
     "G",
     {-3976218.481, 3382371.274, 3652511.612},
     true,
     {-3976219.5082, 3382372.5671, 3652512.9849}},
    // u-blox LEA-4T, GPS L1 C/A (convbin from its raw log); no ionosphere
    // in its navigation.
    {"ubx_20080526.08o", "ubx_20080526.08n", "G", {-3869308.989, 3436562.492, 3717363.040}, false, {}},
    {"esbc_gps_l1.rnx",
     "esbc_nav_hour.rnx",
     "G",
     {3582103.713, 532589.567, 5232756.748},
     true,
     {3582104.6025, 532589.8714, 5232755.4409}},
    // Galileo E1 alone: its navigation carries no Klobuchar set.
    {"esbc_galileo_e1.rnx",
     "esbc_galileo_e1.nav",
     "E",
     {3582105.527, 532590.161, 5232756.549},
     true,
     {3582104.6025, 532589.8714, 5232755.4409}},
    {"esbc_glonass_l1.rnx",
     "esbc_nav_hour.rnx",
     "R",
     {3582103.886, 532589.186, 5232754.232},
     true,
     {3582104.6025, 532589.8714, 5232755.4409}},
};

TEST(CodePosition, WithinMetresOfTheMarkAndOfRnx2rtkpsSingleMode) {
    for (const CodeCase& c : kCodeCases) {
        mzb::ObsFile obs;
        mzb::NavFile nav;
        ASSERT_TRUE(Load(c.obs, c.nav, obs, nav)) << c.obs;
        obs.ApproxX = obs.ApproxY = obs.ApproxZ = 0;
        const auto p = mzb::CodePosition(obs, nav, c.systems);
        ASSERT_TRUE(p.Ok) << c.obs << ": " << p.Error;
        const double toRtk = Distance(p, c.rtk[0], c.rtk[1], c.rtk[2]);
        std::printf("%s: %d of %d epochs, %.2f m from rnx2rtkp (%.3f %.3f %.3f)", c.obs, p.Epochs, p.Tried, toRtk, p.X, p.Y, p.Z);
        EXPECT_LT(toRtk, 3.0) << c.obs;
        EXPECT_GE(p.Epochs, p.Tried * 9 / 10) << c.obs;
        if (c.markKnown) {
            const double toMark = Distance(p, c.mark[0], c.mark[1], c.mark[2]);
            std::printf(", %.2f m from the mark", toMark);
            EXPECT_LT(toMark, 5.0) << c.obs;
        }
        std::printf("\n");
    }
}

TEST(CodePosition, RefusedWithTheReason) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(LoadHour(rover, base, nav));
    rover.ApproxX = rover.ApproxY = rover.ApproxZ = 0;
    // No ephemerides: no satellite to range to.
    auto r = mzb::ProcessStatic(rover, base, mzb::NavFile{}, HourOptions(15, 2));
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("the rover file has no approximate position, and no epoch"), std::string::npos) << r.Error;
    // Systems the file does not hold.
    EXPECT_FALSE(mzb::CodePosition(rover, nav, "E").Ok);
    // Four satellites an epoch solve without a check: refused, not guessed.
    mzb::ObsFile four = rover;
    for (auto& ep : four.Epochs)
        if (ep.Sats.size() > 4) ep.Sats.resize(4);
    EXPECT_FALSE(mzb::CodePosition(four, nav, "G").Ok);
    // A base position given off the Earth is the caller's error, not the file's.
    mzb::BaselineOptions o = HourOptions(15, 2);
    o.BaseX = o.BaseY = o.BaseZ = 0;
    r = mzb::ProcessStatic(rover, base, nav, o);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "the base position given is not on the Earth");
}

bool HasNote(const mzb::BaselineResult& r, const std::string& start) {
    for (const auto& n : r.Notes)
        if (n.rfind(start, 0) == 0) return true;
    return false;
}

// The convbin copy of 3040 (a zero header position, epochs at the
// receiver's times) against 0759: the same fixed vector as the original
// file's; with the base's header blanked too and no base position given,
// every epoch's vector is still the same within a millimetre static (the
// base's metres turn it by under a part in a million) and within 2 cm
// kinematic, with the same qualities.
TEST(CodePosition, StartsTheVectorOfAFileThatGivesNone) {
    mzb::ObsFile rover, base, copy;
    mzb::NavFile nav;
    ASSERT_TRUE(LoadHour(rover, base, nav));
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(Rinex("30400920_qzss_copy.rnx.gz"), text, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(text, copy, e)) << e;
    ASSERT_EQ(copy.ApproxX, 0);
    const auto ref = mzb::ProcessStatic(rover, base, nav, HourOptions(15, 2));
    ASSERT_TRUE(ref.Ok) << ref.Error;
    const auto& a = ref.Epochs.back();

    const auto fromCode = mzb::ProcessStatic(copy, base, nav, HourOptions(15, 2));
    ASSERT_TRUE(fromCode.Ok) << fromCode.Error;
    EXPECT_TRUE(HasNote(fromCode, "rover: the file has no approximate position; its own code position serves"));
    const auto& b = fromCode.Epochs.back();
    EXPECT_EQ(b.Quality, 1);
    EXPECT_LT(std::hypot(b.X - a.X, b.Y - a.Y, b.Z - a.Z), 0.001);

    mzb::ObsFile blankBase = base;
    blankBase.ApproxX = blankBase.ApproxY = blankBase.ApproxZ = 0;
    mzb::BaselineOptions o = HourOptions(15, 2);
    o.HaveBase = false;
    for (bool kinematic : {false, true}) {
        o.Kinematic = kinematic;
        const auto run = [&](const mzb::ObsFile& r, const mzb::ObsFile& b, const mzb::BaselineOptions& opt) {
            return kinematic ? mzb::ProcessKinematic(r, b, nav, opt) : mzb::ProcessStatic(r, b, nav, opt);
        };
        mzb::BaselineOptions header = HourOptions(15, 2);
        header.Kinematic = kinematic;
        const auto original = run(rover, base, header);
        const auto both = run(copy, blankBase, o);
        ASSERT_TRUE(original.Ok && both.Ok) << original.Error << both.Error;
        EXPECT_TRUE(HasNote(both, "base: the file has no approximate position")) << kinematic;
        ASSERT_EQ(both.Epochs.size(), original.Epochs.size()) << kinematic;
        double worst = 0;
        for (size_t i = 0; i < both.Epochs.size(); ++i) {
            const auto &c = both.Epochs[i], &d = original.Epochs[i];
            EXPECT_EQ(c.Quality, d.Quality) << kinematic << " epoch " << i;
            worst = std::max(worst,
                             std::hypot((c.X - both.BaseX) - (d.X - original.BaseX), (c.Y - both.BaseY) - (d.Y - original.BaseY),
                                        (c.Z - both.BaseZ) - (d.Z - original.BaseZ)));
        }
        // The kinematic filter's first float epochs start from another
        // rover position (the base's, 100 km uncertain, against the header's).
        EXPECT_LT(worst, kinematic ? 0.02 : 0.001) << kinematic;
        EXPECT_LT(std::hypot(both.BaseX - ref.BaseX, both.BaseY - ref.BaseY, both.BaseZ - ref.BaseZ), 5.0);
    }
}

}  // namespace
