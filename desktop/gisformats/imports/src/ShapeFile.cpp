/*
 * Reads shapefiles and MapInfo TAB or MIF files into a layer of shapes, then projects, clips,
 * draws, selects and copies them into a project database. Loading turns each source vertex into
 * longitude and latitude through the caller's converter. UpdateScreenPosition then derives pixel
 * positions from these, and Draw and the selection of points work from those pixels, so they have
 * to be refreshed after the view changes and before either is used. Lines and polygons are
 * selected by their geographic extent instead. One style belongs to each layer and starts as a
 * copy of a shared base style.
 */
#include "gisformats/ShapeFile.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "maps/MapDrawing.h"
#include "maps/DynamicLayers.h"
#include "maps/Styles.h"
#include "shape/Shapefile.h"

#include <optional>

#include <QPainter>
#include <QPen>

#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace qvx {

namespace {

// Guards g_baseStyle, which SetBaseStyle writes and ResetStyle copies into a layer.
std::mutex g_styleMutex;
TXNV_LayerProps g_baseStyle("YQV");

// Sides are bits: 1 left, 2 top, 4 right, 8 bottom. The comparisons are strict, so a point exactly
// on a side counts as outside, and OntoLine then gives back the same point.
bool Inside(const QPointF& p, const QRectF& r, int side) {
    switch (side) {
        case 1:
            return p.x() > r.left();
        case 4:
            return p.x() < r.right();
        case 2:
            return p.y() > r.top();
        default:
            return p.y() < r.bottom();
    }
}

// p moved onto the side's line along the edge from q.
QPointF OntoLine(QPointF p, const QPointF& q, const QRectF& r, int side) {
    if (side == 1 || side == 4) {
        const double a = side == 1 ? r.left() : r.right();
        // Interpolates between q and p. With the left side at 0, p = (-10, 0) and q = (10, 20), y
        // becomes 20 - 10 / 20 * 20 = 10, giving (0, 10). An edge parallel to an axis needs no
        // interpolation, and the test also keeps the divisor from being zero.
        if (p.y() != q.y() && q.x() != p.x()) p.setY(q.y() - (q.x() - a) / (q.x() - p.x()) * (q.y() - p.y()));
        p.setX(a);
    } else {
        const double a = side == 2 ? r.top() : r.bottom();
        if (p.x() != q.x() && q.y() != p.y()) p.setX(q.x() - (q.y() - a) / (q.y() - p.y()) * (q.x() - p.x()));
        p.setY(a);
    }
    return p;
}

}  // namespace

// Clips against one side after another, the output of each pass being the input of the next
// (Sutherland-Hodgman). Only sides whose bit is set are applied. A closed outline comes back with
// its first point repeated at the end, and fewer than two remaining points come back as an empty
// vector.
std::vector<QPointF> ClipPolygon(const std::vector<QPointF>& points, const QRectF& rect, int sides, bool closed) {
    std::vector<QPointF> cur = points;
    for (int side : {1, 4, 2, 8}) {
        if (!(sides & side) || cur.size() <= 1) continue;
        std::vector<QPointF> out;
        const size_t n = cur.size();
        // An open line has no edge from its last point back to the first; the modulo below matters
        // only for closed outlines.
        const size_t edges = closed ? n : n - 1;
        for (size_t i = 0; i < edges; ++i) {
            const QPointF& e = cur[i];
            const QPointF& g = cur[(i + 1) % n];
            // Each edge emits its start, and the end is left to the next edge. The last edge of an
            // open line has no successor, so it must emit its end too. The line (-10, 0), (10, 20)
            // clipped at left 0 gives (0, 10) and then (10, 20).
            const bool last = !closed && i + 1 == edges;
            const bool ein = Inside(e, rect, side), gin = Inside(g, rect, side);
            if (!ein && gin) {
                out.push_back(OntoLine(e, g, rect, side));
                if (last) out.push_back(g);
            } else if (ein && !gin) {
                out.push_back(e);
                out.push_back(OntoLine(g, e, rect, side));
            } else if (ein && gin) {
                out.push_back(e);
                if (last) out.push_back(g);
            }
        }
        cur = std::move(out);
    }
    if (cur.size() < 2)
        cur.clear();
    else if (closed && cur.back() != cur.front())
        cur.push_back(cur.front());
    return cur;
}

// ---- shape ------------------------------------------------------------------

void TQVX_ShapeObject::AddVertex(double x, double y, double z, const TShapeConverter& convert, bool inverse, bool toggle) {
    const double s = inverse ? -1 : 1;
    const double c1 = toggle ? s * x : s * y, c2 = toggle ? s * y : s * x;
    double lat = NAN, lon = NAN, h = NAN;
    if (convert) convert(c1, c2, z, lat, lon, h);
    // The results start as NaN, so an empty converter, or one that leaves a value unset, ends here
    // as well. Nothing of the failing vertex has been stored yet, but earlier ones remain, which
    // is why the loaders drop the whole shape.
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h)) throw ExceptionQVX("Can't convert coordinates");
    // Longitude comes first here and in Extent (X is longitude, Y latitude), while LatLonToScreen
    // takes latitude first. Vertices and Heights grow together, one entry for each vertex.
    Vertices.push_back({lon, lat});
    Heights.push_back(h);
    Extent.Extend(lon, lat, h);
    Extent.Valid = true;
}

// A negative x marks a point that is not to be drawn or selected, so a point starts hidden until
// its first UpdateScreenPosition.
void TQVX_ShapeObject::ResetScreen() {
    if (IsPoint())
        Screen.assign(1, QPointF(-1, -1));
    else if (!IsMultiPoint())
        Screen.clear(), ScreenPartStarts.clear();
}

// Rebuilds Screen and ScreenPartStarts for the current view. Points outside the client area become
// (-1, -1) rather than being removed, so Screen keeps the order of Vertices. A line or polygon
// whose extent misses the view is left with an empty Screen, which Draw skips.
void TQVX_ShapeObject::UpdateScreenPosition(TQVX_MapSurface& m) {
    const QRect r = m.ClientRect();
    auto pixel = [&](const std::array<double, 2>& v) { return m.LatLonToScreen(v[1], v[0]); };
    if (IsPoint() || IsMultiPoint()) {
        Screen.clear();
        for (size_t i = 0; i < (IsPoint() ? std::min<size_t>(1, Vertices.size()) : Vertices.size()); ++i) {
            const QPointF p = pixel(Vertices[i]);
            const QPointF q(std::round(p.x()), std::round(p.y()));
            Screen.push_back(r.contains(q.toPoint()) ? q : QPointF(-1, -1));
        }
        return;
    }
    Screen.clear();
    ScreenPartStarts.clear();
    if (!Extent.Valid || Vertices.empty()) return;
    const QPointF sw = m.LatLonToScreen(Extent.MinY, Extent.MinX), ne = m.LatLonToScreen(Extent.MaxY, Extent.MaxX);
    const QRectF s = QRectF(QPointF(sw.x(), ne.y()), QPointF(ne.x(), sw.y())).normalized();
    const QRectF R(r);
    // A straight horizontal or vertical shape has an extent without area.
    const QRectF test = s.adjusted(s.width() == 0 ? -1e-6 : 0, s.height() == 0 ? -1e-6 : 0, s.width() == 0 ? 1e-6 : 0,
                                   s.height() == 0 ? 1e-6 : 0);
    if (!test.intersects(R)) return;
    const QRectF I = test.intersected(R);
    // Only the sides where the shape sticks out of the view are clipped. With a view from 0 to 800
    // across and a shape from -50 to 300, just bit 1 is set, provided that it fits vertically.
    int sides = 0;
    if (s.left() < I.left()) sides |= 1;
    if (I.right() < s.right()) sides |= 4;
    if (s.top() < I.top()) sides |= 2;
    if (I.bottom() < s.bottom()) sides |= 8;
    std::vector<QPointF> all;
    all.reserve(Vertices.size());
    for (const auto& v : Vertices) all.push_back(pixel(v));
    // The whole shape is in view, so its points and part starts are taken over unclipped.
    if (sides == 0) {
        Screen = std::move(all);
        ScreenPartStarts = PartStarts;
        return;
    }
    // Clipping lays new edges along the sides of the rectangle. One pixel of margin puts these
    // edges outside the client area instead of on its border.
    const QRectF wide = R.adjusted(-1, -1, 1, 1);
    const bool closed = IsPolygon();
    if (PartStarts.size() <= 1) {
        Screen = ClipPolygon(all, wide, sides, closed);
        return;
    }
    // Each part is clipped by itself, so that no edge joins the end of one ring to the start of
    // the next.
    for (size_t p = 0; p < PartStarts.size(); ++p) {
        const size_t from = static_cast<size_t>(PartStarts[p]);
        const size_t to = p + 1 < PartStarts.size() ? static_cast<size_t>(PartStarts[p + 1]) : all.size();
        if (from >= to || to > all.size()) continue;
        const std::vector<QPointF> part(all.begin() + static_cast<std::ptrdiff_t>(from),
                                        all.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<QPointF> clipped = ClipPolygon(part, wide, sides, closed);
        if (clipped.empty()) continue;
        // Offsets are taken from Screen as it grows, because clipping changes the number of
        // points. A part that is clipped away gets no entry, so these indexes need not match those
        // of PartStarts.
        ScreenPartStarts.push_back(static_cast<int>(Screen.size()));
        Screen.insert(Screen.end(), clipped.begin(), clipped.end());
    }
}

void TQVX_ShapeObject::Draw(QImage& bmp, bool selected, const TXNV_LayerProps& style) const {
    if (Screen.empty()) return;
    if (IsPoint() || IsMultiPoint()) {
        if (style.Symbol.isNull()) {
            // A style without a picture marks each point with a dot of its
            // symbol colour (BGR), outlined so that it shows on any background.
            QPainter painter(&bmp);
            painter.setRenderHint(QPainter::Antialiasing);
            // The lowest byte is red: 0x0000FF gives pure red, and its selected form is the
            // complement (0, 255, 255) with a white outline.
            const uint32_t c = style.SymbolColor;
            const QColor fill(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            painter.setPen(QPen(selected ? QColor(Qt::white) : QColor(Qt::black), 1));
            painter.setBrush(selected ? QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()) : fill);
            for (const QPointF& p : Screen)
                if (p.x() >= 0) painter.drawEllipse(p, 3.5, 3.5);
            return;
        }
        // The picture is decoded, and inverted for a selected shape, once for all points. Each
        // copy is centred: a picture 16 pixels wide at x = 100 starts at 92.
        const Bitmap32 png = PngToBitmap32(style.Symbol);
        const Bitmap32 shown = selected ? InvertPng(png) : png;
        for (const QPointF& p : Screen)
            if (p.x() >= 0)
                DrawPngAt(static_cast<int>(p.x()) - shown.width() / 2, static_cast<int>(p.y()) - shown.height() / 2, shown, bmp);
        return;
    }
    if (IsPolyline())
        DrawMultiPath(bmp, Screen, ScreenPartStarts, selected, false, style);
    else
        DrawPolygonWithHoles(bmp, Screen, ScreenPartStarts, selected, style);
}

// Returns whether the selection state changed. With ctrl an already selected shape stays selected;
// with shift nothing becomes selected, and a single point inside the rectangle is deselected.
// Otherwise the result of the hit test replaces the old state. Points need a current Screen for
// this.
bool TQVX_ShapeObject::SelectInRect(const QRect& r, bool shift, bool ctrl, TQVX_MapSurface& m) {
    const bool was = Selected;
    if (ctrl && Selected) return false;
    auto in = [&](const QPointF& p) {
        // QRect::right() is left + width - 1, hence the + 1: a rectangle at 10 with width 5
        // accepts x from 10 up to, but not including, 15.
        return r.left() <= p.x() && p.x() < r.right() + 1 && r.top() <= p.y() && p.y() < r.bottom() + 1;
    };
    if (shift) {
        if (IsPoint() && !Screen.empty() && Screen[0].x() >= 0 && in(Screen[0])) Selected = false;
        return was != Selected;
    }
    if (IsPoint() || IsMultiPoint()) {
        Selected = !Screen.empty() && Screen[0].x() >= 0 && in(Screen[0]);
    } else if (Extent.Valid) {
        // Lines and polygons are judged by the screen box of their extent, not by their outline. A
        // box without width or height is widened by a pixel each way, since QRectF::intersects is
        // false for an empty rectangle.
        const QPointF sw = m.LatLonToScreen(Extent.MinY, Extent.MinX), ne = m.LatLonToScreen(Extent.MaxY, Extent.MaxX);
        QRectF s = QRectF(QPointF(sw.x(), ne.y()), QPointF(ne.x(), sw.y())).normalized();
        if (s.width() == 0) s.adjust(-1, 0, 1, 0);
        if (s.height() == 0) s.adjust(0, -1, 0, 1);
        Selected = s.intersects(QRectF(r));
    } else {
        Selected = false;
    }
    return was != Selected;
}

// Writes each part as an object of its own, with its own ObjectID and GUID, followed by its
// coordinate rows. With a layer given, a matching object in memory is built alongside from the
// same values; with null only the tables are filled.
void TQVX_ShapeObject::CopyToTables(TXNV_Recordset& objects, TXNV_Recordset& coords, int32_t layerId, TQVX_ObjectListNew* layer) {
    const int code = IsPoint() ? 0 : IsPolygon() ? 2 : 1;
    std::vector<int> parts = PartStarts;
    // Shapes with a single run of vertices keep PartStarts empty, so one part starting at 0 stands
    // in for them.
    if (parts.empty() && !Vertices.empty()) parts.push_back(0);
    for (size_t p = 0; p < parts.size(); ++p) {
        const size_t from = static_cast<size_t>(parts[p]);
        const size_t to = p + 1 < parts.size() ? static_cast<size_t>(parts[p + 1]) : Vertices.size();
        const Guid guid = NewGUID();
        objects.AddNew();
        // The number is read while the new row is still open, because the default name, the
        // coordinate rows and the copy in memory all need it.
        const int32_t id = objects.GetInteger("ObjectID");
        // The generated name is stored in the shape, so later parts, and later copies, reuse the
        // name made from the first part's number.
        if (Name.empty()) Name = "Point " + std::to_string(id);
        objects.SetValue("LayerID", layerId);
        objects.SetValue("ObjectName", Name);
        objects.SetValue("ObjectType", code);
        objects.SetValue("ActiveC", 4);
        objects.SetValue("StyleID", 0);
        objects.SetValue("_GUID", GuidToText(guid));
        objects.Update();
        std::unique_ptr<TQMV_ID> copy;
        TQMV_PathBase* path = nullptr;
        TQMV_DinPoint* point = nullptr;
        if (layer) {
            if (code == 0)
                copy = std::make_unique<TQMV_DinPoint>(layer, layer->Database), point = static_cast<TQMV_DinPoint*>(copy.get());
            else if (code == 1)
                copy = std::make_unique<TQMV_DinPolyline>(layer, layer->Database);
            else
                copy = std::make_unique<TQMV_DinPolygon>(layer, layer->Database);
            if (!point) path = dynamic_cast<TQMV_PathBase*>(copy.get());
        }
        for (size_t i = from; i < to && i < Vertices.size(); ++i) {
            double x, y, z;
            // Vertices hold longitude first, so the indexes are swapped for the latitude,
            // longitude order. The conversion uses height 0; Heights is not consulted.
            BLHToXYZ(Vertices[i][1], Vertices[i][0], 0, nullptr, x, y, z);
            coords.AddNew();
            coords.SetValue("ObjectID", id);
            coords.SetValue("X", x);
            coords.SetValue("Y", y);
            coords.SetValue("Z", z);
            // For lines and polygons this is the index within the whole shape, not within the
            // part: a second part starting at vertex 5 is numbered from 5.
            coords.SetValue("CoordType", code == 0 ? 4 : static_cast<int>(i));
            coords.Update();
            if (point && i == from) point->SetXYZ(x, y, z);
            if (path) path->AddVertex(x, y, z);
        }
        if (copy) {
            // The copy is completed before Add, since ownership moves to the layer there and the
            // pointer here is empty afterwards.
            copy->ID = id;
            copy->GUID = guid.bytes;
            copy->SetName(Name);
            if (point) point->Label = Name;
            copy->SetStyle(layer->Style);
            copy->Recalculate();
            layer->Add(std::move(copy));
        }
    }
}

// ---- layer ------------------------------------------------------------------

TQVX_ShapeFile::TQVX_ShapeFile() : OwnStyle(std::make_unique<TXNV_LayerProps>("YQV")) {}
TQVX_ShapeFile::~TQVX_ShapeFile() = default;

void TQVX_ShapeFile::SetBaseStyle(const TXNV_LayerProps& style) {
    std::lock_guard<std::mutex> lock(g_styleMutex);
    g_baseStyle = style;
}

// Takes LayerName as it stands, so the loaders have to set it first. The lock covers only the copy
// of the shared style; the rest touches this layer alone.
void TQVX_ShapeFile::ResetStyle(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(g_styleMutex);
        *OwnStyle = g_baseStyle;
    }
    OwnStyle->StyleID = 0;
    OwnStyle->LayerName = LayerName;
    OwnStyle->Visible = true;
    (void)path;
}

// Chooses the loader by extension, whatever its case. Any other extension returns false and leaves
// the layer untouched.
bool TQVX_ShapeFile::Open(const std::string& fileName, const TShapeConverter& convert, bool toggleXY, bool inverse) {
    const std::string ext = text::ToUpperAscii(fs::path(fileName).extension().string());
    if (ext == ".SHP") return OpenShapefile(fileName, convert, toggleXY, inverse);
    if (ext == ".TAB" || ext == ".MIF") return OpenMapInfo(fileName, convert, toggleXY, inverse);
    return false;
}

bool TQVX_ShapeFile::OpenShapefile(const std::string& path, const TShapeConverter& convert, bool toggleXY, bool inverse) {
    Path = path;
    Fields.clear();
    Rows.clear();
    fs::path dbfPath = path;
    dbfPath.replace_extension(".dbf");
    shape::TableReader dbf;
    std::error_code ec;
    if (fs::exists(dbfPath, ec)) dbf.Open(dbfPath.string());
    // Skipped columns make the two numberings differ: if column 1 of three has another type,
    // Fields has two entries and fieldIndex is {0, 2}.
    std::vector<int> fieldIndex;  // DBF field of each defined field
    for (int i = 0; i < dbf.FieldCount(); ++i) {
        const shape::Field field = dbf.FieldAt(i);
        const shape::FieldType t = field.Type;
        if (t != shape::FieldType::Text && t != shape::FieldType::Integer && t != shape::FieldType::Double) continue;
        std::string n = field.Name;
        if (t == shape::FieldType::Text && n.empty()) n = "Description";
        // Of several columns with the same name the first is kept.
        if (std::any_of(Fields.begin(), Fields.end(), [&](const TShapeField& f) { return f.Name == n; })) continue;
        Fields.push_back({n, t == shape::FieldType::Text ? 0 : t == shape::FieldType::Integer ? 1 : 2, field.Width});
        fieldIndex.push_back(i);
    }
    Shapes.clear();
    LayerName = fs::path(path).stem().string();
    ResetStyle(path);
    OwnStyle->LineWidth = 1;
    fs::path zql = path;
    zql.replace_extension(".zql");
    if (fs::exists(zql, ec)) LoadFromIniFile(*OwnStyle, zql.string());
    // The style file is read into the whole style, so the name is set again in case the file
    // brought another.
    OwnStyle->LayerName = LayerName;
    Bounds = TExtent3D{};
    shape::ShapeReader shp;
    if (shp.Open(path)) {
        ShapeType = shp.FileType();
        for (int i = 0; i < shp.Count(); ++i) {
            const std::optional<shape::Shape> o = shp.Read(i);
            // Records of another type (null shapes among them) are skipped.
            if (!o || o->ShapeType != ShapeType || o->VertexCount() == 0) continue;
            auto s = std::make_unique<TQVX_ShapeObject>();
            s->Type = ShapeType;
            const int vertices = static_cast<int>(o->VertexCount());
            try {
                for (size_t v = 0; v < o->VertexCount(); ++v) s->AddVertex(o->X[v], o->Y[v], o->Z[v], convert, inverse, toggleXY);
                // PartStarts is filled only for two or more parts; empty means one run. Starts
                // outside the vertex range are dropped, which keeps negative values from reaching
                // the casts to size_t later on.
                if (s->IsPolygon() && o->PartStarts.size() >= 2)
                    for (int start : o->PartStarts)
                        if (start >= 0 && start < vertices) s->PartStarts.push_back(start);
                s->ResetScreen();
            } catch (const std::exception&) {
                // A vertex that cannot be converted drops its shape together with the attribute
                // row, and loading goes on with the next record.
                continue;
            }
            if (dbf.IsOpen() && i < dbf.RecordCount()) {
                std::vector<TShapeAttribute> row;
                for (size_t f = 0; f < Fields.size(); ++f) {
                    const int k = fieldIndex[f];
                    if (dbf.IsNull(i, k)) {
                        // An empty attribute holds the column's place, so that row positions keep
                        // matching Fields.
                        row.emplace_back();
                        continue;
                    }
                    if (Fields[f].Type == 0) {
                        std::string text = dbf.Text(i, k);
                        if (text::ToUpperAscii(Fields[f].Name) == "NAME") s->Name = text;
                        row.emplace_back(std::move(text));
                    } else if (Fields[f].Type == 1) {
                        row.emplace_back(static_cast<int64_t>(dbf.Integer(i, k)));
                    } else {
                        row.emplace_back(dbf.Double(i, k));
                    }
                }
                Rows.push_back(std::move(row));
            }
            Bounds.Unite(s->Extent);
            Shapes.push_back(std::move(s));
        }
    }
    // Loading counts as successful only if at least one shape was kept.
    Bounds.Valid = !Shapes.empty();
    return Bounds.Valid;
}

namespace {

// Gives the type codes of the shapefile format: 1 point, 3 polyline, 5 polygon, 8 multipoint.
// wkbFlatten removes the Z and M variants first, so a 3D line string also gives 3.
int OgrShapeType(OGRwkbGeometryType t) {
    switch (wkbFlatten(t)) {
        case wkbPoint:
            return 1;
        case wkbLineString:
        case wkbMultiLineString:
            return 3;
        case wkbPolygon:
        case wkbMultiPolygon:
            return 5;
        case wkbMultiPoint:
            return 8;
        default:
            return 1;
    }
}

// The vertices of a geometry, one part a ring or line.
void CollectParts(OGRGeometryH g, std::vector<std::vector<std::array<double, 3>>>& parts) {
    const OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
    const int sub = OGR_G_GetGeometryCount(g);
    // Points, lines and rings hold coordinates themselves; other geometries are descended into. A
    // multipolygon of two polygons, one of them with a hole, gives three parts. An empty geometry
    // adds none.
    if (t == wkbPoint || t == wkbLineString || t == wkbLinearRing || sub == 0) {
        std::vector<std::array<double, 3>> part;
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i) part.push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i), OGR_G_GetZ(g, i)});
        if (!part.empty()) parts.push_back(std::move(part));
        return;
    }
    for (int i = 0; i < sub; ++i) CollectParts(OGR_G_GetGeometryRef(g, i), parts);
}

// Converts between RGB and the BGR order of the styles: 0x112233 becomes 0x332211.
uint32_t SwapRB(uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

// The pen and brush of an OGR style string ("PEN(c:#RRGGBB,w:2px);BRUSH(fc:#RRGGBB)").
void StyleFromOgr(const char* styleString, TXNV_LayerProps& style) {
    if (!styleString) return;
    const std::string s = styleString;
    auto colour = [&](const std::string& key, uint32_t& out) {
        const size_t at = s.find(key + ":#");
        if (at == std::string::npos) return false;
        // Skips the key and ":#" and reads at most six hexadecimal digits, so anything after them,
        // such as an alpha value, is not taken in. A missing key leaves the style's colour as it
        // was.
        out = static_cast<uint32_t>(std::strtoul(s.substr(at + key.size() + 2, 6).c_str(), nullptr, 16));
        return true;
    };
    uint32_t c = 0;
    if (s.find("PEN(") != std::string::npos && colour("c", c)) style.LineColor = style.RegionBorderColor = SwapRB(c);
    if (colour("fc", c)) style.FillColor = SwapRB(c);
    if (colour("bc", c)) style.FillBackColor = SwapRB(c);
    const size_t w = s.find("w:");
    if (w != std::string::npos) {
        // atof stops at the unit, so "w:1.6px" reads as 1.6 and is rounded to 2. Widths of 0 or
        // less and of 100 or more are ignored.
        const double width = std::atof(s.c_str() + w + 2);
        if (width > 0 && width < 100) style.LineWidth = style.RegionBorderWidth = static_cast<int>(std::lround(width));
    }
}

}  // namespace

bool TQVX_ShapeFile::OpenMapInfo(const std::string& path, const TShapeConverter& convert, bool toggleXY, bool inverse) {
    GDALAllRegister();
    // The null-terminated list restricts GDAL to this one driver.
    const char* drivers[] = {"MapInfo File", nullptr};
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (!ds) return false;
    OGRLayerH layer = GDALDatasetGetLayerCount(ds) > 0 ? GDALDatasetGetLayer(ds, 0) : nullptr;
    Fields.clear();
    Rows.clear();
    if (layer && OGR_L_GetFeatureCount(layer, 1) > 0) {
        Path = path;
        Shapes.clear();
        LayerName = fs::path(path).stem().string();
        ResetStyle(path);
        Bounds = TExtent3D{};
        OGR_L_ResetReading(layer);
        bool first = true;
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            OGRGeometryH g = OGR_F_GetGeometryRef(f);
            if (g) {
                auto s = std::make_unique<TQVX_ShapeObject>();
                s->Type = OgrShapeType(OGR_G_GetGeometryType(g));
                // The layer takes the type of the first feature that has a geometry; each shape
                // still keeps its own.
                if (first) ShapeType = s->Type;
                first = false;
                // the last feature's style stays the layer's
                StyleFromOgr(OGR_F_GetStyleString(f), *OwnStyle);
                bool ok = true;
                try {
                    std::vector<std::vector<std::array<double, 3>>> parts;
                    CollectParts(g, parts);
                    for (const auto& part : parts) {
                        // The start is recorded before the part's vertices are added, so it is the
                        // index of the first of them.
                        if (!s->IsPoint() && !s->IsMultiPoint()) s->PartStarts.push_back(static_cast<int>(s->Vertices.size()));
                        for (const auto& v : part) s->AddVertex(v[0], v[1], 0, convert, inverse, toggleXY);
                    }
                    if (s->Vertices.empty()) ok = false;
                    if (s->PartStarts.size() < 2) s->PartStarts.clear();
                    s->ResetScreen();
                } catch (const std::exception&) {
                    // A flag rather than a continue, so that the feature is still destroyed below.
                    ok = false;
                }
                if (ok) {
                    Bounds.Unite(s->Extent);
                    Shapes.push_back(std::move(s));
                }
            }
            // The geometry and the style string belong to the feature, so both must be used before
            // this call.
            OGR_F_Destroy(f);
        }
    }
    GDALClose(ds);
    Bounds.Valid = !Shapes.empty();
    return Bounds.Valid;
}

void TQVX_ShapeFile::UpdateScreenPositions(TQVX_MapSurface& s) {
    if (!OwnStyle->Visible || !Bounds.Valid) return;
    try {
        for (auto& sh : Shapes) sh->UpdateScreenPosition(s);
    } catch (const std::exception&) {
    }
}

void TQVX_ShapeFile::Draw(TQVX_MapSurface&, const QRect&, QImage& bmp, bool overlay) {
    if (!OwnStyle->Visible) return;
    // The overlay pass draws just the selected shapes, in their selected look; the ordinary pass
    // draws every shape unselected.
    for (const auto& sh : Shapes)
        if (!overlay || sh->Selected) sh->Draw(bmp, overlay && sh->Selected, *OwnStyle);
}

bool TQVX_ShapeFile::SelectInRect(TQVX_MapSurface& s, const QRect& r, bool shift, bool ctrl) {
    if (!OwnStyle->Visible) return false;
    bool changed = false;
    // The call stands before the ||, otherwise the first change would keep the remaining shapes
    // from being tested.
    for (auto& sh : Shapes) changed = sh->SelectInRect(r, shift, ctrl, s) || changed;
    return changed;
}

void TQVX_ShapeFile::ClearSelection() {
    if (!OwnStyle->Visible) return;
    for (auto& sh : Shapes) sh->Selected = false;
}

size_t TQVX_ShapeFile::SelectedCount() const {
    return static_cast<size_t>(std::count_if(Shapes.begin(), Shapes.end(), [](const auto& s) { return s->Selected; }));
}

// Copies the selected shapes into the database and the layer together, and returns the number of
// shapes, not of the objects made from their parts. On an exception the added objects are removed
// from the layer again and the exception is passed on.
size_t TQVX_ShapeFile::CopySelectedTo(TXNV_Database& project, TQVX_ObjectListNew& layer) {
    if (!OwnStyle->Visible) return 0;
    layer.LoadStored();  // the copies follow every object of the layer
    // Counted after LoadStored, so that the cleanup below removes only the new copies and not
    // objects loaded from the database.
    const size_t before = layer.Objects.size();
    size_t copied = 0;
    try {
        ScopedTransaction trans(project);
        auto objects = project.OpenRecordsetBound("SELECT * FROM Objects WHERE Objects.LayerID = ?", {layer.ID});
        auto coords = project.OpenRecordset("SELECT * FROM Coords WHERE 1=0");
        for (auto& s : Shapes)
            if (s->Selected) {
                s->CopyToTables(*objects, *coords, layer.ID, &layer);
                ++copied;
            }
        // Both recordsets are released before the commit, as they would be during unwinding, being
        // declared after the transaction.
        objects.reset();
        coords.reset();
        trans.Commit();
    } catch (...) {
        while (layer.Objects.size() > before) layer.RemoveObject(layer.Objects.back().get());
        throw;
    }
    layer.Recalculate();
    return copied;
}

}  // namespace qvx
