// The containers of the field-object model: receivers and the Work entry,
// maps, layers, alignments and composite objects; how they load from the
// field tables, write back, delete (database first, in one transaction, so
// that a failure changes neither tables nor model) and pass the map
// operations on to their members.
#include "maps/FieldExports.h"
#include "maps/FieldObjectLists.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "kml/Writer.h"
#include "core/Transaction.h"
#include "maps/MapDrawing.h"
#include "maps/DxfExport.h"
#include "maps/Exports.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeinfo>
#include <unordered_set>

namespace qvx {

namespace {

// The conversion runs through the text form, so the byte order inside the GUID's fields is settled
// by the two converters and not by a raw copy of the sixteen bytes.
TGUID ToTGUID(const std::array<uint8_t, 16>& bytes) {
    TGUID t;
    StringToGUID(GuidBytesToText(bytes), t);
    return t;
}

// Null reads as 0. The loaders lean on this: a row without a receiver, map or layer number still
// gets an ID, and the queries match it with Nz(LayerID, 0).
int32_t IntOrZero(TXNV_Recordset& rs, const char* column) {
    const dao::Variant v = rs.GetValue(column);
    return v.IsNull() ? 0 : v.AsInt32();
}

// Ids as "1,2,3" for statements built from integers read here.
std::string JoinIDs(const std::vector<int32_t>& ids) {
    // An empty list gives an empty string, and "IN ()" is not valid SQL, so the callers test for
    // an empty list before they build a statement. With ids 4, 7 and 9 the result is "4,7,9".
    std::string s;
    for (int32_t id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
    return s;
}

// Reads the first column of the result and leaves out null values, so the list can be shorter than
// the row count. The parameters fill the question marks in their order.
std::vector<int32_t> QueryIDs(TXNV_Database& db, const std::string& sql, std::initializer_list<dao::Variant> params) {
    std::vector<int32_t> ids;
    auto rs = db.OpenRecordsetBound(sql, params);
    for (; !rs->Eof(); rs->MoveNext()) {
        dao::Variant v;
        rs->GetVal(0, v);
        if (!v.IsNull()) ids.push_back(v.AsInt32());
    }
    return ids;
}

// Rows of composite objects and alignments and the points only they hold.
void DeleteObjectRows(TXNV_Database& db, const std::vector<int32_t>& objectIDs, bool withPoints) {
    // Opens no transaction of its own. The Delete methods call it inside theirs, so that the
    // statements below take effect together or not at all.
    if (objectIDs.empty()) return;
    // A point goes when no object outside the list uses it. For objects 4 and 7, a point held by
    // both is deleted, while a point held by 4 and by 9 stays. This statement has to run first,
    // because it finds the points through the AldoraComp rows that the next one removes.
    const std::string objs = JoinIDs(objectIDs);
    if (withPoints)
        db.Execute(
            "DELETE FROM AldoraPoint WHERE AldoraPoint.PointID IN (SELECT AldoraComp.PointID FROM AldoraComp WHERE "
            "AldoraComp.ObjectID IN (" +
            objs +
            ")) AND NOT EXISTS (SELECT 1 FROM AldoraComp AS C2 WHERE "
            "C2.PointID = AldoraPoint.PointID AND C2.ObjectID NOT IN (" +
            objs + "))");
    db.Execute("DELETE FROM AldoraComp WHERE AldoraComp.ObjectID IN (" + objs + ")");
    db.Execute("DELETE FROM AldoraObject WHERE AldoraObject.ObjectID IN (" + objs + ")");
}

}  // namespace

// ---- The container base ----

TQMV_YQVEntry::~TQMV_YQVEntry() {
    // No element keeps an owner that is gone, no selection an entry.
    DetachFromOwner(this, Members);
    // The selection holds plain pointers, so an entry must leave it before its memory goes.
    if (Root) Root->Selection().Remove(this);
}

// Does nothing until the entry has both a tree and a node, so it may be called at any moment while
// loading.
void TQMV_YQVEntry::UpdateNodes() {
    if (Root && Root->Tree && Node) Root->Tree->SetVisibleMark(Node, GetVisible());
}

// Extent.Valid doubles as the visibility flag. Showing the entry rebuilds its bounds from the
// members, and the owners are recalculated either way, since a hidden or shown child changes their
// extent too. Setting the present state again returns at once.
void TQMV_YQVEntry::SetVisible(bool v) {
    if (Extent.Valid == v) return;
    Extent.Valid = v;
    SetVisibleTree(v, Members);
    if (v) Recalculate();
    UpdateNodes();
    RecalculateUp(Owner);
}

// With a tree but no node yet, renaming creates the node, which takes its caption from the Name
// just stored. Without a tree the name alone changes.
void TQMV_YQVEntry::SetName(const std::string& name) {
    Name = name;
    if (Root && Root->Tree) {
        if (Node)
            Root->Tree->SetCaption(Node, name);
        else
            MakeNode(true);
    }
}

// Without the always flag an existing node is kept; with it a new node is added and replaces the
// stored one. An entry whose owner is the root gets no parent node and so stands at the top level
// of the tree.
void TQMV_YQVEntry::MakeNode(bool always) {
    if (!Root || !Root->Tree || (Node && !always)) return;
    TTreeNodeRef* parent = Owner && Owner != Root ? Owner->GetTreeNode() : nullptr;
    Node = Root->Tree->AddNode(parent, Name, this, true);
}

void TQMV_YQVEntry::Recalculate() {
    UnionBounds(Extent, Members, 0);
    UpdateNodes();
}

// Shortcut for loaders that have already united the bounds of the first count members: it starts
// from that extent and walks the members from index count on. The result is right only if first
// covers exactly those leading members.
void TQMV_YQVEntry::RecalculateAfter(const TExtent3D& first, size_t count) {
    Extent = first;
    UnionBounds(Extent, Members, count);
    UpdateNodes();
}

void TQMV_YQVEntry::GetIDList(std::string& out) const { out = GetIDListText(Members); }

// Takes the child off the member list and refreshes the bounds up the owner chain, but does not
// free it. An adopted child stays in Owned until Destroy is called.
void TQMV_YQVEntry::RemoveObject(TQMV_ID* child) {
    Members.Remove(child);
    Recalculate();
    RecalculateUp(Owner);
}

void TQMV_YQVEntry::UpdateScreenPosition(TQVX_MapWindow& map) {
    if (GetVisible()) UpdateScreenPositionList(map, Members);
}

void TQMV_YQVEntry::GetBoundsInCoordSys(const TQVX_DisplayCoordSys* cs, TExtent3D& e) const {
    UnionBoundsInCoordSys(e, Members, cs, 0);
}

void TQMV_YQVEntry::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    if (GetVisible()) DrawList(clip, bmp, inverted, 0, Members);
}

void TQMV_YQVEntry::DrawLabels(QImage& bmp, bool inverted) {
    if (GetVisible()) DrawLabelsList(bmp, inverted, Members);
}

bool TQMV_YQVEntry::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    if (!GetVisible()) return false;
    bool any = false;
    // The |= does not short-circuit, so the members after the first hit are tested as well and get
    // their selection state updated.
    for (TQMV_ID* o : Members) any |= o->SelectInRect(list, r, deselect, keep);
    return any;
}

void TQMV_YQVEntry::SetSelected(bool s) { SetSelectedList(s, Members); }

void TQMV_YQVEntry::CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) {
    CollectObjectsList(objects, containers, Members);
}

void TQMV_YQVEntry::FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) {
    if (GetVisible()) FindNearestList(snap, best, lon, lat, tolerance, Members);
}

void TQMV_YQVEntry::ExportMapInfo(RTABHandls& h) {
    for (TQMV_ID* o : Members) o->ExportMapInfo(h);
}
void TQMV_YQVEntry::ExportShape(RSHPHandls& h) {
    for (TQMV_ID* o : Members) o->ExportShape(h);
}
void TQMV_YQVEntry::ExportDXF(RDXFParams& p) {
    for (TQMV_ID* o : Members) o->ExportDXF(p);
}
void TQMV_YQVEntry::ExportText(RTXTFile& f) {
    for (TQMV_ID* o : Members) o->ExportText(f);
}
void TQMV_YQVEntry::ExportKML(std::vector<std::string>& lines) {
    lines.push_back(kml::KmlFolderStart(Name));
    for (TQMV_ID* o : Members) o->ExportKML(lines);
    lines.push_back(kml::KmlFolderEnd());
}

// Owned holds the lifetime and Members the drawing and saving order. Field elements such as points
// enter Members without passing through here, because the entry refers to them but does not own
// them. The returned pointer is valid until Destroy or until Owned is cleared.
TQMV_ID* TQMV_YQVEntry::Adopt(std::unique_ptr<TQMV_ID> child) {
    TQMV_ID* raw = child.get();
    Owned.push_back(std::move(child));
    Members.Add(raw);
    return raw;
}

// The pointer leaves Members before the object is freed, so the list never holds a dead one. The
// child is deleted here if it was adopted, and the caller must not touch it afterwards.
void TQMV_YQVEntry::Destroy(TQMV_ID* child) {
    Members.Remove(child);
    std::erase_if(Owned, [&](const std::unique_ptr<TQMV_ID>& p) { return p.get() == child; });
}

// Members go without a database change; owned entries are freed.
static void ClearMembers(TQMV_YQVEntry& e) {
    // The order matters: the members are detached while they still exist, then the plain pointers
    // go, and last the owned entries are freed. Clearing Owned first would leave Members pointing
    // at freed objects.
    DetachFromOwner(&e, e.Members);
    e.Members.Clear();
    e.Owned.clear();
}

// After an entry's rows went (target) or its members alone: its members
// cleared, then with its rows its tree node and its place in its owner, the
// owner (the root for receivers) destroying it, and the points no object
// holds any more.
static void DropEntry(TQMV_YQVEntry& e, TQMV_YQV* root, bool target, bool ownedByRoot) {
    // Without a target the work ends after this step: the entry stays in its owner and in the
    // tree, but empty.
    ClearMembers(e);
    if (!target) return;
    // The tree node has to go while the entry still exists, because the node was created with a
    // pointer to it.
    if (root && root->Tree && e.Node) root->Tree->DeleteNode(e.Node);
    e.Node = nullptr;
    if (ownedByRoot) {
        if (root) {
            // RemoveObject refreshes the bounds without the entry, and the next call frees it, so
            // e is a dead reference from there on. That is why root comes in as a parameter and is
            // not read from e.
            root->RemoveObject(&e);
            root->DestroyReceiver(&e);
            root->FreeUnattachedPoints();
        }
        return;
    }
    if (auto* owner = dynamic_cast<TQMV_YQVEntry*>(e.Owner)) {
        // The same two steps as for a receiver: the owner first forgets the entry and
        // recalculates, then frees it. The owner pointer was taken beforehand, as e cannot be
        // asked for it later.
        owner->RemoveObject(&e);
        owner->Destroy(&e);
    }
    if (root) root->FreeUnattachedPoints();
}

// ---- Receivers ----

TQMV_YQVReceiver::TQMV_YQVReceiver(TQMV_YQV* root, TXNV_Database* database) : TQMV_YQVEntry(root, database, root) {}

// The recordset is one cursor shared by the whole load. It must stand on the receiver's first row,
// with the rows of a receiver together and those of a map together within it. Every layer moves
// the cursor on by one row, and the levels above only compare numbers to see where their part
// ends.
void TQMV_YQVReceiver::ReadRows(TXNV_Recordset& rs) {
    ID = IntOrZero(rs, "RID");
    ReceiverNumber = rs.GetString("RNumber");
    Name = rs.GetString("RName");
    if (Name.empty()) Name = "ALDORA-KQV";
    if (Root) Root->Host().ProgressText(Name);
    MakeNode(false);
    while (!rs.Eof()) {
        // A Work row may have a null RID, which reads as 0 just like a receiver numbered 0. The
        // MapType test keeps such a receiver from taking over the Work maps that follow it.
        if (IntOrZero(rs, "RID") != ID || (ID == 0 && IntOrZero(rs, "MapType") == -1)) break;
        auto* map = static_cast<TQMV_YQVMap*>(Adopt(std::make_unique<TQMV_YQVMap>(this, Database, Root)));
        map->Load(rs);
    }
    Recalculate();
    // Expanding waits until the maps have added their nodes below this one.
    if (Root && Root->Tree && Node) Root->Tree->Expand(Node);
}

// Builds the map in the model and the tree and writes nothing. Its row is created by
// SaveToDatabase, which takes an ID of 0 as not yet stored.
TQMV_YQVMap* TQMV_YQVReceiver::AddMap(const std::string& name) {
    auto* map = static_cast<TQMV_YQVMap*>(Adopt(std::make_unique<TQMV_YQVMap>(this, Database, Root)));
    map->Name = name;
    map->MakeNode(false);
    return map;
}

void TQMV_YQVReceiver::WriteReceiverRow() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM AldoraReceiverInfo WHERE AldoraReceiverInfo.RID = ?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    // Read between AddNew or Edit and Update, while the row in question is still in the edit
    // buffer. For a new row this is the number that AddNew has given it.
    ID = rs->GetInteger("RID");
    rs->SetValue("RName", Name);
    rs->SetValue("Comment", ReceiverNumber);
    rs->Update();
}

void TQMV_YQVReceiver::SaveToDatabase(TSaveContext& ctx) {
    // The Work entry has no row in AldoraReceiverInfo. Its maps are marked by MapType -1 instead,
    // so for it just the members are saved.
    if (!dynamic_cast<TQMV_YQVWork*>(this)) {
        auto rs = Database->OpenRecordsetBound("SELECT * FROM AldoraReceiverInfo WHERE AldoraReceiverInfo.RID = ?", {ID});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        ID = rs->GetInteger("RID");
        rs->SetValue("RName", Name);
        rs->Update();
    }
    SaveToDatabaseList(ctx, Members);
}

// Saves the maps from the given index to the end in one transaction. An index at or past the count
// writes no map.
void TQMV_YQVReceiver::SaveMapsFrom(size_t index) {
    ScopedTransaction tx(*Database);
    // The condition 1=0 yields no rows: these recordsets serve for appending through the context,
    // without reading the tables. The context keeps plain pointers to them, so they must stay open
    // until the last map is saved. They are declared after the transaction and therefore close
    // before it ends if a map throws.
    auto points = Database->OpenRecordset("SELECT * FROM AldoraPoint WHERE 1=0");
    auto coords = Database->OpenRecordset("SELECT * FROM AldoraCoord WHERE 1=0");
    auto objects = Database->OpenRecordset("SELECT * FROM AldoraObject WHERE 1=0");
    TSaveContext ctx;
    ctx.Points = points.get();
    ctx.Coords = coords.get();
    ctx.Objects = objects.get();
    const std::vector<TQMV_ID*> maps = Members.Items();
    for (size_t i = index; i < maps.size(); ++i) maps[i]->SaveToDatabase(ctx);
    tx.Commit();
}

void TQMV_YQVReceiver::Delete(TQMV_ID* target) {
    TQMV_YQV* root = Root;
    if (target) {
        // The maps' rows with their objects and composition, and the points
        // that only these maps held: a point another map or any other
        // composition row uses stays.
        const int32_t mapType = ID;
        ScopedTransaction tx(*Database);
        // The ids are gathered before the first delete, since the objects are found through their
        // maps and the composition through its objects.
        const std::vector<int32_t> maps =
            QueryIDs(*Database, "SELECT AldoraMap.MapID FROM AldoraMap WHERE AldoraMap.MapType = ?", {mapType});
        if (!maps.empty()) {
            const std::vector<int32_t> objects = QueryIDs(
                *Database, "SELECT AldoraObject.ObjectID FROM AldoraObject WHERE AldoraObject.MapID IN (" + JoinIDs(maps) + ")",
                {});
            DeleteObjectRows(*Database, objects, true);
            Database->Execute("DELETE FROM AldoraMap WHERE AldoraMap.MapID IN (" + JoinIDs(maps) + ")");
        }
        tx.Commit();
    }
    // Reached after the commit: an exception from the database leaves this method earlier, with
    // the model untouched. With a null target the database part is skipped and just the members
    // are dropped.
    DropEntry(*this, root, target != nullptr, true);  // this is gone
}

void TQMV_YQVReceiver::DeleteSelected() {
    // The loop runs over a copy of the list, so a change to Members during a deletion cannot upset
    // it.
    const std::vector<TQMV_ID*> maps = Members.Items();
    for (TQMV_ID* m : maps) m->DeleteSelected();
    Recalculate();
}

void TQMV_YQVReceiver::ExportProjectXml(std::string& out, int level) {
    AppendExchangeFolder(out, level, {{"type", "Receiver"}}, Name, [&] {
        for (TQMV_ID* m : Members) m->ExportProjectXml(out, level + 1);
    });
}

void TQMV_YQVWork::ReadMaps(TXNV_Recordset& rs) {
    if (Root) Root->Host().ProgressText("Work");
    if (Name.empty()) Name = "Work";
    MakeNode(false);
    // Stops at the first row that is not a Work map and leaves the cursor there for the next
    // reader. A null MapType reads as 0 and ends the loop too.
    while (!rs.Eof() && IntOrZero(rs, "MapType") == -1) {
        auto* map = static_cast<TQMV_YQVMap*>(Adopt(std::make_unique<TQMV_YQVMap>(this, Database, Root)));
        map->Load(rs);
    }
    Recalculate();
}

void TQMV_YQVWork::Delete(TQMV_ID* target) {
    TQMV_YQV* root = Root;
    if (target) Database->Execute("DELETE FROM AldoraMap WHERE AldoraMap.MapType = -1");
    DropEntry(*this, root, target != nullptr, true);  // this is gone
}

// ---- Maps ----

void TQMV_YQVMap::Load(TXNV_Recordset& rs) {
    // The ID is taken from the current row, so the loop below runs at least once for a recordset
    // that is not at its end. This guarantees that the receiver's loop moves forward with every
    // map.
    ID = IntOrZero(rs, "MapID");
    Name = rs.GetString("MapName");
    MakeNode(false);
    while (!rs.Eof() && IntOrZero(rs, "MapID") == ID) {
        auto* layer = static_cast<TQMV_YQVLayer*>(Adopt(std::make_unique<TQMV_YQVLayer>(this, Database, Root)));
        layer->Load(rs);
    }
    Recalculate();
}

TQMV_YQVLayer* TQMV_YQVMap::AddLayer(const std::string& name) {
    auto* layer = static_cast<TQMV_YQVLayer*>(Adopt(std::make_unique<TQMV_YQVLayer>(this, Database, Root)));
    layer->Name = name;
    layer->MakeNode(false);
    return layer;
}

void TQMV_YQVMap::WriteYQVMap() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM AldoraMap WHERE AldoraMap.MapID = ?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("MapName", Name);
    // Links the map to its receiver: -1 under the Work entry, otherwise the owner's ID, and 0
    // without an owner. The receiver must have its number by now, which holds when it is saved
    // before its maps.
    rs->SetValue("MapType", dynamic_cast<TQMV_YQVWork*>(Owner) ? -1 : (Owner ? Owner->ID : 0));
    ID = rs->GetInteger("MapID");
    rs->Update();
}

void TQMV_YQVMap::SaveToDatabase(TSaveContext& ctx) {
    // The map's row comes first, because the objects below store its number as their MapID. A map
    // that already has an ID is not written again here, so a changed name needs WriteYQVMap.
    if (ID == 0) WriteYQVMap();
    SaveToDatabaseList(ctx, Members);
}

void TQMV_YQVMap::Delete(TQMV_ID* target) {
    TQMV_YQV* root = Root;
    if (target) {
        ScopedTransaction tx(*Database);
        DeleteObjectRows(*Database,
                         QueryIDs(*Database, "SELECT AldoraObject.ObjectID FROM AldoraObject WHERE AldoraObject.MapID = ?", {ID}),
                         false);
        Database->ExecuteBound("DELETE FROM AldoraMap WHERE AldoraMap.MapID = ?", {ID});
        tx.Commit();
    }
    DropEntry(*this, root, target != nullptr, false);  // this is gone
}

void TQMV_YQVMap::DeleteSelected() {
    const std::vector<TQMV_ID*> layers = Members.Items();
    for (TQMV_ID* l : layers) l->DeleteSelected();
    Recalculate();
}

void TQMV_YQVMap::ExportProjectXml(std::string& out, int level) {
    AppendExchangeFolder(out, level, {{"type", "Map"}}, Name, [&] {
        for (TQMV_ID* l : Members) l->ExportProjectXml(out, level + 1);
    });
}

// ---- Layers ----

namespace {

// The elements of an AldoraObject filter hung under the entry, each once,
// in the order of their ids; bounds becomes the union of their bounds, taken
// in that order while each element is at hand (the entry's Recalculate would
// walk them again).
void LoadElements(TQMV_YQVLayer& layer, const std::string& filter, std::initializer_list<dao::Variant> params,
                  TExtent3D& bounds) {
    // The filter text is appended straight to the statements and so must begin with a space. Both
    // queries that use it take the same parameters.
    bounds = TExtent3D{};
    // Mostly one object holds a layer's elements: its rows come in point
    // order off the composition index, without the sort that grouping the
    // rows of several objects takes.
    std::vector<int32_t> objects;
    {
        auto o =
            layer.Database->OpenRecordsetBound("SELECT AldoraObject.ObjectID AS ObjectID FROM AldoraObject" + filter, params);
        // Two ids are enough to tell none, one and several apart, so reading stops there however
        // many objects the layer has.
        for (; !o->Eof() && objects.size() < 2; o->MoveNext()) objects.push_back(o->GetIntegerByIndex(0));
    }
    if (objects.empty()) return;
    const bool single = objects.size() == 1;
    auto rs = single ? layer.Database->OpenRecordsetBound(
                           "SELECT AldoraComp.PointID AS PointID FROM AldoraComp WHERE AldoraComp.ObjectID = ? ORDER BY "
                           "AldoraComp.PointID",
                           {dao::Variant(objects[0])})
                     : layer.Database->OpenRecordsetBound(
                           "SELECT AldoraComp.PointID AS PointID FROM AldoraObject INNER JOIN AldoraComp ON "
                           "AldoraObject.ObjectID = AldoraComp.ObjectID" +
                               filter + " GROUP BY AldoraComp.PointID ORDER BY AldoraComp.PointID",
                           params);
    // The column is looked up once and then read by index, as the loop below can run over a very
    // large number of rows.
    const int pointColumn = rs->FieldIndex("PointID");
    bool first = true;
    bool lastNull = false;
    double last = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        // An object's rows naming one point twice come together: the point once.
        bool null = false;
        const double id = rs->Recordset()->GetDouble(pointColumn, null);
        // The rows are sorted by PointID, so equal ids are neighbours and comparing with the
        // previous one is enough: 3, 3, 5 gives 3 and 5. With several objects the GROUP BY has
        // already done this. The null flag is compared as well, so that a null is not mistaken for
        // a real 0.
        if (single && !first && null == lastNull && id == last) continue;
        first = false, lastNull = null, last = id;
        // A whole number is the id as read; any other value (none in a
        // well-kept file) takes the integer reading's rounding.
        const int32_t pointID = null                                                 ? 0
                                : id == std::trunc(id) && std::fabs(id) <= INT32_MAX ? static_cast<int32_t>(id)
                                                                                     : rs->GetIntegerByIndex(pointColumn);
        // Composition rows whose id the root does not know are passed over, so the entry may hold
        // fewer members than the table has rows.
        TQMV_ID* e = layer.Root ? layer.Root->FindPoint(pointID) : nullptr;
        if (!e) continue;
        // The three kinds are final: the exact type is the kind.
        const std::type_info& kind = typeid(*e);
        if (kind == typeid(TQMV_YQVPoint))
            static_cast<TQMV_YQVPoint*>(e)->AttachNode(layer.Node, &layer);
        else if (kind == typeid(TQMV_YQVPolyline))
            static_cast<TQMV_YQVPolyline*>(e)->AttachNode(layer.Node, &layer);
        else if (kind == typeid(TQMV_YQVPolygon))
            static_cast<TQMV_YQVPolygon*>(e)->AttachNode(layer.Node, &layer);
        // Ids are grouped: each comes once.
        layer.Members.Add(e);
        TExtent3D b;
        e->GetBounds(b);
        bounds.Unite(b);
    }
}

// Composite objects of the filter; one that fails to read is dropped.
void LoadObjects(TQMV_YQVLayer& layer, const std::string& filter, std::initializer_list<dao::Variant> params) {
    // The LEFT JOIN keeps objects without composition: they come as one row with a null PointID,
    // which Load accepts. Sorting by ObjectID keeps an object's rows together, and Load relies on
    // that to find its end.
    auto rs = layer.Database->OpenRecordsetBound(
        "SELECT AldoraObject.ObjectID AS ObjectID, AldoraObject.ObjectName AS ObjectName, AldoraObject._GUID AS OGUID, "
        "AldoraObject.Type AS Type, AldoraComp.PointID AS PointID, AldoraComp.OrderP AS OrderP FROM AldoraObject LEFT JOIN "
        "AldoraComp ON AldoraObject.ObjectID = AldoraComp.ObjectID" +
            filter + " ORDER BY AldoraObject.ObjectID, AldoraComp.OrderP",
        params);
    std::unordered_set<int32_t> seen;
    while (!rs->Eof()) {
        const int32_t id = rs->GetInteger("ObjectID");
        if (seen.count(id)) {
            rs->MoveNext();
            continue;
        }
        seen.insert(id);
        auto* o = static_cast<TQMV_YQVObject*>(layer.Adopt(std::make_unique<TQMV_YQVObject>(&layer, layer.Database, layer.Root)));
        // Type has to be read before Load, which moves the cursor past all rows of this object.
        o->Type = rs->GetInteger("Type");
        try {
            o->Load(*rs);
        } catch (const std::exception&) {
            // The node goes before the object, which holds the only link to it. Afterwards the
            // rest of the object's rows are skipped, so that the next round starts on another id.
            if (layer.Root && layer.Root->Tree && o->Node) layer.Root->Tree->DeleteNode(o->Node);
            layer.Destroy(o);
            while (!rs->Eof() && rs->GetInteger("ObjectID") == id) rs->MoveNext();
        }
    }
}

}  // namespace

void TQMV_YQVLayer::Load(TXNV_Recordset& rs) {
    // A null LayerID becomes 0. Together with Nz in the queries below, such a layer gathers the
    // objects of the map that name no layer.
    ID = IntOrZero(rs, "LayerID");
    Name = rs.GetString("LayerName");
    if (Name.empty()) Name = "Layer " + std::to_string(ID);
    MakeNode(false);
    if (Root) Root->Host().ProgressText(Name);
    const int32_t mapID = Owner ? Owner->ID : 0;
    // Loaded into an empty layer, its elements are its first members.
    const bool fresh = Members.Count() == 0;
    TExtent3D elements;
    // Types 0, 1 and 2 supply the single elements, 5, 6 and 22 the composite objects and 23 to 29
    // the alignments. The condition on ParentID leaves out objects inside an alignment, which the
    // alignment loads itself.
    LoadElements(*this,
                 " WHERE AldoraObject.Type IN (0,1,2) AND (AldoraObject.ParentID = 0 OR AldoraObject.ParentID IS NULL) AND "
                 "AldoraObject.MapID = ? AND Nz(AldoraObject.LayerID, 0) = ?",
                 {mapID, ID}, elements);
    const size_t elementCount = Members.Count();
    LoadObjects(*this,
                " WHERE AldoraObject.Type IN (5,6,22) AND (AldoraObject.ParentID = 0 OR AldoraObject.ParentID IS NULL) AND "
                "AldoraObject.MapID = ? AND Nz(AldoraObject.LayerID, 0) = ?",
                {mapID, ID});
    // A recordset of its own, so the shared cursor rs stays on the layer's row. It has no join to
    // the composition, which gives one row per alignment, and the alignment's Load steps over it.
    auto al = Database->OpenRecordsetBound(
        "SELECT AldoraObject.ObjectID AS ObjectID, AldoraObject.ObjectName AS ObjectName, AldoraObject._GUID AS OGUID, "
        "AldoraObject.Type AS Type FROM AldoraObject WHERE AldoraObject.Type IN (23,24,27,28,29) AND (AldoraObject.ParentID = 0 "
        "OR AldoraObject.ParentID IS NULL) AND AldoraObject.MapID = ? AND Nz(AldoraObject.LayerID, 0) = ? ORDER BY "
        "AldoraObject.ObjectID",
        {mapID, ID});
    std::unordered_set<int32_t> seen;
    while (!al->Eof()) {
        const int32_t id = al->GetInteger("ObjectID");
        if (seen.count(id)) {
            al->MoveNext();
            continue;
        }
        seen.insert(id);
        auto* a = static_cast<TQMV_YQVAlignment*>(Adopt(std::make_unique<TQMV_YQVAlignment>(this, Database, Root)));
        a->Type = al->GetInteger("Type");
        try {
            a->Load(*al);
        } catch (const std::exception&) {
            if (Root && Root->Tree && a->Node) Root->Tree->DeleteNode(a->Node);
            Destroy(a);
            while (!al->Eof() && al->GetInteger("ObjectID") == id) al->MoveNext();
        }
    }
    // In a fresh layer the first elementCount members are exactly those whose bounds are already
    // united in elements, so only the objects and alignments behind them are left to add. If the
    // layer held members before, that no longer fits and everything is united anew.
    if (fresh)
        RecalculateAfter(elements, elementCount);
    else
        Recalculate();
    // One row of the shared recordset stands for one layer. Without this step the map's loop would
    // load the same layer again.
    rs.MoveNext();
}

// Adding a present element again does nothing, and anything that is not a point, polyline or
// polygon is ignored. The bounds are not refreshed here, which spares the work when many elements
// are added in a row.
void TQMV_YQVLayer::AddElement(TQMV_ID* element) {
    if (Members.Contains(element)) return;
    if (auto* p = dynamic_cast<TQMV_YQVPoint*>(element))
        p->AttachNode(Node, this);
    else if (auto* l = dynamic_cast<TQMV_YQVPolyline*>(element))
        l->AttachNode(Node, this);
    else if (auto* g = dynamic_cast<TQMV_YQVPolygon*>(element))
        g->AttachNode(Node, this);
    else
        return;
    Members.Add(element);
}

// Takes over the name alone, through SetName so that the tree caption follows. A missing row or an
// empty stored name leaves the layer as it is.
void TQMV_YQVLayer::Reload() {
    auto rs = Database->OpenRecordsetBound("SELECT Layers.* FROM Layers WHERE Layers.LayerID = ?", {ID});
    if (rs->Eof()) return;
    const std::string name = rs->GetString("LayerName");
    if (!name.empty()) SetName(name);
}

void TQMV_YQVLayer::WriteToDatabase() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM Layers WHERE Layers.LayerID = ?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    ID = rs->GetInteger("LayerID");
    rs->SetValue("Type", 2);
    rs->SetValue("LayerName", Name);
    rs->Update();
}

void TQMV_YQVLayer::SaveToDatabase(TSaveContext& ctx) {
    if (ID == 0) WriteToDatabase();
    // Set after the possible write, so that the members of a new layer see its real number and not
    // 0. The alignment's own SaveToDatabase does not touch this value, so its members still find
    // the number of the layer around it.
    ctx.LayerID = ID;
    SaveToDatabaseList(ctx, Members);
}

void TQMV_YQVLayer::Delete(TQMV_ID* target) {
    TQMV_YQV* root = Root;
    if (target) {
        // The layer's objects with their composition, the points that
        // nothing outside the layer holds, and the Layers row once no
        // object refers to it.
        ScopedTransaction tx(*Database);
        std::vector<int32_t> objects;
        // Alignments inherit this method, but their ID is an ObjectID and not a LayerID. They
        // therefore delete their own object row and leave the Layers row alone.
        const auto* self = dynamic_cast<TQMV_YQVAlignment*>(this);
        const int32_t mapID = self ? (Owner && Owner->Owner ? Owner->Owner->ID : 0) : (Owner ? Owner->ID : 0);
        if (self) {
            if (ID != 0) objects.push_back(ID);
        } else {
            objects = QueryIDs(*Database,
                               "SELECT AldoraObject.ObjectID FROM AldoraObject WHERE AldoraObject.MapID = ? AND "
                               "Nz(AldoraObject.LayerID, 0) = ?",
                               {mapID, ID});
        }
        if (!objects.empty()) {
            // Objects inside an alignment point to it through ParentID. They are added so that no
            // child is left behind without its parent; the search keeps out those that the layer
            // query has already found.
            const std::vector<int32_t> children = QueryIDs(
                *Database,
                "SELECT AldoraObject.ObjectID FROM AldoraObject WHERE AldoraObject.ParentID IN (" + JoinIDs(objects) + ")", {});
            for (int32_t c : children)
                if (std::find(objects.begin(), objects.end(), c) == objects.end()) objects.push_back(c);
        }
        DeleteObjectRows(*Database, objects, true);
        if (!self)
            Database->ExecuteBound(
                "DELETE FROM Layers WHERE Layers.LayerID = ? AND NOT EXISTS (SELECT 1 FROM AldoraObject WHERE "
                "AldoraObject.LayerID = ?)",
                {ID, ID});
        tx.Commit();
    }
    // Runs once the rows are committed. For an alignment the owner that frees it is its layer, for
    // a layer it is the map.
    DropEntry(*this, root, target != nullptr, false);  // this is gone
}

void TQMV_YQVLayer::DeleteSelected() {
    // The members are sorted into two lists before anything is deleted, since both kinds of
    // deletion change Members. Elements belong to the root and are freed there in one call, while
    // composite objects and alignments handle their own removal.
    std::vector<TQMV_ID*> elements, entries;
    for (TQMV_ID* o : Members)
        if (o->Selected) (IsFieldElement(o) ? elements : entries).push_back(o);
    if (!elements.empty() && Root) Root->FreeElements(elements);
    for (TQMV_ID* e : entries) e->DeleteSelected();
    Recalculate();
}

void TQMV_YQVLayer::ExportDXF(RDXFParams& p) {
    for (TQMV_ID* o : Members) {
        // An element can hang in more than one entry but has a single Owner. It is set to this
        // layer before the export and stays so afterwards.
        if (IsFieldElement(o)) o->Owner = this;
        o->ExportDXF(p);
    }
}

void TQMV_YQVLayer::ExportProjectXml(std::string& out, int level) {
    AppendExchangeFolder(out, level, {{"type", "Layer"}}, Name, [&] {
        for (TQMV_ID* o : Members) o->ExportProjectXml(out, level + 1);
    });
}

// ---- Alignments ----

void TQMV_YQVAlignment::Load(TXNV_Recordset& rs) {
    ID = IntOrZero(rs, "ObjectID");
    GUID = GuidFromRow(rs, "OGUID");
    Name = rs.GetString("ObjectName");
    if (Name.empty()) Name = "Object " + std::to_string(ID);
    // The node must exist before the loaders below run, because they hang the elements and objects
    // under it.
    MakeNode(true);
    if (Root) Root->Host().ProgressText(Name);
    // The owner is the layer and its owner the map, so the map number is found two levels up. It
    // is 0 if either is absent.
    const int32_t mapID = Owner && Owner->Owner ? Owner->Owner->ID : 0;
    const bool fresh = Members.Count() == 0;
    TExtent3D elements;
    LoadElements(*this, " WHERE AldoraObject.ObjectID = ? AND AldoraObject.MapID = ?", {ID, mapID}, elements);
    const size_t elementCount = Members.Count();
    LoadObjects(*this, " WHERE AldoraObject.Type IN (5,6,22) AND AldoraObject.ParentID = ? AND AldoraObject.MapID = ?",
                {ID, mapID});
    if (fresh)
        RecalculateAfter(elements, elementCount);
    else
        Recalculate();
    rs.MoveNext();
}

void TQMV_YQVAlignment::WriteToDatabase() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM AldoraObject WHERE AldoraObject.ObjectID = ?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    ID = rs->GetInteger("ObjectID");
    rs->SetValue("MapID", EnclosingMapID(this));
    rs->SetValue("Type", Type);
    // A GUID is made once, when there is none, and kept in the model, so writing the alignment
    // again stores the same value.
    if (IsNullGuidBytes(GUID)) GUID = NewGUID().bytes;
    rs->SetGUID("_GUID", ToTGUID(GUID));
    rs->SetValue("ObjectName", Name);
    rs->SetValue("LayerID", EnclosingLayerID(this));
    rs->SetValue("ParentID", 0);
    rs->Update();
}

void TQMV_YQVAlignment::SaveToDatabase(TSaveContext& ctx) {
    // The alignment needs its number before its members are saved: a composite object writes its
    // owner's ID as ParentID, and Load finds the object again by that.
    if (ID == 0) WriteToDatabase();
    SaveToDatabaseList(ctx, Members);
}

namespace {

// The first (or last) coordinate of a container's content and its style.
bool EndCoord(const TQMV_IDList& list, bool last, const TQMV_Coord*& c, TXNV_LayerProps*& style) {
    const size_t n = list.Count();
    for (size_t k = 0; k < n; ++k) {
        // Walks from the front or the back with one loop: for three members and last set, k = 0,
        // 1, 2 visits the indexes 2, 1, 0. Members that have no coordinate are passed over, and
        // nested entries are searched in the same direction.
        TQMV_ID* o = list[last ? n - 1 - k : k];
        if (auto* p = dynamic_cast<TQMV_YQVPoint*>(o)) {
            if (!p->Coord) continue;
            c = p->Coord.get();
            style = p->Style;
            return true;
        }
        if (auto* l = dynamic_cast<TQMV_PathBase*>(o); l && IsFieldElement(o)) {
            if (l->Vertices.empty()) continue;
            c = l->Vertices.front().get();
            style = l->Style;
            return true;
        }
        if (auto* e = dynamic_cast<TQMV_YQVEntry*>(o))
            if (EndCoord(e->Members, last, c, style)) return true;
    }
    return false;
}

}  // namespace

bool TQMV_YQVAlignment::ClosingSegment(const TQMV_Coord*& first, const TQMV_Coord*& last, TXNV_LayerProps*& style) const {
    TXNV_LayerProps* s1 = nullptr;
    // The style found at the first end is dropped; the caller gets the one from the last end,
    // which may be null. With a single point both ends are the same coordinate, hence the a != b
    // test in Draw.
    if (!EndCoord(Members, false, first, s1)) return false;
    return EndCoord(Members, true, last, style);
}

void TQMV_YQVAlignment::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    if (!GetVisible()) return;
    const TQMV_Coord *a = nullptr, *b = nullptr;
    TXNV_LayerProps* style = nullptr;
    // Type 28 is the closed form, so a line joins its two ends. It is drawn before the members and
    // therefore lies beneath them, and it uses screen positions that UpdateScreenPosition must
    // have refreshed.
    if (Type == 28 && ClosingSegment(a, b, style) && style && a != b) {
        const std::vector<QPointF> pts{a->Screen(), b->Screen()};
        DrawClippedStyledPath(clip, bmp, pts, false, inverted || Selected, *style);
    }
    TQMV_YQVLayer::Draw(clip, bmp, inverted);
}

bool TQMV_YQVAlignment::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    return TQMV_YQVLayer::SelectInRect(list, r, deselect, keep);
}

void TQMV_YQVAlignment::ExportDXF(RDXFParams& p) {
    TQMV_YQVLayer::ExportDXF(p);
    const TQMV_Coord *a = nullptr, *b = nullptr;
    TXNV_LayerProps* style = nullptr;
    if (Type != 28 || !ClosingSegment(a, b, style)) return;
    std::string layer;
    // The DXF layer is named after the owner of the alignment, and the alignment's own name goes
    // along as the name of the line.
    if (Owner) Owner->GetName(layer);
    ExportDXFPolyline(p, {{a->X, a->Y, a->Z}, {b->X, b->Y, b->Z}}, true, layer, Name, ID);
}

void TQMV_YQVAlignment::ExportProjectXml(std::string& out, int level) {
    std::vector<std::pair<std::string, std::string>> attributes;
    // Types 23 and 24 differ only in ShowLines, 27 and 28 only in Closed. Type 29 falls to the
    // default and becomes a point set.
    switch (Type) {
        case 23:
            attributes = {{"ShowLines", "0"}, {"type", "CompositeTrajectory"}};
            break;
        case 24:
            attributes = {{"ShowLines", "1"}, {"type", "CompositeTrajectory"}};
            break;
        case 27:
            attributes = {{"Closed", "0"}, {"type", "CompositePolyline"}};
            break;
        case 28:
            attributes = {{"Closed", "1"}, {"type", "CompositePolyline"}};
            break;
        default:
            attributes = {{"type", "CompositePointSet"}};
            break;
    }
    attributes.emplace_back("guid", GuidBytesToText(GUID));
    AppendExchangeFolder(out, level, attributes, Name, [&] {
        for (TQMV_ID* o : Members) o->ExportProjectXml(out, level + 1);
    });
}

// ---- Composite objects ----

TXNV_LayerProps* TQMV_YQVObject::GetStyle() const { return Members.Count() ? Members[0]->GetStyle() : nullptr; }

// The object stores no style of its own: it passes one on to its points, and GetStyle reads it
// back from the first. An object without points therefore cannot keep a style.
void TQMV_YQVObject::SetStyle(TXNV_LayerProps* s) {
    for (TQMV_ID* p : Members) p->SetStyle(s);
}

void TQMV_YQVObject::Load(TXNV_Recordset& rs) {
    ID = rs.GetInteger("ObjectID");
    Name = rs.GetString("ObjectName");
    MakeNode(true);
    GUID = GuidFromRow(rs, "OGUID");
    std::vector<TQMV_ID*> points;
    // Reads the object's rows and leaves the cursor on the first row of the next object. Rows with
    // a null, unknown or non-point id add no vertex but are still stepped over.
    while (!rs.Eof() && rs.GetInteger("ObjectID") == ID) {
        const dao::Variant pid = rs.GetValue("PointID");
        auto* p = pid.IsNull() || !Root ? nullptr : dynamic_cast<TQMV_YQVPoint*>(Root->FindPoint(pid.AsInt32()));
        if (p) {
            p->OrderP = IntOrZero(rs, "OrderP");
            p->AttachNode(Node, this);
            points.push_back(p);
        }
        rs.MoveNext();
    }
    // The position is stored on the point itself, which other objects may share and overwrite when
    // they load. The order is therefore fixed in Members now. Points with equal OrderP keep the
    // order in which they were read.
    std::stable_sort(points.begin(), points.end(), [](const TQMV_ID* a, const TQMV_ID* b) { return CompareByOrder(a, b) < 0; });
    Members.Clear();
    for (TQMV_ID* p : points) Members.Add(p);
    Recalculate();
}

void TQMV_YQVObject::AddPoint(TQMV_YQVPoint* point) {
    // Numbering starts at 0 and uses the count before the point is added, so the third point gets
    // 2. The point must not be null.
    point->OrderP = static_cast<int32_t>(Members.Count());
    point->AttachNode(Node, this);
    Members.Add(point);
}

// The pointers are borrowed from the points and last only as long as those do. Points without a
// coordinate are left out, so the result can be shorter than Members.
std::vector<const TQMV_Coord*> TQMV_YQVObject::VertexCoords() const {
    std::vector<const TQMV_Coord*> v;
    for (TQMV_ID* o : Members)
        if (auto* p = dynamic_cast<TQMV_YQVPoint*>(o); p && p->Coord) v.push_back(p->Coord.get());
    return v;
}

void TQMV_YQVObject::LoadFromRecordset(TXNV_Recordset& rs) {
    std::vector<TQMV_ID*> points = Members.Items();
    // Rows are matched to points by position and not by number: the recordset must stand on the
    // first point's row and run in ascending id order. Points 9, 4 and 7 are read as 4, 7, 9. The
    // sorting is done on a copy, so the vertex order in Members is kept.
    std::stable_sort(points.begin(), points.end(), [](const TQMV_ID* a, const TQMV_ID* b) { return CompareByID(a, b) < 0; });
    for (size_t i = 0; i < points.size(); ++i) {
        // Advancing before each point but the first leaves the cursor on the last row used, not
        // behind it.
        if (i > 0) rs.MoveNext();
        points[i]->LoadFromRecordset(rs);
    }
    Recalculate();
}

void TQMV_YQVObject::WriteToDatabase() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM AldoraObject WHERE AldoraObject.ObjectID = ?", {ID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    ID = rs->GetInteger("ObjectID");
    rs->SetValue("MapID", EnclosingMapID(this));
    rs->SetValue("LayerID", EnclosingLayerID(this));
    // Inside an alignment this is the alignment's number, directly in a layer 0. The two Load
    // methods tell by it which of them takes the object.
    rs->SetValue("ParentID", dynamic_cast<TQMV_YQVAlignment*>(Owner) ? Owner->ID : 0);
    rs->SetValue("Type", Type);
    if (IsNullGuidBytes(GUID)) GUID = NewGUID().bytes;
    rs->SetGUID("_GUID", ToTGUID(GUID));
    rs->SetValue("ObjectName", Name);
    rs->Update();
}

void TQMV_YQVObject::SaveToDatabase(TSaveContext& ctx) {
    if (ID == 0) WriteToDatabase();
    SaveToDatabaseList(ctx, Members);
}

void TQMV_YQVObject::Delete(TQMV_ID* target) {
    TQMV_YQV* root = Root;
    // An object with ID 0 was never stored, so there is nothing to delete in the tables.
    if (target && ID != 0) {
        ScopedTransaction tx(*Database);
        DeleteObjectRows(*Database, {ID}, false);
        tx.Commit();
    }
    // Its points took its selection; they keep only their own.
    for (TQMV_ID* p : Members)
        if (!root || !root->Selection().Contains(p)) p->Selected = false;
    DetachFromOwner(this, Members);
    Members.Clear();
    // Needed here because with a null target the object lives on and its destructor does not run.
    if (root) root->Selection().Remove(this);
    if (!target) return;
    if (root && root->Tree && Node) root->Tree->DeleteNode(Node);
    Node = nullptr;
    auto* owner = dynamic_cast<TQMV_YQVEntry*>(Owner);
    // The owner and the root are held in local variables, as no field of this object may be read
    // once Destroy has freed it. The root then clears the points that have lost their last holder.
    if (owner) {
        owner->RemoveObject(this);
        owner->Destroy(this);  // this is gone
    }
    if (root) root->FreeUnattachedPoints();
}

void TQMV_YQVObject::DeleteSelected() {
    TQMV_YQV* root = Root;
    for (TQMV_ID* p : Members) p->Delete(nullptr);
    DetachFromOwner(this, Members);
    Members.Clear();
    if (root && root->Tree && Node) root->Tree->DeleteNode(Node);
    Node = nullptr;
    if (auto* owner = dynamic_cast<TQMV_YQVEntry*>(Owner)) {
        // Removes itself without refreshing the bounds; the layer that runs the deletion
        // recalculates once after its loop.
        owner->Members.Remove(this);
        owner->Destroy(this);  // this is gone
    }
}

void TQMV_YQVObject::Export(TSaveContext& ctx) {
    auto* layer = dynamic_cast<TQVX_ObjectListNew*>(ctx.TargetLayer);
    if (!layer || !ctx.Source) return;
    TQMV_ID* copy = layer->AddCopy(this);
    // No copy means the type is not one that can be copied. The source still moves on by one row,
    // so that the export stays in step.
    if (!copy) {
        ctx.Source->MoveNext();
        return;
    }
    copy->GUID = NewGUID().bytes;
    // The type number is shifted by 4 for the row: a polyline of type 5 is passed as 1 and a
    // polygon of type 6 as 2.
    AppendCompositeObjectRow(ctx, copy->GUID, Type - 4);
    copy->ID = ctx.NewID;
    AppendVertexRows(ctx, VertexCoords());
}

void TQMV_YQVObject::UpdateScreenPosition(TQVX_MapWindow& map) {
    if (!GetVisible()) return;
    // The screen points are cached for drawing and hit tests, so this has to run after every
    // change of the view or the vertices. A hidden object returns earlier and keeps its old cache.
    Screen.clear();
    for (TQMV_ID* o : Members) {
        o->UpdateScreenPosition(map);
        if (auto* p = dynamic_cast<TQMV_YQVPoint*>(o); p && p->Coord) Screen.push_back(p->Coord->Screen());
    }
    // On screen when the bounding box of the vertices meets the window.
    OnScreen = false;
    if (!Screen.empty()) {
        double l = Screen[0].x(), r = l, t = Screen[0].y(), b = t;
        for (const QPointF& s : Screen)
            l = std::min(l, s.x()), r = std::max(r, s.x()), t = std::min(t, s.y()), b = std::max(b, s.y());
        const QRect c = map.ClientRect();
        // Two boxes meet when neither lies wholly beside the other: with a window from 0 to 799,
        // vertices from 780 to 900 count as on screen and those from 810 to 900 do not. A slanting
        // line can pass this test without crossing the window.
        OnScreen = l <= c.right() && r >= c.left() && t <= c.bottom() && b >= c.top();
    }
}

void TQMV_YQVObject::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    if (!GetVisible() || !OnScreen) return;
    // The points are drawn first and the line over them. With fewer than two screen points there
    // is nothing to join, and an arc needs three.
    for (TQMV_ID* p : Members) p->Draw(clip, bmp, inverted);
    TXNV_LayerProps* style = GetStyle();
    if (!style || Screen.size() < 2) return;
    if (Type == 5 || Type == 6) {
        DrawStyledPath(clip, bmp, Screen, inverted || Selected, Type == 6, *style);
    } else if (Type == 22 && Screen.size() >= 3) {
        DrawArc3Points(clip, bmp, *style, inverted, Screen[0], Screen[1], Screen[2]);
    }
}

void TQMV_YQVObject::DrawLabels(QImage& bmp, bool inverted) {
    if (!GetVisible() || Members.Count() == 0 || !OnScreen) return;
    DrawLabelsList(bmp, inverted, Members);
}

bool TQMV_YQVObject::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    // With keep set, an object that is already selected is left alone and reports no hit.
    if (!GetVisible() || (keep && Selected)) return false;
    const bool before = Selected;
    // HitTestPath receives the Selected flag itself and may change it. The earlier value is kept
    // to tell whether the list needs an update.
    const bool result = HitTestPath(Selected, r, deselect, Screen, Type == 6, OnScreen);
    // The flag is written directly and not through SetSelected, so the points follow the object's
    // look without entering a selection list as items of their own.
    for (TQMV_ID* p : Members) p->Selected = Selected;
    if (list && Selected != before) {
        if (Selected && !deselect)
            list->Add(this);
        else if (!Selected)
            list->Remove(this);
    }
    return result;
}

// Selecting also enters the object in the root's selection. Deselecting resets the flags here and
// does not take the object off that list.
void TQMV_YQVObject::SetSelected(bool s) {
    for (TQMV_ID* p : Members) p->SetSelected(s);
    Selected = s;
    if (s && Root) Root->Selection().Add(this);
}

void TQMV_YQVObject::CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) {
    if (containers) containers->Add(this);
    CollectObjectsList(objects, containers, Members);
}

void TQMV_YQVObject::ExportDXF(RDXFParams& p) {
    for (TQMV_ID* o : Members) o->ExportDXF(p);
    const std::vector<const TQMV_Coord*> v = VertexCoords();
    std::string layer = EnclosingLayerName(this);
    std::vector<Vec3> xyz;
    for (const TQMV_Coord* c : v) xyz.push_back({c->X, c->Y, c->Z});
    // An arc is exported through its first three vertices, and any further ones are not used.
    // Objects with too few vertices export their points and no line.
    if (Type == 22 && xyz.size() >= 3)
        ExportDXFCurve(p, {xyz[0], xyz[1], xyz[2]}, layer, Name);
    else if ((Type == 5 || Type == 6) && xyz.size() >= 2)
        ExportDXFPolyline(p, xyz, Type == 5, layer, Name, ID);
}

void TQMV_YQVObject::ExportProjectXml(std::string& out, int level) {
    const char* type = Type == 6 ? "Parcel-Polygon" : (Type == 22 ? "Parcel-Curve" : "Parcel-Polyline");
    AppendExchangeFolder(out, level, {{"type", type}, {"guid", GuidBytesToText(GUID)}}, Name, [&] {
        // An object without points still gets its folder in the output, but no placemark inside
        // it.
        if (!Members.Count()) return;
        for (TQMV_ID* o : Members) o->ExportProjectXml(out, level + 1);
        TExportShape shape;
        shape.Kind = Type == 6 ? 2 : 1;
        for (const TQMV_Coord* c : VertexCoords()) {
            shape.Xyz.push_back({c->X, c->Y, c->Z});
            Vec3 g;
            // B goes into slot 1 and L into slot 0, so the stored triple runs L, B, H.
            XYZToBLH(c->X, c->Y, c->Z, nullptr, g[1], g[0], g[2]);
            shape.Geographic.push_back(g);
            shape.Vertices.push_back(g);
        }
        shape.Name = Name;
        shape.ID = ID;
        shape.Guid = GuidBytesToText(GUID);
        if (TXNV_LayerProps* s = GetStyle()) shape.StyleID = s->StyleID, shape.Style = s;
        AppendExchangePlacemark(out, shape, level + 1);
    });
}

void TQMV_YQVObject::ExportMapInfo(RTABHandls& h) {
    // Objects without points are left out. The shape is built in the coordinate system the export
    // target carries, not in the one of the map.
    if (Members.Count()) h.Write(FieldObjectShape(*this, h.Coords));
}

void TQMV_YQVObject::ExportShape(RSHPHandls& h) {
    if (Members.Count()) h.Write(FieldObjectShape(*this, h.Coords));
}

void TQMV_YQVObject::ExportKML(std::vector<std::string>& lines) {
    lines.push_back(kml::KmlFolderStart(Name));
    for (TQMV_ID* o : Members) o->ExportKML(lines);
    lines.push_back(kml::KmlFolderEnd());
}

// ---- Copies into dynamic layers ----

TQMV_ID* AddFieldObjectCopy(TQVX_ObjectListNew& layer, const TQMV_YQVObject& source) {
    // The copy gets vertices of its own and shares nothing with the field points. Type 22 becomes
    // a polyline through its vertices, since a dynamic layer receives no arc from here, and types
    // other than 5, 6 and 22 give null.
    const std::vector<const TQMV_Coord*> v = source.VertexCoords();
    std::unique_ptr<TQMV_PathBase> c;
    if (source.Type == 6)
        c = std::make_unique<TQMV_DinPolygon>(&layer, layer.Database);
    else if (source.Type == 5 || source.Type == 22)
        c = std::make_unique<TQMV_DinPolyline>(&layer, layer.Database);
    else
        return nullptr;
    for (const TQMV_Coord* k : v) {
        TQMV_Coord& n = c->AddVertex(k->X, k->Y, k->Z);
        n.Extent = k->Extent;
    }
    // The copy takes the style of the layer it goes into, not that of the source.
    c->Style = layer.Style;
    c->SetName(source.Name);
    c->Recalculate();
    // Ownership passes to the layer, and the pointer returned is just a reference to the object it
    // now holds. Name, style and bounds are therefore set beforehand.
    return layer.Add(std::move(c));
}

}  // namespace qvx
