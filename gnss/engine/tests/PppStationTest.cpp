// Precise point positioning of a real station day (ESBC00DNK, 2020 day 177,
// GRGS orbits and 30 s clocks): the day's halves, the systems, the formal
// sigmas against the scatter of 2-hour windows, kinematic convergence, and
// rnx2rtkp's ppp-static on the same files with the same antenna model.
#include "Ppp.h"

#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

std::string Dir() { return std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/"; }

const char* const kObs = "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz";
const char* const kNav = "ESBC00DNK_R_20201770000_01D_MN.rnx.gz";
const char* const kOrbits[] = {"GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz", "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz"};
const char* const kClock = "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz";
// igs05.atx's entries valid in 2020 (testdata/README.md), the same for both programs.
const char* const kAntex = "esbc2020.atx";

struct Day {
    mzb::ObsFile obs;
    mzb::NavFile nav;
    mzb::ClockFile clocks;
    mzb::Antex antex;
};

const Day& TheDay() {
    static const std::unique_ptr<Day> day = [] {
        auto d = std::make_unique<Day>();
        std::string text, e;
        auto read = [&](const char* name) {
            EXPECT_TRUE(mzb::ReadInputFile(Dir() + name, text, e)) << e;
            return text;
        };
        EXPECT_TRUE(mzb::ParseObs(read(kObs), d->obs, e)) << e;
        EXPECT_TRUE(mzb::ParseNav(read(kNav), d->nav, e)) << e;
        for (const char* o : kOrbits) EXPECT_TRUE(mzb::ParseSp3(read(o), d->nav, e)) << e;
        EXPECT_TRUE(mzb::ParseClock(read(kClock), d->clocks, e)) << e;
        EXPECT_TRUE(mzb::ParseAntex(read(kAntex), d->antex, e)) << e;
        return d;
    }();
    return *day;
}

double At(int h, int m) { return mzb::GpsSecondsOf(2020, 6, 25, h, m, 0); }

struct Enu {
    double e = 0, n = 0, u = 0;
    double H() const { return std::hypot(e, n); }
};

Enu Difference(const mzb::Solution& a, const mzb::Solution& b) {
    const double X = b.X, Y = b.Y, Z = b.Z;
    const double lat = std::atan2(Z, std::hypot(X, Y)), lon = std::atan2(Y, X);
    const double dx = a.X - X, dy = a.Y - Y, dz = a.Z - Z;
    return {-std::sin(lon) * dx + std::cos(lon) * dy,
            -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz,
            std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz};
}

// The formal sigmas east, north, up of a solution.
Enu Sigmas(const mzb::Solution& s) {
    const double lat = std::atan2(s.Z, std::hypot(s.X, s.Y)), lon = std::atan2(s.Y, s.X);
    const double R[3][3] = {{-std::sin(lon), std::cos(lon), 0},
                            {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)},
                            {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)}};
    const double Q[3][3] = {{s.Qxx, s.Qxy, s.Qzx}, {s.Qxy, s.Qyy, s.Qyz}, {s.Qzx, s.Qyz, s.Qzz}};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) v += R[i][j] * Q[j][k] * R[i][k];
        out[i] = std::sqrt(v);
    }
    return {out[0], out[1], out[2]};
}

mzb::Solution Static(const std::string& systems, double from = 0, double to = 0) {
    mzb::PppOptions o;
    o.Systems = systems;
    o.StartTime = from, o.EndTime = to;
    const auto r = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
    EXPECT_TRUE(r.Solution.Ok) << r.Solution.Error;
    return r.Solution.Ok ? r.Solution.Epochs.back() : mzb::Solution{};
}

// The day's halves agree within 1 cm horizontally and 2 cm vertically for
// every choice of systems (one test each, so that each fits its time-out
// under the sanitizers). Measured halves, E/N/U mm: G 1.2/1.3/-1.4
// (rnx2rtkp on the same files 14 mm H, as it applies SVN 49's offsets to
// G01), GE 1.6/-0.3/-4.9, GR 0.5/0.3/-12.1, GREC 1.3/-0.4/-10.5; GC is G,
// as the GRGS products carry no BeiDou, which the notes say.
class PppHalfDays : public ::testing::TestWithParam<const char*> {};

TEST_P(PppHalfDays, AgreeWithinOneCentimetreAcrossAndTwoUp) {
    const char* systems = GetParam();
    const Enu halves = Difference(Static(systems, At(0, 0), At(11, 59)), Static(systems, At(12, 0), At(23, 59)));
    std::printf("%s halves: E %.4f N %.4f U %.4f m\n", systems, halves.e, halves.n, halves.u);
    EXPECT_LT(halves.H(), 0.01) << systems;
    EXPECT_LT(std::fabs(halves.u), 0.02) << systems;
}

INSTANTIATE_TEST_SUITE_P(Systems, PppHalfDays, ::testing::Values("G", "GE", "GR", "GC", "GREC"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A header without a position (as convbin writes one without -hp): the
// file's own code position starts the filter, and two hours come out as
// from the header's position.
TEST(PppStation, StartsFromTheCodePositionWhereTheHeaderGivesNone) {
    mzb::PppOptions o;
    o.StartTime = At(6, 0), o.EndTime = At(7, 59);
    const auto fromHeader = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
    mzb::ObsFile blank = TheDay().obs;
    blank.ApproxX = blank.ApproxY = blank.ApproxZ = 0;
    const auto fromCode = mzb::ProcessPpp(blank, TheDay().nav, TheDay().clocks, TheDay().antex, o);
    ASSERT_TRUE(fromHeader.Solution.Ok) << fromHeader.Solution.Error;
    ASSERT_TRUE(fromCode.Solution.Ok) << fromCode.Solution.Error;
    bool noted = false;
    for (const auto& n : fromCode.Solution.Notes)
        noted = noted || n.rfind("observation: the file has no approximate position; its own code position serves", 0) == 0;
    EXPECT_TRUE(noted);
    const Enu d = Difference(fromCode.Solution.Epochs.back(), fromHeader.Solution.Epochs.back());
    std::printf("code start against header start: E %.4f N %.4f U %.4f m\n", d.e, d.n, d.u);
    EXPECT_LT(std::hypot(d.H(), d.u), 0.005);
}

// GPS alone, GPS + Galileo and all systems within 1 cm of each other over
// the day; BeiDou without precise orbits is told.
TEST(PppStation, SystemChoicesAgree) {
    mzb::PppOptions o;
    o.Systems = "GC";
    o.StartTime = At(0, 0), o.EndTime = At(1, 0);
    const auto gc = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
    std::string note;
    for (const auto& n : gc.Solution.Notes)
        if (n.find("no precise orbit") != std::string::npos) note = n;
    EXPECT_NE(note.find(" C"), std::string::npos) << note;
    const auto ge = Static("GE"), g = Static("G");
    const Enu systems = Difference(g, ge);
    std::printf("G - GE: E %.4f N %.4f U %.4f m\n", systems.e, systems.n, systems.u);
    EXPECT_LT(std::sqrt(systems.H() * systems.H() + systems.u * systems.u), 0.01);
    // GLONASS too (its code weighted down for its frequency-dependent biases): within 1 cm.
    const Enu all = Difference(Static("GREC"), ge);
    std::printf("GREC - GE: E %.4f N %.4f U %.4f m\n", all.e, all.n, all.u);
    EXPECT_LT(std::sqrt(all.H() * all.H() + all.u * all.u), 0.01);
    // The header's approximate position is 0.75 m off: the solution is not it.
    mzb::Solution header;
    header.X = TheDay().obs.ApproxX, header.Y = TheDay().obs.ApproxY, header.Z = TheDay().obs.ApproxZ;
    EXPECT_GT(std::fabs(Difference(ge, header).u) + Difference(ge, header).H(), 0.3);
}

// The sigmas of 2-hour GPS + Galileo solutions against the scatter of the
// twelve of the day about their mean: within a factor 3 each way, component
// by component.
TEST(PppStation, FormalSigmasMatchTheScatterOfTwoHourWindows) {
    std::vector<mzb::Solution> w;
    for (int h = 0; h < 24; h += 2) w.push_back(Static("GE", At(h, 0), At(h + 1, 59)));
    mzb::Solution mean;
    for (const auto& s : w) mean.X += s.X / w.size(), mean.Y += s.Y / w.size(), mean.Z += s.Z / w.size();
    double se = 0, sn = 0, su = 0, fe = 0, fn = 0, fu = 0;
    for (const auto& s : w) {
        const Enu d = Difference(s, mean), f = Sigmas(s);
        se += d.e * d.e, sn += d.n * d.n, su += d.u * d.u;
        fe += f.e * f.e, fn += f.n * f.n, fu += f.u * f.u;
    }
    const double k = static_cast<double>(w.size());
    const double scatter[3] = {std::sqrt(se / (k - 1)), std::sqrt(sn / (k - 1)), std::sqrt(su / (k - 1))};
    const double formal[3] = {std::sqrt(fe / k), std::sqrt(fn / k), std::sqrt(fu / k)};
    for (int i = 0; i < 3; ++i) {
        std::printf("%c: scatter %.4f m, formal %.4f m\n", "ENU"[i], scatter[i], formal[i]);
        EXPECT_LT(scatter[i], 3 * formal[i]) << "ENU"[i];
        EXPECT_GT(scatter[i], formal[i] / 3) << "ENU"[i];
    }
}

// The sigmas as reported (the filter's scaled by what its residuals show):
// the two half-days and the twelve 2-hour windows of the day each within 3
// sigma of the day's point in east, north and up, 12 of the 14 at least
// (measured, GPS and GPS + Galileo: 12 of 14 each; with the fixed factor of
// 3 the program used before, 13 of 14, and one day's scatter had set it).
TEST(PppStation, SigmasTellTheErrorOfHalfDaysAndTwoHourWindows) {
    // The antennas as the command calibrates them from the files alone: the shipped igs05.atx.
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/igs05.atx", text, e)) << e;
    mzb::Antex shipped;
    ASSERT_TRUE(mzb::ParseAntex(text, shipped, e)) << e;
    std::vector<double> factors;  // each session's, from its note
    const auto Static = [&](const char* systems, double from = 0, double to = 0) {
        mzb::PppOptions o;
        o.Systems = systems, o.StartTime = from, o.EndTime = to;
        const auto r = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, shipped, o);
        EXPECT_TRUE(r.Solution.Ok) << r.Solution.Error;
        double k = 0;
        for (const auto& n : r.Solution.Notes)
            if (n.starts_with("sigmas: the filter's times ")) k = std::atof(n.c_str() + 27);
        EXPECT_NEAR(k, r.SigmaScale, 0.005);
        factors.push_back(k);
        return r.Solution.Ok ? r.Solution.Epochs.back() : mzb::Solution{};
    };
    for (const char* systems : {"G", "GE"}) {
        const mzb::Solution day = Static(systems);
        std::vector<std::pair<double, double>> spans = {{At(0, 0), At(11, 59)}, {At(12, 0), At(23, 59)}};
        for (int h = 0; h < 24; h += 2) spans.push_back({At(h, 0), At(h + 1, 59)});
        int inside = 0;
        for (const auto& [from, to] : spans) {
            const mzb::Solution s = Static(systems, from, to);
            const Enu d = Difference(s, day), sigma = Sigmas(s);
            const bool in = std::fabs(d.e) < 3 * sigma.e && std::fabs(d.n) < 3 * sigma.n && std::fabs(d.u) < 3 * sigma.u;
            inside += in;
            std::printf("%s %5.2f h: E %6.1f N %6.1f U %6.1f mm, sigma %5.1f %5.1f %5.1f mm%s\n", systems,
                        (from - At(0, 0)) / 3600, d.e * 1e3, d.n * 1e3, d.u * 1e3, sigma.e * 1e3, sigma.n * 1e3, sigma.u * 1e3,
                        in ? "" : "  beyond 3 sigma");
        }
        EXPECT_GE(inside, 12) << systems;
    }
    // The factor is each session's own, from its residuals (1.0 to 4.1 here), not one for every session.
    EXPECT_GT(*std::max_element(factors.begin(), factors.end()), 1.5 * *std::min_element(factors.begin(), factors.end()));
}

// GPS IIF G26 turns at orbit noon at 11:36 (the nominal attitude would yaw
// at up to 0.4 degrees a second, the satellite at 0.11): left out from there
// until it has caught up, and named. Before, the 10:00-12:00 window with
// it stood 101 mm east of the day's point; now 18 mm.
TEST(PppStation, SatellitesTurningFasterThanTheyCanAreLeftOut) {
    mzb::PppOptions o;
    o.StartTime = At(10, 0), o.EndTime = At(11, 59);
    const auto r = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
    ASSERT_TRUE(r.Solution.Ok) << r.Solution.Error;
    std::string note;
    for (const auto& n : r.Solution.Notes)
        if (n.starts_with("left out while turning")) note = n;
    EXPECT_NE(note.find("G26"), std::string::npos) << note;
    const Enu d = Difference(r.Solution.Epochs.back(), Static("G"));
    std::printf("10:00-12:00 against the day: E %.4f N %.4f U %.4f m\n", d.e, d.n, d.u);
    EXPECT_LT(d.H(), 0.03);
}

// Kinematic from a cold start, the forward filter alone: within 10 cm
// horizontally of the static day solution by 15 minutes with GPS + Galileo
// (measured 9.0 min) and 30 with GPS alone (25.0), and from then on all
// day; the forward and backward filters combined within 10 cm all day, GPS
// alone within 12 cm. Started every 2 hours for 2 hours, GPS + Galileo
// takes a median 6.5 min (1.5 to 24; the 10:00 start hovers 6 to 9 cm east
// for an hour), GPS alone 26.5 min (1.5 to the whole window at 10:00 and
// 20:00, with 7 to 9 satellites).
TEST(PppStation, KinematicConvergesWithinHalfAnHour) {
    const auto truth = Static("GE");
    for (const char* systems : {"G", "GE"})
        for (const bool forward : {true, false}) {
            mzb::PppOptions o;
            o.Systems = systems;
            o.Kinematic = true;
            o.ForwardOnly = forward;
            const auto r = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
            ASSERT_TRUE(r.Solution.Ok) << r.Solution.Error;
            const auto& ep = r.Solution.Epochs;
            ASSERT_GT(ep.size(), 2800u);
            size_t k = ep.size();
            const double limit = !forward && std::string(systems) == "G" ? 0.12 : 0.10;
            while (k > 0 && Difference(ep[k - 1], truth).H() < limit) --k;
            const double minutes = (ep[k < ep.size() ? k : ep.size() - 1].Time - ep.front().Time) / 60;
            std::printf("%s %s: within %.0f cm from %.1f min on\n", systems, forward ? "forward" : "combined", limit * 100,
                        minutes);
            EXPECT_LE(minutes, forward ? (std::string(systems) == "GE" ? 15.0 : 30.0) : 0.0) << systems;
        }
}

// The shipped igs05.atx keeps open-ended entries of GPS Block IIA PRNs that
// newer satellites fly in 2020 (z offset 2.38 m where theirs is about 1.4
// m): those satellites get block values and the notes name them, and the
// position lands within 5 mm of the one with the 2020 entries (rnx2rtkp
// applies the old entries and lands 29 mm lower).
TEST(PppStation, RetiredBlockEntriesOfTheShippedAntexAreNotApplied) {
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/igs05.atx", text, e)) << e;
    mzb::Antex shipped;
    ASSERT_TRUE(mzb::ParseAntex(text, shipped, e)) << e;
    mzb::PppOptions o;
    const auto r = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, shipped, o);
    ASSERT_TRUE(r.Solution.Ok) << r.Solution.Error;
    std::string note;
    for (const auto& n : r.Solution.Notes)
        if (n.find("no ANTEX calibration") != std::string::npos) note = n;
    EXPECT_NE(note.find("G03"), std::string::npos) << note;  // a Block IIA PRN in igs05, a IIF in 2020
    EXPECT_EQ(note.find("G05"), std::string::npos) << note;  // a Block IIR-M, calibrated
    // G01's open-ended entry is SVN 49's, which left the PRN in 2011; so in the small file too.
    EXPECT_NE(note.find("G01"), std::string::npos) << note;
    const auto small = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
    bool named = false;
    for (const auto& n : small.Solution.Notes)
        named = named || (n.find("no ANTEX calibration") != std::string::npos && n.find("G01") != std::string::npos);
    EXPECT_TRUE(named);
    const Enu d = Difference(r.Solution.Epochs.back(), Static("G"));
    EXPECT_LT(std::sqrt(d.H() * d.H() + d.u * d.u), 0.005);
}

// GLONASS slots igs05.atx calibrates whose satellites were replaced by
// 2020 (R05, R14, R17, R18 by newer GLONASS-M, R09 by the GLONASS-K1 R802)
// get block values, the K1 without the M's x offset of -0.545 m. With the
// shipped file, GPS + GLONASS halves were 2.7 mm W, 5.8 mm N apart and the
// day 5.3 mm east of GPS + Galileo's; now the halves are 0.4 mm E, 0.6 mm N
// apart and the day 0.6 mm east (heights: halves -13.0 then -11.0 mm, the
// rest spread over every GLONASS satellite, as a common z offset moves it).
TEST(PppStation, ReplacedGlonassSatellitesAreNotGivenTheirPredecessorsOffsets) {
    std::string text, e;
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/igs05.atx", text, e)) << e;
    mzb::Antex shipped;
    ASSERT_TRUE(mzb::ParseAntex(text, shipped, e)) << e;
    auto run = [&](const char* systems, double from, double to) {
        mzb::PppOptions o;
        o.Systems = systems, o.StartTime = from, o.EndTime = to;
        return mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, shipped, o);
    };
    const auto gr = run("GR", 0, 0);
    ASSERT_TRUE(gr.Solution.Ok) << gr.Solution.Error;
    std::string note;
    for (const auto& n : gr.Solution.Notes)
        if (n.find("no ANTEX calibration") != std::string::npos) note = n;
    for (const char* sat : {"R05", "R09", "R14", "R17", "R18"})
        EXPECT_NE(note.find(sat), std::string::npos) << sat << ": " << note;
    EXPECT_EQ(note.find("R01"), std::string::npos) << note;  // R730 flies it still
    const Enu halves = Difference(run("GR", At(0, 0), At(11, 59)).Solution.Epochs.back(),
                                  run("GR", At(12, 0), At(23, 59)).Solution.Epochs.back());
    const Enu toGe = Difference(gr.Solution.Epochs.back(), run("GE", 0, 0).Solution.Epochs.back());
    std::printf("GR halves E %.4f N %.4f U %.4f m; GR - GE E %.4f N %.4f U %.4f m\n", halves.e, halves.n, halves.u, toGe.e,
                toGe.n, toGe.u);
    EXPECT_LT(halves.H(), 0.002);
    EXPECT_LT(toGe.H(), 0.002);
}

// Without precise orbits the broadcast ones with their clocks: a position
// within a couple of metres of the precise one, and a warning that says so.
TEST(PppStation, BroadcastOnlyWarns) {
    mzb::NavFile broadcast;
    broadcast.Ephemerides = TheDay().nav.Ephemerides;
    mzb::PppOptions o;
    o.StartTime = At(0, 0), o.EndTime = At(3, 59);
    const auto r = mzb::ProcessPpp(TheDay().obs, broadcast, mzb::ClockFile{}, TheDay().antex, o);
    ASSERT_TRUE(r.Solution.Ok) << r.Solution.Error;
    const Enu d = Difference(r.Solution.Epochs.back(), Static("G"));
    std::printf("broadcast only - precise: E %.3f N %.3f U %.3f m\n", d.e, d.n, d.u);
    EXPECT_LT(std::sqrt(d.H() * d.H() + d.u * d.u), 2.0);
    bool warned = false;
    for (const auto& n : r.Solution.Notes) warned = warned || n.find("WARNING: no precise orbits") != std::string::npos;
    EXPECT_TRUE(warned);
    // Nothing to position with: refused by name.
    const auto none = mzb::ProcessPpp(TheDay().obs, mzb::NavFile{}, mzb::ClockFile{}, TheDay().antex, o);
    EXPECT_FALSE(none.Solution.Ok);
    EXPECT_NE(none.Solution.Error.find("SP3"), std::string::npos);
}

// Ocean loading and the pole tide from their files. No published BLQ
// coefficients of ESBC ship here, so Onsala's (HARDISP's case, 250 km north
// across the Kattegat, of the same order) stand in under its name: the
// six-hour solution moves by millimetres, not more; a BLQ without the
// station is refused by name; ERP rows give the pole tide, a note says when
// none are given.
TEST(PppStation, OceanLoadingAndPoleTideFromTheirFiles) {
    const std::string blq =
        "  ESBC\n"
        "  .00352 .00123 .00080 .00032 .00187 .00112 .00063 .00003 .00082 .00044 .00037\n"
        "  .00144 .00035 .00035 .00008 .00053 .00049 .00018 .00009 .00012 .00005 .00006\n"
        "  .00086 .00023 .00023 .00006 .00029 .00028 .00010 .00007 .00004 .00002 .00001\n"
        "   -64.7  -52.0  -96.2  -55.2  -58.8 -151.4  -65.6 -138.1    8.4    5.2    2.1\n"
        "    85.5  114.5   56.5  113.6   99.4   19.1   94.1  -10.4 -167.4 -170.0 -177.7\n"
        "   109.5  147.0   92.7  148.8   50.5  -55.1   36.4 -170.4  -15.0    2.3    5.2\n";
    mzb::PppOptions o;
    o.StartTime = At(0, 0), o.EndTime = At(5, 59);
    auto run = [&](const mzb::PppOptions& opt) {
        return mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, TheDay().antex, opt);
    };
    auto noted = [](const mzb::PppResult& r, const std::string& what) {
        for (const auto& n : r.Solution.Notes)
            if (n.find(what) != std::string::npos) return true;
        return false;
    };
    const auto plain = run(o);
    ASSERT_TRUE(plain.Solution.Ok) << plain.Solution.Error;
    EXPECT_TRUE(noted(plain, "no ocean loading"));
    EXPECT_TRUE(noted(plain, "no pole tide"));
    std::string e;
    ASSERT_TRUE(gnss::files::ParseBlq(blq, o.OceanLoading, e)) << e;
    ASSERT_TRUE(
        gnss::files::ParseErp("version 2\n MJD X Y\n59024.50 196500 477500\n59025.50 198500 478100\n"
                              "59026.50 200500 478700\n",
                              o.EarthRotation, e))
        << e;
    const auto loaded = run(o);
    ASSERT_TRUE(loaded.Solution.Ok) << loaded.Solution.Error;
    EXPECT_TRUE(noted(loaded, "ocean loading of BLQ station ESBC"));
    EXPECT_FALSE(noted(loaded, "no pole tide"));
    const Enu d = Difference(loaded.Solution.Epochs.back(), plain.Solution.Epochs.back());
    std::printf("ocean loading and pole tide: E %.4f N %.4f U %.4f m\n", d.e, d.n, d.u);
    EXPECT_GT(std::sqrt(d.H() * d.H() + d.u * d.u), 1e-4);
    EXPECT_LT(std::sqrt(d.H() * d.H() + d.u * d.u), 0.01);
    o.OceanLoading[0].Name = "ONSALA";
    const auto refused = run(o);
    EXPECT_FALSE(refused.Solution.Ok);
    EXPECT_NE(refused.Solution.Error.find("no station ESBC"), std::string::npos) << refused.Solution.Error;
}

// The receiver antenna from NGS's ANTINFO file (testdata/antenna/ngs_abs.pcv,
// Debian's rtklib package) in place of the ANTEX entry: both are NGS's
// calibration of ASH701945E_M SCIS (89.0 and 89.04 mm up on L1), so the
// day's position lands within 2 mm of the ANTEX one, and the note of an
// uncalibrated antenna goes. (Left out altogether, this antenna's offsets
// and variations nearly cancel in the ionosphere-free combination: about
// -43 mm at every elevation, taken up by the receiver clock.) A type the
// file lacks is refused by name.
TEST(PppStation, NgsCalibrationOfTheReceiverAntenna) {
    std::string pcv, e;
    ASSERT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/antenna/ngs_abs.pcv", pcv, e)) << e;
    mzb::Antex satellitesOnly;
    for (const auto& entry : TheDay().antex.Entries)
        if (!entry.Serial.empty()) satellitesOnly.Entries.push_back(entry);
    mzb::PppOptions o;
    const auto bare = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, satellitesOnly, o);
    ASSERT_TRUE(bare.Solution.Ok) << bare.Solution.Error;
    bool noted = false;
    for (const auto& n : bare.Solution.Notes) noted = noted || n.find("has no calibration") != std::string::npos;
    EXPECT_TRUE(noted);
    mzb::Antex withNgs = satellitesOnly;
    ASSERT_TRUE(gnss::files::AddNgsReceiverEntry(pcv, TheDay().obs.AntennaType, withNgs, e)) << e;
    const auto ngs = mzb::ProcessPpp(TheDay().obs, TheDay().nav, TheDay().clocks, withNgs, o);
    ASSERT_TRUE(ngs.Solution.Ok) << ngs.Solution.Error;
    for (const auto& n : ngs.Solution.Notes) EXPECT_EQ(n.find("has no calibration"), std::string::npos) << n;
    const auto& l1 = withNgs.Entries.front().Frequencies.at("G01");
    EXPECT_NEAR(l1.Offset[0], 0.0005, 1e-9);  // north, the file's line "0.5  0.0  89.0"
    EXPECT_NEAR(l1.Offset[2], 0.0890, 1e-9);
    EXPECT_NEAR(l1.VariationAt(45), -0.0099, 1e-9);  // the tenth value, zenith 45 degrees
    const Enu d = Difference(ngs.Solution.Epochs.back(), Static("G"));
    std::printf("NGS - ANTEX receiver calibration: E %.4f N %.4f U %.4f m\n", d.e, d.n, d.u);
    EXPECT_LT(std::sqrt(d.H() * d.H() + d.u * d.u), 0.002);
    mzb::Antex none;
    EXPECT_FALSE(gnss::files::AddNgsReceiverEntry(pcv, "NOSUCHANT       NONE", none, e));
    EXPECT_NE(e.find("NOSUCHANT"), std::string::npos) << e;
    EXPECT_TRUE(none.Entries.empty());
}

// The command: the files in any order told apart by their content, as
// given (compact, gzipped), a position file in RTKLIB's layout whose last
// line is the final position; a file of no kind it takes is refused by name.
TEST(PppStation, CommandReadsTheFilesByContent) {
    char tmpl[] = "/tmp/mzpppcmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl, pos = tmp + "/out.pos";
    const std::string bin = std::string(MZ_BINARY_DIR) + "/bin/mzbaseline";
    // BLQ and ERP files as the services write them (the ERP's header trimmed).
    {
        std::ofstream blq(tmp + "/ocean.blq");
        blq << "$$ Ocean loading displacement\n$$ END HEADER\n  ESBC\n$$ comment\n";
        for (int row = 0; row < 6; ++row) {
            for (int k = 0; k < 11; ++k) blq << (row < 3 ? " .00100" : "   10.0");
            blq << "\n";
        }
    }
    std::ofstream(tmp + "/igs.erp") << "version 2\nSource: test\n  MJD   Xpole   Ypole  UT1-UTC    LOD\n"
                                       "        (10**-6\")       (.1 usec)\n"
                                       " 59025.50  198500  478100 -2360000   3400\n";
    const std::string files = Dir() + kClock + " " + tmp + "/igs.erp " + Dir() + kAntex + " " + Dir() + kOrbits[1] + " " + Dir() +
                              kObs + " " + tmp + "/ocean.blq " + Dir() + kOrbits[0] + " " + Dir() + kNav + " " + MZ_TESTDATA_DIR +
                              "/bias/esbc2020177_osb.bia";
    const std::string cmd = "timeout 300 " + bin + " --ppp " + files + " -ts 2020/06/25 00:00:00 -te 2020/06/25 05:59:30 -o " +
                            pos + " 2>" + tmp + "/err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << mzb::test::Slurp(tmp + "/err");
    const std::string err = mzb::test::Slurp(tmp + "/err");
    EXPECT_NE(err.find("ocean loading of BLQ station ESBC"), std::string::npos) << err;
    EXPECT_EQ(err.find("no pole tide"), std::string::npos) << err;
    EXPECT_NE(err.find("code biases applied from Bias-SINEX of MZB"), std::string::npos) << err;
    std::ifstream in(pos);
    std::string line, last, mode;
    int lines = 0;
    while (std::getline(in, line)) {
        if (line.starts_with("% pos mode")) mode = line;
        if (!line.empty() && line[0] != '%') last = line, ++lines;
    }
    EXPECT_NE(mode.find("ppp-static"), std::string::npos) << mode;
    EXPECT_GT(lines, 700);
    int week = 0, q = 0;
    double tow = 0, x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "%d %lf %lf %lf %lf %d", &week, &tow, &x, &y, &z, &q), 6) << last;
    EXPECT_EQ(week, 2111);
    EXPECT_EQ(q, 6);
    mzb::Solution s;
    s.X = x, s.Y = y, s.Z = z;
    const Enu d = Difference(s, Static("G"));
    EXPECT_LT(std::sqrt(d.H() * d.H() + d.u * d.u), 0.05) << "six hours against the day";
    // A file of no kind it takes.
    std::ofstream(tmp + "/notes.txt") << "field notes\n";
    const std::string bad = "timeout 60 " + bin + " --ppp " + Dir() + kObs + " " + tmp + "/notes.txt 2>" + tmp + "/err2";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_NE(mzb::test::Slurp(tmp + "/err2").find("notes.txt"), std::string::npos);
    std::filesystem::remove_all(tmp);
}

// A receiver of GPS C/A code alone (a low-cost or older one): the day with
// every GPS C1W taken out, so that C1C is the first band's code. C1C
// carries each satellite's P1-C1 bias (up to 2.7 ns, 0.8 m) against the
// C1W/C2W the clocks refer to. Over a whole day the float ambiguities take
// it up (0.1 mm), but one-hour sessions (every third hour of the day) land
// up to 2 cm off the C1W receiver's (3-D RMS 10.9 mm); brought to C1W by
// the OSBs of testdata/bias/esbc2020177_osb.bia they come back within a
// few mm (RMS 2.8 mm), and Debian rtklib's P1C12011.DCB (the same CODE
// values) gives the same.
TEST(PppStation, CodeBiasesBringACivilCodeReceiverToTheClocksSignals) {
    mzb::ObsFile civil = TheDay().obs;
    for (auto& e : civil.Epochs)
        for (auto& s : e.Sats)
            if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Prn)) == 1) s.P1 = 0;
    civil.Codes['G'][1].clear();
    auto biases = [](const char* name, bool sinex) {
        gnss::files::CodeBiases b;
        std::string text, e;
        EXPECT_TRUE(mzb::ReadInputFile(std::string(MZ_TESTDATA_DIR) + "/bias/" + name, text, e)) << e;
        EXPECT_TRUE(sinex ? gnss::files::ParseBiasSinex(text, b, e) : gnss::files::ParseDcb(text, b, e)) << e;
        return b;
    };
    const auto osb = biases("esbc2020177_osb.bia", true), dcb = biases("P1C12011.DCB", false);
    auto solve = [&](const mzb::ObsFile& obs, const gnss::files::CodeBiases* b, double from, double to,
                     std::vector<std::string>* notes = nullptr) {
        mzb::PppOptions o;
        if (b) o.CodeBiases = *b;
        o.StartTime = from, o.EndTime = to;
        const auto r = mzb::ProcessPpp(obs, TheDay().nav, TheDay().clocks, TheDay().antex, o);
        EXPECT_TRUE(r.Solution.Ok) << r.Solution.Error;
        if (notes) *notes = r.Solution.Notes;
        return r.Solution.Ok ? r.Solution.Epochs.back() : mzb::Solution{};
    };
    auto norm = [](const Enu& d) { return std::sqrt(d.H() * d.H() + d.u * d.u); };
    double raw2 = 0, osb2 = 0;
    for (int h = 0; h < 24; h += 3) {
        const auto p1 = solve(TheDay().obs, nullptr, At(h, 0), At(h, 59));
        const double r = norm(Difference(solve(civil, nullptr, At(h, 0), At(h, 59)), p1));
        const auto withOsb = solve(civil, &osb, At(h, 0), At(h, 59));
        const double o = norm(Difference(withOsb, p1));
        std::printf("hour %02d C1C - C1W: %.1f mm, with OSBs %.1f mm\n", h, r * 1e3, o * 1e3);
        raw2 += r * r, osb2 += o * o;
        if (h == 0) {
            EXPECT_LT(norm(Difference(solve(civil, &dcb, At(h, 0), At(h, 59)), withOsb)), 1e-4);
        }
    }
    EXPECT_LT(osb2, raw2 / 9) << "the RMS a third or less";
    // The C1W receiver with the same OSBs: C1W and C2W are the clocks' signals, their OSBs zero.
    std::vector<std::string> notes;
    const Enu same = Difference(solve(TheDay().obs, &osb, 0, 0, &notes), Static("G"));
    EXPECT_LT(norm(same), 1e-4);
    std::string applied;
    for (const auto& n : notes)
        if (n.starts_with("code biases applied")) applied = n;
    EXPECT_NE(applied.find("G C1W on"), std::string::npos) << applied;
    EXPECT_NE(applied.find("Bias-SINEX of MZB"), std::string::npos) << applied;
}

// rnx2rtkp -p 7 (ppp-static, ionosphere-free, ZTD estimated, tides, wind-up,
// eclipsing satellites out) on the same files, restored to plain RINEX for
// it, with the same ANTEX for satellites and receiver: the final positions
// within 1 cm horizontally and 1.5 cm vertically (measured: 0.8 mm west,
// 1.7 mm north, 7.6 mm up; rnx2rtkp applies SVN 49's offsets to G01, leaves
// out tide step 2 and gradients, and differs in its troposphere and
// weighting).
TEST(PppStation, AgreesWithRnx2rtkp) {
    if (!std::filesystem::exists("/usr/bin/rnx2rtkp")) GTEST_SKIP() << "rnx2rtkp is not installed (scripts/packages.txt: rtklib)";
    char tmpl[] = "/tmp/mzppp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path tmp(tmpl);
    std::string text, e, args;
    for (const char* name : {kObs, kNav, kOrbits[0], kOrbits[1], kClock}) {
        ASSERT_TRUE(mzb::ReadInputFile(Dir() + name, text, e)) << e;
        std::string plain = name;
        plain = plain.substr(0, plain.size() - 3);  // the .gz
        if (plain.ends_with(".crx")) plain.replace(plain.size() - 4, 4, ".rnx");
        std::ofstream(tmp / plain, std::ios::binary) << text;
        args += " " + (tmp / plain).string();
    }
    {
        std::ofstream conf(tmp / "ppp.conf");
        conf << "pos1-posmode=ppp-static\npos1-frequency=l1+2\npos1-soltype=forward\npos1-elmask=10\n"
                "pos1-ionoopt=dual-freq\npos1-tropopt=est-ztd\npos1-sateph=precise\npos1-navsys=1\n"
                "pos1-tidecorr=on\npos1-posopt1=on\npos1-posopt3=on\npos1-posopt4=on\npos2-armode=off\n"
                "out-solformat=xyz\nant1-anttype=*\nfile-satantfile="
             << Dir() << kAntex << "\nfile-rcvantfile=" << Dir() << kAntex << "\n";
    }
    const std::string pos = (tmp / "rtk.pos").string();
    const std::string cmd = "/usr/bin/rnx2rtkp -k " + (tmp / "ppp.conf").string() + " -o " + pos + args + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(pos);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '%') last = line;
    std::filesystem::remove_all(tmp);
    mzb::Solution rtk;
    char date[16], time[16];
    ASSERT_EQ(std::sscanf(last.c_str(), "%15s %15s %lf %lf %lf", date, time, &rtk.X, &rtk.Y, &rtk.Z), 5) << last;
    const Enu d = Difference(Static("G"), rtk);
    std::printf("mzbaseline - rnx2rtkp: E %.4f N %.4f U %.4f m\n", d.e, d.n, d.u);
    EXPECT_LT(d.H(), 0.01);
    EXPECT_LT(std::fabs(d.u), 0.015);
}

// The command run as a new user runs it, on the station's files and
// products alone (no ANTEX among them): the shipped igs05.atx calibrates
// the satellites and the receiver antenna (ASH701945E_M SCIS), and the
// final position is the one of the run with that file named by hand; the
// notes name the entry and the file. Each choice of systems says what it
// used and what it left out, and why (no GLONASS navigation without the
// station's navigation file; BeiDou not in the GRGS orbits).
TEST(PppStation, CommandCalibratesFromTheShippedFilesAndTellsTheSystems) {
    char tmpl[] = "/tmp/mzpppant-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl, bin = std::string(MZ_BINARY_DIR) + "/bin/mzbaseline";
    const std::string products = Dir() + kOrbits[0] + " " + Dir() + kOrbits[1] + " " + Dir() + kClock;
    // Runs the command; the last position line and the standard error.
    auto run = [&](const std::string& args, std::string& err) {
        const std::string pos = tmp + "/out.pos";
        const std::string cmd = "timeout 300 " + bin + " --ppp " + args + " -o " + pos + " 2>" + tmp + "/err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << mzb::test::Slurp(tmp + "/err");
        err = mzb::test::Slurp(tmp + "/err");
        std::ifstream in(pos);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '%') last = line;
        mzb::Solution s;
        int week = 0;
        double tow = 0;
        EXPECT_EQ(std::sscanf(last.c_str(), "%d %lf %lf %lf %lf", &week, &tow, &s.X, &s.Y, &s.Z), 5) << last;
        return s;
    };
    std::string alone, byHand;
    const auto a = run(Dir() + kObs + " " + Dir() + kNav + " " + products, alone);
    const auto b =
        run(Dir() + kObs + " " + Dir() + kNav + " " + products + " --antex " + MZ_BINARY_DIR + "/bin/Antennas/igs05.atx", byHand);
    const Enu d = Difference(a, b);
    std::printf("files alone - shipped ANTEX by hand: E %.5f N %.5f U %.5f m\n", d.e, d.n, d.u);
    EXPECT_LT(std::sqrt(d.H() * d.H() + d.u * d.u), 1e-4);
    EXPECT_NE(alone.find("receiver antenna ASH701945E_M    SCIS: the calibration ASH701945E_M    SCIS (FIELD, NGS/TUM, "
                         "11-JUL-05) of igs05.atx shipped with the program"),
              std::string::npos)
        << alone;
    EXPECT_NE(alone.find("satellite antennas: the calibrations of igs05.atx shipped with the program"), std::string::npos);
    EXPECT_EQ(alone.find("has no calibration"), std::string::npos) << alone;
    EXPECT_NE(byHand.find("SCIS (FIELD, NGS/TUM, 11-JUL-05) of igs05.atx\n"), std::string::npos) << byHand;

    struct Case {
        const char* systems;
        bool navigation;
        std::vector<const char*> said;
    } cases[] = {
        {"GR", false, {"systems used: GPS 30 satellites\n", "GLONASS not used: no GLONASS navigation among the files"}},
        {"GR", true, {"systems used: GPS 30 satellites, GLONASS 21 satellites\n"}},
        {"GREC",
         true,
         {"systems used: GPS 30 satellites, GLONASS 21 satellites, Galileo 22 satellites\n",
          "BeiDou not used: the precise orbits (SP3) hold none of its satellites"}},
        {"GE", false, {"systems used: GPS 30 satellites, Galileo 22 satellites\n"}},
    };
    for (const Case& c : cases) {
        std::string err;
        run(Dir() + kObs + " " + (c.navigation ? Dir() + kNav + " " : std::string()) + products + " " + Dir() + kAntex +
                " --systems " + c.systems,
            err);
        for (const char* s : c.said) EXPECT_NE(err.find(s), std::string::npos) << c.systems << ": " << s << "\n" << err;
    }
    // Nothing of the systems asked for: refused with each one's reason.
    std::string err;
    const std::string cmd =
        "timeout 60 " + bin + " --ppp " + Dir() + kObs + " " + products + " --systems C -o " + tmp + "/c.pos 2>" + tmp + "/err";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    err = mzb::test::Slurp(tmp + "/err");
    EXPECT_NE(err.find("no satellite of the systems asked for can be used: BeiDou not used: "), std::string::npos) << err;
    std::filesystem::remove_all(tmp);
}

}  // namespace
