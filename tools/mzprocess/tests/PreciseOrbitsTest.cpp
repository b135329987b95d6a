// Precise orbits from the project: when the static settings ask for them,
// mzprocess writes the project's SP3 records of the vector's span into its
// folder and hands them to the engine, the program's own or rnx2rtkp.
#include "MzRun.h"

#include "Baseline.h"
#include "project/ProjectProperties.h"
#include "rawfiles/Sp3Reader.h"

#include <cmath>
#include <cstdio>

using namespace mzrun;

namespace {

// An SP3-c orbit of 2005-04-01 22:00 to 2005-04-02 03:00 at 15 min,
// computed from the broadcast ephemerides of 07590920.05n (no IGS orbit of
// that day is at hand): it carries the broadcast orbit itself, so the vector
// from it must be the vector from the broadcast orbit to the interpolation's
// sub-millimetre error.
std::string BroadcastAsSp3() {
    mzb::NavFile nav;
    std::string e;
    EXPECT_TRUE(mzb::ParseNav(mzp::ReadWholeFile(Rinex("07590920.05n")), nav, e)) << e;
    const double t0 = mzb::GpsSecondsOf(2005, 4, 1, 22, 0, 0);
    const int epochs = 21;
    const long week = static_cast<long>(std::floor(t0 / 604800));
    char buf[128];
    std::snprintf(buf, sizeof buf, "#cP2005  4  1 22  0  0.00000000 %7d ORBIT IGS00 BCT  MZT\n", epochs);
    std::string out = buf;
    std::snprintf(buf, sizeof buf, "## %4ld %15.8f %14.8f %5d %15.13f\n", week, t0 - week * 604800.0, 900.0, 53461, 22 / 24.0);
    out += buf;
    // The rest of the header (G01 - G32, accuracies, GPS time) from igs15904.sp3.
    const std::string igs = mzp::ReadWholeFile(std::string(MZ_TESTDATA_DIR) + "/sp3/igs15904.sp3");
    const size_t from = igs.find('\n', igs.find('\n') + 1) + 1;
    out += igs.substr(from, igs.find("\n*") + 1 - from);
    for (int k = 0; k < epochs; ++k) {
        const double t = t0 + 900.0 * k;
        const int minutes = 22 * 60 + 15 * k;
        std::snprintf(buf, sizeof buf, "*  2005  4 %2d %2d %2d  0.00000000\n", 1 + minutes / 1440, minutes / 60 % 24,
                      minutes % 60);
        out += buf;
        for (int prn = 1; prn <= 32; ++prn) {
            mzb::SatelliteState s;
            if (!mzb::SatelliteAtTransmission(nav, prn, t, 0, s)) continue;
            std::snprintf(buf, sizeof buf, "PG%02d%14.6f%14.6f%14.6f%14.6f\n", prn, s.X / 1000, s.Y / 1000, s.Z / 1000,
                          s.Clock * 1e6);
            out += buf;
        }
    }
    return out + "EOF\n";
}

struct Vector {
    double dx = 0, dy = 0, dz = 0;
    std::string summary;
    fs::path work;
};

// The kept working folders, removed however the test ends.
struct KeptWork {
    std::vector<fs::path> dirs;
    ~KeptWork() {
        std::error_code ec;
        for (const fs::path& d : dirs) fs::remove_all(d, ec);
    }
};

Vector Process(TwoStations& s, KeptWork& kept) {
    fs::remove(s.out);
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--keep-work"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    auto db = Open(s.out);
    Vector v;
    v.dx = Value(*db, "SELECT dX FROM Solution"), v.dy = Value(*db, "SELECT dY FROM Solution");
    v.dz = Value(*db, "SELECT dZ FROM Solution");
    v.summary = r.Summary();
    const auto w = r.Out.find("work: ");
    if (w != std::string::npos) kept.dirs.push_back(v.work = r.Out.substr(w + 6, r.Out.find('\n', w) - w - 6));
    return v;
}

}  // namespace

TEST(mzprocessPreciseOrbits, ProjectOrbitsGoToEitherEngine) {
    TwoStations s;
    KeptWork kept;
    SetStatic(s.project, 10, 1, qvx::kOwnStaticEngine);
    const Vector broadcast = Process(s, kept);
    ASSERT_NE(broadcast.summary.find("1 fixed"), std::string::npos) << broadcast.summary;

    // Asked for but not in the project: the broadcast orbits, said so.
    Open(s.project)->ExecuteBound("UPDATE StaticSettings SET UsePreciseNav = True", {});
    const Vector none = Process(s, kept);
    EXPECT_NE(none.summary.find("precise orbits not used (Precise ephemeris not found"), std::string::npos) << none.summary;
    EXPECT_EQ(none.summary.find("precise ephemeris is not available"), std::string::npos) << none.summary;
    EXPECT_EQ(none.dx, broadcast.dx);
    EXPECT_FALSE(fs::exists(none.work / "v1" / "precise.sp3"));

    // In the project: written into the vector's folder and used by mzbaseline.
    {
        const fs::path sp3 = s.dir.Path() / "orbit.sp3";
        std::ofstream(sp3, std::ios::binary) << BroadcastAsSp3();
        auto db = Open(s.project);
        qvx::TQVX_Sp3Reader reader(sp3.string(), db.get());
        reader.Init();
        reader.Import();
    }
    const Vector precise = Process(s, kept);
    EXPECT_NE(precise.summary.find("precise orbits of the project used"), std::string::npos) << precise.summary;
    EXPECT_NE(precise.summary.find("1 fixed"), std::string::npos) << precise.summary;
    const fs::path written = precise.work / "v1" / "precise.sp3";
    ASSERT_TRUE(fs::exists(written));
    mzb::NavFile back;
    std::string e;
    ASSERT_TRUE(mzb::ParseSp3(mzp::ReadWholeFile(written.string()), back, e)) << e;
    // The vector's hour with 5400 s on each side: the records of 22:30 to
    // 02:15, 16 of G03 (whose broadcast orbit covers all of them).
    ASSERT_EQ(back.Precise.count(3), 1u);
    EXPECT_EQ(back.Precise.at(3).front().Time, mzb::GpsSecondsOf(2005, 4, 1, 22, 30, 0));
    EXPECT_EQ(back.Precise.at(3).size(), 16u);
    // mzbaseline took them (its own note, in the run's error output).
    EXPECT_NE(mzp::ReadWholeFile((precise.work / "v1" / "fwd.err").string()).find("mzbaseline: precise orbits used"),
              std::string::npos);
    const double apart = std::hypot(precise.dx - broadcast.dx, precise.dy - broadcast.dy, precise.dz - broadcast.dz);
    std::printf("precise minus broadcast: %.5f m\n", apart);  // 0.00014 m when written
    EXPECT_LT(apart, 0.001);
    EXPECT_GT(apart, 0.0);  // another orbit went in

    // rnx2rtkp takes the same file in place of the broadcast orbits.
    Open(s.project)->ExecuteBound("UPDATE Project SET StaticEngine = ?", {qvx::kRtklibStaticEngine});
    const Vector rtklibPrecise = Process(s, kept);
    EXPECT_NE(rtklibPrecise.summary.find("precise orbits of the project used"), std::string::npos) << rtklibPrecise.summary;
    EXPECT_NE(rtklibPrecise.summary.find("1 fixed"), std::string::npos) << rtklibPrecise.summary;
    EXPECT_NE(mzp::ReadWholeFile((rtklibPrecise.work / "v1" / "fwd.conf").string()).find("pos1-sateph        =precise"),
              std::string::npos);
    Open(s.project)->ExecuteBound("UPDATE StaticSettings SET UsePreciseNav = False", {});
    const Vector rtklibBroadcast = Process(s, kept);
    EXPECT_EQ(mzp::ReadWholeFile((rtklibBroadcast.work / "v1" / "fwd.conf").string()).find("pos1-sateph"), std::string::npos);
    const double rtklibApart = std::hypot(rtklibPrecise.dx - rtklibBroadcast.dx, rtklibPrecise.dy - rtklibBroadcast.dy,
                                          rtklibPrecise.dz - rtklibBroadcast.dz);
    // 0.0047 m when written: rnx2rtkp treats a precise orbit its own way
    // (its clocks and weights), but the orbit is the broadcast one.
    std::printf("rnx2rtkp, precise minus broadcast: %.5f m\n", rtklibApart);
    EXPECT_LT(rtklibApart, 0.01);
    EXPECT_GT(rtklibApart, 0.0);
}
