// The FTP road against a loopback pyftpdlib server started by the test.
#include "Support.h"

#include "InputLines.h"

#include <mztest/ScriptServer.h>

using namespace fieldlinktest;
using fieldlink::CQuilloImplementation;

namespace {

// pyftpdlib on 127.0.0.1 with the given banner and the test's login.
class FtpServer : public mztest::ScriptServer {
public:
    FtpServer(const fs::path& root, const std::string& banner)
        : ScriptServer(std::string(MZ_SOURCE_DIR) + "/testsupport/ftp_server.py",
                       {root.string(), banner, "surveyor", "s3cret!pw"}) {}
};

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeTempDir("ftp");
        WriteFile(root / "EXEDIR" / "deviceinfo.ini", "[INFO]\r\nDeviceName=Field 7\r\nDeviceID=ID-42\r\n");
        WriteFile(root / "deviceinfo.ini", "[INFO]\r\nDeviceName=Top\r\nDeviceID=T\r\n");
        for (const char* folder : {"JOBS", "TamkoMaps"}) {
            fs::create_directories(root / folder / "Site1");
            fs::create_directories(root / folder / "$tmp");
            WriteFile(root / folder / "a.quillojob", "12345");
            WriteFile(root / folder / "b.txt", "b");
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

std::vector<std::pair<std::u16string, std::u16string>> Listed(const CQuilloImplementation& l) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& j : l.FtpJobs()) out.emplace_back(j.name, j.path);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FtpTest, TheWelcomeTextGivesTheKindAndItsFolders) {
    struct Case {
        std::string banner;
        int kind;
        std::u16string name, id;
        std::u16string folderPath;
    } cases[] = {
        {"Quillo FTP Server ready", 1, u"Field 7", u"ID-42", u"Site1\\Site1"},
        {"PravikFtp server 2.1", 2, u"Top", u"T", u"Site1"},
        {"PravikFtp server and Quillo FTP Server", 1, u"Field 7", u"ID-42", u"Site1\\Site1"},
        {"Some other server", 0, u"Top", u"T", u"Site1\\Site1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        FtpServer server(root, c.banner);
        ASSERT_GT(server.port, 0);
        CQuilloImplementation link;
        char16_t name[260] = {u'x'}, id[260] = {u'x'};
        ASSERT_EQ(link.IPGetDeviceInfo(nullptr, name, nullptr, id), 0);
        EXPECT_EQ(std::u16string(name), u"");
        void* handle = nullptr;
        ASSERT_EQ(link.IPConnectToDevice("127.0.0.1", server.port, "surveyor", "s3cret!pw", &handle), 0);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(link.DeviceKind(), c.kind);
        ASSERT_EQ(link.IPGetDeviceInfo(handle, name, nullptr, id), 0);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(std::u16string(id), c.id);
        int count = -1;
        ASSERT_EQ(link.IPGetMapsCount(handle, &count), 0);
        EXPECT_EQ(count, 2);
        const auto listed = Listed(link);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0], std::make_pair(std::u16string(u"Site1"), c.folderPath));
        EXPECT_EQ(listed[1], std::make_pair(std::u16string(u"a.quillojob"), std::u16string(u"a")));
        uint32_t size = 0;
        const int fileIndex = link.FtpJobs()[0].name == u"a.quillojob" ? 0 : 1;
        ASSERT_EQ(link.IPGetMapInfo(handle, fileIndex, &size, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(size, 5u);
        EXPECT_TRUE(link.Jobs().empty());  // the cable road's list is another
        EXPECT_EQ(link.IPGetMapsCount(handle, nullptr), 2);
        EXPECT_EQ(link.IPDisconnect(handle), 0);
    }
}

TEST_F(FtpTest, ARefusedLoginFailsAndThePasswordIsNeverLogged) {
    FtpServer server(root, "Quillo FTP Server");
    ASSERT_GT(server.port, 0);
    CQuilloImplementation link;
    void* handle = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(link.IPConnectToDevice("127.0.0.1", server.port, "surveyor", "wrong-pass-77", &handle), 1);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(link.IPConnectToDevice("127.0.0.1/x@evil", server.port, "surveyor", "s3cret!pw", &handle), 1);
    EXPECT_EQ(link.IPConnectToDevice("127.0.0.1", server.port, "surveyor", "s3cret!pw", nullptr), 1);
    ASSERT_EQ(link.IPConnectToDevice("127.0.0.1", server.port, "surveyor", "s3cret!pw", &handle), 0);
    link.IPDisconnect(handle);

    // A host of its own logs both logins; the log names the user, never a password.
    // The log goes into the user's data folder, named after the program.
    const std::string host = FIELDLINK_FTPLOG;
    const fs::path data = root / "user data";
    const std::string out = Shell("cd '" + root.string() + "' && MZ_APPDATA_DIR='" + data.string() + "' '" + host + "' " +
                                  std::to_string(server.port) + " surveyor wrong-pass-77 's3cret!pw'");
    EXPECT_EQ(out, "1\n0\n");
    const std::string text = ReadFile((data / "MorvexZava" / "logs" / (fs::path(host).filename().string() + ".log")).string());
    EXPECT_NE(text.find("IPConnectToDevice: address='127.0.0.1'"), std::string::npos) << text;
    EXPECT_NE(text.find("user='surveyor'"), std::string::npos);
    EXPECT_EQ(text.find("s3cret!pw"), std::string::npos);
    EXPECT_EQ(text.find("wrong-pass-77"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "deviceino.ini"));
    EXPECT_FALSE(fs::exists("deviceino.ini"));
}

}  // namespace

namespace {

TEST(FtpListing, UnixAndDosLinesAreRead) {
    const std::time_t now = 1798761600;  // 2027-01-01 00:00:00 UTC
    struct Case {
        std::string line;
        bool ok;
        std::string name;
        bool folder;
        uint64_t size;
        std::time_t time;  // date -u -d '<date>' +%s
    } cases[] = {
        {"drwxrwxrwx   2 owner    group        4096 Dec 27 01:23 Site 1", true, "Site 1", true, 4096, 1798334580},
        {"-rw-r--r--   1 owner    group       12345 Mar 03  2025 a.quillojob\r", true, "a.quillojob", false, 12345, 1740960000},
        {"12-27-26  01:23PM       <DIR>          Site1", true, "Site1", true, 0, 1798377780},
        {"03-03-25  12:05AM                 7 b.quillojob", true, "b.quillojob", false, 7, 1740960300},
        {"total 12", false, "", false, 0, 0},
        {"-rw-r--r--   1 owner    group       12345 Mar 03  2025", false, "", false, 0, 0},
        {"", false, "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fieldlink::FtpListEntry e;
        ASSERT_EQ(fieldlink::ParseListLine(c.line, now, e), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.folder, c.folder);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.time, c.time);
    }
}

}  // namespace
