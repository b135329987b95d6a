// PNG of a background tile, written here rather than through libpng: the
// filter choice of libpng's writer, made byte by byte, was a third of a
// tile's time. The bytes are libpng's with the settings the tile files have
// always had (8-bit RGBA, zlib level 9, every row filtered, the resolution
// in pHYs), which are also what Qt's PNG writer gives at quality 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <zlib.h>

namespace qvx {

// The five filtered forms of one row of n bytes of 4-byte pixels, as libpng
// weighs them: out[f] (n bytes) the row under filter f (0 none, which is
// the row itself and is not written, 1 sub, 2 up, 3 average, 4 Paeth) and
// sums[f] its bytes' distances from zero, a byte of 128 or more counted as
// negative. row and prior each have 4 readable bytes before them, which
// must be zero (the pixel left of the first); prior is all zero above the
// first row. Kept apart for the test that holds the fast form to the plain.
struct TRowFilters {
    uint8_t* out[5];
    size_t sums[5];
};
void FilterRowPlain(const uint8_t* row, const uint8_t* prior, size_t n, TRowFilters& f);
void FilterRow(const uint8_t* row, const uint8_t* prior, size_t n, TRowFilters& f);

// One encoder a thread: it keeps its compressor and row buffers from tile
// to tile.
class TTilePng {
public:
    explicit TTilePng(int size);
    ~TTilePng();
    TTilePng(const TTilePng&) = delete;
    TTilePng& operator=(const TTilePng&) = delete;

    // size rows of size ARGB32 pixels as a QImage keeps them, from first,
    // stride bytes apart; the resolution (dots per metre) goes in a pHYs
    // chunk when either is above zero. False when zlib fails, the output
    // then undefined.
    bool Encode(const uint8_t* first, std::ptrdiff_t stride, int dpmX, int dpmY);
    const std::string& Bytes() const { return out_; }

private:
    bool Compress(const uint8_t* data, size_t n, int flush);

    int size_;
    size_t rowBytes_;
    z_stream z_{};
    bool zReady_ = false;
    // The raw rows (this one and the one above), each behind 16 zero bytes,
    // and the filtered forms with their filter byte first.
    std::string rows_;
    std::string filtered_;
    std::string idat_;  // zlib's output until it fills a chunk
    std::string out_;
};

}  // namespace qvx
