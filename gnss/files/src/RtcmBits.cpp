/*
 * Reads and writes the bit fields of RTCM 3 payloads and wraps payloads in checksummed transport
 * frames. GetBits pulls one field out of a byte buffer, and BitReader calls it while keeping the
 * position and a failure flag. BitWriter appends fields most significant bit first, so they must
 * be written in the order they are read. Frame and FrameAt share Crc24q and one layout: three
 * header bytes, the payload, three CRC bytes.
 */
#include "gnss/files/RtcmBits.h"

#include <array>

namespace qvx::rtcm {

namespace {

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 16;
            for (int bit = 0; bit < 8; ++bit) {
                v <<= 1;
                if (v & 0x1000000) v ^= 0x1864CFB;
            }
            t[i] = v & 0xFFFFFF;
        }
        return t;
    }();
    return table;
}

}  // namespace

uint32_t Crc24q(const uint8_t* bytes, size_t count) {
    const auto& table = CrcTable();
    uint32_t crc = 0;
    // The top byte of the 24-bit remainder, mixed with the next input byte, picks the table entry,
    // so one lookup replaces eight shifts; the mask drops what moves beyond bit 23.
    for (size_t i = 0; i < count; ++i) crc = ((crc << 8) & 0xFFFFFF) ^ table[(bytes[i] ^ (crc >> 16)) & 0xFF];
    return crc;
}

uint64_t GetBits(const uint8_t* bytes, int pos, int count, int kind) {
    if (count <= 0) return 0;
    uint64_t v = 0;
    // bit by byte: a field may span nine bytes when it is 64 bits long and unaligned
    int bit = pos;
    int left = count;
    while (left > 0) {
        const int inByte = 8 - bit % 8;
        const int take = left < inByte ? left : inByte;
        const uint8_t b = bytes[bit / 8];
        // With pos 6 and count 4, the first pass takes the last two bits of byte 0 and the second
        // shifts byte 1 right by 6 to take its top two.
        const uint64_t part = (b >> (inByte - take)) & ((1u << take) - 1u);
        v = (v << take) | part;
        bit += take;
        left -= take;
    }
    if (kind == 0 && count < 64 && ((v >> (count - 1)) & 1u)) v |= ~uint64_t{0} << count;
    // Sign and magnitude: the five bits 10011 give magnitude 3 with the sign set, so -3, and 10000
    // gives plain 0.
    if (kind == 3) {
        const uint64_t magnitude = count < 64 ? v & ((uint64_t{1} << (count - 1)) - 1) : v & ~(uint64_t{1} << 63);
        const bool negative = (v >> (count - 1)) & 1u;
        v = negative ? static_cast<uint64_t>(-static_cast<int64_t>(magnitude)) : magnitude;
    }
    return v;
}

uint64_t BitReader::Take(int n, int kind) {
    if (n <= 0) return 0;
    if (!ok_ || pos_ + n > size_) {
        // The failure sticks and later reads return 0, so a decoder can read a whole message and
        // ask Ok() once at the end.
        ok_ = false;
        pos_ += n;
        return 0;
    }
    const uint64_t v = GetBits(p_, pos_, n, kind);
    pos_ += n;
    return v;
}

std::string BitReader::Text() {
    const int n = static_cast<int>(U(8));
    std::string s;
    if (!ok_ || pos_ + 8 * n > size_) {
        ok_ = false;
        return s;
    }
    s.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(U(8)));
    return s;
}

void BitWriter::U(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        // A width above 64 writes leading zeros; shifting v by 64 or more would be undefined.
        if (i < 64 && ((v >> i) & 1u)) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        ++bits_;
    }
}

void BitWriter::SM(int64_t v, int n) {
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    U((v < 0 ? uint64_t{1} << (n - 1) : 0) | magnitude, n);
}

void BitWriter::Text(const std::string& s) {
    const size_t n = s.size() > 255 ? 255 : s.size();
    U(n, 8);
    for (size_t i = 0; i < n; ++i) U(static_cast<uint8_t>(s[i]), 8);
}

std::vector<uint8_t> Frame(std::span<const uint8_t> payload) {
    const size_t n = payload.size() > kMaxPayload ? kMaxPayload : payload.size();
    std::vector<uint8_t> f;
    f.reserve(n + 6);
    f.push_back(0xD3);
    f.push_back(static_cast<uint8_t>((n >> 8) & 3));
    f.push_back(static_cast<uint8_t>(n & 0xFF));
    f.insert(f.end(), payload.begin(), payload.begin() + static_cast<long>(n));
    const uint32_t crc = Crc24q(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc >> 16));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
    return f;
}

int MessageNumber(std::span<const uint8_t> payload) {
    if (payload.size() < 2) return 0;
    return static_cast<int>(GetBits(payload.data(), 0, 12));
}

size_t FrameAt(const uint8_t* b, size_t count, bool& incomplete) {
    incomplete = false;
    if (count < 1 || b[0] != 0xD3) return 0;
    if (count < 3) return incomplete = true, 0;
    // The six bits after the preamble are reserved as zero: a byte that only
    // looks like a preamble costs no CRC over a whole frame.
    if ((b[1] & 0xFC) != 0) return 0;
    const size_t payload = (static_cast<size_t>(b[1] & 0x03) << 8) | b[2];
    // Too few bytes is told apart from no frame through the flag; the 6 is the header plus the
    // CRC.
    if (count < payload + 6) return incomplete = true, 0;
    const uint32_t sent = (uint32_t{b[payload + 3]} << 16) | (uint32_t{b[payload + 4]} << 8) | b[payload + 5];
    return Crc24q(b, payload + 3) == sent ? payload + 6 : 0;
}

}  // namespace qvx::rtcm
