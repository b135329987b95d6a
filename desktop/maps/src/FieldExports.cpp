/*
 * Gathers the points and composite objects of a field model and writes them out as MapInfo, shape,
 * DXF, KML, text or project XML. The exports rely on CollectFieldObjects for one list of points
 * and one of objects, free of repeats and in id order; a null source stands for the whole model.
 * Where a format carries attributes, AldoraPoint columns are first copied onto the points, the
 * points then write themselves, and AttributeScope takes the attributes off again. The points are
 * thus shared state: what one export adds must be gone before the next begins.
 */
#include "maps/FieldExports.h"

#include "maps/DinLayers.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "dxf/Fragments.h"
#include "kml/Writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace qvx {

namespace {

// Each pair gives a column of AldoraPoint and the attribute name its value gets on the point, so
// State is found as SolutionType. LoadFieldAttributes builds its select list and reads the rows
// from this one table.
const std::pair<const char*, const char*> kAttributeColumns[] = {{"Comment", "GeodeticType"},
                                                                 {"CommentData", "DataDictionary"},
                                                                 {"RecognizeText", "RecognizeText"},
                                                                 {"Time", "Time"},
                                                                 {"State", "SolutionType"},
                                                                 {"CodeNum", "CodeNum"},
                                                                 {"Code", "Code"}};

// Skips 0, the id of an element without a stored row: ids 5, 0, 9 give "5,9".
std::string IDsOf(const std::vector<TQMV_ID*>& list) {
    std::string ids;
    for (const TQMV_ID* o : list)
        if (o->ID) ids += (ids.empty() ? "" : ",") + std::to_string(o->ID);
    return ids;
}

// The attributes go again whatever happens to the export.
struct AttributeScope {
    const std::vector<TQMV_ID*>& points;
    ~AttributeScope() { ClearFieldAttributes(points); }
};

// Rows of the points' AldoraPoint columns, each handed to its own point.
void ForEachPointRow(TXNV_Database& db, const std::vector<TQMV_ID*>& points, const std::string& columns,
                     const std::function<void(TQMV_ID&, TXNV_Recordset&)>& f) {
    // A multimap, because several elements may carry the same id; the row then goes to all of
    // them. Points with id 0 are in the map, but IDsOf keeps 0 out of the query.
    std::unordered_multimap<int32_t, TQMV_ID*> byID;
    for (TQMV_ID* p : points) byID.emplace(p->ID, p);
    for (const std::string& piece : SplitIDList(IDsOf(points))) {
        // The pieces hold only our own integer ids.
        auto rs =
            db.OpenRecordset("SELECT AldoraPoint.PointID, " + columns + " FROM AldoraPoint WHERE (AldoraPoint.PointID in (" +
                             piece + ")) ORDER BY AldoraPoint.PointID");
        for (; !rs->Eof(); rs->MoveNext()) {
            // The callback must not move the recordset: the same row may go to another element,
            // and the loop does the stepping.
            const auto [first, last] = byID.equal_range(rs->GetInteger("PointID"));
            for (auto it = first; it != last; ++it) f(*it->second, *rs);
        }
    }
}

Vec3 Geographic(const TQMV_Coord& c) {
    Vec3 g;
    // B is stored in g[1] and L in g[0], so the vector holds longitude, latitude, height.
    XYZToBLH(c.X, c.Y, c.Z, nullptr, g[1], g[0], g[2]);
    return g;
}

}  // namespace

TExportShape FieldObjectShape(const TQMV_YQVObject& o, const TExportCoords& coords) {
    TExportShape s;
    s.Kind = o.Type == 6 ? 2 : 1;
    for (const TQMV_Coord* c : o.VertexCoords()) {
        s.Vertices.push_back(coords.Convert(c->X, c->Y, c->Z));
        s.Xyz.push_back({c->X, c->Y, c->Z});
        s.Geographic.push_back(Geographic(*c));
    }
    s.Name = o.Name;
    s.ID = o.ID;
    // Styled as its first point.
    if (o.Members.Count())
        if (const TXNV_LayerProps* st = o.Members[0]->GetStyle()) s.Style = st, s.StyleID = st->StyleID;
    return s;
}

namespace {

// Returns least x, least y, greatest x, greatest y in export coordinates: vertices (2, 5) and (4,
// 1) give {2, 1, 4, 5}. The start values are inverted so that the first vertex replaces all four;
// without a finite vertex the inverted box comes back as it is.
std::array<double, 4> Bounds(const TFieldCollection& c, const TExportCoords& coords) {
    std::array<double, 4> b{1e308, 1e308, -1e308, -1e308};
    auto add = [&](const Vec3& v) {
        // An infinite value would stretch the box without end, so the vertex is left out whole.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1])) return;
        b[0] = std::min(b[0], v[0]), b[1] = std::min(b[1], v[1]);
        b[2] = std::max(b[2], v[0]), b[3] = std::max(b[3], v[1]);
    };
    for (TQMV_ID* p : c.Points)
        for (const Vec3& v : ExportShapeOf(*p, coords).Vertices) add(v);
    // The cast rests on CollectSelection, which lets in as objects only what passes a dynamic_cast
    // to TQMV_YQVObject.
    for (TQMV_ID* o : c.Objects)
        for (const Vec3& v : FieldObjectShape(static_cast<TQMV_YQVObject&>(*o), coords).Vertices) add(v);
    return b;
}

// Puts each digit in front of the last: 26 gives A, then 1, hence "1A". The do loop runs once even
// for 0, which yields "0" and not an empty text.
std::string Hex(size_t k) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[k % 16]);
        k /= 16;
    } while (k);
    return s;
}

}  // namespace

TFieldCollection CollectFieldObjects(const TQMV_YQV& root, const TQMV_IDList* source) {
    TFieldCollection c;
    std::vector<TQMV_ID*> points, objects;
    std::string objectIDs, pointIDs;
    if (!source) {
        root.CollectSelection(c.Points, c.Objects, nullptr, objectIDs, pointIDs);
        return c;
    }
    // Entries may overlap, such as a layer and a point inside it. CollectSelection removes repeats
    // within one call; this set does it across the entries.
    std::unordered_set<TQMV_ID*> seen;
    for (TQMV_ID* entry : *source) {
        // CollectSelection appends to the lists, so they are emptied for each entry. The id texts
        // it fills are not used here.
        points.clear(), objects.clear();
        root.CollectSelection(points, objects, entry, objectIDs, pointIDs);
        for (TQMV_ID* p : points)
            if (seen.insert(p).second) c.Points.push_back(p);
        for (TQMV_ID* o : objects)
            if (seen.insert(o).second) c.Objects.push_back(o);
    }
    auto byID = [](const TQMV_ID* a, const TQMV_ID* b) { return a->ID < b->ID; };
    // Joining several sorted runs breaks the order, so it is made again; equal ids stay in the
    // order found.
    std::stable_sort(c.Points.begin(), c.Points.end(), byID);
    std::stable_sort(c.Objects.begin(), c.Objects.end(), byID);
    return c;
}

void LoadFieldAttributes(TXNV_Database& db, const std::vector<TQMV_ID*>& points) {
    std::string columns;
    for (const auto& [column, name] : kAttributeColumns)
        columns += std::string(columns.empty() ? "" : ", ") + "AldoraPoint." + column;
    ForEachPointRow(db, points, columns, [](TQMV_ID& point, TXNV_Recordset& rs) {
        for (const auto& [column, name] : kAttributeColumns) {
            // A null column still adds its attribute, with an empty value, so a point whose row
            // was found carries the full set of names.
            const dao::Variant v = rs.GetValue(column);
            point.AddAttribute(name, v.IsNull() ? TAttributeValue{} : TAttributeValue{v.AsString()});
        }
    });
}

void ClearFieldAttributes(const std::vector<TQMV_ID*>& points) {
    for (TQMV_ID* p : points) p->ClearAttributes();
}

// Folder "/out", project "Plan" and suffix "_Gis" give "/out/Plan_Gis". Text that is no existing
// folder serves as a prefix: "/out/a" gives "/out/aPlan_Gis".
std::string FieldOutputName(const std::string& given, const std::string& projectName, const std::string& suffix) {
    std::string base = given;
    // A folder takes the project's name as the file's.
    if (!base.empty() && base.back() != '/' && std::filesystem::is_directory(base)) base += '/';
    return base + projectName + suffix;
}

// Escapes byte by byte: "A/1" becomes "A%2F1". The percent sign is escaped too, as %25, so two
// different codes cannot get the same name.
std::string SafeSymbolName(const std::string& code) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned, because a negative value is not allowed in isalnum and would index before
    // the start of digits.
    for (unsigned char c : code) {
        if (std::isalnum(c) || c == '-' || c == '_')
            out += static_cast<char>(c);
        else
            out += std::string("%") + digits[c >> 4] + digits[c & 15];
    }
    return out;
}

void ExportFieldMapInfo(TQMV_YQV& root, const std::string& path, const std::string& kind, bool withSystem,
                        const TQVX_DisplayCoordSys* system, const TQMV_IDList* source, const TFieldExportPlace& place) {
    const TFieldCollection c = CollectFieldObjects(root, source);
    if (c.Empty()) return;
    const TExportCoords coords{system, false, false};
    const std::string name = source ? path : FieldOutputName(path, place.ProjectName, "_Gis");
    // The request to write the system is passed on only for geographic output, and a missing
    // system counts as geographic.
    const bool geographic = !system || system->Kind() == 'G';
    // The handle wants the bounds when it is made, so the shapes are converted once for the box
    // before anything is written. Bounds must use the same coords as the handle, or the box would
    // not fit the data.
    RTABHandls h(name, kind, withSystem && geographic, Bounds(c, coords), system);
    h.Coords = coords;
    {
        // The block ends before the objects are written, so the attributes sit on the points only
        // while the points export themselves.
        if (root.Database) LoadFieldAttributes(*root.Database, c.Points);
        const AttributeScope scope{c.Points};
        for (TQMV_ID* p : c.Points) p->ExportMapInfo(h);
    }
    for (TQMV_ID* o : c.Objects) o->ExportMapInfo(h);
    h.Close();
}

void ExportFieldShapes(TQMV_YQV& root, bool toggleXY, bool inverse, const TQVX_DisplayCoordSys* system, const TQMV_IDList* source,
                       const std::string& path, const TFieldExportPlace& place) {
    const TFieldCollection c = CollectFieldObjects(root, source);
    if (c.Empty()) return;
    RSHPHandls h(source ? path : FieldOutputName(path, place.ProjectName, "_Gis"));
    h.Coords = {system, toggleXY, inverse};
    {
        if (root.Database) LoadFieldAttributes(*root.Database, c.Points);
        const AttributeScope scope{c.Points};
        for (TQMV_ID* p : c.Points) p->ExportShape(h);
    }
    for (TQMV_ID* o : c.Objects) o->ExportShape(h);
    h.Close();
}

// Codes and BlockNames run in parallel. Points coded T, P, T give Codes {T, P} and, if both can be
// drawn, blocks BC1 and BC2. The attributes set here stay on the points until the caller clears
// them.
TSymbolBlocks FieldSymbolBlocks(TXNV_Database& db, const std::vector<TQMV_ID*>& points, const TSymbolDrawing& drawing) {
    TSymbolBlocks b;
    std::unordered_map<int32_t, std::string> codeOf;
    ForEachPointRow(db, points, "AldoraPoint.Code", [&](TQMV_ID& point, TXNV_Recordset& rs) {
        const std::string code = rs.GetString("Code");
        codeOf[point.ID] = code;
    });
    // First-seen order of the points (by id).
    for (TQMV_ID* p : points) {
        const auto it = codeOf.find(p->ID);
        if (it == codeOf.end() || it->second.empty()) continue;
        if (std::find(b.Codes.begin(), b.Codes.end(), it->second) == b.Codes.end()) b.Codes.push_back(it->second);
    }
    for (size_t k = 0; k < b.Codes.size(); ++k) {
        std::string blocks, entities;
        if (drawing && drawing(b.Codes[k], blocks, entities)) {
            const std::string name = "BC" + Hex(k + 1);
            b.BlockNames.push_back(name);
            b.Text += blocks + dxf::DxfBlock(entities, "0", name) + "\r\n";
        } else {
            // A code without a drawing keeps an empty name, so that later names stay at the index
            // of their code.
            b.BlockNames.emplace_back();
        }
    }
    for (TQMV_ID* p : points) {
        const auto it = codeOf.find(p->ID);
        if (it == codeOf.end() || it->second.empty()) continue;
        // The first pass entered every code that is not empty, so the search finds one and k is a
        // valid index.
        const size_t k = static_cast<size_t>(std::find(b.Codes.begin(), b.Codes.end(), it->second) - b.Codes.begin());
        p->AddAttribute("LayerName", TAttributeValue{it->second});
        if (!b.BlockNames[k].empty()) p->AddAttribute("DWGSymbol", TAttributeValue{b.BlockNames[k]});
    }
    return b;
}

void ExportFieldDXF(TQMV_YQV& root, RDXFParams& p, const std::string& fileName, const TQMV_IDList* source,
                    const TSymbolDrawing& drawing, const TFieldExportPlace& place, int mapScale) {
    // Whole-number division: a scale of 550 gives 5, 1000 gives 10, and anything below 100 gives
    // 1.
    p.LabelSize = mapScale >= 100 ? static_cast<double>(mapScale / 100) : 1.0;
    const TFieldCollection c = CollectFieldObjects(root, source);
    if (c.Empty()) return;
    const std::string name = source ? fileName : FieldOutputName(fileName, place.ProjectName, "Gis.dxf");
    // Stands before FieldSymbolBlocks, so that the attributes added there go again even if a later
    // step throws, and lasts until the callback has written the points.
    const AttributeScope scope{c.Points};
    TSymbolBlocks blocks;
    if (root.Database) blocks = FieldSymbolBlocks(*root.Database, c.Points, drawing);
    // p belongs to the caller, and the count of an earlier export would otherwise run on.
    p.Counter = 0;
    WriteDXFDocument(name, p, [&](RDXFParams& params) {
        if (!blocks.Text.empty()) params.Blocks(blocks.Text);
        if (!source) {
            root.ExportDXF(params);
            return;
        }
        // The entries' own points first, then each object with its outline.
        std::unordered_set<TQMV_ID*> inObject;
        // Members of a collected object are noted here and passed over below, which leaves them to
        // the object's own export.
        for (TQMV_ID* o : c.Objects)
            for (TQMV_ID* m : static_cast<TQMV_YQVObject*>(o)->Members) inObject.insert(m);
        for (TQMV_ID* pt : c.Points)
            if (!inObject.count(pt)) pt->ExportDXF(params);
        for (TQMV_ID* o : c.Objects) o->ExportDXF(params);
    });
}

void ExportFieldKML(TQMV_YQV& root, const std::string& fileName, const TQMV_IDList* source, const TFieldExportPlace& place) {
    const std::string name = source ? fileName : FieldOutputName(fileName, place.ProjectName, "Gis.kml");
    // An empty collection does not stop this export: header, folder and footer are written even
    // then.
    std::vector<std::string> lines{kml::GetKmlHeader()};
    std::vector<const TXNV_LayerProps*> styles;
    if (!source) {
        root.ExportKML(lines);
    } else {
        lines.push_back(kml::KmlFolderStart(GetStr(544)));
        for (TQMV_ID* e : *source) e->ExportKML(lines);
        lines.push_back(kml::KmlFolderEnd());
    }
    const TFieldCollection c = CollectFieldObjects(root, source);
    for (TQMV_ID* p : c.Points)
        if (const TXNV_LayerProps* s = p->GetStyle();
            s && std::none_of(styles.begin(), styles.end(), [&](const TXNV_LayerProps* t) { return t->StyleID == s->StyleID; }))
            styles.push_back(s);
    // "/out/a.kml" gives the folder "/out/". A bare file name has no parent and gets no slash,
    // since "/" alone would name the root folder.
    const std::string folder = std::filesystem::path(name).parent_path().string();
    for (const TXNV_LayerProps* st : styles)
        for (std::string& f : KmlStyleFragments(*st, folder.empty() ? std::string() : folder + "/"))
            lines.push_back(std::move(f));
    lines.push_back(kml::GetKmlFooter());
    WriteTextLines(name, lines);
}

void ExportFieldText(TQMV_YQV& root, RTXTFile& file, const TQMV_IDList* source) {
    const TFieldCollection c = CollectFieldObjects(root, source);
    if (c.Empty()) return;
    if (root.Database) LoadFieldAttributes(*root.Database, c.Points);
    const AttributeScope scope{c.Points};
    // Composite objects have no lines of their own: their points do.
    for (TQMV_ID* p : c.Points) p->ExportText(file);
}

void WriteFieldProjectDocument(TQMV_YQV& root, const std::string& fileName, const TQMV_IDList* source) {
    const TFieldCollection c = CollectFieldObjects(root, source);
    if (c.Empty()) return;
    std::vector<const TXNV_LayerProps*> styles;
    for (TQMV_ID* p : c.Points)
        if (const TXNV_LayerProps* s = p->GetStyle();
            s && std::none_of(styles.begin(), styles.end(), [&](const TXNV_LayerProps* t) { return t->StyleID == s->StyleID; }))
            styles.push_back(s);
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    std::string doc = ExchangeHeader(styles, folder.empty() ? std::string() : folder + "/");
    // The whole model, whatever the source held.
    root.ExportProjectXml(doc, 1);
    doc += ExchangeFooter();
    // The last two characters are cut off, so the footer must end in two that the file can do
    // without.
    WriteTextLines(fileName, {doc.substr(0, doc.size() - 2)});
}

// The options change meaning with the format. For "shp" option1 is toggleXY and option2 is inverse
// in ExportFieldShapes; for any other format option1 is withSystem and option2 is not used.
void ExportGisLayersToFolder(TQMV_DinLayers* dinLayers, TQMV_YQV* field, const std::string& folder, const std::string& format,
                             const TQVX_DisplayCoordSys* system, bool option1, bool option2, const std::string& projectName) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (dinLayers) {
        const std::string path = base + projectName + "_Layers";
        if (format == "shp")
            dinLayers->ExportSelectionShape(option2, option1, system, nullptr, path);
        else
            dinLayers->ExportSelectionMapInfo(path, format, option1, system, nullptr);
    }
    if (field) {
        const TFieldExportPlace place{projectName};
        // base is empty or ends in a slash, so FieldOutputName, reached through the null source,
        // adds project name and "_Gis" to it.
        if (format == "shp")
            ExportFieldShapes(*field, option1, option2, system, nullptr, base, place);
        else
            ExportFieldMapInfo(*field, base, format, option1, system, nullptr, place);
    }
}

}  // namespace qvx
