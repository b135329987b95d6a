// RTCM 3 streams made for tests from real ones: GMSD7 with its BeiDou epoch
// times moved 14 s back (its receiver sends GPS time in its BeiDou MSM,
// which convbin takes for BeiDou time), and GPS ephemeris frames of random
// bodies with valid CRCs (a hostile stream).
#pragma once

#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmMsm.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rtcmtest {

inline std::vector<uint8_t> ReadStream(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteStream(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bits [pos, pos + n) of a payload set to v.
inline void PutBits(std::vector<uint8_t>& p, int pos, int n, uint64_t v) {
    for (int i = 0; i < n; ++i) {
        const int bit = pos + i;
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
        auto& byte = p[static_cast<size_t>(bit / 8)];
        byte = ((v >> (n - 1 - i)) & 1u) ? (byte | mask) : (byte & static_cast<uint8_t>(~mask));
    }
}

// Every checked frame of a stream, its payload changed by edit, framed again.
template <class Edit>
std::vector<uint8_t> Reframe(const std::vector<uint8_t>& bytes, Edit&& edit) {
    std::vector<uint8_t> out;
    qvx::rtcm::ForEachFrame(bytes.data(), bytes.size(), [&](std::span<const uint8_t> p) {
        std::vector<uint8_t> payload(p.begin(), p.end());
        edit(payload);
        const auto f = qvx::rtcm::Frame(payload);
        out.insert(out.end(), f.begin(), f.end());
    });
    return out;
}

inline std::vector<uint8_t> WithBeidouTime(const std::vector<uint8_t>& bytes) {
    return Reframe(bytes, [](std::vector<uint8_t>& p) {
        if (qvx::rtcm::MsmSystem(qvx::rtcm::MessageNumber(p)) != gnss::SatSystem::Beidou) return;
        PutBits(p, 24, 30, (qvx::rtcm::GetBits(p.data(), 24, 30) + 604800000 - 14000) % 604800000);
    });
}

inline void WriteWithBeidouTime(const std::string& from, const std::string& to) {
    WriteStream(to, WithBeidouTime(ReadStream(from)));
}

// 1019 frames of random bodies (a fixed seed), each with a valid CRC.
inline std::vector<uint8_t> RandomEphemerisFrames(int count) {
    std::vector<uint8_t> out;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> payload(61);
        for (auto& b : payload) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            b = static_cast<uint8_t>(state);
        }
        PutBits(payload, 0, 12, 1019);
        const auto f = qvx::rtcm::Frame(payload);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

}  // namespace rtcmtest
