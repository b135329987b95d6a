// The reference stations of the site systems on the main map: the layer
// tree's station layers, the stations' items in the map's selection menus
// (downloads by date, reference points, information pages) and the source
// tree's "Load internet data"; Project > GNSS stations: the stations lists,
// the stations' data near the project's sites and precise orbits.
#include "MainForm.h"
#include "core/ProgramMessages.h"
#include "core/ResStrings.h"
#include "utils/Text.h"

#include "LayerTree.h"
#include "MapPanel.h"
#include "ProjectLists.h"
#include "MapFreeForm.h"
#include "SiteFTPDlg.h"
#include "SmallDialogs.h"
#include "SourceTreeForm.h"
#include "StationsMapLayer.h"
#include "ContextMenuWExplr.h"
#include "core/DataModule.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "core/Wgs84Definitions.h"
#include "core/MessageDialog.h"
#include "core/TextRoutines.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/RinexReader.h"
#include "receivers/RinexFtp.h"
#include "receivers/StationsLayer.h"

#include <QStatusBar>
#include <QPushButton>
#include <QTabWidget>

#include <QUrl>

#include <cmath>
#include <filesystem>
#include <set>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// The part of a file name before its first '.', in lower case.
std::string NameStem(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // Without a dot, find gives npos and the whole name is kept. "ABCD0010.24O.gz" gives
    // "abcd0010".
    return text::ToLowerAscii(name.substr(0, name.find('.')));
}

// The RINEX headers' antenna offsets read as zero while a reference network is imported.
struct ReferenceNetworkImport {
    explicit ReferenceNetworkImport(bool on) { IgnoreAntennaOffsets = on; }
    // Runs on every way out, an exception included, so that the next ordinary import reads the
    // offsets again.
    ~ReferenceNetworkImport() { IgnoreAntennaOffsets = false; }
};

}  // namespace

// Hooks the stations into the layer tree, the map's selection menus and the source tree. Meant to
// run once: a second call would wrap its own menu handler and add the station items twice.
void TQVX_MainForm::InstallStationsLayer() {
    LayerTree->StationSystems = [this] {
        return data_.ParamDatabase ? ShownSiteSystems(*data_.ParamDatabase) : std::vector<std::pair<int, std::string>>{};
    };
    LayerTree->ReloadStations = [this](TQVX_MapLayer& layer) {
        auto* stations = dynamic_cast<TQVX_ESMapLayer*>(&layer);
        if (!stations) return;
        stations->Stations->Reload();
        // Forgets the extent last read. Without this the layer would find the view unchanged and
        // skip reading its stations again.
        stations->Invalidate();
        map_->Map().Redraw();
    };
    // Station layers of kind 2; every other kind as before.
    auto background = LayerTree->CreateBackgroundLayer;
    // The earlier factory is held as a copy. Calling the member from inside its own replacement
    // would recurse without end.
    LayerTree->CreateBackgroundLayer = [this, background](uint8_t kind, int key) -> std::unique_ptr<TQVX_MapLayer> {
        if (kind == TQVX_ESLayer::kMapLayerKind) return CreateStationsLayer(key);
        return background ? background(kind, key) : nullptr;
    };
    auto menus = TQVX_MapParentForm::LayerMenus();
    // The handler is shared by way of a reference, so the one already set is kept and run first;
    // dropping it would lose the items it adds.
    TQVX_MapParentForm::LayerMenus() = [this, menus](QMenu& menu, bool grouped) {
        if (menus) menus(menu, grouped);
        for (TQVX_MapLayer* l : map_->Map().GetLayerList().Items())
            if (auto* stations = dynamic_cast<TQVX_ESMapLayer*>(l))
                grouped ? stations->AddSelectionMenu(menu) : stations->AddStationMenus(menu);
    };
    SourceTree->LoadInternetDataCommand = [this](TQVX_Recordset& recordset) { LoadInternetData(recordset); };
}

// Builds the layer for one site system and gives it the form's commands. The lambdas hold the form
// and the process manager by reference or pointer, so both must outlive the layer. Without a
// parameter database there is no layer.
std::unique_ptr<TQVX_MapLayer> TQVX_MainForm::CreateStationsLayer(int sysId) {
    if (!data_.ParamDatabase) return nullptr;
    TQVX_ProcessManager& manager = lists_->Manager();
    auto stations = std::make_unique<TQVX_ESLayer>(*data_.ParamDatabase, sysId, std::string(), std::string(),
                                                   [&manager](int sys, const std::string& user, const std::string& password) {
                                                       manager.LoadGnssStations(std::to_string(sys), user, password);
                                                   });
    if (data_.Params) stations->Long360 = data_.Params->Long360;
    auto layer = std::make_unique<TQVX_ESMapLayer>(std::move(stations));
    layer->ShowError = [this](const std::string& e) { ShowError(e); };
    layer->ProjectDays = [this] {
        // The set removes duplicates and sorts: two record sets on the same day give one menu
        // item.
        std::set<int> days;
        if (!ProjectContext().ProjectOpen) return std::vector<int>{};
        TQVX_ObjectList& sets = lists_->Manager().Recordsets();
        for (int i = 0; i < sets.Count(); ++i) {
            const auto* r = static_cast<const TQVX_Recordset*>(sets.Items(i));
            // Only the two end days count. A record set from day 100 to day 102 gives 100 and 102,
            // not 101. Times of 0 or less are left out, and the integer division drops the time of
            // day.
            for (gnss::models::GpsTime t : {r->GPSTimeBeg, r->GPSTimeEnd})
                if (t > 0) days.insert(static_cast<int>(t / gnss::models::kTicksPerDay));
        }
        return std::vector<int>(days.begin(), days.end());
    };
    layer->LoadByDate = [this](TQVX_ESMapLayer& l, const std::vector<int32_t>& ids, int day) { LoadStationsByDate(l, ids, day); };
    layer->MakeReferencePoints = [this](const std::vector<int32_t>& ids) { MakeStationReferencePoints(ids); };
    layer->OpenInformation = [this](const std::string& link, const std::string& title, bool external) {
        const bool opened = external ? OpenUrl(QUrl(QString::fromStdString(link))) : ShowBrowser(link, title);
        if (!opened) ShowError("Can't open " + link);
    };
    return layer;
}

// Makes a reference point from each station and tells the manager of those with a positive ID. The
// layers, the site tree and the map are refreshed once at the end, not for each point.
void TQVX_MainForm::MakeStationReferencePoints(const std::vector<int32_t>& ids) {
    if (!ProjectContext().ProjectOpen || !data_.ParamDatabase || !data_.ProjectDatabase) return;
    TQVX_ProcessManager& manager = lists_->Manager();
    int made = 0;
    try {
        for (int32_t id : ids)
            if (const int32_t point = MakeReferencePoint(*data_.ProjectDatabase, *data_.ParamDatabase, id); point > 0) {
                manager.AddReferencePoint(point);
                ++made;
            }
    } catch (const std::exception& e) {
        // An error ends the loop but not the method: points made before it are already with the
        // manager, so the refresh and the report below still have to run.
        ShowError(e.what());
    }
    if (made == 0) return;
    manager.InvalidateLayers(1u << okReferencePoint, true);
    manager.Host().RefreshTrees(TQVX_ProcessHost::kSiteTree);
    map_->Refresh();
    ReportDone(std::to_string(made) + (made == 1 ? " reference point" : " reference points") + " made from stations");
}

void TQVX_MainForm::ImportStationFolder(const std::string& folder, bool referenceNetwork) {
    // A named local, so the flag lasts until ImportFolder has returned or thrown. An unnamed
    // temporary would end before the import began.
    ReferenceNetworkImport flag(referenceNetwork);
    ImportFolder(folder);
}

// Downloads the stations' files for one day, or for a range asked from the user when day is 0.
// With a folder chosen the files stay there; without one they are imported into the project and
// the download folder is deleted.
void TQVX_MainForm::LoadStationsByDate(TQVX_ESMapLayer& layer, const std::vector<int32_t>& ids, int day) {
    if (!data_.ParamDatabase || ids.empty()) return;
    TXNV_Database& param = *data_.ParamDatabase;
    RStationDownload q;
    q.SysId = layer.Stations->SysID;
    q.User = layer.Stations->User;
    q.Password = layer.Stations->Password;
    q.Step = 1;
    q.WithNavigation = true;
    if (day > 0) {
        q.Begin = static_cast<gnss::models::GpsTime>(day) * gnss::models::kTicksPerDay;
        // Begin and end are the same midnight here; the line after the branch stretches the end
        // over the day.
        q.End = q.Begin;
    } else {
        TDateTime to = 0;
        const TDateTime from = AskDateRangeWithNav(to, q.Folder, q.WithNavigation, q.Step);
        if (from == 0) return;
        // Dividing and multiplying by the ticks of a day cuts the time of day off, so that both
        // ends lie on midnight.
        q.Begin = gnss::models::DateTimeToGpsTime(from) / gnss::models::kTicksPerDay * gnss::models::kTicksPerDay;
        q.End = gnss::models::DateTimeToGpsTime(to) / gnss::models::kTicksPerDay * gnss::models::kTicksPerDay;
    }
    // 86390 seconds are a day less ten seconds, so the span ends at 23:59:50 of its last day and
    // stays out of the next. Days 100 to 101 run from 100 at 00:00:00 to 101 at 23:59:50.
    q.End += 86390 * gnss::models::kTicksPerSecond;
    // Only the dialog fills the folder, so a day picked from the menu always goes into the
    // project. The check comes before the download, which would otherwise fetch files with no
    // place to go.
    const bool intoProject = q.Folder.empty();
    if (intoProject && !ProjectContext().ProjectOpen) {
        ShowError("Open a project to import the stations' files");
        return;
    }
    for (int32_t id : ids) {
        dao::Variant name;
        param.QueryValueBound("SELECT Site FROM Sites WHERE ID = ?", {id}, 0, name);
        // The download works with names, not IDs. A station whose name is null or not found is
        // left out, and the method ends quietly if none remains.
        if (!name.IsNull()) q.Stations.push_back(text::Trim(name.AsString()));
    }
    if (q.Stations.empty()) return;
    try {
        const RStationDownloadResult r =
            RunSiteDownload([&](const RStationDownloadProgress& p) { return DownloadStationFiles(param, q, p); }, this);
        if (r.Folder.empty()) return;
        if (!intoProject) {
            ReportDone(std::to_string(r.Files.size()) + " station files saved in " + r.Folder);
            return;
        }
        // Zero stands for an epoch not yet set. The first download gives it its start as a decimal
        // year, and later ones leave it alone.
        if (properties_->ReferenceEpoch == 0) properties_->SetReferenceEpoch(GpsTimeToDecimalYear(q.Begin));
        // The points are written to the database, which the manager does not see by itself. Its
        // list is therefore read again before the import starts.
        MakeReferencePointsForFiles(*data_.ProjectDatabase, param, r.Files, q.SysId);
        lists_->Manager().LoadReferencePoints(true, nullptr, {});
        // One station's files leave the map where the user looks.
        TQVX_ProcessManager::KeepMapView = q.Stations.size() == 1;
        // Site system 1 is imported as a reference network, so its antenna offsets read as zero;
        // other systems keep those of their headers.
        ImportStationFolder(r.Folder, q.SysId == 1);
        TQVX_ProcessManager::KeepMapView = false;
        // Must follow the import, which reads from this folder. A folder chosen by the user never
        // gets here, because that case has returned above.
        DeleteDirTree(r.Folder, true);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Fetches reference observations for one record set from the site system active in the layer tree.
// LoadReferenceObservations does the work and reaches the project, the dialogs and the manager
// only through the hooks set here.
void TQVX_MainForm::LoadInternetData(TQVX_Recordset& recordset) {
    const int sysId = LayerTree ? LayerTree->ExternalStationsSystemID() : -1;
    if (sysId < 0) {
        MessageBoxFmt("GNSS Stations layers aren't active", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    if (!ProjectContext().ProjectOpen || !data_.ParamDatabase || !data_.ProjectDatabase) return;
    // The import reloads the project's lists: the record set is not touched after it.
    const std::string name = recordset.Name;
    // Position and times are copied for the same reason as the name.
    RReferenceRecordset rs{recordset.X,          recordset.Y,          recordset.Z,
                           recordset.GPSTimeBeg, recordset.GPSTimeEnd, recordset.RecType == 1};
    // Catches an unset position of zeros. A point on the Earth's surface lies over six million
    // metres from the centre, so its coordinates cannot add up to less than 1.
    if (std::fabs(rs.X) + std::fabs(rs.Y) + std::fabs(rs.Z) < 1) {
        ShowError("Record set " + name + " has no position");
        return;
    }
    TXNV_Database& param = *data_.ParamDatabase;
    RReferenceObservationHooks hooks;
    hooks.ReferenceEpoch = [this] { return properties_->ReferenceEpoch; };
    hooks.SetReferenceEpoch = [this](double epoch) { properties_->SetReferenceEpoch(epoch); };
    hooks.RunDownload = [this](const std::function<RStationDownloadResult(const RStationDownloadProgress&)>& run) {
        return RunSiteDownload(run, this);
    };
    hooks.MakeReferencePoints = [this, &param, sysId](const std::vector<RFileInfo>& files) {
        // The same order as in LoadStationsByDate: points into the database, then the manager's
        // list again.
        MakeReferencePointsForFiles(*data_.ProjectDatabase, param, files, sysId);
        lists_->Manager().LoadReferencePoints(true, nullptr, {});
    };
    hooks.ImportFolder = [this](const std::string& folder, bool referenceNetwork) {
        // Goes through ImportStationFolder so that the antenna offset flag is set and cleared
        // around the import.
        ImportStationFolder(folder, referenceNetwork);
    };
    hooks.ProjectHasFile = [this](const std::string& stem) {
        auto files = data_.ProjectDatabase->OpenRecordset("SELECT FileName FROM RinexFiles");
        for (; !files->Eof(); files->MoveNext()) {
            const dao::Variant v = files->GetValue("FileName");
            // Compares stems, so packing, extension and case don't matter: "ABCD0010.zip" is found
            // when the project has "abcd0010.24o". Each call reads the table from its start until
            // a match.
            if (!v.IsNull() && NameStem(v.AsString()) == NameStem(stem)) return true;
        }
        return false;
    };
    hooks.LoadStations = [this](int sys, const std::string& user, const std::string& password) {
        lists_->Manager().LoadGnssStations(std::to_string(sys), user, password);
    };
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    hooks.Message = [](const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Information, {MsgDlgBtn::OK}); };
    try {
        const auto fetched = LoadReferenceObservations(param, rs, sysId, properties_->ExStationsRadius, hooks);
        if (!fetched.empty()) {
            std::string names;
            for (const std::string& n : fetched) names += (names.empty() ? "" : ", ") + n;
            ReportDone("Reference observations of " + names + " loaded for " + name);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Loads the stations lists of the given systems, or of all systems when none is given. The list is
// taken by value because it is filled in here.
void TQVX_MainForm::LoadStationLists(std::vector<int> systems) {
    if (!data_.ParamDatabase) return;
    TXNV_Database& param = *data_.ParamDatabase;
    // Systems with a default coordinates server; the others are named in the message.
    std::vector<int> served, all;
    for (auto rs = param.OpenRecordset("SELECT SysID FROM SiteSystem ORDER BY SysID"); !rs->Eof(); rs->MoveNext())
        all.push_back(rs->GetInteger("SysID"));
    // From here on the list is empty only if the SiteSystem table is. The choice between the two
    // error texts below rests on that.
    if (systems.empty()) systems = all;
    std::string missing;
    for (int id : systems) {
        dao::Variant n;
        // The brackets are needed because DEFAULT is a word of SQL itself.
        param.QueryValueBound("SELECT Count(*) FROM SiteSystemCoordinates WHERE SysId = ? AND [default] = TRUE", {id}, 0, n);
        if (!n.IsNull() && n.AsInt32() > 0)
            served.push_back(id);
        else
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
    }
    // Ends only if no system at all has a server. If some have one, those are loaded and the
    // others are named in the final report.
    if (served.empty()) {
        ShowError(systems.empty()
                      ? std::string("No GNSS network is set up: Options > GNSS Networks, or start the "
                                    "program with a network configuration file and /UPDAPSCFG")
                      : "No coordinates server is set up for the GNSS network " + missing + ": Options > GNSS Networks");
        return;
    }
    dao::Variant before, after;
    param.QueryValue("SELECT Count(*) FROM Sites", {}, 0, before);
    for (int id : served) lists_->Manager().LoadGnssStations(std::to_string(id), "", "");
    param.QueryValue("SELECT Count(*) FROM Sites", {}, 0, after);
    // The number of new stations is the growth of the table: 120 rows before and 135 after give
    // 15. Stations that were merely updated don't count, and a table that shrank is reported as 0.
    const int added = (after.IsNull() ? 0 : after.AsInt32()) - (before.IsNull() ? 0 : before.AsInt32());
    ReportDone("Stations lists loaded: " + std::to_string(std::max(added, 0)) + " new stations" +
               (missing.empty() ? std::string() : "; no coordinates server for network " + missing));
}

// Downloads the data of stations near the project's points for the time its record sets span,
// imports them and deletes the download folder.
void TQVX_MainForm::LoadStationData() {
    if (!ProjectContext().ProjectOpen || !data_.ParamDatabase || !data_.ProjectDatabase) return;
    // The project's sites (else its stops) as latitude and longitude, and the span of its record sets.
    std::vector<RGeoPosition> positions;
    for (const char* sql : {"SELECT X, Y, Z FROM Site", "SELECT X, Y, Z FROM Stops"}) {
        // Each query has its own try, so that a failure with Site still lets Stops be read.
        // Positions read before the failure are kept.
        try {
            for (auto rs = data_.ProjectDatabase->OpenRecordset(sql); !rs->Eof(); rs->MoveNext()) {
                const double x = rs->GetDouble("X"), y = rs->GetDouble("Y"), z = rs->GetDouble("Z");
                // Rows without a position hold zeros; converted, they would put a false point
                // among the real ones.
                if (std::fabs(x) + std::fabs(y) + std::fabs(z) < 1) continue;
                RGeoPosition p;
                double h = 0;
                XYZToBLH(x, y, z, &kWGS84, p.Lat, p.Lon, h);
                positions.push_back(p);
            }
        } catch (const std::exception&) {
        }
        // Stops count only when the sites gave no position; the two are not mixed.
        if (!positions.empty()) break;
    }
    // The stations are chosen near the project's points for its observation time: both must be known.
    if (positions.empty()) {
        ShowError(
            "Load data finds the stations near the project's sites: no site or stop has a position yet "
            "(import observations with their navigation first)");
        return;
    }
    dao::Variant b, e;
    data_.ProjectDatabase->QueryValueBound("SELECT Min(GPSTimeBeg) FROM Recordset", {}, 0, b);
    data_.ProjectDatabase->QueryValueBound("SELECT Max(GPSTimeEnd) FROM Recordset", {}, 0, e);
    // Min and Max over an empty table give null, which is how a project without record sets shows
    // here.
    if (b.IsNull() || e.IsNull()) {
        ShowError("Load data loads the stations' data for the project's observation time: the project has no record sets");
        return;
    }
    // The database value times 10000 gives ticks: 1234.5678 becomes 12345678. It is rounded
    // because the product can land just below the whole number, and cutting it would lose a tick.
    const gnss::models::GpsTime begin = std::llround(b.AsDouble() * 10000.0), end = std::llround(e.AsDouble() * 10000.0);
    TXNV_Database& param = *data_.ParamDatabase;
    try {
        const RStationDownloadResult r = RunSiteDownload(
            [&](const RStationDownloadProgress& p) { return DownloadStationsNear(param, positions, 100, "", "", begin, end, p); },
            this);
        if (r.Folder.empty() || r.Files.empty()) {
            // Cancelled, or the stations near the sites kept nothing for the project's time.
            if (!r.Folder.empty()) DeleteDirTree(r.Folder, true);
            ReportDone(
                "Load data: no station data was loaded (cancelled, or no station within 100 km of the "
                "project's sites has files for its observation time)");
            return;
        }
        // Calls ImportFolder directly, so the antenna offset flag is not set here, and no
        // reference points are made from the files.
        ImportFolder(r.Folder);
        DeleteDirTree(r.Folder, true);
    } catch (const std::exception& ex) {
        ShowError(ex.what());
    }
}

// Downloads precise orbits for a range of days and imports them. The project's own days are only a
// proposal in the dialog; without record sets both stay 0.
void TQVX_MainForm::LoadPreciseOrbits() {
    if (!ProjectContext().ProjectOpen || !data_.ParamDatabase) return;
    TDateTime to = 0;
    std::string folder;
    // The project's observation days (GPS dates) are offered first.
    TDateTime first = 0, last = 0;
    if (data_.ProjectDatabase) {
        dao::Variant b, e;
        data_.ProjectDatabase->QueryValueBound("SELECT Min(GPSTimeBeg) FROM Recordset", {}, 0, b);
        data_.ProjectDatabase->QueryValueBound("SELECT Max(GPSTimeEnd) FROM Recordset", {}, 0, e);
        if (!b.IsNull() && !e.IsNull()) {
            first = gnss::models::GpsTimeToDateTime(std::llround(b.AsDouble() * 10000.0));
            last = gnss::models::GpsTimeToDateTime(std::llround(e.AsDouble() * 10000.0));
        }
    }
    const TDateTime from = AskDateRange(to, folder, "Load SP3 from internet: days", first, last);
    if (from == 0) return;
    TXNV_Database& param = *data_.ParamDatabase;
    try {
        const RStationDownloadResult r = RunSiteDownload(
            [&](const RStationDownloadProgress& p) {
                // The dialog's times are passed on as they are, not cut to whole days as in
                // LoadStationsByDate.
                return DownloadPreciseOrbits(param, gnss::models::DateTimeToGpsTime(from), gnss::models::DateTimeToGpsTime(to),
                                             folder, p);
            },
            this);
        if (r.Files.empty()) return;
        // Taken before the import, because the report afterwards needs the old totals to compare
        // with.
        const RecordsetTotals before = Totals();
        lists_->Manager().ImportFiles(r.Files, true);
        // An empty folder name means the user chose none, so the download folder is dropped after
        // the import. Files in a chosen folder stay.
        if (folder.empty()) DeleteDirTree(r.Folder, true);
        PostToAllForms(kMsgProjectChanged, 1, 0);
        ReportImport("Import", before, std::to_string(r.Files.size()) + " orbit files");
    } catch (const std::exception& ex) {
        ShowError(ex.what());
    }
}

}  // namespace qvx
