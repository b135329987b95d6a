// "Send to process" against a loopback FTP server whose helper plays the
// online processing service (ftp_service.py): upload under a fresh random
// name, polling, download, removal from the server, the dated name of the
// result and its opening; time-out, refused login, closed port, an empty
// and a damaged result.
#include "MainFormTestSupport.h"

#include "core/Params.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "shell/QvxClient.h"

#include <mztest/ScriptServer.h>

#include <QAction>

#include <fstream>
#include <netinet/in.h>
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

// A loopback port that nothing listens on.
int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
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
    }
    // The service's mount point in the source table, and the open project.
    void OpenProjectFor(int port, const std::string& password = kPassword) {
        data->ParamDatabase->Execute("DELETE FROM [SourceTable] WHERE Mountpoint = 'PROCESS'");
        data->ParamDatabase->ExecuteBound(
            "INSERT INTO [SourceTable] (Mountpoint, Host, Port, Login, Password) VALUES (?, ?, ?, ?, ?)",
            {"PROCESS", "127.0.0.1", std::to_string(port), kUser, password});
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

TEST_F(OnlineProcessing, ResultComesBackUnderTheDatedNameAndOpens) {
    ServiceServer service(server, "result");
    ASSERT_GT(service.port, 0);
    OpenProjectFor(service.port);
    form->SendToProcess(0);
    ASSERT_TRUE(form->CurrentClient());
    const std::string name = form->CurrentClient()->UploadName();
    // Eight upper-case hexadecimal digits, the project kind's folder.
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), 8u);
    EXPECT_EQ(name.substr(8), ".wqa");
    ASSERT_TRUE(WaitFor([&] { return Caption() != "MorvexZava - [Survey_24.03.15_1042]"; }, 20000)) << Caption();
    // Survey_24.03.15_1042 loses its time stamp and gets the current one.
    const std::string caption = Caption();
    ASSERT_EQ(caption.rfind("MorvexZava - [Survey_", 0), 0u) << caption;
    const std::string stamp = caption.substr(21, caption.size() - 22);
    ASSERT_EQ(stamp.size(), 13u) << stamp;
    EXPECT_EQ(stamp[2], '.');
    EXPECT_EQ(stamp[5], '.');
    EXPECT_EQ(stamp[8], '_');
    EXPECT_TRUE(fs::exists(root / "projects" / ("Survey_" + stamp + ".wqa")));
    EXPECT_FALSE(fs::exists(root / "projects" / name));
    ASSERT_TRUE(WaitFor([&] { return SessionEnded(); }, 5000));
    // The upload, the result and its progress file are gone from the server.
    EXPECT_TRUE(Files(server / "prjupld").empty());
    EXPECT_TRUE(Files(server / "prjdnld").empty());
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

TEST_F(OnlineProcessing, RefusedLoginAndClosedPortGiveErrorAndNoTimer) {
    ServiceServer service(server, "result");
    const struct {
        int port;
        std::string password;
    } cases[] = {{service.port, "wrong-password"}, {ClosedPort(), kPassword}};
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
