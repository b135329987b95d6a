#include "receivers/StationsLayer.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "core/MapCoordSys.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "project/MapServices.h"
#include "receivers/SiteSystems.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

double Number(TXNV_Recordset& rs, const char* column) {
    const dao::Variant v = rs.GetValue(column);
    return v.IsNull() ? 0.0 : v.AsDouble();
}

std::string Text(TXNV_Recordset& rs, const char* column) {
    const dao::Variant v = rs.GetValue(column);
    return v.IsNull() ? std::string() : v.AsString();
}

std::string PercentEncode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out.push_back(static_cast<char>(c));
        else
            out += {'%', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    }
    return out;
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size()) s.replace(at, what.size(), with);
}

}  // namespace

TQVX_ExtStation::TQVX_ExtStation(TQVX_ESLayer* layer) : TQVX_Point(nullptr), Owner(layer) { Kind = okSite; }

void TQVX_ExtStation::LoadFields(TXNV_Recordset& rs) {
    StationName = Text(rs, "Site");
    X = Number(rs, "X");
    Y = Number(rs, "Y");
    Z = Number(rs, "Z");
    StationID = rs.GetValue("ID").AsInt32();
    ID = StationID;
    SysID = static_cast<int>(Number(rs, "SysId"));
    Lat = Number(rs, "Lat");
    Lon = Number(rs, "Lon");
    Height = Number(rs, "Height");
    Comment = StationName;
    SnapType = 0;
    SnapID = 0;
    rs.MoveNext();
}

QImage TQVX_ExtStation::GetImage() const { return MenuImage(102 + (SysID > 2 ? 1 : SysID)); }

int SiteSystemImageIndex(int sysId) { return sysId == 1 ? 103 : 104; }

TQVX_ESLayer::TQVX_ESLayer(TXNV_Database& param, int sysId, std::string user, std::string password, StationListLoader load)
    : Param(param), SysID(sysId), User(std::move(user)), Password(std::move(password)), load_(std::move(load)) {
    SetName("ExternalStations");
    Kind = okSite;
    ParamDatabase = &param;
    Style = std::make_unique<TXNV_LayerProps>("ExternalStations");
    Style->GroupName = "ExternalStations";
    // Without a stored style the stations are labelled with their names.
    if (!Style->LoadByName(param)) {
        Style->LabelVisible = true;
        Style->LabelKinds = {0};
        Style->LabelPosition = 3;
        Style->LabelOffset = 4;
    }
    Style->Visible = true;
    dao::Variant name;
    param.QueryValueBound("SELECT SysName FROM SiteSystem WHERE SysID = ?", {sysId}, 0, name);
    SysName = name.IsNull() ? std::to_string(sysId) : text::Trim(name.AsString());
    DisplayName = Caption();
    EnsureStations();
    LoadSiteInfo();
}

TQVX_ESLayer::~TQVX_ESLayer() { SetName("ExternalStations"); }

std::string TQVX_ESLayer::Caption() const {
    const std::string t = GetStr(724);
    return (t.empty() ? std::string("GNSS Stations") : t) + "(" + SysName + ")";
}

void TQVX_ESLayer::EnsureStations() {
    dao::Variant n;
    Param.QueryValueBound("SELECT Count(*) AS Expr1 FROM Sites WHERE Sites.SysID = ?", {SysID}, 0, n);
    if ((n.IsNull() || n.AsInt32() == 0) && load_) load_(SysID, User, Password);
}

void TQVX_ESLayer::LoadSiteInfo() {
    SiteInfo.clear();
    auto rs = Param.OpenRecordsetBound("SELECT * FROM SiteInfo WHERE SysID = ? ORDER BY SysID DESC, ID", {SysID});
    for (; !rs->Eof(); rs->MoveNext()) {
        const int sys = static_cast<int>(Number(*rs, "SysID")), id = static_cast<int>(Number(*rs, "ID"));
        if (sys < 0 || id < 0 || sys > 100000 || id > 100000) continue;
        if (SiteInfo.size() <= static_cast<size_t>(sys)) SiteInfo.resize(static_cast<size_t>(sys) + 1);
        auto& pages = SiteInfo[static_cast<size_t>(sys)];
        if (pages.size() <= static_cast<size_t>(id)) pages.resize(static_cast<size_t>(id) + 1);
        pages[static_cast<size_t>(id)] = {Text(*rs, "Comment"), text::Trim(Text(*rs, "Zava"))};
    }
}

const std::vector<RSiteInfoPage>& TQVX_ESLayer::Pages() const {
    static const std::vector<RSiteInfoPage> none;
    return SysID >= 0 && static_cast<size_t>(SysID) < SiteInfo.size() ? SiteInfo[static_cast<size_t>(SysID)] : none;
}

void TQVX_ESLayer::Reload() {
    Clear();
    Selected.clear();
    DeleteStations(Param, SysID);
    EnsureStations();
    LoadSiteInfo();
    LoadedValid = false;
}

void TQVX_ESLayer::AddDay(int day) { Days.insert(day); }

void TQVX_ESLayer::LoadInView(RGeoRect view) {
    const RGeoRect f = ExternalStationsFrame(view);
    Clear();
    const char* sql =
        "SELECT Sites.ID, Sites.Site, Sites.SysId, X, Y, Z, SiteCrd.Lat, SiteCrd.Lon, Height FROM Sites INNER JOIN "
        "SiteCrd ON Sites.ID = SiteCrd.ID WHERE SiteCrd.Lat BETWEEN ? AND ? AND SiteCrd.Lon BETWEEN ? AND ? AND "
        "Sites.SysID = ? ORDER BY Sites.SysId DESC, Sites.ID";
    std::set<int32_t> loaded;
    auto load = [&](double west, double east) {
        auto rs = Param.OpenRecordsetBound(sql, {f.South, f.North, west, east, SysID});
        while (!rs->Eof()) {
            auto s = std::make_unique<TQVX_ExtStation>(this);
            s->LoadFields(*rs);
            if (!loaded.insert(s->StationID).second) continue;
            s->Selected = Selected.count(s->StationID) > 0;
            s->UpdateLabel(*Style);
            AddFeature(std::move(s));
        }
    };
    // Stored longitudes run -180..180 or 0..360 (the program's setting when
    // the list was read): both forms of the frame are asked for. A frame
    // over the 180-degree meridian is asked for in its two sides.
    if (f.West < f.East) {
        load(f.West, f.East);
        if (f.West < 0) load(f.West + 360, std::min(f.East + 360, 360.0));
        if (f.East > 180) load(f.West - 360, f.East - 360);
    } else {
        load(f.West, 180);
        load(-180, f.East);
        load(180, f.East + 360);
    }
    LoadedExtent = f;
    if (Long360) {
        if (LoadedExtent.West < 0) LoadedExtent.West += 360;
        if (LoadedExtent.East < 0) LoadedExtent.East += 360;
    }
    LoadedValid = true;
}

size_t TQVX_ESLayer::CollectSelected() {
    Selected.clear();
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Selected) Selected.insert(Station(i)->StationID);
    return Selected.size();
}

void TQVX_ESLayer::ClearStationSelection() {
    // The stations stay out of the map's selection lists of project objects.
    for (int i = 0; i < Count(); ++i) Items(i)->Selected = false;
    Selected.clear();
    Days.clear();
}

std::vector<std::pair<int, std::string>> ShownSiteSystems(TXNV_Database& param) {
    std::vector<std::pair<int, std::string>> out;
    auto rs = param.OpenRecordset("SELECT SysName, SysID FROM SiteSystem WHERE hidden = False ORDER BY SysName");
    for (; !rs->Eof(); rs->MoveNext()) out.emplace_back(rs->GetValue("SysID").AsInt32(), text::Trim(Text(*rs, "SysName")));
    return out;
}

std::string StationInfoLink(const std::string& linkTemplate, const std::string& station) {
    std::string link = text::Trim(linkTemplate);
    const std::string lower = text::ToLowerAscii(link.substr(0, 8));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
    ReplaceAll(link, "@s", PercentEncode(text::ToLowerAscii(text::Trim(station))));
    ReplaceAll(link, "@S", PercentEncode(text::ToUpperAscii(text::Trim(station))));
    // No blank or control character reaches the browser's command line.
    for (unsigned char c : link)
        if (c <= ' ' || c == 0x7F) return {};
    return link;
}

RGeoRect SquareAround(double latitude, double longitude, double radiusKm) {
    TQVX_MapCoordSys plane;
    plane.SetOrigin(latitude, longitude);
    double n0 = 0, e0 = 0;
    plane.ToMap(latitude, longitude, n0, e0);
    const double half = radiusKm * 1000 / 2;
    RGeoRect r{1e9, 1e9, -1e9, -1e9};
    for (double dn : {-half, 0.0, half})
        for (double de : {-half, 0.0, half}) {
            if (dn == 0 && de == 0) continue;
            double lat = 0, lon = 0;
            plane.FromMap(n0 + dn, e0 + de, lat, lon);
            // Longitudes about the centre, so that a square over 180 degrees stays one piece.
            lon = longitude + std::remainder(lon - longitude, 360.0);
            r.West = std::min(r.West, lon), r.East = std::max(r.East, lon);
            r.South = std::min(r.South, lat), r.North = std::max(r.North, lat);
        }
    return r;
}

bool IsReferenceNetworkSystem(const std::string& sysName) {
    const std::string n = text::ToUpperAscii(text::Trim(sysName));
    for (const char* s : {"CORS", "CORSTODAY", "AUSCORS", "AUSCORSTODAY", "CACS", "CACSTODAY"})
        if (n == s) return true;
    return false;
}

std::vector<std::string> LoadReferenceObservations(TXNV_Database& param, const RReferenceRecordset& rs, int sysId,
                                                   double radiusKm, const RReferenceObservationHooks& hooks) {
    auto say = [&](const std::string& text) {
        if (hooks.Message) hooks.Message(text);
    };
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(rs.X, rs.Y, rs.Z, &kWGS84, lat, lon, h);
    if (lon > 180) lon -= 360;
    TQVX_ESLayer layer(param, sysId, {}, {}, hooks.LoadStations);
    layer.LoadInView(SquareAround(lat, lon, radiusKm));
    // Straight distances between 10 m and the radius; for a static record set
    // the nearest are those nearest in the map plane centred on it.
    TQVX_MapCoordSys plane;
    plane.SetOrigin(lat, lon);
    double n0 = 0, e0 = 0;
    plane.ToMap(lat, lon, n0, e0);
    std::vector<RNearStation> stations;
    for (int i = 0; i < layer.Count(); ++i) {
        const TQVX_ExtStation* s = layer.Station(i);
        const double d = DistanceXYZ({s->X, s->Y, s->Z}, {rs.X, rs.Y, rs.Z});
        if (!(d > 10 && d < radiusKm * 1000)) continue;
        double n = 0, e = 0;
        plane.ToMap(s->Lat, s->Lon, n, e);
        stations.push_back({s->StationID, s->StationName, rs.Kinematic ? d : std::hypot(n - n0, e - e0)});
    }
    if (stations.empty()) {
        say("No CORS in range.");
        return {};
    }
    const std::string folder = CreateTempDir();
    std::vector<std::string> fetched;
    try {
        if (hooks.ReferenceEpoch && hooks.SetReferenceEpoch && hooks.ReferenceEpoch() == 0)
            hooks.SetReferenceEpoch(GpsTimeToDecimalYear(rs.Begin / gnss::models::kTicksPerDay * gnss::models::kTicksPerDay));
        auto run = [&](const RStationDownloadProgress& progress) {
            return DownloadNearestStations(param, sysId, stations, rs.Kinematic, rs.Begin, rs.End, folder, &fetched, progress);
        };
        const RStationDownloadResult result = hooks.RunDownload ? hooks.RunDownload(run) : run({});
        if (!fetched.empty()) {
            if (hooks.MakeReferencePoints) hooks.MakeReferencePoints(result.Files);
            if (hooks.ImportFolder) hooks.ImportFolder(folder, IsReferenceNetworkSystem(layer.SysName));
        }
        bool any = false;
        for (const RFileInfo& f : result.Files) {
            std::string stem = fs::path(f.FileName).filename().string();
            // "abcd0330.15o.gz" is imported as "abcd0330.15o".
            for (int i = 0; i < 2 && !fs::path(stem).extension().empty(); ++i) stem = fs::path(stem).stem().string();
            if (hooks.ProjectHasFile && hooks.ProjectHasFile(stem)) any = true;
        }
        if (!any) say("Reference observations are not available at the moment.");
    } catch (...) {
        DeleteDirTree(folder, true);
        throw;
    }
    DeleteDirTree(folder, true);
    return fetched;
}

}  // namespace qvx
