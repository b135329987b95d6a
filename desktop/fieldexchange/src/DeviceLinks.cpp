#include "fieldexchange/DeviceLinks.h"

#include "core/Folders.h"
#include "fieldexchange/FieldImport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <vector>

namespace qvx {

const char* const Q7KRegistryKey = "SOFTWARE\\Corvane GNSS\\Q7K";
const char* const QuilloRegistryKey = "SOFTWARE\\Apps\\CORVANE\\Quillo";

namespace {

std::mutex& FolderLock() {
    static std::mutex m;
    return m;
}
std::string& FolderOverride() {
    static std::string f;
    return f;
}

std::string ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

using FnVoid = int (*)();
using FnText = int (*)(const char16_t*);
using FnCount = int (*)(int*);
using FnName = int (*)(int, char16_t*, int);
using FnXml = int (*)(const char16_t*, int, const char16_t*);
using FnLocPoints = int (*)(const char16_t*, int, int, const char16_t*);
using FnTwoTexts = int (*)(const char16_t*, const char16_t*);
using FnLocalImport = int (*)(const char16_t*, const char16_t*, char16_t*, int);

// The names each library must export, in the order they are bound.
const std::vector<const char*> kQ7KNames = {"ConnectToDevice",
                                            "Disconnect",
                                            "SetLocalDir",
                                            "GetMapsCount",
                                            "GetMapName",
                                            "ImportMap",
                                            "CreateMap",
                                            "ExportData",
                                            "GetGeoid",
                                            "LocalImport",
                                            "ExportDataXML",
                                            "ExportMap",
                                            "ImportCoordSystemsDB",
                                            "ExportCoordSystemsDB",
                                            "ExportClassifierXML",
                                            "ExportLocalizationPoints",
                                            "ImportCoordSystems",
                                            "LocalLoadMapsList",
                                            "LocalGetMapsCount",
                                            "LocalGetMapName",
                                            "LocalImportMap",
                                            "LocalExportDataXML",
                                            "LocalExportLocalizationPoints"};
const std::vector<const char*> kQuilloNames = {"SetInformationWndHandle",
                                               "ConnectToDevice",
                                               "Disconnect",
                                               "SetLocalDir",
                                               "GetMapsCount",
                                               "GetMapName",
                                               "ImportMap",
                                               "CreateMap",
                                               "ExportData",
                                               "GetGeoid",
                                               "LocalImport",
                                               "ExportDataXML",
                                               "ExportMap",
                                               "ImportCoordSystemsDB",
                                               "ExportCoordSystemsDB",
                                               "ExportClassifierXML",
                                               "ExportLocalizationPoints"};

// One bound library: its handle and the resolved names. The lock guards
// loading and freeing; calls go through a pointer taken under it.
struct TBinding {
    TBinding(const std::vector<const char*>& n, std::string (*p)()) : names(n), path(p) {}
    const std::vector<const char*>& names;
    std::string (*path)();
    std::mutex lock;
    void* handle = nullptr;
    std::vector<void*> functions;
    std::string error;

    bool Load() {
        std::lock_guard<std::mutex> g(lock);
        if (handle) return true;
        error.clear();
        const std::string file = path();
        void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            error = e ? e : "can't load " + file;
            return false;
        }
        std::vector<void*> found;
        for (const char* name : names) {
            void* f = dlsym(h, name);
            if (!f) {
                // An incomplete binding is never kept for a later caller.
                error = file + ": no " + name;
                dlclose(h);
                return false;
            }
            found.push_back(f);
        }
        handle = h;
        functions = std::move(found);
        return true;
    }
    void Free() {
        std::lock_guard<std::mutex> g(lock);
        functions.clear();
        if (handle) dlclose(handle);
        handle = nullptr;
    }
    template <class F>
    F Function(const char* name) {
        std::lock_guard<std::mutex> g(lock);
        if (!handle) return nullptr;
        for (size_t i = 0; i < names.size(); ++i)
            if (std::string_view(names[i]) == name) return reinterpret_cast<F>(functions[i]);
        return nullptr;
    }
};

TBinding& Q7K() {
    static TBinding b(kQ7KNames, &Q7KZavaPath);
    return b;
}
TBinding& Quillo() {
    static TBinding b(kQuilloNames, &QuilloZavaPath);
    return b;
}
TBinding* Of(int kind) { return kind == 1 ? &Q7K() : kind == 2 ? &Quillo() : nullptr; }

const std::vector<const char*> kDiscoveryNames = {"WSD_CreateContext",
                                                  "WSD_DestroyContext",
                                                  "WSD_AttachHelloEventCallback",
                                                  "WSD_DetachHelloEventCallback",
                                                  "WSD_AttachByeEventCallback",
                                                  "WSD_DetachByeEventCallback",
                                                  "WSD_AttachProbeMatchEventCallback",
                                                  "WSD_DetachProbeMatchEventCallback",
                                                  "WSD_AttachResolveMatchEventCallback",
                                                  "WSD_DetachResolveMatchEventCallback",
                                                  "WSD_Probe",
                                                  "WSD_Resolve",
                                                  "WSD_GetLastError"};
const std::vector<const char*> kSsClientNames = {"ssclient_Create", "ssclient_SetURL", "ssclient_DownloadFile",
                                                 "ssclient_GetLastError", "ssclient_Destroy"};
TBinding& Discovery() {
    static TBinding b(kDiscoveryNames, &DiscoveryWrapPath);
    return b;
}
TBinding& SsClient() {
    static TBinding b(kSsClientNames, &SsClientPath);
    return b;
}

template <class F, class... A>
int CallKind(int kind, const char* name, A... args) {
    TBinding* b = Of(kind);
    if (!b) return -1;
    F f = b->Function<F>(name);
    return f ? f(args...) : -1;
}

std::mutex& LocalLock() {
    static std::mutex m;
    return m;
}
void* localHandle = nullptr;
FnLocalImport localImport = nullptr;

}  // namespace

std::string DeviceLinkFolder() {
    std::lock_guard<std::mutex> g(FolderLock());
    return FolderOverride().empty() ? ProgramFolder() : FolderOverride();
}
void SetDeviceLinkFolder(const std::string& folder) {
    std::lock_guard<std::mutex> g(FolderLock());
    FolderOverride() = folder;
}
std::string Q7KZavaPath() { return (std::filesystem::path(DeviceLinkFolder()) / "Ferrow" / "libQ7KZava.so").string(); }
std::string QuilloZavaPath() { return (std::filesystem::path(DeviceLinkFolder()) / "libQuilloMorvexZava.so").string(); }
std::string DiscoveryWrapPath() { return (std::filesystem::path(DeviceLinkFolder()) / "WSDL" / "libdiscoverywrap.so").string(); }
std::string SsClientPath() { return (std::filesystem::path(DeviceLinkFolder()) / "WSDL" / "libssclient.so").string(); }
std::string WsdlExportPath() { return (std::filesystem::path(DeviceLinkFolder()) / "WSDL" / "wsdlexport").string(); }

bool LoadDiscoveryWrap() { return Discovery().Load(); }
void FreeDiscoveryWrap() { Discovery().Free(); }
void* DiscoveryWrapFunction(const char* name) { return Discovery().Function<void*>(name); }
bool LoadSsClient() { return SsClient().Load(); }
void FreeSsClient() { SsClient().Free(); }
void* SsClientFunction(const char* name) { return SsClient().Function<void*>(name); }

namespace {
std::vector<std::string> Entries(const std::string& path, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(separator, start);
        out.push_back(path.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}
}  // namespace

std::string AddToPath(const std::string& path, const std::string& folder, char separator) {
    if (folder.empty() || path.empty()) return path;
    const auto entries = Entries(path, separator);
    if (std::find(entries.begin(), entries.end(), folder) != entries.end()) return path;
    return path.back() == separator ? path + folder : path + separator + folder;
}

std::string RemoveFromPath(const std::string& path, const std::string& folder, char separator) {
    if (folder.empty() || path.empty()) return path;
    std::string out;
    bool first = true;
    for (const std::string& e : Entries(path, separator)) {
        if (e == folder) continue;
        if (!first) out += separator;
        out += e;
        first = false;
    }
    return out;
}

bool LoadQ7KZava() { return Q7K().Load(); }
void FreeQ7KZava() { Q7K().Free(); }
int DisconnectQ7KZava() {
    auto f = Q7K().Function<FnVoid>("Disconnect");
    return f ? f() : 0;
}
bool LoadQuilloZava() { return Quillo().Load(); }
void FreeQuilloZava() { Quillo().Free(); }
int DisconnectQuilloZava() {
    auto f = Quillo().Function<FnVoid>("Disconnect");
    return f ? f() : 0;
}
std::string DeviceLinkError(int kind) {
    TBinding* b = Of(kind);
    if (!b) return {};
    std::lock_guard<std::mutex> g(b->lock);
    return b->error;
}

int ZavaConnect(int kind) { return CallKind<FnVoid>(kind, "ConnectToDevice"); }
int ZavaDisconnect(int kind) {
    if (kind == 1) return DisconnectQ7KZava();
    if (kind == 2) return DisconnectQuilloZava();
    return -1;
}
int ZavaSetLocalDir(int kind, const std::u16string& folder) { return CallKind<FnText>(kind, "SetLocalDir", folder.c_str()); }
int ZavaGetMapsCount(int kind, int& count) { return CallKind<FnCount>(kind, "GetMapsCount", &count); }
int ZavaGetMapName(int kind, int index, char16_t* buffer, int size) {
    return CallKind<FnName>(kind, "GetMapName", index, buffer, size);
}
int ZavaImportMap(int kind, const std::u16string& job) { return CallKind<FnText>(kind, "ImportMap", job.c_str()); }
int ZavaExportDataXML(int kind, const std::u16string& job, int layer, const std::u16string& document) {
    return CallKind<FnXml>(kind, "ExportDataXML", job.c_str(), layer, document.c_str());
}
int ZavaExportLocalizationPoints(int kind, const std::u16string& job, int localLayer, int wgsLayer, const std::u16string& file) {
    return CallKind<FnLocPoints>(kind, "ExportLocalizationPoints", job.c_str(), localLayer, wgsLayer, file.c_str());
}
int ZavaImportCoordSystemsDB(int kind, const std::u16string& path) {
    return CallKind<FnText>(kind, "ImportCoordSystemsDB", path.c_str());
}
int ZavaExportCoordSystemsDB(int kind, const std::u16string& path) {
    return CallKind<FnText>(kind, "ExportCoordSystemsDB", path.c_str());
}
int ZavaExportMap(int kind, const std::u16string& path) { return CallKind<FnText>(kind, "ExportMap", path.c_str()); }
int ZavaExportClassifierXML(int kind, const std::u16string& path) {
    return kind == 1 ? CallKind<FnText>(kind, "ExportClassifierXML", path.c_str()) : -1;
}
int ZavaGetGeoid(int kind, const std::u16string& name, const std::u16string& folder) {
    return CallKind<FnTwoTexts>(kind, "GetGeoid", name.c_str(), folder.c_str());
}

bool LoadZavaLocalImport(int which) {
    if (which != 0 && which != 1) return false;
    std::lock_guard<std::mutex> g(LocalLock());
    if (localHandle) return localImport != nullptr;
    const std::string file = which == 0 ? Q7KZavaPath() : QuilloZavaPath();
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    auto f = reinterpret_cast<FnLocalImport>(dlsym(h, "LocalImport"));
    if (!f) {
        dlclose(h);
        return false;
    }
    localHandle = h;
    localImport = f;
    return true;
}

void FreeZavaLocalImport() {
    std::lock_guard<std::mutex> g(LocalLock());
    localImport = nullptr;
    if (localHandle) dlclose(localHandle);
    localHandle = nullptr;
}

int ImportLocalJobFile(const std::string& jobFile) {
    if (jobFile.empty()) return 3;
    const std::filesystem::path job(jobFile);
    const std::string ext = QString::fromStdString(job.extension().string()).toUpper().toStdString();
    const std::string library = ext == ".DB" ? Q7KZavaPath() : QuilloZavaPath();
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return 4;
    auto f = reinterpret_cast<FnLocalImport>(dlsym(h, "LocalImport"));
    if (!f) {
        dlclose(h);
        return 5;
    }
    const std::u16string file = QString::fromStdString(jobFile).toStdU16String();
    const std::u16string folder = QString::fromStdString(job.parent_path().string()).toStdU16String();
    std::array<char16_t, 260> name{};
    const int rc = f(file.c_str(), folder.c_str(), name.data(), static_cast<int>(name.size()));
    dlclose(h);
    return rc == 0 ? 0 : 100 + rc;
}

bool ImportDeviceJobFiles(TQVX_ProcessManager& manager, int which, const std::vector<std::string>& files,
                          const std::function<void(const std::string&)>& showError) {
    auto error = [&](const std::string& text) {
        if (showError) showError(text);
    };
    if (!LoadZavaLocalImport(which)) {
        error(std::string("Can't load library \"") + (which == 0 ? "Q7KZava" : "QuilloMorvexZava") + "\"");
        return false;
    }
    FnLocalImport f = nullptr;
    {
        std::lock_guard<std::mutex> g(LocalLock());
        f = localImport;
    }
    for (const std::string& file : files) {
        const std::string folder = CreateTempDir();
        std::error_code ec;
        try {
            std::array<char16_t, 260> name{};
            std::string trimmed = folder;
            while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
            const std::u16string wideFile = QString::fromStdString(file).toStdU16String();
            const std::u16string wideFolder = QString::fromStdString(trimmed).toStdU16String();
            const int rc = f(wideFile.c_str(), wideFolder.c_str(), name.data(), static_cast<int>(name.size()));
            name.back() = 0;
            if (rc != 0)
                error("Can't import " + std::filesystem::path(file).filename().string() + " (" + std::to_string(rc) + ")");
            else
                ImportFieldProject(manager, trimmed, QString::fromUtf16(name.data()).toStdString());
        } catch (const std::exception& e) {
            error(e.what());
        }
        std::filesystem::remove_all(folder, ec);
    }
    FreeZavaLocalImport();
    return true;
}

}  // namespace qvx
