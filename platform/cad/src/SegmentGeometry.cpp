/*
 * Flattens the model space of a drawing into straight 2D segments with their colours resolved.
 * Draw handles one entity under a transform and calls itself for the contents of an insert,
 * passing down the combined transform, the insert's colour and the depth. Curves go through
 * ArcPieces, and each piece reaches the sink through Seg, the one place where coordinates are
 * transformed and checked.
 */
#include "SegmentGeometry.h"

#include <cmath>
#include <string>
#include <numbers>

namespace cad::detail {

using namespace dxf;

namespace {

struct Transform {
    // x' = a*x + b*y + tx, y' = c*x + d*y + ty
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + b * y + tx;
        oy = c * x + d * y + ty;
    }
    // The inner transform acts on a point first. If inner moves by (1, 0) and this one doubles,
    // the point (2, 0) goes to (3, 0) and then to (6, 0).
    Transform Then(const Transform& inner) const {  // this ∘ inner
        Transform r;
        r.a = a * inner.a + b * inner.c;
        r.b = a * inner.b + b * inner.d;
        r.c = c * inner.a + d * inner.c;
        r.d = c * inner.b + d * inner.d;
        r.tx = a * inner.tx + b * inner.ty + tx;
        r.ty = c * inner.tx + d * inner.ty + ty;
        return r;
    }
};

constexpr double kDeg = std::numbers::pi / 180;

// Serves one run: it keeps references to the drawing and the sink, which must outlive it, and
// visited_ is not reset.
class Expander {
public:
    Expander(const Drawing& d, const std::function<void(const Segment&)>& sink) : d_(d), sink_(sink) {}

    void Run() {
        for (const auto& e : d_.entities)
            if (!e.paperSpace) Draw(e, Transform{}, 7, 0);
    }

private:
    int LayerColor(const std::string& name) const {
        // A negative layer colour marks a layer that is switched off; its absolute value is still
        // the colour. An unknown layer gives 7.
        for (const auto& l : d_.layers)
            if (l.name == name) return std::abs(l.color);
        return 7;
    }

    void Seg(const Transform& t, double x0, double y0, double x1, double y1, int color) {
        Segment s{};
        t.Apply(x0, y0, s.x0, s.y0);
        t.Apply(x1, y1, s.x1, s.y1);
        s.color = color;
        // Checked after the transform, because finite input can overflow there. A sink can thus
        // rely on finite coordinates.
        if (std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1)) sink_(s);
    }

    void ArcPieces(const Transform& t, double cx, double cy, double r, double a0, double sweep, int color) {
        // Written as !(r > 0) so that NaN is turned away along with zero and negative radii.
        if (!(r > 0) || !std::isfinite(r) || !std::isfinite(sweep)) return;
        // Pieces span at most about 10 degrees: a sweep of 45 degrees gives 4 + 1 = 5 pieces of 9
        // degrees.
        const int n = std::clamp(static_cast<int>(std::abs(sweep) / (10 * kDeg)) + 1, 1, 72);
        double px = cx + r * std::cos(a0), py = cy + r * std::sin(a0);
        for (int i = 1; i <= n; ++i) {
            // Each angle is computed from the start, so rounding errors do not add up along the
            // arc.
            const double a = a0 + sweep * i / n;
            const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            Seg(t, px, py, x, y, color);
            px = x;
            py = y;
        }
    }

    void Bulge(const Transform& t, const Vertex& v0, const Vertex& v1, int color) {
        if (v0.bulge == 0 || !std::isfinite(v0.bulge)) {
            Seg(t, v0.p.x, v0.p.y, v1.p.x, v1.p.y, color);
            return;
        }
        const double dx = v1.p.x - v0.p.x, dy = v1.p.y - v0.p.y, chord = std::hypot(dx, dy);
        if (chord == 0) return;
        // A bulge is the tangent of a quarter of the arc's angle, positive for counterclockwise.
        // From (0, 0) to (2, 0) a bulge of 0.4142 gives a sweep of 90 degrees, r = 1.414, h = 1
        // and the centre (1, 1). Past a half circle h turns negative and puts the centre on the
        // other side of the chord.
        const double sweep = 4 * std::atan(v0.bulge);
        const double r = chord / (2 * std::sin(std::abs(sweep) / 2));
        const double h = r * std::cos(sweep / 2);  // centre offset from the chord midpoint
        const double mx = (v0.p.x + v1.p.x) / 2, my = (v0.p.y + v1.p.y) / 2;
        const double sgn = v0.bulge > 0 ? 1 : -1;
        const double cx = mx - sgn * h * dy / chord, cy = my + sgn * h * dx / chord;
        ArcPieces(t, cx, cy, r, std::atan2(v0.p.y - cy, v0.p.x - cx), sweep, color);
    }

    void Draw(const Entity& e, const Transform& t0, int blockColor, int depth) {
        // Counts each visit, inserts included. The depth limit alone would not do: a block that
        // inserts itself four times would still fan out to about 4^16 visits.
        if (++visited_ > d_.maxExpandedEntities)
            throw DxfError("The drawing's blocks expand to more than " + std::to_string(d_.maxExpandedEntities) + " entities");
        // 256 means the layer's colour and 0 the colour of the insert that holds the entity.
        int color = e.color == 256 ? LayerColor(e.layer) : e.color == 0 ? blockColor : e.color;
        // A mirrored extrusion (0,0,-1) flips the object's x axis.
        Transform t = t0;
        // The flip is applied to the object's own coordinates before t0, so (3, 2) is placed as
        // (-3, 2).
        if (e.extrusion.z < 0 && e.type != EntityType::Line && e.type != EntityType::Face3d && e.type != EntityType::Polyline)
            t = t0.Then(Transform{-1, 0, 0, 1, 0, 0});
        switch (e.type) {
            case EntityType::Line:
                Seg(t, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, color);
                break;
            case EntityType::Point:
                // A segment of zero length stands for a point; WriteDxb tells points by this.
                Seg(t, e.p[0].x, e.p[0].y, e.p[0].x, e.p[0].y, color);
                break;
            case EntityType::Circle:
                ArcPieces(t, e.p[0].x, e.p[0].y, e.radius, 0, 2 * std::numbers::pi, color);
                break;
            case EntityType::Arc: {
                // An arc from 350 to 10 degrees gives -340, then a sweep of 20. Equal angles give
                // a full circle.
                double sweep = std::fmod(e.endAngle - e.startAngle, 360.0);
                if (sweep <= 0) sweep += 360;
                ArcPieces(t, e.p[0].x, e.p[0].y, e.radius, e.startAngle * kDeg, sweep * kDeg, color);
                break;
            }
            case EntityType::Text: {
                // The baseline stands for the text.
                const double len = e.height * 0.6 * static_cast<double>(e.text.size());
                const double a = e.rotation * kDeg;
                Seg(t, e.p[0].x, e.p[0].y, e.p[0].x + len * std::cos(a), e.p[0].y + len * std::sin(a), color);
                break;
            }
            case EntityType::Face3d:
                for (size_t i = 0; i < 4; ++i) {
                    // Bit i of the flags hides the edge from corner i to the next one.
                    if (e.flags & (1 << i)) continue;
                    const auto& a = e.p[i];
                    const auto& b = e.p[(i + 1) % 4];
                    Seg(t, a.x, a.y, b.x, b.y, color);
                }
                break;
            case EntityType::LwPolyline:
            case EntityType::Polyline: {
                const auto& v = e.vertices;
                for (size_t i = 0; i + 1 < v.size(); ++i) Bulge(t, v[i], v[i + 1], color);
                // The closing piece takes its bulge from the last vertex.
                if ((e.flags & 1) && v.size() > 2) Bulge(t, v.back(), v.front(), color);
                if (v.size() == 1) Seg(t, v[0].p.x, v[0].p.y, v[0].p.x, v[0].p.y, color);
                break;
            }
            case EntityType::Insert: {
                const Block* b = d_.FindBlock(e.text);
                // A missing block draws nothing, and so does an insert at depth 16, which ends
                // blocks that contain themselves.
                if (!b || depth >= 16) break;
                const double a = e.rotation * kDeg, ca = std::cos(a), sa = std::sin(a);
                Transform place{ca * e.scale.x, -sa * e.scale.y, sa * e.scale.x, ca * e.scale.y, e.p[0].x, e.p[0].y};
                Transform toBase{1, 0, 0, 1, -b->base.x, -b->base.y};
                // Read from the right: base point to the origin, then scale, rotate and move, then
                // the outer transform. With base (1, 1), scale 2 and insertion point (10, 0), the
                // point (2, 1) becomes (1, 0) and then (12, 0).
                const Transform inner = t.Then(place.Then(toBase));
                for (const auto& child : b->entities) Draw(child, inner, color, depth + 1);
                break;
            }
        }
    }

    const Drawing& d_;
    const std::function<void(const Segment&)>& sink_;
    size_t visited_ = 0;
};

}  // namespace

void ForEachSegment(const Drawing& d, const std::function<void(const Segment&)>& sink) { Expander(d, sink).Run(); }

}  // namespace cad::detail
