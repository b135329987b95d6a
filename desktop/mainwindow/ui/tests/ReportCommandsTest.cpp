// The reports the main window writes: "Report" of the sites tree on the
// stops group, and the project's automatic reports after an import.
#include "MainFormTestSupport.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "NodeTreeForm.h"
#include "ProjectLists.h"
#include "SiteTreeForm.h"
#include "SourceTreeForm.h"
#include "TreeWidgetFill.h"
#include "calculator/DopReport.h"
#include "reports/ReportManager.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysInstall.h"
#include "core/FileIO.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <QDialog>
#include <QImage>
#include <QTextBrowser>
#include "DesktopFiles.h"
#include <fstream>
#include <QMenu>
#include <QTreeWidget>

namespace qvx::test {
namespace {

using MainFormReports = ProgramFixture;

QTreeWidgetItem* FindRole(QTreeWidget& tree, NodeRole role) {
    QTreeWidgetItemIterator it(&tree);
    for (; *it; ++it)
        if (const TQVX_TreeNode* n = NodeOfItem(*it); n && n->Role == role) return *it;
    return nullptr;
}

// A stop of 60 s at one point, of the record set recordSetId (0: of none),
// written into the project and shown; the site tree's stops group is then
// selected. Its "Report" command, or null when the tree lacks either.
QAction* SelectStopsGroup(TQVX_MainForm& form, const std::string& name, int32_t recordSetId) {
    TQVX_ProcessManager& m = form.Lists().Manager();
    mainrows::AddStop(*m.ProjectDatabase(), name, recordSetId, {-3976219.5, 3382372.6, 3652513.0}, 7'440'000'000'000LL,
                      7'440'006'000'000LL);
    m.LoadStops();
    form.SiteTree->RefreshTree();
    TQVX_SiteTreeForm& sites = *form.SiteTree;
    QTreeWidgetItem* stops = FindRole(*sites.ATreeView, NodeRole::StopRoot);
    if (!stops) return nullptr;
    sites.ATreeView->setCurrentItem(stops);
    return sites.findChild<QAction*>("miReport");
}

TEST_F(MainFormReports, StopsReportFromTheSiteTreeAndAutomaticReportsAfterAnImport) {
    const std::string log = WriteReceiverLog(root / "projects");
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    Form({NewProject("Survey")});
    RecordedReportOpens reports;
    const std::vector<std::string>& opened = reports.opened;
    // The project writes navigation reports after every import.
    ProjectContext().Properties->SetReportMask(1u << 0);
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return std::vector<std::string>{log}; };
    form->Action("miImportFiles")->trigger();
    Events(200);
    const fs::path folder = root / "projects";
    auto written = [&](const std::string& suffix) {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(suffix) != std::string::npos) files.push_back(e.path().string());
        return files;
    };
    ASSERT_EQ(written("_NavigationReport.txt").size(), 1u) << (dialogs->texts.empty() ? "" : dialogs->texts.front());
    EXPECT_EQ(opened.size(), 1u);

    // A stop of the record set, then "Report" on the stops group.
    TQVX_ProcessManager& m = form->Lists().Manager();
    ASSERT_EQ(m.Recordsets().Count(), 1);
    QAction* report = SelectStopsGroup(*form, "a<b&c", m.Recordsets().Items(0)->ID);
    ASSERT_TRUE(report);
    TQVX_SiteTreeForm& sites = *form->SiteTree;
    const TreeReportRequest request = sites.ReportRequest(NodeOfItem(sites.ATreeView->currentItem()));
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].first, 4);
    report->trigger();
    Events(100);
    const std::vector<std::string> stopReports = written("_StopReport.txt");
    ASSERT_EQ(stopReports.size(), 1u);
    EXPECT_EQ(opened.back(), stopReports[0]);
}

// The HTML report's map is the map's drawing: the picture has the size of
// the paint box, without the window's status bar and its readout system
// ("No coordinate system" before one is chosen); the project's name and
// the reports' system are painted on it.
TEST_F(MainFormReports, HtmlReportMapIsTheDrawingWithoutTheStatusBar) {
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    Form({NewProject("Survey")});
    RecordedReportOpens reports;
    const std::vector<std::string>& opened = reports.opened;
    data->Params->FTReport = 1;
    QAction* report = SelectStopsGroup(*form, "S1", 0);
    ASSERT_TRUE(report);
    report->trigger();
    Events(100);
    data->Params->FTReport = 0;
    ASSERT_FALSE(opened.empty());
    const fs::path html = opened.back();
    ASSERT_EQ(html.extension(), ".html");
    const fs::path png = html.parent_path() / (html.stem().string() + ".png");
    ASSERT_TRUE(fs::exists(png)) << png;
    const QImage picture(QString::fromStdString(png.string()));
    ASSERT_FALSE(picture.isNull());
    const QWidget* drawing = form->MapWindow()->Map().Map1;
    ASSERT_TRUE(drawing);
    EXPECT_EQ(picture.size(), drawing->size() * drawing->devicePixelRatio());
    EXPECT_LT(picture.height(), form->MapWindow()->Map().height());
    if (const char* keep = getenv("MZ_KEEP_SCREENSHOT")) fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
}

TEST_F(MainFormReports, RecordSetReportsExportsAndSiteListsFromTheTrees) {
    const std::string log = WriteReceiverLog(root / "projects");
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    Form({NewProject("Survey")});
    RecordedReportOpens reports;
    const std::vector<std::string>& opened = reports.opened;
    const fs::path folder = root / "projects";
    SetSaveFileDialog(
        [&](const SaveFileRequest& r) -> std::optional<std::string> { return (folder / (r.fileName + ".txt")).string(); });
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return std::vector<std::string>{log}; };
    form->Action("miImportFiles")->trigger();
    Events(200);
    auto written = [&](const std::string& suffix) {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(suffix) != std::string::npos) files.push_back(e.path().string());
        return files;
    };
    TQVX_SourceTreeForm& sources = *form->SourceTree;
    sources.RefreshTree();
    QTreeWidgetItem* set = FindRole(*sources.ATreeView, NodeRole::Recordset);
    ASSERT_TRUE(set);
    sources.ATreeView->setCurrentItem(set);
    sources.UpdatePopupMenu();
    auto* menu = sources.findChild<QMenu*>("miReportMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    sources.findChild<QAction*>("miReportStandard")->trigger();
    sources.findChild<QAction*>("miRMC")->trigger();
    sources.findChild<QAction*>("miReportGGA")->trigger();
    Events(100);
    ASSERT_EQ(written("_ObservationReport.txt").size(), 1u) << (dialogs->texts.empty() ? "" : dialogs->texts.front());
    EXPECT_EQ(written("_RMC.txt").size(), 1u);
    EXPECT_EQ(written("_GGA.txt").size(), 1u);

    TQVX_SiteTreeForm& sites = *form->SiteTree;
    QTreeWidgetItem* top = FindRole(*sites.ATreeView, NodeRole::Root);
    ASSERT_TRUE(top);
    sites.ATreeView->setCurrentItem(top);
    ASSERT_TRUE(sites.miFilelist && sites.miSitesCsv);
    sites.miFilelist->trigger();
    sites.miSitesCsv->trigger();
    Events(100);
    EXPECT_EQ(written("_FileListReport.csv").size(), 1u);
    EXPECT_EQ(written("_NetReport.csv").size(), 1u) << (dialogs->texts.empty() ? "" : dialogs->texts.back());

    // "Opvane" on the root: every site, and only with a reference epoch.
    ASSERT_TRUE(sites.miNGSOPUSReport);
    form->Properties().ReferenceEpoch = 0;
    dialogs->texts.clear();
    sites.miNGSOPUSReport->trigger();
    Events(100);
    EXPECT_TRUE(written("_NGSOPUSReport_").empty());
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_NE(dialogs->texts.back().find("Report can't be created. No reference epoch"), std::string::npos);
    form->Properties().ReferenceEpoch = 2010.0;
    sites.miNGSOPUSReport->trigger();
    Events(100);
    const std::vector<std::string> net = written("_NGSOPUSReport_Net");
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(opened.back(), net[0]);
    SetSaveFileDialog({});
}

// A report goes to the desktop's viewer of its type when one is set and can
// start, else to the program's own viewer, and the status line says which:
// a handler that runs in a terminal on a desktop without x-terminal-emulator
// (vim.desktop, as xdg-open then fails with "x-terminal-emulator: not
// found") or whose program is missing counts as none.
TEST_F(MainFormReports, ReportsOpenInTheDesktopsViewerOrTheProgramsOwn) {
    // The stops report converts through the coordinate library.
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    Form({NewProject("Survey")});
    QAction* report = SelectStopsGroup(*form, "a<b&c", 0);
    ASSERT_TRUE(report);
    std::vector<std::pair<std::string, std::string>> handed;
    for (const bool desktop : {false, true}) {
        SCOPED_TRACE(desktop);
        DesktopOpener() = [&](const std::string& path, const std::string& mime) {
            handed.emplace_back(path, mime);
            return desktop;
        };
        report->trigger();
        Events(100);
        ASSERT_FALSE(handed.empty());
        EXPECT_EQ(handed.back().second, "text/plain") << handed.back().first;
        auto* viewer = form->findChild<QDialog*>("ReportViewerWindow");
        const std::string status = form->StatusMessage->Message().toStdString();
        EXPECT_EQ(status, "Report written: " + handed.back().first +
                              (desktop ? " (opened in the desktop's viewer)"
                                       : " (shown in the program's viewer: the desktop has no viewer of its type)"));
        if (desktop) continue;
        ASSERT_TRUE(viewer && viewer->isVisible());
        // the UTF-16 report read as it was written
        const QString shown = viewer->findChild<QTextBrowser*>("tbReport")->toPlainText();
        EXPECT_TRUE(shown.contains("a<b&c")) << shown.left(400).toStdString();
        viewer->close();
        Events();
    }
    DesktopOpener() = nullptr;
    EXPECT_EQ(ShowReportFile((root / "gone.txt").string(), form.get()), ReportShown::Failed);

    // the desktop files of handlers, as xdg-mime names them
    const fs::path apps = root / "xdg" / "applications";
    fs::create_directories(apps);
    std::ofstream(apps / "vim.desktop") << "[Desktop Entry]\nName=Vim\nExec=vim %F\nTerminal=true\nType=Application\n";
    std::ofstream(apps / "gone.desktop")
        << "[Desktop Entry]\nName=Gone\nTryExec=/nonexistent/viewer\nExec=/nonexistent/viewer %f\n";
    std::ofstream(apps / "sh.desktop") << "[Desktop Entry]\nName=Shell\nTryExec=sh\nExec=sh %f\n";
    const QByteArray home = qgetenv("XDG_DATA_HOME"), path = qgetenv("PATH");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "xdg").string()));
    // a PATH of the shell alone: no x-terminal-emulator on it
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    fs::create_symlink("/bin/sh", bin / "sh");
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    EXPECT_FALSE(DesktopHandlerCanStart("vim.desktop"));
    EXPECT_FALSE(DesktopHandlerCanStart("gone.desktop"));
    EXPECT_TRUE(DesktopHandlerCanStart("sh.desktop"));
    EXPECT_FALSE(DesktopHandlerCanStart(""));
    qputenv("PATH", path);
    if (home.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", home);
}

}  // namespace
}  // namespace qvx::test
