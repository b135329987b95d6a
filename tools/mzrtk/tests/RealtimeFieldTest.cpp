// mzrtk as a surveyor meets it in the field, on loopback casters of our own
// (ntrip_live_caster.py: mount points that serve recorded streams at their
// own pace on one clock, a network one that waits for the rover's GGA,
// NTRIP 2.0 chunked or NTRIP 1, a login, a base's outage): the u-blox log
// ubx_20080526 (1 Hz, GPS) as the rover and, from the same antenna, the
// base (a zero baseline at its header's position); and the 0759 - 3040 hour
// as MSM7 streams for the NMEA checked against outside tools (PROJ's cs2cs
// with the program's own geoid grid).
#include "MzRun.h"
#include "PosLog.h"
#include "RtkServer.h"
#include "ServerRun.h"

#include "mztest/ChildProcess.h"
#include "mztest/IsolatedFolder.h"
#include "mztest/LoopbackPorts.h"
#include "receivers/Socket.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace mzrun;
using poslog::PosEpoch;
using poslog::ReadPos;
using serverrun::RunServer;
using serverrun::Told;
using Replay = serverrun::ServerRun;

namespace {

std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

const std::string kUbx = std::string(MZ_TESTDATA_DIR) + "/ubx/ubx_20080526.ubx";
// ubx_20080526.08o's header position (convbin's RINEX of the same log).
const char* const kUbxMark = "-3869309.8278 3436565.4776 3717365.8937";
const double kUbxMarkXyz[3] = {-3869309.8278, 3436565.4776, 3717365.8937};

// The log's frames whose epoch (RXM-RAW) lies from `from` to before `to`
// seconds after its first; the frames between epochs go with the epoch
// before them.
std::string UbxWindow(const std::string& s, double from, double to) {
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    double first = -1, t = -1;
    std::string out;
    for (size_t at = 0; at < s.size();) {
        bool incomplete = false;
        const size_t n = mzrtk::FrameAt(b + at, s.size() - at, incomplete, mzrtk::StreamFormat::Ubx);
        if (n == 0) {
            ++at;
            continue;
        }
        const double tow = mzrtk::FrameWeekSeconds(b + at, n, mzrtk::StreamFormat::Ubx);
        if (tow >= 0) {
            if (first < 0) first = tow;
            t = tow - first;
        }
        if (t >= from - 0.05 && t < to - 0.05) out.append(s, at, n);
        at += n;
    }
    return out;
}

// The caster fixture (ntrip_live_caster.py) with its arguments after the
// port and log files; stopped by its pid.
class LiveCaster {
public:
    LiveCaster(const fs::path& dir, std::vector<std::string> args) : log_(dir / "caster.log") {
        const fs::path portFile = dir / "caster.port";
        std::vector<std::string> argv{"/usr/bin/python3", std::string(MZ_SOURCE_DIR) + "/tools/mzrtk/tests/ntrip_live_caster.py",
                                      portFile.string(), log_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        caster_ = mztest::ChildProcess(argv, mztest::ChildProcess::Output::KeepStderr);
        port_ = caster_.WaitForFile(portFile);
    }
    bool Ready() const { return !port_.empty(); }
    const std::string& Port() const { return port_; }
    std::string Url(const std::string& mount, const std::string& user = "") const {
        return "ntrip://" + (user.empty() ? "" : user + "@") + "127.0.0.1:" + port_ + "/" + mount;
    }
    std::string Log() const { return Bytes(log_); }

private:
    fs::path log_;
    mztest::ChildProcess caster_;
    std::string port_;
};

// The UBX log as rover and base, the base at the log's header position, GPS L1.
mzrtk::RtkConfig UbxPair() {
    mzrtk::RtkConfig c;
    std::string e;
    EXPECT_TRUE(mzrtk::ApplySetting("base-position", kUbxMark, c, e) && mzrtk::ApplySetting("frequencies", "1", c, e) &&
                mzrtk::ApplySetting("systems", "G", c, e) && mzrtk::ApplySetting("rover-format", "ubx", c, e) &&
                mzrtk::ApplySetting("base-format", "ubx", c, e))
        << e;
    return c;
}

// The GGA sentences a client sent the caster (its log), in order.
std::vector<std::string> GgaLines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("$GPGGA,", 0) == 0) out.push_back(line);
    return out;
}

// A GGA's ECEF position (its MSL height plus the geoid's separation).
bool GgaXyz(const std::string& gga, double xyz[3]) {
    std::vector<std::string> f;
    std::stringstream ss(gga);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    if (f.size() < 12 || f[2].size() < 4 || f[4].size() < 5) return false;
    const double lat = (std::stod(f[2].substr(0, 2)) + std::stod(f[2].substr(2)) / 60) * (f[3] == "S" ? -1 : 1) * M_PI / 180;
    const double lon = (std::stod(f[4].substr(0, 3)) + std::stod(f[4].substr(3)) / 60) * (f[5] == "W" ? -1 : 1) * M_PI / 180;
    const double h = std::stod(f[9]) + (f[11].empty() ? 0 : std::stod(f[11]));
    const double a = 6378137.0, e2 = 6.69437999014e-3, n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    xyz[0] = (n + h) * std::cos(lat) * std::cos(lon), xyz[1] = (n + h) * std::cos(lat) * std::sin(lon);
    xyz[2] = (n * (1 - e2) + h) * std::sin(lat);
    return true;
}

}  // namespace

// A network mount point sends nothing before the rover has told it where
// it is: mzrtk tells it from the start, in NTRIP 2.0 (the request's Host
// and Ntrip-Version, the stream chunked) or, to a caster of NTRIP 1 alone,
// in NTRIP 1 after the caster refused the first request; with a
// rover-position in the request's Ntrip-GGA, else with the rover's first
// single point (within 30 m of the mark) once the rover's stream has given
// its ephemerides. Before, no GGA went out before the first solution, which
// never came.
TEST(mzrtkField, ANetworkMountPointIsToldTheRoversPositionFromTheStart) {
    const struct {
        const char* version;
        bool roverPosition;
    } rows[] = {{"2", false}, {"1only", false}, {"2", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("caster ") + row.version + (row.roverPosition ? ", rover-position" : ""));
        mztest::IsolatedFolder dir("mzrtk-network-");
        LiveCaster caster(dir.Path(), {"--speed", "20", "--version", row.version, "ROVER=" + kUbx, "BASE=" + kUbx + ":gga"});
        ASSERT_TRUE(caster.Ready()) << "the caster fixture did not start";
        mzrtk::RtkConfig c = UbxPair();
        std::string e;
        ASSERT_TRUE(mzrtk::ApplySetting("rover", caster.Url("ROVER"), c, e) &&
                    mzrtk::ApplySetting("base", caster.Url("BASE", "surveyor"), c, e) &&
                    mzrtk::ApplySetting("gga-interval", "1", c, e))
            << e;
        c.base.gga = true;
        c.rover.gga = false;  // the rover's mount point is no network one
        if (row.roverPosition) ASSERT_TRUE(mzrtk::ApplySetting("rover-position", kUbxMark, c, e)) << e;
        const Replay r = RunServer(c, dir.Path(), 241 / 20.0 + 2);
        const std::string log = caster.Log();
        EXPECT_GT(r.summary.engine.Solved, 150) << log.substr(0, 400);
        const auto gga = GgaLines(log);
        ASSERT_FALSE(gga.empty());
        double xyz[3];
        ASSERT_TRUE(GgaXyz(gga.front(), xyz)) << gga.front();
        EXPECT_LT(std::hypot(xyz[0] - kUbxMarkXyz[0], xyz[1] - kUbxMarkXyz[1], xyz[2] - kUbxMarkXyz[2]), 30) << gga.front();
        const std::string request = log.substr(log.rfind("GET /BASE HTTP/1.1\r\n"));
        if (std::string(row.version) == "2") {
            EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + caster.Port() + "\r\n"), std::string::npos) << request;
            EXPECT_NE(request.find("\r\nNtrip-Version: Ntrip/2.0\r\n"), std::string::npos) << request;
            EXPECT_EQ(request.find("\r\nNtrip-GGA: $GPGGA,") != std::string::npos, row.roverPosition) << request;
        } else {
            EXPECT_TRUE(Told(r, "the caster answered NTRIP 2.0 with \"HTTP/1.1 400 Bad Request\": asked in NTRIP 1"));
            EXPECT_EQ(request.find("Ntrip-Version"), std::string::npos) << request;
        }
    }
}

// A base that goes silent for 20 s leaves no hole: each rover epoch of the
// outage is solved with the base's last epoch, its age in the log (1 to 20
// s); with an age limit of 10 s the second half of it goes unsolved.
// Before, every epoch of an outage went unsolved.
TEST(mzrtkField, ABaseOutageLeavesNoHoleWithinTheAgeLimit) {
    for (const double maxAge : {30.0, 10.0}) {
        SCOPED_TRACE(maxAge);
        mztest::IsolatedFolder dir("mzrtk-outage-");
        LiveCaster caster(dir.Path(), {"--speed", "20", "--gap", "BASE:100:120", "ROVER=" + kUbx, "BASE=" + kUbx});
        ASSERT_TRUE(caster.Ready()) << "the caster fixture did not start";
        mzrtk::RtkConfig c = UbxPair();
        std::string e;
        ASSERT_TRUE(mzrtk::ApplySetting("rover", caster.Url("ROVER"), c, e) &&
                    mzrtk::ApplySetting("base", caster.Url("BASE"), c, e))
            << e;
        c.realtime.Engine.MaxAge = maxAge;
        const Replay r = RunServer(c, dir.Path(), 241 / 20.0 + 2);
        ASSERT_GT(r.pos.size(), 150u);
        const double first = r.pos.begin()->second.t, last = r.pos.rbegin()->second.t;
        int aged = 0, missing = 0;
        for (double t = first; t <= last + 0.05; t += 1) {
            const auto it = r.pos.find(std::llround(t * 10));
            if (it == r.pos.end()) {
                ++missing;
                continue;
            }
            if (it->second.age > 0.5) {
                ++aged;
                EXPECT_LE(it->second.age, maxAge + 0.05) << t;
            }
        }
        // 20 s without the base: 20 aged epochs within 30 s, 10 within 10 s and 10 unsolved.
        EXPECT_EQ(missing, maxAge > 20 ? 0 : 10);
        EXPECT_EQ(aged, maxAge > 20 ? 20 : 10);
    }
}

// A refused login and a mount point the caster does not have stop mzrtk
// with the reason (exit code 1), in NTRIP 2.0 and 1; before, both were tried
// again every second for ever, a wrong mount point told as "Error:
// SOURCETABLE 200 OK".
TEST(mzrtkField, ARefusedLoginOrAMissingMountPointStopsTheRun) {
    const struct {
        const char* version;
        const char* base;  // the base's mount point and user
        const char* password;
        const char* told;
    } cases[] = {
        {"2", "surveyor@BASE", "wrong",
         "the caster refused the login of surveyor (HTTP/1.1 401 Unauthorized): check the user and the password"},
        {"1", "surveyor@BASE", "wrong",
         "the caster refused the login of surveyor (HTTP/1.0 401 Unauthorized): check the user and the password"},
        {"1", "surveyor@NOPE", "secret", "mount point NOPE not on the caster; its table lists ROVER, BASE"},
        {"2", "surveyor@NOPE", "secret", "mount point NOPE not on the caster (HTTP/1.1 404 Not Found)"},
    };
    const std::string mzrtk = std::string(MZ_BINARY_DIR) + "/bin/mzrtk";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.base + " " + c.password);
        mztest::IsolatedFolder dir("mzrtk-refused-");
        LiveCaster caster(dir.Path(), {"--version", c.version, "--login", "surveyor:secret", "ROVER=" + kUbx, "BASE=" + kUbx});
        ASSERT_TRUE(caster.Ready()) << "the caster fixture did not start";
        Write(dir.Path() / "password", std::string(c.password) + "\n");
        // a password file is taken only of mode 0600 or stricter
        fs::permissions(dir.Path() / "password", fs::perms::owner_read | fs::perms::owner_write);
        const std::string base = c.base;
        const auto at = base.find('@');
        const Result r = Exec(
            dir.Path(),
            {mzrtk, "rover=" + caster.Url("ROVER", "surveyor"), "base=" + caster.Url(base.substr(at + 1), base.substr(0, at)),
             "rover-format=ubx", "base-format=ubx", "rover-password-file=" + (dir.Path() / "password").string(),
             "base-password-file=" + (dir.Path() / "password").string(), "base-position=" + std::string(kUbxMark)},
            60);
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("mzrtk: stopped: "), std::string::npos) << r.Err;
    }
}

// Connections that fail are tried again after 1, 2, 4 ... s (up to a
// minute), told once: a caster that closes every connection at once sees
// four in its first 7.5 s. Before, one every second.
TEST(mzrtkField, FailedConnectionsAreTriedAgainLessAndLessOften) {
    qvx::TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    std::atomic<bool> stop{false};
    std::vector<std::chrono::steady_clock::time_point> accepted;
    std::mutex lock;
    std::thread caster([&] {
        while (!stop) {
            qvx::TcpSocket s = listener.Accept(100);
            if (!s.IsOpen()) continue;
            std::lock_guard<std::mutex> g(lock);
            accepted.push_back(std::chrono::steady_clock::now());
        }
    });
    mzrtk::RtkConfig c = UbxPair();
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("rover", "ntrip://127.0.0.1:" + std::to_string(listener.Port()) + "/ROVER", c, e) &&
                mzrtk::ApplySetting("base", "file://" + kUbx + "?speed=1", c, e))
        << e;
    mztest::IsolatedFolder dir("mzrtk-backoff-");
    const Replay r = RunServer(c, dir.Path(), 7.5);
    stop = true;
    caster.join();
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(accepted.size(), 4u);
    const double waits[] = {1, 2, 4};
    for (size_t k = 1; k < accepted.size(); ++k)
        EXPECT_NEAR(std::chrono::duration<double>(accepted[k] - accepted[k - 1]).count(), waits[k - 1], 0.5) << k;
    int told = 0;
    for (const auto& n : r.notices)
        told += n.find("trying again in 1 s, then after twice as long each time up to a minute") != std::string::npos;
    EXPECT_EQ(told, 1);
}

// Recorded rover and base files that start at different times give the
// same solutions at every pace: paced from a common start (the base's lead
// handed on at once), their frames in the order of their own times. Before,
// each file was paced from its own start (the rover 100 s ahead of its
// base: nothing matched at speed 1, 20 or 500), and replayed as fast as read
// the two threads ran apart.
TEST(mzrtkField, RecordedFilesOfOtherStartsSolveAlikeAtEveryPace) {
    mztest::IsolatedFolder dir("mzrtk-paces-");
    const std::string log = Bytes(kUbx);
    Write(dir.Path() / "rover.ubx", UbxWindow(log, 100, 125));
    Write(dir.Path() / "base.ubx", log);
    std::map<long long, PosEpoch> first;
    for (const char* speed : {"0", "1", "20", "500"}) {
        SCOPED_TRACE(std::string("speed ") + speed);
        mzrtk::RtkConfig c = UbxPair();
        std::string e;
        ASSERT_TRUE(mzrtk::ApplySetting("rover", "file://" + (dir.Path() / "rover.ubx").string() + "?speed=" + speed, c, e) &&
                    mzrtk::ApplySetting("base", "file://" + (dir.Path() / "base.ubx").string() + "?speed=" + speed, c, e))
            << e;
        const Replay r = RunServer(c, dir.Path());
        EXPECT_EQ(r.summary.engine.RoverEpochs, 25);
        EXPECT_EQ(r.summary.engine.Unmatched, 0);
        EXPECT_EQ(r.pos.size(), 25u);
        if (first.empty()) {
            first = r.pos;
            continue;
        }
        ASSERT_EQ(r.pos.size(), first.size());
        for (const auto& [k, p] : first) {
            const auto it = r.pos.find(k);
            ASSERT_NE(it, r.pos.end()) << p.t;
            EXPECT_EQ(std::make_tuple(it->second.x, it->second.y, it->second.z, it->second.q),
                      std::make_tuple(p.x, p.y, p.z, p.q))
                << p.t;
        }
    }
}

// Live RTCM 3 corrections of another day than the clock's beside a UBX
// rover are read in the rover's week, told: a 2008 recording relayed by a
// caster today. Before, its MSM epochs were placed in the current week and
// nothing matched the rover's.
TEST(mzrtkField, AUbxRoversWeekDatesLiveRtcmCorrections) {
    mztest::IsolatedFolder dir("mzrtk-dated-");
    const fs::path wqa = dir.Path() / "base.wqa", rtcm = dir.Path() / "base.rtcm3";
    ASSERT_EQ(Exec(dir.Path(), {Program(), "--new", wqa.string(), Rinex("ubx_20080526.08o"), Rinex("ubx_20080526.08n")}).Code, 0);
    ASSERT_EQ(Exec(dir.Path(),
                   {std::string(MZ_BINARY_DIR) + "/bin/mzrtcm", wqa.string(), rtcm.string(), "--msm", "7", "--station-id", "26"})
                  .Code,
              0);
    LiveCaster caster(dir.Path(), {"--speed", "20", "ROVER=" + kUbx, "BASE=" + rtcm.string()});
    ASSERT_TRUE(caster.Ready()) << "the caster fixture did not start";
    mzrtk::RtkConfig c = UbxPair();
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("rover", caster.Url("ROVER"), c, e) &&
                mzrtk::ApplySetting("base", caster.Url("BASE"), c, e) && mzrtk::ApplySetting("base-format", "rtcm3", c, e))
        << e;
    const Replay r = RunServer(c, dir.Path(), 241 / 20.0 + 2);
    EXPECT_TRUE(Told(r, "base stream dated 2008-05-26 by the UBX stream's own epochs (GPS week 1481)"))
        << ::testing::PrintToString(r.notices);
    EXPECT_GT(r.summary.engine.Solved, 150);
    // the rover's first epoch or so, before the base's held bytes go on
    EXPECT_LE(r.summary.engine.Unmatched, 2);
}

namespace {

// The program's geoid grid (GeoData/WW15MGH.DAC: 721 rows from 90°N, 1440
// columns east from 0°, big-endian whole centimetres) as the GTX grid PROJ
// reads under the name of its EGM96 grid, so that cs2cs's EGM96 heights are
// the program's geoid's.
bool WriteProgramGeoidAsGtx(const fs::path& gtx) {
    const std::string dac = Bytes(fs::path(MZ_BINARY_DIR) / "bin" / "GeoData" / "WW15MGH.DAC");
    constexpr int kRows = 721, kCols = 1440;
    if (dac.size() != static_cast<size_t>(kRows * kCols * 2)) return false;
    std::string out;
    auto be = [&](const void* p, size_t n) {
        const auto* b = static_cast<const char*>(p);
        for (size_t i = n; i-- > 0;) out.push_back(b[i]);
    };
    for (double v : {-90.0, -180.0, 0.25, 0.25}) be(&v, 8);
    for (int32_t v : {kRows, kCols + 1}) be(&v, 4);
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j <= kCols; ++j) {
            const size_t at = 2 * (static_cast<size_t>(kRows - 1 - i) * kCols + static_cast<size_t>((kCols / 2 + j) % kCols));
            const int16_t cm = static_cast<int16_t>((static_cast<uint8_t>(dac[at]) << 8) | static_cast<uint8_t>(dac[at + 1]));
            const float m = static_cast<float>(cm / 100.0);
            be(&m, 4);
        }
    Write(gtx, out);
    return true;
}

struct Fields {
    std::vector<std::string> f;
    explicit Fields(const std::string& line) {
        std::stringstream ss(line.substr(0, line.find('*')));
        for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    }
    double Degrees(size_t i, int width) const {
        return (std::stod(f[i].substr(0, width)) + std::stod(f[i].substr(width)) / 60) *
               (f[i + 1] == "S" || f[i + 1] == "W" ? -1 : 1);
    }
};

}  // namespace

// What a controller reads of the NMEA: GGA's height above the program's
// geoid with its separation equal to cs2cs (WGS 84 to WGS 84 + EGM96 with
// the program's own grid) within 1 mm, its HDOP of the satellites used,
// the corrections' age and station; RMC's speed of a standing rover (3040)
// below 0.1 kn from its Doppler; GST's sigmas from the first epoch on.
// Before, the MSL field held the ellipsoidal height with a separation of 0,
// HDOP was 1.0 always, RMC's speed and course 0 always.
TEST(mzrtkField, NmeaHeightsHdopSpeedAndSigmasOfTheHour) {
    if (::access("/usr/bin/cs2cs", X_OK) != 0) GTEST_SKIP() << "PROJ's cs2cs (scripts/packages.txt) is not there";
    mztest::IsolatedFolder dir("mzrtk-nmea-");
    fs::create_directories(dir.Path() / "proj");
    ASSERT_TRUE(WriteProgramGeoidAsGtx(dir.Path() / "proj" / "egm96_15.gtx")) << "the program's geoid grid is missing";
    const std::string rtcm = std::string(MZ_TESTDATA_DIR) + "/rtcm3/";
    mzrtk::RtkConfig c;
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("rover", "file://" + rtcm + "30400920_msm7.rtcm3?speed=0", c, e) &&
                mzrtk::ApplySetting("base", "file://" + rtcm + "07590920_msm7.rtcm3?speed=0", c, e) &&
                mzrtk::ApplySetting("stream-time", "2005/04/02 00:30:00", c, e) &&
                mzrtk::ApplySetting("elevation-mask", "10", c, e))
        << e;
    c.nmeaFile = (dir.Path() / "out.nmea").string();
    const Replay r = RunServer(c, dir.Path());
    ASSERT_EQ(r.summary.engine.Solved, 120);
    std::vector<Fields> gga, rmc, gst;
    std::istringstream in(Bytes(c.nmeaFile));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("$GPGGA,", 0) == 0) gga.emplace_back(line);
        if (line.rfind("$GPRMC,", 0) == 0) rmc.emplace_back(line);
        if (line.rfind("$GPGST,", 0) == 0) gst.emplace_back(line);
    }
    ASSERT_EQ(gga.size(), 120u);
    ASSERT_EQ(rmc.size(), 120u);
    ASSERT_EQ(gst.size(), 120u);
    // cs2cs takes latitude, longitude, ellipsoidal height.
    std::ostringstream points;
    points.precision(12);
    for (const Fields& g : gga)
        points << g.Degrees(2, 2) << " " << g.Degrees(4, 3) << " " << std::stod(g.f[9]) + std::stod(g.f[11]) << "\n";
    Write(dir.Path() / "points.txt", points.str());
    const Result heights =
        Exec(dir.Path(), {"/usr/bin/env", "PROJ_DATA=" + (dir.Path() / "proj").string() + ":/usr/share/proj", "PROJ_NETWORK=OFF",
                          "/usr/bin/cs2cs", "-f", "%.5f", "EPSG:4979", "EPSG:4326+5773", (dir.Path() / "points.txt").string()});
    ASSERT_EQ(heights.Code, 0) << heights.Err;
    std::istringstream h(heights.Out);
    std::set<std::string> hdops;
    for (const Fields& g : gga) {
        double lat, lon, msl;
        ASSERT_TRUE(h >> lat >> lon >> msl) << heights.Out.substr(0, 200);
        EXPECT_NEAR(std::stod(g.f[9]), msl, 0.001) << g.f[1];
        EXPECT_GT(std::stod(g.f[11]), 30) << g.f[1];  // EGM96 at Tokyo Bay: 36 m
        hdops.insert(g.f[8]);
        EXPECT_GT(std::stod(g.f[8]), 0.5);
        EXPECT_LT(std::stod(g.f[8]), 5);
        EXPECT_EQ(g.f[13], "0.0");
        EXPECT_EQ(g.f[14], "0759");
    }
    // seven to nine satellites over the hour
    EXPECT_GT(hdops.size(), 2u);
    for (const Fields& m : rmc) {
        if (m.f[7].empty()) continue;  // the first epoch: no Doppler in the hour's MSM7 before, no position before
        EXPECT_LT(std::stod(m.f[7]), 0.1) << m.f[1];
    }
    EXPECT_FALSE(rmc.back().f[7].empty());
    for (const Fields& s : gst)
        for (int i : {6, 7, 8}) EXPECT_GT(std::stod(s.f[static_cast<size_t>(i)]), 0) << s.f[1];
}

// Each reason a run solves nothing is told once, with what to do, on
// standard error and in the log: a base without a station message and no
// base-position; a base stream of station messages and ephemerides alone.
// Before, both ran to their end with 0 solutions and nothing said.
TEST(mzrtkField, NothingSolvedIsToldWithWhatToDo) {
    const std::string rtcm = std::string(MZ_TESTDATA_DIR) + "/rtcm3/";
    const std::string base = Bytes(rtcm + "07590920_msm7.rtcm3");
    // The base's frames but its station messages (1005/1006), or but its observations.
    auto without = [&](bool observations) {
        std::string out;
        const auto* b = reinterpret_cast<const uint8_t*>(base.data());
        for (size_t at = 0; at < base.size();) {
            bool incomplete = false;
            const size_t n = mzrtk::FrameAt(b + at, base.size() - at, incomplete);
            if (n == 0) {
                ++at;
                continue;
            }
            const int number = (b[at + 3] << 4) | (b[at + 4] >> 4);
            const bool station = number == 1005 || number == 1006, obs = number >= 1071 && number <= 1127;
            if (observations ? !obs : !station) out.append(base, at, n);
            at += n;
        }
        return out;
    };
    const struct {
        const char* what;
        std::string base;
        const char* told;
    } cases[] = {
        {"no station message", without(false),
         "no solution: the base's position is not known: its stream has sent no station message (1005/1006) in "},
        {"no observations", without(true), "no solution: no base epoch has come in 60 s of rover epochs"},
    };
    const std::string mzrtk = std::string(MZ_BINARY_DIR) + "/bin/mzrtk";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mztest::IsolatedFolder dir("mzrtk-told-");
        Write(dir.Path() / "b.rtcm3", c.base);
        const Result r = Exec(dir.Path(), {mzrtk, "rover=file://" + rtcm + "30400920_msm7.rtcm3?speed=0",
                                           "base=file://" + (dir.Path() / "b.rtcm3").string() + "?speed=0",
                                           "stream-time=2005/04/02 00:30:00", "pos-file=" + (dir.Path() / "o.pos").string()});
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Err.find(std::string("mzrtk: ") + c.told), std::string::npos) << r.Err;
        EXPECT_NE(Bytes(dir.Path() / "o.pos").find(std::string("% ") + c.told), std::string::npos);
        EXPECT_NE(r.Err.find("solved 0,"), std::string::npos) << r.Err;
    }
}
