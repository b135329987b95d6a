// Little-endian fields of native log bodies, read from unaligned places.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvx::qrl {

constexpr double kPi = 3.1415926535897932387;

template <class T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace qvx::qrl
