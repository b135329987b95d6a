/*
 * Draws lines, paths, polygons, arcs, pictures and text into 32-bit bitmaps, and some samples and
 * texts onto a painter. Colours in styles and pens are Windows colours with red in the low byte;
 * Color32 turns them into ARGB and does the inversion where asked. Lines and polylines are clipped
 * first and then either blended pixel by pixel through BlendPixel or stroked with QPainter through
 * StrokeOutline. Text takes the top left corner as its position and is painted from back to front:
 * background, shadow, halo, then the letters. The rest converts, tints and rotates images, picks
 * colours and loads or saves picture files by their extension.
 */
#include "maps/Drawing.h"
#include "utils/DurableReplace.h"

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
namespace {

// Sine and cosine of the angle between the line and each barb, about 11.5 degrees, and the barb
// length in pixels. The two must belong to one angle, or the barbs change their length.
constexpr double kArrowSin = 0.2, kArrowCos = 0.9797958971132712, kArrowLength = 10.0;

// Windows rectangles: right and bottom are exclusive.
double Right(const QRect& r) { return r.left() + r.width(); }
// QRect::bottom() is top + height - 1, so it is not used here: a rectangle with top 0 and height
// 100 ends at 100, not at 99.
double Bottom(const QRect& r) { return r.top() + r.height(); }

// Moves each of the four channels, alpha included, by the share w towards the new colour: from 0
// to 200 with w 0.25 gives 50. w must lie in 0..1, or a channel leaves its byte and spills into
// the next one.
uint32_t Blend(uint32_t dst, uint32_t argb, double w) {
    auto ch = [&](int shift) {
        const double o = (dst >> shift) & 0xFF, c = (argb >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(o + w * (c - o))) << shift;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

// The one place where blended pixels are checked against the bitmap's edges, so callers may pass
// positions outside. Weights under 0.001 are dropped and those above 1 are capped, as Blend
// requires. The bitmap must have 32 bits per pixel.
void BlendPixel(Bitmap32& bmp, int x, int y, uint32_t argb, double w) {
    if (w < 0.001 || x < 0 || y < 0 || x >= bmp.width() || y >= bmp.height()) return;
    auto* line = reinterpret_cast<uint32_t*>(bmp.scanLine(y));
    line[x] = Blend(line[x], argb, std::min(w, 1.0));
}

// Sub-pixel setter: the colour at a 16.16 fixed-point position spread over
// the four pixels it covers.
void SetPixelXS(Bitmap32& bmp, int32_t fx, int32_t fy, uint32_t argb) {
    // The shift rounds down for negative values too, so the fraction stays in 0..1: -0.25 gives
    // pixel -1 with fraction 0.75. At 2.25 pixel 2 gets three quarters and pixel 3 one quarter,
    // and the four weights add up to 1.
    const int x = fx >> 16, y = fy >> 16;
    const double ax = (fx & 0xFFFF) / 65536.0, ay = (fy & 0xFFFF) / 65536.0;
    BlendPixel(bmp, x, y, argb, (1 - ax) * (1 - ay));
    BlendPixel(bmp, x + 1, y, argb, ax * (1 - ay));
    BlendPixel(bmp, x, y + 1, argb, (1 - ax) * ay);
    BlendPixel(bmp, x + 1, y + 1, argb, ax * ay);
}

// 16 bits remain for the whole part, so v has to stay within about -32768..32767. Lines are
// clipped before they come here.
int32_t Fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// fromRgba keeps the alpha byte, which the QColor constructor for a QRgb value would ignore.
QColor QColor32(uint32_t argb) { return QColor::fromRgba(argb); }

// Thin outlines use a one-pixel pen. Wider ones are turned into the shape of the stroke and
// filled.
void StrokeOutline(QPainter& p, const QPainterPath& path, uint32_t argb, int width) {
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
    // The low miter limit keeps sharp corners from running out into long spikes.
    stroker.setMiterLimit(0.5);
    QPainterPath band = stroker.createStroke(path);
    // The band of a path that crosses itself overlaps; the winding rule fills the overlap, where
    // the odd-even rule would leave gaps.
    band.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor32(argb));
    p.drawPath(band);
}

QPainterPath PathOf(const std::vector<QPointF>& pts, bool closed) {
    QPainterPath path;
    if (pts.empty()) return path;
    path.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    if (closed) path.closeSubpath();
    return path;
}

QFont LabelFont(const TXNV_LayerProps& s) {
    QFont f(QString::fromStdString(s.LabelFontName));
    // A missing size falls back to 8 points. Drawing and measuring both take the font from here,
    // so measured widths fit the drawn text.
    f.setPointSizeF(s.LabelFontSize > 0 ? s.LabelFontSize : 8);
    return f;
}

}  // namespace

Bitmap32 MakeBitmap32(int width, int height, uint32_t argb) {
    // Negative sizes become 0, which yields a null image; several text routines test for that
    // before painting.
    Bitmap32 b(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    b.fill(argb);
    return b;
}

uint32_t Color32(uint32_t winColor, bool inverted) {
    // The complement is taken within 24 bits, so no channel borrows from another: red 0x0000FF
    // becomes 0xFFFF00, which is cyan in this byte order.
    if (inverted) winColor = 0xFFFFFFu - (winColor & 0xFFFFFFu);
    return WinColorToRgb(winColor & 0xFFFFFFu);
}

int OutCode(double x, double y, const QRectF& r) {
    // Bits for the sides a point lies beyond: 1 left, 2 right, 4 above, 8 below, so 5 is the upper
    // left corner area. Points on the edge count as inside and give 0.
    int code = 0;
    if (x < r.left()) code |= 1;
    else if (x > r.right()) code |= 2;
    if (y < r.top()) code |= 4;
    else if (y > r.bottom()) code |= 8;
    return code;
}

// Cohen-Sutherland clipping, which moves the end points in place. On false there is nothing to
// draw, and the points may already have been changed. For a rectangle 0..10 and a line from (-10,
// 0) to (10, 10) the first point moves to (0, 5).
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    int ca = OutCode(a.x(), a.y(), r), cb = OutCode(b.x(), b.y(), r);
    // Each pass puts one end on one edge, so a few passes are enough. The limit ends the loop if
    // rounding leaves a moved point just outside again.
    for (int guard = 0; guard < 8; ++guard) {
        if ((ca | cb) == 0) return true;
        // A common bit means that both ends lie beyond the same side, so the line cannot touch the
        // rectangle.
        if (ca & cb) return false;
        const bool moveA = ca != 0;
        const int c = moveA ? ca : cb;
        QPointF& p = moveA ? a : b;
        const QPointF& q = moveA ? b : a;
        const double dx = q.x() - p.x(), dy = q.y() - p.y();
        // The divisor cannot be 0 here: p lies beyond this side and q does not, otherwise the test
        // above would have returned, so the two differ in this coordinate.
        if (c & 1) p = {r.left(), p.y() + dy * (r.left() - p.x()) / dx};
        else if (c & 2) p = {r.right(), p.y() + dy * (r.right() - p.x()) / dx};
        else if (c & 4) p = {p.x() + dx * (r.top() - p.y()) / dy, r.top()};
        else p = {p.x() + dx * (r.bottom() - p.y()) / dy, r.bottom()};
        (moveA ? ca : cb) = OutCode(p.x(), p.y(), r);
    }
    return (ca | cb) == 0;
}

// Clips against the exclusive edges by collecting the crossings with the four sides. Ends that lie
// inside stay as they are; an end outside moves to the crossing nearest to it. Returns false when
// the line misses the rectangle.
bool ClipSegmentToRect(double& x1, double& y1, double& x2, double& y2, const QRect& rect) {
    constexpr double kMax = 2147483647.0;
    // Very large and infinite coordinates are pulled back to the 32-bit range with their sign
    // kept, so that the crossings below are computed from finite numbers.
    for (double* v : {&x1, &y1, &x2, &y2})
        if (std::fabs(*v) > kMax) *v = std::copysign(2147483646.0, *v);
    const double l = rect.left(), t = rect.top(), r = Right(rect), b = Bottom(rect);
    auto inside = [&](double x, double y) { return x >= l && x <= r && y >= t && y <= b; };
    const bool in1 = inside(x1, y1), in2 = inside(x2, y2);
    if (in1 && in2) return true;
    const double dx = x2 - x1, dy = y2 - y1;
    // Measured against dy, so that a steep line is not divided by a tiny dx. Such a line is
    // treated as upright at x1 and crosses only the top and bottom sides.
    const bool vertical = std::fabs(dx) <= 1e-6 * std::max(1.0, std::fabs(dy));
    std::vector<QPointF> hits;
    auto within = [](double v, double a, double c) { return v >= std::min(a, c) && v <= std::max(a, c); };
    if (!vertical) {
        for (double sx : {l, r})
            if (within(sx, x1, x2)) {
                const double y = y1 + dy * (sx - x1) / dx;
                if (y >= t && y <= b) hits.emplace_back(sx, y);
            }
    }
    // A level line has no crossing with top or bottom to compute, and the division by dy would
    // fail.
    if (std::fabs(dy) > 1e-12) {
        for (double sy : {t, b})
            if (within(sy, y1, y2)) {
                const double x = vertical ? x1 : x1 + dx * (sy - y1) / dy;
                if (x >= l && x <= r) hits.emplace_back(x, sy);
            }
    }
    if (hits.empty()) {
        // A missed line gets all its coordinates set to -2, so the caller's old values are gone as
        // well.
        x1 = y1 = x2 = y2 = -2;
        return false;
    }
    auto dist2 = [](QPointF p, double x, double y) { return (p.x() - x) * (p.x() - x) + (p.y() - y) * (p.y() - y); };
    auto nearest = [&](double x, double y) {
        return *std::min_element(hits.begin(), hits.end(), [&](QPointF a, QPointF c) { return dist2(a, x, y) < dist2(c, x, y); });
    };
    const QPointF n1 = nearest(x1, y1), n2 = nearest(x2, y2);
    if (!in1) { x1 = n1.x(); y1 = n1.y(); }
    if (!in2) { x2 = n2.x(); y2 = n2.y(); }
    // Takes off rounding errors, so the results lie within the rectangle including its edges.
    x1 = std::clamp(x1, l, r); x2 = std::clamp(x2, l, r);
    y1 = std::clamp(y1, t, b); y2 = std::clamp(y2, t, b);
    return true;
}

// Tests from cheap to costly: bounding boxes, lines parallel to an axis, ends inside, and last the
// crossings with the four sides. Touching an edge counts as a hit.
bool SegmentHitsRect(QPointF a, QPointF b, const QRectF& r) {
    const double minx = std::min(a.x(), b.x()), maxx = std::max(a.x(), b.x());
    const double miny = std::min(a.y(), b.y()), maxy = std::max(a.y(), b.y());
    if (maxx < r.left() || minx > r.right() || maxy < r.top() || miny > r.bottom()) return false;
    // With overlapping boxes a level or upright segment must touch the rectangle. The early return
    // also keeps the divisions by dx and dy below away from 0.
    if (a.x() == b.x() || a.y() == b.y()) return true;
    if (OutCode(a.x(), a.y(), r) == 0 || OutCode(b.x(), b.y(), r) == 0) return true;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    for (double sx : {r.left(), r.right()}) {
        const double y = a.y() + dy * (sx - a.x()) / dx;
        if (sx >= minx && sx <= maxx && y >= r.top() && y <= r.bottom()) return true;
    }
    for (double sy : {r.top(), r.bottom()}) {
        const double x = a.x() + dx * (sy - a.y()) / dy;
        if (sy >= miny && sy <= maxy && x >= r.left() && x <= r.right()) return true;
    }
    return false;
}

// Walks along the line one pixel at a time and sets a row of w sub-pixel dots across it. Lines
// shorter than half a pixel are not drawn.
void DrawThickLine32(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2, dy = y1 - y2, len = std::hypot(dx, dy);
    if (len < 0.5) return;
    const uint32_t c = Color32(pen.Color, inverted);
    const double ux = dx / len, uy = dy / len;  // from the second point to the first
    const double nx = -uy, ny = ux;
    const int w = std::max(pen.Width, 1);
    // Centred across the line: offsets -(w-1)/2 .. (w-1)/2.
    const double centre = w / 2.0 - 0.5;
    // The walk starts at the second point. Its length is rounded to whole steps, so the far end
    // can be off by up to half a pixel: a length of 7.4 is drawn from 0 to 7.
    const long steps = std::lround(len);
    for (long i = 0; i <= steps; ++i) {
        const double px = x2 + ux * static_cast<double>(i), py = y2 + uy * static_cast<double>(i);
        for (int k = 0; k < w; ++k) {
            const double off = k - centre;
            SetPixelXS(bmp, Fixed(px + nx * off), Fixed(py + ny * off), c);
        }
    }
}

void DrawClippedLine(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, double x1, double y1, double x2, double y2) {
    // The clipping comes first and keeps the coordinates small enough for Fixed. They are passed
    // by value, so the caller's points stay unchanged.
    if (ClipSegmentToRect(x1, y1, x2, y2, clip)) DrawThickLine32(bmp, pen, inverted, x1, y1, x2, y2);
}

// Draws column by column along the longer axis and spreads the pen width over the shorter one with
// partial coverage at both borders. Here inverted means the complement of what lies below, not of
// the pen colour.
void DrawLineAA(Bitmap32& bmp, const TPen32& pen, bool inverted, double x1, double y1, double x2, double y2) {
    if (std::hypot(x2 - x1, y2 - y1) < 0.5) return;
    const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
    // Steep lines are computed with x and y exchanged, which leaves no gaps between columns; plot
    // exchanges them back. The second swap makes the loop run upwards.
    if (steep) { std::swap(x1, y1); std::swap(x2, y2); }
    if (x1 > x2) { std::swap(x1, x2); std::swap(y1, y2); }
    // x2 - x1 is not 0 here: it is the longer axis of a line at least half a pixel long.
    const double gradient = (y2 - y1) / (x2 - x1);
    const int w = std::max(pen.Width, 1);
    const uint32_t penArgb = Color32(pen.Color);
    auto plot = [&](int major, int minor, double weight) {
        const int px = steep ? minor : major, py = steep ? major : minor;
        if (px < 0 || py < 0 || px >= bmp.width() || py >= bmp.height() || weight < 0.001) return;
        uint32_t c = penArgb;
        if (inverted) {
            // Takes the pixel's own colour and turns it round, so the line stands out on most
            // backgrounds. Alpha is set to full, since the complement covers the lower 24 bits
            // only.
            const uint32_t own = reinterpret_cast<const uint32_t*>(bmp.constScanLine(py))[px];
            c = 0xFF000000u | (0xFFFFFFu - (own & 0xFFFFFFu));
        }
        BlendPixel(bmp, px, py, c, weight);
    };
    const int first = static_cast<int>(std::lround(x1)), last = static_cast<int>(std::lround(x2));
    for (int x = first; x <= last; ++x) {
        double endWeight = 1.0;
        // A column reaches half a pixel to both sides of its number, and the end columns count by
        // the part the line covers. From 2.25 the first column 2 is covered up to 2.5 and weighs
        // 0.25; an end at 6.25 gives column 6 the weight 0.75.
        if (x == first) endWeight = 1.0 - (x1 + 0.5 - std::floor(x1 + 0.5));
        if (x == last) endWeight = std::min(endWeight, x2 + 0.5 - std::floor(x2 + 0.5));
        // The whole line lies in one column, so its weight is the length along this axis.
        if (first == last) endWeight = x2 - x1;
        // Rounding to hundredths turns a value such as 4.9999999 into 5, which would otherwise
        // start one pixel lower with a partial weight.
        const double centre = std::round((y1 + gradient * (x - x1)) * 100.0) / 100.0;
        // With width 3 and centre 5.25 the band starts at 4.25: pixel 4 gets 0.75, pixels 5 and 6
        // are full and pixel 7 gets 0.25, three pixels in sum.
        const double top = centre - (w - 1) / 2.0;
        const int base = static_cast<int>(std::floor(top));
        const double f = top - base;
        // w - 1 full pixels around the centre, one partial pixel each side
        plot(x, base, (1 - f) * endWeight);
        for (int k = 1; k < w; ++k) plot(x, base + k, endWeight);
        plot(x, base + w, f * endWeight);
    }
}

// Draws two barbs from the tip back towards the point from. When the two points are closer than
// one barb length no head is drawn.
void DrawArrowHead(Bitmap32& bmp, const TPen32& pen, const QRect& clip, bool inverted, QPointF tip, QPointF from) {
    const double dx = from.x() - tip.x(), dy = from.y() - tip.y(), len = std::hypot(dx, dy);
    if (len < kArrowLength) return;
    const double ux = dx / len, uy = dy / len;
    for (double s : {kArrowSin, -kArrowSin}) {
        // Turns the unit vector by the barb angle, once to each side through the sign of s.
        const double rx = ux * kArrowCos - uy * s, ry = ux * s + uy * kArrowCos;
        DrawClippedLine(bmp, pen, clip, inverted, tip.x(), tip.y(), tip.x() + rx * kArrowLength, tip.y() + ry * kArrowLength);
    }
}

// A closed path gets the area style, fill and border; an open one gets the line style and perhaps
// an arrow head. Under inverted the lines change colour, but the fill keeps its own.
void DrawStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed, const TXNV_LayerProps& style) {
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
        if (style.RegionBorderStyle != 0) StrokeOutline(p, path, Color32(style.RegionBorderColor, inverted), style.RegionBorderWidth);
        return;
    }
    if (!style.LineVisible) return;
    StrokeOutline(p, path, Color32(style.LineColor, inverted), style.LineWidth);
    // The painter is ended before the arrow head writes straight into the pixels of the same
    // bitmap.
    p.end();
    const QPointF last = pts.back(), prev = pts[pts.size() - 2];
    // The head is drawn when the rounded end point lies in the clip rectangle, and points along
    // the last segment.
    const QPoint lastPx(static_cast<int>(std::lround(last.x())), static_cast<int>(std::lround(last.y())));
    if (style.DrawArrow && clip.contains(lastPx))
        DrawArrowHead(bmp, TPen32{style.LineColor, style.LineWidth}, clip, false, last, prev);
}

void DrawClippedStyledPath(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool asSymbols, bool inverted, const TXNV_LayerProps& style) {
    // As symbols, the picture is set on each point and no line is drawn. The inverted picture is
    // made once before the loop.
    if (asSymbols) {
        if (style.Symbol.isNull()) return;
        const QImage pic = inverted ? InvertPng(style.Symbol) : style.Symbol;
        for (const QPointF& v : pts) DrawPictureCentred(bmp, pic, v.x(), v.y());
        return;
    }
    const QRectF r(clip.left(), clip.top(), clip.width(), clip.height());
    // Each visible piece is drawn as a path of its own. The test for an arrow head is therefore
    // made per piece, and the pieces are not joined at the corners.
    for (size_t i = 1; i < pts.size(); ++i) {
        QPointF a = pts[i - 1], b = pts[i];
        if (ClipSegment(a, b, r)) DrawStyledPath(clip, bmp, {a, b}, inverted, false, style);
    }
}

void DrawPolygonWithHoles(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted, const TXNV_LayerProps& style) {
    if (pts.size() < 3) return;
    QPainterPath path;
    // With the odd-even rule an inner ring cuts a hole whichever way round its points run.
    path.setFillRule(Qt::OddEvenFill);
    std::vector<int> starts = partStarts.empty() ? std::vector<int>{0} : partStarts;
    for (size_t k = 0; k < starts.size(); ++k) {
        // partStarts holds the index of each ring's first point: 0 and 4 with 7 points give the
        // rings 0..3 and 4..6. Clamping keeps indexes beyond the points harmless, and rings
        // without points are skipped.
        const size_t from = static_cast<size_t>(std::clamp(starts[k], 0, static_cast<int>(pts.size())));
        const size_t to = k + 1 < starts.size() ? static_cast<size_t>(std::clamp(starts[k + 1], 0, static_cast<int>(pts.size()))) : pts.size();
        if (to <= from) continue;
        path.moveTo(pts[from]);
        for (size_t i = from + 1; i < to; ++i) path.lineTo(pts[i]);
        path.closeSubpath();
    }
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Unlike in DrawStyledPath, the fill colour follows inverted here.
    uint32_t fill = Color32(style.FillColor, inverted);
    if (style.FillTransparent) fill &= 0x00FFFFFFu;
    if (!style.FillTransparent) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor32(fill));
        p.drawPath(path);
    }
    if (style.RegionBorderStyle != 0) {
        // The fill is painted with hard edges; smoothing is turned on for the border alone.
        p.setRenderHint(QPainter::Antialiasing, true);
        // At least 2, so StrokeOutline takes its filled band and not the thin pen.
        StrokeOutline(p, path, Color32(style.RegionBorderColor, inverted), std::max(style.RegionBorderWidth, 2));
    }
}

std::vector<QPointF> EllipsePoints(double rotation, double a, double b, double cx, double cy) {
    // The number of points grows with the larger half-axis: 20 gives 40 points, one every 9
    // degrees, and 360 is the most. An ellipse that rounds to size 0 gives no points.
    const long n = std::min<long>(360, 2 * std::lround(std::max(a, b)));
    std::vector<QPointF> pts;
    if (n <= 0) return pts;
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    for (long i = 0; i < n; ++i) {
        const double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        // The point is computed on the upright ellipse and then turned by rotation, in radians,
        // around the centre. The first point is not repeated at the end, as PathOf closes the
        // outline.
        const double ex = a * std::cos(t), ey = b * std::sin(t);
        pts.emplace_back(cx + ex * cr - ey * sr, cy + ex * sr + ey * cr);
    }
    return pts;
}

void DrawEllipse32(Bitmap32& bmp, bool filled, uint32_t fillArgb, const TPen32* outline, double rotation, double a, double b, double cx, double cy) {
    const auto pts = EllipsePoints(rotation, a, b, cx, cy);
    if (pts.empty()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = PathOf(pts, true);
    if (filled) {
        p.setPen(Qt::NoPen);
        // fillArgb is already ARGB and goes in unchanged, while the outline's pen holds a Windows
        // colour and passes through Color32.
        p.setBrush(QColor32(fillArgb));
        p.drawPath(path);
    }
    if (outline) StrokeOutline(p, path, Color32(outline->Color), outline->Width);
}

// Centre of the circle through three points. If they lie on one line, d becomes 0 and the result
// is not finite; ArcPoints catches that by testing the radius.
QPointF CircleCentre(QPointF p1, QPointF p2, QPointF p3) {
    const double ax = p1.x(), ay = p1.y(), bx = p2.x(), by = p2.y(), cx = p3.x(), cy = p3.y();
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return {(a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d, (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d};
}

// Points on the arc that joins p1 and p3 by way of p2, with step in radians. The list is empty
// when the points give no usable circle or the arc is shorter than half a step.
std::vector<QPointF> ArcPoints(double step, QPointF p1, QPointF p2, QPointF p3) {
    std::vector<QPointF> out;
    const QPointF c = CircleCentre(p1, p2, p3);
    const double r = std::hypot(p3.x() - c.x(), p3.y() - c.y());
    if (!(r > 0) || !std::isfinite(r) || !(step > 0)) return out;
    auto angle = [&](QPointF p) {
        double a = std::atan2(p.y() - c.y(), p.x() - c.x());
        return a < 0 ? a + 2 * M_PI : a;
    };
    double a1 = angle(p1), a2 = angle(p2), a3 = angle(p3);
    QPointF start = p1, end = p3;
    // The smaller angle is made the start, and the end points are swapped along with it, so the
    // list can run from p3 to p1.
    if (a3 < a1) { std::swap(a1, a3); std::swap(start, end); }
    // If p2 lies between the two angles the arc runs upwards, otherwise the other way through
    // angle 0. With ends at 10 and 350 degrees and p2 at 0 the span is 20 degrees, not 340.
    const bool shortWay = a2 > a1 && a2 < a3;
    const double span = shortWay ? a3 - a1 : 2 * M_PI - (a3 - a1);
    const double dir = shortWay ? 1.0 : -1.0;
    // A quarter circle in steps of one degree gives n = 90: the start, 88 points between and the
    // end. The exact end points are used, so rounding cannot leave a gap there.
    const long n = std::lround(span / step);
    if (n <= 0) return out;
    out.push_back(start);
    for (long i = 1; i + 1 < n; ++i) {
        double a = a1 + dir * step * static_cast<double>(i);
        while (a > M_PI) a -= 2 * M_PI;
        while (a <= -M_PI) a += 2 * M_PI;
        out.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    if (n > 1) out.push_back(end);
    return out;
}

void DrawArc3Points(const QRect& clip, Bitmap32& bmp, const TXNV_LayerProps& style, bool inverted, QPointF p1, QPointF p2, QPointF p3) {
    // The step is one degree in radians.
    const auto pts = ArcPoints(0.017453292519943295, p1, p2, p3);
    if (!pts.empty()) DrawClippedStyledPath(clip, bmp, pts, false, inverted, style);
}

// x and y name the upper left corner of the text, and the ascent is added because QPainter places
// text by its baseline. Shadow, halo and letters must be painted in this order to cover each other
// correctly.
void DrawLabelText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (text.empty() || bmp.isNull()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = LabelFont(style);
    p.setFont(font);
    const QString qt = QString::fromStdString(style.UpperCase ? QString::fromStdString(text).toUpper().toStdString() : text);
    const QFontMetricsF fm(font);
    // The halo reaches one pixel beyond the letters, so the shadow moves out to 2 pixels to stay
    // visible behind it.
    const double d = (style.LabelShadow && style.LabelOutline) ? 2 : (style.LabelShadow ? 1 : 0);
    // Makes room for the halo's left column, which then starts at x.
    if (style.LabelOutline) x += 1;
    const QPointF base(x, y + fm.ascent());
    if (style.LabelShadow) {
        p.setPen(QColor(0, 0, 0, 0x7F));
        p.drawText(base + QPointF(d, d), qt);
    }
    if (style.LabelOutline) {
        p.setPen(QColor32(Color32(style.HaloColor, inverted)));
        // The halo is the text itself, painted four times with a diagonal offset of one pixel.
        for (QPointF o : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) p.drawText(base + o, qt);
    }
    p.setPen(QColor32(Color32(style.LabelColor, inverted)));
    p.drawText(base, qt);
}

// Paints the label level into a transparent bitmap of its own, then draws that bitmap turned
// around its centre, which lands on cx, cy.
void DrawRotatedLabel(Bitmap32& bmp, const TXNV_LayerProps& style, double cx, double cy, double angleDeg, const std::string& text, bool inverted) {
    if (text.empty()) return;
    const QFontMetricsF fm(LabelFont(style));
    // The 4 extra pixels in each direction leave room for the halo and the shadow.
    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(QString::fromStdString(text)))) + 4;
    const int h = static_cast<int>(std::ceil(fm.height())) + 4;
    Bitmap32 label = MakeBitmap32(w, h, 0x00FFFFFF);
    const double at = style.LabelOutline ? 1 : 0;
    DrawLabelText(label, text, at, at, inverted, style);
    QPainter p(&bmp);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.translate(cx, cy);
    p.rotate(-angleDeg);  // degrees counter-clockwise on screen
    p.drawImage(QPointF(-w / 2.0, -h / 2.0), label);
}

Bitmap32 InvertPng(const Bitmap32& src) {
    // Works on a converted copy, so the source stays as it was. Alpha is kept, and each colour
    // byte c becomes 255 - c.
    Bitmap32 out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = (line[x] & 0xFF000000u) | (0xFFFFFFu - (line[x] & 0xFFFFFFu));
    }
    return out;
}

Bitmap32 SwapPngChannels(const Bitmap32& src, int mode) {
    Bitmap32 out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // colour bytes in memory order: b0 blue, b1 green, b2 red
            const uint32_t v = line[x];
            uint32_t b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF;
            // Mode 0 exchanges green and red, mode 1 blue and green. Modes 2 and 3 rotate the
            // three in opposite directions: (1, 2, 3) becomes (2, 3, 1) or (3, 1, 2), so one
            // undoes the other. Other modes change nothing, and alpha stays.
            switch (mode) {
                case 0: std::swap(b1, b2); break;
                case 1: std::swap(b0, b1); break;
                case 2: { const uint32_t t = b0; b0 = b1; b1 = b2; b2 = t; } break;
                case 3: { const uint32_t t = b2; b2 = b1; b1 = b0; b0 = t; } break;
                default: break;
            }
            line[x] = (v & 0xFF000000u) | (b2 << 16) | (b1 << 8) | b0;
        }
    }
    return out;
}

// Draws the picture with its upper left corner at x, y; parts beyond the bitmap are skipped, so
// negative positions work.
void DrawPngAt(int x, int y, const Bitmap32& png, Bitmap32& bmp) {
    const QImage src = png.convertToFormat(QImage::Format_ARGB32);
    for (int sy = 0; sy < src.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= bmp.height()) continue;
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
        auto* d = reinterpret_cast<uint32_t*>(bmp.scanLine(ty));
        for (int sx = 0; sx < src.width(); ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= bmp.width()) continue;
            const uint32_t a = s[sx] >> 24;
            if (a == 0) continue;
            // Full alpha copies the pixel and zero alpha leaves the target. Values between are
            // blended, and the result is made opaque, because Blend would also mix the alpha
            // bytes.
            if (a == 255) { d[tx] = s[sx]; continue; }
            d[tx] = Blend(d[tx], s[sx], a / 255.0) | 0xFF000000u;
        }
    }
}

void DrawPictureCentred(Bitmap32& bmp, const QImage& picture, double x, double y) {
    if (picture.isNull()) return;
    QPainter p(&bmp);
    // The position is cut to whole pixels and half the size is subtracted: a picture 16 wide at x
    // 100.7 starts at 92.
    p.drawImage(QPoint(static_cast<int>(x) - picture.width() / 2, static_cast<int>(y) - picture.height() / 2), picture);
}

Bitmap32 RotateBitmap32(const Bitmap32& src, double angleDeg) {
    // Absolute values, so the size of the turned rectangle comes out positive for angles in all
    // quadrants.
    const double a = angleDeg * M_PI / 180.0, c = std::fabs(std::cos(a)), sn = std::fabs(std::sin(a));
    const int w = src.width(), h = src.height();
    const int dw = static_cast<int>(std::lround(c * (w - 1) + sn * (h - 1)));
    const int dh = static_cast<int>(std::lround(sn * (w - 1) + c * (h - 1)));
    // At least one pixel each way, since a null image cannot be painted on. What the turned
    // picture leaves free stays transparent.
    Bitmap32 dst = MakeBitmap32(std::max(dw, 1), std::max(dh, 1), 0x00FFFFFF);
    QPainter p(&dst);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);  // linear resampling
    // Moves the origin to the middle of the target, so the picture turns around its own centre,
    // counter-clockwise on screen for positive angles.
    p.translate(dst.width() / 2.0, dst.height() / 2.0);
    p.rotate(-angleDeg);
    p.drawImage(QPointF(-w / 2.0, -h / 2.0), src);
    return dst;
}

namespace {
QImage ToPng(const Bitmap32& bmp, bool invertAlpha, bool opaqueZero) {
    QImage out = bmp.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            uint32_t a = line[x] >> 24;
            // The test for zero comes first, so with opaqueZero a transparent pixel becomes opaque
            // whatever invertAlpha says. Otherwise inversion turns alpha 200 into 55.
            if (opaqueZero && a == 0) a = 255;
            else if (invertAlpha) a = 255 - a;
            line[x] = (a << 24) | (line[x] & 0xFFFFFFu);
        }
    }
    return out;
}
}  // namespace

QImage Bitmap32ToPng(const Bitmap32& bmp, bool invertAlpha) { return ToPng(bmp, invertAlpha, false); }
QImage Bitmap32ToPngOpaque(const Bitmap32& bmp, bool invertAlpha) { return ToPng(bmp, invertAlpha, true); }

// Colours the left or upper share of a picture, as for a level indicator, and changes the alpha of
// the whole picture.
QImage TintPng(const QImage& source, uint32_t argb, bool vertical, bool whole, double fraction) {
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage dst = src;
    // Number of columns or rows in the coloured region: a fraction of 0.25 on a width of 200 gives
    // 50. The fraction is held to 0..1, and whole ignores it.
    const long limit = whole ? (vertical ? src.height() : src.width())
                             : std::lround(std::clamp(fraction, 0.0, 1.0) * (vertical ? src.height() : src.width()));
    const uint32_t ca = argb >> 24;
    for (int y = 0; y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        auto* d = reinterpret_cast<uint32_t*>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const uint32_t sa = s[x] >> 24;
            const uint32_t a = std::min<uint32_t>(255, (d[x] >> 24) + sa);  // destination starts as the source
            // The source alpha is doubled up to 255 and averaged with that of the colour: 100
            // becomes 200, and with a colour alpha of 200 the result is 200. This applies outside
            // the region as well.
            const uint32_t alpha = static_cast<uint32_t>(std::lround((a + ca) / 2.0));
            const bool inRegion = (vertical ? y : x) < limit;
            // Inside the region only pixels with an alpha under 130 take the new colour; denser
            // ones keep their own, so solid drawing stays recognisable.
            const uint32_t rgb = (inRegion && sa < 130) ? (argb & 0xFFFFFFu) : (s[x] & 0xFFFFFFu);
            d[x] = (alpha << 24) | rgb;
        }
    }
    return dst;
}

void SoftenColourKey(QImage& png, uint32_t argb) {
    png = png.convertToFormat(QImage::Format_ARGB32);
    // A snapshot for the comparisons. QImage shares its data until written, and scanLine on png
    // detaches it, so pixels already changed do not affect their neighbours.
    const QImage src = png;
    for (int y = 0; y < src.height(); ++y) {
        auto* d = reinterpret_cast<uint32_t*>(png.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // The comparison includes alpha, so a pixel of the same colour but other alpha is not
            // treated as the key.
            if (reinterpret_cast<const uint32_t*>(src.constScanLine(y))[x] != argb) continue;
            int others = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < src.width() && ny < src.height() &&
                        reinterpret_cast<const uint32_t*>(src.constScanLine(ny))[nx] != argb)
                        ++others;
                }
            // Each neighbour of another colour adds 25 to the alpha, which eight neighbours bring
            // to 200. A key pixel surrounded by its like becomes fully transparent, and one with
            // three others gets 75, which gives soft edges. Neighbours beyond the picture do not
            // count.
            d[x] = (static_cast<uint32_t>(std::min(200, 25 * others)) << 24) | (d[x] & 0xFFFFFFu);
        }
    }
}

QImage CreateGraphicForFile(const std::string& path, std::string* error) {
    const char* format = GraphicFormatOf(path);
    // An unknown extension gives a null image without a message; a file that cannot be read gives
    // a null image and fills error. error may be null.
    if (!format) return {};
    QImage image;
    if (!image.load(QString::fromStdString(path), format) && error) *error = "Can't read the picture " + path;
    return image;
}

// Exchanges the lowest and third byte and keeps the other two: 0x11223344 becomes 0x11443322.
// Applying it twice restores the value, so it serves both directions.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

// Maps 0..1 to a Windows colour that runs from violet over blue, cyan, green and yellow to red.
// Values outside give 0, which is black.
uint32_t RainbowColor(double x) {
    if (x < 0 || x > 1) return 0;
    const double s = 6 * x;
    // Six bands, with f as the position within the band. x = 0 gives red 128 and blue 128; x = 0.5
    // gives s = 3, the start of band 3, which is pure green.
    const int k = static_cast<int>(s);
    const double f = s - k;
    auto c = [](double v) { return static_cast<uint32_t>(std::lround(v)); };
    uint32_t r = 0, g = 0, b = 0;
    switch (k) {
        case 0: r = c((1 - f) * 128); g = 0; b = c((0.5 + f / 2) * 255); break;
        case 1: r = 0; g = c(f * 255); b = 255; break;
        case 2: r = 0; g = 255; b = c((1 - f) * 255); break;
        case 3: r = c(f * 255); g = 255; b = 0; break;
        case 4: r = 255; g = c((1 - f / 2) * 255); b = 0; break;
        case 5: r = 255; g = c((0.5 - f / 2) * 255); b = 0; break;
        // x = 1 gives k = 6 and lands here, with the red that band 5 runs towards.
        default: r = 255; g = 0; b = 0; break;
    }
    return r | (g << 8) | (b << 16);
}

namespace {
// A private linear congruential generator, so that the distinct colours
// never disturb or depend on anybody else's random sequence.
class ColourRandom {
public:
    explicit ColourRandom(uint32_t seed) : state_(seed) {}
    uint32_t Below(uint32_t range) {
        // Unsigned arithmetic wraps at 32 bits, which the sequence depends on.
        state_ = state_ * 134775813u + 1u;
        // The upper half of the 64-bit product scales the state to 0..range - 1: half of the full
        // state range and range 10 give 5. This uses the high bits, the better ones in such a
        // generator.
        return static_cast<uint32_t>((static_cast<uint64_t>(state_) * range) >> 32);
    }

private:
    uint32_t state_;
};

// Plain mean of the three channels, scaled to 0..1 and without weights for the eye's sensitivity.
double Brightness(uint32_t c) { return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3.0 / 255.0; }
double ColourDistance(uint32_t a, uint32_t b) {
    // Distance in the colour cube with sides of length 1, so black and white are about 1.73 apart.
    double s = 0;
    for (int sh : {0, 8, 16}) {
        const double d = (((a >> sh) & 0xFF) - static_cast<double>((b >> sh) & 0xFF)) / 255.0;
        s += d * d;
    }
    return std::sqrt(s);
}
}  // namespace

// Builds the sequence from the start up to entry n on each call. The seed is fixed, so a number
// gives the same colour at each call, however many are asked for. Negative numbers count as 0.
uint32_t GetDistinctColor(int n) {
    ColourRandom rnd(24351);
    std::vector<uint32_t> colours;
    for (int i = 0; i <= std::max(n, 0); ++i) {
        uint32_t c = rnd.Below(0xFFFFFF);
        if (i > 0) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                // A new colour must be fairly dark, clearly different from the one before and not
                // too close to the older ones. The first is taken as it comes.
                bool ok = Brightness(c) < 0.7 && ColourDistance(c, colours.back()) > 0.5;
                for (size_t j = 0; ok && i >= 2 && j < colours.size(); ++j) ok = ColourDistance(c, colours[j]) > 0.1;
                if (ok) break;
                // After 100 attempts the last candidate is used even if it does not meet the
                // conditions, so the search ends for large n too.
                c = rnd.Below(0xFFFFFF);
            }
        }
        colours.push_back(c);
    }
    return colours.back();
}

double RoundHalfUp(double x) {
    const double t = std::trunc(x);
    // Rounds halves up for positive values, 2.5 to 3, while negative ones are just cut: -1.7 gives
    // -1.
    return (x - t >= 0.5 && x >= 0) ? t + 1 : t;
}


// Approximates an arc by points spaced evenly in x, from start to end, on the upper or lower half
// of the circle. An empty list means no radius or too few points.
std::vector<QPointF> ArcHitPoints(bool clockwise, QPointF start, QPointF centre, QPointF end) {
    std::vector<QPointF> out;
    const double r = std::hypot(start.x() - centre.x(), start.y() - centre.y());
    if (!(r > 0)) return out;
    const double c = std::hypot(end.x() - start.x(), end.y() - start.y());
    // The number of points follows from radius and chord: with r = 100 and a chord of 100, 100 -
    // 50 gives 50, and 51 / 10 rounds to 5.
    const long n = std::lround((static_cast<double>(std::lround(r - c * c / (2 * r))) + 1) / 10.0);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    out.front() = start;
    // The inner points run from the start towards the end (also leftwards).
    const double dx = end.x() - start.x();
    for (long k = 1; k + 1 < n; ++k) {
        const double x = start.x() + static_cast<double>(k) * dx / static_cast<double>(n);
        // Rounding can put x slightly outside the circle; the maximum keeps the root from becoming
        // NaN.
        const double root = std::sqrt(std::max(0.0, r * r - (x - centre.x()) * (x - centre.x())));
        // y grows downwards on the screen, so adding the root takes the lower half of the circle.
        out[static_cast<size_t>(k)] = QPointF(x, clockwise ? centre.y() + root : centre.y() - root);
    }
    if (n > 1) out.back() = end;
    return out;
}

// Draws several parts from one list of points. The area is filled once for all parts together,
// then each outline is stroked with the line style, also for closed paths.
void DrawMultiPath(Bitmap32& bmp, const std::vector<QPointF>& pts, const std::vector<int>& partStarts, bool inverted, bool closed,
                   const TXNV_LayerProps& style) {
    if (pts.size() < 2) return;
    std::vector<std::pair<size_t, size_t>> parts;  // [begin, end)
    std::vector<int> starts = partStarts;
    // Points before the first given start would be lost, so a part beginning at 0 is put in front
    // if it is missing.
    if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t b = static_cast<size_t>(std::clamp(starts[i], 0, static_cast<int>(pts.size())));
        const size_t e = i + 1 < starts.size() ? static_cast<size_t>(std::clamp(starts[i + 1], 0, static_cast<int>(pts.size()))) : pts.size();
        if (e > b) parts.emplace_back(b, e);
    }
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath whole;
    std::vector<QPainterPath> outlines;
    for (const auto& [b, e] : parts) {
        const QPainterPath part = PathOf(std::vector<QPointF>(pts.begin() + static_cast<std::ptrdiff_t>(b), pts.begin() + static_cast<std::ptrdiff_t>(e)), closed);
        whole.addPath(part);
        outlines.push_back(part);
    }
    if (closed && !style.FillTransparent) {
        // The winding rule fills overlapping parts that run the same way, whereas
        // DrawPolygonWithHoles uses odd-even and cuts holes.
        whole.setFillRule(Qt::WindingFill);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor32(Color32(style.FillColor)));
        p.drawPath(whole);
    }
    if (!style.LineVisible) return;
    const uint32_t line = Color32(style.LineColor, inverted);
    if (partStarts.empty()) StrokeOutline(p, whole, line, style.LineWidth);
    else
        for (const QPainterPath& o : outlines) StrokeOutline(p, o, line, style.LineWidth);
}

void DrawClippedPolyline(const QRect& clip, Bitmap32& bmp, const std::vector<QPointF>& pts, bool inverted, bool closed,
                         const TXNV_LayerProps& style) {
    const QRectF r(clip.left(), clip.top(), clip.width(), clip.height());
    const size_t n = pts.size();
    // A closed line of more than two points has one segment more, from the last point back to the
    // first, which the modulo below supplies. With two points that segment would just repeat the
    // first.
    const size_t segments = closed && n > 2 ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < segments; ++i) {
        QPointF a = pts[i], b = pts[(i + 1) % n];
        // The pieces go on as open paths, so closed adds the last segment but no fill.
        if (ClipSegment(a, b, r)) DrawMultiPath(bmp, {a, b}, {}, inverted, false, style);
    }
}

// Paints the text white on black into a mask and uses its brightness as coverage, so the text can
// be blended with an alpha of its own.
void DrawTextAlpha32(Bitmap32& bmp, double x, double y, uint32_t argb, const std::string& text, const QFont& font) {
    if (bmp.isNull() || text.empty()) return;
    const QString qt = QString::fromStdString(text);
    const QFontMetricsF fm(font);
    // The width of an extra space leaves room for letters that lean beyond their advance width.
    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(qt + ' '))), h = static_cast<int>(std::ceil(fm.height()));
    if (w <= 0 || h <= 0) return;
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    {
        // The inner block ends this painter before the mask is read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(0, fm.ascent()), qt);
    }
    const double master = ((argb >> 24) & 0xFF) / 255.0;
    // The alpha of argb goes into the weight alone; the colour is made opaque, or alpha would
    // count twice. Colour 0x7F000000 with full coverage blends with about 0.5.
    const uint32_t colour = argb | 0xFF000000u;
    const int ox = static_cast<int>(std::lround(x)), oy = static_cast<int>(std::lround(y));
    for (int j = 0; j < h; ++j) {
        const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(j));
        for (int i = 0; i < w; ++i) {
            const uint32_t v = (m[i] >> 8) & 0xFF;  // green: the coverage
            if (v) BlendPixel(bmp, ox + i, oy + j, colour, v / 255.0 * master);
        }
    }
}

namespace {

QFont SymbolFont(const TXNV_LayerProps& style, double extra = 0) {
    QFont font(QString::fromStdString(style.SymbolFontName));
    // The size is rounded before extra is added, so the enlarged halo differs from the text by
    // exactly extra points.
    font.setPointSizeF(std::round(style.SymbolFontSize > 0 ? style.SymbolFontSize : 8) + extra);
    font.setBold(style.FontBold);
    font.setItalic(style.FontItalic);
    font.setUnderline(style.FontUnderline);
    return font;
}

}  // namespace

void DrawSymbolText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (bmp.isNull() || text.empty()) return;
    const QFont font = SymbolFont(style);
    const QFontMetricsF fm(font);
    // The same rule as for labels: the shadow moves out to 2 pixels when there is a halo.
    const double d = (style.FontShadow && style.Halo) ? 2 : (style.FontShadow ? 1 : 0);
    if (style.SymbolOpaque) {
        const double width = fm.horizontalAdvance(QString::fromStdString(text));
        // The background box is cut to the bitmap, because the loop writes its pixels without
        // further checks. Its height comes from BitmapSize and not from the font.
        const int x0 = std::max(0, static_cast<int>(x)), y0 = std::max(0, static_cast<int>(y));
        const int x1 = std::min(static_cast<int>(x + width + d), bmp.width()), y1 = std::min(static_cast<int>(y + style.BitmapSize + d), bmp.height());
        const uint32_t back = Color32(style.HaloColor, inverted);
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i) reinterpret_cast<uint32_t*>(bmp.scanLine(j))[i] = back;
    }
    if (style.Halo || style.SymbolOpaque) x += 1;
    // Black at about half strength, so the ground shows through the shadow.
    if (style.FontShadow) DrawTextAlpha32(bmp, x + d, y + d, 0x7F000000u, text, font);
    if (style.Halo)
        for (const auto& [ox, oy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
            DrawTextAlpha32(bmp, x + ox, y + oy, Color32(style.HaloColor, inverted), text, font);
    DrawTextAlpha32(bmp, x, y, Color32(style.SymbolColor, inverted), text, font);
}


// The painter's font and pen decide the look of the letters, so both must be set before the call.
// haloWinColor is used as given; callers that want it inverted do so themselves.
void DrawTextOutlined(QPainter& p, const std::string& text, double x, uint32_t haloWinColor, bool shadow, bool halo, double y) {
    const QString qt = QString::fromStdString(text);
    const double ascent = QFontMetricsF(p.font()).ascent();
    // Shadow and halo change the pen; the saved one is set again for the letters and stays set
    // afterwards.
    const QPen fontPen = p.pen();
    if (shadow) {
        const double d = halo ? 2 : 1;
        p.setPen(QColor(Qt::gray));
        p.drawText(QPointF(x + d, y + d + ascent), qt);
    }
    if (halo) {
        p.setPen(QColor32(Color32(haloWinColor)));
        for (const auto& [ox, oy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) p.drawText(QPointF(x + ox, y + oy + ascent), qt);
    }
    p.setPen(fontPen);
    p.drawText(QPointF(x, y + ascent), qt);
}

void DrawTextCentredWhiteHalo(QPainter& p, const std::string& text, double x, bool shadow, bool halo, double y) {
    // x is the middle of the text, so half of its width in the painter's font is taken off.
    const double w = QFontMetricsF(p.font()).horizontalAdvance(QString::fromStdString(text));
    DrawTextOutlined(p, text, x - w / 2, 0xFFFFFF, shadow, halo, y);
}

// The counterpart of DrawLabelText for a painter, with an optional background box. save and
// restore leave the caller's font and pen as they were.
void DrawLabelTextCanvas(QPainter& p, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (text.empty()) return;
    const std::string shown = style.UpperCase ? QString::fromStdString(text).toUpper().toStdString() : text;
    p.save();
    const QFont font = LabelFont(style);
    p.setFont(font);
    const QFontMetricsF fm(font);
    if (style.TextFontOpaque) {
        const double d = (style.LabelShadow && style.LabelOutline) ? 2 : (style.LabelShadow ? 1 : 0);
        p.fillRect(QRectF(x, y, fm.horizontalAdvance(QString::fromStdString(shown)) + d, fm.height()), QColor32(Color32(style.HaloColor, inverted)));
    }
    if (style.LabelOutline || style.TextFontOpaque) x += 1;
    p.setPen(QColor32(Color32(style.LabelColor, inverted)));
    // DrawTextOutlined does not invert, so the complement of the halo colour is passed here; the
    // letter colour is already in the pen.
    DrawTextOutlined(p, shown, x, inverted ? 0xFFFFFF - style.HaloColor : style.HaloColor, style.LabelShadow, style.LabelOutline, y);
    p.restore();
}

void DrawLabelTextCentred(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    const double w = QFontMetricsF(LabelFont(style)).horizontalAdvance(QString::fromStdString(text));
    DrawLabelText(bmp, text, x - w / 2, y, inverted, style);
}

// The counterpart of DrawSymbolText for a painter. The shadow comes from DrawTextOutlined and is
// therefore solid grey, not half-transparent black.
void DrawSymbolTextCanvas(QPainter& p, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (text.empty()) return;
    p.save();
    const QFont font = SymbolFont(style);
    p.setFont(font);
    if (style.SymbolOpaque) {
        const double d = (style.FontShadow && style.Halo) ? 2 : (style.FontShadow ? 1 : 0);
        p.fillRect(QRectF(x, y, QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text)) + d, style.BitmapSize + d),
                   QColor32(Color32(style.HaloColor, inverted)));
    }
    if (style.Halo || style.SymbolOpaque) x += 1;
    p.setPen(QColor32(Color32(style.SymbolColor, inverted)));
    DrawTextOutlined(p, text, x, inverted ? 0xFFFFFF - style.HaloColor : style.HaloColor, style.FontShadow, style.Halo, y);
    p.restore();
}

void DrawSymbolTextEnlargedHalo(Bitmap32& bmp, const std::string& text, double x, double e, double y, bool inverted,
                                const TXNV_LayerProps& style) {
    if (bmp.isNull() || text.empty()) return;
    TXNV_LayerProps plain = style;
    plain.Halo = false;
    // The halo is the same text in a font larger by e points, moved left by a third of e and up by
    // e so that it surrounds the letters: e = 3 moves it 1 left and 3 up. The copy without Halo
    // prevents a second halo.
    if (style.Halo) DrawTextAlpha32(bmp, x - e / 3, y - e, Color32(style.HaloColor, inverted), text, SymbolFont(style, e));
    DrawSymbolText(bmp, text, x, y, inverted, plain);
}

void DrawCanvasArrowHead(QPainter& p, double x1, double y1, double x2, double y2) {
    // Sine and cosine of about 14.5 degrees and a barb length of 6 pixels. The tip is the second
    // point, and points that coincide give no head.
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
    // Six copies at fixed offsets along a curve, not scaled to r, so the sample fits a field of a
    // fixed small size.
    for (const auto& [dx, dy] : {std::pair{1, 1}, {5, 2}, {9, 3}, {11, 6}, {12, 9}, {11, 12}})
        p.drawImage(QPoint(r.left() + dx, r.top() + dy), picture);
}

void DrawLineSampleCanvas(QPainter& p, const QRect& r, const TXNV_LayerProps& style) {
    if (!style.LineVisible) return;
    const QPen saved = p.pen();
    // The sample shows the colour alone: the width is 1 and the arrow head is drawn whatever the
    // style says. The caller's pen is put back at the end.
    QPen pen(QColor32(Color32(style.LineColor)));
    pen.setWidth(1);
    p.setPen(pen);
    const QPointF a(r.left() + 1, r.top() + 15), b(r.left() + 15, r.top() + 1);
    p.drawLine(a, b);
    DrawCanvasArrowHead(p, a.x(), a.y(), b.x(), b.y());
    p.setPen(saved);
}

const char* GraphicFormatOf(const std::string& name) {
    // The part after the last dot decides, in upper or lower case: "map.old.tif" is TIFF. A name
    // without a dot, or with another extension, gives a null pointer, which callers take as not
    // supported.
    const size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // char can hold for bytes above 127.
    for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (ext == ".JPG" || ext == ".JPEG") return "JPEG";
    if (ext == ".PNG") return "PNG";
    if (ext == ".TIFF" || ext == ".TIF") return "TIFF";
    if (ext == ".GIF") return "GIF";
    if (ext == ".BMP") return "BMP";
    return nullptr;
}

// The same results as CreateGraphicForFile, but from memory; name serves for the format and the
// message.
QImage CreateGraphicForStream(const std::string& name, const QByteArray& data, std::string* error) {
    const char* format = GraphicFormatOf(name);
    if (!format) return {};
    QImage image;
    if (!image.loadFromData(data, format) && error) *error = "Can't read the picture " + name;
    return image;
}

bool SaveGraphicToFile(const QImage& picture, const std::string& path) {
    const char* format = GraphicFormatOf(path);
    // An unsupported extension or an empty picture returns false before a file is touched.
    if (!format || picture.isNull()) return false;
    // JPEG and BMP keep no alpha: flatten onto white first.
    QImage out = picture;
    if (std::string_view(format) == "JPEG" || std::string_view(format) == "BMP") {
        out = QImage(picture.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage(0, 0, picture);
    }
    try {
        // The old file is replaced only once the new one is complete.
        durable::Replacement tmp(path);
        // The format is passed explicitly, so the temporary name does not have to carry the right
        // extension. A failed save returns before Commit.
        if (!out.save(QString::fromStdString(tmp.Path().string()), format)) return false;
        std::error_code ec;
        // The caller learns only whether it worked; the reason in ec is dropped, as it is for the
        // system errors caught below.
        return tmp.Commit(ec);
    } catch (const std::system_error&) {
        return false;
    }
}

bool SaveChartImage(const std::function<QImage()>& renderWithTitle,
                    const std::function<std::string(const std::string& filter, const std::string& defaultExt)>& choosePath) {
    // The path is asked for first, so a cancelled dialog, which returns an empty path, costs no
    // rendering. The extension of the chosen path then decides the format, not the filter.
    const std::string path = choosePath(
        "Bitmap images (*.bmp)|*.bmp|JPEG images (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG images (*.png)|*.png|TIFF images (*.tif)|*.tif|GIF images "
        "(*.gif)|*.gif",
        ".bmp");
    if (path.empty()) return false;
    return SaveGraphicToFile(renderWithTitle(), path);
}

}  // namespace bitmap32
}  // namespace qvx
