// Native log messages for the reader tests, written from the message
// syntax: identifier, three upper-case hex digits of the body length, body
// with the checksum trailer of the identifier's kind, CR LF.
#pragma once

#include "rawfiles/QrlFraming.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
