// CMR streams come from receivers' logs and radio links, damaged anywhere:
// the reader never reads outside what it was given, hands on only checked
// frames, and gives the same observations, positions and names however the
// bytes are split.
#include "gnss/files/CmrStream.h"

#include "SplitStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<int64_t> times;
    std::vector<std::string> sats;
    std::vector<double> positions;
    std::vector<std::string> names;
    bool operator==(const Seen&) const = default;
};

Seen Read(const uint8_t* data, size_t size, size_t split) {
    Seen s;
    qvx::cmr::CmrStreamReader r(1300LL * 604800 * 10000, 16);
    r.OnObservations = [&](const qvx::cmr::Observations& o) {
        if (o.Satellites.size() > 31) __builtin_trap();
        s.times.push_back(o.Time);
        std::string t;
        for (const auto& x : o.Satellites) t += std::to_string(x.Prn) + ":" + std::to_string(x.Code) + ",";
        s.sats.push_back(t);
    };
    r.OnReferencePosition = [&](const qvx::cmr::ReferencePosition& p) { s.positions.push_back(p.X + p.Y + p.Z); };
    r.OnStationName = [&](const std::string& n) { s.names.push_back(n); };
    FeedInTwo(r, data, size, split);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return CheckSplitStream(data, size, Read, qvx::cmr::FrameAt);
}
