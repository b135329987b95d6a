// Builds RTCM 3 frames bit by bit for the parser tests: a field writer
// (most significant bit first, as the standard lays them out) and the frame
// with its preamble, length and CRC-24Q.
#pragma once

#include "gnss/files/RtcmBits.h"
#include "rawfiles/RtcmParser.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class RtcmBits {
public:
    void U(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(i < 64 ? (v >> i) & 1u : 0);
    }
    void S(int64_t v, int n) { U(static_cast<uint64_t>(v), n); }
    // Sign and magnitude.
    void SM(int64_t v, int n) { U((v < 0 ? uint64_t{1} << (n - 1) : 0) | static_cast<uint64_t>(v < 0 ? -v : v), n); }
    void Text(const std::string& s) {
        U(s.size(), 8);
        for (char c : s) U(static_cast<uint8_t>(c), 8);
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    void Bit(bool b) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        ++bits_;
    }
    std::vector<uint8_t> bytes_;
    int bits_ = 0;
};

inline std::vector<uint8_t> RtcmFrame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {0xD3, static_cast<uint8_t>((payload.size() >> 8) & 3), static_cast<uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t crc = qvx::rtcm::Crc24q(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc >> 16));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
    return f;
}

// A 1005 station message.
inline std::vector<uint8_t> Rtcm1005(double x, double y, double z, bool gps = true, bool glonass = false) {
    RtcmBits b;
    b.U(1005, 12);
    b.U(7, 12);
    b.U(0, 6);
    b.U(gps, 1);
    b.U(glonass, 1);
    b.U(0, 1);
    b.U(1, 1);
    b.S(static_cast<int64_t>(std::llround(x * 10000)), 38);
    b.U(0, 2);
    b.S(static_cast<int64_t>(std::llround(y * 10000)), 38);
    b.U(0, 2);
    b.S(static_cast<int64_t>(std::llround(z * 10000)), 38);
    return RtcmFrame(b.Bytes());
}

struct Rtcm1004Sat {
    int id;
    double pseudorange;  // metres
};

// A 1004 GPS observation message with L1 and L2 code equal and no phase;
// synchronous: the GNSS flag (more observations of this time follow).
inline std::vector<uint8_t> Rtcm1004(int64_t towMs, const std::vector<Rtcm1004Sat>& sats, bool synchronous = false) {
    RtcmBits b;
    b.U(1004, 12);
    b.U(7, 12);
    b.U(static_cast<uint64_t>(towMs), 30);
    b.U(synchronous, 1);
    b.U(sats.size(), 5);
    b.U(0, 1);
    b.U(0, 3);
    for (const auto& s : sats) {
        const int64_t amb = static_cast<int64_t>(s.pseudorange / 299792.458);
        const int64_t pr = std::llround((s.pseudorange - amb * 299792.458) / 0.02);
        b.U(static_cast<uint64_t>(s.id), 6);
        b.U(0, 1);
        b.U(static_cast<uint64_t>(pr), 24);
        b.S(-524288, 20);
        b.U(0, 7);
        b.U(static_cast<uint64_t>(amb), 8);
        b.U(180, 8);
        b.U(0, 2);
        b.S(0, 14);
        b.S(-524288, 20);
        b.U(0, 7);
        b.U(160, 8);
    }
    return RtcmFrame(b.Bytes());
}

struct Rtcm1012Sat {
    int slot, channel;   // channel -7..6
    double pseudorange;  // metres
};

// A 1012 GLONASS observation message at a time of the Moscow day, L1 and
// L2 C/A code equal and no phase.
inline std::vector<uint8_t> Rtcm1012(int64_t todMs, const std::vector<Rtcm1012Sat>& sats, bool synchronous = false) {
    RtcmBits b;
    b.U(1012, 12);
    b.U(7, 12);
    b.U(static_cast<uint64_t>(todMs), 27);
    b.U(synchronous, 1);
    b.U(sats.size(), 5);
    b.U(0, 1);
    b.U(0, 3);
    for (const auto& s : sats) {
        const int64_t amb = static_cast<int64_t>(s.pseudorange / 599584.916);
        const int64_t pr = std::llround((s.pseudorange - amb * 599584.916) / 0.02);
        b.U(static_cast<uint64_t>(s.slot), 6);
        b.U(0, 1);
        b.U(static_cast<uint64_t>(s.channel + 7), 5);
        b.U(static_cast<uint64_t>(pr), 25);
        b.S(-524288, 20);
        b.U(0, 7);
        b.U(static_cast<uint64_t>(amb), 7);
        b.U(180, 8);
        b.U(0, 2);
        b.S(0, 14);
        b.S(-524288, 20);
        b.U(0, 7);
        b.U(160, 8);
    }
    return RtcmFrame(b.Bytes());
}
