// Two single-frequency u-blox M8P receivers of Galway (2018-10-04): a base
// logging its UBX with the RTCM 3 MSM7 it sent interleaved, a rover walked
// along a river path under trees with the receiver's own RTK solution in
// its NMEA, and the reference station GLW1 196 m from the base. The files
// are kept beside the repository (../shared/testdata, no licence to copy
// them here); convbin (Debian's rtklib) writes their RINEX as a user would.
// - The base's MSM stream against itself, a zero baseline, cuts an arc only
//   where the stream says it lost lock, after a gap of two minutes, or where
//   its phase jumped by 25 to 130 cycles over a gap of seconds, which the
//   receiver's own UBX log of the same seconds shows as lock lost (before,
//   the Doppler's other sign cut nearly every phase: 900 arcs of 1,117
//   epochs).
// - The base against GLW1, static on L1 (GPS): fixed, one satellite of
//   biased phases left out by name, within 1 cm of rnx2rtkp on the same
//   files (fix and hold).
// - The rover's track, forward (the real-time path) and both filters: no
//   fixed epoch more than 20 cm from the receiver's own RTK-fixed positions
//   (its GGA of quality 4), GPS alone and GPS with GLONASS; and with GLONASS
//   fixed (both receivers one make) at least as many fixed epochs as
//   rnx2rtkp forward fixes of the same settings.
#include "Baseline.h"
#include "EngineModel.h"
#include "EngineTestFiles.h"
#include "mztest/LowCostPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using mzb::test::Slurp;

using mztest::galway::kBaseArp;
// rnx2rtkp's static base against GLW1 (GPS and GLONASS, fix and hold) of
// the data's README; the own engine is compared with rnx2rtkp on GPS alone.
constexpr double kRnx2rtkpBase[3] = {3774088.4478, -601663.4426, 5089318.3742};

const mztest::galway::Files& Files() { return mztest::galway::Pair(); }

mzb::ObsFile Obs(const std::string& name) {
    mzb::ObsFile f;
    std::string e;
    EXPECT_TRUE(mzb::ParseObs(Slurp((Files().dir / name).string()), f, e)) << name << ": " << e;
    return f;
}

mzb::NavFile Nav(std::initializer_list<const char*> names) {
    mzb::NavFile nav;
    for (const char* n : names) {
        std::string e;
        EXPECT_TRUE(mzb::ParseNav(Slurp((Files().dir / n).string()), nav, e)) << n << ": " << e;
    }
    return nav;
}

using mztest::galway::FixedGga;
using mztest::galway::Rnx2rtkpForwardFixes;
using mztest::galway::Tally;

Tally AgainstGga(const std::vector<mzb::Solution>& epochs, const std::map<long long, std::array<double, 3>>& gga) {
    return mztest::galway::AgainstGga(epochs, gga, [](const mzb::Solution& s) -> const mzb::Solution& { return s; });
}

}  // namespace

TEST(LowCostPair, TheBasesStreamAgainstItselfCutsOnlyWhereItLostLock) {
    if (!Files().ok) GTEST_SKIP() << Files().why;
    const mzb::ObsFile msm = Obs("msm.obs");
    const mzb::NavFile nav = Nav({"base.nav"});
    // Its own loss-of-lock flags and its gaps beyond two minutes, by satellite.
    int flagged = 0, gaps = 0;
    std::map<int, double> last;
    for (const auto& e : msm.Epochs)
        for (const auto& s : e.Sats) {
            if (s.L1 == 0) continue;
            flagged += s.Lli1 & 1;
            const auto it = last.find(s.Prn);
            if (it != last.end() && e.Time - it->second > 120) ++gaps;
            last[s.Prn] = e.Time;
        }
    mzb::BaselineOptions o;
    o.Frequencies = 1;
    o.Systems = "GR";
    o.Kinematic = true;
    o.HaveBase = true;
    o.BaseX = kBaseArp[0], o.BaseY = kBaseArp[1], o.BaseZ = kBaseArp[2];
    const auto r = mzb::ProcessKinematic(msm, msm, nav, o);
    ASSERT_TRUE(r.Ok) << r.Error;
    // Both ends are the one file: each arc is cut twice.
    std::printf("MSM stream against itself: %d arcs cut at each end; %d loss-of-lock flags, %d gaps of two minutes\n",
                r.Slips / 2, flagged, gaps);
    EXPECT_LE(r.Slips / 2, flagged + gaps + 7);
    bool told = false;
    for (const auto& n : r.Notes) told = told || n.find("its Doppler (GPS, GLONASS) runs with its phase") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST(LowCostPair, TheBaseAgainstTheStationFixesAsRnx2rtkp) {
    if (!Files().ok) GTEST_SKIP() << Files().why;
    const std::string d = Files().dir.string() + "/";
    std::ofstream(d + "st.conf") << "pos1-posmode=static\npos1-frequency=l1\npos1-elmask=15\npos1-navsys=1\n"
                                    "pos2-armode=fix-and-hold\nant2-postype=rinexhead\nout-solformat=xyz\nout-timeform=tow\n";
    ASSERT_EQ(std::system(("cd " + d +
                           " && timeout 120 rnx2rtkp -k st.conf -o st.pos base.obs glw.18o glw.18n base.nav "
                           ">/dev/null 2>&1")
                              .c_str()),
              0);
    const auto ref = mzb::test::LastLine(Slurp(d + "st.pos"));
    ASSERT_TRUE(ref.ok && ref.q == 1);
    const mzb::ObsFile base = Obs("base.obs"), glw = Obs("glw.18o");
    const mzb::NavFile nav = Nav({"glw.18n", "base.nav"});
    mzb::BaselineOptions o;
    o.Frequencies = 1;
    o.ElevationMask = 15;
    const auto r = mzb::ProcessStatic(base, glw, nav, o);
    ASSERT_TRUE(r.Ok) << r.Error;
    const auto& s = r.Epochs.back();
    const double d1 = std::hypot(s.X - ref.x, s.Y - ref.y, s.Z - ref.z);
    const double d2 = std::hypot(s.X - kRnx2rtkpBase[0], s.Y - kRnx2rtkpBase[1], s.Z - kRnx2rtkpBase[2]);
    std::string notes;
    for (const auto& n : r.Notes) notes += "\n  " + n;
    std::printf("base against GLW1, L1 GPS: %s, %.4f m from rnx2rtkp's GPS fix, %.4f m from its GPS and GLONASS one%s\n",
                s.Quality == 1 ? "fixed" : "float", d1, d2, notes.c_str());
    EXPECT_EQ(s.Quality, 1);
    EXPECT_LT(d1, 0.01);
    // the satellite of biased phases named
    bool named = false;
    for (const auto& n : r.Notes) named = named || n.rfind("screened: ", 0) == 0;
    EXPECT_TRUE(named);
}

TEST(LowCostPair, TheRoversTrackHasNoWrongFix) {
    if (!Files().ok) GTEST_SKIP() << Files().why;
    const auto gga = FixedGga();
    ASSERT_GT(gga.size(), 500u);
    const mzb::ObsFile rover = Obs("rover.obs"), base = Obs("base.obs");
    const mzb::NavFile nav = Nav({"base.nav", "rover.nav"});
    struct Row {
        const char* systems;
        bool glonassAr, forward;
    } rows[] = {{"G", false, false}, {"G", false, true},  {"GR", false, false},
                {"GR", false, true}, {"GR", true, false}, {"GR", true, true}};
    const int rtkForward = Rnx2rtkpForwardFixes("5", true);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.systems) + (row.glonassAr ? ", GLONASS fixed" : "") +
                     (row.forward ? ", forward" : ", both filters"));
        mzb::BaselineOptions o;
        o.Frequencies = 1;
        o.ElevationMask = 15;
        o.Systems = row.systems;
        o.Kinematic = true, o.Forward = row.forward;
        o.GlonassAr = row.glonassAr ? mzb::BaselineOptions::GlonassFixing::On : mzb::BaselineOptions::GlonassFixing::Off;
        o.HaveBase = true;
        o.BaseX = kBaseArp[0], o.BaseY = kBaseArp[1], o.BaseZ = kBaseArp[2];
        const auto r = mzb::ProcessKinematic(rover, base, nav, o);
        ASSERT_TRUE(r.Ok) << r.Error;
        const Tally t = AgainstGga(r.Epochs, gga);
        std::printf(
            "%s%s%s: %zu epochs, %d fixed, %d of them beside the receiver's own fix, %d beyond 20 cm (worst %.3f "
            "m)\n",
            row.systems, row.glonassAr ? " GLONASS fixed" : "", row.forward ? " forward" : "", r.Epochs.size(), t.fixed,
            t.compared, t.wrong, t.worst);
        EXPECT_EQ(t.wrong, 0);
        // every rover epoch solved: the base's gaps are within the age limit
        EXPECT_GE(r.Epochs.size(), rover.Epochs.size() - 10);
        if (row.glonassAr && row.forward) {
            std::printf("rnx2rtkp forward, GPS and GLONASS fixed: %d fixed epochs\n", rtkForward);
            EXPECT_GE(t.fixed, rtkForward);
        }
    }
}
