#include "TilePng.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvx {

namespace {

constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// libpng's zlib output buffer: an IDAT chunk is written each time it fills.
constexpr unsigned kChunk = 8192;
// The zero bytes before each raw row: the pixel left of the first, and the
// filter byte of a row sent unfiltered.
constexpr size_t kLead = 16;

void Put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void Chunk(std::string& out, const char* type, const unsigned char* data, size_t n) {
    unsigned char head[8];
    Put32(head, static_cast<uint32_t>(n));
    std::memcpy(head + 4, type, 4);
    out.append(reinterpret_cast<const char*>(head), 8);
    uLong crc = crc32(0, head + 4, 4);
    // (zlib's crc32 of no buffer is its initial value, not the sum so far.)
    if (n > 0) {
        out.append(reinterpret_cast<const char*>(data), n);
        crc = crc32(crc, data, static_cast<uInt>(n));
    }
    unsigned char tail[4];
    Put32(tail, static_cast<uint32_t>(crc));
    out.append(reinterpret_cast<const char*>(tail), 4);
}

// A filtered byte's weight: its distance from zero, 128 and above counted as negative.
inline size_t Weight(unsigned v) { return v < 128 ? v : 256 - v; }

// Byte i of each filtered form of the row, with a the byte a pixel to the
// left, b the one above and c the one above that (zero beyond the edges).
inline void FilterByte(const uint8_t* row, const uint8_t* prior, size_t i, TRowFilters& f) {
    const int x = row[i], a = row[i - 4], b = prior[i], c = prior[i - 4];
    const int p = b - c, q = a - c;
    const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
    const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
    const uint8_t v[5] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x - a), static_cast<uint8_t>(x - b),
                          static_cast<uint8_t>(x - (a + b) / 2), static_cast<uint8_t>(x - paeth)};
    for (int k = 1; k < 5; ++k) f.out[k][i] = v[k];
    for (int k = 0; k < 5; ++k) f.sums[k] += Weight(v[k]);
}

// ARGB32 as a QImage keeps it to R, G, B, A: B, G, R, A in memory on a
// little-endian machine, A, R, G, B on a big-endian one.
void ToRgba(const uint8_t* from, uint8_t* to, int pixels) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__SSE2__)
        const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
        for (; i + 4 <= pixels; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
            const __m128i r = _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                                                _mm_slli_epi32(_mm_and_si128(v, low), 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), r);
        }
#endif
        for (; i < pixels; ++i) {
            const uint8_t* s = from + 4 * i;
            uint8_t* d = to + 4 * i;
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    } else {
        for (; i < pixels; ++i) {
            const uint8_t* s = from + 4 * i;
            uint8_t* d = to + 4 * i;
            d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = s[0];
        }
    }
}

}  // namespace

void FilterRowPlain(const uint8_t* row, const uint8_t* prior, size_t n, TRowFilters& f) {
    for (size_t& s : f.sums) s = 0;
    f.out[0] = const_cast<uint8_t*>(row);
    for (size_t i = 0; i < n; ++i) FilterByte(row, prior, i, f);
}

void FilterRow(const uint8_t* row, const uint8_t* prior, size_t n, TRowFilters& f) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i s[5] = {zero, zero, zero, zero, zero};
    const auto weigh = [&](__m128i& sum, __m128i v) {
        // min(v, 256 - v) is the weight of each byte; psadbw adds them.
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    };
    const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    // The Paeth predictor of eight bytes widened to 16 bits.
    const auto paeth = [&](__m128i a, __m128i b, __m128i c) {
        const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bc = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
        return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bc));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i x = load(row + i), a = load(row + i - 4), b = load(prior + i), c = load(prior + i - 4);
        // (a + b) / 2 rounded down: the rounded-up mean less the half it added.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i lo = paeth(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i hi = paeth(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        const __m128i v[5] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b), _mm_sub_epi8(x, mean),
                              _mm_sub_epi8(x, _mm_packus_epi16(lo, hi))};
        for (int k = 1; k < 5; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(f.out[k] + i), v[k]);
        for (int k = 0; k < 5; ++k) weigh(s[k], v[k]);
    }
    for (int k = 0; k < 5; ++k)
        f.sums[k] =
            static_cast<size_t>(_mm_cvtsi128_si64(s[k])) + static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s[k], s[k])));
    f.out[0] = const_cast<uint8_t*>(row);
    for (; i < n; ++i) FilterByte(row, prior, i, f);
#else
    FilterRowPlain(row, prior, n, f);
#endif
}

TTilePng::TTilePng(int size) : size_(size), rowBytes_(4 * static_cast<size_t>(size)) {
    rows_.assign(2 * (kLead + rowBytes_), '\0');
    filtered_.assign(5 * (1 + rowBytes_), '\0');
    for (int k = 1; k < 5; ++k) filtered_[static_cast<size_t>(k) * (1 + rowBytes_)] = static_cast<char>(k);
    idat_.resize(kChunk);
}

TTilePng::~TTilePng() {
    if (zReady_) deflateEnd(&z_);
}

bool TTilePng::Compress(const uint8_t* data, size_t n, int flush) {
    // As libpng feeds its compressor: each row as it is filtered, then an
    // empty finish, a chunk written whenever the output buffer is full.
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    for (;;) {
        const int ret = deflate(&z_, flush);
        if (z_.avail_out == 0) {
            Chunk(out_, "IDAT", reinterpret_cast<const unsigned char*>(idat_.data()), kChunk);
            z_.next_out = reinterpret_cast<Bytef*>(idat_.data());
            z_.avail_out = kChunk;
            if (ret == Z_OK && flush != Z_NO_FLUSH) continue;
        }
        if (ret == Z_OK) {
            if (z_.avail_in == 0) return flush != Z_FINISH;
        } else if (ret == Z_STREAM_END && flush == Z_FINISH) {
            const size_t left = kChunk - z_.avail_out;
            if (left > 0) Chunk(out_, "IDAT", reinterpret_cast<const unsigned char*>(idat_.data()), left);
            return true;
        } else {
            return false;
        }
    }
}

bool TTilePng::Encode(const uint8_t* first, std::ptrdiff_t stride, int dpmX, int dpmY) {
    out_.assign(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    unsigned char header[13];
    Put32(header, static_cast<uint32_t>(size_));
    Put32(header + 4, static_cast<uint32_t>(size_));
    header[8] = 8;  // bits a sample
    header[9] = 6;  // RGBA
    header[10] = header[11] = header[12] = 0;
    Chunk(out_, "IHDR", header, sizeof header);
    if (dpmX > 0 || dpmY > 0) {
        unsigned char phys[9];
        Put32(phys, static_cast<uint32_t>(dpmX));
        Put32(phys + 4, static_cast<uint32_t>(dpmY));
        phys[8] = 1;  // per metre
        Chunk(out_, "pHYs", phys, sizeof phys);
    }
    // Level 9, a 32 KiB window, memory level 8, filtered data: libpng's
    // choice for rows it filters.
    if (!zReady_) {
        if (deflateInit2(&z_, 9, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) return false;
        zReady_ = true;
    } else if (deflateReset(&z_) != Z_OK) {
        return false;
    }
    z_.next_out = reinterpret_cast<Bytef*>(idat_.data());
    z_.avail_out = kChunk;
    auto* base = reinterpret_cast<uint8_t*>(rows_.data());
    uint8_t* row = base + kLead;
    uint8_t* prior = base + 2 * kLead + rowBytes_;
    std::memset(prior, 0, rowBytes_);
    auto* forms = reinterpret_cast<uint8_t*>(filtered_.data());
    TRowFilters f{};
    for (int k = 1; k < 5; ++k) f.out[k] = forms + static_cast<size_t>(k) * (1 + rowBytes_) + 1;
    for (int y = 0; y < size_; ++y) {
        ToRgba(first + y * stride, row, size_);
        FilterRow(row, prior, rowBytes_, f);
        // The least sum wins, the earlier filter on a tie, as libpng chooses.
        int best = 0;
        for (int k = 1; k < 5; ++k)
            if (f.sums[k] < f.sums[best]) best = k;
        // A row sent unfiltered has its filter byte, zero, in the lead before it.
        if (!Compress(f.out[best] - 1, 1 + rowBytes_, Z_NO_FLUSH)) return false;
        std::swap(row, prior);
    }
    if (!Compress(nullptr, 0, Z_FINISH)) return false;
    Chunk(out_, "IEND", nullptr, 0);
    return true;
}

}  // namespace qvx
