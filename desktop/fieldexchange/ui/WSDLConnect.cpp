/*
 * Turns announced or stored receiver addresses into entries, runs a listing thread for each, and
 * turns the listings into project rows whose files one exchange thread downloads. Results wait in
 * thread members behind a lock, while the posted message carries just an ID or a code that tells
 * the main thread what to fetch. ListingMessage collects listings and errors that way; Notify and
 * Completed collect download status and skipped files. TWSDLC owns the threads and the discovery
 * context, and it must be started before Exchange gives a thread. On closing it stays alive until
 * its listing threads have been joined and no question box is open.
 */
#include "WSDLConnect.h"

#include "DiscoveryFlat.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "fieldexchange/DeviceLinks.h"
#include "fieldexchange/ListingDocument.h"
#include "platform/SsClient.h"
#include "core/TextRoutines.h"

#include <platform/Process.h>

#include <QApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Messages to the manager's own window.
constexpr uint32_t kAnnouncement = 1;
// wParam carries the device ID, which is how the manager finds the thread to join.
constexpr uint32_t kThreadEnded = 2;
// Carries no data: the handler reads the text with Question, and the exchange thread sleeps until
// Answer is called.
constexpr uint32_t kQuestion = 3;

// Returns a reference so that callers can set and clear the one pointer. It does not own the
// manager.
TWSDLC*& TheManager() {
    static TWSDLC* m = nullptr;
    return m;
}

// Discovery callbacks arrive on the discovery library's threads: they queue
// the announcement and wake the manager on the main thread.
struct TAnnouncementRecord {
    // Also true for a ProbeMatch, because OnHello is attached to both events.
    bool Hello = true;
    std::string Endpoint, XAddrs;
};
std::mutex g_announceLock;
std::deque<TAnnouncementRecord> g_announcements;
// Zero means that no manager listens; announcements are then queued without a wake-up. Atomic
// because the discovery threads read it while the main thread changes it.
std::atomic<platform::HWND> g_managerWindow{0};

// Copies the strings into a record, a null one as empty, so nothing in the queue points into the
// library's message.
void Queue(bool hello, const WSD_Message* m) {
    if (!m) return;
    {
        std::lock_guard<std::mutex> g(g_announceLock);
        g_announcements.push_back({hello, m->EndpointReference ? m->EndpointReference : "", m->XAddrs ? m->XAddrs : ""});
    }
    // Posted after the push, so the record is there when the message is handled. A message may
    // also find the queue empty, since Handle takes all waiting records at once.
    if (const platform::HWND w = g_managerWindow) platform::PostMessage(w, kAnnouncement, 0, 0);
}
extern "C" void OnHello(const WSD_Message* m) { Queue(true, m); }
extern "C" void OnBye(const WSD_Message* m) { Queue(false, m); }

template <class F>
F Wrap(const char* name) {
    // The cast cannot check the signature: F must match the library's function exactly at each
    // call.
    return reinterpret_cast<F>(DiscoveryWrapFunction(name));
}
template <class F>
F Client(const char* name) {
    return reinterpret_cast<F>(SsClientFunction(name));
}

std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }
std::string Upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

std::string ByteSize(int64_t bytes) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes);
    int u = 0;
    while (v >= 1024 && u < 4) v /= 1024, ++u;
    char b[48];
    std::snprintf(b, sizeof b, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return b;
}

// The progress of the file being downloaded (one download at a time).
std::atomic<int64_t> g_currentSize{0};
std::atomic<platform::HWND> g_progressWindow{0};
int64_t Ticks() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Called by the client during a transfer. With a known size it posts a percentage capped at 100
// (300 of 1200 bytes gives 25). With size 0 there is nothing to divide by, so it posts a value
// that cycles below 50 and merely shows movement (120 bytes give 20).
extern "C" int32_t OnProgress(int64_t done, int64_t) {
    const int64_t size = g_currentSize;
    const int percent = size > 0 ? static_cast<int>(std::min<int64_t>(100, done * 100 / size)) : static_cast<int>(done % 50);
    // The mask keeps the tick count in 31 bits, so it is non-negative and starts again from zero
    // about every 24.8 days.
    platform::PostMessage(g_progressWindow, kMsgZavaProgress, static_cast<platform::WPARAM>(percent), Ticks() & 0x7FFFFFFF);
    return 1;
}

}  // namespace

// --- listing thread ---------------------------------------------------------------------

TWSDLXMLTOYQVThread::TWSDLXMLTOYQVThread(int32_t deviceID, std::string address, std::string listingFile, platform::HWND list,
                                         platform::HWND manager)
    : deviceID_(deviceID), address_(std::move(address)), listingFile_(std::move(listingFile)), list_(list), manager_(manager) {
    // Started in the body, when all members are initialised, because Execute uses the lock and the
    // windows at once.
    thread_ = std::thread([this] { Execute(); });
}

// A std::thread destroyed while joinable ends the program, hence the join. While the tool runs,
// the flag is looked at between waits of 500 ms, so this can block for about that long.
TWSDLXMLTOYQVThread::~TWSDLXMLTOYQVThread() {
    Terminate();
    Join();
}

void TWSDLXMLTOYQVThread::Terminate() {
    std::lock_guard<std::mutex> g(lock_);
    terminate_ = true;
}
void TWSDLXMLTOYQVThread::Join() {
    if (thread_.joinable()) thread_.join();
}
bool TWSDLXMLTOYQVThread::Terminated() const {
    std::lock_guard<std::mutex> g(lock_);
    return terminate_;
}
// Gives the newest error and drops the older ones. When several errors were posted, the later
// messages get an empty text.
std::string TWSDLXMLTOYQVThread::TakeLastError() {
    std::lock_guard<std::mutex> g(lock_);
    std::string last = errors_.empty() ? std::string() : errors_.back();
    errors_.clear();
    return last;
}
std::string TWSDLXMLTOYQVThread::ReceiverName() const {
    std::lock_guard<std::mutex> g(lock_);
    return receiverName_;
}
std::vector<TListedProject> TWSDLXMLTOYQVThread::Projects() const {
    std::lock_guard<std::mutex> g(lock_);
    return projects_;
}

void TWSDLXMLTOYQVThread::PostError(const std::string& text) {
    {
        std::lock_guard<std::mutex> g(lock_);
        errors_.push_back(text);
    }
    // Code 0 makes ListingMessage fetch the error text, so the text must be stored before this
    // post.
    platform::PostMessage(list_, kMsgWebZava, static_cast<platform::WPARAM>(deviceID_), 0);
}

// An exception that left the thread function would end the program, so it becomes an error on the
// receiver's row, or is dropped once the thread was told to stop.
void TWSDLXMLTOYQVThread::Execute() {
    try {
        Run();
    } catch (const std::exception& e) {
        if (!Terminated()) PostError(e.what());
    }
    // Posted on the early returns of Run too: the manager joins and removes the thread on this
    // message, and a closing manager waits for it.
    platform::PostMessage(manager_, kThreadEnded, static_cast<platform::WPARAM>(deviceID_), 0);
}

void TWSDLXMLTOYQVThread::Run() {
    std::error_code ec;
    // Any old file goes first, so a file found after the tool has ended was written by this run.
    // The error code is ignored because the file is normally absent.
    fs::remove(listingFile_, ec);
    // The address and the file travel as arguments of their own, never
    // through a command line.
    std::optional<platform::ChildProcess> tool =
        platform::StartProcess(WsdlExportPath(), {address_, listingFile_}, platform::SW_HIDE);
    if (!tool) {
        PostError(" - Can't get yqv file");
        return;
    }
    for (;;) {
        // Waits in short steps instead of once to the end, so that Terminate is noticed while a
        // receiver does not answer.
        if (tool->Wait(500)) break;
        if (Terminated()) {
            tool->Kill();
            return;
        }
    }
    // The tool's exit code is not looked at; whether the file exists decides.
    if (!fs::is_regular_file(listingFile_, ec)) {
        PostError(" - Can't get yqv file");
        return;
    }
    std::unique_ptr<yqv::LoadedListing> listing;
    try {
        listing = std::make_unique<yqv::LoadedListing>(listingFile_);
    } catch (const std::exception& e) {
        // The tool writes its own error text instead of a document.
        std::ifstream f(listingFile_, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), {});
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Text without a "<" cannot be an XML document, so it is shown as the tool's message.
        // Otherwise the document is damaged and the parser's message is shown.
        PostError(text.find('<') == std::string::npos ? text : e.what());
        return;
    }
    yqv::TXMLDocument root = listing->Root();
    // The count is tested first because Item(0) needs a folder. The type is compared in upper
    // case, so "Receiver" passes as well.
    if (root.Folder().Count() == 0 || Upper(root.Folder().Item(0).type()) != "RECEIVER") {
        PostError(" - Not yqv format");
        return;
    }
    yqv::TXMLFolder receiver = root.Folder().Item(0);
    std::vector<TListedProject> projects;
    // Takes the direct children of type PROJECT and the files directly in them; deeper folders are
    // not searched.
    for (int i = 0; i < receiver.Folder().Count(); ++i) {
        yqv::TXMLFolder folder = receiver.Folder().Item(i);
        if (Upper(folder.type()) != "PROJECT") continue;
        TListedProject p;
        p.Name = folder.name();
        yqv::TXMLFiles files = folder.Files();
        for (int j = 0; j < files.Count(); ++j) p.Files.emplace_back(files.Item(j).FileName(), files.Item(j).Size());
        projects.push_back(std::move(p));
    }
    {
        // Name and projects are stored under one lock and before the posts, so the handlers find
        // both complete.
        std::lock_guard<std::mutex> g(lock_);
        receiverName_ = receiver.name();
        projects_ = std::move(projects);
    }
    // Code 1 must come before code 2: it puts the receiver's name in the caption, and AddProjects
    // builds the local file paths from that caption.
    platform::PostMessage(list_, kMsgWebZava, static_cast<platform::WPARAM>(deviceID_), 1);
    platform::PostMessage(list_, kMsgWebZava, static_cast<platform::WPARAM>(deviceID_), 2);
}

// --- download thread --------------------------------------------------------------------

TWSDLExchangeThread::TWSDLExchangeThread(platform::HWND list, platform::HWND manager) : list_(list), manager_(manager) {}

// The order matters: the thread uses the context and the context belongs to the library, so join,
// destroy and unload follow one another.
TWSDLExchangeThread::~TWSDLExchangeThread() {
    Terminate();
    Join();
    if (context_) {
        if (auto destroy = Client<void (*)(int32_t)>("ssclient_Destroy")) destroy(context_);
    }
    FreeSsClient();
}

// An empty text means success. The thread starts only once there is a context; without it thread_
// is not joinable and Queue refuses requests.
std::string TWSDLExchangeThread::Start() {
    if (!LoadSsClient()) return "Can't load " + SsClientPath();
    auto create = Client<int32_t (*)()>("ssclient_Create");
    context_ = create ? create() : 0;
    if (!context_) return "Can't Create ssclient Context";
    thread_ = std::thread([this] { Execute(); });
    return {};
}

// Download looks at the flag before each file and while a question waits.
void TWSDLExchangeThread::Terminate() {
    {
        std::lock_guard<std::mutex> g(lock_);
        terminate_ = true;
    }
    // The idle wait in Execute and the question wait in Download share this condition variable,
    // and either may be the one to wake.
    wake_.notify_all();
}
void TWSDLExchangeThread::Join() {
    if (thread_.joinable()) thread_.join();
}
bool TWSDLExchangeThread::Terminated() const {
    std::lock_guard<std::mutex> g(lock_);
    return terminate_;
}

bool TWSDLExchangeThread::Queue(const std::vector<TARFile>& files, const std::string& address, const std::string& jobFile,
                                int32_t projectID) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Execute moves request_ out before it downloads, so one more request can wait while
        // another runs. A third is refused, as is any request before Start or after Terminate.
        if (request_ || terminate_ || !thread_.joinable()) return false;
        request_ = std::make_unique<TRequest>(TRequest{files, address, jobFile, projectID});
    }
    wake_.notify_all();
    return true;
}

std::string TWSDLExchangeThread::TakeLastStatus() {
    std::lock_guard<std::mutex> g(lock_);
    std::string last = status_.empty() ? std::string() : status_.back();
    status_.clear();
    return last;
}
std::vector<std::string> TWSDLExchangeThread::TakeSkipped() {
    std::lock_guard<std::mutex> g(lock_);
    return std::exchange(skipped_, {});
}
std::string TWSDLExchangeThread::Question() const {
    std::lock_guard<std::mutex> g(lock_);
    return question_;
}
// Clearing asking_ is what lets Download go on; the answer is set under the same lock, so it is
// read together with it.
void TWSDLExchangeThread::Answer(int answer) {
    {
        std::lock_guard<std::mutex> g(lock_);
        answer_ = answer;
        asking_ = false;
    }
    wake_.notify_all();
}

void TWSDLExchangeThread::Status(int32_t projectID, const std::string& text) {
    {
        std::lock_guard<std::mutex> g(lock_);
        status_.push_back(text);
    }
    // Code 4 is the one that TWSDLProject::Notify accepts.
    platform::PostMessage(list_, kMsgEntryNotice, static_cast<platform::WPARAM>(projectID), 4);
}

void TWSDLExchangeThread::Execute() {
    // Must be set before the first download, because OnProgress has no other way to learn its
    // window.
    g_progressWindow = list_;
    for (;;) {
        std::unique_ptr<TRequest> r;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait_for(g, std::chrono::milliseconds(100), [this] { return terminate_ || request_ != nullptr; });
            if (terminate_) return;
            // Empties the slot, so that Queue accepts the next request. After a timeout r is null
            // and the loop waits again.
            r = std::move(request_);
        }
        if (!r) continue;
        const int result = Download(*r);
        // The 0 in wParam marks an import, where Export posts 1. After Terminate nothing is
        // posted, as the list may be closing.
        if (!Terminated()) platform::PostMessage(list_, kMsgJobStepDone, 0, result);
    }
}

// Returns 1 for an empty file list, 2 when a client function is missing or the address is refused,
// kZavaCanceled on a stop, and otherwise the result of ImportLocalJobFile. Completed turns these
// codes into texts.
int TWSDLExchangeThread::Download(const TRequest& r) {
    {
        // Resets the answer, so "No to all" holds for one request and not for the next.
        std::lock_guard<std::mutex> g(lock_);
        answer_ = kAnswerNone;
        skipped_.clear();
    }
    if (r.Files.empty()) return 1;
    auto setUrl = Client<int32_t (*)(int32_t, const char16_t*)>("ssclient_SetURL");
    auto download = Client<int32_t (*)(int32_t, const char16_t*, const char16_t*, ssclient_Progress)>("ssclient_DownloadFile");
    auto lastError = Client<void (*)(int32_t, const char**, int32_t*)>("ssclient_GetLastError");
    if (!setUrl || !download || !lastError) return 2;
    int64_t total = 0, done = 0;
    for (const TARFile& f : r.Files) total += f.Size;
    std::string rate;
    for (size_t j = 0; j < r.Files.size(); ++j) {
        if (Terminated()) return kZavaCanceled;
        const TARFile& f = r.Files[j];
        // Set before the transfer, since OnProgress measures the bytes against it.
        g_currentSize = f.Size;
        platform::PostMessage(list_, kMsgZavaProgress, 0, Ticks() & 0x7FFFFFFF);
        done += f.Size;
        // The current file is already counted in done: with files of 1 MB and 3 MB the first line
        // reads 1(1.0 MB) from 2(4.0 MB).
        Status(r.ProjectID, " " + std::to_string(j + 1) + "(" + ByteSize(done) + ") from " + std::to_string(r.Files.size()) +
                                "(" + ByteSize(total) + ") " + rate);
        std::error_code ec;
        fs::create_directories(fs::path(f.LocalPath).parent_path(), ec);
        if (!setUrl(context_, U16(r.Address).c_str())) return 2;
        const auto start = std::chrono::steady_clock::now();
        // The old file stays until the new one is whole (the client renames it in place).
        if (!download(context_, U16(f.RemoteName).c_str(), U16(f.LocalPath).c_str(), &OnProgress)) {
            const char* text = nullptr;
            int32_t length = 0;
            lastError(context_, &text, &length);
            std::unique_lock<std::mutex> g(lock_);
            // Noted before the answer is looked at, so files passed over silently after "No to
            // all" are counted too.
            skipped_.push_back(f.RemoteName);
            if (answer_ == kAnswerNoToAll) continue;
            question_ = std::string(text ? text : "", text ? static_cast<size_t>(length) : 0) + "\n\"" + f.RemoteName +
                        "\"\nCancel import?";
            // Set before the post: if the answer arrives before the wait below begins, the wait
            // finds asking_ false and returns at once.
            asking_ = true;
            g.unlock();
            platform::PostMessage(manager_, kQuestion, 0, 0);
            g.lock();
            // Releases the lock while it sleeps, which Question and Answer need. It also ends on
            // Terminate, so closing the list does not hang on an open question.
            wake_.wait(g, [this] { return !asking_ || terminate_; });
            // The question is "Cancel import?", so Yes stops the whole request and No goes on
            // without this file.
            if (terminate_ || answer_ == kAnswerYes) return kZavaCanceled;
            continue;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        rate = seconds >= 1 ? " - " + ByteSize(done / seconds) + "/s" : std::string();
    }
    // Runs on the download thread, and also when files were skipped.
    return ImportLocalJobFile(r.JobFile);
}

// --- entries ------------------------------------------------------------------------------

TWSDLReceiver::TWSDLReceiver(TWSDLC& manager, std::string address) : Manager(manager), Address(std::move(address)) {
    // The entry puts itself in the manager's list and its destructor takes it out, so whoever
    // deletes an entry must not erase it as well.
    Manager.Devices.push_back(this);
    State = kDeviceUnknown;
    Caption = "Connection to " + Address;
    // The listing file's name: a new GUID without its braces.
    const std::string guid = GuidToText(NewGUID());
    ListingName = guid.substr(1, guid.size() - 2);
}

// Each project's destructor removes it from Projects, which is what brings this loop to its end.
TWSDLReceiver::~TWSDLReceiver() {
    while (!Projects.empty()) delete Projects.back();
    auto& d = Manager.Devices;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

TWSDLProject::TWSDLProject(const std::string& name, TWSDLReceiver& device) : Device(device) {
    Caption = name;
    State = kJob;
    Device.Projects.push_back(this);
    OnImport = [this](TQVX_YQVZavaForm& f) { Import(f); };
    OnExport = [this](TQVX_YQVZavaForm& f) { Export(f); };
    // Both export actions lead to Export, which answers that they are not supported.
    OnExportControlPoints = [this](TQVX_YQVZavaForm& f) { Export(f); };
}

TWSDLProject::~TWSDLProject() {
    auto& p = Device.Projects;
    p.erase(std::remove(p.begin(), p.end(), this), p.end());
}

void TWSDLProject::Import(TQVX_YQVZavaForm& form) {
    if (!IsJob()) return;
    form.SetProgressText("Downloading...");
    form.Redraw();
    TWSDLExchangeThread* exchange = Device.Manager.Exchange();
    // A request that cannot be queued is reported as a finished import step, so the list handles
    // it like the end of a download.
    if (!exchange || !exchange->Queue(ProjectFiles, Device.Address, JobFile, ID))
        platform::PostMessage(form.Handle(), kMsgJobStepDone, 0, kZavaNoConnection);
}

void TWSDLProject::Export(TQVX_YQVZavaForm& form) {
    if (IsJob()) platform::PostMessage(form.Handle(), kMsgJobStepDone, 1, kZavaNotSupported);
}

void TWSDLProject::Notify(int code) {
    TQVX_YQVZavaForm* form = Device.Manager.Form();
    TWSDLExchangeThread* exchange = Device.Manager.Exchange();
    if (code != 4 || !form || !exchange) return;
    form->SetProgressText(exchange->TakeLastStatus());
    form->Redraw();
}

void TWSDLProject::Completed(int operation, int result) {
    TQVX_YQVZavaForm* form = Device.Manager.Form();
    std::vector<std::string> skipped;
    // Fetched before the early returns, so a canceled import leaves no skipped names behind.
    if (TWSDLExchangeThread* exchange = Device.Manager.Exchange()) skipped = exchange->TakeSkipped();
    if (result == kZavaNoConnection) {
        SetStatus("\tNo connection to the device");
        return;
    }
    if (result == kZavaCanceled || result == kZavaNotSupported) {
        SetStatus(result == kZavaCanceled ? "\tCanceled" : "\tNot supported");
        if (form) form->CurrentIndex = kZavaCanceled;
        return;
    }
    // Operation 0 is the import, handled below; 1 exports a project, and other values are worded
    // as localization points.
    if (operation != 0) {
        if (result == 0) {
            State = kJob;
            SetStatus("\tDone");
        } else {
            SetStatus((operation == 1 ? "\tCan't Export project(" : "\tCan't Export localization points to device(") +
                      std::to_string(result) + ")");
        }
        return;
    }
    std::string text;
    switch (result) {
        case 0: {
            std::string folder = fs::path(JobFile).parent_path().string();
            const auto& import = YQVZavaProgram().ImportFieldProject;
            // The job file is in place by now; this reads the project from its folder. With no
            // import function set, the text is the same as for a project without points.
            text = import && import(folder, Caption) ? "\tDone" : "\tNo points in the project";
            break;
        }
        case 1:
            text = "\tDon't have project files";
            break;
        case 2:
            text = "\tCan't set URL";
            break;
        case 3:
            text = "\tCan't find DataBase project";
            break;
        case 4:
            text = "\tCan't load divice dll";
            break;
        case 5:
            text = "\tCan't load function LocalImport";
            break;
        default:
            // Other codes are shown less 100: a result of 107 appears as 7.
            text = "\tCan't Import project(" + std::to_string(result - 100) + ")";
            break;
    }
    // Files the user let go are named on the row, so a partial import never looks whole.
    if (!skipped.empty()) text += " (" + std::to_string(skipped.size()) + " file(s) skipped)";
    SetStatus(text);
}

// --- manager ----------------------------------------------------------------------------

TWSDLC* TWSDLC::Instance() { return TheManager(); }

TWSDLC* TWSDLC::StartWSDLZava(TQVX_YQVZavaForm& form) {
    // A running manager is returned as it is, and form is not looked at.
    if (TheManager()) return TheManager();
    auto* m = new TWSDLC(form);
    TheManager() = m;
    const std::string error = m->Start();
    if (!error.empty()) {
        // The destructor undoes whatever Start had reached and clears the shared pointer, so a
        // later call can try again.
        delete m;
        MessageBoxFmt(error, {}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return nullptr;
    }
    return m;
}

TWSDLC::TWSDLC(TQVX_YQVZavaForm& form) : form_(&form) {
    WorkFolder = CreateTempDir();
    // Made before Start, because discovery and the threads need its handle to post to.
    messages_ = std::make_unique<platform::MessageWindow>(nullptr, [this](const platform::WindowMessage& m) { Handle(m); });
    form.OnWebZavaClose = [this](TQVX_YQVZavaForm&) { Close(); };
    form.OnWebZavaMessage = [this](platform::WPARAM w, platform::LPARAM l) { ListingMessage(w, l); };
}

TWSDLC::~TWSDLC() {
    // Compared first, because after Close a newer manager may already be the shared one.
    if (TheManager() == this) TheManager() = nullptr;
    if (TQVX_YQVZavaForm* f = Form()) {
        f->OnWebZavaClose = nullptr;
        f->OnWebZavaMessage = nullptr;
    }
    StopDiscovery();
    while (!Devices.empty()) delete Devices.back();
    // Clearing the list joins the listing threads, and resetting exchange_ joins the download
    // thread. The work folder goes after them, since the listing files are written there.
    listings_.clear();
    exchange_.reset();
    if (!WorkFolder.empty()) DeleteDirTree(WorkFolder, true);
}

// Null once the form is destroyed, so callers test the result each time.
TQVX_YQVZavaForm* TWSDLC::Form() const { return form_.data(); }

void TWSDLC::StopDiscovery() {
    // Close and the destructor both come here; the second call finds nothing to do.
    if (!discovery_) return;
    // Once detached no callback runs; what they queued is dropped.
    auto* ctx = static_cast<WSD_Context*>(discovery_);
    for (const char* name : {"WSD_DetachHelloEventCallback", "WSD_DetachByeEventCallback", "WSD_DetachProbeMatchEventCallback"})
        if (auto detach = Wrap<void (*)(WSD_Context*)>(name)) detach(ctx);
    if (auto destroy = Wrap<void (*)(WSD_Context*)>("WSD_DestroyContext")) destroy(ctx);
    discovery_ = nullptr;
    FreeDiscoveryWrap();
    platform::HWND own = messages_->Handle();
    // Clears the window only if it is still this manager's own, so a newer manager keeps getting
    // its wake-ups.
    g_managerWindow.compare_exchange_strong(own, 0);
    std::lock_guard<std::mutex> g(g_announceLock);
    g_announcements.clear();
}

int TWSDLC::ThreadCount() const { return static_cast<int>(listings_.size()); }

std::string TWSDLC::Start() {
    if (!LoadDiscoveryWrap()) return "Can't load " + DiscoveryWrapPath();
    auto create = Wrap<WSD_Context* (*)()>("WSD_CreateContext");
    auto* ctx = create ? create() : nullptr;
    if (!ctx) return "Can't Create WSD Context";
    // Stored at once, so that the destructor releases the context if a later step fails.
    discovery_ = ctx;
    // Set before the callbacks are attached; an announcement arriving earlier would be queued
    // without waking anyone. The probe in turn comes after them, so its answers are caught.
    g_managerWindow = messages_->Handle();
    Wrap<void (*)(WSD_Context*, WSD_EventCallback)>("WSD_AttachHelloEventCallback")(ctx, &OnHello);
    Wrap<void (*)(WSD_Context*, WSD_EventCallback)>("WSD_AttachProbeMatchEventCallback")(ctx, &OnHello);
    Wrap<void (*)(WSD_Context*, WSD_EventCallback)>("WSD_AttachByeEventCallback")(ctx, &OnBye);
    if (!Wrap<int32_t (*)(WSD_Context*, const char*, const char*)>("WSD_Probe")(ctx, "\"urn\":MorvexZava", nullptr)) {
        const char* e = Wrap<const char* (*)(WSD_Context*)>("WSD_GetLastError")(ctx);
        // The text is copied into the returned string here, before the caller deletes the manager
        // and with it the context.
        return e && *e ? e : "WS-Discovery probe failed";
    }
    return StartDownloads();
}

std::string TWSDLC::StartDownloads() {
    TQVX_YQVZavaForm* form = Form();
    if (!form) return "Project list closed";
    exchange_ = std::make_unique<TWSDLExchangeThread>(form->Handle(), messages_->Handle());
    if (std::string e = exchange_->Start(); !e.empty()) return e;
    if (YQVZavaProgram().EditStoredConnections) {
        // Removes the earlier handlers of the menu action; without this, each new manager would
        // add one more to the same click.
        QObject::disconnect(form->miManStatCon, nullptr, nullptr, nullptr);
        QObject::connect(form->miManStatCon, &QAction::triggered, form, [this] {
            if (YQVZavaProgram().EditStoredConnections()) AddStoredConnections();
        });
    }
    AddStoredConnections();
    return {};
}

void TWSDLC::AddStoredConnections() {
    if (!YQVZavaProgram().StoredReceiverHosts) return;
    for (const std::string& host : YQVZavaProgram().StoredReceiverHosts()) {
        const std::string address = "http://" + host + ":8080";
        // Drops the old entry first. DeviceAnnounced ignores an address it already has, so without
        // this a stored receiver would not be listed again.
        DeviceLeft(address);
        DeviceAnnounced("MorvexZava", address);
    }
}

void TWSDLC::Handle(const platform::WindowMessage& m) {
    if (m.id == kAnnouncement) {
        std::deque<TAnnouncementRecord> batch;
        {
            std::lock_guard<std::mutex> g(g_announceLock);
            // The swap keeps the lock short: the discovery threads need not wait while rows and
            // threads are made. Records are then handled in order of arrival, so a farewell after
            // a greeting removes the entry.
            batch.swap(g_announcements);
        }
        for (const TAnnouncementRecord& a : batch) {
            if (a.Hello)
                DeviceAnnounced(a.Endpoint, a.XAddrs);
            else
                DeviceLeft(a.XAddrs);
        }
    } else if (m.id == kThreadEnded) {
        ThreadTerminated(static_cast<int32_t>(m.wParam));
    } else if (m.id == kQuestion && exchange_) {
        // The list may close while the question is open: the manager goes after it.
        asking_ = true;
        const int r = MessageBoxFmt(exchange_->Question(), {}, MsgDlgType::Confirmation,
                                    {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::NoToAll});
        asking_ = false;
        // Any result other than Yes and No to all counts as No.
        exchange_->Answer(r == mrYes       ? TWSDLExchangeThread::kAnswerYes
                          : r == mrNoToAll ? TWSDLExchangeThread::kAnswerNoToAll
                                           : TWSDLExchangeThread::kAnswerNo);
        // While asking_ was set, Close and ThreadTerminated left the manager alive, so the
        // deletion falls to this place. It is delayed because this handler still runs inside the
        // manager's own message window.
        if (closing_ && listings_.empty()) QTimer::singleShot(0, qApp, [this] { delete this; });
    }
}

void TWSDLC::DeviceAnnounced(const std::string& endpoint, const std::string& xaddrs) {
    TQVX_YQVZavaForm* form = Form();
    if (closing_ || !form || endpoint != "MorvexZava") return;
    // An address from the network reaches the listing tool only as a checked http URL.
    const std::string address = CheckedReceiverAddress(xaddrs);
    if (address.empty()) return;
    // A receiver can both greet and answer the probe; the second announcement of an address
    // changes nothing.
    for (const TWSDLReceiver* d : Devices)
        if (d->Address == address) return;
    auto* device = new TWSDLReceiver(*this, address);
    form->InsertRow(form->RowCount(), device->Caption, device);
    // The thread gets the ID and not the entry, because the entry may be deleted while the thread
    // still runs.
    listings_.push_back(std::make_unique<TWSDLXMLTOYQVThread>(device->ID, address, WorkFolder + device->ListingName + ".xml",
                                                              form->Handle(), messages_->Handle()));
}

void TWSDLC::DeviceLeft(const std::string& xaddrs) {
    const std::string address = CheckedReceiverAddress(xaddrs);
    for (TWSDLReceiver* d : Devices) {
        if (d->Address != address) continue;
        // The thread is just told to stop and stays in listings_; its end message has it joined
        // later.
        for (auto& l : listings_)
            if (l->DeviceID() == d->ID) l->Terminate();
        // The destructor changes Devices, the list being walked, so the function must return right
        // after it.
        delete d;
        return;
    }
}

TWSDLReceiver* TWSDLC::DeviceByID(int32_t id) const {
    for (TWSDLReceiver* d : Devices)
        if (d->ID == id) return d;
    // Normal for a late message whose entry has gone.
    return nullptr;
}

void TWSDLC::ListingMessage(platform::WPARAM wParam, platform::LPARAM lParam) {
    TQVX_YQVZavaForm* form = Form();
    TWSDLReceiver* device = DeviceByID(static_cast<int32_t>(wParam));
    if (!form || !device || form->RowOf(device) < 0) return;
    TWSDLXMLTOYQVThread* listing = nullptr;
    for (auto& l : listings_)
        if (l->DeviceID() == device->ID) listing = l.get();
    if (!listing) return;
    switch (lParam) {
        case 0:
            device->SetStatus(listing->TakeLastError());
            break;
        case 1:
            device->State = TYQVZavaBase::kDeviceReady;
            // Without a name the caption stays "Connection to" and the address.
            if (!listing->ReceiverName().empty()) device->Caption = listing->ReceiverName();
            device->SetStatus("");
            break;
        case 2:
            AddProjects(*device, *listing);
            break;
        default:
            break;
    }
}

void TWSDLC::AddProjects(TWSDLReceiver& device, TWSDLXMLTOYQVThread& listing) {
    TQVX_YQVZavaForm* form = Form();
    if (!form) return;
    // With no folder function the work folder is used; an empty folder name falls back to it
    // below.
    const std::string projects = YQVZavaProgram().ProjectFilesFolder ? YQVZavaProgram().ProjectFilesFolder() : WorkFolder;
    int k = 0;
    for (const TListedProject& p : listing.Projects()) {
        // A name that the device already has is passed over, so a repeated listing adds no second
        // row.
        const bool listed = std::any_of(device.Projects.begin(), device.Projects.end(),
                                        [&](const TWSDLProject* e) { return e->Caption == p.Name; });
        if (listed) continue;
        auto* project = new TWSDLProject(p.Name, device);
        for (const auto& [remote, size] : p.Files) {
            const std::string local =
                ProjectFileLocalPath(projects.empty() ? WorkFolder : projects, device.Caption, p.Name, remote);
            // An empty path means that the remote name was refused. The file is left out, the
            // project is still listed, and its row names the first such file.
            if (local.empty()) {
                project->Refused.push_back(remote);
                continue;
            }
            project->ProjectFiles.push_back({remote, local, size});
            // Picks the job file by extension, in either case. A .qmtjob does not replace a
            // .quillojob: with a.quillojob followed by b.qmtjob, a stays, and in the reverse order
            // a.quillojob takes over.
            const std::string ext = Upper(fs::path(local).extension().string());
            if (ext == ".QUILLOJOB" || ext == ".DB")
                project->JobFile = local;
            else if (ext == ".QMTJOB" && Upper(fs::path(project->JobFile).extension().string()) != ".QUILLOJOB")
                project->JobFile = local;
        }
        // Keeps the projects below their device in listing order: with the device in row 3 they go
        // to rows 4, 5 and so on. The minimum guards against a row past the end.
        form->InsertRow(std::min(form->RowOf(&device) + 1 + k, form->RowCount()), project->Caption, project);
        ++k;
        if (!project->Refused.empty()) project->SetStatus("\tRefused file name \"" + project->Refused.front() + "\"");
    }
    form->Redraw();
    listing.Terminate();
}

void TWSDLC::DropAll() {
    if (TQVX_YQVZavaForm* f = Form(); f && f->CurrentIndex >= 0) f->CurrentIndex = kZavaCanceled;
    while (!Devices.empty()) delete Devices.back();
    // Only sets the flags, so closing the list does not wait here for the threads.
    for (auto& l : listings_) l->Terminate();
    if (exchange_) exchange_->Terminate();
}

void TWSDLC::Close() {
    // Set first, so that announcements still waiting in the queue make no new entries.
    closing_ = true;
    DropAll();
    // No listing thread and no open question means that nothing will call back; no member may be
    // touched after the deletion.
    if (listings_.empty() && !asking_) {
        delete this;
        return;
    }
    // The listing threads end on their own; a list opened meanwhile starts a new manager.
    StopDiscovery();
    if (TheManager() == this) TheManager() = nullptr;
}

void TWSDLC::ThreadTerminated(int32_t deviceID) {
    // A listing thread posts its end last: it is joined at once.
    for (auto it = listings_.begin(); it != listings_.end(); ++it) {
        if ((*it)->DeviceID() != deviceID) continue;
        (*it)->Join();
        // Erasing invalidates the iterator, so the loop ends here.
        listings_.erase(it);
        break;
    }
    // Delayed through the event loop, since this runs inside a callback of messages_, which the
    // destructor would destroy. An open question leaves the deletion to Handle.
    if (closing_ && listings_.empty() && !asking_) QTimer::singleShot(0, qApp, [this] { delete this; });
}

}  // namespace qvx
