// The exported functions: each forwards to the one object of the library
// under one lock, and no exception crosses the interface.
#include "fieldlink/DeviceZavaApi.h"

#include "QuilloImplementation.h"

#include "microutil/LogFile.h"

#include <mutex>

#define MZ_EXPORT __attribute__((visibility("default")))

namespace {

// Held for the whole of a forwarded call, so a slow device transfer makes every other exported
// function wait.
std::mutex g_lock;
// One object serves all callers: what one exported function stores, such as the login of
// IPConnectToDevice, is what the next one finds.
fieldlink::CQuilloImplementation g_link;

template <class F>
int Call(const char* name, F&& f) {
    std::lock_guard lock(g_lock);
    try {
        // The method's own result goes back unchanged; the 1 at the end is reached only after an
        // exception was caught and logged.
        return f(g_link);
    } catch (const std::exception& e) {
        LOGMESSAGE(2, "CQuilloImplementation::%s: %s", name, e.what());
    } catch (...) {
        // Catches what does not derive from std::exception. Nothing may be thrown past this point,
        // since the callers enter through C linkage and cannot be expected to unwind C++
        // exceptions.
        LOGMESSAGE(2, "CQuilloImplementation::%s: unexpected failure", name);
    }
    return 1;
}

}  // namespace

// Params and args keep their own parentheses, which protects their commas from the preprocessor
// and lets them be pasted as a parameter list and a call. FORWARD(GetMapsCount, (int* count),
// (count)) defines int GetMapsCount(int* count), which runs l.GetMapsCount(count) through Call and
// logs under "GetMapsCount". Capturing by reference is enough because Call runs the lambda before
// it returns.
#define FORWARD(name, params, args)                               \
    extern "C" MZ_EXPORT int name params {                        \
        return Call(#name, [&](auto& l) { return l.name args; }); \
    }

// Name and argument order must match a method of CQuilloImplementation, as the macro calls it by
// the same name; a function without parameters passes two empty pairs of parentheses.
FORWARD(SetLocalDir, (const char16_t* folder), (folder))
FORWARD(SetInformationWndHandle, (uintptr_t window), (window))
FORWARD(ConnectToDevice, (), ())
FORWARD(Disconnect, (), ())
FORWARD(ImportMap, (const char16_t* jobName), (jobName))
FORWARD(ImportMapWithoutParsing, (const char16_t* jobName), (jobName))
FORWARD(GetMapsCount, (int* count), (count))
FORWARD(GetMapName, (int index, char16_t* buffer, int length), (index, buffer, length))
FORWARD(GetMapInfo, (int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written),
        (index, size, created, accessed, written))
FORWARD(GetGeoidFileCount, (int* count), (count))
FORWARD(GetGeoidFileName, (int index, char16_t* buffer, int length), (index, buffer, length))
FORWARD(GetCoordinateSystemDBName, (char16_t* buffer, int length), (buffer, length))
FORWARD(CreateMap, (const char16_t* jobName), (jobName))
FORWARD(ExportData, (const char16_t* jobName, int layer, const char16_t* file, int mode), (jobName, layer, file, mode))
FORWARD(ExportDataXML, (const char16_t* jobName, int layer, const char16_t* file), (jobName, layer, file))
FORWARD(GetGeoid, (const char16_t* fileName, const char16_t* folder), (fileName, folder))
FORWARD(LocalImport, (const char16_t* jobFile, const char16_t* folder, char16_t* nameBuffer, int length),
        (jobFile, folder, nameBuffer, length))
FORWARD(ExportMap, (const char16_t* jobFile), (jobFile))
FORWARD(ImportCoordSystemsDB, (const char16_t* file), (file))
FORWARD(ExportCoordSystemsDB, (const char16_t* file), (file))
FORWARD(ExportCoordSystemsQCS, (const char16_t* file), (file))
FORWARD(CopyGeoidToDevice, (const char16_t* fileName, const char16_t* folder), (fileName, folder))
FORWARD(ExportClassifierXML, (const char16_t* file), (file))
FORWARD(ExportLocalizationPoints, (const char16_t* jobName, int localLayer, int wgsLayer, const char16_t* file),
        (jobName, localLayer, wgsLayer, file))
FORWARD(IPConnectToDevice, (const char* address, int port, const char* user, const char* password, void** handle),
        (address, port, user, password, handle))
FORWARD(IPDisconnect, (void* handle), (handle))
FORWARD(IPGetMapsCount, (void* handle, int* count), (handle, count))
FORWARD(IPGetMapName, (void* handle, int index, char16_t* buffer, int length), (handle, index, buffer, length))
FORWARD(IPGetDeviceInfo, (void* handle, char16_t* name, void* unused, char16_t* id), (handle, name, unused, id))
FORWARD(IPGetMapInfo, (void* handle, int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written),
        (handle, index, size, created, accessed, written))
