// The check the stream readers' fuzz targets share: the same things come
// out however the bytes are split, and a frame found at the start lies
// within them.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes fed in two pieces, split where told, and the stream ended.
template <class Reader>
void FeedInTwo(Reader& reader, const uint8_t* data, size_t size, size_t split) {
    reader.Feed(data, split);
    reader.Feed(data + split, size - split);
    reader.Finish();
}

// read(data, size, split) feeds the bytes in two pieces (FeedInTwo) and gives what came
// out (comparable with ==); frameAt(data, size, incomplete) as the reader's.
template <class Read, class FrameAt>
int CheckSplitStream(const uint8_t* data, size_t size, Read&& read, FrameAt&& frameAt) {
    if (size == 0) return 0;
    if (!(read(data, size, size) == read(data, size, data[0] % size))) __builtin_trap();
    bool incomplete = false;
    const size_t n = frameAt(data, size, incomplete);
    if (n > size || (n != 0 && incomplete)) __builtin_trap();
    return 0;
}
