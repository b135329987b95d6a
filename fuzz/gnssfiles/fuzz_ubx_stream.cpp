// UBX logs read as a stream come from receivers, serial lines and files,
// damaged anywhere: the reader never reads outside what it was given,
// hands on only checked frames, and gives the same epochs and ephemerides
// however the bytes are split.
#include "gnss/files/UbxStream.h"

#include "SplitStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<int64_t> times;
    std::vector<std::string> measurements;
    std::vector<int64_t> ephemerides;
    bool operator==(const Seen&) const = default;
};

Seen Read(const uint8_t* data, size_t size, size_t split) {
    Seen s;
    qvx::ubx::UbxStreamReader r(1300LL * 604800 * 10000);
    r.OnEpoch = [&](const qvx::ubx::Epoch& e) {
        if (e.Measurements.size() > 255) __builtin_trap();
        s.times.push_back(e.Time);
        std::string m;
        for (const auto& x : e.Measurements) m += std::to_string(x.Satellite) + std::string(x.Signal) + std::to_string(x.Lli);
        s.measurements.push_back(m);
    };
    r.OnEphemeris = [&](const gnss::models::EphemData& e) { s.ephemerides.push_back(e.Time); };
    FeedInTwo(r, data, size, split);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return CheckSplitStream(data, size, Read, qvx::ubx::FrameAt);
}
