// "Send to process" against a loopback FTP server whose helper plays the
// online processing service (ftp_service.py): upload under a fresh random
// name, polling, download, removal from the server, the dated name of the
// result and its opening; time-out, refused login, closed port, an empty
// and a damaged result. Without a chosen server: the program's own
// processing service (mzprocessd.py) with a stand-in mzprocess.
#include "MainFormTestSupport.h"

#include "NMEADlg.h"
#include "ProgressForm.h"
#include "core/Params.h"
#include "core/RegistryValues.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "receivers/SourceRegister.h"
#include "shell/LocalProcessingService.h"
#include "shell/QvxClient.h"

#include <mztest/LoopbackPorts.h>
#include <mztest/ScriptServer.h>
#include <platform/Registry.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QStatusBar>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvx::test {
namespace {

constexpr const char* kUser = "surveyor";
constexpr const char* kPassword = "pr0cess!pw";

// The FTP server with its helper playing the service, in one of its modes.
class ServiceServer : public mztest::ScriptServer {
public:
    ServiceServer(const fs::path& root, const std::string& mode)
        : ScriptServer(std::string(MZ_SOURCE_DIR) + "/desktop/mainwindow/ui/tests/ftp_service.py",
                       {root.string(), kUser, kPassword, mode}) {}
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OnlineProcessing : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        server = root / "server";
        fs::create_directories(server);
        ClearProcessingSettings();
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        ClearProcessingSettings();
    }
    // The registry store lives as long as the process: each test begins
    // without the settings another one wrote.
    static void ClearProcessingSettings() {
        platform::Registry::CurrentUser().DeleteKey(std::string(kProgramRegKey) + "Processing");
    }
    // The service's mount point in the source table, and the open project.
    void OpenProjectFor(int port, const std::string& password = kPassword) {
        mainrows::ReplaceMountPoint(*data->ParamDatabase, "PROCESS", "127.0.0.1", std::to_string(port), kUser, password);
        data->Params->MPServerProcess = "PROCESS";
        project = NewProject("Survey_24.03.15_1042");
        Form({project});
        Events();
        ASSERT_EQ(Caption(), "MorvexZava - [Survey_24.03.15_1042]");
        form->ProcessPollInterval = 20;
    }
    bool SessionEnded() const { return form->CurrentClient() == nullptr; }
    bool ErrorShown(const std::string& text) const {
        return std::find(dialogs->texts.begin(), dialogs->texts.end(), text) != dialogs->texts.end();
    }
    fs::path server;
    std::string project;
};

// The processed project replaces the project it came from: after three
// sends the folder holds one project file, the recent list one entry, and
// the file is each time the service's (a new file in the old one's place).
// A project changed after it was sent keeps its file: the result opens
// beside it under the dated name, and a warning says so.
TEST_F(OnlineProcessing, ResultReplacesTheProjectItCameFrom) {
    ServiceServer service(server, "result");
    ASSERT_GT(service.port, 0);
    OpenProjectFor(service.port);
    const auto inode = [&] {
        struct stat s {};
        return ::stat(project.c_str(), &s) == 0 ? s.st_ino : ino_t{0};
    };
    for (int send = 0; send < 3; ++send) {
        SCOPED_TRACE(send);
        const ino_t before = inode();
        form->SendToProcess(0);
        ASSERT_TRUE(form->CurrentClient());
        const std::string name = form->CurrentClient()->UploadName();
        // Eight upper-case hexadecimal digits, the project kind's folder.
        ASSERT_EQ(name.size(), 12u);
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), 8u);
        EXPECT_EQ(name.substr(8), ".wqa");
        ASSERT_TRUE(WaitFor([&] { return SessionEnded() && inode() != before; }, 20000));
        Events(100);
        EXPECT_EQ(Caption(), "MorvexZava - [Survey_24.03.15_1042]");
        EXPECT_TRUE(ProjectContext().ProjectOpen);
        std::vector<std::string> projects = Files(root / "projects");
        projects.erase(
            std::remove_if(projects.begin(), projects.end(), [](const std::string& f) { return !f.ends_with(".wqa"); }),
            projects.end());
        EXPECT_EQ(projects, std::vector<std::string>{"Survey_24.03.15_1042.wqa"});
    }
    EXPECT_EQ(std::count(data->Params->RecentProjects.begin(), data->Params->RecentProjects.end(), project), 1);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    // The upload, the result and its progress file are gone from the server.
    EXPECT_TRUE(Files(server / "prjupld").empty());
    EXPECT_TRUE(Files(server / "prjdnld").empty());

    // changed after it was sent
    form->SendToProcess(0);
    data->ProjectDatabase->Execute("UPDATE [Project] SET Comment = 'changed meanwhile' WHERE ProjID = 0");
    ASSERT_TRUE(WaitFor([&] { return Caption() != "MorvexZava - [Survey_24.03.15_1042]"; }, 20000)) << Caption();
    // Survey_24.03.15_1042 loses its time stamp and gets the current one.
    const std::string caption = Caption();
    ASSERT_EQ(caption.rfind("MorvexZava - [Survey_", 0), 0u) << caption;
    const std::string stamp = caption.substr(21, caption.size() - 22);
    ASSERT_EQ(stamp.size(), 13u) << stamp;
    EXPECT_EQ(stamp[2], '.');
    EXPECT_EQ(stamp[8], '_');
    EXPECT_TRUE(fs::exists(root / "projects" / ("Survey_" + stamp + ".wqa")));
    EXPECT_TRUE(fs::exists(project));
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_EQ(dialogs->texts.back().rfind("The project changed after it was sent: the processed project is ", 0), 0u)
        << dialogs->texts.back();
    for (const std::string& t : dialogs->texts) EXPECT_EQ(t.find(kPassword), std::string::npos) << t;
}

TEST_F(OnlineProcessing, NoResultEndsInSessionTimeout) {
    // A result of size 0 counts as absent.
    for (const std::string mode : {"none", "empty"}) {
        SCOPED_TRACE(mode);
        ServiceServer service(server, mode);
        OpenProjectFor(service.port);
        form->SendToProcess(0);
        ASSERT_TRUE(form->CurrentClient());
        ASSERT_TRUE(WaitFor([&] { return SessionEnded(); }, 60000));
        EXPECT_TRUE(ErrorShown("Session timeout"));
        EXPECT_EQ(Caption(), "MorvexZava - [Survey_24.03.15_1042]");
        EXPECT_TRUE(Files(server / "prjupld").empty());
        Restart();
        fs::remove_all(server);
        fs::create_directories(server);
        dialogs->texts.clear();
    }
}

TEST_F(OnlineProcessing, ClosingTheProgramEndsTheSession) {
    ServiceServer service(server, "none");
    OpenProjectFor(service.port);
    form->ProcessPollInterval = 5000;
    form->SendToProcess(0);
    ASSERT_TRUE(form->CurrentClient());
    EXPECT_EQ(Files(server / "prjupld").size(), 1u);
    form.reset();
    EXPECT_TRUE(Files(server / "prjupld").empty());
}

TEST_F(OnlineProcessing, TimeoutComesOnTheFiftyFirstTick) {
    ServiceServer service(server, "none");
    OpenProjectFor(service.port);
    form->SendToProcess(0);
    TQVX_Client* client = form->CurrentClient();
    ASSERT_TRUE(client);
    int tickOfError = 0;
    client->OnError = [&, client](const std::string&, const std::string& message) {
        if (message == "Session timeout") tickOfError = client->PollCount();
    };
    ASSERT_TRUE(WaitFor([&] { return SessionEnded(); }, 60000));
    EXPECT_EQ(tickOfError, 51);
}

TEST_F(OnlineProcessing, PollLimitSettingSetsTheTimeoutTick) {
    ServiceServer service(server, "none");
    // (Processing\PollLimit, tick of "Session timeout")
    const struct {
        int limit;
        int tick;
    } cases[] = {{5, 6}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        RegWriteInt("Processing", "PollLimit", c.limit);
        OpenProjectFor(service.port);
        form->SendToProcess(0);
        TQVX_Client* client = form->CurrentClient();
        ASSERT_TRUE(client);
        int tickOfError = 0;
        client->OnError = [&, client](const std::string&, const std::string& message) {
            if (message == "Session timeout") tickOfError = client->PollCount();
        };
        ASSERT_TRUE(WaitFor([&] { return SessionEnded(); }, 60000));
        EXPECT_EQ(tickOfError, c.tick);
        Restart();
    }
}

TEST_F(OnlineProcessing, RefusedLoginAndClosedPortGiveErrorAndNoTimer) {
    ServiceServer service(server, "result");
    const struct {
        int port;
        std::string password;
    } cases[] = {{service.port, "wrong-password"}, {qvx::test::FreeLoopbackPort(), kPassword}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        OpenProjectFor(c.port, c.password);
        form->SendToProcess(0);
        Events();
        EXPECT_TRUE(ErrorShown("Error"));
        EXPECT_TRUE(SessionEnded());  // no poll timer runs
        for (const std::string& t : dialogs->texts) EXPECT_EQ(t.find(c.password), std::string::npos);
        Restart();
        dialogs->texts.clear();
    }
    EXPECT_TRUE(Files(server / "prjupld").empty());
}

TEST_F(OnlineProcessing, DamagedResultIsNotOpened) {
    ServiceServer service(server, "damaged");
    OpenProjectFor(service.port);
    form->SendToProcess(0);
    ASSERT_TRUE(WaitFor([&] { return SessionEnded(); }, 20000));
    Events(100);
    EXPECT_EQ(Caption(), "MorvexZava - [Survey_24.03.15_1042]");
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_NE(dialogs->texts.back().find("damaged"), std::string::npos) << dialogs->texts.back();
}

// The stand-in mzprocess of the service's tests: copies the project after
// three progress lines and adds its summary to the Comment.
const std::string kStubProcessor = std::string(MZ_SOURCE_DIR) + "/tools/mzprocess/service/tests/stub_mzprocess.py";

TEST_F(OnlineProcessing, WithoutAServerTheLocalServiceProcessesAndTheResultOpens) {
    RegWriteStr("Processing", "Processor", kStubProcessor);
    data->Params->MPServerProcess.clear();
    project = NewProject("Site");
    // "slow": the stand-in reports "Vector n of 3" for a few seconds.
    mainrows::SetProjectComment(*TXNV_Database::Create(project, ""), "slow");
    Form({project});
    ASSERT_EQ(Caption(), "MorvexZava - [Site]");
    // 20 ticks of 100 ms without a new progress text would end the session;
    // the stand-in's 5 s are 50 ticks, yet the service reports every second.
    RegWriteInt("Processing", "PollLimit", 20);
    form->ProcessPollInterval = 100;
    form->SendToProcess(0);
    ASSERT_TRUE(form->LocalService()) << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    ASSERT_GT(form->LocalService()->Port(), 0);
    ASSERT_TRUE(form->CurrentClient());
    // The service's data folder is in the user's data folder, its password private.
    const fs::path home = fs::path(Dirs().UserDataDir) / "Processing";
    EXPECT_EQ(form->LocalService()->Settings().Root, home.string());
    EXPECT_EQ(fs::status(home / "password").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The progress window shows the service's progress text.
    QPointer<TXNV_ProgressForm> progress = form->findChild<TXNV_ProgressForm*>();
    ASSERT_TRUE(progress);
    std::string shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (progress) shown = progress->ProgressLabel->text().toStdString();
            return shown.find("Vector 2 of 3") != std::string::npos;
        },
        60000))
        << shown;
    EXPECT_NE(shown.find("Processing "), std::string::npos) << shown;
    // the processed project in the sent one's place, under its name
    ASSERT_TRUE(WaitFor([&] { return form->Properties().Comment.find("2 vectors") != std::string::npos; }, 60000))
        << form->Properties().Comment;
    EXPECT_EQ(Caption(), "MorvexZava - [Site]");
    // The summary in the returned project's Comment is kept when it opens.
    dao::Variant stored;
    data->ProjectDatabase->QueryValue("SELECT Comment FROM [Project] WHERE ProjID = 0", {}, 0, stored);
    EXPECT_NE(stored.AsString().find("2 vectors, 1 fixed, 1 float"), std::string::npos)
        << stored.AsString() << ReadAll(form->LocalService()->LogPath());
    EXPECT_NE(form->Properties().Comment.find("2 vectors, 1 fixed, 1 float"), std::string::npos) << form->Properties().Comment;
    // The service's last line goes to the status bar.
    const std::string status = form->StatusMessage->Message().toStdString();
    EXPECT_EQ(status.rfind("Done in 00:00:0", 0), 0u) << status;
    EXPECT_NE(status.find(": 2 vectors, 1 fixed, 1 float; A-B: no common epochs"), std::string::npos) << status;
    ASSERT_TRUE(WaitFor([&] { return SessionEnded(); }, 5000));
    EXPECT_TRUE(Files(home / "ftp" / "mzprocess" / "prjupld").empty());
    EXPECT_TRUE(Files(home / "ftp" / "mzprocess" / "prjdnld").empty());
    // The service ends with the program.
    const pid_t pid = form->LocalService()->Pid();
    ASSERT_GT(pid, 0);
    form.reset();
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(OnlineProcessing, WhatTheLocalServiceDidNotProcessComesBackWithTheReason) {
    RegWriteStr("Processing", "Processor", kStubProcessor);
    data->Params->MPServerProcess.clear();
    project = NewProject("Site");
    // "fail": the stand-in ends with exit code 1 and "no room on the device".
    mainrows::SetProjectComment(*TXNV_Database::Create(project, ""), "fail");
    Form({project});
    form->ProcessPollInterval = 100;
    form->SendToProcess(0);
    // back in the sent one's place, with the reason in its comment
    ASSERT_TRUE(WaitFor([&] { return form->Properties().Comment.find("UTC: not processed") != std::string::npos; }, 60000))
        << form->Properties().Comment;
    EXPECT_EQ(Caption(), "MorvexZava - [Site]");
    EXPECT_TRUE(ErrorShown("Not processed: mzprocess failed (exit 1): no room on the device"))
        << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    const std::string& comment = form->Properties().Comment;
    EXPECT_EQ(comment.rfind("fail\r\n", 0), 0u) << comment;
    EXPECT_NE(comment.find("UTC: not processed: mzprocess failed (exit 1): no room on the device"), std::string::npos) << comment;
}

TEST_F(OnlineProcessing, ByCorsTheLocalServiceSaysWhichStationDataItUsed) {
    RegWriteStr("Processing", "Processor", kStubProcessor);
    data->Params->MPServerProcess.clear();
    project = NewProject("Site");
    Form({project});
    form->ProcessPollInterval = 100;
    form->SendToProcess(2);
    QPointer<TXNV_ProgressForm> progress = form->findChild<TXNV_ProgressForm*>();
    ASSERT_TRUE(progress) << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    EXPECT_EQ(progress->lbItems->text().toStdString(), "By CORS: with the reference-station record sets already in the project");
    // the processed project in the sent one's place, under its name
    ASSERT_TRUE(WaitFor([&] { return form->Properties().Comment.find("2 vectors") != std::string::npos; }, 60000))
        << form->Properties().Comment;
    EXPECT_EQ(Caption(), "MorvexZava - [Site]");
    const std::string& comment = form->Properties().Comment;
    EXPECT_NE(comment.find("2 vectors, 1 fixed, 1 float"), std::string::npos) << comment;
    EXPECT_NE(comment.find("by CORS: the reference-station record sets already in the project were used"), std::string::npos)
        << comment;
    EXPECT_TRUE(Files(fs::path(Dirs().UserDataDir) / "Processing" / "ftp" / "mzprocess" / "crsupld").empty());
}

TEST_F(OnlineProcessing, ASecondProgramSendsToTheServiceTheFirstStarted) {
    RegWriteStr("Processing", "Processor", kStubProcessor);
    data->Params->MPServerProcess.clear();
    TLocalProcessingService first(TLocalServiceSettings::Stored());
    std::string error;
    ASSERT_TRUE(first.Start(error)) << error;
    project = NewProject("Site");
    Form({project});
    form->ProcessPollInterval = 100;
    form->SendToProcess(0);
    ASSERT_TRUE(form->LocalService()) << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    EXPECT_EQ(form->LocalService()->Port(), first.Port());
    EXPECT_EQ(form->LocalService()->Pid(), -1);
    // the processed project in the sent one's place, under its name
    ASSERT_TRUE(WaitFor([&] { return form->Properties().Comment.find("2 vectors") != std::string::npos; }, 60000))
        << form->Properties().Comment;
    EXPECT_EQ(Caption(), "MorvexZava - [Site]");
    // The program that did not start the service leaves it running.
    form.reset();
    EXPECT_TRUE(first.Running());
}

// Runs a program without a shell; its exit code, -1 when it did not run.
int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OnlineProcessing, RealProcessingOfTheBaseline0759To3040ComesBackSolved) {
    const std::string processor = std::string(MZ_BINARY_DIR) + "/bin/mzprocess";
    // The service checks both engines before it starts.
    if (::access(processor.c_str(), X_OK) != 0 || ::access((std::string(MZ_BINARY_DIR) + "/bin/mzbaseline").c_str(), X_OK) != 0 ||
        ::access("/usr/bin/rnx2rtkp", X_OK) != 0)
        GTEST_SKIP() << "no mzprocess, mzbaseline or rnx2rtkp";
    data->Params->MPServerProcess.clear();
    const std::string rinex = std::string(MZ_TESTDATA_DIR) + "/rinex/";
    project = (root / "projects" / "Pair.wqa").string();
    ASSERT_EQ(RunProgram({processor, "--new", project, rinex + "07590920.05o", rinex + "07590920.05n", rinex + "30400920.05o",
                          rinex + "30400920.05n"}),
              0);
    Form({project});
    ASSERT_EQ(Caption(), "MorvexZava - [Pair]");
    form->ProcessPollInterval = 200;
    form->SendToProcess(0);
    ASSERT_TRUE(form->LocalService()) << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    // back in the sent project's place
    ASSERT_TRUE(WaitFor(
        [&] { return form->Properties().Comment.find("1 vectors") != std::string::npos || !dialogs->texts.empty(); }, 300000))
        << form->Properties().Comment;
    ASSERT_TRUE(dialogs->texts.empty()) << dialogs->texts.back();
    EXPECT_EQ(Caption(), "MorvexZava - [Pair]");
    // Nothing configured: the program's own engine, one fixed solution.
    const std::string& comment = form->Properties().Comment;
    EXPECT_NE(comment.find("1 vectors, 1 fixed, 0 float"), std::string::npos) << comment;
    EXPECT_NE(comment.find("0759 - 3040: processed by the program's own engine"), std::string::npos) << comment;
    dao::Variant fixed;
    data->ProjectDatabase->QueryValueBound("SELECT Count (*) FROM [Solution] WHERE EnableForAdjust", {}, 0, fixed);
    EXPECT_EQ(fixed.AsDouble(), 1);
    auto rs = data->ProjectDatabase->OpenRecordset("SELECT dX, dY, dZ FROM [Solution]");
    ASSERT_FALSE(rs->Eof()) << ReadAll(form->LocalService()->LogPath());
    const double length = std::hypot(rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ"));
    // 3335.389 m: rnx2rtkp -p 3 -e -r <3040's header position> 07590920.05o 30400920.05o
    // 07590920.05n (RTKLIB, Debian rtklib), last fixed epoch minus 3040's header position.
    EXPECT_NEAR(length, 3335.389, 0.02);
}

TEST_F(OnlineProcessing, LocalServiceThatCannotStartAndAMissingServerAreExplained) {
    RegWriteStr("Processing", "Processor", kStubProcessor);
    project = NewProject("Site");
    Form({project});
    // The engine is missing: the service refuses to start and names the package.
    data->Params->MPServerProcess.clear();
    ::setenv("STUB_ENGINE", "missing", 1);
    form->SendToProcess(0);
    ::unsetenv("STUB_ENGINE");
    EXPECT_TRUE(ErrorShown("The processing service did not start: rnx2rtkp not found: install the Debian package rtklib"))
        << (dialogs->texts.empty() ? "" : dialogs->texts.back());
    EXPECT_FALSE(form->CurrentClient());
    // A chosen server that the source table does not hold.
    data->Params->MPServerProcess = "OFFICE";
    try {
        form->SendToProcess(0);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "The processing server OFFICE is not in the source table: choose a processing server in "
                     "Project > Set auto process server");
    }
}

TEST_F(OnlineProcessing, SetAutoProcessServerOffersThisComputerFirst) {
    Form();
    // (setting before, choice in the dialog, setting after)
    const struct {
        std::string before;
        int choice;
        std::string after;
    } cases[] = {{"OFFICE", 0, ""}, {"", 1, "PROCESS"}};
    mainrows::AddMountPoint(*data->ParamDatabase, "PROCESS", "127.0.0.1", "2121", kUser, kPassword);
    // The dialog lists the register of this test's parameter database.
    TSourceTable table(data->ParamDatabase.get());
    NMEADlg().Register = [&table] { return &table; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        data->Params->MPServerProcess = c.before;
        std::string offered, selected;
        AnswerDialog<TQVXNMEADlg>([&](TQVXNMEADlg& d) {
            offered = d.cbMountPoints->itemText(0).toStdString();
            selected = d.cbMountPoints->currentText().toStdString();
            d.cbMountPoints->setCurrentIndex(c.choice);
            d.OKBtn->click();
        });
        form->SetAutoProcessServer();
        EXPECT_EQ(offered, "(this computer)");
        if (c.before.empty()) EXPECT_EQ(selected, "(this computer)");
        EXPECT_EQ(data->Params->MPServerProcess, c.after);
        EXPECT_EQ(NMEADlg().cbMountPoints->findText("(this computer)"), -1);
    }
    NMEADlg().Register = nullptr;
}

TEST_F(OnlineProcessing, DownloadRefusesAnExistingLocalFile) {
    ServiceServer service(server, "none");
    fs::create_directories(server / "prjdnld");
    std::ofstream(server / "prjdnld" / "ABCDEF01.wqa") << "result";
    const std::string local = (root / "ABCDEF01.wqa").string();
    std::ofstream(local) << "mine";
    auto* client = new TQVX_Client("127.0.0.1", service.port, kUser, kPassword);
    EXPECT_EQ(client->RemoteSize("prjdnld/ABCDEF01.wqa"), 6);
    EXPECT_EQ(client->RemoteSize("prjdnld/00000000.wqa"), -1);
    try {
        client->Download("prjdnld/ABCDEF01.wqa", local);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Destination file already exists.");
    }
    std::ifstream in(local);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
    delete client;
}

}  // namespace
}  // namespace qvx::test
