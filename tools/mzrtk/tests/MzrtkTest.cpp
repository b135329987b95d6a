// mzrtk on the real hour 0759 (base) - 3040 (rover) of 2005 day 92, each
// written as an MSM7 stream with 1005 and 1019 by mzrtcm: replayed through
// loopback NTRIP casters (RTKLIB's str2str, started and stopped here) at 50
// times its pace and a stretch at its own pace, every epoch's position is
// the forward kinematic post-processing of the same decoded epochs within
// 0.1 mm, fixed at the same epochs; and the faults of live streams: garbage
// between frames, a base that moves, an NMEA client that reads nothing.
#include "MzRun.h"
#include "PosLog.h"
#include "RtkServer.h"

#include "rawfiles/RtcmParser.h"
#include "receivers/Socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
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
mzb::BaselineResult Reference(const std::string& rover, const std::string& base) {
    mzrtk::DecodedStream r = mzrtk::DecodeStream(rover, kStreamTime), b = mzrtk::DecodeStream(base, kStreamTime);
    EXPECT_TRUE(b.HaveStation && r.HaveStation);
    mzb::BaselineOptions o = Config().realtime.Engine;
    o.Kinematic = o.Forward = true;
    o.HaveBase = true;
    o.BaseX = b.Station.X, o.BaseY = b.Station.Y, o.BaseZ = b.Station.Z;
    mzb::NavFile nav = b.Nav;
    nav.Ephemerides.insert(nav.Ephemerides.end(), r.Nav.Ephemerides.begin(), r.Nav.Ephemerides.end());
    return mzb::ProcessKinematic(r.Obs, b.Obs, nav, o);
}

// The settings of a replay of r.rtcm3 (rover) and b.rtcm3 (base) in dir.
mzrtk::RtkConfig FileReplay(const fs::path& dir, const std::string& speed) {
    mzrtk::RtkConfig c = Config();
    std::string e;
    EXPECT_TRUE(mzrtk::ApplySetting("rover", "file://" + (dir / "r.rtcm3").string() + speed, c, e) &&
                mzrtk::ApplySetting("base", "file://" + (dir / "b.rtcm3").string() + speed, c, e))
        << e;
    return c;
}

using poslog::PosEpoch;
using poslog::ReadPos;

// Every reference epoch within [from, to] in the log, 0.1 mm and the same
// fix (the log keeps four decimals: 0.05 mm of rounding per axis).
int ExpectSame(const mzb::BaselineResult& ref, const std::map<long long, PosEpoch>& live, double from = 0,
               double to = 1e300) {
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
    explicit Caster(const std::string& mount) : mount_(mount) {
        if (::access("/usr/bin/str2str", X_OK) != 0) return;
        in_ = FreePort(), out_ = FreePort();
        const std::string a = "tcpsvr://:" + std::to_string(in_), b = "ntripc://:" + std::to_string(out_) + "/" + mount;
        std::vector<std::string> args{"/usr/bin/str2str", "-in", a, "-out", b};
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // Ready when its input port takes a connection (a minute at most).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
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
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st;
            ::waitpid(pid_, &st, 0);
            pid_ = -1;
        }
    }
    bool Ready() const { return source_.IsOpen(); }
    qvx::TcpSocket& Source() { return source_; }
    std::string Url() const { return "ntrip://u@127.0.0.1:" + std::to_string(out_) + "/" + mount_; }

    static int FreePort() {
        qvx::TcpListener l;
        l.Listen("127.0.0.1", 0);
        return l.Port();
    }

private:
    std::string mount_;
    pid_t pid_ = -1;
    int in_ = 0, out_ = 0;
    qvx::TcpSocket source_;
};

// Both streams' frames sent to their casters in time order at `speed` times
// their pace.
void Pace(std::vector<std::pair<const std::string*, qvx::TcpSocket*>> streams, double speed) {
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
            const size_t n = mzrtk::FrameAt(b + at, size - at, incomplete);
            if (n == 0) {
                ++at;
                continue;
            }
            const double t = mzrtk::FrameWeekSeconds(b + at, n);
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

// The streams' bytes up to the first frame of an epoch later than `seconds` after their first.
std::string Stretch(const std::string& s, double seconds) {
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    double first = -1;
    for (size_t at = 0; at < s.size();) {
        bool incomplete;
        const size_t n = mzrtk::FrameAt(b + at, s.size() - at, incomplete);
        if (n == 0) {
            ++at;
            continue;
        }
        const double t = mzrtk::FrameWeekSeconds(b + at, n);
        if (t >= 0 && first < 0) first = t;
        if (t >= 0 && t > first + seconds) return s.substr(0, at);
        at += n;
    }
    return s;
}

}  // namespace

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
    Write(dir.Path() / "r.rtcm3", Stretch(h.rover, 65));
    Write(dir.Path() / "b.rtcm3", Stretch(h.base, 65));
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
    qvx::TQVX_CRC24Q crc;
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
                if ((static_cast<uint64_t>(x) >> k) & 1) p[3 + bit / 8] |= m;
                else p[3 + bit / 8] &= static_cast<uint8_t>(~m);
            }
            const uint32_t c = crc.Compute(p, static_cast<int>(n - 3));
            p[n - 3] = static_cast<uint8_t>(c >> 16), p[n - 2] = static_cast<uint8_t>(c >> 8), p[n - 1] = static_cast<uint8_t>(c);
            if (at1005 < 0) at1005 = static_cast<double>(moved.size());
        }
        moved += f;
        at += n;
    }
    ASSERT_GT(at1005, 0);
    mztest::IsolatedFolder dir("mzrtk-moved-");
    Write(dir.Path() / "r.rtcm3", h.rover);
    Write(dir.Path() / "b.rtcm3", moved);
    mzrtk::RtkConfig c = FileReplay(dir.Path(), "?speed=500");
    c.posFile = (dir.Path() / "live.pos").string();
    std::vector<std::string> notices;
    mzrtk::RtkServer server(c);
    server.OnNotice = [&](const std::string& n) { notices.push_back(n); };
    server.Start();
    server.Wait();
    EXPECT_EQ(server.Summary().engine.Restarts, 1);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("base 759 moved 0.500 m: filter restarted"), std::string::npos) << notices.back();
    // Told in the log as well.
    EXPECT_NE(Bytes(c.posFile).find("% base 759 moved 0.500 m"), std::string::npos);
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
    Write(dir.Path() / "rtk.conf", "rover = file://" + (dir.Path() / "r.rtcm3").string() +
                                       "?speed=500\nbase = file://" + (dir.Path() / "b.rtcm3").string() +
                                       "?speed=500\nelevation-mask = 10\nstream-time = 2005/04/02 00:30:00\n");
    const std::string mzrtk = std::string(MZ_BINARY_DIR) + "/bin/mzrtk";
    const Result r = Exec(dir.Path(), {mzrtk, "-c", (dir.Path() / "rtk.conf").string(),
                                       "pos-file=" + (dir.Path() / "o.pos").string(),
                                       "nmea-file=" + (dir.Path() / "o.nmea").string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("rover epochs 120, base epochs 120, solved 120"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadPos(dir.Path() / "o.pos").size(), 120u);
    EXPECT_EQ(Exec(dir.Path(), {mzrtk, "elevation-mask=100"}).Code, 2);
    EXPECT_EQ(Exec(dir.Path(), {mzrtk, "-c", (dir.Path() / "none.conf").string()}).Code, 1);
    EXPECT_EQ(Exec(dir.Path(), {mzrtk, "elevation-mask=10"}).Code, 1);  // no streams
}
