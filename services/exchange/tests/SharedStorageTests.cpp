// Shared storage served by the dispatcher: transfers, server messages and the
// root folder that every request path is confined to.
#include "ServiceTestHost.h"
#include "mztest/KillHarness.h"

using namespace mztest;
namespace ss = corvane::shared_storage;

namespace {

// Counts the calls and keeps the latest amount done; the total is ignored. Both stay 0 if no
// progress is reported, which the test of the size limit relies on.
struct Progress : corvane::callback::ICallbackProgress {
    void OnProgress(const unsigned int& done, const unsigned int&) override {
        ++calls;
        last = done;
    }
    int calls = 0;
    unsigned int last = 0;
};

// Runs a client against the dispatcher, with a local folder that plays the caller's side apart
// from the served root.
class StoreTest : public ExchangeHost {
protected:
    // The host comes first, because the client needs its factory and URL.
    void SetUp() override {
        ExchangeHost::SetUp();
        client.reset(clientFactory->CreateSharedStorageService(url.c_str()));
        local = temp.path() / "local";
        fs::create_directories(local);
        // The folder is created only afterwards, so setting a path that does not exist yet has to
        // succeed.
        ASSERT_TRUE(client->SetTempFolder((temp.path() / "clientstage").c_str()));
        fs::create_directories(temp.path() / "clientstage");
    }
    // Returns a std::string so that comparisons look at the characters and not at pointers.
    std::string Error() const { return client->GetLastError(); }
    // Every file under a folder, for before-and-after comparisons.
    static std::string Listing(const fs::path& folder) {
        std::string out;
        // Only paths are collected, so equal listings say nothing about file contents. By default
        // the iterator lists a link to a folder without entering it.
        for (const auto& e : fs::recursive_directory_iterator(folder)) out += e.path().string() + "\n";
        return out;
    }

    std::unique_ptr<ss::client::ISharedStorageService> client;
    fs::path local;
};

void CancelNull(const void*, ss::server::IFileManageRequest* r) { r->Cancel(nullptr); }
void CancelEmpty(const void*, ss::server::IFileManageRequest* r) { r->Cancel(""); }
void CancelCopy(const void*, ss::server::IFileExchangeRequest* r) { r->Cancel(""); }

}  // namespace

TEST_F(StoreTest, UploadAndDownloadStreamWithProgress) {
    // 5 << 20 is 5242880 bytes, the amount that the last progress call of the upload has to
    // report.
    std::string bytes = RandomBytes(5 << 20, 1);
    WriteFile(local / "in.bin", bytes);
    Progress up, down;
    ASSERT_TRUE(client->UploadFile((local / "in.bin").c_str(), "in.bin", &up)) << Error();
    // How many times progress is reported is left open; it just has to happen.
    EXPECT_GT(up.calls, 0);
    EXPECT_EQ(up.last, 5u << 20);
    ASSERT_TRUE(client->DownloadFile("in.bin", (local / "out.bin").c_str(), &down)) << Error();
    EXPECT_GT(down.calls, 0);
    // cmp prints nothing and exits with 0 for equal files, so "same" appears only when every byte
    // matches.
    EXPECT_EQ(Shell("cmp " + (local / "in.bin").string() + " " + (local / "out.bin").string() + " && echo same"), "same\n");
    // Both sides use a staging folder, and neither may keep a leftover after a finished transfer.
    EXPECT_TRUE(fs::is_empty(staging));
    EXPECT_TRUE(fs::is_empty(temp.path() / "clientstage"));
}

// A download killed at random moments over an older file of its name: the
// local file is the older one or the whole download, never a part.
TEST_F(StoreTest, AKilledDownloadLeavesTheOlderFileOrTheWholeOne) {
    // The two contents differ in length and bytes, so a partly written file can equal neither of
    // them.
    const std::string bytes = RandomBytes(6 << 20, 7), older = "an older file\n";
    WriteFile(local / "in.bin", bytes);
    ASSERT_TRUE(client->UploadFile((local / "in.bin").c_str(), "in.bin", nullptr)) << Error();
    const fs::path out = local / "out.bin";
    WriteFile(out, older);
    mztest::KillAtRandomMoments(
        20,
        [&](int) {
            // Throwing keeps a download that fails on its own from passing for one that finished.
            if (!client->DownloadFile("in.bin", out.c_str(), nullptr)) throw std::runtime_error(Error());
        },
        [&](const mztest::KillRun& run) {
            // Round 0 has to finish normally, which shows that the download works when it is left
            // alone. Inside a lambda a failed ASSERT leaves only the lambda, not the test.
            if (run.round == 0) ASSERT_EQ(run.exitCode, 0);
            const std::string now = ReadFile(out);
            // Prints the size and not the content, which may be 6 MiB of random bytes.
            EXPECT_TRUE(now == older || now == bytes) << run.When() << ": " << now.size() << " bytes";
            // Puts the older file back for the next round. Without this, a finished download would
            // leave the whole file in place, and a later round that did nothing would pass too.
            WriteFile(out, older);
        });
}

TEST_F(StoreTest, ServerMessages) {
    WriteFile(root / "a.txt", "a");
    fs::create_directories(root / "dir");
    // The cases depend on their order: the missing download asks for the a.txt that the case
    // before it deleted, and the last copy uses the folder "new" that was just created. The calls
    // are stored as functions so that they run in the loop and not while the table is built.
    struct Case {
        const char* what;
        std::function<bool()> call;
        bool ok;
        const char* message;  // the texts the server composes, joined as it joins them
    } cases[] = {
        {"delete a folder", [&] { return client->DeleteFile("dir"); }, false, "Delete file "},
        {"delete a file", [&] { return client->DeleteFile("a.txt"); }, true, nullptr},
        {"download missing", [&] { return client->DownloadFile("a.txt", (local / "x").c_str(), nullptr); }, false,
         "Download file  failed. : Invalid file path"},
        {"upload missing local", [&] { return client->UploadFile((local / "none").c_str(), "n", nullptr); }, false,
         "Invalid file path"},
        {"create folder", [&] { return client->CreateFolder("new"); }, true, nullptr},
        {"copy into missing folder", [&] { return client->CopyFile("new", "nofolder/x/y"); }, false, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.ok) << c.what << ": " << Error();
        // A null message means that the case does not check the text.
        if (c.message) {
            EXPECT_EQ(Error(), c.message) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(root / "a.txt"));
    EXPECT_TRUE(fs::is_directory(root / "new"));
    // Starts as true, so the false expected below must have been written by the call.
    bool exists = true;
    ASSERT_TRUE(client->IsFileExists("nothing", &exists));
    EXPECT_FALSE(exists);
    ASSERT_TRUE(client->IsFileExists("dir", &exists));
    EXPECT_TRUE(exists);
    // A path outside the root makes the call fail, which is different from a successful answer
    // that the file does not exist.
    EXPECT_FALSE(client->IsFileExists("../outside", &exists));
}

TEST_F(StoreTest, CancelAlwaysCancels) {
    WriteFile(root / "keep.txt", "k");
    int key = 0;
    storeService->OnDeleteFile().Attach(&CancelNull, &key);
    EXPECT_FALSE(client->DeleteFile("keep.txt"));
    EXPECT_EQ(Error(), "Delete file  failed. Cancel request");
    // Removes the null-reason handler, so the next refusal can come only from the one with the
    // empty reason.
    storeService->OnDeleteFile().Detach(&key);
    storeService->OnDeleteFile().Attach(&CancelEmpty, &key);
    EXPECT_FALSE(client->DeleteFile("keep.txt"));  // an empty reason cancels too
    EXPECT_EQ(Error(), "Delete file  failed. Cancel request");
    // Copying has its own event and request type, so its cancel is tested apart from the delete
    // handler that is still attached.
    storeService->OnCopyFile().Attach(&CancelCopy, &key);
    EXPECT_FALSE(client->CopyFile("keep.txt", "copy.txt"));
    EXPECT_EQ(Error(), "Copy file  failed. Cancel request");
    // The refusals must also have had no effect: the source is still there and no copy exists.
    EXPECT_TRUE(fs::exists(root / "keep.txt"));
    EXPECT_FALSE(fs::exists(root / "copy.txt"));
}

TEST_F(StoreTest, PathsStayUnderTheRoot) {
    fs::path outside = temp.path() / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "secret.txt", "s");
    // A request such as link/secret.txt holds no ".." and looks as if it were inside the root;
    // only following the link shows that it leads out.
    fs::create_symlink(outside, root / "link");
    WriteFile(root / "mine.txt", "m");
    // Taken over the whole temp folder, so it covers the root, the outside folder, staging and the
    // local side together.
    std::string before = Listing(temp.path());
    std::string absoluteOutside = (outside / "secret.txt").string();
    // The table mixes the ways out of the root: "..", absolute paths, a link, and backslashes as
    // separators. An empty path and ".." are tried for deleting a folder, since they would name
    // the root itself or its parent.
    struct Case {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"delete ../", [&] { return client->DeleteFile("../outside/secret.txt"); }},
        {"delete absolute", [&] { return client->DeleteFile(absoluteOutside.c_str()); }},
        {"delete through link", [&] { return client->DeleteFile("link/secret.txt"); }},
        {"delete folder ..", [&] { return client->DeleteFolder(".."); }},
        {"delete the root", [&] { return client->DeleteFolder(""); }},
        {"download through link", [&] { return client->DownloadFile("link/secret.txt", (local / "s").c_str(), nullptr); }},
        {"copy out", [&] { return client->CopyFile("mine.txt", "../outside/mine.txt"); }},
        {"move in from outside", [&] { return client->MoveFile(absoluteOutside.c_str(), "stolen.txt"); }},
        {"upload out",
         [&] {
             WriteFile(local / "u", "u");
             return client->UploadFile((local / "u").c_str(), "..\\outside\\u", nullptr);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        // This wording is part of the server's own messages, so a broken connection would not pass
        // for a refusal.
        EXPECT_NE(Error().find(" failed. "), std::string::npos) << c.what << ": " << Error();
    }
    // The upload case wrote this file after the snapshot, so it has to go before the listings are
    // compared.
    fs::remove(local / "u");
    EXPECT_EQ(Listing(temp.path()), before);
    EXPECT_TRUE(fs::is_empty(staging));

    // A folder copied with a link that points out keeps the link, not the outside file.
    fs::create_directories(root / "withlink");
    fs::create_symlink(outside / "secret.txt", root / "withlink" / "s");
    ASSERT_TRUE(client->CopyFile("withlink", "copied")) << Error();
    EXPECT_TRUE(fs::is_symlink(root / "copied" / "s"));
    // The copied link is treated like the original one: reading through it is refused, and the
    // next check makes sure that no empty local file is left behind.
    EXPECT_FALSE(client->DownloadFile("copied/s", (local / "s").c_str(), nullptr));
    EXPECT_FALSE(fs::exists(local / "s"));
}

TEST_F(StoreTest, InlineUploadAndForeignContentIdsAreRefused) {
    // Covers staging as well as the root, since data could be left in either.
    std::string before = Listing(root) + Listing(staging);
    std::string envelope =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:s=\"urn:SharedStorage\"><SOAP-ENV:Body><s:xUploadFileRequest><s:FilePath>x.bin</s:FilePath>"
        "<s:FileData>aGVsbG8=</s:FileData></s:xUploadFileRequest></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    std::string reply = Post(envelope, "text/xml");
    EXPECT_NE(reply.find("<xSharedStorageNS:Code>-1</xSharedStorageNS:Code>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Upload file  failed, must be used MTOM method"), std::string::npos) << reply;

    // An MTOM upload whose content id is a path, not a braced GUID.
    std::string mime =
        "--b\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\nContent-ID: <root>\r\n\r\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:s=\"urn:SharedStorage\" xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><SOAP-ENV:Body>"
        "<s:xUploadFileRequest><s:FilePath>x.bin</s:FilePath><s:FileData><xop:Include href=\"cid:..\\..\\x\"/>"
        "</s:FileData></s:xUploadFileRequest></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-ID: <..\\..\\x>\r\n\r\nEVIL\r\n--b--\r\n";
    // The boundary and the start value have to match the parts written above, or the request would
    // fail as bad MIME before the content id mattered.
    reply = Post(mime,
                 "multipart/related; boundary=b; type=\"application/xop+xml\"; start=\"<root>\"; "
                 "start-info=\"text/xml\"");
    // Either a fault or a failure status is acceptable here; only a report of success is not.
    EXPECT_EQ(reply.find("complete"), std::string::npos) << reply;
    EXPECT_EQ(Listing(root) + Listing(staging), before);
}

TEST_F(StoreTest, FilesOf2GiBAreRefusedBeforeSending) {
    fs::path big = local / "big.bin";
    { std::ofstream(big, std::ios::binary); }
    // 2147483648 is 2 to the power of 31, one more than the largest signed 32-bit value. Being
    // sparse, the file takes hardly any disk space.
    fs::resize_file(big, 2147483648ull);  // sparse
    Progress progress;
    EXPECT_FALSE(client->UploadFile(big.c_str(), "big.bin", &progress));
    // No progress call means that the refusal came before any data was sent.
    EXPECT_EQ(progress.calls, 0);
    EXPECT_NE(Error().find("2 GiB"), std::string::npos) << Error();
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(StoreTest, AnnouncedMessagesOver2GiBAreRefusedBeforeStaging) {
    // Headers that announce 3 GB, then the start of an MTOM upload, then silence.
    std::string id = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";
    // The announced 3000000000 bytes exceed 2 GiB, which is 2147483648, but fit in 32 unsigned
    // bits. The content id is a braced GUID here, so its form gives no reason to refuse. The
    // closing boundary is never sent.
    std::string request =
        "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/related; boundary=b; "
        "type=\"application/xop+xml\"; start=\"<root>\"; start-info=\"text/xml\"\r\nContent-Length: 3000000000\r\n\r\n"
        "--b\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\nContent-ID: <root>\r\n\r\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:s=\"urn:SharedStorage\" "
        "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><SOAP-ENV:Body><s:xUploadFileRequest>"
        "<s:FilePath>big.bin</s:FilePath><s:FileData><xop:Include href=\"cid:" +
        id +
        "\"/></s:FileData>"
        "</s:xUploadFileRequest></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n--b\r\n"
        "Content-Type: application/octet-stream\r\nContent-ID: <" +
        id + ">\r\n\r\n" + std::string(65536, 'z');
    // A plain socket is used because the request must stay incomplete. The send passes
    // MSG_NOSIGNAL, since the server may close early and a SIGPIPE would end the test process.
    int s = ConnectLoopback(port);
    ASSERT_GE(s, 0);
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (int i = 0; i < 100; ++i) {  // the server answers and closes, or times out after 1 s
        pollfd p{s, POLLIN, 0};
        // Waits up to 3 s, longer than the server's own time-out of 1 s, so the server acts first.
        if (::poll(&p, 1, 3000) <= 0) break;
        ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value an error such as a reset; both end the
        // reading, and what has arrived so far is kept.
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(s);
    EXPECT_EQ(reply.find("complete"), std::string::npos) << reply;
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_TRUE(fs::is_empty(staging));
}

namespace {
// Answers only the mask "two". For other masks it returns without touching the list, which gives
// the test a successful but empty listing.
void ListTwo(const void*, ss::server::IFileListRequest* request) {
    // The mask may be null, and a std::string must not be built from a null pointer.
    if (std::string(request->GetFileMask() ? request->GetFileMask() : "") != "two") return;
    ss::xSharedStorageType__xFileItemExtType item;
    item.FileName = "b.obs";
    item.FileSize = 12;
    request->GetFileItems()->push_back(item);
    // The item is reused, so the folder entry keeps the size of 12 from the file before it.
    item.FileName = "c";
    item.IsFolder = true;
    request->GetFileItems()->push_back(item);
}
void CancelList(const void*, ss::server::IFileListRequest* request) { request->Cancel("no"); }
}  // namespace

TEST_F(StoreTest, ListingsAppendToTheCallersVector) {
    int key = 0;
    storeService->OnFileList().Attach(&ListTwo, &key);
    // Starts with one entry, and the size then goes 1, 3, 3: nothing is added for "none", two for
    // "two", and nothing for the canceled call.
    ss::FileItemVector items(1);
    items[0].FileName = "kept";
    ASSERT_TRUE(client->FileList("", "none", &items)) << Error();  // Code 0 and a nil list: nothing added
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(client->FileList("", "two", &items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].FileName, "kept");
    EXPECT_EQ(items[1].FileName, "b.obs");
    EXPECT_EQ(items[1].FileSize, 12u);
    EXPECT_TRUE(items[2].IsFolder);
    int other = 0;
    // The second key leaves ListTwo attached. Its mask still matches, yet the cancel fails the
    // call and none of its entries reach the vector.
    storeService->OnFileList().Attach(&CancelList, &other);
    EXPECT_FALSE(client->FileList("", "two", &items));
    EXPECT_EQ(Error(), "FileList canceled request");  // whatever the reason
    EXPECT_EQ(items.size(), 3u);
}

// Uploads that name no file, and copies or moves of a folder into itself,
// are refused before anything is written; no failure names a server path.
TEST_F(StoreTest, TargetsThatCannotHoldTheEntryAreRefusedLeavingNothing) {
    WriteFile(local / "u.bin", "upload");
    fs::create_directories(root / "a" / "b");
    WriteFile(root / "a" / "f.txt", "f");
    WriteFile(root / "keep.txt", "k");
    // Taken once after the setup and compared after each case, so a stray entry is reported with
    // the case that made it.
    const std::string before = Listing(root);
    // The targets fail for different reasons: an empty path names the root, a/b is an existing
    // folder, a/b/c lies inside its own source, and ./keep.txt is another spelling of keep.txt.
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* reason;
    } cases[] = {
        {"upload to the root", [&] { return client->UploadFile((local / "u.bin").c_str(), "", nullptr); },
         "the target is not a file name"},
        {"upload onto a folder", [&] { return client->UploadFile((local / "u.bin").c_str(), "a/b", nullptr); },
         "the target is not a file name"},
        {"copy a folder into itself", [&] { return client->CopyFile("a", "a/b/c"); },
         "a folder cannot be copied or moved into itself"},
        {"move a folder into itself", [&] { return client->MoveFile("a", "a/b"); },
         "a folder cannot be copied or moved into itself"},
        {"copy a file onto itself", [&] { return client->CopyFile("keep.txt", "./keep.txt"); },
         "the source and the destination are the same"},
        {"copy onto the root", [&] { return client->CopyFile("keep.txt", ""); },
         "the destination must name an entry inside the shared folder"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        // Looks for part of the text, since the server puts the name of the operation in front of
        // the reason.
        EXPECT_NE(Error().find(c.reason), std::string::npos) << c.what << ": " << Error();
        EXPECT_EQ(Listing(root), before) << c.what;
        EXPECT_TRUE(fs::is_empty(staging)) << c.what;
    }
    // A file system failure tells its reason without the server's folders.
    EXPECT_FALSE(client->CopyFile("missing.txt", "copy.txt"));
    // The message may say what went wrong, but the server's absolute root path must not appear in
    // it.
    EXPECT_EQ(Error().find(root.string()), std::string::npos) << Error();
    EXPECT_NE(Error().find("No such file"), std::string::npos) << Error();
    // Copying a folder beside itself still works.
    EXPECT_TRUE(client->CopyFile("a", "a2")) << Error();
    // The name a2 begins with the text "a" without lying inside folder a, so a check that compared
    // bare text prefixes would refuse this copy. The content is read because a listing shows only
    // names.
    EXPECT_EQ(ReadFile(root / "a2" / "f.txt"), "f");
}
