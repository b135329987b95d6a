// RTCM 3 streams come from casters, receivers and recorded files, damaged
// anywhere: the reader never reads outside a frame, hands on only checked
// frames, and gives the same epochs, blocks, stations and ephemerides
// however the bytes are split; the legacy epochs go on in time order, one
// to an instant.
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
    gnss::models::GpsTime lastLegacy = 0;
    r.OnLegacyEpoch = [&](qvx::rtcm::LegacyEpoch&& e) {
        if (e.Gps.Count > 32 || e.Glonass.Count > 32 || e.Gps.Time != e.Time || e.Glonass.Time != e.Time) __builtin_trap();
        // in time order, but for a stream that went back by more than a minute
        if (lastLegacy != 0 && e.Time <= lastLegacy && lastLegacy - e.Time <= 60 * gnss::models::kTicksPerSecond)
            __builtin_trap();
        lastLegacy = e.Time;
        std::string m = "L" + std::to_string(e.Time);
        for (const qvx::RtcmObsBlock* b : {&e.Gps, &e.Glonass})
            for (int i = 0; i < b->Count; ++i) m += " " + std::to_string(b->Sats[static_cast<size_t>(i)].Id);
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
    for (const std::string& n : r.Legacy().Notes()) s.items.push_back(n);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return CheckSplitStream(data, size, Read, qvx::rtcm::FrameAt);
}
