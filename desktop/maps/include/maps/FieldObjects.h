// The field-object model: what field receivers and controllers brought into
// the project (tables AldoraPoint, AldoraCoord, AldoraMap, AldoraObject,
// AldoraComp, AldoraReceiverInfo, AldoraResources and Layers) as one tree of
// map objects under a root: receivers (and the Work entry of the maps made on
// the desktop), maps, layers, alignments, composite objects and the shared
// elements (points, polylines, polygons). Elements live once, in the root's
// registry, and hang under any number of owners; a look-up by id never scans.
#pragma once

#include "maps/DynamicLayers.h"
#include "maps/Geometry.h"
#include "maps/Styles.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvx {

class TQMV_YQV;
class TQMV_YQVLayer;
struct TFieldLoad;
class TQMV_YQVMap;

// The GIS tree as the model uses it; every entry makes its node through it.
// Nodes are the tree's own handles. Without a tree no nodes are made.
class TFieldTree {
public:
    virtual ~TFieldTree() = default;
    // A node under parent (top level for null) showing the entry.
    virtual TTreeNodeRef* AddNode(TTreeNodeRef* parent, const std::string& caption, TQMV_ID* data, bool visible) = 0;
    virtual void DeleteNode(TTreeNodeRef* node) = 0;
    virtual void SetCaption(TTreeNodeRef* node, const std::string& caption) = 0;
    // The image or check mark of the visibility.
    virtual void SetVisibleMark(TTreeNodeRef* node, bool visible) = 0;
    virtual TTreeNodeRef* ParentNode(TTreeNodeRef* node) const = 0;
    virtual void Expand(TTreeNodeRef*) {}
    // Shows (scrolls to, selects) the entry's first node.
    virtual void ShowObject(TQMV_ID*) {}
    virtual void Clear() = 0;
};

// What the model needs of the program: the shared style pool, the field
// layer's style, a progress window, the field-object style dialog, the
// speech recogniser and the classifier of the parameter database. Every
// service is optional; tests install doubles.
class TFieldModelHost {
public:
    virtual ~TFieldModelHost() = default;
    // The pooled style of a StyleID (created on first use).
    virtual TXNV_LayerProps* StyleByID(int32_t styleID);
    // The first pooled style equal to the style in the groups, or a new pooled copy.
    virtual TXNV_LayerProps* FindOrAddStyle(const TXNV_LayerProps& style, const AEEqualType& groups);
    // The field-object layer's style (the default of field points).
    virtual TXNV_LayerProps* FieldLayerStyle() { return StyleByID(0); }
    virtual void ShowProgress(const std::string& /*caption*/) {}
    virtual void ProgressText(const std::string& /*text*/) {}
    virtual void StepProgress(double /*fraction*/) {}
    virtual void HideProgress() {}
    // "Layer style" in mode 1 on the working style with the groups; true on OK.
    virtual bool EditStyleDialog(TXNV_LayerProps& /*working*/, const AEEqualType& /*groups*/) { return false; }
    // The text of a sound file in the program's language; false when no
    // recogniser can be loaded.
    virtual bool RecognizerAvailable() { return false; }
    virtual std::string RecognizeSpeech(const std::string& /*soundFile*/) { return {}; }
    // The pause after each recognised voice note.
    virtual void WaitAfterRecognition() {}
    // The parameter database holding ClassifierRecognize, or null.
    virtual TXNV_Database* ParamDatabase() { return nullptr; }
    // A field point as a reference point of the group "YQV"; false when one lies there.
    virtual bool AddReferencePoint(const std::string& /*name*/, double, double, double) { return false; }
    // The caption of the KML folder of the field data.
    virtual std::string SurveyCaption() { return "GIS"; }
    // The field points (AldoraPoint ids) as a project exchange document
    // (.yqv); false when the program has no writer of it.
    virtual bool WriteYQVFile(const std::vector<int32_t>& /*pointIDs*/, const std::string& /*path*/) { return false; }
    // The pooled styles made here when no pool is installed.
    std::vector<std::unique_ptr<TXNV_LayerProps>> OwnStyles;
};

// ---- Elements ----

// The parts the three field elements share beside their geometric base.
class TYQVElementData {
public:
    virtual ~TYQVElementData() = default;
    std::vector<TTreeNodeRef*> Nodes;
    std::string Name;
    ARFieldNameAndValue Attributes;
    TQMV_YQV* Root = nullptr;
};

template <class Base, int Kind>
class TYQVElement : public Base, public TYQVElementData {
public:
    // Registers in the root (when given).
    TYQVElement(TQMV_YQV* root, TXNV_Database* database);
    ~TYQVElement() override;

    static constexpr int ElementKind = Kind;
    void UpdateNodes() override;
    void GetName(std::string& out) const override { out = Name; }
    void SetName(const std::string& name) override;
    void GetAttributeValue(const std::string& field, TAttributeValue& v) const override;
    void AddAttribute(const std::string& field, const TAttributeValue& v) override;
    void ClearAttributes() override { Attributes.clear(); }
    void Recalculate() override;
    void SaveToDatabase(TSaveContext& ctx) override;
    // Binds the style; with a row, the point's StyleID is stored and, for
    // a point, its label rebuilt from the row when label values changed.
    void LoadStyle(TXNV_Recordset* row, TXNV_LayerProps* style) override;
    // The element leaves the map's selection; with itself as target also
    // every owner, the tree and the database, and it is freed.
    void Delete(TQMV_ID* target) override;
    // Nodes go and the element is freed (after leaving every owner).
    void DeleteSelected() override;
    void Export(TSaveContext& ctx) override;
    void SetSelected(bool s) override;
    TTreeNodeRef* GetTreeNode() const override { return Nodes.empty() ? nullptr : Nodes.front(); }
    // Through the writers of the map exports, with the element's
    // attributes and the name of the layer it is exported under.
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportKML(std::vector<std::string>& lines) override;
    void ExportProjectXml(std::string& out, int level) override;
    void ExportText(RTXTFile& f) override;

    // Reads the element from the current rows of a load (the element row's
    // numbers already read) and advances past its element and coordinate rows.
    void ReadRows(TFieldLoad& load);
    // A node under the parent (points: one a parent) and the owner appended.
    void AttachNode(TTreeNodeRef* parent, TQMV_ID* owner);
    // The element's AldoraPoint row, its composition and its coordinates.
    void WriteToDatabase();
};

class TQMV_YQVPoint final : public TYQVElement<TQMV_Point, 0> {
public:
    using TYQVElement::TYQVElement;
    void BuildLabel(TXNV_Recordset& row) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    void DrawLabels(QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    // The point as a reference point of the group "YQV".
    bool AddAsReferencePoint();
    std::string Label;
};

class TQMV_YQVPolyline final : public TYQVElement<TQMV_Polyline, 1> {
public:
    using TYQVElement::TYQVElement;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
};

class TQMV_YQVPolygon final : public TYQVElement<TQMV_Polygon, 2> {
public:
    using TYQVElement::TYQVElement;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
};

// Label placement of points (screen y downward). The rectangle of a label
// of width w and height h by the position 0 centre, 1 above left, 2 above,
// 3 above right, 4 left, 5 right, 6 below left, 7 below, 8 below right;
// all zero for any other position. Halves are rounded towards zero.
QRect LabelRect(int w, int h, int offset, int position, double x, double y);
// The centre of a rotated label: X -1 (nothing to draw) for positions above 8.
struct TLabelPlacement {
    int X = -1, Y = 0;
    double Width = 0, Height = 0, Rotation = 0;
    std::string Text;
};
TLabelPlacement RotatedLabelAnchor(double w, double textHeight, int offset, int position, double rotationDeg, double x, double y);
// Degrees of the segment, never reading upside down.
double SegmentLabelAngle(QPointF a, QPointF b);
TLabelPlacement SegmentLabelAnchor(double w, double textHeight, int offset, int position, QPointF a, QPointF b);

// The element data of a field point, polyline or polygon; null for others.
TYQVElementData* ElementData(TQMV_ID* o);
const TYQVElementData* ElementData(const TQMV_ID* o);
inline bool IsFieldElement(const TQMV_ID* o) { return ElementData(o) != nullptr; }
// 0 point, 1 polyline, 2 polygon, -1 not an element.
int ElementKindOf(const TQMV_ID* o);

// ---- Containers ----

// What every container of the model shares: its node, name, extent (whose
// Valid flag is its visibility), its member list and the entries it owns.
class TQMV_YQVEntry : public TQMV_ID {
public:
    TQMV_YQVEntry(TQMV_ID* owner, TXNV_Database* database, TQMV_YQV* root) : TQMV_ID(owner, database), Root(root) {}
    ~TQMV_YQVEntry() override;

    void UpdateNodes() override;
    bool GetVisible() const override { return Extent.Valid; }
    void SetVisible(bool v) override;
    void GetName(std::string& out) const override { out = Name; }
    void SetName(const std::string& name) override;
    void Recalculate() override;
    // Recalculate where the first count members' bounds, united in their
    // order from an empty extent, are first: the rest united after them.
    void RecalculateAfter(const TExtent3D& first, size_t count);
    void GetIDList(std::string& out) const override;
    void RemoveObject(TQMV_ID* child) override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void GetSelectedBounds(TExtent3D& e) const override { e = UnionOfBounds(Members, true); }
    void GetBounds(TExtent3D& e) const override { e = Extent; }
    void GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    void DrawLabels(QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) override;
    void FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) override;
    TTreeNodeRef* GetTreeNode() const override { return Node; }
    void SetTreeNode(TTreeNodeRef* n) override { Node = n; }
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportText(RTXTFile& f) override;
    void ExportKML(std::vector<std::string>& lines) override;

    // Takes an owned entry (a map, layer, alignment or object) as the last member.
    TQMV_ID* Adopt(std::unique_ptr<TQMV_ID> child);
    // Frees an owned member (after it has left the member list).
    void Destroy(TQMV_ID* child);
    // The node under the owner's node, when the model has a tree.
    void MakeNode(bool always);

    TQMV_YQV* Root;
    TTreeNodeRef* Node = nullptr;
    std::string Name;
    TExtent3D Extent;
    // In order: maps of a receiver, layers of a map, entries of a layer,
    // points of a composite object.
    TQMV_IDList Members;
    std::vector<std::unique_ptr<TQMV_ID>> Owned;
};

class TQMV_YQVReceiver : public TQMV_YQVEntry {
public:
    TQMV_YQVReceiver(TQMV_YQV* root, TXNV_Database* database);
    void SaveToDatabase(TSaveContext& ctx) override;
    // Maps are freed; with itself as target also the receiver's AldoraMap
    // rows and the points only those maps held; the entry is then freed.
    void Delete(TQMV_ID* target) override;
    void DeleteSelected() override;
    void ExportProjectXml(std::string& out, int level) override;

    // Reads the receiver and its maps from the root's map query.
    void ReadRows(TXNV_Recordset& rs);
    void WriteReceiverRow();
    void SaveMapsFrom(size_t index);
    TQMV_YQVMap* AddMap(const std::string& name);
    std::string ReceiverNumber;
};

class TQMV_YQVWork : public TQMV_YQVReceiver {
public:
    using TQMV_YQVReceiver::TQMV_YQVReceiver;
    void Delete(TQMV_ID* target) override;
    // Reads the maps of MapType -1.
    void ReadMaps(TXNV_Recordset& rs);
};

class TQMV_YQVMap : public TQMV_YQVEntry {
public:
    using TQMV_YQVEntry::TQMV_YQVEntry;
    void SaveToDatabase(TSaveContext& ctx) override;
    void Delete(TQMV_ID* target) override;
    void DeleteSelected() override;
    void ExportProjectXml(std::string& out, int level) override;
    // Reads the map's layers from the root's map query, advancing past them.
    void Load(TXNV_Recordset& rs);
    void WriteYQVMap();
    TQMV_YQVLayer* AddLayer(const std::string& name);
};

class TQMV_YQVLayer : public TQMV_YQVEntry {
public:
    using TQMV_YQVEntry::TQMV_YQVEntry;
    void SaveToDatabase(TSaveContext& ctx) override;
    // With itself as target the layer's AldoraObject, AldoraComp and Layers
    // rows go, with the points that nothing else holds.
    void Delete(TQMV_ID* target) override;
    void DeleteSelected() override;
    void ExportDXF(RDXFParams& p) override;
    void ExportProjectXml(std::string& out, int level) override;
    // Reads the layer from one row of the root's map query (an alignment
    // from its AldoraObject row) and advances by one row.
    virtual void Load(TXNV_Recordset& rs);
    virtual void WriteToDatabase();
    // Hangs an element under the layer (once) and writes nothing.
    void AddElement(TQMV_ID* element);
    void Reload();
};

class TQMV_YQVAlignment : public TQMV_YQVLayer {
public:
    using TQMV_YQVLayer::TQMV_YQVLayer;
    void SaveToDatabase(TSaveContext& ctx) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportProjectXml(std::string& out, int level) override;
    void Load(TXNV_Recordset& rs) override;
    void WriteToDatabase() override;
    // The closing segment of a type-28 alignment: first and last
    // coordinate of its content with the style where the last was found.
    bool ClosingSegment(const TQMV_Coord*& first, const TQMV_Coord*& last, TXNV_LayerProps*& style) const;
    TQMV_IDList SelectedParts;
    int32_t Type = 29;
};

class TQMV_YQVObject : public TQMV_YQVEntry {
public:
    using TQMV_YQVEntry::TQMV_YQVEntry;
    TXNV_LayerProps* GetStyle() const override;
    void SetStyle(TXNV_LayerProps* s) override;
    void LoadFromRecordset(TXNV_Recordset& rs) override;
    void Delete(TQMV_ID* target) override;
    void DeleteSelected() override;
    void SaveToDatabase(TSaveContext& ctx) override;
    void Export(TSaveContext& ctx) override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    void DrawLabels(QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportProjectXml(std::string& out, int level) override;
    void ExportKML(std::vector<std::string>& lines) override;
    // The object's own outline (its points write themselves).
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    // Reads the object and its points from the rows of its ObjectID.
    void Load(TXNV_Recordset& rs);
    void WriteToDatabase();
    // Appends a point (composition order: its place).
    void AddPoint(TQMV_YQVPoint* point);
    // The points' coordinates in order.
    std::vector<const TQMV_Coord*> VertexCoords() const;

    bool OnScreen = false;
    int32_t Type = 5;
    std::vector<QPointF> Screen;
};

// ---- The root ----

class TQMV_YQV : public TQMV_ID {
public:
    explicit TQMV_YQV(TXNV_Database* database, TFieldModelHost* host = nullptr, TFieldTree* tree = nullptr);
    ~TQMV_YQV() override;

    // Builds the whole model from the field tables.
    void Load();
    // The first registered element of the id; null for 0. Never scans.
    TQMV_ID* FindPoint(int32_t id) const;
    TQMV_YQVWork* GetWork();
    TQMV_YQVReceiver* GetDefaultReceiver();
    TQMV_YQVReceiver* FindReceiver(const std::string& name) const;
    TQMV_ID* FindObject(int32_t receiverID, int32_t mapID, int32_t pointID, int32_t objectID, int32_t layerID) const;
    // Points (objects' points, layers' direct entries; others only with
    // includeOthers) of the source (null: the selection), once each, by id.
    void CollectIDs(std::vector<TQMV_ID*>& list, bool includeOthers, std::string& ids, const TQMV_IDList* source) const;
    void CollectSelection(std::vector<TQMV_ID*>& points, std::vector<TQMV_ID*>& objects, TQMV_ID* source, std::string& objectIDs,
                          std::string& pointIDs) const;
    // Refreshes the coordinates of the elements (by PointID).
    void LoadPointCoordinates(const std::string& ids, const std::vector<TQMV_ID*>& elements);
    // Rebuilds the labels of the points of the source (null: the selection).
    void ReloadPoints(const TQMV_IDList* source);
    void FreeUnattachedPoints();
    TExtent3D CopyExtent() const { return Extent; }
    const std::vector<std::unique_ptr<TQMV_ID>>& Elements() const { return elements_; }
    size_t ElementCount() const { return elements_.size(); }
    // The field-object selection: the map window's list, or the root's own.
    TQMV_IDList& Selection() const { return selection_ ? *selection_ : ownSelection_; }
    void SetSelectionList(TQMV_IDList* list) { selection_ = list; }

    // Styling and recognition.
    void EditSelectedStyle(TXNV_LayerProps* style) override;
    // Recognises voice notes (voice true) and associates points with the
    // classifier symbol their text names.
    void AssociateStyles(bool voice);
    void SetRecognizedFlag(bool flag);
    // The groups the selection's objects use.
    AEEqualType SelectionGroups() const;
    // Binds the classifier picture of the text to the point; true when applied.
    bool AssociatePoint(TQMV_YQVPoint& point, const std::string& text, TXNV_Recordset* row);

    // TQMV_ID
    void Recalculate() override;
    void RemoveObject(TQMV_ID* entry) override;
    void DeleteSelected() override;
    void ExportSelected(TSaveContext& ctx) override;
    void Export(TSaveContext& ctx) override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    void DrawLabels(QImage& bmp, bool inverted) override;
    void GetSelectedBounds(TExtent3D& e) const override;
    void GetBounds(TExtent3D& e) const override { e = Extent; }
    bool GetVisible() const override { return Extent.Valid; }
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) override;
    void FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) override;
    void GetName(std::string& out) const override { out = "GIS"; }
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportText(RTXTFile& f) override;
    void ExportKML(std::vector<std::string>& lines) override;
    void ExportProjectXml(std::string& out, int level) override;
    // The field points, polylines and polygons of the list (all of the model
    // without one) as a .yqv file through the host; false without a writer.
    bool ExportYQVFile(const std::string& path, const TQMV_IDList* list);

    // Elements: registration by their constructors, id changes by writers.
    void Register(TQMV_ID* element, std::unique_ptr<TQMV_ID> owned);
    void Unregister(TQMV_ID* element);
    void Reindex(TQMV_ID* element, int32_t oldID);
    // Makes an element of the kind (0 point, 1 polyline, 2 polygon).
    TQMV_ID* NewElement(int kind);
    // Frees elements after they left every owner, the selection and the registry.
    void FreeElements(const std::vector<TQMV_ID*>& elements);
    // Takes a receiver entry.
    TQMV_YQVReceiver* AddReceiver(std::unique_ptr<TQMV_YQVReceiver> receiver);
    void DestroyReceiver(TQMV_ID* receiver);
    const TQMV_IDList& Receivers() const { return receivers_; }
    // Every container of the model, depth first.
    void ForEachEntry(const std::function<void(TQMV_YQVEntry&)>& f) const;

    TFieldModelHost& Host() const { return host_ ? *host_ : ownHost_; }
    TFieldTree* Tree = nullptr;
    TQVX_MapWindow* Map = nullptr;
    TExtent3D Extent;

private:
    void ReadBaseElements();
    TFieldModelHost* host_;
    mutable TFieldModelHost ownHost_;
    std::vector<std::unique_ptr<TQMV_ID>> elements_;
    std::unordered_map<int32_t, TQMV_ID*> byID_;
    std::unordered_map<const TQMV_ID*, size_t> slot_;
    TQMV_IDList receivers_;
    std::vector<std::unique_ptr<TQMV_YQVReceiver>> ownedReceivers_;
    TQMV_IDList* selection_ = nullptr;
    mutable TQMV_IDList ownSelection_;
    bool destroying_ = false;
};

// The copy of a composite object as a dynamic polyline, polygon or curve
// (types 5, 6, 22) in the layer; null for other objects.
TQMV_ID* AddFieldObjectCopy(TQVX_ObjectListNew& layer, const TQMV_YQVObject& source);

}  // namespace qvx
