/*
 * Owns the features of one map layer and keeps the style used to show them. The Create functions
 * set the kind, load a style from the parameter or project database and choose a symbol.
 * CalcScreenPositions has to run before DrawPass and LabelPass, which leave out lines that repeat
 * a lower layer's or an earlier one. Selection lives both in a flag of the feature and in pointer
 * lists of MainMap, and SelectInRect and DeselectAll update the two. ExportShape builds its files
 * under temporary names and moves them into place when complete.
 */
#include "project/ObjectList.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "project/Line.h"
#include "project/Vector.h"

#include "ExportFiles.h"

#include "shape/Shapefile.h"

#include <optional>

#include <QFontMetrics>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <unordered_map>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// What CreateForKind needs for a kind. table becomes KindTable, which also serves as the style's
// name and as part of the export file name; where it is empty, no style is loaded from or saved to
// the parameter database by name. text is the number of the display name for GetStr, 0 for none,
// and fallback replaces an empty result.
struct KindLayerRow {
    const char* table;
    const char* nameColumn;
    int text;
    const char* fallback;
};
KindLayerRow KindLayer(int kind) {
    switch (kind) {
        case 0:
            return {"Site", "SiteName", 203, "Site"};
        case 1:
            return {"Stops", "StopName", 514, "Stop"};
        case 2:
            return {"ReferencePoint", "Name", 549, "Fiducial"};
        case 3:
            return {"", "", 297, "Recordset"};
        case 4:
            return {"Net", "", 521, "Edge"};
        case 5:
            return {"Solution", "", 205, "Solution"};
        case 6:
            return {"Vector", "", 204, "Static vector"};
        case 7:
            return {"", "", 533, "Trajectory"};
        case 11:
            return {"Position", "PositionName", 395, "Position"};
        default:
            return {"", "", 0, ""};
    }
}

}  // namespace

// Segments by their first end point in cells of four pixels: a duplicate
// (all four coordinates within 0.5 pixel) lies in one of the cells the
// square of half a pixel around a segment's first end point touches: 1.56
// cells a test on average (two pixel cells take 2.25, one pixel cells
// four), while a cell of a screen of 20,000 segments seldom holds more
// than one. The cells are an open-addressed table of chains through one
// array of segments, so that a pass allocates a few times in all rather
// than once a cell; the look-ups miss the cache, so fewer cells a test and
// a smaller table are what make the pass fast. A cell's key keeps the low
// 16 bits of each of its coordinates: cells 262,144 pixels apart share a
// chain, which costs a comparison and never a wrong answer (a duplicate is
// decided on the coordinates); slots of 8 bytes in a table at most three
// quarters full (the probes of a look-up mostly stay in one cache line)
// keep the table of a screen of segments in a core's cache.
class TQVX_ObjectList::SegmentIndex {
public:
    // Room for n segments in as many cells, so that a pass never regrows.
    void Reserve(size_t n) {
        // Call this before the first Add, since assign would wipe the chains already recorded. The
        // table doubles from 64 until three quarters of it hold n cells: 48 segments fit in 64
        // slots, 49 need 128.
        if (n == 0) return;
        size_t cells = 64;
        while (3 * cells < 4 * n) cells *= 2;
        if (cells > slots_.size()) slots_.assign(cells, Slot{});
        segs_.reserve(n);
    }
    void Add(const TQVX_Line& l) {
        // Also true for a table with no slots yet, so Add works without Reserve. Growing must come
        // before Find, whose slot reference would be lost when the table is replaced.
        if (4 * (used_ + 1) > 3 * slots_.size()) Grow();
        const uint32_t key = Key(Cell(l.X1), Cell(l.Y1));
        Slot& slot = slots_[Find(key)];
        if (slot.head < 0) {
            slot.key = key;
            ++used_;
        }
        // The new segment points at the cell's former head and then becomes the head, so chains
        // run from newest to oldest. Links are indices and not pointers, so they survive a
        // reallocation of segs_.
        segs_.push_back({l.X1, l.Y1, l.X2, l.Y2, slot.head});
        slot.head = static_cast<int32_t>(segs_.size() - 1);
    }
    bool Has(const TQVX_Line& l) const {
        // Besides saving time, this keeps Find away from a table without slots, where the mask
        // would be meaningless.
        if (segs_.empty()) return false;
        // A float difference under 0.5 means a true one under 0.5: the first
        // end point lies in the cells from that of x - 0.5 to that of x + 0.5
        // (exact in double).
        const int64_t x0 = Cell(l.X1 - 0.5), x1 = Cell(l.X1 + 0.5), y0 = Cell(l.Y1 - 0.5), y1 = Cell(l.Y1 + 0.5);
        for (int64_t cx = x0; cx <= x1; ++cx)
            for (int64_t cy = y0; cy <= y1; ++cy)
                for (int32_t i = slots_[Find(Key(cx, cy))].head; i >= 0; i = segs_[static_cast<size_t>(i)].next) {
                    const Seg& s = segs_[static_cast<size_t>(i)];
                    if (std::fabs(s.x1 - l.X1) < 0.5f && std::fabs(s.y1 - l.Y1) < 0.5f && std::fabs(s.x2 - l.X2) < 0.5f &&
                        std::fabs(s.y2 - l.Y2) < 0.5f)
                        return true;
                }
        return false;
    }

private:
    struct Seg {
        float x1, y1, x2, y2;
        int32_t next;  // the previous segment of the same cell, or -1
    };
    struct Slot {
        uint32_t key = 0;
        int32_t head = -1;  // the last segment of the cell, -1 for an empty slot
    };
    // floor and not a plain cast, because a cast rounds towards zero and would put -1 and 1 in the
    // same cell.
    static int64_t Cell(double v) { return static_cast<int64_t>(std::floor(v / 4)); }
    static uint32_t Key(int64_t x, int64_t y) { return static_cast<uint32_t>((x & 0xFFFF) << 16 | (y & 0xFFFF)); }
    // The slot of the key, or the empty slot where it would go.
    size_t Find(uint32_t key) const {
        // The mask works as a remainder only because the slot count is a power of two, which
        // Reserve and Grow keep. The probing ends because at least a quarter of the slots stay
        // empty.
        const size_t mask = slots_.size() - 1;
        size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (slots_[i].head >= 0 && slots_[i].key != key) i = (i + 1) & mask;
        return i;
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        // Only slots move; segs_ stays put, so the head indices remain valid. used_ is unchanged,
        // as the same cells are occupied afterwards.
        for (const Slot& s : old)
            if (s.head >= 0) slots_[Find(s.key)] = s;
    }
    std::vector<Slot> slots_;
    std::vector<Seg> segs_;
    size_t used_ = 0;
};

// Makes the layer for a built-in kind. The style is named after KindTable and loaded by that name
// if a parameter database is given; a missing row leaves the style's initial values. The database
// is kept as a pointer for later saves, so it must outlive the list. An unlisted kind gets empty
// names and no display text.
std::unique_ptr<TQVX_ObjectList> TQVX_ObjectList::CreateForKind(int kind, TXNV_Database* paramDatabase) {
    auto l = std::make_unique<TQVX_ObjectList>();
    const KindLayerRow row = KindLayer(kind);
    l->Kind = static_cast<uint8_t>(kind);
    l->KindTable = row.table;
    l->NameColumn = row.nameColumn;
    l->ParamDatabase = paramDatabase;
    if (row.text) {
        const std::string t = GetStr(row.text);
        l->DisplayName = t.empty() ? row.fallback : t;
    }
    l->Style = std::make_unique<TXNV_LayerProps>(l->KindTable);
    if (paramDatabase && !l->KindTable.empty()) l->Style->LoadByName(*paramDatabase);
    // Runs after LoadByName, which replaces Symbol: for these point kinds a numbered picture wins
    // over the stored PointImage, and -1 keeps the stored one.
    if ((kind == 0 || kind == 1 || kind == 2 || kind == 11) && l->Style->ImageIndex >= 0)
        l->Style->Symbol = ObjectImage(l->Style->ImageIndex);
    return l;
}

std::unique_ptr<TQVX_ObjectList> TQVX_ObjectList::CreateForExchange(TXNV_Database* paramDatabase) {
    auto l = std::make_unique<TQVX_ObjectList>();
    l->Kind = 0;
    l->ParamDatabase = paramDatabase;
    l->Style->GroupName = "YQV";
    if (paramDatabase) l->Style->LoadByName(*paramDatabase);
    // Set after the load, because ReadRow would otherwise replace it.
    l->Style->Symbol = ObjectImage(1);
    return l;
}

// Opens a named layer of the project, adding its rows in LayerProps and Layers if there is none
// yet. Two names have fixed kinds, 0 and 2; any other name gives kind 9, the kind whose style the
// destructor saves. That save goes through the address of project kept here, so project must still
// exist when the list is destroyed.
std::unique_ptr<TQVX_ObjectList> TQVX_ObjectList::CreateNamed(const std::string& name, TXNV_Database& project,
                                                              TXNV_Database* paramDatabase) {
    auto l = std::make_unique<TQVX_ObjectList>();
    l->SetName(name);
    l->Kind = name == "ExternalStations" ? 0 : (name == "ReferenceProgram" ? 2 : 9);
    l->ObjectsDatabase = &project;
    l->ParamDatabase = paramDatabase;
    auto rs = project.OpenRecordsetBound("SELECT * FROM [Layers] WHERE LayerName = ? AND Type = 2", {name});
    l->Style = std::make_unique<TXNV_LayerProps>(name);
    if (rs->Eof()) {
        if (l->Kind == 0) l->Style->GroupName = "ExternalStations";
        if (l->Kind == 2) l->Style->GroupName = "ReferencePoint";
        if (paramDatabase) l->Style->LoadByName(*paramDatabase);
        if (name != "ExternalStations") l->Style->Symbol = MenuImage(69);
        // The style is stored before the Layers row, because that row refers to it by StyleID and
        // a newly added style gets its number in this call.
        l->Style->SaveByStyleID(project);
        rs->AddNew();
        rs->SetValue("LayerName", name);
        rs->SetValue("StyleID", l->Style->StyleID);
        rs->SetValue("Type", 2);
        rs->Update();
    } else {
        l->Style->LoadByStyleID(project, rs->GetInteger("StyleID"));
    }
    return l;
}

TQVX_ObjectList::~TQVX_ObjectList() {
    // Only layers of kind 9 with a stored style are saved on destruction. The catch is needed
    // because an exception leaving a destructor ends the program.
    if (Style && Style->StyleID > 0 && ObjectsDatabase && Kind == 9) {
        try {
            Style->SaveByStyleID(*ObjectsDatabase);
        } catch (const std::exception&) {
            // a closed project keeps its last stored style
        }
    }
    Clear();
}

std::string TQVX_ObjectList::GetName() const {
    const std::string own = TQVX_Layer::GetName();
    return own.empty() ? DisplayName : own;
}

// Front to back, as they were added: each feature is freed before the next.
// (Erasing the first one at a time moved every later one down each time,
// so closing took time growing with the square of the list's size.)
void TQVX_ObjectList::Clear() {
    for (auto& o : objects_) o.reset();
    objects_.clear();
}

// Takes ownership and sets the back pointer, so object must not be null. Returns the index of the
// new last feature, which holds until a deletion or a sort moves it.
int TQVX_ObjectList::AddFeature(std::unique_ptr<TQVX_Feature> object) {
    object->Layer = this;
    objects_.push_back(std::move(object));
    return Count() - 1;
}

void TQVX_ObjectList::DeleteFeature(TQVX_Feature* object) {
    const int i = IndexOf(object);
    // Erasing destroys the feature, so the pointer passed in is dead afterwards and later features
    // move down one index. A feature of another list is ignored.
    if (i >= 0) objects_.erase(objects_.begin() + i);
}

TQVX_Feature* TQVX_ObjectList::Items(int index) const {
    return index >= 0 && index < Count() ? objects_[static_cast<size_t>(index)].get() : nullptr;
}

int TQVX_ObjectList::IndexOf(const TQVX_Feature* object) const {
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == object) return static_cast<int>(i);
    return -1;
}

TQVX_Feature* TQVX_ObjectList::FindByID(int32_t id) const {
    // A linear search; if two features share an ID, the first in list order is returned.
    for (const auto& o : objects_)
        if (o->ID == id) return o.get();
    return nullptr;
}

void TQVX_ObjectList::SortByID() {
    std::stable_sort(objects_.begin(), objects_.end(),
                     [](const auto& a, const auto& b) { return CompareFeatureIDs(a.get(), b.get()) < 0; });
}

void TQVX_ObjectList::Sort(const std::function<int(const TQVX_Feature*, const TQVX_Feature*)>& compare) {
    // compare follows the negative, zero, positive convention and must be a consistent ordering.
    // Features that compare equal keep their relative order.
    std::stable_sort(objects_.begin(), objects_.end(),
                     [&](const auto& a, const auto& b) { return compare(a.get(), b.get()) < 0; });
}

// Brings one feature up to date after a change: its state first, then its screen position if there
// is a main map, then its label. Null is accepted and does nothing.
void TQVX_ObjectList::RedrawFeature(TQVX_Feature* object) {
    if (!object) return;
    object->Refresh(true, *Style);
    if (ProjectContext().MainMap) object->CalcScreenPosition(*ProjectContext().MainMap, StyleFor(*object, false));
    object->UpdateLabel(*Style);
}

void TQVX_ObjectList::RedrawAll(bool hidden) {
    for (const auto& o : objects_) {
        o->Refresh(!hidden, *Style);
        if (Style->LabelVisible) o->UpdateLabel(*Style);
    }
}

bool TQVX_ObjectList::DeselectAll(TQVX_Feature* except) {
    bool any = false;
    TQVX_MapView* map = ProjectContext().MainMap;
    for (const auto& o : objects_)
        if (o->Selected && o.get() != except) {
            o->Selected = false;
            any = true;
            if (map) {
                // The list is picked by the feature's own Kind, which need not be that of this
                // layer; the layer's own list is cleared after the loop.
                auto& sel = map->Selection(o->Kind);
                sel.erase(std::remove(sel.begin(), sel.end(), o.get()), sel.end());
            }
        }
    if (map) map->Selection(Kind).clear();
    return any;
}

// Picks the style for one feature, falling back to the layer's own. Solutions choose by frequency
// mode. Edges in state 3 use a style from the project context for every purpose, but those in
// state 0 do so only when drawing, so their positions, labels and selection follow the layer
// style. The result is a reference to a style owned elsewhere and must not be kept.
const TXNV_LayerProps& TQVX_ObjectList::StyleFor(const TQVX_Feature& object, bool drawing) const {
    if (Kind == okSolution) {
        const auto& s = static_cast<const TQVX_Solution&>(object);
        return s.StyleForFrequencyMode(*Style);
    }
    if (Kind == okEdge) {
        const TQVX_ProjectContext& c = ProjectContext();
        const int state = object.EdgeState();
        if (state == 3 && c.EdgeStyleState3) return *c.EdgeStyleState3;
        if (drawing && state == 0 && c.EdgeStyleState0) return *c.EdgeStyleState0;
    }
    return *Style;
}

void TQVX_ObjectList::CalcScreenPositions(const TQVX_MapView& map) {
    for (const auto& o : objects_) o->CalcScreenPosition(map, StyleFor(*o, false));
}

// Gathers the static lines that visible lower layers show, for RepeatsSegment to compare with.
// Null, returned for kinds other than edges, solutions and vectors, switches the comparison off.
// In a label pass only layers with visible labels count, so a line whose twin has no label still
// gets its own.
std::unique_ptr<TQVX_ObjectList::SegmentIndex> TQVX_ObjectList::BuildLowerSegments(bool labelPass, bool selectedOnly) const {
    if (Kind != okEdge && Kind != okSolution && Kind != okVector) return nullptr;
    std::array<const TQVX_ObjectList*, 3> lower{};
    // An upper bound for Reserve: this layer's features count only if its lines are visible, since
    // otherwise RepeatsSegment adds none.
    size_t layers = 0, segments = Style->LineVisible ? objects_.size() : 0;
    // For okEdge itself the loop finds nothing below, so the index starts empty and catches only
    // repeats within the layer.
    for (int k = okEdge; k < Kind; ++k) {
        const TQVX_ObjectList* l = ProjectContext().Layer(k);
        if (!l || l == this || !l->Style->Visible || !l->Style->LineVisible || (labelPass && !l->Style->LabelVisible)) continue;
        lower[layers++] = l;
        segments += l->objects_.size();
    }
    auto index = std::make_unique<SegmentIndex>();
    index->Reserve(segments);
    for (size_t i = 0; i < layers; ++i)
        for (const auto& o : lower[i]->objects_)
            if (o->IsLine() && !o->IsKinematicLine() && lower[i]->Counts(*o, selectedOnly))
                index->Add(static_cast<const TQVX_Line&>(*o));
    return index;
}

// Tells whether a line was already shown, and records it if not, so calling it twice for one line
// gives true the second time. Features that are no lines, and kinematic lines, never count as
// repeats.
bool TQVX_ObjectList::RepeatsSegment(SegmentIndex* index, const TQVX_Feature& o) const {
    if (!index || !o.IsLine() || o.IsKinematicLine()) return false;
    const auto& line = static_cast<const TQVX_Line&>(o);
    // Lines with X1 at exactly -2 are neither compared nor recorded, so they can't hide one
    // another.
    if (line.X1 == -2) return false;
    // The look-up must precede Add, or every line would find itself.
    if (index->Has(line)) return true;
    if (Style->LineVisible) index->Add(line);
    return false;
}

// Draws in list order, so of several coinciding lines the first one is drawn. Counts is asked
// before RepeatsSegment, which keeps a feature left out of this pass from entering the index and
// hiding a later one.
void TQVX_ObjectList::DrawPass(const QRect& view, QPainter& p, bool selectedOnly) {
    if (!Style->Visible) return;
    std::unique_ptr<SegmentIndex> index = BuildLowerSegments(false, selectedOnly);
    for (const auto& o : objects_) {
        if (!Counts(*o, selectedOnly) || RepeatsSegment(index.get(), *o)) continue;
        o->Draw(view, p, selectedOnly, StyleFor(*o, true));
    }
}

void TQVX_ObjectList::LabelPass(QPainter& p, bool selectedOnly) {
    if (!Style->Visible || !Style->LabelVisible) return;
    QFont f(QString::fromStdString(Style->LabelFontName));
    f.setPointSizeF(Style->LabelFontSize);
    p.setFont(f);
    // Measured before any label is drawn: a font height of 14 becomes 17 with both outline and
    // shadow.
    Style->TextHeight = QFontMetrics(f).height() + (Style->LabelOutline ? 2 : 0) + (Style->LabelShadow ? 1 : 0);
    std::unique_ptr<SegmentIndex> index = BuildLowerSegments(true, selectedOnly);
    for (const auto& o : objects_) {
        if (!Counts(*o, selectedOnly) || RepeatsSegment(index.get(), *o)) continue;
        o->DrawLabel(p, StyleFor(*o, false), selectedOnly);
    }
}

bool TQVX_ObjectList::SelectInRect(const QRect& r, bool deselect, bool keep) {
    if (!Style->Visible) return false;
    bool changed = false;
    TQVX_MapView* map = ProjectContext().MainMap;
    for (const auto& o : objects_) {
        if (o->IsLine() && !o->IsKinematicLine() && !StyleFor(*o, false).LineVisible) break;
        if (!o->SelectInRect(r, deselect, keep)) continue;
        changed = true;
        if (!map) continue;
        auto& sel = map->Selection(Kind);
        // The search keeps the map's list free of duplicates when a feature is reported as changed
        // but is already in it.
        const auto it = std::find(sel.begin(), sel.end(), o.get());
        if (o->Selected && it == sel.end()) sel.push_back(o.get());
        if (!o->Selected && it != sel.end()) sel.erase(it);
    }
    return changed;
}

namespace {
TBounds FinishBounds(TBounds b) {
    if (b.Valid && std::fabs(b.MaxLon - b.MinLon) > 180) {
        if (b.MinLon > b.MaxLon)
            b.MinLon -= 360;
        else
            b.MaxLon -= 360;
    }
    return b;
}
}  // namespace

TBounds TQVX_ObjectList::GetBounds() const {
    TBounds b;
    for (const auto& o : objects_) {
        const TBounds ob = o->GetBounds();
        // Features without valid bounds are passed over, so they can't distort the extent.
        // ExportShape reads the Valid flag to skip a layer with nothing to place.
        if (!ob.Valid) continue;
        b.Valid = true;
        b.MinLon = std::min(b.MinLon, ob.MinLon);
        b.MaxLon = std::max(b.MaxLon, ob.MaxLon);
        b.MinLat = std::min(b.MinLat, ob.MinLat);
        b.MaxLat = std::max(b.MaxLat, ob.MaxLat);
    }
    return FinishBounds(b);
}

TBounds TQVX_ObjectList::SelectedBounds() const {
    TBounds b;
    for (const auto& o : objects_)
        if (o->Selected) ExtendExtent(b, o->GetBounds(), true);
    return b;
}

void TQVX_ObjectList::CopySelectedToGISLayer(int32_t layerID, const std::function<void(int32_t, const TGUID&)>& link) {
    if (!Style->Visible || !ObjectsDatabase || !(Kind <= okRecordset || Kind == okPosition)) return;
    auto objects = ObjectsDatabase->OpenRecordsetBound("SELECT * FROM [Objects] WHERE LayerID = ?", {layerID});
    auto coords = ObjectsDatabase->OpenRecordset("SELECT * FROM [Coords] WHERE CoordID = 0");
    // target carries plain pointers to both recordsets, which must therefore stay alive until the
    // last feature has been copied.
    TGISTarget target{layerID, objects.get(), coords.get(), link};
    for (const auto& o : objects_)
        if (o->Selected) o->CopyToGISLayer(target);
}

// --- exports -----------------------------------------------------------------------

namespace exportfiles {

// Files are written under a temporary base beside the target and moved into
// place only when complete, so a failed export leaves no partial file.
std::string TempBase(const std::string& folder) {
    // One generator serves all calls and is not locked. Its 64 bits become 16 hex digits, making
    // names of 19 characters, which fit the buffer. Being in the target folder lets the final move
    // be a rename within one file system.
    static std::mt19937_64 gen{std::random_device{}()};
    char buf[32];
    std::snprintf(buf, sizeof buf, ".mz%016llx", static_cast<unsigned long long>(gen()));
    return (fs::path(folder) / buf).string();
}

void CheckFolder(const std::string& folder) {
    std::error_code ec;
    // The error code form doesn't throw, so a folder that can't be examined is reported as not
    // found too.
    if (!fs::is_directory(folder, ec)) throw ExceptionQVX("Export folder not found: " + folder);
}

// The libraries write their companion files with extensions of either case.
void RemoveWithExtensions(const std::string& base, const std::vector<const char*>& exts) {
    std::error_code ec;
    for (const char* e : exts) {
        fs::remove(base + e, ec);
        fs::remove(base + text::ToLowerAscii(e), ec);
    }
}

void MoveFiles(const std::string& from, const std::string& to, const std::vector<const char*>& exts) {
    for (const char* e : exts) {
        std::error_code ec;
        std::string source = from + e;
        // Tries the spelling given, then lower case, and skips a file that exists in neither. The
        // target gets the given spelling, so a source ending in .shp arrives as .SHP.
        if (!fs::exists(source, ec)) source = from + text::ToLowerAscii(e);
        if (!fs::exists(source, ec)) continue;
        fs::rename(source, to + e, ec);
        if (ec) throw ExceptionQVX("Can't write " + to + e + ": " + ec.message());
    }
}

}  // namespace exportfiles

using namespace exportfiles;

namespace {

// The vertices of a WGS 84 shapefile (longitude, latitude, height) rewritten
// in the system into a new file of the same type and parts.
void ReprojectShapes(const std::string& from, const std::string& to, const TQVX_DisplayCoordSys& system, bool toggleXY,
                     bool inverse, const std::string& target) {
    shape::ShapeReader in;
    if (!in.Open(from + ".SHP")) throw ExceptionQVX("Can't read " + from + ".SHP");
    shape::ShapeWriter out;
    if (!out.Create(to + ".SHP", in.FileType())) throw ExceptionQVX("Can't create " + target);
    // Error texts name target, the file the user asked for, and not the temporary names in from
    // and to.
    const double sign = inverse ? -1 : 1;
    for (int i = 0; i < in.Count(); ++i) {
        std::optional<shape::Shape> o = in.Read(i);
        if (!o) throw ExceptionQVX("Can't read " + from + ".SHP");
        for (size_t v = 0; v < o->VertexCount(); ++v) {
            double X, Y, Z;
            // Shapes store longitude in X and latitude in Y, while BLHToXYZ takes latitude first.
            BLHToXYZ(o->Y[v], o->X[v], o->Z[v], &kWGS84, X, Y, Z);
            const Vec3 c = FileCoordinates(system, X, Y, Z);
            if (std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2])) throw ExceptionWide("Can't convert coordinates");
            double a = c[0], b = c[1], h = c[2];
            // Swapping and negating touch only the plane coordinates: (500, 200) with both options
            // becomes (-200, -500), and the height stays as it is.
            if (toggleXY) std::swap(a, b);
            o->X[v] = sign * a, o->Y[v] = sign * b, o->Z[v] = h;
        }
        // The export writes no measures; none are carried over.
        o->M.clear();
        // Shapes are appended in reading order, which keeps each one beside its row in the .DBF, a
        // file this step doesn't rewrite.
        if (out.Append(*o) < 0) throw ExceptionQVX("Can't write " + target);
    }
    if (!out.Close()) throw ExceptionQVX("Can't write " + target);
}

}  // namespace

// Writes the layer as one or two shapefiles; a hidden layer or one without valid bounds writes
// nothing and raises no error. Each file goes through the same stages: shapes and table under a
// temporary base, optional reprojection, .PRJ, then replacement of the target. Without a system
// the WGS 84 coordinates are kept.
void TQVX_ObjectList::ExportShape(const std::string& folder, const std::string& projectName, const TQVX_DisplayCoordSys* system,
                                  bool toggleXY, bool inverse) {
    if (!Style->Visible) return;
    const TBounds b = GetBounds();
    if (!b.Valid) return;
    CheckExportName(projectName);
    CheckFolder(folder);
    const std::string base = (fs::path(folder) / (projectName + "_" + KindTable)).string();
    struct ShapeFile {
        std::string suffix;
        int type;
        int filter;  // 0 all, 1 static only, 2 kinematic only
    };
    std::vector<ShapeFile> files;
    switch (Kind) {
        case 0:
        case 1:
        case 2:
        case 11:
            files = {{"", shape::kPointZ, 0}};
            break;
        case 3:
        case 7:
            files = {{"", shape::kMultiPointZ, 0}};
            break;
        case 4:
            files = {{"", shape::kArcZ, 0}};
            break;
        case 5:
        case 6:
            // A shapefile holds a single shape type, so lines and point tracks go to separate
            // files, such as Survey_Solution_Static.SHP and Survey_Solution_Kinematic.SHP.
            files = {{"_Static", shape::kArcZ, 1}, {"_Kinematic", shape::kMultiPointZ, 2}};
            break;
        default:
            files = {{"", shape::kNull, 0}};
            break;
    }
    for (const ShapeFile& file : files) {
        const std::string tmp = TempBase(folder);
        static const std::vector<const char*> kFiles{".SHP", ".SHX", ".DBF", ".CPG", ".PRJ"};
        {
            shape::ShapeWriter shp;
            shape::TableWriter dbf;
            // The names are UTF-8; the .cpg beside the table says so.
            if (!shp.Create(tmp + ".SHP", file.type) || !dbf.Create(tmp + ".DBF", "UTF-8")) {
                shp.Close();
                dbf.Close();
                RemoveWithExtensions(tmp, kFiles);
                throw ExceptionQVX("Can't create " + base + file.suffix + ".SHP");
            }
            try {
                // The order matters: ID and Caption are fields 0 and 1, the numbers used when the
                // rows are written below.
                dbf.AddField("ID", shape::FieldType::Integer, 4);
                dbf.AddField("Caption", shape::FieldType::Text, 50);
                if (Kind <= 2) {
                    dbf.AddField("Comment", shape::FieldType::Text, 50);
                    dbf.AddField("GUID", shape::FieldType::Text, 50);
                    dbf.AddField("VertexID", shape::FieldType::Integer, 4);
                }
                if (Kind == 0)
                    // Variances of millimetres need decimals (GDAL's own width for reals).
                    for (const char* n : {"Ratio", "SXX", "SYY", "SZZ", "CXY", "CXZ", "CYZ"})
                        dbf.AddField(n, shape::FieldType::Double, 24, 15);
                // n is both the table row and the value of the ID column. It advances only for
                // features actually written, so rows stay without gaps: static, kinematic, static
                // gives rows 0 and 1 in the _Static file.
                int n = 0;
                for (const auto& o : objects_) {
                    if (file.filter == 1 && o->IsKinematicLine()) continue;
                    if (file.filter == 2 && !o->IsKinematicLine()) continue;
                    if (!o->ExportShape(shp, dbf, n)) continue;
                    if (!dbf.WriteInteger(n, 0, n) || !dbf.WriteText(n, 1, o->GetName()))
                        throw ExceptionQVX("Can't write " + base + file.suffix + ".DBF" +
                                           (dbf.LimitReached() ? ": its table would pass the 2 GB a dBASE table holds after " +
                                                                     std::to_string(n) + " objects; export fewer at a time"
                                                               : std::string()));
                    ++n;
                }
                // Both files are closed whatever the other's result.
                const bool shapesWritten = shp.Close();
                if (!dbf.Close() || !shapesWritten) throw ExceptionQVX("Can't write " + base + file.suffix + ".SHP");
            } catch (...) {
                // Closed before removal, because Windows may refuse to delete a file that is still
                // open.
                shp.Close();
                dbf.Close();
                RemoveWithExtensions(tmp, kFiles);
                throw;
            }
        }
        if (system) {
            const std::string projected = TempBase(folder);
            try {
                // Works from the finished WGS 84 file into a second temporary base, so a failed
                // conversion only has to clear away the two temporary sets.
                ReprojectShapes(tmp, projected, *system, toggleXY, inverse, base + file.suffix + ".SHP");
            } catch (...) {
                RemoveWithExtensions(tmp, kFiles);
                RemoveWithExtensions(projected, kFiles);
                throw;
            }
            // Only the geometry and its index are exchanged; the table stays under tmp. Removing
            // both spellings keeps an old .shp from remaining beside the new .SHP.
            RemoveWithExtensions(tmp, {".SHP", ".SHX"});
            MoveFiles(projected, tmp, {".SHP", ".SHX"});
        }
        try {
            // Swapped or negated coordinates no longer match the axes a .PRJ would declare, so
            // none is written for them.
            if (!toggleXY && !inverse) WriteShapePrj(tmp, system);
        } catch (...) {
            RemoveWithExtensions(tmp, kFiles);
            throw;
        }
        // Earlier files go only now that their replacements are complete. The whole set is
        // removed, so an old .PRJ can't stay beside coordinates it doesn't describe.
        RemoveWithExtensions(base + file.suffix, kFiles);
        MoveFiles(tmp, base + file.suffix, kFiles);
    }
}

void TQVX_ObjectList::ExportAllToDXF(TQVX_DxfExporter& e) {
    std::vector<TQVX_Feature*> list;
    // The exporter gets plain pointers; the features remain owned by this list.
    for (const auto& o : objects_) list.push_back(o.get());
    e.ExportList(list);
}

void TQVX_ObjectList::ExportGISText(TQVX_GisTextExporter& e, const std::vector<TQVX_Feature*>* objects) {
    std::vector<TQVX_Feature*> list;
    if (objects)
        list = *objects;
    else
        for (const auto& o : objects_) list.push_back(o.get());
    // Sorts a copy, leaving the order of the layer and of the caller's vector alone. A null
    // objects means the whole layer.
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return CompareFeatureIDs(a, b) < 0; });
    if (list.empty() || (Kind != okSite && Kind != okReferencePoint)) return;
    for (TQVX_Feature* f : list) f->ExportToText(e);
}

std::string TQVX_ObjectList::SortedIDText(const std::vector<TQVX_Feature*>* objects) const {
    std::vector<int32_t> ids;
    if (objects)
        for (const TQVX_Feature* f : *objects) ids.push_back(f->ID);
    else
        for (const auto& o : objects_) ids.push_back(o->ID);
    std::sort(ids.begin(), ids.end());
    std::string text;
    // IDs 7, 3 and 12 give "3,7,12"; no features give an empty text. Duplicate IDs are all listed.
    for (int32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// Resets label settings and, by kind, the symbol or the line settings; members not assigned here
// keep their values. The result is saved to the parameter database, but features are not
// refreshed, so redrawing is up to the caller.
void TQVX_ObjectList::DefaultStyle(const std::string& fontName) {
    TXNV_LayerProps& s = *Style;
    s.LabelFontName = fontName;
    s.LabelVisible = false;
    s.LabelOutline = s.LabelShadow = true;
    switch (Kind) {
        case 0:
            s.LabelVisible = true;
            break;
        case 2:
            s.Symbol = MenuImage(9);
            s.LabelVisible = true;
            break;
        case 3:
            s.Symbol = ObjectImage(1);
            break;
        case 4:
            s.LineColor = 0xB05800, s.LineWidth = 2, s.DrawArrow = false;
            break;
        case 5:
            s.LineColor = 0x00A000, s.LineWidth = 2, s.DrawArrow = true, s.Symbol = ObjectImage(2);
            break;
        case 6:
            s.LineColor = 0x808080, s.LineWidth = 2, s.DrawArrow = true, s.Symbol = ObjectImage(0);
            break;
        case 7:
            s.Symbol = ObjectImage(3);
            break;
        default:
            break;
    }
    if (ParamDatabase && !s.LayerName.empty()) s.SaveByName(*ParamDatabase);
}

// Rebuilds the labels, then stores the style where it came from: by name in the parameter database
// for a layer with a KindTable, otherwise by StyleID in the project. A layer with a KindTable but
// no parameter database stores nothing.
void TQVX_ObjectList::StyleChanged() {
    for (const auto& o : objects_) o->UpdateLabel(*Style);
    if (!KindTable.empty()) {
        if (ParamDatabase && !Style->LayerName.empty()) Style->SaveByName(*ParamDatabase);
    } else if (ObjectsDatabase && Style->StyleID > 0) {
        Style->SaveByStyleID(*ObjectsDatabase);
    }
}

}  // namespace qvx
