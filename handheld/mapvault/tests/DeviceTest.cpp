// Registry values and file copies on the PC and the emulated handheld, and
// the window-message link driven through a double of the field software's
// window that reads the shared block as the other side would.
#include "MapTestSupport.h"
#include "mztest/KillHarness.h"

#include "base/FileHelpers.h"
#include "device/MessageZava.h"
#include "device/RegistryAccessController.h"

#include <platform/Rapi.h>
#include <platform/Registry.h>
#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace q7kdatabase;
using namespace mvtest;
namespace fs = std::filesystem;

const std::string& ProcessFolder() { return ProcessFolders::Path(); }

class Device : public ::testing::Test {
protected:
    void SetUp() override {
        root = ProcessFolder() + "/device";
        device = std::make_shared<platform::rapi::FolderDevice>(root);
        platform::rapi::InstallDevice(device);
    }
    void TearDown() override { platform::rapi::InstallDevice(nullptr); }
    std::string root;
    std::shared_ptr<platform::rapi::FolderDevice> device;
};

TEST_F(Device, RegistryValuesOnThePcAndTheHandheld) {
    Q7KRegistryAccessController pc;
    ASSERT_EQ(pc.OpenQ7KCurrentUserKey(), 0);
    EXPECT_EQ(pc.GetCurHive(), HKEY_CURRENT_USER_ROOT);
    EXPECT_EQ(pc.SetSystem(SystemDevice), 2);
    EXPECT_EQ(pc.SetSystem(SystemPC), 0);
    // 259 characters: (259 + 1) × 2 bytes; 260 characters: 13, nothing written.
    const std::u16string v259(259, u'v'), v260(260, u'w');
    ASSERT_EQ(pc.SetValue(u"Long", v259.c_str()), 0);
    std::u16string back(300, u'\0');
    uint32_t size = 600;
    ASSERT_EQ(pc.GetValue(u"Long", static_cast<void*>(back.data()), size), 0);
    EXPECT_EQ(size, 520u);
    EXPECT_EQ(pc.SetValue(u"Long", v260.c_str()), 13);
    ASSERT_EQ(pc.SetValue(u"Short", "abc"), 0);
    uint32_t length = 260;
    char16_t text[260];
    ASSERT_EQ(pc.GetValue(u"Short", text, length), 0);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::u16string(text), u"abc");
    length = 2;
    EXPECT_EQ(pc.GetValue(u"Short", text, length), 1);
    EXPECT_EQ(pc.GetError(), kRegErrorMoreData);
    EXPECT_EQ(pc.CloseKey(), 0);
    EXPECT_EQ(pc.GetValue(u"Short", text, length), 3);

    // On the handheld the product key is under HKEY_LOCAL_MACHINE, made by the fallback to CreateKey.
    Q7KRegistryAccessController hh;
    ASSERT_EQ(hh.SetSystem(SystemDevice), 0);
    ASSERT_EQ(hh.OpenQ7KCurrentUserKey(), 0);
    EXPECT_EQ(hh.GetCurHive(), HKEY_LOCAL_MACHINE_ROOT);
    ASSERT_EQ(hh.SetValue(WCH_REG_DATA_PATH, WCH_DEFAULT_DATA_PATH_CE), 0);
    EXPECT_EQ(device->RegQueryString(platform::rapi::RootKey::LocalMachine, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K, WCH_REG_DATA_PATH),
              std::u16string(WCH_DEFAULT_DATA_PATH_CE));
    RegistryAccessController plain;
    EXPECT_EQ(plain.CreateKey(HKEY_CURRENT_USER_ROOT, u""), 13);
}

// Copies onto the PC killed at random moments over an older file of the
// name (from the handheld, and from another PC file): the file is the
// older one or the whole copy, never a part.
TEST_F(Device, KilledCopiesOntoThePcLeaveTheOlderFileOrTheWholeOne) {
    std::string bytes(6 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4096);
    const std::string pcFile = ProcessFolder() + "/source.bin", target = ProcessFolder() + "/target.bin", older = "older\n";
    WriteBytes(pcFile, bytes);
    const std::u16string pc = Util::Utf8ToUtf16(pcFile), to = Util::Utf8ToUtf16(target);
    ASSERT_EQ(DBCopyFile(SystemDevice, u"\\source.bin", SystemPC, pc.c_str()), 0);
    for (const SystemType from : {SystemDevice, SystemPC}) {
        SCOPED_TRACE(from == SystemPC ? "from the PC" : "from the handheld");
        WriteBytes(target, older);
        mztest::KillAtRandomMoments(
            20,
            [&](int) {
                if (DBCopyFile(SystemPC, to.c_str(), from, from == SystemPC ? pc.c_str() : u"\\source.bin") != 0)
                    throw std::runtime_error("copy failed");
            },
            [&](const mztest::KillRun& run) {
                if (run.round == 0) ASSERT_EQ(run.exitCode, 0);
                const std::string now = ReadBytes(target);
                EXPECT_TRUE(now == older || now == bytes) << run.When() << ": " << now.size() << " bytes";
                WriteBytes(target, older);
            });
    }
}

TEST_F(Device, FileCopiesBetweenPcAndDevice) {
    const std::string pcFile = ProcessFolder() + "/two-blocks.bin";
    std::string bytes(2 * 65536, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteBytes(pcFile, bytes);
    const std::u16string pc = Util::Utf8ToUtf16(pcFile);
    ASSERT_EQ(DBCopyFile(SystemDevice, u"\\copy.bin", SystemPC, pc.c_str()), 0);
    EXPECT_EQ(ReadBytes(root + "/fs/copy.bin"), bytes);
    const std::u16string back = Util::Utf8ToUtf16(ProcessFolder() + "/back.bin");
    ASSERT_EQ(DBCopyFile(SystemPC, back.c_str(), SystemDevice, u"\\copy.bin"), 0);
    EXPECT_EQ(ReadBytes(ProcessFolder() + "/back.bin"), bytes);
    ASSERT_EQ(DBCopyFile(SystemDevice, u"\\copy2.bin", SystemDevice, u"\\copy.bin"), 0);
    EXPECT_EQ(ReadBytes(root + "/fs/copy2.bin"), bytes);
    // Same file: nothing to do; unknown systems.
    EXPECT_EQ(DBCopyFile(SystemPC, pc.c_str(), SystemPC, pc.c_str()), 0);
    EXPECT_EQ(DBCopyFile(SystemDevice, u"\\x", static_cast<SystemType>(3), u"\\y"), 1);
    EXPECT_EQ(DBCopyFile(static_cast<SystemType>(3), u"\\x", static_cast<SystemType>(3), u"\\y"), 24);
    // A failed copy leaves no partial file behind.
    const std::u16string missing = Util::Utf8ToUtf16(ProcessFolder() + "/none.bin");
    EXPECT_EQ(DBCopyFile(SystemDevice, u"\\none.bin", SystemPC, missing.c_str()), 1);
    EXPECT_FALSE(fs::exists(root + "/fs/none.bin"));
    EXPECT_FALSE(fs::exists(root + "/fs/none.bin.copying"));
    const std::u16string deep = Util::Utf8ToUtf16(ProcessFolder() + "/a/b/c");
    EXPECT_EQ(CreateDirectoryW(SystemPC, deep.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(ProcessFolder() + "/a/b/c"));
    EXPECT_EQ(CreateDirectoryW(SystemDevice, deep.c_str()), 24);
    const std::u16string top = Util::Utf8ToUtf16(ProcessFolder() + "/a");
    EXPECT_EQ(DeleteDirectory(top.c_str()), 0);
    EXPECT_FALSE(fs::exists(ProcessFolder() + "/a"));
}

// The field software's window as a test double: it records the notices and
// reads the shared block under the same lock, as the other program would.
class WindowDouble : public IZavaWindow {
public:
    uint32_t RegisterMessage(const std::u16string&) override { return 0xC123; }
    void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        notices.push_back({message, wParam, lParam});
        if (message == WM_COPYDATA_MESSAGE) copyBytes = reinterpret_cast<const CopyDataRecord*>(lParam)->bytes;
        if (message == 0xC123 && wParam == 3) block = ReadBlock();
    }
    std::u16string ReadBlock() const {
        const int fd = ::open(file.c_str(), O_RDWR);
        if (fd < 0) return u"<no file>";
        std::u16string text;
        if (::flock(fd, LOCK_EX) == 0) {
            void* view = ::mmap(nullptr, 2048, PROT_READ, MAP_SHARED, fd, 0);
            const auto* units = static_cast<const char16_t*>(view);
            size_t n = 0;
            while (n < 1024 && units[n]) ++n;
            text.assign(units, n);
            ::munmap(view, 2048);
            ::flock(fd, LOCK_UN);
        }
        ::close(fd);
        return text;
    }
    struct Notice {
        uint32_t message;
        uintptr_t w;
        intptr_t l;
    };
    std::vector<Notice> notices;
    std::string file;
    std::u16string block;
    uint32_t copyBytes = 0;
};

TEST(MessageLink, WithoutTheFieldSoftwareNothingHappens) {
    ProcessFolder();
    SetZavaWindowFinder(nullptr);
    Q7KMessageZava link;
    EXPECT_EQ(link.WriteMessage(u"x"), 3);
    std::u16string text;
    EXPECT_EQ(link.ReadMessage(text), 3);
    EXPECT_TRUE(link.GetBackingFile().empty());
}

TEST(MessageLink, TextsAndEventsReachTheWindow) {
    const std::string data = ProcessFolder() + "/Data";
    fs::create_directories(data);
    platform::Registry::CurrentUser().WriteString("Software\\Corvane GNSS\\Q7K", "Data Path", data);
    auto window = std::make_shared<WindowDouble>();
    window->file = data + "/F_D4B01102_47B2_4714_B8D2_D8943291F682";
    SetZavaWindowFinder([&](const std::u16string& cls, const std::u16string& title) {
        EXPECT_EQ(cls, u"CorvaneGnssUIWindowClass");
        EXPECT_EQ(title, u"Ferrow");
        return window;
    });
    {
        Q7KMessageZava link;
        ASSERT_EQ(window->notices.size(), 1u);
        EXPECT_EQ(window->notices[0].w, 1u);
        std::u16string text = u"?";
        ASSERT_EQ(link.ReadMessage(text), 0);
        EXPECT_EQ(text, u"");
        const std::u16string long1023(1023, u'k');
        ASSERT_EQ(link.WriteMessage(long1023), 0);
        EXPECT_EQ(window->notices.back().w, 3u);
        EXPECT_EQ(window->notices.back().l, 1);
        EXPECT_EQ(window->block, long1023);
        ASSERT_EQ(link.ReadMessage(text), 0);
        EXPECT_EQ(text, long1023);
        // One unit more than the block holds is cut to 1023 and the counter goes on.
        ASSERT_EQ(link.WriteMessage(std::u16string(1030, u'z')), 0);
        EXPECT_EQ(window->notices.back().l, 2);
        EXPECT_EQ(window->block.size(), 1023u);

        link.SendKQVEvent(u"UpdateFavoriteCS");
        EXPECT_EQ(window->notices.back().message, WM_COPYDATA_MESSAGE);
        EXPECT_EQ(window->copyBytes, 34u);
        link.SendKQVEvent("UpdateCodesAndTags");
        EXPECT_EQ(window->copyBytes, 19u);
        link.SendKQVEvent(static_cast<const char16_t*>(nullptr));
        EXPECT_EQ(window->copyBytes, 0u);

        // The other side holding the lock longer than 100 ms: 1, block untouched.
        const int fd = ::open(window->file.c_str(), O_RDWR);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_EQ(link.WriteMessage(u"late"), 1);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        EXPECT_EQ(window->ReadBlock().size(), 1023u);
    }
    EXPECT_EQ(window->notices.back().w, 2u);
    EXPECT_FALSE(fs::exists(window->file));
    SetZavaWindowFinder(nullptr);
    platform::Registry::CurrentUser().DeleteValue("Software\\Corvane GNSS\\Q7K", "Data Path");
}

}  // namespace
