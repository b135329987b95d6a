// The main window's imports: Import files (receiver logs, RINEX, SP3,
// streams, coordinates, GIS files), Import folder and Import from project,
// each closed by a line in the status bar and the automatic reports.
#include "MainForm.h"
#include "ProjectLists.h"
#include "MapPanel.h"
#include "MapFreeForm.h"
#include "core/DataModule.h"
#include "core/ProgramMessages.h"
#include "project/ProjectProperties.h"
#include "utils/Text.h"
#include "fieldexchange/DeviceLinks.h"
#include "maps/DinLayers.h"
#include "CoordTemplateForm.h"
#include "ExportChoosers.h"
#include "GisImports.h"
#include "Rw5Imports.h"
#include "importexport/MapPointImport.h"
#include "importexport/SurveyImport.h"
#include "maps/FieldObjects.h"
#include "MainMapLink.h"
#include "coordsys/YQVCoordSys.h"
#include "ProjPropsForm.h"
#include "FiducialForms.h"
#include "NMEADlg.h"
#include "ReceiverMonitorTcp.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ObservationRecordset.h"
#include "reports/HtmlReport.h"
#include "ActiveSyncConnect.h"
#include "WSDLConnect.h"
#include "project/CameraEvents.h"
#include "shell/QvxClient.h"
#include <QPushButton>
#include "WaitCursor.h"

#include <QStatusBar>
#include "StatusMessage.h"
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOtherImportFilters =
    "Coordinates (*.txt *.csv *);;PNEZD (*.txt);;Survey (*.txt *.csv *);;YQV File (*.yqv);;"
    "Kml,Kmz-files (*.kml *.kmz);;DWG,DXF-files (*.dwg *.dxf);;Q7K-files (*.db);;QuilloJob-files (*.quillojob *.qmtjob);;"
    "GNSS Vectors rw5-files (*.rw5);;All files (*)";

// The GNSS file filters of Import files, each with its names in lower and
// upper case (the dialog matches case) and, where the files come packed,
// with the packed names too.
struct GnssFilter {
    const char* caption;
    std::vector<const char*> patterns;
    bool packed;
};
const std::vector<GnssFilter>& GnssFilters() {
    static const std::vector<GnssFilter> filters = {
        {"Receiver log files", {"*.qrl"}, false},
        {"u-blox logs", {"*.ubx"}, false},
        // .obs and .nav as convbin names its output
        {"RINEX observation files", {"*.??o", "*.??d", "*_?O.rnx", "*_?O.crx", "*.obs"}, true},
        {"RINEX navigation files",
         {"*.??n", "*.??g", "*.??h", "*.??l", "*.??p", "*.??q", "*.??c", "*.??f", "*_?N.rnx", "*.nav", "*.gnav", "*.hnav",
          "*.lnav", "*.qnav", "*.cnav", "*.inav"},
         true},
        // RINEX 3 files of short names: their header tells observation from navigation
        {"RINEX 3 files", {"*.rnx", "*.crx"}, true},
        {"RINEX meteo files", {"*.??m", "*_?M.rnx"}, true},
        {"SP3 precise orbits", {"*.sp3", "*.sp3?", "*.eph"}, true},
        {"RTCM 3 stream files", {"*.rtcm3", "*.rtcm", "*.rtc"}, false},
        {"CMR stream files", {"*.cmr"}, false},
        // kept for the processing: clocks, antenna calibrations, biases, ocean loading, ERP; station SINEX
        {"Processing files",
         {"*.clk", "*.clk_30s", "*.atx", "*.pcv", "*.bia", "*.bsx", "*.dcb", "*.blq", "*.erp", "*.snx"},
         true},
    };
    return filters;
}

std::string GnssFilterPatterns(const GnssFilter& f) {
    std::vector<std::string> all;
    const auto add = [&](std::string p) {
        if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(std::move(p));
    };
    for (const char* p : f.patterns) {
        // long names keep their upper-case type letters before a lower-case extension
        const std::string given = p, lower = text::ToLowerAscii(p), upper = text::ToUpperAscii(p);
        for (const std::string& base : {given, lower, upper}) add(base);
        if (!f.packed) continue;
        for (const std::string& base : {given, lower})
            for (const char* pack : {".gz", ".Z", ".zip", ".bz2"}) add(base + pack);
        for (const char* pack : {".GZ", ".Z", ".ZIP", ".BZ2"}) add(upper + pack);
    }
    std::string text;
    for (const std::string& p : all) text += (text.empty() ? "" : " ") + p;
    return text;
}

std::string ImportFilters() {
    std::string every, each;
    for (const GnssFilter& f : GnssFilters()) {
        const std::string patterns = GnssFilterPatterns(f);
        every += (every.empty() ? "" : " ") + patterns;
        each += std::string(f.caption) + " (" + patterns + ");;";
    }
    return "All GNSS files (" + every + ");;" + each + kOtherImportFilters;
}

}  // namespace

void TQVX_MainForm::ImportFiles() {
    if (!ProjectContext().ProjectOpen) return;
    SelectedOpenFilter.clear();
    const auto files = SelectOpenFileNames(GetStr(143), ImportFilters());
    if (files.empty()) return;
    if (data_.Params) data_.Params->LastFolder = fs::path(files.front()).parent_path().string() + "/";
    // All files: each GIS or vector file by its extension, the rest by what it holds.
    if (SelectedOpenFilter.rfind("All files", 0) == 0) SelectedOpenFilter.clear();
    const bool pnezd = SelectedOpenFilter.rfind("PNEZD", 0) == 0;
    const bool survey = SelectedOpenFilter.rfind("Survey", 0) == 0;
    if (pnezd || survey || SelectedOpenFilter.rfind("Coordinates", 0) == 0) {
        ImportCoordinateText(files, pnezd, survey);
        return;
    }
    QCoreApplication::processEvents();
    if (IsRw5Import(SelectedOpenFilter, files)) {
        if (!ImportRW5FilesWithChooser(lists_->Manager(), files, this, [this](const std::string& t) { ShowError(t); })) return;
        lists_->Manager().CreateFieldObjectLayer();
        RefreshSourceTree();
        RefreshMap(true);
        PostToAllForms(kMsgFieldDataChanged, 0, 0);
        return;
    }
    if (const int kind = GisImportKind(SelectedOpenFilter, files); kind != 0) {
        ImportGisFiles(kind, files);
        return;
    }
    if (const bool q7k = SelectedOpenFilter.rfind("Q7K-files", 0) == 0;
        q7k || SelectedOpenFilter.rfind("QuilloJob-files", 0) == 0) {
        bool bound = false;
        {
            WaitCursor cursor;
            bound = ImportDeviceJobFiles(lists_->Manager(), q7k ? 0 : 1, files, [this](const std::string& t) { ShowError(t); });
        }
        if (!bound) return;
        lists_->Manager().CreateFieldObjectLayer();
        RefreshSourceTree();
        RefreshMap(true);
        platform::PostMessage(Handle(), kMsgFieldDataChanged, 1, 0);
        PostToAllForms(kMsgProjectChanged, 1, 0);
        return;
    }
    // The GNSS filters, and a choice no other filter claims: each file by its kind.
    ImportGnssFiles(files);
}

const std::vector<std::string>& TQVX_MainForm::ImportGnssFiles(const std::vector<std::string>& files) {
    const RecordsetTotals before = Totals();
    {
        WaitCursor cursor;
        lists_->ImportGnssFiles(files);
    }
    RefreshSourceTree();
    RefreshMap(true);
    map_->ZoomToAll();
    PostToAllForms(kMsgProjectChanged, 1, 0);
    ReportImport("Import", before, std::to_string(files.size()) + (files.size() == 1 ? " file" : " files"));
    return lists_->Manager().ImportAccount();
}

void TQVX_MainForm::ImportGisFiles(int kind, const std::vector<std::string>& files) {
    TGisImportPlace place;
    place.Manager = &lists_->Manager();
    place.Project = data_.ProjectDatabase.get();
    place.Parameters = data_.ParamDatabase.get();
    place.ProjectFolder = properties_->ProjectFolder;
    place.Owner = this;
    place.ShowError = [this](const std::string& text) { ShowError(text); };
    size_t done = 0;
    if (kind == 7) {
        lists_->Manager().CreateDinLayers();
        place.DinLayers = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
        done = ImportDrawingFiles(place, files);
    } else {
        done = ImportKmlFiles(place, files);
        // The field objects are built again from the tables.
        lists_->Manager().CreateFieldObjectLayer();
    }
    RefreshSourceTree();
    RefreshMap(true);
    map_->ZoomToAll();
    // The entire map holds the drawing layers too.
    if (place.DinLayers && place.DinLayers->Bounds.Valid) {
        const TExtent3D& d = place.DinLayers->Bounds;
        TMapExtent all = ProjectMapExtent(*lists_);
        if (!all.Valid) all = {true, true, d.MinX, d.MaxX, d.MinY, d.MaxY};
        all.West = std::min(all.West, d.MinX), all.East = std::max(all.East, d.MaxX);
        all.South = std::min(all.South, d.MinY), all.North = std::max(all.North, d.MaxY);
        map_->Map().ZoomWithMargin(all);
        map_->Refresh();
    }
    PostToAllForms(kMsgProjectChanged, 1, 0);
    ReportDone("Import finished: " + std::to_string(files.size()) + (files.size() == 1 ? " file, " : " files, ") +
               std::to_string(done) + (kind == 7 ? " drawing objects" : " field objects"));
}

void TQVX_MainForm::ImportCoordinateText(const std::vector<std::string>& files, bool pnezd, bool survey) {
    // The import window may outlive the chooser's list: it gets its own copy.
    std::shared_ptr<TQVX_YQVCoordSys> system = ChooseCoordSysCopy(this);
    if (!system) return;
    std::unique_ptr<TQVX_CoordTemplate> tmpl;
    if (pnezd) {
        tmpl = std::make_unique<TQVX_CoordTemplate>();
        tmpl->SetImportPNEZD();
    } else {
        tmpl = ChooseCoordTemplate(survey ? 8 : 3, system, files.front(), nullptr, this);
        if (!tmpl) return;  // cancelled, or the import window took over
    }
    TQVX_ProcessManager& manager = lists_->Manager();
    if (survey) {
        if (!manager.FieldObjectLayer) manager.CreateFieldObjectLayer();
        TSurveyImportResult done;
        try {
            WaitCursor cursor;
            done = ImportSurveyFiles(files, system.get(), tmpl.get(), dynamic_cast<TQMV_YQV*>(manager.FieldObjectLayer.get()),
                                     &manager);
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
        RefreshMap(true);
        map_->ZoomToAll();
        PostToAllForms(kMsgProjectChanged, 1, 0);
        ReportDone("Import finished: " + std::to_string(done.Added) + (done.Added == 1 ? " survey point" : " survey points") +
                   " into map " + done.MapName);
        return;
    }
    manager.CreateDinLayers();
    auto* group = dynamic_cast<TQMV_DinLayers*>(manager.DinLayers.get());
    TMapPointImportResult result;
    try {
        WaitCursor cursor;
        result = ImportCoordinateFiles(files, system.get(), tmpl.get(), group, &manager);
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    RefreshMap(true);
    map_->ZoomToAll();
    PostToAllForms(kMsgProjectChanged, 1, 0);
    ReportDone("Import finished: " + std::to_string(result.Added) + (result.Added == 1 ? " point" : " points") + " into layer " +
               result.LayerName);
}

TQVX_MainForm::RecordsetTotals TQVX_MainForm::Totals() const {
    RecordsetTotals t;
    const TQVX_ObjectList* list = lists_->List(3);
    t.recordsets = list->Count();
    for (int i = 0; i < list->Count(); ++i)
        if (const auto* r = dynamic_cast<const TQVX_Recordset*>(list->Items(i))) {
            // Every stored epoch counts; EpochTotal holds those with a position.
            t.epochs += r->Database ? r->EpochCount() : r->EpochTotal;
            t.positioned += r->EpochTotal;
        }
    return t;
}

void TQVX_MainForm::ReportImport(const std::string& what, const RecordsetTotals& before, const std::string& source,
                                 int readAgain) {
    const RecordsetTotals after = Totals();
    const int sets = after.recordsets - before.recordsets;
    const int64_t epochs = after.epochs - before.epochs;
    const int64_t unplaced = std::max<int64_t>(epochs - (after.positioned - before.positioned), 0);
    std::string text = what + " finished: " + source + ", " + std::to_string(std::max(sets, 0)) +
                       (sets == 1 ? " record set, " : " record sets, ") + std::to_string(std::max<int64_t>(epochs, 0)) +
                       (epochs == 1 ? " epoch" : " epochs");
    // Files read earlier without their navigation and read again with it
    // give no new record sets: the line says what became of them.
    const int again = readAgain >= 0 ? readAgain : lists_->Manager().FilesReadAgain();
    if (again > 0)
        text += "; " + std::to_string(again) + (again == 1 ? " observation file" : " observation files") +
                " read again with the navigation, now with positions";
    // Epochs without navigation data are stored without positions: the user
    // is told what is missing and gets the import that brings it.
    if (unplaced > 0)
        text += "; " + std::to_string(unplaced) +
                " without positions: no navigation data for them. "
                "Import the navigation files (RINEX *.nav, *.yyn, *.yyp) or fetch them with GNSS stations > Load data";
    ReportDone(text);
    auto* offer = StatusBar->findChild<QPushButton*>("btImportNavigation");
    if (!offer && unplaced > 0) {
        offer = new QPushButton("Import navigation files...", StatusBar);
        offer->setObjectName("btImportNavigation");
        StatusBar->addPermanentWidget(offer);
        connect(offer, &QPushButton::clicked, this, [this, offer] {
            offer->hide();
            ImportFiles();
        });
    }
    if (offer) offer->setVisible(unplaced > 0);
}

void TQVX_MainForm::ReportDone(const std::string& text) {
    // Kept until the next message, so it can be read after a long job.
    StatusMessage->SetMessage(QString::fromStdString(text));
}

void TQVX_MainForm::ImportFolder(const std::string& folder) {
    RunImport([&] { lists_->Manager().ImportFolder(folder, true); }, "Folder import", "folder " + folder);
}

void TQVX_MainForm::ImportFromProject(const std::string& path) {
    RunImport([&] { lists_->Manager().ImportFromProject(path); }, "Import from project", "project " + path);
}

void TQVX_MainForm::RunImport(const std::function<void()>& import, const std::string& what, const std::string& source) {
    if (!ProjectContext().ProjectOpen) return;
    const RecordsetTotals before = Totals();
    bool failed = false;
    int readAgain = 0;  // the reload below starts a new manager
    try {
        WaitCursor cursor;
        import();
        readAgain = lists_->Manager().FilesReadAgain();
        lists_->LoadProject();
    } catch (const std::exception& e) {
        failed = true;
        ShowError(e.what());
    }
    RefreshSourceTree();
    RefreshMap(true);
    PostToAllForms(kMsgProjectChanged, 1, 0);
    ReportImport(failed ? what + " stopped" : what, before, source, readAgain);
}

}  // namespace qvx
