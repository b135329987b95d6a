// The geoid windows as the main window offers them: Tools > Local geoid on a
// project with network sites beside reference points, the options' Geoid
// page with its imports and the grid header frame, and the download window
// against loopback servers.
#include "MainFormTestSupport.h"

#include "GeoidPropsForm.h"
#include "GeoidsDownloading.h"
#include "mztest/LoopbackHttpServer.h"
#include "OptionsForm.h"
#include "ProjectLists.h"
#include "coordsys/CoordSysServices.h"
#include "core/Params.h"
#include "core/RegistryValues.h"
#include "coordsys/geoid/GeoidModels.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <fstream>

namespace qvx::test {
namespace {

class GeoidWindows : public ProgramFixture {
protected:
    // A GeoData folder of the test's own, so that no grid lands in the
    // program folder's: the per-user folder is taken once it holds the CRS
    // database.
    void SetUp() override {
        ProgramFixture::SetUp();
        const fs::path own = root / "appdata" / "Corvane GNSS" / "GeoData";
        fs::create_directories(own);
        fs::create_symlink(fs::path(Dirs().CoordSysDBFile), own / "CoordinateSystemDB.db3");
        ClearDirs();
        InitDirs();
        ASSERT_EQ(fs::path(GetGeoDataDir()), own / "");
    }
    void WriteText(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    int StoredPoints(const std::string& name) {
        dao::Variant n;
        data->ParamDatabase->QueryValueBound(
            "SELECT COUNT(*) FROM [LocalGeoidData] WHERE ID IN (SELECT ID FROM [LocalGeoidHeader] WHERE GeoidName = ?)", {name},
            0, n);
        return n.AsInt32();
    }
};

TEST_F(GeoidWindows, LocalGeoidFromTheToolsMenuStoresAPointForEachPairedSite) {
    Form();
    ASSERT_TRUE(form->OpenProject(NewProject("Valley"), true));
    QAction* command = form->Action("miLocalGeoid");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isVisible());
    EXPECT_TRUE(command->isEnabled());

    // X, Y, Z by echo "lon lat h" | cct -d 4 +proj=cart +ellps=WGS84: reference
    // points at 10 E 50 N 100 m and 9 E 45 N 60 m, network sites above them
    // at 147.3 m and 100 m.
    TQVX_ProcessManager& m = form->Lists().Manager();
    TXNV_Database* project = data->ProjectDatabase.get();
    auto addReference = [&](double x, double y, double z) {
        auto p = std::make_unique<TQVX_Fiducial>(project);
        p->X = x, p->Y = y, p->Z = z;
        m.ReferencePoints().AddFeature(std::move(p));
    };
    auto addSite = [&](double x, double y, double z) {
        auto s = std::make_unique<TQVX_Site>(project);
        s->HasNode = true;
        s->Node.NodeX = x, s->Node.NodeY = y, s->Node.NodeZ = z;
        s->X = x, s->Y = y, s->Z = z;
        m.Sites().AddFeature(std::move(s));
    };
    addReference(4045519.7076, 713334.2754, 4862865.6422);
    addReference(4462013.7427, 706713.5494, 4487390.8353);
    addSite(4045549.6495, 713339.5550, 4862901.8761);
    form->Properties().MaxSiteRMS = 0.5;

    // One pair is not a geoid.
    std::vector<std::string> asked;
    form->AskText = [&](const std::string& caption, const std::string& prompt, const std::string& initial) {
        asked = {caption, prompt, initial};
        return std::optional<std::string>("Valley geoid");
    };
    command->trigger();
    ASSERT_FALSE(dialogs->texts.empty());
    // It says what it needs and what the project has: one adjusted site by a reference point.
    EXPECT_EQ(dialogs->texts.back(),
              "A local geoid needs at least 2 points: sites with an adjusted network position within 1.5 m (3 x the "
              "project's site RMS) of a reference point with a known height. This project has 1 (sites: 1, adjusted: 1, "
              "reference points: 2).");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(StoredPoints("Valley geoid"), 0);

    addSite(4462041.6787, 706717.9740, 4487419.1195);
    command->trigger();
    EXPECT_EQ(asked, (std::vector<std::string>{"Local geoid", "Enter geoid name:", "Valley"}));
    EXPECT_EQ(StoredPoints("Valley geoid"), 2);
    TQVX_LocalGeoid stored(nullptr, data->ParamDatabase.get());
    stored.SetName("Valley geoid");
    stored.Load();
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_NEAR(stored.GetPoint(0).Height, 47.3, 1e-4);
    EXPECT_NEAR(stored.GetPoint(1).Height, 40.0, 1e-4);

    // A cancelled name stores nothing new.
    form->AskText = [](const std::string&, const std::string&, const std::string&) { return std::optional<std::string>(); };
    command->trigger();
    EXPECT_EQ(StoredPoints("Valley"), 0);
}

TEST_F(GeoidWindows, GeoidPageImportsListsShowsTheHeaderAndDeletes) {
    Form();
    // An NGS text grid 350 E to 10 E (x0 350, dx 10, three columns), rows
    // south to north; and the same grid under the reserved name.
    const std::string ngs = "40.0 350.0 1.0 10.0 2 3\n1 2 3\n4 5 6\n";
    WriteText(root / "in" / "Wrap.txt", ngs);
    WriteText(root / "in" / "EGM96.txt", ngs);
    WriteText(root / "in" / "mixed.xyz", "10 20 1\n10 20.5 2\n10 21.5 3\n");
    TQVX_Params& params = *data->Params;
    params.Long360 = false;
    params.DecimalDegrees = false;
    TQVX_OptionsForm options(form.get(), params, data->ParamDatabase.get());
    const int tab = options.pcOptions->indexOf(options.findChild<QWidget*>("tsGeoid"));
    ASSERT_GE(tab, 0);
    EXPECT_TRUE(options.pcOptions->isTabVisible(tab));
    std::string picked;
    std::vector<std::string> titles;
    options.SelectGeoidFile = [&](const std::string& title, const std::string&) {
        titles.push_back(title);
        return picked;
    };
    auto listed = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < options.lbGeoids->count(); ++i) names.push_back(options.lbGeoids->item(i)->text().toStdString());
        return names;
    };
    auto select = [&](const std::string& name) {
        const auto items = options.lbGeoids->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        options.lbGeoids->setCurrentItem(items.front());
    };
    options.show();
    options.pcOptions->setCurrentIndex(tab);

    picked = (root / "in" / "Wrap.txt").string();
    options.btImportNGS->click();
    picked = (root / "in" / "EGM96.txt").string();
    options.btImportNGS->click();
    EXPECT_EQ(titles.front(), "Import");
    EXPECT_EQ(params.LastFolder, (root / "in").string());
    EXPECT_EQ(listed(), (std::vector<std::string>{"EGM96_1", "Wrap"}));
    EXPECT_TRUE(fs::exists(fs::path(GetGeoDataDir()) / "Wrap.bin"));

    // Mixed spacing: the reader's error, nothing added.
    dialogs->texts.clear();
    picked = (root / "in" / "mixed.xyz").string();
    options.btImportXYZ->click();
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_EQ(dialogs->texts.front(), "Illegal grid format 1");
    EXPECT_EQ(listed(), (std::vector<std::string>{"EGM96_1", "Wrap"}));

    // The header of the selected grid, west of 180 shown negative.
    select("Wrap");
    ASSERT_TRUE(options.GeoidProps->isVisible());
    EXPECT_EQ(options.GeoidProps->stLeft->text().toStdString(), " W 10° 00' 00\"");
    EXPECT_EQ(options.GeoidProps->stRight->text().toStdString(), " E 10° 00' 00\"");
    EXPECT_EQ(options.GeoidProps->stTop->text().toStdString(), " N 41° 00' 00\"");
    EXPECT_EQ(options.GeoidProps->stBottom->text().toStdString(), " N 40° 00' 00\"");
    EXPECT_EQ(options.GeoidProps->stSignature->text().toStdString(), "TXGEO");

    // With 0..360 the limits stay as stored; decimal degrees take 4 decimals.
    params.Long360 = true;
    params.DecimalDegrees = true;
    options.GeoidProps->ShowExtent();
    EXPECT_EQ(options.GeoidProps->stLeft->text().toStdString(), " E 350.0000°");
    EXPECT_EQ(options.GeoidProps->stRight->text().toStdString(), " E 370.0000°");
    params.Long360 = false;
    params.DecimalDegrees = false;

    // A local geoid has no grid header.
    {
        TQVX_LocalGeoid local(nullptr, data->ParamDatabase.get());
        local.SetName("Creek");
        local.SetPoint(0, {50, 10, 1});
        local.Save();
    }
    options.FillGeoidList();
    select("Creek");
    EXPECT_FALSE(options.GeoidProps->isVisible());

    select("Wrap");
    options.btDeleteGeoid->click();
    EXPECT_FALSE(fs::exists(fs::path(GetGeoDataDir()) / "Wrap.bin"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"EGM96_1", "Creek"}));
}

class GeoidDownloadWindow : public GeoidWindows {
protected:
    void SetUp() override {
        GeoidWindows::SetUp();
        served = root / "www" / "files/software/GeoData/GeoDataII";
        fs::create_directories(served);
        ASSERT_TRUE(server.ServeFolder(root / "www"));
    }
    void TearDown() override {
        server.Stop();
        broken.Stop();
        GeoidWindows::TearDown();
    }
    TGeoidDownloadSettings Loopback(const std::string& url) const {
        TGeoidDownloadSettings s;
        s.Server = url;
        s.AllowHttp = true;
        s.ConnectTimeoutSeconds = 5;
        return s;
    }
    fs::path served;
    LoopbackHttpServer server, broken;
};

TEST_F(GeoidDownloadWindow, DownloadsClosesWithOkOrCancel) {
    WriteText(served / "plain.dat", std::string(150, 'g'));
    WriteText(served / "pointer.dat", "plain.dat\n");
    const struct {
        const char* name;
        int result;
        bool errorShown;
    } cases[] = {
        {"plain.dat", QDialog::Accepted, false},
        {"pointer.dat", QDialog::Accepted, false},
        {"absent.dat", QDialog::Rejected, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGeoidsDownloading window;
        window.Settings = Loopback(server.Url());
        window.FileName = c.name;
        EXPECT_EQ(window.exec(), c.result);
        EXPECT_EQ(!window.ErrorText().empty(), c.errorShown);
        EXPECT_EQ(fs::exists(fs::path(GetGeoDataDir()) / c.name), c.result == QDialog::Accepted);
        if (c.result == QDialog::Accepted) EXPECT_EQ(window.pbPD->value(), window.pbPD->maximum());
    }
}

TEST_F(GeoidDownloadWindow, CancelDuringTheTransferClosesWithCancelAndNoFile) {
    ASSERT_TRUE(broken.ServeBroken(root / "broken.port"));
    TGeoidsDownloading window;
    window.Settings = Loopback(broken.Url());
    window.FileName = "slow.grd";
    std::string shown;
    QTimer::singleShot(600, &window, [&] {
        shown = window.lbInfo->text().toStdString();
        window.btCancel->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_EQ(window.ErrorText(), "");
    EXPECT_EQ(window.lbName->text().toStdString(), "Dowloading: slow.grd");
    EXPECT_EQ(shown.rfind("Downloaded: ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" of 10 Mb("), std::string::npos) << shown;
    for (const auto& e : fs::directory_iterator(GetGeoDataDir()))
        EXPECT_EQ(e.path().filename().string().rfind("slow.grd", 0), std::string::npos) << e.path();
}

TEST_F(GeoidDownloadWindow, EngineHooksAskThenFetch) {
    Form();
    WriteText(served / "plain.dat", std::string(150, 'g'));
    RegWriteStr("GeoData", "DownloadServer", server.Url());
    RegWriteInt("GeoData", "AllowHttp", 1);
    int reloads = 0;
    InstallGeoidDownloadWindow(form.get(), [&] { ++reloads; });
    auto& s = Services();
    EXPECT_EQ(s.DownloadSite, server.Url());
    dialogs->answer = mrNo;
    EXPECT_FALSE(s.ConfirmDownload("Geoid \"plain.dat\" not found. Download rigth now?"));
    dialogs->answer = mrYes;
    EXPECT_TRUE(s.ConfirmDownload("Geoid \"plain.dat\" not found. Download rigth now?"));
    EXPECT_TRUE(s.DownloadTransformFile("plain.dat"));
    Events();
    EXPECT_EQ(reloads, 1);
    dialogs->texts.clear();
    EXPECT_FALSE(s.DownloadTransformFile("absent.dat"));
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_EQ(dialogs->texts.front().rfind("HTTP error 404", 0), 0u);
    s.ConfirmDownload = nullptr;
    s.DownloadTransformFile = nullptr;
    s.DownloadSite.clear();
}

TEST_F(GeoidDownloadWindow, MissingCoordinateSystemEditorOffersItsPackageSavedNeverRun) {
    WriteText(root / "www" / "files/software/GeoData" / "GeoData.msi", std::string(300, 'p'));
    RegWriteStr("GeoData", "DownloadServer", server.Url());
    RegWriteInt("GeoData", "AllowHttp", 1);
    Form({NewProject("Survey")});
    const fs::path target = root / "downloads";
    fs::create_directories(target);
    std::vector<std::string> titles;
    form->SelectFolder = [&](const std::string& title) {
        titles.push_back(title);
        return target.string();
    };
    dialogs->answer = mrYes;
    form->Action("tbCSEditor")->trigger();
    EXPECT_EQ(titles, std::vector<std::string>{"Select folder for downloading"});
    ASSERT_TRUE(fs::exists(target / "GeoData.msi"));
    EXPECT_EQ(fs::file_size(target / "GeoData.msi"), 300u);
    EXPECT_EQ(fs::status(target / "GeoData.msi").permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_EQ(dialogs->texts.size(), 2u);
    EXPECT_EQ(dialogs->texts[1], "The installation package was saved as " + (target / "GeoData.msi").string() + ".");

    // Nothing on the server: the failure and where GeoData comes from.
    fs::remove(root / "www" / "files/software/GeoData" / "GeoData.msi");
    fs::remove(target / "GeoData.msi");
    dialogs->texts.clear();
    form->Action("tbCSEditor")->trigger();
    ASSERT_EQ(dialogs->texts.size(), 2u);
    EXPECT_EQ(dialogs->texts[1].rfind("Downloading failed: HTTP error 404", 0), 0u) << dialogs->texts[1];
    EXPECT_NE(dialogs->texts[1].find("Update \"GeoData\" from " + server.Url() + "."), std::string::npos);
    EXPECT_FALSE(fs::exists(target / "GeoData.msi"));
}

}  // namespace
}  // namespace qvx::test
