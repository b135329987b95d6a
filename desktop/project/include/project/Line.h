// Project objects drawn as lines: trajectories of geographic points (a
// symbol at every point, coloured by fix or precision) and single segments
// (static vectors, solutions, edges) with an optional arrowhead and a label
// along the segment; and the site, the point object of table Site with its
// record sets and its weighted mean position.
#pragma once

#include "project/Feature.h"

#include <QColor>

#include <string>
#include <vector>

namespace qvx {

struct TLinePoint {
    double Longitude = 0, Latitude = 0, Height = 0;
    int64_t Time = 0;
    double SX = 0, SY = 0, SZ = 0;
    int32_t Fixed = 1;
    int32_t Highlight = 0;
};

struct TIndexPoint {
    float x = 0, y = 0;
    int index = 0;
};

struct TRectAngle {
    int x = -1, y = -1, width = 0, height = 0;
    double angle = 0;
    std::string text;
};

// The rainbow scale 0 (purple) .. 1 (red); black outside 0..7/6.
QColor RainbowColor(double value);

class TQVX_Recordset;

class TQVX_Line : public TQVX_Feature {
public:
    explicit TQVX_Line(TXNV_Database* database);

    virtual std::string GetVertexText(int index, int kind) const { return {}; }
    virtual int IsKinematic() const = 0;
    virtual void SetKinematic(int flag);

    bool IsLine() const override { return true; }
    bool IsKinematicLine() const override { return IsKinematic() != 0; }
    TBounds GetBounds() const override;
    void UpdateLabel(const TXNV_LayerProps& style) override;
    void CalcScreenPosition(const TQVX_MapView& map, const TXNV_LayerProps& style) override;
    void Draw(const QRect& view, QPainter& p, bool selectedLook, const TXNV_LayerProps& style) override;
    void DrawLabel(QPainter& p, const TXNV_LayerProps& style, bool selectedOnly) override;
    bool SelectInRect(const QRect& r, bool deselect, bool keep) override;
    void ExportToDXF(TQVX_DxfExporter& e) override;
    void ExportToText(TQVX_GisTextExporter& e) override;

    void SetVertex(size_t index, double x, double y, double z, int64_t time);
    std::string BuildVertexLabel(int index, const std::vector<int>& kinds, const std::string& separator) const;
    TRectAngle SegmentLabelPlacement(int textWidth, const TXNV_LayerProps& style) const;
    QRect VertexLabelRect(size_t i, const QFontMetrics& fm, const TXNV_LayerProps& style) const;
    // Whether a rectangle meets one of this object's labels drawn so far.
    bool LabelOverlaps(const QRect& r) const;
    // The style drawing uses.
    const TXNV_LayerProps& DrawStyle(const TXNV_LayerProps& layerStyle) const {
        return UseOwnStyle && OwnStyle ? *OwnStyle : layerStyle;
    }
    // The segment's end points in ECEF of the first two line points.
    Vec3 PointXYZ(size_t index) const;
    // False for a vertex made from a point without a position (HasPosition).
    bool VertexHasPosition(size_t index) const;

    // The line points as a MapInfo multipoint or a 3-D multipoint shape, and
    // a segment between two ECEF points as a polyline or 3-D arc.
    void ExportTrackMITAB(MapInfoLayer& layer) const;
    bool ExportTrackShape(shape::ShapeWriter& shp) const;
    void ExportSegmentMITAB(MapInfoLayer& layer, const Vec3& from, const Vec3& to) const;
    bool ExportSegmentShape(shape::ShapeWriter& shp, const Vec3& from, const Vec3& to) const;

    // The track's members first; those that the screen, drawing and label
    // passes read for a segment last, together, so that they share cache
    // lines with each other and with the members a derived line decides
    // IsKinematic by (declared first in it).
    std::vector<TIndexPoint> ScreenPoints;
    std::vector<std::string> VertexLabels;

private:
    std::vector<QRect> drawnLabels_;

public:
    std::vector<bool> LabelsDrawn = std::vector<bool>(1, false);
    std::vector<TLinePoint> Points;
    std::unique_ptr<TXNV_LayerProps> OwnStyle;
    float X1 = -2, Y1 = -2, X2 = -2, Y2 = -2;
    bool EndInView = false;
    bool Visible = true;
    bool UseOwnStyle = false;
};

// The site's snap types: name, picture index in the menu pictures.
std::string ObjectTypeName(int type);
int ObjectTypeImageIndex(int type, int defaultIndex);

class TQVX_Site : public TQVX_Point {
public:
    explicit TQVX_Site(TXNV_Database* database);

    std::string GetName() const override;
    QImage GetImage() const override;
    void LoadFields(TXNV_Recordset& rs) override { LoadFromRecordset(rs, nullptr); }
    void SaveFields(TXNV_Recordset& rs) override;
    // Reads the row and moves the recordset on; collects the record sets of
    // the list that belong to the site.
    void LoadFromRecordset(TXNV_Recordset& rs, const std::vector<TQVX_Recordset*>* recordsets);
    int RecordsetCount() const { return static_cast<int>(Recordsets.size()); }
    TQVX_Recordset* GetRecordset(int index) const;
    void DeleteRow();
    // The weighted mean of the site's record sets (weights 1/RMS²; rows of RMS <= 0 are left out).
    void UpdatePosition() override;
    void Unsnap() override;
    void Refresh(bool cascade, const TXNV_LayerProps& style) override;
    void WriteMITABAttributes(MapInfoFeature& feature) const override;
    void CopyToGISLayer(TGISTarget& target) override;
    bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) override;
    void ExportToShapeExporter(TQVX_ShapePointExporter& e) override;
    void ExportToDXF(TQVX_DxfExporter& e) override;
    void ExportToText(TQVX_GisTextExporter& e) override;

    std::vector<TQVX_Recordset*> Recordsets;
    std::string SiteName;
    double EllipseA = 0, EllipseB = 0, EllipseHeight = 0, EllipseAngle = 0;
    std::string FiducialName, FiducialGroupName;
    int32_t FiducialCoordSysID = 0, FiducialDatumID = 0;
    double FiducialSX = 0, FiducialSY = 0, FiducialSZ = 0;
    uint8_t OldSnapType = 0;
    int32_t OldSnapID = 0;

private:
    // Ratio, variances and covariances of the solution the site is snapped
    // to, else of its adjusted position; false when it has neither.
    bool SigmaValues(double (&v)[7]) const;
};

}  // namespace qvx
