// The 43 exported functions of the handheld link: plain C names over the one
// process-wide link object and the local maps facade beside it. Calls are
// serialised and no exception crosses the interface (a failure gives 1).
#include "AgentCore.h"
#include "HandheldZava.h"
#include "LocalImports.h"

#include "base/BoundedText.h"
#include "facade/Maps.h"
#include "filters/QueryFilters.h"

#include <cstdint>
#include <mutex>
#include <vector>

// C linkage keeps the plain function names, and default visibility exports them even when the
// library is built with hidden symbols.
#define ZAVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace q7kdatabase;

// Process-wide state, built when the library loads and freed when it goes.
struct LinkState {
    // Members are destroyed in reverse order, so link goes last; its destructor ends a device
    // session that is still open.
    zava::HandheldZava link;
    zava::AgentCore agent;
    Maps localMaps;
    std::vector<FullMapInfo> localMapList;
};

// Not recursive: an exported function that goes through Call must not be called from inside
// another's body, or the thread would lock itself out.
std::mutex g_lock;
// Built when the library loads, so the agent core records its versions then.
LinkState g_state;
LinkState& State() { return g_state; }

// Runs f on the shared state and hands back its result code as int. The lock is held until f has
// returned or thrown, so a body that waits for the device holds up the other callers.
template <class F>
int Call(F&& f) {
    std::lock_guard lock(g_lock);
    try {
        return f(State());
    } catch (...) {
        return dbres::Failure;
    }
}

bool Empty(const char16_t* s) { return !s || !*s; }

}  // namespace

// The list is loaded at once so that GetMapsCount and GetMapName have something to answer from.
// Connect returns Ok when already connected, so calling this again just reloads the list. When
// loading fails, its code is returned and the link stays connected.
ZAVA_EXPORT int ConnectToDevice() {
    return Call([](LinkState& s) {
        const DBRes r = s.link.Connect();
        return r != dbres::Ok ? r : s.link.LoadDeviceMapsList();
    });
}
ZAVA_EXPORT int CreateMap(const char16_t* name) { return Empty(name) ? dbres::InvalidArgument : dbres::NotSupported; }
ZAVA_EXPORT int Disconnect() {
    return Call([](LinkState& s) { return s.link.Disconnect(); });
}
// Shares the agent command of ExportDataXML: the empty map name and layer 0 give a line that
// starts with 2 "" 0.
ZAVA_EXPORT int ExportClassifierXML(const char16_t* file) {
    return Call([&](LinkState& s) { return s.link.HandOffMapData(u"", 0, file); });
}
ZAVA_EXPORT int ExportCoordSystemsDB(const char16_t* file) {
    return Call([&](LinkState& s) { return s.link.ExportCoordSystemsDB(file); });
}
ZAVA_EXPORT int ExportData(const char16_t* map, int layerIndex, const char16_t* file, int count) {
    return Call([&](LinkState& s) { return s.link.HandOffPoints(map, layerIndex, file, count); });
}
ZAVA_EXPORT int ExportDataXML(const char16_t* map, int layerNumber, const char16_t* file) {
    return Call([&](LinkState& s) { return s.link.HandOffMapData(map, layerNumber, file); });
}
ZAVA_EXPORT int ExportLocalizationPoints(const char16_t* map, int layer1, int layer2, const char16_t* file) {
    return Call([&](LinkState& s) { return s.link.HandOffLocalization(map, layer1, layer2, file); });
}
ZAVA_EXPORT int ExportMap(const char16_t* path) {
    return Call([&](LinkState& s) { return s.link.ExportLocalMap(path); });
}
// Points to a constant of the library: the caller must not free it, and no lock is needed.
ZAVA_EXPORT const char16_t* GetCoordSystemsDBFileName() { return zava::kCoordSystemsDBName; }
ZAVA_EXPORT int GetGeoid(const char16_t* name, const char16_t* folder) {
    return Call([&](LinkState& s) { return s.link.GetGeoid(name, folder); });
}
ZAVA_EXPORT int GetMapName(int index, char16_t* buffer, int length) {
    return Call([&](LinkState& s) -> int {
        // The names come from the last LoadMapsList or ConnectToDevice. With three maps, indexes 0
        // to 2 are valid and 3 gives Failure, where LocalGetMapName gives InvalidArgument.
        const auto& names = s.link.DeviceMapNames();
        if (index < 0 || size_t(index) >= names.size()) return dbres::Failure;
        if (!buffer || length < 1) return dbres::InvalidArgument;
        return DBStrCpy(buffer, size_t(length), names[size_t(index)].c_str());
    });
}
ZAVA_EXPORT int GetMapsCount(int* count) {
    return Call([&](LinkState& s) {
        if (!count) return dbres::InvalidArgument;
        *count = int(s.link.DeviceMapNames().size());
        return dbres::Ok;
    });
}

// The network family is not supported.
ZAVA_EXPORT int IPConnectToDevice(const void*, const void*, const void*, const void*, intptr_t* handle) {
    // The handle is cleared before the refusal, so the caller is not left with an undefined value
    // in it.
    if (!handle) return dbres::InvalidArgument;
    *handle = 0;
    return dbres::NotSupported;
}
// The symbols carry no parameter list, so callers that pass arguments link as well; nothing reads
// them.
#define ZAVA_UNSUPPORTED(name) \
    ZAVA_EXPORT int name() { return dbres::NotSupported; }
ZAVA_UNSUPPORTED(IPCreateMap)
ZAVA_UNSUPPORTED(IPDisconnect)
ZAVA_UNSUPPORTED(IPExportClassifierXML)
ZAVA_UNSUPPORTED(IPExportCoordSystemsDB)
ZAVA_UNSUPPORTED(IPExportData)
ZAVA_UNSUPPORTED(IPExportDataXML)
ZAVA_UNSUPPORTED(IPExportLocalizationPoints)
ZAVA_UNSUPPORTED(IPExportMap)
ZAVA_UNSUPPORTED(IPGetGeoid)
ZAVA_UNSUPPORTED(IPGetMapName)
ZAVA_UNSUPPORTED(IPGetMapsCount)
ZAVA_UNSUPPORTED(IPImportCoordSystemsDB)
ZAVA_UNSUPPORTED(IPImportMap)
ZAVA_UNSUPPORTED(IPLoadMapsList)
ZAVA_EXPORT const char16_t* IPGetCoordSystemsDBFileName() { return nullptr; }

ZAVA_EXPORT int ImportCoordSystems() {
    return Call([](LinkState& s) { return s.link.ImportCoordSystems(); });
}
// Null selects the default file in the handheld's GeoData folder; an empty folder selects the one
// given to SetLocalDir.
ZAVA_EXPORT int ImportCoordSystemsDB(const char16_t* folder) {
    return Call([&](LinkState& s) { return s.link.ImportCoordSystemsDB(nullptr, folder); });
}
// Needs a connection and an earlier SetLocalDir; without them it gives NotOpen or BadPath.
ZAVA_EXPORT int ImportMap(const char16_t* name) {
    return Call([&](LinkState& s) { return s.link.ImportDeviceMap(name); });
}
ZAVA_EXPORT int LoadMapsList() {
    return Call([](LinkState& s) { return s.link.LoadDeviceMapsList(); });
}
ZAVA_EXPORT int LocalExportDataXML(const char16_t* map, int layerNumber, const char16_t* file) {
    return Call([&](LinkState& s) { return zava::LocalExportDataXml(s.localMaps, map, layerNumber, file); });
}
ZAVA_EXPORT int LocalExportLocalizationPoints(const char16_t* map, int layer1, int layer2, const char16_t* file) {
    return Call([&](LinkState& s) { return zava::LocalExportLocalizationPoints(s.localMaps, map, layer1, layer2, file); });
}
ZAVA_EXPORT int LocalGetMapName(int index, char16_t* buffer, int length) {
    return Call([&](LinkState& s) -> int {
        if (index < 0 || size_t(index) >= s.localMapList.size() || !buffer || length < 1) return dbres::InvalidArgument;
        return DBStrCpy(buffer, size_t(length), s.localMapList[size_t(index)].Name.c_str());
    });
}
ZAVA_EXPORT int LocalGetMapsCount(int* count) {
    return Call([&](LinkState& s) {
        if (!count) return dbres::InvalidArgument;
        *count = int(s.localMapList.size());
        return dbres::Ok;
    });
}
// The folder must name the target and is not written to; the 0 stands for its length, which
// ImportMapFile ignores.
ZAVA_EXPORT int LocalImport(const char16_t* file, char16_t* folder, char16_t* nameBuffer, int length) {
    return Call([&](LinkState& s) { return s.link.ImportMapFile(file, SystemPC, folder, 0, nameBuffer, length); });
}
ZAVA_EXPORT int LocalImportCoordSystems() { return dbres::NotSupported; }
ZAVA_EXPORT int LocalImportMap(const char16_t* name) {
    return Call([&](LinkState& s) { return s.link.ImportLocalMap(name, s.localMaps); });
}
ZAVA_EXPORT int LocalLoadMapsList() {
    return Call([](LinkState& s) {
        if (DBRes r = s.localMaps.SetDefaultMapsDir(); r != dbres::Ok) return r;
        // Emptied before the new load, so a failed one does not leave earlier maps to
        // LocalGetMapName.
        s.localMapList.clear();
        return s.localMaps.GetMapsList(s.localMapList, 1);
    });
}
// A null or empty folder selects the system's temporary folder.
ZAVA_EXPORT int SetLocalDir(const char16_t* folder) {
    return Call([&](LinkState& s) { return s.link.SetLocalDir(folder); });
}
// The list of points is dropped at the end; the caller gets the code of the query, or NotOpen when
// no map is current.
ZAVA_EXPORT int TestLocalMaps() {
    return Call([](LinkState& s) {
        s.localMaps.SetDefaultMapsDir();
        s.localMaps.OpenMap(u"TestCAD");
        FieldMapDB* map = s.localMaps.GetCurMap();
        if (!map) return dbres::NotOpen;
        KQVObjectsFilter filter;
        filter.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
        std::vector<MapObjectBase> points;
        return map->GetObjectsList(filter, points);
    });
}
