// The map object base: one table of operations shared by everything a map
// window draws, hit-tests, lists in a tree or exports, the extent record the
// objects keep in longitude, latitude and height, the child and selection
// list, free attributes and the window interface the objects draw through.
#pragma once

#include "core/ProgramDatabase.h"
#include "project/MapServices.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace qvx {

// Valid doubles as the object's visibility; maximum height before minimum.
struct TExtent3D {
    bool Valid = false;
    bool Filled = false;
    double MinX = 1.7e308, MaxX = -1.7e308;
    double MinY = 1.7e308, MaxY = -1.7e308;
    double MaxZ = -1.7e308, MinZ = 1.7e308;

    static TExtent3D Empty() { return {}; }
    // Widens by a point and sets Filled.
    void Extend(double x, double y, double z);
    // Takes the minima and maxima of another valid extent and sets Valid.
    void Unite(const TExtent3D& other);
    bool operator==(const TExtent3D&) const = default;
};

// Null is std::monostate.
using TAttributeValue = std::variant<std::monostate, int64_t, double, std::string>;
struct RFieldNameAndValue {
    std::string Name;
    TAttributeValue Value;
};
using ARFieldNameAndValue = std::vector<RFieldNameAndValue>;

class TQMV_ID;
class TQMV_IDList;
class TQVX_DisplayCoordSys;

// The map window as the objects see it: the bitmap they draw on, its client
// rectangle, the geodetic view extent, the projection to pixels and the
// selection lists. Implemented by the map windows; tests use a plain one.
class TQVX_MapWindow {
public:
    virtual ~TQVX_MapWindow() = default;
    virtual QImage& Bitmap() = 0;
    virtual QRect ClientRect() const = 0;
    // West, south, east, north in degrees.
    virtual std::array<double, 4> ViewExtent() const = 0;
    virtual QPointF LatLonToScreen(double lat, double lon) const = 0;
    virtual QPointF ScreenToLatLon(double x, double y) const = 0;
    virtual TQMV_IDList& SelectionList() = 0;
    // The window's layer list: a layer appended at its end (shown or not),
    // and a layer taken out before it is freed.
    virtual void AddLayer(TQMV_ID* /*layer*/, bool /*shown*/) {}
    virtual void DetachLayer(TQMV_ID* /*layer*/) {}
};

struct TSnapResult {
    bool Found = false;
    float ScreenX = 0, ScreenY = 0;
    double X = 0, Y = 0, Z = 0;
};

// Built by the caller of SaveToDatabase, ExportSelected and Export.
struct TSaveContext {
    int32_t LayerID = 0;
    TQMV_ID* TargetLayer = nullptr;
    int32_t NewID = 0;
    TXNV_Recordset* Source = nullptr;
    TXNV_Recordset* Objects = nullptr;
    TXNV_Recordset* Points = nullptr;
    TXNV_Recordset* Coords = nullptr;
    TQMV_IDList* List = nullptr;
};

struct RTABHandls;
struct RSHPHandls;
struct RTXTFile;
struct RDXFParams;
struct TMenuItemRef;
struct TTreeNodeRef;

// Every operation, in this order, is the whole contract between the map
// windows, trees, exporters and any object; the base does nothing.
class TQMV_ID {
public:
    TQMV_ID(TQMV_ID* owner, TXNV_Database* database) : Owner(owner), Database(database) {}
    virtual ~TQMV_ID() = default;
    TQMV_ID(const TQMV_ID&) = delete;
    TQMV_ID& operator=(const TQMV_ID&) = delete;
    // Map objects come from slabs of their own (ObjectMemory.cpp).
    static void* operator new(std::size_t n);
    static void operator delete(void* p, std::size_t n) noexcept;

    virtual void UpdateNodes() {}
    virtual TXNV_LayerProps* GetStyle() const { return nullptr; }
    virtual void SetStyle(TXNV_LayerProps*) {}
    virtual bool GetVisible() const { return false; }
    virtual void SetVisible(bool) {}
    virtual void GetName(std::string&) const {}
    virtual void SetName(const std::string&) {}
    virtual void GetAttributeValue(const std::string&, TAttributeValue&) const {}
    virtual void AddAttribute(const std::string&, const TAttributeValue&) {}
    virtual void ClearAttributes() {}
    virtual void Recalculate() {}
    virtual TQMV_ID* AddCopy(TQMV_ID*) { return nullptr; }
    virtual void SaveToDatabase(TSaveContext&) {}
    virtual void BuildLabel(TXNV_Recordset&) {}
    virtual void LoadFromRecordset(TXNV_Recordset&) {}
    virtual void LoadStyle(TXNV_Recordset*, TXNV_LayerProps*) {}
    virtual void GetIDList(std::string&) const {}
    virtual void RemoveObject(TQMV_ID*) {}
    virtual void Delete(TQMV_ID*) {}
    virtual void DeleteSelected() {}
    virtual void EditSelectedStyle(TXNV_LayerProps*) {}
    virtual void ExportSelected(TSaveContext&) {}
    virtual void Export(TSaveContext&) {}
    virtual void UpdateScreenPosition(TQVX_MapWindow&) {}
    virtual void GetSelectedBounds(TExtent3D&) const {}
    virtual void Reserved() {}
    virtual void GetBounds(TExtent3D&) const {}
    virtual void GetBoundsInCoordSys(const TQVX_DisplayCoordSys*, TExtent3D&) const {}
    virtual void Draw(const QRect&, QImage&, bool) {}
    virtual void DrawLabels(QImage&, bool) {}
    virtual bool SelectInRect(TQMV_IDList*, const QRect&, bool /*deselect*/, bool /*keep*/) { return false; }
    virtual void SetSelected(bool) {}
    virtual void CollectObjects(TQMV_IDList&, TQMV_IDList*) {}
    virtual void FindNearest(TSnapResult&, double& /*best*/, double /*lon*/, double /*lat*/, double /*tolerance*/) {}
    virtual void AddMenuItem(TMenuItemRef*) {}
    virtual TTreeNodeRef* GetTreeNode() const { return nullptr; }
    virtual void SetTreeNode(TTreeNodeRef*) {}
    virtual void ExportMapInfo(RTABHandls&) {}
    virtual void ExportShape(RSHPHandls&) {}
    virtual void ExportDXF(RDXFParams&) {}
    virtual void ExportKML(std::vector<std::string>&) {}
    virtual void ExportProjectXml(std::string&, int) {}
    virtual void ExportText(RTXTFile&) {}
    // Create is the constructor above; descendants call it first.

    // ID from an integer column of the current row (0 for Null).
    void ReadID(TXNV_Recordset& rs, const std::string& field);

    TQMV_ID* Owner = nullptr;
    TXNV_Database* Database = nullptr;
    int32_t ID = 0;
    std::array<uint8_t, 16> GUID{};
    bool Selected = false;
    int32_t OrderP = 0;
};

// Slabs taken from the system for map objects so far (0 where the general
// heap serves them, as under AddressSanitizer).
std::size_t MapObjectSlabCount();
// Bytes of those slabs held by objects: all but the free blocks of the depot
// and of the calling thread (other threads' free blocks count as held). The
// general heap's objects are not counted.
std::size_t MapObjectBytesHeld();

// Child, selection and export list; never owns. FindObjectByID keeps the
// list sorted by id and sorts again only after the list changed.
class TQMV_IDList {
public:
    size_t Count() const { return items_.size(); }
    TQMV_ID* operator[](size_t i) const { return items_.at(i); }
    void Add(TQMV_ID* o) {
        items_.push_back(o);
        sorted_ = false;
    }
    void Reserve(size_t n) { items_.reserve(n); }
    void Delete(size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i)); }
    void Remove(TQMV_ID* o);
    bool Contains(const TQMV_ID* o) const;
    void Clear() {
        items_.clear();
        sorted_ = true;
    }
    // An item of that ID (one of them when ids repeat), or nullptr.
    TQMV_ID* FindObjectByID(int32_t id);
    // Ids changed from outside (a save gave rows their ids).
    void Invalidate() { sorted_ = false; }
    const std::vector<TQMV_ID*>& Items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TQMV_ID*> items_;
    bool sorted_ = true;
};

// A container: the child list (the list, not its items, dies with it).
class TQMV_Base : public TQMV_ID {
public:
    using TQMV_ID::TQMV_ID;
    TQMV_IDList Children;
};

// The union of the valid extents of a list (all of it, or only the selected).
TExtent3D UnionOfBounds(const TQMV_IDList& list, bool selectedOnly = false);

// Cuts "1,2,3,..." into pieces of at most maxLength characters at commas;
// no piece begins or ends with a comma.
std::vector<std::string> SplitIDList(const std::string& ids, size_t maxLength = 60000);

}  // namespace qvx
