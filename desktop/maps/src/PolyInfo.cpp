/*
 * Looks up which stored polygons contain a longitude and latitude, and reads the attributes kept
 * for them. Queries first narrow the polygons by bounding box, then PointInRing decides from their
 * points. The attributes lie in a table that depends on the polygon's type, so table names come
 * from a cached list of types and are checked against the database before they enter SQL text.
 * That cache is shared by the callers and serves one database at a time.
 */
#include "maps/PolyInfo.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace qvx {
namespace {

// Null reads as an empty string, so an unfilled column does not stop a lookup.
std::string Text(TXNV_Recordset& rs, const std::string& field) {
    const dao::Variant v = rs.GetValue(field);
    return v.IsNull() ? std::string() : v.AsString();
}

// Null reads as 0.
double Number(TXNV_Recordset& rs, const std::string& field) {
    const dao::Variant v = rs.GetValue(field);
    return v.IsNull() ? 0 : v.AsDouble();
}

// A table or field name cannot be bound as a parameter, so it is put in brackets. A bracket within
// the name could end the quoting early, hence the exception.
std::string Bracketed(const std::string& name) {
    if (name.empty() || name.find_first_of("[]") != std::string::npos) throw ExceptionQVX("Bad name " + name);
    return "[" + name + "]";
}

}  // namespace

TQVX_PolyInfoTypes::TQVX_PolyInfoTypes(TXNV_Database& param) : db_(param) {
    // 255 marks a type with no entry in types_.
    index_.fill(255);
    auto rs = param.OpenRecordset("SELECT * FROM pgns_types WHERE Visible = True;");
    for (; !rs->Eof(); rs->MoveNext()) {
        RPolyTable t;
        t.type = rs->GetInteger("type");
        t.name = Text(*rs, "name");
        const dao::Variant id = rs->GetValue("idstr");
        // -1 stands for no string number; DisplayName looks up only positive ones.
        t.idstr = id.IsNull() ? -1 : static_cast<int32_t>(id.AsDouble());
        t.Visible = rs->GetBoolean("Visible");
        t.table = Text(*rs, "table");
        // Types outside 0 to 255 stay in the list but cannot be found by number. If two rows share
        // a type, the later one is found.
        if (t.type >= 0 && t.type < 256) index_[static_cast<size_t>(t.type)] = static_cast<uint8_t>(types_.size());
        types_.push_back(std::move(t));
    }
}

// Throws for a type that was not loaded, where TableName returns an empty name instead.
RPolyTable TQVX_PolyInfoTypes::GetType(int type) const {
    if (type < 0 || type > 255 || index_[static_cast<size_t>(type)] == 255) throw ExceptionQVX("TQVX_PolyInfoTypes bad index");
    return types_[index_[static_cast<size_t>(type)]];
}

// Prefers the resource string and falls back on the name from the table when there is no string
// number or its text is empty.
std::string TQVX_PolyInfoTypes::DisplayName(int type) const {
    const RPolyTable t = GetType(type);
    if (t.idstr > 0) {
        const std::string text = TQVX_ResStrings::Instance().LoadStr(t.idstr);
        if (!text.empty()) return text;
    }
    return t.name;
}

std::string TQVX_PolyInfoTypes::TableName(int type) const {
    if (type < 0 || type > 255 || index_[static_cast<size_t>(type)] == 255) return {};
    return types_[index_[static_cast<size_t>(type)]].table;
}

namespace {
std::mutex g_typesGuard;
std::unique_ptr<TQVX_PolyInfoTypes> g_types;
}  // namespace

// References handed out by PolyInfoTypes end here; the next call there loads the list afresh.
void FreePolyInfoTypes() {
    const std::lock_guard<std::mutex> lock(g_typesGuard);
    g_types.reset();
}

// Databases are told apart by address. Asking for another one replaces the list, so a reference
// from an earlier call must not be used after that.
TQVX_PolyInfoTypes& PolyInfoTypes(TXNV_Database& param) {
    auto& types = g_types;
    const std::lock_guard<std::mutex> lock(g_typesGuard);
    if (!types || &types->Database() != &param) types = std::make_unique<TQVX_PolyInfoTypes>(param);
    return *types;
}

// Accepts only a table that pgns_types lists. The name is bound as a value for this check, and
// only then quoted for use in SQL text.
std::string QuotedPolyTable(TXNV_Database& param, const std::string& table) {
    dao::Variant n;
    param.QueryValueBound("SELECT COUNT(*) FROM pgns_types WHERE [table] = ?", {table}, 0, n);
    if (n.IsNull() || n.AsDouble() < 1) throw ExceptionQVX("Unknown polygon table " + table);
    return Bracketed(table);
}

// The field must be listed for this very type; the same name under another type does not count.
std::string QuotedPolyField(TXNV_Database& param, int type, const std::string& field) {
    dao::Variant n;
    param.QueryValueBound("SELECT COUNT(*) FROM pgns_fields WHERE type = ? AND name = ?", {type, field}, 0, n);
    if (n.IsNull() || n.AsDouble() < 1) throw ExceptionQVX("Unknown polygon field " + field);
    return Bracketed(field);
}

// Counts the edges crossed by a ray from the point towards greater x; an odd number means inside.
// In the square (0,0), (4,0), (4,4), (0,4), the point (1,2) crosses only the side at x = 4, while
// (5,2) crosses none.
bool PointInRing(const std::vector<std::pair<double, double>>& ring, double x, double y) {
    bool inside = false;
    const size_t n = ring.size();
    if (n == 0) return false;
    // Every edge including the one from the last vertex back to the first
    // (a stored closing vertex makes that edge empty).
    for (size_t i = 0; i < n; ++i) {
        const auto [x1, y1] = ring[i];
        const auto [x2, y2] = ring[(i + 1) % n];
        // The first test holds only when the edge's ends lie on different sides of y. So a level
        // edge is skipped before the division by y2 - y1, and a vertex at the height of the ray is
        // not counted twice when the ring passes through it.
        if ((y > y1) != (y > y2) && (y - y1) * (x2 - x1) / (y2 - y1) > x - x1) inside = !inside;
    }
    return inside;
}

// The points must come in PointID order, as each is joined to the next. A polygon without points
// contains nothing.
bool PointInPolygon(TXNV_Database& param, int32_t polygonID, double lon, double lat) {
    auto rs = param.OpenRecordsetBound(
        "SELECT pgns_points.lon, pgns_points.lat FROM pgns_points WHERE (((pgns_points.PolygonID)=?)) ORDER BY "
        "pgns_points.PointID;",
        {polygonID});
    std::vector<std::pair<double, double>> ring;
    for (; !rs->Eof(); rs->MoveNext()) ring.emplace_back(rs->GetDouble("lon"), rs->GetDouble("lat"));
    return PointInRing(ring, lon, lat);
}

// The box test in the query is cheap but coarse, so its hits are tested exactly, in order of ID.
// The lowest PolygonID that contains the point wins, and 0 means none.
int32_t PolygonAt(TXNV_Database& param, int type, double lon, double lat) {
    auto rs = param.OpenRecordsetBound(
        "SELECT pgns_polygons.PolygonID FROM pgns_objects INNER JOIN pgns_polygons ON pgns_objects.ObjectID = "
        "pgns_polygons.ObjectID "
        "WHERE ((? Between [lon_min] And [lon_max]) AND (? Between [lat_min] And [lat_max]) AND ((pgns_objects.type)=?)) ORDER "
        "BY "
        "pgns_polygons.PolygonID;",
        {lon, lat, type});
    std::vector<int32_t> candidates;
    for (; !rs->Eof(); rs->MoveNext()) candidates.push_back(rs->GetInteger("PolygonID"));
    for (int32_t id : candidates)
        if (PointInPolygon(param, id, lon, lat)) return id;
    return 0;
}

// Looks only at polygons of type 3. The record stays at its defaults when none contains the point
// or the type's table has no row for it.
RZoneRecord ZoneAt(TXNV_Database& param, double lon, double lat) {
    RZoneRecord z;
    const int32_t id = PolygonAt(param, 3, lon, lat);
    if (id <= 0) return z;
    const std::string table = QuotedPolyTable(param, PolyInfoTypes(param).TableName(3));
    auto rs =
        param.OpenRecordsetBound("SELECT " + table + ".*, pgns_polygons.PolygonID FROM pgns_polygons INNER JOIN " + table +
                                     " ON pgns_polygons.ObjectID = " + table + ".ObjectID WHERE (((pgns_polygons.PolygonID)=?));",
                                 {id});
    if (rs->Eof()) return z;
    z.FIPSCode = static_cast<int32_t>(Number(*rs, "FIPS code"));
    z.Name = Text(*rs, "name");
    z.State = Text(*rs, "State");
    z.Square = Number(*rs, "square");
    z.Abbr = Text(*rs, "abbr");
    z.PolygonID = static_cast<int32_t>(Number(*rs, "PolygonID"));
    z.ObjectID = static_cast<int32_t>(Number(*rs, "ObjectID"));
    z.CoordinateSystemID = Text(*rs, "CoordinateSystemID");
    z.CoordinateSystemZN = Text(*rs, "CoordinateSystemZN");
    z.VerticalCoordinateSystemID = Text(*rs, "VerticalCoordinateSystemID");
    z.VerticalCoordinateSystemZN = Text(*rs, "VerticalCoordinateSystemZN");
    z.GeoidID = Text(*rs, "GeoidID");
    return z;
}

// Gathers the rings around the point by object, drops objects whose rings cancel out, then reads
// each remaining object's fields. The result keeps the query's order, by type first.
std::vector<TQVX_PolyInfoObject> PolyInfoObjectsAt(TXNV_Database& param, double lon, double lat) {
    auto rs = param.OpenRecordsetBound(
        "SELECT pgns_polygons.PolygonID, pgns_objects.type, pgns_polygons.ObjectID FROM pgns_objects INNER JOIN pgns_polygons ON "
        "pgns_objects.ObjectID = pgns_polygons.ObjectID WHERE ((? Between [lon_min] And [lon_max]) AND (? Between [lat_min] And "
        "[lat_max])) ORDER BY pgns_objects.type, pgns_polygons.PolygonID;",
        {lon, lat});
    struct Ring {
        int32_t polygon, object;
        int type;
    };
    std::vector<Ring> rings;
    for (; !rs->Eof(); rs->MoveNext())
        rings.push_back({rs->GetInteger("PolygonID"), rs->GetInteger("ObjectID"), rs->GetInteger("type")});
    std::vector<TQVX_PolyInfoObject> objects;
    TQVX_PolyInfoTypes& types = PolyInfoTypes(param);
    for (const Ring& r : rings) {
        if (!PointInPolygon(param, r.polygon, lon, lat)) continue;
        auto it =
            std::find_if(objects.begin(), objects.end(), [&](const TQVX_PolyInfoObject& o) { return o.ObjectID == r.object; });
        if (it == objects.end()) {
            TQVX_PolyInfoObject o;
            o.ObjectID = r.object;
            o.Type = r.type;
            o.Caption = types.DisplayName(r.type);
            objects.push_back(std::move(o));
            // push_back may move the elements, so the iterator is taken again before it is used.
            it = objects.end() - 1;
        }
        // A point in an outer ring and in its hole counts 2 and is dropped; on an island within
        // that hole it counts 3 and stays.
        ++it->RingCount;
    }
    // Inside means an odd number of containing rings: a hole takes one away.
    objects.erase(
        std::remove_if(objects.begin(), objects.end(), [](const TQVX_PolyInfoObject& o) { return o.RingCount % 2 == 0; }),
        objects.end());
    for (TQVX_PolyInfoObject& o : objects) {
        std::vector<std::string> fields;
        auto f = param.OpenRecordsetBound(
            "SELECT pgns_fields.* FROM pgns_fields WHERE (((pgns_fields.type)=?)) AND (info = True) ORDER BY fieldid;", {o.Type});
        for (; !f->Eof(); f->MoveNext()) fields.push_back(Text(*f, "name"));
        const std::string table = QuotedPolyTable(param, types.TableName(o.Type));
        auto row = param.OpenRecordsetBound("SELECT " + table + ".*, pgns_polygons.PolygonID FROM pgns_polygons INNER JOIN " +
                                                table + " ON pgns_polygons.ObjectID = " + table +
                                                ".ObjectID WHERE (((pgns_polygons.ObjectID)=?));",
                                            {o.ObjectID});
        // The object is still returned, with its caption but with HasRow unset and no fields.
        if (row->Eof()) continue;
        o.HasRow = true;
        // A field listed for the type but absent from its table gets empty text, so names keep
        // their place in the list.
        for (const std::string& name : fields)
            o.Fields.emplace_back(name, row->Recordset()->FieldIndex(name) >= 0 ? Text(*row, name) : std::string());
        // Only objects of type 1 carry a flag and a country, and their columns are looked for
        // first because the table may lack them.
        if (o.Type == 1) {
            if (row->Recordset()->FieldIndex("flag") >= 0 && !row->GetValue("flag").IsNull()) row->GetBytes("flag", o.Flag);
            if (row->Recordset()->FieldIndex("Country") >= 0) o.Country = Text(*row, "Country");
        }
    }
    return objects;
}

}  // namespace qvx
