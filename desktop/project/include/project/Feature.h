// Every project object that the map shows and that lives in one table of
// the project database: its kind, table and id column, the way it is loaded
// and stored, labels, screen position, drawing, selection and export.
// Points hold WGS 84 ECEF metres; bounds are longitude and latitude in degrees.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/SatArray.h"
#include "project/MapServices.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shape {
class ShapeWriter;
class TableWriter;
}  // namespace shape

namespace qvx {

class MapInfoFeature;
class MapInfoLayer;

enum ObjectKind : uint8_t {
    okSite = 0,
    okStop = 1,
    okReferencePoint = 2,
    okRecordset = 3,
    okEdge = 4,
    okSolution = 5,
    okVector = 6,
    okTriangle = 7,
    okLoop = 8,
    okEventFile = 9,
    okSngSolution = 10,
    okPosition = 11,
};

// Table and id column of a kind; empty for unknown kinds.
std::string KindTableName(int kind);
std::string KindIDFieldName(int kind);
// "Site", "Stop", "Fiducial", ... as messages name the kinds.
std::string ObjectKindName(int kind);

// Whether an Earth-centred point (WGS 84, metres) is a position at all: the
// zeros an object holds before any epoch or solution gave it one (and what
// is not finite) are not. Objects without a position are neither drawn nor
// counted in extents or exports.
bool HasPosition(double x, double y, double z);
inline bool HasPosition(const std::array<double, 3>& xyz) { return HasPosition(xyz[0], xyz[1], xyz[2]); }

struct TBounds {
    bool Valid = false;
    double MinLon = 1e308, MaxLon = -1e308, MinLat = 1e308, MaxLat = -1e308;
};
void ResetExtent(TBounds& b);
// Widens a by b; with unwrap, longitudes are taken across 180 degrees.
void ExtendExtent(TBounds& a, const TBounds& b, bool unwrap);

class TQVX_Node {
public:
    void Load(TXNV_Recordset& rs);
    int32_t SubNetID = 0;
    double NodeX = 0, NodeY = 0, NodeZ = 0, SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0;
};

class TUpdateSnapFunList;
using FunUpdateSnapRoutine = void (*)(void* object, TUpdateSnapFunList& list);

// Callbacks of subscribers (routine and bound object); freeing the list runs them.
class TUpdateSnapFunList {
public:
    struct Entry {
        FunUpdateSnapRoutine routine;
        void* object;
    };
    ~TUpdateSnapFunList() { RunAll(); }
    int Add(FunUpdateSnapRoutine routine, void* object);
    int IndexOf(FunUpdateSnapRoutine routine, void* object) const;
    int Remove(FunUpdateSnapRoutine routine, void* object);
    int Count() const { return static_cast<int>(entries_.size()); }
    const Entry& Item(int index) const { return entries_.at(static_cast<size_t>(index)); }
    // Silent while no project is open; a callback may remove itself.
    void RunAll();
    void Call(int index);

private:
    std::vector<Entry> entries_;
};

// The callback lists one subscriber registered with.
class TListUpdateSnapFunList {
public:
    void Register(TUpdateSnapFunList* list);
    void RemoveFromAll(FunUpdateSnapRoutine routine, void* object);
    int Count() const { return static_cast<int>(lists_.size()); }

private:
    std::vector<TUpdateSnapFunList*> lists_;
};

// Where objects copy themselves into the GIS object tables: the layer id,
// open recordsets of tables Objects and Coords, and an optional registry
// that links the new object (its id and GUID) to an in-memory layer.
struct TGISTarget {
    int32_t LayerID = 0;
    TXNV_Recordset* Objects = nullptr;
    TXNV_Recordset* Coords = nullptr;
    std::function<void(int32_t objectID, const TGUID& guid)> Link;
};

// Appends an Objects row (returns its id) and its coordinate rows.
int32_t AddGISObject(TGISTarget& target, const std::string& name, int objectType, const TGUID& guid,
                     const std::function<void(TXNV_Recordset& objectRow)>& more = {});
void AddGISCoord(TGISTarget& target, int32_t objectID, double x, double y, double z, int coordType, int64_t time = 0);

class TQVX_Feature {
public:
    explicit TQVX_Feature(TXNV_Database* database);
    virtual ~TQVX_Feature();
    TQVX_Feature(const TQVX_Feature&) = delete;
    TQVX_Feature& operator=(const TQVX_Feature&) = delete;

    virtual std::string GetName() const = 0;
    virtual void LoadFields(TXNV_Recordset& rs) = 0;
    virtual void SaveFields(TXNV_Recordset& rs) = 0;
    virtual void RebuildSatellites() {}
    virtual void RebuildSatelliteSummary() {}
    virtual std::string GetText(int kind) const { return GetName(); }
    virtual std::string BuildLabelText(const std::vector<int>& kinds, const std::string& separator, bool upperCase) const;
    virtual TBounds GetBounds() const { return {}; }
    // False for an object that has nothing to draw (see HasPosition).
    virtual bool HasMapPosition() const { return GetBounds().Valid; }
    // Updates the row of ID or appends one and takes the counter as ID.
    virtual void Write();
    virtual void Insert(TXNV_Recordset& rs);
    virtual void Refresh(bool cascade, const TXNV_LayerProps& style) {}
    virtual void UpdateLabel(const TXNV_LayerProps& style);
    virtual void CalcScreenPosition(const TQVX_MapView& map, const TXNV_LayerProps& style) {}
    virtual void Draw(const QRect& view, QPainter& p, bool selectedLook, const TXNV_LayerProps& style) {}
    virtual void DrawLabel(QPainter& p, const TXNV_LayerProps& style, bool selectedOnly) {}
    virtual bool SelectInRect(const QRect& r, bool deselect, bool keep);
    virtual bool IsLine() const { return false; }
    virtual bool IsKinematicLine() const { return false; }
    // The state byte of a network edge; -1 for other objects.
    virtual int EdgeState() const { return -1; }
    // MapInfo point/line into the table's layer; the shape record and its
    // attributes into the open shapefile and table.
    virtual void ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps& style) {}
    virtual bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) { return false; }
    virtual void CopyToGISLayer(TGISTarget& target) {}
    virtual void ExportToShapeExporter(TQVX_ShapePointExporter& e) {}
    virtual void ExportToDXF(TQVX_DxfExporter& e) {}
    virtual void ExportToText(TQVX_GisTextExporter& e) {}

    std::string TableName() const { return KindTableName(Kind); }
    std::string IDFieldName() const { return KindIDFieldName(Kind); }
    void InsertNew();
    TQVX_SatArrayNew& GetSatellites();
    TQVX_SatArrayNew& GetSatelliteSummary();
    // The name of the object's layer, empty without one.
    std::string LayerName() const;

    // The members the map's passes read come first, beside the table of
    // virtual functions: a frame walks every object, and each cache line
    // it touches is one more a frame waits for.
    TXNV_Database* Database = nullptr;
    uint8_t Kind = 0;
    bool Selected = false;
    bool Busy = false;
    int32_t ID = 0;
    TQVX_ObjectList* Layer = nullptr;
    std::unique_ptr<TQVX_SatArrayNew> Satellites;
    std::string LabelText;
    std::function<void()> ClosePropertyWindow;
    std::unique_ptr<TUpdateSnapFunList> OnFreed;
    std::unique_ptr<TUpdateSnapFunList> OnSnapChanged;
};

int CompareFeatureIDs(const TQVX_Feature* a, const TQVX_Feature* b);

class TQVX_Point : public TQVX_Feature {
public:
    explicit TQVX_Point(TXNV_Database* database);

    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    std::string GetText(int kind) const override;
    TBounds GetBounds() const override;
    void CalcScreenPosition(const TQVX_MapView& map, const TXNV_LayerProps& style) override;
    void Draw(const QRect& view, QPainter& p, bool selectedLook, const TXNV_LayerProps& style) override;
    void DrawLabel(QPainter& p, const TXNV_LayerProps& style, bool selectedOnly) override;
    bool SelectInRect(const QRect& r, bool deselect, bool keep) override;
    void ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps& style) override;
    bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) override;

    virtual double GetX() const { return X; }
    virtual double GetY() const { return Y; }
    virtual double GetZ() const { return Z; }
    virtual QImage GetImage() const { return {}; }
    virtual void UpdatePosition() {}
    virtual void Unsnap();

    void SetSnapped(uint8_t type);
    // The label rectangle by the style's position, in the painter's font.
    QRect LabelRect(const QFontMetrics& fm, const TXNV_LayerProps& style) const;
    // The same for a label w pixels wide.
    QRect LabelRect(int w, const QFontMetrics& fm, const TXNV_LayerProps& style) const;
    // Longitude and latitude of the point, the longitude by the program's rule.
    void LonLat(double& lon, double& lat, double& h) const;
    // MITAB attribute fields 0..4 (sites add 5..11).
    virtual void WriteMITABAttributes(MapInfoFeature& feature) const;

    uint8_t SnapType = 0;
    double X = 0, Y = 0, Z = 0;
    std::string Comment;
    TGUID GUID;
    int32_t VertexID = 0;
    bool HasNode = false;
    TQVX_Node Node;
    float ScreenX = -1, ScreenY = -1;
    int32_t SnapID = 0;
    bool LabelDrawn = false;

private:
    // The label's width as last measured, with the text, font and device
    // resolution it was measured at: labels seldom change between frames.
    int labelWidth_ = -1, labelDpiX_ = 0, labelDpiY_ = 0;
    std::string labelMeasured_;
    QFont labelFont_;
    // The label laid out once for the painter's font (made at the first
    // drawing: a point that is never labelled allocates none).
    std::optional<QStaticText> labelLayout_;
};

void ExportPointToShape(TQVX_ShapePointExporter& e, const TQVX_Point& p, int32_t id, const std::string& name);
void ExportPointToDXF(TQVX_DxfExporter& e, const TQVX_Point& p, int32_t id, const std::string& layer, const std::string& name);
void ExportPointToText(TQVX_GisTextExporter& e, const TQVX_Point& p, int32_t id, const std::string& name);

// A list that never owns its features.
class TQVX_FeatureCollection {
public:
    explicit TQVX_FeatureCollection(uint8_t flag = 0) : Flag(flag) {}
    void Add(TQVX_Feature* f);
    void AddUnique(TQVX_Feature* f);
    void Clear() { count_ = 0; }
    TQVX_Feature* Items(int index) const;
    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(items_.size()); }
    uint8_t Flag;

private:
    std::vector<TQVX_Feature*> items_;
    int count_ = 0;
};

// A number with its whole part grouped by blanks in threes ("# ##0.###" is
// (0, 3), "# ### ##0.000" is (3, 3)); '.' always.
std::string FormatGroupedNumber(double value, int minDecimals, int maxDecimals);

// A new random GUID.
TGUID NewTGUID();
// Refuses a name that would leave the export folder (separators, "..").
void CheckExportName(const std::string& name);
// The label colliding test of the open project's layers.
bool LabelCollides(const TQVX_Feature& object, const QRect& candidate, bool selectedOnly);
// Windows colour to QColor.
QColor WinColor(uint32_t c);
// Whether the pen draws in WinColor(c): a valid colour of the same 16-bit
// channels, compared in integers (a colour held in another model but of
// these channels draws the same pixels). A QColor made for each segment and
// compared whole is loaded right after the 16-bit stores that built it,
// which stalls every segment of a drawing pass.
bool PenHasColour(const QPen& pen, uint32_t c);

}  // namespace qvx
