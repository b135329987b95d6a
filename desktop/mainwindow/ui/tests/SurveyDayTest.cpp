// A surveyor's day in the main window: the map under Escape, Exit and the
// next start, an import without navigation, the antenna catalogue of the
// options, the receiver listener's address and life.
#include "MainFormTestSupport.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "OptionsForm.h"
#include "CustomVantorDBGrid.h"

#include "core/Database.h"
#include "receivers/ReceiverDispatcher.h"
#include "receivers/ReceiverShell.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <fstream>
#include <sstream>

namespace qvx::test {
namespace {

using SurveyDay = ProgramFixture;

// The local addresses of the listening TCP sockets on a port, as the kernel
// lists them (/proc/net/tcp: "0100007F:1F68" is 127.0.0.1:8040, state 0A listening).
std::vector<std::string> Listeners(int port) {
    std::ifstream in("/proc/net/tcp");
    std::vector<std::string> out;
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, "%04X", port);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string sl, local, remote, state;
        f >> sl >> local >> remote >> state;
        if (state == "0A" && local.size() == 13 && local.substr(9) == hexPort) out.push_back(local.substr(0, 8));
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
    const std::string text = form->StatusBar->currentMessage().toStdString();
    EXPECT_NE(text.find("1 record set, 120 epochs; 120 without positions"), std::string::npos) << text;
    EXPECT_NE(text.find("navigation"), std::string::npos) << text;
    auto* offer = form->StatusBar->findChild<QPushButton*>("btImportNavigation");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->isVisible());
    // With the navigation file the next import places them, and the offer goes.
    fs::remove(day / "07590920.05o");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05o", day / "30400920.05o");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05n", day / "30400920.05n");
    form->ImportFolder(day.string());
    Events();
    EXPECT_EQ(form->StatusBar->currentMessage().toStdString().find("without positions"), std::string::npos)
        << form->StatusBar->currentMessage().toStdString();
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
            EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "The GNSS stations list is cleared");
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
    EXPECT_EQ(form->StatusBar->currentMessage().toStdString(),
              "The project's layers have their default styles again (symbols, lines and site labels)");
    // A new project has imported nothing: its import log does not exist.
    form->Action("miImportLog")->trigger();
    Events();
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_NE(dialogs->texts[0].find("ImportLog.txt"), std::string::npos) << dialogs->texts[0];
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
