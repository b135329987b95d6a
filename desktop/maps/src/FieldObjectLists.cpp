#include "maps/FieldObjectLists.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"

#include <algorithm>

namespace qvx {

void UnionBounds(TExtent3D& e, const TQMV_IDList& list, size_t from) {
    if (from == 0) e = TExtent3D{};
    for (size_t i = from; i < list.Count(); ++i) {
        TExtent3D b;
        list[i]->GetBounds(b);
        e.Unite(b);
    }
}

void UnionBoundsInCoordSys(TExtent3D& e, const TQMV_IDList& list, const TQVX_DisplayCoordSys* cs, size_t from) {
    if (from == 0) e = TExtent3D{};
    for (size_t i = from; i < list.Count(); ++i) {
        TExtent3D b;
        list[i]->GetBoundsInCoordSys(cs, b);
        e.Unite(b);
    }
}

void DrawList(const QRect& clip, QImage& bmp, bool inverted, size_t from, const TQMV_IDList& list) {
    for (size_t i = from; i < list.Count(); ++i) list[i]->Draw(clip, bmp, inverted);
}

void DrawLabelsList(QImage& bmp, bool inverted, const TQMV_IDList& list) {
    for (TQMV_ID* o : list) o->DrawLabels(bmp, inverted);
}

void UpdateScreenPositionList(TQVX_MapWindow& map, const TQMV_IDList& list, size_t from) {
    for (size_t i = from; i < list.Count(); ++i) list[i]->UpdateScreenPosition(map);
}

void FindNearestList(TSnapResult& snap, double& best, double lon, double lat, double tolerance, const TQMV_IDList& list) {
    for (TQMV_ID* o : list) o->FindNearest(snap, best, lon, lat, tolerance);
}

void SaveToDatabaseList(TSaveContext& ctx, const TQMV_IDList& list) {
    // Saving may give members their ids: walk a copy.
    const std::vector<TQMV_ID*> items = list.Items();
    for (TQMV_ID* o : items) o->SaveToDatabase(ctx);
}

void SetSelectedList(bool flag, const TQMV_IDList& list) {
    for (TQMV_ID* o : list) o->SetSelected(flag);
}

void CollectObjectsList(TQMV_IDList& objects, TQMV_IDList* containers, const TQMV_IDList& list) {
    for (TQMV_ID* o : list) o->CollectObjects(objects, containers);
}

void WriteElementsList(const TQMV_IDList& list) {
    for (TQMV_ID* o : list) {
        if (auto* p = dynamic_cast<TQMV_YQVPoint*>(o))
            p->WriteToDatabase();
        else if (auto* l = dynamic_cast<TQMV_YQVPolyline*>(o))
            l->WriteToDatabase();
        else if (auto* g = dynamic_cast<TQMV_YQVPolygon*>(o))
            g->WriteToDatabase();
    }
}

namespace {

template <class It>
std::string JoinIDLists(It begin, It end) {
    std::string out;
    for (It i = begin; i != end; ++i) {
        std::string part;
        (*i)->GetIDList(part);
        if (part.empty()) continue;
        if (!out.empty()) out += ',';
        out += part;
    }
    return out;
}

}  // namespace

std::string GetIDListText(const TQMV_IDList& list) { return JoinIDLists(list.begin(), list.end()); }

std::string GetIDListText(const std::vector<TQMV_ID*>& list) { return JoinIDLists(list.begin(), list.end()); }

std::string IDsText(const std::vector<TQMV_ID*>& list) {
    std::string out;
    for (const TQMV_ID* o : list) {
        if (!out.empty()) out += ',';
        out += std::to_string(o->ID);
    }
    return out;
}

TQMV_ID* FindByID(const TQMV_IDList& list, int32_t id) {
    for (TQMV_ID* o : list)
        if (o->ID == id) return o;
    return nullptr;
}

TQMV_ID* FindObjectByGuid(const TQMV_IDList& list, const std::array<uint8_t, 16>& guid) {
    for (TQMV_ID* o : list)
        if (o->GUID == guid) return o;
    return nullptr;
}

TQMV_ID* FindLayerByName(const TQMV_IDList& list, const std::string& name) {
    for (TQMV_ID* o : list) {
        std::string n;
        o->GetName(n);
        if (n == name) return o;
    }
    return nullptr;
}

const TQMV_IDList* ChildList(const TQMV_ID* entry) {
    if (const auto* root = dynamic_cast<const TQMV_YQV*>(entry)) return &root->Receivers();
    if (const auto* e = dynamic_cast<const TQMV_YQVEntry*>(entry)) return &e->Members;
    return nullptr;
}

void RecalculateUp(TQMV_ID* object) {
    for (TQMV_ID* o = object; o; o = o->Owner) {
        o->Recalculate();
        if (dynamic_cast<TQMV_YQV*>(o)) break;
    }
}

int32_t EnclosingMapID(TQMV_ID* element) {
    for (TQMV_ID* o = element ? element->Owner : nullptr; o; o = o->Owner)
        if (auto* m = dynamic_cast<TQMV_YQVMap*>(o)) {
            if (m->ID == 0) m->WriteYQVMap();
            return m->ID;
        }
    return 0;
}

namespace {

TQMV_YQVLayer* EnclosingLayer(TQMV_ID* element) {
    for (TQMV_ID* o = element ? element->Owner : nullptr; o; o = o->Owner)
        if (auto* l = dynamic_cast<TQMV_YQVLayer*>(o); l && !dynamic_cast<TQMV_YQVAlignment*>(o)) return l;
    return nullptr;
}

}  // namespace

int32_t EnclosingLayerID(TQMV_ID* element) {
    TQMV_YQVLayer* l = EnclosingLayer(element);
    if (!l) return 0;
    if (l->ID == 0) l->WriteToDatabase();
    return l->ID;
}

std::string EnclosingLayerName(TQMV_ID* element) {
    TQMV_YQVLayer* l = EnclosingLayer(element);
    if (!l) return {};
    if (l->ID == 0) l->WriteToDatabase();
    return l->Name;
}

void SetVisibleTree(bool flag, const TQMV_IDList& list) {
    for (TQMV_ID* o : list) {
        if (auto* p = dynamic_cast<TQMV_YQVPoint*>(o)) {
            if (!p->Coord || p->Coord->Extent.Valid == flag) continue;
            p->Coord->Extent.Valid = flag;
            if (flag) p->Coord->Recalculate();
            p->UpdateNodes();
        } else if (auto* l = dynamic_cast<TQMV_PathBase*>(o); l && IsFieldElement(o)) {
            if (l->Extent.Valid == flag) continue;
            l->Extent.Valid = flag;
            if (flag) l->Recalculate();
            l->UpdateNodes();
        } else if (auto* e = dynamic_cast<TQMV_YQVEntry*>(o)) {
            if (e->Extent.Valid == flag) continue;
            e->Extent.Valid = flag;
            SetVisibleTree(flag, e->Members);
            if (flag) e->Recalculate();
            e->UpdateNodes();
        }
    }
}

void DetachFromOwner(TQMV_ID* owner, const TQMV_IDList& list) {
    TFieldTree* tree = nullptr;
    TTreeNodeRef* ownerNode = owner ? owner->GetTreeNode() : nullptr;
    if (auto* e = dynamic_cast<TQMV_YQVEntry*>(owner); e && e->Root) tree = e->Root->Tree;
    for (TQMV_ID* o : list) {
        TYQVElementData* d = ElementData(o);
        if (!d) continue;
        if (tree && ownerNode)
            for (auto it = d->Nodes.begin(); it != d->Nodes.end(); ++it)
                if (tree->ParentNode(*it) == ownerNode) {
                    // The node goes with its parent.
                    d->Nodes.erase(it);
                    break;
                }
        auto* b = dynamic_cast<TQMV_Base*>(o);
        b->Children.Remove(owner);
        o->Owner = b->Children.Count() ? b->Children[0] : nullptr;
    }
}

bool ExtentsOverlap(const TExtent3D& e, const QRectF& r) {
    const float l1 = static_cast<float>(std::min(e.MinX, e.MaxX)), r1 = static_cast<float>(std::max(e.MinX, e.MaxX));
    const float t1 = static_cast<float>(std::min(e.MinY, e.MaxY)), b1 = static_cast<float>(std::max(e.MinY, e.MaxY));
    const float l2 = static_cast<float>(std::min(r.left(), r.right())), r2 = static_cast<float>(std::max(r.left(), r.right()));
    const float t2 = static_cast<float>(std::min(r.top(), r.bottom())), b2 = static_cast<float>(std::max(r.top(), r.bottom()));
    return std::max(l1, l2) <= std::min(r1, r2) && std::max(t1, t2) <= std::min(b1, b2);
}

int CompareByID(const TQMV_ID* a, const TQMV_ID* b) { return a->ID < b->ID ? -1 : (a->ID > b->ID ? 1 : 0); }

int CompareByOrder(const TQMV_ID* a, const TQMV_ID* b) { return a->OrderP < b->OrderP ? -1 : (a->OrderP > b->OrderP ? 1 : 0); }

TAttributeValue FindAttributeValue(const ARFieldNameAndValue& a, const std::string& name) {
    for (const auto& p : a)
        if (p.Name == name) return p.Value;
    return std::monostate{};
}

void StoreAttributeValue(ARFieldNameAndValue& a, const std::string& name, const TAttributeValue& v) {
    bool found = false;
    for (auto& p : a)
        if (p.Name == name) {
            p.Value = v;
            found = true;
        }
    if (!found) a.push_back({name, v});
}

void WriteAttributes(const ARFieldNameAndValue& a, TXNV_Recordset& rs) {
    for (const auto& p : a) {
        if (rs.Recordset()->FieldIndex(p.Name) < 0) throw ExceptionQVX::CreateFmt("Field %s not found", p.Name);
        dao::Variant v;
        if (const auto* i = std::get_if<int64_t>(&p.Value))
            v = dao::Variant(*i);
        else if (const auto* d = std::get_if<double>(&p.Value))
            v = dao::Variant(*d);
        else if (const auto* s = std::get_if<std::string>(&p.Value))
            v = dao::Variant(*s);
        rs.SetValue(p.Name, v);
    }
}

namespace {

std::string ColumnPart(const std::vector<std::string>& columns, const std::string& table) {
    std::string s = "SELECT";
    for (size_t i = 0; i < columns.size(); ++i) s += (i == 0 ? " " : ", ") + table + "." + columns[i];
    return s;
}

}  // namespace

std::string SelectPointsSQL(const std::vector<std::string>& columns) {
    if (columns.empty()) return {};
    return ColumnPart(columns, "AldoraPoint") +
           " FROM AldoraPoint WHERE (AldoraPoint.PointID in (%s)) ORDER BY AldoraPoint.PointID";
}

std::string SelectObjectsSQL(const std::vector<std::string>& columns) {
    if (columns.empty()) return {};
    std::string s = ColumnPart(columns, "AldoraObject");
    // Object rows carry the text columns of the point rows, empty.
    for (const char* name : {"CommentData", "Comment", "RecognizeText", "CodeNum", "Code"}) s += std::string(", '' AS ") + name;
    return s + " FROM AldoraObject WHERE (AldoraObject.ObjectID in (%s)) ORDER BY AldoraObject.ObjectID";
}

std::string WithIDPiece(const std::string& sql, const std::string& piece) {
    if (piece.empty() ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == '-'; }))
        throw ExceptionQVX("Bad id list");
    const size_t at = sql.find("%s");
    if (at == std::string::npos) return sql;
    return sql.substr(0, at) + piece + sql.substr(at + 2);
}

void AppendElementObjectRow(TSaveContext& ctx, const TXNV_LayerProps* style, const std::array<uint8_t, 16>& guid, int kind) {
    TXNV_Recordset& o = *ctx.Objects;
    TXNV_Recordset& src = *ctx.Source;
    o.AddNew();
    ctx.NewID = o.GetInteger("ObjectID");
    o.SetValue("LayerID", ctx.LayerID);
    for (const char* c : {"Time", "State", "Comment", "CommentData", "RecognizeText", "CodeNum", "Code"})
        o.SetValue(c, src.GetValue(c));
    o.SetValue("ObjectName", src.GetValue("PointName"));
    o.SetValue("ObjectType", kind);
    if (style) o.SetValue("StyleID", style->StyleID);
    o.SetValue("_GUID", GuidBytesToText(guid));
    o.SetValue("ActiveC", 4);
    o.Update();
    src.MoveNext();
}

void AppendCompositeObjectRow(TSaveContext& ctx, const std::array<uint8_t, 16>& guid, int kind) {
    TXNV_Recordset& o = *ctx.Objects;
    TXNV_Recordset& src = *ctx.Source;
    o.AddNew();
    ctx.NewID = o.GetInteger("ObjectID");
    o.SetValue("LayerID", ctx.LayerID);
    o.SetValue("Time", src.GetValue("Time"));
    o.SetValue("ObjectName", src.GetValue("ObjectName"));
    o.SetValue("ObjectType", kind);
    o.SetValue("_GUID", GuidBytesToText(guid));
    o.SetValue("ActiveC", 4);
    o.Update();
    src.MoveNext();
}

namespace {

void AppendCoord(TSaveContext& ctx, const TQMV_Coord& c, int type) {
    TXNV_Recordset& r = *ctx.Coords;
    r.AddNew();
    r.SetValue("ObjectID", ctx.NewID);
    r.SetValue("X", c.X);
    r.SetValue("Y", c.Y);
    r.SetValue("Z", c.Z);
    r.SetValue("CoordType", type);
    r.Update();
}

}  // namespace

void AppendPointCoordRow(TSaveContext& ctx, const TQMV_Coord& c) { AppendCoord(ctx, c, 4); }

void AppendVertexRows(TSaveContext& ctx, const std::vector<const TQMV_Coord*>& vertices) {
    for (size_t i = 0; i < vertices.size(); ++i) AppendCoord(ctx, *vertices[i], static_cast<int>(i));
}

std::string GuidBytesToText(const std::array<uint8_t, 16>& g) {
    Guid guid;
    guid.bytes = g;
    return GuidToText(guid);
}

std::array<uint8_t, 16> GuidFromRow(TXNV_Recordset& rs, const std::string& column) {
    const dao::Variant v = rs.GetValue(column);
    if (v.IsNull()) return {};
    TGUID t;
    rs.GetGUID(column, t);
    Guid g;
    if (!TextToGuid(GUIDToString(t), g)) return {};
    return g.bytes;
}

bool IsNullGuidBytes(const std::array<uint8_t, 16>& g) {
    return std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace qvx
