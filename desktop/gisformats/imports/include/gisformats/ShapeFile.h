// Background map layers read from ESRI shapefiles (.shp with the .dbf table
// beside it) and MapInfo tables and interchange files (.TAB, .MIF): shapes
// kept in WGS 84 longitude and latitude (degrees), clipped to the window
// (Sutherland-Hodgman), drawn, selected by rectangle and copied into a GIS
// layer of the project (Objects and Coords rows). The file's coordinates are
// display values of a system the user chose; the caller hands its
// conversion in.
#pragma once

#include "maps/MapLayers.h"

#include <QPointF>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qvx {

class TQVX_ObjectListNew;

// Display values (first, second, height) of the chosen system to WGS 84
// latitude, longitude (degrees) and height; NaN when they cannot be converted.
using TShapeConverter = std::function<void(double a, double b, double c, double& lat, double& lon, double& h)>;

// Sutherland-Hodgman clipping against the flagged sides of rect (1 left,
// 4 right, 2 top, 8 bottom, in that order); closed sequences keep their
// ring closed, open ones are not split. A point on a side is outside.
std::vector<QPointF> ClipPolygon(const std::vector<QPointF>& points, const QRectF& rect, int sides, bool closed);

class TQVX_ShapeObject {
public:
    // shape types (shape/Shapefile.h): 1 point, 3 polyline, 5 polygon, 8 multipoint, +10 Z, +20 M
    int Type = 1;
    std::vector<std::array<double, 2>> Vertices;  // longitude, latitude
    std::vector<double> Heights;
    std::vector<int> PartStarts;
    std::vector<QPointF> Screen;
    std::vector<int> ScreenPartStarts;
    TExtent3D Extent;
    std::string Name;
    bool Selected = false;

    bool IsPoint() const { return Type % 10 == 1; }
    bool IsMultiPoint() const { return Type % 10 == 8; }
    bool IsPolygon() const { return Type % 10 == 5; }
    bool IsPolyline() const { return Type % 10 == 3; }

    // Adds a vertex from the file's two plan values and height: exchanged
    // unless toggle, both plan values negated under inverse (the height
    // keeps its sign). Raises "Can't convert coordinates".
    void AddVertex(double x, double y, double z, const TShapeConverter& convert, bool inverse, bool toggle);
    void UpdateScreenPosition(TQVX_MapSurface& surface);
    void ResetScreen();
    void Draw(QImage& bmp, bool selected, const TXNV_LayerProps& style) const;
    // True when Selected changed.
    bool SelectInRect(const QRect& r, bool shift, bool ctrl, TQVX_MapSurface& surface);
    // One Objects row a part, its vertices as Coords rows; ids continue in
    // *objectId. The layer (when given) takes an in-memory copy.
    void CopyToTables(TXNV_Recordset& objects, TXNV_Recordset& coords, int32_t layerId, TQVX_ObjectListNew* layer);
};

using TShapeAttribute = std::variant<std::monostate, int64_t, double, std::string>;

struct TShapeField {
    std::string Name;
    int Type = 0;  // 0 text, 1 integer, 2 floating point
    int Width = 0;
};

class TQVX_ShapeFile : public TQVX_MapLayer {
public:
    TQVX_ShapeFile();
    ~TQVX_ShapeFile() override;

    // By the extension: .shp, .tab or .mif; false when the file cannot be
    // read or holds no shape that converts (the caller frees the layer).
    bool Open(const std::string& fileName, const TShapeConverter& convert, bool toggleXY, bool inverse);

    std::string Path;
    int ShapeType = 0;
    std::vector<std::unique_ptr<TQVX_ShapeObject>> Shapes;
    TExtent3D Bounds;
    // One row a shape of a shapefile (empty for MapInfo files).
    std::vector<TShapeField> Fields;
    std::vector<std::vector<TShapeAttribute>> Rows;
    std::unique_ptr<TXNV_LayerProps> OwnStyle;
    std::string LayerName;

    // Copies the selected shapes into a GIS layer; the rows of the shapes.
    size_t CopySelectedTo(TXNV_Database& project, TQVX_ObjectListNew& layer);
    size_t SelectedCount() const;

    // TQVX_MapLayer
    std::string Name() const override { return LayerName; }
    TXNV_LayerProps* Style() const override { return OwnStyle.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Shape; }
    void UpdateScreenPositions(TQVX_MapSurface& s) override;
    void Draw(TQVX_MapSurface&, const QRect&, QImage& bmp, bool overlay) override;
    bool SelectInRect(TQVX_MapSurface& s, const QRect& r, bool shift, bool ctrl) override;
    void ClearSelection() override;
    TExtent3D GetExtent() const override { return Bounds; }

    // The base of the layer's style: the field-object layer's.
    static void SetBaseStyle(const TXNV_LayerProps& style);

private:
    bool OpenShapefile(const std::string& path, const TShapeConverter& convert, bool toggleXY, bool inverse);
    bool OpenMapInfo(const std::string& path, const TShapeConverter& convert, bool toggleXY, bool inverse);
    void ResetStyle(const std::string& path);
};

}  // namespace qvx
