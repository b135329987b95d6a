// The user's own GIS layers: points, polylines and polygons kept in the
// project tables Objects (one row an object), Coords (one row a vertex) and
// Layers (one row a layer), read with two ordered queries walked in step and
// written with every many-row change in one transaction.
#pragma once

#include "maps/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

// What the layers need of the processing manager's style pool: the shared
// style of a StyleID (loaded on first use) and the default object style.
class TStylePool {
public:
    virtual ~TStylePool() = default;
    virtual TXNV_LayerProps* LayerPropsByID(int32_t styleID) = 0;
    virtual const TXNV_LayerProps* DefaultStyle() const = 0;
};
void SetStylePool(TStylePool* pool);
TStylePool* StylePool();

class TQVX_ObjectListNew;

// Name, attributes and the Objects row shared by the three dynamic kinds.
class TDinObject {
public:
    virtual ~TDinObject() = default;
    std::string Name;
    ARFieldNameAndValue Attributes;
    // Objects.ObjectType: 0 point, 1 polyline, 2 polygon.
    virtual int ObjectType() const = 0;
    // Columns an attribute may be written to by name; keys never.
    static const std::vector<std::string>& WritableColumns();
};

// A dynamic object of one kind over its geometric base.
template <class Base, int Kind>
class TDinPath : public Base, public TDinObject {
public:
    using Base::Base;
    void GetName(std::string& out) const override { out = Name; }
    void SetName(const std::string& n) override { Name = n; }
    void GetAttributeValue(const std::string& field, TAttributeValue& v) const override;
    void AddAttribute(const std::string& field, const TAttributeValue& v) override;
    void ClearAttributes() override { Attributes.clear(); }
    // Final: the layer's save writes these rows itself for a dynamic object.
    void SaveToDatabase(TSaveContext& ctx) final;
    void Delete(TQMV_ID* target) override;
    int ObjectType() const override { return Kind; }
    // The given style, else the pool's style of the row's StyleID; the
    // layer's when the row's LayerStyle is false. A given style's StyleID
    // (saved first when it has none) is stored in the row.
    void LoadStyle(TXNV_Recordset* row, TXNV_LayerProps* style) override;
    // The group's style dialog for this object.
    void EditSelectedStyle(TXNV_LayerProps* style) override;
    // Copies itself alone into the request's target layer.
    void ExportSelected(TSaveContext& ctx) override;
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportKML(std::vector<std::string>& lines) override;
    void ExportProjectXml(std::string& out, int depth) override;
    void ExportText(RTXTFile& f) override;
};

// What the writers get of a dynamic object: its coordinate or vertices in
// the output system, name, id, GUID, StyleID, attributes and layer name.
struct TExportShape;
struct TExportCoords;
TExportShape ExportShapeOf(const TQMV_ID& object, const TExportCoords& coords);

class TQMV_DinPoint : public TDinPath<TQMV_Point, 0> {
public:
    using TDinPath<TQMV_Point, 0>::TDinPath;
    // The label beside the point, rotated by TextFontRotation, when the
    // style's labels are visible and the point is on screen.
    void DrawLabels(QImage& bmp, bool inverted) override;
    // The label from the object's row and its coordinate by the style's
    // LabelValues, capitals and separator ("/" when empty).
    void BuildLabel(TXNV_Recordset& row) override;
    std::string Label;
};
using TQMV_DinPolyline = TDinPath<TQMV_Polyline, 1>;
using TQMV_DinPolygon = TDinPath<TQMV_Polygon, 2>;

// A dynamic layer; the layer's id is its LayerID.
class TQVX_ObjectListNew : public TQMV_Base {
public:
    TQVX_ObjectListNew(TQMV_ID* group, TXNV_Database* database, std::string name = {});
    ~TQVX_ObjectListNew() override;

    // The layer's added operations.
    virtual void GetLayerName(std::string& out) const { out = Name; }
    virtual void ViewChanged(TQVX_MapWindow&) {}
    virtual void ClearSelection();

    // Reads the layer's objects (only those of a later Time when given,
    // without progress); a row of unknown type or one whose read fails is
    // skipped.
    void LoadObjects(const int64_t* newerThan = nullptr);
    TQMV_DinPoint* AddPoint(const std::string& name, double x, double y, double z, bool recalculate);
    // The point AddPoint appends, made for this layer but not taken into it.
    std::unique_ptr<TQMV_DinPoint> MakePoint(const std::string& name, double x, double y, double z);
    // Takes an object into the layer's list.
    TQMV_ID* Add(std::unique_ptr<TQMV_ID> object) { return Adopt(std::move(object)); }
    // Writes objects of the layer (all of them when list is null) as new
    // rows, in one transaction: a failure leaves no row of any of them.
    void SaveObjects(const std::vector<TQMV_ID*>* list = nullptr);
    void SaveObjectsFrom(size_t index);
    // Frees the objects from that place of Objects on (out of Children too):
    // what a run that stored none of them added.
    void DropObjectsFrom(size_t index);

    // Objects written as rows of the layer and not held in memory: the
    // layer's rows of ObjectIDs FirstID to LastID, after the objects held in
    // list order, with the union of their bounds.
    struct TStoredObjects {
        size_t Count = 0;
        int32_t FirstID = 0, LastID = 0;
        TExtent3D Bounds;
    };
    // Whether the layer may hold objects as rows only: a plain layer with a
    // Layers row (fan, NMEA and other kinds keep their objects in memory).
    bool CanStoreObjects() const;
    // Writes new objects (made for this layer, not in it) as rows after the
    // layer's own, as SaveObjects of them once appended would, in one
    // transaction; the layer then counts them as stored objects, and the
    // caller may free or reuse the objects. Raises without CanStoreObjects.
    void StoreObjects(const std::vector<TQMV_ID*>& objects);
    // Reads the stored objects into the list, made as AddPoint made them
    // (the name as label, the layer's style) with their ids, GUIDs and
    // coordinate ids. Every operation that walks the objects, draws them,
    // searches or exports them, adds to the layer or saves all of it runs
    // this first; callers that use Objects or Children directly do too.
    void LoadStored();
    const TStoredObjects& Stored() const { return stored_; }
    // Forgets the stored objects written after the mark was taken: their
    // rows were taken back.
    void ForgetStoredAfter(const TStoredObjects& mark);
    // The objects held and stored.
    size_t ObjectCount() const { return Objects.size() + stored_.Count; }
    // Finds or appends the Layers row of the name and kind; takes its LayerID.
    void WriteLayer();
    void Clear();
    // Copies objects into another dynamic layer as new rows (new ObjectID and
    // GUID, vertices numbered from 0); returns the copies.
    std::vector<TQMV_ID*> CopyObjectsTo(TQVX_ObjectListNew& target, const std::vector<TQMV_ID*>& objects);
    // The comma-separated ids, sorted.
    std::string GatherIDs(std::vector<TQMV_ID*>& list) const;
    // Points of the layer in list order (the volume command's input).
    std::vector<Vec3> PointCoordinates() const;
    int TreeImageIndex() const { return Style && Style->Visible ? 91 : 92; }
    void SetLayerShown(bool shown);

    TXNV_LayerProps* GetStyle() const override { return Style; }
    void SetStyle(TXNV_LayerProps* s) override { Style = s; }
    bool GetVisible() const override { return Bounds.Valid; }
    void SetVisible(bool shown) override;
    void Recalculate() override;
    TQMV_ID* AddCopy(TQMV_ID* source) override;
    void GetIDList(std::string& out) const override;
    void RemoveObject(TQMV_ID* object) override;
    // Takes the layer out of the map window and removes its Objects, Coords,
    // DrawFan and Layers rows in one transaction when target is given; its
    // group then frees it (without a group the caller does).
    void Delete(TQMV_ID* target) override;
    void DeleteSelected() override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    // Stored objects are never selected.
    void GetSelectedBounds(TExtent3D& e) const override { e = UnionOfBounds(Children, true); }
    void GetBounds(TExtent3D& e) const override { e = Bounds; }
    // The union of the objects' bounds in that coordinate system.
    void GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    void DrawLabels(QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) override;
    void FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) override;
    // The group's style dialog for the whole layer.
    void EditSelectedStyle(TXNV_LayerProps* style) override;
    // The selected objects into the request's list, then Export.
    void ExportSelected(TSaveContext& ctx) override;
    // Copies the request's objects (its list; the whole layer without one)
    // into the request's target layer; NewID is the last copy's ObjectID.
    void Export(TSaveContext& ctx) override;
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportText(RTXTFile& f) override;
    void ExportKML(std::vector<std::string>& lines) override;
    void ExportProjectXml(std::string& out, int depth) override;
    // A dynamic copy of a project object: reference points, sites, stops,
    // positions and events become points at their X, Y, Z named (and
    // labelled) by their name; lines and tracks polylines of their
    // vertices. Null for a kind without a copy.
    TQMV_ID* AddCopyOfFeature(const TQVX_Feature& source);

    std::string Name;
    int Number = 0;
    int LayerType = 0;  // Layers.Type: 0 plain, 3 NMEA, 4 fans
    TExtent3D Bounds;
    TXNV_LayerProps* Style = nullptr;
    std::unique_ptr<TXNV_LayerProps> OwnStyle;
    TQVX_MapWindow* Map = nullptr;
    // The owned objects, in list order (Children points at the same).
    std::vector<std::unique_ptr<TQMV_ID>> Objects;

private:
    TQMV_ID* Adopt(std::unique_ptr<TQMV_ID> object);
    void WriteObjects(const std::vector<TQMV_ID*>& list);
    // The layer's rows (only those of a later Time, or of an ObjectID range,
    // when given); stored rows are made as AddPoint makes points.
    void ReadObjects(const int64_t* newerThan, const TStoredObjects* stored);
    TStoredObjects stored_;
};

}  // namespace qvx
