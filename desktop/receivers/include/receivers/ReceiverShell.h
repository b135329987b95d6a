// The single owner of the register of stream sources and of the connection
// pool, created on first use (its server listens from then on) and freed by
// FreeReceiverShell; and the NMEA receiver, which makes receivers output
// GGA sentences at a period and stores their positions in the project.
#pragma once

#include "receivers/MainThreadQueue.h"
#include "receivers/NmeaPositions.h"
#include "receivers/ReceiverDispatcher.h"
#include "receivers/SourceRegister.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qvx {

class TXNV_Database;

// What the shell is made with; the program sets it at start-up, tests their own.
struct ReceiverShellSetup {
    std::function<TXNV_Database*()> Project, Param;
    std::string BindAddress, Port;     // empty: the "RcvrDispatch" settings
    std::filesystem::path DataFolder;  // empty: RcvrsData in the user's temporary folder
};
ReceiverShellSetup& ReceiverShellSettings();

class TQVX_Receiver_Shell {
public:
    explicit TQVX_Receiver_Shell(const ReceiverShellSetup& setup);
    ~TQVX_Receiver_Shell();
    TSourceTable& SourceTable() { return *table_; }
    TQZR_QZRV_Dispatcher& Dispatcher() { return *dispatcher_; }

private:
    std::unique_ptr<TSourceTable> table_;
    std::unique_ptr<TQZR_QZRV_Dispatcher> dispatcher_;
};

TQVX_Receiver_Shell& ReceiverShell();
TQZR_QZRV_Dispatcher& ReceiverDispatcher();
void FreeReceiverShell();
// Ends the shell (and closes its listening port) when no link is open and
// no NMEA receiver uses it; false when something still does.
bool FreeReceiverShellIfIdle();
bool ReceiverShellExists();

class TQVX_NmeaRcvr {
public:
    // post: where message 20011 (NmeaMountPoint ID, 0) goes.
    explicit TQVX_NmeaRcvr(TQVX_ReceiverNotices::Post post, TXNV_Database* project);
    ~TQVX_NmeaRcvr();
    // The NmeaMountPoint ID; a mount point already received gives its ID again.
    int32_t Start(const std::string& mountPoint, double period);
    int Stop(const std::string& mountPoint);
    void DataReceived(int index, TQZR_QZRV_Buffer& buffer);
    TQVX_NmeaPositionStore& Store() { return store_; }

private:
    TQVX_ReceiverNotices::Post post_;
    TXNV_Database* project_;
    TQVX_NmeaPositionStore store_;
};

}  // namespace qvx
