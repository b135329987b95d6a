// The static vector 0759 - 3040 through mzprocess with the program's own
// engine chosen in the processing settings, against rnx2rtkp's fix-and-hold
// solution of the same project (the command line's --engine-kind over the
// same settings): the same rows, fixed, within 2 mm horizontally and 5 mm
// vertically.
#include "BaselineEngines.h"
#include "MzRun.h"

#include "project/ProjectProperties.h"

#include <cmath>
#include <cstdio>

using namespace mzrun;

namespace {

struct Row {
    double dx = 0, dy = 0, dz = 0, sx = 0, ratio = 0;
    int numFixed = 0, numAmbig = 0, epochs = 0, satUsed = 0, residuals = 0;
    bool fixed = false;
    double maxResidual = 0;  // cycles
    std::string summary;
};

Row Process(TwoStations& s, std::vector<std::string> extra) {
    fs::remove(s.out);
    std::vector<std::string> argv{Program(), s.project.string(), s.out.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const Result r = Exec(s.dir.Path(), argv);
    EXPECT_EQ(r.Code, 0) << r.Err;
    auto db = Open(s.out);
    Row v;
    v.dx = Value(*db, "SELECT dX FROM Solution"), v.dy = Value(*db, "SELECT dY FROM Solution");
    v.dz = Value(*db, "SELECT dZ FROM Solution"), v.sx = Value(*db, "SELECT SX FROM Solution");
    v.ratio = Value(*db, "SELECT ContrastRatio FROM Solution");
    v.numFixed = static_cast<int>(Value(*db, "SELECT NumFixed FROM Solution"));
    v.numAmbig = static_cast<int>(Value(*db, "SELECT NumAmbig FROM Solution"));
    v.epochs = static_cast<int>(Value(*db, "SELECT EpochCount FROM Solution"));
    v.satUsed = static_cast<int>(Value(*db, "SELECT SatUsed FROM Solution"));
    v.fixed = Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust") == 1;
    v.residuals = static_cast<int>(Value(*db, "SELECT Count (*) FROM Residuals"));
    v.maxResidual = Value(*db, "SELECT Max (Abs (Residual)) FROM Residuals");
    v.summary = r.Summary();
    return v;
}

}  // namespace

TEST(mzprocessOwnEngine, StaticVectorWithinMillimetresOfRnx2rtkp) {
    TwoStations s;
    SetStatic(s.project, 10, 1, qvx::kOwnStaticEngine);
    Open(s.project)->ExecuteBound("UPDATE Project SET SaveResiduals = True", {});
    const Row ref = Process(s, {"--engine-kind", "rtklib", "--ar-mode", "fix-and-hold"});
    const Row own = Process(s, {});
    ASSERT_TRUE(ref.fixed);
    EXPECT_EQ(ref.summary.find("own engine"), std::string::npos) << ref.summary;
    EXPECT_NE(own.summary.find("1 vectors, 1 fixed, 0 float;"), std::string::npos) << own.summary;
    EXPECT_NE(own.summary.find("0759 - 3040: processed by the program's own engine"), std::string::npos) << own.summary;
    EXPECT_TRUE(own.fixed);
    // East, north and up at 3040 (35.132 N, 139.624 E).
    const double lat = 35.132 * M_PI / 180, lon = 139.624 * M_PI / 180;
    const double dx = own.dx - ref.dx, dy = own.dy - ref.dy, dz = own.dz - ref.dz;
    const double e = -std::sin(lon) * dx + std::cos(lon) * dy;
    const double n = -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz;
    const double u = std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz;
    std::printf("own minus rnx2rtkp fix-and-hold: E %.4f N %.4f U %.4f m\n", e, n, u);
    EXPECT_LE(std::hypot(e, n), 0.002) << "E " << e << " N " << n;
    EXPECT_LE(std::fabs(u), 0.005) << "U " << u;
    // The same rows: the epochs and satellites of the hour (120 at 30 s, 7
    // above 10° with data at both ends), the same count of fixed ambiguities
    // (the double differences of the satellites used, whatever number of
    // epochs each engine writes), residuals in cycles, sigmas scaled and
    // floored alike.
    EXPECT_EQ(own.epochs, ref.epochs);
    EXPECT_EQ(own.satUsed, ref.satUsed);
    EXPECT_EQ(own.numFixed, own.satUsed - 1);
    EXPECT_EQ(own.numFixed, ref.numFixed);
    EXPECT_EQ(own.numAmbig, ref.numAmbig);
    EXPECT_GT(own.residuals, 500);
    EXPECT_GT(ref.residuals, 500);
    EXPECT_LT(own.maxResidual, 0.5);
    EXPECT_GE(own.sx, 0.0005 - 1e-9);
    EXPECT_LT(own.sx, 0.01);
    EXPECT_GE(own.ratio, 3);
}

// Different antennas at the two ends (the shipped igs05.atx calibrations of
// TRM29659.00 NONE at 3040 and TRM41249.00 NONE at 0759: L1 up 91.95 and
// 55.29 mm, L2 120.49 and 57.42 mm): both engines apply the same
// calibrations, so they still agree within 2 mm and 5 mm, while the vector
// moves by centimetres from the one of equal antennas. At 15°: both
// stations carry TRM29659.00 in truth, and at 12° the wrong base
// calibration leaves a double-difference residual 4.2 sigma off, which the
// own engine's residual test refuses to fix (rnx2rtkp fixes it).
TEST(mzprocessOwnEngine, DifferentAntennasAgreeWithRnx2rtkp) {
    TwoStations s;
    SetStatic(s.project, 15, 1, 2);
    auto db = Open(s.project);
    const Row same = Process(s, {"--engine-kind", "own"});
    db->ExecuteBound("UPDATE Recordset SET AntennaType = ? WHERE Name = '3040'", {std::string("TRM29659.00     NONE")});
    db->ExecuteBound("UPDATE Recordset SET AntennaType = ? WHERE Name = '0759'", {std::string("TRM41249.00     NONE")});
    const Row ref = Process(s, {"--engine-kind", "rtklib", "--ar-mode", "fix-and-hold"});
    const Row own = Process(s, {"--engine-kind", "own"});
    ASSERT_TRUE(ref.fixed);
    EXPECT_TRUE(own.fixed);
    EXPECT_EQ(own.summary.find("calibration"), std::string::npos) << own.summary;
    const double lat = 35.132 * M_PI / 180, lon = 139.624 * M_PI / 180;
    auto enu = [&](const Row& a, const Row& b, double& e, double& n, double& u) {
        const double dx = a.dx - b.dx, dy = a.dy - b.dy, dz = a.dz - b.dz;
        e = -std::sin(lon) * dx + std::cos(lon) * dy;
        n = -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz;
        u = std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz;
    };
    double e, n, u;
    enu(own, ref, e, n, u);
    std::printf("different antennas, own minus rnx2rtkp fix-and-hold: E %.4f N %.4f U %.4f m\n", e, n, u);
    EXPECT_LE(std::hypot(e, n), 0.002) << "E " << e << " N " << n;
    EXPECT_LE(std::fabs(u), 0.005) << "U " << u;
    enu(own, same, e, n, u);
    EXPECT_GT(std::fabs(u), 0.03) << "U " << u;  // the offsets' difference, 36 to 63 mm
}

// A missing own engine is told (exit code 4) when a static vector needs it;
// kinematic vectors go to the own engine when it is chosen, moving-base
// ones stay with rnx2rtkp and the summary says so; a bad --engine-kind is
// refused.
TEST(mzprocessOwnEngine, MissingEngineKinematicVectorsAndBadKind) {
    TwoStations s;
    // The check of the own engine, and a static vector that needs it when it is missing.
    EXPECT_EQ(Exec(s.dir.Path(), {Program(), "--check-engine", "--engine-kind", "own"}).Code, 0);
    const fs::path missing = s.dir.Path() / "nothing";
    const Result gone = Exec(s.dir.Path(), {"/usr/bin/env", "MZ_MZBASELINE=" + missing.string(), Program(), s.project.string(),
                                            s.out.string(), "--engine-kind", "own"});
    EXPECT_EQ(gone.Code, 4) << gone.Err;
    EXPECT_NE(gone.Err.find("own baseline engine"), std::string::npos) << gone.Err;
    {
        auto db = Open(s.project);
        db->ExecuteBound("UPDATE Recordset SET RecType = 1 WHERE Name = '3040'", {});
    }
    const Row k = Process(s, {"--engine-kind", "own"});
    EXPECT_NE(k.summary.find("processed by the program's own engine"), std::string::npos) << k.summary;
    EXPECT_GT(k.epochs, 100);
    {
        auto db = Open(s.project);
        db->ExecuteBound("UPDATE Project SET MovingBase = True", {});
    }
    const Row m = Process(s, {"--engine-kind", "own"});
    EXPECT_NE(m.summary.find("from a fixed base only; rnx2rtkp used"), std::string::npos) << m.summary;
    const Result bad = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--engine-kind", "bernese"});
    EXPECT_EQ(bad.Code, 1);
    EXPECT_NE(bad.Err.find("--engine-kind is rtklib or own"), std::string::npos) << bad.Err;
}

// The engine each stored choice and command line runs, seen by wrappers
// that log their name and run the real programs: the stored default (2, and
// 1) runs the own engine, rnx2rtkp named runs rnx2rtkp, the command line
// wins over the project; both engines fix 0759 - 3040 within 1 mm of each
// other (1 h, 10°, L1 + L2, the Saastamoinen troposphere, which both have,
// rnx2rtkp fix-and-hold). A moving-base vector under the default still goes
// to rnx2rtkp.
TEST(mzprocessOwnEngine, DefaultIsTheOwnEngineAndRnx2rtkpIsAChoice) {
    TwoStations s;
    SetStatic(s.project, 10, 1, 2);
    Open(s.project)->ExecuteBound("UPDATE StaticSettings SET TropoModel = 7", {});
    const fs::path log = s.dir.Path() / "engines.log";
    const fs::path rtklib = s.dir.Path() / "rnx2rtkp", own = s.dir.Path() / "mzbaseline";
    // Each logs its runs, not the engine checks (-? and --help).
    auto wrapper = [&](const fs::path& path, const std::string& real) {
        WriteScript(path, "case \"$1\" in -\\?|--help) ;; *) echo " + path.filename().string() + " >> '" + log.string() +
                              "';; esac\nexec '" + real + "' \"$@\"\n");
    };
    wrapper(rtklib, "/usr/bin/rnx2rtkp");
    wrapper(own, std::string(MZ_BINARY_DIR) + "/bin/mzbaseline");
    // The wrappers that ran, one line a run.
    auto ran = [&](const std::vector<std::string>& args, std::string& summary, HandVector& v) {
        fs::remove(log), fs::remove(s.out);
        std::vector<std::string> argv{"/usr/bin/env",  "MZ_MZBASELINE=" + own.string(),
                                      Program(),       s.project.string(),
                                      s.out.string(),  "--engine",
                                      rtklib.string(), "--ar-mode",
                                      "fix-and-hold"};
        argv.insert(argv.end(), args.begin(), args.end());
        const Result r = Exec(s.dir.Path(), argv);
        EXPECT_EQ(r.Code, 0) << r.Err;
        summary = r.Summary();
        auto db = Open(s.out);
        v.dx = Value(*db, "SELECT dX FROM Solution"), v.dy = Value(*db, "SELECT dY FROM Solution");
        v.dz = Value(*db, "SELECT dZ FROM Solution");
        v.fixed = Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust") == 1;
        return mzp::ReadWholeFile(log.string());
    };
    const struct {
        int stored;
        std::vector<std::string> args;
        const char* engine;  // the wrapper that processed
    } cases[] = {
        {2, {}, "mzbaseline"},
        {1, {}, "mzbaseline"},
        {qvx::kOwnStaticEngine, {}, "mzbaseline"},
        {qvx::kRtklibStaticEngine, {}, "rnx2rtkp"},
        {2, {"--engine-kind", "rtklib"}, "rnx2rtkp"},
        {qvx::kRtklibStaticEngine, {"--engine-kind", "own"}, "mzbaseline"},
    };
    HandVector byOwn, byRtklib;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.args.empty() ? "" : " " + c.args.back()));
        Open(s.project)->ExecuteBound("UPDATE Project SET StaticEngine = ?", {c.stored});
        std::string summary;
        HandVector v;
        const std::string lines = ran(c.args, summary, v);
        const std::string expected = std::string(c.engine) + "\n" + c.engine + "\n";
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(v.fixed) << summary;
        const bool isOwn = std::string(c.engine) == "mzbaseline";
        EXPECT_EQ(summary.find("processed by the program's own engine") != std::string::npos, isOwn) << summary;
        (isOwn ? byOwn : byRtklib) = v;
    }
    std::printf("own minus rnx2rtkp: %.4f m\n", Apart(byOwn, byRtklib));
    EXPECT_LE(Apart(byOwn, byRtklib), 0.001);

    {
        auto db = Open(s.project);
        db->ExecuteBound("UPDATE Project SET StaticEngine = 2, MovingBase = True", {});
        db->ExecuteBound("UPDATE Recordset SET RecType = 1 WHERE Name = '3040'", {});
    }
    std::string summary;
    HandVector moving;
    EXPECT_EQ(ran({}, summary, moving), "rnx2rtkp\nrnx2rtkp\n");
    EXPECT_NE(summary.find("from a fixed base only; rnx2rtkp used"), std::string::npos) << summary;
}

// The pair 0759 - 3040 as convbin writes it at L1 only (RINEX 2.11, C1 and
// L1, blank markers and positions: `convbin -r rinex -f 1 -v 2.11`), sent
// to process as a new user would: with the settings' frequency on Auto the
// own engine takes the one band both files hold and fixes the vector,
// within 2 cm of rnx2rtkp's L1 fix of the same files; L1 + L2 asked of these
// files fails the vector with the reason.
TEST(mzprocessOwnEngine, AutomaticBandsOnAnL1OnlyPair) {
    if (std::system("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "convbin (Debian rtklib) not installed";
    mztest::IsolatedFolder dir("mzprocess-l1-");
    const fs::path base = dir.Path() / "0759l1.05o", rover = dir.Path() / "3040l1.05o";
    for (const auto& [from, to] : {std::pair{Rinex("07590920.05o"), base}, {Rinex("30400920.05o"), rover}})
        ASSERT_EQ(Exec(dir.Path(),
                       {"/bin/sh", "-c", "exec convbin -r rinex -f 1 -v 2.11 -o \"$1\" \"$0\" 2>/dev/null", from, to.string()})
                      .Code,
                  0);
    ASSERT_EQ(mzp::ReadWholeFile(base.string()).find("L2"), std::string::npos);
    const fs::path project = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa";
    const Result made =
        Exec(dir.Path(), {Program(), "--new", project.string(), base.string(), rover.string(), Rinex("07590920.05n")});
    ASSERT_EQ(made.Code, 0) << made.Err;
    ASSERT_EQ(made.Summary(), "2 record sets, 2 sites, 1 vectors");
    struct Case {
        int mode;  // StaticSettings.EngineMode: 9 Auto, 1 L1 & L2, 2 L1 only
        const char* counts;
        const char* told;
    } cases[] = {
        {9, "1 vectors, 1 fixed, 0 float;", "processed by the program's own engine"},
        {2, "1 vectors, 1 fixed, 0 float;", "processed by the program's own engine"},
        {1, "1 vectors, 0 fixed, 0 float, 1 failed", "with both bands"},
    };
    double own[2][3] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetStatic(project, 15, c.mode, qvx::kOwnStaticEngine);
        fs::remove(out);
        const Result r = Exec(dir.Path(), {Program(), project.string(), out.string()});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Summary().find(c.counts), std::string::npos) << r.Summary();
        EXPECT_NE(r.Summary().find(c.told), std::string::npos) << r.Summary();
        if (c.mode == 1) continue;
        auto db = Open(out);
        double* v = own[c.mode == 9 ? 0 : 1];
        v[0] = Value(*db, "SELECT dX FROM Solution"), v[1] = Value(*db, "SELECT dY FROM Solution"),
        v[2] = Value(*db, "SELECT dZ FROM Solution");
        EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust"), 1);
    }
    // Auto and L1 only are the same vector.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(own[0][i], own[1][i], 1e-4);
    // rnx2rtkp on the same files, L1, 15°, the base at the project's mark.
    SetStatic(project, 15, 2, qvx::kRtklibStaticEngine);
    fs::remove(out);
    ASSERT_EQ(Exec(dir.Path(), {Program(), project.string(), out.string()}).Code, 0);
    auto db = Open(out);
    const double d = std::sqrt(std::pow(Value(*db, "SELECT dX FROM Solution") - own[0][0], 2) +
                               std::pow(Value(*db, "SELECT dY FROM Solution") - own[0][1], 2) +
                               std::pow(Value(*db, "SELECT dZ FROM Solution") - own[0][2], 2));
    std::printf("L1-only pair written by convbin: own (Auto) minus rnx2rtkp (L1) %.4f m\n", d);
    EXPECT_LE(d, 0.02);
}

// The own engine refuses a navigation file of QZSS, SBAS or IRNSS alone,
// and a vector's folder holds one wherever the project has QZSS
// observations and records (ESBC00DNK's day: the engine stopped on its
// .20q file): it is handed the navigation of GPS, GLONASS, Galileo and
// BeiDou, mixed files, RINEX 2 files and precise orbits, and not those.
TEST(mzprocessOwnEngine, OnlyNavigationItPositionsWithIsHanded) {
    const std::string data = MZ_TESTDATA_DIR;
    const struct {
        std::string file;
        bool handed;
    } cases[] = {
        {Rinex("qzss_nav3.14n"), false}, {Rinex("BRDC00IGS_R_20201360000_01D_MN.rnx"), true},
        {Rinex("galileo3.15n"), true},   {Rinex("07590920.05n"), true},
        {Rinex("brdc0910.09g"), true},   {data + "/sp3/igs15904.sp3", true},
    };
    for (const auto& c : cases) EXPECT_EQ(mzp::PositioningNavigation(c.file), c.handed) << c.file;
    mztest::IsolatedFolder dir("mzprocess-nav-kinds-");
    // SBAS alone, as the project's RINEX 3.03 writer heads it
    std::ofstream(dir.Path() / "sbas.05h")
        << "     3.03           N: GNSS NAV DATA    S: SBAS             RINEX VERSION / TYPE\n";
    EXPECT_FALSE(mzp::PositioningNavigation(dir.Path() / "sbas.05h"));
}

// What the own engine finds in a vector's data, and why it leaves a vector
// float, is told in the summary; before, its notes stayed in its error
// stream and a float vector read "the engine's solution is float" alone.
// The rover 3040 with its code stepped by a microsecond twice (a receiver
// that steers its clock in small steps; at 1 us the satellites move less
// than a millimetre, so only the code changes), and an engine whose
// fixed position must have a formal sigma of 0.1 mm.
TEST(mzprocessOwnEngine, WhatTheEngineFindsIsTold) {
    TwoStations s;
    const Row plain = Process(s, {});
    ASSERT_TRUE(plain.fixed) << plain.summary;
    EXPECT_EQ(plain.summary.find("code stepped"), std::string::npos) << plain.summary;

    // 3040's records hold L1 C1 L2 P2, one line a satellite.
    const fs::path stepped = s.dir.Path() / "30400920.05o";
    {
        std::ifstream in(Rinex("30400920.05o"));
        std::ofstream o(stepped);
        int epoch = -1;
        bool header = true;
        for (std::string line; std::getline(in, line);) {
            if (header) {
                header = line.find("END OF HEADER") == std::string::npos;
            } else if (line.size() > 32 && line[32] == 'G') {
                epoch += line[18] == '.';  // an epoch's line (" 05  4  2  0  0  0.0000000  0  9G 3...") or its satellites'
            } else if (epoch >= 40 && line.find("COMMENT") == std::string::npos) {  // an event's comments stay
                const double step = (epoch >= 80 ? 2 : 1) * 299.792458;             // m, 1 us each
                line.resize(std::max<size_t>(line.size(), 64), ' ');
                for (const size_t at : {16, 48})
                    if (line.substr(at, 14).find_first_not_of(' ') != std::string::npos) {
                        char field[16];
                        std::snprintf(field, sizeof field, "%14.3f", std::stod(line.substr(at, 14)) + step);
                        line.replace(at, 14, field);
                    }
            }
            o << line << "\n";
        }
    }
    const fs::path project = s.dir.Path() / "stepped.wqa";
    const Result made = Exec(s.dir.Path(), {Program(), "--new", project.string(), Rinex("07590920.05o"), stepped.string(),
                                            Rinex("07590920.05n"), Rinex("30400920.05n")});
    ASSERT_EQ(made.Code, 0) << made.Err;
    s.project = project;
    const Row r = Process(s, {});
    EXPECT_TRUE(r.fixed) << r.summary;
    EXPECT_NE(r.summary.find("0759 - 3040: rover: its code stepped 2 times on every satellite at once, its phase not "
                             "(+0.001 ms, +0.001 ms)"),
              std::string::npos)
        << r.summary;
    EXPECT_LT(std::hypot(r.dx - plain.dx, r.dy - plain.dy, r.dz - plain.dz), 0.001);

    const fs::path strict = s.dir.Path() / "mzbaseline";
    WriteScript(strict, "exec '" + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline' \"$@\" --max-fixed-sigma 0.0001\n");
    fs::remove(s.out);
    const Result f =
        Exec(s.dir.Path(), {"/usr/bin/env", "MZ_MZBASELINE=" + strict.string(), Program(), project.string(), s.out.string()});
    ASSERT_EQ(f.Code, 0) << f.Err;
    EXPECT_NE(f.Summary().find("1 vectors, 0 fixed, 1 float;"), std::string::npos) << f.Summary();
    EXPECT_NE(f.Summary().find("0759 - 3040: float: the engine's solution is float (fix rejected: the fixed position's "
                               "formal sigma is "),
              std::string::npos)
        << f.Summary();
}
