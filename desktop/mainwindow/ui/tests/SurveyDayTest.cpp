// A surveyor's day in the main window: the map under Escape, Exit and the
// next start, an import without navigation, the antenna catalogue of the
// options, the receiver listener's address and life.
#include "MainFormTestSupport.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "OptionsForm.h"
#include "CustomVantorDBGrid.h"
#include "DesktopFiles.h"
#include "ExportChoosers.h"
#include "AnyExportForm.h"

#include "core/ProgramDatabase.h"
#include "project/ProjectProperties.h"
#include "receivers/ReceiverDispatcher.h"
#include "receivers/ReceiverShell.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <fstream>
#include <set>
#include <sstream>

namespace qvx::test {
namespace {

using SurveyDay = ProgramFixture;

// The local addresses of this process's listening TCP sockets on a port, as
// the kernel lists them (/proc/net/tcp: "0100007F:1F68" is 127.0.0.1:8040,
// state 0A listening), matched to the process by the socket's inode. Other
// processes' sockets are left out: a test running beside this one may be
// given the same port once it is free.
std::vector<std::string> Listeners(int port) {
    std::set<std::string> own;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0) own.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream in("/proc/net/tcp");
    std::vector<std::string> out;
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, "%04X", port);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        f >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && local.size() == 13 && local.substr(9) == hexPort && own.count(inode))
            out.push_back(local.substr(0, 8));
    }
    return out;
}

TEST_F(SurveyDay, EscapeInTheMapKeepsTheMapAndItsStatusBar) {
    Form({NewProject("Survey")});
    Events();
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    ASSERT_TRUE(map.isVisible());
    QTest::mouseClick(map.Map1, Qt::LeftButton, {}, map.Map1->rect().center());
    for (QWidget* target : {static_cast<QWidget*>(map.Map1), static_cast<QWidget*>(&map)}) {
        QTest::keyClick(target, Qt::Key_Escape);
        Events();
        EXPECT_TRUE(map.isVisible());
        EXPECT_TRUE(map.StatusPanel->isVisible());
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Caption(), "MorvexZava - [Survey]");
}

TEST_F(SurveyDay, ExitThenStartOpensTheLastProjectAgain) {
    ASSERT_TRUE(data->Params->OpenLastProject);
    const std::string path = NewProject("Field");
    for (int day = 0; day < 2; ++day) {
        SCOPED_TRACE(day);
        Form(day == 0 ? std::vector<std::string>{path} : std::vector<std::string>{});
        Events();
        ASSERT_EQ(Caption(), "MorvexZava - [Field]");
        dialogs->answer = mrYes;  // "Exit?"
        form->Action("miExit")->trigger();
        Events();
        EXPECT_FALSE(form->isVisible());
        Restart();
    }
    Form();
    Events();
    EXPECT_EQ(Caption(), "MorvexZava - [Field]");
}

TEST_F(SurveyDay, ObservationsWithoutNavigationSayWhatToLoad) {
    const fs::path day = root / "docs" / "obs-only";
    fs::create_directories(day);
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/07590920.05o", day / "07590920.05o");
    Form({NewProject("Survey")});
    Events();
    form->ImportFolder(day.string());
    Events();
    ASSERT_EQ(form->Lists().List(3)->Count(), 1);
    // 07590920.05o holds 120 epochs (30 s from 00:00:00 to 00:59:30 GPS, its last "> 05  4  2  0 59 30" line).
    const std::string text = form->StatusMessage->Message().toStdString();
    EXPECT_NE(text.find("1 record set, 120 epochs; 120 without positions"), std::string::npos) << text;
    EXPECT_NE(text.find("navigation"), std::string::npos) << text;
    auto* offer = form->StatusBar->findChild<QPushButton*>("btImportNavigation");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->isVisible());
    // With the navigation file the next import places them (0759 read again,
    // and said so), and the offer goes.
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05o", day / "30400920.05o");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05n", day / "30400920.05n");
    form->ImportFolder(day.string());
    Events();
    const std::string placed = form->StatusMessage->Message().toStdString();
    EXPECT_EQ(placed.find("without positions"), std::string::npos) << placed;
    EXPECT_NE(placed.find("; 1 observation file read again with the navigation, now with positions"), std::string::npos)
        << placed;
    EXPECT_EQ(form->Lists().List(3)->Count(), 2);
    EXPECT_FALSE(offer->isVisible());
}

TEST_F(SurveyDay, OptionsUpdateTheAntennaCatalogueAndKeepTheUsersOwn) {
    Form();
    TQVX_OptionsForm options(form.get(), *data->Params, data->ParamDatabase.get());
    EXPECT_EQ(options.lbAntennaCount->text().toStdString(), "0 antennas, 0 of them your own");
    EXPECT_TRUE(options.btUpdateAntennas->isEnabled());
    mainrows::AddUserAntenna(*data->ParamDatabase, "MINE");
    // igs05.atx: 216 receiver antennas (TYPE / SERIAL NO lines with a blank serial field).
    options.SelectAntennaFile = [] { return std::string(MZ_TESTDATA_DIR) + "/antenna/igs05.atx"; };
    options.btUpdateAntennas->click();
    EXPECT_EQ(options.lbAntennaCount->text().toStdString(), "217 antennas, 1 of them your own")
        << (dialogs->texts.empty() ? std::string() : dialogs->texts.back());
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_NE(dialogs->texts.back().find("igs05.atx"), std::string::npos);
    // A file that is no calibration file: said, nothing changed.
    const std::string bad = (root / "docs" / "bad.atx").string();
    std::ofstream(bad) << "     1.4            M                                       ANTEX VERSION / SYST\n"
                          "                                                            START OF ANTENNA\n";
    EXPECT_EQ(options.UpdateAntennaDatabase(bad), -1);
    EXPECT_NE(dialogs->texts.back().find("no END OF ANTENNA"), std::string::npos) << dialogs->texts.back();
    EXPECT_EQ(options.lbAntennaCount->text().toStdString(), "217 antennas, 1 of them your own");
}

TEST_F(SurveyDay, StationListsSayWhatIsMissing) {
    Form();
    const struct {
        const char* item;
        std::string said;
    } cases[] = {
        {"miLoadStationsCORS", "No coordinates server is set up for the GNSS network 1"},
        {"miLoadStationsSOPAC", "No coordinates server is set up for the GNSS network 2"},
        {"miLoadStationsAll", "No GNSS network is set up"},
        {"miClearStations", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        dialogs->texts.clear();
        form->Action(c.item)->trigger();
        Events();
        if (c.said.empty()) {
            EXPECT_TRUE(dialogs->texts.empty());
            EXPECT_EQ(form->StatusMessage->Message().toStdString(), "The GNSS stations list is cleared");
        } else {
            ASSERT_EQ(dialogs->texts.size(), 1u);
            EXPECT_EQ(dialogs->texts[0].substr(0, c.said.size()), c.said);
        }
    }
}

// The Solutions, YQV and Points pages open with every title whole.
TEST_F(SurveyDay, TablePagesShowTheirTitlesWhole) {
    Form({NewProject("Titles")});
    Events();
    for (const char* item : {"miSolutions", "miYQV", "miPoints"}) {
        form->Action(item)->trigger();
        Events(100);
    }
    int grids = 0;
    for (TCustomVantorDBGrid* grid : form->findChildren<TCustomVantorDBGrid*>()) {
        if (!grid->model()) continue;
        ++grids;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c) || grid->columnWidth(c) == 0) continue;
            const std::string title = grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(grid->columnWidth(c), grid->TitleWidth(c)) << grid->objectName().toStdString() << " " << title;
        }
    }
    EXPECT_GE(grids, 3);
}

// Commands that do their work quietly say so; one that cannot, says why.
TEST_F(SurveyDay, QuietCommandsSayWhatTheyDidOrWhyNot) {
    Form({NewProject("Quiet")});
    Events();
    dialogs->texts.clear();
    form->Action("miDefaultLayersStyle")->trigger();
    Events();
    EXPECT_TRUE(dialogs->texts.empty());
    EXPECT_EQ(form->StatusMessage->Message().toStdString(),
              "The project's layers have their default styles again (symbols, lines and site labels)");
    // A new project has imported nothing: its import log does not exist.
    form->Action("miImportLog")->trigger();
    Events();
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_NE(dialogs->texts[0].find("ImportLog.txt"), std::string::npos) << dialogs->texts[0];
}

// Import log shows the log in the program's window (the import writes it
// as UTF-16 with its mark); Google Earth without a globe viewer on the
// desktop says where Project.kml is, with one it hands the file over.
TEST_F(SurveyDay, ImportLogAndGoogleEarthShowWhatTheyWrote) {
    Form({NewProject("Logged")});
    Events();
    const std::string log = form->Properties().ProjectFolder + "ImportLog.txt";
    {
        const std::u16string text = u"0759.qrl: 720 epochs\r\n3040 \u00FC\r\n";
        std::ofstream out(log, std::ios::binary);
        out.write("\xFF\xFE", 2);
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    }
    form->Action("miImportLog")->trigger();
    Events();
    QPlainTextEdit* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == "ImportLogWindow") shown = w->findChild<QPlainTextEdit*>("meImportLog");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toPlainText().toStdString(), "0759.qrl: 720 epochs\n3040 \xC3\xBC\n");
    shown->window()->close();

    std::vector<std::string> handed;
    bool viewer = false;
    DesktopOpener() = [&](const std::string& path, const std::string& mime) {
        handed.push_back(path);
        EXPECT_EQ(mime, "application/vnd.google-earth.kml+xml");
        return viewer;
    };
    dialogs->texts.clear();
    form->Action("miGoogleEarth")->trigger();
    Events();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(fs::exists(handed[0]));
    EXPECT_TRUE(handed[0].ends_with("/Project.kml"));
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_NE(dialogs->texts[0].find(handed[0]), std::string::npos) << dialogs->texts[0];
    EXPECT_NE(dialogs->texts[0].find("No program on this desktop opens KML files"), std::string::npos);
    viewer = true;
    dialogs->texts.clear();
    form->Action("miGoogleEarth")->trigger();
    Events();
    EXPECT_TRUE(dialogs->texts.empty());
    EXPECT_EQ(form->StatusMessage->Message().toStdString(), "Project opened in the globe viewer: " + handed[1]);
    DesktopOpener() = nullptr;
}

// Close leaves nothing of the project on the map or in the status bar:
// no view (so no scale bar), no read-outs, no active layer, no message.
TEST_F(SurveyDay, CloseClearsTheMapAndTheStatusBar) {
    OpenAndImport("Closing", {WriteReceiverLog(root / "projects")});
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    ASSERT_TRUE(map.GetPlaneExtent().Valid);
    EXPECT_FALSE(form->StatusMessage->Message().isEmpty());
    form->Action("miCloseProject")->trigger();
    Events();
    EXPECT_FALSE(map.GetPlaneExtent().Valid);
    EXPECT_TRUE(form->StatusMessage->Message().isEmpty());
    EXPECT_FALSE(map.lbZoom->isVisible());
    EXPECT_FALSE(map.stActiveLayer->isVisible());
    EXPECT_TRUE(map.lbX->text().isEmpty());
    // The picture is white: no scale bar at the bottom right.
    const QImage& picture = map.DisplayBitmap();
    ASSERT_FALSE(picture.isNull());
    int drawn = 0;
    for (int y = picture.height() - 30; y < picture.height(); ++y)
        for (int x = picture.width() - 200; x < picture.width(); ++x)
            if (x >= 0 && y >= 0) drawn += (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(drawn, 0);
}

// Escape ends the ruler's measurement in hand (the tool stays the ruler),
// from the map and from the main window.
TEST_F(SurveyDay, EscapeEndsTheRulersMeasurement) {
    OpenAndImport("Ruler", {WriteReceiverLog(root / "projects")});
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    for (QWidget* target : {static_cast<QWidget*>(map.Map1), static_cast<QWidget*>(form.get())}) {
        form->Action("miDistance")->trigger();
        ASSERT_EQ(map.MapMode, TQVX_MapFreeForm::kRuler);
        const QPoint c = map.Map1->rect().center();
        map.Map1MouseDown(Qt::LeftButton, {}, c.x() - 40, c.y());
        map.Map1MouseDown(Qt::LeftButton, {}, c.x() + 40, c.y() + 10);
        ASSERT_EQ(map.MeasureLine.size(), 2u);
        QTest::keyClick(target, Qt::Key_Escape);
        Events();
        EXPECT_TRUE(map.MeasureLine.empty());
        EXPECT_EQ(map.MapMode, TQVX_MapFreeForm::kRuler);
        EXPECT_TRUE(form->isVisible());
    }
}

// The export chooser starts on the project's own system ("Set as project
// system"), not on the first of its list.
TEST_F(SurveyDay, ExportChooserStartsOnTheProjectsSystem) {
    Form({NewProject("Systems")});
    Events();
    InstallCoordSysServices(*data);
    if (!LoadCoordLibrary()) GTEST_SKIP() << "the coordinate library does not load";
    TQVX_YQVCoordSys wgs;
    wgs.LoadProjectRow();
    form->Lists().Manager().LoadCoordSystems();
    ASSERT_FALSE(form->Lists().Manager().FieldCoordSystems.empty());
    TQVX_YQVCoordSys* own = form->Lists().Manager().FieldCoordSystems.front().get();
    form->Properties().ReadoutCoordSysID = own->CoordSysID;
    ASSERT_TRUE(Services().ProjectSystem);
    EXPECT_EQ(Services().ProjectSystem(), own);
    // Two more systems before it in the list: the chooser still starts on it.
    TQVX_YQVCoordSys a, b;
    a.Kind = own->Kind, a.Name = "A first";
    b.Kind = own->Kind, b.Name = "B second";
    const auto systems = Services().ProjectCoordSystems;
    Services().ProjectCoordSystems = [&] { return std::vector<TQVX_YQVCoordSys*>{&a, &b, own}; };
    AnswerDialog<TQVX_AnyExportForm>([](TQVX_AnyExportForm& f) { f.OKBtn->click(); });
    EXPECT_EQ(ChooseExportCoordSys("Select a coordinate system", nullptr, form.get()), own);
    AnswerDialog<TQVX_AnyExportForm>([](TQVX_AnyExportForm& f) { f.OKBtn->click(); });
    EXPECT_EQ(ChooseExportCoordSys("Select a coordinate system", &b, form.get()), &b);
    Services().ProjectCoordSystems = systems;
}

TEST_F(SurveyDay, ReceiverListenerIsOnLoopbackAndClosesWithTheWindow) {
    ReceiverShellSettings().Param = [this] { return data->ParamDatabase.get(); };
    ReceiverShellSettings().Port = "0";  // a free port of the system's choice
    Form();
    form->Action("miTCPIP")->trigger();
    Events();
    ASSERT_TRUE(ReceiverShellExists());
    const int port = ReceiverDispatcher().ListenPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(Listeners(port), std::vector<std::string>{"0100007F"});  // 127.0.0.1 only
    QWidget* monitor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("qvx::TReceiverMonitorTcp")) monitor = w;
    ASSERT_TRUE(monitor);
    monitor->close();
    Events();
    EXPECT_FALSE(ReceiverShellExists());
    EXPECT_TRUE(Listeners(port).empty());
    ReceiverShellSettings() = ReceiverShellSetup{};
}

}  // namespace
}  // namespace qvx::test

namespace qvx::test {
namespace {

// Names typed in the open dialog beside ones its list shows all come back,
// also those the chosen filter hides: the dialog alone returns only what
// its list selected, so "3040c.obs" typed after "07590920.05n" under the
// navigation filter was lost without a word.
TEST_F(SurveyDay, TypedFileNamesAllReachTheImport) {
    const fs::path day = root / "docs" / "typed";
    fs::create_directories(day);
    for (const char* name : {"07590920.05n", "30400920.05n"})
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/" + name, day / name);
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05o", day / "3040c.obs");
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(edit);
        // the list has read the folder when it shows the navigation files
        auto* view = dialog->findChild<QListView*>("listView");
        ASSERT_TRUE(view);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (view->model()->rowCount(view->rootIndex()) < 2 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        edit->setText("\"07590920.05n\" \"3040c.obs\" \"30400920.05n\"");
        QCoreApplication::processEvents();
        typed = true;
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    std::string chosen;
    std::vector<std::string> files =
        ChooseFilesToOpen(nullptr, "Import", day.string(), "RINEX navigation files (*.??n);;All files (*)", chosen);
    ASSERT_TRUE(typed);
    std::sort(files.begin(), files.end());
    const std::vector<std::string> all = {(day / "07590920.05n").string(), (day / "30400920.05n").string(),
                                          (day / "3040c.obs").string()};
    EXPECT_EQ(files, all);
    EXPECT_EQ(chosen, "RINEX navigation files (*.??n)");
}

}  // namespace
}  // namespace qvx::test
