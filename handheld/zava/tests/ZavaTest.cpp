// The handheld link as the desktop program uses it: the library is loaded by
// absolute path from a program folder of the test's own (with DeviceFiles
// beside it), the handheld is the device emulator over a temporary folder,
// and its agent is a shell script that logs each start with its command line.
// Outside checks: cmp, sqlite3, xmllint, awk.
#include "device/RegistryAccessController.h"
#include "catalogue/GeneralMapsDataDB.h"
#include "facade/Maps.h"
#include "mapdb/FieldMapDB.h"
#include "records/VaultCoordSys.h"
#include "records/Coords.h"
#include "records/Layer.h"
#include "records/MapResource.h"
#include "records/Shape.h"

#include <dbschema/SchemaConstants.h>
#include <platform/Rapi.h>
#include <platform/Registry.h>
#include <platform/ShellFolders.h>
#include <utils/ValueConversion.h>

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>
#include <mztest/IsolatedFolder.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace q7kdatabase;

std::u16string U(const std::string& s) { return Util::Utf8ToUtf16(s); }

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    if (status != 0) out += "[exit " + std::to_string(status) + "]";
    return out;
}
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The process's folders: registry, documents, program folder with the library.
struct Process {
    fs::path root;
    void* library = nullptr;
    static Process& Get() {
        static Process p;
        return p;
    }
    template <class F>
    F Fn(const char* name) {
        void* f = dlsym(library, name);
        EXPECT_NE(f, nullptr) << name;
        return reinterpret_cast<F>(f);
    }

private:
    Process() {
        root = mztest::MakeTempFolder("zava-test").string();
        mztest::KeepSettingsIn(root);
        setenv("MZ_DEVICE_ROOT", (root / "device0").c_str(), 1);
        fs::create_directories(root / "device0/fs");
        fs::create_directories(root / "Documents/KQV Data");
        // The desktop's registry holds an old link version before the load.
        Q7KRegistryAccessController pc;
        pc.SetSystem(SystemPC);
        pc.OpenQ7KLocalMachineKey();
        pc.SetValue(u"ZavaSoftwareVersion", "150907");
        pc.CloseKey();
        Q7KRegistryAccessController user;
        user.SetSystem(SystemPC);
        user.OpenQ7KCurrentUserKey();
        user.SetValue(u"Data Path", (root / "Documents/KQV Data").c_str());
        user.CloseKey();
        fs::create_directories(root / "program/Ferrow/DeviceFiles");
        fs::copy_file(ZAVA_LIBRARY, root / "program/Ferrow/libQ7KZava.so");
        library = dlopen((root / "program/Ferrow/libQ7KZava.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Process() {
        if (library) dlclose(library);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

using IntFn = int (*)();
using TextFn = int (*)(const char16_t*);
using NameFn = int (*)(int, char16_t*, int);
using CountFn = int (*)(int*);

std::string Agent(const std::string& build) {
    return "#!/bin/sh\necho \"[$1]\" >> \"$MZ_DEVICE_ROOT/starts.log\"\n# " + build + "\n";
}

// Makes a map database named name in folder (its data.db).
void MakeMap(const fs::path& folder, const std::u16string& name) {
    FieldMapDB map;
    fs::create_directories(folder);
    ASSERT_EQ(map.SetDBDir(U(folder.string())), 0);
    ASSERT_EQ(map.Create(), 0);
    ASSERT_EQ(map.SetName(name), 0);
    map.CloseDB();
}

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        Process& p = Process::Get();
        ASSERT_NE(p.library, nullptr) << dlerror();
        lib = p.library;
        static int counter = 0;
        device = p.root / ("device" + std::to_string(++counter));
        setenv("MZ_DEVICE_ROOT", device.c_str(), 1);
        fs::create_directories(Fs("Mounted Volume/Release"));
        // A listing of an empty maps folder fails: keep one entry that is no map.
        fs::create_directories(Fs("Mounted Volume/KQV Data/Maps/$Recycled"));
        fs::create_directories(Fs("Mounted Volume/GeoData"));
        deviceFiles = p.root / "program/Ferrow/DeviceFiles";
        fs::remove_all(deviceFiles);
        fs::create_directories(deviceFiles);
        work = p.root / ("work" + std::to_string(counter));
        emulator = std::make_shared<platform::rapi::FolderDevice>(device);
    }
    void TearDown() override {
        if (lib) Process::Get().Fn<IntFn>("Disconnect")();
    }
    fs::path Fs(const std::string& rel) const { return device / "fs" / rel; }
    fs::path AgentFile() const { return Fs("Mounted Volume/Release/mapvaultZava.exe"); }
    void SetDeviceValue(const char16_t* name, const char16_t* value) {
        ASSERT_TRUE(emulator->RegSetString(platform::rapi::RootKey::LocalMachine, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K, name, value));
    }
    void SetVersions(bool withDatabases, const char16_t* agentVersion) {
        emulator->RegCreateKey(platform::rapi::RootKey::LocalMachine, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K);
        if (withDatabases) {
            SetDeviceValue(u"GeneralMapsDBVersion", u"141215");
            SetDeviceValue(u"MapDBVersion", u"150702");
        }
        if (agentVersion) {
            SetDeviceValue(u"ZavaGeneralMapsDBVersion", u"141215");
            SetDeviceValue(u"ZavaMapDBVersion", u"150702");
            SetDeviceValue(u"ZavaSoftwareVersion", agentVersion);
        }
    }
    // Installs an agent on the handheld that is the build of that name.
    void InstallAgent(const std::string& build) {
        Write(AgentFile(), Agent(build));
        ::chmod(AgentFile().c_str(), 0755);
    }
    // The agent's log once it holds lines starts (the agent is not waited for).
    std::string Starts(size_t lines = 0) const {
        for (int i = 0; i < 100; ++i) {
            const std::string log = Read(device / "starts.log");
            if (size_t(std::count(log.begin(), log.end(), '\n')) >= lines) return log;
            usleep(20000);
        }
        return Read(device / "starts.log");
    }
    template <class F>
    F Fn(const char* name) {
        return Process::Get().Fn<F>(name);
    }
    int Connect() { return Fn<IntFn>("ConnectToDevice")(); }

    void* lib = nullptr;
    fs::path device, deviceFiles, work;
    std::shared_ptr<platform::rapi::FolderDevice> emulator;
};

TEST(LinkLibrary, ExportsTheDesktopsNamesAndRecordsItsVersionAtLoad) {
    Process& p = Process::Get();
    ASSERT_NE(p.library, nullptr) << dlerror();
    for (const char* name : {"SetLocalDir",
                             "ConnectToDevice",
                             "LocalLoadMapsList",
                             "Disconnect",
                             "ImportCoordSystemsDB",
                             "ExportCoordSystemsDB",
                             "ImportMap",
                             "LocalImportMap",
                             "LocalImport",
                             "ExportMap",
                             "CreateMap",
                             "ExportData",
                             "ExportDataXML",
                             "ExportClassifierXML",
                             "GetGeoid",
                             "ExportLocalizationPoints",
                             "LocalExportDataXML",
                             "ImportCoordSystems",
                             "GetMapsCount",
                             "LocalGetMapsCount",
                             "GetMapName",
                             "LocalGetMapName",
                             "LocalExportLocalizationPoints",
                             "IPConnectToDevice",
                             "TestLocalMaps",
                             "IPGetCoordSystemsDBFileName"})
        EXPECT_NE(dlsym(p.library, name), nullptr) << name;
    // 150907 before the load becomes the link's 160725.
    Q7KRegistryAccessController pc;
    ASSERT_EQ(pc.SetSystem(SystemPC), 0);
    ASSERT_EQ(pc.OpenQ7KLocalMachineKey(), 0);
    char16_t text[32] = {};
    uint32_t length = 32;
    ASSERT_EQ(pc.GetValue(u"ZavaSoftwareVersion", text, length), 0);
    EXPECT_EQ(std::u16string(text), u"160725");
    auto name = p.Fn<const char16_t* (*)()>("GetCoordSystemsDBFileName");
    EXPECT_EQ(std::u16string(name()), u"CoordinateSystemDB.db3");
    EXPECT_EQ(p.Fn<const char16_t* (*)()>("IPGetCoordSystemsDBFileName")(), nullptr);
    intptr_t handle = 7;
    EXPECT_EQ(p.Fn<int (*)(const void*, const void*, const void*, const void*, intptr_t*)>("IPConnectToDevice")(
                  nullptr, nullptr, nullptr, nullptr, &handle),
              24);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(p.Fn<IntFn>("IPExportMap")(), 24);
    EXPECT_EQ(p.Fn<TextFn>("CreateMap")(u"X"), 24);
    EXPECT_EQ(p.Fn<TextFn>("CreateMap")(u""), 13);
}

// The 43 exports are the library's whole interface: nothing else is exported.
TEST(LinkLibrary, ExportsExactlyItsFortyThreeFunctions) {
    std::string expected;
    for (const char* name : {"ConnectToDevice",
                             "CreateMap",
                             "Disconnect",
                             "ExportClassifierXML",
                             "ExportCoordSystemsDB",
                             "ExportData",
                             "ExportDataXML",
                             "ExportLocalizationPoints",
                             "ExportMap",
                             "GetCoordSystemsDBFileName",
                             "GetGeoid",
                             "GetMapName",
                             "GetMapsCount",
                             "IPConnectToDevice",
                             "IPCreateMap",
                             "IPDisconnect",
                             "IPExportClassifierXML",
                             "IPExportCoordSystemsDB",
                             "IPExportData",
                             "IPExportDataXML",
                             "IPExportLocalizationPoints",
                             "IPExportMap",
                             "IPGetCoordSystemsDBFileName",
                             "IPGetGeoid",
                             "IPGetMapName",
                             "IPGetMapsCount",
                             "IPImportCoordSystemsDB",
                             "IPImportMap",
                             "IPLoadMapsList",
                             "ImportCoordSystems",
                             "ImportCoordSystemsDB",
                             "ImportMap",
                             "LoadMapsList",
                             "LocalExportDataXML",
                             "LocalExportLocalizationPoints",
                             "LocalGetMapName",
                             "LocalGetMapsCount",
                             "LocalImport",
                             "LocalImportCoordSystems",
                             "LocalImportMap",
                             "LocalLoadMapsList",
                             "SetLocalDir",
                             "TestLocalMaps"})
        expected += std::string(name) + "\n";
    // Functions the library defines and exports, C++ runtime names aside.
    EXPECT_EQ(
        Shell("nm -D --defined-only " + Quote(ZAVA_LIBRARY) + " | awk '$2==\"T\" && $3 !~ /^_/ {print $3}' | LC_ALL=C sort"),
        Shell("printf '" + expected + "' | LC_ALL=C sort"));
}

// Each load of the library keeps the desktop's record of the link's version:
// written when it differs or is missing, left untouched when it holds 160725.
TEST(LinkLibrary, LoadWritesItsVersionOnlyWhereItDiffers) {
    Process& p = Process::Get();
    ASSERT_NE(p.library, nullptr) << dlerror();
    // The desktop's HKEY_LOCAL_MACHINE store.
    platform::Registry machine(platform::GetSpecialFolder(platform::SpecialFolder::CommonAppData) / "registry.ini");
    const fs::path registry = machine.File();
    const std::string key = Util::Utf16ToUtf8(WCH_REG_SOFTWARE_CORVANEGNSS_Q7K);
    auto value = [] {
        Q7KRegistryAccessController pc;
        pc.SetSystem(SystemPC);
        pc.OpenQ7KLocalMachineKey();
        char16_t text[32] = {};
        uint32_t length = 32;
        return pc.GetValue(u"ZavaSoftwareVersion", text, length) == 0 ? std::u16string(text) : u"(none)";
    };
    struct Case {
        const char* what;
        const char* before;  // null: no value
        bool written;
    } cases[] = {
        {"current", "160725", false},
        {"older", "150907", true},
        {"missing", nullptr, true},
    };
    int copy = 0;
    for (const Case& c : cases) {
        {
            Q7KRegistryAccessController pc;
            ASSERT_EQ(pc.SetSystem(SystemPC), 0);
            ASSERT_EQ(pc.OpenQ7KLocalMachineKey(), 0);
            if (c.before)
                ASSERT_EQ(pc.SetValue(u"ZavaSoftwareVersion", c.before), 0) << c.what;
            else
                ASSERT_TRUE(machine.DeleteValue(key, "ZavaSoftwareVersion")) << c.what;
        }
        ASSERT_EQ(value(), c.before ? U(c.before) : u"(none)") << c.what;
        const std::string bytes = Read(registry);
        const auto time = fs::last_write_time(registry);
        usleep(20000);
        // Another copy of the library is a load of its own.
        const fs::path library = p.root / ("program/Ferrow/libQ7KZava.copy" + std::to_string(++copy) + ".so");
        fs::copy_file(p.root / "program/Ferrow/libQ7KZava.so", library);
        void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(loaded, nullptr) << dlerror();
        dlclose(loaded);
        EXPECT_EQ(value(), u"160725") << c.what;
        if (!c.written) {
            EXPECT_TRUE(Read(registry) == bytes) << c.what;
            EXPECT_TRUE(fs::last_write_time(registry) == time) << c.what;
        }
    }
}

TEST_F(Link, NewerBuildReplacesTheAgentAndStartsItOnce) {
    SetVersions(true, u"150907");
    InstallAgent("150907");
    Write(deviceFiles / "mapvaultZava.141215.150702.160725.exe", Agent("160725"));
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(Shell("cmp " + Quote(AgentFile()) + " " + Quote(deviceFiles / "mapvaultZava.141215.150702.160725.exe")), "");
    EXPECT_EQ(Starts(1), "[]\n");
}

TEST_F(Link, CurrentAgentIsKept) {
    SetVersions(true, u"160725");
    InstallAgent("installed");
    Write(deviceFiles / "mapvaultZava.141215.150702.160725.exe", Agent("160725"));
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(Read(AgentFile()), Agent("installed"));
    EXPECT_EQ(Starts(), "");
}

TEST_F(Link, OldBuildIsCopiedOnceToAHandheldWithoutDatabaseVersions) {
    SetVersions(false, nullptr);
    InstallAgent("something else");
    Write(deviceFiles / "mapvaultZava.Old.exe", Agent("Old"));
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(Read(AgentFile()), Agent("Old"));
    ASSERT_EQ(Fn<IntFn>("Disconnect")(), 0);
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(Starts(1), "[]\n");  // started after the one copy only
}

TEST_F(Link, MissingProgramFolderFailsEveryConnect) {
    fs::remove_all(Fs("Mounted Volume/Release"));
    EXPECT_EQ(Connect(), 1);
    // The failed connection was undone: the next one looks again.
    EXPECT_EQ(Connect(), 1);
    fs::create_directories(Fs("Mounted Volume/Release"));
    Write(deviceFiles / "mapvaultZava.Old.exe", Agent("Old"));
    EXPECT_EQ(Connect(), 0);
}

TEST_F(Link, ListsOnlyMapFoldersWithADatabase) {
    SetVersions(true, u"160725");
    InstallAgent("x");
    const fs::path maps = Fs("Mounted Volume/KQV Data/Maps");
    MakeMap(maps / "A", u"A");
    fs::copy(maps / "A", maps / "$B", fs::copy_options::recursive);
    fs::create_directories(maps / "C");
    ASSERT_EQ(Connect(), 0);
    int count = -1;
    ASSERT_EQ(Fn<CountFn>("GetMapsCount")(&count), 0);
    EXPECT_EQ(count, 1);
    char16_t name[8];
    ASSERT_EQ(Fn<NameFn>("GetMapName")(0, name, 8), 0);
    EXPECT_EQ(std::u16string(name), u"A");
    EXPECT_EQ(Fn<NameFn>("GetMapName")(1, name, 8), 1) << Util::Utf16ToUtf8(name);
    EXPECT_EQ(Fn<NameFn>("LocalGetMapName")(1000, name, 8), 13);
    char16_t small[1];
    EXPECT_EQ(Fn<NameFn>("GetMapName")(0, small, 1), 14);
}

TEST_F(Link, HandsFilesToTheAgentWithItsCommandLines) {
    SetVersions(true, u"160725");
    InstallAgent("x");
    ASSERT_EQ(Connect(), 0);
    const fs::path pts = work / "x/pts.txt";
    Write(pts, "P1,1,2,3\n");
    const std::u16string file = U(pts.string());
    auto exportData = Fn<int (*)(const char16_t*, int, const char16_t*, int)>("ExportData");
    ASSERT_EQ(exportData(u"Site 1", 2, file.c_str(), 0), 0);
    EXPECT_EQ(Shell("cmp " + Quote(pts) + " " + Quote(Fs("Mounted Volume/KQV Data/Maps/pts.txt"))), "");
    auto loc = Fn<int (*)(const char16_t*, int, int, const char16_t*)>("ExportLocalizationPoints");
    ASSERT_EQ(loc(u"Site 1", 1, 2, file.c_str()), 0);
    ASSERT_EQ(Fn<TextFn>("ExportClassifierXML")(file.c_str()), 0);
    const std::string maps = "\\Mounted Volume\\KQV Data\\Maps\\pts.txt";
    std::string starts = Starts(3);
    for (const std::string& line :
         {"[1 \"Site 1\" 2 \"" + maps + "\" 0]", "[3  \"Site 1\" 1 2 \"" + maps + "\"]", "[2 \"\" 0 \"" + maps + "\" ]"})
        EXPECT_NE(starts.find(line + "\n"), std::string::npos) << line << " in " << starts;

    // Texts that would re-split the agent's line or leave the maps folder.
    EXPECT_EQ(exportData(u"Site \"1", 2, file.c_str(), 0), 13);
    EXPECT_EQ(exportData(u"Site 1", 2, u"", 0), 13);
    EXPECT_EQ(exportData(std::u16string(1100, u'n').c_str(), 2, file.c_str(), 0), 14);
    EXPECT_EQ(Fn<int (*)(const char16_t*, const char16_t*)>("GetGeoid")(u"..", U(work.string()).c_str()), 13);
}

TEST_F(Link, ExportMapRefusesWrongNamesAndExistingMaps) {
    SetVersions(true, u"160725");
    InstallAgent("x");
    ASSERT_EQ(Connect(), 0);
    MakeMap(work / "Site", u"Site");
    fs::rename(work / "Site/data.db", work / "Site/Data.db");
    EXPECT_EQ(Fn<TextFn>("ExportMap")(U((work / "Site/Data.db").string()).c_str()), 4);
    fs::rename(work / "Site/Data.db", work / "Site/data.db");
    fs::create_directories(Fs("Mounted Volume/KQV Data/Maps/Site"));
    Write(Fs("Mounted Volume/KQV Data/Maps/Site/keep.txt"), "kept");
    const std::string before = Shell("cd " + Quote(device / "fs") + " && find . -type f -print0 | sort -z | xargs -0 sha256sum");
    ASSERT_EQ(Shell("cp -a " + Quote(device / "fs") + " " + Quote(work / "device-before")), "");
    EXPECT_EQ(Fn<TextFn>("ExportMap")(U((work / "Site/data.db").string()).c_str()), 1);
    // The folder form is the engine's folder copy, which copies nothing (24);
    // a folder without a map database and a missing path are 31.
    fs::create_directories(work / "Empty");
    for (const auto& [folder, code] : {std::pair{work / "Site", 24}, {work / "Empty", 31}, {work / "None", 31}})
        EXPECT_EQ(Fn<TextFn>("ExportMap")(U(folder.string()).c_str()), code) << folder;
    EXPECT_EQ(Shell("cd " + Quote(device / "fs") + " && find . -type f -print0 | sort -z | xargs -0 sha256sum"), before);
    // Folders too: no refusal leaves even an empty folder behind.
    EXPECT_EQ(Shell("diff -r " + Quote(work / "device-before") + " " + Quote(device / "fs")), "");
    // A new name is copied and the agent started with code 0.
    MakeMap(work / "New", u"New");
    EXPECT_EQ(Fn<TextFn>("ExportMap")(U((work / "New/data.db").string()).c_str()), 0);
    EXPECT_EQ(Shell("cmp " + Quote(work / "New/data.db") + " " + Quote(Fs("Mounted Volume/KQV Data/Maps/New/data.db"))), "");
    // A foreign map whose name would leave the maps folder.
    MakeMap(work / "Bad", u"Bad");
    Shell("sqlite3 " + Quote(work / "Bad/data.db") + " \"UPDATE Maps SET Name='../../Windows'\"");
    EXPECT_EQ(Fn<TextFn>("ExportMap")(U((work / "Bad/data.db").string()).c_str()), 13);
}

TEST_F(Link, CopiesCoordinateSystemFilesAndGeoids) {
    SetVersions(true, u"160725");
    InstallAgent("x");
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(Fn<TextFn>("SetLocalDir")(U(work.string()).c_str()), 0);
    const fs::path geoData = Fs("Mounted Volume/GeoData");
    const fs::path deviceDb = geoData / "CoordinateSystemDB.db3";
    Shell("sqlite3 " + Quote(deviceDb) + " \"CREATE TABLE Systems(Name TEXT); INSERT INTO Systems VALUES('device')\"");
    // The geoid lies in GeoData beside the default program folder \Mounted Volume\Release.
    Write(geoData / "egm08.gsb", std::string("geoid\0grid\r\n", 12));
    const fs::path desktopDb = work / "upload/CoordinateSystemDB.db3";
    fs::create_directories(desktopDb.parent_path());
    Shell("sqlite3 " + Quote(desktopDb) + " \"CREATE TABLE Systems(Name TEXT); INSERT INTO Systems VALUES('desktop')\"");
    const std::u16string folder = U((work / "cs").string());
    fs::create_directories(work / "cs");
    auto toFolder = Fn<TextFn>("ImportCoordSystemsDB");
    auto geoid = Fn<int (*)(const char16_t*, const char16_t*)>("GetGeoid");
    struct Case {
        const char* what;
        std::function<int()> call;
        fs::path source, target;
    } cases[] = {
        {"database into a folder", [&] { return toFolder(folder.c_str()); }, deviceDb, work / "cs/CoordinateSystemDB.db3"},
        {"database into the work folder", [&] { return toFolder(u""); }, deviceDb, work / "CoordinateSystemDB.db3"},
        {"database to the handheld", [&] { return Fn<TextFn>("ExportCoordSystemsDB")(U(desktopDb.string()).c_str()); }, desktopDb,
         deviceDb},
        {"geoid", [&] { return geoid(u"egm08.gsb", folder.c_str()); }, geoData / "egm08.gsb", work / "cs/egm08.gsb"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(Shell("cmp " + Quote(c.source) + " " + Quote(c.target)), "") << c.what;
    }
    EXPECT_EQ(Shell("sqlite3 " + Quote(work / "cs/CoordinateSystemDB.db3") + " 'select Name from Systems'"), "device\n");
    EXPECT_EQ(Shell("sqlite3 " + Quote(deviceDb) + " 'select Name from Systems'"), "desktop\n");
    // A geoid the handheld does not have copies nothing.
    EXPECT_EQ(geoid(u"missing.gsb", folder.c_str()), 1);
    EXPECT_FALSE(fs::exists(work / "cs/missing.gsb"));
    // Another program folder: GeoData is its sibling.
    SetDeviceValue(u"Q7K Path", u"\\Card\\Apps\\Release");
    fs::create_directories(Fs("Card/Apps/Release"));
    Write(Fs("Card/Apps/GeoData/egm08.gsb"), "card geoid");
    ASSERT_EQ(Fn<IntFn>("Disconnect")(), 0);
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(geoid(u"egm08.gsb", folder.c_str()), 0);
    EXPECT_EQ(Shell("cmp " + Quote(Fs("Card/Apps/GeoData/egm08.gsb")) + " " + Quote(work / "cs/egm08.gsb")), "");
    EXPECT_EQ(Fn<TextFn>("ExportCoordSystemsDB")(u""), 13);
    ASSERT_EQ(Fn<IntFn>("Disconnect")(), 0);
    EXPECT_EQ(toFolder(folder.c_str()), 3);
    EXPECT_EQ(Fn<TextFn>("ExportCoordSystemsDB")(U(desktopDb.string()).c_str()), 3);
    EXPECT_EQ(Fn<IntFn>("ImportCoordSystems")(), 3);
}

TEST_F(Link, ImportCoordSystemsWritesTheCataloguesSystems) {
    SetVersions(true, u"160725");
    InstallAgent("x");
    const fs::path maps = Fs("Mounted Volume/KQV Data/Maps");
    {
        GeneralMapsDataDB catalogue;
        ASSERT_EQ(catalogue.SetDBDir(U(maps.string())), 0);
        ASSERT_EQ(catalogue.Create(), 0);
        CoordSys local;
        ASSERT_EQ(local.SetUnknown(), 0);
        ASSERT_EQ(catalogue.AddCoordSystem(local), 0);
    }
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(Fn<TextFn>("SetLocalDir")(U(work.string()).c_str()), 0);
    ASSERT_EQ(Fn<IntFn>("ImportCoordSystems")(), 0);
    EXPECT_EQ(Shell("cmp " + Quote(maps / "GenMapsData.db3") + " " + Quote(work / "GenMapsData.db3")), "");
    // One line a system of the catalogue, ids in lower case without braces.
    const fs::path text = work / "CoordSystems.txt";
    EXPECT_EQ(Shell("tail -n +2 " + Quote(text) + " | cut -f1 | tr -d '-' | sort"),
              Shell("sqlite3 " + Quote(work / "GenMapsData.db3") + " 'select lower(hex(ID)) from CoordSystems' | sort"));
    EXPECT_NE(Read(text).find("\tUnknown_"), std::string::npos);
    EXPECT_EQ(Shell("tr -d '\\r' < " + Quote(text) + " | awk -F'\\t' '{print NF}' | sort -u"), "8\n");
    // Without a catalogue on the handheld nothing is written.
    fs::remove(maps / "GenMapsData.db3");
    fs::remove(text);
    EXPECT_EQ(Fn<IntFn>("ImportCoordSystems")(), 1);
    EXPECT_FALSE(fs::exists(text));
}

// A map of every kind of object the exchange files carry, in folder/data.db.
struct FixtureMap {
    boost::uuids::uuid point{}, coded{}, uncoded{};
    void Make(const fs::path& folder, const std::u16string& name) {
        MakeMap(folder, name);
        FieldMapDB map;
        ASSERT_EQ(map.SetDBDir(U(folder.string())), 0);
        ASSERT_EQ(map.OpenDB(), 0);
        boost::uuids::uuid layer{};
        ASSERT_EQ(map.GetLayerID(&layer, 0), 0);
        const boost::uuids::uuid mapSystem = map.GetMapCoordSysID();
        auto coords = [&](double r1, double r2, double r3, bool) {
            Coords c;
            c.SetCoordsType(2);
            c.SetR1(r1);
            c.SetR2(r2);
            c.SetR3(r3);
            c.SetTime(60000.5);
            c.SetCoordSysID(mapSystem);
            return c;
        };
        Shape p(1);
        p.SetLayer(layer);
        p.SetName(u"P\tone");  // a tab inside a name must not add a column
        for (int i = 0; i < 3; ++i) ASSERT_EQ(p.AddCoords(coords(55.5 + i, 37.25, 150.125, i > 0)), 0);
        ASSERT_EQ(p.AddTextData(u"Note", u"line\nbreak"), 0);
        ASSERT_EQ(p.AddTextData(u"Owner", u"Ann"), 0);
        ASSERT_EQ(map.AddShape(p, true), 0);
        point = p.GetID();
        Shape c(1);
        c.SetLayer(layer);
        c.SetName(u"Tree");
        c.SetCodeID(5);
        c.SetCodeName(u"TREE");
        c.SetCodeDescription(u"Oak");
        c.SetCodeCategory(u"Vegetation");
        ASSERT_EQ(c.AddCoords(coords(55.0, 37.0, 1.0, true)), 0);
        ASSERT_EQ(map.AddShape(c, true), 0);
        coded = c.GetID();
        Shape u(1);
        u.SetLayer(layer);
        u.SetName(u"Plain");
        ASSERT_EQ(u.AddCoords(coords(54.0, 36.0, 2.0, true)), 0);
        ASSERT_EQ(map.AddShape(u, true), 0);
        uncoded = u.GetID();
        Shape parcel(6);
        parcel.SetLayer(layer);
        parcel.SetName(u"Lot");
        ASSERT_EQ(parcel.AddObject(point, 1, -1), 0);
        ASSERT_EQ(parcel.AddObject(coded, 1, -1), 0);
        ASSERT_EQ(map.AddShape(parcel, true), 0);
        Shape line(15);
        line.SetLayer(layer);
        line.SetName(u"Fence");
        ASSERT_EQ(line.AddCoords(coords(55.0, 37.0, 1.0, true)), 0);
        ASSERT_EQ(line.AddCoords(coords(55.1, 37.1, 1.0, true)), 0);
        ASSERT_EQ(map.AddShape(line, true), 0);
        MapResource picture;
        picture.SetObjectType(static_cast<dbschema::EMapObjectType>(9));
        picture.SetPath(u"\\Mounted Volume\\KQV Data\\Maps\\" + name + u"\\Pictures\\pic.jpg");
        picture.SetStore(3);
        picture.SetShapeID(point);
        ASSERT_EQ(map.AddResource(picture, true), 0);
        map.CloseDB();
        // A record without a coordinate system, as older handhelds store them.
        ASSERT_EQ(Shell("sqlite3 " + Quote(folder / "data.db") + " 'UPDATE Coords SET CoordSysID=zeroblob(16) WHERE R1=55.5'"),
                  "");
    }
};

std::string Lines(const fs::path& file, int first, int count) {
    return Shell("sed -n '" + std::to_string(first) + "," + std::to_string(first + count - 1) + "p' " + Quote(file));
}

TEST_F(Link, ImportMapWritesTheExchangeFiles) {
    SetVersions(true, u"160725");
    InstallAgent("x");
    const fs::path deviceMap = Fs("Mounted Volume/KQV Data/Maps/A");
    FixtureMap fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.Make(deviceMap, u"A"));
    Write(deviceMap / "Pictures/pic.jpg", "jpeg bytes");
    // An empty code text stored as NULL beside others stored as ''.
    ASSERT_EQ(Shell("sqlite3 " + Quote(deviceMap / "data.db") +
                    " \"UPDATE GeometryObjects SET CodeDescription=NULL "
                    "WHERE Name='Plain'\""),
              "");
    ASSERT_EQ(Connect(), 0);
    ASSERT_EQ(Fn<TextFn>("SetLocalDir")(U(work.string()).c_str()), 0);
    ASSERT_EQ(Fn<TextFn>("ImportMap")(u"A"), 0);
    const fs::path local = work / "A";

    const std::string mapData = Read(local / "MapData.txt");
    ASSERT_GE(mapData.size(), 3u);
    EXPECT_EQ(mapData.substr(0, 3), "\xEF\xBB\xBF");
    // Every line ends CR LF and has 35 fields; 3 + 1 + 1 point lines after the header.
    EXPECT_EQ(Shell("awk '/\\r$/{n++} END{print n}' " + Quote(local / "MapData.txt")), "6\n");
    EXPECT_EQ(Shell("tr -d '\\r' < " + Quote(local / "MapData.txt") + " | awk -F'\\t' '{print NF}' | sort -u"), "35\n");
    EXPECT_EQ(Shell("sed -n '3,4p' " + Quote(local / "MapData.txt") + " | awk '/^\\t\\t\\t\\t\\t[^\\t]/{n++} END{print n}'"),
              "2\n");
    // The first record has no coordinate system: the WGS 84 id stands in, 15 decimals, '.'.
    const std::string wgs84 = boost::uuids::to_string(Util::ConvertValueType(dbschema::UUID_CSG_WGS_84));
    EXPECT_NE(
        Lines(local / "MapData.txt", 2, 1).find("\t55.500000000000000\t37.250000000000000\t150.125000000000000\t" + wgs84 + "\t"),
        std::string::npos)
        << Lines(local / "MapData.txt", 2, 1);
    EXPECT_EQ(Shell("awk 'NR==3 && /^\\t\\t\\t\\t\\t\\t\\t[^\\t]/{n++} END{print n}' " + Quote(local / "Parcels.txt")), "1\n");
    EXPECT_EQ(Shell("tr -d '\\r' < " + Quote(local / "Trajectories.txt") + " | awk -F'\\t' '{print NF}' | sort -u"), "36\n");
    EXPECT_EQ(Shell("tr -d '\\r' < " + Quote(local / "TextData.txt") + " | awk -F'\\t' '{print NF}' | sort -u"), "3\n");
    EXPECT_EQ(Read(local / "MapInfo.txt"),
              "Organization\tDivision\tOperator\tReceiver Name\tReceiver Code\tSystem ID\n"
              "Unknown\tUnknown\tUnknown\tUnknown\tUnknown\tUnknown");
    EXPECT_EQ(Shell("xmllint --noout " + Quote(local / "MapData.xml") + " " + Quote(local / "Classifier.xml") + " 2>&1"), "");
    const std::string db = Quote(local / "data.db");
    EXPECT_EQ(Shell("sqlite3 " + db + " 'select count(*) from Classifier'"),
              Shell("sqlite3 " + db +
                    " 'select count(*) from (select distinct CodeCategory,CodeID,CodeName,CodeDescription from "
                    "GeometryObjects)'"));
    // Coded and uncoded points both reach MapData.xml.
    const std::string xml = Read(local / "MapData.xml");
    for (const auto& id : {fixture.coded, fixture.uncoded, fixture.point}) {
        const std::string guid = "{" + boost::uuids::to_string(id) + "}";
        EXPECT_NE(xml.find(guid), std::string::npos) << guid;
        // One placemark a point, whichever of the equal code entries it takes.
        EXPECT_EQ(Shell("xmllint --xpath 'count(//Placemark[@type=\"Point\"][@guid=\"" + guid + "\"])' " +
                        Quote(local / "MapData.xml")),
                  "1\n")
            << guid;
    }
    EXPECT_NE(Read(local / "Classifier.xml").find("Vegetation"), std::string::npos);
    EXPECT_EQ(Read(local / "Pictures/pic.jpg"), "jpeg bytes");
    EXPECT_NE(Read(local / "Resources.txt").find((local / "Pictures/pic.jpg").string()), std::string::npos);
    // Predefined systems carry a definition at an epoch, not a placeholder.
    const std::string systems = Read(local / "CoordSystems.txt");
    EXPECT_NE(systems.find("CSG_WGS_84"), std::string::npos);
    EXPECT_EQ(systems.find("%1$"), std::string::npos);

    // A second import replaces the local folder whole.
    Write(local / "stale.txt", "old");
    ASSERT_EQ(Fn<TextFn>("ImportMap")(u"A"), 0);
    EXPECT_FALSE(fs::exists(local / "stale.txt"));
    EXPECT_EQ(Fn<TextFn>("ImportMap")(u"../A"), 13);
    // A device map whose database is no map database leaves the earlier import in place.
    const std::string imported = Read(local / "data.db");
    fs::copy_file(deviceMap / "data.db", work / "A.db");
    Write(deviceMap / "data.db", "not a map database");
    EXPECT_NE(Fn<TextFn>("ImportMap")(u"A"), 0);
    EXPECT_TRUE(Read(local / "data.db") == imported);
    EXPECT_TRUE(fs::exists(local / "MapData.txt"));
    fs::copy_file(work / "A.db", deviceMap / "data.db", fs::copy_options::overwrite_existing);
    // A map the handheld does not have leaves the earlier import in place.
    fs::remove_all(deviceMap);
    EXPECT_EQ(Fn<TextFn>("ImportMap")(u"A"), 1);
    EXPECT_TRUE(fs::exists(local / "MapData.txt"));
}

TEST_F(Link, LocalImportsOfTheDesktopsMaps) {
    // A map database file opened in a folder of its own.
    FixtureMap fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.Make(work / "src/Site", u"Site"));
    auto localImport = Fn<int (*)(const char16_t*, char16_t*, char16_t*, int)>("LocalImport");
    const std::u16string file = U((work / "src/Site/data.db").string());
    char16_t empty[1] = {0};
    char16_t name[32];
    EXPECT_EQ(localImport(file.c_str(), empty, name, 32), 14);
    std::u16string folder = U((work / "out").string());
    ASSERT_EQ(localImport(file.c_str(), folder.data(), name, 32), 0);
    EXPECT_EQ(std::u16string(name), u"Site");
    EXPECT_EQ(Shell("tr -d '\\r' < " + Quote(work / "out/MapData.txt") + " | awk -F'\\t' '{print NF}' | sort -u"), "35\n");
    EXPECT_EQ(localImport(U((work / "nothing.db").string()).c_str(), folder.data(), name, 32), 1);
    // Files that are no map database are refused and leave the earlier import as it was.
    const std::string earlier = Read(work / "out/data.db");
    Write(work / "junk/data.db", "not a map database");
    Write(work / "empty/data.db", "");
    for (const char* bad : {"junk/data.db", "empty/data.db"}) {
        EXPECT_NE(localImport(U((work / bad).string()).c_str(), folder.data(), name, 32), 0) << bad;
        EXPECT_TRUE(Read(work / "out/data.db") == earlier) << bad;
        EXPECT_EQ(Shell("sqlite3 " + Quote(work / "out/data.db") + " 'select Name from Maps'"), "Site\n") << bad;
    }

    // Localization pairs into a map of the default maps folder, made when missing.
    const fs::path points = work / "loc.txt";
    Write(points, "P1;10;20;30;55.1;37.5;150;\nP2,1,5;2;3;x;y;z;\n");
    auto loc = Fn<int (*)(const char16_t*, int, int, const char16_t*)>("LocalExportLocalizationPoints");
    ASSERT_EQ(loc(u"Loc", 0, 1, U(points.string()).c_str()), 0);
    const fs::path mapDb = Process::Get().root / "Documents/KQV Data/Maps/Loc/data.db";
    EXPECT_EQ(Shell("sqlite3 " + Quote(mapDb) +
                    " \"select Name||' '||(select R1||' '||R2||' '||R3 from Coords where GeomObjID=g.ID) from "
                    "GeometryObjects g where OType=1 order by Name\""),
              "P1_LOCAL 10.0 20.0 30.0\nP1_WGS84 55.1 37.5 150.0\nP2_LOCAL 1.5 2.0 3.0\n");
    EXPECT_EQ(loc(u"Loc", 10, 1, U(points.string()).c_str()), 13);
    // A line whose last number has no ";" ends the run; the lines before it stay.
    Write(points, "P3;1;2;3;4;5;6;\nP4;1;2;3;4;5;6\n");
    EXPECT_EQ(loc(u"Loc", 0, 1, U(points.string()).c_str()), 1);
    EXPECT_EQ(Shell("sqlite3 " + Quote(mapDb) + " \"select count(*) from GeometryObjects where Name like 'P3%'\""), "2\n");
    // Every run adds its own local system; the first layer points to the newer one.
    EXPECT_EQ(Shell("sqlite3 " + Quote(mapDb) + " \"select count(*) from CoordSystems where Name like 'Unknown_%'\""), "2\n");

    // A map-data document into a map of the default maps folder.
    const fs::path doc = work / "doc.xml";
    Write(doc,
          "<?xml version=\"1.0\" encoding=\"utf-8\"?><Document id=\"YQV\" version=\"1.1\"><Folder type=\"Map\">"
          "<name>Loc</name><Placemark type=\"Point\"><name>X1</name><Point><coordinates>37.5,55.1,150"
          "</coordinates></Point></Placemark></Folder></Document>");
    auto xmlImport = Fn<int (*)(const char16_t*, int, const char16_t*)>("LocalExportDataXML");
    EXPECT_EQ(xmlImport(u"Loc", 0, U(doc.string()).c_str()), 0);
    EXPECT_EQ(Shell("sqlite3 " + Quote(mapDb) + " \"select count(*) from GeometryObjects where Name='X1'\""), "1\n");

    ASSERT_EQ(Fn<IntFn>("LocalLoadMapsList")(), 0);
    int count = 0;
    ASSERT_EQ(Fn<CountFn>("LocalGetMapsCount")(&count), 0);
    EXPECT_EQ(count, 1);
    char16_t mapName[8];
    EXPECT_EQ(Fn<NameFn>("LocalGetMapName")(0, mapName, 8), 0);
    EXPECT_EQ(std::u16string(mapName), u"Loc");
}

// The desktop's typed document (testdata/fieldexchange/points.yqv: three
// points, a polyline and a polygon under Receiver, Project and Layer folders)
// into the map its Project folder names; its ReferencePoints folder is passed over.
TEST_F(Link, TheDesktopsExchangeDocumentFillsAMap) {
    auto xmlImport = Fn<int (*)(const char16_t*, int, const char16_t*)>("LocalExportDataXML");
    const std::string file = std::string(MZ_TESTDATA_DIR) + "/fieldexchange/points.yqv";
    EXPECT_EQ(xmlImport(u"Map 1", 0, U(file).c_str()), 0);
    const fs::path mapDb = Process::Get().root / "Documents/KQV Data/Maps/Map 1/data.db";
    EXPECT_EQ(Shell("sqlite3 " + Quote(mapDb) + " \"select OType, Name from GeometryObjects order by OType, Name\""),
              "1|P1\n1|P2\n1|a<b&\"c\n15|Shape101\n15|Shape102\n23|Shape101\n23|Shape102\n");
}

// Runs after the local imports: it leaves the map "TestCAD" in the default maps folder.
TEST_F(Link, TestLocalMapsOnlyReadsTheTestCadMap) {
    // The test entry opens "TestCAD" of the default maps folder and lists its
    // points; what the open gives is not its result, and nothing is made.
    const fs::path map = Process::Get().root / "Documents/KQV Data/Maps/TestCAD";
    EXPECT_EQ(Fn<IntFn>("TestLocalMaps")(), 0);
    EXPECT_FALSE(fs::exists(map));
    MakeMap(map, u"TestCAD");
    EXPECT_EQ(Fn<IntFn>("TestLocalMaps")(), 0);
    EXPECT_EQ(Shell("sqlite3 " + Quote(map / "data.db") + " 'select count(*) from GeometryObjects'"), "0\n");
}

}  // namespace
