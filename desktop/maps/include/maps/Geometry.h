// The drawable geometric map objects: the coordinate holder that turns a
// stored Earth-centred position into a geodetic position, an extent and a
// screen position; the point, the polyline (and its named variant the line)
// and the polygon. Names, attributes and rows come with their descendants.
#pragma once

#include "maps/MapObject.h"

#include <memory>
#include <vector>

namespace qvx {

class TQMV_Coord : public TQMV_ID {
public:
    using TQMV_ID::TQMV_ID;
    bool GetVisible() const override { return Extent.Valid; }
    void SetVisible(bool v) override { Extent.Valid = v; }
    // Geodetic from X, Y, Z; every bound becomes the point.
    void Recalculate() override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void GetBounds(TExtent3D& e) const override { e = Extent; }
    void GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const override;
    // X, Y, Z and ID from the current row's "X", "Y", "Z", "ID".
    void LoadXYZ(TXNV_Recordset& rs);

    bool OnScreen = false;
    double X = 0, Y = 0, Z = 0;
    float ScreenX = 0, ScreenY = 0, ScreenH = 0;
    TExtent3D Extent;
    QPointF Screen() const { return {ScreenX, ScreenY}; }
};

class TQMV_Point : public TQMV_Base {
public:
    using TQMV_Base::TQMV_Base;
    TXNV_LayerProps* GetStyle() const override { return Style; }
    void SetStyle(TXNV_LayerProps* s) override { Style = s; }
    bool GetVisible() const override { return Coord && Coord->Extent.Valid; }
    void SetVisible(bool v) override;
    void Recalculate() override {
        if (Coord) Coord->Recalculate();
    }
    void LoadFromRecordset(TXNV_Recordset& rs) override;
    void GetIDList(std::string& out) const override { out = std::to_string(ID); }
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void GetSelectedBounds(TExtent3D& e) const override { GetBounds(e); }
    void GetBounds(TExtent3D& e) const override { e = Coord ? Coord->Extent : TExtent3D{}; }
    void GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override { Selected = s; }
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList*) override {
        if (!objects.Contains(this)) objects.Add(this);
    }
    void FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) override;

    // A coordinate holder of X, Y, Z, recalculated.
    void SetXYZ(double x, double y, double z);

    std::unique_ptr<TQMV_Coord> Coord;
    TXNV_LayerProps* Style = nullptr;
    TQVX_MapWindow* Map = nullptr;  // the window SelectInRect redraws on
};

// Shared by polylines and polygons: vertices, extent, screen test.
class TQMV_PathBase : public TQMV_Base {
public:
    using TQMV_Base::TQMV_Base;
    TXNV_LayerProps* GetStyle() const override { return Style; }
    void SetStyle(TXNV_LayerProps* s) override { Style = s; }
    bool GetVisible() const override { return Extent.Valid; }
    void SetVisible(bool v) override;
    void Recalculate() override;
    void GetIDList(std::string& out) const override { out = std::to_string(ID); }
    void GetSelectedBounds(TExtent3D& e) const override { e = Extent; }
    void GetBounds(TExtent3D& e) const override { e = Extent; }
    void GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const override;
    void SetSelected(bool s) override { Selected = s; }
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList*) override {
        if (!objects.Contains(this)) objects.Add(this);
    }
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    virtual void UpdateScreenPositions(TQVX_MapWindow& map);

    TQMV_Coord& AddVertex(double x, double y, double z);
    void FreeVertices() { Vertices.clear(); }
    size_t Count() const { return Vertices.size(); }
    std::vector<QPointF> ScreenPoints() const;

    bool OnScreen = false;
    TExtent3D Extent;
    TXNV_LayerProps* Style = nullptr;
    std::vector<std::unique_ptr<TQMV_Coord>> Vertices;
    TQVX_MapWindow* Map = nullptr;

protected:
    virtual bool Closed() const = 0;
};

class TQMV_Polyline : public TQMV_PathBase {
public:
    using TQMV_PathBase::TQMV_PathBase;
    void UpdateScreenPosition(TQVX_MapWindow& map) override {
        if (GetVisible()) UpdateScreenPositions(map);
    }
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;

protected:
    bool Closed() const override { return false; }
};

class TQMV_Line : public TQMV_Polyline {
public:
    using TQMV_Polyline::TQMV_Polyline;
    void GetName(std::string& out) const override { out = Name; }
    void SetName(const std::string& n) override { Name = n; }
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    std::string Name;
};

class TQMV_Polygon : public TQMV_PathBase {
public:
    using TQMV_PathBase::TQMV_PathBase;
    void UpdateScreenPosition(TQVX_MapWindow& map) override {
        if (GetVisible()) UpdateScreenPositions(map);
    }
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;

protected:
    bool Closed() const override { return true; }
};

// The coordinate system a curve is defined in, as the curve needs it: its
// coordinates (first, second, height) into latitude, longitude and height.
class TCurveCoordSys {
public:
    virtual ~TCurveCoordSys() = default;
    virtual Vec3 ToBLH(const Vec3& c) const = 0;
};

// A circular arc: the vertices are its start, centre and end (WGS 84), the
// defining points the same three in the curve's coordinate system (latitude,
// longitude, height when it has none). The arc runs counter-clockwise in
// the plane of (second, first) coordinates, i.e. east and north, from the
// start to the end, or clockwise when Clockwise.
class TQMV_Curve : public TQMV_Polyline {
public:
    using TQMV_Polyline::TQMV_Polyline;
    void GetName(std::string& out) const override { out = Name; }
    void SetName(const std::string& n) override { Name = n; }
    // The extent of the arc itself in longitude and latitude: its ends and
    // every east, north, west or south extreme the arc passes through.
    void Recalculate() override;
    // The vertices' screen positions and, when on screen, the arc sampled
    // every degree about the centre.
    void UpdateScreenPositions(TQVX_MapWindow& map) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    // Hit test over ArcHitPoints of the three screen vertices.
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    // Arrow heads on the first arc segment (and the last with both) when
    // the arc is at least 10 units long in its coordinate system.
    void DrawDirectionArrows(const QRect& clip, QImage& bmp, bool both, bool inverted);
    // The angles of the arc about the centre in the plane of the defining
    // points: start angle and signed span (negative when clockwise).
    static std::pair<double, double> ArcSpan(const QPointF& start, const QPointF& centre, const QPointF& end, bool clockwise);

    std::string Name;
    bool Clockwise = false;
    std::vector<Vec3> DefiningPoints;
    std::unique_ptr<TCurveCoordSys> CoordSys;
    std::vector<QPointF> ArcPoints;
};

// Hit test of a path against the map's 6-pixel click rectangle; true when
// Selected changed (or was set before).
bool HitTestPath(bool& selected, const QRect& r, bool deselect, const std::vector<QPointF>& pts, bool closed, bool onScreen);

// Recalculate on every owner up to the root.
void RecalcOwners(TQMV_ID* owner);

}  // namespace qvx
