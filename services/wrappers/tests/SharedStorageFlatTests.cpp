// The SHS_ functions against our shared-storage server on loopback, and
// against one-shot peers for replies our server never sends.
#include "ServiceTestHost.h"
#include "SharedStorageFlat.h"
#include "HostText.h"

#include <cstring>
#include <regex>
#include <set>

using namespace mztest;
namespace ss = corvane::shared_storage;

namespace {

std::vector<std::pair<uint32_t, uint32_t>> gProgress;
void OnProgress(uint32_t done, uint32_t total) { gProgress.emplace_back(done, total); }

struct Context {
    explicit Context(const std::string& url) : handle(SHS_CreateContext(url.c_str())) {}
    ~Context() { SHS_DestroyContext(handle); }
    std::string Error() const {
        const char* text = SHS_GetLastError(handle);
        return text ? text : "(null)";
    }
    SHS_Context* handle;
};

// Lists what the test put into the folder, with sizes and kinds of its own.
void ListForHost(const void*, ss::server::IFileListRequest* request) {
    auto* items = request->GetFileItems();
    for (const auto& entry : fs::directory_iterator(request->GetFilePath())) {
        ss::xSharedStorageType__xFileItemExtType item;
        item.FileName = entry.path().filename().string();
        item.FilePath = entry.path().string();
        item.IsFolder = entry.is_directory();
        item.FileSize = entry.is_directory() ? 0 : entry.file_size();
        items->push_back(item);
    }
    if (request->GetFileMask() && std::string(request->GetFileMask()) == "big") {
        ss::xSharedStorageType__xFileItemExtType item;
        item.FileName = std::string(59, 'n');
        item.FilePath = std::string(300, 'p');
        item.FileSize = (1ull << 32) + 5;
        item.IsFolder = true;
        items->push_back(item);
    }
}

}  // namespace

using FlatTest = ExchangeHost;

TEST_F(FlatTest, TransfersAreIdenticalAndReportProgress) {
    Context c(url);
    fs::path in = temp.path() / "in.bin", out = temp.path() / "out.bin";
    WriteFile(in, RandomBytes(5 << 20, 7));
    gProgress.clear();
    ASSERT_TRUE(SHS_UploadFile(c.handle, in.c_str(), "up/../in.bin", &OnProgress)) << c.Error();
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.back().first, 5u << 20);
    gProgress.clear();
    ASSERT_TRUE(SHS_DownloadFile(c.handle, "in.bin", out.c_str(), &OnProgress)) << c.Error();
    EXPECT_FALSE(gProgress.empty());
    EXPECT_EQ(Shell("cmp " + in.string() + " " + out.string() + " && echo same"), "same\n");
    ASSERT_TRUE(SHS_UploadFile(c.handle, in.c_str(), "again.bin", nullptr));  // no callback, no notice
    EXPECT_TRUE(fs::is_empty(staging));
}

TEST_F(FlatTest, ListingRecords) {
    Context c(url);
    int key = 0;
    storeService->OnFileList().Attach(&ListForHost, &key);
    fs::create_directories(root / "empty");
    EXPECT_EQ(SHS_FileList(c.handle, "empty", ""), nullptr);  // an empty folder gives null

    std::string name60(60, 'x');
    WriteFile(root / "full" / "x", "");
    fs::create_directories(root / "full");
    WriteFile(root / "full" / name60, "12345");
    SHS_FileItemList* list = SHS_FileList(c.handle, "full", "big");
    ASSERT_NE(list, nullptr) << c.Error();
    ASSERT_EQ(list->count, 2u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(list->items);
    // Record layout: FileName 0..59, FilePath 60..319, FileSize 320 (LE), IsFolder 328, zeros to 335.
    EXPECT_EQ(std::memcmp(bytes, name60.data(), 60), 0);  // 60 bytes, no terminator
    EXPECT_EQ(bytes[320], 5);
    EXPECT_EQ(bytes[324], 0);
    EXPECT_EQ(bytes[328], 0);
    const unsigned char* second = bytes + 336;
    EXPECT_EQ(second[59], 0);  // a 59-byte name keeps one zero byte
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 60), 260), std::string(260, 'p'));
    const unsigned char size[8] = {5, 0, 0, 0, 1, 0, 0, 0};  // 2^32 + 5
    EXPECT_EQ(std::memcmp(second + 320, size, 8), 0);
    EXPECT_EQ(second[328], 1);
    for (int i = 329; i < 336; ++i) EXPECT_EQ(second[i], 0) << i;
    SHS_FreeFileItemList(nullptr, list);
    SHS_FreeFileItemList(c.handle, nullptr);
}

TEST_F(FlatTest, ExistsFlagAndStaleErrorText) {
    Context c(url);
    fs::create_directories(root / "dir");
    struct Case {
        const char* path;
        bool result;
        bool flag;  // true = 1, false = 0; untouched on failure (starts as 1)
    } cases[] = {{"dir", true, true}, {"nothing", true, false}, {"../outside", false, true}};
    for (const auto& k : cases) {
        bool flag = true;
        EXPECT_EQ(SHS_IsFileExists(c.handle, k.path, &flag), k.result) << k.path;
        EXPECT_EQ(flag, k.flag) << k.path;
    }
    std::string failure = c.Error();
    EXPECT_EQ(failure, "Is file exists failed. Path outside the shared folder");
    const char* text = SHS_GetLastError(c.handle);
    EXPECT_TRUE(SHS_CreateFolder(c.handle, "made"));
    EXPECT_STREQ(text, failure.c_str());  // unchanged by other calls
    EXPECT_EQ(c.Error(), failure);        // a success does not clear it
    EXPECT_FALSE(SHS_SetURL(c.handle, ""));
    EXPECT_TRUE(SHS_CreateFolder(c.handle, "made2"));  // still the old URL
}

TEST(FlatContext, UnusableContexts) {
    EXPECT_EQ(SHS_GetLastError(nullptr), nullptr);
    bool flag = true;
    EXPECT_FALSE(SHS_IsFileExists(nullptr, "x", &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(SHS_FileList(nullptr, "", ""), nullptr);
    EXPECT_FALSE(SHS_UploadFile(nullptr, "a", "b", &OnProgress));
    SHS_DestroyContext(nullptr);
    Context c("http://127.0.0.1:1/");
    EXPECT_STREQ(SHS_GetLastError(c.handle), "");  // no failure yet: empty, not null
}

TEST(FlatContext, HostCodePageTextsComeBackAsUtf8) {
    // The server's message holds the single byte 0xE9, as a CP1252 host writes it.
    OneShotPeer peer(HttpSoapReply("<s:xStatus><s:Code>-1</s:Code><s:Message>caf\xE9</s:Message></s:xStatus>"));
    Context c(peer.Url());
    EXPECT_FALSE(SHS_DeleteFile(c.handle, "x"));
    EXPECT_EQ(c.Error(), "caf\xC3\xA9");
    struct Case {
        const char* in;
        const char* out;  // CP1252 table: 0x80 is the euro sign U+20AC
    } cases[] = {{"plain", "plain"}, {"caf\xC3\xA9", "caf\xC3\xA9"}, {"\x80", "\xE2\x82\xAC"}, {"\xC3", "\xC3\x83"}};
    for (const auto& k : cases) EXPECT_EQ(exchangewrap::ToUtf8(k.in), k.out) << k.in;
}

TEST(FlatContext, EveryUploadCarriesAFreshContentId) {
    corvane::settings::SetTimeouts({1, 1, 1});
    TempDir temp;
    WriteFile(temp.path() / "f", "data");
    std::set<std::string> ids;
    std::regex id("Content-ID: <?(\\{[0-9A-F-]{36}\\})>?\r\n");
    for (int i = 0; i < 2; ++i) {
        OneShotPeer peer(HttpSoapReply("<s:xStatus><s:Code>0</s:Code><s:Message/></s:xStatus>"));
        Context c(peer.Url());
        EXPECT_TRUE(SHS_UploadFile(c.handle, (temp.path() / "f").c_str(), "f", nullptr)) << c.Error();
        std::smatch m;
        std::string request = peer.Request();
        ASSERT_TRUE(std::regex_search(request, m, id)) << request;
        ids.insert(m[1]);
    }
    EXPECT_EQ(ids.size(), 2u);
}

TEST(FlatContext, BrokenDownloadRepliesLeaveNothingBehind) {
    corvane::settings::SetTimeouts({1, 1, 1});
    TempDir temp;
    fs::path stage = temp.path() / "stage";
    fs::create_directories(stage);
    const std::string id = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";
    std::string root =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:s=\"urn:SharedStorage\" xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><SOAP-ENV:Body>"
        "<s:xDownloadFileResponse><s:Status><s:Code>0</s:Code><s:Message/></s:Status><s:FileData>"
        "<xop:Include href=\"cid:" +
        id +
        "\"/></s:FileData></s:xDownloadFileResponse></SOAP-ENV:Body>"
        "</SOAP-ENV:Envelope>";
    std::string mime =
        "--b\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n"
        "Content-ID: <root>\r\n\r\n" +
        root +
        "\r\n--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-ID: <" +
        id + ">\r\n\r\n" + std::string(100000, 'z');
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; boundary=b; type=\"application/xop+xml\"; "
        "start=\"<root>\"; start-info=\"text/xml\"\r\n";
    struct Case {
        const char* what;
        std::string reply;
    } cases[] = {
        // The peer closes in the middle of the attachment.
        {"dropped", head + "Content-Length: 500000\r\n\r\n" + mime},
        // The peer announces more than an attachment may hold.
        {"oversized", head + "Content-Length: 3000000000\r\n\r\n" + mime},
    };
    // The client stages downloads in the temporary folder it finds at creation.
    std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", stage.c_str(), 1);
    for (const auto& k : cases) {
        OneShotPeer peer(k.reply);
        Context c(peer.Url());
        SHS_Context* h = c.handle;
        ASSERT_TRUE(h);
        fs::path target = temp.path() / "target.bin";
        EXPECT_FALSE(SHS_DownloadFile(h, "x", target.c_str(), nullptr)) << k.what;
        EXPECT_NE(c.Error(), "") << k.what;
        EXPECT_FALSE(fs::exists(target)) << k.what;
        (void)peer.Request();
    }
    if (savedTmp.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    EXPECT_TRUE(fs::is_empty(stage));
}
