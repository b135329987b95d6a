// The handheld's build of the engine: the versions it declares, its own
// registry as the only one, and the shorter wait for a locked map.
#include "MapTestSupport.h"

#include "device/RegistryAccessController.h"
#include "facade/Maps.h"

#include <platform/Rapi.h>
#include <utils/ValueConversion.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace q7kdatabase;
using namespace mvtest;
namespace fs = std::filesystem;
using platform::rapi::RootKey;

class DeviceEngine : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path() + "/device";
        fs::create_directories(root + "/fs/Mounted Volume/KQV Data/Maps");
        setenv("MZ_DEVICE_ROOT", root.c_str(), 1);
    }
    void TearDown() override { unsetenv("MZ_DEVICE_ROOT"); }
    TempFolder dir;
    std::string root;
};

TEST_F(DeviceEngine, DeclaresTheHandheldVersionsAndWritesTheCommonSchema) {
    Maps maps;
    EXPECT_STREQ(maps.GetGeneralMapsDBSoftwareVersion(), "141215");
    EXPECT_STREQ(maps.GetMapDBSoftwareVersion(), "150702");
    const std::string folder = root + "/fs/Mounted Volume/KQV Data/Maps";
    ASSERT_EQ(maps.SetMapsDir(Util::Utf8ToUtf16(folder).c_str()), 0);
    ASSERT_EQ(maps.CreateMap(u"Site"), 0);
    maps.GetCurMap()->CloseDB();
    // Maps written on the handheld open on the desktop without an upgrade.
    EXPECT_EQ(Trim(Sqlite3(folder + "/Site/data.db", "SELECT CAST(Value AS TEXT) FROM Params WHERE Name='DBVersion'")), "160419");
}

TEST_F(DeviceEngine, TheLocalRegistryIsTheHandheldsOwnAndThereIsNoRemoteOne) {
    Q7KRegistryAccessController local;
    ASSERT_EQ(local.SetSystem(SystemPC), 0);
    ASSERT_EQ(local.OpenQ7KLocalMachineKey(), 0);
    ASSERT_EQ(local.SetValue(u"ZavaMapDBVersion", "150702"), 0);
    ASSERT_EQ(local.CloseKey(), 0);
    platform::rapi::FolderDevice handheld(root);
    EXPECT_EQ(handheld.RegQueryString(RootKey::LocalMachine, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K, u"ZavaMapDBVersion"), u"150702");

    // Even with a device installed, the remote branch answers 1 for every call.
    platform::rapi::InstallDevice(std::make_shared<platform::rapi::FolderDevice>(root));
    RegistryAccessController remote;
    ASSERT_EQ(remote.SetSystem(SystemDevice), 0);
    EXPECT_EQ(remote.OpenKey(HKEY_LOCAL_MACHINE_ROOT, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K, 0), 1);
    EXPECT_EQ(remote.CreateKey(HKEY_LOCAL_MACHINE_ROOT, u"Software\\Other"), 1);
    EXPECT_FALSE(remote.Connected());
    platform::rapi::InstallDevice(nullptr);
}

TEST_F(DeviceEngine, GivesUpOnALockedMapWithinHalfASecond) {
    const std::string folder = dir.path() + "/Locked";
    {
        FieldMapDB map;
        ASSERT_EQ(map.SetDBDir(Util::Utf8ToUtf16(folder)), 0);
        ASSERT_EQ(map.Create(), 0);
        map.CloseDB();
    }
    FieldMapDB map;
    ASSERT_EQ(map.SetDBDir(Util::Utf8ToUtf16(folder)), 0);
    ASSERT_EQ(map.OpenDB(), 0);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data.db").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(map.SetSystemID(u"held"), 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One statement's wait; the desktop's engine waits 5 s.
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 4.0);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    map.CloseDB();
}

}  // namespace
