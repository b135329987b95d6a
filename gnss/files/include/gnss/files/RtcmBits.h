// The bit fields of RTCM 3 messages, read and written most significant bit
// first as RTCM 10403 lays them out, and the transport frame around a
// message (preamble 0xD3, six reserved bits, ten bits of length, the
// payload, CRC-24Q). A reader never reads past the payload it was given: a
// field that does not fit marks the whole message as bad. No database, no
// project types.
//
// Limits: a payload of at most 1,023 bytes (ten bits of length).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvx::rtcm {

constexpr int kMaxPayload = 1023;  // ten bits of length

// CRC-24Q over bytes (polynomial 0x1864CFB, initial 0, no reflection).
uint32_t Crc24q(const uint8_t* bytes, size_t count);

// Reads bits [pos, pos + count) of bytes, count 1..64; kind 0 two's
// complement, 3 sign and magnitude, anything else unsigned.
uint64_t GetBits(const uint8_t* bytes, int pos, int count, int kind = 1);

class BitReader {
public:
    BitReader(const uint8_t* bytes, int sizeBytes) : p_(bytes), size_(sizeBytes * 8) {}
    explicit BitReader(std::span<const uint8_t> bytes) : BitReader(bytes.data(), static_cast<int>(bytes.size())) {}

    uint64_t U(int n) { return Take(n, 1); }
    int64_t S(int n) { return static_cast<int64_t>(Take(n, 0)); }
    // sign and magnitude
    int64_t SM(int n) { return static_cast<int64_t>(Take(n, 3)); }
    void Skip(int n) {
        pos_ += n;
        if (pos_ > size_) ok_ = false;
    }
    // A count of eight bits, then that many characters.
    std::string Text();
    bool Ok() const { return ok_; }
    int Position() const { return pos_; }
    int Size() const { return size_; }
    int Left() const { return size_ - pos_; }

private:
    uint64_t Take(int n, int kind);
    const uint8_t* p_;
    int size_;
    int pos_ = 0;
    bool ok_ = true;
};

class BitWriter {
public:
    void U(uint64_t v, int n);
    void S(int64_t v, int n) { U(static_cast<uint64_t>(v), n); }
    void SM(int64_t v, int n);
    void Text(const std::string& s);
    int Bits() const { return bits_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int bits_ = 0;
};

// The whole frame of a payload of at most kMaxPayload bytes.
std::vector<uint8_t> Frame(std::span<const uint8_t> payload);
// The message number of a payload (its first twelve bits), 0 when shorter.
int MessageNumber(std::span<const uint8_t> payload);

// The length of the checked frame at the start of bytes (preamble, zero
// reserved bits, CRC-24Q), 0 when none starts there; incomplete when one may
// but its bytes have not all come.
size_t FrameAt(const uint8_t* bytes, size_t count, bool& incomplete);

// Walks the checked frames of a byte block: fn(payload) for each frame whose
// CRC matches, resynchronising byte by byte after garbage; returns the
// position behind the last whole frame (an incomplete frame at the end is
// left for more data).
template <class Fn>
size_t ForEachFrame(const uint8_t* data, size_t size, Fn&& fn) {
    size_t pos = 0, done = 0;
    while (pos + 3 <= size) {
        bool incomplete = false;
        const size_t n = FrameAt(data + pos, size - pos, incomplete);
        if (incomplete) break;
        if (n == 0) {
            ++pos;
            continue;
        }
        fn(std::span<const uint8_t>(data + pos + 3, n - 6));
        pos += n;
        done = pos;
    }
    return done;
}

}  // namespace qvx::rtcm
