// Native logs read as a stream come from receivers, serial lines and
// casters, damaged anywhere: the reader never reads outside what it was
// given, hands on only checked messages of the length they announce, and
// gives the same epochs however the bytes are split.
#include "gnss/files/QrlLog.h"

#include "SplitStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

double Frequency(int system, int item, int k) {
    if (item < 1 || item > 24) return 0;
    const int band = item <= 18 ? (item - 1) / 3 + 1 : item - 18;
    if (system == 1) return band == 3 || band == 4 ? 1227.60e6 : 1575.42e6;
    if (system == 2) return band <= 2 ? 1602e6 + k * 0.5625e6 : band <= 4 ? 1246e6 + k * 0.4375e6 : 0;
    return 0;
}
int SystemOf(int n) { return n >= 1 && n <= 37 ? 1 : n >= 38 && n <= 69 ? 2 : 0; }

struct Seen {
    std::vector<int64_t> times;
    std::vector<size_t> slots;
    int64_t navigation = 0;
    bool operator==(const Seen&) const = default;
};

Seen Read(const uint8_t* data, size_t size, size_t split) {
    Seen s;
    qvx::qrl::QrlStreamReader r(&Frequency, &SystemOf, 18, 1300LL * 604800 * 10000);
    r.OnEpoch = [&](const qvx::qrl::QrlEpoch& e) {
        if (e.Slots.size() > 255) __builtin_trap();
        s.times.push_back(e.Time);
        s.slots.push_back(e.Slots.size());
    };
    r.OnNavigation = [&](const qvx::qrl::QrlNavigation& n) {
        if (n.Body.size() > 0xFFF) __builtin_trap();
        ++s.navigation;
    };
    FeedInTwo(r, data, size, split);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return CheckSplitStream(data, size, Read, qvx::QrlFrameAt);
}
