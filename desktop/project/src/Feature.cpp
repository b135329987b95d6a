/*
 * Stores map features in database tables, builds their labels, places and draws points on the map
 * and exports them to GIS formats. For points, CalcScreenPosition has to run first, because Draw,
 * DrawLabel and SelectInRect work from the ScreenX and ScreenY it leaves, with -1 marking a point
 * that is not shown. Labels of different features meet in the shared ProjectContext().Labels
 * index, where each drawn label is recorded and later ones are tested against it. Callback lists
 * report snap changes to other objects while a project is open. Points without a position are left
 * out of bounds, drawing and exports alike.
 */
#include "project/Feature.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/TextRoutines.h"
#include "project/MapInfoLayer.h"
#include "project/ObjectList.h"
#include "shape/Shapefile.h"

#include <QFontMetrics>
#include <QStaticText>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

namespace qvx {

namespace {

struct KindRow {
    const char* table;
    const char* id;
    const char* name;
};
// A row's position is the kind number, so rows must not be reordered: kind 2 gives ReferencePoint,
// PointID and Fiducial. The three lookups below repeat the bound 12 and have to change with the
// table.
constexpr KindRow kKinds[12] = {
    {"Site", "SiteID", "Site"},
    {"Stops", "StopID", "Stop"},
    {"ReferencePoint", "PointID", "Fiducial"},
    {"Recordset", "RecID", "Recordset"},
    {"Net", "EdgeID", "Edge"},
    {"Solution", "SolutionID", "Solution"},
    {"Vector", "VectorID", "Vector"},
    {"Triangle", "TriangleID", "Triangle"},
    {"Loop", "LoopID", "Loop"},
    {"EventsHeader", "FileID", "EventHeader"},
    {"SNG_Solution", "SolutionID", "SNGSolution"},
    {"Position", "PositionID", "Position"},
};

}  // namespace

// A kind outside 0 to 11 gives an empty string rather than a read past the table.
std::string KindTableName(int kind) { return kind >= 0 && kind < 12 ? kKinds[kind].table : ""; }
std::string KindIDFieldName(int kind) { return kind >= 0 && kind < 12 ? kKinds[kind].id : ""; }
std::string ObjectKindName(int kind) { return kind >= 0 && kind < 12 ? kKinds[kind].name : ""; }

void ResetExtent(TBounds& b) { b = TBounds{}; }

// Grows a to cover b; an invalid b changes nothing. With unwrap, b is first shifted by whole turns
// until its centre is within 180 degrees of a's, so boxes on both sides of the date line join the
// short way. For a from 170 to 180 and b from -179 to -177, b becomes 181 to 183 and the result is
// 170 to 183, so longitudes may pass 180.
void ExtendExtent(TBounds& a, const TBounds& b, bool unwrap) {
    if (!b.Valid) return;
    double minLon = b.MinLon, maxLon = b.MaxLon;
    // Without a valid a there is no centre to shift towards, so the first box keeps its own
    // longitudes.
    if (unwrap && a.Valid) {
        const double centre = (a.MinLon + a.MaxLon) / 2;
        while ((minLon + maxLon) / 2 - centre > 180) minLon -= 360, maxLon -= 360;
        while ((minLon + maxLon) / 2 - centre < -180) minLon += 360, maxLon += 360;
    }
    a.Valid = true;
    a.MinLon = std::min(a.MinLon, minLon);
    a.MaxLon = std::max(a.MaxLon, maxLon);
    a.MinLat = std::min(a.MinLat, b.MinLat);
    a.MaxLat = std::max(a.MaxLat, b.MaxLat);
}

// Rounds to maxDecimals (6 if negative), then drops trailing zeros down to minDecimals. With 0 and
// 3, 1234567.5 is first written as 1234567.500 and comes out as "1 234 567.5". Infinities and NaN
// both give "NAN".
std::string FormatGroupedNumber(double value, int minDecimals, int maxDecimals) {
    if (!std::isfinite(value)) return "NAN";
    // The digits as printf's "%.*f" writes them (std::to_chars with a
    // precision rounds the same way), then grouped by threes with spaces.
    char buf[400];
    const int precision = maxDecimals < 0 ? 6 : maxDecimals;
    std::string wide;
    std::string_view s;
    // The sign is left off here and put back later, so that grouping sees digits only. The largest
    // double has 309 digits before the point, so the buffer is too small only when very many
    // decimals are asked for.
    if (auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, precision);
        ec == std::errc()) {
        s = std::string_view(buf, static_cast<size_t>(end - buf));
    } else {
        // The first call only measures; the extra byte is for the terminator. The second call
        // returns the length without it, so the outer resize cuts it off again.
        wide.resize(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", precision, std::fabs(value))) + 1);
        wide.resize(static_cast<size_t>(std::snprintf(wide.data(), wide.size(), "%.*f", precision, std::fabs(value))));
        // s only views the characters, so wide has to live as long as s, whole and frac are used.
        s = wide;
    }
    const size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    while (static_cast<int>(frac.size()) > minDecimals && !frac.empty() && frac.back() == '0') frac.remove_suffix(1);
    // A value that rounds to nothing gets no minus sign: -0.0004 with three decimals gives "0",
    // not "-0".
    const bool zero =
        whole.find_first_not_of('0') == std::string_view::npos && frac.find_first_not_of('0') == std::string_view::npos;
    std::string out;
    out.reserve(whole.size() + whole.size() / 3 + frac.size() + 2);
    if (value < 0 && !zero) out += '-';
    for (size_t i = 0; i < whole.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains: in 1234 that is before the
        // 2, with three left. The test on i keeps 123456 from starting with a space.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ' ';
        out += whole[i];
    }
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
    return out;
}

// Fills a GUID from 128 random bits, then overwrites the six that mark it as a random (version 4)
// GUID. The generator is seeded once, on the first call.
TGUID NewTGUID() {
    static std::mt19937_64 gen{std::random_device{}()};
    TGUID g;
    const uint64_t a = gen(), b = gen();
    g.Data1 = static_cast<uint32_t>(a);
    g.Data2 = static_cast<uint16_t>(a >> 32);
    // The top four bits are the version, 4; twelve random bits remain below them.
    g.Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[static_cast<size_t>(i)] = static_cast<uint8_t>(b >> (8 * i));
    // The top two bits become binary 10, the standard variant, so this byte lies between 0x80 and
    // 0xBF.
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

// Accepts a bare file name only and throws otherwise. Two dots in a row are refused anywhere, so
// "a..b" fails too, as does an embedded zero character, at which C file functions would cut the
// name short.
void CheckExportName(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw ExceptionQVX("Invalid export file name: \"" + name + "\"");
}

// Windows colours hold red in the lowest byte, the reverse of the usual RGB notation: 0x0000FF is
// red and 0xFF0000 is blue.
QColor WinColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

bool PenHasColour(const QPen& pen, uint32_t c) {
    const QColor colour = pen.color();
    // Widens 8 bits to the 16 that QColor keeps per channel: 0xFF * 0x101 is 0xFFFF and 0x80
    // becomes 0x8080. Comparing at this width needs no temporary QColor.
    const auto channel = [](uint32_t v) { return static_cast<quint16>((v & 0xFF) * 0x101); };
    return colour.isValid() && colour.rgba64() == qRgba64(channel(c), channel(c >> 8), channel(c >> 16), 0xFFFF);
}

// --- label index -----------------------------------------------------------------

namespace {
constexpr int kCell = 64;
// Column in the upper half, row in the lower. The row goes through uint32_t because a negative one
// would otherwise be sign-extended and flip the column bits.
int64_t CellKey(int cx, int cy) { return (static_cast<int64_t>(cx) << 32) ^ static_cast<uint32_t>(cy); }
// Rounds down for negative values as well: -1 and -64 give cell -1, -65 gives -2. Plain division
// would put -63 to 63 into cell 0, making it almost twice as wide as the others.
int CellOf(int v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); }
}  // namespace

// Empties the lists but keeps the cells and their allocated memory, so that refilling the same
// area needs few allocations. Past 4096 cells the whole map is dropped, which stops it from
// growing without end as labels land in new places.
void TLabelIndex::Clear() {
    constexpr size_t kMaxKeptCells = 4096;
    if (cells_.size() > kMaxKeptCells) {
        cells_.clear();
        return;
    }
    for (auto& [key, items] : cells_) items.clear();
}

// The rectangle is stored in every 64-pixel cell it touches: one spanning x 60 to 70 within a
// single row goes into cells 0 and 1.
void TLabelIndex::Add(const QRect& r, int kind) {
    for (int cx = CellOf(r.left()); cx <= CellOf(r.right()); ++cx)
        for (int cy = CellOf(r.top()); cy <= CellOf(r.bottom()); ++cy) cells_[CellKey(cx, cy)].push_back({r, kind});
}

// Two rectangles that overlap share at least one cell, so looking through the cells under r is
// enough. Labels of a kind above maxKind are ignored.
bool TLabelIndex::Collides(const QRect& r, int maxKind) const {
    for (int cx = CellOf(r.left()); cx <= CellOf(r.right()); ++cx)
        for (int cy = CellOf(r.top()); cy <= CellOf(r.bottom()); ++cy) {
            // Looking up with find leaves the map as it is, where operator[] would add an empty
            // cell for each miss.
            const auto it = cells_.find(CellKey(cx, cy));
            if (it == cells_.end()) continue;
            for (const Item& i : it->second)
                if (i.kind <= maxKind && i.rect.intersects(r)) return true;
        }
    return false;
}

bool LabelCollides(const TQVX_Feature& object, const QRect& candidate, bool) {
    // A label gives way to recorded labels whose kind is not above its own, capped at 7. One of
    // kind 2 avoids kinds 0 to 2 but may cover a label of kind 5.
    const int kind = object.Layer ? object.Layer->Kind : object.Kind;
    return ProjectContext().Labels.Collides(candidate, std::min(kind, 7));
}

namespace {
void RecordLabel(const TQVX_Feature& object, const QRect& r) {
    // Features without a layer and those in a layer of kind 9 are recorded as -1, which is below
    // every kind from 0 up, so labels of all those kinds avoid them.
    ProjectContext().Labels.Add(r, object.Layer && object.Layer->Kind != 9 ? object.Layer->Kind : -1);
}
}  // namespace

// --- callbacks -------------------------------------------------------------------

int TUpdateSnapFunList::Add(FunUpdateSnapRoutine routine, void* object) {
    // Duplicates are not looked for: a pair added twice is called twice and has to be removed
    // twice.
    entries_.push_back({routine, object});
    return Count();
}

int TUpdateSnapFunList::IndexOf(FunUpdateSnapRoutine routine, void* object) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].routine == routine && entries_[i].object == object) return static_cast<int>(i);
    return -1;
}

// Takes out the first matching pair only and returns the index it had, or -1 if there was none.
int TUpdateSnapFunList::Remove(FunUpdateSnapRoutine routine, void* object) {
    const int i = IndexOf(routine, object);
    if (i >= 0) entries_.erase(entries_.begin() + i);
    return i;
}

void TUpdateSnapFunList::Call(int index) {
    // Works on a copy, since the routine is handed this list and may remove its own entry while
    // running.
    const Entry e = Item(index);
    e.routine(e.object, *this);
}

// Calls each routine in turn, allowing for routines that remove themselves. If the first of three
// does so, the size falls from 3 to 2 and i stays at 0, where the former second entry now stands.
// Does nothing unless a project is open.
void TUpdateSnapFunList::RunAll() {
    if (!ProjectContext().ProjectOpen) return;
    size_t i = 0;
    while (i < entries_.size()) {
        const size_t before = entries_.size();
        const Entry e = entries_[i];
        try {
            e.routine(e.object, *this);
        } catch (const std::exception&) {
            // A routine that throws is dropped from the list, and the remaining ones still run.
            // Exceptions not derived from std::exception pass through to the caller.
            Remove(e.routine, e.object);
        }
        if (entries_.size() == before) ++i;
    }
}

void TListUpdateSnapFunList::Register(TUpdateSnapFunList* list) {
    if (std::find(lists_.begin(), lists_.end(), list) == lists_.end()) lists_.push_back(list);
}

// Each list leaves the registry once it has been handled, so the registry ends up empty and a list
// must be registered again to be reached by a later call. The registered pointers are dereferenced
// here, so the lists must still exist.
void TListUpdateSnapFunList::RemoveFromAll(FunUpdateSnapRoutine routine, void* object) {
    if (!ProjectContext().ProjectOpen) return;
    while (!lists_.empty()) {
        lists_.front()->Remove(routine, object);
        lists_.erase(lists_.begin());
    }
}

// --- feature ---------------------------------------------------------------------

TQVX_Feature::TQVX_Feature(TXNV_Database* database)
    : Database(database),
      Satellites(std::make_unique<TQVX_SatArrayNew>()),
      OnFreed(std::make_unique<TUpdateSnapFunList>()),
      OnSnapChanged(std::make_unique<TUpdateSnapFunList>()) {}

TQVX_Feature::~TQVX_Feature() {
    // The window is closed first, while the members it may still use exist. The explicit resets
    // then fix the order in which they go, whatever order they are declared in.
    if (ClosePropertyWindow) ClosePropertyWindow();
    Satellites.reset();
    OnFreed.reset();
    OnSnapChanged.reset();
}

// Joins the non-empty texts of the given kinds; with no kinds the name is used. Each text is added
// with a separator after it and the last separator is cut off: "A, B, " becomes "A, B".
std::string TQVX_Feature::BuildLabelText(const std::vector<int>& kinds, const std::string& separator, bool upperCase) const {
    std::string text;
    if (kinds.empty()) {
        text = GetName();
    } else {
        for (int k : kinds) {
            const std::string t = GetText(k);
            if (!t.empty()) text += t + separator;
        }
        // If every text was empty there is no separator to cut, and the subtraction would wrap
        // around, hence the size test.
        text.resize(text.size() >= separator.size() ? text.size() - separator.size() : 0);
    }
    return upperCase ? text::ToUpperAscii(text) : text;
}

// Updates the row with this ID or, if there is none, adds one. In the second case ID changes to
// the key of the new row, so anything that refers to the old ID no longer matches.
void TQVX_Feature::Write() {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM [%s] WHERE [%s] = %d", TableName(), IDFieldName(), ID);
    if (rs->Eof()) {
        rs->AddNew();
        ID = rs->GetInteger(IDFieldName());
    } else {
        rs->Edit();
    }
    SaveFields(*rs);
    rs->Update();
}

void TQVX_Feature::Insert(TXNV_Recordset& rs) {
    rs.AddNew();
    // The key is available as soon as AddNew has run. It is taken before SaveFields so that the
    // fields are saved with ID already set.
    ID = rs.GetInteger(IDFieldName());
    SaveFields(rs);
    rs.Update();
}

void TQVX_Feature::InsertNew() {
    // The query serves only to open the table for adding; the row it may return is not used.
    auto rs = Database->OpenRecordsetFmt("SELECT TOP 1 * FROM [%s]", TableName());
    Insert(*rs);
}

TQVX_SatArrayNew& TQVX_Feature::GetSatellites() {
    // An array filled only by RebuildSatelliteSummary may hold satellites without intervals. The
    // first item stands for all of them: if it has none, the full set is built.
    if (Satellites->Count() == 0 || Satellites->Items(0).IntervalCount() == 0) RebuildSatellites();
    return *Satellites;
}

TQVX_SatArrayNew& TQVX_Feature::GetSatelliteSummary() {
    // Either form will do here, so a full array built earlier is kept.
    if (Satellites->Count() == 0) RebuildSatelliteSummary();
    return *Satellites;
}

void TQVX_Feature::UpdateLabel(const TXNV_LayerProps& style) {
    LabelText = BuildLabelText(style.LabelKinds, style.Separator, style.UpperCase);
}

// The base class has no geometry and ignores the rectangle: the selection is cleared unless keep
// is set. The result tells whether the state changed.
bool TQVX_Feature::SelectInRect(const QRect&, bool, bool keep) {
    const bool was = Selected;
    if (!keep) Selected = false;
    return was != Selected;
}

std::string TQVX_Feature::LayerName() const { return Layer ? Layer->GetName() : std::string(); }

// Compares instead of subtracting, as the difference of two far-apart IDs could overflow.
int CompareFeatureIDs(const TQVX_Feature* a, const TQVX_Feature* b) { return a->ID < b->ID ? -1 : (a->ID > b->ID ? 1 : 0); }

// --- node and point ----------------------------------------------------------------

void TQVX_Node::Load(TXNV_Recordset& rs) {
    SubNetID = rs.GetInteger("SubNetID");
    NodeX = rs.GetDouble("NodeX");
    NodeY = rs.GetDouble("NodeY");
    NodeZ = rs.GetDouble("NodeZ");
    SX = rs.GetDouble("SX");
    SY = rs.GetDouble("SY");
    SZ = rs.GetDouble("SZ");
    CXY = rs.GetDouble("CXY");
    CXZ = rs.GetDouble("CXZ");
    CYZ = rs.GetDouble("CYZ");
}

TQVX_Point::TQVX_Point(TXNV_Database* database) : TQVX_Feature(database), GUID(NewTGUID()) {}

namespace {
bool HasField(TXNV_Recordset& rs, const char* name) { return rs.Recordset()->FieldIndex(name) >= 0; }
}  // namespace

void TQVX_Point::LoadFields(TXNV_Recordset& rs) {
    Comment = rs.GetString("Comment");
    X = rs.GetDouble("X");
    Y = rs.GetDouble("Y");
    Z = rs.GetDouble("Z");
    // the node columns come from the network join; a bare row has none
    HasNode = HasField(rs, "NodeID") && rs.GetInteger("NodeID") > 0;
    // Tested apart from NodeID, because a join can supply the node columns while NodeID itself is
    // empty or 0.
    if (HasField(rs, "NodeX")) Node.Load(rs);
    // This may run the OnSnapChanged routines, which then still see the previous SnapID.
    SetSnapped(static_cast<uint8_t>(rs.GetInteger("SnapedObjType")));
    SnapID = rs.GetInteger("SnapID");
}

void TQVX_Point::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("Comment", Comment);
    rs.SetValue("X", X);
    rs.SetValue("Y", Y);
    rs.SetValue("Z", Z);
    rs.SetValue("SnapedObjType", static_cast<int>(SnapType));
    rs.SetValue("SnapID", SnapID);
}

// Runs the OnSnapChanged routines only on a real change, so setting the same type again is silent.
// SnapID is left to the caller.
void TQVX_Point::SetSnapped(uint8_t type) {
    if (type == SnapType) return;
    SnapType = type;
    OnSnapChanged->RunAll();
}

// Clears both halves of the snap state and writes the point to the database at once.
void TQVX_Point::Unsnap() {
    SetSnapped(0);
    SnapID = 0;
    Write();
}

// Kinds 1 to 3 give one coordinate each in the main map's system, 4 the trimmed comment, and
// unknown kinds the name. Whatever stays empty becomes "0": an empty comment, kinds 5 and 6, or
// coordinates without a map. BuildLabelText therefore doesn't skip these.
std::string TQVX_Point::GetText(int kind) const {
    std::string text;
    switch (kind) {
        case 0:
            return GetName();
        case 1:
        case 2:
        case 3: {
            const TQVX_MapView* map = ProjectContext().MainMap;
            if (map && map->CoordSys()) {
                const Vec3 c = map->CoordSys()->FromXYZ(GetX(), GetY(), GetZ());
                text = FormatFloatPattern("0.0000", kind == 1 ? c[2] : (kind == 2 ? c[0] : c[1]));
            }
            break;
        }
        case 4:
            text = text::Trim(Comment);
            break;
        case 5:
        case 6:
            break;
        default:
            return GetName();
    }
    return text.empty() ? FormatGroupedNumber(0, 0, 3) : text;
}

bool HasPosition(double x, double y, double z) {
    // A thousand kilometres from the centre: every point on, under or above
    // the surface is farther, a missing one is at the centre.
    constexpr double kLeast = 1e6;
    // Squared lengths are compared, which saves the root. An infinite coordinate would pass the
    // distance test, so finiteness is checked as well.
    const double r2 = x * x + y * y + z * z;
    return std::isfinite(r2) && r2 > kLeast * kLeast;
}

// XYZToBLH returns latitude before longitude, the opposite of this method's order. All are
// doubles, so a swap would compile unnoticed.
void TQVX_Point::LonLat(double& lon, double& lat, double& h) const { XYZToBLH(GetX(), GetY(), GetZ(), &kWGS84, lat, lon, h); }

// A point without a position gives an invalid box, which ExtendExtent skips.
TBounds TQVX_Point::GetBounds() const {
    TBounds b;
    if (!HasPosition(GetX(), GetY(), GetZ())) return b;
    double lon, lat, h;
    LonLat(lon, lat, h);
    b.Valid = true;
    b.MinLon = b.MaxLon = lon;
    b.MinLat = b.MaxLat = lat;
    return b;
}

// Sets ScreenX and ScreenY for the current view, or -1 if the point has no position or lies too
// far outside. It has to run again whenever the view moves, before anything is drawn or selected.
void TQVX_Point::CalcScreenPosition(const TQVX_MapView& map, const TXNV_LayerProps& style) {
    LabelDrawn = false;
    if (!HasPosition(GetX(), GetY(), GetZ())) {
        ScreenX = ScreenY = -1;
        return;
    }
    double lon, lat, h;
    LonLat(lon, lat, h);
    const QPointF s = map.LonLatToScreen(lon, lat);
    QRect v = map.ViewRect();
    const int hw = style.Symbol.isNull() ? 0 : style.Symbol.width() / 2,
              hh = style.Symbol.isNull() ? 0 : style.Symbol.height() / 2;
    // The view is widened by half the symbol, so a symbol partly in sight is still drawn: one 16
    // pixels wide counts up to 8 pixels beyond the edge.
    v.adjust(-hw, -hh, hw, hh);
    // QRect::right() and bottom() name the last pixel inside, so the real edge is one further.
    if (s.x() >= v.left() && s.x() <= v.right() + 1 && s.y() >= v.top() && s.y() <= v.bottom() + 1) {
        ScreenX = static_cast<float>(s.x());
        ScreenY = static_cast<float>(s.y());
    } else {
        ScreenX = ScreenY = -1;
    }
    LabelDrawn = false;
}

void TQVX_Point::Draw(const QRect&, QPainter& p, bool selectedLook, const TXNV_LayerProps& style) {
    if (ScreenX == -1) return;
    QImage pic = GetImage();
    if (pic.isNull()) pic = style.Symbol;
    if (pic.isNull()) return;
    if (selectedLook) {
        // pic is a copy, so the shared style symbol stays as it is. In ARGB32 only the colours are
        // inverted and alpha is kept, which leaves transparent parts transparent.
        pic = pic.convertToFormat(QImage::Format_ARGB32);
        pic.invertPixels(QImage::InvertRgb);
    }
    // Fixed offsets that don't follow the picture's size: a 16-pixel symbol is centred on the
    // point, while a reference point's sits 14 pixels up. LabelRect uses the same numbers and has
    // to change with them.
    const int dy = Kind == okReferencePoint ? 14 : 8;
    p.drawImage(QPointF(ScreenX - 8, ScreenY - dy), pic);
}

QRect TQVX_Point::LabelRect(const QFontMetrics& fm, const TXNV_LayerProps& style) const {
    return LabelRect(fm.horizontalAdvance(QString::fromStdString(LabelText)), fm, style);
}

// Positions 1 to 3 lie above the point, 4 and 5 beside it, 6 to 8 below, and 0 is centred on it.
// With offset 2, a 16 by 16 picture of an ordinary point, position 3, the point at 100,100 and a
// text of 40 by 13, right and above are 10, so the label runs from x 110 to 150 and y 77 to 90.
QRect TQVX_Point::LabelRect(int w, const QFontMetrics& fm, const TXNV_LayerProps& style) const {
    const int h = fm.height() + 1;
    const int d = style.LabelOffset, x = static_cast<int>(std::lround(ScreenX)), y = static_cast<int>(std::lround(ScreenY));
    // The offset counts from the symbol's edge, as Draw places the picture
    // (8 pixels left of the point, 8 or 14 above it), so that a label
    // beside or above its symbol is never drawn under it.
    QImage pic = GetImage();
    if (pic.isNull()) pic = style.Symbol;
    const int up = pic.isNull() ? 0 : Kind == okReferencePoint ? 14 : 8;
    const int left = d + (pic.isNull() ? 0 : 8), right = d + (pic.isNull() ? 0 : pic.width() - 8);
    const int above = d + up, below = d + (pic.isNull() ? 0 : pic.height() - up);
    int l, t, r, b;
    switch (style.LabelPosition) {
        case 0:
            l = x - w / 2, t = y - h / 2, r = x + w / 2, b = y + h / 2;
            break;
        case 1:
            l = x - left - w, t = y - h - above, r = x - left, b = y - above;
            break;
        case 2:
            l = x - w / 2, t = y - h - above, r = x + w / 2, b = y - above;
            break;
        case 3:
            l = x + right, t = y - h - above, r = x + right + w, b = y - above;
            break;
        case 4:
            l = x - left - w, t = y - h / 2, r = x - left, b = y + h / 2;
            break;
        case 5:
            l = x + right, t = y - h / 2, r = x + right + w, b = y + h / 2;
            break;
        case 6:
            l = x - left - w, t = y + below, r = x - left, b = y + below + h;
            break;
        case 7:
            l = x - w / 2, t = y + below, r = x + w / 2, b = y + below + h;
            break;
        case 8:
            l = x + right, t = y + below, r = x + right + w, b = y + below + h;
            break;
        default:
            return {};
    }
    // right and bottom are exclusive edges
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Draws the label only if its place is free; otherwise LabelDrawn stays false. Labels drawn
// earlier therefore have precedence. drawStaticText is given the top of the text but drawText its
// baseline, which is why only the latter adds the ascent.
void TQVX_Point::DrawLabel(QPainter& p, const TXNV_LayerProps& style, bool selectedOnly) {
    if (ScreenX == -1 || text::Trim(LabelText).empty()) return;
    const QFontMetrics fm = p.fontMetrics();
    const QPaintDevice* device = p.device();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    // The width depends on text, font and device resolution, so a change in any of them means
    // measuring again. On unchanged frames the stored width and layout are reused.
    if (labelWidth_ < 0 || labelMeasured_ != LabelText || dpiX != labelDpiX_ || dpiY != labelDpiY_ || labelFont_ != p.font()) {
        const QString text = QString::fromStdString(LabelText);
        labelWidth_ = fm.horizontalAdvance(text);
        labelLayout_.emplace(text);
        // By default QStaticText guesses the format, and a label containing tags would be shown as
        // rich text.
        labelLayout_->setTextFormat(Qt::PlainText);
        labelMeasured_ = LabelText;
        labelFont_ = p.font();
        labelDpiX_ = dpiX, labelDpiY_ = dpiY;
    }
    const QRect r = LabelRect(labelWidth_, fm, style);
    if (LabelCollides(*this, r, selectedOnly)) return;
    if (!PenHasColour(p.pen(), style.LabelColor)) p.setPen(WinColor(style.LabelColor));
    // The layout kept from frame to frame draws the same pixels as drawText
    // at the baseline, without shaping the text again; under a painter's
    // transformation the text is drawn as it is.
    if (p.transform().isIdentity())
        p.drawStaticText(r.left(), r.top(), *labelLayout_);
    else
        p.drawText(r.left(), r.top() + fm.ascent(), QString::fromStdString(LabelText));
    // Recorded only after the collision test, or the label would collide with itself.
    RecordLabel(*this, r);
    LabelDrawn = true;
}

// With keep, a selected point stays selected even when deselecting. Otherwise deselect clears
// points inside the rectangle and leaves the rest, while a normal selection also clears those
// outside. Returns whether the state changed.
bool TQVX_Point::SelectInRect(const QRect& r, bool deselect, bool keep) {
    const bool was = Selected;
    if (keep && Selected) return false;
    const bool inside =
        r.left() <= ScreenX && ScreenX < r.left() + r.width() && r.top() <= ScreenY && ScreenY < r.top() + r.height();
    if (deselect) {
        if (inside) Selected = false;
    } else {
        Selected = inside;
    }
    return was != Selected;
}

namespace {
// The MapInfo pen, brush and symbol of a style as an OGR style string.
std::string MITABStyle(const TXNV_LayerProps& s) {
    char buf[256];
    // The mask limits the value to 24 bits, so that %06X can't print more than six digits.
    const auto rgb = [](uint32_t c) { return WinColorToRgb(c) & 0xFFFFFFu; };
    std::snprintf(buf, sizeof buf, "PEN(w:%dpx,c:#%06X,id:\"mapinfo-pen-2\");BRUSH(fc:#%06X,bc:#%06X);SYMBOL(c:#%06X,s:%dpt)",
                  std::max(1, s.LineWidth), rgb(s.LineColor), rgb(s.FillColor), rgb(s.FillBackColor), rgb(s.SymbolColor),
                  static_cast<int>(s.SymbolFontSize));
    return buf;
}
}  // namespace

void TQVX_Point::WriteMITABAttributes(MapInfoFeature& f) const {
    f.SetInteger(0, ID);
    f.SetString(1, GetName());
    // Layers with more than four fields also take comment, GUID and VertexID in fields 2 to 4;
    // smaller ones get ID and name alone. ExportShape uses the same positions.
    if (f.FieldCount() > 4) {
        f.SetString(2, Comment);
        f.SetString(3, GUIDToString(GUID));
        f.SetInteger(4, VertexID);
    }
}

void TQVX_Point::ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps& style) {
    if (!HasPosition(GetX(), GetY(), GetZ())) return;
    double lon, lat, h;
    LonLat(lon, lat, h);
    layer.Write(
        MapInfoLayer::Shape::Point, {{lon, lat, h}}, MITABStyle(style), [&](MapInfoFeature& f) { WriteMITABAttributes(f); },
        GetName());
}

// Returns false with nothing written if there is no position. The shape goes in first and a failed
// append throws, so no table values are written without it. Only columns 2 to 4 are filled here.
bool TQVX_Point::ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) {
    if (!HasPosition(GetX(), GetY(), GetZ())) return false;
    double lon, lat, h;
    LonLat(lon, lat, h);
    shape::Shape s;
    s.ShapeType = shape::kPointZ;
    s.X = {lon}, s.Y = {lat}, s.Z = {h};
    if (shp.Append(s) < 0) throw ExceptionQVX("Can't write a shape of " + GetName());
    if (dbf.FieldCount() > 4) {
        dbf.WriteText(record, 2, Comment);
        dbf.WriteText(record, 3, GUIDToString(GUID));
        dbf.WriteInteger(record, 4, VertexID);
    }
    return true;
}

// The caller supplies ID and name, so the exported values may differ from the point's own.
void ExportPointToShape(TQVX_ShapePointExporter& e, const TQVX_Point& p, int32_t id, const std::string& name) {
    if (HasPosition(p.GetX(), p.GetY(), p.GetZ())) e.Point(id, name, p.GetX(), p.GetY(), p.GetZ());
}
void ExportPointToDXF(TQVX_DxfExporter& e, const TQVX_Point& p, int32_t id, const std::string& layer, const std::string& name) {
    if (HasPosition(p.GetX(), p.GetY(), p.GetZ())) e.Point(id, name, layer, p.GetX(), p.GetY(), p.GetZ());
}
void ExportPointToText(TQVX_GisTextExporter& e, const TQVX_Point& p, int32_t id, const std::string& name) {
    if (!HasPosition(p.GetX(), p.GetY(), p.GetZ())) return;
    // A point without a name is listed under its ID. Count rises only for points actually passed
    // on.
    e.Point(id, name.empty() ? std::to_string(id) : name, p.GetX(), p.GetY(), p.GetZ());
    ++e.Count;
}

// --- GIS object tables ----------------------------------------------------------

int32_t AddGISObject(TGISTarget& t, const std::string& name, int objectType, const TGUID& guid,
                     const std::function<void(TXNV_Recordset&)>& more) {
    TXNV_Recordset& o = *t.Objects;
    o.AddNew();
    // The new key is read between AddNew and Update, while the new row is current.
    const int32_t id = o.GetInteger("ObjectID");
    o.SetValue("LayerID", t.LayerID);
    o.SetValue("ObjectName", name);
    o.SetValue("ObjectType", objectType);
    o.SetValue("ActiveC", 4);
    o.SetValue("StyleID", 0);
    o.SetGUID("_GUID", guid);
    // The caller's extra fields go into the same row, so this must come before Update. Link runs
    // after it, when the object row has been stored.
    if (more) more(o);
    o.Update();
    if (t.Link) t.Link(id, guid);
    return id;
}

void AddGISCoord(TGISTarget& t, int32_t objectID, double x, double y, double z, int coordType, int64_t time) {
    TXNV_Recordset& c = *t.Coords;
    c.AddNew();
    c.SetValue("ObjectID", objectID);
    c.SetValue("X", x);
    c.SetValue("Y", y);
    c.SetValue("Z", z);
    c.SetValue("CoordType", coordType);
    // A time of 0 means none, and the column is left unset.
    if (time) c.SetValue("CTime", dao::Currency{time});
    c.Update();
}

// --- collection ------------------------------------------------------------------

void TQVX_FeatureCollection::Add(TQVX_Feature* f) {
    // Storage grows by 16 slots at a time: the 17th feature takes it from 16 to 32. Slots past
    // count_ hold null, so loops must stop at count_ and not at items_.size().
    if (items_.empty() || count_ == static_cast<int>(items_.size())) items_.resize(items_.size() + 16);
    items_[static_cast<size_t>(count_++)] = f;
}

// Compares IDs, not pointers, so a second feature with the same ID is dropped without notice, even
// one of another kind. The search goes through all items, which makes filling a large collection
// slow.
void TQVX_FeatureCollection::AddUnique(TQVX_Feature* f) {
    for (int i = 0; i < count_; ++i)
        if (items_[static_cast<size_t>(i)]->ID == f->ID) return;
    Add(f);
}

TQVX_Feature* TQVX_FeatureCollection::Items(int index) const {
    // Any index outside the filled part gives null, including one that falls on a spare slot.
    return index >= 0 && index < count_ ? items_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace qvx
