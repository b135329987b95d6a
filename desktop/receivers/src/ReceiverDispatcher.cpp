// Receiver dispatcher: one TCP link a source-table entry (a receiver dialling in, a receiver
// reached on its port, or an NTRIP caster), each run by its own thread over a buffer that
// carries commands, replies, events, file transfers and RTCM streams.
#include "receivers/ReceiverDispatcher.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/RegistryValues.h"
#include "core/TextRoutines.h"
#include "gnss/EventFiles.h"
#include "platform/Registry.h"
#include "receivers/MainThreadQueue.h"
#include "receivers/QuarnCommands.h"

#include <chrono>
#include <ctime>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// The polling step of the waits below: they count passes, so a limit of N passes means at least N
// x 10 ms.
void Sleep10() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Uses localtime_r because link threads and callers write logs at the same time, and localtime
// would hand them one shared static struct.
std::string TimeOfDayText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%H:%M:%S", &tm);
    return b;
}

// A mount point's name as a folder name: its safe characters only.
std::string FolderName(const std::string& name) {
    std::string out;
    // Dots, slashes and spaces are dropped, so the result is one folder level: "AB/1" becomes
    // "AB1". Logs and downloads both build their paths with it.
    for (char c : name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out.push_back(c);
    // An empty result would make the path fall back to the parent folder, hence the fixed name.
    return out.empty() ? std::string("receiver") : out;
}

// Connection types 2 and 3 are NTRIP casters (3 sends the rover's GGA for a network solution); the rest are receivers.
bool IsNtrip(const RNTRIPSourceData& e) { return e.ConnectionType == 2 || e.ConnectionType == 3; }

}  // namespace

// Date and time for the text of an entry; WriteLine itself prefixes just the time of day.
std::string LogTimeStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%d/%m/%y %H:%M:%S", &tm);
    return b;
}

const char* RcvrStateName(int state) {
    // Indexed by the buffer's state (kStateStopped .. kStateBusy); the texts are the log's.
    static const char* const kNames[] = {
        "Stoped",           "Wait", "Initialising", "Terminal",         "Command", "Download", "Download canceling", "Upload",
        "Upload canceling", "GGA",  "RTCM",         "Terminating RTCM", "Busy"};
    // 12 is the last index of the table above, so a new state needs both a text there and a higher
    // limit here. An unknown state gives an empty text rather than a read past the table.
    return state >= 0 && state <= 12 ? kNames[state] : "";
}

// ---- logs ----

TQZR_Log::TQZR_Log(const std::string& subFolder, const fs::path& folder, const std::string& name) {
    fs::path dir = folder / "LOG";
    if (!subFolder.empty()) dir /= subFolder;
    // The error_code form does not throw. If the folder can't be made, fopen below fails, file_
    // stays null and the log silently writes nothing.
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The extension is added just when missing: "command" becomes "command.log", while
    // "rcvrdisp.log" is kept.
    const std::string file = name.size() >= 4 && name.substr(name.size() - 4) == ".log" ? name : name + ".log";
    path_ = dir / file;
    // Append mode keeps the entries of earlier runs; the start and stop lines mark where a run
    // begins and ends.
    file_ = std::fopen(path_.c_str(), "ab");
    WriteLine("Log started: " + LogTimeStamp());
}

// The stop line has to be written before the file is closed.
TQZR_Log::~TQZR_Log() {
    WriteLine("Log stoped: " + LogTimeStamp());
    if (file_) std::fclose(file_);
}

void TQZR_Log::WriteLine(const std::string& text) {
    // The link's thread and the threads that send commands share one log, so a line is written
    // whole under the lock and flushed at once. The flush keeps the last lines readable if the
    // program dies.
    std::lock_guard<std::mutex> g(lock_);
    if (!file_) return;
    const std::string line = TimeOfDayText() + " " + text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

// Adds neither time nor line end. The stream log uses it for a bare line feed that separates an
// entry from the bytes before it.
void TQZR_Log::WriteRaw(const void* bytes, size_t count) {
    std::lock_guard<std::mutex> g(lock_);
    if (!file_) return;
    std::fwrite(bytes, 1, count, file_);
    std::fflush(file_);
}

void TQZR_Connection::Terminate() {
    // The flag is set before the shutdown, so a thread whose socket call returns because of it
    // already finds Terminated set. The socket may still be null while a link is connecting;
    // OutgoingBody checks the flag again after it has stored its socket.
    Terminated = true;
    std::lock_guard<std::mutex> g(SocketLock);
    if (Socket) Socket->Shutdown();
}

// ---- buffer ----

TQZR_QZRV_Buffer::TQZR_QZRV_Buffer(TQZR_QZRV_Dispatcher& pool, const RNTRIPSourceData& entry)
    : pool_(pool), entry_(entry), mountpointName_(entry.Mountpoint) {
    // The three logs lie together in a folder of the mount point: commands with their replies, the
    // raw traffic in both directions, and errors with the link's course.
    pool_.LogLine(FormatText("TQZR_QZRV_Buffer.Create %s", mountpointName_));
    const std::string sub = FolderName(mountpointName_);
    commandLog_ = std::make_unique<TQZR_Log>(sub, pool_.LogFolder, "command");
    streamLog_ = std::make_unique<TQZR_Log>(sub, pool_.LogFolder, "stream");
    errorLog_ = std::make_unique<TQZR_Log>(sub, pool_.LogFolder, "error");
    errorLog_->WriteLine("Buffer created " + mountpointName_);
}

TQZR_QZRV_Buffer::~TQZR_QZRV_Buffer() {
    errorLog_->WriteLine("Buffer destroyed " + mountpointName_);
    std::unique_ptr<TQVX_RTCM_Saver> saver;
    {
        // The saver is moved out under the lock and finished after its release, so the lock is not
        // held during the work.
        std::lock_guard<std::mutex> g(saverLock_);
        saver = std::move(saver_);
    }
    // A stream's saver works on the project: it is freed on the main thread,
    // after the epochs its end queued there.
    if (saver) {
        saver->Finish();
        // A lambda that captured the unique_ptr could not be copied; the shared_ptr keeps the
        // queued job copyable. The reset in the job frees the saver when the job runs, not when
        // the queue drops it.
        auto shared = std::shared_ptr<TQVX_RTCM_Saver>(std::move(saver));
        TQVX_MainThreadQueue::Instance().Post([shared]() mutable { shared.reset(); });
    }
}

// The incoming queue has a fixed size: bytes that do not fit are dropped and the loss is logged.
int TQZR_QZRV_Buffer::Write(const uint8_t* bytes, int count) {
    {
        // This lock must end with its block: TakeEvents below locks the same mutex, which is not
        // recursive, and would deadlock.
        std::lock_guard<std::mutex> g(inLock_);
        // The queue's loss counter is a running total, so the difference is this call's share: 100
        // before and 128 after logs 28 bytes.
        const int64_t before = in_.DroppedBytes();
        in_.Write(bytes, count);
        if (in_.DroppedBytes() != before)
            errorLog_->WriteLine(FormatText("Incoming queue full: %d bytes dropped", in_.DroppedBytes() - before));
    }
    // Events leave the data before anyone else sees it.
    TakeEvents();
    // One reading of the state serves both comparisons, since other threads may change it in
    // between.
    const int s = state_;
    // One delivery posted at a time: the flag stays set until the main thread has taken the bytes.
    if ((s == kStateTerminal || s == kStateGGA) && !deliverQueued_.exchange(true)) {
        // A weak pointer lets the buffer be destroyed while the delivery is still queued; the job
        // then does nothing.
        std::weak_ptr<TQZR_QZRV_Buffer> self = weak_from_this();
        TQVX_MainThreadQueue::Instance().Post([self] {
            auto b = self.lock();
            if (!b) return;
            // Cleared before the handler is called, so bytes that arrive while it runs post a new
            // delivery. Clearing it afterwards could leave them waiting until the next Write.
            b->deliverQueued_ = false;
            if (b->InCount() > 0 && b->pool_.OnReceive && b->thread_) b->pool_.OnReceive(b->thread_->Index, *b);
        });
    }
    // This is the count offered, not the count stored; losses show in DroppedBytes.
    return count;
}

// Puts the bytes in the queue and returns. The link's own thread sends them from Run, so callers
// do not write to the socket themselves.
void TQZR_QZRV_Buffer::QueueOut(const uint8_t* bytes, int count) {
    std::lock_guard<std::mutex> g(outLock_);
    out_.Write(bytes, count);
}

void TQZR_QZRV_Buffer::QueueCommand(std::string text) {
    // An NTRIP caster without GGA takes no commands.
    if (entry_.ConnectionType == 2) return;
    // The line end is added when it is missing: "dm" becomes "dm\r\n", and a text that already
    // ends in CRLF is left alone.
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") text += "\r\n";
    streamLog_->WriteRaw("\n", 1);
    streamLog_->WriteLine(FormatText(">>>%s", text));
    QueueOut(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

// Takes at most count bytes, in contrast to GetBuf, which empties the queue.
int TQZR_QZRV_Buffer::ReadIn(uint8_t* out, int count) {
    std::lock_guard<std::mutex> g(inLock_);
    return in_.Read(out, count);
}

std::string TQZR_QZRV_Buffer::GetBuf() {
    std::lock_guard<std::mutex> g(inLock_);
    // Unread gives a view into the queue, so the bytes are copied before Clear. Both happen under
    // one lock; otherwise bytes written between them would be lost.
    const auto u = in_.Unread();
    std::string s(reinterpret_cast<const char*>(u.data()), u.size());
    in_.Clear();
    return s;
}

// SendCommand calls this so that old bytes are not taken for the start of its reply. The first
// lock is released before the second is taken, so the two queues impose no lock order.
void TQZR_QZRV_Buffer::ClearBuffers() {
    {
        std::lock_guard<std::mutex> g(inLock_);
        in_.Clear();
    }
    std::lock_guard<std::mutex> g(outLock_);
    out_.Clear();
}

int TQZR_QZRV_Buffer::InCount() const {
    std::lock_guard<std::mutex> g(inLock_);
    return in_.Count();
}

// Zero means that the link's thread has taken the bytes for sending, not that the receiver has got
// them.
int TQZR_QZRV_Buffer::OutCount() const {
    std::lock_guard<std::mutex> g(outLock_);
    return out_.Count();
}

int64_t TQZR_QZRV_Buffer::DroppedBytes() const {
    std::lock_guard<std::mutex> g(inLock_);
    return in_.DroppedBytes();
}

int32_t TQZR_QZRV_Buffer::RecordsetID() const {
    // The lock keeps Run from moving the saver away between the test and the call. 0 stands for no
    // running stream, and it is returned from the moment StopRTCM changes the state.
    std::lock_guard<std::mutex> g(saverLock_);
    return state_ == kStateRTCM && saver_ ? saver_->RecordsetID() : 0;
}

// Gives no result on a timeout; the callers test the state themselves afterwards, under
// stateLock_.
void TQZR_QZRV_Buffer::WaitInitialising() {
    // Up to 1 s (100 x 10 ms) for the link's first exchange to finish.
    for (int i = 0; i < 100 && state_ == kStateInitialising; ++i) Sleep10();
}

// Claims the link, empties the queues, queues the command, waits until Run has taken it and then
// collects the reply. It must not be called on the link's own thread, which does the sending and
// receiving it waits for.
std::string TQZR_QZRV_Buffer::SendCommand(const std::string& command, bool wait) {
    if (entry_.ConnectionType == 2) return {};
    errorLog_->WriteLine(FormatText("%s %s", LogTimeStamp(), command));
    WaitInitialising();
    {
        // Test and claim happen under one lock, so two callers can't both find the link idle.
        std::lock_guard<std::mutex> g(stateLock_);
        // Link thread state 1 is idle on the loop; 2 marks a command in progress.
        if (state_ != kStateTerminal || !thread_ || thread_->State != 1) {
            const std::string busy = FormatText("Receiver is busy: state is %s", RcvrStateName(state_));
            errorLog_->WriteLine(busy);
            throw ExpRcvrBusy(busy);
        }
        // Outside the terminal and GGA states Write posts no delivery to OnReceive, so the reply
        // bytes stay in the queue for this method.
        state_ = kStateCommand;
        thread_->State = 2;
    }
    std::string reply;
    try {
        ClearBuffers();
        commandLog_->WriteLine(FormatText("%s Sended:\r\n%s", LogTimeStamp(), command));
        QueueCommand(command);
        int checks = 0;
        // With a Timeout of 10000 the limit is 1000 checks, about 10 s. The receiving phase below
        // starts its own count.
        while (OutCount() > 0) {
            // Timeout is in ms and each check sleeps 10 ms.
            if (++checks > Timeout / 10) throw ExpNTRIPError("Write Timeout");
            Sleep10();
        }
        // Without wait the method returns an empty text as soon as the command is taken. An answer
        // that comes later is ordinary terminal data for OnReceive.
        if (wait) {
            checks = 0;
            while (InCount() == 0) {
                if (++checks > Timeout / 10) throw ExpNTRIPError("Read Timeout");
                Sleep10();
            }
            int sleeps = 0;
            // Run reads at most 128 bytes at a time, so a reply can come in pieces; the tests work
            // on the text collected so far. A single first byte is accepted until the second one
            // allows the comparison.
            for (;;) {
                if (InCount() > 0) {
                    reply += GetBuf();
                    // Command replies begin with "RE" or "ER"; anything else means the bytes are not a reply.
                    if (reply.size() >= 2 && reply.substr(0, 2) != "RE" && reply.substr(0, 2) != "ER")
                        throw ExpNTRIPError("Bad reply");
                    // The count restarts with new bytes: the limit applies to silence within a
                    // reply, not to its whole length, so a long list may take longer than Timeout.
                    sleeps = 0;
                    continue;
                }
                // A reply ends at CRLF, unless the line ends in a comma: then it goes on in the next line.
                const bool ended = reply.size() >= 2 && reply.substr(reply.size() - 2) == "\r\n" &&
                                   !(reply.size() >= 3 && reply.substr(reply.size() - 3) == ",\r\n");
                if (ended) break;
                if (++sleeps > Timeout / 10 - 1) throw ExpNTRIPError("Command Timeout");
                Sleep10();
            }
        }
        commandLog_->WriteLine(FormatText("%s Received:\r\n%s", LogTimeStamp(), reply));
        errorLog_->WriteLine(FormatText("%s Received:\r\n%s", LogTimeStamp(), reply));
    } catch (const std::exception& e) {
        // The partial reply is kept in the stream log, as it is lost to the caller once the
        // exception goes on.
        errorLog_->WriteLine(FormatText("%s %s", LogTimeStamp(), e.what()));
        if (!reply.empty()) streamLog_->WriteLine("#Send command: " + reply);
        // The claim is given back before the rethrow; otherwise the next command would find the
        // link busy.
        state_ = kStateTerminal;
        if (thread_) thread_->State = 1;
        throw;
    }
    if (!reply.empty()) streamLog_->WriteLine("#Send command: " + reply);
    state_ = kStateTerminal;
    if (thread_) thread_->State = 1;
    return reply;
}

// Throws unless the link is in the terminal state. The state changes before the command is queued,
// so the sentences it brings already arrive under kStateGGA.
void TQZR_QZRV_Buffer::StartGGA(double period) {
    WaitInitialising();
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ != kStateTerminal) throw ExpNTRIPError(FormatText("Receiver is busy: state is %s", RcvrStateName(state_)));
    state_ = kStateGGA;
    QueueCommand(QuarnStartGGACommand(period));
}

// Does nothing in other states. The link is terminal again at once, without waiting for an answer;
// sentences still on their way go to OnReceive as before.
void TQZR_QZRV_Buffer::StopGGA() {
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ != kStateGGA) return;
    QueueCommand(std::string(kQuarnStopGGA));
    state_ = kStateTerminal;
}

// Passes from terminal through busy to RTCM. The saver is built on the caller's thread, while Run
// later feeds and finishes it on the link's thread.
void TQZR_QZRV_Buffer::StartRTCM(StreamEpochHandler onEpoch, StreamMessageHandler onMessage) {
    WaitInitialising();
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ != kStateTerminal) throw ExpNTRIPError(FormatText("Receiver is busy: state is %s", RcvrStateName(state_)));
    // While busy, Write posts no deliveries and Run feeds no saver, though its loop goes on.
    state_ = kStateBusy;
    try {
        auto saver =
            std::make_unique<TQVX_RTCM_Saver>(entry_, pool_.Project(), pool_.Param(), std::move(onEpoch), std::move(onMessage));
        // saverLock_ is taken here while stateLock_ is held; code that needs both must keep this
        // order to avoid a deadlock.
        std::lock_guard<std::mutex> s(saverLock_);
        saver_ = std::move(saver);
    } catch (...) {
        // If the saver can't be built, the link returns to the terminal state and stays usable.
        state_ = kStateTerminal;
        throw;
    }
    // Set after the saver is in place, so bytes that Run sees in this state have somewhere to go.
    // The commands follow in order: stop the output, start RTCM, then ask for events.
    state_ = kStateRTCM;
    QueueCommand(std::string(kQuarnStopOutput));
    QueueCommand(std::string(kQuarnRtcm3));
    QueueCommand(std::string(kQuarnEvents));
}

// Just asks for the end. Run sees the terminating state on its next pass and finishes the saver
// there, so Feed and Finish are called on the same thread while the link runs.
void TQZR_QZRV_Buffer::StopRTCM() {
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ != kStateRTCM) return;
    QueueCommand(std::string(kQuarnStopOutput));
    QueueCommand(std::string(kQuarnEvents));
    state_ = kStateTerminatingRTCM;
}

// Returns false when the link is not terminal, and the caller then has to give back its use count.
// The transfer itself is carried out by Run.
bool TQZR_QZRV_Buffer::StartTransfer(const TransferJob& job, bool upload) {
    std::lock_guard<std::mutex> g(stateLock_);
    if (state_ != kStateTerminal) return false;
    // The job and its flags are filled in before the state changes, because Run may start the
    // transfer as soon as it sees the new state.
    job_ = job;
    job_.TimeoutMs = Timeout;
    upload_ = upload;
    // Clears a cancel left from before, which would otherwise stop the new transfer at once.
    CancelRequested = false;
    state_ = upload ? kStateUpload : kStateDownload;
    return true;
}

// Called on the thread that found the event, but the database work is posted to the main thread.
// The event is captured by value, since the caller's list is gone by then.
void TQZR_QZRV_Buffer::StoreEvent(const RFreeEventQRL& e) {
    std::weak_ptr<TQZR_QZRV_Buffer> self = weak_from_this();
    // Read now rather than in the job: by the time the job runs, the link may have ended or
    // changed.
    const int index = thread_ ? thread_->Index : -1;
    TQVX_MainThreadQueue::Instance().Post([self, e, index] {
        auto b = self.lock();
        // Events of another kind than 0 are not stored, and neither is anything when no project is
        // open.
        if (!b || e.Kind != 0 || !b->pool_.Project()) return;
        TXNV_Database* db = b->pool_.Project();
        TQVX_FreeEvent ev(db, b->pool_.Param());
        // Event times are milliseconds of the day (0.1 ms ticks, hence * 10) in the stream's day.
        ev.Time = gnss::models::GpsTimeDayStart(StreamClock()()) + int64_t{e.TimeOfDayMs} * 10;
        ev.ParseText(e.Text);
        dao::Variant v;
        // The event belongs to the stream's file, named after the mount point.
        db->QueryValueBound("SELECT FileID FROM RinexFiles WHERE FileName = ?", {b->mountpointName_}, 0, v);
        // 0 marks an event whose stream has no file row in the project.
        ev.FileID = v.IsNull() ? 0 : v.AsInt32();
        ev.Write();
        // Sent after Write, so a window that reacts to the notice can find the event by its ID.
        TQVX_ReceiverNotices::Instance().All(kMsgReceiverEvent, static_cast<uintptr_t>(ev.EventID), index);
    });
}

// Cuts the events out of the queue under the lock and stores them after its release, so that
// posting does not hold up the queue.
void TQZR_QZRV_Buffer::TakeEvents() {
    std::vector<RFreeEventQRL> found;
    {
        std::lock_guard<std::mutex> g(inLock_);
        // The search starts over after a removal, because the offsets of the remaining bytes have
        // moved. Any result but Found ends it and leaves the bytes queued, so later ones can
        // complete a message.
        for (;;) {
            size_t offset = 0, length = 0;
            RFreeEventQRL e;
            // Event messages are cut out of the stream wherever they arrive, before RTCM or replies are parsed.
            if (FindEventMessage(in_.Unread(), offset, length, e) != EventSearch::Found) break;
            in_.Remove(static_cast<int>(offset), static_cast<int>(length));
            // Copied before the move below empties the event. An event without text updates
            // LastEvent but is not stored.
            LastEvent = e;
            if (!e.Text.empty()) found.push_back(std::move(e));
        }
    }
    for (const auto& e : found) StoreEvent(e);
}

// The link's main loop, on the link's thread until termination, loss of the peer, too many errors
// or an exception. A pass handles a waiting transfer or stream end, sends queued bytes, reads,
// feeds the saver and checks for silence. Standard exceptions are logged here and do not reach the
// caller.
void TQZR_QZRV_Buffer::Run(TcpSocket& socket, TQZR_Connection& thread) {
    thread_ = &thread;
    // State 1 is what GetMIndex waits for when it opens a link and what SendCommand requires
    // before it claims one.
    thread.State = 1;
    if (entry_.ConnectionType == 3) {
        // NTRIP with GGA: the rover position goes to the caster first (fix quality 1, 5 satellites, HDOP 1.5).
        const std::string gga = NmeaMakeGGAAt(StreamClock()(), 1, 5, 1.5, 0, 0, entry_.Lon, entry_.Lat) + "\r\n";
        socket.SendText(gga);
    }
    errorLog_->WriteLine("Run Started");
    // idle counts passes since the last sign of life. errors counts over the whole run and is not
    // reset by a success.
    int idle = 0, errors = 0;
    bool lost = false;
    try {
        // Small reads keep the loop responsive to commands and termination.
        uint8_t chunk[128];
        // Ten socket errors or a closed peer end the link.
        while (!thread.Terminated && errors < 10 && !lost) {
            // Read once, so the test for a transfer and the choice between download and upload
            // agree even if the state changes.
            const int s = state_;
            if (s == kStateDownload || s == kStateUpload) {
                // The transfer works on the socket directly. The loop stands still meanwhile, so
                // file bytes do not reach the incoming queue.
                TQZR_FileTransfer x(socket, job_, CancelRequested, thread.Terminated);
                x.OnNotify = [](uint32_t m, uint32_t id, int64_t v) {
                    if (auto& post = TQVX_ReceiverNotices::Instance().ToNotifyWindow) post(m, id, static_cast<intptr_t>(v));
                };
                x.PoolLog = [this](const std::string& line) { pool_.LogLine(line); };
                x.ErrorLog = [this](const std::string& line) { errorLog_->WriteLine(LogTimeStamp() + " " + line); };
                if (s == kStateDownload)
                    x.RunGetFile();
                else
                    x.RunPutFile();
                // The order matters: the link is made terminal first, then Transferred gives back
                // the use count taken by StartDownload or StartUpload. If that was the last one,
                // it sets Terminated and the loop ends at its next test.
                CancelRequested = false;
                state_ = kStateTerminal;
                pool_.Transferred(thread.Index);
                idle = 0;
                continue;
            }
            if (s == kStateTerminatingRTCM) {
                std::unique_ptr<TQVX_RTCM_Saver> saver;
                {
                    std::lock_guard<std::mutex> g(saverLock_);
                    // Taken out under the lock and finished outside it, so that RecordsetID does
                    // not have to wait for the finishing.
                    saver = std::move(saver_);
                }
                if (saver) {
                    saver->Finish();
                    auto shared = std::shared_ptr<TQVX_RTCM_Saver>(std::move(saver));
                    // Posted after Finish, so that the epochs Finish queued are handled before the
                    // saver is freed.
                    TQVX_MainThreadQueue::Instance().Post([shared]() mutable { shared.reset(); });
                }
                // From here on commands and a new StartRTCM are accepted again.
                state_ = kStateTerminal;
                continue;
            }
            bool came = false;
            if (!IsNtrip(entry_)) {
                // A wait of 0 just polls: with a full send buffer the loop goes on to reading
                // instead of blocking.
                const int w = socket.Writable(0);
                if (w < 0) ++errors;
                if (w > 0) {
                    // Sends the queue in pieces of up to 128 bytes: 300 bytes go out as 128, 128
                    // and 44. The lock covers just the read from the queue, so a slow socket does
                    // not block callers that add commands.
                    for (;;) {
                        int n;
                        {
                            std::lock_guard<std::mutex> g(outLock_);
                            n = out_.Read(chunk, sizeof chunk);
                        }
                        if (n <= 0) break;
                        if (!socket.SendAll(chunk, static_cast<size_t>(n), Timeout)) {
                            ++errors;
                            break;
                        }
                        streamLog_->WriteRaw("\n", 1);
                        streamLog_->WriteLine("Run>>>" + std::string(reinterpret_cast<char*>(chunk), static_cast<size_t>(n)));
                    }
                }
            }
            // 10 ms read wait: the loop's pace.
            const int r = socket.Readable(10);
            if (r < 0) ++errors;
            if (r > 0) {
                const int n = socket.Recv(chunk, sizeof chunk);
                // Zero bytes after the socket was reported readable mean that the peer has closed
                // the connection.
                if (n == 0) {
                    lost = true;
                } else if (n < 0) {
                    ++errors;
                } else {
                    came = true;
                    // Write also cuts out the events and posts the delivery to the main thread.
                    Write(chunk, n);
                    streamLog_->WriteRaw("\n", 1);
                    streamLog_->WriteLine(FormatText("k=%d <<<", n) +
                                          std::string(reinterpret_cast<char*>(chunk), static_cast<size_t>(n)));
                    idle = 0;
                }
            }
            TakeEvents();
            // The state is read anew because it may have changed during the pass. The bytes are
            // copied out and inLock_ is released before the saver is fed, so decoding does not
            // block the queue.
            if (came && state_ == kStateRTCM) {
                std::string bytes;
                {
                    std::lock_guard<std::mutex> g(inLock_);
                    const auto u = in_.Unread();
                    bytes.assign(reinterpret_cast<const char*>(u.data()), u.size());
                    in_.Clear();
                }
                std::lock_guard<std::mutex> g(saverLock_);
                if (saver_) saver_->Feed(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
            }
            // Counted even in a pass that received data, so such a pass ends with 1.
            ++idle;
            if (IsNtrip(entry_)) {
                std::lock_guard<std::mutex> g(saverLock_);
                if (saver_ && saver_->TakeDecoded()) idle = 0;
                // 3000 passes of at least 10 ms, about 30 s, without a decoded RTCM message.
                if (idle > 3000) throw ExpNTRIPError(FormatText("No NTRIP RTCM: %s", entry_.Mountpoint));
            } else if (idle > pool_.ActivityIdlePasses && state_ == kStateTerminal) {
                // The probe: any line within the wait shows the receiver is alive.
                std::string reply;
                // If the socket can't take the probe, nothing is sent; the read below still
                // decides whether the link lives.
                if (socket.Writable(0) > 0) socket.SendText(std::string(kQuarnProbe) + "\r\n");
                try {
                    // Reads from the socket, past the queue, which is why the probe is limited to
                    // the terminal state: elsewhere it could swallow stream or reply bytes. A
                    // timeout exception is ignored and leaves the reply empty.
                    reply = socket.ReadLine(pool_.ProbeWaitMs);
                } catch (const ExpNTRIPError&) {
                }
                errorLog_->WriteLine("Activity check: " + LogTimeStamp());
                if (reply.empty()) throw ExpNTRIPError(FormatText("Receiver error: %s %s", reply, entry_.ReceiverID));
                idle = 0;
            }
        }
        errorLog_->WriteLine("Run finished");
        if (errors > 0) errorLog_->WriteLine(FormatText("errcnt = %d", errors));
    } catch (const std::exception& e) {
        // The error ends this link alone; the caller then frees the slot.
        errorLog_->WriteLine(e.what());
    }
    errorLog_->WriteLine(
        FormatText("TQZR_QZRV_Buffer.Run Finished. ClientSocket.Connected = %d Thread.Terminated = %d errcnt = %d", lost ? 0 : 1,
                   thread.Terminated ? 1 : 0, errors));
    std::lock_guard<std::mutex> g(stateLock_);
    // A stream cut off by the end of the link keeps its state and its saver. The slot's buffer is
    // used again when the same receiver dials in, and Run then goes on feeding that saver.
    if (state_ != kStateRTCM) state_ = kStateTerminal;
}

// ---- pool ----

TQZR_QZRV_Dispatcher::TQZR_QZRV_Dispatcher(TSourceTable& table, TXNV_Database* project, TXNV_Database* param,
                                           std::string bindAddress, std::string port)
    : table_(table), project_(project), param_(param), bind_(std::move(bindAddress)), port_(std::move(port)) {
    // Defaults until the owner sets other folders. Buffers and the main log take LogFolder when
    // they are created, so a later change does not move open logs.
    LogFolder = DataFolder = fs::temp_directory_path();
    auto& reg = platform::Registry::CurrentUser();
    const std::string key = std::string(kProgramRegKey) + "RcvrDispatch";
    // The port comes from the argument, else from the user's setting, else it is 8040, which is
    // then written back as the setting.
    if (port_.empty()) {
        port_ = text::Trim(reg.ReadString(key, "Port", ""));
        if (port_.empty()) {
            port_ = "8040";
            reg.WriteString(key, "Port", port_);
        }
    }
    // Loopback unless the user's setting names an interface: receivers on
    // other machines reach the program only when the user opens it to them.
    if (bind_.empty()) bind_ = text::Trim(reg.ReadString(key, "BindAddress", "127.0.0.1"));
    // Slots and table entries share their index. Grow adds slots later for entries that were added
    // to the table.
    slots_.resize(static_cast<size_t>(table_.Count()));
    // Lets the table ask whether a link is open. The function captures this object, so the
    // destructor has to clear it.
    table_.LinksOpen = [this] {
        std::shared_lock<std::shared_mutex> g(slotsLock_);
        for (const Slot& s : slots_)
            if (s.Thread) return true;
        return false;
    };
}

TQZR_QZRV_Dispatcher::~TQZR_QZRV_Dispatcher() {
    try {
        // log_ is tested too because Start creates it before listening: if Listen throws, active_
        // is still false but the log is open. An exception must not leave a destructor, hence the
        // catch.
        if (active_ || log_) Stop();
    } catch (const std::exception&) {
    }
    table_.LinksOpen = {};
}

// A port that is not a number or can't be opened throws before active_ is set or the thread
// exists. active_ must be true before the thread starts, or AcceptLoop would end at once.
void TQZR_QZRV_Dispatcher::Start() {
    log_ = std::make_unique<TQZR_Log>("", LogFolder, "rcvrdisp.log");
    listener_.Listen(bind_, std::stoi(port_));
    active_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TQZR_QZRV_Dispatcher::Stop() {
    active_ = false;
    // The accept thread is joined first, so no new incoming link appears while the others are
    // being ended. It looks at active_ after waiting at most about 100 ms for a caller.
    if (acceptThread_.joinable()) acceptThread_.join();
    listener_.Close();
    LogLine("TQZR_TCP_Dispatcher.Stop");
    TerminateThreads();
    LogLine("TQZR_TCP_Dispatcher.Stop Threads terminated");
    // Closed after the links have been ended, so that their last lines still reach the file.
    log_.reset();
    std::lock_guard<std::mutex> g(logLock_);
    pending_.clear();
}

// Other methods call this while holding slotsLock_ or connectionsLock_, so it must not take either
// of them. Before Start and after Stop there is no file, and the text goes just to the pending
// log.
void TQZR_QZRV_Dispatcher::LogLine(const std::string& text) {
    std::lock_guard<std::mutex> g(logLock_);
    // The pending text for the log window is capped at 1 MiB in case no window takes it.
    if (pending_.size() < (1u << 20)) pending_ += TimeOfDayText() + " " + text + "\r\n";
    if (log_) log_->WriteLine(text);
}

std::string TQZR_QZRV_Dispatcher::TakePendingLog() {
    std::lock_guard<std::mutex> g(logLock_);
    std::string s;
    // The swap hands over the text and empties the pending log in one step, so no line is lost or
    // given twice.
    s.swap(pending_);
    return s;
}

std::string TQZR_QZRV_Dispatcher::LastError() const {
    std::lock_guard<std::mutex> g(errorLock_);
    return lastError_;
}

void TQZR_QZRV_Dispatcher::SetLastError(const std::string& e) {
    std::lock_guard<std::mutex> g(errorLock_);
    lastError_ = e;
}

// The notice carries LastIndex, so a caller sets that to the changed entry first.
void TQZR_QZRV_Dispatcher::DoSourceTableChanged() {
    TQVX_ReceiverNotices::Instance().All(kMsgSourceTableChanged, static_cast<uintptr_t>(LastIndex), 0);
}

// The list holds pointers, so the returned address stays valid when the list grows. The connection
// is freed by Reap after its thread has set Done.
TQZR_Connection* TQZR_QZRV_Dispatcher::NewConnection() {
    auto c = std::make_unique<TQZR_Connection>();
    c->Serial = ++serial_;
    TQZR_Connection* raw = c.get();
    std::lock_guard<std::mutex> g(connectionsLock_);
    connections_.push_back(std::move(c));
    return raw;
}

// Finished connections are moved out under the lock and joined after its release. Done is the last
// thing a link's thread sets, so the join is short.
void TQZR_QZRV_Dispatcher::Reap() {
    std::vector<std::unique_ptr<TQZR_Connection>> done;
    {
        std::lock_guard<std::mutex> g(connectionsLock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->Done) {
                done.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : done)
        if (c->Thread.joinable()) c->Thread.join();
}

void TQZR_QZRV_Dispatcher::AcceptLoop() {
    while (active_) {
        TcpSocket s = listener_.Accept(100);
        // Called on every pass, with or without a new caller, so that ended links do not pile up.
        Reap();
        if (!s.IsOpen() || !active_) continue;
        TQZR_Connection* c = NewConnection();
        c->Socket = std::make_shared<TcpSocket>(std::move(s));
        LogLine(FormatText("GetThread %d %d", c->Serial, numThreads_.load()));
        c->Thread = std::thread([this, c] {
            // The socket is shared between the thread and the connection, so Terminate can shut it
            // down from another thread while Run uses it.
            AcceptProc(c->Socket, c);
            {
                // Terminate reads the pointer under the same lock and so finds either an open
                // socket or null.
                std::lock_guard<std::mutex> g(c->SocketLock);
                c->Socket.reset();
            }
            c->Done = true;
        });
    }
}

// The caller holds slotsLock_ exclusively. A resize may move the slots, so references to them must
// not be kept across a release of the lock.
void TQZR_QZRV_Dispatcher::Grow(int i) {
    if (i >= static_cast<int>(slots_.size())) slots_.resize(static_cast<size_t>(i) + 1);
}

// Runs one incoming receiver: asks for its id, claims the slot of the matching entry, runs the
// buffer until the link ends and frees the slot again.
void TQZR_QZRV_Dispatcher::AcceptProc(std::shared_ptr<TcpSocket> socket, TQZR_Connection* thread) {
    if (!active_) return;
    LogLine("AcceptProc");
    int index = -1;
    bool refused = false;
    std::string name;
    try {
        // An incoming receiver is known by its id, asked for with 10 s to answer, one line of at most 1 KiB.
        if (!socket->SendText(QuarnPrintCommand(5) + "\r\n", 10000)) return;
        const std::string id = text::Trim(QuarnParseReply(socket->ReadLine(10000, 1024)));
        // The id decides which entry, and so which slot, the caller gets. An id without an entry
        // is refused before a slot is touched.
        index = table_.IndexOfReceiverID(id);
        if (index < 0) {
            LogLine(FormatText("AcceptProc refused receiver id %s", id));
            return;
        }
        const RNTRIPSourceData entry = table_.GetItems(index);
        LogLine(FormatText("AcceptProc MountPoint adding %s %d", entry.Mountpoint, index));
        {
            // Test and claim lie under one lock, so two connections with the same id can't both
            // take the slot.
            std::unique_lock<std::shared_mutex> g(slotsLock_);
            Grow(index);
            Slot& slot = slots_[static_cast<size_t>(index)];
            if (slot.Thread || slot.Opening) {
                // The slot and the thread count belong to the other link, so the end of this
                // method must not release them.
                refused = true;
                throw ExpNTRIPError(FormatText("SetThread: index %d is in use", index));
            }
            if (!slot.Buffer)
                slot.Buffer = std::make_shared<TQZR_QZRV_Buffer>(*this, entry);
            else
                slot.Buffer->SetEntry(entry);
            // The buffer is kept in the slot between connections, so a receiver that dials in
            // again finds its logs and stream state; just the entry is refreshed.
            thread->Buffer = slot.Buffer;
            thread->Index = index;
            ++numThreads_;
            slot.Thread = thread;
            // Starting at 2 keeps the link open when users come and go: a download takes it to 3
            // and back to 2, not to 0, where ReleaseMIndex would end it.
            slot.UseCount = 2;
            slot.Stopping = false;
            name = entry.Mountpoint;
        }
        LogLine(FormatText("SetThread: index %d", index));
        LastIndex = index;
        DoSourceTableChanged();
        LogLine("AcceptProc Buffer run");
        // Sent directly, as the outgoing queue is not emptied before Run starts.
        socket->SendText(std::string(kQuarnEvents) + "\r\n");
        TQVX_ReceiverNotices::Instance().Main(kMsgReceiverIdentified, static_cast<uintptr_t>(index), 0);
        thread->Buffer->Run(*socket, *thread);
        LogLine(FormatText("AcceptProc MountPoint deleted %d", index));
        LastIndex = index;
    } catch (const std::exception& e) {
        LogLine(FormatText("AcceptProc Exception: %s", e.what()));
        // Without an index no slot was claimed, so there is nothing to free.
        if (index < 0) return;
    }
    if (!refused) {
        StopThread(index, thread);
        --numThreads_;
    }
    LogLine(FormatText("ReceiverAcceptProc stop %s", name));
    DoSourceTableChanged();
}

void TQZR_QZRV_Dispatcher::StopThread(int i, TQZR_Connection* thread) {
    if (i < 0) return;
    LogLine(FormatText("Stoping thread Mindex %d", i));
    std::unique_lock<std::shared_mutex> g(slotsLock_);
    if (i >= static_cast<int>(slots_.size())) return;
    Slot& s = slots_[static_cast<size_t>(i)];
    // The slot is cleared just for the thread that holds it, so a link that ends late can't free
    // the slot of its successor.
    if (s.Thread != thread) return;
    s.Thread = nullptr;
    // Also removes the -10000 set by ReleaseMIndex. With Stopping cleared, a waiting GetMIndex can
    // then open the link anew.
    s.UseCount = 0;
    s.Stopping = false;
}

// Logs the failure and passes the exception on; GetMIndex turns it into -2, while the stream
// methods let it reach their caller.
void TQZR_QZRV_Dispatcher::CheckMountpoint(int i) {
    LogLine(FormatText("Checking mountpoint %d", i));
    try {
        table_.CheckMountpoint(i);
    } catch (const ExpNTRIPError&) {
        LogLine(FormatText("Can't find mountpoint %d", i));
        throw;
    }
}

int TQZR_QZRV_Dispatcher::FindMountpoint(const std::string& name) {
    LogLine(FormatText("Searching for mountpoint %s", name));
    try {
        const int i = table_.MountpointIndex(name);
        LogLine(FormatText("Mountpoint %s is found on index %d", name, i));
        return i;
    } catch (const ExpNTRIPError&) {
        LogLine(FormatText("Can't find mountpoint %s", name));
        throw;
    }
}

// The thread body of an outgoing link: connects, logs in, runs the buffer and cleans up. Errors
// end in LastError and the log. The entry is a copy, so later changes to the table do not affect
// the running link.
void TQZR_QZRV_Dispatcher::OutgoingBody(TQZR_Connection* thread, RNTRIPSourceData entry) {
    SetLastError("Receiver is not found");
    std::shared_ptr<TcpSocket> socket;
    try {
        // 4 s to connect.
        socket = std::make_shared<TcpSocket>(TcpSocket::Connect(entry.Host, entry.Port, 4000));
        {
            // Stored under the lock so that Terminate can shut it down. A Terminate that came
            // earlier found no socket to close, which is why the flag is tested right after.
            std::lock_guard<std::mutex> g(thread->SocketLock);
            thread->Socket = socket;
        }
        if (thread->Terminated) throw ExpThreadCriticalError("Not connected");
        if (IsNtrip(entry)) {
            // NTRIP 1 with basic authentication; the caster answers "ICY 200 OK" before the stream.
            RequestMountPoint(*socket, entry.ConnectionType == 3 ? entry.Source : entry.Mountpoint, entry.Login, entry.Password);
            // Ends the wait in GetMIndex, which counts the link as open from here on.
            thread->State = 1;
            LogLine(FormatText("NTRIPAcceptProc run %s", entry.Mountpoint));
            thread->Buffer->Run(*socket, *thread);
            thread->State = 3;
        } else {
            std::string got;
            // Telnet-style login: an empty user name, then the password ("xOPENPORT": a prompt that wants
            // none); an empty password or "_OPENPORT" is an open port without login.
            if (!entry.Password.empty() && entry.Password != "_OPENPORT") {
                if (!socket->WaitFor("login:", 10000, got)) throw ExpThreadCriticalError("Bad answer: " + got);
                socket->SendText("\r\n");
                if (!socket->WaitFor("Password:", 10000, got)) throw ExpThreadCriticalError("Bad answer: " + got);
                if (entry.Password != "xOPENPORT") {
                    socket->SendText(entry.Password + "\r\n");
                    if (!socket->WaitFor("\n", 10000, got)) throw ExpThreadCriticalError("Bad answer: " + got);
                    if (got.find("Logged") == std::string::npos) throw ExpThreadCriticalError("Not logged: " + got);
                }
            } else {
                // "dm" disables the receiver's periodic messages so the next lines are replies.
                socket->SendText("dm\r\n");
                for (int k = 0; k < 3; ++k) socket->ReadLine(2000);
            }
            socket->SendText("dm\r\n");
            // The receiver's id for the entry, then the loop.
            socket->SendText(QuarnPrintCommand(5) + "\r\n");
            const std::string id = text::Trim(QuarnParseReply(socket->ReadLine(10000, 1024)));
            // Just the buffer's copy of the entry gets the id, not the table; Run uses it in its
            // error text.
            RNTRIPSourceData e = thread->Buffer->Entry();
            e.ReceiverID = id;
            thread->Buffer->SetEntry(e);
            thread->State = 1;
            LogLine(FormatText("ReceiverAcceptProc run %s", entry.Mountpoint));
            thread->Buffer->Run(*socket, *thread);
            thread->State = 3;
        }
        SetLastError("");
    } catch (const std::exception& e) {
        SetLastError(e.what());
        LogLine(FormatText("ReceiverAcceptProc exception %s", e.what()));
    }
    // Reached after errors too. The 500 ms limit keeps a dead peer from holding up the end of the
    // thread.
    if (socket && !IsNtrip(entry)) socket->SendText("dm\r\n", 500);
    {
        std::lock_guard<std::mutex> g(thread->SocketLock);
        thread->Socket.reset();
    }
    // The slot is freed first and Done is set last: once Done is true, Reap may join the thread
    // and free the connection, so nothing may use it afterwards.
    StopThread(thread->Index, thread);
    --numThreads_;
    LogLine(FormatText("Thread closed %d mp %d fNumRcvrThread = %d", thread->Serial, thread->Index, numThreads_.load()));
    thread->Done = true;
}

// Opens the link of entry i or joins an open one and counts the caller as a user. Returns i on
// success, -1 if the link can't be opened and -2 if there is no such mount point; a slot that
// stays occupied throws. A success must be matched by one ReleaseMIndex.
int TQZR_QZRV_Dispatcher::GetMIndex(int i) {
    LogLine(FormatText("GetMIndex %d", i));
    try {
        CheckMountpoint(i);
    } catch (const ExpNTRIPError&) {
        return -2;
    }
    {
        std::unique_lock<std::shared_mutex> g(slotsLock_);
        Grow(i);
    }
    // Looks the slot up anew on each use, because slots_ may be resized whenever the lock is
    // released.
    auto slot = [&]() -> Slot& { return slots_[static_cast<size_t>(i)]; };
    // Up to 10 s (1000 x 10 ms) for a stopping link to end.
    for (int k = 0;; ++k) {
        {
            std::shared_lock<std::shared_mutex> g(slotsLock_);
            // StopThread clears the flag when the old link's thread ends.
            if (!slot().Stopping) break;
        }
        if (k >= 1000) {
            LogLine(FormatText("Can't open thread %d for %d because it is in stopping state", i, i));
            return -1;
        }
        Sleep10();
    }
    // Up to 5 s for the slot to be free of an opening or a final release.
    for (int k = 0;; ++k) {
        {
            std::shared_lock<std::shared_mutex> g(slotsLock_);
            // A negative count is the -10000 that ReleaseMIndex leaves on a link being ended.
            if (slot().UseCount >= 0 && !slot().Opening) break;
        }
        if (k >= 500) throw ExpNTRIPError("GetMIndex timeout");
        Sleep10();
    }
    TQZR_Connection* opening = nullptr;
    try {
        std::unique_lock<std::shared_mutex> g(slotsLock_);
        LogLine(FormatText("Mountpoint index %d is found", i));
        // Tested again, as the slot may have changed between the waits above and this lock.
        if (slot().Stopping) {
            LogLine(FormatText("Can't open thread %d for %d because it is in stopping state", i, i));
            return -1;
        }
        // An open link is shared: the block is skipped and the caller is just counted below.
        if (!slot().Thread) {
            const RNTRIPSourceData entry = table_.GetItems(i);
            if (text::Trim(entry.Host).empty()) throw ExpNTRIPError("Bad address");
            // Receivers are reached by IPv4 address only; a bad address fails here, not in the thread.
            if (!IsNtrip(entry)) ParseIPv4(entry.Host);
            TQZR_Connection* c = NewConnection();
            c->Index = i;
            // An outgoing link gets a new buffer held by its connection, unlike an incoming one,
            // whose buffer stays in the slot. BufferOf knows both places.
            c->Buffer = std::make_shared<TQZR_QZRV_Buffer>(*this, entry);
            ++numThreads_;
            slot().Thread = c;
            slot().UseCount = 0;
            // Holds other callers in the wait above and keeps an incoming receiver from taking the
            // slot until the opening is decided.
            slot().Opening = true;
            opening = c;
            c->Thread = std::thread([this, c, entry] { OutgoingBody(c, entry); });
        }
    } catch (const std::exception& e) {
        LogLine(FormatText("Exception was raise in GetMIndex %s", e.what()));
        SetLastError(e.what());
        return -1;
    }
    if (opening) {
        // The wait for the new link holds no lock: commands to other links go on.
        // Up to 4 s (401 x 10 ms) for the new link to reach its loop.
        for (int k = 0; k < 401 && opening->State != 1 && !opening->Done; ++k) Sleep10();
        std::unique_lock<std::shared_mutex> g(slotsLock_);
        slot().Opening = false;
        if (opening->State != 1) {
            opening->Terminate();
            // Stopping is set just while the slot still belongs to this link. If its thread has
            // already ended, StopThread has run and nothing would clear the flag again.
            if (slot().Thread == opening) slot().Stopping = true;
            LogLine(FormatText("Can't open thread %d for %d state=%d", opening->Serial, i, opening->State.load()));
            return -1;
        }
        LogLine(FormatText("Receiver thread %d was opened for %d", opening->Serial, i));
    }
    std::unique_lock<std::shared_mutex> g(slotsLock_);
    // The link may have ended between the steps above, as the lock was released.
    if (!slot().Thread) return -1;
    // The first user of an outgoing link takes the count from 0 to 1.
    ++slot().UseCount;
    LogLine(FormatText("Receiver thread %d counter was increased %d", i, slot().UseCount));
    return i;
}

// An unknown name throws here, whereas an unknown index gives -2.
int TQZR_QZRV_Dispatcher::GetMIndexByName(const std::string& name) { return GetMIndex(FindMountpoint(name)); }

// Gives back one use: from 2 the count falls to 1 and the link stays, from 1 it falls to 0 and the
// link is ended. The method does not wait for that end.
void TQZR_QZRV_Dispatcher::ReleaseMIndex(int i) {
    std::unique_lock<std::shared_mutex> g(slotsLock_);
    if (slots_.empty() || i < 0 || i >= static_cast<int>(slots_.size())) return;
    LogLine(FormatText("Releasing thread %d", i));
    Slot& s = slots_[static_cast<size_t>(i)];
    // Covers free slots and links already being ended, so a surplus release does not count below
    // zero.
    if (s.UseCount <= 0) return;
    --s.UseCount;
    LogLine(FormatText("ReleaseMIndex Thread %d counter was decreased %d", i, s.UseCount));
    if (s.UseCount < 1) {
        // Terminate takes the connection's SocketLock while slotsLock_ is held, so code that holds
        // SocketLock must not ask for slotsLock_.
        s.Stopping = true;
        if (s.Thread)
            s.Thread->Terminate();
        else
            s.Stopping = false;
        // -10000 keeps the slot unusable until the stopping thread clears it.
        s.UseCount = s.Thread ? -10000 : 0;
        LogLine(FormatText("Terminating thread %d", i));
    }
}

// The counterpart of the GetMIndex in StartDownload and StartUpload. It runs on the link's own
// thread, so it must not wait for that thread to end.
void TQZR_QZRV_Dispatcher::Transferred(int i) { ReleaseMIndex(i); }

// Can be -10000 while a link is being ended; an index outside the slots gives 0.
int TQZR_QZRV_Dispatcher::UseCount(int i) const {
    std::shared_lock<std::shared_mutex> g(slotsLock_);
    return i >= 0 && i < static_cast<int>(slots_.size()) ? slots_[static_cast<size_t>(i)].UseCount : 0;
}

bool TQZR_QZRV_Dispatcher::HasThread(int i) const {
    std::shared_lock<std::shared_mutex> g(slotsLock_);
    return i >= 0 && i < static_cast<int>(slots_.size()) && slots_[static_cast<size_t>(i)].Thread;
}

// Gives the running link's buffer, else the one an incoming link left in the slot, else null. The
// shared pointer keeps the buffer alive after the lock is released, even if the link ends.
std::shared_ptr<TQZR_QZRV_Buffer> TQZR_QZRV_Dispatcher::BufferOf(int i) const {
    std::shared_lock<std::shared_mutex> g(slotsLock_);
    if (i < 0 || i >= static_cast<int>(slots_.size())) return nullptr;
    const Slot& s = slots_[static_cast<size_t>(i)];
    return s.Thread ? s.Thread->Buffer : s.Buffer;
}

std::string TQZR_QZRV_Dispatcher::SendCommand(int i, const std::string& command, bool wait) {
    std::shared_ptr<TQZR_QZRV_Buffer> buffer;
    {
        std::shared_lock<std::shared_mutex> g(slotsLock_);
        if (i < 0 || i >= static_cast<int>(slots_.size()))
            throw ExceptionQVX("TQZR_QZRV_Dispatcher.SendCommand: index out of bounds");
        const Slot& s = slots_[static_cast<size_t>(i)];
        if (!s.Thread) throw ExceptionQVX("Thread is not opened");
        buffer = s.Thread->Buffer;
    }
    // The slots' lock is not held while the command waits: other links and
    // the link's own end go on meanwhile.
    return buffer->SendCommand(command, wait);
}

// Timeout belongs to the buffer, not to the command, so it is put back on both ways out; a value
// left behind would apply to later commands and transfers.
std::string TQZR_QZRV_Dispatcher::SendCommandTimeout(int i, const std::string& command, bool wait, int timeoutMs) {
    auto buffer = BufferOf(i);
    if (!buffer) throw ExceptionQVX("Thread is not opened");
    buffer->Timeout = timeoutMs;
    try {
        std::string r = SendCommand(i, command, wait);
        // Back to the default 10 s.
        buffer->Timeout = 10000;
        return r;
    } catch (...) {
        buffer->Timeout = 10000;
        throw;
    }
}

// A timeoutMs of 0 or less uses the timeout the buffer already has.
std::string TQZR_QZRV_Dispatcher::GetReceiverId(int i, int timeoutMs) {
    const std::string reply =
        timeoutMs > 0 ? SendCommandTimeout(i, QuarnPrintCommand(5), true, timeoutMs) : SendCommand(i, QuarnPrintCommand(5), true);
    return text::Trim(QuarnParseReply(reply));
}

std::string TQZR_QZRV_Dispatcher::GetReceiverModel(int i) {
    return text::Trim(QuarnParseReply(SendCommand(i, QuarnPrintCommand(6), true)));
}

// Sends two commands in turn: the receiver's id first, then the list of logs. The id and the mount
// point are given to the parser along with the reply.
std::vector<RFileInfo> TQZR_QZRV_Dispatcher::GetFileList(int i) {
    const RNTRIPSourceData entry = table_.GetItems(i);
    const std::string id = GetReceiverId(i, 0);
    return QuarnParseFileList(SendCommand(i, std::string(kQuarnListLogs), true), id, entry.Mountpoint);
}

// Does not wait for the receiver's answer, so a return without an exception means that the command
// was taken for sending, not that the file is gone.
void TQZR_QZRV_Dispatcher::DeleteFile(int i, const std::string& name) { SendCommand(i, QuarnRemoveCommand(name), false); }

namespace {
// BufferOf alone would also give the kept buffer of a receiver that is no longer connected, so an
// open thread is asked for first.
std::shared_ptr<TQZR_QZRV_Buffer> OpenBuffer(const TQZR_QZRV_Dispatcher& d, int i) {
    auto b = d.HasThread(i) ? d.BufferOf(i) : nullptr;
    if (!b) throw ExceptionQVX("Thread is not opened");
    return b;
}
}  // namespace

// As in the stream methods below, a bad index fails in CheckMountpoint and a closed link in
// OpenBuffer. None of them opens a link or counts a user, so GetMIndex has to come first.
void TQZR_QZRV_Dispatcher::StartGGA(int i, double period) {
    CheckMountpoint(i);
    OpenBuffer(*this, i)->StartGGA(period);
}

void TQZR_QZRV_Dispatcher::StopGGA(int i) {
    CheckMountpoint(i);
    OpenBuffer(*this, i)->StopGGA();
}

void TQZR_QZRV_Dispatcher::StartRTCM(int i, StreamEpochHandler onEpoch, StreamMessageHandler onMessage) {
    CheckMountpoint(i);
    OpenBuffer(*this, i)->StartRTCM(std::move(onEpoch), std::move(onMessage));
}

void TQZR_QZRV_Dispatcher::StopRTCM(int i) {
    CheckMountpoint(i);
    OpenBuffer(*this, i)->StopRTCM();
}

int32_t TQZR_QZRV_Dispatcher::GetRTCMRecordset(int i) {
    CheckMountpoint(i);
    return OpenBuffer(*this, i)->RecordsetID();
}

fs::path TQZR_QZRV_Dispatcher::DownloadPath(int i, const std::string& receiverFileName) const {
    const std::string local = SafeLocalFileName(receiverFileName);
    // An empty path tells the caller that the receiver's file name can't be used locally.
    if (local.empty()) return {};
    return DataFolder / FolderName(table_.GetItems(i).Mountpoint) / local;
}

// The name is checked before GetMIndex, so a bad one throws without opening a link or taking a use
// count. True means that the transfer was handed to the link's thread, not that it is complete.
bool TQZR_QZRV_Dispatcher::StartDownload(int i, const TransferJob& jobIn) {
    const fs::path local = DownloadPath(i, jobIn.FileName);
    if (local.empty()) throw ExpFileDownloadError(kTransferFailed, "Bad receiver file name: " + jobIn.FileName);
    // Covers both -1 and -2; no use was counted in either case, so nothing has to be released.
    if (GetMIndex(i) != i) return false;
    TransferJob job = jobIn;
    std::error_code ec;
    fs::create_directories(local.parent_path(), ec);
    job.LocalPath = local;
    if (!BufferOf(i)->StartTransfer(job, false)) {
        // The transfer did not start, so Run will not call Transferred; the use has to be given
        // back here.
        ReleaseMIndex(i);
        return false;
    }
    return true;
}

// Works like StartDownload: on success Run gives back the use count when the upload ends.
bool TQZR_QZRV_Dispatcher::StartUpload(int i, const TransferJob& job) {
    if (!IsSafeReceiverFileName(job.FileName))
        throw ExpFileDownloadError(kTransferFailed, "Bad receiver file name: " + job.FileName);
    if (GetMIndex(i) != i) return false;
    if (!BufferOf(i)->StartTransfer(job, true)) {
        ReleaseMIndex(i);
        return false;
    }
    return true;
}

// Asks every connection to end, waits up to waitMs for all of them together and frees those that
// did. Returns false if a thread was left running.
bool TQZR_QZRV_Dispatcher::TerminateThreads(int waitMs) {
    LogLine("Threads terminating");
    {
        std::lock_guard<std::mutex> g(connectionsLock_);
        for (auto& c : connections_) c->Terminate();
    }
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto allDone = [&] {
        // Locked anew for each check, not for the whole wait, so that the list stays usable in
        // between.
        std::lock_guard<std::mutex> g(connectionsLock_);
        for (auto& c : connections_)
            if (!c->Done) return false;
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() < end) Sleep10();
    const bool done = allDone();
    if (!done) {
        // Shutdown goes on; a thread that does not end is left to the process end.
        LogLine("TerminateThreads timeout");
        std::lock_guard<std::mutex> g(connectionsLock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Destroying a joinable std::thread would end the program, so the thread is detached.
            // Its connection is released without being freed, because the thread still uses it.
            if (!(*it)->Done) {
                LogLine(FormatText("Thread %d MIndex %d did not end", (*it)->Serial, (*it)->Index));
                (*it)->Thread.detach();
                (void)it->release();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // What is left in the list has set Done, so these joins do not block for long.
    Reap();
    return done;
}

}  // namespace qvx
