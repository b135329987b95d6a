// mzrtk on the real hour 0759 (base) - 3040 (rover) of 2005 day 92, each
// written as an MSM7 stream with 1005 and 1019 by mzrtcm: replayed through
// loopback NTRIP casters (RTKLIB's str2str, started and stopped here) at 50
// times its pace and a stretch at its own pace, every epoch's position is
// the forward kinematic post-processing of the same decoded epochs within
// 0.1 mm, fixed at the same epochs; and the faults of live streams: garbage
// between frames, a base that moves, an NMEA client that reads nothing,
// casters that drop and come back. Also the hour as legacy 1004 streams,
// a Septentrio day of four systems on two bands,
// u-blox UBX logs, GGA reaching a network caster (a small caster fixture,
// ntrip_caster.py) and a rover through a serial pseudo-terminal.
#include "EngineModel.h"
#include "MzRun.h"
#include "PosLog.h"
#include "RtkServer.h"

#include "gnss/files/QrlLog.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/models/Satellites.h"
#include "mztest/ChildProcess.h"
#include "mztest/LoopbackPorts.h"
#include "receivers/Socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <optional>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

using namespace mzrun;

namespace {

std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// The hour's streams, made once for all tests.
struct Streams {
    fs::path dir;
    std::string base, rover;  // bytes
};

const Streams& Hour() {
    static Streams s = [] {
        Streams h;
        h.dir = mztest::MakeTempFolder("mzrtk-streams-");
        auto make = [&](const std::string& name, const std::vector<std::string>& files, const std::string& id) {
            const fs::path p = h.dir / (name + ".wqa");
            std::vector<std::string> argv{Program(), "--new", p.string()};
            argv.insert(argv.end(), files.begin(), files.end());
            EXPECT_EQ(Exec(h.dir, argv).Code, 0);
            const fs::path out = h.dir / (name + ".rtcm3");
            EXPECT_EQ(Exec(h.dir, {std::string(MZ_BINARY_DIR) + "/bin/mzrtcm", p.string(), out.string(), "--msm", "7",
                                   "--station-id", id})
                          .Code,
                      0);
            return Bytes(out);
        };
        h.base = make("base", {Rinex("07590920.05o"), Rinex("07590920.05n")}, "759");
        h.rover = make("rover", {Rinex("30400920.05o"), Rinex("30400920.05n")}, "3040");
        return h;
    }();
    return s;
}

const double kStreamTime = mzb::GpsSecondsOf(2005, 4, 2, 0, 30, 0);

mzrtk::RtkConfig Config() {
    mzrtk::RtkConfig c;
    c.realtime.Engine.ElevationMask = 10;
    c.realtime.Engine.Frequencies = 2;
    c.streamTime = kStreamTime;
    return c;
}

// The forward kinematic post-processing of the streams' epochs as decoded:
// the base at its 1005 position, the rover from its own, every ephemeris of
// both streams.
mzb::BaselineResult Reference(const std::string& rover, const std::string& base,
                              const mzb::BaselineOptions& engine = Config().realtime.Engine, double streamTime = kStreamTime) {
    mzrtk::DecodedStream r = mzrtk::DecodeStream(rover, streamTime), b = mzrtk::DecodeStream(base, streamTime);
    EXPECT_TRUE(b.HaveStation && r.HaveStation);
    mzb::BaselineOptions o = engine;
    o.Kinematic = o.Forward = true;
    o.HaveBase = true;
    o.BaseX = b.Station.X, o.BaseY = b.Station.Y, o.BaseZ = b.Station.Z;
    mzb::NavFile nav = b.Nav;
    nav.Ephemerides.insert(nav.Ephemerides.end(), r.Nav.Ephemerides.begin(), r.Nav.Ephemerides.end());
    return mzb::ProcessKinematic(r.Obs, b.Obs, nav, o);
}

// The settings of a replay of r.rtcm3 (rover) and b.rtcm3 (base) in dir.
mzrtk::RtkConfig FileReplay(const fs::path& dir, const std::string& speed, mzrtk::RtkConfig c = Config()) {
    std::string e;
    EXPECT_TRUE(mzrtk::ApplySetting("rover", "file://" + (dir / "r.rtcm3").string() + speed, c, e) &&
                mzrtk::ApplySetting("base", "file://" + (dir / "b.rtcm3").string() + speed, c, e))
        << e;
    return c;
}

// The streams written to r.rtcm3 and b.rtcm3 in dir (dated `written` when
// given) and replayed at 500 times their pace with the settings c, the log
// at live.pos: the notices told, the engine's counts at the end and the log.
struct ToldReplay {
    std::vector<std::string> notices;
    mzb::RealtimeEngine::Counters engine;
    std::string log;
};
ToldReplay ReplayTold(const fs::path& dir, const std::string& rover, const std::string& base, mzrtk::RtkConfig c = Config(),
                      std::optional<std::chrono::sys_seconds> written = {}) {
    Write(dir / "r.rtcm3", rover);
    Write(dir / "b.rtcm3", base);
    if (written)
        for (const char* name : {"r.rtcm3", "b.rtcm3"})
            fs::last_write_time(dir / name, std::chrono::file_clock::from_sys(*written));
    c = FileReplay(dir, "?speed=500", c);
    c.posFile = (dir / "live.pos").string();
    ToldReplay out;
    mzrtk::RtkServer server(c);
    server.OnNotice = [&](const std::string& n) { out.notices.push_back(n); };
    server.Start();
    server.Wait();
    out.engine = server.Summary().engine;
    out.log = Bytes(c.posFile);
    return out;
}

using poslog::PosEpoch;
using poslog::ReadPos;

// Every reference epoch within [from, to] in the log, 0.1 mm and the same
// fix (the log keeps four decimals: 0.05 mm of rounding per axis).
int ExpectSame(const mzb::BaselineResult& ref, const std::map<long long, PosEpoch>& live, double from = 0, double to = 1e300) {
    EXPECT_TRUE(ref.Ok) << ref.Error;
    int compared = 0, fixed = 0;
    for (const auto& s : ref.Epochs) {
        if (s.Time < from - 0.05 || s.Time > to + 0.05) continue;
        const auto it = live.find(std::llround(s.Time * 10));
        if (it == live.end()) {
            ADD_FAILURE() << "no live epoch at " << s.Time;
            continue;
        }
        const PosEpoch& p = it->second;
        EXPECT_LT(std::hypot(p.x - s.X, p.y - s.Y, p.z - s.Z), 1e-4 + 1e-4) << "at " << s.Time;
        EXPECT_EQ(p.q, s.Quality) << "at " << s.Time;
        ++compared;
        fixed += s.Quality == 1;
    }
    EXPECT_GT(compared, 0);
    return fixed;
}

// An RTKLIB str2str caster on loopback: bytes come in on one port, NTRIP
// clients read the mount point on the other; stopped by its pid.
class Caster {
public:
    // Ports 0: free ones; given: a caster back on the ports of one that went.
    explicit Caster(const std::string& mount, int in = 0, int out = 0) : mount_(mount) {
        if (::access("/usr/bin/str2str", X_OK) != 0) return;
        in_ = in ? in : FreePort(), out_ = out ? out : FreePort();
        const std::string a = "tcpsvr://:" + std::to_string(in_), b = "ntripc://:" + std::to_string(out_) + "/" + mount;
        caster_ = mztest::ChildProcess({"/usr/bin/str2str", "-in", a, "-out", b}, mztest::ChildProcess::Output::KeepStdout);
        // Ready when its input port takes a connection (a minute at most).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (caster_.Started() && std::chrono::steady_clock::now() < deadline) {
            try {
                source_ = qvx::TcpSocket::Connect("127.0.0.1", std::to_string(in_), 1000);
                break;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ~Caster() { Kill(); }
    void Kill() {
        source_.Close();
        caster_.Stop();
    }
    bool Ready() const { return source_.IsOpen(); }
    qvx::TcpSocket& Source() { return source_; }
    std::string Url() const { return "ntrip://u@127.0.0.1:" + std::to_string(out_) + "/" + mount_; }
    int InPort() const { return in_; }
    int OutPort() const { return out_; }

    static int FreePort() { return qvx::test::FreeLoopbackPort(); }

private:
    std::string mount_;
    mztest::ChildProcess caster_;
    int in_ = 0, out_ = 0;
    qvx::TcpSocket source_;
};

// Both streams' frames sent to their casters in time order at `speed` times
// their pace.
void Pace(std::vector<std::pair<const std::string*, qvx::TcpSocket*>> streams, double speed,
          mzrtk::StreamFormat format = mzrtk::StreamFormat::Rtcm3) {
    struct Frame {
        double t;
        size_t stream, at, n;
    };
    std::vector<Frame> frames;
    for (size_t k = 0; k < streams.size(); ++k) {
        const auto* b = reinterpret_cast<const uint8_t*>(streams[k].first->data());
        const size_t size = streams[k].first->size();
        // Frames before the first timed one go with it.
        double last = -1;
        const size_t from = frames.size();
        for (size_t at = 0; at < size;) {
            bool incomplete;
            const size_t n = mzrtk::FrameAt(b + at, size - at, incomplete, format);
            if (n == 0) {
                ++at;
                continue;
            }
            const double t = mzrtk::FrameWeekSeconds(b + at, n, format);
            if (t >= 0) {
                if (last < 0)
                    for (size_t i = from; i < frames.size(); ++i) frames[i].t = t;
                last = t;
            }
            frames.push_back({last, k, at, n});
            at += n;
        }
    }
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.t < b.t; });
    const auto start = std::chrono::steady_clock::now();
    const double t0 = frames.empty() ? 0 : frames.front().t;
    for (const Frame& f : frames) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>((f.t - t0) / speed)));
        streams[f.stream].second->SendAll(streams[f.stream].first->data() + f.at, f.n, 5000);
    }
}

// Each checked frame of an RTCM 3 stream: its offset, length and message number.
template <class F>
void ForEachFrame(const std::string& s, F f) {
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    for (size_t at = 0; at < s.size();) {
        bool incomplete;
        const size_t n = mzrtk::FrameAt(b + at, s.size() - at, incomplete);
        if (n == 0) {
            ++at;
            continue;
        }
        f(at, n, (b[at + 3] << 4) | (b[at + 4] >> 4));
        at += n;
    }
}

// The hour as legacy observations (1004, 1012; testdata/README.md says how
// str2str wrote them from the MSM7 streams) after the MSM7 stream's own
// station and ephemeris messages (1005, 1019), as a caster sends them.
std::string Legacy(const std::string& legacy, const std::string& msm) {
    std::string out;
    ForEachFrame(msm, [&](size_t at, size_t n, int number) {
        if (number == 1005 || number == 1019) out += msm.substr(at, n);
    });
    return out + legacy;
}

std::string Testdata(const std::string& name) { return Bytes(fs::path(MZ_TESTDATA_DIR) / name); }

mzb::BaselineResult ReferenceAt(const mzrtk::DecodedStream& r, const mzrtk::DecodedStream& b, const double* base,
                                const double* rover, const mzb::BaselineOptions& engine, double start = 0) {
    mzb::BaselineOptions o = engine;
    o.StartTime = start;
    o.Kinematic = o.Forward = true;
    o.HaveBase = true;
    o.BaseX = base[0], o.BaseY = base[1], o.BaseZ = base[2];
    mzb::ObsFile ro = r.Obs;
    ro.ApproxX = rover[0], ro.ApproxY = rover[1], ro.ApproxZ = rover[2];
    mzb::NavFile nav = b.Nav;
    nav.Ephemerides.insert(nav.Ephemerides.end(), r.Nav.Ephemerides.begin(), r.Nav.Ephemerides.end());
    return mzb::ProcessKinematic(ro, b.Obs, nav, o);
}

// Both streams replayed from files at 500 times their pace with the given
// settings besides; the .pos log read back. The two files are read apart,
// and a loaded machine can hold one reader back for a while: unless the
// settings say otherwise, a base up to 300 s behind is still matched.
std::map<long long, PosEpoch> Replay(const fs::path& dir, const std::string& rover, const std::string& base, mzrtk::RtkConfig c,
                                     const std::vector<std::pair<std::string, std::string>>& set) {
    Write(dir / "r.bin", rover);
    Write(dir / "b.bin", base);
    c.realtime.MaxBaseLatency = 300;
    std::string e;
    for (const auto& [k, v] : set) EXPECT_TRUE(mzrtk::ApplySetting(k, v, c, e)) << k << ": " << e;
    EXPECT_TRUE(mzrtk::ApplySetting("rover", "file://" + (dir / "r.bin").string() + "?speed=500", c, e) &&
                mzrtk::ApplySetting("base", "file://" + (dir / "b.bin").string() + "?speed=500", c, e))
        << e;
    c.posFile = (dir / "live.pos").string();
    mzrtk::RtkServer server(c);
    server.Start();
    server.Wait();
    return ReadPos(c.posFile);
}

std::string Xyz(const double* p) {
    char b[96];
    std::snprintf(b, sizeof b, "%.4f %.4f %.4f", p[0], p[1], p[2]);
    return b;
}

TEST(mzrtk, LegacyRtcmRoverAndBase) {
    const std::string rover = Legacy(Testdata("rtcm3/3040_0920_legacy.rtcm3"), Hour().rover);
    const std::string base = Legacy(Testdata("rtcm3/0759_0920_legacy.rtcm3"), Hour().base);
    mztest::IsolatedFolder dir("mzrtk-legacy-");
    const auto live = Replay(dir.Path(), rover, base, Config(), {});
    EXPECT_EQ(mzrtk::DecodeStream(rover, kStreamTime).Obs.Epochs.size(), 120u);
    const auto ref = Reference(rover, base);
    EXPECT_GT(ExpectSame(ref, live), 100);
    // And where both fix, the legacy solution is the MSM7 one's: the same
    // measurements at a coarser resolution (phase 0.5 mm against 0.14 mm).
    const auto msm = Reference(Hour().rover, Hour().base);
    ASSERT_TRUE(msm.Ok) << msm.Error;
    int both = 0;
    for (const auto& s : msm.Epochs) {
        const auto it = live.find(std::llround(s.Time * 10));
        if (s.Quality != 1 || it == live.end() || it->second.q != 1) continue;
        ++both;
        EXPECT_LT(std::hypot(it->second.x - s.X, it->second.y - s.Y, it->second.z - s.Z), 0.01) << "at " << s.Time;
    }
    EXPECT_GT(both, 100);
}

// The settings' troposphere reaches the filter: each run is the
// post-processing with the same model, and the models give other solutions.
TEST(mzrtk, TheTroposphereIsTheSettingsModel) {
    struct Row {
        const char* setting;
        bool on;
        const char* code;
    };
    std::map<long long, PosEpoch> saastamoinen;
    for (const Row& r : {Row{"SAAS", true, "SAAS"}, Row{"NEIL", true, "NEIL"}, Row{"off", false, "SAAS"}}) {
        mztest::IsolatedFolder dir("mzrtk-tropo-");
        const auto live = Replay(dir.Path(), Hour().rover, Hour().base, Config(), {{"troposphere", r.setting}});
        mzb::BaselineOptions o = Config().realtime.Engine;
        o.Troposphere = r.on;
        o.TropoModel = r.code;
        EXPECT_GT(ExpectSame(Reference(Hour().rover, Hour().base, o), live), 100) << r.setting;
        if (saastamoinen.empty()) {
            saastamoinen = live;
            continue;
        }
        double most = 0;
        for (const auto& [t, p] : live)
            if (const auto it = saastamoinen.find(t); it != saastamoinen.end())
                most = std::max(most, std::hypot(p.x - it->second.x, p.y - it->second.y, p.z - it->second.z));
        EXPECT_GT(most, 0) << r.setting;
    }
}

// The u-blox LEA-4T log (RXM-RAW, RXM-SFRB) decoded as convbin reads it
// (testdata/rinex/ubx_20080526.08o: `convbin -r ubx -v 2.11 ...`): the same
// epochs, satellites, codes, phases and Doppler.
TEST(mzrtk, UbxDecodedAsConvbinReadsIt) {
    const mzrtk::DecodedStream d = mzrtk::DecodeStream(Testdata("ubx/ubx_20080526.ubx"), 0, mzrtk::StreamFormat::Ubx);
    mzb::ObsFile ref;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(Bytes(Rinex("ubx_20080526.08o")), ref, e)) << e;
    // convbin starts 5 epochs later (at its first ephemeris).
    size_t first = 0;
    while (first < d.Obs.Epochs.size() && d.Obs.Epochs[first].Time < ref.Epochs.front().Time - 0.5) ++first;
    EXPECT_EQ(first, 5u);
    ASSERT_EQ(d.Obs.Epochs.size() - first, ref.Epochs.size());
    EXPECT_GT(d.Nav.Ephemerides.size(), 4u);
    std::set<int> before;  // the satellites of the epoch before
    for (size_t i = 0; i < ref.Epochs.size(); ++i) {
        const auto& a = d.Obs.Epochs[first + i];
        const auto& b = ref.Epochs[i];
        EXPECT_NEAR(a.Time, b.Time, 1e-3) << i;
        std::map<int, mzb::SatObs> got;
        for (const auto& s : a.Sats) got[s.Prn] = s;
        for (const auto& s : b.Sats) {
            if (s.Prn > 32) continue;  // SBAS
            ASSERT_TRUE(got.count(s.Prn)) << "epoch " << i << " G" << s.Prn;
            const mzb::SatObs& g = got[s.Prn];
            EXPECT_NEAR(g.C1, s.C1, 1e-3) << i << " G" << s.Prn;
            EXPECT_NEAR(g.L1, s.L1, 1e-3) << i << " G" << s.Prn;
            EXPECT_NEAR(g.D1, s.D1, 1e-3) << i << " G" << s.Prn;
            // convbin also flags a satellite back after a gap, which the
            // engine's arcs see themselves, and writes a digit beside a missing phase.
            if (i > 0 && before.count(s.Prn) && s.L1 != 0) {
                EXPECT_EQ(g.Lli1 & 1, s.Lli1 & 1) << i << " G" << s.Prn;
            }
            got.erase(s.Prn);
        }
        EXPECT_TRUE(got.empty()) << "epoch " << i << ": satellites convbin does not write";
        before.clear();
        for (const auto& s : b.Sats) before.insert(s.Prn);
    }
}

// The same log as rover and base (a zero baseline of one receiver): the
// chain from UBX bytes to the .pos log, paced by the log's own times, the
// ephemerides from its subframes, as the forward post-processing of the
// decoded epochs.
TEST(mzrtk, UbxRoverAndBase) {
    const std::string log = Testdata("ubx/ubx_20080526.ubx");
    const double mark[3] = {-3869309.8278, 3436565.4776, 3717365.8937};  // the RINEX header's position
    mzrtk::RtkConfig c = Config();
    c.realtime.Engine.Frequencies = 1;
    mztest::IsolatedFolder dir("mzrtk-ubx-");
    // The rover at the mark, as the post-processing starts it from the file's header.
    const auto live =
        Replay(dir.Path(), log, log, c,
               {{"rover-format", "ubx"}, {"base-format", "ubx"}, {"base-position", Xyz(mark)}, {"rover-position", Xyz(mark)}});
    const mzrtk::DecodedStream d = mzrtk::DecodeStream(log, 0, mzrtk::StreamFormat::Ubx);
    // Live, the epochs before the log's first full set of subframes have no orbit.
    ASSERT_FALSE(live.empty());
    const auto ref = ReferenceAt(d, d, mark, mark, c.realtime.Engine, live.begin()->second.t);
    EXPECT_GT(ExpectSame(ref, live), 200);
    for (const auto& [k, p] : live) EXPECT_LT(std::hypot(p.x - mark[0], p.y - mark[1], p.z - mark[2]), 1e-3);
}

// The same hour as the program's own native logs (testdata/qrl: the RINEX
// files imported and written back by the native log writer), both streams
// replayed from files: every epoch as the forward post-processing of the
// logs' decoded epochs, fixed at the same epochs; and through loopback
// casters at 50 times its pace.
const double kMark0759[3] = {-3976219.5082, 3382372.5671, 3652512.9849};  // 07590920.05o's header
const double kNear3040[3] = {-3978242.4348, 3382841.1715, 3649902.7667};  // 30400920.05o's header
const std::vector<std::pair<std::string, std::string>> kQrlSettings{
    {"rover-format", "qrl"}, {"base-format", "qrl"}, {"base-position", Xyz(kMark0759)}, {"rover-position", Xyz(kNear3040)}};

TEST(mzrtk, NativeLogRoverAndBase) {
    const std::string rover = Testdata("qrl/30400920.qrl"), base = Testdata("qrl/07590920.qrl");
    const mzrtk::DecodedStream r = mzrtk::DecodeStream(rover, kStreamTime, mzrtk::StreamFormat::Qrl),
                               b = mzrtk::DecodeStream(base, kStreamTime, mzrtk::StreamFormat::Qrl);
    // Every epoch of the hour, with the ephemerides of its satellites.
    ASSERT_EQ(r.Obs.Epochs.size(), 120u);
    ASSERT_EQ(b.Obs.Epochs.size(), 120u);
    EXPECT_NEAR(r.Obs.Epochs.front().Time, mzb::GpsSecondsOf(2005, 4, 2, 0, 0, 0), 1e-6);
    EXPECT_FALSE(r.Nav.Ephemerides.empty());
    mztest::IsolatedFolder dir("mzrtk-qrl-");
    const auto live = Replay(dir.Path(), rover, base, Config(), kQrlSettings);
    const auto ref = ReferenceAt(r, b, kMark0759, kNear3040, Config().realtime.Engine);
    EXPECT_EQ(live.size(), ref.Epochs.size());
    EXPECT_GT(ExpectSame(ref, live), 100);
}

TEST(mzrtk, NativeLogsThroughCasters) {
    Caster rc("ROVER"), bc("BASE");
    if (!rc.Ready() || !bc.Ready()) GTEST_SKIP() << "RTKLIB's str2str (scripts/packages.txt) is not there to serve as a caster";
    const std::string rover = Testdata("qrl/30400920.qrl"), base = Testdata("qrl/07590920.qrl");
    mztest::IsolatedFolder dir("mzrtk-qrl-casters-");
    mzrtk::RtkConfig c = Config();
    std::string e;
    ASSERT_TRUE(mzrtk::ParseStreamUrl(rc.Url(), c.rover, e) && mzrtk::ParseStreamUrl(bc.Url(), c.base, e)) << e;
    for (const auto& [k, v] : kQrlSettings) ASSERT_TRUE(mzrtk::ApplySetting(k, v, c, e)) << e;
    c.posFile = (dir.Path() / "live.pos").string();
    mzrtk::RtkServer server(c);
    server.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Pace({{&rover, &rc.Source()}, {&base, &bc.Source()}}, 50, mzrtk::StreamFormat::Qrl);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Stop();
    server.Wait();
    const mzrtk::DecodedStream r = mzrtk::DecodeStream(rover, kStreamTime, mzrtk::StreamFormat::Qrl),
                               b = mzrtk::DecodeStream(base, kStreamTime, mzrtk::StreamFormat::Qrl);
    const auto ref = ReferenceAt(r, b, kMark0759, kNear3040, c.realtime.Engine);
    // A live log led by its epochs' times hands the last one on only with the next, which never comes.
    EXPECT_GT(ExpectSame(ref, ReadPos(c.posFile), 0, ref.Epochs.back().Time - 1), 100);
    const auto s = server.Summary();
    EXPECT_EQ(s.engine.Unmatched, 0);
    EXPECT_EQ(s.droppedEvents, 0);
}

// Garbage between the rover log's messages: bytes that look like a
// message's start (an identifier and a length) and do not pass its
// checksum, and plain noise. The same positions as from the clean log.
TEST(mzrtk, NativeLogRoverWithGarbageBetweenMessages) {
    const std::string rover = Testdata("qrl/30400920.qrl"), base = Testdata("qrl/07590920.qrl");
    std::string dirty;
    std::mt19937 rng(11);
    const auto* p = reinterpret_cast<const uint8_t*>(rover.data());
    int frames = 0;
    for (size_t at = 0; at < rover.size();) {
        bool incomplete;
        const size_t n = mzrtk::FrameAt(p + at, rover.size() - at, incomplete, mzrtk::StreamFormat::Qrl);
        if (n == 0) {
            dirty += rover[at++];  // the CR LF after each message
            continue;
        }
        ++frames;
        dirty += rover.substr(at, n);
        at += n;
        switch (rng() % 4) {
            case 0:
                dirty += "RC00";
                break;  // a start cut short
            case 1: {
                // A time whose checksum fails.
                std::string m = qvx::FrameQrlMessage(qvx::IdIndex("~~"), std::string(4, '\x07'));
                m[m.size() - 3] ^= 0x5A;
                dirty += m;
                break;
            }
            case 2:
                for (int k = static_cast<int>(rng() % 30); k-- > 0;) dirty += static_cast<char>(rng());
                break;
            default:
                break;
        }
    }
    ASSERT_GT(frames, 1000);
    mztest::IsolatedFolder dir("mzrtk-qrl-garbage-");
    const auto live = Replay(dir.Path(), dirty, base, Config(), kQrlSettings);
    const mzrtk::DecodedStream r = mzrtk::DecodeStream(rover, kStreamTime, mzrtk::StreamFormat::Qrl),
                               b = mzrtk::DecodeStream(base, kStreamTime, mzrtk::StreamFormat::Qrl);
    const auto ref = ReferenceAt(r, b, kMark0759, kNear3040, Config().realtime.Engine);
    EXPECT_EQ(live.size(), ref.Epochs.size());
    EXPECT_GT(ExpectSame(ref, live), 100);
}

// One stream's epochs and ephemerides in their order, each ephemeris at the
// time of the stream's epoch before it.
struct StreamEvent {
    double t;
    bool epoch;
    mzb::ObsEpoch obs;
    gnss::models::EphemData eph;
};

std::vector<StreamEvent> StreamEvents(const std::string& bytes, mzrtk::StreamFormat format) {
    std::vector<StreamEvent> out;
    double last = -1e30;
    mzrtk::StreamDecoder d(0, format);
    d.OnEpoch = [&](mzb::ObsEpoch&& e) {
        last = e.Time;
        out.push_back({e.Time, true, std::move(e), {}});
    };
    d.OnEphemeris = [&](const gnss::models::EphemData& e) { out.push_back({last, false, {}, e}); };
    d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    d.Flush();
    return out;
}

// The two streams into the engine as their threads may hand them over: the
// rover `lead` seconds ahead of the base (behind when negative).
std::map<long long, PosEpoch> Interleaved(const std::vector<StreamEvent>& rover, const std::vector<StreamEvent>& base,
                                          const mzb::RealtimeOptions& o, double lead) {
    mzb::RealtimeEngine rt(o);
    std::map<long long, PosEpoch> out;
    const auto keep = [&](const std::vector<mzb::RealtimeSolution>& v) {
        for (const auto& s : v) out[std::llround(s.Fix.Time * 10)] = {s.Fix.Time, s.Fix.X, s.Fix.Y, s.Fix.Z, s.Fix.Quality};
    };
    const auto hand = [&](const StreamEvent& e, bool isRover) {
        if (!e.epoch)
            return rt.AddEphemeris(e.eph, isRover ? mzb::RealtimeEngine::Source::Rover : mzb::RealtimeEngine::Source::Base);
        keep(isRover ? rt.AddRover(e.obs) : rt.AddBase(e.obs));
    };
    size_t r = 0, b = 0;
    while (r < rover.size() || b < base.size()) {
        if (b == base.size() || (r < rover.size() && rover[r].t - lead <= base[b].t))
            hand(rover[r++], true);
        else
            hand(base[b++], false);
    }
    return out;
}

// However far one stream runs ahead of the other (within the wait for the
// base's epoch and the base epochs held), the same positions and fixes:
// an ephemeris the stream ahead brings counts for an epoch only from when
// both streams would have given it.
TEST(mzrtk, SameSolutionsHoweverTheStreamsInterleave) {
    const std::string log = Testdata("ubx/ubx_20080526.ubx");
    const double mark[3] = {-3869309.8278, 3436565.4776, 3717365.8937};  // the RINEX header's position
    mzrtk::RtkConfig c = Config();
    c.realtime.Engine.Frequencies = 1;
    c.realtime.MaxBaseLatency = 30;
    std::string err;
    ASSERT_TRUE(mzrtk::ApplySetting("base-position", Xyz(mark), c, err) &&
                mzrtk::ApplySetting("rover-position", Xyz(mark), c, err))
        << err;
    const auto events = StreamEvents(log, mzrtk::StreamFormat::Ubx);
    const mzrtk::DecodedStream d = mzrtk::DecodeStream(log, 0, mzrtk::StreamFormat::Ubx);
    const auto same = Interleaved(events, events, c.realtime, 0);
    ASSERT_FALSE(same.empty());
    const auto ref = ReferenceAt(d, d, mark, mark, c.realtime.Engine, same.begin()->second.t);
    EXPECT_GT(ExpectSame(ref, same), 200);
    for (const double lead : {0.5, 3.0, 20.0, -3.0, -60.0, -300.0}) {
        SCOPED_TRACE("rover ahead by " + std::to_string(lead) + " s");
        const auto live = Interleaved(events, events, c.realtime, lead);
        EXPECT_EQ(live.size(), same.size());
        for (const auto& [k, p] : same) {
            const auto it = live.find(k);
            if (it == live.end()) {
                ADD_FAILURE() << "no epoch at " << p.t;
                continue;
            }
            EXPECT_EQ(it->second.q, p.q) << "at " << p.t;
            EXPECT_LT(std::hypot(it->second.x - p.x, it->second.y - p.y, it->second.z - p.z), 1e-6) << "at " << p.t;
        }
    }
}

// The stream's frames of epochs from `from` to before `to` seconds after
// its first (the frames between epochs go with the epoch after them).
// earlier: the newest of each message other than observations before the
// stretch (of each satellite for ephemerides) ahead of it, as a caster's
// client that connects then gets its ephemerides and station messages;
// observations without a week time of their own (GLONASS) then go with the
// epoch they follow.
std::string Window(const std::string& s, double from, double to, bool earlier = false) {
    double first = -1, last = -1;
    std::string out, pending;
    std::map<std::pair<int, int>, std::string> before;  // message number and satellite: frame
    const auto inside = [&](double t) { return t - first >= from - 1e-3 && t - first < to - 1e-3; };
    ForEachFrame(s, [&](size_t at, size_t n, int number) {
        const double t = mzrtk::FrameWeekSeconds(reinterpret_cast<const uint8_t*>(s.data()) + at, n);
        if (t < 0) {
            const bool observations =
                (number >= 1001 && number <= 1004) || (number >= 1009 && number <= 1012) || (number >= 1071 && number <= 1137);
            if (!earlier || !observations) {
                pending += s.substr(at, n);
            } else if (last >= 0 && inside(last)) {
                out += s.substr(at, n);
            } else if (last >= 0 && last - first < from) {
                return;
            }
            if (earlier && !observations && (last < 0 || last - first < from - 1e-3)) {
                const auto* b = reinterpret_cast<const uint8_t*>(s.data()) + at;
                before[{number, ((b[4] & 0x0F) << 2) | (b[5] >> 6)}] = s.substr(at, n);
                pending.clear();
            }
            return;
        }
        if (first < 0) first = t;
        last = t;
        if (inside(t)) {
            for (const auto& [key, frame] : before) out += frame;
            before.clear();
            out += pending + s.substr(at, n);
        }
        pending.clear();
    });
    return out;
}

// ESBC00DNK's day 177 of 2020 (testdata/ppp-esbc-2020177: a Septentrio
// receiver tracking GPS, GLONASS, Galileo and BeiDou) as one MSM7 stream of
// the four systems, made once.
const std::string& EsbcDay() {
    static const std::string s = [] {
        const fs::path dir = mztest::MakeTempFolder("mzrtk-esbc-");
        const std::string esbc = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/";
        const fs::path wqa = dir / "esbc.wqa", out = dir / "esbc.rtcm3";
        EXPECT_EQ(Exec(dir, {Program(), "--new", wqa.string(), esbc + "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz",
                             esbc + "ESBC00DNK_R_20201770000_01D_MN.rnx.gz"})
                      .Code,
                  0);
        EXPECT_EQ(Exec(dir, {std::string(MZ_BINARY_DIR) + "/bin/mzrtcm", wqa.string(), out.string(), "--msm", "7", "--systems",
                             "GREC", "--station-id", "177"})
                      .Code,
                  0);
        return Bytes(out);
    }();
    return s;
}

TEST(mzrtk, FourSystemsOnTwoBandsAsPostProcessing) {
    // 12:00 - 13:00 as rover and base (a zero baseline), L1+L2 of every
    // system at 10 degrees: BeiDou's B1I and B3I (cells 2I and 6I of its
    // MSM: both ends give B3I, which every BeiDou satellite sends, B2I only
    // the BeiDou-2 ones) on the satellites the station tracks on B3I, and
    // B1I alone on the BeiDou-3 ones it tracks on B1I alone.
    const std::string hour = Window(EsbcDay(), 12 * 3600, 13 * 3600, true);
    mztest::IsolatedFolder dir("mzrtk-esbc-");
    Write(dir.Path() / "r.rtcm3", hour);
    Write(dir.Path() / "b.rtcm3", hour);
    // The hour at 500 times its pace. The two files are read apart, and a
    // loaded machine (the sanitizer build) can hold one reader back for a
    // while: a base up to 300 s behind is still matched, as what is
    // compared here is the solutions, not the latency.
    mzrtk::RtkConfig c = FileReplay(dir.Path(), "?speed=500");
    c.realtime.MaxBaseLatency = 300;
    c.realtime.Engine.Systems = "GREC";
    c.streamTime = mzb::GpsSecondsOf(2020, 6, 25, 0, 30, 0);
    c.posFile = (dir.Path() / "live.pos").string();
    std::mutex lock;
    std::map<char, int> fewest{{'G', 99}, {'R', 99}, {'E', 99}, {'C', 99}};
    int solved = 0;
    mzrtk::RtkServer server(c);
    server.OnSolution = [&](const mzb::RealtimeSolution& s) {
        std::lock_guard<std::mutex> g(lock);
        // Counted from the second epoch on: the first has no GLONASS satellite yet.
        if (solved++ == 0) return;
        for (auto& [system, n] : fewest) {
            const auto it = s.SatellitesBySystem.find(system);
            n = std::min(n, it == s.SatellitesBySystem.end() ? 0 : it->second);
        }
    };
    server.Start();
    server.Wait();
    const auto sum = server.Summary();
    EXPECT_EQ(sum.engine.Unmatched, 0);
    EXPECT_EQ(sum.droppedEvents, 0);
    const auto ref = Reference(hour, hour, c.realtime.Engine, c.streamTime);
    // every epoch fixed but the first two, whose fix waits for the run of
    // three epochs a fix needs
    EXPECT_EQ(ExpectSame(ref, ReadPos(c.posFile)), 118);
    for (const auto& [system, n] : fewest) EXPECT_GE(n, 3) << system;
    // The post-processing these equal has every system on both bands, the
    // BeiDou-3 satellites among BeiDou's on both, and some on B1I alone.
    std::map<int, std::set<int>> bands[2];  // by band, system: its satellites
    for (const auto& r : ref.Residuals) bands[r.Band - 1][mzb::detail::SystemOf(r.Prn)].insert(r.Prn);
    for (const int system : {1, 2, 3, 8}) EXPECT_GE(bands[1][system].size(), 4u) << system;
    EXPECT_GT(bands[0][8].size(), bands[1][8].size());
    const auto beidou3 = [](const std::set<int>& sats) {
        return std::count_if(sats.begin(), sats.end(), [](int prn) {
            return gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(prn)) >= 19;
        });
    };
    EXPECT_GE(beidou3(bands[1][8]), 4);
}

// ESBC00DNK's first hour with its antenna moved 180 m east and 95 m south
// (rinex/esbc_moved_e1e5b.rnx.gz: GPS L1 C/A + L2C and Galileo E1 + E5b, as
// the low-cost receivers of two bands track them) as the rover's MSM7
// stream against the station's own stream of every band: Galileo on E1 +
// E5b (cells 1C and 7Q of its MSM), told; every epoch the forward
// post-processing of the same decoded epochs, fixed, and the vector from
// the base's station message within 5 mm of the move; and the same under
// a signal-strength mask of 40 dB-Hz (the MSM7's CNR), which leaves out
// satellites. Before, Galileo's E5b cells were passed over (Galileo on E1
// alone at such a rover) and real time had no mask.
TEST(mzrtk, RoverOfE1AndE5bAgainstAStationOfEveryBand) {
    mztest::IsolatedFolder dir("mzrtk-e5b-");
    const fs::path wqa = dir.Path() / "moved.wqa", out = dir.Path() / "moved.rtcm3";
    ASSERT_EQ(Exec(dir.Path(), {Program(), "--new", wqa.string(), Rinex("esbc_moved_e1e5b.rnx.gz"),
                                std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz"})
                  .Code,
              0);
    ASSERT_EQ(Exec(dir.Path(), {std::string(MZ_BINARY_DIR) + "/bin/mzrtcm", wqa.string(), out.string(), "--msm", "7", "--systems",
                                "GE", "--station-id", "11"})
                  .Code,
              0);
    const std::string rover = Bytes(out), base = Window(EsbcDay(), 0, 3600, true);
    constexpr double kMove[3] = {50.7957, 189.5310, -54.0629};
    const double streamTime = mzb::GpsSecondsOf(2020, 6, 25, 0, 30, 0);
    const mzrtk::DecodedStream b = mzrtk::DecodeStream(base, streamTime);
    ASSERT_TRUE(b.HaveStation);
    int fewest[2] = {99, 99};
    for (const int mask : {0, 40}) {
        SCOPED_TRACE(mask);
        mzrtk::RtkConfig c = Config();
        c.realtime.Engine.Systems = "GE";
        c.realtime.MaxBaseLatency = 300;
        c.streamTime = streamTime;
        std::string e;
        ASSERT_TRUE(mzrtk::ApplySetting("snr-mask", std::to_string(mask), c, e)) << e;
        const ToldReplay told = ReplayTold(dir.Path(), rover, base, c);
        EXPECT_EQ(
            std::count(told.notices.begin(), told.notices.end(), "bands: Galileo E1+E5b (the receivers do not both hold E5a)"),
            1);
        const auto ref = Reference(rover, base, c.realtime.Engine, streamTime);
        std::set<int> galileoBands;
        for (const auto& r : ref.Residuals)
            if (mzb::detail::SystemOf(r.Prn) == 3) galileoBands.insert(r.Band);
        EXPECT_EQ(galileoBands, (std::set<int>{1, 2}));
        const auto live = ReadPos((dir.Path() / "live.pos").string());
        EXPECT_EQ(ExpectSame(ref, live), 118);  // the first two wait for their run
        for (const auto& [key, p] : live) {
            if (p.q != 1) continue;
            EXPECT_LT(std::hypot(p.x - b.Station.X - kMove[0], p.y - b.Station.Y - kMove[1], p.z - b.Station.Z - kMove[2]), 0.005)
                << key;
            fewest[mask ? 1 : 0] = std::min(fewest[mask ? 1 : 0], p.ns);
        }
    }
    EXPECT_LT(fewest[1], fewest[0]);
}

bool GgaChecksumOk(const std::string& line) {
    const auto star = line.find('*');
    if (line.size() < 2 || line[0] != '$' || star == std::string::npos || star + 3 > line.size()) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    return std::strtoul(line.substr(star + 1, 2).c_str(), nullptr, 16) == sum;
}

}  // namespace

TEST(mzrtk, ACasterThatDropsAndComesBack) {
    Caster rc("ROVER"), bc("BASE");
    if (!rc.Ready() || !bc.Ready()) GTEST_SKIP() << "RTKLIB's str2str (scripts/packages.txt) is not there to serve as a caster";
    const Streams& h = Hour();
    mztest::IsolatedFolder dir("mzrtk-drop-");
    // L1 at 15°, which takes minutes to fix from scratch.
    mzrtk::RtkConfig c = Config();
    c.realtime.Engine.Frequencies = 1;
    c.realtime.Engine.ElevationMask = 15;
    std::string e;
    ASSERT_TRUE(mzrtk::ParseStreamUrl(rc.Url(), c.rover, e) && mzrtk::ParseStreamUrl(bc.Url(), c.base, e)) << e;
    c.posFile = (dir.Path() / "live.pos").string();
    std::vector<std::string> notices;
    std::mutex noticeLock;
    mzrtk::RtkServer server(c);
    server.OnNotice = [&](const std::string& n) {
        std::lock_guard<std::mutex> g(noticeLock);
        notices.push_back(n);
    };
    server.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // 20 minutes, then both casters go for what is 5 minutes of the
    // stream; the rest once they are back on the same ports.
    const std::string r1 = Window(h.rover, 0, 1200), b1 = Window(h.base, 0, 1200);
    const std::string r2 = Window(h.rover, 1500, 1e9), b2 = Window(h.base, 1500, 1e9);
    Pace({{&r1, &rc.Source()}, {&b1, &bc.Source()}}, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int ports[4] = {rc.InPort(), rc.OutPort(), bc.InPort(), bc.OutPort()};
    rc.Kill(), bc.Kill();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Caster rc2("ROVER", ports[0], ports[1]), bc2("BASE", ports[2], ports[3]);
    ASSERT_TRUE(rc2.Ready() && bc2.Ready());
    // The clients connected again (they try every second) before the bytes flow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    auto again = [&] {
        std::lock_guard<std::mutex> g(noticeLock);
        int n = 0;
        for (const auto& t : notices) n += t.find("connected again") != std::string::npos;
        return n;
    };
    while (again() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(again(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Pace({{&r2, &rc2.Source()}, {&b2, &bc2.Source()}}, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Stop();
    server.Wait();
    const auto live = ReadPos(c.posFile);
    // The forward post-processing of what came through: the gap's epochs left out.
    const auto ref = Reference(r1 + r2, b1 + b2, c.realtime.Engine);
    ASSERT_TRUE(ref.Ok) << ref.Error;
    const double t0 = ref.Epochs.front().Time;
    EXPECT_GT(ExpectSame(ref, live), 80);
    // Nothing solved went missing from the log: every epoch of both
    // windows, none of the gap.
    const auto summary = server.Summary();
    EXPECT_EQ(static_cast<long>(live.size()), summary.engine.Solved);
    EXPECT_EQ(live.size(), 40u + 70u);
    for (const auto& [k, p] : live) EXPECT_TRUE(p.t < t0 + 1200 - 1 || p.t >= t0 + 1500 - 1) << p.t;
    // Fixed before the gap; after it float, then fixed again: the
    // receivers' lock-time indicators say their phases went on through the
    // outage, but ten epochs without data are past the outage limit (5), so
    // the ambiguities start afresh, as the post-processing of the same
    // epochs does. A fresh start's first epoch may pass the validation on
    // its own (1211... here, the quality of each epoch back), so the float
    // is looked for among the first few; with the integers carried across
    // the gap every epoch back was fixed.
    const auto after = live.lower_bound(std::llround((t0 + 1500 - 1) * 10));
    ASSERT_NE(after, live.end());
    ASSERT_NE(after, live.begin());
    EXPECT_EQ(std::prev(after)->second.q, 1);
    std::string qualities;
    for (auto it = after; it != live.end(); ++it) qualities += std::to_string(it->second.q);
    const auto floated = qualities.substr(0, 5).find('2');
    ASSERT_NE(floated, std::string::npos) << qualities;
    const auto refix = qualities.find('1', floated);
    ASSERT_NE(refix, std::string::npos) << qualities;
    EXPECT_GT(std::count(qualities.begin() + refix, qualities.end(), '1'), 50) << qualities;
}

TEST(mzrtk, GgaReachesTheCasterOfANetworkMountPoint) {
    mztest::IsolatedFolder dir("mzrtk-gga-");
    const Streams& h = Hour();
    Write(dir.Path() / "b.rtcm3", h.base);
    Write(dir.Path() / "r.rtcm3", h.rover);
    const fs::path portFile = dir.Path() / "port", log = dir.Path() / "caster.log";
    mztest::ChildProcess caster({"/usr/bin/python3", std::string(MZ_SOURCE_DIR) + "/tools/mzrtk/tests/ntrip_caster.py",
                                 portFile.string(), (dir.Path() / "b.rtcm3").string(), log.string()},
                                mztest::ChildProcess::Output::KeepStderr);
    const std::string port = caster.WaitForFile(portFile);
    ASSERT_FALSE(port.empty()) << "the caster fixture did not start";
    mzrtk::RtkConfig c = Config();
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("base", "ntrip://surveyor@127.0.0.1:" + port + "/NET", c, e) &&
                mzrtk::ApplySetting("rover", "file://" + (dir.Path() / "r.rtcm3").string() + "?speed=300", c, e) &&
                mzrtk::ApplySetting("gga-interval", "1", c, e))
        << e;
    c.posFile = (dir.Path() / "live.pos").string();
    mzrtk::RtkServer server(c);
    server.Start();
    server.Wait();
    const std::string sent = Bytes(log);
    EXPECT_EQ(sent.rfind("GET /NET HTTP/1.", 0), 0u) << sent.substr(0, 200);
    // Every GGA whole, its checksum right, and at the rover (its 1005's latitude).
    const mzrtk::DecodedStream r = mzrtk::DecodeStream(h.rover, kStreamTime);
    const double lat = std::atan2(r.Station.Z, std::hypot(r.Station.X, r.Station.Y)) * 180 / M_PI;
    int gga = 0;
    std::istringstream in(sent.substr(sent.find("\r\n\r\n") + 4));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        ASSERT_EQ(line.rfind("$GPGGA,", 0), 0u) << line;
        EXPECT_TRUE(GgaChecksumOk(line)) << line;
        // ddmm.mmmm: the geodetic latitude within 0.2° of the geocentric one.
        const double ddmm = std::atof(line.c_str() + line.find(',', 7) + 1);
        EXPECT_NEAR(std::floor(ddmm / 100) + std::fmod(ddmm, 100) / 60, lat, 0.2) << line;
        ++gga;
    }
    // The 12 s of the replay at one a second, the first after the first solution.
    EXPECT_GE(gga, 8);
    EXPECT_GT(ReadPos(c.posFile).size(), 100u);
}

TEST(mzrtk, RoverThroughASerialPseudoTerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
    const std::string slave = ::ptsname(master);
    const Streams& h = Hour();
    mztest::IsolatedFolder dir("mzrtk-serial-");
    Write(dir.Path() / "b.rtcm3", h.base);
    mzrtk::RtkConfig c = Config();
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("rover", "serial://" + slave + ":115200", c, e) &&
                mzrtk::ApplySetting("base", "file://" + (dir.Path() / "b.rtcm3").string() + "?speed=0", c, e))
        << e;
    c.posFile = (dir.Path() / "live.pos").string();
    mzrtk::RtkServer server(c);
    server.Start();
    // The rover's bytes in pieces of a serial line's size, once its side is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (size_t at = 0; at < h.rover.size();) {
        const size_t n = std::min<size_t>(h.rover.size() - at, 1024);
        const ssize_t w = ::write(master, h.rover.data() + at, n);
        ASSERT_GT(w, 0);
        at += static_cast<size_t>(w);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (server.Summary().engine.RoverEpochs < 120 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Stop();
    server.Wait();
    ::close(master);
    const auto ref = Reference(h.rover, h.base);
    EXPECT_GT(ExpectSame(ref, ReadPos(c.posFile)), 100);
    EXPECT_EQ(server.Summary().engine.Unmatched, 0);
}

TEST(mzrtk, ThroughCastersAtFiftyTimesItsPace) {
    Caster rc("ROVER"), bc("BASE");
    if (!rc.Ready() || !bc.Ready()) GTEST_SKIP() << "RTKLIB's str2str (scripts/packages.txt) is not there to serve as a caster";
    const Streams& h = Hour();
    mztest::IsolatedFolder dir("mzrtk-casters-");
    mzrtk::RtkConfig c = Config();
    std::string e;
    ASSERT_TRUE(mzrtk::ParseStreamUrl(rc.Url(), c.rover, e) && mzrtk::ParseStreamUrl(bc.Url(), c.base, e)) << e;
    c.posFile = (dir.Path() / "live.pos").string();
    mzrtk::RtkServer server(c);
    server.Start();
    // The clients connected to both casters before the bytes flow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Pace({{&h.rover, &rc.Source()}, {&h.base, &bc.Source()}}, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Stop();
    server.Wait();
    const auto ref = Reference(h.rover, h.base);
    EXPECT_GT(ExpectSame(ref, ReadPos(c.posFile)), 100);
    const auto s = server.Summary();
    EXPECT_EQ(s.engine.RoverEpochs, 120);
    EXPECT_EQ(s.engine.Unmatched, 0);
    EXPECT_EQ(s.droppedEvents, 0);
}

TEST(mzrtk, AStretchAtItsOwnPace) {
    // Three epochs (60 s) from files at their own pace, both started together.
    const Streams& h = Hour();
    mztest::IsolatedFolder dir("mzrtk-pace-");
    Write(dir.Path() / "r.rtcm3", Window(h.rover, 0, 65));
    Write(dir.Path() / "b.rtcm3", Window(h.base, 0, 65));
    mzrtk::RtkConfig c = FileReplay(dir.Path(), "");
    c.posFile = (dir.Path() / "live.pos").string();
    const auto start = std::chrono::steady_clock::now();
    mzrtk::RtkServer server(c);
    server.Start();
    server.Wait();
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(55));
    const auto live = ReadPos(c.posFile);
    EXPECT_EQ(live.size(), 3u);
    const auto ref = Reference(h.rover, h.base);
    ASSERT_TRUE(ref.Ok);
    ExpectSame(ref, live, ref.Epochs.front().Time, ref.Epochs.front().Time + 60);
}

TEST(mzrtk, GarbageBetweenFramesAndAStalledNmeaClient) {
    const Streams& h = Hour();
    mztest::IsolatedFolder dir("mzrtk-faults-");
    // Random bytes between the rover's frames (some of them 0xD3, a frame's
    // first byte), which the stream reader must pass over.
    std::string dirty;
    {
        std::mt19937 rng(7);
        const auto* b = reinterpret_cast<const uint8_t*>(h.rover.data());
        for (size_t at = 0; at < h.rover.size();) {
            bool incomplete;
            const size_t n = mzrtk::FrameAt(b + at, h.rover.size() - at, incomplete);
            ASSERT_GT(n, 0u);
            dirty += h.rover.substr(at, n);
            at += n;
            for (int k = static_cast<int>(rng() % 40); k-- > 0;) dirty += static_cast<char>(k % 5 == 0 ? 0xD3 : rng());
        }
    }
    Write(dir.Path() / "r.rtcm3", dirty);
    Write(dir.Path() / "b.rtcm3", h.base);
    mzrtk::RtkConfig c = FileReplay(dir.Path(), "?speed=500");
    c.posFile = (dir.Path() / "live.pos").string();
    c.nmeaPort = 0;
    c.clientQueue = 4;
    mzrtk::RtkServer server(c);
    // A client that connects and never reads.
    qvx::TcpSocket stalled = qvx::TcpSocket::Connect("127.0.0.1", std::to_string(server.NmeaPort()), 5000);
    // And one that reads everything.
    std::string heard;
    std::thread reader([&] {
        qvx::TcpSocket s = qvx::TcpSocket::Connect("127.0.0.1", std::to_string(server.NmeaPort()), 5000);
        char buf[4096];
        for (int n; s.Readable(5000) > 0 && (n = s.Recv(buf, sizeof buf)) > 0;) heard.append(buf, static_cast<size_t>(n));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Start();
    server.Wait();
    const auto ref = Reference(h.rover, h.base);
    EXPECT_GT(ExpectSame(ref, ReadPos(c.posFile)), 100);
    reader.join();
    // Every epoch's GGA, RMC and GST reached the reading client.
    size_t gga = 0;
    for (size_t p = 0; (p = heard.find("$GPGGA", p)) != std::string::npos; ++p) ++gga;
    EXPECT_EQ(gga, ref.Epochs.size());
}

TEST(mzrtk, ABaseThatMovesRestartsTheFilter) {
    // The base's 1005 messages from the middle of the hour on 0.5 m further in X.
    const Streams& h = Hour();
    std::string moved;
    const auto* b = reinterpret_cast<const uint8_t*>(h.base.data());
    double first = -1, at1005 = -1;
    for (size_t at = 0; at < h.base.size();) {
        bool incomplete;
        const size_t n = mzrtk::FrameAt(b + at, h.base.size() - at, incomplete);
        ASSERT_GT(n, 0u);
        std::string f = h.base.substr(at, n);
        const double t = mzrtk::FrameWeekSeconds(b + at, n);
        if (t >= 0 && first < 0) first = t;
        auto* p = reinterpret_cast<uint8_t*>(f.data());
        const int number = (p[3] << 4) | (p[4] >> 4);
        if (number == 1005 && t < 0 && first >= 0 && moved.size() > h.base.size() / 2) {
            // X: 38 bits, two's complement, 0.1 mm, from bit 34 of the message.
            int64_t x = 0;
            int bit = 34;
            for (int k = 0; k < 38; ++k, ++bit) x = (x << 1) | ((p[3 + bit / 8] >> (7 - bit % 8)) & 1);
            if (x & (int64_t(1) << 37)) x -= int64_t(1) << 38;
            x += 5000;
            bit = 34;
            for (int k = 37; k >= 0; --k, ++bit) {
                const uint8_t m = static_cast<uint8_t>(1 << (7 - bit % 8));
                if ((static_cast<uint64_t>(x) >> k) & 1)
                    p[3 + bit / 8] |= m;
                else
                    p[3 + bit / 8] &= static_cast<uint8_t>(~m);
            }
            const uint32_t c = qvx::rtcm::Crc24q(p, n - 3);
            p[n - 3] = static_cast<uint8_t>(c >> 16), p[n - 2] = static_cast<uint8_t>(c >> 8), p[n - 1] = static_cast<uint8_t>(c);
            if (at1005 < 0) at1005 = static_cast<double>(moved.size());
        }
        moved += f;
        at += n;
    }
    ASSERT_GT(at1005, 0);
    mztest::IsolatedFolder dir("mzrtk-moved-");
    const ToldReplay run = ReplayTold(dir.Path(), h.rover, moved);
    EXPECT_EQ(run.engine.Restarts, 1);
    ASSERT_FALSE(run.notices.empty());
    EXPECT_NE(run.notices.back().find("base 759 moved 0.500 m: filter restarted"), std::string::npos) << run.notices.back();
    // Told in the log as well.
    EXPECT_NE(run.log.find("% base 759 moved 0.500 m"), std::string::npos);
}

// Epochs that cannot solve for want of ephemerides are told once, with the
// reason: the streams replayed under the wrong day (their ephemerides days
// from the epochs, or refused as far from the stream's time), or streams
// without ephemerides for ten minutes.
TEST(mzrtk, EpochsWithoutEphemeridesAreTold) {
    const Streams& h = Hour();
    const auto without1019 = [](const std::string& s) {
        std::string out;
        ForEachFrame(s, [&](size_t at, size_t n, int number) {
            if (number != 1019) out += s.substr(at, n);
        });
        return out;
    };
    const char* const kFar =
        "rover stream: broadcast ephemeris refused, reference time far from the stream's time (is the streams' date right?)";
    struct Case {
        const char* name;
        std::string rover, base;
        double streamTime;
        std::vector<std::string> told;  // each among the notices; none: no epoch goes unsolved
    } cases[] = {
        {"the right day", h.rover, h.base, kStreamTime, {}},
        // MSM's time of week goes to the week nearest the date: the epochs a week on, the ephemerides not.
        {"six days late",
         h.rover,
         h.base,
         kStreamTime + 6 * 86400.0,
         {"none of the epoch's 9 satellites has a broadcast ephemeris near its time; the nearest is 7.0 days away: is the "
          "streams' date right?"}},
        {"a week late",
         h.rover,
         h.base,
         kStreamTime + 7 * 86400.0,
         {kFar, "has a broadcast ephemeris near its time (none of theirs has come in 10 minutes"}},
        {"no ephemerides",
         without1019(h.rover),
         without1019(h.base),
         kStreamTime,
         {"has a broadcast ephemeris near its time (none of theirs has come in 10 minutes: do the streams carry them?)"}},
    };
    for (const Case& k : cases) {
        mztest::IsolatedFolder dir("mzrtk-noeph-");
        mzrtk::RtkConfig c = Config();
        c.streamTime = k.streamTime;
        c.realtime.MaxBaseLatency = 300;
        const ToldReplay run = ReplayTold(dir.Path(), k.rover, k.base, c);
        const auto& notices = run.notices;
        const auto& s = run.engine;
        EXPECT_EQ(s.Unmatched, 0) << k.name;
        const auto unsolved = std::count_if(notices.begin(), notices.end(),
                                            [](const std::string& n) { return n.rfind("no solution at ", 0) == 0; });
        std::string all;
        for (const auto& n : notices) all += n + "\n";
        if (k.told.empty()) {
            EXPECT_EQ(unsolved, 0) << k.name << ": " << all;
            EXPECT_GT(s.Solved, 100) << k.name;
            continue;
        }
        EXPECT_EQ(s.Solved, 0) << k.name;
        EXPECT_EQ(s.NoSolution, s.RoverEpochs) << k.name;
        EXPECT_EQ(unsolved, 1) << k.name << ": " << all;
        for (const auto& t : k.told) {
            EXPECT_NE(all.find(t), std::string::npos) << k.name << ": " << all;
            EXPECT_NE(run.log.find(t), std::string::npos) << k.name << ": " << run.log;
        }
    }
}

TEST(mzrtk, ASignalEndsARunWaitingOnItsStreams) {
    // TCP server inputs no peer connects to: SIGTERM ends the run at once,
    // with the summary and exit code 0 (it used to hang joining an input twice).
    for (int sig : {SIGTERM, SIGINT}) {
        mztest::IsolatedFolder dir("mzrtk-signal-");
        const std::string mzrtk = std::string(MZ_BINARY_DIR) + "/bin/mzrtk";
        std::vector<std::string> args{mzrtk, "rover=tcpsvr://127.0.0.1:" + std::to_string(Caster::FreePort()),
                                      "base=tcpsvr://127.0.0.1:" + std::to_string(Caster::FreePort()), "nmea-port=0",
                                      "pos-file=" + (dir.Path() / "o.pos").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string err = (dir.Path() / "err.txt").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A child of a shell's background job may start with SIGINT ignored: not this one.
        posix_spawnattr_t at;
        posix_spawnattr_init(&at);
        sigset_t def;
        sigemptyset(&def);
        sigaddset(&def, SIGINT);
        sigaddset(&def, SIGTERM);
        posix_spawnattr_setsigdefault(&at, &def);
        posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &fa, &at, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&at);
        // Ready once it has told its NMEA port.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (Bytes(err).find("NMEA on port") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, sig);
        int status = 0;
        bool ended = false;
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "signal " << sig << " did not end the run";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig;
        EXPECT_NE(Bytes(err).find("rover epochs 0"), std::string::npos) << Bytes(err);
    }
}

// The .pos log's epoch lines (its header names the inputs) without the age
// of corrections: at a file's end, whether the base's last epoch is in yet
// when the rover's last one is solved depends on the threads.
std::vector<std::string> PosBody(const fs::path& p) {
    std::istringstream in(Bytes(p));
    std::vector<std::string> body;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '%') continue;
        std::istringstream fields(line);
        std::string kept;
        int i = 0;
        for (std::string f; fields >> f; ++i)
            if (i != 13) kept += f + " ";
        body.push_back(kept);
    }
    return body;
}

// A replay given no date is dated by its files, as the import dates a
// recording: the hour's ephemerides give its week (their 10-bit GPS week
// the era of the file time, a day after), and the solutions are those of
// the replay given its day.
TEST(mzrtk, AReplayWithoutADateIsDatedByItsFiles) {
    const Streams& h = Hour();
    mztest::IsolatedFolder given("mzrtk-dated-"), own("mzrtk-own-");
    mzrtk::RtkConfig c = Config();
    c.realtime.MaxBaseLatency = 300;
    const ToldReplay withDate = ReplayTold(given.Path(), h.rover, h.base, c);
    c.streamTime = 0;
    using namespace std::chrono;
    const ToldReplay dated = ReplayTold(own.Path(), h.rover, h.base, c, sys_days(year(2005) / April / 3));
    std::string all;
    for (const auto& n : dated.notices) all += n + "\n";
    EXPECT_NE(all.find("rover file dated 2005-04-02 00:00:00 GPS time by "), std::string::npos) << all;
    EXPECT_GT(dated.engine.Solved, 100);
    EXPECT_EQ(dated.engine.Solved, withDate.engine.Solved);
    const auto body = PosBody(own.Path() / "live.pos");
    EXPECT_EQ(body, PosBody(given.Path() / "live.pos"));
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.front().rfind("1316 ", 0), 0u) << body.front();  // GPS week 1316, April 2005
}

// Each stream saved as mzrtk read it, replayed at 500 times its pace (one
// frame a read): the files are the inputs byte for byte, as cmp compares
// them, and mzrtk run again on the saved files writes the same positions.
TEST(mzrtk, SavedStreamsAreTheBytesReceived) {
    const double ubxMark[3] = {-3869309.8278, 3436565.4776, 3717365.8937};  // ubx_20080526.08o's header
    struct Case {
        std::string name, rover, base;
        std::vector<std::pair<std::string, std::string>> set;
    };
    const std::vector<Case> cases = {
        {"RTCM 3 MSM7", "rtcm3/30400920_msm7.rtcm3", "rtcm3/07590920_msm7.rtcm3", {}},
        {"u-blox UBX",
         "ubx/ubx_20080526.ubx",
         "ubx/ubx_20080526.ubx",
         {{"rover-format", "ubx"}, {"base-format", "ubx"}, {"base-position", Xyz(ubxMark)}, {"frequencies", "1"}}},
        {"native log", "qrl/30400920.qrl", "qrl/07590920.qrl", kQrlSettings},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mztest::IsolatedFolder dir("mzrtk-save-");
        const fs::path rover = fs::path(MZ_TESTDATA_DIR) / k.rover, base = fs::path(MZ_TESTDATA_DIR) / k.base;
        auto run = [&](const fs::path& r, const fs::path& b, const std::string& pos, bool save) {
            mzrtk::RtkConfig c = Config();
            std::string e;
            for (const auto& [key, v] : k.set) EXPECT_TRUE(mzrtk::ApplySetting(key, v, c, e)) << e;
            EXPECT_TRUE(mzrtk::ApplySetting("rover", "file://" + r.string() + "?speed=500", c, e) &&
                        mzrtk::ApplySetting("base", "file://" + b.string() + "?speed=500", c, e))
                << e;
            c.posFile = (dir.Path() / pos).string();
            if (save)
                c.roverSaveFile = (dir.Path() / "rover.saved").string(), c.baseSaveFile = (dir.Path() / "base.saved").string();
            mzrtk::RtkServer server(c);
            server.Start();
            server.Wait();
            return server.Summary();
        };
        const mzrtk::RtkSummary s = run(rover, base, "first.pos", true);
        ASSERT_EQ(s.saved.size(), 2u);
        EXPECT_EQ(s.saved[0].counts.written, fs::file_size(rover));
        EXPECT_EQ(s.saved[1].counts.written, fs::file_size(base));
        for (const auto& saved : s.saved) {
            EXPECT_EQ(saved.counts.droppedPieces, 0);
            EXPECT_EQ(saved.counts.error, "");
        }
        for (const auto& [saved, input] : {std::pair{"rover.saved", rover}, std::pair{"base.saved", base}}) {
            const Result cmp = Exec(dir.Path(), {"/usr/bin/cmp", (dir.Path() / saved).string(), input.string()});
            EXPECT_EQ(cmp.Code, 0) << saved << ": " << cmp.Out << cmp.Err;
        }
        run(dir.Path() / "rover.saved", dir.Path() / "base.saved", "again.pos", false);
        const auto first = PosBody(dir.Path() / "first.pos"), again = PosBody(dir.Path() / "again.pos");
        EXPECT_GT(first.size(), 100u);
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(again[i], first[i]) << "epoch " << i;
    }
}

// Outputs are opened before the inputs are read: an output that cannot be
// written, or that would empty an input file or another output, stops the
// run before anything starts, and the input is left whole.
TEST(mzrtk, SaveFilesThatCannotBeWrittenAreRefused) {
    mztest::IsolatedFolder dir("mzrtk-save-refused-");
    const std::string rover = (dir.Path() / "r.rtcm3").string(), base = (dir.Path() / "b.rtcm3").string();
    fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rtcm3/30400920_msm7.rtcm3", rover);
    fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rtcm3/07590920_msm7.rtcm3", base);
    const auto size = fs::file_size(rover);
    const std::string folder = dir.Path().string(), other = (dir.Path() / "o.bin").string();
    // A pipe with no writer: read whole, it would hold the run and its stop for ever.
    const std::string pipe = (dir.Path() / "live.pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string noFile =
        " is no recorded file (file:// replays a file read whole; a live source is serial://, "
        "tcpcli:// or ntrip://)";
    struct Row {
        std::vector<std::pair<std::string, std::string>> set;
        std::string error;
    };
    const std::vector<Row> rows = {
        {{{"rover-save-file", folder}}, "rover stream: cannot save to " + folder + ": it is a folder"},
        {{{"base-save-file", folder + "/none/b.bin"}},
         "base stream: cannot save to " + folder + "/none/b.bin: No such file or directory"},
        {{{"rover-save-file", rover}}, "rover-save-file " + rover + " is the rover's input"},
        {{{"base-save-file", folder + "/./r.rtcm3"}}, "base-save-file " + folder + "/./r.rtcm3 is the rover's input"},
        {{{"pos-file", base}}, "pos-file " + base + " is the base's input"},
        {{{"rover-save-file", other}, {"base-save-file", other}}, "base-save-file " + other + " is also rover-save-file"},
        {{{"nmea-file", other}, {"rover-save-file", other}}, "rover-save-file " + other + " is also nmea-file"},
        {{{"rover", "file://" + pipe}}, "the rover's input " + pipe + noFile},
        {{{"base", "file://" + folder}}, "the base's input " + folder + noFile},
    };
    for (const Row& r : rows) {
        mzrtk::RtkConfig c = Config();
        std::string e;
        ASSERT_TRUE(mzrtk::ApplySetting("rover", "file://" + rover, c, e) && mzrtk::ApplySetting("base", "file://" + base, c, e));
        for (const auto& [k, v] : r.set) ASSERT_TRUE(mzrtk::ApplySetting(k, v, c, e)) << e;
        try {
            mzrtk::RtkServer server(c);
            ADD_FAILURE() << "started with " << r.error;
        } catch (const std::runtime_error& x) {
            EXPECT_EQ(std::string(x.what()), r.error);
        }
        EXPECT_EQ(fs::file_size(rover), size);
        fs::remove(other);
    }
    // Through the command line: the reason and exit code 1.
    const Result cli = Exec(dir.Path(), {std::string(MZ_BINARY_DIR) + "/bin/mzrtk", "rover=file://" + rover,
                                         "base=file://" + base, "rover-save-file=" + folder});
    EXPECT_EQ(cli.Code, 1);
    EXPECT_NE(cli.Err.find("rover stream: cannot save to " + folder + ": it is a folder"), std::string::npos) << cli.Err;
    // the configuration file is an input too
    const std::string conf = (dir.Path() / "rtk.conf").string();
    std::ofstream(conf) << "rover = file://" << rover << "\nbase = file://" << base << "\n";
    const Result self = Exec(dir.Path(), {std::string(MZ_BINARY_DIR) + "/bin/mzrtk", "-c", conf, "pos-file=" + conf});
    EXPECT_EQ(self.Code, 1);
    EXPECT_NE(self.Err.find("pos-file " + conf + " is the configuration " + conf), std::string::npos) << self.Err;
    EXPECT_NE(Bytes(conf).find("rover = file://"), std::string::npos);
}

// An NTRIP password is taken only from a file of this user's that no one
// else may read or write, as the processing service takes its users'; the
// file is an input no output may replace.
TEST(mzrtk, PasswordFilesAreTheUsersOwn) {
    mztest::IsolatedFolder dir("mzrtk-password-");
    const std::string rover = (dir.Path() / "r.rtcm3").string(), base = (dir.Path() / "b.rtcm3").string();
    fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rtcm3/30400920_msm7.rtcm3", rover);
    fs::copy_file(fs::path(MZ_TESTDATA_DIR) / "rtcm3/07590920_msm7.rtcm3", base);
    const std::string secret = (dir.Path() / "secret").string(), link = (dir.Path() / "link").string();
    std::ofstream(secret) << "s3cret\n";
    fs::create_symlink(secret, link);
    using P = fs::perms;
    struct Row {
        P mode;
        std::vector<std::pair<std::string, std::string>> set;
        std::string error;  // "" when taken
    } rows[] = {
        {P::owner_read | P::owner_write, {{"rover-password-file", secret}}, ""},
        {P::owner_read, {{"base-password-file", secret}}, ""},
        {P::owner_read | P::owner_write | P::group_read | P::others_read,
         {{"rover-password-file", secret}},
         "the password file: " + secret + " must belong to this user with mode 0600 or stricter (it has mode 0644)"},
        {P::owner_read | P::owner_write | P::group_write,
         {{"base-password-file", secret}},
         "the password file: " + secret + " must belong to this user with mode 0600 or stricter (it has mode 0620)"},
        {P::owner_read | P::owner_write,
         {{"rover-password-file", link}},
         "the password file: " + link + " is a symbolic link: a password is read only from the file itself"},
        {P::owner_read | P::owner_write,
         {{"rover-password-file", secret}, {"pos-file", secret}},
         "pos-file " + secret + " is rover-password-file"},
    };
    for (const Row& r : rows) {
        fs::permissions(secret, r.mode);
        mzrtk::RtkConfig c = Config();
        std::string e;
        ASSERT_TRUE(mzrtk::ApplySetting("rover", "file://" + rover, c, e) && mzrtk::ApplySetting("base", "file://" + base, c, e));
        for (const auto& [k, v] : r.set) ASSERT_TRUE(mzrtk::ApplySetting(k, v, c, e)) << e;
        try {
            mzrtk::RtkServer server(c);
            EXPECT_EQ(r.error, "") << "taken";
        } catch (const std::runtime_error& x) {
            EXPECT_EQ(std::string(x.what()), r.error);
        }
        fs::permissions(secret, P::owner_read | P::owner_write);
        EXPECT_EQ(Bytes(secret), "s3cret\n");
    }
}

// A saved stream's disk that takes nothing (a pipe nobody reads yet): the
// reading side goes on, the oldest waiting pieces beyond the bound are
// dropped and counted, and what reaches the file is, in order, the pieces
// written before and the newest ones kept.
TEST(mzrtk, ASlowDiskDropsTheOldestSavedBytes) {
    mztest::IsolatedFolder dir("mzrtk-save-slow-");
    const std::string fifo = (dir.Path() / "disk").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string all;
    std::vector<std::string> pieces;
    {
        mzrtk::RawStreamFile file(fifo, 64 * 1024);
        std::mt19937 rng(5);
        // 2000 pieces of 1 KiB: far more than the pipe (64 KiB) and the bound together.
        for (int i = 0; i < 2000; ++i) {
            std::string piece(1024, '\0');
            for (char& ch : piece) ch = static_cast<char>(rng());
            pieces.push_back(piece);
            file.Add(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        }
        const auto before = file.Count();
        EXPECT_GT(before.droppedPieces, 0);
        EXPECT_EQ(before.droppedBytes, static_cast<uint64_t>(before.droppedPieces) * 1024);
        // The disk comes back: everything kept reaches it.
        std::thread drain([&] {
            char buf[8192];
            // Until the writer has closed its end.
            for (;;) {
                const ssize_t n = ::read(reader, buf, sizeof buf);
                if (n > 0)
                    all.append(buf, static_cast<size_t>(n));
                else if (n == 0)
                    break;
                else if (errno == EAGAIN)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    break;
            }
        });
        file.Close();
        drain.join();
        const auto c = file.Count();
        EXPECT_NE(mzrtk::DescribeSaved({"base", fifo, c}).find(" bytes) dropped, the file could not keep up"), std::string::npos);
        EXPECT_EQ(c.written + c.droppedBytes, 2000u * 1024);
        EXPECT_EQ(c.written, all.size());
        EXPECT_EQ(c.error, "");
    }
    ::close(reader);
    // The file: whole pieces in the order they came, the newest last.
    ASSERT_EQ(all.size() % 1024, 0u);
    size_t next = 0;
    for (size_t i = 0; i < all.size() / 1024; ++i) {
        while (next < pieces.size() && all.compare(i * 1024, 1024, pieces[next]) != 0) ++next;
        ASSERT_LT(next, pieces.size()) << "piece " << i << " of the file is none that came after the one before";
        ++next;
    }
    EXPECT_EQ(next, pieces.size());
}

// A disk that fails (Linux's /dev/full): told once as it happens and at the
// end, nothing written after it, every byte counted as dropped.
TEST(mzrtk, ASavedStreamsFailingDiskIsTold) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this machine";
    std::vector<std::string> told;
    std::mutex lock;
    mzrtk::RawStreamFile file("/dev/full", 1 << 20, [&](const std::string& why) {
        std::lock_guard<std::mutex> g(lock);
        told.push_back(why);
    });
    const std::string piece(1000, 'x');
    for (int i = 0; i < 50; ++i) file.Add(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    file.Close();
    const auto c = file.Count();
    EXPECT_EQ(c.written, 0u);
    EXPECT_EQ(c.droppedBytes, 50000u);
    EXPECT_EQ(c.droppedPieces, 50);
    EXPECT_EQ(c.error, "writing /dev/full: No space left on device");
    EXPECT_EQ(told, std::vector<std::string>{c.error});
    EXPECT_EQ(mzrtk::DescribeSaved({"rover", "/dev/full", c}),
              "rover stream saved to /dev/full: 0 bytes; stopped writing /dev/full: No space left on device, 50 pieces "
              "(50000 bytes) not written");
}

TEST(mzrtk, SettingsAndAddresses) {
    struct Row {
        std::string text;
        bool ok;
        std::string error;  // part of the message
    };
    const std::vector<Row> rows = {
        {"rover = ntrip://user@caster.example:2101/MOUNT\nbase = tcpcli://10.0.0.1:5000\n", true, ""},
        {"rover = ntrip://user:secret@caster.example:2101/MOUNT\n", false, "password file"},
        {"rover = ntrip://caster.example:2101\n", false, "no mount point"},
        {"rover = tcpsvr://:70000\n", false, "TCP server"},
        {"rover = file:///x.rtcm3?speed=-1\n", false, "speed="},
        {"rover = serial:///dev/ttyS0:12345\n", false, "baud"},
        {"rover = ftp://x\n", false, "unknown stream kind"},
        {"# comment\nelevation-mask = 15 # trailing\nfrequencies = 1\n", true, ""},
        {"elevation-mask = 95\n", false, "line 1: elevation-mask"},
        {"base-position = 1 2 3\n", false, "ECEF"},
        {"colour = red\n", false, "unknown setting"},
        {"no equals sign\n", false, "no '='"},
        {"stream-time = 2005/04/02 00:30:00\n", true, ""},
        {"stream-time = yesterday\n", false, "stream-time"},
        {"rover-format = ubx\nbase-format = rtcm3\nhold = 5\nhold = off\n", true, ""},
        {"base-format = sbf\n", false, "base-format takes rtcm3, ubx or qrl"},
        {"hold = 0\n", false, "hold takes off or a count"},
        {"max-outage = 0\nmax-outage = 12\n", true, ""},
        {"max-outage = -1\n", false, "max-outage takes a count"},
        {"max-outage = 2.5\n", false, "max-outage takes a count"},
        {"rover-save-file = r.bin\nbase-save-file = b.bin\nsave-queue = 4096\n", true, ""},
        {"save-queue = 100\n", false, "save-queue takes 4096 to 1073741824 bytes"},
        {"troposphere = NEIL\ntroposphere = off\n", true, ""},
        {"troposphere = HOPF\n", false,
         "troposphere takes off, VORN, ZERO, SMPL, GCAT, MOPS, GDGN, NWBR, SAAS, NEIL or BRNS, not HOPF"},
    };
    for (const Row& r : rows) {
        mzrtk::RtkConfig c;
        std::string e;
        EXPECT_EQ(mzrtk::ParseConfig(r.text, c, e), r.ok) << r.text;
        if (!r.ok) {
            EXPECT_NE(e.find(r.error), std::string::npos) << r.text << " gave " << e;
        }
    }
}

TEST(mzrtk, CommandLine) {
    const Streams& h = Hour();
    mztest::IsolatedFolder dir("mzrtk-cli-");
    Write(dir.Path() / "r.rtcm3", h.rover);
    Write(dir.Path() / "b.rtcm3", h.base);
    Write(dir.Path() / "rtk.conf", "rover = file://" + (dir.Path() / "r.rtcm3").string() + "?speed=500\nbase = file://" +
                                       (dir.Path() / "b.rtcm3").string() +
                                       "?speed=500\nelevation-mask = 10\nstream-time = 2005/04/02 00:30:00\n");
    const std::string mzrtk = std::string(MZ_BINARY_DIR) + "/bin/mzrtk";
    const Result r =
        Exec(dir.Path(), {mzrtk, "-c", (dir.Path() / "rtk.conf").string(), "pos-file=" + (dir.Path() / "o.pos").string(),
                          "nmea-file=" + (dir.Path() / "o.nmea").string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("rover epochs 120, base epochs 120, solved 120"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadPos(dir.Path() / "o.pos").size(), 120u);
    EXPECT_EQ(Exec(dir.Path(), {mzrtk, "elevation-mask=100"}).Code, 2);
    EXPECT_EQ(Exec(dir.Path(), {mzrtk, "-c", (dir.Path() / "none.conf").string()}).Code, 1);
    EXPECT_EQ(Exec(dir.Path(), {mzrtk, "elevation-mask=10"}).Code, 1);  // no streams
}
