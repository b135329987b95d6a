// Short windows of the hour 0759 - 3040 (2005 day 92, 30 s), by the engine
// in this process and by RTKLIB's rnx2rtkp run here on the same files:
// - L1 only, 25° cut-off, 2-, 5- and 10-minute windows tiling the hour (48):
//   fixes within 5 cm of the hour's dual-frequency vector count correct,
//   others wrong. Measured: rnx2rtkp 2.4.3 (ratio 3) 25 correct, 0 wrong;
//   the engine by default (the ratio test, the residuals and the fixed
//   position's sigma, the code weighted for its correlation over the
//   session) 26 correct, 0 wrong; with the code as white noise (the model
//   before) 24, 0 wrong: 00:06 and 00:12 then stay at ratios 2.99 and 2.72,
//   with the correlated code 3.23 and 3.34. With the success rate required
//   (0.999) 1 correct, 0 wrong; with the fixed-failure-rate ratio test
//   (0.001) 9 correct, 0 wrong. Each window's line shows why: at 25° the
//   windows have 4 or 5 satellites, the two-minute ones a float sigma of
//   0.9 - 1.2 m and a bootstrapped success rate of 0.05 - 0.5, so the
//   model's critical ratio for a failure rate of 0.001 is 8 - 67 where the
//   fixed threshold is 3. Left float where rnx2rtkp fixes: 00:24 (four
//   satellites, three ambiguities: with three the ratio test cannot tell the
//   right two-minute fixes from wrong ones, at 30° and 35° masks wrong fixes
//   pass it at ratios 4.3 and 7.1 where the right one here has 3.9). Fixed
//   where rnx2rtkp is float: 00:12 and 00:22. Refused by the fixed
//   position's sigma: 00:58 (ratio 70, but G24 and G28 13° apart leave a
//   fixed sigma of 11 cm; the fix would be 11 cm off) and 00:55 - 01:00.
// - L1 + L2, 10°, the six 10-minute windows: their scatter about the hour's
//   vector against the engine's formal sigmas.
#include "Baseline.h"

#include "mztest/IsolatedFolder.h"
#include "EngineTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>
#include <algorithm>

namespace {

using mzb::test::Rinex;
using mzb::test::Slurp;

struct PosLine {
    double tow = 0, xyz[3] = {};
    int q = 0;
};

// Every epoch line of a position file.
std::vector<PosLine> Lines(const std::string& text) {
    std::vector<PosLine> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '%') continue;
        int week = 0;
        PosLine p;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &p.tow, &p.xyz[0], &p.xyz[1], &p.xyz[2], &p.q) == 6)
            out.push_back(p);
    }
    return out;
}

// The last epoch line of a position file: x, y, z and Q.
bool LastLine(const std::string& text, double xyz[3], int& q) {
    std::istringstream in(text);
    bool ok = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '%') continue;
        int week = 0;
        double tow = 0;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &tow, &xyz[0], &xyz[1], &xyz[2], &q) == 6) ok = true;
    }
    return ok;
}

std::string Hms(double secondsOfHour) {
    const int s = static_cast<int>(std::lround(secondsOfHour));
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return b;
}

// The base at its header position, as both programs take it here.
constexpr double kBase[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
const double kHour = mzb::GpsSecondsOf(2005, 4, 2, 0, 0, 0);

struct Fixture {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    mztest::IsolatedFolder dir{"mzbaseline-windows"};
    bool Load() {
        std::string e;
        return mzb::ParseObs(Slurp(Rinex("30400920.05o")), rover, e) && mzb::ParseObs(Slurp(Rinex("07590920.05o")), base, e) &&
               mzb::ParseNav(Slurp(Rinex("07590920.05n")), nav, e);
    }
    // rnx2rtkp over [beg, end] seconds of the hour; false when it gave nothing.
    bool Rtklib(const std::string& options, double beg, double end, double xyz[3], int& q) {
        const std::string folder = dir.Path().string();
        std::ofstream(folder + "/w.conf") << options
                                          << "pos1-posmode=static\npos1-ionoopt=off\npos1-tropopt=saas\n"
                                             "pos1-navsys=1\npos2-arthres=3\nout-solformat=xyz\nout-timeform=tow\n"
                                             "ant2-postype=xyz\nant2-pos1=-3976219.5082\nant2-pos2=3382372.5671\n"
                                             "ant2-pos3=3652512.9849\n";
        const std::string cmd = "timeout 60 /usr/bin/rnx2rtkp -x 0 -k " + folder + "/w.conf -ts 2005/04/02 " + Hms(beg) +
                                " -te 2005/04/02 " + Hms(end) + " -o " + folder + "/w.pos " + Rinex("30400920.05o") + " " +
                                Rinex("07590920.05o") + " " + Rinex("07590920.05n") + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return false;
        return LastLine(Slurp(folder + "/w.pos"), xyz, q);
    }
    // The reference of the windows: rnx2rtkp's fixed fix-and-hold vector of
    // the hour, L1 + L2, 10°.
    bool HourReference(double ref[3]) {
        int q = 0;
        return Rtklib("pos1-frequency=l1+2\npos1-elmask=10\npos2-armode=fix-and-hold\n", 0, 3570, ref, q) && q == 1;
    }
    // rnx2rtkp's every epoch over [beg, end] seconds of the hour.
    std::vector<PosLine> RtklibEpochs(const std::string& options, double beg, double end) {
        double xyz[3];
        int q = 0;
        if (!Rtklib(options, beg, end, xyz, q)) return {};
        return Lines(Slurp(dir.Path().string() + "/w.pos"));
    }
    mzb::BaselineResult Own(mzb::BaselineOptions o, double beg, double end) {
        o.HaveBase = true;
        o.BaseX = kBase[0], o.BaseY = kBase[1], o.BaseZ = kBase[2];
        o.StartTime = kHour + beg, o.EndTime = kHour + end;
        return mzb::ProcessStatic(rover, base, nav, o);
    }
};

double Apart(const double a[3], const double b[3]) {
    return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

TEST(BaselineWindows, SingleFrequencyWindowsCountedForBothEngines) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    Fixture f;
    ASSERT_TRUE(f.Load());
    double ref[3];
    ASSERT_TRUE(f.HourReference(ref));
    struct Count {
        int correct = 0, wrong = 0, floats = 0;
    } rtk, strict, ratioOnly, failureRate, whiteCode;
    int windows = 0;
    for (const double minutes : {2.0, 5.0, 10.0})
        for (double b = 0; b + minutes * 60 - 30 <= 3570; b += minutes * 60) {
            const double e = b + minutes * 60 - 30;
            ++windows;
            double xyz[3];
            int q = 0;
            std::string line = Hms(b) + "-" + Hms(e) + " rnx2rtkp ";
            if (f.Rtklib("pos1-frequency=l1\npos1-elmask=25\npos2-armode=continuous\n", b, e, xyz, q)) {
                line += (q == 1 ? "fix " : "float ") + std::to_string(std::lround(Apart(xyz, ref) * 1000)) + " mm";
                if (q == 1)
                    ++(Apart(xyz, ref) <= 0.05 ? rtk.correct : rtk.wrong);
                else
                    ++rtk.floats;
            } else {
                line += "none";
            }
            mzb::BaselineOptions o;
            o.Frequencies = 1, o.ElevationMask = 25, o.RatioThreshold = 3;
            for (Count* c : {&ratioOnly, &strict, &failureRate, &whiteCode}) {
                o.MinSuccessRate = c == &strict ? 0.999 : 0.0;
                o.FailureRate = c == &failureRate ? 0.001 : 0.0;
                o.CodeCorrelation = c == &whiteCode ? 0.0 : mzb::BaselineOptions{}.CodeCorrelation;
                const auto r = f.Own(o, b, e);
                if (!r.Ok) continue;
                const auto& last = r.Epochs.back();
                const double p[3] = {last.X, last.Y, last.Z};
                char own[320];
                std::snprintf(own, sizeof own,
                              " | %s: %d sats, float sigma %.3f m, ratio %.2f, critical %.2f, success %.3f: %s %.0f mm%s%s",
                              c == &ratioOnly ? "own"
                              : c == &strict  ? "success 0.999"
                                              : "failure rate 0.001",
                              last.Satellites, r.FloatSigma, last.Ratio, r.CriticalRatio, r.SuccessRate,
                              last.Quality == 1 ? "fix" : "float", Apart(p, ref) * 1000, r.Notes.empty() ? "" : ", ",
                              r.Notes.empty() ? "" : r.Notes.back().c_str());
                if (c == &ratioOnly || c == &failureRate) line += own;
                if (last.Quality != 1) {
                    ++c->floats;
                    continue;
                }
                ++(Apart(p, ref) <= 0.05 ? c->correct : c->wrong);
            }
            std::printf("%s\n", line.c_str());
        }
    ASSERT_EQ(windows, 48);
    std::printf(
        "48 windows, L1, 25 deg (correct/wrong/float):\n"
        "  rnx2rtkp, ratio 3                         %2d %2d %2d\n"
        "  own, ratio and sigma checks (default)     %2d %2d %2d\n"
        "  own, the code as white noise              %2d %2d %2d\n"
        "  own, success rate 0.999 required          %2d %2d %2d\n"
        "  own, fixed failure rate 0.001             %2d %2d %2d\n",
        rtk.correct, rtk.wrong, rtk.floats, ratioOnly.correct, ratioOnly.wrong, ratioOnly.floats, whiteCode.correct,
        whiteCode.wrong, whiteCode.floats, strict.correct, strict.wrong, strict.floats, failureRate.correct, failureRate.wrong,
        failureRate.floats);
    EXPECT_EQ(strict.wrong, 0);
    EXPECT_EQ(failureRate.wrong, 0);
    EXPECT_GE(failureRate.correct, 8);  // 9 measured
    EXPECT_EQ(ratioOnly.wrong, 0);
    EXPECT_GE(ratioOnly.correct, 26);  // 26 measured: the engine's target
    EXPECT_EQ(whiteCode.wrong, 0);
    EXPECT_GE(strict.correct, 1);  // 1 measured
    EXPECT_GE(rtk.correct, 20);    // the reference itself: 25 measured
}

// The running solutions of the 48 L1-only windows at a 15° mask (six to
// eight satellites): the time from a window's first epoch to its first
// fixed epoch within 5 cm of the hour's vector, and the fixed epochs that
// are not. Measured: the own engine's median 30 s (the second epoch; 6
// windows fix at the first, 4 never), 284 fixed epochs, none wrong;
// rnx2rtkp's (continuous, ratio 3) median 30 s, 272 fixed epochs, none
// wrong. At 25° both write wrong fixed epochs early in a window (own 10 of
// 163, mostly single-epoch fixes at ratio 3.3 - 8; rnx2rtkp 13 of 157),
// which the window's last solution, the one a static vector keeps, drops.
TEST(BaselineWindows, TimeToFirstCorrectFixAtFifteenDegrees) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    Fixture f;
    ASSERT_TRUE(f.Load());
    double ref[3];
    ASSERT_TRUE(f.HourReference(ref));
    constexpr double kNever = 1e9;
    struct Tally {
        std::vector<double> first;
        int fixed = 0, wrong = 0;
        void Add(const std::vector<PosLine>& epochs, double start) {
            double t = kNever;
            for (const PosLine& e : epochs) {
                if (e.q != 1) continue;
                ++fixed;
                if (Apart(e.xyz, ref_) > 0.05)
                    ++wrong;
                else
                    t = std::min(t, e.tow - start);
            }
            first.push_back(t);
        }
        double Median() {
            std::sort(first.begin(), first.end());
            return first[first.size() / 2];
        }
        const double* ref_ = nullptr;
    } own, rtk;
    own.ref_ = rtk.ref_ = ref;
    const double hourTow = std::fmod(kHour, 604800.0);
    for (const double minutes : {2.0, 5.0, 10.0})
        for (double b = 0; b + minutes * 60 - 30 <= 3570; b += minutes * 60) {
            const double e = b + minutes * 60 - 30;
            rtk.Add(f.RtklibEpochs("pos1-frequency=l1\npos1-elmask=15\npos2-armode=continuous\n", b, e), hourTow + b);
            mzb::BaselineOptions o;
            o.Frequencies = 1, o.ElevationMask = 15;
            const auto r = f.Own(o, b, e);
            ASSERT_TRUE(r.Ok) << b;
            std::vector<PosLine> lines;
            for (const auto& s : r.Epochs) {
                PosLine p;
                p.tow = std::fmod(s.Time, 604800.0), p.xyz[0] = s.X, p.xyz[1] = s.Y, p.xyz[2] = s.Z, p.q = s.Quality;
                lines.push_back(p);
            }
            own.Add(lines, hourTow + b);
        }
    ASSERT_EQ(own.first.size(), 48u);
    const double ownMedian = own.Median(), rtkMedian = rtk.Median();
    std::printf(
        "48 windows, L1, 15 deg, time from the first epoch to the first correct fix (median): own %.0f s "
        "(%d fixed epochs, %d wrong), rnx2rtkp %.0f s (%d fixed epochs, %d wrong)\n",
        ownMedian, own.fixed, own.wrong, rtkMedian, rtk.fixed, rtk.wrong);
    EXPECT_LE(ownMedian, 30);  // the second epoch
    EXPECT_EQ(own.wrong, 0);
    EXPECT_GE(own.fixed, 250);  // 284 measured
}

TEST(BaselineWindows, FormalSigmasAgainstTheScatterOfTenMinuteWindows) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    mzb::BaselineOptions o;
    o.ElevationMask = 10;
    const auto hour = f.Own(o, 0, 3570);
    ASSERT_TRUE(hour.Ok && hour.Epochs.back().Quality == 1);
    const auto& h = hour.Epochs.back();
    double scatter2 = 0, formal2 = 0;
    int n = 0;
    for (double b = 0; b + 570 <= 3570; b += 600) {
        const auto r = f.Own(o, b, b + 570);
        ASSERT_TRUE(r.Ok);
        const auto& w = r.Epochs.back();
        EXPECT_EQ(w.Quality, 1) << b;
        scatter2 += std::pow(w.X - h.X, 2) + std::pow(w.Y - h.Y, 2) + std::pow(w.Z - h.Z, 2);
        formal2 += w.Qxx + w.Qyy + w.Qzz;
        ++n;
    }
    ASSERT_EQ(n, 6);
    const double scatter = std::sqrt(scatter2 / n), formal = std::sqrt(formal2 / n);
    std::printf("10-minute windows, L1 + L2, 10 deg: scatter %.4f m, formal sigma %.4f m (3-D rms), ratio %.2f\n", scatter,
                formal, scatter / formal);
    // mzprocess writes the formal sigmas times 2 (--sigma-scale).
    EXPECT_GE(2 * formal, scatter / 2);
    EXPECT_LE(2 * formal, scatter * 2);
}

}  // namespace
