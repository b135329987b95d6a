// The RTCM 3 stream reader on real streams against Debian's convbin reading
// the same bytes, and on the same bytes split anywhere.
#include "gnss/files/RtcmStream.h"

#include "TestFiles.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmMsmEpoch.h"
#include "gnss/models/Calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace qvx;
using gnss::files::test::Text;

namespace {

gnss::models::GpsTime At(int y, int mo, int d, int h, int mi, int s) {
    const int64_t days = gnss::models::DaysFromCivil(y, mo, d) - gnss::models::DaysFromCivil(1980, 1, 6);
    return days * gnss::models::kTicksPerDay + (h * 3600 + mi * 60 + s) * gnss::models::kTicksPerSecond;
}

struct Read {
    std::vector<std::string> items;  // each message and epoch, in order
    std::set<gnss::models::GpsTime> legacyTimes, msmTimes;
    int msmEpochs = 0, ephemerides = 0, stations = 0;
    RtcmStationBlock station;
};

std::string Num(double v) { return std::isfinite(v) ? std::to_string(std::llround(v * 10000)) : "-"; }

// The bytes handed in pieces of `piece` bytes (0: all at once).
Read ReadStream(const std::string& bytes, gnss::models::GpsTime start, size_t piece) {
    Read out;
    rtcm::RtcmStreamReader r(start, 2);
    r.OnMsmEpoch = [&](rtcm::MsmEpoch&& e) {
        ++out.msmEpochs;
        out.msmTimes.insert(e.Time);
        std::string s = "epoch " + std::to_string(e.Time);
        for (const auto& o : e.Observations) s += " " + std::to_string(o.Satellite) + o.Signal + Num(o.Phase);
        out.items.push_back(s);
    };
    r.OnAfterMessage = [&](int n) {
        std::string s = std::to_string(n) + (r.Decoded() ? "" : " not read");
        if (r.Decoded() && (n == 1004 || n == 1012 || n == 1003 || n == 1011)) {
            const RtcmObsBlock& b = n < 1009 ? r.Gps : r.Glonass;
            if (n < 1009) out.legacyTimes.insert(b.Time);
            for (int i = 0; i < b.Count; ++i)
                s += " " + std::to_string(b.Sats[static_cast<size_t>(i)].Id) + Num(b.Sats[static_cast<size_t>(i)].L1Phase);
        }
        if (r.Decoded() && (n == 1005 || n == 1006)) ++out.stations, out.station = r.Station;
        if (r.Ephemeris().Svprn != 0) ++out.ephemerides, s += " sat " + std::to_string(r.Ephemeris().Svprn);
        out.items.push_back(s);
    };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step) r.Feed(p + at, std::min(step, bytes.size() - at));
    r.Finish();
    return out;
}

// testglo.rtcm3 (1004, 1012, 1005, 1019, 1020 of a GPS and GLONASS station,
// recorded 2009-12-18 as its ephemerides tell): `convbin -r rtcm3 -tr
// 2009/12/18 23:10:00 -v 3.03 -n glo.nav testglo.rtcm3` gives 186 epochs from
// 23:07:00 to 23:10:05, APPROX POSITION XYZ -3869297.5138 3436571.3345
// 3717369.3757 and GPS navigation records. GMSD7_20121014.rtcm3 (MSM7 of
// GPS, GLONASS, QZSS, BeiDou): `convbin -r rtcm3 -tr 2012/10/14 00:00:00 -v
// 3.03` gives 257 epochs from 2012-10-13 23:59:58 to 2012-10-14 00:04:14,
// 14 s later than here: convbin takes the stream's BeiDou epochs, which
// carry GPS time, as BeiDou time (the desktop's RtcmMsmTest).
TEST(RtcmStream, RealStreamsAsConvbinReadsThem) {
    const Read glo = ReadStream(Text("rtcm3/testglo.rtcm3"), At(2009, 12, 18, 23, 10, 0), 0);
    ASSERT_EQ(glo.legacyTimes.size(), 186u);
    EXPECT_EQ(*glo.legacyTimes.begin(), At(2009, 12, 18, 23, 7, 0));
    EXPECT_EQ(*glo.legacyTimes.rbegin(), At(2009, 12, 18, 23, 10, 5));
    ASSERT_GT(glo.stations, 0);
    EXPECT_NEAR(glo.station.X, -3869297.5138, 1e-4);
    EXPECT_NEAR(glo.station.Y, 3436571.3345, 1e-4);
    EXPECT_NEAR(glo.station.Z, 3717369.3757, 1e-4);
    EXPECT_GT(glo.ephemerides, 0);
    EXPECT_EQ(glo.msmEpochs, 0);

    const Read msm = ReadStream(Text("rtcm3/GMSD7_20121014.rtcm3"), At(2012, 10, 14, 0, 0, 0), 0);
    ASSERT_EQ(msm.msmTimes.size(), 257u);
    EXPECT_EQ(*msm.msmTimes.begin(), At(2012, 10, 13, 23, 59, 44));
    EXPECT_EQ(*msm.msmTimes.rbegin(), At(2012, 10, 14, 0, 4, 0));
    EXPECT_TRUE(msm.legacyTimes.empty());
}

TEST(RtcmStream, SameMessagesHoweverTheBytesAreSplit) {
    struct Case {
        const char* file;
        gnss::models::GpsTime start;
    } cases[] = {
        {"rtcm3/testglo.rtcm3", At(2009, 12, 18, 23, 10, 0)},
        {"rtcm3/GMSD7_20121014.rtcm3", At(2012, 10, 14, 0, 0, 0)},
        {"rtcm3/3040_0920_legacy.rtcm3", At(2005, 4, 2, 12, 0, 0)},
    };
    for (const auto& c : cases) {
        const std::string bytes = Text(c.file);
        const Read whole = ReadStream(bytes, c.start, 0);
        ASSERT_GT(whole.items.size(), 100u) << c.file;
        for (size_t piece : {1, 7, 1000})
            EXPECT_EQ(ReadStream(bytes, c.start, piece).items, whole.items) << c.file << " in pieces of " << piece;
        // garbage before and between frames costs nothing but itself
        std::string noisy =
            "\xD3\x00\x13 not a frame " + bytes.substr(0, bytes.size() / 2) + "\xD3\x03\xFF" + bytes.substr(bytes.size() / 2);
        const Read withNoise = ReadStream(noisy, c.start, 5);
        EXPECT_GE(withNoise.items.size() + 2, whole.items.size()) << c.file;
    }
}

TEST(RtcmStream, FramesAreCheckedWhole) {
    std::vector<uint8_t> payload = {0x3E, 0xD0, 0x00, 0x00};  // 1005, cut short
    const std::vector<uint8_t> frame = rtcm::Frame(payload);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t length;
        bool incomplete;
    } cases[] = {
        {"a whole frame", frame, frame.size(), false},
        {"its first two bytes", {frame.begin(), frame.begin() + 2}, 0, true},
        {"all but its last byte", {frame.begin(), frame.end() - 1}, 0, true},
        {"a bad CRC",
         [&] {
             auto b = frame;
             b.back() ^= 1;
             return b;
         }(),
         0, false},
        {"reserved bits set",
         [&] {
             auto b = frame;
             b[1] |= 0x40;
             return b;
         }(),
         0, false},
        {"no preamble", {0x00, 0xD3, 0x00}, 0, false},
    };
    for (const auto& c : cases) {
        bool incomplete = false;
        EXPECT_EQ(rtcm::FrameAt(c.bytes.data(), c.bytes.size(), incomplete), c.length) << c.what;
        EXPECT_EQ(incomplete, c.incomplete) << c.what;
    }
    // a message too short for its fields is told, not read
    rtcm::RtcmStreamReader r(At(2020, 1, 1, 0, 0, 0));
    std::vector<std::string> seen;
    r.OnAfterMessage = [&](int n) { seen.push_back(std::to_string(n) + (r.Decoded() ? "+" : "-")); };
    r.Feed(frame.data(), frame.size());
    r.Finish();
    EXPECT_EQ(seen, std::vector<std::string>{"1005-"});
}

}  // namespace

// A GLONASS satellite's frequency channel goes in the MSM satellite data as
// channel + 7; one not known goes as 15 (reserved), which readers take for
// no channel, never as 0 (channel -7). Both come back as they went, through
// the encoder and the stream reader, and through convbin
// (`convbin -r rtcm3 -v 3.04`: GLONASS SLOT / FRQ # lists R05 3 and not R09).
TEST(RtcmStream, GlonassChannelsKnownOrNotGoAsTheyAre) {
    const gnss::models::GpsTime t = At(2020, 6, 25, 8, 0, 0);
    rtcm::MsmEpoch e;
    e.Time = t;
    const struct { int satellite, channel; } sats[] = {{5, 3}, {9, -128}};
    for (const auto& s : sats) {
        rtcm::MsmObservation o;
        o.System = gnss::SatSystem::Glonass;
        o.Satellite = s.satellite;
        o.SignalId = 2;  // 1C
        o.Signal = "1C";
        o.Code = 20000000.0 + 1000.0 * s.satellite;
        o.Cnr = 45;
        o.GlonassChannel = s.channel;
        e.Observations.push_back(o);
    }
    rtcm::MsmEncoder encoder({7, 0, 0});
    std::string bytes;
    for (const auto& payload : encoder.Encode(e, 18)) {
        const auto frame = rtcm::Frame(payload);
        bytes.append(frame.begin(), frame.end());
    }
    rtcm::RtcmStreamReader r(t, 2);
    std::vector<std::pair<int, int>> got;
    r.OnMsmEpoch = [&](rtcm::MsmEpoch&& back) {
        for (const auto& o : back.Observations) got.emplace_back(o.Satellite, o.GlonassChannel);
    };
    r.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    r.Finish();
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{5, 3}, {9, -128}}));
}
