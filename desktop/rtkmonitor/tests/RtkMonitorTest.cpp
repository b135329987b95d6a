// The RTK++ monitor's model: a replay of the 0759 - 3040 hour gives the
// positions mzrtk gives from the same files, a window thread that takes
// nothing loses only the oldest epochs (counted), start, stop and restart
// leave no thread behind, and the register's entries as stream addresses.
#include "HourStreams.h"

#include "rtkmonitor/RtkMonitor.h"
#include "rtkmonitor/RtkTrackLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace qvx;
using namespace hourstreams;

namespace {

mzrtk::RtkConfig Replay(const std::string& speed) {
    mzrtk::RtkConfig c;
    std::string e;
    EXPECT_TRUE(mzrtk::ApplySetting("rover", "file://" + Rover() + "?speed=" + speed, c, e) &&
                mzrtk::ApplySetting("base", "file://" + Base() + "?speed=" + speed, c, e) &&
                mzrtk::ApplySetting("stream-time", kStreamTime, c, e) && mzrtk::ApplySetting("elevation-mask", "10", c, e) &&
                mzrtk::ApplySetting("frequencies", "2", c, e))
        << e;
    return c;
}

// Takes until the run ends by itself (a minute at most).
std::vector<RRtkEpoch> RunToEnd(TRtkMonitor& m, bool take = true) {
    std::vector<RRtkEpoch> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(take ? 50 : 500));
        if (!take && std::chrono::steady_clock::now() < deadline) {
            // Nothing is taken until the run is over.
            if (m.Summary().engine.RoverEpochs < kRoverEpochs) continue;
        }
        RRtkUpdate u = m.Take();
        all.insert(all.end(), u.Epochs.begin(), u.Epochs.end());
        if (u.Finished || std::chrono::steady_clock::now() > deadline) break;
    }
    return all;
}

size_t Threads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace

// The page's replay, as fast as read and paced, gives mzrtk's positions of
// every epoch: the two files go on one clock in the order of their times.
// Before, replayed as fast as read the rover's thread ran ahead of the
// base's and 118 of 120 epochs went unmatched.
TEST(RtkMonitor, ReplayGivesMzrtksPositions) {
    for (const char* speed : {"0", "250"}) {
        SCOPED_TRACE(std::string("speed ") + speed);
        const auto ref = MzrtkPositions(speed);
        ASSERT_EQ(ref.size(), static_cast<size_t>(kRoverEpochs));
        TRtkMonitor m;
        size_t roverBytes = 0, baseBytes = 0;
        m.Start(
            Replay(speed), [&](const uint8_t*, size_t n) { roverBytes += n; }, [&](const uint8_t*, size_t n) { baseBytes += n; });
        const std::vector<RRtkEpoch> live = RunToEnd(m);
        m.Stop();
        EXPECT_EQ(roverBytes, std::filesystem::file_size(Rover()));
        EXPECT_EQ(baseBytes, std::filesystem::file_size(Base()));
        ASSERT_EQ(live.size(), ref.size());
        int fixed = 0;
        for (const RRtkEpoch& e : live) {
            const mzb::Solution& s = e.Solution.Fix;
            const auto it = ref.find(std::llround(s.Time * 10));
            ASSERT_NE(it, ref.end()) << "mzrtk has no epoch at " << s.Time;
            // The log keeps four decimals: 0.05 mm of rounding per axis.
            EXPECT_LT(std::hypot(s.X - it->second.x, s.Y - it->second.y, s.Z - it->second.z), 1e-4) << "at " << s.Time;
            EXPECT_EQ(s.Quality, it->second.q) << "at " << s.Time;
            fixed += s.Quality == 1;
            // Near 3040's header position: `echo -3978242.4348 3382841.1715 3649902.7667 | CartConvert -r`
            // (GeographicLib) gives 35.13206614047 139.62430213017 75.802665.
            EXPECT_NEAR(e.Latitude, 35.13206614047, 1e-4);
            EXPECT_NEAR(e.Longitude, 139.62430213017, 1e-4);
            EXPECT_NEAR(e.Height, 75.8, 20);
            EXPECT_EQ(e.Solution.StationId, 759);
            EXPECT_GT(e.SigmaN, 0);
        }
        EXPECT_GT(fixed, 100);
        const mzrtk::RtkSummary s = m.Summary();
        EXPECT_EQ(s.engine.RoverEpochs, kRoverEpochs);
        EXPECT_EQ(s.engine.Unmatched, 0);
        EXPECT_EQ(s.droppedEvents, 0);
    }
}

TEST(RtkMonitor, ASlowWindowLosesTheOldestEpochsCounted) {
    // Paced as the replay above, so that the hour's last epoch is solved on a loaded machine too.
    TRtkMonitor m(10);
    m.Start(Replay("250"));
    const std::vector<RRtkEpoch> kept = RunToEnd(m, false);
    const mzrtk::RtkSummary s = m.Summary();
    m.Stop();
    ASSERT_EQ(kept.size(), 10u);
    const RRtkUpdate after = m.Take();
    EXPECT_EQ(after.Dropped + 10, s.engine.Solved);
    // The newest are the ones kept: the last of the hour is among them.
    const auto ref = MzrtkPositions("250");
    EXPECT_EQ(std::llround(kept.back().Solution.Fix.Time * 10), ref.rbegin()->first);
}

TEST(RtkMonitor, StartStopAndRestartLeaveNoThread) {
    const size_t before = Threads();
    {
        TRtkMonitor m;
        m.Start(Replay("1"));
        m.Stop();
        EXPECT_FALSE(m.Running());
        m.Start(Replay("1"));
        // A restart while running stops the first run.
        m.Start(Replay("50"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        m.Stop();
        m.Start(Replay("0"));
    }  // destroyed while running
    EXPECT_EQ(Threads(), before);
    // An address that cannot be opened: nothing runs.
    TRtkMonitor m;
    mzrtk::RtkConfig c = Replay("1");
    c.posFile = "/nonexistent-folder/x.pos";
    EXPECT_THROW(m.Start(c), std::runtime_error);
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(Threads(), before);
}

TEST(RtkMonitor, RegisterEntriesAsStreams) {
    struct Case {
        uint8_t type;
        std::string host, mount, source;
        bool ok;
        mzrtk::StreamUrl::Kind kind;
        std::string wantMount, error;
        bool network = false, gga = false;  // the register's network-RTK mark; GGA sent back
    };
    const std::vector<Case> cases = {
        {0, "10.0.0.5", "R1", "", true, mzrtk::StreamUrl::Kind::TcpClient, "", ""},
        {1, "10.0.0.5", "R1", "", true, mzrtk::StreamUrl::Kind::TcpClient, "", ""},
        {2, "caster.example", "MNT1", "", true, mzrtk::StreamUrl::Kind::Ntrip, "MNT1", ""},
        {2, "caster.example", "NET1", "", true, mzrtk::StreamUrl::Kind::Ntrip, "NET1", "", true, true},
        // A VRS entry asks the caster for its source's mount point, and is always told where the rover is.
        {3, "caster.example", "MYVRS", "VRS_RTCM32", true, mzrtk::StreamUrl::Kind::Ntrip, "VRS_RTCM32", "", false, true},
        {4, "caster.example", "P1", "", true, mzrtk::StreamUrl::Kind::Ntrip, "P1", ""},
        {5, "srv", "AUTO", "", false, mzrtk::StreamUrl::Kind::None, "", "AUTO is a Auto process entry, not a stream"},
        {6, "srv", "WS", "", false, mzrtk::StreamUrl::Kind::None, "", "WS is a WSDL connection entry, not a stream"},
        {2, "", "MNT1", "", false, mzrtk::StreamUrl::Kind::None, "", "MNT1 has no host"},
    };
    for (const Case& c : cases) {
        RNTRIPSourceData e;
        e.ConnectionType = c.type;
        e.Host = c.host;
        e.Port = "2102";
        e.Mountpoint = c.mount;
        e.Source = c.source;
        e.Login = "surveyor";
        e.Password = "secret";
        e.NeedNmea = c.network;
        mzrtk::StreamUrl u;
        std::string password, error;
        ASSERT_EQ(StreamOfSource(e, u, password, error), c.ok) << c.mount << ": " << error;
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(u.kind, c.kind) << c.mount;
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, "2102");
        EXPECT_EQ(u.mount, c.wantMount);
        const bool ntrip = c.kind == mzrtk::StreamUrl::Kind::Ntrip;
        EXPECT_EQ(password, ntrip ? "secret" : "");
        EXPECT_EQ(u.user, ntrip ? "surveyor" : "");
        if (ntrip) {
            EXPECT_EQ(u.gga, c.gga) << c.mount;
        }
        // Messages name the stream without its password.
        EXPECT_EQ(mzrtk::DescribeUrl(u).find("secret"), std::string::npos);
    }
}

TEST(RtkTrackLayer, KeepsTheNewestPointsAndTheirExtent) {
    TQVX_RtkTrackLayer layer("RTK track");
    EXPECT_FALSE(layer.GetExtent().Valid);
    for (size_t i = 0; i < TQVX_RtkTrackLayer::kMaxPoints + 5; ++i)
        layer.Append({24.0 + static_cast<double>(i) * 1e-6, 121.0, i % 2 ? 1 : 2});
    ASSERT_EQ(layer.Points().size(), TQVX_RtkTrackLayer::kMaxPoints);
    EXPECT_DOUBLE_EQ(layer.Points().front().Latitude, 24.0 + 5e-6);
    const TExtent3D e = layer.GetExtent();
    ASSERT_TRUE(e.Valid);
    EXPECT_DOUBLE_EQ(e.MinY, 24.0 + 5e-6);
    EXPECT_DOUBLE_EQ(e.MinX, 121.0);
    layer.Clear();
    EXPECT_TRUE(layer.Points().empty());
}
