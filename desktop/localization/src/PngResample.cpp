/*
 * Resizes, centres, copies and blanks QImage pictures pixel by pixel. Sources are first brought to
 * ARGB32 or RGB32, and the resampling and centring routines create their target in that same
 * format. StretchPng chooses between those two: centring when the requested size is larger in both
 * directions, resampling otherwise. The invert flag acts on alpha alone, turning a into 255 - a,
 * so it changes nothing for images without alpha.
 */
#include "localization/PngResample.h"

#include <algorithm>

namespace qvx {

namespace {

bool HasAlpha(const QImage& image) { return image.hasAlphaChannel(); }

// The image in the format these routines work on: ARGB32 with alpha, RGB32 without.
QImage Working(const QImage& image) {
    // QImage copies share pixels until one of them is written, so this copy keeps the old pixels
    // readable even when source and target are the same object.
    return image.convertToFormat(HasAlpha(image) ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

int Alpha(int value, bool invert) { return invert ? 255 - value : value; }

}  // namespace

// The cast drops the fraction, then a remainder of 0.5 or more adds one: 2.5 gives 3, 2.49 gives
// 2.
int RoundHalfUp(float x) {
    const int whole = static_cast<int>(x);
    return x - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

void CreateBlankPng(int width, int height, QImage& out) {
    // Negative sizes become 0, which yields a null image that the fill leaves alone.
    out = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    out.fill(qRgba(255, 255, 255, 255));
}

// Pixels outside either image are skipped, so the rectangle may stick out of both. With
// sourceRect.top() 4 and targetY 10, source row 6 lands in target row 12.
void CopyPngRect(const QImage& source, const QRect& sourceRect, QImage& target, bool invert, int targetX, int targetY) {
    const QImage src = Working(source);
    if (target.format() != QImage::Format_ARGB32 && target.format() != QImage::Format_RGB32) target = Working(target);
    // Source alpha is taken over only if both images have it; otherwise a written pixel keeps the
    // target's alpha and just its colour changes.
    const bool alpha = HasAlpha(src) && HasAlpha(target);
    for (int y = sourceRect.top(); y < sourceRect.top() + sourceRect.height(); ++y) {
        if (y < 0 || y >= src.height()) continue;
        const int ty = targetY + y - sourceRect.top();
        if (ty < 0 || ty >= target.height()) continue;
        for (int x = sourceRect.left(); x < sourceRect.left() + sourceRect.width(); ++x) {
            if (x < 0 || x >= src.width()) continue;
            const int tx = targetX + x - sourceRect.left();
            if (tx < 0 || tx >= target.width()) continue;
            const QRgb s = src.pixel(x, y);
            const int a = alpha ? Alpha(qAlpha(s), invert) : qAlpha(target.pixel(tx, ty));
            target.setPixel(tx, ty, qRgba(qRed(s), qGreen(s), qBlue(s), a));
        }
    }
}

// Each target pixel is the mean of a block of source pixels. With keepAspect the longer source
// side sets the scale and the argument for the other side is replaced: 400 by 200 at width 100
// gives step 4 and height 50. A square source follows height.
void ResamplePng(const QImage& source, QImage& target, int width, bool invert, bool keepAspect, int height) {
    const QImage src = Working(source);
    const int sw = src.width(), sh = src.height();
    // Only a size that will be used must be positive: a wide source with keepAspect may come with
    // height 0.
    const bool byWidth = !keepAspect || sw > sh, byHeight = !keepAspect || sw <= sh;
    if (sw <= 0 || sh <= 0 || (byWidth && width <= 0) || (byHeight && height <= 0)) {
        target = QImage();
        return;
    }
    float rowStep, colStep;
    if (keepAspect) {
        float step;
        if (sw > sh) {
            step = static_cast<float>(sw) / static_cast<float>(width);
            height = RoundHalfUp(static_cast<float>(sh) / step);
        } else {
            step = static_cast<float>(sh) / static_cast<float>(height);
            width = RoundHalfUp(static_cast<float>(sw) / step);
        }
        rowStep = colStep = step;
    } else {
        rowStep = static_cast<float>(sh) / static_cast<float>(height);
        colStep = static_cast<float>(sw) / static_cast<float>(width);
    }
    // A thin source can round down to nothing: 1000 by 3 at width 100 gives a height of 0.3, so 0,
    // which is raised to one row.
    width = std::max(width, 1);
    height = std::max(height, 1);
    target = QImage(width, height, src.format());
    const bool srcAlpha = HasAlpha(src), dstAlpha = HasAlpha(target);
    // The band of source indexes of one step: from the previous end to the
    // new one, both included, the end held inside the source.
    auto band = [](float& d, float step, int size, int& first, int& last) {
        const float e = d;
        d = e + step;
        // With size 8 and step 4 the bands are 0 to 4 and 4 to 7: the second end, 8, is pulled
        // back inside, and neighbouring bands share an index.
        if (RoundHalfUp(d) >= size) d = static_cast<float>(size - 1);
        first = std::clamp(RoundHalfUp(e), 0, size - 1);
        last = std::clamp(RoundHalfUp(d), 0, size - 1);
        if (first > last) first = last;
    };
    float rowPos = 0;
    for (int ty = 0; ty < height; ++ty) {
        int r0, r1;
        band(rowPos, rowStep, sh, r0, r1);
        // Columns start over for each target row, while rowPos carries on from the previous row's
        // end.
        float colPos = 0;
        for (int tx = 0; tx < width; ++tx) {
            int c0, c1;
            band(colPos, colStep, sw, c0, c1);
            // At 255 per sample, a 32-bit sum would overflow after about 8.4 million samples.
            long long sr = 0, sg = 0, sb = 0, sa = 0, count = 0;
            for (int y = r0; y <= r1; ++y)
                for (int x = c0; x <= c1; ++x) {
                    const QRgb p = src.pixel(x, y);
                    sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
                    if (srcAlpha) sa += qAlpha(p);
                    ++count;
                }
            const float n = static_cast<float>(count);
            const int a = dstAlpha ? Alpha(RoundHalfUp(static_cast<float>(sa) / n), invert) : 255;
            target.setPixel(tx, ty,
                            qRgba(RoundHalfUp(static_cast<float>(sr) / n), RoundHalfUp(static_cast<float>(sg) / n),
                                  RoundHalfUp(static_cast<float>(sb) / n), a));
        }
    }
}

// Lays the source's middle on the target's middle without scaling; a smaller target crops it. For
// width 100 and a source 40 wide, sx is i - 30, so columns 30 to 69 show the picture.
void CenterPng(const QImage& source, QImage& target, int width, bool invert, int height) {
    const QImage src = Working(source);
    target = QImage(std::max(width, 0), std::max(height, 0), src.format());
    const bool alpha = HasAlpha(target);
    const int b = RoundHalfUp(static_cast<float>(width) / 2), c = RoundHalfUp(static_cast<float>(height) / 2);
    const int d = RoundHalfUp(static_cast<float>(src.width()) / 2), e = RoundHalfUp(static_cast<float>(src.height()) / 2);
    for (int r = 0; r < target.height(); ++r) {
        const int sy = e + r - c;
        for (int i = 0; i < target.width(); ++i) {
            const int sx = d + i - b;
            if (sy < 0 || sy >= src.height() || sx < 0 || sx >= src.width()) {
                // Padding is white with alpha 0, which invert turns into 255 like any other alpha.
                target.setPixel(i, r, qRgba(255, 255, 255, invert ? 255 : 0));
                continue;
            }
            const QRgb p = src.pixel(sx, sy);
            target.setPixel(i, r, qRgba(qRed(p), qGreen(p), qBlue(p), alpha ? Alpha(qAlpha(p), invert) : 255));
        }
    }
}

// Both sizes must exceed the source to avoid resampling. A 100 by 100 source asked for 200 by 50
// is resampled, and with keepAspect comes out 50 by 50.
void StretchPng(const QImage& source, QImage& target, int width, bool invert, bool keepAspect, int height) {
    if (width > source.width() && height > source.height())
        CenterPng(source, target, width, invert, height);
    else
        ResamplePng(source, target, width, invert, keepAspect, height);
}

}  // namespace qvx
