/*
 * Holds the object layers of a project as one group on the map: it reads them from the Layers
 * table, creates and removes them, and passes drawing, selection and export calls on to them. The
 * vector layers_ owns the layers, while the pointers handed out are borrowed and end with
 * RemoveObject or the group. Edits and exports start from Gather, which turns a selection into a
 * list of objects sorted by ID; the loops that pair objects with table rows depend on that order.
 * Changes of content are followed by Recalculate, because Draw does nothing while the united
 * bounds are invalid. InstallDinLayers sets the style pool and the hook that builds and loads a
 * group for a project.
 */
#include "maps/DinLayers.h"
#include "maps/Exports.h"
#include "maps/Fans.h"
#include "maps/NmeaLayers.h"

#include "kml/Writer.h"

#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "jet/Recordset.h"
#include "processing/ProcessManager.h"
#include "project/ObjectList.h"
#include "utils/GccBugs.h"

#include <algorithm>
#include <filesystem>
#include <cmath>

namespace qvx {
namespace {

// The window sits in a function-local static, so it is constructed on first use, whatever order
// other statics start in. SetLoadProgress assigns through the returned reference.
LoadProgressWindow& LoadWindow() {
    static LoadProgressWindow window;
    return window;
}
TLayerStyleDialog* g_styleDialog = nullptr;

// Images of the object kinds in menus: point, polyline, polygon.
int MenuImageOf(const TQMV_ID* o) {
    // Type 0 gives image 96 and type 1 gives 100; whatever other type a TDinObject reports gets
    // the polygon image 98. An object of another class gets -1.
    if (const auto* d = dynamic_cast<const TDinObject*>(o)) return d->ObjectType() == 0 ? 96 : d->ObjectType() == 1 ? 100 : 98;
    return -1;
}

std::string NameOf(const TQMV_ID* o) {
    // GetName fills a string passed in; this wrapper lets the name be used inside an expression.
    std::string n;
    o->GetName(n);
    return n;
}

// The export attributes of every export but the exchange document's.
const std::vector<std::string> kExportFields{"Comment", "CommentData", "RecognizeText", "Time", "State", "CodeNum", "Code"};

// Attributes attached for an export are removed again whatever happens.
struct AttributesGuard {
    // The guard keeps a reference, so the vector has to be declared before it and must keep its
    // objects until the guard is destroyed.
    std::vector<TQMV_ID*>& objects;
    ~AttributesGuard() {
        for (TQMV_ID* o : objects) o->ClearAttributes();
    }
};

// The box is returned as minimum x, minimum y, maximum x, maximum y. It starts inverted, so the
// first finite vertex sets all four sides: after (3, 7) alone it is 3, 7, 3, 7. The vertices are
// taken in the coordinates of the export, so coords must be the same as the file later uses.
std::array<double, 4> PlanBounds(const std::vector<TQMV_ID*>& objects, const TExportCoords& coords) {
    std::array<double, 4> b{1e308, 1e308, -1e308, -1e308};
    for (TQMV_ID* o : objects)
        for (const Vec3& v : ExportShapeOf(*o, coords).Vertices) {
            // A vertex is dropped whole when either plan coordinate is not finite; an infinite
            // value would stretch the box without limit.
            if (!std::isfinite(v[0]) || !std::isfinite(v[1])) continue;
            b[0] = std::min(b[0], v[0]);
            b[1] = std::min(b[1], v[1]);
            b[2] = std::max(b[2], v[0]);
            b[3] = std::max(b[3], v[1]);
        }
    return b;
}

}  // namespace

void SetLoadProgress(LoadProgressWindow window) { LoadWindow() = std::move(window); }
// The dialog stays the property of the caller; only the pointer is kept, and EditStyle returns at
// once while it is null.
void SetLayerStyleDialog(TLayerStyleDialog* dialog) { g_styleDialog = dialog; }
TLayerStyleDialog* LayerStyleDialog() { return g_styleDialog; }
progress::Report ShowLoadProgress(const std::string& caption, bool cancelEnabled) {
    // With no window installed the caller gets a default-constructed report, so loading code needs
    // no check of its own for a missing window.
    return LoadWindow() ? LoadWindow()(caption, cancelEnabled) : progress::Report();
}

// The group has no owner above it, hence the null first argument. The database may be null as
// well: LoadLayers then loads nothing and WriteLayerRecord returns 0.
TQMV_DinLayers::TQMV_DinLayers(TXNV_Database* database) : TQMV_ID(nullptr, database), TQVX_Layer("Dynamic Layers") {}

TQMV_DinLayers::~TQMV_DinLayers() {
    // Receiving layers stop (and write their logs) while the receiver exists.
    for (auto& l : layers_)
        if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(l.get())) nmea->Stop();
    nmeaReceiver_.reset();
    // Layers go without touching their rows; the selection list forgets them.
    for (auto& l : layers_) l->Clear();
}

// Turns each row of the query into a layer object, fills in its number, kind and style, loads its
// objects and appends it. Layers are appended to those already held, so a second call on the same
// group would add them again.
void TQMV_DinLayers::LoadLayers() {
    if (!Database) return;
    // The query leaves out layers of type 2. Count gives the number of stored objects per layer,
    // so that an empty layer can skip the loading step below.
    auto rs = Database->OpenRecordsetFmt(
        "SELECT Layers.*, (SELECT COUNT(ObjectID) FROM Objects WHERE Objects.LayerID = Layers.LayerID) As Count FROM Layers "
        "WHERE "
        "(Layers.Type<>%d)",
        2);
    for (; !rs->Eof(); rs->MoveNext()) {
        // Type 4 becomes a draw layer and type 3 an NMEA layer; other types become a plain object
        // list. The class chosen here also decides which load routine runs further down.
        const int type = rs->GetInteger("Type");
        std::unique_ptr<TQVX_ObjectListNew> layer;
        if (type == 4)
            layer = std::make_unique<TQMV_DrawLayers>(this, Database, rs->GetString("LayerName"));
        else if (type == 3)
            layer = std::make_unique<TQMV_NMEALayers>(this, Database, rs->GetString("LayerName"));
        else
            layer = std::make_unique<TQVX_ObjectListNew>(this, Database, rs->GetString("LayerName"));
        layer->ID = rs->GetInteger("LayerID");
        // Fan and NMEA layers keep their kind, so that they are written back as such.
        layer->LayerType = rs->GetInteger("Type");
        layer->Number = rs->GetInteger("Num");
        // StyleID 0 means no style of the pool. Otherwise the pool's style is copied by value into
        // the layer's own style, so a later edit of the layer does not change the pool's entry.
        const int32_t styleID = rs->GetInteger("StyleID");
        if (TStylePool* pool = StylePool(); pool && styleID)
            if (TXNV_LayerProps* s = pool->LayerPropsByID(styleID)) *layer->OwnStyle = *s;
        // Set after the copy and outside the pool test, so the number from the row is kept even
        // when there is no pool or the pool does not know the style.
        layer->OwnStyle->StyleID = styleID;
        layer->Map = map_;
        // A layer without stored objects only computes its bounds. The casts test the special
        // kinds first, since a plain LoadObjects call is the fallback for the rest.
        if (rs->GetInteger("Count") < 1)
            layer->Recalculate();
        else if (auto* fans = dynamic_cast<TQMV_DrawLayers*>(layer.get()))
            LoadFanLayer(*fans);
        else if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(layer.get()))
            nmea->LoadNMEALayer();
        else
            layer->LoadObjects();
        layers_.push_back(std::move(layer));
    }
    // The bounds of the group can be united only now, when the bounds of the loaded layers are
    // known.
    Recalculate();
}

// Takes over the layer and returns a borrowed pointer to it. Growth of the vector moves the
// unique_ptrs and not the layers, so pointers returned earlier stay good. Callers pass false for
// recalculate when the layer is still empty and cannot change the bounds.
TQVX_ObjectListNew* TQMV_DinLayers::AddLayer(std::unique_ptr<TQVX_ObjectListNew> layer, bool recalculate) {
    layer->Owner = this;
    layer->Map = map_;
    layers_.push_back(std::move(layer));
    if (recalculate) Recalculate();
    return layers_.back().get();
}

// Compares the exact name and looks at no kind, so the first layer of that name wins, be it plain,
// draw or NMEA.
TQVX_ObjectListNew* TQMV_DinLayers::FindLayer(const std::string& name) const {
    for (const auto& l : layers_)
        if (l->Name == name) return l.get();
    return nullptr;
}

// Finds the layer or creates it. A new layer gets its table row through WriteLayer before the map
// hears of it. Because FindLayer ignores the kind, the result can also be a draw or NMEA layer of
// that name.
TQVX_ObjectListNew* TQMV_DinLayers::GetLayer(const std::string& name, bool clear) {
    TQVX_ObjectListNew* layer = FindLayer(name);
    if (!layer) {
        layer = AddLayer(std::make_unique<TQVX_ObjectListNew>(this, Database, name), false);
        layer->WriteLayer();
        if (map_) map_->AddLayer(layer, true);
    }
    if (clear) layer->Clear();
    return layer;
}

// Skips layers of other kinds that bear the name, so a draw layer is found even behind a plain
// layer called the same.
TQMV_DrawLayers* TQMV_DinLayers::FindDrawLayer(const std::string& name) const {
    for (const auto& l : layers_)
        if (auto* fans = dynamic_cast<TQMV_DrawLayers*>(l.get()); fans && l->Name == name) return fans;
    return nullptr;
}

// Works like GetLayer but searches draw layers alone: if just a plain layer has this name, a draw
// layer of the same name is added beside it.
TQMV_DrawLayers* TQMV_DinLayers::GetDrawLayer(const std::string& name, bool clear) {
    TQMV_DrawLayers* layer = FindDrawLayer(name);
    if (!layer) {
        // The static_cast holds because AddLayer returns the very object just passed in.
        layer = static_cast<TQMV_DrawLayers*>(AddLayer(std::make_unique<TQMV_DrawLayers>(this, Database, name), false));
        layer->WriteLayer();
        if (map_) map_->AddLayer(layer, true);
    }
    if (clear) layer->Clear();
    return layer;
}

// Unlike GetDrawLayer, a layer of another kind with this name is an error here and throws, so no
// second layer of the name is created.
TQMV_NMEALayers* TQMV_DinLayers::GetNMEALayer(const std::string& name, const std::string& receiver, bool clear) {
    TQVX_ObjectListNew* found = FindLayer(name);
    auto* layer = dynamic_cast<TQMV_NMEALayers*>(found);
    if (!found) {
        layer = static_cast<TQMV_NMEALayers*>(AddLayer(std::make_unique<TQMV_NMEALayers>(this, Database, receiver), false));
        // The constructor was given the receiver, so the layer's name has to be set before
        // WriteLayer stores the row.
        layer->Name = name;
        layer->WriteLayer();
        if (map_) map_->AddLayer(layer, true);
    } else if (!layer) {
        throw ExceptionQVX("Layer " + name + " is no NMEA layer");
    }
    if (clear) layer->Clear();
    return layer;
}

// One receiver can feed several layers; those that are receiving from it are stopped, and layers
// of the same receiver that are not receiving are left alone.
void TQMV_DinLayers::StopNMEAReceiver(const std::string& receiver) {
    for (const auto& l : layers_)
        if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(l.get()); nmea && nmea->Receiving && nmea->ReceiverName == receiver)
            nmea->Stop();
}

// Creates the receiver on first request and keeps it for the group. Without an installed maker the
// result is null, and a later call tries again.
TNmeaReceiverLink* TQMV_DinLayers::NmeaReceiver() {
    if (!nmeaReceiver_ && NmeaReceiverMaker()) nmeaReceiver_ = NmeaReceiverMaker()();
    return nmeaReceiver_.get();
}

void TQMV_DinLayers::NmeaPositionsStored(int32_t streamID) {
    // The layers to poll are collected first, because an append to layers_ during the loop could
    // reallocate the vector and invalidate its iterators. The catch sits inside the second loop,
    // so a failing layer does not keep the others from being polled.
    std::vector<TQMV_NMEALayers*> polling;
    for (const auto& l : layers_)
        if (auto* nmea = dynamic_cast<TQMV_NMEALayers*>(l.get()); nmea && nmea->Receiving && nmea->StreamID == streamID)
            polling.push_back(nmea);
    // A hand-over appends a layer; the list was taken before.
    for (TQMV_NMEALayers* nmea : polling) {
        try {
            nmea->Poll();
        } catch (const std::exception& e) {
            // The positions stay in NmeaData; the next message tries again.
            MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
    }
}

void TQMV_DinLayers::RefreshFans() {
    for (const auto& l : layers_)
        if (auto* fans = dynamic_cast<TQMV_DrawLayers*>(l.get())) RefreshLayerFans(*fans);
}

// Finds the row by name and type together, edits it when present and adds it when not. Two layers
// of one name but different type therefore have separate rows. Returns the row's LayerID, or 0
// without a database.
int32_t TQMV_DinLayers::WriteLayerRecord(const std::string& name, int type, int number) {
    if (!Database) return 0;
    auto rs = Database->OpenRecordsetBound("SELECT * FROM Layers WHERE LayerName = ? AND Type = ?", {name, type});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("LayerName", name);
    rs->SetValue("Type", type);
    rs->SetValue("Num", number);
    // Read before Update, while the recordset still stands on the row being edited or added; as in
    // DAO, an added row need not be the current one after Update.
    const int32_t id = rs->GetInteger("LayerID");
    rs->Update();
    return id;
}

// Removes either the whole set of layers or just those without objects. The candidates are
// collected first, since deleting a layer erases it from layers_ and would break a loop over that
// vector.
void TQMV_DinLayers::DeleteLayers(bool all) {
    std::vector<TQVX_ObjectListNew*> doomed;
    for (const auto& l : layers_)
        if (all || l->ObjectCount() == 0) doomed.push_back(l.get());
    for (TQVX_ObjectListNew* l : doomed) l->Delete(l);  // takes it out of the group, which frees it
    Recalculate();
}

// Passes the map on to the layers present now; layers added later receive map_ in AddLayer or
// LoadLayers.
void TQMV_DinLayers::SetMap(TQVX_MapWindow* map) {
    map_ = map;
    for (auto& l : layers_) l->Map = map;
}

// Starts from an empty extent and unites the valid ones, so the bounds can shrink after a
// deletion. Layers with invalid bounds are left out.
void TQMV_DinLayers::Recalculate() {
    Bounds = TExtent3D::Empty();
    for (const auto& l : layers_)
        if (l->Bounds.Valid) Bounds.Unite(l->Bounds);
}

// Takes the layer out of the vector. An unknown pointer removes nothing and merely recomputes the
// bounds.
void TQMV_DinLayers::RemoveObject(TQMV_ID* layer) {
    // Declared first so that the layer is destroyed last, when the function returns: its
    // destructor then runs after the vector has been changed and the bounds are recomputed.
    std::unique_ptr<TQVX_ObjectListNew> freed;
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const auto& l) { return l.get() == layer; });
    if (it != layers_.end()) {
        freed = std::move(*it);
        layers_.erase(it);
    }
    Recalculate();
}

void TQMV_DinLayers::DeleteSelected() {
    // With a map, an empty selection list ends the call early. Without a map the layers are asked
    // directly.
    if (map_ && map_->SelectionList().Count() == 0) return;
    for (auto& l : layers_) l->DeleteSelected();
    Recalculate();
}

// Builds the working set for edits and exports. A null list means the objects of all layers in
// this group; an entry that is one of our layers stands for its children, a single object counts
// when its owner is one of our layers, and anything else is dropped.
std::vector<TQMV_ID*> TQMV_DinLayers::Gather(const TQMV_IDList* list) const {
    std::vector<TQMV_ID*> out;
    const auto isOurs = [&](const TQMV_ID* owner) {
        return std::any_of(layers_.begin(), layers_.end(), [&](const auto& l) { return l.get() == owner; });
    };
    if (!list) {
        for (const auto& l : layers_) {
            // LoadStored runs before Children is read, here and in the branch for a given list;
            // keep that order in new code.
            l->LoadStored();
            out.insert(out.end(), l->Children.begin(), l->Children.end());
        }
    } else {
        for (TQMV_ID* o : *list) {
            if (auto* layer = dynamic_cast<TQVX_ObjectListNew*>(o); layer && isOurs(layer)) {
                layer->LoadStored();
                out.insert(out.end(), layer->Children.begin(), layer->Children.end());
            } else if (isOurs(o->Owner)) {
                out.push_back(o);
            }
        }
    }
    // Ascending IDs are what the row loops in EditStyle and AttachExportAttributes rely on.
    // Sorting also brings repeats together for unique: a list holding object 5 and its layer with
    // objects 3 and 5 gives 3, 5, 5 and ends as 3, 5.
    std::sort(out.begin(), out.end(), [](const TQMV_ID* a, const TQMV_ID* b) { return a->ID < b->ID; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void TQMV_DinLayers::ExportSelected(TSaveContext& ctx) {
    if (!map_) return;
    // The context borrows the map's selection list for this export. The pointer is cleared
    // afterwards, and a null list would make Export take the whole group.
    ctx.List = &map_->SelectionList();
    Export(ctx);
    ctx.List = nullptr;
}

// Copies the gathered objects into the target layer; a target that is not an object list ends the
// call without effect.
void TQMV_DinLayers::Export(TSaveContext& ctx) {
    auto* target = dynamic_cast<TQVX_ObjectListNew*>(ctx.TargetLayer);
    if (!target) return;
    // Each source layer copies its own objects, its rows read a piece of ids
    // at a time.
    const std::vector<TQMV_ID*> objects = Gather(ctx.List);
    // The objects were gathered before the first copy, so copies that land in a layer of this
    // group are not copied again.
    for (const auto& l : layers_) {
        std::vector<TQMV_ID*> mine;
        for (TQMV_ID* o : objects)
            if (o->Owner == l.get()) mine.push_back(o);
        if (mine.empty()) continue;
        const auto copies = l->CopyObjectsTo(*target, mine);
        // Ends as the ID of the last copy made from the last layer that had any, and stays
        // untouched when nothing was copied.
        if (!copies.empty()) ctx.NewID = copies.back()->ID;
    }
    Recalculate();
}

void TQMV_DinLayers::UpdateScreenPosition(TQVX_MapWindow& map) {
    SetMap(&map);
    for (auto& l : layers_) l->UpdateScreenPosition(map);
}

// The extent is reset first, so without a map, or with nothing selected in this group, the caller
// gets an empty extent and not its old value.
void TQMV_DinLayers::GetSelectedBounds(TExtent3D& e) const {
    e = TExtent3D::Empty();
    if (!map_) return;
    for (TQMV_ID* o : Gather(&map_->SelectionList())) {
        TExtent3D b;
        o->GetBounds(b);
        if (b.Valid) e.Unite(b);
    }
}

void TQMV_DinLayers::Draw(const QRect& clip, QImage& bmp, bool inverted) {
    // Relies on Bounds being up to date: after a change of content the layers stay undrawn until
    // Recalculate has found a valid extent.
    if (!Bounds.Valid) return;
    for (auto& l : layers_) l->Draw(clip, bmp, inverted);
}

void TQMV_DinLayers::DrawLabels(QImage& bmp, bool inverted) {
    for (auto& l : layers_) l->DrawLabels(bmp, inverted);
}

bool TQMV_DinLayers::SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) {
    // The result is true whether or not a layer found something; the hits are to be read from the
    // list.
    for (auto& l : layers_) l->SelectInRect(list, r, deselect, keep);
    return true;
}

void TQMV_DinLayers::SetSelected(bool s) {
    for (auto& l : layers_) l->SetSelected(s);
}

void TQMV_DinLayers::CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) {
    for (auto& l : layers_) l->CollectObjects(objects, containers);
}

void TQMV_DinLayers::FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) {
    // snap and best go by reference from one layer to the next, so a later layer starts with what
    // the earlier ones have found.
    for (auto& l : layers_) l->FindNearest(snap, best, lon, lat, tolerance);
}

void TQMV_DinLayers::ExportMapInfo(RTABHandls& h) {
    for (auto& l : layers_) l->ExportMapInfo(h);
}
void TQMV_DinLayers::ExportShape(RSHPHandls& h) {
    for (auto& l : layers_) l->ExportShape(h);
}
void TQMV_DinLayers::ExportDXF(RDXFParams& p) {
    for (auto& l : layers_) l->ExportDXF(p);
}
void TQMV_DinLayers::ExportText(RTXTFile& f) {
    for (auto& l : layers_) l->ExportText(f);
}

void TQMV_DinLayers::ExportKML(std::vector<std::string>& lines) {
    lines.push_back(kml::KmlFolderStart("Dynamic Layers"));
    for (auto& l : layers_) l->ExportKML(lines);
    lines.push_back(kml::KmlFolderEnd());
}

void TQMV_DinLayers::ExportProjectXml(std::string& out, int depth) {
    AppendExchangeFolder(out, depth, {}, "Dynamic Layers", [&] {
        // The layers are written one level deeper than the folder line, which has the given depth.
        for (auto& l : layers_) l->ExportProjectXml(out, depth + 1);
    });
}

// ---- Menus ----

std::vector<TMapMenuItem> TQMV_DinLayers::LayerSelectionMenus() {
    // Builds one entry per visible layer that has selected children, labelled with their number,
    // for example "Roads (3)". Layers without a style count as not visible.
    std::vector<TMapMenuItem> menus;
    for (auto& l : layers_) {
        if (!l->Style || !l->Style->Visible) continue;
        size_t n = 0;
        for (TQMV_ID* o : l->Children) n += o->Selected ? 1 : 0;
        if (n == 0) continue;
        TQVX_ObjectListNew* layer = l.get();
        TMapMenuItem item{l->Name + " (" + std::to_string(n) + ")", 91, layer, {}, {}};
        // The action keeps bare pointers to the layer and this group, so the menu must not be used
        // after either is gone.
        item.Items.push_back({"Delete", -1, layer, {}, [this, layer] {
                                  layer->DeleteSelected();
                                  Recalculate();
                              }});
        menus.push_back(std::move(item));
    }
    return menus;
}

std::vector<TMapMenuItem> TQMV_DinLayers::SelectionMenu() {
    std::vector<TMapMenuItem> menus;
    if (!map_) return menus;
    for (TQMV_ID* o : Gather(&map_->SelectionList())) {
        // The menu stops at 52 entries. As Gather sorts by ID, these are the selected objects with
        // the 52 lowest IDs.
        if (menus.size() == 52) break;
        TMapMenuItem item{NameOf(o), MenuImageOf(o), o, {}, {}};
        item.Items.push_back({"Delete", -1, o, {}, [o] { o->Delete(o); }});
        menus.push_back(std::move(item));
    }
    return menus;
}

// ---- The style dialog ----

void TQMV_DinLayers::EditStyle(TQMV_ID* source) {
    // A null source edits the map's selection; otherwise the source is a layer, which stands for
    // its objects, or one object. The changes go to the Objects rows, for a layer also to its own
    // style, and then into the loaded objects.
    if (!g_styleDialog || !Database) return;
    auto* sourceLayer = dynamic_cast<TQVX_ObjectListNew*>(source);
    TQMV_IDList one;
    const TQMV_IDList* list = nullptr;
    if (!source) {
        if (!map_) return;
        list = &map_->SelectionList();
    } else {
        one.Add(source);
        list = &one;
    }
    std::vector<TQMV_ID*> objects = Gather(list);
    if (objects.empty()) return;

    // The kinds present decide which parts the dialog offers: points bring image, text and label,
    // polylines the line part, polygons the area part.
    bool points = false, lines = false, areas = false;
    for (TQMV_ID* o : objects)
        if (const auto* d = dynamic_cast<const TDinObject*>(o)) {
            points |= d->ObjectType() == 0;
            lines |= d->ObjectType() == 1;
            areas |= d->ObjectType() == 2;
        }
    AEEqualType parts;
    MZ_GCC_BUG_IGNORE("-Wstringop-overflow")  // GCC bug 107852: vector insert of a list
    if (points) parts.insert(parts.end(), {EEqualType::eetImage, EEqualType::eetText, EEqualType::eetLabel});
    MZ_GCC_BUG_END
    if (lines) parts.push_back(EEqualType::eetPolyline);
    if (areas) parts.push_back(EEqualType::eetPolygon);

    // For a layer its own style is the starting point, otherwise that of the object with the
    // lowest ID. The copy in reference stays unedited, so that GetDifferences can later tell which
    // parts the user changed.
    const TXNV_LayerProps* referencePtr = sourceLayer ? sourceLayer->Style : objects.front()->GetStyle();
    const TXNV_LayerProps reference = referencePtr ? *referencePtr : TXNV_LayerProps();
    TXNV_LayerProps working = reference;
    bool useLayerStyle = sourceLayer != nullptr;
    if (!g_styleDialog->Execute("Layer style", 1, working, parts, useLayerStyle)) return;

    std::string ids;
    for (TQMV_ID* o : objects) ids += (ids.empty() ? "" : ",") + std::to_string(o->ID);
    const std::vector<std::string> pieces = SplitIDList(ids);
    TXNV_Database& db = *Database;
    // The updates of objects, styles and layers form one transaction; an exception on the way
    // rolls the tables back and is passed on to the caller.
    db.BeginTrans();
    try {
        // The pieces hold only our own integer ids.
        for (const std::string& piece : pieces)
            db.Execute(std::string("UPDATE Objects SET Objects.LayerStyle=") + (useLayerStyle ? "0" : "-1") +
                       " WHERE (Objects.ObjectID in (" + piece + "))");
        const AEEqualType changed = GetDifferences(working, reference);
        if (sourceLayer) {
            // The assignment below overwrites the whole style, so its number and name are put
            // aside and restored: the layer takes over the new look but keeps its identity.
            // Layers.StyleID is written after the style is saved.
            const int32_t styleID = sourceLayer->Style->StyleID;
            const std::string name = sourceLayer->Style->LayerName;
            *sourceLayer->Style = working;
            sourceLayer->Style->StyleID = styleID;
            sourceLayer->Style->LayerName = name;
            sourceLayer->Style->SaveByStyleID(db);
            db.ExecuteBound("UPDATE Layers SET StyleID=? WHERE LayerID=?", {sourceLayer->Style->StyleID, sourceLayer->ID});
        }
        // Rows and objects both ascend by ID, so one forward walk pairs them, and next carries on
        // from piece to piece. With objects 4, 7 and 9 and a row 7, next passes 4 and stops at 7.
        // A row without a loaded object is skipped.
        size_t next = 0;
        for (const std::string& piece : pieces) {
            auto rs = db.OpenRecordset(
                "SELECT Objects.StyleID, Objects.LayerStyle,Objects.ObjectName AS "
                "Name,Objects.Time,Objects.Comment,Objects.CommentData, "
                "Objects.ObjectID FROM Objects WHERE (Objects.ObjectID in (" +
                piece + "))  ORDER BY Objects.ObjectID");
            for (; !rs->Eof(); rs->MoveNext()) {
                const int32_t id = rs->GetInteger("ObjectID");
                while (next < objects.size() && objects[next]->ID < id) ++next;
                if (next == objects.size() || objects[next]->ID != id) continue;
                TQMV_ID* o = objects[next];
                // For a layer edit, or when no part differs, the object just reloads its style
                // from the row. The other branch has to merge a style per object.
                if (sourceLayer || changed.empty()) {
                    o->LoadStyle(rs.get(), nullptr);
                } else {
                    // The new parts over the object's own style, shared with an
                    // equal style of the project when there is one.
                    TXNV_LayerProps candidate = working;
                    if (const TXNV_LayerProps* own = o->GetStyle()) {
                        // Parts the user left alone come back from the object's own style. If just
                        // the polyline part changed, the other four kinds are listed here, and a
                        // mixed selection keeps its differing symbols and fills.
                        AEEqualType unchanged;
                        for (EEqualType t : {EEqualType::eetImage, EEqualType::eetPolyline, EEqualType::eetPolygon,
                                             EEqualType::eetText, EEqualType::eetLabel})
                            if (std::find(changed.begin(), changed.end(), t) == changed.end()) unchanged.push_back(t);
                        AssignTypes(candidate, *own, unchanged);
                    }
                    // The number copied from the dialog's style does not describe the merged look,
                    // so it is cleared before FindOrAddStyle supplies the number to use.
                    candidate.StyleID = 0;
                    const int32_t styleID = FindOrAddStyle(db, candidate);
                    TXNV_LayerProps* shared = StylePool() ? StylePool()->LayerPropsByID(styleID) : nullptr;
                    if (!shared) {
                        // A style the pool does not return is kept in styles_, which owns it for
                        // the objects pointing to it. The elements are unique_ptrs, so the
                        // addresses survive growth of the vector.
                        auto it =
                            std::find_if(styles_.begin(), styles_.end(), [&](const auto& st) { return st->StyleID == styleID; });
                        if (it == styles_.end()) {
                            styles_.push_back(std::make_unique<TXNV_LayerProps>(candidate));
                            // push_back may have reallocated the vector, so the iterator is taken
                            // anew.
                            it = styles_.end() - 1;
                        }
                        shared = it->get();
                    }
                    o->LoadStyle(rs.get(), shared);
                }
                // Comes after LoadStyle in both branches, so the label is built with the new style
                // in place, from the same row.
                o->BuildLabel(*rs);
            }
        }
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// ---- Exports ----

void TQMV_DinLayers::AttachExportAttributes(const std::vector<std::string>& fields, std::vector<TQMV_ID*>& objects) {
    // Reads the Objects rows and hangs the wanted fields on the objects as attributes. The objects
    // must be sorted by ID, as Gather leaves them, because the rows are matched in one forward
    // walk.
    if (!Database || objects.empty()) return;
    std::string ids;
    for (TQMV_ID* o : objects) ids += (ids.empty() ? "" : ",") + std::to_string(o->ID);
    size_t next = 0;
    for (const std::string& piece : SplitIDList(ids)) {
        // The pieces hold only our own integer ids.
        auto rs = Database->OpenRecordset("SELECT * FROM Objects WHERE (Objects.ObjectID in (" + piece +
                                          ")) ORDER BY Objects.ObjectID");
        for (; !rs->Eof(); rs->MoveNext()) {
            const int32_t id = rs->GetInteger("ObjectID");
            while (next < objects.size() && objects[next]->ID < id) ++next;
            // next stays on the first match, so several objects with the same ID each receive the
            // attributes.
            for (size_t k = next; k < objects.size() && objects[k]->ID == id; ++k)
                for (const std::string& f : fields) {
                    // A field the table does not have is passed over, and the object simply lacks
                    // that attribute.
                    if (rs->Recordset()->FieldIndex(f) < 0) continue;
                    const dao::Variant v = rs->GetValue(f);
                    // Three fields are exported under other names: Comment becomes GeodeticType,
                    // CommentData becomes DataDictionary and State becomes SolutionType. The rest
                    // keep the name of the field.
                    const std::string name = f == "Comment"       ? "GeodeticType"
                                             : f == "CommentData" ? "DataDictionary"
                                             : f == "State"       ? "SolutionType"
                                                                  : f;
                    // A NULL in the row becomes an empty attribute value, which differs from an
                    // attribute holding an empty text.
                    objects[k]->AddAttribute(name, v.IsNull() ? TAttributeValue{} : TAttributeValue{v.AsString()});
                }
        }
    }
}

void TQMV_DinLayers::ExportSelectionMapInfo(const std::string& path, const std::string& format, bool addSystemInfo,
                                            const TQVX_DisplayCoordSys* system, const TQMV_IDList* list) {
    // Nothing to export means no file is written. The attributes have to be in place before the
    // objects are written, and the guard takes them off again on leaving, also after an exception.
    std::vector<TQMV_ID*> objects = Gather(list);
    if (objects.empty()) return;
    TExportCoords coords{system, false, false};
    AttachExportAttributes(kExportFields, objects);
    AttributesGuard guard{objects};
    // No system at all counts as geographic, like kind 'G'. The system information goes along only
    // in that case, even if the caller asked for it.
    const bool geographic = !system || system->Kind() == 'G';
    RTABHandls h(path, format, addSystemInfo && geographic, PlanBounds(objects, coords), system);
    h.Coords = coords;
    for (TQMV_ID* o : objects) o->ExportMapInfo(h);
    h.Close();
}

void TQMV_DinLayers::ExportSelectionShape(bool inverse, bool toggleXY, const TQVX_DisplayCoordSys* system,
                                          const TQMV_IDList* list, const std::string& base) {
    std::vector<TQMV_ID*> objects = Gather(list);
    if (objects.empty()) return;
    AttachExportAttributes(kExportFields, objects);
    AttributesGuard guard{objects};
    RSHPHandls h(base);
    // The order here is system, toggleXY, inverse, while the parameters come as inverse, toggleXY;
    // two swapped flags would compile without complaint.
    h.Coords = {system, toggleXY, inverse};
    for (TQMV_ID* o : objects) o->ExportShape(h);
    h.Close();
}

void TQMV_DinLayers::ExportSelectionDXF(bool inverse, bool toggleXY, const TQMV_IDList* list, const TQVX_DisplayCoordSys* system,
                                        const std::string& path, double printScale) {
    RDXFParams p;
    // The stored settings are loaded first, then the arguments replace the three that belong to
    // this call. The other overload does the writing.
    LoadDXFParams(p);
    p.Inverse = inverse;
    p.ToggleXY = toggleXY;
    p.CoordSys = system;
    ExportSelectionDXF(p, list, path, printScale);
}

void TQMV_DinLayers::ExportSelectionDXF(RDXFParams& p, const TQMV_IDList* list, const std::string& path, double printScale) {
    std::vector<TQMV_ID*> objects = Gather(list);
    if (objects.empty()) return;
    // The label size is the print scale in whole hundreds: 2550 gives 25. Scales under 100 would
    // give 0 and use 1 instead.
    p.LabelSize = printScale >= 100 ? static_cast<double>(static_cast<int64_t>(printScale) / 100) : 1.0;
    // The counter restarts for each document, so a caller may use the same parameters again.
    p.Counter = 0;
    WriteDXFDocument(path, p, [&](RDXFParams& params) {
        for (TQMV_ID* o : objects) o->ExportDXF(params);
    });
}

namespace {

// The distinct styles of the objects, by StyleID.
std::vector<const TXNV_LayerProps*> StylesOf(const std::vector<TQMV_ID*>& objects) {
    // The first object bearing a StyleID supplies the style for it; objects without a style are
    // passed over. The pointers are borrowed and last only as long as the objects' styles.
    std::vector<const TXNV_LayerProps*> styles;
    for (TQMV_ID* o : objects)
        if (const TXNV_LayerProps* s = o->GetStyle();
            s && std::none_of(styles.begin(), styles.end(), [&](const TXNV_LayerProps* t) { return t->StyleID == s->StyleID; }))
            styles.push_back(s);
    std::sort(styles.begin(), styles.end(),
              [](const TXNV_LayerProps* a, const TXNV_LayerProps* b) { return a->StyleID < b->StyleID; });
    return styles;
}

std::string FolderOf(const std::string& path) {
    // Keeps the trailing slash, so a file name can be appended: "out/map.kml" gives "out/", and a
    // bare "map.kml" gives an empty string.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string() : folder.string() + "/";
}

}  // namespace

void TQMV_DinLayers::ExportSelectionKML(const std::string& path, const TQMV_IDList* list) {
    // The lines are collected in memory in document order, from header to footer, and written at
    // the end. An empty selection still gives a document.
    std::vector<std::string> lines{kml::GetKmlHeader()};
    ExportKML(lines, list);
    // The styles the placemarks refer to, after them.
    for (const TXNV_LayerProps* st : StylesOf(Gather(list)))
        for (std::string& f : KmlStyleFragments(*st, FolderOf(path))) lines.push_back(std::move(f));
    lines.push_back(kml::GetKmlFooter());
    AppendMissingKmlStyles(lines);
    WriteTextLines(path, lines);
}

void TQMV_DinLayers::ExportKML(std::vector<std::string>& lines, const TQMV_IDList* list) {
    // A null list writes the folder with its layers; a given list writes the bare objects without
    // a folder around them.
    if (!list) {
        ExportKML(lines);
        return;
    }
    for (TQMV_ID* o : Gather(list)) o->ExportKML(lines);
}

void TQMV_DinLayers::ExportSelectionYQV(const std::string& path, const TQMV_IDList* list) {
    std::vector<TQMV_ID*> objects = Gather(list);
    // Works on a copy, because Time is taken out for this format and kExportFields serves the
    // other exports.
    std::vector<std::string> fields = kExportFields;
    std::erase(fields, "Time");
    AttachExportAttributes(fields, objects);
    AttributesGuard guard{objects};
    std::string doc = ExchangeHeader(StylesOf(objects), FolderOf(path));
    if (!list) {
        ExportProjectXml(doc, 1);
    } else {
        // Both branches put the "Dynamic Layers" folder at depth 1. For a given list the objects
        // follow directly at depth 2, without the layers between them.
        AppendExchangeFolder(doc, 1, {}, "Dynamic Layers", [&] {
            for (TQMV_ID* o : objects) o->ExportProjectXml(doc, 2);
        });
    }
    doc += ExchangeFooter();
    // The document goes out as a single line without its last two characters, so the footer has to
    // end in two characters that can be spared. size() is unsigned, and the cut needs at least
    // that much text.
    WriteTextLines(path, {doc.substr(0, doc.size() - 2)});
}

void TQMV_DinLayers::ExportSelectionText(const std::string& path, const TQMV_IDList* list, const TQVX_DisplayCoordSys* system,
                                         const TQVX_CoordTemplate* tmpl) {
    std::vector<TQMV_ID*> objects = Gather(list);
    if (objects.empty()) return;
    AttachExportAttributes(kExportFields, objects);
    AttributesGuard guard{objects};
    RTXTFile f(path, tmpl);
    f.Coords = {system, false, false};
    for (TQMV_ID* o : objects) o->ExportText(f);
    f.Close();
}

// ---- The processing manager ----

TXNV_LayerProps* TManagerStylePool::LayerPropsByID(int32_t styleID) { return manager_.LayerPropsByID(styleID); }

// The default style is borrowed from the manager's field object list, not copied.
const TXNV_LayerProps* TManagerStylePool::DefaultStyle() const { return manager_.FieldObjectList().Style.get(); }

void InstallDinLayers(TQVX_ProcessManager& manager) {
    // The static keeps the pool alive, because SetStylePool is given a bare pointer. A further
    // call replaces the pool with one for the new manager.
    static std::unique_ptr<TManagerStylePool> pool;
    pool = std::make_unique<TManagerStylePool>(manager);
    SetStylePool(pool.get());
    // The hook loads the layers before it hands out the group. The pool is installed above it,
    // since LoadLayers looks up the layer styles there.
    manager.Hooks.MakeDinLayers = [](TXNV_Database& project) -> std::shared_ptr<TQVX_Layer> {
        auto group = std::make_shared<TQMV_DinLayers>(&project);
        group->LoadLayers();
        return group;
    };
}

}  // namespace qvx
