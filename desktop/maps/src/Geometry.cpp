#include "maps/Geometry.h"

#include "core/GeoRoutines.h"
#include "core/Recordset.h"
#include "maps/Drawing.h"

#include <cmath>

namespace qvx {

void RecalcOwners(TQMV_ID* owner) {
    for (; owner; owner = owner->Owner) owner->Recalculate();
}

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
    ScreenH = static_cast<float>(Extent.MinZ);
    const QRect r = map.ClientRect();
    const double right = r.left() + r.width(), bottom = r.top() + r.height();
    OnScreen = r.left() - 8 <= ScreenX && ScreenX <= right + 8 && r.top() - 8 <= ScreenY && ScreenY <= bottom + 8;
}

void TQMV_Coord::GetBoundsInCoordSys(const TQVX_YQVCoordSys* cs, TExtent3D& e) const {
    e = TExtent3D{};
    if (!cs) return;
    const Vec3 v = cs->FromXYZ(X, Y, Z);
    if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) return;
    e.Valid = e.Filled = true;
    e.MinX = e.MaxX = v[1];  // easting
    e.MinY = e.MaxY = v[0];  // northing
    e.MinZ = e.MaxZ = v[2];
}

void TQMV_Coord::LoadXYZ(TXNV_Recordset& rs) {
    X = rs.GetDouble("X");
    Y = rs.GetDouble("Y");
    Z = rs.GetDouble("Z");
    ReadID(rs, "ID");
}

void TQMV_Point::SetVisible(bool v) {
    if (!Coord || Coord->Extent.Valid == v) return;
    Coord->Extent.Valid = v;
    RecalcOwners(Owner);
}

void TQMV_Point::SetXYZ(double x, double y, double z) {
    if (!Coord) Coord = std::make_unique<TQMV_Coord>(this, Database);
    Coord->X = x;
    Coord->Y = y;
    Coord->Z = z;
    Coord->Recalculate();
}

void TQMV_Point::LoadFromRecordset(TXNV_Recordset& rs) {
    const dao::Variant x = rs.GetValue("X");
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

void TQMV_Point::GetBoundsInCoordSys(const TQVX_YQVCoordSys* cs, TExtent3D& e) const {
    if (Coord) Coord->GetBoundsInCoordSys(cs, e);
    else e = TExtent3D{};
}

void TQMV_Point::Draw(const QRect&, QImage& bmp, bool) {
    if (!Coord || !GetVisible() || !Coord->OnScreen || !Style || Style->Symbol.isNull()) return;
    const QImage pic = Selected ? InvertPng(Style->Symbol) : Style->Symbol;
    DrawPictureCentred(bmp, pic, Coord->ScreenX, Coord->ScreenY);
}

bool TQMV_Point::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    if (!Coord || !GetVisible()) return false;
    bool result = Selected;
    if (!Coord->OnScreen) {
        Selected = false;
        return result;
    }
    if (!(keep && Selected)) {
        const bool inside = r.left() <= Coord->ScreenX && Coord->ScreenX < r.left() + r.width() && r.top() <= Coord->ScreenY &&
                            Coord->ScreenY < r.top() + r.height();
        const bool before = Selected;
        if (!deselect) Selected = inside;
        else if (inside) Selected = false;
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
    if (!(d < best)) return;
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
    Extent.Valid = Vertices.size() > 1;
    for (auto& v : Vertices) {
        v->Recalculate();
        if (!v->Extent.Valid) continue;
        Extent.Valid = true;
        Extent.Extend(v->Extent.MinX, v->Extent.MinY, v->Extent.MinZ);
    }
}

void TQMV_PathBase::GetBoundsInCoordSys(const TQVX_YQVCoordSys* cs, TExtent3D& e) const {
    e = TExtent3D{};
    for (const auto& v : Vertices) {
        TExtent3D one;
        v->GetBoundsInCoordSys(cs, one);
        e.Unite(one);
    }
}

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
        if (!OnScreen && SegmentHitsRect(Vertices[i - 1]->Screen(), Vertices[i]->Screen(), r)) OnScreen = true;
    }
    if (!OnScreen) OnScreen = r.contains(Vertices[0]->Screen());
}

bool HitTestPath(bool& selected, const QRect& r, bool deselect, const std::vector<QPointF>& pts, bool closed, bool onScreen) {
    const bool before = selected;
    if (!onScreen || pts.size() < 2) return before;
    const QRectF rf(r.left(), r.top(), r.width(), r.height());
    const QPointF t(r.left() + 3, r.top() + 3);
    bool hit = false;
    for (size_t i = 1; i < pts.size() && !hit; ++i) hit = SegmentHitsRect(pts[i - 1], pts[i], rf);
    if (!hit && closed) {
        bool inside = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const QPointF a = pts[i], b = pts[j];
            if ((a.y() > t.y()) != (b.y() > t.y())) {
                const double xc = a.x() + (t.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                if (t.x() < xc) inside = !inside;
            }
        }
        hit = inside;
    }
    if (!deselect) selected = hit;
    else if (hit) selected = false;
    return before || selected != before;
}

bool TQMV_PathBase::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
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
    if (!GetVisible() || !Style || Count() <= 1 || !OnScreen || !Style->LineVisible) return;
    DrawClippedStyledPath(clip, bmp, ScreenPoints(), false, inverted || Selected, *Style);
}

void TQMV_Polygon::Draw(const QRect& clip, QImage& bmp, bool) {
    if (!GetVisible() || !Style || Count() < 2 || !OnScreen) return;
    DrawStyledPath(clip, bmp, ScreenPoints(), Selected, true, *Style);
}

}  // namespace qvx
