// The main window's reports: one report manager over the open project
// for the trees' and windows' report commands, and the report summary.
#include "MainForm.h"
#include "DesktopFiles.h"
#include "ProjectLists.h"
#include "MapPanel.h"
#include "MapFreeForm.h"
#include "GisTree.h"
#include "SourceTreeForm.h"
#include "SiteTreeForm.h"
#include "VectorTreeForm.h"
#include "core/DataModule.h"
#include "core/ProgramMessages.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "project/ProjectProperties.h"
#include "ReportSummaryForm.h"
#include "coordsys/YQVCoordSys.h"
#include "SolutionPropsForm.h"
#include "ProgressForm.h"
#include "ProcessMemoForm.h"
#include "core/Exceptions.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "reports/HtmlReport.h"
#include "reports/ReportManager.h"
#include "importexport/VectorExportSupport.h"
#include "PointsTableForm.h"
#include "SaveFileDialog.h"

#include <QStatusBar>
#include <QPushButton>
#include <QTabWidget>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

void TQVX_MainForm::LinkReports() {
    // Reports give their coordinates in the display system the map's readout
    // shows (the project's UTM, say), WGS 84 degrees only without one.
    ReportServices().MapDisplayCoordSys = [this] {
        if (TQVX_YQVCoordSys* shown = DisplayCoordSys()) return shown;
        return MapDisplayCoordSys();
    };
    // Solution properties show their points in the map's system while the map is shown.
    TQVX_SolutionPropsForm::MapCoordSys() = [this]() -> const TQVX_YQVCoordSys* {
        return map_ && map_->isVisible() ? MapDisplayCoordSys() : nullptr;
    };
    ReportServices().ShowError = [this](const std::string& text) { ShowError(text); };
    // The map's drawing as it is shown (not the window's status bar, whose
    // readout may name no system), with the project's name and the
    // coordinate system the reports give their values in at its top left.
    SetReportMapPicture([this](const std::string& path, const std::string& projectName) {
        QWidget* drawing = map_->Map().Map1 ? static_cast<QWidget*>(map_->Map().Map1) : &map_->Map();
        QImage picture = drawing->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull()) return false;
        QPainter p(&picture);
        QFont font("Arial", 10, QFont::Bold);
        p.setFont(font);
        const QFontMetrics fm(font);
        const TQVX_YQVCoordSys* system = ReportServices().MapDisplayCoordSys ? ReportServices().MapDisplayCoordSys() : nullptr;
        const std::string lines[] = {projectName, system ? system->DisplayName() : std::string()};
        QPainterPath outline;
        int y = 2;
        for (const std::string& line : lines) {
            if (line.empty()) continue;
            outline.addText(2, y + fm.ascent(), font, QString::fromStdString(line));
            y += fm.height();
        }
        p.setPen(QPen(Qt::white, 3));
        p.drawPath(outline);
        p.fillPath(outline, Qt::black);
        p.end();
        return picture.save(QString::fromStdString(path), "PNG");
    });
    InstallQtSaveFileDialog();
    // The vector exports count used satellites as the solution report does.
    SetSatelliteCounter([](TQVX_Solution& s) {
        const std::array<int, 2> c = CountUsedSatsGpsGlonass(s);
        return std::pair<int, int>{c[0], c[1]};
    });
    SiteTree->ReportCommand = [this](const TreeReportRequest& request) { WriteReports(request); };
    // The root's table reports, then the solution report of every solution in one file.
    VectorTree->ReportCommand = [this](const TreeReportRequest& request) {
        WriteReports(request);
        RunReport([&](TQVX_ReportManager& reports) {
            std::vector<std::pair<std::string, TQVX_Solution*>> all;
            const TQVX_ObjectList& list = lists_->Manager().Solutions();
            for (int i = 0; i < list.Count(); ++i)
                if (auto* s = dynamic_cast<TQVX_Solution*>(list.Items(i))) all.emplace_back(s->GetName(), s);
            return reports.SolutionReports(all, true, {});
        });
    };
    VectorTree->SolutionReportCommand = [this](TQVX_Solution& s, int kind) {
        RunReport([&](TQVX_ReportManager& reports) { return reports.SolutionReport(s.GetName(), &s, kind); });
    };
    VectorTree->RmcCommand = [this](TQVX_Solution& s) {
        RunReport([&](TQVX_ReportManager& reports) { return reports.ExportRMC(&s), std::string(); });
    };
    SourceTree->ObservationReportCommand = [this](const std::vector<TQVX_Recordset*>& sets, int kind) {
        RunReport([&](TQVX_ReportManager& reports) { return reports.ObservationReport(sets, kind); });
    };
    SourceTree->DataQualityCommand = [this](const std::vector<TQVX_Recordset*>& sets) {
        RunReport([&](TQVX_ReportManager& reports) { return reports.DataQualityReport(sets); });
    };
    SourceTree->ReportSummaryCommand = [this] { ShowReportSummary(); };
    SourceTree->RmcCommand = [this](TQVX_Recordset& r) {
        RunReport([&](TQVX_ReportManager& reports) { return reports.ExportRMC(&r), std::string(); });
    };
    SiteTree->SitesCsvCommand = [this] {
        RunReport([&](TQVX_ReportManager& reports) {
            const TQVX_ObjectList& sites = lists_->Manager().Sites();
            for (int i = 0; i < sites.Count(); ++i) reports.Items(8).push_back(sites.Items(i));
            return reports.SitesCsvReport();
        });
    };
    SiteTree->OpusCommand = [this](TQVX_Feature* object) {
        RunReport([&](TQVX_ReportManager& reports) {
            std::string path;
            reports.WriteOpusReport(object, path);
            return path;
        });
    };
    SiteTree->FileListCommand = [this] {
        RunReport([&](TQVX_ReportManager& reports) {
            std::string path;
            reports.WriteFileListReport(path);
            return path;
        });
    };
}

namespace {

// Where the report written last went, for the status line.
std::string ReportShownNote() {
    switch (LastReportShown()) {
        case ReportShown::Desktop:
            return " (opened in the desktop's viewer)";
        case ReportShown::OwnViewer:
            return " (shown in the program's viewer: the desktop has no viewer of its type)";
        case ReportShown::Failed:
            break;
    }
    return {};
}

}  // namespace

void TQVX_MainForm::RunReport(const std::function<std::string(TQVX_ReportManager&)>& write) {
    if (!lists_ || !ProjectContext().ProjectOpen) return;
    TQVX_ReportManager reports(data_.ProjectDatabase.get(), &lists_->Manager());
    reports.UpdateFromProject();
    ForgetLastReportShown();
    try {
        const std::string path = write(reports);
        if (!path.empty()) ReportDone("Report written: " + path + ReportShownNote());
    } catch (const ExcCancelledByUser&) {
        ReportDone("Cancelled by user");
    } catch (const std::exception& e) {
        ShowError(ExceptionWide::GetMessage(e));
    }
}

void TQVX_MainForm::WriteReports(const std::vector<std::pair<int, std::vector<TQVX_Feature*>>>& request) {
    if (!lists_ || !ProjectContext().ProjectOpen) return;
    TQVX_ReportManager reports(data_.ProjectDatabase.get(), &lists_->Manager());
    reports.UpdateFromProject();
    // The network report (kind 1) reads the sites of list 8 and the loops of list 11 as well.
    for (const auto& [kind, objects] : request) reports.Items(kind) = objects;
    for (const auto& [kind, objects] : request) {
        ForgetLastReportShown();
        try {
            const std::string path = reports.WriteReport(kind);
            if (!path.empty()) ReportDone("Report written: " + path + ReportShownNote());
        } catch (const std::exception& e) {
            ShowError(ExceptionWide::GetMessage(e));
        }
    }
}

void TQVX_MainForm::ShowReportSummary() {
    if (!lists_ || !ProjectContext().ProjectOpen) return;
    // The record sets selected in the source tree's grid go onto the "Navigation" page.
    std::vector<TQVX_Recordset*> selected;
    if (SourceTree && SourceTree->ViewMode() == 1)
        for (int32_t id : SourceTree->ViewDBGrid->SelectedIDs.IDs())
            if (TQVX_Recordset* r = lists_->Manager().RecordsetByID(id)) selected.push_back(r);
    TQVX_ReportSummaryForm form(lists_->Manager(), data_.ProjectDatabase.get(), GisTree ? GisTree->ATreeView : nullptr, selected,
                                this);
    form.exec();
}

}  // namespace qvx
