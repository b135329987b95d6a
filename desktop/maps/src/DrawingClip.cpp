// Segments against the view rectangle: Cohen-Sutherland clipping, the
// clipping of very long segments to a pixel rectangle, and the hit test.
#include "maps/MapDrawing.h"

#include "DrawingParts.h"

namespace qvx {
// Trims and tests line segments against an axis-parallel rectangle, with points on its border
// counting as inside. OutCode tells which sides a point lies beyond; ClipSegment moves end points
// by those codes, and SegmentHitsRect uses them to spot an end that is already inside.
// ClipSegmentToRect works without codes: it collects the crossings with the four edges and pulls
// an outside end to the nearest one. Both clippers write into the caller's end points, while the
// hit test works on copies.
inline namespace bitmap32 {

using namespace drawingparts;

// Bits: 1 left, 2 right, 4 above, 8 below; 0 means inside. With a rectangle from 0 to 100 both
// ways, (-5, 120) gives 1 | 8 = 9.
int OutCode(double x, double y, const QRectF& r) {
    int code = 0;
    if (x < r.left())
        code |= 1;
    else if (x > r.right())
        code |= 2;
    if (y < r.top())
        code |= 4;
    else if (y > r.bottom())
        code |= 8;
    return code;
}

bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    int ca = OutCode(a.x(), a.y(), r), cb = OutCode(b.x(), b.y(), r);
    for (int guard = 0; guard < 8; ++guard) {
        if ((ca | cb) == 0) return true;
        // Both ends are beyond the same side, so nothing is visible. Past this test p is beyond a
        // side that q is not, so the dx or dy divided by below cannot be zero. On false the
        // caller's points may already have been moved.
        if (ca & cb) return false;
        const bool moveA = ca != 0;
        const int c = moveA ? ca : cb;
        QPointF& p = moveA ? a : b;
        const QPointF& q = moveA ? b : a;
        const double dx = q.x() - p.x(), dy = q.y() - p.y();
        if (c & 1)
            p = {r.left(), p.y() + dy * (r.left() - p.x()) / dx};
        else if (c & 2)
            p = {r.right(), p.y() + dy * (r.right() - p.x()) / dx};
        else if (c & 4)
            p = {p.x() + dx * (r.top() - p.y()) / dy, r.top()};
        else
            p = {p.x() + dx * (r.bottom() - p.y()) / dy, r.bottom()};
        (moveA ? ca : cb) = OutCode(p.x(), p.y(), r);
    }
    return (ca | cb) == 0;
}

bool ClipSegmentToRect(double& x1, double& y1, double& x2, double& y2, const QRect& rect) {
    constexpr double kMax = 2147483647.0;
    for (double* v : {&x1, &y1, &x2, &y2})
        if (std::fabs(*v) > kMax) *v = std::copysign(2147483646.0, *v);
    // These edges are left + width and top + height, one more than QRect's own right() and
    // bottom().
    const double l = rect.left(), t = rect.top(), r = Right(rect), b = Bottom(rect);
    auto inside = [&](double x, double y) { return x >= l && x <= r && y >= t && y <= b; };
    const bool in1 = inside(x1, y1), in2 = inside(x2, y2);
    if (in1 && in2) return true;
    const double dx = x2 - x1, dy = y2 - y1;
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
    if (std::fabs(dy) > 1e-12) {
        for (double sy : {t, b})
            if (within(sy, y1, y2)) {
                // A nearly vertical segment skips the side edges and keeps x1 here, which avoids
                // dividing by a tiny dx.
                const double x = vertical ? x1 : x1 + dx * (sy - y1) / dy;
                if (x >= l && x <= r) hits.emplace_back(x, sy);
            }
    }
    if (hits.empty()) {
        x1 = y1 = x2 = y2 = -2;
        return false;
    }
    auto dist2 = [](QPointF p, double x, double y) { return (p.x() - x) * (p.x() - x) + (p.y() - y) * (p.y() - y); };
    auto nearest = [&](double x, double y) {
        return *std::min_element(hits.begin(), hits.end(), [&](QPointF a, QPointF c) { return dist2(a, x, y) < dist2(c, x, y); });
    };
    const QPointF n1 = nearest(x1, y1), n2 = nearest(x2, y2);
    // From (-50, 50) to (150, 50) in a 100 by 100 rectangle at the origin, the hits are (0, 50)
    // and (100, 50), and each end takes its own nearest.
    if (!in1) {
        x1 = n1.x();
        y1 = n1.y();
    }
    if (!in2) {
        x2 = n2.x();
        y2 = n2.y();
    }
    x1 = std::clamp(x1, l, r);
    x2 = std::clamp(x2, l, r);
    y1 = std::clamp(y1, t, b);
    y2 = std::clamp(y2, t, b);
    return true;
}

bool SegmentHitsRect(QPointF a, QPointF b, const QRectF& r) {
    const double minx = std::min(a.x(), b.x()), maxx = std::max(a.x(), b.x());
    const double miny = std::min(a.y(), b.y()), maxy = std::max(a.y(), b.y());
    if (maxx < r.left() || minx > r.right() || maxy < r.top() || miny > r.bottom()) return false;
    // The bounding boxes overlap, so an axis-parallel segment must touch the rectangle. Returning
    // here also keeps dx and dy non-zero for the divisions below.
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

}  // namespace bitmap32
}  // namespace qvx
