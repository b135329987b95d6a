/*
 * Draws a drawing into an RGB raster and packs such a raster into a bitmap file. RenderPreview
 * collects the segments of ForEachSegment in one pass while it measures their extents, since the
 * scale must be known before the first pixel is set. It then samples each segment into pixels
 * through Put. EncodeBmp24 works on any raster whose rgb holds width x height x 3 bytes.
 */
#include "cad/Preview.h"

#include "SegmentGeometry.h"
#include "dxf/Palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cad {

using namespace dxf;

namespace {

// The palette's colour; 7 (and anything off the palette) black on white paper.
void AciToRgb(int aci, uint8_t rgb[3]) {
    // The palette word holds red in its lowest byte: 0x007FFF gives 255, 127, 0.
    const uint32_t bgr = AciColor(aci);
    rgb[0] = static_cast<uint8_t>(bgr & 0xFF);
    rgb[1] = static_cast<uint8_t>((bgr >> 8) & 0xFF);
    rgb[2] = static_cast<uint8_t>((bgr >> 16) & 0xFF);
}

void Put(Raster& r, long x, long y, const uint8_t rgb[3]) {
    // Clips each pixel by itself, so callers may pass points outside the raster.
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
    uint8_t* p = &r.rgb[(static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)) * 3];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
}

}  // namespace

Raster RenderPreview(const Drawing& drawing, int width, int height) {
    Raster r;
    r.width = std::max(width, 0);
    r.height = std::max(height, 0);
    // 255 in each byte is the white paper, which an empty drawing returns unchanged.
    r.rgb.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3, 255);
    if (r.width == 0 || r.height == 0) return r;

    std::vector<detail::Segment> segs;
    // Infinite starting values let the first segment set all four bounds.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    detail::ForEachSegment(drawing, [&](const detail::Segment& s) {
        segs.push_back(s);
        minX = std::min({minX, s.x0, s.x1});
        maxX = std::max({maxX, s.x0, s.x1});
        minY = std::min({minY, s.y0, s.y1});
        maxY = std::max({maxY, s.y0, s.y1});
    });
    if (segs.empty()) return r;
    // Fit the extents with a one-pixel margin, same scale on both axes, centred.
    const double spanX = std::max(maxX - minX, 1e-12), spanY = std::max(maxY - minY, 1e-12);
    // Pixel centres span size - 1, less one pixel of margin on each side. At 10 pixels 7 remain,
    // so a square of 100 units gets the scale 0.07 and runs from pixel 1 to pixel 8. Tiny rasters
    // still get 1.
    const double usableW = std::max(r.width - 3, 1), usableH = std::max(r.height - 3, 1);
    double scale = std::min(usableW / spanX, usableH / spanY);
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // Pixel centres run from 0 to size - 1.
    const double offX = (r.width - 1 - spanX * scale) / 2, offY = (r.height - 1 - spanY * scale) / 2;
    const auto px = [&](double x) { return offX + (x - minX) * scale; };
    const auto py = [&](double y) { return r.height - 1 - (offY + (y - minY) * scale); };  // rows run downwards

    for (const auto& s : segs) {
        uint8_t rgb[3];
        AciToRgb(s.color, rgb);
        double x0 = px(s.x0), y0 = py(s.y0), x1 = px(s.x1), y1 = py(s.y1);
        // One step for each pixel along the longer axis leaves no gaps: 7 pixels give 7 steps and
        // 8 samples. The cap bounds the work for one segment.
        const double steps = std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
        const long n = static_cast<long>(std::min(steps, 100000.0));
        for (long i = 0; i <= n; ++i) {
            // A point has n = 0 and is set once; the test avoids dividing 0 by 0.
            const double f = n == 0 ? 0 : static_cast<double>(i) / static_cast<double>(n);
            Put(r, std::lround(x0 + (x1 - x0) * f), std::lround(y0 + (y1 - y0) * f), rgb);
        }
    }
    return r;
}

std::string EncodeBmp24(const Raster& r) {
    // Bitmap rows are padded to a multiple of 4 bytes: 7 pixels take 21 bytes, stored as 24.
    const uint32_t rowBytes = (static_cast<uint32_t>(r.width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(r.height);
    // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below, such as
    // compression, stay 0, and so does the row padding.
    std::string out(54 + imageBytes, '\0');
    auto put16 = [&](size_t at, uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(r.width));
    put32(22, static_cast<uint32_t>(r.height));  // positive: bottom-up rows
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (int y = 0; y < r.height; ++y) {
        // The raster has its top row first and the file its bottom row first, so rows are read
        // from the last one up.
        const size_t src = static_cast<size_t>(r.height - 1 - y) * static_cast<size_t>(r.width) * 3;
        const size_t dst = 54 + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < r.width; ++x) {
            const size_t s = src + static_cast<size_t>(x) * 3, d = dst + static_cast<size_t>(x) * 3;
            out[d] = static_cast<char>(r.rgb[s + 2]);  // BGR
            out[d + 1] = static_cast<char>(r.rgb[s + 1]);
            out[d + 2] = static_cast<char>(r.rgb[s]);
        }
    }
    return out;
}

}  // namespace cad
