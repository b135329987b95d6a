// The ionosphere as weighted parameters, on the real hour 0759 - 3040
// (2005 day 92, 30 s, 3.3 km) with the differential ionosphere of a longer
// baseline injected into the rover's observations: a vertical delay of
// g ppm of the baseline (4 - 8 ppm: 1.3 - 2.7 cm at the zenith on L1),
// slowly varying over the hour, times the single-layer mapping function,
// added to the codes as +mu_f I and to the phases as -mu_f I. The reference
// is RTKLIB's rnx2rtkp fix-and-hold vector of the unperturbed hour (L1 + L2,
// 10°), run here on the same files.
#include "Baseline.h"
#include "gnss/models/Constants.h"

#include "mztest/IsolatedFolder.h"
#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

constexpr double kBase[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
constexpr double kC = gnss::kSpeedOfLight, kF1 = 1575.42e6, kF2 = 1227.60e6;
const double kHour = mzb::GpsSecondsOf(2005, 4, 2, 0, 0, 0);

struct Files {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    bool Load() { return mzb::test::LoadHour(rover, base, nav); }
};

// rnx2rtkp's fixed fix-and-hold vector of the unperturbed hour (L1 + L2)
// at the mask with its ionosphere option (off or est-stec).
bool Reference(const char* iono, int mask, double xyz[3]) {
    mztest::IsolatedFolder dir("mzbaseline-iono");
    const std::string folder = dir.Path().string();
    std::ofstream(folder + "/r.conf") << "pos1-posmode=static\npos1-frequency=l1+2\npos1-elmask=" << mask
                                      << "\npos1-ionoopt=" << iono
                                      << "\npos1-tropopt=saas\npos1-navsys=1\npos2-armode=fix-and-hold\n"
                                         "pos2-arthres=3\nout-solformat=xyz\nout-timeform=tow\nant2-postype=xyz\n"
                                         "ant2-pos1=-3976219.5082\nant2-pos2=3382372.5671\nant2-pos3=3652512.9849\n";
    // Bounded by a minute; it takes well under a second.
    const std::string cmd = "timeout 60 /usr/bin/rnx2rtkp -x 0 -k " + folder +
                            "/r.conf -ts 2005/04/02 00:00:00 -te 2005/04/02 00:59:30 -o " + folder + "/r.pos " +
                            Rinex("30400920.05o") + " " + Rinex("07590920.05o") + " " + Rinex("07590920.05n") + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    std::istringstream in(Slurp(folder + "/r.pos"));
    bool ok = false;
    for (std::string line; std::getline(in, line);) {
        int week = 0, q = 0;
        double tow = 0, x = 0, y = 0, z = 0;
        if (!line.empty() && line[0] != '%' &&
            std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &tow, &x, &y, &z, &q) == 6)
            xyz[0] = x, xyz[1] = y, xyz[2] = z, ok = q == 1;
    }
    return ok;
}

// The elevation (radians) of a satellite from the rover's header position
// at time t, from the broadcast ephemeris nearest in time (metres of error
// in the satellite's position are nothing to a mapping function).
bool Elevation(const mzb::NavFile& nav, int prn, double t, const double rx[3], double& el) {
    const gnss::models::EphemData* best = nullptr;
    for (const auto& e : nav.Ephemerides)
        if (static_cast<int>(e.Svprn) == prn &&
            (!best || std::fabs(e.TocGpsWeek * 604800.0 + e.toe - t) < std::fabs(best->TocGpsWeek * 604800.0 + best->toe - t)))
            best = &e;
    if (!best) return false;
    gnss::models::SatPosition sp;
    gnss::models::EphemSatPosition(*best, sp, t - std::floor(t / 604800.0) * 604800.0);
    const double d[3] = {sp.X - rx[0], sp.Y - rx[1], sp.Z - rx[2]};
    const double r = std::sqrt(rx[0] * rx[0] + rx[1] * rx[1] + rx[2] * rx[2]);
    const double rho = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    el = std::asin((d[0] * rx[0] + d[1] * rx[1] + d[2] * rx[2]) / (r * rho));  // geocentric up: enough here
    return true;
}

// Adds to the rover the slant ionosphere of a vertical delay of ppm times
// the baseline's length on L1, varying by +-30 % over two hours:
// I1 = v(t) / cos z' (the single-layer model, 350 km shell; Klobuchar 1987),
// codes +I_f, phases -I_f with I_f = (f1/f)² I1 (first order; Teunissen &
// Kleusberg 1998, ch. 5).
void Inject(mzb::ObsFile& rover, const mzb::NavFile& nav, double ppm, double lengthM) {
    const double rx[3] = {rover.ApproxX, rover.ApproxY, rover.ApproxZ};
    const double mu2 = (kF1 / kF2) * (kF1 / kF2);
    for (auto& e : rover.Epochs)
        for (auto& s : e.Sats) {
            double el = 0;
            if (!Elevation(nav, s.Prn, e.Time, rx, el)) continue;
            const double v = ppm * 1e-6 * lengthM * (1 + 0.3 * std::sin(2 * M_PI * (e.Time - kHour) / 7200));
            const double i1 = v * mzb::IonosphereMapping(el);
            if (s.C1 != 0) s.C1 += i1;
            if (s.P1 != 0) s.P1 += i1;
            if (s.P2 != 0) s.P2 += mu2 * i1;
            if (s.L1 != 0) s.L1 -= i1 / (kC / kF1);
            if (s.L2 != 0) s.L2 -= mu2 * i1 / (kC / kF2);
        }
}

double Apart(const mzb::Solution& s, const double r[3]) {
    return std::sqrt(std::pow(s.X - r[0], 2) + std::pow(s.Y - r[1], 2) + std::pow(s.Z - r[2], 2));
}

mzb::BaselineOptions Hour(int frequencies, int mask, mzb::Ionosphere iono) {
    mzb::BaselineOptions o;
    o.Frequencies = frequencies;
    o.ElevationMask = mask;
    o.HaveBase = true;
    o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
    o.StartTime = kHour, o.EndTime = kHour + 3570;
    o.Iono = iono;
    return o;
}

bool Same(const mzb::BaselineResult& a, const mzb::BaselineResult& b) {
    if (a.Epochs.size() != b.Epochs.size() || a.Residuals.size() != b.Residuals.size()) return false;
    for (size_t i = 0; i < a.Epochs.size(); ++i) {
        const auto &p = a.Epochs[i], &q = b.Epochs[i];
        if (p.X != q.X || p.Y != q.Y || p.Z != q.Z || p.Qxx != q.Qxx || p.Qzx != q.Qzx || p.Ratio != q.Ratio ||
            p.Quality != q.Quality)
            return false;
    }
    for (size_t i = 0; i < a.Residuals.size(); ++i)
        if (a.Residuals[i].Phase != b.Residuals[i].Phase || a.Residuals[i].Code != b.Residuals[i].Code) return false;
    return true;
}

// Auto takes the short-baseline model below its length (the 3.3 km here
// against the default 10 km) exactly, and the weighted one above it, for
// static and kinematic vectors.
TEST(BaselineIonosphere, AutoChoosesTheModelByTheBaselineLength) {
    Files f;
    ASSERT_TRUE(f.Load());
    struct Row {
        int frequencies;
        double autoLength;  // m
        bool weighted;      // the result expected: the weighted model's, else the short-baseline one's
        bool kinematic;
    } rows[] = {{2, 10000, false, false}, {1, 10000, false, false}, {2, 3000, true, false}, {1, 3000, true, false},
                {2, 10000, false, true},  {1, 10000, false, true},  {2, 3000, true, true},  {1, 3000, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.frequencies) + " bands, auto from " + std::to_string(r.autoLength) + " m" +
                     (r.kinematic ? ", kinematic" : ""));
        auto run = [&](const mzb::BaselineOptions& o) {
            return r.kinematic ? mzb::ProcessKinematic(f.rover, f.base, f.nav, o) : mzb::ProcessStatic(f.rover, f.base, f.nav, o);
        };
        auto o = Hour(r.frequencies, 10, mzb::Ionosphere::Auto);
        o.IonosphereAutoLength = r.autoLength;
        const auto autoResult = run(o);
        o.Iono = mzb::Ionosphere::Off;
        const auto off = run(o);
        o.Iono = mzb::Ionosphere::Weighted;
        const auto weighted = run(o);
        ASSERT_TRUE(autoResult.Ok && off.Ok && weighted.Ok);
        EXPECT_FALSE(Same(off, weighted));  // the two models differ on these data
        EXPECT_TRUE(Same(autoResult, r.weighted ? weighted : off));
    }
}

// Held to zero by a tight pseudo-observation (0.1 mm, the least sigma), the
// epoch-wise eliminated delays give back the short-baseline model's vector;
// a loose one (100 mm/km) moves it by the millimetres the two bands' phase
// centres disagree by (the engine's own; rnx2rtkp's est-stec moves its vector
// by 12 mm on these files).
TEST(BaselineIonosphere, TightAndLoosePriors) {
    Files f;
    ASSERT_TRUE(f.Load());
    struct Row {
        int frequencies;
        double sigmaPerKm;          // m/km
        double minApart, maxApart;  // m, weighted against off, last epoch
    } rows[] = {{2, 1e-9, 0, 1e-4}, {1, 1e-9, 0, 1e-4}, {2, 0.1, 0.005, 0.02}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.frequencies) + " bands, " + std::to_string(r.sigmaPerKm) + " m/km");
        auto o = Hour(r.frequencies, 10, mzb::Ionosphere::Off);
        const auto off = mzb::ProcessStatic(f.rover, f.base, f.nav, o);
        o.Iono = mzb::Ionosphere::Weighted;
        o.IonosphereSigmaPerKm = r.sigmaPerKm;
        const auto w = mzb::ProcessStatic(f.rover, f.base, f.nav, o);
        ASSERT_TRUE(off.Ok && w.Ok);
        const auto &a = off.Epochs.back(), &b = w.Epochs.back();
        EXPECT_EQ(a.Quality, 1);
        EXPECT_EQ(b.Quality, 1);
        const double ref[3] = {a.X, a.Y, a.Z};
        EXPECT_GE(Apart(b, ref), r.minApart);
        EXPECT_LE(Apart(b, ref), r.maxApart);
    }
}

// The injected ionosphere moves the short-baseline model's vector by
// centimetres (at 10° it stays float, 72 - 134 mm off for 4 - 8 ppm; at 15°
// it fixes, wrongly, 39 - 78 mm off at ratios 17 - 58; measured here), while
// the weighted model's stays fixed where rnx2rtkp's estimated slant
// ionosphere (est-stec) puts the unperturbed vector: 0.9 - 2.7 mm from it
// (measured). Both models against rnx2rtkp with the same model on the same
// files: its est-stec vector is 12 mm from its ionosphere-free one (off),
// as the engine's weighted one is from its own (the L1 and L2 phase
// centres, not calibrated here, enter the two models differently).
// The ionosphere's sigma is 20 mm/km here, above the 4 - 8 ppm injected:
// a zero pseudo-observation matched to the delay it holds pulls each
// epoch's estimate towards zero by its weight against one epoch's phases
// (from 1.5 mm/km the vector stays 30 - 71 mm off, from 8 mm/km 7 - 11 mm;
// measured), so the weight is set loose where the ionosphere is unknown.
TEST(BaselineIonosphere, InjectedIonosphereAgainstRnx2rtkp) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    Files clean;
    ASSERT_TRUE(clean.Load());
    const double length = 3335.389;  // m, rnx2rtkp's on these files
    struct Row {
        int mask;
        double ppm;
    } rows[] = {{10, 0}, {10, 4}, {10, 6}, {10, 8}, {15, 4}, {15, 8}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.mask) + " deg, " + std::to_string(r.ppm) + " ppm");
        double refOff[3], refStec[3];
        ASSERT_TRUE(Reference("off", r.mask, refOff));
        ASSERT_TRUE(Reference("est-stec", r.mask, refStec));
        Files f = clean;
        Inject(f.rover, f.nav, r.ppm, length);
        auto o = Hour(2, r.mask, mzb::Ionosphere::Off);
        const auto off = mzb::ProcessStatic(f.rover, f.base, f.nav, o);
        o.Iono = mzb::Ionosphere::Weighted;
        o.IonosphereSigmaPerKm = 0.020;
        const auto w = mzb::ProcessStatic(f.rover, f.base, f.nav, o);
        ASSERT_TRUE(off.Ok && w.Ok);
        const auto &lo = off.Epochs.back(), &lw = w.Epochs.back();
        std::printf("%d deg %.0f ppm: short-baseline model q%d %.1f mm, weighted q%d %.1f mm from est-stec\n", r.mask, r.ppm,
                    lo.Quality, Apart(lo, refOff) * 1000, lw.Quality, Apart(lw, refStec) * 1000);
        if (r.ppm > 0) {
            EXPECT_GE(Apart(lo, refOff), 0.03);
        } else {
            EXPECT_LE(Apart(lo, refOff), 0.005);
        }
        EXPECT_EQ(lw.Quality, 1);
        EXPECT_LE(Apart(lw, refStec), 0.005);
    }
}

// The kinematic filter with the ionosphere's double-difference delays as
// states (3040 moving, 1 h, 30 s, no antenna calibrations): with 4 - 8 ppm
// injected the short-baseline model fixes epochs centimetres off (measured
// here: 45 - 120 of 114 - 120 epochs more than 3 cm from rnx2rtkp's static
// vector of the unperturbed hour), the weighted one fixes every epoch the
// short-baseline model fixes on the clean files, within 3 cm of rnx2rtkp's
// est-stec vector of that hour (24 - 30 mm measured; the farthest epochs
// lie there on the clean files too). Its sigma, 8 mm/km, holds the delay
// injected; the default 1.5 mm/km leaves 3 - 16 epochs 4 - 6 cm off at
// 8 ppm (measured). With one band the delays rest on their prior (no
// random walk: only the code could place them): on the clean hour the
// weighted model at the default sigma fixes as the short-baseline one does.
TEST(BaselineIonosphere, KinematicDelaysAsFilterStates) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    Files clean;
    ASSERT_TRUE(clean.Load());
    const double length = 3335.389;  // m, rnx2rtkp's on these files
    double refOff[3], refStec[3];
    ASSERT_TRUE(Reference("off", 10, refOff));
    ASSERT_TRUE(Reference("est-stec", 10, refStec));
    struct Row {
        int frequencies, mask;
        double ppm, sigmaPerKm;  // injected, and the weighted model's (m/km)
        int leastFixed;          // weighted, within 3 cm of est-stec
        int leastOffWrong;       // the short-baseline model's fixed epochs beyond 3 cm
    } rows[] = {{2, 10, 4, 0.008, 120, 40},
                {2, 10, 8, 0.008, 120, 100},
                {2, 15, 4, 0.008, 114, 40},
                {2, 15, 8, 0.008, 114, 100},
                {1, 10, 0, 0.0015, 118, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.frequencies) + " bands, " + std::to_string(r.mask) + " deg, " + std::to_string(r.ppm) +
                     " ppm");
        Files f = clean;
        Inject(f.rover, f.nav, r.ppm, length);
        auto o = Hour(r.frequencies, r.mask, mzb::Ionosphere::Off);
        const auto off = mzb::ProcessKinematic(f.rover, f.base, f.nav, o);
        o.Iono = mzb::Ionosphere::Weighted;
        o.IonosphereSigmaPerKm = r.sigmaPerKm;
        const auto w = mzb::ProcessKinematic(f.rover, f.base, f.nav, o);
        ASSERT_TRUE(off.Ok && w.Ok) << off.Error << w.Error;
        EXPECT_NE(std::find(w.Notes.begin(), w.Notes.end(), "ionosphere: weighted parameters"), w.Notes.end());
        int offWrong = 0, fixed = 0;
        for (const auto& s : off.Epochs) offWrong += s.Quality == 1 && Apart(s, refOff) > 0.03;
        for (const auto& s : w.Epochs) {
            if (s.Quality != 1) continue;
            ++fixed;
            EXPECT_LE(Apart(s, refStec), 0.03) << s.Time;
        }
        EXPECT_GE(fixed, r.leastFixed);
        EXPECT_GE(offWrong, r.leastOffWrong);
        // The delays are not integers: the fixed ambiguities are the phases' alone.
        EXPECT_LE(w.FixedAmbiguities, off.Ambiguities);
    }
}

// mzbaseline's --iono and --iono-sigma (and --tropo): bad values refused with a message,
// the weighted model written as a fixed vector where rnx2rtkp's est-stec
// puts the hour (10°, L1 + L2).
TEST(BaselineIonosphere, CommandLine) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    double ref[3];
    ASSERT_TRUE(Reference("est-stec", 10, ref));
    mztest::IsolatedFolder dir("mzbaseline-iono-cli");
    const std::string folder = dir.Path().string();
    struct Row {
        const char* options;
        int exitCode;
        const char* message;  // part of stderr
    } rows[] = {{"--iono sideways", 2, "--iono is off, weighted or auto"},
                {"--iono-sigma 0", 2, "--iono-sigma is from above 0"},
                {"--iono-sigma 1e3", 2, "--iono-sigma is from above 0"},
                // NaN and infinities fail every range check: refused as no number.
                {"--iono-sigma nan", 2, "--iono-sigma is from above 0"},
                {"--iono-sigma inf", 2, "--iono-sigma is from above 0"},
                {"-m nan", 2, "bad value for -m"},
                {"-m -inf", 2, "bad value for -m"},
                {"-v inf", 2, "bad value for -v"},
                {"--max-fixed-sigma inf", 2, "--max-fixed-sigma is a positive length"},
                {"-r nan 3382372.5671 3652512.9849", 2, "bad base position"},
                {"--tropo HOPF", 2, "--tropo takes VORN, ZERO, SMPL, GCAT, MOPS, GDGN, NWBR, SAAS, NEIL or BRNS, not HOPF"},
                {"--iono weighted --iono-sigma 20", 0, "ionosphere: weighted parameters"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.options);
        const std::string pos = folder + "/w.pos", err = folder + "/w.err";
        std::remove(pos.c_str());
        // Bounded by a minute; it takes well under a second.
        const std::string cmd = "timeout 60 " + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline " + Rinex("30400920.05o") + " " +
                                Rinex("07590920.05o") + " " + Rinex("07590920.05n") +
                                " -m 10 -f 2 -ts 2005/04/02 00:00:00 -te 2005/04/02 00:59:30 -r -3976219.5082 "
                                "3382372.5671 3652512.9849 " +
                                r.options + " -o " + pos + " 2>" + err;
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), r.exitCode);
        EXPECT_NE(Slurp(err).find(r.message), std::string::npos) << Slurp(err);
        if (r.exitCode != 0) continue;
        std::istringstream in(Slurp(pos));
        mzb::Solution last;
        for (std::string line; std::getline(in, line);) {
            int week = 0;
            if (!line.empty() && line[0] != '%')
                std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &last.Time, &last.X, &last.Y, &last.Z, &last.Quality);
        }
        EXPECT_EQ(last.Quality, 1);
        EXPECT_LE(Apart(last, ref), 0.005);  // 0.9 mm measured
    }
}

}  // namespace
