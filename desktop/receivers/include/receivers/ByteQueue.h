// The fixed byte windows between a socket and the program: a block of
// 3087 usable bytes with a read and a write position. A write that does not
// fit moves the unread bytes to the front and, when even then there is no
// room, drops the oldest unread bytes; drops are counted so that they can be
// logged. Not locked: owners guard it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qvx {

class TQVX_ByteQueue {
public:
    static constexpr int kSize = 3087;

    // Appends count bytes (raises ExpNTRIPError "Too small buffer" for
    // counts above kSize); returns the count.
    int Write(const uint8_t* bytes, int count);
    // Takes up to count unread bytes.
    int Read(uint8_t* out, int count);
    std::span<const uint8_t> Unread() const { return {data_.data() + pos_, static_cast<size_t>(end_ - pos_)}; }
    int Count() const { return end_ - pos_; }
    // Marks n unread bytes as read.
    void Consume(int n);
    // Cuts length bytes at offset (from the read position) out of the unread bytes.
    void Remove(int offset, int length);
    void Clear() { pos_ = end_ = 0; }
    int Position() const { return pos_; }
    int End() const { return end_; }
    int64_t DroppedBytes() const { return dropped_; }

private:
    std::array<uint8_t, kSize + 1> data_{};
    int pos_ = 0, end_ = 0;
    int64_t dropped_ = 0;
};

}  // namespace qvx
