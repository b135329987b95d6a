/*
 * Holds the geometry of map points, vertex paths, polygons and three-point arcs, with their
 * drawing, selection and snapping. Recalculate turns earth-centred X, Y, Z into a longitude,
 * latitude and height extent, and the screen update turns that into pixels and an OnScreen flag.
 * Drawing and hit testing read these cached results, so after a coordinate change Recalculate must
 * run first and the screen update second. SetVisible keeps visibility in Extent.Valid and has the
 * owners recalculate. The screen update also remembers the map window, which selection needs to
 * redraw an element at once.
 */
#include "maps/Geometry.h"

#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "maps/MapDrawing.h"

#include <cmath>

namespace qvx {

// Goes from the given owner up to the root, so each owner recalculates after the one below it. A
// null owner does nothing.
void RecalcOwners(TQMV_ID* owner) {
    for (; owner; owner = owner->Owner) owner->Recalculate();
}

// The extent of a single coordinate is a box of no size, with longitude in X and latitude in Y.
// Valid is set to true here, so a point hidden by SetVisible becomes visible again when its
// coordinate is recalculated.
void TQMV_Coord::Recalculate() {
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(X, Y, Z, &kWGS84, lat, lon, h);  // 0..360 when the program's Long360 option is on
    Extent.Valid = true;
    Extent.Filled = true;
    Extent.MinX = Extent.MaxX = lon;
    Extent.MinY = Extent.MaxY = lat;
    Extent.MinZ = Extent.MaxZ = h;
}

void TQMV_Coord::UpdateScreenPosition(TQVX_MapWindow& map) {
    const QPointF s = map.LatLonToScreen(Extent.MinY, Extent.MinX);
    ScreenX = static_cast<float>(s.x());
    ScreenY = static_cast<float>(s.y());
    // This is the height in the extent's unit, not a pixel value.
    ScreenH = static_cast<float>(Extent.MinZ);
    const QRect r = map.ClientRect();
    const double right = r.left() + r.width(), bottom = r.top() + r.height();
    // Eight pixels of margin keep a symbol whose centre lies just outside the window from
    // vanishing while part of it still shows. In a window from 0 to 800, x from -8 to 808 counts
    // as on screen.
    OnScreen = r.left() - 8 <= ScreenX && ScreenX <= right + 8 && r.top() - 8 <= ScreenY && ScreenY <= bottom + 8;
}

// The result is cleared first and stays invalid when there is no coordinate system or the
// conversion yields NaN, so one bad vertex does not spoil the bounds of a path.
void TQMV_Coord::GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const {
    e = TExtent3D{};
    if (!cs) return;
    const Vec3 v = cs->FromXYZ(X, Y, Z);
    if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) return;
    e.Valid = e.Filled = true;
    e.MinX = e.MaxX = v[1];  // easting
    e.MinY = e.MaxY = v[0];  // northing
    e.MinZ = e.MaxZ = v[2];
}

// Loads the raw values only; the extent is stale until the caller runs Recalculate, as
// TQMV_Point::LoadFromRecordset does.
void TQMV_Coord::LoadXYZ(TXNV_Recordset& rs) {
    X = rs.GetDouble("X");
    Y = rs.GetDouble("Y");
    Z = rs.GetDouble("Z");
    ReadID(rs, "ID");
}

void TQMV_Point::SetVisible(bool v) {
    // An unchanged state returns early, which spares the owners a needless recalculation.
    if (!Coord || Coord->Extent.Valid == v) return;
    Coord->Extent.Valid = v;
    RecalcOwners(Owner);
}

// Creates the coordinate on first use and refreshes its extent. The owners' extents are not
// updated here; RecalcOwners does that.
void TQMV_Point::SetXYZ(double x, double y, double z) {
    if (!Coord) Coord = std::make_unique<TQMV_Coord>(this, Database);
    Coord->X = x;
    Coord->Y = y;
    Coord->Z = z;
    Coord->Recalculate();
}

void TQMV_Point::LoadFromRecordset(TXNV_Recordset& rs) {
    const dao::Variant x = rs.GetValue("X");
    // A row without an X means a point without a position. The coordinate is dropped, and the
    // other methods treat a null Coord as nothing to draw, select or snap to.
    if (x.IsNull() || x.AsString().empty()) {
        Coord.reset();
        return;
    }
    if (!Coord) Coord = std::make_unique<TQMV_Coord>(this, Database);
    Coord->LoadXYZ(rs);
    Coord->Recalculate();
}

void TQMV_Point::UpdateScreenPosition(TQVX_MapWindow& map) {
    Map = &map;
    if (Coord && GetVisible()) Coord->UpdateScreenPosition(map);
}

void TQMV_Point::GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const {
    if (Coord)
        Coord->GetBoundsInCoordSys(cs, e);
    else
        e = TExtent3D{};
}

void TQMV_Point::Draw(const QRect&, QImage& bmp, bool) {
    if (!Coord || !GetVisible() || !Coord->OnScreen || !Style || Style->Symbol.isNull()) return;
    // The inversion works on a separate image, so the symbol in the style, which other points may
    // use, stays as it is.
    const QImage pic = Selected ? InvertPng(Style->Symbol) : Style->Symbol;
    DrawPictureCentred(bmp, pic, Coord->ScreenX, Coord->ScreenY);
}

// Returns true if the point was selected before or its state changed. The list is brought in line
// with the new state, without duplicates.
bool TQMV_Point::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    if (!Coord || !GetVisible()) return false;
    bool result = Selected;
    // A visible point outside the window loses its selection even when keep is set, and the list
    // is not touched on this path.
    if (!Coord->OnScreen) {
        Selected = false;
        return result;
    }
    if (!(keep && Selected)) {
        // Left and top edges belong to the rectangle, right and bottom do not: with left 10 and
        // width 5, x = 10 is inside and x = 15 is not.
        const bool inside = r.left() <= Coord->ScreenX && Coord->ScreenX < r.left() + r.width() && r.top() <= Coord->ScreenY &&
                            Coord->ScreenY < r.top() + r.height();
        const bool before = Selected;
        // A plain selection also clears points outside the rectangle, while deselecting affects
        // only those inside it.
        if (!deselect)
            Selected = inside;
        else if (inside)
            Selected = false;
        if (Selected != before) {
            result = true;
            if (Map) Draw(Map->ClientRect(), Map->Bitmap(), false);
        }
    }
    if (list) {
        if (deselect && !Selected) list->Remove(this);
        if (!deselect && Selected && !list->Contains(this)) list->Add(this);
    }
    return result;
}

void TQMV_Point::FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) {
    if (!Coord || !GetVisible()) return;
    const double d = SurfaceChordDistance(lat, lon, Coord->Extent.MinY, Coord->Extent.MinX);
    // The negated comparison also turns away a NaN distance.
    if (!(d < best)) return;
    // best carries over from element to element and drops even when the point is too far away to
    // snap. With best 50 and tolerance 10, a point at 30 only lowers best; one at 8 then fills the
    // snap result.
    best = d;
    if (d < tolerance) {
        snap.Found = true;
        snap.ScreenX = Coord->ScreenX;
        snap.ScreenY = Coord->ScreenY;
        snap.X = Coord->X;
        snap.Y = Coord->Y;
        snap.Z = Coord->Z;
    }
}

void TQMV_PathBase::SetVisible(bool v) {
    if (Extent.Valid == v) return;
    Extent.Valid = v;
    RecalcOwners(Owner);
}

void TQMV_PathBase::Recalculate() {
    Extent = TExtent3D{};
    // Two vertices make the path valid, and so does any valid vertex found in the loop. An empty
    // path ends up invalid, hence not visible.
    Extent.Valid = Vertices.size() > 1;
    for (auto& v : Vertices) {
        v->Recalculate();
        if (!v->Extent.Valid) continue;
        Extent.Valid = true;
        Extent.Extend(v->Extent.MinX, v->Extent.MinY, v->Extent.MinZ);
    }
}

// Converts vertex by vertex, because the corners of the longitude and latitude box would not in
// general give the bounds in another projection.
void TQMV_PathBase::GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const {
    e = TExtent3D{};
    for (const auto& v : Vertices) {
        TExtent3D one;
        v->GetBoundsInCoordSys(cs, one);
        e.Unite(one);
    }
}

// The path's own extent does not include the new vertex until Recalculate runs. The returned
// reference survives later additions, since the vector holds pointers and the coordinate itself
// does not move.
TQMV_Coord& TQMV_PathBase::AddVertex(double x, double y, double z) {
    auto c = std::make_unique<TQMV_Coord>(this, Database);
    c->X = x;
    c->Y = y;
    c->Z = z;
    c->Recalculate();
    Vertices.push_back(std::move(c));
    return *Vertices.back();
}

std::vector<QPointF> TQMV_PathBase::ScreenPoints() const {
    std::vector<QPointF> pts;
    pts.reserve(Vertices.size());
    for (const auto& v : Vertices) pts.push_back(v->Screen());
    return pts;
}

void TQMV_PathBase::UpdateScreenPositions(TQVX_MapWindow& map) {
    Map = &map;
    OnScreen = false;
    if (Vertices.empty()) return;
    const QRect c = map.ClientRect();
    const QRectF r(c.left(), c.top(), c.width(), c.height());
    Vertices[0]->UpdateScreenPosition(map);
    for (size_t i = 1; i < Vertices.size(); ++i) {
        Vertices[i]->UpdateScreenPosition(map);
        // Segments are tested rather than vertices, so a long line that crosses the window with
        // both ends outside still counts. After the first hit the loop goes on, because the
        // remaining vertices need their screen positions too.
        if (!OnScreen && SegmentHitsRect(Vertices[i - 1]->Screen(), Vertices[i]->Screen(), r)) OnScreen = true;
    }
    // Covers a path of one vertex, for which the loop above has no segment.
    if (!OnScreen) OnScreen = r.contains(Vertices[0]->Screen());
}

// Shared by paths and arcs. Off-screen paths and those with fewer than two points leave the
// selection alone; otherwise the result is true if the path was selected before or has changed.
bool HitTestPath(bool& selected, const QRect& r, bool deselect, const std::vector<QPointF>& pts, bool closed, bool onScreen) {
    const bool before = selected;
    if (!onScreen || pts.size() < 2) return before;
    const QRectF rf(r.left(), r.top(), r.width(), r.height());
    const QPointF t(r.left() + 3, r.top() + 3);
    bool hit = false;
    for (size_t i = 1; i < pts.size() && !hit; ++i) hit = SegmentHitsRect(pts[i - 1], pts[i], rf);
    // A rectangle wholly inside a closed path crosses no edge, so a point three pixels in from its
    // top left corner is tested instead. For a square from 0 to 100 and a rectangle at 40, 40, the
    // ray from 43, 43 crosses just the right edge: inside.
    if (!hit && closed) {
        bool inside = false;
        // j trails i and starts at the last point, which brings in the closing edge.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const QPointF a = pts[i], b = pts[j];
            // Holds only when the edge's ends lie on different sides of t's height, so the
            // division below never meets a zero difference and a vertex shared by two edges is not
            // counted twice.
            if ((a.y() > t.y()) != (b.y() > t.y())) {
                const double xc = a.x() + (t.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                if (t.x() < xc) inside = !inside;
            }
        }
        hit = inside;
    }
    if (!deselect)
        selected = hit;
    else if (hit)
        selected = false;
    return before || selected != before;
}

bool TQMV_PathBase::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    // With keep set, a path that is already selected is passed over: no redraw, no change to the
    // list, result false.
    if (!GetVisible() || (keep && Selected)) return false;
    const bool before = Selected;
    const bool result = HitTestPath(Selected, r, deselect, ScreenPoints(), Closed(), OnScreen);
    if (Selected != before && Map) Draw(Map->ClientRect(), Map->Bitmap(), false);
    if (list) {
        if (deselect && !Selected) list->Remove(this);
        if (!deselect && Selected && !list->Contains(this)) list->Add(this);
    }
    return result;
}

void TQMV_Polyline::Draw(const QRect& clip, QImage& bmp, bool) {
    if (!GetVisible() || !Style || Count() < 2 || !OnScreen) return;
    DrawClippedStyledPath(clip, bmp, ScreenPoints(), false, Selected, *Style);
}

void TQMV_Line::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    // Unlike in the polyline, the caller's inverted flag has an effect here, and a style with
    // LineVisible off draws nothing.
    if (!GetVisible() || !Style || Count() <= 1 || !OnScreen || !Style->LineVisible) return;
    DrawClippedStyledPath(clip, bmp, ScreenPoints(), false, inverted || Selected, *Style);
}

void TQMV_Polygon::Draw(const QRect& clip, QImage& bmp, bool) {
    if (!GetVisible() || !Style || Count() < 2 || !OnScreen) return;
    DrawStyledPath(clip, bmp, ScreenPoints(), Selected, true, *Style);
}

// ---- Curves ----

std::pair<double, double> TQMV_Curve::ArcSpan(const QPointF& start, const QPointF& centre, const QPointF& end, bool clockwise) {
    // Yields the start angle and the signed sweep, positive for counter-clockwise. From 0 to 90
    // degrees the sweep is pi/2, or -3pi/2 when clockwise.
    const double a1 = std::atan2(start.y() - centre.y(), start.x() - centre.x());
    const double a3 = std::atan2(end.y() - centre.y(), end.x() - centre.x());
    // The remainder can be negative, so one full turn is added to bring it into the range from 0
    // to below 2pi.
    double ccw = std::fmod(a3 - a1, 2 * M_PI);
    if (ccw < 0) ccw += 2 * M_PI;
    // Equal start and end angles mean no sweep in either direction, not a full circle.
    if (clockwise) return {a1, ccw == 0 ? 0 : -(2 * M_PI - ccw)};
    return {a1, ccw};
}

// The three vertices are start, centre and end, so the centre must not enter the extent as a point
// of the arc. With fewer than three, or a radius of zero, the extent stays as reset.
void TQMV_Curve::Recalculate() {
    for (auto& v : Vertices) v->Recalculate();
    Extent = TExtent3D{};
    if (Vertices.size() < 3) return;
    const auto lonLat = [](const TQMV_Coord& c) { return QPointF(c.Extent.MinX, c.Extent.MinY); };
    const QPointF s = lonLat(*Vertices[0]), c = lonLat(*Vertices[1]), e = lonLat(*Vertices[2]);
    const double r = std::hypot(s.x() - c.x(), s.y() - c.y());
    if (!(r > 0)) return;
    Extent.Extend(s.x(), s.y(), 0);
    Extent.Extend(e.x(), e.y(), 0);
    // The axis extremes at 0, 90, 180 and 270 degrees that the arc sweeps over.
    const auto [a1, span] = ArcSpan(s, c, e, Clockwise);
    // The start angle lies within one half turn and the sweep is below a full turn, so sixteen
    // quarter turns around zero cover what can be reached. t is the distance along the sweep: from
    // 0 with a sweep of -3pi/2, q = -1 and q = -2 count, while q = -3 is the end point, already
    // included.
    for (int q = -8; q <= 8; ++q) {
        const double a = q * M_PI / 2;
        const double t = span >= 0 ? a - a1 : a1 - a;
        if (t > 0 && t < std::abs(span)) Extent.Extend(c.x() + r * std::cos(a), c.y() + r * std::sin(a), 0);
    }
    Extent.Valid = true;
}

void TQMV_Curve::UpdateScreenPositions(TQVX_MapWindow& map) {
    Map = &map;
    for (auto& v : Vertices) v->UpdateScreenPosition(map);
    const auto view = map.ViewExtent();  // west, south, east, north
    // Compares boxes in degrees, so an arc may pass here although its curve misses the window.
    OnScreen =
        Extent.Valid && !(Extent.MaxX < view[0] || Extent.MinX > view[2] || Extent.MaxY < view[1] || Extent.MinY > view[3]);
    ArcPoints.clear();
    if (!OnScreen || DefiningPoints.size() < 3) return;
    // The plane of the defining points: x the second coordinate, y the first.
    const auto plane = [](const Vec3& v) { return QPointF(v[1], v[0]); };
    const QPointF s = plane(DefiningPoints[0]), c = plane(DefiningPoints[1]), e = plane(DefiningPoints[2]);
    const double r = std::hypot(s.x() - c.x(), s.y() - c.y());
    if (!(r > 0)) return;
    const auto [a1, span] = ArcSpan(s, c, e, Clockwise);
    constexpr double step = 0.017453292519943295;
    // About one point per degree: a quarter circle gives 90. A sweep below half a degree gives
    // none, and Draw then shows nothing.
    const long n = std::lround(std::abs(span) / step);
    const double h = DefiningPoints[0][2];
    const auto toScreen = [&](double first, double second, double height) {
        // Without a coordinate system the defining values are taken as latitude and longitude
        // directly.
        const Vec3 blh = CoordSys ? CoordSys->ToBLH({first, second, height}) : Vec3{first, second, height};
        const QPointF p = map.LatLonToScreen(blh[0], blh[1]);
        ArcPoints.push_back(p);
    };
    for (long i = 0; i < n; ++i) {
        if (i == 0) {
            toScreen(DefiningPoints[0][0], DefiningPoints[0][1], h);
        } else if (i == n - 1) {
            // The first and last points are the defining points themselves, not computed ones, so
            // the arc meets its neighbours without a rounding gap. Points between them use the
            // height of the start.
            toScreen(DefiningPoints[2][0], DefiningPoints[2][1], DefiningPoints[2][2]);
        } else {
            double a = a1 + (span >= 0 ? step : -step) * static_cast<double>(i);
            while (a > M_PI) a -= 2 * M_PI;
            while (a <= -M_PI) a += 2 * M_PI;
            toScreen(c.y() + r * std::sin(a), c.x() + r * std::cos(a), h);
        }
    }
}

void TQMV_Curve::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    if (!GetVisible() || !Style || Count() <= 2 || !OnScreen || ArcPoints.empty()) return;
    DrawClippedPolyline(clip, bmp, ArcPoints, inverted || Selected, false, *Style);
}

bool TQMV_Curve::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    if (!GetVisible() || (keep && Selected) || Vertices.size() < 3) return false;
    const bool before = Selected;
    // Hit testing builds its points from the screen positions of the vertices, not from ArcPoints.
    // The path is passed as open, so a rectangle inside the bend without touching the arc does not
    // select it.
    const auto hits = bitmap32::ArcHitPoints(Clockwise, Vertices[0]->Screen(), Vertices[1]->Screen(), Vertices[2]->Screen());
    const bool result = HitTestPath(Selected, r, deselect, hits, false, OnScreen);
    if (Selected != before && Map) Draw(Map->ClientRect(), Map->Bitmap(), false);
    if (list) {
        if (deselect && !Selected) list->Remove(this);
        if (!deselect && Selected && !list->Contains(this)) list->Add(this);
    }
    return result;
}

void TQMV_Curve::DrawDirectionArrows(const QRect& clip, QImage& bmp, bool both, bool inverted) {
    if (!GetVisible() || !Style || ArcPoints.size() < 2 || DefiningPoints.size() < 3) return;
    const QPointF s(DefiningPoints[0][1], DefiningPoints[0][0]), c(DefiningPoints[1][1], DefiningPoints[1][0]),
        e(DefiningPoints[2][1], DefiningPoints[2][0]);
    // Radius times sweep, in the units of the defining points. With radius 5 and a quarter turn
    // this is about 7.9, below the limit of 10, and no arrow is drawn.
    const double length = std::hypot(s.x() - c.x(), s.y() - c.y()) * std::abs(ArcSpan(s, c, e, Clockwise).second);
    if (length < 10) return;
    const TPen32 pen{Style->LineColor, Style->LineWidth};
    // The arc's length stands for the segment length test: the head takes
    // only the direction of the short end segment.
    const auto head = [&](QPointF tip, QPointF from) {
        const double d = std::hypot(from.x() - tip.x(), from.y() - tip.y());
        // The neighbouring point gives the direction and is moved to a distance of 10 from the
        // tip; one 2 pixels away is stretched by the factor 5. Coinciding points have no direction
        // and are skipped.
        if (d > 0) DrawArrowHead(bmp, pen, clip, inverted, tip, tip + (from - tip) * (10.0 / d));
    };
    head(ArcPoints[0], ArcPoints[1]);
    if (both) head(ArcPoints.back(), ArcPoints[ArcPoints.size() - 2]);
}

}  // namespace qvx
