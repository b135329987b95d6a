// Picture resampling: sizes, the shared-border box rule, centring margins and
// the rectangle copy at the edges.
#include "localization/PngResample.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

// A picture whose red byte is its column and green byte its row.
QImage Ramp(int w, int h, int alpha = 200) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 10, y * 10, 7, alpha));
    return img;
}

TEST(PngResample, RoundHalfUp) {
    EXPECT_EQ(RoundHalfUp(2.5f), 3);
    EXPECT_EQ(RoundHalfUp(2.49f), 2);
    EXPECT_EQ(RoundHalfUp(0.0f), 0);
    EXPECT_EQ(RoundHalfUp(-1.5f), -1);  // negative values truncate
}

TEST(PngResample, KeepAspectSizes) {
    QImage out;
    ResamplePng(Ramp(32, 16), out, 16, false, true, 0);
    EXPECT_EQ(out.size(), QSize(16, 8));
    ResamplePng(Ramp(16, 32), out, 0, false, true, 8);
    EXPECT_EQ(out.size(), QSize(4, 8));
    ResamplePng(Ramp(30, 10), out, 6, false, false, 5);
    EXPECT_EQ(out.size(), QSize(6, 5));
}

TEST(PngResample, SameSizeBoxesShareBorders) {
    const QImage src = Ramp(4, 3);
    QImage out;
    ResamplePng(src, out, 4, false, false, 3);
    ASSERT_EQ(out.size(), QSize(4, 3));
    // Pixel (0,0) averages columns 0..1 and rows 0..1: red (0+10)/2 = 5, green 5.
    EXPECT_EQ(qRed(out.pixel(0, 0)), 5);
    EXPECT_EQ(qGreen(out.pixel(0, 0)), 5);
    // Column 1 spans 1..2: red 15; the last column and row take one source line.
    EXPECT_EQ(qRed(out.pixel(1, 0)), 15);
    EXPECT_EQ(qRed(out.pixel(3, 2)), 30);
    EXPECT_EQ(qGreen(out.pixel(3, 2)), 20);
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 200);
    ResamplePng(src, out, 4, true, false, 3);
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 55);
}

TEST(PngResample, FitCentresSmallPicturesAndResamplesOthers) {
    const QImage src = Ramp(10, 10, 255);
    QImage out;
    StretchPng(src, out, 20, false, true, 20);
    ASSERT_EQ(out.size(), QSize(20, 20));
    // A transparent white margin of 5 pixels, the picture unchanged inside.
    EXPECT_EQ(out.pixel(4, 10), qRgba(255, 255, 255, 0));
    EXPECT_EQ(out.pixel(10, 4), qRgba(255, 255, 255, 0));
    EXPECT_EQ(out.pixel(15, 15), qRgba(255, 255, 255, 0));
    EXPECT_EQ(out.pixel(5, 5), src.pixel(0, 0));
    EXPECT_EQ(out.pixel(14, 14), src.pixel(9, 9));
    CenterPng(src, out, 20, true, 20);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(out.pixel(5, 5)), 0);
    // Not larger on both sides: resampled, the square's height deciding.
    StretchPng(src, out, 20, false, true, 8);
    EXPECT_EQ(out.size(), QSize(8, 8));
    StretchPng(src, out, 20, false, false, 8);
    EXPECT_EQ(out.size(), QSize(20, 8));
}

TEST(PngResample, BlankAndRectangleCopy) {
    QImage blank;
    CreateBlankPng(6, 4, blank);
    ASSERT_EQ(blank.size(), QSize(6, 4));
    EXPECT_EQ(blank.pixel(5, 3), qRgba(255, 255, 255, 255));
    // A rectangle reaching past the source: only the overlap is copied.
    const QImage src = Ramp(3, 3);
    CopyPngRect(src, QRect(1, 1, 5, 5), blank, false, 0, 0);
    EXPECT_EQ(blank.pixel(0, 0), src.pixel(1, 1));
    EXPECT_EQ(blank.pixel(1, 1), src.pixel(2, 2));
    EXPECT_EQ(blank.pixel(2, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(blank.pixel(0, 2), qRgba(255, 255, 255, 255));
    // Past the target's edge, and with the alpha complemented.
    CopyPngRect(src, QRect(0, 0, 3, 3), blank, true, 5, 3);
    EXPECT_EQ(qRed(blank.pixel(5, 3)), 0);
    EXPECT_EQ(qAlpha(blank.pixel(5, 3)), 55);
}

}  // namespace
}  // namespace qvx
