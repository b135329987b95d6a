#include "C2DArc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "C2DCircle.h"
#include "C2DRect.h"

using std::numbers::pi;

C2DPoint C2DArc::CircleCentre() const noexcept {
    if (!IsValid()) {
        // NaN coordinates or radius make no arc at all: they pass on as NaN
        // rather than as the origin of an arc that is merely too short.
        if (std::isnan(Line.Vector.Length() + Radius + Line.Start.x + Line.Start.y)) return {std::nan(""), std::nan("")};
        return {0, 0};
    }
    const C2DPoint s = Line.Start;
    const C2DPoint m = Line.MidPoint();
    const C2DVector& v = Line.Vector;
    const double half = m.Distance(s);
    const double h = std::sqrt(Radius * Radius - half * half);
    C2DVector n = CentreOnRight ? C2DVector(v.j, -v.i) : C2DVector(-v.j, v.i);
    n.MakeUnit();
    return {m.x + h * n.i, m.y + h * n.j};
}

double C2DArc::ArcAngle() const noexcept {
    if (!IsValid()) return 0;
    return 2 * std::asin(Line.Vector.Length() / 2 / Radius);
}

double C2DArc::Length() const {
    const double theta = ArcAngle();
    return IsMajor() ? (2 * pi - theta) * Radius : theta * Radius;
}

void C2DArc::Scale(double factor, const C2DPoint& origin) {
    Line.Scale(factor, origin);
    // Scaling by a negative factor is a half turn and a scaling: the arc keeps
    // its sides, and its radius stays a length.
    Radius = std::fabs(factor) * Radius;
}

void C2DArc::ReflectInLine(const C2DLine& line) {
    Line.ReflectInLine(line);
    CentreOnRight = !CentreOnRight;
    ArcOnRight = !ArcOnRight;
}

void C2DArc::Reverse() {
    Line.Reverse();
    CentreOnRight = !CentreOnRight;
    ArcOnRight = !ArcOnRight;
}

void C2DArc::SnapToGrid() {
    Line.SnapToGrid();
    // A snapped chord may outgrow the diameter; the radius follows so that the
    // arc stays valid.
    const double chord = Line.Vector.Length();
    if (chord > 2 * Radius) Radius = chord / 1.999999999999;
}

double C2DArc::DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const {
    const C2DCircle circle(CircleCentre(), Radius);
    C2DPoint n;
    const double d = circle.DistanceAndNearest(p, &n);
    if (OnArcSide(n)) {
        if (nearest) *nearest = n;
        return std::fabs(d);
    }
    const C2DPoint s = Line.Start, e = Line.EndPoint();
    const double ds = p.Distance(s), de = p.Distance(e);
    if (de > ds) {
        if (nearest) *nearest = s;
        return ds;
    }
    if (nearest) *nearest = e;
    return de;
}

void C2DArc::BoundingRect(C2DRect& out) const {
    if (!IsValid()) return;
    const C2DPoint c = CircleCentre();
    const C2DPoint s = Line.Start, e = Line.EndPoint(), m = Line.MidPoint();
    const double r = Radius;
    const bool major = IsMajor();
    Line.BoundingRect(out);
    double left = out.Left(), top = out.Top(), right = out.Right(), bottom = out.Bottom();
    // Along one axis (y for the first call, x for the second): the arc passes
    // the high or low extreme of its circle when its ends lie on both sides of
    // the line through the centre across that axis (a major arc passes both
    // otherwise), on the side away from the chord for a minor arc. A half
    // circle has its centre on the chord, where that side is ambiguous: there
    // the arc's own side of the chord decides.
    auto extend = [&](double sAcross, double eAcross, double cAcross, double cAlong, double mAlong, const C2DPoint& highExtreme,
                      double& low, double& high) {
        if ((sAcross - cAcross) * (eAcross - cAcross) < 0) {
            const bool passesHigh = cAlong == mAlong ? OnArcSide(highExtreme) : (cAlong < mAlong) != major;
            if (passesHigh)
                high = cAlong + r;
            else
                low = cAlong - r;
        } else if (major) {
            low = cAlong - r;
            high = cAlong + r;
        }
    };
    extend(s.x, e.x, c.x, c.y, m.y, C2DPoint(c.x, c.y + r), bottom, top);
    extend(s.y, e.y, c.y, c.x, m.x, C2DPoint(c.x + r, c.y), left, right);
    out.Set(left, top, right, bottom);
}

void C2DArc::ProjectRotated(const C2DPoint& origin, double bearing, double offset, CProjectionRange& range) const {
    // Turning the direction onto +y makes the projection the arc's vertical
    // extent.
    C2DArc turned(*this);
    turned.RotateClockwise(-bearing, origin);
    C2DRect r;
    turned.BoundingRect(r);
    range.Min = r.Bottom() - offset;
    range.Max = r.Top() - offset;
}

void C2DArc::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    ProjectRotated(C2DPoint(0, 0), v.Bearing(), 0, range);
}

void C2DArc::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    ProjectRotated(line.Start, line.Vector.Bearing(), line.Start.y, range);
}

bool C2DArc::KeepOnArcs(C2DPointSet& found, const C2DArc* also, C2DPointSet* points) const {
    const C2DPoint ends[4] = {Line.Start, Line.EndPoint(), also ? also->Line.Start : C2DPoint(),
                              also ? also->Line.EndPoint() : C2DPoint()};
    const int endCount = also ? 4 : 2;
    for (std::size_t k = found.Count(); k-- > 0;) {
        const C2DPoint& p = *found.GetPointAt(k);
        bool keep = OnArcSide(p) && (also == nullptr || also->OnArcSide(p));
        for (int e = 0; keep && e < endCount; ++e)
            if (p.IsEqual(ends[e])) keep = false;
        if (!keep) found.DeleteAt(k);
    }
    if (found.Count() == 0) return false;
    if (points) points->MoveAllFrom(found);
    return true;
}

bool C2DArc::CrossesLine(const C2DLine& line, C2DPointSet* points) const {
    const C2DCircle circle(CircleCentre(), Radius);
    C2DPointSet found;
    if (!circle.CrossesLine(line, &found)) return false;
    return KeepOnArcs(found, nullptr, points);
}

bool C2DArc::CrossesArc(const C2DArc& other, C2DPointSet* points) const {
    const C2DCircle circle(CircleCentre(), Radius);
    const C2DCircle otherCircle(other.CircleCentre(), other.Radius);
    C2DPointSet found;
    if (!circle.CrossesCircle(otherCircle, &found)) return false;
    return KeepOnArcs(found, &other, points);
}

bool C2DArc::Crosses(const C2DLineBase& other, C2DPointSet* points) const {
    if (other.TypeCode() == k2DLine) return CrossesLine(static_cast<const C2DLine&>(other), points);
    if (other.TypeCode() == k2DArc) return CrossesArc(static_cast<const C2DArc&>(other), points);
    return false;
}

double C2DArc::DistanceToLineBase(const C2DLineBase& other, C2DPoint* onThis, C2DPoint* onOther) const {
    if (other.TypeCode() == k2DLine) return DistanceToLine(static_cast<const C2DLine&>(other), onThis, onOther);
    if (other.TypeCode() == k2DArc) return DistanceToArc(static_cast<const C2DArc&>(other), onThis, onOther);
    return 0;
}

namespace {

// Keeps the smallest candidate distance with its two points.
struct Nearest {
    double best;
    C2DPoint* onThis;
    C2DPoint* onOther;

    void Offer(double d, const C2DPoint& a, const C2DPoint& b) {
        if (!(d < best)) return;
        best = d;
        if (onThis) *onThis = a;
        if (onOther) *onOther = b;
    }
};

}  // namespace

double C2DArc::DistanceToLine(const C2DLine& line, C2DPoint* onArc, C2DPoint* onLine) const {
    const C2DCircle circle(CircleCentre(), Radius);
    C2DPoint pc, pl;
    const double d = circle.DistanceToLine(line, &pc, &pl);
    if (OnArcSide(pc)) {
        if (onArc) *onArc = pc;
        if (onLine) *onLine = pl;
        return std::fabs(d);
    }
    // The circle's nearest approach misses the arc. The line may still cross
    // the arc at another point of the circle; otherwise the nearest approach
    // ends at an end of the arc or an end of the line (line ends count also
    // when the line lies outside the circle: a short line beside the arc is
    // nearest the arc at one of its ends).
    C2DPointSet crossing;
    if (CrossesLine(line, &crossing)) {
        if (onArc) *onArc = *crossing.GetPointAt(0);
        if (onLine) *onLine = *crossing.GetPointAt(0);
        return 0;
    }
    const C2DPoint s = Line.Start, e = Line.EndPoint();
    C2DPoint foot;
    Nearest n{line.DistanceAndNearest(s, &foot), onArc, onLine};
    if (onArc) *onArc = s;
    if (onLine) *onLine = foot;
    const double de = line.DistanceAndNearest(e, &foot);
    n.Offer(de, e, foot);
    const C2DPoint ls = line.Start, le = line.EndPoint();
    C2DPoint near;
    const double dls = DistanceAndNearest(ls, &near);
    n.Offer(dls, near, ls);
    const double dle = DistanceAndNearest(le, &near);
    n.Offer(dle, near, le);
    return n.best;
}

double C2DArc::DistanceToArc(const C2DArc& other, C2DPoint* onThis, C2DPoint* onOther) const {
    const C2DCircle circle(CircleCentre(), Radius);
    const C2DCircle otherCircle(other.CircleCentre(), other.Radius);
    C2DPointSet found;
    if (circle.CrossesCircle(otherCircle, &found)) {
        for (std::size_t k = 0; k < found.Count(); ++k) {
            const C2DPoint& p = *found.GetPointAt(k);
            if (OnArcSide(p) && other.OnArcSide(p)) {
                if (onThis) *onThis = p;
                if (onOther) *onOther = p;
                return 0;
            }
        }
    }

    Nearest n{1.7e308, onThis, onOther};
    // The nearest approach of two arcs off each other's ends lies on the line
    // through both centres.
    C2DLine axis(circle.Centre, otherCircle.Centre);
    axis.GrowFromMidPoint(10 * std::max(Radius, other.Radius));
    C2DPointSet onA, onB;
    if (CrossesLine(axis, &onA) && other.CrossesLine(axis, &onB)) {
        for (std::size_t a = 0; a < onA.Count(); ++a)
            for (std::size_t b = 0; b < onB.Count(); ++b) {
                const C2DPoint& p = *onA.GetPointAt(a);
                const C2DPoint& q = *onB.GetPointAt(b);
                n.Offer(p.Distance(q), p, q);
            }
    }
    C2DPoint near;
    const C2DPoint os = other.Line.Start, oe = other.Line.EndPoint();
    double d = DistanceAndNearest(os, &near);
    n.Offer(d, near, os);
    d = DistanceAndNearest(oe, &near);
    n.Offer(d, near, oe);
    const C2DPoint s = Line.Start, e = Line.EndPoint();
    d = other.DistanceAndNearest(s, &near);
    n.Offer(d, s, near);
    d = other.DistanceAndNearest(e, &near);
    n.Offer(d, e, near);
    return n.best;
}

void C2DArc::SplitAtPoints(const C2DPointSet& points, C2DLineBaseSet& out) const {
    if (points.Count() == 0) {
        out.AddCopy(*this);
        return;
    }
    C2DPointSet sorted;
    sorted.DeepCopyFrom(points);
    const C2DPoint m = Line.MidPoint();
    if (sorted.Count() >= 2) {
        const C2DVector towardsStart = Line.Start - m;
        if (ArcOnRight)
            sorted.SortByAngleAnticlockwise(m, towardsStart);
        else
            sorted.SortByAngleClockwise(m, towardsStart);
    }
    const C2DPoint c = CircleCentre();
    C2DPoint from = Line.Start;
    auto addPiece = [&](const C2DPoint& to) {
        const C2DLine chord(from, to);
        out.Add(new C2DArc(chord, Radius, chord.IsOnRight(c), ArcOnRight));
        from = to;
    };
    for (std::size_t k = 0; k < sorted.Count(); ++k) addPiece(*sorted.GetPointAt(k));
    addPiece(Line.EndPoint());
}
