// The shared field elements: reading from the root's two load recordsets,
// labels, tree nodes, writing back to the field tables and copying into
// dynamic layers.
#include "maps/FieldObjectLists.h"

#include "FieldLoad.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "maps/MapDrawing.h"
#include "maps/Labels.h"

#include <QFont>
#include <QFontMetricsF>

#include <climits>
#include <cmath>
#include <typeinfo>

namespace qvx {

namespace {

TGUID ToTGUID(const std::array<uint8_t, 16>& bytes) {
    TGUID t;
    StringToGUID(GuidBytesToText(bytes), t);
    return t;
}

// A new row of a table through a recordset that reads no rows.
std::unique_ptr<TXNV_Recordset> EmptyTable(TXNV_Database& db, const std::string& table) {
    return db.OpenRecordset("SELECT * FROM " + table + " WHERE 1=0");
}

// The search starts with o itself, so an owner that is a map is its own answer. The result is null
// when the chain of Owner links ends without a map, and for a null o.
TQMV_YQVMap* MapAbove(TQMV_ID* o) {
    for (; o; o = o->Owner)
        if (auto* m = dynamic_cast<TQMV_YQVMap*>(o)) return m;
    return nullptr;
}

// The composition rows of an element: one AldoraComp row an owner; a layer
// owner lists the element through an AldoraObject row of the element's kind,
// the one it already has for that layer and map when there is one.
void WriteComposition(int kind, TQMV_ID& element) {
    // Precondition: the element already has its stored ID, because the AldoraComp rows at the end
    // use it as PointID. WriteElementRow sets it, so the writers call that first. The element must
    // also derive from TQMV_Base, or the reference cast throws.
    TXNV_Database& db = *element.Database;
    // Children holds the owners of the element here, not parts below it: AttachNode adds each new
    // owner to this same list.
    auto& owners = dynamic_cast<TQMV_Base&>(element).Children;
    struct Row {
        int32_t objectID;
        int32_t order;
    };
    std::vector<Row> rows;
    for (TQMV_ID* owner : owners) {
        if (auto* obj = dynamic_cast<TQMV_YQVObject*>(owner)) {
            // An owner that has never been stored is written first, since its ID goes into the
            // composition row and 0 would point at nothing.
            if (obj->ID == 0) obj->WriteToDatabase();
            int32_t order = 0;
            // The place among the owner's members becomes OrderP. An element the owner does not
            // list gets 0, and one listed twice gets its last place.
            for (size_t i = 0; i < obj->Members.Count(); ++i)
                if (obj->Members[i] == &element) order = static_cast<int32_t>(i);
            rows.push_back({obj->ID, order});
            continue;
        }
        if (auto* al = dynamic_cast<TQMV_YQVAlignment*>(owner)) {
            if (al->ID == 0) al->WriteToDatabase();
            int32_t order = 0;
            for (size_t i = 0; i < al->Members.Count(); ++i)
                if (al->Members[i] == &element) order = static_cast<int32_t>(i);
            rows.push_back({al->ID, order});
            continue;
        }
        TQMV_YQVMap* map = MapAbove(owner);
        if (map && map->ID == 0) map->WriteYQVMap();
        // A missing map or layer is stored as 0 here. The query below wraps LayerID in Nz for the
        // same reason: new rows without a layer leave that column unset, and a null would never
        // compare equal to 0.
        const int32_t mapID = map ? map->ID : 0;
        auto* layer = dynamic_cast<TQMV_YQVLayer*>(owner);
        if (layer && layer->ID == 0) layer->WriteToDatabase();
        const int32_t layerID = layer ? layer->ID : 0;
        int32_t objectID = 0;
        if (element.ID != 0) {
            dao::Variant v;
            db.QueryValueBound(
                "SELECT AldoraObject.ObjectID FROM AldoraObject INNER JOIN AldoraComp ON AldoraObject.ObjectID = "
                "AldoraComp.ObjectID "
                "WHERE AldoraComp.PointID = ? AND AldoraObject.Type = ? AND AldoraObject.MapID = ? AND "
                "Nz(AldoraObject.LayerID, 0) = ? ORDER BY AldoraObject.ObjectID",
                {element.ID, kind, mapID, layerID}, 0, v);
            // The query orders by ObjectID, so when several rows fit, the lowest is reused; a null
            // means there is none yet and one is added below.
            if (!v.IsNull()) objectID = v.AsInt32();
        }
        if (objectID == 0) {
            auto o = EmptyTable(db, "AldoraObject");
            o->AddNew();
            // The new ObjectID is read between AddNew and Update, while the added row is still the
            // one being edited.
            objectID = o->GetInteger("ObjectID");
            o->SetValue("MapID", mapID);
            o->SetValue("Type", kind);
            o->SetValue("ParentID", 0);
            if (layer) o->SetValue("LayerID", layerID);
            o->Update();
        }
        rows.push_back({objectID, 0});
    }
    // Rows of this kind that listed the element for layers it has left go
    // with their composition rows.
    std::string keep;
    // Builds the list of objects to spare, for example "12,15" for two owners. With no owners it
    // stays empty and the NOT IN condition is left out, because an empty list is not valid SQL.
    for (const Row& r : rows) keep += (keep.empty() ? "" : ",") + std::to_string(r.objectID);
    // This must run before the element's AldoraComp rows are deleted, because the subquery finds
    // the candidate objects through them. Only types 0, 1 and 2 can go, and NOT EXISTS spares an
    // object that another element still shares.
    db.ExecuteBound(
        "DELETE FROM AldoraObject WHERE AldoraObject.Type IN (0,1,2) AND AldoraObject.ObjectID IN "
        "(SELECT AldoraComp.ObjectID FROM AldoraComp WHERE AldoraComp.PointID = ?)" +
            (keep.empty() ? std::string() : " AND AldoraObject.ObjectID NOT IN (" + keep + ")") +
            " AND NOT EXISTS (SELECT 1 FROM AldoraComp AS C2 WHERE C2.ObjectID = AldoraObject.ObjectID AND C2.PointID <> ?)",
        {element.ID, element.ID});
    // The element's composition is replaced as a whole: its old rows all go, then one row for each
    // collected owner is added with the current order.
    db.ExecuteBound("DELETE FROM AldoraComp WHERE AldoraComp.PointID = ?", {element.ID});
    auto comp = EmptyTable(db, "AldoraComp");
    for (const Row& r : rows) {
        comp->AddNew();
        comp->SetValue("ObjectID", r.objectID);
        comp->SetValue("PointID", element.ID);
        comp->SetValue("OrderP", r.order);
        comp->Update();
    }
}

// The AldoraPoint columns of an element in the row (Add or Edit); the row's SiteBaseID.
int32_t WriteElementRow(TXNV_Recordset& row, TQMV_ID& element, int kind) {
    TYQVElementData& d = *ElementData(&element);
    row.SetValue("PointName", d.Name);
    // A GUID is made only when the element has none, so repeated writes keep the same one.
    if (IsNullGuidBytes(element.GUID)) element.GUID = NewGUID().bytes;
    row.SetGUID("_GUID", ToTGUID(element.GUID));
    row.SetValue("PointType", kind);
    if (TXNV_LayerProps* s = element.GetStyle()) row.SetValue("StyleID", s->StyleID);
    row.SetValue("ActiveC", 4);
    WriteAttributes(d.Attributes, row);
    // SiteBaseID and PointID are both read before Update, while the row is still being edited.
    const int32_t siteBase = row.GetInteger("SiteBaseID");
    const int32_t old = element.ID;
    element.ID = row.GetInteger("PointID");
    row.Update();
    // Reindex is called after the ID has changed and is told the old one, so the root can move its
    // entry. WriteToDatabase follows the same convention when it undoes a failed write.
    if (d.Root && old != element.ID) d.Root->Reindex(&element, old);
    return siteBase;
}

void AppendCoordRow(TXNV_Recordset& coords, int32_t pointID, double x, double y, double z, int type) {
    coords.AddNew();
    coords.SetValue("PointID", pointID);
    coords.SetValue("X", x);
    coords.SetValue("Y", y);
    coords.SetValue("Z", z);
    coords.SetValue("CoordType", type);
    coords.Update();
}

// The point's own coordinate row (kind 4), relative to its base when it has one.
void WritePointCoord(TXNV_Database& db, int32_t pointID, int32_t siteBase, const TQMV_Coord& c) {
    double bx = 0, by = 0, bz = 0;
    if (siteBase != 0) {
        auto b = db.OpenRecordsetBound("SELECT X, Y, Z FROM AldoraBaseCoord WHERE BCoordID = ?", {siteBase});
        if (!b->Eof()) bx = b->GetDouble("X"), by = b->GetDouble("Y"), bz = b->GetDouble("Z");
    }
    // Only the row of kind 4 is replaced; coordinate rows of other kinds stay as they are.
    db.ExecuteBound("DELETE FROM AldoraCoord WHERE AldoraCoord.PointID = ? AND AldoraCoord.CoordType = 4", {pointID});
    auto coords = EmptyTable(db, "AldoraCoord");
    AppendCoordRow(*coords, pointID, c.X - bx, c.Y - by, c.Z - bz, 4);
}

// The selection list follows the Selected flag; an object newly selected
// is not in the list yet, so no search is needed to add it.
template <class F>
bool SelectKeepingList(TQMV_ID& o, TQMV_IDList* list, bool deselect, F&& select) {
    const bool before = o.Selected;
    const bool result = select();
    if (list && o.Selected != before) {
        if (o.Selected && !deselect)
            list->Add(&o);
        else if (!o.Selected)
            list->Remove(&o);
    }
    return result;
}

}  // namespace

// Null when o is null or is not a field element. WriteElementRow dereferences the result
// unchecked, so it must be given real elements.
TYQVElementData* ElementData(TQMV_ID* o) { return dynamic_cast<TYQVElementData*>(o); }
const TYQVElementData* ElementData(const TQMV_ID* o) { return dynamic_cast<const TYQVElementData*>(o); }

int ElementKindOf(const TQMV_ID* o) {
    // The null test has to come first, since typeid on a dereferenced null pointer throws.
    if (!o) return -1;
    // The three kinds are final: the exact type is the kind.
    const std::type_info& kind = typeid(*o);
    if (kind == typeid(TQMV_YQVPoint)) return 0;
    if (kind == typeid(TQMV_YQVPolyline)) return 1;
    if (kind == typeid(TQMV_YQVPolygon)) return 2;
    return -1;
}

// ---- Label placement ----

QRect LabelRect(int w, int h, int o, int position, double sx, double sy) {
    const int x = static_cast<int>(std::lround(sx)), y = static_cast<int>(std::lround(sy));
    const int w2 = w / 2, h2 = h / 2;
    int l = 0, t = 0, r = 0, b = 0;
    switch (position) {
        case 0:
            l = x - w2, t = y - h2, r = x + w2, b = y + h2;
            break;
        case 1:
            l = x - o - w, t = y - h - o, r = x - o, b = y - o;
            break;
        case 2:
            l = x - w2, t = y - h - o, r = x + w2, b = y - o;
            break;
        case 3:
            l = x + o, t = y - h - o, r = x + o + w, b = y - o;
            break;
        case 4:
            l = x - o - w, t = y - h2, r = x - o, b = y + h2;
            break;
        case 5:
            l = x + o, t = y - h2, r = x + o + w, b = y + h2;
            break;
        case 6:
            l = x - o - w, t = y + o, r = x - o, b = y + o + h;
            break;
        case 7:
            l = x - w2, t = y + o, r = x + w2, b = y + o + h;
            break;
        case 8:
            l = x + o, t = y + o, r = x + o + w, b = y + o + h;
            break;
        default:
            return {};
    }
    // QRect's two-point constructor counts the bottom right corner as inside, hence the minus one
    // that keeps the width at r - l and the height at b - t.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Gives the centre of the text, unlike LabelRect, which gives its box. Example: w 40, o 3,
// position 5 at (100, 50): e is -23 and f is 0, so without rotation the centre is (123, 50). At 90
// degrees it is (100, 27), above the point, because screen y grows downwards.
TLabelPlacement RotatedLabelAnchor(double w, double L, int o, int position, double rotationDeg, double x, double y) {
    TLabelPlacement p;
    if (position < 0 || position > 8) return p;
    double e = 0, f = 0;
    if (position == 1 || position == 4 || position == 6) e = w / 2 + o;
    if (position == 3 || position == 5 || position == 8) e = -(w / 2 + o);
    if (position == 1 || position == 2 || position == 3) f = L / 2 + o;
    if (position == 6 || position == 7 || position == 8) f = -(L / 2 + o);
    const double a = rotationDeg * M_PI / 180;
    // The point and its offset are rounded separately, so the offset in pixels is the same
    // wherever the point lies between two pixels.
    p.X = static_cast<int>(std::lround(x) - std::lround(std::cos(a) * e + std::sin(a) * f));
    p.Y = static_cast<int>(std::lround(y) + std::lround(e * std::sin(a) - f * std::cos(a)));
    p.Width = w;
    p.Height = L;
    p.Rotation = rotationDeg;
    return p;
}

// The angle is negated because screen y grows downwards, then folded into -90 to 90 so the text
// never stands on its head. Example: from (0, 0) to (-10, 10) atan2 gives 135, d is -135, and
// adding 180 makes it 45.
double SegmentLabelAngle(QPointF a, QPointF b) {
    double d = -std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI;
    if (d < -90)
        d += 180;
    else if (d > 90)
        d -= 180;
    return d;
}

// Positions on the left hang on the segment's first end, those on the right on its second, and 0,
// 2 and 7 on the middle. The offset is worked out with rotation 0, along the screen axes; only the
// returned rotation follows the segment.
TLabelPlacement SegmentLabelAnchor(double w, double L, int o, int position, QPointF a, QPointF b) {
    QPointF at = (a + b) / 2;
    if (position == 1 || position == 4 || position == 6) at = a;
    if (position == 3 || position == 5 || position == 8) at = b;
    TLabelPlacement p = RotatedLabelAnchor(w, L, o, position, 0, at.x(), at.y());
    p.Rotation = SegmentLabelAngle(a, b);
    return p;
}

// ---- Load rows ----

TFieldCoordRows::TFieldCoordRows(std::unique_ptr<TXNV_Recordset> rows)
    : rows_(std::move(rows)),
      raw_(*rows_->Recordset()),
      fields_{raw_.FieldIndex("PointID"), raw_.FieldIndex("X"), raw_.FieldIndex("Y"), raw_.FieldIndex("Z"),
              raw_.FieldIndex("CoordType")} {}

// Loads the current row and sets point_ so that a merge by ascending PointID needs no special
// cases. The end of the rows gives INT32_MAX, which stops the loops in ReadRows. A null PointID
// gives INT32_MIN, which sorts below the element IDs and is passed over.
void TFieldCoordRows::Read() {
    if (rows_->Eof()) {
        point_ = INT32_MAX;
        whole_ = false;
        return;
    }
    whole_ = true;
    // All five columns are fetched in one call. If that throws, whole_ stays false and PointID,
    // Type and Position read their columns one by one, so a value that cannot be read only matters
    // when it is asked for.
    try {
        raw_.GetDoubles(fields_, 5, row_);
    } catch (const std::exception&) {
        whole_ = false;
    }
    bool null = false;
    const double id = whole_ ? row_[0] : raw_.GetDouble(fields_[0], null);
    // A 0 may stand for a null.
    if (id == 0 && whole_) null = raw_.IsNull(fields_[0]);
    point_ = null ? INT32_MIN : static_cast<int32_t>(id);
}

// Reads the row on the first call and then answers from point_ as long as read_ stays set, so
// asking repeatedly costs nothing.
int32_t TFieldCoordRows::At() {
    if (!read_) {
        Read();
        read_ = true;
    }
    return point_;
}

int TFieldCoordRows::Type() {
    bool null = false;
    return static_cast<int>(whole_ ? row_[4] : raw_.GetDouble(fields_[4], null));
}

// A null X means the row holds no position; the result is false and the caller drops its new
// coordinate. Y and Z are not tested for null.
bool TFieldCoordRows::Position(TQMV_Coord& c) {
    bool null = false;
    if (!whole_) {
        c.X = raw_.GetDouble(fields_[1], null);
        if (null) return false;
        c.Y = raw_.GetDouble(fields_[2], null);
        c.Z = raw_.GetDouble(fields_[3], null);
        return true;
    }
    // The bulk read can return 0 for a null, so only an X of exactly 0 needs the extra null query;
    // a real 0 passes.
    if (row_[1] == 0 && raw_.IsNull(fields_[1])) return false;
    c.X = row_[1];
    c.Y = row_[2];
    c.Z = row_[3];
    return true;
}

// ---- Elements ----

template <class Base, int Kind>
TYQVElement<Base, Kind>::TYQVElement(TQMV_YQV* root, TXNV_Database* database) : Base(root, database) {
    Root = root;
}

template <class Base, int Kind>
TYQVElement<Base, Kind>::~TYQVElement() = default;

template <class Base, int Kind>
void TYQVElement<Base, Kind>::UpdateNodes() {
    if (!Root || !Root->Tree) return;
    for (TTreeNodeRef* n : Nodes) Root->Tree->SetVisibleMark(n, this->GetVisible());
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::SetName(const std::string& name) {
    // Changes the name in memory and in each tree node; the table receives it with the next
    // WriteToDatabase.
    Name = name;
    if (Root && Root->Tree)
        for (TTreeNodeRef* n : Nodes) Root->Tree->SetCaption(n, name);
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::GetAttributeValue(const std::string& field, TAttributeValue& v) const {
    v = FindAttributeValue(Attributes, field);
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::AddAttribute(const std::string& field, const TAttributeValue& v) {
    StoreAttributeValue(Attributes, field, v);
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::Recalculate() {
    Base::Recalculate();
    UpdateNodes();
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::ReadRows(TFieldLoad& load) {
    dao::Recordset& er = *load.Elements.Recordset();
    bool null = false;
    // The name's characters straight off the engine's row.
    Name.clear();
    er.AppendText(load.Name, Name, null);
    this->ID = static_cast<int32_t>(load.Row[0]);
    const double styleID = load.Whole ? load.Row[2] : er.GetDouble(load.Fields[2], null);
    this->Style = Root ? Root->Host().StyleByID(static_cast<int32_t>(styleID)) : nullptr;
    // Rows without a GUID (nearly all) need no look-up by name.
    if (!er.IsNull(load.Guid)) this->GUID = GuidFromRow(load.Elements, "_GUID");
    // Coordinate rows pair with the element by PointID: rows of elements
    // that failed to read, or of no element, are passed over, an element
    // without rows has none. Points shown by their state take the stated
    // rows; a point whose state test is null takes none.
    bool ownNull = load.OwnRowsNull;
    // With a whole row the null state comes from load.OwnRowsNull, as the number alone cannot show
    // it; otherwise GetDouble sets ownNull itself.
    const double ownRows = load.Whole ? load.Row[4] : er.GetDouble(load.Fields[4], ownNull);
    TFieldCoordRows* rows = ownNull ? nullptr : ownRows != 0 ? &load.Own : &load.Stated();
    if (rows) {
        int32_t at = rows->At();
        while (at < this->ID) rows->Next(), at = rows->At();
        if constexpr (Kind == 0) {
            const int a = static_cast<int>(load.Whole ? load.Row[3] : er.GetDouble(load.Fields[3], null));
            // For these four values of a, a row whose CoordType equals a is preferred; otherwise
            // the first row is simply taken. Example: with a = 4 and rows of type 1, 4, 3, the
            // first row is taken, the second replaces it and the third is skipped. If several
            // match, the last one with a position wins.
            const bool prefers = a == 0 || a == 3 || a == 4 || a == 8;
            bool first = true;
            while (at == this->ID) {
                const int type = prefers ? rows->Type() : -1;
                if (first || (prefers && type == a)) {
                    auto c = std::make_unique<TQMV_Coord>(this, this->Database);
                    if (rows->Position(*c)) this->Coord = std::move(c);
                    first = false;
                }
                // Rows that are not used are still stepped over, so the cursor ends on the next
                // element's rows.
                rows->Next();
                at = rows->At();
            }
        } else {
            while (at == this->ID) {
                auto c = std::make_unique<TQMV_Coord>(this, this->Database);
                if (rows->Position(*c)) this->Vertices.push_back(std::move(c));
                rows->Next();
                at = rows->At();
            }
        }
    }
    if constexpr (Kind == 0) {
        // The coordinate is recalculated on its own here, while the path kinds go through the
        // whole of Base::Recalculate.
        if (this->Coord) this->Coord->Recalculate();
        if (typeid(*this) == typeid(TQMV_YQVPoint)) {
            auto* p = static_cast<TQMV_YQVPoint*>(this);
            // A style without label kinds labels the point with its name, read above.
            if (!this->Style || this->Style->LabelKinds.empty())
                p->Label = Name;
            else
                p->BuildLabel(load.Elements);
        }
    } else {
        Base::Recalculate();
    }
    UpdateNodes();
    // The step to the next row comes last because BuildLabel still reads the current one.
    load.Elements.MoveNext();
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::AttachNode(TTreeNodeRef* parent, TQMV_ID* owner) {
    if (Root && Root->Tree) {
        bool have = false;
        // A point gets at most one node under the same parent, however often it is attached there;
        // the path kinds add a node on each call.
        if constexpr (Kind == 0)
            for (TTreeNodeRef* n : Nodes)
                if (Root->Tree->ParentNode(n) == parent) have = true;
        if (!have) Nodes.push_back(Root->Tree->AddNode(parent, Name, this, this->GetVisible()));
    }
    if (owner && !this->Children.Contains(owner)) {
        this->Children.Add(owner);
        // Owner becomes the most recently added owner; attaching again to a known owner leaves it
        // unchanged.
        this->Owner = owner;
    }
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::WriteToDatabase() {
    TXNV_Database& db = *this->Database;
    ScopedTransaction tx(db);
    const int32_t oldID = this->ID;
    const std::array<uint8_t, 16> oldGuid = this->GUID;
    try {
        auto row = db.OpenRecordsetBound("SELECT * FROM AldoraPoint WHERE AldoraPoint.PointID = ?", {this->ID});
        if (row->Eof())
            row->AddNew();
        else
            row->Edit();
        const int32_t siteBase = WriteElementRow(*row, *this, Kind);
        WriteComposition(Kind, *this);
        if constexpr (Kind == 0) {
            // A path with a site base keeps its stored coordinate rows; only a path without one
            // has them rewritten. A point is written either way, relative to its base.
            if (this->Coord) WritePointCoord(db, this->ID, siteBase, *this->Coord);
        } else if (siteBase == 0) {
            db.ExecuteBound("DELETE FROM AldoraCoord WHERE AldoraCoord.PointID = ?", {this->ID});
            auto coords = EmptyTable(db, "AldoraCoord");
            for (size_t i = 0; i < this->Vertices.size(); ++i) {
                const TQMV_Coord& v = *this->Vertices[i];
                // For paths CoordType carries the vertex index from 0, so three vertices are
                // stored as 0, 1 and 2 and their order can be recovered.
                AppendCoordRow(*coords, this->ID, v.X, v.Y, v.Z, static_cast<int>(i));
            }
        }
        tx.Commit();
    } catch (...) {
        // Nothing was stored: the element keeps what it had.
        const int32_t newID = this->ID;
        this->ID = oldID;
        // The ID is put back before the call, and the root is told the ID under which the element
        // is now filed. The exception then goes on to the caller.
        if (Root && newID != oldID) Root->Reindex(this, newID);
        this->GUID = oldGuid;
        throw;
    }
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::SaveToDatabase(TSaveContext& ctx) {
    if (this->ID != 0 || !ctx.Points) return;
    ctx.Points->AddNew();
    WriteElementRow(*ctx.Points, *this, Kind);
    WriteComposition(Kind, *this);
    ctx.NewID = this->ID;
    if (!ctx.Coords) return;
    if constexpr (Kind == 0) {
        if (this->Coord) AppendCoordRow(*ctx.Coords, this->ID, this->Coord->X, this->Coord->Y, this->Coord->Z, 4);
    } else {
        for (size_t i = 0; i < this->Vertices.size(); ++i) {
            const TQMV_Coord& v = *this->Vertices[i];
            AppendCoordRow(*ctx.Coords, this->ID, v.X, v.Y, v.Z, static_cast<int>(i));
        }
    }
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::LoadStyle(TXNV_Recordset* row, TXNV_LayerProps* style) {
    if (!style) return;
    // A style with StyleID 0 is matched or added first, so that the UPDATE below writes a real id.
    // An element without an ID runs no UPDATE; its style goes in with its row in WriteElementRow.
    if (style->StyleID == 0 && this->Database) FindOrAddStyle(*this->Database, *style);
    this->Style = style;
    if (this->ID != 0 && this->Database)
        this->Database->ExecuteBound("UPDATE AldoraPoint SET StyleID = ? WHERE PointID = ?", {style->StyleID, this->ID});
    (void)row;
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::Delete(TQMV_ID* target) {
    if (Root) Root->Selection().Remove(this);
    // Without a target the element only leaves the selection; the stored row and the element
    // itself stay.
    if (!target) return;
    if (this->ID != 0) this->Database->ExecuteBound("DELETE FROM AldoraPoint WHERE AldoraPoint.PointID = ?", {this->ID});
    // This has to stay the last statement: the root disposes of the element, so no member may be
    // used after it.
    if (Root) Root->FreeElements({this});
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::DeleteSelected() {
    if (Root) Root->FreeElements({this});
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::Export(TSaveContext& ctx) {
    auto* layer = dynamic_cast<TQVX_ObjectListNew*>(ctx.TargetLayer);
    if (!layer || !ctx.Source) return;
    TQMV_ID* copy = layer->AddCopy(this);
    if (!copy) return;
    // The copy gets its own GUID, and the same value goes into the appended row. Its ID is taken
    // from ctx.NewID only after that row has been appended.
    copy->GUID = NewGUID().bytes;
    AppendElementObjectRow(ctx, this->Style, copy->GUID, Kind);
    copy->ID = ctx.NewID;
    if constexpr (Kind == 0) {
        if (this->Coord) AppendPointCoordRow(ctx, *this->Coord);
    } else {
        std::vector<const TQMV_Coord*> v;
        for (const auto& c : this->Vertices) v.push_back(c.get());
        AppendVertexRows(ctx, v);
    }
}

template <class Base, int Kind>
void TYQVElement<Base, Kind>::SetSelected(bool s) {
    this->Selected = s;
    // Only selecting reaches the root's list; clearing changes just the flag.
    if (s && Root) Root->Selection().Add(this);
}

// The member definitions are in this source file, so other units link against these three
// instantiations. A further kind needs a line here and a case in ElementKindOf.
template class TYQVElement<TQMV_Point, 0>;
template class TYQVElement<TQMV_Polyline, 1>;
template class TYQVElement<TQMV_Polygon, 2>;

// ---- Points ----

void TQMV_YQVPoint::BuildLabel(TXNV_Recordset& row) {
    if (!Style || Style->LabelKinds.empty()) {
        Label = row.GetString("Name");
        return;
    }
    // A point without a coordinate still gets its label, built with zeros.
    const double x = Coord ? Coord->X : 0, y = Coord ? Coord->Y : 0, z = Coord ? Coord->Z : 0;
    if (!Style) {
        Label = row.GetString("Name");
        return;
    }
    Label = BuildLabelText(row, x, y, z, Style->LabelKinds, Style->UpperCase, Style->Separator);
}

void TQMV_YQVPoint::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    // Styles of character symbols carry no picture until one is drawn.
    if (Style && Style->Symbol.isNull()) MakeSymbolPicture(*Style);
    TQMV_Point::Draw(clip, bmp, inverted);
}

void TQMV_YQVPoint::DrawLabels(QImage& bmp, bool inverted) {
    if (!Coord || !Coord->Extent.Valid || !Style || !Style->LabelVisible || !Coord->OnScreen || Label.empty()) return;
    // s is a reference, so the measured TextHeight is stored in the style itself, and the rotated
    // branch below reads it back.
    TXNV_LayerProps& s = *Style;
    QFont font(QString::fromStdString(s.LabelFontName));
    font.setPointSizeF(s.LabelFontSize > 0 ? s.LabelFontSize : 8);
    const QFontMetricsF fm(font);
    s.TextHeight = static_cast<int>(std::lround(fm.boundingRect(QStringLiteral("hq")).height()));
    const int w = static_cast<int>(std::lround(fm.horizontalAdvance(QString::fromStdString(Label))));
    const int h = static_cast<int>(std::lround(fm.boundingRect(QStringLiteral("hg")).height())) + 1;
    // Unrotated text is placed by the top left corner of its box, rotated text by its centre,
    // which is why the two branches use different placement functions.
    if (s.TextFontRotation == 0) {
        const QRect r = LabelRect(w, h, s.LabelOffset, s.LabelPosition, Coord->ScreenX, Coord->ScreenY);
        if (r.isNull()) return;
        DrawLabelText(bmp, Label, r.left(), r.top(), inverted || Selected, s);
        return;
    }
    TLabelPlacement p =
        RotatedLabelAnchor(w, s.TextHeight, s.LabelOffset, s.LabelPosition, s.TextFontRotation, Coord->ScreenX, Coord->ScreenY);
    // An anchor left of the image's edge drops the label altogether.
    if (p.X < 0) return;
    DrawRotatedLabel(bmp, s, p.X, p.Y, p.Rotation, Label, inverted || Selected);
}

bool TQMV_YQVPoint::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    return SelectKeepingList(*this, list, deselect, [&] { return TQMV_Point::SelectInRect(nullptr, r, deselect, keep); });
}

bool TQMV_YQVPoint::AddAsReferencePoint() {
    if (!Coord || !Root) return false;
    return Root->Host().AddReferencePoint(Name, Coord->X, Coord->Y, Coord->Z);
}

bool TQMV_YQVPolyline::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    return SelectKeepingList(*this, list, deselect, [&] { return TQMV_PathBase::SelectInRect(nullptr, r, deselect, keep); });
}

bool TQMV_YQVPolygon::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    return SelectKeepingList(*this, list, deselect, [&] { return TQMV_PathBase::SelectInRect(nullptr, r, deselect, keep); });
}

}  // namespace qvx
