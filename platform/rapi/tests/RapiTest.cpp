#include "platform/Rapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace platform::rapi;

namespace {

struct TempRoot {
    TempRoot() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("rapi-test-" + std::to_string(rd()));
        fs::create_directories(path / "fs");
    }
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void Write(const std::string& rel, const std::string& bytes) const {
        fs::create_directories((path / "fs" / rel).parent_path());
        std::ofstream(path / "fs" / rel, std::ios::binary) << bytes;
    }
    fs::path path;
};

std::string ReadAll(IRapiFile& f) {
    std::string out(64, '\0');
    uint32_t got = 0;
    std::string all;
    while (f.Read(out.data(), 64, got) && got > 0) all.append(out.data(), got);
    return all;
}

class RapiTest : public ::testing::Test {
protected:
    TempRoot root;
    FolderDevice device{root.path};
};

TEST_F(RapiTest, DevicePathsMapIntoFsWithoutRegardToCaseAndNeverLeaveIt) {
    root.Write("Storage/Quillo/crs.db3", "x");
    fs::create_directories(root.path / "outside");
    fs::create_directory_symlink(root.path / "outside", root.path / "fs" / "link");
    const fs::path fsRoot = root.path / "fs";
    struct Case {
        std::u16string device;
        std::optional<fs::path> host;
    } cases[] = {
        {u"\\Storage\\Quillo\\crs.db3", fsRoot / "Storage/Quillo/crs.db3"},
        {u"\\STORAGE\\quillo\\CRS.DB3", fsRoot / "Storage/Quillo/crs.db3"},  // existing names win
        {u"/Storage/Quillo/new.txt", fsRoot / "Storage/Quillo/new.txt"},     // '/' as separator, missing leaf kept
        {u"\\", fsRoot},
        {u"\\Storage\\..\\..\\etc\\passwd", std::nullopt},
        {u"\\Storage\\.\\Quillo", std::nullopt},
        {u"C:\\Windows", std::nullopt},
        {u"\\link\\secret", std::nullopt},  // a link out of fs/
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device.begin(), c.device.end()));
        EXPECT_EQ(device.MapPath(c.device), c.host);
    }
}

TEST_F(RapiTest, FindListsMatchingEntriesInNameOrderWithStatSizesAndTimes) {
    root.Write("Jobs/b.quillojob", "12345");
    root.Write("Jobs/A.quillojob", "1");
    root.Write("Jobs/notes.txt", "");
    fs::create_directories(root.path / "fs/Jobs/sub");
    auto all = device.FindFiles(u"\\jobs\\*.*");
    ASSERT_TRUE(all);
    std::vector<std::u16string> names;
    for (const auto& d : *all) names.push_back(d.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A.quillojob", u"b.quillojob", u"notes.txt", u"sub"}));
    EXPECT_TRUE((*all)[3].IsFolder());
    EXPECT_EQ((*all)[1].size, 5u);
    struct stat st {};
    ASSERT_EQ(::stat((root.path / "fs/Jobs/b.quillojob").c_str(), &st), 0);
    EXPECT_EQ((*all)[1].written, UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));

    struct Case {
        std::u16string pattern;
        std::size_t count;  // 0: no search handle
    } cases[] = {{u"\\Jobs\\*.QUILLOJOB", 2}, {u"\\Jobs\\?.quillojob", 2}, {u"\\Jobs\\b*", 1},     {u"\\Jobs\\notes.txt", 1},
                 {u"\\Jobs\\sub", 1},         {u"\\Jobs\\*.xml", 0},       {u"\\Nowhere\\*.*", 0}, {u"\\Jobs\\sub\\*.*", 0}};
    for (const Case& c : cases) {
        auto found = device.FindFiles(c.pattern);
        EXPECT_EQ(found ? found->size() : 0u, c.count) << std::string(c.pattern.begin(), c.pattern.end());
    }
    EXPECT_EQ(device.LastError(), kErrorFileNotFound);
}

TEST_F(RapiTest, FilesAndFoldersFollowTheRemoteCalls) {
    // One level at a time, as the device creates folders.
    EXPECT_FALSE(device.CreateDirectory(u"\\A\\B"));
    EXPECT_EQ(device.LastError(), kErrorPathNotFound);
    EXPECT_TRUE(device.CreateDirectory(u"\\A"));
    EXPECT_FALSE(device.CreateDirectory(u"\\a"));
    EXPECT_EQ(device.LastError(), kErrorAlreadyExists);
    EXPECT_TRUE(device.CreateDirectory(u"\\a\\B"));
    EXPECT_EQ(device.GetFileAttributes(u"\\A\\b"), kAttrDirectory);

    {
        auto f = device.CreateFile(u"\\A\\B\\f.bin", Access::Write, Disposition::CreateAlways);
        ASSERT_TRUE(f);
        uint32_t n = 0;
        EXPECT_TRUE(f->Write("hello", 5, n));
        EXPECT_EQ(n, 5u);
    }
    auto r = device.CreateFile(u"\\a\\b\\F.BIN", Access::Read, Disposition::OpenExisting);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Size(), 5u);
    EXPECT_EQ(ReadAll(*r), "hello");
    EXPECT_FALSE(device.CreateFile(u"\\A\\missing", Access::Read, Disposition::OpenExisting));
    EXPECT_EQ(device.LastError(), kErrorFileNotFound);
    EXPECT_FALSE(device.CreateFile(u"\\A\\B\\f.bin", Access::Write, Disposition::CreateNew));
    EXPECT_FALSE(device.CreateFile(u"\\..\\x", Access::Write, Disposition::CreateAlways));
    EXPECT_TRUE(device.MoveFile(u"\\A\\B\\f.bin", u"\\A\\g.bin"));
    EXPECT_FALSE(device.RemoveDirectory(u"\\A"));  // not empty
    EXPECT_TRUE(device.DeleteFile(u"\\A\\g.bin"));
    EXPECT_TRUE(device.RemoveDirectory(u"\\A\\B"));
    EXPECT_EQ(device.GetFileAttributes(u"\\A\\B"), kInvalidAttributes);
}

TEST_F(RapiTest, RegistryKeysIgnoreCaseAndLiveInRegistryIni) {
    const std::u16string key = u"Software\\Apps\\Corvane\\Quillo";
    EXPECT_FALSE(device.RegKeyExists(RootKey::LocalMachine, key));
    EXPECT_FALSE(device.RegQueryString(RootKey::LocalMachine, key, u"RTK"));
    ASSERT_TRUE(
        device.RegSetString(RootKey::LocalMachine, u"SOFTWARE\\Apps\\CORVANE\\Quillo", u"RTK", u"\\Storage\\Quillo\\Quillo.exe"));
    ASSERT_TRUE(device.RegSetDword(RootKey::LocalMachine, key, u"Build", 42));
    EXPECT_TRUE(device.RegKeyExists(RootKey::LocalMachine, key));
    EXPECT_FALSE(device.RegKeyExists(RootKey::CurrentUser, key));
    EXPECT_EQ(device.RegQueryString(RootKey::LocalMachine, key, u"rtk"), u"\\Storage\\Quillo\\Quillo.exe");
    EXPECT_EQ(device.RegQueryDword(RootKey::LocalMachine, key, u"BUILD"), 42u);
    EXPECT_FALSE(device.RegQueryDword(RootKey::LocalMachine, key, u"RTK"));  // a text is no number

    // Another emulator over the same folder reads the same registry.
    FolderDevice other(root.path);
    EXPECT_EQ(other.RegQueryString(RootKey::LocalMachine, key, u"RTK"), u"\\Storage\\Quillo\\Quillo.exe");
    EXPECT_TRUE(other.RegDeleteValue(RootKey::LocalMachine, key, u"RTK"));
    EXPECT_FALSE(device.RegQueryString(RootKey::LocalMachine, key, u"RTK"));
    EXPECT_TRUE(fs::exists(root.path / "registry.ini"));
}

TEST_F(RapiTest, InitOutcomesAreScriptable) {
    struct Case {
        InitOutcome outcome;
        bool fsPresent;
        int32_t result;
        bool signalled;
        int32_t initResult;
    } cases[] = {
        {InitOutcome::Ok, true, kInitOk, true, kInitOk},
        {InitOutcome::Ok, false, kInitOk, true, kInitFailed},  // nothing attached
        {InitOutcome::Refused, true, kInitFailed, false, kInitFailed},
        {InitOutcome::Silent, true, kInitOk, false, kInitFailed},
    };
    for (const Case& c : cases) {
        if (!c.fsPresent) fs::remove_all(root.path / "fs");
        if (c.fsPresent) fs::create_directories(root.path / "fs");
        device.SetInitOutcome(c.outcome);
        InitAnswer a = device.InitEx();
        EXPECT_EQ(a.result, c.result);
        const bool signalled = a.event && a.event->Wait(5000);
        EXPECT_EQ(signalled, c.signalled);
        if (signalled) {
            EXPECT_EQ(a.event->Result(), c.initResult);
        }
    }
    EXPECT_EQ(device.InitCount(), 4);
}

TEST_F(RapiTest, ProgramsRunWithTheirCommandLineAndTheRootOrAreRecorded) {
    const fs::path script = root.path / "fs/Program Files/agent.sh";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$MZ_DEVICE_ROOT\" > \"$MZ_DEVICE_ROOT/fs/out.txt\"\n"
                             "exit 7\n";
    fs::permissions(script, fs::perms::owner_all);
    auto p = device.CreateProcess(u"\\program files\\AGENT.sh", u"1 \"\\Maps\\a b\" 3");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Wait(30000), 7);
    std::ifstream in(root.path / "fs/out.txt");
    std::string out((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(out, "1 \"\\Maps\\a b\" 3|" + root.path.string());
    EXPECT_FALSE(device.CreateProcess(u"\\missing.exe", u""));

    device.RecordProcesses(true, 3);
    auto q = device.CreateProcess(u"\\missing.exe", u"x");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Wait(0), 3);
    auto calls = device.ProcessCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].program, u"\\missing.exe");
    EXPECT_EQ(calls[1].commandLine, u"x");
}

TEST(RapiNotices, WatchingTheRootAndInjectionGiveConnectAndDisconnect) {
    TempRoot root;
    fs::remove_all(root.path / "fs");
    FolderDevice device(root.path, true);
    std::mutex m;
    std::condition_variable cv;
    std::vector<Notice> seen;
    device.SetNoticeSink([&](Notice n) {
        std::lock_guard l(m);
        seen.push_back(n);
        cv.notify_all();
    });
    auto waitFor = [&](std::size_t count) {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return seen.size() >= count; });
    };
    EXPECT_FALSE(device.IsConnected());
    fs::create_directories(root.path / "fs");
    ASSERT_TRUE(waitFor(1));
    EXPECT_TRUE(device.IsConnected());
    fs::remove_all(root.path / "fs");
    ASSERT_TRUE(waitFor(2));
    EXPECT_FALSE(device.IsConnected());
    device.InjectNotice(Notice::Connected);
    ASSERT_TRUE(waitFor(3));
    EXPECT_TRUE(device.IsConnected());
    std::lock_guard l(m);
    EXPECT_EQ(seen, (std::vector<Notice>{Notice::Connected, Notice::Disconnected, Notice::Connected}));
}

TEST(RapiDevice, TheConfiguredRootComesFromTheEnvironment) {
    TempRoot root;
    ::setenv("MZ_DEVICE_ROOT", root.path.c_str(), 1);
    auto device = CurrentDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(ConfiguredDeviceRoot(), root.path);
    auto mine = std::make_shared<FolderDevice>(root.path);
    InstallDevice(mine);
    EXPECT_EQ(CurrentDevice(), mine);
    InstallDevice(nullptr);
    EXPECT_EQ(CurrentDevice(), device);
    ::unsetenv("MZ_DEVICE_ROOT");
}

}  // namespace

// Copies inside the device replace the target whole, or leave it as it was.
TEST(RapiCopyFile, CopiesWholeAndRefusesWhatItMayNot) {
    TempRoot root;
    root.Write("Data/a.bin", std::string(65536 * 2, 'x'));
    root.Write("Data/b.bin", "old");
    FolderDevice device(root.path);
    EXPECT_TRUE(device.CopyFile(u"\\Data\\a.bin", u"\\Data\\b.bin", false));
    EXPECT_EQ(fs::file_size(root.path / "fs/Data/b.bin"), 65536u * 2);
    EXPECT_FALSE(fs::exists(root.path / "fs/Data/b.bin.copying"));
    // failIfExists keeps the target; a missing source and a path leaving fs/ fail.
    EXPECT_FALSE(device.CopyFile(u"\\Data\\a.bin", u"\\Data\\b.bin", true));
    EXPECT_EQ(device.LastError(), kErrorAlreadyExists);
    EXPECT_FALSE(device.CopyFile(u"\\Data\\none.bin", u"\\Data\\c.bin", false));
    EXPECT_FALSE(fs::exists(root.path / "fs/Data/c.bin"));
    EXPECT_FALSE(device.CopyFile(u"\\Data\\a.bin", u"\\..\\..\\outside.bin", false));
    EXPECT_FALSE(fs::exists(root.path.parent_path() / "outside.bin"));
}
