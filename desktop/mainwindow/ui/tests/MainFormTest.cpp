// The main window: the command line, new and opened projects, the recent
// list, the posted messages, the options, the DXF export and the receiver
// log import end to end.
#include "FiducialMapLayer.h"
#include "StationsMapLayer.h"
#include "mztest/ScriptServer.h"
#include "mztest/SharedTestdata.h"
#include "cad/Dwg.h"
#include "project/ObservationRecordset.h"
#include "FiducialForms.h"
#include "HoldSiteForm.h"
#include "YQVCoordinatesForm.h"
#include <QLineEdit>
#include <tuple>
#include "GisTree.h"
#include "maps/PolyLayers.h"
#include "LayerTree.h"
#include "MapFreeForm.h"
#include "MapLegend.h"
#include "MapPanel.h"
#include "MediaForm.h"
#include "MainFormTestSupport.h"
#include "LocalDatumDlgForm.h"
#include "MissionForms.h"
#include "MapExports.h"
#include "MapPanel.h"
#include "OptionsForm.h"
#include "CoordTemplateForm.h"
#include "CrdInfoForm.h"
#include "ProjPropsForm.h"
#include "importexport/CoordTemplate.h"
#include "ProgressForm.h"
#include "ProjectLists.h"
#include "ReceiverListForm.h"
#include "ExportToRinexForm.h"
#include "SourceTreeForm.h"
#include "ThemeIcons.h"
#include "SiteTreeForm.h"
#include "VectorTreeForm.h"
#include "MapFreeForm.h"

#include "dxf/Dxf.h"
#include "maps/DxfExport.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "gisformats/GoogleKML.h"
#include "gisformats/DrawingConversion.h"
#include "maps/DinLayers.h"
#include "maps/FieldObjectLayer.h"
#include "maps/FieldObjects.h"
#include "core/GeoRoutines.h"

#include <regex>
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysInstall.h"
#include "coordsys/CoordinateSystemDB.h"
#include "core/Params.h"

#include <platform/Registry.h>
#include "core/TextRoutines.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/NativeLogWriter.h"
#include "rawfiles/RinexNavReader.h"
#include "shell/RecordsetGridModel.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/Sp3Reader.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QStatusBar>
#include "RasterRegistrationForm.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <fstream>
#include <sstream>
#include <thread>

namespace qvx::test {
namespace {

std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using MainForm = ProgramFixture;

TEST_F(MainForm, CommandLineOpensTheFileOrNothing) {
    const std::string survey = NewProject("Survey");
    // overview (command line): one file, or a file and /P or /L in any case; another second argument opens nothing.
    const struct {
        std::vector<std::string> args;
        bool opens;
    } cases[] = {
        {{survey}, true}, {{survey, "/l"}, true}, {{survey, "/P"}, true}, {{survey, "/X"}, false}, {{survey, "-l"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Form(c.args);
        Events();
        EXPECT_EQ(Caption(), c.opens ? "MorvexZava - [Survey]" : "MorvexZava");
        EXPECT_EQ(form->isVisible(), true);
        Restart();
    }
}

TEST_F(MainForm, LastProjectWhoseFileIsGoneOpensNothingSilently) {
    const std::string gone = NewProject("Gone"), kept = NewProject("Kept");
    data->Params->OpenLastProject = true;
    data->Params->RecentProjects = {gone, kept};
    data->Params->Save();
    fs::remove(gone);
    Form();
    Events();
    EXPECT_EQ(Caption(), "MorvexZava");
    EXPECT_TRUE(dialogs->texts.empty());
}

TEST_F(MainForm, StartsWithTheLastProjectKeepTheRecentListTrue) {
    // The default of a new user: open the last project at start-up. The
    // list's first entry is opened and moved to the front from itself,
    // three starts in a row (the sanitizer build checks the memory).
    EXPECT_TRUE(data->Params->OpenLastProject);
    const std::string last = NewProject("Last"), other = NewProject("Other");
    data->Params->RecentProjects = {last, other};
    data->Params->Save();
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        Form();
        Events();
        EXPECT_EQ(Caption(), "MorvexZava - [Last]");
        Restart();
        // As Param.zqd holds it: one path a line, the last project first.
        dao::Variant v;
        data->ParamDatabase->QueryValue("SELECT RecentProjects FROM ProgramSettings", {}, 0, v);
        EXPECT_EQ(v.AsString(), last + "\r\n" + other + "\r\n");
        EXPECT_EQ(data->Params->RecentProjects, (std::vector<std::string>{last, other}));
    }
    EXPECT_TRUE(dialogs->texts.empty());
}

TEST_F(MainForm, ARecentEntryWhoseFileIsGoneLeavesTheListWithAMessage) {
    const std::string gone = NewProject("Gone"), kept = NewProject("Kept");
    data->Params->OpenLastProject = false;
    data->Params->RecentProjects = {gone, kept};
    Form();
    fs::remove(gone);
    QAction* item = nullptr;
    for (QAction* a : form->miProject->actions())
        if (a->text().contains("Gone.wqa")) item = a;
    ASSERT_TRUE(item);
    item->trigger();
    Events();
    EXPECT_EQ(Caption(), "MorvexZava");
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_NE(dialogs->texts.front().find(gone), std::string::npos);
    EXPECT_EQ(data->Params->RecentProjects, std::vector<std::string>{kept});
    for (QAction* a : form->miProject->actions()) EXPECT_FALSE(a->text().contains("Gone.wqa"));
    Restart();
    EXPECT_EQ(data->Params->RecentProjects, std::vector<std::string>{kept});
}

TEST_F(MainForm, TreeButtonPanelsFollowTheSetting) {
    EXPECT_FALSE(data->Params->UseButtonPanel);  // a new user's setting
    Form({NewProject("Survey")});
    Events();
    QTreeWidgetItem* root = form->tvSource->topLevelItem(0);
    ASSERT_TRUE(root);
    form->tvSource->setCurrentItem(root);
    QTest::mouseClick(form->tvSource->viewport(), Qt::LeftButton, Qt::NoModifier, form->tvSource->visualItemRect(root).center());
    Events();
    EXPECT_FALSE(form->SourceTree->ButtonPanel->isVisible());
}

// A message wider than the status line, as the processing's reason for a
// float vector is, shows its start and "...", the whole as its tooltip, and
// a click opens it in full; one of several lines likewise; a short one is
// shown whole and a click opens nothing.
TEST_F(MainForm, MessagesThatDoNotFitTheStatusLineOpenInFull) {
    Form();
    form->resize(700, 500);
    Events();
    const std::string reason =
        "Processing finished: 1 vectors, 0 fixed, 1 float; base - rover: float: fix rejected: a "
        "double-difference phase residual of 6.955105 sigma (satellite pair G12-G25 at 15:41:07), "
        "the engine's solution is float";
    const struct {
        std::string text;
        bool cut;
    } cases[] = {{reason, true},
                 {"2 files imported, 1 refused:\nnotes.txt: not a file this program reads", true},
                 {"Map exported", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form->ReportDone(c.text);
        Events();
        EXPECT_EQ(form->StatusMessage->Message().toStdString(), c.text);
        EXPECT_EQ(form->StatusMessage->Cut(), c.cut);
        EXPECT_EQ(form->StatusMessage->toolTip().startsWith(QString::fromStdString(c.text)), c.cut);
        QTest::mouseClick(form->StatusMessage, Qt::LeftButton);
        Events();
        auto* window = form->findChild<QDialog*>("StatusMessageWindow");
        ASSERT_EQ(window != nullptr && window->isVisible(), c.cut);
        if (!window) continue;
        EXPECT_EQ(window->findChild<QPlainTextEdit*>("meMessage")->toPlainText().toStdString(), c.text);
        window->close();
        Events();
    }
}

TEST_F(MainForm, EscapeNeverClosesTheMainWindow) {
    Form();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    Events();
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(form->OpenProject(NewProject("Survey"), true));
    QTest::keyClick(form->tvSource, Qt::Key_Escape);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    Events();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Caption(), "MorvexZava - [Survey]");
    EXPECT_TRUE(dialogs->texts.empty());
}

TEST_F(MainForm, MissingDamagedAndNewerFilesOpenNoProject) {
    const std::string damaged = (root / "projects" / "Damaged.wqa").string();
    std::ofstream(damaged) << "not a database at all";
    const std::string newer = NewProject("Newer");
    {
        auto db = TXNV_Database::Create(newer, "");
        mainrows::SetSchemaVersion(*db, 999);
    }
    const std::string before = Bytes(newer);
    for (const std::string& file : {(root / "projects" / "Missing.wqa").string(), damaged, newer}) {
        SCOPED_TRACE(file);
        dialogs->texts.clear();
        Form({file});
        Events();
        EXPECT_EQ(Caption(), "MorvexZava");
        ASSERT_FALSE(dialogs->texts.empty());
        if (file != newer) {
            EXPECT_NE(dialogs->texts.front().find("Connection to " + file + "  failed"), std::string::npos);
        }
        Restart();
    }
    EXPECT_EQ(Bytes(newer), before);
}

TEST_F(MainForm, NewProjectFromTheMenuIsWrittenAndOpened) {
    Form();
    const std::string file = (root / "projects" / "Fresh" / "Fresh.wqa").string();
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        d.edName->setText("Fresh");
        d.edPath->setText(QString::fromStdString((root / "projects").string()));
        d.meComment->setPlainText("North block");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjNew")->trigger();
    Events();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Caption(), "MorvexZava - [Fresh]");
    EXPECT_TRUE(form->Action("miImportFiles")->isEnabled());
    EXPECT_TRUE(form->Action("miCloseProject")->isEnabled());
    auto rs = data->ProjectDatabase->OpenRecordset("SELECT * FROM [Project] WHERE ProjID = 0");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("Comment"), "North block");
    EXPECT_FALSE(rs->GetValue("_GUID").IsNull());
}

TEST_F(MainForm, CancelledPropertiesLeaveBothDatabases) {
    Form({NewProject("Survey")});
    Events();
    auto comment = [&] {
        dao::Variant v;
        data->ProjectDatabase->QueryValue("SELECT Comment FROM [Project] WHERE ProjID = 0", {}, 0, v);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto paramRows = [&] {
        dao::Variant v;
        data->ParamDatabase->QueryValue("SELECT Count(*) FROM [LayerProps]", {}, 0, v);
        return v.AsInt64();
    };
    const std::string commentBefore = comment();
    const int64_t rowsBefore = paramRows();
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        d.meComment->setPlainText("changed and cancelled");
        // What another window wrote meanwhile goes back with the cancel too.
        mainrows::SetProjectComment(*data->ProjectDatabase, "meanwhile");
        mainrows::DeleteLayerProperties(*data->ParamDatabase);
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    EXPECT_EQ(comment(), commentBefore);
    EXPECT_EQ(paramRows(), rowsBefore);
    EXPECT_EQ(form->Properties().Comment, commentBefore);
}

// Points brought into the project on its properties' reference-point page
// are the project's at once: listed in the site tree, offered for snapping.
TEST_F(MainForm, ReferencePointsBroughtInByThePropertiesAreListed) {
    Form({NewProject("Survey")});
    Events();
    const int before = form->Lists().Manager().ReferencePoints().Count();
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        mainrows::AddReferencePoint(*data->ProjectDatabase, "ESBC", "Denmark", 3582104.6025, 532589.8714, 5232755.4409);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    form->Action("miProjProps")->trigger();
    Events();
    const TQVX_ObjectList& points = form->Lists().Manager().ReferencePoints();
    ASSERT_EQ(points.Count(), before + 1);
    bool listed = false;
    for (int i = 0; i < points.Count(); ++i) listed = listed || points.Items(i)->GetName() == "ESBC";
    EXPECT_TRUE(listed);
    EXPECT_EQ(form->SiteTree->ATreeView->findItems("ESBC", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
}

TEST_F(MainForm, OpenDuringAnOpenReturnsFalse) {
    const std::string other = NewProject("Other");
    Form();
    bool inner = true;
    // The message of a failing open runs while the first open holds the busy flag.
    dialogs->onShow = [&](const MessageDialogRequest&) { inner = form->OpenProject(other, true); };
    EXPECT_FALSE(form->OpenProject((root / "projects" / "Missing.wqa").string(), true));
    EXPECT_FALSE(inner);
    EXPECT_EQ(Caption(), "MorvexZava");
    dialogs->onShow = {};
    EXPECT_TRUE(form->OpenProject(other, true));
}

TEST_F(MainForm, PageTogglesWaitForNoOpenAndLayoutFollowsTheViewItems) {
    Form();
    QAction* monitor = form->Action("miRTKMonitor");
    ASSERT_TRUE(monitor->isVisible());
    // Slot 6 docks the RTK++ monitor page below the map.
    form->TogglePageForm(6);
    EXPECT_TRUE(monitor->isChecked());
    ASSERT_EQ(form->pcForms->count(), 1);
    EXPECT_EQ(form->pcForms->tabText(0).toStdString(), "RTK++ monitor");
    // The busy flag of an open makes a toggle do nothing.
    dialogs->onShow = [&](const MessageDialogRequest&) { form->TogglePageForm(6); };
    form->OpenProject((root / "projects" / "Missing.wqa").string(), true);
    dialogs->onShow = {};
    EXPECT_TRUE(monitor->isChecked());
    EXPECT_EQ(form->pcForms->count(), 1);
    form->TogglePageForm(6);
    EXPECT_FALSE(monitor->isChecked());
    EXPECT_EQ(form->pcForms->count(), 0);
    // Without project and map panels and no page form, nothing stands on the right.
    form->Action("miViewMap")->setChecked(false);
    form->LayoutPanels();
    EXPECT_FALSE(form->RightPanel->isVisible());
    EXPECT_TRUE(form->LeftPanel->isVisible());
}

TEST_F(MainForm, MissionPlanningOpensAndClosesThePlannerAndStoresItsPlan) {
    const std::string path = NewProject("Plan");
    Form();
    ASSERT_TRUE(form->OpenProject(path, true));
    QAction* item = form->Action("miMissionPlanning");
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    Events();
    auto* planner = form->findChild<TMP_MainForm*>();
    ASSERT_NE(planner, nullptr);
    EXPECT_TRUE(planner->isVisible());
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(planner->windowTitle(), "Mission planning");
    item->trigger();
    Events();
    EXPECT_EQ(form->findChild<TMP_MainForm*>(), nullptr);
    EXPECT_FALSE(item->isChecked());
    // Closing stored the interval of today and the project's cut-off.
    dao::Variant rows;
    data->ProjectDatabase->QueryValueBound("SELECT Count(*) FROM MissionPlanning", {}, 0, rows);
    EXPECT_EQ(rows.AsInt32(), 1);
    // Escape closes it as its close box does.
    item->trigger();
    Events();
    ASSERT_NE(form->findChild<TMP_MainForm*>(), nullptr);
    QTest::keyClick(form->findChild<TMP_MainForm*>(), Qt::Key_Escape);
    Events();
    EXPECT_EQ(form->findChild<TMP_MainForm*>(), nullptr);
    EXPECT_FALSE(item->isChecked());
    // A planner open when the project closes closes with it.
    item->trigger();
    Events();
    ASSERT_NE(form->findChild<TMP_MainForm*>(), nullptr);
    form->CloseProject(true);
    Events();
    EXPECT_EQ(form->findChild<TMP_MainForm*>(), nullptr);
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MainForm, RecentListKeepsTenNewestFirst) {
    Form();
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) files.push_back(NewProject("P" + std::to_string(i)));
    for (const std::string& f : files) ASSERT_TRUE(form->OpenProject(f, true));
    auto& recent = data->Params->RecentProjects;
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), files[10]);
    EXPECT_EQ(recent.back(), files[1]);  // P0, the oldest, was dropped
    ASSERT_TRUE(form->OpenProject(files[4], true));
    EXPECT_EQ(recent.front(), files[4]);
    EXPECT_EQ(recent.size(), 10u);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), files[4]), 1);
    // The list is part of the settings and comes back after a restart.
    Restart();
    EXPECT_EQ(data->Params->RecentProjects.front(), files[4]);
}

TEST_F(MainForm, EpochCountMessageFromAWorkerThread) {
    const std::string survey = NewProject("Survey");
    {
        auto db = TXNV_Database::Create(survey, "");
        mainrows::AddRecordset(*db, 17, 0, "Base", 5);
    }
    Form({survey});
    Events();
    TQVX_Recordset* r = form->Lists().RecordsetByID(17);
    ASSERT_TRUE(r);
    EXPECT_EQ(form->tvSource->findItems("Base", Qt::MatchRecursive).size(), 1);
    EXPECT_EQ(r->EpochTotal, 5);
    // Messages: wParam -17 is record set 17; a count that is a multiple of 10000 refreshes fully.
    for (const int count : {20000, 20001}) {
        SCOPED_TRACE(count);
        mainrows::SetEpochCount(*data->ProjectDatabase, 17, count);
        const platform::HWND handle = form->Handle();
        std::thread([handle, count] {
            platform::PostMessage(handle, 20204, static_cast<platform::WPARAM>(static_cast<intptr_t>(-17)), count);
        }).join();
        Events();
        EXPECT_EQ(r->EpochTotal, count);
        EXPECT_EQ(form->tvSource->findItems("Base", Qt::MatchRecursive).size(), 1);
    }
}

// A stream's saver added a site: the message loads it into the lists; an
// epoch message naming a connection that streams nothing changes nothing.
TEST_F(MainForm, StreamSiteMessageLoadsTheSite) {
    Form({NewProject("Survey")});
    Events();
    mainrows::AddSite(*data->ProjectDatabase, 41, "MNT", 6378137, 0, 0);
    EXPECT_EQ(form->Lists().Manager().Sites().FindByID(41), nullptr);
    const platform::HWND handle = form->Handle();
    std::thread([handle] {
        platform::PostMessage(handle, 20203, 41, 0);
        platform::PostMessage(handle, 20204, 3, 10000);
    }).join();
    Events();
    EXPECT_NE(form->Lists().Manager().Sites().FindByID(41), nullptr);
}

TEST_F(MainForm, CopyProgressMessageRaisesAfterCancel) {
    Form({NewProject("Survey")});
    Events();
    form->Lists().Manager().ShowProgress("Copy");
    QPointer<TXNV_ProgressForm> progress = form->findChild<TXNV_ProgressForm*>();
    ASSERT_TRUE(progress);
    // While the operation lets the message loop run, the user's clicks go
    // to the progress window only.
    EXPECT_EQ(QApplication::activeModalWidget(), progress);
    form->WndProc({1124, 0, 80});
    EXPECT_EQ(progress->Gauge->value(), 80);
    QTest::mouseClick(progress->CancelBtn, Qt::LeftButton);
    EXPECT_THROW(form->WndProc({1124, 0, 100}), ExcCancelledByUser);
    form->Lists().Manager().HideProgress();
    // Gone from the screen at once, not when the next event wakes the loop
    // (a user who does not move the mouse went on seeing it).
    EXPECT_TRUE(!progress || !progress->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Events();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

int DrawnPixels(QWidget& w) {
    const QImage image = w.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

TEST_F(MainForm, RegisterRasterImageDocksTheRegistrationOverANewRasterLayer) {
    Form({NewProject("Survey")});
    Events();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    const std::string file = (root / "scan.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    form->SelectOpenFileNames = [&](const std::string&, const std::string& filter) {
        EXPECT_NE(filter.find("PNG images (*.png)"), std::string::npos);
        return std::vector<std::string>{file};
    };
    QAction* item = form->Action("miRegisterRasterImage");
    ASSERT_TRUE(item && item->isVisible() && item->isEnabled());
    item->trigger();
    Events(200);
    ASSERT_EQ(form->pcForms->count(), 1);
    auto* page = qobject_cast<TQVX_RasterZavaMapFreeForm*>(form->pcForms->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(item->isChecked());
    ASSERT_NE(page->RasterLayer(), nullptr);
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    EXPECT_GE(map.IndexOfLayer("scan"), 0);
    map.Redraw();
    Events(100);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(form->grab().save(QString::fromStdString((shots / "raster-registration.png").string())));
    // The picture shows in the middle of the map.
    const QRect r = map.GetMapRect();
    EXPECT_EQ(qRed(map.GetLayerBitmap().pixel(r.width() / 2, r.height() / 2)), 200);
    // The item again closes the page; the layer stays.
    item->trigger();
    Events(100);
    EXPECT_EQ(form->pcForms->count(), 0);
    EXPECT_FALSE(item->isChecked());
    EXPECT_GE(map.IndexOfLayer("scan"), 0);
}

TEST_F(MainForm, ImportedReceiverLogShowsInSourcePageAndOnTheMap) {
    const std::string log = WriteReceiverLog(root / "projects");
    ASSERT_GT(fs::file_size(log), 1000u);
    Form({NewProject("Survey")});
    Events();
    // An empty project shows only the map's own marks (the scale bar).
    const int empty = DrawnPixels(*form->MapWindow());
    form->SelectOpenFileNames = [&](const std::string&, const std::string& filter) {
        // one filter of every GNSS kind first, then the receiver logs
        EXPECT_EQ(filter.rfind("All GNSS files (*.qrl *.QRL ", 0), 0u);
        EXPECT_NE(filter.find(";;Receiver log files (*.qrl *.QRL);;"), std::string::npos);
        return std::vector<std::string>{log};
    };
    form->Action("miImportFiles")->trigger();
    Events(200);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    const auto items = form->tvSource->findItems("0759", Qt::MatchRecursive | Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    // Under the day of its first epoch, 2005-04-02 (GPS seconds mode).
    EXPECT_EQ(items.front()->parent()->text(0).toStdString(), "2005-04-02");
    ASSERT_EQ(form->Lists().List(3)->Count(), 1);
    const TBounds b = form->Lists().VisibleBounds();
    // 07590920.05o, APPROX POSITION XYZ -3976219.5 3382372.6 3652513.0: about 35.2 N, 139.6 E.
    ASSERT_TRUE(b.Valid);
    EXPECT_NEAR(b.MinLat, 35.2, 0.2);
    EXPECT_NEAR(b.MinLon, 139.6, 0.2);
    EXPECT_GT(DrawnPixels(*form->MapWindow()), empty);
    // The map-drawing projection is centred on the station (its false easting is 50000 m).
    double north = 1, east = 1;
    data->Params->MapCoordSys.ToMap((b.MinLat + b.MaxLat) / 2, (b.MinLon + b.MaxLon) / 2, north, east);
    EXPECT_NEAR(north, 0, 1e-6);
    EXPECT_NEAR(east, 50000, 1e-6);
    // The import posted 20315: the project is far below half of the 2 GiB limit.
    EXPECT_EQ(form->Action("tbCompactDB")->toolTip().toStdString(), "< 1Gb");
    EXPECT_EQ(form->SizeIndicator().level, TSizeIndicator::Green);

    // The receivers page lists the log's receiver until it is closed.
    form->TogglePageForm(5);
    auto* receivers = form->findChild<TQVX_ReceiverListForm*>();
    ASSERT_TRUE(receivers);
    EXPECT_EQ(receivers->ReceiverQuery->RecordCount(), 1);

    form->resize(1280, 800);
    Events(200);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    ASSERT_TRUE(form->grab().save(QString::fromStdString((shots / "MainForm.png").string())));
    form->TogglePageForm(5);
    Events(100);
    EXPECT_FALSE(form->findChild<TQVX_ReceiverListForm*>());
}

// Project > Import folder on a folder of the real RINEX files of 0759 and
// 3040 (observation and navigation files of 2005-04-02), as a user picks it.
TEST_F(MainForm, ImportFolderReadsRinexObservationFiles) {
    const fs::path day = root / "docs" / "day092";
    fs::create_directories(day);
    for (const char* name : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/" + name, day / name);
    Form({NewProject("Survey")});
    Events();
    ASSERT_TRUE(form->Action("miImportFolder")->isVisible());
    form->SelectFolderName = [&](const std::string&) { return day.string(); };
    form->Action("miImportFolder")->trigger();
    Events(200);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    ASSERT_EQ(form->Lists().List(3)->Count(), 2);
    for (const char* station : {"0759", "3040"})
        EXPECT_EQ(form->tvSource->findItems(station, Qt::MatchRecursive | Qt::MatchExactly).size(), 1) << station;
    int64_t epochs = 0;
    for (int i = 0; i < 2; ++i) epochs += dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(i))->EpochTotal;
    EXPECT_GT(epochs, 0);
    EXPECT_EQ(form->StatusMessage->Message().toStdString(),
              "Folder import finished: folder " + day.string() + ", 2 record sets, " + std::to_string(epochs) + " epochs");
    // the two stations observed together: one vector between them
    EXPECT_EQ(form->Lists().List(6)->Count(), 1);
}

// "Load internet data" for the record set of 0759 with the stations layer
// of a network on a loopback FTP server: the nearer station has no file and
// is dropped, 3040's observations of the day are fetched, made a reference
// point and imported, and the download folder goes.
TEST_F(MainForm, LoadInternetDataImportsTheNearestStationOfTheActiveLayer) {
    const fs::path day = root / "docs" / "day092";
    fs::create_directories(day);
    for (const char* name : {"07590920.05o", "07590920.05n"})
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/" + name, day / name);
    const fs::path server = root / "ftp";
    fs::create_directories(server / "obs/2005/092");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05o", server / "obs/2005/092/30400920.05o");
    mztest::ScriptServer ftp(std::string(MZ_SOURCE_DIR) + "/desktop/mainwindow/ui/tests/station_ftp.py", {server.string()});
    ASSERT_GT(ftp.port, 0);
    Form({NewProject("Internet")});
    Events();
    form->SelectFolderName = [&](const std::string&) { return day.string(); };
    form->Action("miImportFolder")->trigger();
    Events(200);
    ASSERT_EQ(form->Lists().List(3)->Count(), 1);
    auto* recordset = dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(0));
    ASSERT_TRUE(recordset);

    TXNV_Database* param = form->Lists().Manager().ParamDatabase();
    mainrows::ReplaceSiteSystem(*param, {21, "GEONET", "127.0.0.1:" + std::to_string(ftp.port), "", "obs/@y/@d", "@s@d0.@eo"});
    // 3040 where its file says it stands, and a nearer station without files.
    const Vec3 north = NEUToXYZ({1500, 0, 0}, {recordset->X, recordset->Y, recordset->Z});
    const Vec3 near{recordset->X + north[0], recordset->Y + north[1], recordset->Z + north[2]};
    for (const auto& [name, xyz] :
         {std::pair{"3040", Vec3{-3978242.4348, 3382841.1715, 3649902.7667}}, std::pair{"NOFL", near}}) {
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(xyz[0], xyz[1], xyz[2], &kWGS84, lat, lon, h);
        mainrows::AddStation(*param, 21, {name, 2011, xyz, lat, lon, h});
    }
    form->LayerTree->AddBackgroundLayer(2, 21);
    ASSERT_EQ(form->LayerTree->ExternalStationsSystemID(), 21);
    // the import set the new project's reference epoch from its data (2005.25)
    EXPECT_NEAR(form->Properties().ReferenceEpoch, 2005.25, 0.01);
    form->SourceTree->LoadInternetDataCommand(*recordset);
    Events(200);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    ASSERT_EQ(form->Lists().List(3)->Count(), 2);
    EXPECT_EQ(form->tvSource->findItems("3040", Qt::MatchRecursive | Qt::MatchExactly).size(), 1);
    dao::Variant n;
    form->Lists().Manager().ProjectDatabase()->QueryValueBound("SELECT Count(*) FROM ReferencePoint WHERE Name = '3040(GEONET)'",
                                                               {}, 0, n);
    EXPECT_EQ(n.AsInt32(), 1);
    EXPECT_GT(form->Properties().ReferenceEpoch, 2005);
    EXPECT_LT(form->Properties().ReferenceEpoch, 2005.5);
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root / "temp", ec))
        EXPECT_NE(e.path().filename().string(), "30400920.05o") << e.path();
    EXPECT_EQ(form->StatusMessage->Message().toStdString(), "Reference observations of 3040 loaded for 0759");

    // A station's menu offers the project's day; a day without files says so.
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    TQVX_ESMapLayer* layer = nullptr;
    for (TQVX_MapLayer* l : map.GetLayerList().Items())
        if (auto* s = dynamic_cast<TQVX_ESMapLayer*>(l)) layer = s;
    ASSERT_TRUE(layer);
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(near[0], near[1], near[2], &kWGS84, lat, lon, h);
    layer->Stations->LoadInView({lon - 0.1, lat - 0.1, lon + 0.1, lat + 0.1});
    for (int i = 0; i < layer->Stations->Count(); ++i)
        layer->Stations->Items(i)->Selected = layer->Stations->Station(i)->StationName == "NOFL";
    QMenu menu;
    layer->AddStationMenus(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    QMenu* byDate = nullptr;
    for (QMenu* m : menu.findChildren<QMenu*>())
        if (m->menuAction()->objectName() == "miByDate") byDate = m;
    ASSERT_TRUE(byDate);
    QStringList days;
    for (QAction* a : byDate->actions()) days << a->text();
    EXPECT_EQ(days, QStringList({"2005-04-02", "Custom date..."}));
    dialogs->texts.clear();
    byDate->actions()[0]->trigger();
    Events(100);
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_EQ(dialogs->texts.back(), "Nothing to do: no obs files found");
    EXPECT_EQ(form->Lists().List(3)->Count(), 2);
    // The day of a station with files: fetched and imported, the view kept.
    for (int i = 0; i < layer->Stations->Count(); ++i)
        layer->Stations->Items(i)->Selected = layer->Stations->Station(i)->StationName == "3040";
    const TMapExtent view = map.GetGeoExtent();
    dialogs->texts.clear();
    QMenu again;
    layer->AddSelectionMenu(again);
    ASSERT_EQ(again.actions().size(), 1);
    EXPECT_EQ(again.actions()[0]->text(), "GEONET stations(1)");
    for (QMenu* m : again.findChildren<QMenu*>())
        if (m->menuAction()->objectName() == "miByDate") byDate = m;
    ASSERT_EQ(byDate->actions().size(), 2);  // the day shown in the station's menu, and a date to choose
    byDate->actions()[0]->trigger();
    Events(200);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    EXPECT_EQ(form->Lists().List(3)->Count(), 3);
    EXPECT_EQ(map.GetGeoExtent(), view);
}

// Project Survey open with 0759.qrl imported.
class MainFormWithLog : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        OpenAndImport("Survey", {WriteReceiverLog(root / "projects")});
        ASSERT_EQ(form->Lists().List(3)->Count(), 1);
    }
};

// The export options dialog as a user answers it: OK with the options
// given, or Cancel.
struct DxfChooser : TDXFParamsChooser {
    bool ok = true;
    int calls = 0;
    uint8_t mode = kDxfMode3D;
    bool Choose(RDXFParams& p, const TQVX_DisplayCoordSys*) override {
        ++calls;
        LoadDXFParams(p);
        p.Mode = mode;
        p.CoordSys = nullptr;  // geographic WGS 84
        return ok;
    }
};

TEST_F(MainFormWithLog, DxfExportAssemblesTheFileInOrderAndLeavesNoTemporaryFolder) {
    auto* r = dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(0));
    ASSERT_TRUE(r);
    r->LoadTrack();
    DxfChooser chooser;
    SetDXFParamsChooser(&chooser);
    const size_t tempsBefore = std::distance(fs::directory_iterator(root / "temp"), fs::directory_iterator());
    const std::string out = (root / "projects" / "map.dxf").string();
    form->SelectSaveFileName = [&](const std::string& filter, const std::string& ext, const std::string& initial) {
        EXPECT_EQ(filter, "DXF files (*.dxf)");
        EXPECT_EQ(ext, ".dxf");
        EXPECT_EQ(initial, "Survey");
        return out;
    };
    // Cancel in the options dialog writes nothing.
    chooser.ok = false;
    form->Action("miExportDXF")->trigger();
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_FALSE(fs::exists(out));
    chooser.ok = true;
    chooser.mode = kDxfMode2D | kDxfMode3D;
    form->Action("miExportDXF")->trigger();
    SetDXFParamsChooser(nullptr);
    const std::string text = Bytes(out);
    // Header and tables, the blocks, the start of ENTITIES, the entities, the end.
    const size_t header = text.find("HEADER"), tables = text.find("TABLES"), blocks = text.find("BLOCKS"),
                 entities = text.find("ENTITIES"), polyline = text.find("POLYLINE"), eof = text.rfind("EOF");
    EXPECT_LT(header, tables);
    EXPECT_LT(tables, blocks);
    EXPECT_LT(blocks, entities);
    EXPECT_LT(entities, polyline);
    EXPECT_LT(polyline, eof);
    EXPECT_EQ(text.substr(text.size() - 5), "EOF\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "temp"), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(tempsBefore));
    // The track as a 2-D and a 3-D polyline on the list's layer; its first
    // vertex in geographic WGS 84, about 139.6 E and 35.2 N, nine decimals.
    EXPECT_NE(text.find("POLYLINE\r\n  8\r\n" + r->LayerName() + "_2D\r\n"), std::string::npos);
    EXPECT_NE(text.find("POLYLINE\r\n  8\r\n" + r->LayerName() + "\r\n"), std::string::npos);
    const size_t vertex = text.find("VERTEX", polyline);
    ASSERT_NE(vertex, std::string::npos);
    EXPECT_TRUE(std::regex_search(text.substr(vertex, 200), std::regex(" 10\r\n139\\.[0-9]{9}\r\n 20\r\n35\\.[0-9]{9}\r\n")))
        << text.substr(vertex, 200);
    // An independent reader takes the file.
    const dxf::Drawing d = dxf::ReadDxfFile(out);
    EXPECT_FALSE(d.entities.empty());
    FILE* info = ::popen(("ogrinfo -ro -al -so '" + out + "' 2>&1").c_str(), "r");
    std::string summary;
    char buf[512];
    while (info && std::fgets(buf, sizeof buf, info)) summary += buf;
    if (info) ::pclose(info);
    EXPECT_NE(summary.find("Feature Count:"), std::string::npos) << summary;
}

TEST_F(MainFormWithLog, GoogleEarthWritesProjectKmlAndOpensItOnce) {
    std::vector<std::string> opened;
    TQVX_GoogleKML::SetOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    form->Action("miGoogleEarth")->trigger();
    ASSERT_EQ(opened.size(), 1u);
    const std::string kml = opened[0];
    EXPECT_TRUE(kml.ends_with("/Project.kml")) << kml;
    const auto run = [](const std::string& cmd) {
        std::string out;
        if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    };
    EXPECT_EQ(run("xmllint --noout '" + kml + "'"), "");
    // The record set's track as placemarks GDAL reads.
    EXPECT_NE(run("ogrinfo -ro -al -so '" + kml + "'").find("Feature Count:"), std::string::npos);
    // The "Kml" command writes the chosen file, styles after the folders.
    const std::string chosen = (root / "projects" / "chosen.kml").string();
    form->SelectSaveFileName = [&](const std::string& filter, const std::string& ext, const std::string&) {
        EXPECT_EQ(filter, "KML files (*.kml);;KMZ packages (*.kmz)");
        EXPECT_EQ(ext, ".kml");
        return chosen;
    };
    form->Action("miExportKml")->trigger();
    EXPECT_EQ(run("xmllint --noout '" + chosen + "'"), "");
    // A .kmz name gives the package: doc.kml first, well-formed.
    const std::string package = (root / "projects" / "chosen.kmz").string();
    form->SelectSaveFileName = [&](const std::string&, const std::string&, const std::string&) { return package; };
    form->Action("miExportKml")->trigger();
    EXPECT_EQ(run("/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); print(z.namelist()[0]); "
                  "open(sys.argv[2],'wb').write(z.read('doc.kml'))\" '" +
                  package + "' '" + package + ".kml'"),
              "doc.kml\n");
    EXPECT_EQ(run("xmllint --noout '" + package + ".kml'"), "");
    EXPECT_EQ(opened.size(), 1u);
    // A failing opener is reported, not ignored.
    TQVX_GoogleKML::SetOpener([](const std::string&) { return false; });
    EXPECT_ANY_THROW(TQVX_GoogleKML::CreateAndShow(TKmlProject{}));
    TQVX_GoogleKML::SetOpener(nullptr);
}

TEST_F(MainFormWithLog, PnezdExportInAChosenSystemThroughTheExportDialog) {
    ASSERT_TRUE(UseProjectWgs84());
    ASSERT_FALSE(form->Lists().Manager().FieldCoordSystems.empty());
    auto* r = dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(0));
    ASSERT_TRUE(r);
    r->LoadTrack();
    const std::string out = (root / "projects" / "points.txt").string();
    form->SelectSaveFileName = [&](const std::string& filter, const std::string& ext, const std::string&) {
        EXPECT_EQ(filter, "PNEZD files (*.txt)");
        EXPECT_EQ(ext, ".txt");
        return out;
    };
    QAction* command = form->Action("miExportPNEZD");
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isVisible());
    // Cancel in the dialog writes nothing; OK writes the file.
    for (const bool ok : {false, true}) {
        bool shown = false;
        QTimer::singleShot(200, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->windowTitle() == "Select a coordinate system";
                ok ? dialog->accept() : dialog->reject();
            }
        });
        command->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(fs::exists(out), ok);
    }
    // Counter, latitude and longitude with nine decimals (the track near
    // 35.2 N 139.6 E), height, the name in quotes.
    const std::string text = Bytes(out);
    EXPECT_TRUE(std::regex_search(text, std::regex("^1,35\\.[0-9]{9},139\\.[0-9]{9},-?[0-9]+\\.[0-9]{4},\"[^\"]*\"\r\n")))
        << text.substr(0, 200);
}

// Txt: the system, then a template of kind 3 whose separator and fields
// shape each line; Cancel in the template window writes nothing.
TEST_F(MainFormWithLog, TxtExportByATemplateOfItsKind) {
    ASSERT_TRUE(UseProjectWgs84());
    auto* r = dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(0));
    ASSERT_TRUE(r);
    r->LoadTrack();
    TQVX_CoordTemplate stored(data->ParamDatabase.get());
    stored.TemplateName = "Semicolons";
    stored.TemplateType = 3;
    stored.Separator = ";";
    for (int k = 1; k <= 4; ++k) stored.Fields.push_back({k, static_cast<uint8_t>(k), 0, {}});
    stored.SaveTemplate();
    const std::string out = (root / "projects" / "points-by-template.txt").string();
    form->SelectSaveFileName = [&](const std::string& filter, const std::string&, const std::string&) {
        EXPECT_EQ(filter, "Txt files (*.txt)");
        return out;
    };
    QAction* command = form->Action("miExporttoTxt");
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isVisible());
    for (const bool ok : {false, true}) {
        std::vector<std::string> titles;
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            titles.push_back(dialog->windowTitle().toStdString());
            if (auto* picker = qobject_cast<TQVX_CoordTransTemplateForm*>(dialog)) {
                ASSERT_GT(picker->lbTemplate->count(), 0);
                picker->lbTemplate->setCurrentRow(0);
                if (ok)
                    picker->OKClick();
                else
                    picker->reject();
                return;
            }
            dialog->accept();
            QTimer::singleShot(200, answer);
        };
        QTimer::singleShot(200, answer);
        command->trigger();
        ASSERT_EQ(titles.size(), 2u);
        EXPECT_EQ(titles[0], "Select a coordinate system");
        EXPECT_EQ(fs::exists(out), ok);
    }
    const std::string text = Bytes(out);
    ASSERT_FALSE(text.empty());
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(std::count(first.begin(), first.end(), ';'), 4) << first;
    EXPECT_EQ(first.find(','), std::string::npos) << first;
}

TEST_F(MainFormWithLog, ShapeTabAndMifExportsReadBackWithOgrinfo) {
    const fs::path out = root / "export";
    fs::create_directories(out);
    ASSERT_TRUE(UseProjectWgs84());
    form->SelectFolder = [&](const std::string&) { return out.string(); };
    // The coordinate-system question comes before anything is written:
    // Cancel writes nothing, OK writes the lists and layers in the system.
    for (const bool ok : {false, true}) {
        bool shown = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = shown || d->windowTitle() == "Select a coordinate system";
                ok ? d->accept() : d->reject();
            }
        });
        answer.start(50);
        for (const char* item : {"miExportShape", "miExportTab", "miExportMif"}) form->Action(item)->trigger();
        answer.stop();
        EXPECT_TRUE(shown);
        if (!ok) EXPECT_TRUE(fs::is_empty(out));
    }
    // The shapefile names its system and its encoding.
    EXPECT_TRUE(fs::exists(out / "Survey_Site.PRJ"));
    EXPECT_EQ(Bytes((out / "Survey_Site.CPG").string()).substr(0, 5), "UTF-8");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    for (const char* f : {"Site.TAB", "Site.MIF", "Survey_Site.SHP"})
        EXPECT_TRUE(std::count(files.begin(), files.end(), f)) << f << " among " << files.size();
    // ogrinfo -ro -al -so FILE: the one site the import made, in each file.
    for (const std::string& f : files) {
        const std::string ext = fs::path(f).extension().string();
        if (ext != ".SHP" && ext != ".TAB" && ext != ".MIF") continue;
        const std::string cmd = "ogrinfo -ro -al -so '" + (out / f).string() + "' 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string text;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p)) text += buf;
        if (p) ::pclose(p);
        EXPECT_NE(text.find("Feature Count: 1"), std::string::npos) << f << "\n" << text;
    }
}

TEST_F(MainForm, OptionsPagesAndTheirRules) {
    data->Params->LangID = 424242;  // no such language: the first listed one is selected
    Form();
    AnswerDialog<TQVX_OptionsForm>([&](TQVX_OptionsForm& d) {
        EXPECT_EQ(d.cbLanguage->currentIndex(), d.cbLanguage->count() ? 0 : -1);
        d.edReportSeparator->setText("tab");
        d.rb360->click();
        d.cbOpenLastProject->setChecked(false);
        d.seSnapRange->setValue(33);
        d.cbUnitLength->setCurrentIndex(d.cbUnitLength->findData(2));
        d.cbFormatReport->setCurrentIndex(0);
        d.cbIGSName->setChecked(true);
        d.cbAbsoluteCalibration->setChecked(false);
        d.cbRaiseError->setChecked(false);
        d.edGAPIKey->setText("key-of-the-user");
        d.cbProcess[1]->setChecked(true);
        d.cbImport[1]->setChecked(false);  // GLONASS
        EXPECT_FALSE(d.cbProcess[1]->isChecked());
        EXPECT_TRUE(d.LongitudeRangeChanged);
        QTest::mouseClick(d.findChild<QPushButton*>("btOK"), Qt::LeftButton);
    });
    form->Action("miApplication")->trigger();
    Events();
    Restart();
    const TQVX_Params& p = *data->Params;
    EXPECT_EQ(p.ReportSeparator, "\t");
    EXPECT_TRUE(p.Long360);
    EXPECT_FALSE(p.OpenLastProject);
    EXPECT_EQ(p.SnapRange, 33);
    EXPECT_EQ(p.UnitLength, 2);
    EXPECT_TRUE(p.IGSName);
    EXPECT_EQ(p.CalibrType, 0);
    EXPECT_FALSE(p.RaiseErrOnUnknownTag);
    EXPECT_EQ(p.GAPIKey, "key-of-the-user");
    EXPECT_EQ(ImportSystemsMask() & TQVX_OptionsForm::kSystemBits[1], 0);
    EXPECT_EQ(ProcessingSystemsMask() & TQVX_OptionsForm::kSystemBits[1], 0);
    Form();
    AnswerDialog<TQVX_OptionsForm>([&](TQVX_OptionsForm& d) {
        EXPECT_EQ(d.edReportSeparator->text().toStdString(), "Tab");
        EXPECT_TRUE(d.rb360->isChecked());
        EXPECT_EQ(d.seSnapRange->value(), 33);
        EXPECT_FALSE(d.cbImport[1]->isChecked());
        d.reject();
    });
    form->Action("miApplication")->trigger();
    Events();
}

TEST_F(MainForm, ToolBarsAndMenusShowPicturesOfTheIconTheme) {
    InstallIconTheme();
    // Every image number of the table names a picture the installed theme has.
    for (const TThemeIconRow& row : CommandImageTable())
        EXPECT_FALSE(CommandIcon(row.image).isNull()) << row.image << " " << row.name;
    Form();
    int buttons = 0;
    for (QToolBar* bar : form->findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            ++buttons;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
    EXPECT_GT(buttons, 25);
    for (const char* item : {"miProjNew", "miProjOpen", "miImportFiles", "miApplication", "miAbout"})
        EXPECT_FALSE(form->Action(item)->icon().isNull()) << item;
    // Snap's picture follows its state.
    QAction* snap = form->Action("tbSnap");
    const qint64 before = snap->icon().cacheKey();
    snap->toggle();
    EXPECT_NE(snap->icon().cacheKey(), before);
}

TEST_F(MainForm, OptionsOpensWholeWithItsLanguages) {
    Form();
    AnswerDialog<TQVX_OptionsForm>([&](TQVX_OptionsForm& d) {
        // The texts' own language is always offered; speech takes any listed language.
        EXPECT_GE(d.cbLanguage->findData(1033), 0);
        EXPECT_EQ(d.cbLanguage->currentData().toInt(), 1033);
        EXPECT_GT(d.cbSpeechLanguage->count(), 5);
        EXPECT_GE(d.cbSpeechLanguage->currentIndex(), 0);
        // Metres for a new user, as the scale bar.
        EXPECT_EQ(d.cbUnitLength->currentData().toInt(), 7);
        // At least its layout's size, every tab caption shown.
        EXPECT_GE(d.width(), d.sizeHint().width());
        EXPECT_GE(d.height(), d.sizeHint().height());
        EXPECT_GE(d.pcOptions->width(), d.pcOptions->tabBar()->sizeHint().width());
        const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        d.grab().save(QString::fromStdString((shots / "Options.png").string()));
        d.reject();
    });
    form->Action("miApplication")->trigger();
}

TEST_F(MainForm, NewProjectDialogShowsItsWholePath) {
    Form();
    AnswerDialog<TQVX_ProjPropsForm>([&](TQVX_ProjPropsForm& d) {
        const QLineEdit* path = d.findChild<QLineEdit*>("edPath");
        ASSERT_TRUE(path);
        EXPECT_GE(path->width(), path->fontMetrics().horizontalAdvance(path->text()));
        const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        d.grab().save(QString::fromStdString((shots / "NewProject.png").string()));
        d.reject();
    });
    form->Action("miProjNew")->trigger();
}

TEST_F(MainForm, GeoidNamesFromTheDatabaseStayInTheGeoDataFolder) {
    const fs::path geodata = GetGeoDataDir();
    // The folder is the build's own, which the program run from the build
    // reads too: the grids planted here go again when the test ends.
    struct Planted {
        std::vector<fs::path> files;
        ~Planted() {
            std::error_code ec;
            for (const fs::path& f : files) fs::remove(f, ec);
        }
    } planted;
    for (const char* f : {"Mine.bin", "Mine.GRD", "EGM96.bin"}) {
        if (fs::exists(geodata / f)) continue;
        planted.files.push_back(geodata / f);
        std::ofstream(geodata / f) << "grid";
    }
    const fs::path victim = root / "victim.bin";
    std::ofstream(victim) << "keep";
    for (const char* name : {"../../victim", "Local/..", "Quarry"}) mainrows::AddLocalGeoid(*data->ParamDatabase, name);
    TQVX_OptionsForm options(nullptr, *data->Params, data->ParamDatabase.get());
    std::vector<std::string> listed;
    for (int i = 0; i < options.lbGeoids->count(); ++i) listed.push_back(options.lbGeoids->item(i)->text().toStdString());
    EXPECT_EQ(listed, (std::vector<std::string>{"EGM96", "Mine", "Quarry"}));
    options.lbGeoids->setCurrentRow(1);
    options.DeleteGeoid();
    EXPECT_FALSE(fs::exists(geodata / "Mine.bin"));
    EXPECT_FALSE(fs::exists(geodata / "Mine.GRD"));
    options.lbGeoids->setCurrentRow(0);  // EGM96 is never deleted
    options.DeleteGeoid();
    EXPECT_TRUE(fs::exists(geodata / "EGM96.bin"));
    EXPECT_TRUE(fs::exists(victim));
}

// The manager's field coordinate systems are the coordinate-system engine's
// objects built from the project's rows, and go to the favourites store.
TEST_F(MainForm, FieldCoordinateSystemsComeFromTheProjectRows) {
    InstallCoordSysServices(*data);
    // The hooks name this test's data module: later tests must not reach it.
    struct ResetServices {
        ~ResetServices() { Services() = CoordSysServices{}; }
    } reset;
    ASSERT_TRUE(LoadCoordLibrary());
    Form({NewProject("Grid")});
    TQVX_ProcessManager& manager = form->Lists().Manager();
    // The identity definition the engine writes for a project's WGS 84 row.
    TQVX_YQVCoordSys wgs;
    wgs.CoordSysID = 0;
    wgs.LoadProjectRow();
    const int id = wgs.CoordSysID;
    manager.LoadCoordSystems();
    ASSERT_EQ(manager.FieldCoordSystems.size(), 1u);
    EXPECT_EQ(manager.CoordSysByID(id), manager.FieldCoordSystems[0].get());
    EXPECT_EQ(manager.FieldCoordSystems[0]->Name, "WGS84");
    // A row the engine cannot build is left out, the others kept.
    mainrows::AddFieldCoordSys(*data->ProjectDatabase, "Broken", "GRID", "<no/>");
    manager.LoadCoordSystems();
    ASSERT_EQ(manager.FieldCoordSystems.size(), 1u);
    manager.SaveFavoriteCoordSystems();
    auto rs = data->ParamDatabase->OpenRecordset("SELECT * FROM [FavoritesCoordSys] WHERE Favorite = False AND [User] = False");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("Name"), "WGS84");
    EXPECT_EQ(rs->GetString("SystemID"), "CSG_WGS_84");
    EXPECT_FALSE(rs->GetValue("SysGuid").IsNull());
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
}

TEST_F(MainForm, CoordinateSystemEditorStartsOnlyFromTheUsersInstallation) {
    Form({NewProject("Survey")});
    Events();
    // Not installed: the hint says where the editor is looked for and the
    // button offers the package (declined here; the download has its own test).
    QAction* button = form->Action("tbCSEditor");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_NE(button->toolTip().toStdString().find("not installed"), std::string::npos);
    dialogs->answer = mrNo;
    button->trigger();
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{"\"Coordinate System Editor\" not found. Download rigth now?"});
    dialogs->texts.clear();
    dialogs->answer = mrYes;
    // An editor the user installed is started with no arguments.
    const fs::path editor = root / "appdata" / "Corvane GNSS" / "Coordinate System Editor" / "CsEditor";
    fs::create_directories(editor.parent_path());
    const fs::path mark = root / "started";
    std::ofstream(editor) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    form->EnableProjectCommands(true);
    ASSERT_TRUE(button->isEnabled());
    button->trigger();
    EXPECT_TRUE(WaitFor([&] { return fs::exists(mark); }, 5000));
    EXPECT_TRUE(dialogs->texts.empty());
    const auto& reg = platform::Registry::CurrentUser();
    const std::string key = "Software\\Corvane GNSS\\Coordinate System Editor";
    EXPECT_EQ(reg.ReadString(key, "BinFilesPath", ""), Dirs().GeoDataDir);
}

TEST_F(MainForm, ReferenceStationConfigurationFromTheCommandLine) {
    const std::string good = (root / "good.cfg").string(), bad = (root / "bad.cfg").string();
    std::ofstream(good) << "<?xml version=\"1.0\"?><Parametrs><SiteSystems>"
                           "<SiteSystem Name=\"NET\" Host=\"ftp.example.org\" DirFiles=\"/obs\" FilesNames=\"%s.zip\" "
                           "User=\"u\" Password=\"secret\"/>"
                           "</SiteSystems></Parametrs>";
    std::ofstream(bad) << "<html><body>not a configuration</body></html>";
    const fs::path aps = root / "common" / "Corvane GNSS" / "Morvex Zava" / "aps.cfg";
    ASSERT_TRUE(fs::is_directory(aps.parent_path())) << aps;
    Form({good, "/updapscfg"});
    Events();
    EXPECT_FALSE(form->isVisible());
    // The shared copy keeps no password; the network is in the parameter database.
    std::string withoutPassword = Bytes(good);
    withoutPassword.erase(withoutPassword.find(" Password=\"secret\""), 18);
    EXPECT_EQ(Bytes(aps.string()), withoutPassword);
    dao::Variant host;
    data->ParamDatabase->QueryValueBound("SELECT host FROM SiteSystem WHERE SysName = 'NET'", {}, 0, host);
    EXPECT_EQ(host.IsNull() ? std::string() : host.AsString(), "ftp.example.org");
    Restart();
    Form({bad, "/UPDAPSCFG"});
    Events();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Bytes(aps.string()), withoutPassword);
    ASSERT_FALSE(dialogs->texts.empty());
}

}  // namespace
}  // namespace qvx::test

namespace qvx::test {
namespace {

// Every window reached from the main window's menus with a project open:
// each command opens its window (a dialog is answered with Cancel), which is
// saved under screenshots/menu-<command>.png for a look.
TEST_F(MainFormWithLog, MenuCommandsOpenTheirWindows) {
    form->resize(1280, 800);
    // Two days of precise orbits, so that their viewer lists what a project holds.
    for (const char* orbit : {"igs15904.sp3", "igs15905.sp3"}) {
        TQVX_Sp3Reader reader(std::string(MZ_TESTDATA_DIR) + "/sp3/" + orbit, data->ProjectDatabase.get());
        reader.Init();
        reader.Import();
    }
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    auto save = [&](QWidget& w, const std::string& name) {
        EXPECT_TRUE(w.grab().save(QString::fromStdString((shots / ("menu-" + name + ".png")).string()))) << name;
    };
    for (const char* command :
         {"miApplication", "miTimeConverter", "miPreciseEphemeris", "miAntennasList", "miViewEvents", "miReceiverList"}) {
        QAction* a = form->Action(command);
        ASSERT_TRUE(a) << command;
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << command;
        const QWidgetList before = QApplication::topLevelWidgets();
        bool dialog = false;
        QTimer::singleShot(300, [&] {
            if (auto* modal = QApplication::activeModalWidget()) {
                dialog = true;
                save(*modal, command);
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
                else
                    modal->close();
            }
        });
        a->trigger();
        Events(400);
        bool opened = dialog;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != form.get() && !before.contains(w)) {
                opened = true;
                save(*w, command);
                w->close();
            }
        if (!opened) {
            // A page form docks in the main window.
            opened = form->pcForms->count() > 0 && form->pcForms->isVisible();
            save(*form, command);
            if (a->isCheckable()) a->trigger();
        }
        Events(100);
        EXPECT_TRUE(opened) << command;
    }
    save(*form, "main");
}

// Project Survey with the logs of 0759 and 3040, two stations that
// observed together on 2005-04-02: one static vector between them.
class MainFormWithBaseline : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        logs = PairLogs();
        survey = OpenAndImport("Survey", logs);
        ASSERT_EQ(form->Lists().List(3)->Count(), 2);
    }
    // Points along the middle of the vector's line on the map's picture
    // that are drawn (not white), of 31; -1 without a vector.
    int VectorMiddlePixels() const {
        TQVX_ObjectList* vectors = form->Lists().List(6);
        if (!vectors->Count()) return -1;
        const auto* line = dynamic_cast<const TQVX_Line*>(vectors->Items(0));
        if (!line) return -1;
        const QImage image = form->MapWindow()->Map().Map1->grab().toImage();
        int drawn = 0;
        for (int i = 0; i <= 30; ++i) {
            const double f = 0.35 + 0.01 * i;
            const int x = static_cast<int>(std::lround(line->X1 + f * (line->X2 - line->X1)));
            const int y = static_cast<int>(std::lround(line->Y1 + f * (line->Y2 - line->Y1)));
            bool hit = false;
            for (int dy = -1; dy <= 1 && !hit; ++dy)
                for (int dx = -1; dx <= 1 && !hit; ++dx)
                    hit = image.rect().contains(x + dx, y + dy) && image.pixel(x + dx, y + dy) != qRgb(255, 255, 255);
            drawn += hit;
        }
        return drawn;
    }
    // Every caption of the three trees.
    std::vector<std::string> TreeCaptions() const {
        std::vector<std::string> out;
        for (QTreeWidget* tree : {form->tvSource, form->VectorTree->ATreeView, form->SiteTree->ATreeView})
            for (QTreeWidgetItemIterator it(tree); *it; ++it) out.push_back((*it)->text(0).toStdString());
        return out;
    }
    std::vector<std::string> logs;
    std::string survey;
};

TEST_F(MainFormWithBaseline, LongJobsEndWithALineSayingWhatWasDone) {
    const std::string imported = form->StatusMessage->Message().toStdString();
    int64_t epochs = 0;
    for (int i = 0; i < 2; ++i) epochs += dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(i))->EpochTotal;
    ASSERT_GT(epochs, 0);
    EXPECT_EQ(imported, "Import finished: 2 files, 2 record sets, " + std::to_string(epochs) + " epochs");
    form->SelectSaveFileName = [&](const std::string&, const std::string&, const std::string&) {
        return (root / "projects" / "map.dxf").string();
    };
    DxfChooser chooser;
    SetDXFParamsChooser(&chooser);
    form->Action("miExportDXF")->trigger();
    SetDXFParamsChooser(nullptr);
    EXPECT_EQ(form->StatusMessage->Message().toStdString(), "Map exported to DXF: " + (root / "projects" / "map.dxf").string());
    // Export to RINEX from the source tree names the files it wrote (from
    // the project as the next start opens it).
    Restart();
    Form({survey});
    Events(200);
    auto* first = dynamic_cast<TQVX_Recordset*>(form->Lists().List(3)->Items(0));
    ASSERT_TRUE(first);
    const fs::path out = root / "rinex";
    fs::create_directories(out);
    AnswerDialog<TQVX_ExportToRinexForm>([&](TQVX_ExportToRinexForm& d) {
        d.findChild<QLineEdit*>("edPath")->setText(QString::fromStdString(out.string()));
        const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        d.grab().save(QString::fromStdString((shots / "ExportToRinex.png").string()));
        d.OKBtn->click();
    });
    form->SourceTree->ExportToRinexCommand(*first);
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    ASSERT_FALSE(written.empty()) << form->StatusMessage->Message().toStdString()
                                  << (dialogs->texts.empty() ? std::string() : dialogs->texts.back());
    std::string names;
    for (const std::string& n : written) names += (names.empty() ? "" : ", ") + n;
    EXPECT_EQ(form->StatusMessage->Message().toStdString(),
              "Record set " + first->Name + " exported to RINEX in " + out.string() + ": " + names);
    form->CompactCurrentProject();
    EXPECT_EQ(form->StatusMessage->Message().toStdString().rfind("Project Survey.wqa compacted: ", 0), 0u)
        << form->StatusMessage->Message().toStdString();
    EXPECT_EQ(Caption(), "MorvexZava - [Survey]");
    // With error logging on (the default) the import writes its log, which "Import log" finds.
    EXPECT_TRUE(data->Params->ErrorMessageLogging);
    EXPECT_TRUE(fs::exists(root / "projects" / "ImportLog.txt"));
}

// The map's object menu in the program: a selected site carries the site
// tree's commands and an item a record set of it, a selected record set
// the source tree's commands, the vector its tree's; each command acts on
// its own object.
TEST_F(MainFormWithBaseline, TheMapsObjectMenuCarriesTheTreesCommands) {
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    TQVX_ObjectList* sites = form->Lists().List(0);
    TQVX_ObjectList* recordsets = form->Lists().List(3);
    TQVX_ObjectList* vectors = form->Lists().List(6);
    ASSERT_EQ(sites->Count(), 2);
    ASSERT_EQ(vectors->Count(), 1);
    sites->Items(0)->Selected = true;
    recordsets->Items(1)->Selected = true;
    vectors->Items(0)->Selected = true;
    for (TQVX_ObjectList* l : {sites, recordsets, vectors}) l->Style->Visible = true;
    QMenu menu;
    map.BuildMultiObjectMenu(menu);
    const auto item = [&](const std::string& caption) -> QMenu* {
        for (QAction* a : menu.actions())
            if (a->menu() && a->text().toStdString() == caption) return a->menu();
        return nullptr;
    };
    QMenu* site = item(sites->Items(0)->GetName());
    QMenu* recordset = item(recordsets->Items(1)->GetName());
    QMenu* vector = item(vectors->Items(0)->GetName());
    ASSERT_TRUE(site) << "the site's item";
    ASSERT_TRUE(recordset) << "the record set's item";
    ASSERT_TRUE(vector) << "the vector's item";
    const auto has = [](QMenu* m, const char* name) {
        for (QAction* a : m->actions())
            if (a->objectName() == name) return a;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_TRUE(has(site, "miRename"));
    EXPECT_TRUE(has(site, "miProperties"));
    ASSERT_TRUE(has(site, "miRecordsetItem")) << "the site's record sets follow its commands";
    EXPECT_TRUE(has(has(site, "miRecordsetItem")->menu(), "miExportToRinex"));
    EXPECT_TRUE(has(recordset, "miExportToRinex"));
    EXPECT_TRUE(has(recordset, "miProperties"));
    EXPECT_TRUE(has(vector, "miProperties"));
    // The record set's Delete asks about that record set (answered No: nothing deleted).
    dialogs->answer = mrNo;
    const size_t asked = dialogs->texts.size();
    has(recordset, "miDelete")->trigger();
    ASSERT_EQ(dialogs->texts.size(), asked + 1);
    EXPECT_NE(dialogs->texts.back().find(recordsets->Items(1)->GetName()), std::string::npos) << dialogs->texts.back();
    EXPECT_EQ(recordsets->Count(), 2);
}

TEST_F(MainFormWithBaseline, EveryOpenDrawsTheVectorAndARenameReachesEveryTree) {
    ASSERT_EQ(form->Lists().List(6)->Count(), 1);
    EXPECT_GT(VectorMiddlePixels(), 25) << "after the import";
    // Opened at the next start from the command line, then with Open.
    Restart();
    // The closed project is kept with the screenshots, for trying the program on.
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::copy_file(survey, shots / "Baseline.wqa", fs::copy_options::overwrite_existing);
    Form({survey});
    Events(200);
    ASSERT_EQ(form->Lists().List(6)->Count(), 1);
    EXPECT_GT(VectorMiddlePixels(), 25) << "after an open from the command line";
    form->SelectOpenFileNames = [this](const std::string&, const std::string&) { return std::vector<std::string>{survey}; };
    form->Action("miProjOpen")->trigger();
    Events(200);
    EXPECT_GT(VectorMiddlePixels(), 25) << "after Open";
    // View > Map off and on draws the map again, not a grey area.
    QAction* viewMap = form->Action("miViewMap");
    viewMap->trigger();
    Events();
    EXPECT_FALSE(form->MapWindow()->isVisible());
    viewMap->trigger();
    Events(200);
    EXPECT_GT(VectorMiddlePixels(), 25) << "after View > Map off and on";

    // The events and receivers pages dock below the map without growing the window.
    form->resize(1000, 640);
    Events();
    const QSize size = form->size();
    for (int slot : {1, 5}) {
        form->TogglePageForm(slot);
        Events(100);
        EXPECT_EQ(form->size(), size) << "page " << slot;
    }
    for (int slot : {1, 5}) form->TogglePageForm(slot);
    Events();
    EXPECT_EQ(form->size(), size);

    // Renaming site 0759 to BASE in the site tree: every tree follows.
    auto captions = TreeCaptions();
    EXPECT_TRUE(std::count(captions.begin(), captions.end(), "0759 / " + GetStr(203) + ": 0759")) << captions.size();
    QTreeWidgetItem* site = nullptr;
    for (QTreeWidgetItemIterator it(form->SiteTree->ATreeView); *it && !site; ++it)
        if ((*it)->text(0) == "0759") site = *it;
    ASSERT_TRUE(site);
    form->SiteTree->ATreeView->setCurrentItem(site);
    form->SiteTree->AskName = [](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>("BASE");
    };
    QAction* rename = form->SiteTree->findChild<QAction*>("miRename");
    ASSERT_TRUE(rename);
    rename->trigger();
    Events();
    captions = TreeCaptions();
    for (const std::string& c : captions) EXPECT_EQ(c.find(": 0759"), std::string::npos) << c;
    EXPECT_TRUE(std::count(captions.begin(), captions.end(), "0759 / " + GetStr(203) + ": BASE"));
    EXPECT_TRUE(std::count(captions.begin(), captions.end(), "BASE"));

    // "Hold at known coordinates..." on BASE: one dialog takes the name, a
    // group added in it (the name typed stays), the coordinates and their
    // sigmas; the site becomes a reference point of the project and is tied
    // to it at those coordinates.
    // the coordinates are typed in the frame of the coordinate library
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    site = nullptr;
    for (QTreeWidgetItemIterator it(form->SiteTree->ATreeView); *it && !site; ++it)
        if ((*it)->text(0) == "BASE") site = *it;
    ASSERT_TRUE(site);
    form->SiteTree->ATreeView->setCurrentItem(site);
    QAction* hold = form->SiteTree->findChild<QAction*>("miHoldAtKnownCoordinates");
    ASSERT_TRUE(hold);
    // 07590920.05o's header position, moved by 0.1, 0.2 and 0.3 m
    const double known[3] = {-3976219.4, 3382372.8, 3652513.3};
    std::string nameAfterGroup;
    form->SiteTree->RunHoldSite = [&](TQVX_HoldSiteForm& dialog) {
        dialog.Props->edName->setText("BASE known");
        EXPECT_TRUE(dialog.AddGroup("Known points"));
        nameAfterGroup = dialog.Props->edName->text().toStdString();
        dialog.Props->Coordinates->SetXYZ(known[0], known[1], known[2]);
        for (QLineEdit* e : dialog.Props->SigmaEdits) e->setText("0.0020");
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    hold->trigger();
    Events();
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.back();
    EXPECT_EQ(nameAfterGroup, "BASE known");
    TXNV_Database& db = *data->ProjectDatabase;
    dao::Variant id, x, snap, snapped, group;
    db.QueryValue(
        "SELECT RP.PointID FROM ReferencePoint RP INNER JOIN ReferenceGroup RG ON RP.GroupID = RG.GroupID "
        "WHERE RP.Name = 'BASE known' AND RG.GroupName = 'Known points'",
        {}, 0, id);
    ASSERT_FALSE(id.IsNull());
    db.QueryValue("SELECT X FROM ReferencePoint WHERE Name = 'BASE known'", {}, 0, x);
    EXPECT_NEAR(x.AsDouble(), known[0], 1e-3);
    db.QueryValue("SELECT SnapID FROM Site WHERE SiteName = 'BASE'", {}, 0, snap);
    db.QueryValue("SELECT SnapedObjType FROM Site WHERE SiteName = 'BASE'", {}, 0, snapped);
    EXPECT_EQ(snap.AsInt32(), id.AsInt32());
    EXPECT_EQ(snapped.AsInt32(), 1);
    db.QueryValue("SELECT X FROM Site WHERE SiteName = 'BASE'", {}, 0, x);
    EXPECT_NEAR(x.AsDouble(), known[0], 1e-3);
    db.QueryValue("SELECT FiducialGroupName FROM Site WHERE SiteName = 'BASE'", {}, 0, group);
    EXPECT_EQ(group.AsString(), "Known points");
}

}  // namespace
}  // namespace qvx::test

namespace qvx::test {
namespace {

// Import files with a DWG/DXF drawing: the system chooser with its two
// options, the converter, then the drawing's layer on the map. The drawing
// is "ogr2ogr -f DXF" of testdata/gisimport/features.csv (longitude as x).
class MainFormDrawing : public ProgramFixture {};

TEST_F(MainFormDrawing, ImportThroughImportFilesShowsOnTheMap) {
    Form({NewProject("Drawing")});
    Events();
    const int empty = DrawnPixels(*form->MapWindow());
    ASSERT_TRUE(UseProjectWgs84());
    SetConverterProgram((fs::path(MZ_BINARY_DIR) / "bin" / "cadconv").string());
    const std::string drawing = std::string(MZ_TESTDATA_DIR) + "/gisimport/features.dxf";
    form->SelectOpenFileNames = [&](const std::string&, const std::string& filter) {
        EXPECT_NE(filter.find("DWG,DXF-files (*.dwg *.dxf)"), std::string::npos);
        return std::vector<std::string>{drawing};
    };
    bool shown = false;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->windowTitle() == "Select a coordinate system";
        // The drawing holds longitude as x: the values are exchanged.
        for (auto* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == "Toggle XY") box->setChecked(false);
        dialog->accept();
    });
    form->Action("miImportFiles")->trigger();
    Events(300);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    auto* group = dynamic_cast<TQMV_DinLayers*>(form->Lists().Manager().DinLayers.get());
    ASSERT_TRUE(group);
    TQVX_ObjectListNew* layer = group->FindLayer("0");
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->Objects.size(), 5u);
    auto* point = dynamic_cast<TQMV_DinPoint*>(layer->Objects[0].get());
    ASSERT_TRUE(point);
    double lat, lon, h;
    XYZToBLH(point->Coord->X, point->Coord->Y, point->Coord->Z, nullptr, lat, lon, h);
    EXPECT_NEAR(lat, 55.7558, 1e-8);
    EXPECT_NEAR(lon, 37.6173, 1e-8);
    // The view went to the drawing, which now shows.
    EXPECT_GT(DrawnPixels(*form->MapWindow()), empty + 50);
    form->resize(1280, 800);
    Events(200);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    ASSERT_TRUE(form->grab().save(QString::fromStdString((shots / "DrawingImport.png").string())));
}

// Import files with a DWG (LibreDWG's r14_v.dwg of ../shared, a door in
// drawing units that read as degrees here): its two layers on the map with
// the lines and the text libdxfrw reads too; then the same drawing cut
// short: "Dwg file can't convert", nothing changed.
TEST_F(MainFormDrawing, DwgThroughImportFilesPutsItsLayersOnTheMap) {
    const fs::path shared = mztest::SharedTestdata() / "dwg";
    if (!fs::is_regular_file(shared / "r14_v.dwg"))
        GTEST_SKIP() << shared << " is absent (LibreDWG's test drawings stay outside the repository)";
    if (cad::NodeProgram().empty() ||
        !fs::exists(fs::path(cad::DwgConverterScript()).parent_path() / "node_modules/@mlightcad/libredwg-web"))
        GTEST_SKIP() << "no Node.js or no DWG library here (scripts/deps installs both)";
    Form({NewProject("Dwg")});
    Events();
    const int empty = DrawnPixels(*form->MapWindow());
    ASSERT_TRUE(UseProjectWgs84());
    SetConverterProgram((fs::path(MZ_BINARY_DIR) / "bin" / "cadconv").string());
    std::string drawing = (shared / "r14_v.dwg").string();
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return std::vector<std::string>{drawing}; };
    const auto accept = [] {
        QTimer::singleShot(300, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
        });
    };
    const auto objects = [&](const char* name) -> int {
        auto* group = dynamic_cast<TQMV_DinLayers*>(form->Lists().Manager().DinLayers.get());
        TQVX_ObjectListNew* layer = group ? group->FindLayer(name) : nullptr;
        return layer ? static_cast<int>(layer->Objects.size()) : -1;
    };
    accept();
    form->Action("miImportFiles")->trigger();
    Events(300);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    EXPECT_EQ(objects("R-DOOR-OTLN"), 16);
    EXPECT_EQ(objects("R-DOOR-ANNO"), 1);
    EXPECT_GT(DrawnPixels(*form->MapWindow()), empty + 50);
    form->resize(1280, 800);
    Events(200);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    ASSERT_TRUE(form->grab().save(QString::fromStdString((shots / "DwgImport.png").string())));

    const fs::path cut = fs::path(root) / "cut_r14.dwg";
    {
        std::ifstream in(shared / "r14_v.dwg", std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 3000);
    }
    drawing = cut.string();
    auto* group = dynamic_cast<TQMV_DinLayers*>(form->Lists().Manager().DinLayers.get());
    const size_t layers = group->LayerCount();
    accept();
    form->Action("miImportFiles")->trigger();
    Events(300);
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_EQ(dialogs->texts[0].rfind("Dwg file can't convert", 0), 0u) << dialogs->texts[0];
    group = dynamic_cast<TQMV_DinLayers*>(form->Lists().Manager().DinLayers.get());
    EXPECT_EQ(group->LayerCount(), layers);
    EXPECT_EQ(objects("R-DOOR-OTLN"), 16);
    EXPECT_EQ(objects("R-DOOR-ANNO"), 1);
}

// Import files with a KML file: its placemarks become field objects of the
// project and show on the map. The file is "ogr2ogr -f KML" of
// testdata/gisimport/features.csv.
TEST_F(MainFormDrawing, KmlThroughImportFilesShowsOnTheMap) {
    Form({NewProject("Kml")});
    Events();
    const int empty = DrawnPixels(*form->MapWindow());
    const std::string file = std::string(MZ_TESTDATA_DIR) + "/gisimport/features.kml";
    form->SelectOpenFileNames = [&](const std::string&, const std::string& filter) {
        EXPECT_NE(filter.find("Kml,Kmz-files (*.kml *.kmz)"), std::string::npos);
        return std::vector<std::string>{file};
    };
    form->Action("miImportFiles")->trigger();
    Events(300);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    TQMV_YQV* field = FieldObjectsOf(form->Lists().Manager());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->ElementCount(), 5u);
    ASSERT_TRUE(field->Extent.Valid);
    // Station A at 37.6173 E 55.7558 N lies inside the field objects' extent.
    EXPECT_LE(field->Extent.MinX, 37.6173);
    {
        // The GIS tree's "YQV file" writes the field-exchange file of the points.
        ASSERT_EQ(form->GisTree->Root(), field);
        const std::string yqv = (root / "projects" / "field.yqv").string();
        std::string filter;
        form->SelectSaveFileName = [&](const std::string& f, const std::string&, const std::string&) {
            filter = f;
            return yqv;
        };
        form->GisTree->ExportObject(field, "yqv");
        EXPECT_EQ(filter, "YQV files (*.yqv)");
        const std::string text = Bytes(yqv);
        EXPECT_NE(text.find("<Document version=\"1.2\" id=\"YQV\">"), std::string::npos);
        size_t placemarks = 0;
        for (size_t at = text.find("<Placemark"); at != std::string::npos; at = text.find("<Placemark", at + 1)) ++placemarks;
        EXPECT_EQ(placemarks, 5u);
    }
    EXPECT_GE(field->Extent.MaxY, 55.7558);
    EXPECT_GT(DrawnPixels(*form->MapWindow()), empty + 50);
    form->resize(1280, 800);
    Events(200);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    ASSERT_TRUE(form->grab().save(QString::fromStdString((shots / "KmlImport.png").string())));
}

// The map commands of the menus and bars with a project open: the trees
// docked on the Map and Survey pages, the ruler and azimuth tools, one
// legend window, the media page, and a screenshot of them.
TEST_F(MainFormWithLog, MapCommandsTreesLegendAndMedia) {
    form->resize(1280, 800);
    for (const char* command :
         {"miDistance", "tbRuler", "tbAzimuth", "tbLegend", "miMapPosition", "miAddLayer", "tbAddLayer", "miMedia"}) {
        QAction* a = form->Action(command);
        ASSERT_TRUE(a) << command;
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << command;
    }
    ASSERT_TRUE(form->LayerTree && form->GisTree);
    EXPECT_TRUE(form->pcProject->findChild<QWidget*>("tsMap")->isAncestorOf(form->LayerTree));
    EXPECT_TRUE(form->pcProject->findChild<QWidget*>("tsGis")->isAncestorOf(form->GisTree));
    EXPECT_GT(form->LayerTree->ATreeView->topLevelItemCount(), 0);
    form->Action("tbRuler")->trigger();
    EXPECT_EQ(form->MapWindow()->Map().MapMode, TQVX_MapFreeForm::kRuler);
    form->Action("tbAzimuth")->trigger();
    EXPECT_EQ(form->MapWindow()->Map().MapMode, TQVX_MapFreeForm::kAzimuth);
    form->Action("tbLegend")->trigger();
    TMapLegend* legend = TMapLegend::Current();
    ASSERT_TRUE(legend);
    form->Action("tbLegend")->trigger();
    Events(100);
    EXPECT_EQ(TMapLegend::Current(), nullptr);
    EXPECT_FALSE(form->Action("tbLegend")->isChecked());
    form->Action("tbLegend")->trigger();
    ASSERT_TRUE(TMapLegend::Current());
    form->Action("miMedia")->trigger();
    Events(100);
    EXPECT_TRUE(form->findChild<TQVX_MediaForm*>());
    form->pcProject->setCurrentWidget(form->pcProject->findChild<QWidget*>("tsMap"));
    Events(100);
    const fs::path shots = fs::path(MZ_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(form->grab().save(QString::fromStdString((shots / "map-trees-media.png").string())));
    EXPECT_TRUE(TMapLegend::Current()->grab().save(QString::fromStdString((shots / "map-legend.png").string())));
    TMapLegend::Current()->close();
    Events(50);
}

// The layer tree's boundary kinds come from the parameter database; a kind
// chosen twice gives one boundary layer.
TEST_F(ProgramFixture, LayerTreeBoundaryKindsAddOneLayerAKind) {
    Form({NewProject("Bounds")});
    Events();
    ASSERT_TRUE(form->LayerTree->BoundaryKinds);
    const auto kinds = form->LayerTree->BoundaryKinds();
    ASSERT_FALSE(kinds.empty());
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    const int key = kinds.front().first;
    form->LayerTree->AddBackgroundLayer(4, key);
    form->LayerTree->AddBackgroundLayer(4, key);
    int boundaries = 0;
    for (TQVX_MapLayer* l : map.GetLayerList().Items())
        if (dynamic_cast<TQVX_PolyLayers*>(l)) {
            ++boundaries;
            EXPECT_EQ(l->SubKind(), key);
        }
    EXPECT_EQ(boundaries, 1);
}

// The program's reference points on the map: one layer however often the
// tree's command runs, its items in both selection menus, and "Add to
// Project" copying only the points the project lacks by name and group.
TEST_F(ProgramFixture, ReferencePointLibraryLayerAddsTheMissingPointsToTheProject) {
    Form({NewProject("Library")});
    Events();
    TQVX_ProcessManager& manager = form->Lists().Manager();
    TXNV_Database* param = manager.ParamDatabase();
    TXNV_Database* project = manager.ProjectDatabase();
    ASSERT_TRUE(param && project);
    auto add = [](TXNV_Database* db, const std::string& name, const std::string& group) {
        TQVX_Fiducial p(db);
        p.Name = name;
        p.GroupID = TQVX_Fiducial::GetGroupID(db, group);
        p.X = 2849776.2, p.Y = 2195312.1, p.Z = 5249187.4;
        p.ID = -1;
        p.Write();
    };
    for (const char* name : {"L1", "L2", "L3"}) add(param, name, "Library");
    add(project, "L2", "Library");
    manager.LoadReferencePoints(true, nullptr, {});
    const int before = manager.ReferencePoints().Count();

    QAction* command = form->LayerTree->findChild<QAction*>("miProgramReference");
    ASSERT_TRUE(command);
    command->trigger();
    command->trigger();
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    std::vector<TQVX_FiducialMapLayer*> layers;
    for (TQVX_MapLayer* l : map.GetLayerList().Items())
        if (auto* f = dynamic_cast<TQVX_FiducialMapLayer*>(l)) layers.push_back(f);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->Kind(), 3);
    EXPECT_TRUE(layers[0]->Visible());
    ASSERT_TRUE(form->LayerTree->NodeOfLayer(layers[0]));
    TQVX_FiducialProgramLayer& points = *layers[0]->Points;
    ASSERT_EQ(points.Count(), 3);

    // Nothing selected: no item of the layer in either menu.
    QMenu menu;
    map.BuildGroupMenu(menu, nullptr);
    EXPECT_TRUE(menu.actions().isEmpty());
    for (int i = 0; i < points.Count(); ++i) points.Items(i)->Selected = true;
    // The layer tree's selection commands head a menu with entries; a separator follows them.
    auto entries = [&menu] {
        QList<QAction*> all = menu.actions();
        EXPECT_GE(all.size(), 4);
        if (all.size() < 4) return all;
        EXPECT_EQ(all[0]->objectName(), "miAddto");
        EXPECT_TRUE(all[3]->isSeparator());
        return all.mid(4);
    };
    map.BuildMultiObjectMenu(menu);
    const QList<QAction*> objects = entries();
    ASSERT_EQ(objects.size(), 3);
    for (QAction* item : objects) {
        ASSERT_TRUE(item->menu());
        EXPECT_TRUE(item->menu()->findChild<QAction*>("miAddToProject"));
    }
    EXPECT_EQ(objects[0]->text(), "L1");
    map.BuildGroupMenu(menu, nullptr);
    const QList<QAction*> groups = entries();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->text(), "Reference point (3)");
    QMenu* group = groups[0]->menu();
    ASSERT_TRUE(group);
    QStringList captions;
    for (QAction* a : group->actions()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"Zoom to...", "Add to Project"}));
    group->actions()[1]->trigger();
    EXPECT_EQ(manager.ReferencePoints().Count(), before + 2);
    auto rs = project->OpenRecordset("SELECT Count(*) FROM ReferencePoint WHERE Name = 'L2'");
    dao::Variant v;
    rs->GetVal(0, v);
    EXPECT_EQ(v.AsInt32(), 1);
    // Again: the project has them all.
    group->actions()[1]->trigger();
    EXPECT_EQ(manager.ReferencePoints().Count(), before + 2);
    // A hidden layer offers nothing.
    points.Style->Visible = false;
    map.BuildGroupMenu(menu, nullptr);
    EXPECT_TRUE(menu.actions().isEmpty());
}

// A site system's stations on the map: "Load internet data" wants such a
// layer; the tree's command makes one layer a system, which reads the
// stations of the view's frame, never counts for the whole extent, and
// offers the selected stations' commands in both selection menus; the
// command again reloads the system's stations.
TEST_F(ProgramFixture, StationsLayerOfASiteSystemFromTheLayerTree) {
    Form({NewProject("Stations")});
    Events();
    TQVX_ProcessManager& manager = form->Lists().Manager();
    TXNV_Database* param = manager.ParamDatabase();
    ASSERT_TRUE(param && manager.ProjectDatabase());
    mainrows::ReplaceSiteSystem(*param, {7, "NET", "h", std::nullopt, "d", "f"});
    mainrows::AddSiteInfo(*param, 7, 0, "Site log", "https://n.example/@s");
    for (const auto& [name, lat, lon] :
         {std::tuple{"ABCD", 47.0, 8.0}, std::tuple{"EFGH", 47.2, 8.3}, std::tuple{"FARS", 70.0, 8.0}}) {
        double x = 0, y = 0, z = 0;
        BLHToXYZ(lat, lon, 500, &kWGS84, x, y, z);
        mainrows::AddStation(*param, 7, {name, 2010, {x, y, z}, lat, lon, 500});
    }
    ASSERT_TRUE(form->SourceTree->LoadInternetDataCommand);
    TQVX_Recordset recordset(manager.ProjectDatabase(), param);
    form->SourceTree->LoadInternetDataCommand(recordset);
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_EQ(dialogs->texts.back(), "GNSS Stations layers aren't active");

    ASSERT_TRUE(form->LayerTree->StationSystems);
    const auto systems = form->LayerTree->StationSystems();
    EXPECT_NE(std::find(systems.begin(), systems.end(), std::pair<int, std::string>{7, "NET"}), systems.end());
    form->LayerTree->AddBackgroundLayer(2, 7);
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    std::vector<TQVX_ESMapLayer*> layers;
    for (TQVX_MapLayer* l : map.GetLayerList().Items())
        if (auto* s = dynamic_cast<TQVX_ESMapLayer*>(l)) layers.push_back(s);
    ASSERT_EQ(layers.size(), 1u);
    TQVX_ESMapLayer& layer = *layers[0];
    EXPECT_EQ(layer.Kind(), 2);
    EXPECT_EQ(layer.SubKind(), 7);
    EXPECT_EQ(layer.Name(), "GNSS Stations(NET)");
    EXPECT_FALSE(layer.GetExtent().Valid);
    EXPECT_TRUE(form->LayerTree->NodeOfLayer(&layer));
    EXPECT_EQ(form->LayerTree->ExternalStationsSystemID(), 7);

    map.SetGeoExtent({true, false, 7.5, 8.5, 46.5, 47.5});
    map.Redraw();
    Events();
    TQVX_ESLayer& stations = *layer.Stations;
    ASSERT_EQ(stations.Count(), 2);
    // The stations carry their names, redraw after redraw.
    map.Redraw();
    Events();
    for (int i = 0; i < stations.Count(); ++i) {
        EXPECT_EQ(stations.Items(i)->LabelText, stations.Station(i)->StationName);
        EXPECT_TRUE(stations.Station(i)->LabelDrawn) << stations.Station(i)->StationName;
    }
    QMenu menu;
    map.BuildGroupMenu(menu, nullptr);
    EXPECT_TRUE(menu.actions().isEmpty());
    for (int i = 0; i < stations.Count(); ++i) stations.Items(i)->Selected = true;
    map.BuildGroupMenu(menu, nullptr);
    // The selection's own commands head the menu; the stations have their entry.
    QMenu* group = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == "NET stations(2)") group = a->menu();
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->findChild<QAction*>("miCustomDate"));
    QAction* make = group->findChild<QAction*>("miMakeFiducialPoints");
    ASSERT_TRUE(make);
    const int before = manager.ReferencePoints().Count();
    make->trigger();
    make->trigger();
    EXPECT_EQ(manager.ReferencePoints().Count(), before + 2);
    dao::Variant n;
    manager.ProjectDatabase()->QueryValueBound("SELECT Count(*) FROM ReferencePoint WHERE Name IN ('ABCD(NET)', 'EFGH(NET)')", {},
                                               0, n);
    EXPECT_EQ(n.AsInt32(), 2);

    map.BuildMultiObjectMenu(menu);
    QStringList names;
    for (QAction* a : menu.actions()) names << a->text();
    EXPECT_TRUE(names.contains("ABCD") && names.contains("EFGH"));
    for (QAction* a : menu.actions()) {
        if (a->text() != "ABCD") continue;
        ASSERT_TRUE(a->menu());
        EXPECT_TRUE(a->menu()->findChild<QAction*>("miMakeReferencePoint"));
        EXPECT_TRUE(a->menu()->findChild<QMenu*>() != nullptr);
    }
    // Clearing the map's selection clears the stations'.
    layer.ClearSelection();
    map.BuildGroupMenu(menu, nullptr);
    EXPECT_TRUE(menu.actions().isEmpty());
    // The command again reloads the system's stations in the same layer:
    // they are deleted and their list asked for (no server here).
    form->LayerTree->AddBackgroundLayer(2, 7);
    int count = 0;
    for (TQVX_MapLayer* l : map.GetLayerList().Items()) count += dynamic_cast<TQVX_ESMapLayer*>(l) != nullptr;
    EXPECT_EQ(count, 1);
    param->QueryValueBound("SELECT Count(*) FROM Sites WHERE SysId = 7", {}, 0, n);
    EXPECT_EQ(n.AsInt32(), 0);
    EXPECT_EQ(stations.Count(), 0);
}

}  // namespace
}  // namespace qvx::test

namespace qvx::test {
namespace {

TEST_F(MainForm, DatumCalculatorOpensTheLocalDatumWindowOnce) {
    ASSERT_TRUE(LoadCoordLibrary());
    const std::string path = NewProject("Datum");
    Form();
    ASSERT_TRUE(form->OpenProject(path, true));
    QAction* item = form->Action("miDatumCalculator");
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    Events();
    auto windows = form->findChildren<TQVX_LocalDatumDlgForm*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->windowTitle(), "Datum calculator");
    item->trigger();
    Events();
    EXPECT_EQ(form->findChildren<TQVX_LocalDatumDlgForm*>().size(), 1);
    delete windows[0];
}

}  // namespace
}  // namespace qvx::test

// ---- the Fans page ------------------------------------------------------------

#include "FanMediaForm.h"
#include "FansTreeForm.h"
#include "maps/Fans.h"

#include <QTest>

namespace qvx::test {
namespace {

class MainFormFans : public ProgramFixture {};

TEST_F(MainFormFans, TheFansPageMakesFansAndRaysAndOpensTheImagePage) {
    Form({NewProject("Fans")});
    Events();
    TQVX_FansTreeForm* page = form->FansTree;
    ASSERT_NE(page, nullptr);
    form->pcProject->setCurrentWidget(form->pcProject->findChild<QWidget*>("tsFans"));
    Events();
    EXPECT_EQ(page->Layer(), nullptr);  // the project has no fan layer yet
    TQMV_DrawLayers* layer = page->NewFanLayer();
    ASSERT_NE(layer, nullptr);
    auto* group = dynamic_cast<TQMV_DinLayers*>(form->Lists().Manager().DinLayers.get());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->FindDrawLayer(layer->Name), layer);
    page->SelectFanNode(layer);
    page->miCreateClick();
    ASSERT_EQ(layer->FanCount(), 1u);
    TQMV_Fan* fan = layer->Fan(0);
    EXPECT_EQ(fan->Name, "Fan0");
    for (int i = 0; i < 2; ++i) {
        page->SelectFanNode(fan);
        page->miCreateClick();
    }
    ASSERT_EQ(fan->RayCount(), 2u);
    // Ray0 and Ray2 make Ray1 the next name.
    page->BeginEdit(page->NodeOf(fan->Ray(1)), 1);
    page->EditBox->setText("Ray2");
    QTest::keyClick(page->EditBox, Qt::Key_Return);
    EXPECT_EQ(fan->Ray(1)->Name, "Ray2");
    page->SelectFanNode(fan);
    page->miCreateClick();
    ASSERT_EQ(fan->RayCount(), 3u);
    EXPECT_EQ(fan->Ray(2)->Name, "Ray1");
    // The layer reloads from the project with its fan and rays.
    TQMV_DinLayers again(group->Database);
    again.LoadLayers();
    TQMV_DrawLayers* reloaded = again.FindDrawLayer(layer->Name);
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(reloaded->FanCount(), 1u);
    EXPECT_EQ(reloaded->Fan(0)->RayCount(), 3u);
    // The layer's Image command docks the fan image page.
    page->SelectFanNode(layer);
    ASSERT_TRUE(page->miFanMedia->isVisible());
    page->miFanMedia->trigger();
    Events();
    auto* image = form->findChild<TQVX_FanMediaForm*>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(form->pcForms->tabText(form->pcForms->indexOf(image)), "Fan");
}

}  // namespace
}  // namespace qvx::test

namespace qvx::test {
namespace {

// The coordinates clipboard asks for the dynamic layers whenever it adds a
// point: it gets the group the map draws, never a new one that frees it.
TEST_F(MainForm, CoordinatesClipboardKeepsTheMapsDynamicLayers) {
    Form({NewProject("Clip")});
    Events();
    auto& link = TfrmCrdInfo::MapLink();
    ASSERT_TRUE(link.DinLayers);
    TQMV_DinLayers* first = link.DinLayers();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(link.DinLayers(), first);
    EXPECT_EQ(form->Lists().Manager().DinLayers.get(), first);
}

}  // namespace
}  // namespace qvx::test
