// RTCM 3 streams come from casters, receivers and recorded files, damaged
// anywhere: the reader never reads outside a frame, hands on only checked
// frames, and gives the same epochs, blocks, stations and ephemerides
// however the bytes are split.
#include "gnss/files/RtcmStream.h"

#include "SplitStream.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<std::string> items;
    bool operator==(const Seen&) const = default;
};

std::string Value(double v) { return std::isfinite(v) ? std::to_string(std::llround(v * 1000)) : "-"; }

Seen Read(const uint8_t* data, size_t size, size_t split) {
    Seen s;
    // a fixed time: the stream is dated the same in every run
    qvx::rtcm::RtcmStreamReader r(1560LL * 604800 * 10000, size > 0 && (data[0] & 0x80) ? 2 : 0);
    r.Ambiguity = [](gnss::models::SatNumber sat, double, double, gnss::models::GpsTime) { return 60 + sat % 20; };
    r.OnMsmEpoch = [&](qvx::rtcm::MsmEpoch&& e) {
        std::string m = "M" + std::to_string(e.Time) + ":" + std::to_string(e.EndSeen);
        for (const auto& o : e.Observations)
            m += " " + std::to_string(o.Satellite) + o.Signal + Value(o.Code) + Value(o.Phase) + std::to_string(o.Slip);
        s.items.push_back(m);
    };
    r.OnAfterMessage = [&](int number) {
        std::string m = std::to_string(number) + (r.Decoded() ? "+" : "-");
        if (r.Decoded() && (number == 1003 || number == 1004 || number == 1011 || number == 1012)) {
            const qvx::RtcmObsBlock& b = number < 1009 ? r.Gps : r.Glonass;
            if (b.Count > 32) __builtin_trap();
            m += std::to_string(b.Time);
            for (int i = 0; i < b.Count; ++i) {
                const qvx::RtcmSatRecord& x = b.Sats[static_cast<size_t>(i)];
                m += " " + std::to_string(x.Id) + Value(x.L1Pseudorange) + Value(x.L1Phase) + Value(x.L2Phase) +
                     std::to_string(x.L1Slip) + std::to_string(x.L2Slip);
            }
        }
        if (r.Decoded() && (number == 1005 || number == 1006)) m += Value(r.Station.X) + Value(r.Station.Z);
        if (r.Ephemeris().Svprn != 0) m += "E" + std::to_string(r.Ephemeris().Svprn) + ":" + std::to_string(r.Ephemeris().Time);
        s.items.push_back(m);
    };
    FeedInTwo(r, data, size, split);
    const auto t = r.Tally();
    s.items.push_back(std::to_string(t.Frames) + " " + std::to_string(t.MsmEpochs) + " " + std::to_string(t.LegacyIgnored));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return CheckSplitStream(data, size, Read, qvx::rtcm::FrameAt);
}
