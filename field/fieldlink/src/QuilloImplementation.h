// The field-software link's one process-wide object: the cable connection to
// the field controller (through the device emulator's remote API), its data
// folders and job list, the local work folder, the GUID texts handed out to
// job objects, and the FTP road to devices on the network.
#pragma once

#include "ExchangeIds.h"
#include "GpsCivilTime.h"

#include "microutil/FileFuncs.h"
#include "platform/Rapi.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Declared before the namespace opens, since inside fieldlink the same lines would name different
// types. The class mentions them only by reference, so their full definitions are needed just in
// the units that use them.
class CJobDB;
class CPointDataSet;
namespace CS {
struct CSVSIDs;
}

namespace fieldlink {

// Vectors of these are only taken by reference, which works with incomplete types; code that
// touches the elements must include KMLReader.h.
struct TKMLPoint;
struct TKMLObject;
struct TKMLCoordSys;

// One file found on a device.
struct JobFileInfo {
    std::u16string path;
    std::u16string name;
    // Wider than the uint32_t that GetMapInfo and IPGetMapInfo hand out: 4294967295 bytes is the
    // largest size those can express.
    uint64_t size = 0;
    // A FILETIME counts 100-nanosecond steps in two 32-bit halves, so comparing or subtracting
    // times means joining the halves or comparing the high one first.
    FILETIME created;
    FILETIME accessed;
    FILETIME written;
};

// A scoped enum does not convert to int, so in ExportJobFromFile it cannot be swapped unnoticed
// with the layer and mode integers before it.
enum class ExportSource { PointList = 0, MapDocument = 1, LocalizationList = 2 };

constexpr uint32_t kProgressMessage = 1124;

// Cable and network devices have separate method groups and separate job lists, jobs_ and
// ftpJobs_, so an index from one group means nothing in the other. The class has no lock among its
// members; callers have to keep calls that change its state from overlapping.
class CQuilloImplementation {
public:
    // device: the remote API to use; null takes the process's configured device
    // at each connection.
    explicit CQuilloImplementation(std::shared_ptr<platform::rapi::IRapi> device = nullptr);
    ~CQuilloImplementation();
    // The object holds a device connection and a set of handles that must not end up with two
    // owners. Deleting the copies also leaves the class without moves, so it has to be passed by
    // reference or pointer.
    CQuilloImplementation(const CQuilloImplementation&) = delete;
    CQuilloImplementation& operator=(const CQuilloImplementation&) = delete;

    // Test hooks: the PC's clock (UTC) and the answer about the mounted volume.
    void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }
    // Stores a definite answer even for false, which differs from never calling this:
    // mountedVolume_ then stays without a value.
    void SetUsesMountedVolume(bool uses) { mountedVolume_ = uses; }
    // The cancel event of copies from the device.
    void SetCopyCancelled(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // The device-link interface.
    int SetLocalDir(const char16_t* folder);
    // The window is passed as an integer wide enough for a pointer, which keeps the window handle
    // type out of the signature.
    int SetInformationWndHandle(uintptr_t window);
    int ConnectToDevice();
    int Disconnect();
    int ImportMap(const char16_t* name);
    int ImportMapWithoutParsing(const char16_t* name);
    // This method, GetMapName and GetMapInfo are const, so they cannot refill jobs_ and depend on
    // an earlier non-const call having done it. An index is good only until that list changes.
    int GetMapsCount(int* count) const;
    int GetMapName(int index, char16_t* buffer, int length) const;
    int GetMapInfo(int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written) const;
    // Not const, unlike GetGeoidFileName, which cannot update geoidFiles_ itself. Ask for the
    // count first, then for names by index.
    int GetGeoidFileCount(int* count);
    int GetGeoidFileName(int index, char16_t* buffer, int length) const;
    int GetCoordinateSystemDBName(char16_t* buffer, int length) const;
    int CreateMap(const char16_t* name) const;
    int ExportData(const char16_t* name, int layer, const char16_t* file, int mode);
    int ExportDataXML(const char16_t* name, int layer, const char16_t* file);
    int GetGeoid(const char16_t* name, const char16_t* folder);
    int LocalImport(const char16_t* file, const char16_t* folder, char16_t* nameBuffer, int length);
    int ExportMap(const char16_t* file);
    int ImportCoordSystemsDB(const char16_t* file);
    int ExportCoordSystemsDB(const char16_t* file);
    int ExportCoordSystemsQCS(const char16_t* file);
    int CopyGeoidToDevice(const char16_t* name, const char16_t* folder);
    int ExportClassifierXML(const char16_t* file);
    int ExportLocalizationPoints(const char16_t* name, int layerLocal, int layerWgs, const char16_t* file);
    // Address, user and password are narrow strings, unlike the UTF-16 texts of the cable methods.
    // The port kept in port_ is 16 bits wide, so only 0 to 65535 can be represented there.
    int IPConnectToDevice(const char* address, int port, const char* user, const char* password, void** handle);
    int IPDisconnect(void* handle);
    // As with the cable methods, the name and info calls after this one are const and cannot
    // refill ftpJobs_ themselves.
    int IPGetMapsCount(void* handle, int* count);
    int IPGetMapName(void* handle, int index, char16_t* buffer, int length) const;
    int IPGetDeviceInfo(void* handle, char16_t* name, void* unused, char16_t* id) const;
    int IPGetMapInfo(void* handle, int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written) const;

    // State, for the tests.
    const std::vector<JobFileInfo>& Jobs() const { return jobs_; }
    const std::vector<JobFileInfo>& FtpJobs() const { return ftpJobs_; }
    const std::u16string& DataDir() const { return dataDir_; }
    const std::u16string& RtkDataDir() const { return rtkDataDir_; }
    const std::u16string& LocalDir() const { return localDir_; }
    int DeviceKind() const { return deviceKind_; }

    // Shared services of the job import.
    std::u16string GetObjectGuid(const std::u16string& job, int kind, int rowId);
    const GuidKey& ObjectGuidKey() const { return guidKey_; }
    std::u16string GetCoordSysGuid(const CS::CSVSIDs& pair);
    // A week has 604800000 milliseconds, which fits in int32_t, so a week number and an offset
    // within the week need no wider type.
    CivilTime TimeOf(int32_t week, int32_t milliseconds) const;
    CivilTime NowUtc() const;

    // The writers' entry points (also used by the benchmark).
    int ParseDataBaseFile(const std::u16string& jobPath, const std::u16string& folder, const std::u16string& name);
    int ParseDataBaseFileToXML(const std::u16string& jobPath, const std::u16string& folder);
    int ImportClassifierXML(const std::u16string& jobPath, const std::u16string& documentPath);

    // Device transfers.
    bool CopyFileFromDevice(const std::u16string& devicePath, const std::filesystem::path& localPath);
    bool CopyFileToDevice(const std::filesystem::path& localPath, const std::u16string& devicePath);
    bool CopyFileToDeviceWithFolder(const std::filesystem::path& localPath, const std::u16string& devicePath);
    bool CreateDeviceParentFolder(const std::u16string& devicePath);
    bool IsDeviceDirExist(const std::u16string& devicePath);
    bool IsDeviceFileExist(const std::u16string& devicePath);

private:
    // The raw pointer does not share ownership, so it must not be deleted, nor kept beyond the
    // shared_ptr that holds the device.
    platform::rapi::IRapi* Device();
    bool FindDeviceDirs();
    bool EnumerateJobs();
    // The list to fill is a parameter because jobs_, ftpJobs_ and geoidFiles_ all have this
    // element type.
    bool CollectJobFiles(const std::u16string& folder, std::vector<JobFileInfo>& out, bool jobsOnly, int depth);
    void PostProgress(int percent);
    bool IsCopyCancelled() const;

    std::u16string DeviceJobPath(const std::u16string& name) const;
    std::filesystem::path LocalJobDir(const std::u16string& name) const;
    std::filesystem::path LocalJobFile(const std::u16string& name) const;
    bool CopyJobFromDevice(const std::u16string& name, const std::u16string& devicePath);

    int ExportJobFromFile(const char16_t* name, const char16_t* file, int layer, int mode, ExportSource source);
    // The points are passed as modifiable, so records can be updated in place, but their order
    // must be kept: TKMLObject::pointIndexes refers to them by position.
    bool AddPointsToTable(CPointDataSet& table, std::vector<TKMLPoint>& points, const CS::CSVSIDs& pair);
    std::u16string MakeUniquePointName(CPointDataSet& table, const std::u16string& name);
    // Needs the same points vector, in the same order, that CKMLReader filled. An object with
    // indexes 4, 5 and 6 means the fifth to seventh points of it.
    bool WriteObjects(CJobDB& job, std::vector<TKMLObject>& objects, const std::vector<TKMLPoint>& points);
    bool WriteCoordinateSystems(CJobDB& job, const std::vector<TKMLCoordSys>& systems);
    // listRead reports back separately from the return value, so the caller can tell the two
    // outcomes apart.
    bool WriteLocalization(CJobDB& job, const std::u16string& file, bool& listRead);

    bool ConnectFTP(std::string* welcome);
    bool ListFtpJobs();
    std::string FtpUrl(const std::string& path) const;

    std::shared_ptr<platform::rapi::IRapi> fixedDevice_;
    std::shared_ptr<platform::rapi::IRapi> device_;
    std::vector<JobFileInfo> jobs_;
    std::vector<JobFileInfo> ftpJobs_;
    std::vector<JobFileInfo> geoidFiles_;
    std::u16string dataDir_;
    std::u16string rtkDataDir_;
    std::u16string localDir_;
    bool rapiInitialized_ = false;
    bool listed_ = false;
    std::u16string lastBaseName_;
    int nameCounter_ = 0;
    uintptr_t infoWnd_ = 0;
    GuidKey guidKey_;
    std::map<std::u16string, std::u16string> csGuids_;
    std::string serverName_;
    std::string user_;
    std::string password_;
    uint16_t port_ = 0;
    int deviceKind_ = 0;
    std::u16string deviceName_;
    std::u16string deviceId_;
    // A set of bare addresses allows a handle from a caller to be looked up without dereferencing
    // it.
    std::set<void*> ftpHandles_;
    // Empty until SetClock supplies a function. Calling an empty std::function throws
    // std::bad_function_call, so it has to be tested before use; the same goes for cancelled_.
    std::function<std::time_t()> clock_;
    std::function<bool()> cancelled_;
    // Three states: no value until SetUsesMountedVolume is called, then true or false. Test for a
    // value before reading it.
    std::optional<bool> mountedVolume_;
};

// Small path and text helpers shared by the units of the link.
std::filesystem::path LocalPath(const std::u16string& text);
std::u16string GetJobNameFromPath(const std::u16string& path);
// Copies text into a caller buffer of length characters (terminator included).
void CopyToBuffer(const std::u16string& text, char16_t* buffer, int length);
// The result owns its characters, so it stays valid after the caller's buffer is gone.
std::u16string Text(const char16_t* text);

}  // namespace fieldlink
