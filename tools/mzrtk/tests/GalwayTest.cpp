// mzrtk on the low-cost pair of Galway (two u-blox M8P, L1, GPS and
// GLONASS; ../shared/testdata/lowcost-m8p-galway-run2, read there: no
// licence to copy it): the base's UBX log holds the RTCM 3 MSM7 it sent its
// rover (1005, 1077, 1087, 1230, with the gaps of a radio link: half its
// seconds carry a system's message or none), interleaved with its UBX; the
// rover's UBX log starts 41 minutes later and carries the receiver's own
// NMEA. Against outside references: convbin's GLONASS ephemerides of the
// same log, PROJ's cs2cs with the program's geoid, the receiver's own speed.
#include "MzRun.h"
#include "PosLog.h"
#include "RtkServer.h"
#include "ServerRun.h"

#include "gnss/files/Gzip.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"
#include "mztest/ChildProcess.h"
#include "mztest/IsolatedFolder.h"
#include "mztest/LowCostPair.h"
#include "mztest/SharedTestdata.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>

using namespace mzrun;
using poslog::PosEpoch;
using poslog::ReadPos;
using serverrun::RunServer;
using Solved = serverrun::ServerRun;

namespace {

std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// The pair unpacked once into a folder of the test's own.
struct Galway {
    fs::path rover, base;
    std::string why;  // why the tests skip
};

const Galway& Pair() {
    static const Galway g = [] {
        Galway out;
        const fs::path shared = mztest::SharedTestdata() / "lowcost-m8p-galway-run2";
        const fs::path dir = mztest::MakeTempFolder("mzrtk-galway-");
        for (const auto& [name, to] : {std::pair<const char*, fs::path*>{"rover-20181004-1532.ubx.gz", &out.rover},
                                       {"base-20181004-1452.ubx.gz", &out.base}}) {
            const std::string packed = Bytes(shared / name);
            std::string text, error;
            if (packed.empty() || !gnss::files::Gunzip(packed, text, error, name)) {
                out.why = (shared / name).string() + " is not there (the pair is kept in ../shared, never copied)";
                return out;
            }
            *to = dir / fs::path(name).stem();
            Write(*to, text);
        }
        return out;
    }();
    return g;
}

#define NEED_GALWAY()                                        \
    do {                                                     \
        if (!Pair().why.empty()) GTEST_SKIP() << Pair().why; \
    } while (false)

using mztest::galway::kBaseArp;

mzrtk::RtkConfig Replay(const std::string& speed) {
    mzrtk::RtkConfig c;
    std::string e;
    EXPECT_TRUE(mzrtk::ApplySetting("rover", "file://" + Pair().rover.string() + "?speed=" + speed, c, e) &&
                mzrtk::ApplySetting("base", "file://" + Pair().base.string() + "?speed=" + speed, c, e) &&
                mzrtk::ApplySetting("rover-format", "ubx", c, e) && mzrtk::ApplySetting("base-format", "rtcm3", c, e) &&
                mzrtk::ApplySetting("systems", "GR", c, e) && mzrtk::ApplySetting("frequencies", "1", c, e))
        << e;
    return c;
}

// The receiver's own speed over ground (knots) by the UTC second of day,
// from its VTG sentences, each before its epoch's GGA.
std::map<long, double> ReceiverSpeeds() {
    std::map<long, double> out;
    const std::string log = Bytes(Pair().rover);
    static const std::regex vtg(R"(\$GNVTG,[^,]*,T,[^,]*,M,([0-9.]+),N)"), gga(R"(\$GNGGA,(\d\d)(\d\d)(\d\d)\.\d\d,)");
    double pending = -1;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        std::smatch m;
        if (std::regex_search(line, m, vtg)) pending = std::stod(m[1]);
        if (std::regex_search(line, m, gga) && pending >= 0) {
            out[std::stol(m[1]) * 3600 + std::stol(m[2]) * 60 + std::stol(m[3])] = pending;
            pending = -1;
        }
        at = end + 1;
    }
    return out;
}

}  // namespace

// The rover log's GLONASS ephemerides (RXM-SFRBX strings) as convbin
// decodes them (`convbin -r ubx -n`): every record of convbin's is one of
// ours, of the same satellite, reference time, channel, state vector and
// clock within the rounding of RINEX's twelve digits. Before, the log's
// GLONASS strings were passed over, and its GLONASS satellites went unused.
TEST(Galway, GlonassEphemeridesAsConvbinDecodesThem) {
    NEED_GALWAY();
    if (::access("/usr/bin/convbin", X_OK) != 0) GTEST_SKIP() << "RTKLIB's convbin (scripts/packages.txt) is not there";
    mztest::IsolatedFolder dir("mzrtk-galway-glo-");
    const fs::path nav = dir.Path() / "rover.nav";
    ASSERT_EQ(Exec(dir.Path(), {"/usr/bin/convbin", "-r", "ubx", "-od", "-n", nav.string(), "-o",
                                (dir.Path() / "rover.obs").string(), Pair().rover.string()})
                  .Code,
              0);
    std::vector<gnss::models::EphemData> ours;
    mzrtk::StreamDecoder d(0, mzrtk::StreamFormat::Ubx);
    d.OnEphemeris = [&](const gnss::models::EphemData& e) {
        if (e.SatCode == 2) ours.push_back(e);
    };
    const std::string log = Bytes(Pair().rover);
    d.Feed(reinterpret_cast<const uint8_t*>(log.data()), log.size());
    d.Flush();
    std::istringstream in(Bytes(nav));
    std::string line;
    bool body = false;
    int compared = 0;
    auto number = [](std::string s) {
        std::replace(s.begin(), s.end(), 'D', 'E');
        return std::stod(s);
    };
    // RINEX's twelve significant digits
    auto digits = [](double v) { return std::fabs(v) * 1e-11 + 1e-30; };
    while (std::getline(in, line)) {
        if (!body) {
            body = line.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (line.size() < 80 || line[0] != 'R') continue;
        const int slot = std::stoi(line.substr(1, 2));
        std::string rows[3];
        for (auto& r : rows) std::getline(in, r);
        const double minusTau = number(line.substr(23, 19)), gamma = number(line.substr(42, 19));
        const auto ours_it = std::find_if(ours.begin(), ours.end(), [&](const gnss::models::EphemData& e) {
            int system = 0, n = 0;
            gnss::models::SplitSatNumber(e.Svprn, system, n);
            const auto c = gnss::models::DecodeGpsTime(e.Time);  // the UTC scale, as RINEX's GLONASS epochs
            return n == slot && c.year == std::stoi(line.substr(4, 4)) && c.month == std::stoi(line.substr(9, 2)) &&
                   c.day == std::stoi(line.substr(12, 2)) && c.hour == std::stoi(line.substr(15, 2)) &&
                   c.minute == std::stoi(line.substr(18, 2));
        });
        ASSERT_NE(ours_it, ours.end()) << line;
        const gnss::models::EphemData& e = *ours_it;
        EXPECT_NEAR(e.af0, minusTau, digits(minusTau)) << line;
        EXPECT_NEAR(e.af1, gamma, digits(gamma)) << line;
        for (int axis = 0; axis < 3; ++axis) {
            const std::string& r = rows[axis];
            for (const auto& [ours, at] : {std::pair{e.pos[axis], 4}, {e.vel[axis], 23}, {e.acc[axis], 42}})
                EXPECT_NEAR(ours, number(r.substr(static_cast<size_t>(at), 19)),
                            digits(number(r.substr(static_cast<size_t>(at), 19))))
                    << r;
            if (axis == 1) EXPECT_EQ(e.freqNum, std::lround(number(r.substr(61, 19)))) << r;
        }
        ++compared;
    }
    EXPECT_GE(compared, 9);
}

// The pair replayed: the rover's UBX dates the base's RTCM 3 (its own week),
// GLONASS is used beside GPS, every rover epoch with ephemerides is solved
// (the base's gaps bridged by its epochs before, each system's latest), the
// same solutions replayed as fast as read and at 500 times their pace from
// a common start, the age of each solution in the log and GGA; the first
// epoch's covariance whole. Before: 0 solved (the base placed in the
// current week), then 140 solved of 1,180 (GLONASS unused, the base's gaps
// unsolved, the files paced each from its own start 41 minutes apart).
TEST(Galway, ReplayedTheSameAtEveryPaceWithGlonass) {
    NEED_GALWAY();
    mztest::IsolatedFolder dir("mzrtk-galway-");
    const Solved fast = RunServer(Replay("0"), dir.Path());
    const auto& n = fast.summary.engine;
    EXPECT_EQ(n.RoverEpochs, 1180);
    EXPECT_EQ(n.Unmatched, 0);
    // those before the rover's first ephemerides (its first 17 s)
    EXPECT_LE(n.NoSolution, 30);
    EXPECT_EQ(n.Solved + n.NoSolution, n.RoverEpochs);
    EXPECT_NE(
        std::find(fast.notices.begin(), fast.notices.end(), "rover file dated 2018-10-04 by its own UBX epochs (GPS week 2021)"),
        fast.notices.end());
    int glonass = 0, aged = 0;
    for (const auto& s : fast.solutions) {
        glonass += s.SatellitesBySystem.count('R') && s.SatellitesBySystem.at('R') >= 4;
        aged += s.Age > 0.5;
        EXPECT_LE(s.Age, 30.05);
    }
    EXPECT_GT(glonass, static_cast<int>(fast.solutions.size()) * 9 / 10);
    EXPECT_GT(aged, 100);
    ASSERT_FALSE(fast.solutions.empty());
    const mzb::Solution& first = fast.solutions.front().Fix;
    EXPECT_GT(first.Qxx, 0);
    EXPECT_GT(first.Qyy, 0);
    EXPECT_GT(first.Qzz, 0);
    EXPECT_LE(first.Qxy * first.Qxy, first.Qxx * first.Qyy);
    const Solved paced = RunServer(Replay("500"), dir.Path());
    ASSERT_EQ(paced.pos.size(), fast.pos.size());
    for (const auto& [k, p] : fast.pos) {
        const auto it = paced.pos.find(k);
        ASSERT_NE(it, paced.pos.end()) << p.t;
        EXPECT_EQ(std::make_tuple(it->second.x, it->second.y, it->second.z, it->second.q, it->second.age),
                  std::make_tuple(p.x, p.y, p.z, p.q, p.age))
            << p.t;
    }
    // The figures beside the receiver's own RTK (552 fixed of 1,180 GGA), for the report.
    RecordProperty("solved", static_cast<int>(n.Solved));
    RecordProperty("fixed", static_cast<int>(n.Fixed));
    RecordProperty("aged", aged);
}

// No wrong fix in real time: the rover's UBX against the base's MSM7 as it
// sent them, the base held at its own 1005 as the receiver's RTK held it.
// Both receivers are u-blox, but the base's stream sends no 1033 to say so:
// by default GLONASS stays float, told with what to do, and nothing fixes
// (GPS alone on L1 under the trees gives no fix that stands). With
// glonass-ar on, no fixed epoch lies more than 20 cm from the receiver's
// own RTK fix, and more epochs fix than rnx2rtkp's forward run of the same
// options on convbin's RINEX. Before (on a recording of such a pair from
// outside): 186 fixed, 132 of them 1 - 6 m off.
TEST(Galway, NoFixOffTheReceiversOwnInRealTime) {
    NEED_GALWAY();
    const auto& files = mztest::galway::Pair();
    if (!files.ok) GTEST_SKIP() << files.why;
    const auto gga = mztest::galway::FixedGga();
    ASSERT_GT(gga.size(), 500u);
    mztest::IsolatedFolder dir("mzrtk-galway-fix-");
    auto tally = [&](const Solved& s) {
        return mztest::galway::AgainstGga(s.solutions, gga,
                                          [](const mzb::RealtimeSolution& r) -> const mzb::Solution& { return r.Fix; });
    };
    mzrtk::RtkConfig c = Replay("0");
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("elevation-mask", "15", c, e)) << e;
    const Solved byDefault = RunServer(c, dir.Path());
    EXPECT_NE(std::find(byDefault.notices.begin(), byDefault.notices.end(),
                        "GLONASS ambiguities float: the base's stream names no receiver, so their inter-frequency "
                        "biases may differ (mzrtk's glonass-ar on where they are of one make)"),
              byDefault.notices.end());
    const auto t0 = tally(byDefault);
    EXPECT_EQ(t0.wrong, 0);
    ASSERT_TRUE(mzrtk::ApplySetting("glonass-ar", "on", c, e)) << e;
    const Solved on = RunServer(c, dir.Path());
    const auto t = tally(on);
    const int rtk = mztest::galway::Rnx2rtkpForwardFixes("5", true);
    std::printf(
        "real time, GLONASS fixed: %d fixed, %d beside the receiver's own fix, %d beyond 20 cm (worst %.3f m); "
        "rnx2rtkp forward %d fixed\n",
        t.fixed, t.compared, t.wrong, t.worst, rtk);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_GT(t.compared, 100);
    EXPECT_GE(t.fixed, rtk);
    EXPECT_GE(on.summary.engine.Solved, 1150);
}

// The NMEA of the replay against outside references: GGA's heights above
// the program's geoid equal cs2cs's (WGS 84 to WGS 84 + EGM96 with the
// program's grid) within 1 mm; RMC's speed, from the rover's Doppler, within
// 0.1 kn of the receiver's own speed (its VTG) at the median epoch, and a
// walk's speed (over 1 kn at times). Before, the height above the ellipsoid
// stood in the MSL field, and RMC's speed was 0 throughout.
TEST(Galway, NmeaHeightsAndSpeedAsOutsideReferencesHaveThem) {
    NEED_GALWAY();
    if (::access("/usr/bin/cs2cs", X_OK) != 0) GTEST_SKIP() << "PROJ's cs2cs (scripts/packages.txt) is not there";
    mztest::IsolatedFolder dir("mzrtk-galway-nmea-");
    fs::create_directories(dir.Path() / "proj");
    // The program's grid as PROJ's EGM96 grid (RealtimeFieldTest.cpp does the same for the hour).
    {
        const std::string dac = Bytes(fs::path(MZ_BINARY_DIR) / "bin" / "GeoData" / "WW15MGH.DAC");
        ASSERT_EQ(dac.size(), 721u * 1440u * 2u);
        std::string out;
        auto be = [&](const void* p, size_t k) {
            for (size_t i = k; i-- > 0;) out.push_back(static_cast<const char*>(p)[i]);
        };
        for (double v : {-90.0, -180.0, 0.25, 0.25}) be(&v, 8);
        for (int32_t v : {721, 1441}) be(&v, 4);
        for (int i = 0; i < 721; ++i)
            for (int j = 0; j <= 1440; ++j) {
                const size_t at = 2 * (static_cast<size_t>(720 - i) * 1440 + static_cast<size_t>((720 + j) % 1440));
                const float m = static_cast<float>(
                    static_cast<int16_t>((static_cast<uint8_t>(dac[at]) << 8) | static_cast<uint8_t>(dac[at + 1])) / 100.0);
                be(&m, 4);
            }
        Write(dir.Path() / "proj" / "egm96_15.gtx", out);
    }
    mzrtk::RtkConfig c = Replay("0");
    c.nmeaFile = (dir.Path() / "out.nmea").string();
    RunServer(c, dir.Path());
    std::istringstream in(Bytes(c.nmeaFile));
    std::vector<std::vector<std::string>> gga, rmc;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream ss(line.substr(0, line.find('*')));
        for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
        if (f[0] == "$GPGGA") gga.push_back(f);
        if (f[0] == "$GPRMC") rmc.push_back(f);
    }
    ASSERT_GT(gga.size(), 1100u);
    auto degrees = [](const std::vector<std::string>& f, size_t i, int width) {
        return (std::stod(f[i].substr(0, width)) + std::stod(f[i].substr(width)) / 60) *
               (f[i + 1] == "S" || f[i + 1] == "W" ? -1 : 1);
    };
    std::ostringstream points;
    points.precision(12);
    for (const auto& f : gga)
        points << degrees(f, 2, 2) << " " << degrees(f, 4, 3) << " " << std::stod(f[9]) + std::stod(f[11]) << "\n";
    Write(dir.Path() / "points.txt", points.str());
    const Result heights =
        Exec(dir.Path(), {"/usr/bin/env", "PROJ_DATA=" + (dir.Path() / "proj").string() + ":/usr/share/proj", "PROJ_NETWORK=OFF",
                          "/usr/bin/cs2cs", "-f", "%.5f", "EPSG:4979", "EPSG:4326+5773", (dir.Path() / "points.txt").string()});
    ASSERT_EQ(heights.Code, 0) << heights.Err;
    std::istringstream h(heights.Out);
    for (const auto& f : gga) {
        double lat, lon, msl;
        ASSERT_TRUE(h >> lat >> lon >> msl);
        EXPECT_NEAR(std::stod(f[9]), msl, 0.001) << f[1];
    }
    const auto receiver = ReceiverSpeeds();
    std::vector<double> apart;
    double fastest = 0;
    for (const auto& f : rmc) {
        if (f[7].empty()) continue;
        const long t = std::stol(f[1].substr(0, 2)) * 3600 + std::stol(f[1].substr(2, 2)) * 60 + std::stol(f[1].substr(4, 2));
        fastest = std::max(fastest, std::stod(f[7]));
        if (const auto it = receiver.find(t); it != receiver.end()) apart.push_back(std::fabs(std::stod(f[7]) - it->second));
    }
    ASSERT_GT(apart.size(), 1000u);
    std::sort(apart.begin(), apart.end());
    EXPECT_LT(apart[apart.size() / 2], 0.1);
    EXPECT_GT(fastest, 1.0);
    RecordProperty("speed_apart_median_kn", std::to_string(apart[apart.size() / 2]));
    RecordProperty("speed_apart_p95_kn", std::to_string(apart[apart.size() * 95 / 100]));
}

// The pair live through a network caster of our own (ntrip_live_caster.py,
// at 50 times their pace on one clock): the base's mount point sends
// nothing before it has the rover's GGA, which mzrtk sends from the
// rover's first single point; every rover epoch with ephemerides is solved,
// GLONASS with GPS. Before, no GGA went out before a solution: nothing.
TEST(Galway, LiveThroughANetworkMountPoint) {
    NEED_GALWAY();
    mztest::IsolatedFolder dir("mzrtk-galway-live-");
    const fs::path portFile = dir.Path() / "caster.port", log = dir.Path() / "caster.log";
    mztest::ChildProcess caster(
        {"/usr/bin/python3", std::string(MZ_SOURCE_DIR) + "/tools/mzrtk/tests/ntrip_live_caster.py", portFile.string(),
         log.string(), "--speed", "50", "ROVER=" + Pair().rover.string(), "NET=" + Pair().base.string() + ":gga"},
        mztest::ChildProcess::Output::KeepStderr);
    const std::string port = caster.WaitForFile(portFile);
    ASSERT_FALSE(port.empty()) << "the caster fixture did not start";
    mzrtk::RtkConfig c = Replay("0");
    std::string e;
    ASSERT_TRUE(mzrtk::ApplySetting("rover", "ntrip://127.0.0.1:" + port + "/ROVER", c, e) &&
                mzrtk::ApplySetting("base", "ntrip://surveyor@127.0.0.1:" + port + "/NET", c, e) &&
                mzrtk::ApplySetting("gga-interval", "5", c, e))
        << e;
    c.rover.gga = false;
    const Solved live = RunServer(c, dir.Path(), 1180 / 50.0 + 4);
    EXPECT_GT(live.summary.engine.Solved, 1100);
    int glonass = 0;
    for (const auto& s : live.solutions) glonass += s.SatellitesBySystem.count('R') && s.SatellitesBySystem.at('R') >= 4;
    EXPECT_GT(glonass, 1000);
    EXPECT_NE(Bytes(log).find("$GPGGA,"), std::string::npos);
}
