/*
 * Keeps bytes in a fixed array whose unread part lies between pos_ and end_. Write appends at end_
 * and makes room by moving or dropping older bytes, while Read, Consume and Remove shorten the
 * unread part from its front or middle. An emptied queue starts again at index 0.
 */
#include "receivers/ByteQueue.h"

#include "receivers/SourceTable.h"

#include <algorithm>
#include <cstring>

namespace qvx {

int TQVX_ByteQueue::Write(const uint8_t* bytes, int count) {
    if (count <= 0) return 0;
    if (count > kSize) throw ExpNTRIPError("Too small buffer");
    if (kSize - end_ < count) {
        int unread = end_ - pos_;
        if (unread == 0) {
            pos_ = end_ = 0;
        } else {
            // The oldest unread bytes give way: with 80 unread and room for 50 beside the new
            // ones, the last 50 stay and dropped_ grows by 30.
            const int keep = std::min(unread, kSize - count);
            dropped_ += unread - keep;
            std::memmove(data_.data(), data_.data() + end_ - keep, static_cast<size_t>(keep));
            pos_ = 0;
            end_ = keep;
        }
    }
    std::memcpy(data_.data() + end_, bytes, static_cast<size_t>(count));
    end_ += count;
    return count;
}

int TQVX_ByteQueue::Read(uint8_t* out, int count) {
    const int n = std::min(count, end_ - pos_);
    if (n <= 0) return 0;
    std::memcpy(out, data_.data() + pos_, static_cast<size_t>(n));
    Consume(n);
    return n;
}

void TQVX_ByteQueue::Consume(int n) {
    pos_ += std::clamp(n, 0, end_ - pos_);
    if (pos_ == end_) pos_ = end_ = 0;
}

void TQVX_ByteQueue::Remove(int offset, int length) {
    const int unread = end_ - pos_;
    if (offset < 0 || length <= 0 || offset >= unread) return;
    length = std::min(length, unread - offset);
    if (offset == 0) {
        Consume(length);
        return;
    }
    uint8_t* at = data_.data() + pos_ + offset;
    std::memmove(at, at + length, static_cast<size_t>(unread - offset - length));
    end_ -= length;
}

}  // namespace qvx
