#include "../src/TilePng.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qvx;

// The filter byte of each row of a PNG of 8-bit RGBA rows of `width`
// pixels: its IDAT chunks joined and inflated.
std::vector<int> RowFilters(const std::string& png, int width, int height) {
    std::string idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
        const size_t n = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0) idat.append(png, at + 8, n);
        at += 12 + n;
    }
    const size_t stride = 1 + 4 * static_cast<size_t>(width);
    std::vector<unsigned char> raw(stride * static_cast<size_t>(height));
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) != Z_OK ||
        size != raw.size())
        return {};
    std::vector<int> filters;
    for (int y = 0; y < height; ++y) filters.push_back(raw[static_cast<size_t>(y) * stride]);
    return filters;
}

std::string QtPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", 0)) return {};
    return bytes.toStdString();
}

// Tiles whose rows favour each filter in turn, ties among them (flat and
// repeating areas) and noise, with varying and zero alpha, at three
// resolutions (Qt keeps a resolution above zero and always writes it).
TEST(TilePng, GivesTheBytesOfQtsWriterAndUsesEveryFilter) {
    std::mt19937 random(11);
    const std::function<QRgb(int, int)> patterns[] = {
        [](int, int) { return qRgba(200, 30, 90, 255); },
        [](int x, int) { return qRgba(x * 2, 255 - x, x / 3, 255); },
        [](int, int y) { return qRgba(y * 2, y, 255 - y, 200); },
        [](int x, int y) { return qRgba((x + y) & 255, (3 * x + 2 * y) & 255, (x * y) & 255, (x ^ y) & 255); },
        [&](int, int) { return qRgba(random() & 255, random() & 255, random() & 255, random() & 255); },
        [&](int x, int y) { return (x / 16 + y / 16) % 2 ? qRgba(0, 0, 0, 0) : qRgba(x, y, random() & 7, 255); },
        [&](int x, int y) { return qRgba((x * x + y) & 255, y & 0xf0, (x + (random() & 3)) & 255, 255 - (y & 1)); },
    };
    std::set<int> used;
    TTilePng encoder(128);
    for (const auto& pixel : patterns)
        for (const int dpm : {3780, 2835, 1}) {
            QImage tile(128, 128, QImage::Format_ARGB32);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) tile.setPixel(x, y, pixel(x, y));
            tile.setDotsPerMeterX(dpm);
            tile.setDotsPerMeterY(dpm);
            const std::string qt = QtPng(tile);
            ASSERT_FALSE(qt.empty());
            ASSERT_TRUE(encoder.Encode(tile.constBits(), tile.bytesPerLine(), tile.dotsPerMeterX(), tile.dotsPerMeterY()));
            EXPECT_TRUE(encoder.Bytes() == qt)
                << "pattern " << (&pixel - patterns) << ", " << dpm << " dots a metre: " << encoder.Bytes().size()
                << " bytes against Qt's " << qt.size();
            const std::vector<int> filters = RowFilters(encoder.Bytes(), 128, 128);
            ASSERT_EQ(filters.size(), 128u);
            used.insert(filters.begin(), filters.end());
        }
    EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 4}));
}

// A tile taken from inside a wider image, rows a stride apart.
TEST(TilePng, ReadsItsTileOutOfAWiderImage) {
    QImage image(300, 140, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x & 255, (x * y) & 255, y, 255 - (x & 63)));
    const QImage tile = image.copy(130, 7, 128, 128);
    TTilePng encoder(128);
    ASSERT_TRUE(
        encoder.Encode(image.constScanLine(7) + 130 * 4, image.bytesPerLine(), tile.dotsPerMeterX(), tile.dotsPerMeterY()));
    EXPECT_TRUE(encoder.Bytes() == QtPng(tile));
}

// The fast form of the filters against the plain one, row by row, on
// lengths with and without a tail past the last whole 16 bytes.
TEST(TilePng, FastFiltersMatchThePlainOnes) {
    std::mt19937 random(5);
    for (const size_t n : {4u, 12u, 20u, 64u, 68u, 508u, 512u}) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint8_t> row(n + 4), prior(n + 4);
            for (size_t i = 4; i < n + 4; ++i) {
                // Mostly small steps, sometimes anything: every branch of the Paeth choice.
                row[i] = static_cast<uint8_t>(trial % 2 ? random() : 100 + random() % 9);
                prior[i] = static_cast<uint8_t>(trial % 3 ? random() : row[i] + random() % 5);
            }
            std::vector<uint8_t> plain(5 * n), fast(5 * n);
            TRowFilters p{}, f{};
            for (int k = 1; k < 5; ++k) p.out[k] = plain.data() + k * n, f.out[k] = fast.data() + k * n;
            FilterRowPlain(row.data() + 4, prior.data() + 4, n, p);
            FilterRow(row.data() + 4, prior.data() + 4, n, f);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(f.sums[k], p.sums[k]) << n << " bytes, filter " << k;
            EXPECT_TRUE(fast == plain) << n << " bytes";
            EXPECT_EQ(f.out[0], row.data() + 4);
        }
    }
}

}  // namespace
