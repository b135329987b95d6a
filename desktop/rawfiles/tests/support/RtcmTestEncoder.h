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

struct Rtcm1012Sat {
    int slot, channel;   // channel -7..6
    double pseudorange;  // metres
};

// 1004 and 1012 share their layout but for the time field, the GLONASS
// channel and the widths of the L1 range and its ambiguity. L1 and L2
// code equal and no phase; synchronous: the GNSS flag (more observations
// of this time follow).
inline std::vector<uint8_t> RtcmLegacyObs(bool glonass, int64_t timeMs, const std::vector<Rtcm1012Sat>& sats, bool synchronous) {
    const double unit = glonass ? 599584.916 : 299792.458;
    RtcmBits b;
    b.U(glonass ? 1012 : 1004, 12);
    b.U(7, 12);
    b.U(static_cast<uint64_t>(timeMs), glonass ? 27 : 30);
    b.U(synchronous, 1);
    b.U(sats.size(), 5);
    b.U(0, 1);
    b.U(0, 3);
    for (const auto& s : sats) {
        const int64_t amb = static_cast<int64_t>(s.pseudorange / unit);
        const int64_t pr = std::llround((s.pseudorange - amb * unit) / 0.02);
        b.U(static_cast<uint64_t>(s.slot), 6);
        b.U(0, 1);
        if (glonass) b.U(static_cast<uint64_t>(s.channel + 7), 5);
        b.U(static_cast<uint64_t>(pr), glonass ? 25 : 24);
        b.S(-524288, 20);
        b.U(0, 7);
        b.U(static_cast<uint64_t>(amb), glonass ? 7 : 8);
        b.U(180, 8);
        b.U(0, 2);
        b.S(0, 14);
        b.S(-524288, 20);
        b.U(0, 7);
        b.U(160, 8);
    }
    return RtcmFrame(b.Bytes());
}

// A 1004 GPS observation message at a time of the week.
inline std::vector<uint8_t> Rtcm1004(int64_t towMs, const std::vector<Rtcm1004Sat>& sats, bool synchronous = false) {
    std::vector<Rtcm1012Sat> as;
    for (const auto& s : sats) as.push_back({s.id, 0, s.pseudorange});
    return RtcmLegacyObs(false, towMs, as, synchronous);
}

// A 1012 GLONASS observation message at a time of the Moscow day.
inline std::vector<uint8_t> Rtcm1012(int64_t todMs, const std::vector<Rtcm1012Sat>& sats, bool synchronous = false) {
    return RtcmLegacyObs(true, todMs, sats, synchronous);
}
