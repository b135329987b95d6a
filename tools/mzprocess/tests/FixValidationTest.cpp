// Fix validation on short windows: L1 only, 25° cut-off, 2-, 5- and
// 10-minute windows cut from the hour of 0759 - 3040. A fix stands when the
// engine fixed it: mzprocess puts no test of its own on the engine's
// verdict. Measured here: rnx2rtkp through mzprocess 25 fixes of 48
// windows, none wrong, the same windows rnx2rtkp 2.4.3 by hand with its
// ratio test of 3 fixes (its instantaneous mode fixes 7, 3 of them wrong);
// mzprocess's own rule on top of it (a ratio of 5 at five satellites or
// fewer, separate forward and backward runs both fixed within 3 cm) once
// kept it to 18. The program's own engine through mzprocess 26, none wrong.
#include "MzRun.h"

#include <cmath>
#include <cstdio>

using namespace mzrun;

namespace {

struct Window {
    double beg, end;  // seconds since the GPS epoch
};

std::string Hms(double gpsSeconds) {
    // 2005-04-02 is GPS week 1316, day 6; the hour starts at 518400 s of week.
    const double sow = gpsSeconds - 1316 * 604800.0;
    const int s = static_cast<int>(std::lround(sow - 518400));
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return b;
}

}  // namespace

TEST(mzprocessValidation, ShortWindowsLeaveNoWrongFix) {
    TwoStations s;
    // The reference: the whole hour, both carriers, fix-and-hold at 10°.
    SetStatic(s.project, 10, 1, qvx::kRtklibStaticEngine);
    Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--ar-mode", "fix-and-hold"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    double ref[3];
    {
        auto db = Open(s.out);
        ref[0] = Value(*db, "SELECT dX FROM Solution"), ref[1] = Value(*db, "SELECT dY FROM Solution"),
        ref[2] = Value(*db, "SELECT dZ FROM Solution");
        ASSERT_EQ(Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust"), 1);
    }
    SetStatic(s.project, 25, 2, qvx::kRtklibStaticEngine);
    double first = 0, last = 0, bx = 0, by = 0, bz = 0;
    {
        auto db = Open(s.project);
        first = Value(*db, "SELECT GPSTimeBeg FROM Vector"), last = Value(*db, "SELECT GPSTimeEnd FROM Vector");
        bx = Value(*db, "SELECT X FROM Site WHERE SiteName = '0759'");
        by = Value(*db, "SELECT Y FROM Site WHERE SiteName = '0759'");
        bz = Value(*db, "SELECT Z FROM Site WHERE SiteName = '0759'");
    }
    // Windows of 4, 10 and 20 epochs at 30 s tiling the hour (30 + 12 + 6).
    std::vector<Window> windows;
    for (const double minutes : {2.0, 5.0, 10.0})
        for (double b = first; b + minutes * 60 - 30 <= last; b += minutes * 60) windows.push_back({b, b + minutes * 60 - 30});
    ASSERT_EQ(windows.size(), 48u);

    int fixes = 0, wrong = 0, handFixes = 0, handWrong = 0, ownFixes = 0, ownWrong = 0;
    const fs::path conf = s.dir.Path() / "window.conf";
    std::ofstream(conf) << "pos1-posmode=static\npos1-frequency=l1\npos1-elmask=25\npos1-ionoopt=off\n"
                           "pos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\npos2-arthres=3\n"
                           "out-solformat=xyz\nout-timeform=tow\nant2-postype=xyz\n"
                        << "ant2-pos1=" << std::to_string(bx) << "\nant2-pos2=" << std::to_string(by)
                        << "\nant2-pos3=" << std::to_string(bz) << "\n";
    for (const Window& w : windows) {
        const fs::path in = s.dir.Path() / "window.wqa";
        fs::copy_file(s.project, in, fs::copy_options::overwrite_existing);
        Open(in)->ExecuteBound("UPDATE Vector SET GPSTimeBeg = ?, GPSTimeEnd = ?", {w.beg, w.end});
        fs::remove(s.out);
        r = Exec(s.dir.Path(), {Program(), in.string(), s.out.string()});
        ASSERT_EQ(r.Code, 0) << r.Err;
        auto db = Open(s.out);
        const double d = std::sqrt(std::pow(Value(*db, "SELECT dX FROM Solution") - ref[0], 2) +
                                   std::pow(Value(*db, "SELECT dY FROM Solution") - ref[1], 2) +
                                   std::pow(Value(*db, "SELECT dZ FROM Solution") - ref[2], 2));
        if (Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust") == 1) {
            ++fixes;
            if (d > 0.05) ++wrong;
        }
        // The program's own engine through mzprocess on the same window.
        fs::remove(s.out);
        r = Exec(s.dir.Path(), {Program(), in.string(), s.out.string(), "--engine-kind", "own"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        {
            auto odb = Open(s.out);
            const double od = std::sqrt(std::pow(Value(*odb, "SELECT dX FROM Solution") - ref[0], 2) +
                                        std::pow(Value(*odb, "SELECT dY FROM Solution") - ref[1], 2) +
                                        std::pow(Value(*odb, "SELECT dZ FROM Solution") - ref[2], 2));
            if (Value(*odb, "SELECT Count (*) FROM Solution WHERE EnableForAdjust") == 1) {
                ++ownFixes;
                if (od > 0.05) ++ownWrong;
            }
        }
        // rnx2rtkp by hand on the original files over the same window.
        const fs::path pos = s.dir.Path() / "window.pos";
        Exec(s.dir.Path(), {"/usr/bin/rnx2rtkp", "-x", "0", "-k", conf.string(), "-ts", "2005/04/02", Hms(w.beg), "-te",
                            "2005/04/02", Hms(w.end), "-o", pos.string(), Rinex("30400920.05o"), Rinex("07590920.05o"),
                            Rinex("07590920.05n"), Rinex("30400920.05n")});
        const auto epochs = mzp::ParsePosText(mzp::ReadWholeFile(pos.string()));
        if (!epochs.empty() && epochs.back().Quality == 1) {
            ++handFixes;
            const auto& e = epochs.back();
            if (std::sqrt(std::pow(e.X - bx - ref[0], 2) + std::pow(e.Y - by - ref[1], 2) + std::pow(e.Z - bz - ref[2], 2)) >
                0.05)
                ++handWrong;
        }
    }
    std::printf(
        "rnx2rtkp through mzprocess: %d fixes, %d wrong; own engine through mzprocess: %d fixes, %d wrong; rnx2rtkp ratio 3: %d "
        "fixes, %d wrong\n",
        fixes, wrong, ownFixes, ownWrong, handFixes, handWrong);
    EXPECT_EQ(ownWrong, 0);
    // the own engine's fixes of these windows, as gnss/engine's window test counts them
    EXPECT_EQ(ownFixes, 26);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(fixes, 0);
    // The engine's verdict is the verdict: what rnx2rtkp fixes by hand, mzprocess writes fixed.
    EXPECT_EQ(fixes, handFixes);
    EXPECT_EQ(wrong, handWrong);
}
