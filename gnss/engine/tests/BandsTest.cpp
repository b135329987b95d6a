// The automatic bands (-f auto) on the real hour 0759 - 3040 (GPS L1 and L2
// at both ends), with the second band taken out of one file, of some of its
// observations, or of a part of the hour outside the vector's span: each
// system's second band is used where both files hold it over the span (with
// the ionosphere estimated, for nine in ten of their observations, as a
// satellite without it then drops out), the first alone elsewhere, and the
// vector is the one of the bands asked for explicitly. A satellite without L2 in an L1+L2 vector joins on L1 alone,
// its position as rnx2rtkp's on the same files.
#include "Baseline.h"

#include "mztest/IsolatedFolder.h"
#include "EngineTestFiles.h"
#include "gnss/models/Satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

constexpr double kBase[3] = {-3976219.5082, 3382372.5671, 3652512.9849};

std::string BandsNote(const mzb::BaselineResult& r) {
    for (const auto& n : r.Notes)
        if (n.rfind("bands: ", 0) == 0) return n;
    return {};
}

TEST(BaselineBands, AutomaticBandsAreThoseBothFilesHold) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::test::LoadHour(rover, base, nav));
    const double t0 = rover.Epochs.front().Time;
    struct Row {
        const char* what;
        bool roverFile;           // take it out of the rover's file, else the base's
        int everyNth;             // of the satellite-epochs (1: all)
        double before;            // only before this many seconds of the hour (0: the whole hour)
        double spanFrom;          // the vector's first epoch, seconds of the hour
        const char* note;         // the bands chosen
        int explicitBands;        // the vector then equals -f this
        bool ionosphere = false;  // estimated (weighted parameters)
    } rows[] = {
        {"nothing taken out", true, 0, 0, 0, "bands: GPS L1+L2", 2},
        {"no L2 at the base", false, 1, 0, 0, "bands: GPS L1", 1},
        // as a receiver of L1 and L2C holds the second band on the newer
        // satellites only: those without it join on L1 (before, the vector
        // was of L1 alone)
        {"every fifth rover L2 missing", true, 5, 0, 0, "bands: GPS L1+L2", 2},
        {"every second rover L2 missing", true, 2, 0, 0, "bands: GPS L1+L2", 2},
        {"every fifth rover L2 missing, the ionosphere estimated", true, 5, 0, 0, "bands: GPS L1", 1, true},
        {"every twentieth rover L2 missing, the ionosphere estimated", true, 20, 0, 0, "bands: GPS L1+L2", 2, true},
        {"every twentieth rover L2 missing", true, 20, 0, 0, "bands: GPS L1+L2", 2},
        {"no rover L2 in the first half hour, vector over the second", true, 1, 1800, 1800, "bands: GPS L1+L2", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mzb::ObsFile rv = rover, bs = base;
        mzb::ObsFile& f = r.roverFile ? rv : bs;
        int n = 0;
        if (r.everyNth > 0)
            for (auto& e : f.Epochs) {
                if (r.before > 0 && e.Time >= t0 + r.before) continue;
                for (auto& s : e.Sats)
                    if (++n % r.everyNth == 0) s.L2 = 0, s.P2 = 0;
            }
        mzb::BaselineOptions o;
        o.ElevationMask = 15;
        o.HaveBase = true;
        o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
        if (r.spanFrom > 0) o.StartTime = t0 + r.spanFrom;
        if (r.ionosphere) o.Iono = mzb::Ionosphere::Weighted;
        o.Frequencies = 0;
        const auto automatic = mzb::ProcessStatic(rv, bs, nav, o);
        ASSERT_TRUE(automatic.Ok) << automatic.Error;
        EXPECT_EQ(BandsNote(automatic), r.note);
        o.Frequencies = r.explicitBands;
        const auto asked = mzb::ProcessStatic(rv, bs, nav, o);
        ASSERT_TRUE(asked.Ok) << asked.Error;
        const auto &a = automatic.Epochs.back(), &b = asked.Epochs.back();
        EXPECT_EQ(a.Quality, b.Quality);
        EXPECT_EQ(std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z), 0.0);
    }
}

// A receiver pair of L1 and L2C (the low-cost receivers of two bands): the
// second band on the newer satellites only, the same ones at both ends. The
// real hour with L2 and P2 taken out of three of its nine satellites (G08,
// G20, G28): the automatic bands take L1+L2 on this 3 km vector, the three
// joining on L1, and the vector fixes within a millimetre of the one of
// every satellite's L2 (measured 0.6 mm); L1 alone, the automatic choice
// before, lies 3.6 mm from it. With the ionosphere estimated the three would
// drop out, so there L1 alone serves.
TEST(BaselineBands, SecondBandOnTheNewerSatellitesOnly) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::test::LoadHour(rover, base, nav));
    mzb::BaselineOptions o;
    o.ElevationMask = 15;
    o.HaveBase = true;
    o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
    o.Frequencies = 2;
    const auto full = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(full.Ok) << full.Error;
    for (mzb::ObsFile* f : {&rover, &base})
        for (auto& e : f->Epochs)
            for (auto& s : e.Sats)
                if (s.Prn == 8 || s.Prn == 20 || s.Prn == 28) s.L2 = 0, s.P2 = 0;
    const auto distance = [&](const mzb::BaselineResult& r) {
        const auto &a = r.Epochs.back(), &b = full.Epochs.back();
        return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z);
    };
    o.Frequencies = 0;
    const auto automatic = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(automatic.Ok) << automatic.Error;
    EXPECT_EQ(BandsNote(automatic), "bands: GPS L1+L2");
    EXPECT_EQ(automatic.Epochs.back().Quality, 1);
    EXPECT_LT(distance(automatic), 0.001);
    o.Frequencies = 1;
    const auto first = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(first.Ok) << first.Error;
    EXPECT_GT(distance(first), 0.003);
    o.Frequencies = 0;
    o.Iono = mzb::Ionosphere::Weighted;
    const auto weighted = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(weighted.Ok) << weighted.Error;
    EXPECT_EQ(BandsNote(weighted), "bands: GPS L1");
}

// 3040's hour with G24's L2 and P2 taken out of every epoch
// (rinex/30400920_g24l1.05o) against 0759, L1+L2 at 10 degrees: G24 joins
// the L1 double differences (every epoch counts the satellites of the whole
// file, G24 has L1 residuals and no L2 ones), the vector fixes, and it lies
// within millimetres of rnx2rtkp's static one on the same files (RTKLIB
// forms its double differences band by band). Measured: static 1.4 mm E/N,
// 1.5 mm U from rnx2rtkp's; the kinematic epochs' mean within 1.3 mm.
TEST(BaselineBands, SatelliteWithoutTheSecondBandJoinsOnTheFirst) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    mztest::IsolatedFolder dir("mzbaseline-oneband");
    const std::string conf = dir.Path().string() + "/k.conf", ref = dir.Path().string() + "/ref.pos";
    std::ofstream(conf) << "pos1-posmode=static\npos1-frequency=l1+2\npos1-soltype=forward\npos1-elmask=10\n"
                           "pos1-ionoopt=off\npos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\n"
                           "pos2-arthres=3\nout-solformat=xyz\nout-timeform=tow\nant2-postype=xyz\n"
                           "ant2-pos1=-3976219.5082\nant2-pos2=3382372.5671\nant2-pos3=3652512.9849\n";
    using mzb::test::Rinex;
    const std::string rtk = "timeout 60 /usr/bin/rnx2rtkp -x 0 -k " + conf + " -o " + ref + " " + Rinex("30400920_g24l1.05o") +
                            " " + Rinex("07590920.05o") + " " + Rinex("07590920.05n") + " 2>/dev/null";
    ASSERT_EQ(std::system(rtk.c_str()), 0);
    const auto rtkLast = mzb::test::LastLine(mzb::test::Slurp(ref));
    ASSERT_TRUE(rtkLast.ok);
    ASSERT_EQ(rtkLast.q, 1) << "rnx2rtkp's own vector fixed";
    mzb::ObsFile full, rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::test::LoadHour(full, base, nav));
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(mzb::test::Slurp(Rinex("30400920_g24l1.05o")), rover, e)) << e;
    // Where the ionosphere is estimated (weighted) G24 stays out: its delay
    // on L1 alone would rest on the prior.
    struct Row {
        const char* what;
        bool kinematic, forward, ionosphere;
    } rows[] = {{"static", false, false, false},
                {"kinematic", true, false, false},
                {"kinematic forward", true, true, false},
                {"static, weighted ionosphere", false, false, true},
                {"kinematic, weighted ionosphere", true, false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mzb::BaselineOptions o;
        o.ElevationMask = 10;
        o.Frequencies = 2;
        o.HaveBase = true;
        o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
        o.Forward = r.forward;
        o.Iono = r.ionosphere ? mzb::Ionosphere::Weighted : mzb::Ionosphere::Off;
        auto run = [&](const mzb::ObsFile& f) {
            return r.kinematic ? mzb::ProcessKinematic(f, base, nav, o) : mzb::ProcessStatic(f, base, nav, o);
        };
        const auto res = run(rover), whole = run(full);
        ASSERT_TRUE(res.Ok) << res.Error;
        ASSERT_TRUE(whole.Ok) << whole.Error;
        std::set<long long> withG24;
        for (const auto& l : whole.Residuals)
            if (l.Prn == 24) withG24.insert(std::llround(l.Time));
        std::map<long long, int> satellites;
        for (const auto& s : whole.Epochs)
            satellites[std::llround(s.Time)] = s.Satellites - (r.ionosphere && withG24.count(std::llround(s.Time)) ? 1 : 0);
        for (const auto& s : res.Epochs) EXPECT_EQ(s.Satellites, satellites[std::llround(s.Time)]) << s.Time;
        std::set<int> g24;
        for (const auto& l : res.Residuals)
            if (l.Prn == 24) g24.insert(l.Band);
        EXPECT_EQ(g24, r.ionosphere ? std::set<int>{} : std::set<int>{1});
        if (r.ionosphere) continue;
        double sum[3] = {0, 0, 0};
        int fixed = 0;
        for (const auto& s : r.kinematic ? res.Epochs : std::vector<mzb::Solution>{res.Epochs.back()}) {
            if (s.Quality != 1) continue;
            double d[3];
            mzb::test::Enu(s.X - rtkLast.x, s.Y - rtkLast.y, s.Z - rtkLast.z, d[0], d[1], d[2]);
            for (int i = 0; i < 3; ++i) sum[i] += d[i];
            ++fixed;
        }
        // every epoch (the forward filter's first two wait for the run of
        // three epochs a fix needs)
        ASSERT_EQ(fixed, r.kinematic ? static_cast<int>(res.Epochs.size()) - (r.forward ? 2 : 0) : 1);
        EXPECT_LE(std::hypot(sum[0], sum[1]) / fixed, 0.002) << "E " << sum[0] / fixed << " N " << sum[1] / fixed;
        EXPECT_LE(std::fabs(sum[2]) / fixed, 0.003) << "U " << sum[2] / fixed;
    }
}

// What the engine says of satellites and systems it could not use is what
// it asked of them, on the real hour 0759 - 3040 (GPS only, 3.3 km):
// where the ionosphere is not estimated a satellite of band 1 alone joins
// an L1+L2 vector, so a system or the mask is told without "both bands";
// with the weighted ionosphere a satellite needs both, and that is said.
TEST(BaselineBands, NotesSayWhatASatelliteNeeded) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::test::LoadHour(rover, base, nav));
    mzb::ObsFile noL2 = rover;
    for (auto& e : noL2.Epochs)
        for (auto& s : e.Sats) s.L2 = 0, s.P2 = 0;
    const std::string both =
        " with both bands (the ionosphere is estimated on this vector, which takes both of a "
        "satellite; for files of one band: L1, or the automatic bands)";
    struct Row {
        const char* what;
        bool kinematic, weighted, roverWithoutL2;
        int frequencies;
        double mask;
        const char* error;  // "" where the vector is solved
        const char* note;   // a note it carries
    } rows[] = {
        {"static, Galileo asked, not estimated", false, false, false, 2, 15, "",
         "Galileo not used: no satellite with its first band, an ephemeris and both ends above the mask"},
        {"static, Galileo asked, weighted", false, true, false, 2, 15, "",
         "Galileo not used: no satellite with both bands, an ephemeris and both ends above the mask"},
        {"kinematic, Galileo asked, not estimated", true, false, false, 2, 15, "",
         "Galileo not used: no satellite with its first band, an ephemeris and both ends above the mask"},
        {"kinematic, Galileo asked, weighted", true, true, false, 2, 15, "",
         "Galileo not used: no satellite with both bands, an ephemeris and both ends above the mask"},
        {"static, L1 alone asked, weighted", false, true, false, 1, 15, "",
         "Galileo not used: no satellite with its first band, an ephemeris and both ends above the mask"},
        {"static, mask 89, not estimated", false, false, false, 2, 89,
         "no satellite common to both receivers above the elevation mask", ""},
        {"static, mask 89, weighted", false, true, false, 2, 89, "no satellite common to both receivers above the elevation mask",
         "both"},
        {"kinematic, mask 89, not estimated", true, false, false, 2, 89,
         "no epoch with four satellites above the mask at both receivers", ""},
        {"kinematic, mask 89, weighted", true, true, false, 2, 89,
         "no epoch with four satellites above the mask at both receivers", "both"},
        {"static, mask 89, weighted, L1 alone asked", false, true, false, 1, 89,
         "no satellite common to both receivers above the elevation mask", ""},
        {"static, no L2 in the rover's file", false, false, true, 2, 15,
         "no satellite with both bands at both receivers (for files of one band: L1, or the automatic bands)", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mzb::BaselineOptions o;
        o.ElevationMask = r.mask;
        o.Frequencies = r.frequencies;
        o.Systems = "GE";
        o.HaveBase = true;
        o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
        o.Iono = r.weighted ? mzb::Ionosphere::Weighted : mzb::Ionosphere::Off;
        const mzb::ObsFile& rv = r.roverWithoutL2 ? noL2 : rover;
        const auto res = r.kinematic ? mzb::ProcessKinematic(rv, base, nav, o) : mzb::ProcessStatic(rv, base, nav, o);
        if (*r.error) {
            EXPECT_FALSE(res.Ok);
            EXPECT_EQ(res.Error, std::string(r.error) + (std::string(r.note) == "both" ? both : ""));
            continue;
        }
        ASSERT_TRUE(res.Ok) << res.Error;
        std::set<std::string> notes(res.Notes.begin(), res.Notes.end());
        EXPECT_TRUE(notes.count(r.note)) << [&] {
            std::string all;
            for (const auto& n : res.Notes) all += n + "\n";
            return all;
        }();
    }
}

}  // namespace

// Galileo's second band where a receiver holds E5b and not E5a, as the
// low-cost receivers of two bands track it (GPS L1 C/A + L2C, Galileo E1 +
// E5b): ESBC00DNK's first hour of 2020 day 177 with its antenna moved by
// 180 m east and 95 m south (rinex/esbc_moved_e1e5b.rnx.gz, each satellite's
// code and phase changed by its range's change; testdata/README.md), against
// the station's own files: of E1 and E5b alone (convbin's 3.04 and 2.11),
// and of every band (the day's compact file, E5a and E5b). Both ends hold
// the same noise and atmosphere, so the vector is the move to the model's
// accuracy: measured 0.7 mm static, and rnx2rtkp (-f 2, E1 + E5b) gives the
// same within 0.1 mm. Before, Galileo was taken on E1 alone in such a pair.
TEST(BaselineBands, GalileoOnE5bWhereBothHoldIt) {
    using mzb::test::ReadObs;
    using mzb::test::Rinex;
    mzb::ObsFile rover;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(ReadObs(Rinex("esbc_moved_e1e5b.rnx.gz"), rover));
    ASSERT_TRUE(mzb::ParseNav(mzb::test::Slurp(Rinex("esbc_nav_hour.rnx")), nav, e)) << e;
    const std::string day = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz";
    struct Row {
        const char* what;
        std::string base;
        const char* systems;
        int frequencies;
        bool kinematic;
        const char* note;
    } rows[] = {
        {"a base of E1 and E5b, RINEX 3.04", Rinex("esbc_base_304.obs.gz"), "GE", 0, false, "bands: GPS L1+L2, Galileo E1+E5b"},
        {"a base of E1 and E5b, RINEX 2.11 (C7, L7)", Rinex("esbc_base_211.obs.gz"), "E", 2, false,
         "bands: Galileo E1+E5b (the receivers do not both hold E5a)"},
        {"a base of every band", day, "GE", 0, false, "bands: GPS L1+L2, Galileo E1+E5b"},
        {"a base of every band, kinematic", day, "GE", 0, true, "bands: GPS L1+L2, Galileo E1+E5b"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mzb::ObsFile base;
        ASSERT_TRUE(ReadObs(r.base, base));
        mzb::BaselineOptions o = mzb::test::EsbcOptions(r.systems, r.frequencies);
        o.StartTime = rover.Epochs.front().Time, o.EndTime = rover.Epochs.back().Time;
        const auto res = r.kinematic ? mzb::ProcessKinematic(rover, base, nav, o) : mzb::ProcessStatic(rover, base, nav, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(BandsNote(res), r.note);
        std::set<int> galileoBands;
        for (const auto& l : res.Residuals)
            if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(l.Prn)) == 3) galileoBands.insert(l.Band);
        EXPECT_EQ(galileoBands, (std::set<int>{1, 2}));
        for (const auto& s : r.kinematic ? res.Epochs : std::vector<mzb::Solution>{res.Epochs.back()}) {
            EXPECT_EQ(s.Quality, 1) << s.Time;
            EXPECT_LT(mzb::test::FromMovedMark(s), r.kinematic ? 0.005 : 0.0015) << s.Time;
        }
    }
    // The same values taken for E5a's (its carrier, 1176.45 MHz, in place of
    // 1207.14): the phase and the move disagree by 2.5 %, and no fix holds
    // (the wide lane breaks at every epoch: refused for its slips).
    mzb::ObsFile base, asE5a = rover;
    ASSERT_TRUE(ReadObs(Rinex("esbc_base_304.obs.gz"), base));
    for (mzb::ObsFile* f : {&asE5a, &base})
        for (auto& ep : f->Epochs)
            for (auto& s : ep.Sats) s.L2 = s.L2b, s.P2 = s.P2b, s.Lli2 = s.Lli2b, s.L2b = s.P2b = 0;
    const auto wrong = mzb::ProcessStatic(asE5a, base, nav, mzb::test::EsbcOptions("E", 2));
    if (wrong.Ok) {
        const auto& w = wrong.Epochs.back();
        EXPECT_TRUE(w.Quality != 1 || mzb::test::FromMovedMark(w) > 0.05);
    }
}

namespace {

// ESBC00DNK's first hour moved as a receiver of GPS L1 + L2 and BeiDou B1I,
// B2I and B3I (rinex/esbc_moved_b1b2b3.rnx.gz), the station's day and its navigation.
bool LoadMovedBeidou(mzb::ObsFile& rover, mzb::ObsFile& base, mzb::NavFile& nav) {
    const std::string esbc = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/";
    std::string text, e;
    return mzb::test::ReadObs(mzb::test::Rinex("esbc_moved_b1b2b3.rnx.gz"), rover) &&
           mzb::test::ReadObs(esbc + "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", base) &&
           mzb::ReadInputFile(esbc + "ESBC00DNK_R_20201770000_01D_MN.rnx.gz", text, e) && mzb::ParseNav(text, nav, e);
}

}  // namespace

// BeiDou's second band B3I where both receivers hold it: every BeiDou
// satellite sends B3I, the BeiDou-2 ones alone B2I. ESBC00DNK's first hour
// with its antenna moved as above, as a receiver of GPS L1 + L2 and BeiDou
// B1I, B2I and B3I (rinex/esbc_moved_b1b2b3.rnx.gz), against the station's
// day, which tracks B3I on the BeiDou-2 satellites and on most BeiDou-3
// ones: those BeiDou-3 satellites join on both bands, fixed within 1.5 mm
// of the move (rnx2rtkp -f 3, B1I + B2I + B3I: 0.3 mm); a rover without B3I
// keeps B2I. Before, BeiDou's band 2 was B2I alone, and the BeiDou-3
// satellites were on B1I. The B3I values taken at B2I's carrier: no fix.
TEST(BaselineBands, BeidouOnB3IWhereBothHoldIt) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(LoadMovedBeidou(rover, base, nav));
    mzb::ObsFile noB3I = rover;
    for (auto& ep : noB3I.Epochs)
        for (auto& s : ep.Sats) s.L2b = s.P2b = 0;
    // BeiDou-3: numbers 19 and up
    const auto beidou3 = [](int prn) {
        return gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(prn)) == 8 &&
               gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(prn)) >= 19;
    };
    struct Row {
        const char* what;
        const mzb::ObsFile* rover;
        const char* systems;
        int frequencies;
        bool kinematic;
        const char* note;
        bool b3i;
    } rows[] = {
        {"B1I, B2I and B3I at both", &rover, "C", 2, false,
         "bands: BeiDou B1I+B3I (both receivers hold B3I, which every BeiDou satellite sends; B2I only the BeiDou-2 ones)", true},
        {"the automatic bands, with GPS", &rover, "GC", 0, false, "bands: GPS L1+L2, BeiDou B1I+B3I", true},
        {"the same, kinematic", &rover, "GC", 0, true, "bands: GPS L1+L2, BeiDou B1I+B3I", true},
        {"a rover without B3I", &noB3I, "GC", 0, false, "bands: GPS L1+L2, BeiDou B1I+B2I", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mzb::BaselineOptions o = mzb::test::EsbcOptions(r.systems, r.frequencies);
        o.StartTime = rover.Epochs.front().Time, o.EndTime = rover.Epochs.back().Time;
        const auto res = r.kinematic ? mzb::ProcessKinematic(*r.rover, base, nav, o) : mzb::ProcessStatic(*r.rover, base, nav, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(BandsNote(res), r.note);
        std::set<int> onBoth;  // BeiDou-3 satellites with band 2 residuals
        for (const auto& l : res.Residuals)
            if (l.Band == 2 && beidou3(l.Prn)) onBoth.insert(l.Prn);
        EXPECT_EQ(onBoth.size() >= 3, r.b3i) << onBoth.size();  // C19, C20 and C32 above the mask
        for (const auto& s : r.kinematic ? res.Epochs : std::vector<mzb::Solution>{res.Epochs.back()}) {
            EXPECT_EQ(s.Quality, 1) << s.Time;
            EXPECT_LT(mzb::test::FromMovedMark(s), r.kinematic ? 0.005 : 0.0015) << s.Time;
        }
    }
    // The same values taken for B2I's (its carrier, 1207.14 MHz, in place of 1268.52).
    mzb::ObsFile asB2I = rover, baseB2I = base;
    for (mzb::ObsFile* f : {&asB2I, &baseB2I})
        for (auto& ep : f->Epochs)
            for (auto& s : ep.Sats) s.L2 = s.L2b, s.P2 = s.P2b, s.Lli2 = s.Lli2b, s.L2b = s.P2b = 0;
    mzb::BaselineOptions o = mzb::test::EsbcOptions("C", 2);
    o.StartTime = rover.Epochs.front().Time, o.EndTime = rover.Epochs.back().Time;
    const auto wrong = mzb::ProcessStatic(asB2I, baseB2I, nav, o);
    if (wrong.Ok) {
        const auto& w = wrong.Epochs.back();
        EXPECT_TRUE(w.Quality != 1 || mzb::test::FromMovedMark(w) > 0.05);
    }
}

// The slip test of satellites on one band takes the receiver's clock out
// by the median of the epoch's phases less their integrated Doppler. Where
// fewer than three satellites were on one band, each was tested with the
// clock's drift in it: BeiDou on B1I + B3I, with the two BeiDou-3
// satellites the station tracks on B1I alone (C23, C37), was cut 13 times
// in the hour, and GPS with two satellites on L1 alone 32 times (the
// vectors fixed, their arcs shorter). Now the satellites on both bands give
// the median there: no slip but the station's own.
TEST(BaselineBands, TheClockOfFewSatellitesOnOneBandComesFromThoseOnBoth) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(LoadMovedBeidou(rover, base, nav));
    // GPS likewise, two of its satellites on L1 alone at both ends.
    mzb::ObsFile roverG = rover, baseG = base;
    for (mzb::ObsFile* f : {&roverG, &baseG})
        for (auto& ep : f->Epochs)
            for (auto& s : ep.Sats)
                if (s.Prn == 5 || s.Prn == 13) s.L2 = s.P2 = 0;
    const auto process = [&](const mzb::ObsFile& r, const mzb::ObsFile& b, const char* systems) {
        mzb::BaselineOptions o = mzb::test::EsbcOptions(systems, 2);
        o.StartTime = rover.Epochs.front().Time, o.EndTime = rover.Epochs.back().Time;
        return mzb::ProcessStatic(r, b, nav, o);
    };
    // GPS's own slips: G21's two bands jump apart at 00:02 in the station's file.
    const int gpsSlips = process(rover, base, "G").Slips;
    for (const auto& [what, r, b, systems, slips] : {std::tuple{"BeiDou", &rover, &base, "C", 0},
                                                     {"BeiDou, the station against itself", &base, &base, "C", 0},
                                                     {"GPS", &roverG, &baseG, "G", gpsSlips}}) {
        SCOPED_TRACE(what);
        const auto res = process(*r, *b, systems);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(res.Slips, slips);
        EXPECT_EQ(res.Epochs.back().Quality, 1);
    }
}
