// Native log messages for the reader tests, written from the message
// syntax: identifier, three upper-case hex digits of the body length, body
// with the checksum trailer of the identifier's kind, CR LF.
#pragma once

#include "gnss/SatelliteSlots.h"
#include "rawfiles/QrlFraming.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline std::string QrlMessage(const std::string& id, const std::string& data) {
    const int kind = qvx::ChecksumKind(qvx::IdIndex(id));
    const int length = static_cast<int>(data.size()) + qvx::ChecksumTrailerSize(kind);
    char head[8];
    std::snprintf(head, sizeof head, "%s%03X", id.c_str(), static_cast<unsigned>(length));
    std::string m = std::string(head, 5) + data;
    const auto* p = reinterpret_cast<const uint8_t*>(m.data());
    if (kind == 1) m.push_back(static_cast<char>(qvx::Checksum8(p, m.size())));
    if (kind == 2) m += std::string("\x55\xAA", 2);
    if (kind == 3) {
        const auto hex = qvx::ChecksumHex(p, m.size());
        m += std::string(hex.data(), 2);
    }
    return m + "\r\n";
}

// The little-endian bytes of a value, as the bodies hold them.
template <class T>
std::string Bytes(T v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

// Logs of a test receiver: its header messages and its epochs.
namespace qrltest {

struct Sat {
    uint8_t number;
    double range;  // metres
};

// One epoch: time, satellite list, C/A code in seconds, L1 P relative code,
// L1 phase in cycles, Doppler, signal-to-noise.
inline std::string Epoch(uint32_t ms, const std::vector<Sat>& sats, bool bar, const std::string& extra = {}) {
    std::string si, rc, r1, pc, dc, ec;
    for (const auto& s : sats) {
        si += static_cast<char>(s.number);
        rc += Bytes(s.range / gnss::kSpeedOfLight);
        r1 += Bytes(static_cast<float>(1.5 / gnss::kSpeedOfLight));
        pc += Bytes(s.range / (gnss::kSpeedOfLight / 1575.42e6));
        dc += Bytes(int32_t{-12345678});
        ec += static_cast<char>(45);
    }
    std::string m = QrlMessage("~~", Bytes(ms)) + extra + QrlMessage("SI", si) + QrlMessage("RC", rc) + QrlMessage("1R", r1) +
                    QrlMessage("PC", pc) + QrlMessage("DC", dc) + QrlMessage("EC", ec);
    if (bar) m += QrlMessage("||", "");
    return m;
}

inline std::string Header(int year = 2012, int month = 10, int day = 14) {
    return QrlMessage("QR", "RLOGF QRL test receiver Receiver Log File") + QrlMessage("PM", "rcv/ver/main=\"3.7.1\"") +
           QrlMessage("PM", "rcv/id=\"ABC123\"") +
           QrlMessage("RD",
                      Bytes(static_cast<uint16_t>(year)) + std::string{static_cast<char>(month), static_cast<char>(day), 0});
}

}  // namespace qrltest
