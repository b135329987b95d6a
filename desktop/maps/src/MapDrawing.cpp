// Lines, paths, polygons, ellipses and arcs on 32-bit bitmaps, and the
// samples of the layer style windows.
#include "maps/MapDrawing.h"

#include "DrawingParts.h"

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
// Names of their own: the project objects have routines of the same names
// with other colour scales.
inline namespace bitmap32 {

using namespace drawingparts;

// Negative sizes are clamped to 0, which gives a null image, and the fill then has nothing to
// write. The fill value goes in as the raw pixel, alpha byte included.
Bitmap32 MakeBitmap32(int width, int height, uint32_t argb) {
    Bitmap32 b(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    b.fill(argb);
    return b;
}

// The high byte is dropped before the conversion. Inverting takes the complement of the low 24
// bits: 0x0000FF becomes 0xFFFF00.
uint32_t Color32(uint32_t winColor, bool inverted) {
    if (inverted) winColor = 0xFFFFFFu - (winColor & 0xFFFFFFu);
    return WinColorToRgb(winColor & 0xFFFFFFu);
}

// Walks from the second point to the first in steps of one pixel and sets w pixels across the line
// at each step. Segments shorter than half a pixel draw nothing, which also keeps the division by
// len away from zero.
void DrawThickLine32(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2, dy = y1 - y2, len = std::hypot(dx, dy);
    if (len < 0.5) return;
    const uint32_t c = Color32(pen.Color, inverted);
    const double ux = dx / len, uy = dy / len;  // from the second point to the first
    // The normal is the direction turned by a quarter circle, so moving along it changes the width
    // and not the length.
    const double nx = -uy, ny = ux;
    const int w = std::max(pen.Width, 1);
    // Centred across the line: offsets -(w-1)/2 .. (w-1)/2.
    const double centre = w / 2.0 - 0.5;
    // Both ends are included, so a line of length 10 takes 11 steps. Rounding can put the last
    // step up to half a pixel off the first point.
    const long steps = std::lround(len);
    for (long i = 0; i <= steps; ++i) {
        const double px = x2 + ux * static_cast<double>(i), py = y2 + uy * static_cast<double>(i);
        for (int k = 0; k < w; ++k) {
            // For w = 3 the offsets are -1, 0 and 1; for w = 2 they are -0.5 and 0.5.
            const double off = k - centre;
            SetPixelXS(bmp, Fixed(px + nx * off), Fixed(py + ny * off), c);
        }
    }
}

void DrawClippedLine(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, double x1, double y1, double x2,
                     double y2) {
    if (ClipSegmentToRect(x1, y1, x2, y2, clip)) DrawThickLine32(bmp, pen, inverted, x1, y1, x2, y2);
}

// Draws with coverage weights by walking the longer axis pixel by pixel and spreading the width
// over the shorter one. Steep lines have x and y exchanged here and exchanged back in plot, so one
// loop serves both cases.
void DrawLineAA(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2) {
    if (std::hypot(x2 - x1, y2 - y1) < 0.5) return;
    const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The divisor can't be zero: the length is at least 0.5 and x is the longer axis by now, so x2
    // - x1 is at least about 0.35. The gradient stays within -1 to 1.
    const double gradient = (y2 - y1) / (x2 - x1);
    const int w = std::max(pen.Width, 1);
    const uint32_t penArgb = Color32(pen.Color);
    // Maps the walking axes back to x and y and does the bounds check for the whole routine, so
    // the loop below may run past the bitmap.
    auto plot = [&](int major, int minor, double weight) {
        const int px = steep ? minor : major, py = steep ? major : minor;
        if (px < 0 || py < 0 || px >= bmp.width() || py >= bmp.height() || weight < 0.001) return;
        uint32_t c = penArgb;
        // An inverted line ignores the pen colour: each pixel is blended towards the complement of
        // what the bitmap holds there, so the line shows up against its background.
        if (inverted) {
            const uint32_t own = reinterpret_cast<const uint32_t*>(bmp.constScanLine(py))[px];
            c = 0xFF000000u | (0xFFFFFFu - (own & 0xFFFFFFu));
        }
        BlendPixel(bmp, px, py, c, weight);
    };
    const int first = static_cast<int>(std::lround(x1)), last = static_cast<int>(std::lround(x2));
    for (int x = first; x <= last; ++x) {
        double endWeight = 1.0;
        // The end pixels count by the part of them that the line covers. Pixel 2 spans 1.5 to 2.5,
        // so a line starting at 2.25 gives it 0.25; one ending at 7.25 gives pixel 7 0.75.
        if (x == first) endWeight = 1.0 - (x1 + 0.5 - std::floor(x1 + 0.5));
        if (x == last) endWeight = std::min(endWeight, x2 + 0.5 - std::floor(x2 + 0.5));
        // When both ends fall in one pixel, its weight is simply the length covered along the
        // walking axis.
        if (first == last) endWeight = x2 - x1;
        const double centre = std::round((y1 + gradient * (x - x1)) * 100.0) / 100.0;
        // The weights across add up to w. With w = 2 and centre 5.3, top is 4.8, base 4 and f 0.8:
        // pixel 4 gets 0.2, pixel 5 gets 1 and pixel 6 gets 0.8.
        const double top = centre - (w - 1) / 2.0;
        const int base = static_cast<int>(std::floor(top));
        const double f = top - base;
        // w - 1 full pixels around the centre, one partial pixel each side
        plot(x, base, (1 - f) * endWeight);
        for (int k = 1; k < w; ++k) plot(x, base + k, endWeight);
        plot(x, base + w, f * endWeight);
    }
}

// Draws two barbs from the tip back along the line, each turned to one side by the same angle. A
// segment shorter than a barb gets no head.
void DrawArrowHead(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, QPointF tip, QPointF from) {
    const double dx = from.x() - tip.x(), dy = from.y() - tip.y(), len = std::hypot(dx, dy);
    if (len < kArrowLength) return;
    const double ux = dx / len, uy = dy / len;
    for (double s : {kArrowSin, -kArrowSin}) {
        // A plain rotation of the unit direction; changing the sign of s mirrors the second barb
        // across the line.
        const double rx = ux * kArrowCos - uy * s, ry = ux * s + uy * kArrowCos;
        DrawClippedLine(bmp, pen, clip, inverted, tip.x(), tip.y(), tip.x() + rx * kArrowLength, tip.y() + ry * kArrowLength);
    }
}

// A closed path is filled and given the region border, and the line and arrow settings play no
// part. An open path is stroked with the line settings and may get an arrow at its last point.
// Inversion changes the outline and leaves the fill colour as it is.
void DrawStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed,
                    const TXNV_LayerProps& style) {
    if (pts.size() < 2) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = PathOf(pts, closed);
    if (closed) {
        if (!style.FillTransparent) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor32(Color32(style.FillColor)));
            p.drawPath(path);
        }
        if (style.RegionBorderStyle != 0)
            StrokeOutline(p, path, Color32(style.RegionBorderColor, inverted), style.RegionBorderWidth);
        return;
    }
    if (!style.LineVisible) return;
    StrokeOutline(p, path, Color32(style.LineColor, inverted), style.LineWidth);
    // The arrow head sets pixels in the bitmap directly, so the painter has to finish with the
    // image first.
    p.end();
    const QPointF last = pts.back(), prev = pts[pts.size() - 2];
    const QPoint lastPx(static_cast<int>(std::lround(last.x())), static_cast<int>(std::lround(last.y())));
    // The head is drawn when the rounded last point lies within the clip, so a line that ends
    // outside gets none at that end.
    if (style.DrawArrow && clip.contains(lastPx))
        DrawArrowHead(bmp, TPen32{style.LineColor, style.LineWidth}, clip, false, last, prev);
}

// With asSymbols the points are places for the layer picture and no line is drawn. Otherwise every
// segment is clipped and drawn as a two-point line of its own, so parts far outside the view cost
// no stroking.
void DrawClippedStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool asSymbols, bool inverted,
                           const TXNV_LayerProps& style) {
    if (asSymbols) {
        if (style.Symbol.isNull()) return;
        // The picture is inverted once, ahead of the loop, and not for every point.
        const QImage pic = inverted ? InvertPng(style.Symbol) : style.Symbol;
        for (const QPointF& v : pts) DrawPictureCentred(bmp, pic, v.x(), v.y());
        return;
    }
    // Built from width and height because QRect::right() is left + width - 1: for a width of 100
    // at 0 it is 99, while the real edge is 100.
    const QRectF r(clip.left(), clip.top(), clip.width(), clip.height());
    for (size_t i = 1; i < pts.size(); ++i) {
        QPointF a = pts[i - 1], b = pts[i];
        if (ClipSegment(a, b, r)) DrawStyledPath(clip, bmp, {a, b}, inverted, false, style);
    }
}

// Puts all rings into one path and fills it by the odd-even rule, so a ring inside another becomes
// a hole whatever its direction. With starts {0, 4} and 7 points the rings are points 0 to 3 and 4
// to 6.
void DrawPolygonWithHoles(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted,
                          const TXNV_LayerProps& style) {
    if (pts.size() < 3) return;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::vector<int> starts = partStarts.empty() ? std::vector<int>{0} : partStarts;
    for (size_t k = 0; k < starts.size(); ++k) {
        // Starts are clamped to the number of points, so a start beyond the end can't index
        // outside pts.
        const size_t from = static_cast<size_t>(std::clamp(starts[k], 0, static_cast<int>(pts.size())));
        const size_t to =
            k + 1 < starts.size() ? static_cast<size_t>(std::clamp(starts[k + 1], 0, static_cast<int>(pts.size()))) : pts.size();
        // Empty rings, and starts that run backwards, are skipped.
        if (to <= from) continue;
        path.moveTo(pts[from]);
        for (size_t i = from + 1; i < to; ++i) path.lineTo(pts[i]);
        path.closeSubpath();
    }
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Here the fill is inverted too, unlike in DrawStyledPath.
    uint32_t fill = Color32(style.FillColor, inverted);
    if (style.FillTransparent) fill &= 0x00FFFFFFu;
    if (!style.FillTransparent) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor32(fill));
        p.drawPath(path);
    }
    if (style.RegionBorderStyle != 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        // The border is at least 2 wide here, whatever the style says.
        StrokeOutline(p, path, Color32(style.RegionBorderColor, inverted), std::max(style.RegionBorderWidth, 2));
    }
}

// Points of an ellipse turned by rotation, in radians. The count follows the larger half-axis: 50
// gives 100 points, and from 180 up it stays at 360. A half-axis that rounds to 0 gives an empty
// list. The first point is not repeated at the end, so callers close the path.
std::vector<QPointF> EllipsePoints(double rotation, double a, double b, double cx, double cy) {
    const long n = std::min<long>(360, 2 * std::lround(std::max(a, b)));
    std::vector<QPointF> pts;
    if (n <= 0) return pts;
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    for (long i = 0; i < n; ++i) {
        const double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        const double ex = a * std::cos(t), ey = b * std::sin(t);
        // Each point is first found on the unturned ellipse, then rotated, then moved to the
        // centre.
        pts.emplace_back(cx + ex * cr - ey * sr, cy + ex * sr + ey * cr);
    }
    return pts;
}

// The fill colour is used as given, alpha included, while the outline goes through Color32. A null
// outline means no outline.
void DrawEllipse32(Bitmap32& bmp, bool filled, uint32_t fillArgb, const TPen32* outline, double rotation, double a, double b,
                   double cx, double cy) {
    const auto pts = EllipsePoints(rotation, a, b, cx, cy);
    if (pts.empty()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = PathOf(pts, true);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor32(fillArgb));
        p.drawPath(path);
    }
    if (outline) StrokeOutline(p, path, Color32(outline->Color), outline->Width);
}

void DrawPolygon32(Bitmap32& bmp, const std::vector<QPointF>& pts, bool filled, uint32_t fillArgb, const TPen32* outline) {
    if (pts.empty()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path = PathOf(pts, true);
    // Winding fill keeps areas filled where a polygon overlaps itself in the same direction;
    // odd-even would leave gaps there.
    path.setFillRule(Qt::WindingFill);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor32(fillArgb));
        p.drawPath(path);
    }
    if (outline) StrokeOutline(p, path, Color32(outline->Color), outline->Width);
}

Bitmap32 PngToBitmap32(const QImage& png) { return png.isNull() ? Bitmap32() : png.convertToFormat(QImage::Format_ARGB32); }

// The centre of the circle through three points. With (1,0), (0,1) and (-1,0), d is 4 and the
// centre comes out as (0,0).
QPointF CircleCentre(QPointF p1, QPointF p2, QPointF p3) {
    const double ax = p1.x(), ay = p1.y(), bx = p2.x(), by = p2.y(), cx = p3.x(), cy = p3.y();
    // Four times the signed area of the triangle. Points on one line make it zero and the result
    // infinite or NaN, which ArcPoints turns into an empty list.
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return {(a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d, (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d};
}

// Points on the arc that joins p1 and p3 through p2, about one for every step radians. The list
// starts at whichever end has the smaller angle, so it can run from p3 to p1; callers must not
// count on the order.
std::vector<QPointF> ArcPoints(double step, QPointF p1, QPointF p2, QPointF p3) {
    std::vector<QPointF> out;
    const QPointF c = CircleCentre(p1, p2, p3);
    const double r = std::hypot(p3.x() - c.x(), p3.y() - c.y());
    // The negated comparisons reject NaN as well as zero and negative values.
    if (!(r > 0) || !std::isfinite(r) || !(step > 0)) return out;
    auto angle = [&](QPointF p) {
        double a = std::atan2(p.y() - c.y(), p.x() - c.x());
        // atan2 gives -pi to pi; the shift to 0 to 2 pi lets the three angles be compared
        // directly.
        return a < 0 ? a + 2 * M_PI : a;
    };
    double a1 = angle(p1), a2 = angle(p2), a3 = angle(p3);
    QPointF start = p1, end = p3;
    if (a3 < a1) {
        std::swap(a1, a3);
        std::swap(start, end);
    }
    // If p2 lies between the ends, the arc runs upwards from a1 to a3; otherwise it runs downwards
    // through angle 0. With p1 at 10, p2 at 0 and p3 at 350 degrees the span is 20 degrees, walked
    // down from 10.
    const bool shortWay = a2 > a1 && a2 < a3;
    const double span = shortWay ? a3 - a1 : 2 * M_PI - (a3 - a1);
    const double dir = shortWay ? 1.0 : -1.0;
    const long n = std::lround(span / step);
    if (n <= 0) return out;
    out.push_back(start);
    // Yields n points in all: the given start, n - 2 computed ones and the given end. The ends are
    // copied, not computed, so they match the input exactly.
    for (long i = 1; i + 1 < n; ++i) {
        double a = a1 + dir * step * static_cast<double>(i);
        while (a > M_PI) a -= 2 * M_PI;
        while (a <= -M_PI) a += 2 * M_PI;
        out.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    if (n > 1) out.push_back(end);
    return out;
}

void DrawArc3Points(const QRect& clip, Bitmap32& bmp, const TXNV_LayerProps& style, bool inverted, QPointF p1, QPointF p2,
                    QPointF p3) {
    // This step divides a full circle into 360 parts, so an arc has at most 360 points.
    const auto pts = ArcPoints(0.017453292519943295, p1, p2, p3);
    if (!pts.empty()) DrawClippedStyledPath(clip, bmp, pts, false, inverted, style);
}

// Halves go up for positive values, 2.5 to 3; negative values are cut towards zero, -2.7 to -2.
double RoundHalfUp(double x) {
    const double t = std::trunc(x);
    return (x - t >= 0.5 && x >= 0) ? t + 1 : t;
}

std::vector<QPointF> ArcHitPoints(bool clockwise, QPointF start, QPointF centre, QPointF end) {
    std::vector<QPointF> out;
    const double r = std::hypot(start.x() - centre.x(), start.y() - centre.y());
    if (!(r > 0)) return out;
    const double c = std::hypot(end.x() - start.x(), end.y() - start.y());
    const long n = std::lround((static_cast<double>(std::lround(r - c * c / (2 * r))) + 1) / 10.0);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    out.front() = start;
    // The inner points run from the start towards the end (also leftwards).
    const double dx = end.x() - start.x();
    for (long k = 1; k + 1 < n; ++k) {
        const double x = start.x() + static_cast<double>(k) * dx / static_cast<double>(n);
        // Solves the circle equation for y at this x. Rounding can make the difference slightly
        // negative near the sides of the circle, hence the 0.0 before the square root.
        const double root = std::sqrt(std::max(0.0, r * r - (x - centre.x()) * (x - centre.x())));
        out[static_cast<size_t>(k)] = QPointF(x, clockwise ? centre.y() + root : centre.y() - root);
    }
    if (n > 1) out.back() = end;
    return out;
}

// Draws several parts in one go: the closed parts are filled together first, then the outlines go
// on top. Inversion applies to the outlines alone.
void DrawMultiPath(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted, bool closed,
                   const TXNV_LayerProps& style) {
    if (pts.size() < 2) return;
    std::vector<std::pair<size_t, size_t>> parts;  // [begin, end)
    std::vector<int> starts = partStarts;
    // A missing 0 is put in front so that the points before the first start are kept: {5} with 12
    // points gives [0, 5) and [5, 12).
    if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t b = static_cast<size_t>(std::clamp(starts[i], 0, static_cast<int>(pts.size())));
        const size_t e =
            i + 1 < starts.size() ? static_cast<size_t>(std::clamp(starts[i + 1], 0, static_cast<int>(pts.size()))) : pts.size();
        if (e > b) parts.emplace_back(b, e);
    }
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath whole;
    std::vector<QPainterPath> outlines;
    for (const auto& [b, e] : parts) {
        const QPainterPath part = PathOf(
            std::vector<QPointF>(pts.begin() + static_cast<std::ptrdiff_t>(b), pts.begin() + static_cast<std::ptrdiff_t>(e)),
            closed);
        whole.addPath(part);
        outlines.push_back(part);
    }
    if (closed && !style.FillTransparent) {
        whole.setFillRule(Qt::WindingFill);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor32(Color32(style.FillColor)));
        p.drawPath(whole);
    }
    // Placed after the fill, so a closed shape with an invisible line still shows its area.
    if (!style.LineVisible) return;
    const uint32_t line = Color32(style.LineColor, inverted);
    if (partStarts.empty())
        StrokeOutline(p, whole, line, style.LineWidth);
    else
        for (const QPainterPath& o : outlines) StrokeOutline(p, o, line, style.LineWidth);
}

// Clips segment by segment and draws each as an open path, so nothing is filled even when closed
// is set.
void DrawClippedPolyline(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed,
                         const TXNV_LayerProps& style) {
    const QRectF r(clip.left(), clip.top(), clip.width(), clip.height());
    const size_t n = pts.size();
    // A closed line of more than two points has one more segment, from the last point to the
    // first, which the modulo below supplies. With two points it would only retrace the first
    // segment. The test of n keeps n - 1 from wrapping round for an empty list.
    const size_t segments = closed && n > 2 ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < segments; ++i) {
        QPointF a = pts[i], b = pts[(i + 1) % n];
        if (ClipSegment(a, b, r)) DrawMultiPath(bmp, {a, b}, {}, inverted, false, style);
    }
}

// The tip is at the second point and the barbs open towards the first. Unlike DrawArrowHead there
// is no least length, and the painter's current pen is used.
void DrawCanvasArrowHead(QPainter& p, double x1, double y1, double x2, double y2) {
    constexpr double sn = 0.25, cs = 0.9682458365518543, len = 6.0;
    const double dx = x1 - x2, dy = y1 - y2, l = std::hypot(dx, dy);
    if (!(l > 0)) return;
    const double ux = dx / l, uy = dy / l;
    for (double s : {sn, -sn}) {
        const double rx = ux * cs - uy * s, ry = ux * s + uy * cs;
        p.drawLine(QPointF(x2, y2), QPointF(x2 + rx * len, y2 + ry * len));
    }
}

void DrawSymbolSample(QPainter& p, const QRect& r, const QImage& picture) {
    if (picture.isNull()) return;
    for (const auto& [dx, dy] : {std::pair{1, 1}, {5, 2}, {9, 3}, {11, 6}, {12, 9}, {11, 12}})
        p.drawImage(QPoint(r.left() + dx, r.top() + dy), picture);
}

void DrawLineSampleCanvas(QPainter& p, const QRect& r, const TXNV_LayerProps& style) {
    if (!style.LineVisible) return;
    const QPen saved = p.pen();
    QPen pen(QColor32(Color32(style.LineColor)));
    // The sample shows the layer's colour; its width stays 1 whatever the style holds. The
    // painter's own pen is put back at the end.
    pen.setWidth(1);
    p.setPen(pen);
    const QPointF a(r.left() + 1, r.top() + 15), b(r.left() + 15, r.top() + 1);
    p.drawLine(a, b);
    DrawCanvasArrowHead(p, a.x(), a.y(), b.x(), b.y());
    p.setPen(saved);
}

}  // namespace bitmap32
}  // namespace qvx
