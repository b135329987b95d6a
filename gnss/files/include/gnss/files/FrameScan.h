// The cutting of a byte stream into checked frames that the binary stream
// readers share: bytes come in pieces of any size, a frame start whose
// bytes have not all come waits for more (at the end it is stepped over),
// and anything else that is no checked frame is stepped over a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx {

// frameAt(bytes, count, incomplete) gives the length of the checked frame
// at bytes (0 none); onFrame(frame, length) takes each one; onSkip(bytes,
// count, incomplete) is told of each byte stepped over. pending holds the
// bytes not yet cut from `at` on.
template <class FrameAt, class OnFrame, class OnSkip>
void ScanFrames(std::vector<uint8_t>& pending, size_t& at, bool atEnd, FrameAt&& frameAt, OnFrame&& onFrame, OnSkip&& onSkip) {
    while (at < pending.size()) {
        bool incomplete = false;
        const uint8_t* p = pending.data() + at;
        const size_t n = frameAt(p, pending.size() - at, incomplete);
        if (n == 0) {
            if (incomplete && !atEnd) break;
            onSkip(p, pending.size() - at, incomplete);
            ++at;
            continue;
        }
        at += n;
        // The handler feeds no bytes back: the frame stays in place until it returns.
        onFrame(p, n);
    }
    // Bytes read are dropped once they are a good part of what is held.
    if (at > 65536 || at * 2 > pending.size()) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
        at = 0;
    }
}

template <class FrameAt, class OnFrame>
void ScanFrames(std::vector<uint8_t>& pending, size_t& at, bool atEnd, FrameAt&& frameAt, OnFrame&& onFrame) {
    ScanFrames(pending, at, atEnd, frameAt, onFrame, [](const uint8_t*, size_t, bool) {});
}

}  // namespace qvx
