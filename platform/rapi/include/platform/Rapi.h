// The remote API of a connected field device, and the device emulator that
// stands in for it: a device is a folder (its root) holding fs/, the device's
// file system, and registry.ini, its registry. Device paths ("\A\B", '/'
// accepted too) map into fs/ without regard to case and never leave it.
// Results follow the remote API: false, an empty optional or a null object on
// failure, with LastError() giving the Win32 error code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::rapi {

// Win32 error codes the calls report.
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotReady = 21;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorAlreadyExists = 183;

// Results of InitEx.
constexpr int32_t kInitOk = 0;
constexpr int32_t kInitAlreadyInitialized = static_cast<int32_t>(0x80041001u);
constexpr int32_t kInitFailed = static_cast<int32_t>(0x80004005u);  // E_FAIL

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// A file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
struct FileTime {
    uint32_t low = 0;
    uint32_t high = 0;
    uint64_t Value() const { return (uint64_t(high) << 32) | low; }
    bool operator==(const FileTime&) const = default;
};

// One entry of a folder search.
struct FindData {
    uint32_t attributes = 0;
    FileTime created;
    FileTime accessed;
    FileTime written;
    uint64_t size = 0;
    std::u16string name;
    bool IsFolder() const { return (attributes & kAttrDirectory) != 0; }
};

enum class RootKey { LocalMachine, CurrentUser, ClassesRoot, Users };

enum class Access { Read, Write, ReadWrite };
enum class Disposition {
    OpenExisting,  // fails when missing
    CreateAlways,  // created anew (an existing file is truncated)
    CreateNew,     // fails when it exists
    OpenAlways,    // opened, created when missing
};

// An open device file; closed by its destructor.
class IRapiFile {
public:
    virtual ~IRapiFile() = default;
    // Reads up to count bytes; read gets the number read (0 at the end).
    virtual bool Read(void* buffer, uint32_t count, uint32_t& read) = 0;
    virtual bool Write(const void* buffer, uint32_t count, uint32_t& written) = 0;
    virtual std::optional<uint64_t> Size() = 0;
};

// A program started on the device.
class IRapiProcess {
public:
    virtual ~IRapiProcess() = default;
    // The exit code, or nothing when the program still runs after timeoutMs.
    virtual std::optional<int> Wait(uint32_t timeoutMs) = 0;
};

// The answer of InitEx: its result, and the event that the connection
// signals when the initialisation has finished with initResult.
class InitEvent {
public:
    // True when signalled within timeoutMs.
    bool Wait(uint32_t timeoutMs);
    void Signal(int32_t result);
    // No signal will ever come: Wait returns false at once.
    void Abandon();
    int32_t Result() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
    bool abandoned_ = false;
    int32_t result_ = kInitFailed;
};

struct InitAnswer {
    int32_t result = kInitFailed;
    std::shared_ptr<InitEvent> event;
};

// How the emulated connection answers InitEx.
enum class InitOutcome {
    Ok,       // 0, event signalled with 0
    Refused,  // E_FAIL, no event
    Silent,   // 0, event never signalled
};

// Connect, disconnect and error notices of the connection manager.
enum class Notice { Connected, Disconnected, Error };
using NoticeSink = std::function<void(Notice)>;

// What the device links need of the remote API.
class IRapi {
public:
    virtual ~IRapi() = default;

    virtual InitAnswer InitEx() = 0;
    virtual int32_t Uninit() = 0;
    // Whether a device is attached now.
    virtual bool IsConnected() const = 0;

    // Registry. Keys are backslash paths, compared without regard to case.
    virtual bool RegKeyExists(RootKey root, const std::u16string& key) = 0;
    virtual std::optional<std::u16string> RegQueryString(RootKey root, const std::u16string& key, const std::u16string& name) = 0;
    virtual std::optional<uint32_t> RegQueryDword(RootKey root, const std::u16string& key, const std::u16string& name) = 0;
    virtual bool RegSetString(RootKey root, const std::u16string& key, const std::u16string& name,
                              const std::u16string& value) = 0;
    virtual bool RegSetDword(RootKey root, const std::u16string& key, const std::u16string& name, uint32_t value) = 0;
    virtual bool RegCreateKey(RootKey root, const std::u16string& key) = 0;
    virtual bool RegDeleteValue(RootKey root, const std::u16string& key, const std::u16string& name) = 0;

    // Files. A search pattern is a folder path followed by a name that may
    // hold '*' and '?' ("\Jobs\*.*"); entries come in name order.
    virtual std::optional<std::vector<FindData>> FindFiles(const std::u16string& pattern) = 0;
    virtual uint32_t GetFileAttributes(const std::u16string& path) = 0;
    virtual std::unique_ptr<IRapiFile> CreateFile(const std::u16string& path, Access access, Disposition disposition) = 0;
    // One level: the parent must exist.
    virtual bool CreateDirectory(const std::u16string& path) = 0;
    virtual bool RemoveDirectory(const std::u16string& path) = 0;
    virtual bool DeleteFile(const std::u16string& path) = 0;
    virtual bool MoveFile(const std::u16string& from, const std::u16string& to) = 0;
    // Copies a file of the device over `to` (or fails with 183 when it exists
    // and failIfExists is set). The copy goes to a temporary file beside `to`
    // that replaces it only when complete, so a failed copy leaves no part.
    virtual bool CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists);

    // Starts a program file of the device with its command line as one text.
    virtual std::unique_ptr<IRapiProcess> CreateProcess(const std::u16string& program, const std::u16string& commandLine) = 0;

    virtual uint32_t LastError() const = 0;

    // Notices go to the sink from the watching thread (or the injecting
    // caller); an empty sink stops them.
    virtual void SetNoticeSink(NoticeSink sink) = 0;
    // The IPv4 address the connection manager gave the attached device, its
    // lowest byte the first of the dotted form; 0 when none is known.
    virtual uint32_t DeviceAddress() const { return 0; }
};

// A recorded CreateProcess call of a device that does not run programs.
struct ProcessCall {
    std::u16string program;
    std::u16string commandLine;
};

// The emulated device over a root folder.
class FolderDevice : public IRapi {
public:
    // watch: follow the root's fs/ folder appearing and disappearing with
    // connect and disconnect notices.
    explicit FolderDevice(std::filesystem::path root, bool watch = false);
    ~FolderDevice() override;
    FolderDevice(const FolderDevice&) = delete;
    FolderDevice& operator=(const FolderDevice&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path FileSystemRoot() const { return root_ / "fs"; }
    // The host path of a device path: inside fs/, existing components matched
    // without regard to case; nothing when the path would leave fs/.
    std::optional<std::filesystem::path> MapPath(const std::u16string& devicePath) const;

    // Scripting of the emulator.
    void SetInitOutcome(InitOutcome outcome);
    // Programs are recorded instead of run; runs give exitCode.
    void RecordProcesses(bool record, int exitCode = 0);
    std::vector<ProcessCall> ProcessCalls() const;
    // A notice as the connection manager would send it; the device then
    // counts as attached (or not) until the watcher sees fs/ change.
    void InjectNotice(Notice notice);
    // The address a connect notice reports (169.254.2.1 unless set).
    void SetDeviceAddress(uint32_t address);
    uint32_t DeviceAddress() const override;
    // How often InitEx was called.
    int InitCount() const;

    InitAnswer InitEx() override;
    int32_t Uninit() override;
    bool IsConnected() const override;
    bool RegKeyExists(RootKey root, const std::u16string& key) override;
    std::optional<std::u16string> RegQueryString(RootKey root, const std::u16string& key, const std::u16string& name) override;
    std::optional<uint32_t> RegQueryDword(RootKey root, const std::u16string& key, const std::u16string& name) override;
    bool RegSetString(RootKey root, const std::u16string& key, const std::u16string& name, const std::u16string& value) override;
    bool RegSetDword(RootKey root, const std::u16string& key, const std::u16string& name, uint32_t value) override;
    bool RegCreateKey(RootKey root, const std::u16string& key) override;
    bool RegDeleteValue(RootKey root, const std::u16string& key, const std::u16string& name) override;
    std::optional<std::vector<FindData>> FindFiles(const std::u16string& pattern) override;
    uint32_t GetFileAttributes(const std::u16string& path) override;
    std::unique_ptr<IRapiFile> CreateFile(const std::u16string& path, Access access, Disposition disposition) override;
    bool CreateDirectory(const std::u16string& path) override;
    bool RemoveDirectory(const std::u16string& path) override;
    bool DeleteFile(const std::u16string& path) override;
    bool MoveFile(const std::u16string& from, const std::u16string& to) override;
    bool CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) override;
    std::unique_ptr<IRapiProcess> CreateProcess(const std::u16string& program, const std::u16string& commandLine) override;
    uint32_t LastError() const override;
    void SetNoticeSink(NoticeSink sink) override;

private:
    bool Fail(uint32_t error) const;
    bool Ok() const;
    void Watch(bool present);
    void Deliver(Notice notice);
    class Hive;

    std::filesystem::path root_;
    std::unique_ptr<Hive> hive_;
    mutable std::mutex mutex_;
    InitOutcome outcome_ = InitOutcome::Ok;
    int initCount_ = 0;
    bool record_ = false;
    int recordedExit_ = 0;
    std::vector<ProcessCall> calls_;
    NoticeSink sink_;
    std::mutex sinkMutex_;
    bool stop_ = false;
    std::condition_variable wake_;
    std::thread watcher_;
    std::optional<bool> attached_;
    uint32_t address_ = 169u | 254u << 8 | 2u << 16 | 1u << 24;
    static thread_local uint32_t lastError_;
};

// The emulator's root: $MZ_DEVICE_ROOT when set, else the setting "Root" under
// HKEY_CURRENT_USER\Software\KWNS\Morvex Zava\Device; empty when neither is.
std::filesystem::path ConfiguredDeviceRoot();

// The process's device: the emulator over ConfiguredDeviceRoot() unless one
// was installed; null when no root is configured.
std::shared_ptr<IRapi> CurrentDevice();
// Installs the device that CurrentDevice returns (null: back to the configured one).
void InstallDevice(std::shared_ptr<IRapi> device);

// Windows file times of a host file time.
FileTime ToFileTime(std::filesystem::file_time_type time);
FileTime UnixToFileTime(int64_t seconds, int64_t nanoseconds);

}  // namespace platform::rapi
