// What the drawing routines' files share: pixel blending at sub-pixel
// positions, outlines and paths through QPainter, the label font, and the
// Windows rectangle's exclusive right and bottom edges.
#pragma once

#include "maps/MapDrawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <cmath>
#include <limits>

namespace qvx {
// Supplies small inline helpers for drawing on bitmaps and painters. Fixed turns a position into
// 16.16 form, and SetPixelXS spreads a colour from such a position through BlendPixel, which
// checks the bounds and leaves the mixing to Blend. PathOf builds paths of the kind StrokeOutline
// draws.
inline namespace bitmap32 {
namespace drawingparts {

// Sine and cosine of one angle: 0.04 + 0.96 = 1, so a change to one needs a matching change to the
// other.
inline constexpr double kArrowSin = 0.2, kArrowCos = 0.9797958971132712, kArrowLength = 10.0;

// Windows rectangles: right and bottom are exclusive.
inline double Right(const QRect& r) { return r.left() + r.width(); }
inline double Bottom(const QRect& r) { return r.top() + r.height(); }

// Mixes all four channels, alpha included: 100 towards 200 at w = 0.25 gives 125. w has to stay
// within 0 to 1, or a channel could spill into its neighbour.
inline uint32_t Blend(uint32_t dst, uint32_t argb, double w) {
    auto ch = [&](int shift) {
        const double o = (dst >> shift) & 0xFF, c = (argb >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(o + w * (c - o))) << shift;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

inline void BlendPixel(Bitmap32& bmp, int x, int y, uint32_t argb, double w) {
    if (w < 0.001 || x < 0 || y < 0 || x >= bmp.width() || y >= bmp.height()) return;
    auto* line = reinterpret_cast<uint32_t*>(bmp.scanLine(y));
    line[x] = Blend(line[x], argb, std::min(w, 1.0));
}

// Sub-pixel setter: the colour at a 16.16 fixed-point position spread over
// the four pixels it covers.
inline void SetPixelXS(Bitmap32& bmp, int32_t fx, int32_t fy, uint32_t argb) {
    // The shift rounds down, so negative positions work too: -0.25 is pixel -1 with fraction 0.75,
    // giving pixel -1 a quarter and pixel 0 three quarters.
    const int x = fx >> 16, y = fy >> 16;
    const double ax = (fx & 0xFFFF) / 65536.0, ay = (fy & 0xFFFF) / 65536.0;
    BlendPixel(bmp, x, y, argb, (1 - ax) * (1 - ay));
    BlendPixel(bmp, x + 1, y, argb, ax * (1 - ay));
    BlendPixel(bmp, x, y + 1, argb, (1 - ax) * ay);
    BlendPixel(bmp, x + 1, y + 1, argb, ax * ay);
}

// Fits positions from -32768 to just under 32768.
inline int32_t Fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// fromRgba keeps the alpha, which QColor's constructor from a QRgb ignores.
inline QColor QColor32(uint32_t argb) { return QColor::fromRgba(argb); }

inline void StrokeOutline(QPainter& p, const QPainterPath& path, uint32_t argb, int width) {
    if (width < 2) {
        QPen pen(QColor32(argb));
        pen.setWidth(1);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        return;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(0.5);
    QPainterPath band = stroker.createStroke(path);
    // Winding fill keeps overlapping parts of the band solid, where odd-even fill would leave
    // holes.
    band.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor32(argb));
    p.drawPath(band);
}

inline QPainterPath PathOf(const std::vector<QPointF>& pts, bool closed) {
    QPainterPath path;
    if (pts.empty()) return path;
    path.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    if (closed) path.closeSubpath();
    return path;
}

inline QFont LabelFont(const TXNV_LayerProps& s) {
    QFont f(QString::fromStdString(s.LabelFontName));
    // Qt needs a point size above zero, hence the fallback to 8.
    f.setPointSizeF(s.LabelFontSize > 0 ? s.LabelFontSize : 8);
    return f;
}

}  // namespace drawingparts
}  // namespace bitmap32
}  // namespace qvx
