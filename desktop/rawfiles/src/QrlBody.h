// Little-endian fields of native log bodies, read from unaligned places.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvx::qrl {

constexpr double kPi = 3.1415926535897932387;

// Firmware numbers are major x 10000 + minor x 100 + patch (30700 is
// 3.7.0). The pseudorange offset table changed with 3.6.0, the scale table
// and the place of the BeiDou B2 items with 3.7.0.
constexpr int kFirmware360 = 30600;
constexpr int kFirmware370 = 30700;

template <class T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace qvx::qrl
