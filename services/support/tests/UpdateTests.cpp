// Update client against loopback peers replaying envelopes and DIME messages
// written from the contract's tables; requests are checked with xmllint.
#include "SupportTestKit.h"

#include "corvane/Settings.h"
#include "corvane/update/UpdateService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace mztest;
using namespace corvane::update;

namespace {

const char kNs[] = "http://schemas.update.invalid/schemas/soap/UpdateService";
const char kMachineId[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kAppUuid[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string Reply(const std::string& body, bool soap11 = false) { return Http(Envelope(kNs, body, soap11)); }

std::unique_ptr<IUpdateService> Client(const std::string& url) {
    return std::unique_ptr<IUpdateService>(new UpdateService(url.c_str()));
}

xUpdateServiceType__Credential Credential() {
    xUpdateServiceType__Credential c;
    c.machineid = kMachineId;
    c.mode = mode_testing;
    return c;
}

struct Progress : corvane::callback::ICallbackProgress {
    void OnStart(unsigned int) override { ++starts; }
    void OnProgress(const unsigned int& done, const unsigned int&) override {
        last = done;
        ++calls;
    }
    void OnFinish(unsigned int) override { ++finishes; }
    int starts = 0, calls = 0, finishes = 0;
    unsigned int last = 0;
};

// One application part with the given files (id, size, md5) in a DownloadUpdate reply.
std::string DownloadReply(const std::vector<std::tuple<std::string, std::size_t, std::string>>& files) {
    std::string parts;
    for (const auto& [id, size, md5] : files)
        parts += "<t:ApplicationPartFile PublicFilePath=\"/pub/" + id + "\" MD5=\"" + md5 + "\" Size=\"" + std::to_string(size) +
                 "\" AttachmentUUID=\"" + id + "\"/>";
    std::string hrefs;
    for (const auto& file : files) hrefs += "<t:file href=\"" + std::get<0>(file) + "\"/>";
    return Envelope(kNs,
                    "<t:DownloadUpdateResponse><t:DownloadUpdateResponseBODY><t:AuthStatus>successful"
                    "</t:AuthStatus><t:DownloadUpdateResponsePart UUID=\"" +
                        std::string(kAppUuid) + "\"><t:Application UUID=\"" + kAppUuid +
                        "\"><t:ApplicationName Name=\"Office\"/>"
                        "<t:ApplicationPart Size=\"1\" UnpackedSize=\"2\"><t:Version><t:Major>2</t:Major>"
                        "<t:Minor>1</t:Minor><t:Maintanence>0</t:Maintanence><t:Build>7</t:Build></t:Version>"
                        "<t:InstallerType>patch</t:InstallerType>" +
                        parts +
                        "</t:ApplicationPart></t:Application>"
                        "<t:ApplicationStatus>newversion</t:ApplicationStatus></t:DownloadUpdateResponsePart>"
                        "</t:DownloadUpdateResponseBODY></t:DownloadUpdateResponse>"
                        "<t:DownloadUpdateResponseFile>" +
                        hrefs + "</t:DownloadUpdateResponseFile>");
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(downloads); }
    TempDir temp;
    fs::path downloads = temp.path() / "downloads";
    XmlChecks xml{temp.path()};
};

const std::string kXsd = std::string(MZ_UPDATE_GENERATED_DIR) + "/xUpdateServiceNS2.xsd";

// ---------------------------------------------------------------- requests

TEST_F(UpdateTest, RequestsCarryCredentialAndPartsAsTheContractSays) {
    auto ok = [](const char* name) {
        std::string n = name;
        return Reply("<t:" + n + "Response><t:" + n + "ResponseBODY><t:AuthStatus>successful</t:AuthStatus></t:" + n +
                     "ResponseBODY></t:" + n + "Response>");
    };
    xUpdateServiceType__Version zero, v2;
    v2.Major = 4294967295u;  // the whole unsigned range travels
    v2.Build = 3;
    struct Case {
        const char* name;
        std::string reply;
        std::function<bool(IUpdateService&)> call;
        std::vector<std::string> checks;
    };
    std::vector<Case> cases = {
        {"GetUpdateInfo without parts",
         ok("UpdateInfo"),
         [](IUpdateService& c) {
             xUpdateServiceType__UpdateInfoRequestBODY rq;
             rq.Credential = Credential();
             xUpdateServiceType__UpdateInfoResponseBODY rs;
             return c.GetUpdateInfo(rq, rs);
         },
         {"count(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY") + "/*)=1",
          "local-name(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY") + "/*[1])='Credential'",
          "string(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY/Credential/machineid") + ")='" + kMachineId + "'",
          "string(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY/Credential/mode") + ")='testing'"}},
        {"GetUpdateInfo with a zero and a set version",
         ok("UpdateInfo"),
         [&](IUpdateService& c) {
             xUpdateServiceType__UpdateInfoRequestBODY rq;
             rq.Credential = Credential();
             rq.UpdateInfoRequestPart.resize(2);
             rq.UpdateInfoRequestPart[0].UUID = "a";
             rq.UpdateInfoRequestPart[0].Version = zero;
             rq.UpdateInfoRequestPart[1].UUID = "b";
             rq.UpdateInfoRequestPart[1].Version = v2;
             xUpdateServiceType__UpdateInfoResponseBODY rs;
             return c.GetUpdateInfo(rq, rs);
         },
         {"count(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY/UpdateInfoRequestPart") + ")=2",
          "count(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY/UpdateInfoRequestPart") + "[@UUID='a']/*)=0",
          "string(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY/UpdateInfoRequestPart") +
              "[@UUID='b']/*[local-name()='Version']/*[local-name()='Major'])='4294967295'",
          "local-name(" + BodyPath("UpdateInfoRequest/UpdateInfoRequestBODY/UpdateInfoRequestPart") +
              "[@UUID='b']/*[1]/*[3])='Maintanence'"}},
        {"DownloadUpdateInfo with a zero version",
         ok("DownloadUpdateInfo"),
         [&](IUpdateService& c) {
             xUpdateServiceType__DownloadUpdateInfoRequestBODY rq;
             rq.Credential = Credential();
             rq.DownloadUpdateInfoRequestPart.resize(1);
             rq.DownloadUpdateInfoRequestPart[0].UUID = "a";
             xUpdateServiceType__DownloadUpdateInfoResponseBODY rs;
             return c.DownloadUpdateInfo(rq, rs);
         },
         {"count(" + BodyPath("DownloadUpdateInfoRequest/DownloadUpdateInfoRequestBODY/DownloadUpdateInfoRequestPart") +
          "/*)=0"}},
        {"DownloadUpdate always sends the version",
         Http(DownloadReply({}), "200 OK"),
         [&](IUpdateService& c) {
             c.SetDownloadFolder(downloads.c_str());
             xUpdateServiceType__DownloadUpdateRequestBODY rq;
             rq.Credential = Credential();
             rq.DownloadUpdateRequestPart.resize(1);
             rq.DownloadUpdateRequestPart[0].UUID = "a";
             xUpdateServiceType__DownloadUpdateResponseBODY rs;
             return c.DownloadUpdate(rq, rs);
         },
         {"count(" + BodyPath("DownloadUpdateRequest/DownloadUpdateRequestBODY/DownloadUpdateRequestPart/Version") + "/*)=4",
          "string(" + BodyPath("DownloadUpdateRequest/DownloadUpdateRequestBODY/DownloadUpdateRequestPart/Version") +
              ")='0000'"}},
    };
    const std::string common[] = {
        "namespace-uri(/*)='http://www.w3.org/2003/05/soap-envelope'",
        "count(/*[local-name()='Envelope']/*[local-name()='Body']/*)=1",
        "count(//@*[local-name()='type' and namespace-uri()='http://www.w3.org/2001/XMLSchema-instance'])=0",
        "count(//@*[local-name()='encodingStyle'])=0",
        "namespace-uri(/*[local-name()='Envelope']/*[local-name()='Body']/*)='" + std::string(kNs) + "'"};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HelpDeskPeer peer(test.reply);
        auto client = Client(peer.Url());
        ASSERT_TRUE(test.call(*client)) << client->GetLastError();
        const std::string body = peer.Body();
        for (const auto& check : test.checks) EXPECT_TRUE(xml.XPath(body, check)) << check << "\n" << body;
        for (const auto& check : common) EXPECT_TRUE(xml.XPath(body, check)) << check;
        EXPECT_NE(xml.Validate(body, kNs, kXsd).find("validates"), std::string::npos) << xml.Validate(body, kNs, kXsd);
        EXPECT_NE(peer.Headers().find("UpdateService?action="), std::string::npos);
    }
}

// ---------------------------------------------------------------- replies

TEST_F(UpdateTest, RepliesAppendAndKeepStatusesForTheCaller) {
    HelpDeskPeer peer(std::vector<std::string>{
        Reply("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:AuthStatus>access_is_denied</t:AuthStatus>"
              "</t:UpdateInfoResponseBODY></t:UpdateInfoResponse>"),
        // Two parts: the first part file carries every optional attribute,
        // the second none; the second part has no ShortComment.
        Reply("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY>"
              "<t:UpdateInfoResponsePart UUID=\"p1\"><t:ApplicationStatus>noupdate</t:ApplicationStatus>"
              "<t:Application UUID=\"app\"><t:ApplicationPart Size=\"10\" UnpackedSize=\"20\">"
              "<t:ShortComment>first</t:ShortComment><t:IsActive>no</t:IsActive>"
              "<t:InstallerType>patch</t:InstallerType>"
              "<t:ApplicationPartFile PublicFilePath=\"/a\" MD5=\"m\" Size=\"5\" FileType=\"exe\" "
              "AttachmentUUID=\"x\" DownloadUrl=\"http://d\"/><t:ApplicationPartFile PublicFilePath=\"/b\" MD5=\"n\" "
              "Size=\"6\"/></t:ApplicationPart><t:ApplicationPart Size=\"1\" UnpackedSize=\"1\"/></t:Application>"
              "</t:UpdateInfoResponsePart><t:AuthStatus>2</t:AuthStatus>"
              "<t:UpdateInfoResponsePart UUID=\"p2\"><t:ApplicationStatus>unknownapplication</t:ApplicationStatus>"
              "</t:UpdateInfoResponsePart></t:UpdateInfoResponseBODY></t:UpdateInfoResponse>",
              true),
    });
    auto client = Client(peer.Url());
    xUpdateServiceType__UpdateInfoRequestBODY rq;
    xUpdateServiceType__UpdateInfoResponseBODY rs;
    rs.UpdateInfoResponsePart.resize(1);
    rs.UpdateInfoResponsePart[0].UUID = "held";
    ASSERT_TRUE(client->GetUpdateInfo(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.AuthStatus, AuthStatus_access_is_denied);
    EXPECT_EQ(rs.UpdateInfoResponsePart.size(), 1u);

    // A SOAP 1.1 reply, children in another order and a decimal status.
    ASSERT_TRUE(client->GetUpdateInfo(rq, rs)) << client->GetLastError();
    ASSERT_EQ(rs.UpdateInfoResponsePart.size(), 3u);
    EXPECT_EQ(rs.UpdateInfoResponsePart[0].UUID, "held");
    const auto& first = rs.UpdateInfoResponsePart[1];
    EXPECT_EQ(first.UUID, "p1");
    EXPECT_EQ(first.ApplicationStatus, ApplicationStatus_noupdate);
    ASSERT_EQ(first.Application.ApplicationPart.size(), 2u);
    const auto& part = first.Application.ApplicationPart[0];
    EXPECT_EQ(part.ShortComment, "first");
    EXPECT_EQ(part.IsActive, IsActive_no);
    EXPECT_EQ(part.InstallerType, InstallerType_patch);
    EXPECT_EQ(part.Size, 10u);
    ASSERT_EQ(part.ApplicationPartFile.size(), 2u);
    EXPECT_EQ(part.ApplicationPartFile[0].AttachmentUUID, "x");
    EXPECT_EQ(part.ApplicationPartFile[0].DownloadUrl, "http://d");
    EXPECT_EQ(part.ApplicationPartFile[1].AttachmentUUID, "");
    EXPECT_EQ(part.ApplicationPartFile[1].FileType, "");
    EXPECT_EQ(first.Application.ApplicationPart[1].ShortComment, "");
    EXPECT_EQ(rs.UpdateInfoResponsePart[2].ApplicationStatus, ApplicationStatus_unknownapplication);
    EXPECT_EQ(rs.AuthStatus, AuthStatus_access_is_denied);
}

TEST_F(UpdateTest, FailuresGiveReadableTexts) {
    using Mode = HelpDeskPeer::Mode;
    struct Case {
        const char* name;
        std::string reply;
        Mode mode;
        std::string error;  // "" when any text will do
    };
    std::vector<Case> cases = {
        {"fault", Fault(kNs, "No updates today"), Mode::Reply, "No updates today[no detail]"},
        {"fault echoing the machine id", Fault(kNs, std::string("unknown ") + kMachineId), Mode::Reply, "unknown ***[no detail]"},
        {"response without its body", Reply("<t:UpdateInfoResponse/>"), Mode::Reply, corvane::errors::SOAP_NOT_VALID_RESPONSE},
        {"status word out of the table",
         Reply("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:AuthStatus>maybe</t:AuthStatus>"
               "</t:UpdateInfoResponseBODY></t:UpdateInfoResponse>"),
         Mode::Reply, ""},
        {"size with letters",
         Reply("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:UpdateInfoResponsePart UUID=\"u\">"
               "<t:Application UUID=\"a\"><t:ApplicationPart Size=\"12ab\" UnpackedSize=\"1\"/></t:Application>"
               "</t:UpdateInfoResponsePart></t:UpdateInfoResponseBODY></t:UpdateInfoResponse>"),
         Mode::Reply, ""},
        {"malformed envelope", Http("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"),
         Mode::Reply, ""},
        {"dropped connection", "", Mode::Drop, ""},
        {"silent peer", "", Mode::Silent, ""},
    };
    ShortTimeouts timeouts;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HelpDeskPeer peer(test.reply, test.mode);
        auto client = Client(peer.Url());
        xUpdateServiceType__UpdateInfoRequestBODY rq;
        rq.Credential = Credential();
        xUpdateServiceType__UpdateInfoResponseBODY rs;
        rs.AuthStatus = AuthStatus_invalid_machine_id;
        EXPECT_FALSE(client->GetUpdateInfo(rq, rs));
        std::string error = client->GetLastError();
        ExpectFailureText(error, test.error);
        EXPECT_EQ(error.find(kMachineId), std::string::npos) << error;
        EXPECT_EQ(rs.AuthStatus, AuthStatus_invalid_machine_id);
        EXPECT_TRUE(rs.UpdateInfoResponsePart.empty());
    }
}

// ---------------------------------------------------------------- downloads

TEST_F(UpdateTest, DimeAttachmentsLandWholeUnderTheirIds) {
    const std::string a = RandomBytes(3 * 1024 * 1024 + 17, 1), b = RandomBytes(5, 2);
    const std::string reply = DownloadReply({{"part-1.bin", a.size(), Md5(a)}, {"part-2.bin", b.size(), Md5(b)}});
    HelpDeskPeer peer(Http(Dime(reply, {{"part-1.bin", a}, {"part-2.bin", b}}), "200 OK", "application/dime"));
    auto client = Client(peer.Url());
    Progress progress;
    client->SetDownloadFolder(downloads.c_str());
    client->SetProgressCallback(&progress);
    xUpdateServiceType__DownloadUpdateRequestBODY rq;
    rq.Credential = Credential();
    rq.DownloadUpdateRequestPart.resize(1);
    rq.DownloadUpdateRequestPart[0].UUID = kAppUuid;
    xUpdateServiceType__DownloadUpdateResponseBODY rs;
    ASSERT_TRUE(client->DownloadUpdate(rq, rs)) << client->GetLastError();
    EXPECT_EQ(FilesIn(downloads), (std::vector<std::string>{"part-1.bin", "part-2.bin"}));
    EXPECT_EQ(ReadFile(downloads / "part-1.bin"), a);
    EXPECT_EQ(ReadFile(downloads / "part-2.bin"), b);
    EXPECT_EQ(progress.starts, 2);
    EXPECT_EQ(progress.finishes, 2);
    EXPECT_GT(progress.calls, 2);
    ASSERT_EQ(rs.DownloadUpdateResponsePart.size(), 1u);
    const auto& part = rs.DownloadUpdateResponsePart[0].Application.ApplicationPart.at(0);
    EXPECT_EQ(part.Version.Build, 7u);
    EXPECT_EQ(part.ApplicationPartFile.at(1).AttachmentUUID, "part-2.bin");
    EXPECT_EQ(rs.DownloadUpdateResponsePart[0].Application.ApplicationName.Name, "Office");
}

TEST_F(UpdateTest, BadDownloadsLeaveNoFile) {
    const std::string a = RandomBytes(70000, 3);
    // Several blocks: hashed on the writer's helper thread as they arrive.
    const std::string large = RandomBytes(3 * 1024 * 1024 + 5, 4);
    using Mode = HelpDeskPeer::Mode;
    struct Case {
        const char* name;
        std::string reply;
        const char* error;  // part of the expected text, "" for any
    };
    const std::string good = Dime(DownloadReply({{"u.bin", a.size(), Md5(a)}}), {{"u.bin", a}});
    std::vector<Case> cases = {
        {"longer than announced",
         Http(Dime(DownloadReply({{"u.bin", a.size() - 1, Md5(a)}}), {{"u.bin", a}}), "200 OK", "application/dime"),
         "holds 70000 bytes, the reply announces 69999"},
        {"MD5 differs",
         Http(Dime(DownloadReply({{"u.bin", a.size(), Md5("other")}}), {{"u.bin", a}}), "200 OK", "application/dime"),
         "does not match its MD5"},
        {"MD5 of several blocks differs",
         Http(Dime(DownloadReply({{"u.bin", large.size(), Md5(large.substr(1))}}), {{"u.bin", large}}), "200 OK",
              "application/dime"),
         "does not match its MD5"},
        {"attachment missing", Http(Dime(DownloadReply({{"u.bin", a.size(), Md5(a)}}), {}), "200 OK", "application/dime"),
         "did not arrive whole"},
        {"dropped in the middle", Http(good, "200 OK", "application/dime").substr(0, 40000), ""},
        {"id leaving the folder",
         Http(Dime(DownloadReply({{"../u.bin", a.size(), Md5(a)}}), {{"../u.bin", a}}), "200 OK", "application/dime"), ""},
        {"id with a backslash",
         Http(Dime(DownloadReply({{"a\\u.bin", a.size(), Md5(a)}}), {{"a\\u.bin", a}}), "200 OK", "application/dime"), ""},
    };
    ShortTimeouts timeouts;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HelpDeskPeer peer(test.reply, Mode::Reply);
        auto client = Client(peer.Url());
        client->SetDownloadFolder(downloads.c_str());
        xUpdateServiceType__DownloadUpdateRequestBODY rq;
        rq.DownloadUpdateRequestPart.resize(1);
        xUpdateServiceType__DownloadUpdateResponseBODY rs;
        EXPECT_FALSE(client->DownloadUpdate(rq, rs));
        EXPECT_NE(std::string(client->GetLastError()).find(test.error), std::string::npos) << client->GetLastError();
        EXPECT_TRUE(FilesIn(downloads).empty());
        EXPECT_TRUE(FilesIn(temp.path()).size() <= 4u);  // nothing written beside the folder
        EXPECT_FALSE(fs::exists(temp.path() / "u.bin"));
        EXPECT_TRUE(rs.DownloadUpdateResponsePart.empty());
    }
}

// Python's own HTTP server as the peer, replaying an envelope and a DIME
// message per SOAP action.
TEST_F(UpdateTest, PythonPeerServesInfoAndDownload) {
    const std::string file = RandomBytes(100000, 9);
    WriteFile(temp.path() / "DownloadUpdateInfo.xml",
              Envelope(kNs,
                       "<t:DownloadUpdateInfoResponse><t:DownloadUpdateInfoResponseBODY><t:AuthStatus>successful"
                       "</t:AuthStatus><t:DownloadUpdateInfoResponsePart UUID=\"u\"><t:ApplicationStatus>noupdate"
                       "</t:ApplicationStatus></t:DownloadUpdateInfoResponsePart></t:DownloadUpdateInfoResponseBODY>"
                       "</t:DownloadUpdateInfoResponse>"));
    WriteFile(temp.path() / "DownloadUpdate.dime",
              Dime(DownloadReply({{"setup.exe", file.size(), Md5(file)}}), {{"setup.exe", file}}));
    std::system(("/usr/bin/python3 " MZ_HELPDESK_STUB " " + temp.path().string() + " 2 &").c_str());
    // The stub writes its port once it listens: up to a minute on a loaded machine.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !fs::exists(temp.path() / "port") && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(temp.path() / "port"));
    auto client = Client("http://127.0.0.1:" + ReadFile(temp.path() / "port") + "/cgi");

    xUpdateServiceType__DownloadUpdateInfoRequestBODY info;
    info.DownloadUpdateInfoRequestPart.resize(1);
    xUpdateServiceType__DownloadUpdateInfoResponseBODY infoReply;
    ASSERT_TRUE(client->DownloadUpdateInfo(info, infoReply)) << client->GetLastError();
    ASSERT_EQ(infoReply.DownloadUpdateInfoResponsePart.size(), 1u);
    EXPECT_EQ(infoReply.DownloadUpdateInfoResponsePart[0].ApplicationStatus, ApplicationStatus_noupdate);

    client->SetDownloadFolder(downloads.c_str());
    xUpdateServiceType__DownloadUpdateRequestBODY download;
    download.DownloadUpdateRequestPart.resize(1);
    xUpdateServiceType__DownloadUpdateResponseBODY downloaded;
    ASSERT_TRUE(client->DownloadUpdate(download, downloaded)) << client->GetLastError();
    EXPECT_EQ(ReadFile(downloads / "setup.exe"), file);
    EXPECT_TRUE(xml.XPath(ReadFile(temp.path() / "request-2"),
                          "count(" + BodyPath("DownloadUpdateRequest/DownloadUpdateRequestBODY/Credential") + ")=1"));
}

TEST_F(UpdateTest, DownloadWithoutAFolderAsksNothing) {
    HelpDeskPeer peer("", HelpDeskPeer::Mode::Drop);
    auto client = Client(peer.Url());
    xUpdateServiceType__DownloadUpdateRequestBODY rq;
    xUpdateServiceType__DownloadUpdateResponseBODY rs;
    EXPECT_FALSE(client->DownloadUpdate(rq, rs));
    EXPECT_STREQ(client->GetLastError(), "No download folder is set");
    EXPECT_EQ(peer.Headers(), "");
}

// ---------------------------------------------------------------- saved descriptions

TEST_F(UpdateTest, ReadApplicationFileTable) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        bool ok;
        const char* uuid;
        const char* appName;
        std::size_t parts;
        const char* error;  // "" for any
    };
    const std::string ns = kNs;
    const std::string full = "<?xml version=\"1.0\"?><Saved xmlns:t=\"" + ns + "\" UUID=\"" + kAppUuid +
                             "\"><t:ApplicationName Name=\"Office\"/><t:Other>skipped</t:Other>"
                             "<t:ApplicationPart Size=\"3\" UnpackedSize=\"4\"><t:InstallerType>full</t:InstallerType>"
                             "</t:ApplicationPart><t:ApplicationPart Size=\"5\" UnpackedSize=\"6\"/></Saved>";
    std::vector<Case> cases = {
        {"missing file", nullptr, false, "", "kept", 0, "Can not open file"},
        {"malformed XML", "<Saved UUID=\"x\"><t:ApplicationPart", false, "", "kept", 0, ""},
        {"empty root", "<?xml version=\"1.0\"?><Saved/>", true, "", "kept", 0, ""},
        {"full description", full.c_str(), true, kAppUuid, "Office", 2, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::path file = temp.path() / "app.xml";
        fs::remove(file);
        if (test.content) WriteFile(file, test.content);
        auto client = Client("http://127.0.0.1:9/");
        xUpdateServiceType__Application app;
        app.ApplicationName.Name = "kept";
        app.UUID = "before";
        EXPECT_EQ(client->ReadApplicationFile(file.c_str(), app), test.ok) << client->GetLastError();
        if (test.ok) {
            EXPECT_EQ(app.UUID, test.uuid);
            EXPECT_EQ(app.ApplicationName.Name, test.appName);
            EXPECT_EQ(app.ApplicationPart.size(), test.parts);
        } else {
            EXPECT_NE(std::string(client->GetLastError()).find(test.error), std::string::npos);
            EXPECT_STRNE(client->GetLastError(), "");
        }
    }
}

// ---------------------------------------------------------------- contract

TEST_F(UpdateTest, SettingsGiveNamespacesAndActions) {
    const std::string wsdl = ReadFile(std::string(MZ_UPDATE_GENERATED_DIR) + "/UpdateService.wsdl");
    for (const char* op : {"GetUpdateInfo", "DownloadUpdateInfo", "DownloadUpdate"})
        EXPECT_NE(wsdl.find(std::string("/UpdateService?action=") + op + "\""), std::string::npos) << op;

    ContractSettings saved = GetContractSettings();
    ContractSettings moved;
    moved.actionHost = "act.example.invalid";
    moved.schemaHost = "xsd.example.invalid";
    SetContractSettings(moved);
    EXPECT_EQ(SchemaNamespace(moved), "http://xsd.example.invalid/schemas/soap/UpdateService");
    HelpDeskPeer peer(Http(Envelope("http://xsd.example.invalid/schemas/soap/UpdateService",
                                    "<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:AuthStatus>invalid_machine_id"
                                    "</t:AuthStatus></t:UpdateInfoResponseBODY></t:UpdateInfoResponse>")));
    auto client = Client(peer.Url());
    xUpdateServiceType__UpdateInfoRequestBODY rq;
    xUpdateServiceType__UpdateInfoResponseBODY rs;
    EXPECT_TRUE(client->GetUpdateInfo(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.AuthStatus, AuthStatus_invalid_machine_id);
    EXPECT_NE(peer.Headers().find("http://act.example.invalid/UpdateService?action=GetUpdateInfo"), std::string::npos)
        << peer.Headers();
    SetContractSettings(saved);
}

TEST_F(UpdateTest, RecordsStartAtZeroAndCopyDeeply) {
    xUpdateServiceType__ApplicationPart part;
    xUpdateServiceType__Credential credential;
    xUpdateServiceType__DownloadUpdateResponseBODY body;
    EXPECT_EQ(part.Size + part.UnpackedSize + part.Version.Major + part.Version.Build, 0u);
    EXPECT_EQ(part.InstallerType + part.IsActive + credential.mode + body.AuthStatus, 0);
    xUpdateServiceType__Application app;
    app.ApplicationPart.resize(1);
    app.ApplicationPart[0].ApplicationPartFile.resize(1);
    app.ApplicationPart[0].ApplicationPartFile[0].MD5 = "1";
    xUpdateServiceType__Application copy(app);
    copy.ApplicationPart[0].ApplicationPartFile[0].MD5 = "2";
    EXPECT_EQ(app.ApplicationPart[0].ApplicationPartFile[0].MD5, "1");
}

}  // namespace
