/*
 * Keeps one process-wide receiver shell, a source table plus the dispatcher that runs on it, and
 * lets an NMEA layer record positions through it. The shell is built on first use from the shared
 * settings, so those must be filled before anything asks for the dispatcher. The NMEA layer hooks
 * the dispatcher's OnReceive, passes buffers of the receivers it holds to its store, and posts a
 * message when a position is stored. Start claims a mount point, and Stop or the destructor gives
 * it back.
 */
#include "receivers/ReceiverShell.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/TextRoutines.h"
#include "platform/ShellFolders.h"

#include <mutex>

namespace qvx {

namespace {
std::unique_ptr<TQVX_Receiver_Shell>& Shell() {
    static std::unique_ptr<TQVX_Receiver_Shell> shell;
    return shell;
}
}  // namespace

// Read while a shell is being built; a change made later takes effect after the shell is freed and
// asked for again.
ReceiverShellSetup& ReceiverShellSettings() {
    static ReceiverShellSetup setup;
    return setup;
}

TQVX_Receiver_Shell::TQVX_Receiver_Shell(const ReceiverShellSetup& setup) {
    TXNV_Database* param = setup.Param ? setup.Param() : nullptr;
    TXNV_Database* project = setup.Project ? setup.Project() : nullptr;
    if (!param) throw ExceptionQVX("The parameter database is not open");
    // The dispatcher is handed a reference to this table, so the table must be built first.
    table_ = std::make_unique<TSourceTable>(param);
    dispatcher_ = std::make_unique<TQZR_QZRV_Dispatcher>(*table_, project, param, setup.BindAddress, setup.Port);
    const std::filesystem::path folder =
        setup.DataFolder.empty() ? platform::UserTempDir() / "Morvex Zava" / "RcvrsData" : setup.DataFolder;
    std::error_code ec;
    // The error code form does not throw, so a folder that cannot be made does not end the
    // construction here.
    std::filesystem::create_directories(folder, ec);
    dispatcher_->LogFolder = dispatcher_->DataFolder = folder;
    dispatcher_->Start();
}

TQVX_Receiver_Shell::~TQVX_Receiver_Shell() {
    // The links end first, then the register they index.
    dispatcher_.reset();
    table_.reset();
}

TQVX_Receiver_Shell& ReceiverShell() {
    // If the constructor throws, the pointer stays empty and the next call tries again.
    if (!Shell()) Shell() = std::make_unique<TQVX_Receiver_Shell>(ReceiverShellSettings());
    return *Shell();
}

TQZR_QZRV_Dispatcher& ReceiverDispatcher() { return ReceiverShell().Dispatcher(); }

void FreeReceiverShell() { Shell().reset(); }

// True means no shell is left, including when none existed; false means it was kept.
bool FreeReceiverShellIfIdle() {
    if (!Shell()) return true;
    TSourceTable& table = Shell()->SourceTable();
    // A link still open or an NMEA receiver layer keeps the listener.
    if ((table.LinksOpen && table.LinksOpen()) || Shell()->Dispatcher().OnReceive) return false;
    Shell().reset();
    return true;
}

bool ReceiverShellExists() { return Shell() != nullptr; }

TQVX_NmeaRcvr::TQVX_NmeaRcvr(TQVX_ReceiverNotices::Post post, TXNV_Database* project)
    : post_(std::move(post)), project_(project), store_(project, StreamClock()()) {
    ReceiverDispatcher().OnReceive = [this](int index, TQZR_QZRV_Buffer& b) { DataReceived(index, b); };
    store_.OnStored = [this](int32_t id) {
        if (post_) post_(kMsgNmeaPositionStored, static_cast<uintptr_t>(id), 0);
    };
}

TQVX_NmeaRcvr::~TQVX_NmeaRcvr() {
    // ReceiverDispatcher would build a new shell just to tear down, so a freed one ends the work
    // here.
    if (!ReceiverShellExists()) return;
    auto& d = ReceiverDispatcher();
    d.OnReceive = {};
    for (int i = 0; i < d.Register().Count(); ++i)
        if (store_.HasReceiver(i)) {
            try {
                // A failed StopGGA must not keep the index from being released and removed below.
                d.StopGGA(i);
            } catch (const std::exception&) {
            }
            d.ReleaseMIndex(i);
            store_.RemoveReceiver(i);
        }
}

int32_t TQVX_NmeaRcvr::Start(const std::string& mountPoint, double period) {
    const std::string name = text::ToUpperAscii(text::Trim(mountPoint));
    auto& d = ReceiverDispatcher();
    const int i = d.Register().MountpointIndex(name);
    // A mount point already received answers with its row, so a second layer finds it.
    if (store_.HasReceiver(i)) return store_.NmeaIdOf(i);
    // From here j is held, and each failing path below must give it back through ReleaseMIndex.
    const int j = d.GetMIndexByName(name);
    if (j < 0) throw ExceptionQVX("Receiver is not found");
    if (j != i) {
        d.ReleaseMIndex(j);
        throw ExceptionQVX("There are more things in heaven and earth, Horatio...");
    }
    try {
        dao::Variant v;
        project_->QueryValueBound("SELECT ID FROM NmeaMountPoint WHERE Mountpoint = ?", {name}, 0, v);
        int32_t id = v.IsNull() ? -1 : v.AsInt32();
        if (id < 0) {
            const RNTRIPSourceData e = d.Register().GetItems(i);
            const std::string receiverId = d.GetReceiverId(j, 0);
            // The project travels to other people: the caster's password stays in the register only.
            project_->ExecuteBound(
                "INSERT INTO NmeaMountPoint (Mountpoint, Host, Port, Password, ReceiverID) VALUES (?, ?, ?, '', ?)",
                {name, e.Host, e.Port, receiverId});
            project_->QueryValueBound("SELECT ID FROM NmeaMountPoint WHERE Mountpoint = ?", {name}, 0, v);
            id = v.IsNull() ? -1 : v.AsInt32();
        }
        // The store learns of the receiver only after StartGGA succeeds, so a throw leaves no
        // entry to undo there.
        d.StartGGA(i, period);
        store_.AddReceiver(i, id);
        return id;
    } catch (...) {
        d.ReleaseMIndex(j);
        throw;
    }
}

int TQVX_NmeaRcvr::Stop(const std::string& mountPoint) {
    auto& d = ReceiverDispatcher();
    const int i = d.Register().MountpointIndex(text::ToUpperAscii(text::Trim(mountPoint)));
    if (!store_.HasReceiver(i)) return 0;
    try {
        d.StopGGA(i);
    } catch (const std::exception&) {
        // The link has gone: nothing to switch off.
    }
    d.ReleaseMIndex(i);
    store_.RemoveReceiver(i);
    return 0;
}

void TQVX_NmeaRcvr::DataReceived(int index, TQZR_QZRV_Buffer& buffer) {
    if (!store_.HasReceiver(index)) return;
    try {
        store_.DataReceived(index, buffer.GetBuf());
    } catch (const std::exception&) {
        // A position that cannot be stored is dropped; the next one comes.
    }
}

}  // namespace qvx
