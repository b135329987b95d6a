/*
 * Shows the polygons of one type from the database as a map layer and searches their attribute
 * table. UpdateScreenPositions has UpdateCache find the objects that meet the view, loading new
 * ones through AddObject, and then lets each object project its rings. Draw paints the points left
 * by that step, so it has to come after it. FindObjects fills FoundIDs, which Draw matches against
 * ObjectCache to choose the objects it fills; both lists stay in ascending ID order because Draw
 * walks them in a single pass.
 */
#include "maps/PolyLayers.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/MapCoordSys.h"
#include "core/ProgramRecordset.h"
#include "maps/MapDrawing.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// Both tables are indexed by polygon type; SetDefaults sends types outside 0 to 5 to row 0.
constexpr uint32_t kBorderColours[6] = {0x00000000, 0x7F007F00, 0x7F3F3F00, 0x7F5F5F00, 0x7F7F7F00, 0x7F7F7F00};
constexpr uint32_t kFillColours[6] = {0x00000000, 0x00FAF5E7, 0x00FAF0E7, 0x00F3E7B6, 0x00EDDB92, 0x00EDDB92};

std::string Text(TXNV_Recordset& rs, const std::string& field) {
    const dao::Variant v = rs.GetValue(field);
    return v.IsNull() ? std::string() : v.AsString();
}

// A format that makes a number of the value ("%d", "%.3f" ...) binds a number.
bool NumericFormat(const std::string& format) {
    // "%.3f" gives true, since an f follows the percent sign and no s does; "%s" gives false, and
    // so does text without a percent sign.
    const size_t p = format.find('%');
    if (p == std::string::npos) return false;
    const size_t c = format.find_first_of("dfgeiu", p + 1);
    // With no s in the format the second search returns npos, the largest size_t, so the
    // comparison still holds.
    return c != std::string::npos && format.find_first_of("s", p + 1) > c;
}

}  // namespace

// BorderColor and SelectedColor are the editor's copies of the line and fill colours, so they are
// set last, from the values just chosen. ApplyEditor carries them back the other way.
void TXNV_PolyLayerProps::SetDefaults(int type) {
    const size_t row = type >= 0 && type <= 5 ? static_cast<size_t>(type) : 0;
    Visible = true;
    LineVisible = true;
    RegionBorderStyle = 1;
    FillPattern = 1;
    RegionBorderWidth = 1;
    LineColor = FillBackColor = RegionBorderColor = kBorderColours[row];
    FillColor = kFillColours[row];
    BorderColor = LineColor;
    SelectedColor = FillColor;
}

void TXNV_PolyLayerProps::ApplyEditor() {
    LineColor = RegionBorderColor = BorderColor;
    FillColor = SelectedColor;
}

// ---- objects ----------------------------------------------------------------

TQVX_PolyObject::TQVX_PolyObject(TQVX_PolyLayers& owner, int type, int32_t id) : ID(id), Type(type), Owner(owner) {
    TXNV_Database& db = owner.Database();
    // The sort by PolygonID keeps each ring's points together, and PointID gives their order along
    // the ring. The loop below relies on both, as it opens a new ring whenever the PolygonID
    // changes.
    auto rs = db.OpenRecordsetBound(
        "SELECT pgns_points.lon, pgns_points.lat, pgns_points.PolygonID FROM pgns_polygons INNER JOIN pgns_points ON "
        "pgns_polygons.PolygonID = pgns_points.PolygonID WHERE (((pgns_polygons.ObjectID)=?)) ORDER BY pgns_points.PolygonID, "
        "pgns_points.PointID;",
        {id});
    int32_t current = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        const int32_t polygon = rs->GetInteger("PolygonID");
        // The test for no rings is needed because current starts at 0: a first polygon numbered 0
        // would otherwise open no ring.
        if (Rings.empty() || polygon != current) {
            current = polygon;
            TPolyRing r;
            r.PolygonID = polygon;
            // A ring stores just its start; it ends where the next ring begins, or at the end of
            // Vertices for the last one.
            r.First = Vertices.size();
            Rings.push_back(r);
        }
        // Latitude goes first in the pair, the order in which Project hands it to LatLonToScreen.
        Vertices.emplace_back(rs->GetDouble("lat"), rs->GetDouble("lon"));
    }
    for (TPolyRing& r : Rings) {
        auto box =
            db.OpenRecordsetBound("SELECT lon_min,lon_max,lat_min,lat_max FROM pgns_polygons WHERE PolygonID=?;", {r.PolygonID});
        if (box->Eof()) continue;
        r.LonMin = box->GetDouble("lon_min"), r.LonMax = box->GetDouble("lon_max");
        r.LatMin = box->GetDouble("lat_min"), r.LatMax = box->GetDouble("lat_max");
    }
}

// Rebuilds the screen points from Vertices. A culled ring gets no entry in RingStarts, so an index
// there need not match the one in Rings. One point out of range drops the whole object and clears
// InView, which stays false until AddObject sets it again for a later view.
void TQVX_PolyObject::Project(TQVX_MapSurface& s, bool cull, const TMapExtent& box) {
    ScreenPoints.clear();
    RingStarts.clear();
    if (!InView) return;
    for (size_t k = 0; k < Rings.size(); ++k) {
        const TPolyRing& r = Rings[k];
        if (cull && (r.LonMax < box.West || r.LonMin > box.East || r.LatMax < box.South || r.LatMin > box.North)) continue;
        const size_t end = k + 1 < Rings.size() ? Rings[k + 1].First : Vertices.size();
        RingStarts.push_back(static_cast<int>(ScreenPoints.size()));
        long lastX = 0, lastY = 0;
        for (size_t i = r.First; i < end; ++i) {
            const QPointF p = s.LatLonToScreen(Vertices[i].first, Vertices[i].second);
            // Written as a negated test so that a NaN coordinate, which fails every comparison, is
            // rejected along with those beyond 32000.
            if (!(std::fabs(p.x()) <= 32000 && std::fabs(p.y()) <= 32000)) {
                ScreenPoints.clear();
                RingStarts.clear();
                InView = false;
                return;
            }
            const long x = std::lround(p.x()), y = std::lround(p.y());
            // Inner vertices that round to the pixel of the last kept one are dropped: x of 10.2
            // and then 10.4 both round to 10, so with equal y the second goes. The first and last
            // vertices of a ring are kept regardless, so its ends survive. The unrounded point is
            // what gets stored.
            const bool inner = i != r.First && i + 1 != end;
            if (inner && x == lastX && y == lastY) continue;
            lastX = x, lastY = y;
            ScreenPoints.push_back(p);
        }
    }
}

// ---- the layer ----------------------------------------------------------------

TQVX_PolyLayers::TQVX_PolyLayers(TXNV_Database& param, int type) : PolyType(type), db_(param) {
    TQVX_PolyInfoTypes& types = PolyInfoTypes(param);
    const RPolyTable t = types.GetType(type);
    name_ = types.DisplayName(type);
    style_ = std::make_unique<TXNV_PolyLayerProps>(t.name);
    // Defaults come first so that the style is complete when LoadByName finds nothing. When it
    // does load, the editor colours must be copied again, or they would still show the defaults.
    style_->SetDefaults(type);
    if (style_->LoadByName(param)) {
        style_->BorderColor = style_->LineColor;
        style_->SelectedColor = style_->FillColor;
    }
    AttrTable = t.table;
    // Names and formats are appended in pairs, so one index k addresses the same field in
    // FindFields and FindFormats.
    auto rs = param.OpenRecordsetBound(
        "SELECT pgns_fields.* FROM pgns_fields WHERE (((pgns_fields.type)=?)) AND (find = True) ORDER BY fieldid;", {type});
    for (; !rs->Eof(); rs->MoveNext()) {
        FindFields.push_back(Text(*rs, "name"));
        FindFormats.push_back(Text(*rs, "findformat"));
    }
}

// Finds the ID by binary search and inserts at that position, which keeps ObjectCache sorted and
// free of duplicate IDs. An object already cached is just marked as in view, which spares its
// geometry queries.
void TQVX_PolyLayers::AddObject(int32_t id, int type) {
    const auto it =
        std::lower_bound(ObjectCache.begin(), ObjectCache.end(), id, [](const auto& o, int32_t v) { return o->ID < v; });
    if (it != ObjectCache.end() && (*it)->ID == id) {
        (*it)->InView = true;
        return;
    }
    auto object = std::make_unique<TQVX_PolyObject>(*this, type, id);
    object->InView = true;
    ObjectCache.insert(it, std::move(object));
}

// Marks as in view exactly the objects the query returns. All flags are cleared first, so objects
// that left the view stay cached but are neither projected nor drawn.
void TQVX_PolyLayers::UpdateCache(const TMapExtent& view) {
    if (view == LoadedExtent) return;
    LoadedExtent = view;
    for (auto& o : ObjectCache) o->InView = false;
    ++ViewQueries;
    const double span = std::max(std::fabs(view.East - view.West), std::fabs(view.North - view.South));
    std::unique_ptr<TXNV_Recordset> rs;
    // Below a span of 30 degrees the query keeps bounding boxes that overlap the view: lon_min is
    // compared with East and lon_max with West, and likewise for latitude. At 30 or more, as from
    // 10 to 40 east, every object of the type is taken.
    if (span < 30)
        rs = db_.OpenRecordsetBound(
            "SELECT DISTINCT pgnsq_polygons.ObjectID, pgnsq_polygons.type FROM pgnsq_polygons WHERE (((pgnsq_polygons.type)=?) "
            "AND "
            "((pgnsq_polygons.lon_min)<=?) AND ((pgnsq_polygons.lon_max)>=?) AND ((pgnsq_polygons.lat_min)<=?) AND "
            "((pgnsq_polygons.lat_max)>=?)) ORDER BY pgnsq_polygons.ObjectID;",
            {PolyType, view.East, view.West, view.North, view.South});
    else
        rs = db_.OpenRecordsetBound(
            "SELECT DISTINCT pgnsq_polygons.ObjectID, pgnsq_polygons.type FROM pgnsq_polygons WHERE (((pgnsq_polygons.type)=?)) "
            "ORDER BY "
            "pgnsq_polygons.ObjectID;",
            {PolyType});
    for (; !rs->Eof(); rs->MoveNext()) AddObject(rs->GetInteger("ObjectID"), rs->GetInteger("type"));
}

void TQVX_PolyLayers::UpdateScreenPositions(TQVX_MapSurface& s) {
    const TMapExtent view = s.GeoExtent();
    // This has to be tested before UpdateCache, which overwrites LoadedExtent with the new view.
    if (view == LoadedExtent) return;
    UpdateCache(view);
    const double a = std::fabs(view.East - view.West), b = std::fabs(view.North - view.South);
    // Rings are culled one by one when the shorter side of the view is under 10 degrees. The box
    // is first widened by a full view on each side, so a view from 5 to 10 east keeps rings that
    // reach into 0 to 15.
    const bool cull = std::min(a, b) < 10;
    TMapExtent box = view;
    box.West -= a, box.East += a, box.South -= b, box.North += b;
    for (auto& o : ObjectCache) o->Project(s, cull, box);
}

void TQVX_PolyLayers::Draw(TQVX_MapSurface&, const QRect&, QImage& bmp, bool overlay) {
    const TXNV_LayerProps& st = *style_;
    TXNV_LayerProps fill = st;
    // Works on a copy, so found objects get an opaque fill while the layer's own style keeps its
    // transparency setting.
    fill.FillTransparent = false;
    // One painter for every outline: thousands of small rings a redraw.
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen outline(QColor::fromRgba(Color32(st.LineColor, overlay)), std::max(1, st.LineWidth));
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    QPolygonF ring;
    // Index into FoundIDs that moves forward only. With found IDs 4 and 9, object 7 moves it on to
    // 9, which does not match, and object 9 then does.
    size_t f = 0;
    for (auto& o : ObjectCache) {
        while (f < FoundIDs.size() && FoundIDs[f] < o->ID) ++f;
        // Set before the visibility test, so objects out of view carry the right flag too.
        o->Found = f < FoundIDs.size() && FoundIDs[f] == o->ID;
        if (!o->InView || o->ScreenPoints.empty()) continue;
        if (o->Found) {
            // DrawPolygonWithHoles paints on the same image, and Qt allows one active painter per
            // device, so this one is ended first. begin() resets the painter's state, hence the
            // hint, pen and brush are set again.
            p.end();
            DrawPolygonWithHoles(bmp, o->ScreenPoints, o->RingStarts, overlay, fill);
            p.begin(&bmp);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(outline);
            p.setBrush(Qt::NoBrush);
            continue;
        }
        if (!st.LineVisible) continue;
        for (size_t k = 0; k < o->RingStarts.size(); ++k) {
            const size_t b = static_cast<size_t>(o->RingStarts[k]);
            const size_t e = k + 1 < o->RingStarts.size() ? static_cast<size_t>(o->RingStarts[k + 1]) : o->ScreenPoints.size();
            // A ring with fewer than two points has no line to draw.
            if (e <= b + 1) continue;
            ring.clear();
            for (size_t i = b; i < e; ++i) ring << o->ScreenPoints[i];
            // Rings are closed whether or not the library repeats the first vertex.
            if (ring.front() != ring.back()) ring << ring.front();
            p.drawPolyline(ring);
        }
    }
}

// Lists the distinct values of search field k in sorted order, with a null as an empty string. An
// index past the fields gives an empty list.
std::vector<std::string> TQVX_PolyLayers::FindValues(size_t k) {
    std::vector<std::string> values;
    if (k >= FindFields.size()) return values;
    // Table and field names cannot be bound as query parameters, so they go into the SQL text in
    // quoted form.
    const std::string table = QuotedPolyTable(db_, AttrTable), field = QuotedPolyField(db_, PolyType, FindFields[k]);
    auto rs = db_.OpenRecordset("SELECT DISTINCT " + field + " FROM " + table + " ORDER BY " + field + ";");
    for (; !rs->Eof(); rs->MoveNext()) {
        dao::Variant v;
        rs->GetVal(0, v);
        values.push_back(v.IsNull() ? std::string() : v.AsString());
    }
    return values;
}

// Selects the objects whose field k equals the text and returns an extent to zoom to. FoundIDs is
// cleared before anything can return, so a search without a match also removes the former
// highlight. Valid is set just before the final return, once a centre and a size are known.
TMapExtent TQVX_PolyLayers::FindObjects(size_t k, const std::string& text, TQVX_MapCoordSys& plane) {
    FoundIDs.clear();
    TMapExtent zoom;
    if (k >= FindFields.size()) return zoom;
    const std::string table = QuotedPolyTable(db_, AttrTable), field = QuotedPolyField(db_, PolyType, FindFields[k]);
    dao::Variant value(text);
    if (k < FindFormats.size() && NumericFormat(FindFormats[k])) {
        double number = 0;
        try {
            number = StrToFloatAnySep(text);
        } catch (const std::exception&) {
            return zoom;  // no number: nothing matches
        }
        value = dao::Variant(number);
    }
    auto ids = db_.OpenRecordsetBound("SELECT pgns_polygons.ObjectID FROM pgns_polygons INNER JOIN " + table +
                                          " ON pgns_polygons.ObjectID = " + table + ".ObjectID WHERE (((" + table + "." + field +
                                          ")=?)) ORDER BY pgns_polygons.ObjectID;",
                                      {value});
    for (; !ids->Eof(); ids->MoveNext()) {
        const int32_t id = ids->GetInteger("ObjectID");
        // The join gives one row per polygon, so an object with three polygons comes three times.
        // The sort makes the repeats adjacent, and comparing with the last entry is enough to keep
        // the list unique and ascending.
        if (FoundIDs.empty() || FoundIDs.back() != id) FoundIDs.push_back(id);
    }
    if (FoundIDs.empty()) return zoom;
    auto stats = db_.OpenRecordsetBound(
        "SELECT Avg(pgns_points.lon) AS AvgOflon, Avg(pgns_points.lat) AS AvgOflat, StDev(pgns_points.lon) AS StDevOflon, "
        "StDev(pgns_points.lat) AS StDevOflat FROM (pgns_polygons INNER JOIN " +
            table + " ON pgns_polygons.ObjectID = " + table +
            ".ObjectID) INNER JOIN pgns_points ON pgns_polygons.PolygonID = pgns_points.PolygonID WHERE (((" + table + "." +
            field + ")=?));",
        {value});
    if (stats->Eof()) return zoom;
    // The deviation of a single point is null in SQL; it is read as 0.
    const auto num = [&](const char* f) {
        const dao::Variant v = stats->GetValue(f);
        return v.IsNull() ? 0.0 : v.AsDouble();
    };
    const double lon = num("AvgOflon"), lat = num("AvgOflat");
    // Half the width of the zoom, from the larger spread in degrees: a deviation of 2 gives
    // 540000, while 12 would give 3240000 and is capped at 3000000.
    const double h = std::min(3000000.0, 270000 * std::max(num("StDevOflon"), num("StDevOflat")));
    // Moves the origin of the caller's plane to the centre of the matches; the conversions below
    // work from that origin.
    plane.SetOrigin(lat, lon);
    double n = 0, e = 0, lat1, lon1, lat2, lon2;
    plane.ToMap(lat, lon, n, e);
    // The corners lie 2h apart in easting but 0.0002 in northing, so the width carries the size of
    // the zoom.
    plane.FromMap(n - 0.0001, e - h, lat1, lon1);
    plane.FromMap(n + 0.0001, e + h, lat2, lon2);
    zoom.Valid = true;
    zoom.West = std::min(lon1, lon2), zoom.East = std::max(lon1, lon2);
    zoom.South = std::min(lat1, lat2), zoom.North = std::max(lat1, lat2);
    return zoom;
}

}  // namespace qvx
