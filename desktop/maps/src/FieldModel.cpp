// The root of the field-object model: loading the whole model, the element
// registry with its id index, id lists of the selection, deleting and
// copying the selection, and the map operations passed to the receivers.
#include "maps/FieldObjectLists.h"

#include "FieldLoad.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "kml/Writer.h"
#include "maps/Exports.h"

#include <algorithm>
#include <unordered_set>

namespace qvx {

// ---- Host defaults ----

TXNV_LayerProps* TFieldModelHost::StyleByID(int32_t styleID) {
    // With a pool the host's own styles are not looked at. Without one, an unknown id gets a new
    // default style under that id, so a later call returns the same object. The unique_ptrs keep
    // the returned pointers good while the vector grows.
    if (TStylePool* pool = StylePool()) return pool->LayerPropsByID(styleID);
    for (const auto& s : OwnStyles)
        if (s->StyleID == styleID) return s.get();
    OwnStyles.push_back(std::make_unique<TXNV_LayerProps>("YQV"));
    OwnStyles.back()->StyleID = styleID;
    return OwnStyles.back().get();
}

// Styles match when they agree in the groups asked for; the rest may differ, and the first match
// wins. The id of a new copy is set to 0, so that it does not answer to the id of the style it was
// copied from.
TXNV_LayerProps* TFieldModelHost::FindOrAddStyle(const TXNV_LayerProps& style, const AEEqualType& groups) {
    for (const auto& s : OwnStyles)
        if (SameStyleIn(*s, style, groups)) return s.get();
    OwnStyles.push_back(std::make_unique<TXNV_LayerProps>(style));
    OwnStyles.back()->StyleID = 0;
    return OwnStyles.back().get();
}

namespace {

// The state index of a point row: its own coordinates (3) for state 4
// without a base, else the state itself.
const char* const kState = "IIf(Nz(AldoraPoint.SiteBaseID, 0) = 0 AND AldoraPoint.ActiveC = 4, 3, AldoraPoint.ActiveC)";

// One axis of a point's position by the state index: C the coordinate row,
// B the base, B1 the base named by SiteID, S the site, R the reference point,
// C1 the coordinate row named by SiteID. With the own row, state 0 takes C.
std::string AxisByState(const std::string& a, bool withOwnRow) {
    // Choose counts from 1, so state 3 picks the third entry, C alone, and state 5 the fifth, S
    // plus C. The plain numbers 1 and 2 fill the places of states 1 and 2. With the own row
    // everything moves up by one to make room for state 0; without it state 0 gives null.
    const std::string k = kState;
    std::string s = withOwnRow ? "Choose(" + k + " + 1, C." + a + ", " : "Choose(" + k + ", ";
    s += "1, 2, C." + a + ", B." + a + " + C." + a + ", S." + a + " + C." + a + ", B1." + a + " + C." + a + ", R." + a + " + C." +
         a + ", C1." + a + ", R." + a + ", S." + a + ")";
    return s;
}

// Left joins, so that a point keeps its row when a site, base or reference is absent; an axis that
// needs it then comes out null. The aliases have to match those in AxisByState.
const char* const kStateJoins =
    " LEFT JOIN Site AS S ON AldoraPoint.SiteID = S.SiteID"
    " LEFT JOIN ReferencePoint AS R ON AldoraPoint.SiteID = R.PointID"
    " LEFT JOIN AldoraBaseCoord AS B ON AldoraPoint.SiteBaseID = B.BCoordID"
    " LEFT JOIN AldoraBaseCoord AS B1 ON AldoraPoint.SiteID = B1.BCoordID"
    " LEFT JOIN AldoraCoord AS C1 ON AldoraPoint.SiteID = C1.CoordID";

// Takes out the entries that drop names and keeps the order of the rest. drop sees the entries
// before the list is changed, and a list that loses nothing is not cleared and refilled.
template <class T>
void Rebuild(TQMV_IDList& list, T&& drop) {
    std::vector<TQMV_ID*> keep;
    keep.reserve(list.Count());
    for (TQMV_ID* o : list)
        if (!drop(o)) keep.push_back(o);
    if (keep.size() == list.Count()) return;
    list.Clear();
    for (TQMV_ID* o : keep) list.Add(o);
}

}  // namespace

// ---- The root ----

TQMV_YQV::TQMV_YQV(TXNV_Database* database, TFieldModelHost* host, TFieldTree* tree)
    : TQMV_ID(nullptr, database), Tree(tree), host_(host) {}

TQMV_YQV::~TQMV_YQV() {
    // Set first, so that FreeUnattachedPoints does nothing if it is reached while the receivers
    // go. Lists of raw pointers are cleared before the objects behind them, and the receivers go
    // before the elements.
    destroying_ = true;
    // The selection holds field objects only; none of them outlives the root.
    Selection().Clear();
    receivers_.Clear();
    ownedReceivers_.clear();
    byID_.clear();
    elements_.clear();
    if (Tree) Tree->Clear();
}

// Ownership and index are separate steps: a new element is handed over before its id is read, and
// the loader calls again with a null owned once it is known. Id 0 is not indexed, and for a
// repeated id the first element keeps the place.
void TQMV_YQV::Register(TQMV_ID* element, std::unique_ptr<TQMV_ID> owned) {
    if (owned) elements_.push_back(std::move(owned));
    if (element->ID != 0) byID_.try_emplace(element->ID, element);
}

void TQMV_YQV::Unregister(TQMV_ID* element) {
    // The pointer is compared as well as the id: a second element with the same id is not in the
    // index, and its removal must not take out the first.
    if (auto it = byID_.find(element->ID); it != byID_.end() && it->second == element) byID_.erase(it);
}

// To be called after element->ID has changed; the old id is passed in because the element no
// longer holds it.
void TQMV_YQV::Reindex(TQMV_ID* element, int32_t oldID) {
    if (auto it = byID_.find(oldID); it != byID_.end() && it->second == element) byID_.erase(it);
    if (element->ID != 0) byID_.try_emplace(element->ID, element);
}

// Any kind other than 1 and 2 gives a point. The root owns the element from here on, and the
// returned pointer is good until FreeElements takes it.
TQMV_ID* TQMV_YQV::NewElement(int kind) {
    std::unique_ptr<TQMV_ID> e;
    if (kind == 1)
        e = std::make_unique<TQMV_YQVPolyline>(this, Database);
    else if (kind == 2)
        e = std::make_unique<TQMV_YQVPolygon>(this, Database);
    else
        e = std::make_unique<TQMV_YQVPoint>(this, Database);
    TQMV_ID* raw = e.get();
    Register(raw, std::move(e));
    return raw;
}

// Finds polylines and polygons as well as points. Id 0 names no stored row and may be shared by
// many elements, so it finds nothing.
TQMV_ID* TQMV_YQV::FindPoint(int32_t id) const {
    if (id == 0) return nullptr;
    auto it = byID_.find(id);
    return it == byID_.end() ? nullptr : it->second;
}

void TQMV_YQV::FreeElements(const std::vector<TQMV_ID*>& list) {
    if (list.empty()) return;
    std::unordered_set<TQMV_ID*> gone(list.begin(), list.end());
    std::vector<TQMV_ID*> owners;
    std::unordered_set<TQMV_ID*> ownerSet;
    // Tree nodes, owners and index entries are dealt with while the elements are still whole.
    // Unregister reads the id and so cannot wait until they are erased.
    for (TQMV_ID* e : gone) {
        TYQVElementData* d = ElementData(e);
        if (!d) continue;
        if (Tree)
            for (TTreeNodeRef* n : d->Nodes) Tree->DeleteNode(n);
        d->Nodes.clear();
        // For an element, Children holds the entries that use it. An entry that uses several of
        // the elements is noted once.
        for (TQMV_ID* o : dynamic_cast<TQMV_Base*>(e)->Children)
            if (ownerSet.insert(o).second) owners.push_back(o);
        Unregister(e);
    }
    // Every owner lets go before anything is freed.
    for (TQMV_ID* o : owners)
        if (auto* entry = dynamic_cast<TQMV_YQVEntry*>(o)) Rebuild(entry->Members, [&](TQMV_ID* m) { return gone.count(m) > 0; });
    Rebuild(Selection(), [&](TQMV_ID* m) { return gone.count(m) > 0; });
    // The elements are destroyed here, and the pointers in list are dead afterwards.
    std::erase_if(elements_, [&](const std::unique_ptr<TQMV_ID>& p) { return gone.count(p.get()) > 0; });
    // Comes last, so that the owners are worked out again from the members that are left.
    for (TQMV_ID* o : owners) RecalculateUp(o);
}

void TQMV_YQV::FreeUnattachedPoints() {
    if (destroying_) return;
    // Gathered first, because FreeElements erases from elements_ and would upset a loop over it.
    std::vector<TQMV_ID*> unattached;
    for (const auto& e : elements_)
        if (dynamic_cast<TQMV_Base*>(e.get())->Children.Count() == 0) unattached.push_back(e.get());
    FreeElements(unattached);
}

TQMV_YQVReceiver* TQMV_YQV::AddReceiver(std::unique_ptr<TQMV_YQVReceiver> receiver) {
    // The pointer is taken before the move empties receiver. receivers_ is the list that is
    // walked, ownedReceivers_ decides the lifetime, and a receiver has to be entered in both.
    TQMV_YQVReceiver* raw = receiver.get();
    ownedReceivers_.push_back(std::move(receiver));
    receivers_.Add(raw);
    return raw;
}

// Taken off the list first, then freed. RemoveObject by contrast only takes the receiver off the
// list and leaves it alive.
void TQMV_YQV::DestroyReceiver(TQMV_ID* receiver) {
    receivers_.Remove(receiver);
    std::erase_if(ownedReceivers_, [&](const std::unique_ptr<TQMV_YQVReceiver>& p) { return p.get() == receiver; });
}

void TQMV_YQV::ForEachEntry(const std::function<void(TQMV_YQVEntry&)>& f) const {
    // A std::function, so that the lambda can call itself by name. f sees an entry before its
    // members and must not change the list being walked at that moment.
    std::function<void(const TQMV_IDList&)> walk = [&](const TQMV_IDList& list) {
        for (TQMV_ID* o : list)
            if (auto* e = dynamic_cast<TQMV_YQVEntry*>(o)) {
                f(*e);
                walk(e->Members);
            }
    };
    walk(receivers_);
}

// ---- Loading ----

void TQMV_YQV::ReadBaseElements() {
    // Points that show their own rows (nearly all: OwnRows true) read them
    // straight from AldoraCoord; the others (OwnRows false) through the state
    // expression and its joins, opened when the first such point comes. A
    // point whose state test is null shows no row.
    const std::string own =
        "(AldoraPoint.ActiveC = 0 OR AldoraPoint.ActiveC = 3 OR (AldoraPoint.ActiveC = 4 AND Nz(AldoraPoint.SiteBaseID, 0) = 0))";
    // The element row holds what the elements read: their numbers, name and
    // GUID, and the values a label may show (time, comments, recognised
    // text, state).
    auto elements = Database->OpenRecordset(
        "SELECT AldoraPoint.PointID, AldoraPoint.PointType, AldoraPoint.StyleID, AldoraPoint.ActiveC, AldoraPoint.PointName AS "
        "Name, "
        "AldoraPoint._GUID, AldoraPoint.Time, AldoraPoint.Comment, AldoraPoint.CommentData, AldoraPoint.RecognizeText, "
        "AldoraPoint.State, " +
        own + " AS OwnRows FROM AldoraPoint ORDER BY AldoraPoint.PointID");
    // Sorted by PointID like the element rows, so that both recordsets can be read side by side in
    // one pass.
    TFieldCoordRows coords(Database->OpenRecordset(
        "SELECT C.PointID AS PointID, C.X AS X, C.Y AS Y, C.Z AS Z, C.CoordType AS CoordType FROM AldoraCoord AS C "
        "ORDER BY C.PointID, C.CoordType"));
    std::unique_ptr<TFieldCoordRows> stated;
    // ORDER BY 1, 5 names the columns by position, PointID and CoordType, which is the order of
    // coords too. Moving a column in the select list would change the sorting.
    auto openStated = [&]() -> TFieldCoordRows& {
        if (!stated)
            stated = std::make_unique<TFieldCoordRows>(Database->OpenRecordset(
                "SELECT AldoraPoint.PointID AS PointID, " + AxisByState("X", true) + " AS X, " + AxisByState("Y", true) +
                " AS Y, " + AxisByState("Z", true) +
                " AS Z, C.CoordType AS CoordType FROM AldoraCoord AS C INNER JOIN AldoraPoint ON C.PointID = "
                "AldoraPoint.PointID" +
                kStateJoins + " WHERE NOT " + own + " ORDER BY 1, 5"));
        return *stated;
    };
    Host().ProgressText("Read base elements");
    // The count only drives the progress: asked of the table, not the recordset.
    dao::Variant n;
    Database->QueryValueBound("SELECT Count(*) FROM AldoraPoint", {}, 0, n);
    const int count = n.IsNull() ? 0 : n.AsInt32();
    dao::Recordset& er = *elements->Recordset();
    // Filled by position, so the order must follow the fields of TFieldLoad, and Row[0] to Row[4]
    // match the five indexes here. load refers to elements, coords and, through openStated,
    // stated; they all live until the end of this method.
    TFieldLoad load{*elements,
                    {er.FieldIndex("PointID"), er.FieldIndex("PointType"), er.FieldIndex("StyleID"), er.FieldIndex("ActiveC"),
                     er.FieldIndex("OwnRows")},
                    er.FieldIndex("Name"),
                    er.FieldIndex("_GUID"),
                    {},
                    false,
                    true,
                    coords,
                    openStated};
    if (count > 0) {
        elements_.reserve(elements_.size() + static_cast<size_t>(count));
        byID_.reserve(byID_.size() + static_cast<size_t>(count));
    }
    int done = 0;
    // Nothing here steps on after a good row: ReadRows has to leave the recordset past its
    // element, or the same row would be read again.
    while (!elements->Eof()) {
        // Set again for each row, since the row before may have left it false.
        load.Whole = true;
        try {
            er.GetDoubles(load.Fields, 5, load.Row);
            // A 0 may stand for a null, which shows no coordinate row.
            load.OwnRowsNull = load.Row[4] == 0 && er.IsNull(load.Fields[4]);
        } catch (const std::exception&) {
            // A number that does not read: each is read where it is used,
            // so that an id or kind that does not read fails the load and
            // another number drops the element.
            load.Whole = false;
            bool null = false;
            load.Row[0] = er.GetDouble(load.Fields[0], null);
            load.Row[1] = er.GetDouble(load.Fields[1], null);
        }
        const auto id = static_cast<int32_t>(load.Row[0]);
        const auto type = static_cast<int32_t>(load.Row[1]);
        TQMV_ID* e = NewElement(type == 1 || type == 2 ? type : 0);
        try {
            // NewElement makes the element of the kind asked.
            if (type == 1)
                static_cast<TQMV_YQVPolyline*>(e)->ReadRows(load);
            else if (type == 2)
                static_cast<TQMV_YQVPolygon*>(e)->ReadRows(load);
            else
                static_cast<TQMV_YQVPoint*>(e)->ReadRows(load);
            // The element is owned since NewElement; this call only enters it in the index under
            // the id that ReadRows has set.
            Register(e, nullptr);
        } catch (const std::exception&) {
            // A row that does not read is dropped; the rest loads.
            FreeElements({e});
            std::erase_if(elements_, [&](const std::unique_ptr<TQMV_ID>& p) { return p.get() == e; });
            // ReadRows may fail before or after moving on. If the recordset still stands on the
            // failed id it is moved by one; otherwise it already shows another element, which a
            // further step would lose.
            if (!elements->Eof() && elements->GetInteger("PointID") == id) elements->MoveNext();
        }
        // With 2500 rows, progress is reported at 1000, 2000 and 2500 as 0.4, 0.8 and 1. Dropped
        // rows count as well, and the test for count keeps the division from zero.
        if (count > 0 && (++done % 1000 == 0 || done == count)) Host().StepProgress(static_cast<double>(done) / count);
    }
}

void TQMV_YQV::Load() {
    Host().ShowProgress("Read Gis Process --- ");
    try {
        // The elements come first, so that they stand in the id index before the map rows below
        // are read.
        ReadBaseElements();
        // Gives one row for each layer of a map that holds a top-level object, sorted so that the
        // rows of one map type and one map stand together. Min is there because a grouped query
        // allows no bare column outside the grouping.
        auto rs = Database->OpenRecordset(
            "SELECT AldoraMap.MapType AS MapType, Min(AldoraReceiverInfo.RID) AS RID, Min(AldoraReceiverInfo.RName) AS RName, "
            "Min(AldoraReceiverInfo.Comment) AS RNumber, AldoraMap.MapID AS MapID, AldoraMap.MapName AS MapName, "
            "AldoraObject.LayerID "
            "AS LayerID, Min(Layers.LayerName) AS LayerName FROM (AldoraMap LEFT JOIN AldoraReceiverInfo ON AldoraMap.MapType = "
            "AldoraReceiverInfo.RID) INNER JOIN (AldoraObject LEFT JOIN Layers ON AldoraObject.LayerID = Layers.LayerID) ON "
            "AldoraMap.MapID = AldoraObject.MapID WHERE AldoraObject.ParentID = 0 OR AldoraObject.ParentID IS NULL GROUP BY "
            "AldoraMap.MapType, AldoraMap.MapID, AldoraMap.MapName, AldoraObject.LayerID ORDER BY AldoraMap.MapType, "
            "AldoraMap.MapID, "
            "AldoraObject.LayerID");
        TQMV_YQVWork* work = nullptr;
        while (!rs->Eof()) {
            const dao::Variant mt = rs->GetValue("MapType");
            // Rows of map type -1 share one Work receiver, made when the first of them comes. A
            // null type is not -1 and goes to an ordinary receiver.
            if (!mt.IsNull() && mt.AsInt32() == -1) {
                if (!work) {
                    work = static_cast<TQMV_YQVWork*>(AddReceiver(std::make_unique<TQMV_YQVWork>(this, Database)));
                    work->Name = "Work";
                }
                // The loop does not step here, so ReadMaps has to move the recordset on itself.
                work->ReadMaps(*rs);
            } else {
                auto* r = AddReceiver(std::make_unique<TQMV_YQVReceiver>(this, Database));
                r->ReadRows(*rs);
                // A receiver without members may have left the recordset where it was; the step
                // keeps the loop from standing still.
                if (r->Members.Count() == 0 && !rs->Eof()) rs->MoveNext();
            }
        }
    } catch (...) {
        // The progress display is taken down on failure too. The error then goes on to the caller,
        // and the extent is not worked out again.
        Host().HideProgress();
        throw;
    }
    Host().HideProgress();
    Recalculate();
}

TQMV_YQVWork* TQMV_YQV::GetWork() {
    for (TQMV_ID* r : receivers_)
        if (auto* w = dynamic_cast<TQMV_YQVWork*>(r)) return w;
    // None yet: one is made under the same name as in Load and asked for its tree node at once.
    auto* w = static_cast<TQMV_YQVWork*>(AddReceiver(std::make_unique<TQMV_YQVWork>(this, Database)));
    w->Name = "Work";
    w->MakeNode(false);
    return w;
}

TQMV_YQVReceiver* TQMV_YQV::GetDefaultReceiver() {
    // The default receiver is known by its id 0; the name is only given when it has to be made.
    for (TQMV_ID* r : receivers_)
        if (r->ID == 0) return static_cast<TQMV_YQVReceiver*>(r);
    auto* r = AddReceiver(std::make_unique<TQMV_YQVReceiver>(this, Database));
    r->Name = "ALDORA-KQV";
    r->MakeNode(false);
    return r;
}

TQMV_YQVReceiver* TQMV_YQV::FindReceiver(const std::string& name) const {
    for (TQMV_ID* r : receivers_)
        if (static_cast<TQMV_YQVReceiver*>(r)->Name == name) return static_cast<TQMV_YQVReceiver*>(r);
    return nullptr;
}

namespace {

// Goes into alignments, which are layers within a layer, before moving on to the next member.
// Objects are compared with objectID and loose elements with pointID, so an equal number in the
// other kind does not match.
TQMV_ID* FindInLayer(const TQMV_YQVLayer& layer, int32_t pointID, int32_t objectID) {
    for (TQMV_ID* o : layer.Members) {
        if (auto* a = dynamic_cast<TQMV_YQVAlignment*>(o)) {
            if (TQMV_ID* hit = FindInLayer(*a, pointID, objectID)) return hit;
        } else if (auto* obj = dynamic_cast<TQMV_YQVObject*>(o)) {
            // The search ends at the object: it returns the object itself for pointID 0, else the
            // member with that id, or null if the object has none.
            if (obj->ID == objectID) return pointID == 0 ? obj : FindByID(obj->Members, pointID);
        } else if (o->ID == pointID) {
            return o;
        }
    }
    return nullptr;
}

}  // namespace

TQMV_ID* TQMV_YQV::FindObject(int32_t receiverID, int32_t mapID, int32_t pointID, int32_t objectID, int32_t layerID) const {
    auto* receiver = dynamic_cast<TQMV_YQVEntry*>(FindByID(receivers_, receiverID));
    if (!receiver) return nullptr;
    TQMV_ID* map = FindByID(receiver->Members, mapID);
    // FindByID gives one receiver, while a Work receiver may have the same id. If the first does
    // not hold the map, the Work receivers of that id are asked too.
    if (!map)
        for (TQMV_ID* r : receivers_)
            if (auto* w = dynamic_cast<TQMV_YQVWork*>(r); w && w->ID == receiverID) map = FindByID(w->Members, mapID);
    auto* m = dynamic_cast<TQMV_YQVMap*>(map);
    if (!m) return nullptr;
    auto* layer = dynamic_cast<TQMV_YQVLayer*>(FindByID(m->Members, layerID));
    return layer ? FindInLayer(*layer, pointID, objectID) : nullptr;
}

// ---- Collecting ----

void TQMV_YQV::CollectIDs(std::vector<TQMV_ID*>& list, bool includeOthers, std::string& ids, const TQMV_IDList* source) const {
    const TQMV_IDList& src = source ? *source : Selection();
    // Starts from what list already holds, so that nothing is added twice. An object stands for
    // its points and a layer for its direct members, which means that an object inside a layer
    // enters as itself.
    std::unordered_set<TQMV_ID*> seen(list.begin(), list.end());
    auto add = [&](TQMV_ID* o) {
        if (seen.insert(o).second) list.push_back(o);
    };
    for (TQMV_ID* o : src) {
        if (dynamic_cast<TQMV_YQVPoint*>(o))
            add(o);
        else if (auto* obj = dynamic_cast<TQMV_YQVObject*>(o))
            for (TQMV_ID* p : obj->Members) add(p);
        else if (auto* layer = dynamic_cast<TQMV_YQVLayer*>(o))
            for (TQMV_ID* m : layer->Members) add(m);
        else if (includeOthers)
            add(o);
    }
    std::stable_sort(list.begin(), list.end(), [](const TQMV_ID* a, const TQMV_ID* b) { return CompareByID(a, b) < 0; });
    // Written after the sort, so the text has the order of list and also covers what list held on
    // entry.
    ids = GetIDListText(list);
}

// The field points and objects among what was collected, each once, in the
// order of their ids, with the id lists the export and the selection store.
static void SortCollected(const TQMV_IDList& pts, const TQMV_IDList& objs, std::vector<TQMV_ID*>& points,
                          std::vector<TQMV_ID*>& objects, std::string& objectIDs, std::string& pointIDs) {
    // One set serves both lists. Finds are appended to points and objects, while the id texts are
    // written anew for the full vectors, so a caller that wants a single collection passes empty
    // ones.
    std::unordered_set<TQMV_ID*> seen;
    for (TQMV_ID* o : pts)
        if (IsFieldElement(o) && seen.insert(o).second) points.push_back(o);
    for (TQMV_ID* o : objs)
        if (dynamic_cast<TQMV_YQVObject*>(o) && seen.insert(o).second) objects.push_back(o);
    auto byID = [](const TQMV_ID* a, const TQMV_ID* b) { return CompareByID(a, b) < 0; };
    std::stable_sort(points.begin(), points.end(), byID);
    std::stable_sort(objects.begin(), objects.end(), byID);
    pointIDs = IDsText(points);
    objectIDs = IDsText(objects);
}

void TQMV_YQV::CollectSelection(std::vector<TQMV_ID*>& points, std::vector<TQMV_ID*>& objects, TQMV_ID* source,
                                std::string& objectIDs, std::string& pointIDs) const {
    TQMV_IDList pts, objs;
    // Null means the whole model, with the root as a source like any other. The cast is needed
    // because CollectObjects is not const.
    if (!source) source = const_cast<TQMV_YQV*>(this);
    source->CollectObjects(pts, &objs);
    SortCollected(pts, objs, points, objects, objectIDs, pointIDs);
}

void TQMV_YQV::LoadPointCoordinates(const std::string& ids, const std::vector<TQMV_ID*>& elements) {
    if (ids.empty() || elements.empty()) return;
    // ids and elements need not match exactly: a row without an element is skipped, and an element
    // without a row stays as it is.
    std::unordered_multimap<int32_t, TQMV_ID*> byID;
    for (TQMV_ID* e : elements) byID.emplace(e->ID, e);
    std::unordered_set<TQMV_ID*> owners;
    for (const std::string& piece : SplitIDList(ids)) {
        // The test for CoordType 4 stands in the join, so a point without such a coordinate still
        // gives a row; in the WHERE clause that row would be lost.
        auto rs = Database->OpenRecordset(
            WithIDPiece("SELECT AldoraPoint.PointID AS PointID, AldoraPoint.ActiveC AS ActiveC, AldoraPoint.SiteID AS SiteID, "
                        "C.CoordID AS CoordID, "
                        "C.CoordID AS ID, AldoraPoint.SiteBaseID AS SiteBaseID, C.CoordType AS CoordType, " +
                            AxisByState("X", false) + " AS X, " + AxisByState("Y", false) + " AS Y, " + AxisByState("Z", false) +
                            " AS Z FROM AldoraPoint" + kStateJoins +
                            " LEFT JOIN AldoraCoord AS C ON AldoraPoint.PointID = C.PointID AND C.CoordType = 4 WHERE "
                            "AldoraPoint.PointID IN (%s) "
                            "ORDER BY AldoraPoint.PointID",
                        piece));
        for (; !rs->Eof(); rs->MoveNext()) {
            auto [a, b] = byID.equal_range(rs->GetInteger("PointID"));
            for (auto it = a; it != b; ++it) {
                it->second->LoadFromRecordset(*rs);
                if (it->second->Owner) owners.insert(it->second->Owner);
            }
        }
    }
    // Done after all rows and once for each owner, however many of its points were loaded.
    for (TQMV_ID* o : owners) RecalculateUp(o);
}

void TQMV_YQV::ReloadPoints(const TQMV_IDList* source) {
    std::vector<TQMV_ID*> list;
    std::string ids;
    CollectIDs(list, true, ids, source);
    // The rows know only their PointID, so this map leads back to the elements; all elements with
    // the same id get their label built from the row.
    std::unordered_multimap<int32_t, TQMV_ID*> byID;
    for (TQMV_ID* e : list) byID.emplace(e->ID, e);
    for (const std::string& piece : SplitIDList(ids)) {
        auto rs =
            Database->OpenRecordset(WithIDPiece("SELECT AldoraPoint.StyleID, AldoraPoint.PointName AS Name, AldoraPoint.Time, "
                                                "AldoraPoint.RecognizeText, AldoraPoint.State, "
                                                "AldoraPoint.Comment, AldoraPoint.CommentData, AldoraPoint.PointID FROM "
                                                "AldoraPoint WHERE AldoraPoint.PointID IN (%s) ORDER BY "
                                                "AldoraPoint.PointID",
                                                piece));
        for (; !rs->Eof(); rs->MoveNext()) {
            auto [a, b] = byID.equal_range(rs->GetInteger("PointID"));
            for (auto it = a; it != b; ++it) it->second->BuildLabel(*rs);
        }
    }
}

// ---- Map operations ----

void TQMV_YQV::Recalculate() {
    // Started afresh, since uniting can only enlarge a box and after a removal the old one would
    // stay too wide.
    Extent = TExtent3D{};
    for (TQMV_ID* r : receivers_) {
        TExtent3D e;
        r->GetBounds(e);
        Extent.Unite(e);
    }
}

void TQMV_YQV::RemoveObject(TQMV_ID* entry) {
    receivers_.Remove(entry);
    Recalculate();
}

void TQMV_YQV::DeleteSelected() {
    TQMV_IDList& sel = Selection();
    // Each entry once, however often the list names it.
    std::vector<TQMV_ID*> objects, elements;
    std::unordered_set<TQMV_ID*> seen;
    // An object is taken because it is in the list, but a field element must also have its
    // Selected flag set.
    for (TQMV_ID* o : sel) {
        if (!seen.insert(o).second) continue;
        if (dynamic_cast<TQMV_YQVObject*>(o))
            objects.push_back(o);
        else if (IsFieldElement(o) && o->Selected)
            elements.push_back(o);
    }
    // The rows first, in one transaction: a failure changes nothing.
    {
        ScopedTransaction tx(*Database);
        std::vector<int32_t> objectIDs;
        for (TQMV_ID* o : objects)
            if (o->ID != 0) objectIDs.push_back(o->ID);
        std::string list;
        for (int32_t id : objectIDs) list += (list.empty() ? "" : ",") + std::to_string(id);
        // The rows in AldoraComp go before the objects they name. Objects with id 0 have no row
        // and are not in the list.
        for (const std::string& piece : SplitIDList(list)) {
            Database->Execute(WithIDPiece("DELETE FROM AldoraComp WHERE AldoraComp.ObjectID IN (%s)", piece));
            Database->Execute(WithIDPiece("DELETE FROM AldoraObject WHERE AldoraObject.ObjectID IN (%s)", piece));
        }
        std::vector<TQMV_ID*> stored;
        for (TQMV_ID* e : elements)
            if (e->ID != 0) stored.push_back(e);
        for (const std::string& piece : SplitIDList(IDsText(stored)))
            Database->Execute(WithIDPiece("DELETE FROM AldoraPoint WHERE AldoraPoint.PointID IN (%s)", piece));
        // The model is changed only after this line, so a throw above leaves it as it was.
        tx.Commit();
    }
    for (TQMV_ID* o : objects) {
        // Taken off the selection before Delete, so that the list does not name an object that is
        // gone.
        sel.Remove(o);
        auto* obj = static_cast<TQMV_YQVObject*>(o);
        // Its row is gone already: the object only leaves the model.
        const int32_t id = obj->ID;
        obj->ID = 0;
        obj->Delete(obj);
        (void)id;
    }
    // This also takes the freed elements out of the selection, so the loop below does not touch
    // them.
    FreeElements(elements);
    for (TQMV_ID* o : sel.Items()) o->Selected = false;
    sel.Clear();
    Recalculate();
}

void TQMV_YQV::ExportSelected(TSaveContext& ctx) {
    // The context points to the live selection, not to a copy, so the selection must not change
    // while the export runs.
    ctx.List = &Selection();
    Export(ctx);
}

void TQMV_YQV::Export(TSaveContext& ctx) {
    // A target that is not a TQVX_ObjectListNew, or none at all, ends the call with nothing
    // written.
    auto* target = dynamic_cast<TQVX_ObjectListNew*>(ctx.TargetLayer);
    if (!target) return;
    std::vector<TQMV_ID*> points, objects;
    std::string objectIDs, pointIDs;
    if (ctx.List) {
        TQMV_IDList pts, objs;
        CollectObjectsList(pts, &objs, *ctx.List);
        SortCollected(pts, objs, points, objects, objectIDs, pointIDs);
    } else {
        CollectSelection(points, objects, nullptr, objectIDs, pointIDs);
    }
    target->LoadStored();  // the copies follow every object of the layer
    // Counted after LoadStored: the objects it brings in belong to the layer and must survive the
    // removal in the handler below.
    const size_t before = target->Children.Count();
    ScopedTransaction tx(*target->Database);
    try {
        auto targetRows = target->Database->OpenRecordsetBound("SELECT * FROM Objects WHERE Objects.LayerID = ?", {target->ID});
        // The condition is never true, so the recordset has the columns of Coords but no rows and
        // serves for adding new ones.
        auto coords = target->Database->OpenRecordset("SELECT * FROM Coords WHERE 1=0");
        ctx.Objects = targetRows.get();
        ctx.Coords = coords.get();
        ctx.LayerID = target->ID;
        // Rows pair with the entries by their ids, never by position.
        auto copy = [&](const std::vector<TQMV_ID*>& list, const std::string& ids, const std::string& sql, const char* key) {
            std::unordered_map<int32_t, TQMV_ID*> byID;
            for (TQMV_ID* e : list) byID.try_emplace(e->ID, e);
            for (const std::string& piece : SplitIDList(ids)) {
                auto rs = Database->OpenRecordset(WithIDPiece(sql, piece));
                ctx.Source = rs.get();
                // An export may move the recordset itself. The step below is made only if it still
                // stands on the same id, which also gets it past rows without an element in the
                // list.
                while (!rs->Eof()) {
                    const int32_t id = rs->GetInteger(key);
                    auto it = byID.find(id);
                    if (it != byID.end()) it->second->Export(ctx);
                    if (!rs->Eof() && rs->GetInteger(key) == id) rs->MoveNext();
                }
                // rs ends with this pass, so the context must not keep its address.
                ctx.Source = nullptr;
            }
        };
        if (!points.empty()) copy(points, pointIDs, SelectPointsSQL({"*"}), "PointID");
        if (!objects.empty()) copy(objects, objectIDs, SelectObjectsSQL({"*"}), "ObjectID");
        ctx.Objects = ctx.Coords = nullptr;
        tx.Commit();
    } catch (...) {
        // The recordsets were destroyed when the try block was left, so the context must let go of
        // them. The loop then removes copies from the end: with 10 children before and 13 now,
        // three go.
        ctx.Objects = ctx.Coords = ctx.Source = nullptr;
        // The copies made before the failure leave the target again.
        while (target->Children.Count() > before) target->RemoveObject(target->Children[target->Children.Count() - 1]);
        throw;
    }
    target->Recalculate();
}

void TQMV_YQV::UpdateScreenPosition(TQVX_MapWindow& map) {
    Map = &map;
    UpdateScreenPositionList(map, receivers_);
}

void TQMV_YQV::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    // A model without a valid extent has nothing to draw.
    if (Extent.Valid) DrawList(clip, bmp, inverted, 0, receivers_);
}

void TQMV_YQV::DrawLabels(QImage& bmp, bool inverted) { DrawLabelsList(bmp, inverted, receivers_); }

void TQMV_YQV::GetSelectedBounds(TExtent3D& e) const {
    // Reset first, so an empty selection gives a fresh extent, whatever e held before.
    e = TExtent3D{};
    for (TQMV_ID* o : Selection()) {
        TExtent3D b;
        o->GetBounds(b);
        e.Unite(b);
    }
}

bool TQMV_YQV::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    TQMV_IDList* target = list ? list : &Selection();
    for (TQMV_ID* o : receivers_) o->SelectInRect(target, r, deselect, keep);
    // Shows the first entry of the whole target list, which may have been there before this call.
    if (Tree && target->Count()) Tree->ShowObject((*target)[0]);
    return true;
}

void TQMV_YQV::SetSelected(bool s) { SetSelectedList(s, receivers_); }

void TQMV_YQV::CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) {
    CollectObjectsList(objects, containers, receivers_);
}

void TQMV_YQV::FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) {
    // snap and best go by reference through all receivers, so a later one competes with what an
    // earlier one found.
    FindNearestList(snap, best, lon, lat, tolerance, receivers_);
}

void TQMV_YQV::ExportMapInfo(RTABHandls& h) {
    for (TQMV_ID* r : receivers_) r->ExportMapInfo(h);
}
void TQMV_YQV::ExportShape(RSHPHandls& h) {
    for (TQMV_ID* r : receivers_) r->ExportShape(h);
}
void TQMV_YQV::ExportDXF(RDXFParams& p) {
    for (TQMV_ID* r : receivers_) r->ExportDXF(p);
}
void TQMV_YQV::ExportText(RTXTFile& f) {
    for (TQMV_ID* r : receivers_) r->ExportText(f);
}

void TQMV_YQV::ExportKML(std::vector<std::string>& lines) {
    // The folder opened here is closed below, and the lines of the receivers have to fall between
    // the two.
    lines.push_back(kml::KmlFolderStart(Host().SurveyCaption()));
    for (TQMV_ID* r : receivers_) r->ExportKML(lines);
    lines.push_back(kml::KmlFolderEnd());
}

bool TQMV_YQV::ExportYQVFile(const std::string& path, const TQMV_IDList* list) {
    TQMV_IDList elements;
    CollectObjectsList(elements, nullptr, list ? *list : receivers_);
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> seen;
    // Elements with ids 7, 0, 3, 7 give 3, 7 after the sort: 0 has no stored row, and one id may
    // belong to several elements.
    for (TQMV_ID* o : elements)
        if (IsFieldElement(o) && o->ID != 0 && seen.insert(o->ID).second) ids.push_back(o->ID);
    std::sort(ids.begin(), ids.end());
    return Host().WriteYQVFile(ids, path);
}

void TQMV_YQV::ExportProjectXml(std::string& out, int level) {
    // The receivers are written one level deeper, from inside the callback, so that they land
    // within the folder.
    AppendExchangeFolder(out, level, {}, "GIS", [&] {
        for (TQMV_ID* r : receivers_) r->ExportProjectXml(out, level + 1);
    });
}

}  // namespace qvx
