// The pool of receiver and mount-point connections, one thread a live link,
// indexed by the register's mount index: receivers of the program's own make
// dial in to its TCP server and are matched to the register by the id they
// report; the program opens links itself to a receiver's TCP port (with the
// login dialogue) or to a caster's mount point when a window asks. Each link
// has a buffer: two byte queues between the socket and the program, the
// connection loop, the command exchange, the receiver's event messages, the
// GGA and RTCM 3 switches and the file transfers. Commands come from the
// main thread; received data and events reach it queued, so a command that
// waits there never blocks a link.
#pragma once

#include "rawfiles/StreamFileInfo.h"
#include "receivers/ByteQueue.h"
#include "receivers/EventMessages.h"
#include "receivers/FileTransfer.h"
#include "receivers/NtripClient.h"
#include "receivers/SourceRegister.h"
#include "receivers/Socket.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvx {

class TXNV_Database;

// A dated log file: <folder>/LOG[/sub]/<name>.log, every line behind the local time.
class TQZR_Log {
public:
    TQZR_Log(const std::string& subFolder, const std::filesystem::path& folder, const std::string& name);
    ~TQZR_Log();
    void WriteLine(const std::string& text);
    void WriteRaw(const void* bytes, size_t count);
    const std::filesystem::path& Path() const { return path_; }

private:
    std::mutex lock_;
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
};

// Local date and time as the logs write it: dd/mm/yy hh:nn:ss.
std::string LogTimeStamp();

enum RcvrState : uint8_t {
    kStateStopped = 0,
    kStateWait = 1,
    kStateInitialising = 2,
    kStateTerminal = 3,
    kStateCommand = 4,
    kStateDownload = 5,
    kStateDownloadCanceling = 6,
    kStateUpload = 7,
    kStateUploadCanceling = 8,
    kStateGGA = 9,
    kStateRTCM = 10,
    kStateTerminatingRTCM = 11,
    kStateBusy = 12,
};
const char* RcvrStateName(int state);

class TQZR_QZRV_Dispatcher;
class TQZR_Connection;

class TQZR_QZRV_Buffer : public std::enable_shared_from_this<TQZR_QZRV_Buffer> {
public:
    TQZR_QZRV_Buffer(TQZR_QZRV_Dispatcher& pool, const RNTRIPSourceData& entry);
    ~TQZR_QZRV_Buffer();

    // Incoming bytes; idle data is handed to the main thread queued.
    int Write(const uint8_t* bytes, int count);
    void QueueOut(const uint8_t* bytes, int count);
    void QueueCommand(std::string text);
    int ReadIn(uint8_t* out, int count);
    std::string GetBuf();
    void ClearBuffers();
    int InCount() const;
    int OutCount() const;

    // On the main thread. Raises ExpRcvrBusy when the link does something else.
    std::string SendCommand(const std::string& command, bool wait);
    void StartGGA(double period);
    void StopGGA();
    void StartRTCM(StreamEpochHandler onEpoch, StreamMessageHandler onMessage);
    void StopRTCM();
    // Starts a transfer in the loop; false when the link is not idle.
    bool StartTransfer(const TransferJob& job, bool upload);

    // The connection loop on the link's thread.
    void Run(TcpSocket& socket, TQZR_Connection& thread);

    int State() const { return state_; }
    const RNTRIPSourceData& Entry() const { return entry_; }
    void SetEntry(const RNTRIPSourceData& e) { entry_ = e; }
    void SetThread(TQZR_Connection* t) { thread_ = t; }
    TQZR_Connection* Thread() const { return thread_; }
    int Timeout = 10000;
    std::atomic<bool> CancelRequested{false};
    RFreeEventQRL LastEvent;
    TQZR_Log& ErrorLog() { return *errorLog_; }
    int32_t RecordsetID() const;
    int64_t DroppedBytes() const;

private:
    void TakeEvents();
    void StoreEvent(const RFreeEventQRL& e);
    void WaitInitialising();

    TQZR_QZRV_Dispatcher& pool_;
    RNTRIPSourceData entry_;
    std::string mountpointName_;
    mutable std::mutex outLock_, inLock_, stateLock_;
    TQVX_ByteQueue out_, in_;
    std::atomic<int> state_{kStateTerminal};
    std::unique_ptr<TQZR_Log> commandLog_, streamLog_, errorLog_;
    TQZR_Connection* thread_ = nullptr;
    mutable std::mutex saverLock_;
    std::unique_ptr<TQVX_RTCM_Saver> saver_;
    TransferJob job_;
    bool upload_ = false;
    std::atomic<bool> deliverQueued_{false};
};

// One live link and its thread.
class TQZR_Connection {
public:
    std::atomic<int> State{0};  // 0 starting, 1 connected and idle, 2 busy with a command, 3 handler returned
    std::atomic<bool> Terminated{false}, Done{false};
    int Index = -1;
    int Serial = 0;
    std::shared_ptr<TQZR_QZRV_Buffer> Buffer;
    std::thread Thread;
    std::shared_ptr<TcpSocket> Socket;
    std::mutex SocketLock;
    void Terminate();
};

class TQZR_QZRV_Dispatcher {
public:
    // port/bindAddress empty: the settings "Port" (8040) and "BindAddress"
    // (127.0.0.1 unless set) of section "RcvrDispatch".
    TQZR_QZRV_Dispatcher(TSourceTable& table, TXNV_Database* project, TXNV_Database* param, std::string bindAddress = {},
                         std::string port = {});
    ~TQZR_QZRV_Dispatcher();

    void Start();
    void Stop();
    bool Active() const { return active_; }
    int ListenPort() const { return listener_.Port(); }

    int GetMIndex(int i);
    int GetMIndexByName(const std::string& name);
    void ReleaseMIndex(int i);
    int FindMountpoint(const std::string& name);
    void CheckMountpoint(int i);
    int UseCount(int i) const;
    bool HasThread(int i) const;
    std::shared_ptr<TQZR_QZRV_Buffer> BufferOf(int i) const;

    std::string SendCommand(int i, const std::string& command, bool wait);
    std::string SendCommandTimeout(int i, const std::string& command, bool wait, int timeoutMs);
    std::string GetReceiverId(int i, int timeoutMs = 0);
    std::string GetReceiverModel(int i);
    std::vector<RFileInfo> GetFileList(int i);
    void DeleteFile(int i, const std::string& name);
    void StartGGA(int i, double period);
    void StopGGA(int i);
    void StartRTCM(int i, StreamEpochHandler onEpoch, StreamMessageHandler onMessage);
    void StopRTCM(int i);
    int32_t GetRTCMRecordset(int i);
    // A download into the receiver data folder (the receiver's name, checked);
    // returns false when the link is busy.
    bool StartDownload(int i, const TransferJob& job);
    // Where StartDownload puts a receiver's file; empty for an unsafe name.
    std::filesystem::path DownloadPath(int i, const std::string& receiverFileName) const;
    bool StartUpload(int i, const TransferJob& job);

    // Asks every link to end and waits up to 20 s; links that do not end are logged.
    bool TerminateThreads(int waitMs = 20000);

    void LogLine(const std::string& text);
    std::string TakePendingLog();
    std::string LastError() const;

    // Data of an idle or GGA link, on the main thread.
    std::function<void(int index, TQZR_QZRV_Buffer& buffer)> OnReceive;

    std::filesystem::path LogFolder, DataFolder;
    TSourceTable& Register() { return table_; }
    TXNV_Database* Project() const { return project_; }
    TXNV_Database* Param() const { return param_; }
    int LastIndex = -1;
    int ProbeWaitMs = 2000;
    int ActivityIdlePasses = 1000;

private:
    friend class TQZR_QZRV_Buffer;
    struct Slot {
        int UseCount = 0;
        TQZR_Connection* Thread = nullptr;
        std::shared_ptr<TQZR_QZRV_Buffer> Buffer;  // of a receiver that dials in: kept
        bool Stopping = false, Opening = false;
    };
    void AcceptLoop();
    void AcceptProc(std::shared_ptr<TcpSocket> socket, TQZR_Connection* thread);
    void OutgoingBody(TQZR_Connection* thread, RNTRIPSourceData entry);
    void StopThread(int i, TQZR_Connection* thread);
    void Transferred(int i);
    void Reap();
    void Grow(int i);
    void SetLastError(const std::string& e);
    void DoSourceTableChanged();

    TSourceTable& table_;
    TXNV_Database* project_;
    TXNV_Database* param_;
    std::string bind_, port_;
    TcpListener listener_;
    std::thread acceptThread_;
    std::atomic<bool> active_{false};
    mutable std::shared_mutex slotsLock_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<TQZR_Connection>> connections_;  // every thread, until joined
    std::mutex connectionsLock_;
    TQZR_Connection* NewConnection();
    std::atomic<int> numThreads_{0};
    std::atomic<int> serial_{0};
    std::mutex logLock_;
    std::string pending_;
    std::unique_ptr<TQZR_Log> log_;
    mutable std::mutex errorLock_;
    std::string lastError_;
};

}  // namespace qvx
