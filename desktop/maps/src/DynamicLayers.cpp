/*
 * Holds a map layer of points, polylines and polygons in memory and in the Objects and Coords
 * tables, and draws, selects, copies, deletes and exports it. Part of a layer may stay in the
 * tables only: stored_ keeps the count, ID range and bounds of those objects, and methods such as
 * Draw and Export call LoadStored before they walk the list. Reading walks two queries in ObjectID
 * order and lets helper threads build the objects in batches. Writing runs in one transaction and
 * puts the old IDs back on failure. Objects owns what Children lists, so both have to change
 * together.
 */
#include "maps/DynamicLayers.h"

#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "jet/Recordset.h"
#include "jet/TableAppender.h"
#include "kml/Writer.h"
#include "maps/DinLayers.h"
#include "maps/MapDrawing.h"
#include "maps/Exports.h"
#include "maps/FieldObjects.h"
#include "maps/Labels.h"
#include "project/CameraEvents.h"
#include "project/Line.h"
#include "utils/Cores.h"
#include "utils/GccBugs.h"
#include "utils/GccBugs.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <typeinfo>

namespace qvx {
namespace {

// Not owned. While it is null, layers keep their own plain style and the StyleID of a row is not
// looked up.
TStylePool* g_pool = nullptr;

// Goes through the text form, so nothing here depends on how TGUID orders the bytes of its fields.
TGUID ToTGUID(const std::array<uint8_t, 16>& bytes) {
    Guid g;
    g.bytes = bytes;
    TGUID t;
    StringToGUID(GuidToText(g), t);
    return t;
}

std::array<uint8_t, 16> FromTGUID(const TGUID& t) {
    Guid g;
    TextToGuid(GUIDToString(t), g);
    return g.bytes;
}

bool IsNullGuid(const std::array<uint8_t, 16>& g) {
    return std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
}

// The first entry of that name counts. If there is none, v is emptied, so it does not keep what
// the caller had in it.
void GetAttribute(const ARFieldNameAndValue& a, const std::string& field, TAttributeValue& v) {
    for (const auto& p : a)
        if (p.Name == field) {
            v = p.Value;
            return;
        }
    v = std::monostate{};
}

// Changes all entries with that name, not just the first, and appends one only if there was none.
void SetAttribute(ARFieldNameAndValue& a, const std::string& field, const TAttributeValue& v) {
    bool found = false;
    for (auto& p : a)
        if (p.Name == field) {
            p.Value = v;
            found = true;
        }
    if (!found) a.push_back({field, v});
}

dao::Variant ToVariant(const TAttributeValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return dao::Variant(*i);
    if (const auto* d = std::get_if<double>(&v)) return dao::Variant(*d);
    if (const auto* s = std::get_if<std::string>(&v)) return dao::Variant(*s);
    return dao::Variant();
}

// The Objects row of a dynamic object, from the object or, for a copy, with
// the descriptive columns of the source row.
void WriteObjectRow(TXNV_Recordset& rows, TQMV_ID& object, const TDinObject& din, int32_t layerID, TXNV_Recordset* source) {
    rows.AddNew();
    // The counter value is read from the new row before Update, and WriteCoords needs it in the
    // object afterwards.
    object.ID = rows.GetInteger("ObjectID");
    if (IsNullGuid(object.GUID)) object.GUID = NewGUID().bytes;
    rows.SetGUID("_GUID", ToTGUID(object.GUID));
    rows.SetValue("LayerID", layerID);
    rows.SetValue("ObjectType", din.ObjectType());
    rows.SetValue("ActiveC", 4);
    // A copy takes its descriptive columns, the name included, from the source row, and gets no
    // StyleID. Without a source row, name, style and attributes come from the object itself.
    if (source) {
        for (const char* c : {"Time", "State", "Comment", "CommentData", "RecognizeText", "ObjectName"})
            rows.SetValue(c, source->GetValue(c));
    } else {
        if (TXNV_LayerProps* s = object.GetStyle(); s && s->StyleID) rows.SetValue("StyleID", s->StyleID);
        rows.SetValue("ObjectName", din.Name);
        const auto& writable = TDinObject::WritableColumns();
        // An attribute is written only if it is in the list and the table has the column, so one
        // named ObjectID or LayerID cannot overwrite a key. The others stay in memory.
        for (const auto& a : din.Attributes)
            if (std::find(writable.begin(), writable.end(), a.Name) != writable.end() &&
                rows.Recordset()->FieldIndex(a.Name) >= 0)
                rows.SetValue(a.Name, ToVariant(a.Value));
    }
    rows.Update();
}

void WriteCoordRow(TXNV_Recordset& coords, int32_t objectID, const TQMV_Coord& c, int coordType) {
    coords.AddNew();
    coords.SetValue("ObjectID", objectID);
    coords.SetValue("X", c.X);
    coords.SetValue("Y", c.Y);
    coords.SetValue("Z", c.Z);
    coords.SetValue("CoordType", coordType);
    coords.Update();
}

// CoordType is 4 for the one position of a point and the vertex number from 0 for a path.
// ReadObjects sorts by it, which brings the vertices back in their order.
void WriteCoords(TXNV_Recordset& coords, TQMV_ID& object) {
    if (auto* p = dynamic_cast<TQMV_Point*>(&object)) {
        if (p->Coord) WriteCoordRow(coords, p->ID, *p->Coord, 4);
    } else if (auto* l = dynamic_cast<TQMV_PathBase*>(&object)) {
        for (size_t i = 0; i < l->Vertices.size(); ++i) WriteCoordRow(coords, l->ID, *l->Vertices[i], static_cast<int>(i));
    }
}

// The new Objects and Coords rows of dynamic objects as WriteObjectRow and
// WriteCoords give them, for saves of many objects: the columns looked up
// once, the rows written many to a prepared statement, the ObjectIDs of a
// run of objects reserved together (the numbers one reservation a row
// gives). Rows reach the tables in the order they are written, an object's
// Objects row before its Coords rows; Finish writes the last ones.
class TDinRowWriter {
public:
    TDinRowWriter(TXNV_Database& db, int32_t layerID)
        : db_(db.Database()), objects_(db_, "Objects"), coords_(db_, "Coords", &objects_), layerID_(layerID) {
        for (const std::string& c : TDinObject::WritableColumns())
            if (const int i = objects_.Column(c); i >= 0) writable_.emplace_back(c, i);
    }

    // The ObjectIDs of the next count objects written.
    void Reserve(size_t count) {
        // The reserved IDs run from next_ up to but not including end_: a reservation of 3 that
        // starts at 100 gives 100, 101 and 102, and a fourth Write throws. A new reservation drops
        // what is left of the old one.
        next_ = db_.ReserveCounters("Objects", static_cast<int64_t>(count));
        end_ = next_ + static_cast<int64_t>(count);
    }

    // Rows may still be waiting until this is called, so it must come before another writer adds
    // rows and before the transaction commits.
    void Finish() { coords_.Flush(); }

    void Write(TQMV_ID& object, const TDinObject& din) {
        if (next_ >= end_) throw std::logic_error("TDinRowWriter: no ObjectID reserved");
        const int64_t id = next_++;
        objects_.SetInteger(Need(oID_), id);
        object.ID = static_cast<int32_t>(id);
        if (IsNullGuid(object.GUID)) object.GUID = NewGUID().bytes;
        objects_.SetGuid(Need(oGuid_), object.GUID);
        objects_.SetInteger(Need(oLayer_), layerID_);
        objects_.SetInteger(Need(oType_), din.ObjectType());
        objects_.SetInteger(Need(oActive_), 4);
        // The StyleID column is asked for only if there is an ID to write, so a table without it
        // fails only for objects with a stored style.
        if (TXNV_LayerProps* style = object.GetStyle(); style && style->StyleID)
            objects_.SetInteger(Need(oStyle_), style->StyleID);
        objects_.SetText(Need(oName_), din.Name);
        for (const auto& a : din.Attributes) {
            // Matches the exact name against the columns found in the constructor; an attribute
            // without such a column is passed over.
            const auto w = std::find_if(writable_.begin(), writable_.end(), [&](const auto& c) { return c.first == a.Name; });
            if (w == writable_.end()) continue;
            if (const auto* i = std::get_if<int64_t>(&a.Value))
                objects_.SetInteger(w->second, *i);
            else if (const auto* d = std::get_if<double>(&a.Value))
                objects_.SetDouble(w->second, *d);
            else if (const auto* t = std::get_if<std::string>(&a.Value))
                objects_.SetText(w->second, *t);
            else
                objects_.Set(w->second, dao::Variant());
        }
        objects_.Insert();
        // a map point, the most common object, without a search of the class tree
        if (typeid(object) == typeid(TQMV_DinPoint)) {
            const TQMV_Point& p = static_cast<const TQMV_DinPoint&>(object);
            if (p.Coord) WriteCoord(object.ID, *p.Coord, 4);
        } else if (auto* p = dynamic_cast<TQMV_Point*>(&object)) {
            if (p->Coord) WriteCoord(object.ID, *p->Coord, 4);
        } else if (auto* l = dynamic_cast<TQMV_PathBase*>(&object)) {
            for (size_t i = 0; i < l->Vertices.size(); ++i) WriteCoord(object.ID, *l->Vertices[i], static_cast<int>(i));
        }
    }

private:
    // Keeps the name beside the index so that Need can say which column is missing. A negative
    // index means the table does not have it.
    struct TColumn {
        const char* Name;
        int Index;
    };
    static TColumn Find(const dao::TableAppender& table, const char* name) { return {name, table.Column(name)}; }
    // A column every row sets: its absence fails the save as a recordset's would.
    static int Need(const TColumn& c) {
        if (c.Index < 0)
            throw ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", "Item not found in this collection.", c.Name);
        return c.Index;
    }
    void WriteCoord(int32_t objectID, const TQMV_Coord& c, int coordType) {
        coords_.SetInteger(Need(cObject_), objectID);
        coords_.SetDouble(Need(cX_), c.X);
        coords_.SetDouble(Need(cY_), c.Y);
        coords_.SetDouble(Need(cZ_), c.Z);
        coords_.SetInteger(Need(cType_), coordType);
        coords_.Insert();
    }

    dao::Database& db_;
    // The order of these members matters: coords_ is constructed with the address of objects_, and
    // the column indexes further down are looked up in both.
    dao::TableAppender objects_, coords_;
    int32_t layerID_;
    int64_t next_ = 0, end_ = 0;
    std::vector<std::pair<std::string, int>> writable_;  // writable columns the table has, by their exact names
    const TColumn oID_ = Find(objects_, "ObjectID"), oGuid_ = Find(objects_, "_GUID"), oLayer_ = Find(objects_, "LayerID"),
                  oType_ = Find(objects_, "ObjectType"), oActive_ = Find(objects_, "ActiveC"),
                  oStyle_ = Find(objects_, "StyleID"), oName_ = Find(objects_, "ObjectName");
    const TColumn cObject_ = Find(coords_, "ObjectID"), cX_ = Find(coords_, "X"), cY_ = Find(coords_, "Y"),
                  cZ_ = Find(coords_, "Z"), cType_ = Find(coords_, "CoordType");
};

// Null if there is no owner or if it is something other than a layer.
TQVX_ObjectListNew* LayerOf(TQMV_ID* owner) { return dynamic_cast<TQVX_ObjectListNew*>(owner); }

// The reads that are const still see every object: reading the stored ones
// in changes no object the layer holds, so it is done for them too.
void LoadStoredOf(const TQVX_ObjectListNew& layer) {
    if (layer.Stored().Count) const_cast<TQVX_ObjectListNew&>(layer).LoadStored();
}

// Runs the work in one transaction of the database; rolled back on failure.
template <class F>
void InTransaction(TXNV_Database& db, F&& work) {
    // The commit is inside the try, so a failing commit is rolled back too. Only the database is
    // restored: callers undo their changes in memory themselves, as WriteObjects and CopyObjectsTo
    // do.
    db.BeginTrans();
    try {
        work();
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// idList goes into the SQL as text and may be numbers with commas or a SELECT. The Objects rows
// must go last: TQVX_ObjectListNew::Delete passes a query on Objects, which would find no IDs for
// Coords if those rows were already gone.
void DeleteObjectRows(TXNV_Database& db, const std::string& idList) {
    if (db.TableExists("DrawFan")) db.Execute("DELETE FROM DrawFan WHERE ObjectID IN (" + idList + ")");
    db.Execute("DELETE FROM Coords WHERE ObjectID IN (" + idList + ")");
    db.Execute("DELETE FROM Objects WHERE ObjectID IN (" + idList + ")");
}

}  // namespace

void SetStylePool(TStylePool* pool) { g_pool = pool; }
TStylePool* StylePool() { return g_pool; }

// The names are compared exactly, case included, by WriteObjectRow and TDinRowWriter. An attribute
// outside this list is not saved.
const std::vector<std::string>& TDinObject::WritableColumns() {
    static const std::vector<std::string> columns{"ObjectMap",   "HAnt",          "Comment",   "SiteBaseID", "SiteID",
                                                  "OrderP",      "CordSysID",     "Resources", "State",      "Time",
                                                  "CommentData", "RecognizeText", "CodeNum",   "Code"};
    return columns;
}

// ---- objects -------------------------------------------------------------

template <class Base, int Kind>
void TDinPath<Base, Kind>::GetAttributeValue(const std::string& f, TAttributeValue& v) const {
    GetAttribute(Attributes, f, v);
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::AddAttribute(const std::string& f, const TAttributeValue& v) {
    SetAttribute(Attributes, f, v);
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::SaveToDatabase(TSaveContext& ctx) {
    // The Objects row comes first because it gives the object the ID that its Coords rows refer
    // to.
    WriteObjectRow(*ctx.Objects, *this, *this, ctx.LayerID, nullptr);
    ctx.NewID = this->ID;
    WriteCoords(*ctx.Coords, *this);
}

namespace {
// The object's Delete: out of the selection list, its rows removed, freed
// by its layer (the last thing that touches it).
void DeleteDinObject(TQMV_ID& object, TQVX_MapWindow* map, TQMV_ID* target) {
    // The selection list holds plain pointers, so the object leaves it before it is freed.
    if (map) map->SelectionList().Remove(&object);
    TQVX_ObjectListNew* layer = LayerOf(object.Owner);
    // Without a target only the memory is cleaned up, and an object with ID 0 has no rows to
    // delete. The rows go before the object: if the transaction throws, the object is still in its
    // layer.
    if (target && object.Database && object.ID) {
        TXNV_Database& db = *object.Database;
        InTransaction(db, [&] { DeleteObjectRows(db, std::to_string(object.ID)); });
    }
    if (layer) layer->RemoveObject(&object);  // frees it
}
}  // namespace

template <class Base, int Kind>
void TDinPath<Base, Kind>::Delete(TQMV_ID* target) {
    // The object may be freed when this returns, so nothing that uses it can follow.
    DeleteDinObject(*this, this->Map, target);
}

void TQMV_DinPoint::BuildLabel(TXNV_Recordset& row) {
    // Without a position or a style the label stays as it was. An empty separator becomes a slash,
    // the same rule as in ReadObjects.
    if (!Coord || !Style) return;
    Label = BuildLabelText(row, Coord->X, Coord->Y, Coord->Z, Style->LabelKinds, Style->UpperCase,
                           Style->Separator.empty() ? "/" : Style->Separator);
}

void TQMV_DinPoint::DrawLabels(QImage& bmp, bool inverted) {
    // Leaves at once for a point that is hidden, off the screen or without a visible label, before
    // a font is made.
    if (!Coord || !Coord->Extent.Valid || !Coord->OnScreen || !Style || !Style->LabelVisible || Label.empty()) return;
    const TXNV_LayerProps& s = *Style;
    QFont font(QString::fromStdString(s.LabelFontName));
    font.setPointSizeF(s.LabelFontSize > 0 ? s.LabelFontSize : 8);
    const QFontMetricsF fm(font);
    // Measured on letters that reach above and below the line, so the height is the same for all
    // labels of a style. An outline adds 2 and a shadow 1.
    const double height = fm.boundingRect(QStringLiteral("hq")).height() + (s.LabelOutline ? 2 : 0) + (s.LabelShadow ? 1 : 0);
    const double x = Coord->ScreenX + s.LabelOffset, y = Coord->ScreenY - height / 2;
    // A rotated label is given the middle of its text, half a width to the right of the offset;
    // the plain one is given the left edge and the top.
    if (s.TextFontRotation != 0) {
        const double width = fm.horizontalAdvance(QString::fromStdString(Label));
        DrawRotatedLabel(bmp, s, x + width / 2, Coord->ScreenY, s.TextFontRotation, Label, inverted || Selected);
    } else {
        DrawLabelText(bmp, Label, x, y, inverted || Selected, s);
    }
}

// The common form of an object for the exporters. Each position is kept three ways: converted to
// the export system, Earth-centred, and geographic. Style and Attributes point into the object, so
// the shape must not outlive it. A point without a position gives empty lists, which
// RDXFParams::Write skips.
TExportShape ExportShapeOf(const TQMV_ID& object, const TExportCoords& coords) {
    TExportShape s;
    const auto add = [&](const TQMV_Coord& c) {
        s.Vertices.push_back(coords.Convert(c.X, c.Y, c.Z));
        s.Xyz.push_back({c.X, c.Y, c.Z});
        Vec3 g;
        // XYZToBLH gives the latitude first; the indexes store it as longitude, latitude, height.
        XYZToBLH(c.X, c.Y, c.Z, nullptr, g[1], g[0], g[2]);
        s.Geographic.push_back(g);
    };
    if (const auto* p = dynamic_cast<const TQMV_Point*>(&object)) {
        s.Kind = 0;
        if (p->Coord) add(*p->Coord);
    } else if (const auto* l = dynamic_cast<const TQMV_PathBase*>(&object)) {
        // A polygon is a path too, so it has to be asked for by its own class to get Kind 2
        // instead of 1.
        s.Kind = dynamic_cast<const TQMV_Polygon*>(l) ? 2 : 1;
        for (const auto& v : l->Vertices) add(*v);
    }
    object.GetName(s.Name);
    s.ID = object.ID;
    if (!IsNullGuid(object.GUID)) s.Guid = GUIDToString(ToTGUID(object.GUID));
    if (const TXNV_LayerProps* st = object.GetStyle()) {
        s.StyleID = st->StyleID;
        s.Style = st;
    }
    if (const auto* din = dynamic_cast<const TDinObject*>(&object)) s.Attributes = &din->Attributes;
    if (const auto* layer = dynamic_cast<const TQVX_ObjectListNew*>(object.Owner)) s.Layer = layer->Name;
    return s;
}

template <class Base, int Kind>
void TDinPath<Base, Kind>::LoadStyle(TXNV_Recordset* row, TXNV_LayerProps* style) {
    // The style passed in wins over the StyleID of the row, which is looked up only if a pool is
    // set.
    TXNV_LayerProps* s = style;
    if (!s && row && g_pool) s = g_pool->LayerPropsByID(row->GetInteger("StyleID"));
    if (s) this->SetStyle(s);
    TQVX_ObjectListNew* layer = LayerOf(this->Owner);
    // LayerStyle set means that the object has a style of its own. While it is clear, the layer's
    // style replaces the one just set.
    if (row && !row->GetBoolean("LayerStyle") && layer) this->SetStyle(layer->Style);
    if (style && row) {
        // A style without an ID is saved first, so that the row below gets a real number.
        if (!style->StyleID && this->Database) style->SaveByStyleID(*this->Database);
        row->Edit();
        row->SetValue("StyleID", style->StyleID);
        row->Update();
    }
}

template <class Base, int Kind>
void TDinPath<Base, Kind>::EditSelectedStyle(TXNV_LayerProps*) {
    if (auto* group = dynamic_cast<TQMV_DinLayers*>(this->Owner ? this->Owner->Owner : nullptr)) group->EditStyle(this);
}

template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportSelected(TSaveContext& ctx) {
    // Sends the object through its layer's Export as a list of one. The list is local, so the
    // context lets go of it afterwards.
    TQMV_IDList alone;
    alone.Add(this);
    ctx.List = &alone;
    if (TQVX_ObjectListNew* layer = LayerOf(this->Owner)) layer->Export(ctx);
    ctx.List = nullptr;
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportMapInfo(RTABHandls& h) {
    h.Write(ExportShapeOf(*this, h.Coords));
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportShape(RSHPHandls& h) {
    h.Write(ExportShapeOf(*this, h.Coords));
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportDXF(RDXFParams& p) {
    p.Write(ExportShapeOf(*this, p.Coords()));
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportKML(std::vector<std::string>& lines) {
    AppendKmlPlacemark(lines, ExportShapeOf(*this, {}));
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportProjectXml(std::string& out, int depth) {
    AppendExchangePlacemark(out, ExportShapeOf(*this, {}), depth);
}
template <class Base, int Kind>
void TDinPath<Base, Kind>::ExportText(RTXTFile& f) {
    f.Write(ExportShapeOf(*this, f.Coords));
}

// The template bodies are in this source file, so the three classes have to be instantiated here
// for other files to link with them. The numbers match Kind in ExportShapeOf.
template class TDinPath<TQMV_Point, 0>;
template class TDinPath<TQMV_Polyline, 1>;
template class TDinPath<TQMV_Polygon, 2>;

// ---- the layer -----------------------------------------------------------

TQVX_ObjectListNew::TQVX_ObjectListNew(TQMV_ID* group, TXNV_Database* database, std::string name)
    : TQMV_Base(group, database), Name(std::move(name)), OwnStyle(std::make_unique<TXNV_LayerProps>("YQV")) {
    // Copying the pool's default also copies its layer name, so the name is set again afterwards.
    // Style is a plain pointer and refers to the layer's own style at first.
    if (g_pool && g_pool->DefaultStyle()) *OwnStyle = *g_pool->DefaultStyle();
    OwnStyle->LayerName = "YQV";
    Style = OwnStyle.get();
}

TQVX_ObjectListNew::~TQVX_ObjectListNew() = default;

// Takes ownership and returns the plain pointer, which stays good until the object is removed. The
// bounds are not updated: the caller runs Recalculate, once after a series.
TQMV_ID* TQVX_ObjectListNew::Adopt(std::unique_ptr<TQMV_ID> object) {
    LoadStored();  // a new object comes after the stored ones
    TQMV_ID* raw = object.get();
    raw->Owner = this;
    Objects.push_back(std::move(object));
    Children.Add(raw);
    return raw;
}

void TQVX_ObjectListNew::ClearSelection() {
    // Objects still in the tables are not read in for this, as only an object in memory can carry
    // the selected mark.
    for (TQMV_ID* o : Children) o->SetSelected(false);
}

namespace {

// One Objects row as the layer load read it, with the places of its vertices,
// name, GUID and label in the batch: the objects are built from these off the
// walk of the two queries. Kept small, as the walk writes one a row and a
// builder on another core reads it.
struct TLoadedRow {
    int32_t ID = 0;
    int32_t Type = 0;
    // Places are indexes and not pointers, because the vectors of the batch move their contents as
    // they grow.
    uint32_t FirstVertex = 0, VertexCount = 0;
    uint32_t NameStart = 0, NameLength = 0;
    uint32_t Guid = 0;   // 1 + its place in the batch's GUIDs, 0 for none
    uint32_t Label = 0;  // 1 + its place in the batch's labels, 0: the name is the label
    TXNV_LayerProps* Style = nullptr;
};

struct TLoadedVertex {
    double X, Y, Z;
    int32_t ID;
};

// Rows of the walk in the order read; built into objects by the builder
// threads while the walk reads on, adopted in order afterwards.
struct TLoadBatch {
    std::vector<TLoadedRow> Rows;
    std::vector<TLoadedVertex> Vertices;
    std::string Names;  // of the rows, one after another
    std::vector<std::array<uint8_t, 16>> Guids;
    std::vector<std::string> Labels;
    std::vector<std::unique_ptr<TQMV_ID>> Objects;
    TExtent3D Bounds;  // of the objects built, in their order
};

// A batch is handed over when it is full and the last one when the walk ends: 20000 rows give
// batches of 8192, 8192 and 3616.
constexpr size_t kLoadBatchRows = 8192;
constexpr int64_t kLoadCacheKiB = 65536;

// May run on a helper thread, so it reads the batch alone and leaves the lists of the layer
// untouched; the layer is passed on as owner. The label is moved out of the batch, so a row can be
// built only once.
std::unique_ptr<TQMV_ID> BuildLoadedObject(TQVX_ObjectListNew* layer, TXNV_Database* db, TLoadBatch& b, const TLoadedRow& r) {
    const TLoadedVertex* v = b.Vertices.data() + r.FirstVertex;
    const std::string_view name(b.Names.data() + r.NameStart, r.NameLength);
    auto place = [](TQMV_Coord& k, const TLoadedVertex& from) {
        k.X = from.X;
        k.Y = from.Y;
        k.Z = from.Z;
        k.ID = from.ID;
    };
    std::unique_ptr<TQMV_ID> object;
    TDinObject* din = nullptr;
    if (r.Type == 0) {
        auto p = std::make_unique<TQMV_DinPoint>(layer, db);
        if (r.VertexCount > 0) {
            p->Coord = std::make_unique<TQMV_Coord>(p.get(), db);
            place(*p->Coord, v[0]);
            p->Coord->Recalculate();
        }
        if (r.Label)
            p->Label = std::move(b.Labels[r.Label - 1]);
        else
            p->Label = name;
        din = p.get();
        object = std::move(p);
    } else {
        std::unique_ptr<TQMV_PathBase> path;
        // Anything but 1 becomes a polygon here; ReadObjects lets only the types 0, 1 and 2
        // through.
        if (r.Type == 1) {
            auto l = std::make_unique<TQMV_DinPolyline>(layer, db);
            din = l.get();
            path = std::move(l);
        } else {
            auto l = std::make_unique<TQMV_DinPolygon>(layer, db);
            din = l.get();
            path = std::move(l);
        }
        // The vertex count is known, so the list is allocated once.
        path->Vertices.reserve(r.VertexCount);
        for (uint32_t i = 0; i < r.VertexCount; ++i) {
            auto k = std::make_unique<TQMV_Coord>(path.get(), db);
            place(*k, v[i]);
            path->Vertices.push_back(std::move(k));
        }
        path->Recalculate();  // each vertex, then the bounds
        object = std::move(path);
    }
    object->ID = r.ID;
    din->Name = name;
    if (r.Guid) object->GUID = b.Guids[r.Guid - 1];
    object->SetStyle(r.Style);
    return object;
}

// Objects can end up shorter than Rows, as a row that fails is left out. Objects and Bounds stay
// in the batch for the adoption in ReadObjects.
void BuildLoadBatch(TQVX_ObjectListNew* layer, TXNV_Database* db, TLoadBatch& b) {
    b.Objects.reserve(b.Rows.size());
    for (const TLoadedRow& r : b.Rows) {
        try {
            b.Objects.push_back(BuildLoadedObject(layer, db, b, r));
            TExtent3D e;
            b.Objects.back()->GetBounds(e);
            b.Bounds.Unite(e);
        } catch (const std::exception&) {
            // an object that cannot be made is dropped; the layer still loads
        }
    }
    // Clearing keeps the memory of the vectors, which Start then hands to a new batch.
    b.Rows.clear();
    b.Vertices.clear();
    b.Names.clear();
    b.Guids.clear();
    b.Labels.clear();
}

// Builds the batches handed to it on helper threads, started once a second
// batch shows the layer is large; a small layer is built by the caller.
class TLoadBuilders {
public:
    TLoadBuilders(TQVX_ObjectListNew* layer, TXNV_Database* db) : layer_(layer), db_(db) {}
    // If the walk throws, the helpers still have to be joined: a thread destroyed while joinable
    // ends the program. A second Finish finds an empty queue and no threads.
    ~TLoadBuilders() { Finish(); }

    // From here on the batch belongs to the builders, and the walk must not touch it until Finish
    // returns. Its address has to stay the same, which is why ReadObjects keeps the batches in a
    // deque.
    void Hand(TLoadBatch& b) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(&b);
            ++handed_;
        }
        // Threads start with the second batch. A layer that fits in one is built by the caller in
        // Finish, without the cost of a thread.
        if (!started_ && handed_ > 1) StartThreads();
        wake_.notify_one();
    }

    // A new batch, on the buffers of one built before when there is one.
    void Start(TLoadBatch& b) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                TLoadBatch* built = spare_.back();
                spare_.pop_back();
                // The batch on the spare list was cleared by its builder, so the swap brings empty
                // vectors with their memory. Its Objects and Bounds are not touched.
                std::swap(b.Rows, built->Rows);
                std::swap(b.Vertices, built->Vertices);
                std::swap(b.Names, built->Names);
            }
        }
        b.Rows.reserve(kLoadBatchRows);
        b.Vertices.reserve(kLoadBatchRows);
        b.Names.reserve(kLoadBatchRows * 8);
    }

    // Every batch handed is built when this returns; the caller builds
    // with the helpers what they have not taken.
    void Finish() {
        {
            // done_ lets waiting helpers leave once the queue is empty. The caller then works on
            // the queue as well, and the joins wait for batches that helpers are still building.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        Work();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

private:
    void StartThreads() {
        started_ = true;
        // One to four helpers, leaving a core for the walk: 1 or 2 usable cores give 1 helper, 4
        // give 3, and 16 give 4.
        const unsigned n = std::clamp(utils::UsableCores(), 2u, 5u) - 1;
        try {
            for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // without helpers the caller builds the batches when the walk ends
        }
    }
    void Work() {
        for (;;) {
            TLoadBatch* b = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Being done does not end the work by itself: the queue is emptied first, and only
                // then does the thread return. The batch is built outside the lock, so the walk
                // can go on handing over others.
                wake_.wait(lock, [&] { return done_ || !queue_.empty(); });
                if (queue_.empty()) return;
                b = queue_.front();
                queue_.pop_front();
            }
            BuildLoadBatch(layer_, db_, *b);
            std::lock_guard<std::mutex> lock(mutex_);
            spare_.push_back(b);
        }
    }

    TQVX_ObjectListNew* layer_;
    TXNV_Database* db_;
    // Guards queue_, spare_ and done_. The batches need no lock of their own, because each belongs
    // to the walk until it is handed over and then to the one thread that took it.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TLoadBatch*> queue_;
    std::vector<TLoadBatch*> spare_;  // built, their buffers free for the walk
    size_t handed_ = 0;
    bool done_ = false;
    bool started_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

// With newerThan, only rows with a later Time are read and added. A full load drops the stored
// mark, or those rows would be read a second time by LoadStored. Objects already in the list are
// not removed, so a full load expects an empty layer.
void TQVX_ObjectListNew::LoadObjects(const int64_t* newerThan) {
    // every row of the layer, the stored ones among them
    if (!newerThan) stored_ = {};
    ReadObjects(newerThan, nullptr);
}

// The exact class is asked for: a derived layer keeps its objects in memory. The layer also needs
// an ID, since its rows are found by it.
bool TQVX_ObjectListNew::CanStoreObjects() const {
    return Database && ID && LayerType == 0 && typeid(*this) == typeid(TQVX_ObjectListNew);
}

void TQVX_ObjectListNew::LoadStored() {
    if (stored_.Count == 0) return;
    const TStoredObjects stored = stored_;
    // Emptied before the read, so a LoadStored reached while reading returns at once. If the read
    // fails the mark is put back and a later call tries again.
    stored_ = {};
    try {
        ReadObjects(nullptr, &stored);
    } catch (...) {
        stored_ = stored;  // still in the rows
        throw;
    }
}

void TQVX_ObjectListNew::ForgetStoredAfter(const TStoredObjects& mark) {
    // The mark is a copy of stored_ taken earlier. Objects stored since then are no longer counted
    // and leave the bounds, but their rows are not touched.
    stored_ = mark;
    Recalculate();
}

void TQVX_ObjectListNew::StoreObjects(const std::vector<TQMV_ID*>& objects) {
    // Writes the objects without adopting them: they stay the caller's, and the layer remembers
    // only how many there are, their ID range and their bounds.
    if (!CanStoreObjects()) throw std::logic_error("StoreObjects: the layer " + Name + " keeps its objects in memory");
    if (objects.empty()) return;
    WriteObjects(objects);
    // ObjectIDs only grow: the new rows come after every row of the layer.
    if (stored_.Count == 0) stored_.FirstID = objects.front()->ID;
    // Storing IDs 101 to 103 and later 110 to 111 gives the range 101 to 111 with a count of 5.
    // Rows of other layers in between are kept out by the LayerID in the query.
    stored_.LastID = objects.back()->ID;
    stored_.Count += objects.size();
    for (TQMV_ID* o : objects) {
        TExtent3D e;
        o->GetBounds(e);
        stored_.Bounds.Unite(e);
    }
}

// Reads rows of the layer by walking two queries side by side, both in ObjectID order. The Objects
// rows lead, and the coordinates only move forward to catch up. newerThan and stored narrow both
// queries in the same way. The lists of the layer change only at the end, after all batches are
// built.
void TQVX_ObjectListNew::ReadObjects(const int64_t* newerThan, const TStoredObjects* stored) {
    if (!Database) return;
    TXNV_Database& db = *Database;
    // Both queries share these values, so they must be added in the order of the question marks:
    // the layer, then the time, then the first and last ID.
    std::vector<dao::Variant> params{ID};
    std::string objectsWhere = "Objects.LayerID=?", coordsWhere = "(((Objects.LayerID)=?))";
    if (newerThan) {
        MZ_GCC_BUG_IGNORE("-Wmaybe-uninitialized")  // GCC bug 80635: a variant moved while it holds no string or bytes
        params.push_back(dao::Currency{*newerThan});
        MZ_GCC_BUG_END
        objectsWhere += " AND (Objects.Time) > ?";
        coordsWhere += " AND (Objects.Time > ?)";
    }
    if (stored) {
        MZ_GCC_BUG_IGNORE("-Wmaybe-uninitialized")  // GCC bug 80635: a variant moved while it holds no string or bytes
        params.push_back(stored->FirstID);
        params.push_back(stored->LastID);
        MZ_GCC_BUG_END
        objectsWhere += " AND Objects.ObjectID BETWEEN ? AND ?";
        coordsWhere += " AND (Objects.ObjectID BETWEEN ? AND ?)";
    }
    // The vertices' query sorts every coordinate of the layer: a cache of
    // 64 MiB holds the sort of a million points without temporary files.
    const dao::ScopedCacheSize cache(db.Database(), kLoadCacheKiB);
    auto objects = db.OpenRecordsetBound(
        "SELECT Objects.ObjectType, Objects.ObjectName AS Name, Objects.ObjectID AS PointID, Objects.StyleID, "
        "Objects.LayerStyle, "
        "Objects._GUID, Objects.State, '' AS RecognizeText, Objects.Comment, Objects.CommentData, Objects.Time FROM Objects "
        "WHERE " +
            objectsWhere + " ORDER BY Objects.ObjectID",
        params);
    if (objects->Eof()) {
        Recalculate();
        return;
    }
    auto coords = db.OpenRecordsetBound(
        "SELECT Coords.ObjectID AS PointID, Coords.CoordType, Coords.CoordID AS ID, Coords.X, Coords.Y, Coords.Z FROM Objects "
        "INNER JOIN "
        "Coords ON Objects.ObjectID = Coords.ObjectID WHERE " +
            coordsWhere + " ORDER BY Coords.ObjectID, Coords.CoordType",
        params);
    dao::Recordset& o = *objects->Recordset();
    dao::Recordset& c = *coords->Recordset();
    // The progress window, when the program installed one, for the rows
    // done; it closes with the report on every way out.
    const progress::Report progress = newerThan ? progress::Report() : ShowLoadProgress("Read Layer Process --- " + Name, false);
    // The total is counted only if a progress window is there; for stored objects it is known
    // without a query.
    double total = 0, done = 0;
    if (progress) {
        if (stored) {
            total = static_cast<double>(stored->Count);
        } else {
            dao::Variant n;
            db.QueryValueBound("SELECT COUNT(*) FROM Objects WHERE LayerID=?", {ID}, 0, n);
            total = n.AsDouble();
        }
    }
    const int oType = o.FieldIndex("ObjectType"), oName = o.FieldIndex("Name"), oID = o.FieldIndex("PointID"),
              oStyle = o.FieldIndex("StyleID"), oLayerStyle = o.FieldIndex("LayerStyle"), oGuid = o.FieldIndex("_GUID");
    const int cObj = c.FieldIndex("PointID"), cID = c.FieldIndex("ID"), cX = c.FieldIndex("X"), cY = c.FieldIndex("Y"),
              cZ = c.FieldIndex("Z");
    bool isNull = false;
    std::string guidText;
    // the coordinate row reached, read once a row: its object, X, Y, Z, ID
    const int coordFields[] = {cObj, cX, cY, cZ, cID};
    double coordRow[5] = {};
    int64_t coordOf = 0;
    auto readCoordObject = [&] {
        if (c.Eof()) {
            // At the end of the coordinates the largest number stands for the object, so the loops
            // that compare with an ID stop by themselves without asking for the end.
            coordOf = INT64_MAX;
            return;
        }
        // The IDs travel as doubles along with the coordinates. A double holds each 32-bit integer
        // exactly, so nothing is lost.
        c.GetDoubles(coordFields, 5, coordRow);
        coordOf = static_cast<int64_t>(coordRow[0]);
    };
    auto coordObject = [&] { return coordOf; };
    auto nextCoord = [&] {
        c.MoveNext();
        readCoordObject();
    };
    readCoordObject();
    auto readCoord = [&](TLoadBatch& b) {
        b.Vertices.push_back({coordRow[1], coordRow[2], coordRow[3], static_cast<int32_t>(coordRow[4])});
    };
    const int objectFields[] = {oType, oID};
    double objectRow[2] = {};
    // The walk reads the columns the objects need, batch by batch; the
    // objects are made from the batches beside it and adopted in row order.
    std::deque<TLoadBatch> batches;
    // Declared after batches, so it is destroyed first: if the walk throws, the helpers are joined
    // while the batches they work on still exist.
    TLoadBuilders builders(this, Database);
    builders.Start(batches.emplace_back());
    for (; !o.Eof(); o.MoveNext()) {
        TLoadBatch& b = batches.back();
        // The sizes before the row, so that a row that fails halfway can be taken out with all it
        // added.
        const size_t rows = b.Rows.size(), vertices = b.Vertices.size(), names = b.Names.size(), guids = b.Guids.size(),
                     labels = b.Labels.size();
        try {
            TLoadedRow& r = b.Rows.emplace_back();
            o.GetDoubles(objectFields, 2, objectRow);
            r.Type = static_cast<int>(objectRow[0]);
            r.ID = static_cast<int32_t>(objectRow[1]);
            // Vertices of rows skipped before (orphans, unknown types) are passed by id.
            while (coordObject() < r.ID) nextCoord();
            if (r.Type != 0 && r.Type != 1 && r.Type != 2) {
                b.Rows.pop_back();
                continue;  // a kind this layer does not hold
            }
            // With objects 5 (a point) and 7 (a polyline) and coordinate rows 5, 6, 7, 7: object 5
            // takes one vertex, the row of 6 is passed over, and object 7 gets first vertex 1 and
            // count 2.
            r.FirstVertex = static_cast<uint32_t>(vertices);
            if (r.Type == 0) {
                if (coordObject() == r.ID) readCoord(b);
            } else {
                for (; coordObject() == r.ID; nextCoord()) readCoord(b);
            }
            r.VertexCount = static_cast<uint32_t>(b.Vertices.size() - vertices);
            while (coordObject() == r.ID) nextCoord();  // a point's extra rows
            r.NameStart = static_cast<uint32_t>(names);
            o.AppendText(oName, b.Names, isNull);
            r.NameLength = static_cast<uint32_t>(b.Names.size() - names);
            if (TGUID g; objects->ReadGUID(oGuid, guidText, g)) {
                b.Guids.push_back(FromTGUID(g));
                r.Guid = static_cast<uint32_t>(b.Guids.size());
            }
            r.Style = Style;
            // Objects read back from the store take the layer's style and their name as label. In
            // other loads a row with LayerStyle set uses its own style if the pool knows it;
            // isNull is tested last because the read before it sets it.
            if (!stored && g_pool && o.GetDouble(oLayerStyle, isNull) != 0 && !isNull) {
                const int32_t sid = static_cast<int32_t>(o.GetDouble(oStyle, isNull));
                if (TXNV_LayerProps* own = g_pool->LayerPropsByID(sid)) r.Style = own;
            }
            if (!stored && r.Type == 0 && r.Style && !r.Style->LabelKinds.empty() && r.VertexCount > 0) {
                // The label is made here and not by the builders, because it reads columns of the
                // current row and the walk soon moves on. A column the query does not have gives
                // an empty value.
                const TLabelRow row = [&](const std::string& column) {
                    const int i = o.FieldIndex(column);
                    return i >= 0 ? o.Value(i) : dao::Variant();
                };
                const TLoadedVertex& v = b.Vertices[vertices];
                b.Labels.push_back(BuildLabelText(row, v.X, v.Y, v.Z, r.Style->LabelKinds, r.Style->UpperCase,
                                                  r.Style->Separator.empty() ? "/" : r.Style->Separator));
                r.Label = static_cast<uint32_t>(b.Labels.size());
            }
        } catch (const std::exception&) {
            // a damaged row is dropped; the layer still loads
            b.Rows.resize(rows);
            b.Vertices.resize(vertices);
            b.Names.resize(names);
            b.Guids.resize(guids);
            b.Labels.resize(labels);
            // Reads the object of the current coordinate row again, so that coordOf agrees with
            // the cursor after a failure in the middle of a step.
            try {
                readCoordObject();
            } catch (const std::exception&) {
                coordOf = INT64_MAX;  // the coordinates cannot be read on
            }
        }
        // After Hand, b may already be in use by a helper, so the next row goes to a new batch.
        if (b.Rows.size() >= kLoadBatchRows) {
            builders.Hand(b);
            builders.Start(batches.emplace_back());
        }
        if (progress && total > 0) progress(++done / total);
    }
    builders.Hand(batches.back());
    // Must come before the objects are taken from the batches, since helpers fill those lists
    // until then.
    builders.Finish();
    size_t loaded = 0;
    for (const TLoadBatch& b : batches) loaded += b.Objects.size();
    Objects.reserve(Objects.size() + loaded);
    Children.Reserve(Children.Count() + loaded);
    // The objects were made for this layer (their owner) and their bounds
    // taken as they were built: they are adopted without a second look.
    const size_t before = Children.Count();
    // Objects that were there before the read count too, as a load of newer rows adds to a filled
    // layer. The batches bring bounds of their own.
    TExtent3D bounds;
    for (size_t i = 0; i < before; ++i) {
        TExtent3D e;
        Children[i]->GetBounds(e);
        bounds.Unite(e);
    }
    for (TLoadBatch& b : batches) {
        bounds.Unite(b.Bounds);
        for (auto& object : b.Objects) {
            Children.Add(object.get());
            Objects.push_back(std::move(object));
        }
    }
    Bounds = bounds;
    // A layer without a valid position in it is switched off.
    if (Style) Style->Visible = Bounds.Valid;
}

std::unique_ptr<TQMV_DinPoint> TQVX_ObjectListNew::MakePoint(const std::string& name, double x, double y, double z) {
    // The point has the layer as owner but is not in its lists yet: the caller holds it and can
    // adopt or store it.
    auto p = std::make_unique<TQMV_DinPoint>(this, Database);
    p->Name = name;
    p->Label = name;
    p->Style = Style;
    p->SetXYZ(x, y, z);
    return p;
}

// Recalculate goes over all children, so code that adds many points passes false and calls it once
// at the end.
TQMV_DinPoint* TQVX_ObjectListNew::AddPoint(const std::string& name, double x, double y, double z, bool recalculate) {
    auto* raw = static_cast<TQMV_DinPoint*>(Adopt(MakePoint(name, x, y, z)));
    if (recalculate) Recalculate();
    return raw;
}

// Rows are added, not updated: a dynamic object that already has an ID gets a new row and a new
// ID. All objects go into one transaction, so either all are saved or none.
void TQVX_ObjectListNew::WriteObjects(const std::vector<TQMV_ID*>& list) {
    if (!Database || list.empty()) return;
    TXNV_Database& db = *Database;
    std::vector<std::pair<TQMV_ID*, int32_t>> before;
    // Writing changes the IDs as it goes, so the old ones are kept to be put back if the
    // transaction fails.
    for (TQMV_ID* o : list) before.emplace_back(o, o->ID);
    try {
        InTransaction(db, [&] {
            // Dynamic objects are written by the row writer (their own
            // SaveToDatabase writes the same rows, one recordset row at a
            // time); any other object saves itself through the recordsets.
            // The ObjectIDs of the dynamic objects next in the list are
            // reserved together, a few thousand at a time.
            constexpr size_t kRunObjects = 4096;
            // The dynamic objects next in the list, up to the first of another kind: 5000 points
            // make runs of 4096 and 904, each with its IDs reserved together.
            std::vector<const TDinObject*> run;
            std::optional<TDinRowWriter> writer;
            std::unique_ptr<TXNV_Recordset> objects, coords;
            TSaveContext ctx;
            ctx.LayerID = ID;
            ctx.TargetLayer = this;
            for (size_t i = 0; i < list.size();) {
                run.clear();
                while (run.size() < kRunObjects && i + run.size() < list.size()) {
                    const TQMV_ID* o = list[i + run.size()];
                    // The exact class test settles the common case of a point without the slower
                    // cast.
                    const TDinObject* din = typeid(*o) == typeid(TQMV_DinPoint) ? static_cast<const TQMV_DinPoint*>(o)
                                                                                : dynamic_cast<const TDinObject*>(o);
                    if (!din) break;
                    run.push_back(din);
                }
                if (!run.empty()) {
                    if (!writer) writer.emplace(db, ID);
                    writer->Reserve(run.size());
                    for (const TDinObject* din : run) writer->Write(*list[i++], *din);
                    continue;
                }
                if (writer) writer->Finish();  // the rows so far come first
                // Opened only when an object that saves itself turns up, so a list of dynamic
                // objects does without these recordsets.
                if (!objects) {
                    objects = db.OpenRecordsetFmt("SELECT * FROM Objects WHERE Objects.LayerID=%d", ID);
                    coords = db.OpenRecordsetFmt("SELECT * FROM %s WHERE 1=0", "Coords");
                    ctx.Objects = objects.get();
                    ctx.Coords = coords.get();
                }
                list[i++]->SaveToDatabase(ctx);
            }
            if (writer) writer->Finish();
        });
    } catch (...) {
        for (auto& [o, id] : before) o->ID = id;  // no row was kept
        throw;
    }
    Children.Invalidate();
}

void TQVX_ObjectListNew::SaveObjects(const std::vector<TQMV_ID*>* list) {
    // A save of the whole layer includes the objects still in the tables, so they are read in
    // first.
    if (!list) LoadStored();
    WriteObjects(list ? *list : Children.Items());
}

void TQVX_ObjectListNew::SaveObjectsFrom(size_t index) {
    // Saves the tail of the list. The index is the number of children before the new ones were
    // appended; if it is not below the count there is nothing to write.
    if (index >= Children.Count()) return;
    WriteObjects(std::vector<TQMV_ID*>(Children.Items().begin() + static_cast<std::ptrdiff_t>(index), Children.Items().end()));
}

// Takes back objects appended since Objects had index entries. Each leaves Children before it is
// freed, so the list does not keep a dead pointer. The bounds are not brought up to date here.
void TQVX_ObjectListNew::DropObjectsFrom(size_t index) {
    while (Objects.size() > index) {
        TQMV_ID* o = Objects.back().get();
        // an appended object is last in Children too, unless the list was reordered
        if (Children.Count() && Children[Children.Count() - 1] == o)
            Children.Delete(Children.Count() - 1);
        else
            Children.Remove(o);
        Objects.pop_back();
    }
}

void TQVX_ObjectListNew::WriteLayer() {
    if (!Database) return;
    // A layer is identified by its name and type together, so writing it again edits the same row
    // instead of adding one.
    auto rs = Database->OpenRecordsetBound("SELECT * FROM Layers WHERE LayerName = ? AND Type = ?", {Name, LayerType});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("LayerName", Name);
    if (Style && Style->StyleID) rs->SetValue("StyleID", Style->StyleID);
    rs->SetValue("Type", LayerType);
    rs->SetValue("Num", Number);
    // Read while the row is current, which works for a new row and for an existing one.
    ID = rs->GetInteger("LayerID");
    rs->Update();
}

void TQVX_ObjectListNew::Clear() {
    // The selection list and Children hold plain pointers, so both let go before Objects frees the
    // objects. Stored objects are only forgotten; their rows remain.
    if (Map)
        for (TQMV_ID* o : Children) Map->SelectionList().Remove(o);
    Children.Clear();
    Objects.clear();
    stored_ = {};
}

void TQVX_ObjectListNew::SetLayerShown(bool shown) {
    // Hiding the layer also deselects its objects, so that a later command does not act on
    // something that cannot be seen.
    if (Style) Style->Visible = shown;
    if (shown) return;
    for (TQMV_ID* o : Children)
        if (o->Selected) {
            o->SetSelected(false);
            if (Map) Map->SelectionList().Remove(o);
        }
}

void TQVX_ObjectListNew::SetVisible(bool shown) {
    if (Bounds.Valid == shown) return;
    // Visibility is kept in Bounds.Valid. The stored objects have to be read first, because
    // ReadObjects sets Bounds itself and would undo the change below.
    LoadStored();
    Bounds.Valid = shown;
    RecalcOwners(Owner);
    for (TQMV_ID* o : Children) {
        const bool was = o->GetVisible();
        o->SetVisible(shown);
        // An object shown again works out its bounds anew; one that was already visible is left
        // alone.
        if (shown && !was) o->Recalculate();
    }
}

void TQVX_ObjectListNew::Recalculate() {
    // The bounds of the stored objects are added, so that a layer with objects only in the tables
    // still passes the view test in Draw. The visible flag of the style follows the result.
    Bounds = UnionOfBounds(Children);
    Bounds.Unite(stored_.Bounds);
    if (Style) Style->Visible = Bounds.Valid;
}

// Copies geometry, name and label in memory and gives the copy this layer's style, not the
// source's. No row is written and no ID set. A source of another kind gives null, which callers
// have to expect.
TQMV_ID* TQVX_ObjectListNew::AddCopy(TQMV_ID* source) {
    // A field composite object becomes the polyline or polygon of its points.
    if (auto* composite = dynamic_cast<TQMV_YQVObject*>(source)) return AddFieldObjectCopy(*this, *composite);
    auto copyName = [](TQMV_ID* s) {
        std::string n;
        s->GetName(n);
        return n;
    };
    if (auto* p = dynamic_cast<TQMV_Point*>(source)) {
        auto c = std::make_unique<TQMV_DinPoint>(this, Database);
        if (p->Coord) {
            c->Coord = std::make_unique<TQMV_Coord>(c.get(), Database);
            c->Coord->X = p->Coord->X;
            c->Coord->Y = p->Coord->Y;
            c->Coord->Z = p->Coord->Z;
            // The extent is copied and not worked out again, so a hidden source gives a hidden
            // copy.
            c->Coord->Extent = p->Coord->Extent;
        }
        c->Name = copyName(source);
        auto* dp = dynamic_cast<TQMV_DinPoint*>(source);
        auto* fp = dynamic_cast<TQMV_YQVPoint*>(source);
        // A dynamic or field point passes on its label, which may differ from its name; any other
        // point is labelled with its name.
        c->Label = dp ? dp->Label : (fp ? fp->Label : c->Name);
        c->Style = Style;
        return Adopt(std::move(c));
    }
    if (auto* l = dynamic_cast<TQMV_PathBase*>(source)) {
        std::unique_ptr<TQMV_PathBase> c;
        TDinObject* din = nullptr;
        if (dynamic_cast<TQMV_Polygon*>(source)) {
            auto g = std::make_unique<TQMV_DinPolygon>(this, Database);
            din = g.get();
            c = std::move(g);
        } else {
            auto g = std::make_unique<TQMV_DinPolyline>(this, Database);
            din = g.get();
            c = std::move(g);
        }
        for (const auto& v : l->Vertices) {
            auto k = std::make_unique<TQMV_Coord>(c.get(), Database);
            k->X = v->X;
            k->Y = v->Y;
            k->Z = v->Z;
            k->Extent = v->Extent;
            c->Vertices.push_back(std::move(k));
        }
        c->Extent = l->Extent;
        din->Name = copyName(source);
        c->Style = Style;
        return Adopt(std::move(c));
    }
    return nullptr;
}

void TQVX_ObjectListNew::GetIDList(std::string& out) const {
    LoadStoredOf(*this);
    out.clear();
    for (TQMV_ID* o : Children) {
        std::string one;
        o->GetIDList(one);
        out += (out.empty() ? "" : ",") + one;
    }
}

void TQVX_ObjectListNew::RemoveObject(TQMV_ID* object) {
    Children.Remove(object);
    auto it = std::find_if(Objects.begin(), Objects.end(), [&](const auto& p) { return p.get() == object; });
    // Holds the object until the function ends, so it is freed only after the lists and the bounds
    // no longer refer to it.
    std::unique_ptr<TQMV_ID> freed;
    if (it != Objects.end()) {
        freed = std::move(*it);
        Objects.erase(it);
    }
    Recalculate();
    RecalcOwners(Owner);
}

void TQVX_ObjectListNew::Delete(TQMV_ID* target) {
    // The window lets go of the layer before its objects are freed.
    if (Map) Map->DetachLayer(this);
    Clear();
    // Without a target only the memory is emptied. The objects are named by a query instead of a
    // list of IDs, so the statement stays short for a large layer.
    if (target && Database && ID) {
        TXNV_Database& db = *Database;
        const std::string of = "SELECT ObjectID FROM Objects WHERE LayerID=" + std::to_string(ID);
        InTransaction(db, [&] {
            DeleteObjectRows(db, of);
            db.ExecuteFmt("DELETE FROM Layers WHERE LayerID=%d", ID);
        });
    }
    // Comes last, as the owner may free the layer here.
    if (target && Owner) Owner->RemoveObject(this);
}

void TQVX_ObjectListNew::DeleteSelected() {
    std::string ids;
    std::vector<TQMV_ID*> gone;
    // The objects are collected first and removed afterwards, because taking them out of Children
    // inside this loop would disturb it.
    for (TQMV_ID* o : Children)
        if (o->Selected) {
            if (Map) Map->SelectionList().Remove(o);
            ids += (ids.empty() ? "" : ", ") + std::to_string(o->ID);
            gone.push_back(o);
        }
    if (gone.empty()) return;
    // The rows go first: if the transaction throws, the objects are still in the layer. The IDs
    // are deleted in pieces to limit the length of a statement.
    if (Database) {
        TXNV_Database& db = *Database;
        InTransaction(db, [&] {
            for (const std::string& piece : SplitIDList(ids)) DeleteObjectRows(db, piece);
        });
    }
    for (TQMV_ID* o : gone) {
        Children.Remove(o);
        std::erase_if(Objects, [&](const auto& p) { return p.get() == o; });
    }
    Recalculate();
}

void TQVX_ObjectListNew::UpdateScreenPosition(TQVX_MapWindow& map) {
    // The window is remembered even for a hidden layer, since Clear and Delete need it too.
    Map = &map;
    if (!GetVisible()) return;
    LoadStored();
    for (TQMV_ID* o : Children) o->UpdateScreenPosition(map);
}

void TQVX_ObjectListNew::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    if (!Style || !Style->Visible || !GetVisible()) return;
    // A layer wholly outside the view returns before LoadStored, so its stored objects are not
    // read merely because the map is redrawn.
    if (Map) {
        const auto v = Map->ViewExtent();  // west, south, east, north
        if (Bounds.MaxX < v[0] || Bounds.MinX > v[2] || Bounds.MaxY < v[1] || Bounds.MinY > v[3]) return;
    }
    LoadStored();
    for (TQMV_ID* o : Children) o->Draw(clip, bmp, inverted);
}

void TQVX_ObjectListNew::DrawLabels(QImage& bmp, bool inverted) {
    if (!Style || !Style->Visible || !GetVisible()) return;
    LoadStored();
    for (TQMV_ID* o : Children) o->DrawLabels(bmp, inverted);
}

bool TQVX_ObjectListNew::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    if (!Style || !Style->Visible || !GetVisible()) return false;
    LoadStored();
    bool any = false;
    // The assignment form asks each object even after one has answered true; a short-circuit test
    // would leave the rest unselected.
    for (TQMV_ID* o : Children) any |= o->SelectInRect(list, r, deselect, keep);
    return any;
}

void TQVX_ObjectListNew::SetSelected(bool s) {
    // Only selecting needs the stored objects; those in the tables are not selected, so there is
    // nothing to clear for them.
    if (s) LoadStored();
    for (TQMV_ID* o : Children) o->SetSelected(s);
}

void TQVX_ObjectListNew::CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) {
    LoadStored();
    for (TQMV_ID* o : Children) o->CollectObjects(objects, containers);
}

void TQVX_ObjectListNew::FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) {
    LoadStored();
    for (TQMV_ID* o : Children) o->FindNearest(snap, best, lon, lat, tolerance);
}

std::string TQVX_ObjectListNew::GatherIDs(std::vector<TQMV_ID*>& list) const {
    // Sorts the caller's list in place, which CopyObjectsTo relies on: IDs 9, 3, 7 leave the list
    // in the order 3, 7, 9 and give the text 3,7,9.
    std::sort(list.begin(), list.end(), [](const TQMV_ID* a, const TQMV_ID* b) { return a->ID < b->ID; });
    std::string ids;
    for (TQMV_ID* o : list) ids += (ids.empty() ? "" : ",") + std::to_string(o->ID);
    return ids;
}

std::vector<TQMV_ID*> TQVX_ObjectListNew::CopyObjectsTo(TQVX_ObjectListNew& target, const std::vector<TQMV_ID*>& objects) {
    // Works on a copy of the list, because GatherIDs reorders it. The copies come back in ID
    // order, not in the order passed in.
    std::vector<TQMV_ID*> sources = objects;
    std::vector<TQMV_ID*> copies;
    if (sources.empty() || !Database) return copies;
    const std::string ids = GatherIDs(sources);
    TXNV_Database& db = *Database;
    try {
        InTransaction(db, [&] {
            auto targetRows = db.OpenRecordsetFmt("SELECT * FROM Objects WHERE Objects.LayerID=%d", target.ID);
            auto coords = db.OpenRecordset("SELECT * FROM Coords WHERE 1=0");
            // The source rows a piece of at most 60000 characters of ids at a
            // time, consumed in id order beside the sorted list.
            const std::vector<std::string> pieces = SplitIDList(ids);
            size_t piece = 0;
            std::unique_ptr<TXNV_Recordset> rows;
            const auto openPiece = [&] {
                rows = db.OpenRecordset("SELECT * FROM Objects WHERE (Objects.ObjectID in (" + pieces[piece] +
                                        ")) ORDER BY Objects.ObjectID");
            };
            openPiece();
            // The row cursor only moves forward, over to the next piece when one is used up. It
            // stays on a matching row, so an object listed twice finds its row twice.
            for (TQMV_ID* s : sources) {
                while (!rows->Eof() && rows->GetInteger("ObjectID") < s->ID) rows->MoveNext();
                while (rows->Eof() && piece + 1 < pieces.size()) {
                    ++piece;
                    openPiece();
                    while (!rows->Eof() && rows->GetInteger("ObjectID") < s->ID) rows->MoveNext();
                }
                TQMV_ID* copy = target.AddCopy(s);
                if (!copy) continue;
                copies.push_back(copy);
                auto* din = dynamic_cast<TDinObject*>(copy);
                copy->GUID = NewGUID().bytes;
                // A source that was never saved has no row; its copy is then written from the
                // object itself.
                const bool haveRow = !rows->Eof() && rows->GetInteger("ObjectID") == s->ID;
                WriteObjectRow(*targetRows, *copy, *din, target.ID, haveRow ? rows.get() : nullptr);
                WriteCoords(*coords, *copy);
            }
        });
    } catch (...) {
        // The rows were rolled back, so the copies already adopted by the target are taken out
        // again.
        for (TQMV_ID* c : copies) target.RemoveObject(c);
        throw;
    }
    target.Children.Invalidate();
    // Adopt leaves the bounds alone, so they are worked out once here for all copies.
    target.Recalculate();
    return copies;
}

std::vector<Vec3> TQVX_ObjectListNew::PointCoordinates() const {
    LoadStoredOf(*this);
    std::vector<Vec3> out;
    for (TQMV_ID* o : Children)
        if (auto* p = dynamic_cast<TQMV_Point*>(o); p && p->Coord) out.push_back({p->Coord->X, p->Coord->Y, p->Coord->Z});
    return out;
}

void TQVX_ObjectListNew::GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const {
    LoadStoredOf(*this);
    e = TExtent3D{};
    for (TQMV_ID* o : Children) {
        TExtent3D one;
        o->GetBoundsInCoordSys(cs, one);
        if (one.Valid) e.Unite(one);
    }
}

void TQVX_ObjectListNew::EditSelectedStyle(TXNV_LayerProps*) {
    if (auto* group = dynamic_cast<TQMV_DinLayers*>(Owner)) group->EditStyle(this);
}

void TQVX_ObjectListNew::ExportSelected(TSaveContext& ctx) {
    TQMV_IDList selected;
    for (TQMV_ID* o : Children)
        if (o->Selected) selected.Add(o);
    // The list is set even if nothing is selected: Export takes a null list as the whole layer,
    // but an empty one as nothing to do.
    ctx.List = &selected;
    Export(ctx);
    ctx.List = nullptr;
}

void TQVX_ObjectListNew::Export(TSaveContext& ctx) {
    // Exports by copying into another layer; a target of another kind is ignored.
    auto* target = dynamic_cast<TQVX_ObjectListNew*>(ctx.TargetLayer);
    if (!target) return;
    // A given list names its objects already, so the stored ones are read only for the whole
    // layer.
    if (!ctx.List) LoadStored();
    std::vector<TQMV_ID*> objects;
    // The list may hold objects of several layers, and each layer exports only those it owns.
    for (TQMV_ID* o : ctx.List ? *ctx.List : Children)
        if (o->Owner == this) objects.push_back(o);
    const auto copies = CopyObjectsTo(*target, objects);
    // The ID of the last copy, which is the one made from the source with the highest ID.
    if (!copies.empty()) ctx.NewID = copies.back()->ID;
}

void TQVX_ObjectListNew::ExportMapInfo(RTABHandls& h) {
    LoadStored();
    for (TQMV_ID* o : Children) o->ExportMapInfo(h);
}
void TQVX_ObjectListNew::ExportShape(RSHPHandls& h) {
    LoadStored();
    for (TQMV_ID* o : Children) o->ExportShape(h);
}
void TQVX_ObjectListNew::ExportDXF(RDXFParams& p) {
    LoadStored();
    for (TQMV_ID* o : Children) o->ExportDXF(p);
}
void TQVX_ObjectListNew::ExportText(RTXTFile& f) {
    LoadStored();
    for (TQMV_ID* o : Children) o->ExportText(f);
}

void TQVX_ObjectListNew::ExportKML(std::vector<std::string>& lines) {
    LoadStored();
    lines.push_back(kml::KmlFolderStart(Name));
    for (TQMV_ID* o : Children) o->ExportKML(lines);
    lines.push_back(kml::KmlFolderEnd());
}

void TQVX_ObjectListNew::ExportProjectXml(std::string& out, int depth) {
    LoadStored();
    AppendExchangeFolder(out, depth, {{"type", "Layer"}}, Name, [&] {
        for (TQMV_ID* o : Children) o->ExportProjectXml(out, depth + 1);
    });
}

// Turns a project point or line into an object of this layer, in memory only until it is saved. An
// event is named by its first text, other features by their own name. Anything that is neither a
// point nor a line gives null.
TQMV_ID* TQVX_ObjectListNew::AddCopyOfFeature(const TQVX_Feature& source) {
    if (const auto* p = dynamic_cast<const TQVX_Point*>(&source)) {
        auto c = std::make_unique<TQMV_DinPoint>(this, Database);
        c->SetXYZ(p->GetX(), p->GetY(), p->GetZ());
        if (const auto* e = dynamic_cast<const TQVX_Event*>(&source))
            c->Name = e->GetText(0);
        else
            c->Name = source.GetName();
        c->Label = c->Name;
        c->Style = Style;
        return Adopt(std::move(c));
    }
    if (const auto* l = dynamic_cast<const TQVX_Line*>(&source)) {
        auto c = std::make_unique<TQMV_DinPolyline>(this, Database);
        for (size_t i = 0; i < l->Points.size(); ++i) {
            // Vertices without a position are left out and the line closes up over them: five
            // vertices of which two have none give a polyline of three.
            if (!l->VertexHasPosition(i)) continue;
            const Vec3 v = l->PointXYZ(i);
            c->AddVertex(v[0], v[1], v[2]);
        }
        c->Recalculate();
        c->Name = source.GetName();
        c->Style = Style;
        return Adopt(std::move(c));
    }
    return nullptr;
}

}  // namespace qvx
