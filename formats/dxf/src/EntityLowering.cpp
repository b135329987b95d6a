/*
 * Turns ellipse, spline, hatch and multiline text records into polylines and single-line texts.
 * Each converter gathers its values from the record's groups and appends finished entities to out.
 * Curves first become point lists in EllipsePoints or SplinePoints, and AppendPolyline then builds
 * the polyline, so its handling of repeated and non-finite points covers ellipses, splines and
 * hatch boundaries alike. ConvertHatch walks its groups strictly in order with a Cursor, because
 * one code means different things in different edges; the other converters switch on the code.
 * Nothing is kept between calls.
 */
#include "EntityLowering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace dxf::detail {

namespace {

// Stands for a missing number. NaN fails every ordered comparison, so checks written as !(x > 0)
// reject it together with zero and negatives, and AppendPolyline drops a boundary holding it as a
// coordinate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Chords may stray from the curve by this share of the curve's size.
constexpr double kRelativeDeviation = 1e-4;
// No curve becomes more vertices than this.
constexpr std::size_t kMaxVertices = 10000;

// Reads a record's groups in their order.
class Cursor {
public:
    // Keeps a reference, not a copy, so the groups must outlive the cursor.
    explicit Cursor(const std::vector<Group>& g) : g_(g) {}
    bool At(int code) const { return i_ < g_.size() && g_[i_].code == code; }
    bool Done() const { return i_ >= g_.size(); }
    // The number of the next group when it has the code (and moves on); NaN otherwise.
    double Take(int code) {
        // A mismatch leaves the position alone, so an absent optional group does not shift the
        // reading of those after it.
        if (!At(code)) return kNaN;
        return g_[i_++].number;
    }
    // A count: a whole number from 0 to limit, else -1.
    long Count(int code, long limit = 1000000) {
        const double v = Take(code);
        // The range test is negated so that NaN from a missing group fails it too; 2.5 also gives
        // -1. Loops that count up to a result of -1 run zero times.
        if (!(v >= 0 && v <= static_cast<double>(limit)) || v != std::floor(v)) return -1;
        return static_cast<long>(v);
    }
    // Does not check for the end itself; callers test Done or At first.
    void Skip() { ++i_; }
    // Moves to the next group with the code; false when there is none.
    bool SeekTo(int code) {
        while (i_ < g_.size() && g_[i_].code != code) ++i_;
        return i_ < g_.size();
    }

private:
    const std::vector<Group>& g_;
    std::size_t i_ = 0;
};

// A group's integer; 0 for NaN or a value beyond the range of int.
int WholeNumber(double v) { return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : 0; }

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
double Distance(Vec3 a, Vec3 b) { return Length(Add(a, Scale(b, -1))); }
bool Finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// The length of the vector does not matter here, only that it points along positive z.
bool DefaultExtrusion(Vec3 e) { return std::fabs(e.x) < 1e-12 && std::fabs(e.y) < 1e-12 && e.z > 0; }

// The entity of the kind every version has, with the record's common properties.
Entity Like(const Entity& head, EntityType type) {
    // Geometry and text stay at their defaults; the caller fills them in.
    Entity e;
    e.type = type;
    e.layer = head.layer;
    e.linetype = head.linetype;
    e.color = head.color;
    e.paperSpace = head.paperSpace;
    e.extrusion = head.extrusion;
    return e;
}

// Closed or open polyline of points; consecutive repeats dropped, a closing
// repeat of the first point turned into the closed flag. Nothing for fewer
// than two distinct points.
void AppendPolyline(const Entity& head, std::vector<Vertex> vertices, bool closed, bool is3d, std::vector<Entity>& out) {
    std::vector<Vertex> kept;
    for (const auto& v : vertices) {
        // One non-finite coordinate drops the whole polyline, not just the vertex. This is how a
        // hatch path cut short, whose missing coordinates read as NaN, ends up drawing nothing.
        if (!Finite(v.p)) return;
        if (!kept.empty() && Distance(kept.back().p, v.p) == 0) {
            // A bulge shapes the segment that leaves its vertex. When a zero-length edge is
            // followed by an arc from the same point, the arc's bulge has to move to the vertex
            // that is kept, or the arc would turn straight.
            if (v.bulge != 0) kept.back().bulge = v.bulge;
            continue;
        }
        kept.push_back(v);
    }
    // For A, B, A this leaves A, B with the closed flag set. The comparison is exact, so callers
    // that know their end point repeats the start within rounding remove it themselves.
    if (kept.size() > 2 && Distance(kept.front().p, kept.back().p) == 0) {
        kept.pop_back();
        closed = true;
    }
    if (kept.size() < 2) return;
    Entity e = Like(head, EntityType::Polyline);
    e.flags = (closed ? 1 : 0) | (is3d ? 8 : 0);
    if (is3d) e.extrusion = Vec3{0, 0, 1};  // 3D polyline vertices are world coordinates
    e.vertices = std::move(kept);
    out.push_back(std::move(e));
}

// Points of a parametric curve from t0 to t1 (end point included), split
// until each chord's middle lies within tol of the curve.
void SampleCurve(const std::function<Vec3(double)>& at, double t0, double t1, int initialSpans, double tol,
                 std::vector<Vec3>& points) {
    const std::size_t start = points.size();
    // Adds only the end of each accepted chord, since its start is already in the list. The left
    // half is handled before the right one, which keeps the points in parameter order.
    std::function<void(double, double, Vec3, Vec3, int)> split = [&](double a, double b, Vec3 pa, Vec3 pb, int depth) {
        const double m = (a + b) / 2;
        const Vec3 pm = at(m);
        const Vec3 mid = Scale(Add(pa, pb), 0.5);
        // Depth limits a stretch that never gets flat enough, to at most 65536 pieces for each
        // initial span. Once the vertex cap is reached splitting stops, but the chord ends still
        // pending are added, so the curve stays connected up to t1.
        if (depth < 16 && points.size() - start < kMaxVertices && Distance(pm, mid) > tol) {
            split(a, m, pa, pm, depth + 1);
            split(m, b, pm, pb, depth + 1);
            return;
        }
        points.push_back(pb);
    };
    Vec3 prev = at(t0);
    points.push_back(prev);
    // Only the middle of a chord is tested, and an S-shaped stretch can cross its chord just there
    // and pass as straight. Starting from several spans makes that less likely.
    const int spans = std::max(1, initialSpans);
    for (int i = 1; i <= spans; ++i) {
        // Both ends are computed from t0 rather than by adding a step, so rounding does not build
        // up and the last span ends at t1.
        const double b = t0 + (t1 - t0) * i / spans, a = t0 + (t1 - t0) * (i - 1) / spans;
        const Vec3 pb = at(b);
        split(a, b, prev, pb, 0);
        prev = pb;
    }
}

// A spline record's data, from an entity (SPLINE) or a hatch edge.
struct SplineData {
    int degree = 0;
    // Weights are either empty, meaning 1 for each point, or one per control point.
    std::vector<double> knots, weights;
    std::vector<Vec3> control, fit;
};

// The spline's points within the deviation; false when its data make no curve.
bool SplinePoints(const SplineData& s, std::vector<Vec3>& points) {
    const std::size_t n = s.control.size();
    const int p = s.degree;
    // The control form needs more points than the degree and exactly n + p + 1 knots in rising
    // order: 4 points of degree 2 need 7 knots. Anything else falls through to the fit points.
    // EvaluateSpline indexes without checks and relies on this test.
    if (p >= 1 && n > static_cast<std::size_t>(p) && s.knots.size() == n + p + 1 &&
        std::is_sorted(s.knots.begin(), s.knots.end()) && (s.weights.empty() || s.weights.size() == n)) {
        double size = 0;
        // The size is the largest distance from the first control point, which makes the deviation
        // scale with the drawing. If all the points coincide it is 0 and there is no curve.
        for (const auto& c : s.control) size = std::max(size, Distance(c, s.control.front()));
        if (!(size > 0)) return false;
        // The curve is defined only between these two knots. With degree 2, 4 points and knots 0 0
        // 0 1 2 2 2 that is knots[2] = 0 to knots[4] = 2.
        const double t0 = s.knots[p], t1 = s.knots[n];
        if (!(t1 > t0)) return false;
        int spans = 0;
        for (std::size_t k = p; k < n; ++k)
            if (s.knots[k + 1] > s.knots[k]) ++spans;
        // Four initial spans for each non-empty knot interval: the knots 0 0 0 1 2 2 2 have two
        // such intervals, so sampling starts with 8 spans.
        SampleCurve([&](double t) { return EvaluateSpline(p, s.knots, s.control, s.weights, t); }, t0, t1, 4 * std::max(spans, 1),
                    kRelativeDeviation * size, points);
        return true;
    }
    if (s.fit.size() >= 2) {
        // Only the points the curve was fitted through: the polyline through them.
        points = s.fit;
        return true;
    }
    return false;
}

// The points of an elliptic arc from parameter t0 to t1 (radians, either
// way round): centre, major axis end (relative), ratio of the minor axis,
// normal. The chords of a step keep within the deviation of the major radius.
void EllipsePoints(Vec3 centre, Vec3 major, double ratio, Vec3 normal, double t0, double t1, std::vector<Vec3>& points) {
    if (!std::isfinite(t1 - t0)) return;
    // The normal is brought to length 1 first, or its length would stretch the minor axis; it must
    // not be zero. Normal (0,0,1), major (2,0,0) and ratio 0.5 give minor (0,1,0).
    const Vec3 minor = Scale(Cross(Scale(normal, 1 / Length(normal)), major), ratio);
    auto at = [&](double t) { return Add(centre, Add(Scale(major, std::cos(t)), Scale(minor, std::sin(t)))); };
    // A chord over angle s strays from a circle of radius r by r(1 - cos(s/2)); solving for the
    // allowed share gives about 0.0283 radians, so a full turn takes 223 spans.
    const double step = 2 * std::acos(1 - kRelativeDeviation);
    const int spans = std::clamp(static_cast<int>(std::ceil(std::fabs(t1 - t0) / step)), 1, static_cast<int>(kMaxVertices));
    // The signed difference makes the points run backwards when t1 is below t0, which clockwise
    // hatch edges use.
    for (int i = 0; i <= spans; ++i) points.push_back(at(t0 + (t1 - t0) * i / spans));
}

// Parameters from t0 to t1 counter-clockwise, t1 in (t0, t0 + 2π]; NaN
// when either is not finite.
double SweepEnd(double t0, double t1) {
    // fmod keeps the sign of the difference, so a negative remainder gets a full turn added: 350°
    // to 10° leaves -340°, then 20°, and ends at 370°. Equal angles leave 0 and become a whole
    // turn.
    double d = std::fmod(t1 - t0, 2 * std::numbers::pi);
    if (d <= 0) d += 2 * std::numbers::pi;
    return t0 + d;
}

}  // namespace

// Codes outside these ranges, such as 1, 3, 7 and 330, do not count as numeric.
bool NumericCode(int code) {
    return (code >= 10 && code <= 59) || (code >= 60 && code <= 99) || (code >= 140 && code <= 149) ||
           (code >= 170 && code <= 179) || (code >= 210 && code <= 239) || (code >= 270 && code <= 299) ||
           (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
           (code >= 440 && code <= 459) || (code >= 1010 && code <= 1071);
}

// De Boor's algorithm on weighted points: x, y and z are multiplied by the weight, blended
// together with it, and divided by it at the end. It needs at least degree + 1 control points and
// n + degree + 1 knots.
Vec3 EvaluateSpline(int degree, const std::vector<double>& knots, const std::vector<Vec3>& control,
                    const std::vector<double>& weights, double t) {
    const int n = static_cast<int>(control.size());
    const int p = degree;
    // Finds the knot interval holding t. Stopping at n - 1 lets the end of the curve use the last
    // interval: with knots 0 0 0 1 2 2 2 and 4 points, both t = 1 and t = 2 give k = 3.
    int k = p;
    while (k < n - 1 && t >= knots[static_cast<std::size_t>(k + 1)]) ++k;
    std::vector<std::array<double, 4>> d(static_cast<std::size_t>(p + 1));
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = static_cast<std::size_t>(j + k - p);
        const double w = weights.size() == control.size() ? weights[i] : 1.0;
        // Only the p + 1 control points from k - p to k influence the curve in this interval. A
        // weight list of another length is ignored.
        d[static_cast<std::size_t>(j)] = {control[i].x * w, control[i].y * w, control[i].z * w, w};
    }
    // Each round blends neighbours, and the result ends up in the last slot. j runs downwards
    // because d[j - 1] must still hold the previous round's value when d[j] is overwritten.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const int i = j + k - p;
            const double denom = knots[static_cast<std::size_t>(i + p - r + 1)] - knots[static_cast<std::size_t>(i)];
            // Repeated knots can make the interval empty; 0 avoids the division and takes the left
            // neighbour.
            const double alpha = denom == 0 ? 0 : (t - knots[static_cast<std::size_t>(i)]) / denom;
            auto& dj = d[static_cast<std::size_t>(j)];
            const auto& dp = d[static_cast<std::size_t>(j - 1)];
            for (int c = 0; c < 4; ++c) dj[c] = (1 - alpha) * dp[c] + alpha * dj[c];
        }
    const auto& h = d[static_cast<std::size_t>(p)];
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// Samples the arc counter-clockwise from t0 to t1 around the extrusion. A record without
// parameters 41 and 42 is a whole ellipse.
bool ConvertEllipse(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out) {
    Vec3 centre, major;
    double ratio = 1, t0 = 0, t1 = 2 * std::numbers::pi;
    for (const auto& g : groups) {
        switch (g.code) {
            case 10:
                centre.x = g.number;
                break;
            case 20:
                centre.y = g.number;
                break;
            case 30:
                centre.z = g.number;
                break;
            case 11:
                major.x = g.number;
                break;
            case 21:
                major.y = g.number;
                break;
            case 31:
                major.z = g.number;
                break;
            case 40:
                ratio = g.number;
                break;
            case 41:
                t0 = g.number;
                break;
            case 42:
                t1 = g.number;
                break;
        }
    }
    // The negated comparisons also catch NaN. EllipsePoints divides by the length of the
    // extrusion, so a zero one has to be stopped here.
    if (!(Length(major) > 0) || !(ratio > 0) || !std::isfinite(t0) || !std::isfinite(t1) || !(Length(head.extrusion) > 0))
        return false;
    t1 = SweepEnd(t0, t1);
    const bool full = std::fabs(t1 - t0 - 2 * std::numbers::pi) < 1e-9;
    std::vector<Vec3> points;
    EllipsePoints(centre, major, ratio, head.extrusion, t0, t1, points);
    // The last point of a full turn equals the first only up to rounding, which the exact test in
    // AppendPolyline could miss, leaving a tiny extra segment.
    if (full && !points.empty()) points.pop_back();
    const bool flat = DefaultExtrusion(head.extrusion);
    std::vector<Vertex> vertices;
    for (const auto& p : points) vertices.push_back({p, 0, 0});
    // With the default extrusion the entity's own coordinates match world coordinates, so a plain
    // polyline will do; a tilted ellipse becomes a 3D one.
    AppendPolyline(head, std::move(vertices), full, !flat, out);
    return true;
}

// Collects knots, weights, control points and fit points in record order and leaves it to
// SplinePoints to decide whether they make a curve.
bool ConvertSpline(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out) {
    SplineData s;
    int flags = 0;
    for (const auto& g : groups) {
        switch (g.code) {
            case 70:
                flags = WholeNumber(g.number);
                break;
            case 71:
                s.degree = WholeNumber(g.number);
                break;
            case 40:
                s.knots.push_back(g.number);
                break;
            case 41:
                s.weights.push_back(g.number);
                break;
            case 10:
                s.control.push_back({g.number, 0, 0});
                break;
            case 20:
                // A 10 group starts a point and the 20 and 30 after it complete it. Without a
                // point to complete, the value is ignored.
                if (!s.control.empty()) s.control.back().y = g.number;
                break;
            case 30:
                if (!s.control.empty()) s.control.back().z = g.number;
                break;
            case 11:
                s.fit.push_back({g.number, 0, 0});
                break;
            case 21:
                if (!s.fit.empty()) s.fit.back().y = g.number;
                break;
            case 31:
                if (!s.fit.empty()) s.fit.back().z = g.number;
                break;
        }
    }
    // Evaluation time grows with the square of the degree, for every sampled point. Hatch spline
    // edges have the same limit.
    if (s.degree > 64) return false;
    std::vector<Vec3> points;
    if (!SplinePoints(s, points)) return false;
    bool flat = DefaultExtrusion(head.extrusion);
    // A plain polyline lies at one height, so any difference in z calls for the 3D form.
    for (const auto& p : points) flat = flat && p.z == points.front().z;
    std::vector<Vertex> vertices;
    for (const auto& p : points) vertices.push_back({p, 0, 0});
    AppendPolyline(head, std::move(vertices), (flags & 1) != 0, !flat, out);
    return true;
}

// Reads path after path and appends each as a closed polyline as soon as it is complete, so damage
// further on does not take back earlier ones. The result turns true once an elliptic or spline
// edge was read.
bool ConvertHatch(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out) {
    Cursor c(groups);
    double elevation = 0;
    // The elevation point comes before the boundary paths.
    while (!c.Done() && !c.At(91)) {
        if (c.At(30))
            elevation = c.Take(30);
        else
            c.Skip();
    }
    const long paths = c.Count(91);
    bool approximated = false;
    for (long path = 0; path < paths && !c.Done(); ++path) {
        // Jumping to the next 92 skips whatever the previous path left unread, which puts the
        // reading back in step.
        if (!c.SeekTo(92)) break;
        const long type = c.Count(92, 1 << 30);
        std::vector<Vertex> loop;
        if (type < 0) break;
        if (type & 2) {
            // A polyline path: vertices with bulges, exact.
            const bool bulges = c.Take(72) != 0;
            // Read only to get past it; each boundary is closed whatever its value.
            c.Take(73);
            const long count = c.Count(93);
            for (long i = 0; i < count; ++i) {
                Vertex v;
                v.p.x = c.Take(10);
                v.p.y = c.Take(20);
                v.p.z = elevation;
                if (bulges && c.At(42)) v.bulge = c.Take(42);
                loop.push_back(v);
            }
        } else {
            const long edges = c.Count(93);
            for (long i = 0; i < edges; ++i) {
                const long kind = c.Count(72, 4);
                if (kind == 1) {
                    // Each edge adds its start but not its end, as the next edge begins there and
                    // the closed flag joins the last edge to the first. The end point is still
                    // read, to reach the next edge.
                    Vertex v;
                    // Values in braces are evaluated from left to right, which the cursor depends
                    // on. Passed as function arguments, the two reads could happen in either
                    // order.
                    v.p = {c.Take(10), c.Take(20), elevation};
                    c.Take(11);
                    c.Take(21);
                    loop.push_back(v);
                } else if (kind == 2) {
                    const Vec3 centre{c.Take(10), c.Take(20), elevation};
                    const double r = c.Take(40), a0 = c.Take(50), a1 = c.Take(51);
                    const bool ccw = !c.At(73) || c.Take(73) != 0;
                    const double sweep =
                        SweepEnd(a0 * std::numbers::pi / 180, a1 * std::numbers::pi / 180) - a0 * std::numbers::pi / 180;
                    // Clockwise arcs keep their angles mirrored.
                    const double start = ccw ? a0 * std::numbers::pi / 180 : -a0 * std::numbers::pi / 180;
                    const double sign = ccw ? 1 : -1;
                    // A bulge spans less than a full turn: whole circles in two halves.
                    const int halves = sweep > std::numbers::pi + 1e-12 ? 2 : 1;
                    for (int h = 0; h < halves; ++h) {
                        // For a clockwise arc from 0° to 90° the start is 0 and the sign -1, so it
                        // runs from 0° to -90°.
                        const double t = start + sign * sweep * h / halves;
                        Vertex v;
                        v.p = {centre.x + r * std::cos(t), centre.y + r * std::sin(t), elevation};
                        // A bulge is the tangent of a quarter of the arc's angle, negative for
                        // clockwise. A quarter circle gives tan(22.5°), about 0.414; a full circle
                        // gives two halves with a bulge of 1 each.
                        v.bulge = sign * std::tan(sweep / halves / 4);
                        loop.push_back(v);
                    }
                } else if (kind == 3) {
                    const Vec3 centre{c.Take(10), c.Take(20), elevation};
                    const Vec3 major{c.Take(11), c.Take(21), 0};
                    const double ratio = c.Take(40), a0 = c.Take(50) * std::numbers::pi / 180,
                                 a1 = c.Take(51) * std::numbers::pi / 180;
                    const bool ccw = !c.At(73) || c.Take(73) != 0;
                    // Without a usable ellipse the current boundary cannot be completed, so
                    // reading stops and only the boundaries already appended remain.
                    if (!(Length(major) > 0) || !(ratio > 0)) return approximated;
                    // Clockwise edges keep their parameters mirrored, as arcs do.
                    const double sweep = SweepEnd(a0, a1) - a0;
                    std::vector<Vec3> points;
                    EllipsePoints(centre, major, ratio, Vec3{0, 0, 1}, ccw ? a0 : -a0, ccw ? a0 + sweep : -a0 - sweep, points);
                    if (!points.empty()) points.pop_back();  // the next edge starts there
                    for (const auto& p : points) loop.push_back({p, 0, 0});
                    approximated = true;
                } else if (kind == 4) {
                    SplineData s;
                    // An invalid degree becomes -1, which SplinePoints does not take as a
                    // control-point curve.
                    s.degree = static_cast<int>(c.Count(94, 64));
                    const bool rational = c.Take(73) != 0;
                    c.Take(74);
                    const long knots = c.Count(95), control = c.Count(96);
                    for (long k = 0; k < knots; ++k) s.knots.push_back(c.Take(40));
                    for (long k = 0; k < control; ++k) {
                        s.control.push_back({c.Take(10), c.Take(20), elevation});
                        // Every point gets a weight, with 1 where none is given, so the list keeps
                        // the length of the control points that SplinePoints asks for.
                        if (rational) s.weights.push_back(c.At(42) ? c.Take(42) : 1.0);
                    }
                    if (c.At(97)) {
                        const long fit = c.Count(97);
                        for (long k = 0; k < fit; ++k) s.fit.push_back({c.Take(11), c.Take(21), elevation});
                        // Steps over the end tangents where present, so that the next edge's kind
                        // comes next.
                        for (int code : {12, 22, 13, 23}) c.Take(code);
                    }
                    std::vector<Vec3> points;
                    if (SplinePoints(s, points) && !points.empty()) {
                        // Leaves out the end point, which the next edge starts from.
                        points.pop_back();
                        for (const auto& p : points) loop.push_back({{p.x, p.y, elevation}, 0, 0});
                    }
                    approximated = true;
                } else {
                    return approximated;  // damaged edge list: what came before stays
                }
            }
        }
        // The boundary's source objects.
        if (c.At(97)) {
            const long sources = c.Count(97);
            // Stops early when fewer 330 groups follow than the count says.
            for (long i = 0; i < sources && c.At(330); ++i) c.Skip();
        }
        AppendPolyline(head, std::move(loop), true, false, out);
    }
    return approximated;
}

// Makes one pass over the characters, adding to the last line and starting a new one at each \P.
// "{\H2.5;Wide}\Pend" gives "Wide" and "end". There is always at least one line, perhaps empty.
std::vector<std::string> MTextLines(const std::string& value) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char ch = value[i];
        if (ch == '{' || ch == '}') continue;
        // A backslash at the very end has no code after it and is kept as a plain character.
        if (ch != '\\' || i + 1 >= value.size()) {
            lines.back() += ch;
            continue;
        }
        const char code = value[++i];
        switch (code) {
            case 'P':
                lines.emplace_back();
                break;
            case '~':
                lines.back() += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                lines.back() += code;
                break;
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
                break;  // under-, overline, strike
            case 'S': {
                // Stacked text up to ';': a^b, a/b or a#b shown as a/b.
                const std::size_t end = value.find(';', i + 1);
                std::string stack = value.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                for (char& s : stack)
                    if (s == '^' || s == '#') s = '/';
                lines.back() += stack;
                // Moves onto the ';', which the loop then steps past. Without a ';' the rest of
                // the value belongs to the stack and the loop ends.
                i = end == std::string::npos ? value.size() : end;
                break;
            }
            case 'U':
                // \U+XXXX stays for the text writer to carry.
                lines.back() += "\\U";
                break;
            default: {
                // Font, height, width, colour, tracking, oblique, alignment: up to ';'.
                if (std::string_view("fFHhWwCcTtQqAap").find(code) != std::string_view::npos) {
                    const std::size_t end = value.find(';', i + 1);
                    // The code's argument is dropped with its ';'. If there is none, all the
                    // remaining text goes.
                    i = end == std::string::npos ? value.size() : end;
                } else {
                    // An unknown code loses its backslash but keeps its letter.
                    lines.back() += code;
                }
            }
        }
    }
    return lines;
}

// Places each line as a text of its own, at a position worked out from the attachment point, the
// rotation and the line's number.
bool ConvertMText(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out) {
    Vec3 at, direction;
    bool hasDirection = false;
    double height = 1, rotation = 0, spacing = 1;
    int attachment = 1;
    std::string chunks, last, style;
    for (const auto& g : groups) {
        switch (g.code) {
            case 10:
                at.x = g.number;
                break;
            case 20:
                at.y = g.number;
                break;
            case 30:
                at.z = g.number;
                break;
            case 11:
                direction.x = g.number;
                hasDirection = true;
                break;
            case 21:
                direction.y = g.number;
                hasDirection = true;
                break;
            case 40:
                height = g.number;
                break;
            case 44:
                spacing = g.number;
                break;
            case 50:
                rotation = g.number;
                break;
            case 71:
                attachment = WholeNumber(g.number);
                break;
            case 1:
                // The 3 groups hold the leading pieces and the 1 group the final one, so they are
                // kept apart and joined in that order wherever the 1 group stands.
                last = g.text;
                break;
            case 3:
                chunks += g.text;
                break;
            case 7:
                style = g.text;
                break;
        }
    }
    // A direction vector takes precedence over the angle, whichever comes first in the record; a
    // zero vector gives no angle and is ignored.
    if (hasDirection && (direction.x != 0 || direction.y != 0))
        rotation = std::atan2(direction.y, direction.x) * 180 / std::numbers::pi;
    if (!(height > 0) || !std::isfinite(height)) height = 1;
    if (!(spacing > 0) || !std::isfinite(spacing)) spacing = 1;
    if (attachment < 1 || attachment > 9) attachment = 1;
    // The pieces are joined before parsing, since a formatting code may be split between two of
    // them.
    std::vector<std::string> lines = MTextLines(chunks + last);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return false;
    // Lines 5/3 of the height apart (the kit's single spacing), stacked from
    // the attachment's row: top rows hang below it, middle rows centre on it,
    // bottom rows stand above it.
    const double pitch = height * 5.0 / 3.0 * spacing;
    // Attachments 1 to 9 run row by row from the top left: 5 is row 1, column 1, the centre, and 7
    // is row 2, column 0, the bottom left.
    const int row = (attachment - 1) / 3, column = (attachment - 1) % 3;
    // Held as a double so that the offsets below can go negative; unsigned subtraction would wrap
    // around.
    const double n = static_cast<double>(lines.size());
    const double r = rotation * std::numbers::pi / 180;
    // The unit vector at right angles to the text, towards the next line: (0,-1) without rotation,
    // (1,0) for text turned by 90°.
    const Vec3 down{std::sin(r), -std::cos(r), 0};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A blank line yields no entity but still counts in i and n, so its gap remains.
        if (lines[i].empty()) continue;
        // For three lines the offsets are 0, 1, 2 in the top row, -1, 0, 1 in the middle and -2,
        // -1, 0 at the bottom.
        const double offset = row == 0 ? static_cast<double>(i) : row == 1 ? i - (n - 1) / 2 : i - (n - 1);
        Entity e = Like(head, EntityType::Text);
        e.text = lines[i];
        e.style = style;
        e.height = height;
        e.rotation = rotation;
        e.p[0] = Add(at, Scale(down, offset * pitch));
        e.hAlign = column;                           // left, centre, right
        e.vAlign = row == 0 ? 3 : row == 1 ? 2 : 1;  // top, middle, bottom
        e.p[1] = e.p[0];
        e.hasAlignPoint = true;
        out.push_back(std::move(e));
    }
    return true;
}

}  // namespace dxf::detail
