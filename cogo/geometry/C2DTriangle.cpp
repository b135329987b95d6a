/*
 * Computes signed area, signed distance, bounds and projections of a triangle from its three
 * vertices. Transformations go through one helper that applies an operation to each vertex in
 * place. The sign of the area gives the orientation, which Distance needs to tell an edge's outer
 * side from its inner one. Bounds and projections need only the vertices, because the edges are
 * straight.
 */
#include "C2DTriangle.h"

#include <cmath>
#include <limits>

#include "C2DLine.h"
#include "C2DRect.h"

double C2DTriangle::Area(const C2DPoint& a, const C2DPoint& b, const C2DPoint& c) noexcept {
    // Half the sum of the edges' cross products: (0, 0), (4, 0), (0, 3) gives 12 / 2 = 6, and
    // exchanging two vertices gives -6.
    return (a.x * b.y - b.x * a.y + b.x * c.y - c.x * b.y + c.x * a.y - a.x * c.y) / 2;
}

template <class Op>
void C2DTriangle::ForEachVertex(Op op) {
    op(P1);
    op(P2);
    op(P3);
}

// The arguments are copied first: they may be a vertex.
void C2DTriangle::Translate(const C2DVector& v) {
    const C2DVector shift = v;
    ForEachVertex([&](C2DPoint& p) { p.Translate(shift); });
}

void C2DTriangle::RotateClockwise(double angle, const C2DPoint& origin) {
    const C2DPoint o = origin;
    ForEachVertex([&](C2DPoint& p) { p.RotateClockwise(angle, o); });
}

void C2DTriangle::Scale(double factor, const C2DPoint& origin) {
    const C2DPoint o = origin;
    ForEachVertex([&](C2DPoint& p) { p.Scale(factor, o); });
}

void C2DTriangle::ReflectInLine(const C2DLine& line) {
    const C2DLine mirror = line;
    ForEachVertex([&](C2DPoint& p) { p.ReflectInLine(mirror); });
}

void C2DTriangle::ReflectInPoint(const C2DPoint& centre) {
    const C2DPoint c = centre;
    ForEachVertex([&](C2DPoint& p) { p.ReflectInPoint(c); });
}

void C2DTriangle::SnapToGrid() {
    // Vertices snap independently, so a thin triangle may become collinear and Distance then takes
    // its zero-area branch.
    ForEachVertex([](C2DPoint& p) { p.SnapToGrid(); });
}

void C2DTriangle::BoundingRect(C2DRect& out) const {
    // Seeding with a vertex discards whatever the caller's rectangle held.
    out.SetToPoint(P1);
    out.ExpandToInclude(P2);
    out.ExpandToInclude(P3);
}

void C2DTriangle::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    range.SetTo(P1.ProjectionOnVector(v));
    range.Include(P2.ProjectionOnVector(v));
    range.Include(P3.ProjectionOnVector(v));
}

void C2DTriangle::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    range.SetTo(P1.ProjectionOnLine(line));
    range.Include(P2.ProjectionOnLine(line));
    range.Include(P3.ProjectionOnLine(line));
}

double C2DTriangle::Distance(const C2DPoint& p) const {
    const C2DLine edges[3] = {C2DLine(P1, P2), C2DLine(P2, P3), C2DLine(P3, P1)};
    const double area = Area();
    if (area == 0) {
        const double l1 = edges[0].Length(), l2 = edges[1].Length(), l3 = edges[2].Length();
        // For collinear vertices the longest edge covers the other two. Lengths 3, 5, 2 select
        // edge 1; on a tie for longest, one of the tied edges is chosen.
        const int longest = (l2 < l1 && l1 > l3) ? 0 : (l2 > l3 ? 1 : 2);
        return edges[longest].DistanceAndNearest(p, nullptr);
    }

    // An edge faces p when p lies on its outer side.
    const bool clockwise = area < 0;
    // No point lies outside all three edges of a triangle, so two entries suffice and the search
    // stops there. The outer side is the right of each edge when anticlockwise and the left when
    // clockwise.
    int facing[2];
    int facingCount = 0;
    for (int k = 0; k < 3 && facingCount < 2; ++k)
        if (edges[k].IsOnRight(p) != clockwise) facing[facingCount++] = k;

    if (facingCount == 0) {
        double best = std::numeric_limits<double>::infinity();
        bool found = false;
        for (const C2DLine& e : edges) {
            C2DPoint foot;
            // Only edges that p projects onto compete. In (0, 0), (4, 0), (0, 3) the point (1,
            // 0.5) is 0.5, 1.4 and 1 from the edges, so the result is -0.5.
            if (p.ProjectsOnLine(e, &foot)) {
                const double d = p.Distance(foot);
                if (!found || d < best) best = d;
                found = true;
            }
        }
        // Negative zero compares equal to 0 but keeps the sign of an inside result.
        return found ? -best : -0.0;
    }
    // With one facing edge, the triangle's nearest point lies on that edge, end points included.
    if (facingCount == 1) return edges[facing[0]].DistanceAndNearest(p, nullptr);

    // Two facing edges: the nearer of the two. In a thin triangle p may face
    // two edges far from their shared vertex and still be nearest the far end
    // of the edge onto which it does not project.
    const double d0 = edges[facing[0]].DistanceAndNearest(p, nullptr);
    const double d1 = edges[facing[1]].DistanceAndNearest(p, nullptr);
    return d1 < d0 ? d1 : d0;
}
