// The caches the map, the field-device exchange and the exporters share:
// the coordinate systems of field-device data (table AldoraCoordSys), the
// display styles by style id, the field-object and dynamic layers; the
// nearest-object search of the map's snapping; two one-column updates with
// bound values; and extent records (longitude and latitude in degrees).
#include "processing/ProcessManager.h"
#include "utils/Text.h"

#include "ManagerSql.h"
#include "core/Wgs84Definitions.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ProgramMessages.h"
#include "project/Feature.h"
#include "project/Stop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx {

using managersql::Transaction;

namespace {

// Blanks, tabs and line feeds removed; a carriage return stays.
std::string WithoutBlanks(const std::string& text) {
    // FindFieldCoordSys passes both definitions through here before comparing them, so two texts
    // that differ only in indentation or line feeds count as the same system. Upper and lower case
    // still differ.
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n') out += c;
    return out;
}

// The value of an attribute in the first TRANSFORM_LIST start tag (names
// compared in upper case); the rest of the document is not looked at.
class TransformListTag {
public:
    // Looks at each '<' in turn and takes the tag name up to a blank, '>' or '/'. A closing tag
    // such as </TRANSFORM_LIST> gives an empty name, because the '/' stops the name at once, and
    // so is passed over. Nothing is thrown when the tag is absent: the attribute list just stays
    // empty.
    explicit TransformListTag(const std::string& definition) {
        size_t at = 0;
        while ((at = definition.find('<', at)) != std::string::npos) {
            // Steps past the '<' just found; without this the next find would return the same
            // position for ever.
            ++at;
            size_t end = at;
            while (end < definition.size() && !IsSpace(definition[end]) && definition[end] != '>' && definition[end] != '/')
                ++end;
            if (Upper(definition.substr(at, end - at)) == "TRANSFORM_LIST") {
                ReadAttributes(definition, end);
                found_ = true;
                return;
            }
        }
    }
    bool Found() const { return found_; }
    // The name asked for must be in upper case, since only the stored name is converted. If an
    // attribute occurs twice the first one counts. An absent attribute and an empty value both
    // come back as an empty string, and AddFieldCoordSys treats them alike.
    std::string Attribute(const std::string& name) const {
        for (const auto& [n, v] : attributes_)
            if (Upper(n) == name) return v;
        return {};
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static std::string Upper(std::string s) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 127 can have.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // Reads name, '=' and quoted value again and again until '>' or '/' ends the tag. From
    // TARGET_VERTICAL_SYSTEM_ID = '57' it stores that name with 57; blanks around the '=' are
    // allowed. A name without '=', or a value without quotes, throws with the name of the
    // attribute.
    void ReadAttributes(const std::string& d, size_t at) {
        while (at < d.size()) {
            while (at < d.size() && IsSpace(d[at])) ++at;
            if (at >= d.size() || d[at] == '>' || d[at] == '/') return;
            const size_t nameBegin = at;
            while (at < d.size() && d[at] != '=' && !IsSpace(d[at]) && d[at] != '>') ++at;
            const std::string name = d.substr(nameBegin, at - nameBegin);
            while (at < d.size() && IsSpace(d[at])) ++at;
            if (at >= d.size() || d[at] != '=') throw ExceptionQVX::CreateFmt("Bad TRANSFORM_LIST attribute %s", name);
            ++at;
            while (at < d.size() && IsSpace(d[at])) ++at;
            if (at >= d.size() || (d[at] != '"' && d[at] != '\''))
                throw ExceptionQVX::CreateFmt("Bad TRANSFORM_LIST attribute %s", name);
            const char quote = d[at++];
            // The value ends at the same kind of quote that opened it, so it may hold the other
            // kind, and also '>' or '/', which would end the tag outside quotes. The text between
            // is stored as written, with no entities decoded.
            const size_t valueEnd = d.find(quote, at);
            if (valueEnd == std::string::npos) throw ExceptionQVX::CreateFmt("Bad TRANSFORM_LIST attribute %s", name);
            attributes_.emplace_back(name, d.substr(at, valueEnd - at));
            at = valueEnd + 1;
        }
    }
    std::vector<std::pair<std::string, std::string>> attributes_;
    bool found_ = false;
};

}  // namespace

// ---- Field coordinate systems ----

void TQVX_ProcessManager::ClearCoordSystems() {
    // The map drops its system while the cached ones are still alive, and only then is the list
    // emptied. Plain pointers handed out by CoordSysByID or FindFieldCoordSys must not be used
    // after this call.
    if (Hooks.DropMapFieldCoordSys) Hooks.DropMapFieldCoordSys();
    FieldCoordSystems.clear();
    if (CoordSysHooks.ReleaseCachedTransformation) CoordSysHooks.ReleaseCachedTransformation();
}

// Rebuilds the cache from the table, in the order of the ids. An id for which the hook returns
// nothing is skipped, so positions in the list need not follow the rows. The change hook also runs
// when no project is open, so that its listeners learn that the list is now empty.
void TQVX_ProcessManager::LoadCoordSystems() {
    ClearCoordSystems();
    if (project_ && CoordSysHooks.LoadProjectSystem) {
        for (const int32_t id : managersql::QueryIds(*project_, "SELECT CoordSysID FROM [AldoraCoordSys] ORDER BY CoordSysID"))
            if (auto system = CoordSysHooks.LoadProjectSystem(id)) FieldCoordSystems.push_back(std::move(system));
    }
    if (Hooks.CoordSystemsChanged) Hooks.CoordSystemsChanged();
}

// Searches the cache first, and loads the system from the project and appends it when it is not
// there. The change hook therefore runs only when the list has grown. The result is null when
// there is no project or the system cannot be loaded; otherwise the cache keeps the object alive
// and the caller must not delete it.
TQVX_YQVCoordSys* TQVX_ProcessManager::CoordSysByID(int32_t id) {
    if (CoordSysHooks.Describe)
        for (const auto& system : FieldCoordSystems)
            if (CoordSysHooks.Describe(*system).CoordSysID == id) return system.get();
    if (!project_ || !CoordSysHooks.LoadProjectSystem) return nullptr;
    auto system = CoordSysHooks.LoadProjectSystem(id);
    if (!system) return nullptr;
    // The pointer is copied and not moved, because it is still needed for the return value.
    FieldCoordSystems.push_back(system);
    if (Hooks.CoordSystemsChanged) Hooks.CoordSystemsChanged();
    return system.get();
}

// Unlike CoordSysByID this loads nothing: a system that is not cached gives -1, as does an id of
// zero or less. The index holds only until the list is next cleared or reloaded.
int TQVX_ProcessManager::FieldCoordSysIndex(int32_t coordSysId) const {
    if (coordSysId <= 0 || !CoordSysHooks.Describe) return -1;
    for (size_t i = 0; i < FieldCoordSystems.size(); ++i)
        if (FieldCoordSystems[i] && CoordSysHooks.Describe(*FieldCoordSystems[i]).CoordSysID == coordSysId)
            return static_cast<int>(i);
    return -1;
}

// Adds a row to the table but not to FieldCoordSystems; the new system gets there through
// LoadCoordSystems or CoordSysByID. The definition and the GUID are parsed before the recordset is
// opened, so a bad one throws before a row is begun.
void TQVX_ProcessManager::AddFieldCoordSys(const std::string& name, int type, const std::string& guid,
                                           const std::string& definition) {
    const TransformListTag tag(definition);
    TGUID sysGuid;
    if (!guid.empty() && !StringToGUID(guid, sysGuid)) throw ExceptionQVX::CreateFmt("'%s' is not a valid GUID", guid);
    // The condition on id 0 is not meant to find a system: the recordset is opened only to add a
    // row to it.
    auto rs = project_->OpenRecordset("SELECT * FROM [AldoraCoordSys] WHERE CoordSysID = 0");
    rs->AddNew();
    try {
        rs->SetValue("Name", name);
        rs->SetValue("Type", std::to_string(type));
        rs->SetValue("Datum", text::Trim(definition));
        if (!guid.empty()) rs->SetGUID("SysGuid", sysGuid);
        const std::pair<const char*, const char*> columns[] = {{"SystemID", "TARGET_COORDINATE_SYSTEM_ID"},
                                                               {"SystemZN", "TARGET_COORDINATE_SYSTEM_ZN"},
                                                               {"VSystemID", "TARGET_VERTICAL_SYSTEM_ID"},
                                                               {"VSystemZN", "TARGET_VERTICAL_SYSTEM_ZN"}};
        // A column is set only when its attribute has a value. A definition that names just
        // TARGET_COORDINATE_SYSTEM_ID fills SystemID and leaves the other three columns as AddNew
        // made them.
        for (const auto& [column, attribute] : columns)
            if (std::string value = tag.Attribute(attribute); !value.empty()) rs->SetValue(column, value);
        rs->Update();
    } catch (...) {
        // Gives up the row begun by AddNew before the error goes on to the caller.
        rs->CancelUpdate();
        throw;
    }
}

// Systems are matched by definition, not by GUID. When the text matches but the GUID differs, the
// cached system and its row both take over the GUID passed in, so that later lookups agree with
// the sender. The GUIDs are compared as text, in the form GUIDToString writes.
TQVX_YQVCoordSys* TQVX_ProcessManager::FindFieldCoordSys(const std::string& definition, const std::string& guid) {
    if (!CoordSysHooks.Describe) return nullptr;
    const std::string wanted = WithoutBlanks(definition);
    for (const auto& system : FieldCoordSystems) {
        const RCoordSysInfo info = CoordSysHooks.Describe(*system);
        if (WithoutBlanks(info.Definition) != wanted) continue;
        if (GUIDToString(info.SysGuid) != guid) {
            TGUID g;
            // Thrown before the cached system or the table is touched, so a GUID that cannot be
            // read changes neither.
            if (!StringToGUID(guid, g)) throw ExceptionQVX::CreateFmt("'%s' is not a valid GUID", guid);
            if (CoordSysHooks.SetGuid) CoordSysHooks.SetGuid(*system, g);
            auto rs = project_->OpenRecordsetBound("SELECT * FROM [AldoraCoordSys] WHERE CoordSysID = ?", {info.CoordSysID});
            if (!rs->Eof()) {
                rs->Edit();
                rs->SetGUID("SysGuid", g);
                rs->Update();
            }
        }
        return system.get();
    }
    return nullptr;
}

// Replaces the rows of the parameter database that are marked neither as favorite nor as user
// entries with the systems now cached. The delete and the inserts are committed together, so the
// table is not left emptied by a half-finished run. Without a parameter database nothing happens.
void TQVX_ProcessManager::SaveFavoriteCoordSystems() {
    if (!param_) return;
    TXNV_Database& db = *param_;
    Transaction transaction(db);
    // NULL has to be tested on its own, because in SQL a comparison of NULL with FALSE is not true
    // and such rows would stay.
    db.Execute(
        "DELETE FROM [FavoritesCoordSys] WHERE (Favorite = FALSE OR Favorite IS NULL) AND "
        "([User] = FALSE OR [User] IS NULL)");
    auto rs = db.OpenRecordset("SELECT * FROM [FavoritesCoordSys] WHERE CoordSysID = 0");
    const auto add = [&](const std::string& name, const std::string& definition, const std::string& kind) {
        rs->AddNew();
        if (CoordSysHooks.WriteRecord) {
            CoordSysHooks.WriteRecord(*rs, name, definition, kind);
        } else {
            rs->SetValue("Name", name);
            rs->SetValue("Type", kind);
            rs->SetValue("Datum", definition);
            rs->SetGUID("SysGuid", NewTGUID());
        }
        // Both flags are set to false so that the DELETE at the next call finds these rows again;
        // otherwise they would pile up.
        rs->SetValue("Favorite", false);
        rs->SetValue("User", false);
        rs->Update();
    };
    // With no cached system, or no way to describe one, the list gets two WGS 84 entries, one
    // geodetic and one geocentric.
    if (FieldCoordSystems.empty() || !CoordSysHooks.Describe) {
        add("WGS 84", wgs84::GeographicDefinition(), "GEODETIC");
        add("WGS 84", wgs84::GeocentricDefinition(), "ECEF");
    } else {
        for (const auto& system : FieldCoordSystems) {
            const RCoordSysInfo info = CoordSysHooks.Describe(*system);
            add(info.Name, info.Definition, info.Kind);
        }
    }
    transaction.Commit();
}

// ---- Styles ----

TXNV_LayerProps* TQVX_ProcessManager::LayerPropsByID(int32_t styleId) {
    // Looks in the cache first and makes an entry on a miss, so the result is not null. Id 0 has
    // no stored style: it takes a copy of the style of the field-object list, or the defaults if
    // that list has none.
    for (const auto& style : LayerPropsCache)
        if (style->StyleID == styleId) return style.get();
    auto style = std::make_unique<TXNV_LayerProps>();
    if (styleId != 0) {
        if (project_) style->LoadByStyleID(*project_, styleId);
    } else if (FieldObjectList().Style) {
        *style = *FieldObjectList().Style;
    }
    // The id is set after loading, whatever the load left in it, so that the next call finds this
    // entry and does not load again.
    style->StyleID = styleId;
    // The cache holds the styles by pointer, so the addresses returned earlier stay good while the
    // vector grows.
    LayerPropsCache.push_back(std::move(style));
    return LayerPropsCache.back().get();
}

// The hook decides what counts as the same, according to options. Without the hook each call adds
// a new copy. The copy gets id 0 because it is not tied to a stored style, and the caller's object
// is left alone.
TXNV_LayerProps* TQVX_ProcessManager::FindOrAddLayerProps(const TXNV_LayerProps& style, uint32_t options) {
    if (Hooks.SameStyle)
        for (const auto& cached : LayerPropsCache)
            if (Hooks.SameStyle(*cached, style, options)) return cached.get();
    auto copy = std::make_unique<TXNV_LayerProps>(style);
    copy->StyleID = 0;
    LayerPropsCache.push_back(std::move(copy));
    return LayerPropsCache.back().get();
}

// Ends the life of the pointers returned by LayerPropsByID and FindOrAddLayerProps; whoever kept
// one has to ask again.
void TQVX_ProcessManager::ClearLayerProps() { LayerPropsCache.clear(); }

// ---- Layers ----

void TQVX_ProcessManager::CreateFieldObjectLayer() {
    // The old layer goes before the new one is made. The message is posted even if no layer
    // results, so forms also hear that the old one is gone.
    FieldObjectLayer.reset();
    if (project_ && Hooks.MakeFieldObjectLayer) FieldObjectLayer = Hooks.MakeFieldObjectLayer(*project_);
    if (Hooks.PostToAllForms) Hooks.PostToAllForms(kMsgFieldObjectsRebuilt, 0, 0);
}

void TQVX_ProcessManager::CreateDinLayers() {
    DinLayers.reset();
    if (project_ && Hooks.MakeDinLayers) DinLayers = Hooks.MakeDinLayers(*project_);
}

// ---- One-column updates: names are the program's own, values are bound ----

namespace {

// Table and column names cannot be bound and are pasted into the SQL text, so only letters, digits
// and underscores pass. "SnapID" is accepted; an empty name, "Snap ID" or one with a ']' throws
// before any SQL is built.
void CheckName(const std::string& name) {
    const bool ok =
        !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!ok) throw ExceptionQVX::CreateFmt("Bad table or column name %s", name);
}

}  // namespace

// UpdateIntField("Site", "SnapID", 5, "SiteID", 12) runs UPDATE [Site] SET [SnapID] = ? WHERE
// [SiteID] = ? with 5 and 12 bound in that order. It needs an open project and does not touch
// objects already loaded.
void TQVX_ProcessManager::UpdateIntField(const std::string& table, const std::string& column, int32_t value,
                                         const std::string& keyColumn, int32_t key) {
    CheckName(table), CheckName(column), CheckName(keyColumn);
    project_->ExecuteBound("UPDATE [" + table + "] SET [" + column + "] = ? WHERE [" + keyColumn + "] = ?", {value, key});
}

// The text is bound as well, so quotes in it need no doubling.
void TQVX_ProcessManager::UpdateTextField(const std::string& table, const std::string& column, const std::string& text,
                                          const std::string& keyColumn, int32_t key) {
    CheckName(table), CheckName(column), CheckName(keyColumn);
    project_->ExecuteBound("UPDATE [" + table + "] SET [" + column + "] = ? WHERE [" + keyColumn + "] = ?", {text, key});
}

// ---- Extents ----

void TQVX_ProcessManager::ResetExtent(TBounds& extent) {
    // The limits start the wrong way round, the minimum huge and the maximum hugely negative, so
    // the first ExtendExtent takes over the other extent's numbers: min(1.7e308, 12) is 12 and
    // max(-1.7e308, 15) is 15.
    extent.Valid = false;
    extent.MinLon = extent.MinLat = 1.7e308;
    extent.MaxLon = extent.MaxLat = -1.7e308;
}

void TQVX_ProcessManager::ExtendExtent(TBounds& extent, const TBounds& other, bool unwrapLongitude) {
    // The Valid flag of the other extent is not looked at, so the caller has to pass one that is
    // filled.
    extent.Valid = true;
    extent.MinLon = std::min(extent.MinLon, other.MinLon);
    extent.MaxLon = std::max(extent.MaxLon, other.MaxLon);
    extent.MinLat = std::min(extent.MinLat, other.MinLat);
    extent.MaxLat = std::max(extent.MaxLat, other.MaxLat);
    if (unwrapLongitude && std::fabs(extent.MinLon - extent.MaxLon) > 180) {
        if (extent.MinLon > extent.MaxLon)
            extent.MinLon -= 360;
        else
            extent.MaxLon -= 360;
    }
}

// ---- Nearest object ----

void TQVX_ProcessManager::FindNearestObject(RNearestObject& result, double maxDistance, double latitude, double longitude) {
    // Cleared before the test of SnapEnabled, so a caller that reuses the record does not see an
    // old hit. The other members are written only together with Found = 1.
    result.Found = 0;
    if (!SnapEnabled) return;
    // Holds the smallest distance met so far, even one beyond maxDistance, and is handed to the
    // map-layer hook at the end.
    double best = 1.7e308;
    const bool multilayer = Hooks.MultilayerSelect && Hooks.MultilayerSelect();
    const TQVX_Layer* current = Hooks.CurrentLayer ? Hooks.CurrentLayer() : nullptr;
    for (const int kind : {okSite, okStop, okReferencePoint, okPosition}) {
        const TQVX_ObjectList& list = List(kind);
        // Without multilayer selection only the list that is itself the current layer is searched;
        // the test compares addresses. With no current layer all four lists are then passed over.
        if (!multilayer && current != &list) continue;
        for (int i = 0; i < list.Count(); ++i) {
            const auto* p = static_cast<const TQVX_Point*>(list.Items(i));
            // A ScreenX of -1 takes the point out of the search, so it cannot end up in the
            // result's screen position.
            if (p->ScreenX == -1) continue;
            double lat, lon, h;
            XYZToBLH(p->GetX(), p->GetY(), p->GetZ(), &kWGS84, lat, lon, h);
            const double d = SurfaceChordDistance(latitude, longitude, lat, lon);
            // On equal distances the point met first stays, in the order of the kinds above. With
            // maxDistance 50, a site at 80 sets best without being a hit, a stop at 30 becomes the
            // result, and a position at 40 is then skipped.
            if (d >= best) continue;
            best = d;
            if (d < maxDistance) {
                result.Found = 1;
                result.ScreenX = p->ScreenX;
                result.ScreenY = p->ScreenY;
                result.X = p->GetX();
                result.Y = p->GetY();
                result.Z = p->GetZ();
            }
        }
    }
    // Called even when the lists gave no hit, as a map layer may still have one. It gets the
    // result and the best distance so far.
    if (Hooks.NearestInMapLayers) Hooks.NearestInMapLayers(result, best, maxDistance, latitude, longitude, multilayer);
}

}  // namespace qvx
