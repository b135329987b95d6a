// Q7KZava_Device: the agent that the handheld link starts on the handheld
// (here the emulated device under MZ_DEVICE_ROOT) to record its versions or
// to import one file into one map of the handheld's maps folder. The exit
// code is the command's DBRes.
#include "AgentCommandLine.h"

#include "AgentContext.h"
#include "CodesAndTagsStore.h"
#include "Favorites.h"
#include "MapDataXmlImporter.h"

#include "base/BoundedText.h"
#include "device/MessageZava.h"
#include "device/RegistryAccessController.h"

#include <platform/Rapi.h>
#include <utils/ValueConversion.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace zava;
using platform::rapi::FolderDevice;
using platform::rapi::RootKey;

const char* const kMutexName = "{73B0F67F-C801-40d9-A8B2-58A0BF2331BD}";
constexpr int kMutexWaitMs = 600000;
const char* const kSoftwareVersion = "150907";
constexpr uint32_t kPathChars = 260;

// Progress dialog 101 as a sink: a log on standard output, or a recorder
// file of "item<TAB>text" lines that tests read.
class LogDialog : public IProgressDialog {
public:
    explicit LogDialog(std::string file) : file_(std::move(file)) {}
    void SetItemText(int item, const std::u16string& text) override {
        const std::string line = std::to_string(item) + "\t" + Util::Utf16ToUtf8(text) + "\n";
        if (file_.empty()) {
            std::cout << line;
        } else {
            std::ofstream(file_, std::ios::app) << line;
        }
    }
    void Redraw() override {
        if (file_.empty()) std::cout.flush();
    }

private:
    std::string file_;
};

// The field software's window, where notices are recorded one a line.
class NoticeRecorder : public q7kdatabase::IZavaWindow {
public:
    explicit NoticeRecorder(std::string file) : file_(std::move(file)) {}
    uint32_t RegisterMessage(const std::u16string&) override { return 0xC000; }
    void Send(uint32_t message, uintptr_t, intptr_t lParam) override {
        if (message != q7kdatabase::WM_COPYDATA_MESSAGE || !lParam) return;
        const auto* record = reinterpret_cast<const q7kdatabase::CopyDataRecord*>(lParam);
        if (!record->data || record->bytes < 2) return;
        const std::u16string text(static_cast<const char16_t*>(record->data), record->bytes / 2 - 1);
        std::ofstream(file_, std::ios::app) << Util::Utf16ToUtf8(text) << "\n";
    }

private:
    std::string file_;
};

// The single-instance guard: an exclusive lock on a file in the device root.
class InstanceLock {
public:
    explicit InstanceLock(const fs::path& root) {
        fd_ = ::open((root / (std::string(kMutexName) + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    ~InstanceLock() {
        if (fd_ >= 0) {
            if (held_) ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    bool Acquire(int timeoutMs) {
        if (fd_ < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        held_ = true;
        return true;
    }

private:
    int fd_ = -1;
    bool held_ = false;
};

class Agent {
public:
    explicit Agent(fs::path root) : device_(root), root_(std::move(root)) {}

    AgentContext context;

    // The versions this build was made with, into the handheld's product
    // key, each written only where the stored text differs.
    void RecordVersions() {
        if (OpenProductKey() != 0) return;
        const char* general = context.maps.GetGeneralMapsDBSoftwareVersion();
        const char* map = context.maps.GetMapDBSoftwareVersion();
        KeepValue(u"ZavaSoftwareVersion", Util::Utf8ToUtf16(kSoftwareVersion), nullptr);
        KeepValue(u"ZavaGeneralMapsDBVersion", Util::Utf8ToUtf16(general), general);
        KeepValue(u"ZavaMapDBVersion", Util::Utf8ToUtf16(map), map);
        (void)registry_.CloseKey();
    }

    DBRes Init() {
        if (const DBRes r = OpenProductKey(); r != 0) return r;
        char16_t buffer[kPathChars] = {};
        uint32_t length = kPathChars;
        std::u16string data;
        if (registry_.GetValue(q7kdatabase::WCH_REG_DATA_PATH, buffer, length) == 0) data = buffer;
        (void)registry_.CloseKey();
        if (data.empty()) data = q7kdatabase::WCH_DEFAULT_DATA_PATH_CE;
        const std::u16string mapsDir = data + u"\\Maps";
        if (mapsDir.size() > kPathChars - 1) return 14;
        const auto host = device_.MapPath(mapsDir);
        if (!host) return 4;
        // The handheld's codes database and favourites lie on the device.
        if (const auto dataHost = device_.MapPath(data)) SetCodesDefaultDataFolder(Util::Utf8ToUtf16(dataHost->string()));
        if (const auto favorites = device_.MapPath(u"\\Mounted Volume\\GeoData\\Favorites.db3"))
            SetFavoritesDatabasePath(favorites->string());
        return context.maps.SetMapsDir(Util::Utf8ToUtf16(host->string()).c_str());
    }

    // A file named by its handheld path; empty when it would leave the device.
    std::u16string HostPath(const std::u16string& devicePath) const {
        const auto host = device_.MapPath(devicePath);
        return host ? Util::Utf8ToUtf16(host->string()) : std::u16string();
    }

    // The same for a file to import: a folder is refused as no path.
    std::u16string HostFile(const std::u16string& devicePath) const {
        const auto host = device_.MapPath(devicePath);
        std::error_code ec;
        if (!host || fs::is_directory(*host, ec)) return {};
        return Util::Utf8ToUtf16(host->string());
    }

    DBRes ImportPoints(const std::u16string& map, int layerIndex, const std::u16string& file, int total) {
        if (map.empty()) return 13;
        // A path that names no file is refused before any map is made for it.
        const std::u16string host = HostFile(file);
        if (host.empty()) return 13;
        q7kdatabase::FieldMapDB* db = context.maps.GetCurMap();
        db->CloseDB();
        DBRes r = context.maps.OpenMap(map.c_str());
        if (r == 11) r = context.maps.CreateMap(map.c_str());
        if (r != 0) {
            db->CloseDB();
            return r;
        }
        r = importPointTextFile(layerIndex, context, db, host.c_str(), total);
        db->CloseDB();
        return r;
    }

    DBRes ImportXml(const std::u16string& map, int layer, const std::u16string& file) {
        const std::u16string host = HostFile(file);
        if (host.empty()) return 13;
        MapDataXmlImporter importer;
        importer.SetMaps(&context.maps);
        importer.callback = &agentProgressCallback;
        importer.callbackContext = &context;
        if (!map.empty()) (void)importer.SetMapName(map.c_str());
        if (layer >= 0) importer.layerNumber = layer;
        return importer.Import(host.c_str());
    }

    DBRes Dispatch(const std::vector<std::u16string>& args) {
        if (args.empty()) return 13;
        const auto code = ReadAgentNumber(args[0]);
        if (!code) return 13;
        const size_t n = args.size();
        switch (*code) {
            case 0:
                return 0;
            case 1: {
                const auto layer = n >= 4 ? ReadAgentNumber(args[2]) : std::nullopt;
                if (!layer) return 13;
                const int total = n >= 5 ? ReadAgentNumber(args[4]).value_or(0) : 0;
                return ImportPoints(args[1], *layer, args[3], total);
            }
            case 2: {
                const auto layer = n >= 4 ? ReadAgentNumber(args[2]) : std::nullopt;
                if (!layer) return 13;
                return ImportXml(args[1], *layer, args[3]);
            }
            case 3: {
                const auto local = n >= 5 ? ReadAgentNumber(args[2]) : std::nullopt;
                const auto wgs = n >= 5 ? ReadAgentNumber(args[3]) : std::nullopt;
                if (!local || !wgs) return 13;
                const std::u16string host = HostPath(args[4]);
                return agentInitLayersAndCoordSystems(context, args[1].c_str(), *local, *wgs, host.c_str());
            }
            default:
                return 24;
        }
    }

    const fs::path& Root() const { return root_; }

private:
    // The product key of the handheld's own registry, created when missing.
    DBRes OpenProductKey() {
        if (registry_.Connected()) (void)registry_.CloseKey();
        if (const DBRes r = registry_.SetSystem(q7kdatabase::SystemPC); r != 0) return r;
        return registry_.OpenQ7KLocalMachineKey();
    }

    // Leaves a stored text that compares equal over at most 16 characters;
    // anything else (missing, unreadable, too long) is rewritten.
    void KeepValue(const char16_t* name, const std::u16string& expected, const char* narrow) {
        char16_t stored[kPathChars] = {};
        uint32_t length = kPathChars;
        if (registry_.GetValue(name, stored, length) == 0 && std::char_traits<char16_t>::length(stored) < 16 &&
            q7kdatabase::CompareVersions(stored, expected.c_str(), 16) == 0)
            return;
        if (narrow)
            (void)registry_.SetValue(name, narrow);
        else
            (void)registry_.SetValue(name, expected.c_str());
    }

    q7kdatabase::Q7KRegistryAccessController registry_;
    FolderDevice device_;
    fs::path root_;
};

int MutexWaitMs() {
    const char* v = std::getenv("MZ_AGENT_MUTEX_WAIT_MS");
    return v && *v ? std::atoi(v) : kMutexWaitMs;
}

}  // namespace

int main(int argc, char** argv) {
    const char* rootText = std::getenv("MZ_DEVICE_ROOT");
    if (!rootText || !*rootText) return -3;
    // Started by the device link with the raw command line as one argument;
    // by hand, already split.
    std::vector<std::u16string> args;
    if (argc == 2) {
        args = SplitAgentCommandLine(Util::Utf8ToUtf16(argv[1]));
    } else {
        for (int i = 1; i < argc; ++i) args.push_back(Util::Utf8ToUtf16(argv[i]));
    }
    if (const char* notices = std::getenv("MZ_AGENT_NOTICES"); notices && *notices) {
        const std::string file = notices;
        q7kdatabase::SetZavaWindowFinder(
            [file](const std::u16string&, const std::u16string&) { return std::make_shared<NoticeRecorder>(file); });
    }
    std::unique_ptr<IProgressDialog> dialog;
    if (const char* progress = std::getenv("MZ_AGENT_PROGRESS"); progress && *progress) {
        const std::string p = progress;
        if (p == "log")
            dialog = std::make_unique<LogDialog>("");
        else if (p.rfind("record:", 0) == 0)
            dialog = std::make_unique<LogDialog>(p.substr(7));
    }
    Agent agent{fs::path(rootText)};
    agent.context.progressDialog = dialog.get();
    agent.RecordVersions();
    if (args.empty()) return 0;
    // A second agent waits for the first; one that cannot get the guard
    // ends instead of working on the same maps unguarded.
    InstanceLock lock(agent.Root());
    if (!lock.Acquire(MutexWaitMs())) return 1;
    const DBRes init = agent.Init();
    if (init != 0) return init;
    try {
        return agent.Dispatch(args);
    } catch (const std::bad_alloc&) {
        return 1;  // an input beyond memory fails the command, not the device
    }
}
