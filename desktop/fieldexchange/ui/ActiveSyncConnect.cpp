/*
 * Connects a list window to a handheld over the Windows CE remote API. A manager living on the
 * window's thread starts a worker thread for each device entry it adds, and the worker makes the
 * calls into the device library. Requests reach a worker through a one-place slot, and results
 * come back as posted window messages, so the list's entries are changed on the window's thread. A
 * worker detects the device kind, loads the library, connects, sets the local folder and reads the
 * job names before it serves requests. Device and job entries turn the form's callbacks into
 * numbered requests and the result codes into status text. A closed manager outlives its list
 * until its workers have ended, then deletes itself.
 */
#include "ActiveSyncConnect.h"

#include "AnyExportForm.h"
#include "core/Folders.h"
#include "fieldexchange/CeNotify.h"
#include "fieldexchange/DeviceLinks.h"

#include <platform/Rapi.h>

#include <QApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

namespace qvx {

namespace {

// Messages of the workers to their manager's own window.
constexpr uint32_t kWorkerKindKnown = 1;
// The last message a worker posts. Both messages carry the worker's serial in wParam, so one that
// arrives after the worker has gone simply matches nothing. Their ids must stay below kNoticeBase,
// since the handler takes everything from there up for a connection notice.
constexpr uint32_t kWorkerEnded = 2;
// Connection notices, their code added.
constexpr uint32_t kNoticeBase = 100;

// Managers in existence, counting closed ones that still wait for their workers and that
// TheManager() no longer points to.
std::atomic<int> g_alive{0};

// Returned by reference so that callers can assign it. It names the manager a newly opened list
// will share, and is cleared on closing, before that manager is destroyed.
TASC*& TheManager() {
    static TASC* m = nullptr;
    return m;
}

// The dialog that asks for a target layer, held as a replaceable function. ChooseLayer reads its
// answer: 2 cancels, 10 also stores the layer on the device, and other values accept it for this
// export.
TZavaLayerChooser& LayerChooser() {
    static TZavaLayerChooser c = [](int kind, const std::string& caption, int excluded, int& layer) {
        return TQVX_AnyExportForm::ChooseExportTarget(kind, caption, excluded, layer, TQVX_YQVZavaForm::Instance());
    };
    return c;
}

std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }
std::string U8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// Leaves the worker's sequence from whichever step failed. The text is empty where the reason is
// termination, because Run then posts no error.
struct TZavaError {
    std::string Text;
};

// The text must end in an opening bracket, which this closes: " - Can't connect to device(" with 5
// gives " - Can't connect to device(5)".
std::string Code(const char* text, int code) { return std::string(text) + std::to_string(code) + ")"; }

}  // namespace

// An empty function does not bring the default dialog back. It leaves no chooser, and ChooseLayer
// then treats an unset layer as cancelled.
void SetZavaLayerChooser(TZavaLayerChooser chooser) { LayerChooser() = chooser ? std::move(chooser) : TZavaLayerChooser{}; }

// --- worker -------------------------------------------------------------------------

TASConnectThread::TASConnectThread(int kind, int32_t entryID, std::string localFolder, platform::HWND list,
                                   platform::HWND manager, int serial)
    : kind_(kind), entryID_(entryID), localFolder_(std::move(localFolder)), list_(list), manager_(manager), serial_(serial) {
    // Started in the body, not in the initializer list, so that the lock, the flags and the other
    // members exist before the new thread reads them.
    thread_ = std::thread([this] { Execute(); });
}

// Blocks until the thread has left the library call it may be in. After an earlier Join the second
// one does nothing.
TASConnectThread::~TASConnectThread() {
    Terminate();
    Join();
}

// Locked because detection rewrites the kind on the worker's thread while the window's thread
// compares it in FindWorker.
int TASConnectThread::Kind() const {
    std::lock_guard<std::mutex> g(lock_);
    return kind_;
}

// Asks the thread to stop without interrupting a library call under way. The flag changes under
// the lock so that the wait in Run cannot test it, miss the change and then sleep through the
// notification.
void TASConnectThread::Terminate() {
    {
        std::lock_guard<std::mutex> g(lock_);
        terminate_ = true;
    }
    wake_.notify_all();
}

void TASConnectThread::Join() {
    if (thread_.joinable()) thread_.join();
}

bool TASConnectThread::Terminated() const {
    std::lock_guard<std::mutex> g(lock_);
    return terminate_;
}

// Refuses when a request is already waiting or the worker is stopping. The worker empties the slot
// before it serves, so one request can wait while another runs.
bool TASConnectThread::Queue(const TZavaRequest& request) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (request_ || terminate_) return false;
        request_ = std::make_unique<TZavaRequest>(request);
    }
    wake_.notify_all();
    return true;
}

// Replaces names not yet fetched instead of adding to them. Nothing is notified here: an idle
// worker finds the names when its 100 ms wait runs out.
void TASConnectThread::SetGeoids(std::vector<std::string> names) {
    std::lock_guard<std::mutex> g(lock_);
    geoids_ = std::move(names);
}

std::vector<std::string> TASConnectThread::JobNames() const {
    std::lock_guard<std::mutex> g(lock_);
    return jobNames_;
}

// Gives the newest error and drops the older ones. With two errors stored before the first read,
// that read returns the second text and the next read returns an empty string.
std::string TASConnectThread::TakeLastError() {
    std::lock_guard<std::mutex> g(lock_);
    std::string last = errors_.empty() ? std::string() : errors_.back();
    errors_.clear();
    return last;
}

void TASConnectThread::Post(uint32_t id, int wParam, int lParam) {
    platform::PostMessage(list_, id, static_cast<platform::WPARAM>(wParam), lParam);
}

// The text is stored before the message goes out, so the window finds it when it handles code 0
// and calls TakeLastError.
void TASConnectThread::PostError(const std::string& text) {
    {
        std::lock_guard<std::mutex> g(lock_);
        errors_.push_back(text);
    }
    Post(kMsgCableZava, Kind(), 0);
}

// Run has several exits, and the end message has to follow whichever was taken: the manager joins
// and destroys the worker on receiving it. Nothing may touch the worker after this post.
void TASConnectThread::Execute() {
    Run();
    platform::PostMessage(manager_, kWorkerEnded, static_cast<platform::WPARAM>(serial_), 0);
}

void TASConnectThread::Run() {
    // Set once a kind has been found. If the worker is stopped after that, the catch block below
    // lets the device and library go.
    bool served = false;
    try {
        DetectDeviceKind();
        // Goes to the manager with the serial, not to the list with the kind, because the entry
        // does not know its kind until this message is handled.
        platform::PostMessage(manager_, kWorkerKindKnown, static_cast<platform::WPARAM>(serial_), 0);
        if (Terminated()) return;
        if (Kind() == 0) throw TZavaError{" - Can't find device"};
        served = true;
        LoadZavaLibrary();
        if (Terminated()) throw TZavaError{};
        const int kind = Kind();
        // Here and in the calls below, zero means success and other values end up in the error
        // text.
        if (const int code = ZavaConnect(kind)) throw TZavaError{Code(" - Can't connect to device(", code)};
        connected_ = true;
        Post(kMsgCableZava, kind, 1);
        if (Terminated()) throw TZavaError{};
        if (const int code = ZavaSetLocalDir(kind, U16(localFolder_))) throw TZavaError{Code(" - Can't set local dir(", code)};
        ReadJobList();
        if (!JobNames().empty()) Post(kMsgCableZava, kind, 2);
        if (secondKind_) Post(kMsgCableZava, kind, 3);
        for (;;) {
            std::unique_ptr<TZavaRequest> request;
            {
                // The request is moved out under the lock and served without it, so the window's
                // thread can queue or ask for the kind during a long transfer.
                std::unique_lock<std::mutex> g(lock_);
                if (terminate_) break;
                request = std::move(request_);
            }
            // Runs before the request is served, so geoids asked for ahead of queueing a request
            // are fetched ahead of it too.
            FetchGeoids();
            if (request) {
                const int result = Serve(*request);
                // The slot is free before the completion is seen: the next
                // entry of the run may queue at once.
                Post(request->Code >= 0 && request->Code <= 2 ? kMsgJobStepDone : kMsgDeviceActionDone, request->Code, result);
                // Serve has reread the job names after a project upload (code 5). This tells the
                // list to add those it does not show yet.
                if (request->Code == 5) Post(kMsgCableZava, kind, 2);
                continue;
            }
            std::unique_lock<std::mutex> g(lock_);
            // A request or termination ends the wait early. The time limit matters for geoid
            // names, which arrive without a notification.
            wake_.wait_for(g, std::chrono::milliseconds(100), [this] { return terminate_ || request_ != nullptr; });
        }
        DisconnectDevice();
    } catch (const TZavaError& e) {
        // Once termination is asked for, an error is no longer shown, and a failure to disconnect
        // is swallowed as well.
        if (Terminated()) {
            if (served) {
                try {
                    DisconnectDevice();
                } catch (const TZavaError&) {
                }
            }
        } else {
            PostError(e.Text);
        }
    }
}

// Leaves the kind as it was if the device gives no usable answer, and sets it to 0 if the device
// answers but the registry key looked for is absent. A worker started with -1 thus fails later
// with "Unknown device(-1)" in the first case and with "Can't find device" in the second.
void TASConnectThread::DetectDeviceKind() {
    std::shared_ptr<platform::rapi::IRapi> rapi = platform::rapi::CurrentDevice();
    if (!rapi) return;
    const platform::rapi::InitAnswer answer = rapi->InitEx();
    if (answer.result != platform::rapi::kInitOk || !answer.event) return;
    const auto start = std::chrono::steady_clock::now();
    bool signalled = answer.event->Wait(1000);
    // The time limit is tested after a wait has ended, so the last wait can run past 5 seconds.
    // Termination is noticed between waits, not during one.
    while ((!signalled || answer.event->Result() != 0) && !Terminated()) {
        signalled = answer.event->Wait(2000);
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(5000)) break;
    }
    if (signalled && answer.event->Result() == 0) {
        using platform::rapi::RootKey;
        const bool q7k = rapi->RegKeyExists(RootKey::LocalMachine, U16(Q7KRegistryKey));
        const bool quillo = rapi->RegKeyExists(RootKey::LocalMachine, U16(QuilloRegistryKey));
        std::lock_guard<std::mutex> g(lock_);
        // A worker started for kind 1 or 2 accepts just that kind. Otherwise kind 1 is preferred,
        // and when both keys exist secondKind_ makes Run post code 3, on which the manager adds an
        // entry for kind 2. That second worker starts with 2 and so does not ask for yet another.
        const int starting = kind_;
        kind_ = 0;
        if (starting == 1) {
            if (q7k) kind_ = 1;
        } else if (starting == 2) {
            if (quillo) kind_ = 2;
        } else if (q7k) {
            kind_ = 1;
            secondKind_ = quillo;
        } else if (quillo) {
            kind_ = 2;
        }
    }
    rapi->Uninit();
}

namespace {

// Workers of one kind share its library binding (a list closed while its
// worker ends and the next list's worker): the last one to go frees it.
std::mutex g_libraryLock;
// Indexed by device kind, 1 or 2; place 0 is not used.
int g_libraryUsers[3] = {0, 0, 0};

// Loading and counting share one lock, so another worker cannot free the library between them. A
// failed load is not counted and must not be released.
bool AcquireLibrary(int kind) {
    std::lock_guard<std::mutex> g(g_libraryLock);
    if (!(kind == 1 ? LoadQ7KZava() : LoadQuilloZava())) return false;
    ++g_libraryUsers[kind];
    return true;
}

// With two users the first release lowers the count to 1 and returns; the second reaches 0 and
// frees the library.
void ReleaseLibrary(int kind) {
    std::lock_guard<std::mutex> g(g_libraryLock);
    if (--g_libraryUsers[kind] > 0) return;
    g_libraryUsers[kind] = 0;
    kind == 1 ? FreeQ7KZava() : FreeQuilloZava();
}

}  // namespace

void TASConnectThread::LoadZavaLibrary() {
    const int kind = Kind();
    if (kind == 1) {
        if (!AcquireLibrary(1)) throw TZavaError{" - Can't load library \"" + Q7KZavaPath() + "\""};
    } else if (kind == 2) {
        if (!AcquireLibrary(2)) throw TZavaError{" - Can't load library \"QuilloMorvexZava.dll\""};
    } else {
        throw TZavaError{" - Unknown device(" + std::to_string(kind) + ")"};
    }
    // Reached after a successful load, so that DisconnectDevice gives back no use that was not
    // taken.
    loaded_ = true;
}

// Names are gathered in a local list and published under the lock at the end. If a call fails
// midway the exception leaves the previous list in place.
void TASConnectThread::ReadJobList() {
    const int kind = Kind();
    int count = 0;
    if (const int code = ZavaGetMapsCount(kind, count)) throw TZavaError{Code(" - Can't get project count(", code)};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        if (Terminated()) {
            // Clears the connected and loaded flags, so the later call at the end of Run finds
            // nothing left to do.
            DisconnectDevice();
            break;
        }
        char16_t buffer[260] = {};
        if (const int code = ZavaGetMapName(kind, i, buffer, 260)) throw TZavaError{Code(" - Can't get project name(", code)};
        // Guarantees an end to the text even if the library filled the whole buffer, since the
        // string is built up to the first zero.
        buffer[259] = 0;
        // A job name becomes a folder of the projects folder: one that would
        // leave it is not offered.
        const std::string name = SafeJobFolderName(U8(std::u16string(buffer)));
        if (!name.empty()) names.push_back(name);
    }
    std::lock_guard<std::mutex> g(lock_);
    jobNames_ = std::move(names);
}

// The names are swapped out first so that the lock is not held during the transfers. Result codes
// are not looked at: a geoid that fails is not reported.
void TASConnectThread::FetchGeoids() {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> g(lock_);
        names.swap(geoids_);
    }
    for (const std::string& n : names) ZavaGetGeoid(Kind(), U16(n), U16(GetGeoDataDir()));
}

// Both flags are cleared on either path, so a repeated call does nothing. When the device refuses,
// the library is released before the exception is thrown.
void TASConnectThread::DisconnectDevice() {
    const int kind = Kind();
    if (kind != 0 && connected_) {
        connected_ = false;
        if (const int code = ZavaDisconnect(kind)) {
            if (loaded_) ReleaseLibrary(kind);
            loaded_ = false;
            throw TZavaError{Code("Can't disconnect to device(", code)};
        }
    }
    if (loaded_) ReleaseLibrary(kind);
    loaded_ = false;
}

// Codes 0 to 2 are job steps and 3 to 7 device actions; Run picks the completion message by the
// same split. The library's result is passed back unchanged, while -1 and 99 come from here
// without a library call.
int TASConnectThread::Serve(const TZavaRequest& r) {
    const int kind = Kind();
    switch (r.Code) {
        case 0:
            return ZavaImportMap(kind, U16(r.Arg1));
        case 1:
            return ZavaExportDataXML(kind, U16(r.Arg1), r.Arg2, U16(r.Arg4));
        case 2:
            return ZavaExportLocalizationPoints(kind, U16(r.Arg1), r.Arg2, r.Arg3, U16(r.Arg4));
        case 3:
            return ZavaImportCoordSystemsDB(kind, U16(r.Arg1));
        case 4:
            return ZavaExportCoordSystemsDB(kind, U16(r.Arg1));
        case 5: {
            const int result = ZavaExportMap(kind, U16(r.Arg1));
            // A failed reread is shown as an error of its own and does not change the result of
            // the upload.
            try {
                ReadJobList();
            } catch (const TZavaError& e) {
                PostError(e.Text);
            }
            return result;
        }
        case 6:
            return kind == 1 ? ZavaExportClassifierXML(kind, U16(r.Arg1)) : -1;
        case 7:
            // Uses the data export with an empty job name and layer 0. The file travels in Arg1
            // here, but in Arg4 for code 1.
            return ZavaExportDataXML(kind, u"", 0, U16(r.Arg1));
        default:
            return 99;
    }
}

// --- entries ------------------------------------------------------------------------

TASReceiver::TASReceiver(TASC& manager) : Manager(manager) {
    // The entry registers itself and its destructor takes it out again. The manager's loops that
    // delete Devices.back() until the list is empty depend on this.
    Manager.Devices.push_back(this);
    Caption = "ActiveSync";
    State = kDeviceUnknown;
    OnNewMap = [this](TQVX_YQVZavaForm& f) { NewProject(f); };
    OnImportCoordSysDB = [this](TQVX_YQVZavaForm& f) { ImportCoordSystemsDB(f); };
    OnExportCoordSysDB = [this](TQVX_YQVZavaForm& f) { ExportCoordSystemsDB(f); };
    OnExportMap = [this](TQVX_YQVZavaForm& f) { ExportProjectFile(f); };
    OnExportCoordSystem = [this](TQVX_YQVZavaForm& f) { ExportCoordSystem(f); };
    OnRequestGeoids = [this](TQVX_YQVZavaForm&, const std::vector<std::string>& n) { RequestGeoids(n); };
}

// Jobs go first because they hold a reference to this device and remove themselves from its list
// as they are destroyed.
TASReceiver::~TASReceiver() {
    while (!Jobs.empty()) delete Jobs.back();
    auto& d = Manager.Devices;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

// Called again whenever the kind or connection changes. Kinds other than 1 and 2 leave the state
// alone, and the classifier action is offered for kind 1, the one kind for which Serve passes it
// on.
void TASReceiver::SetDeviceKind(int kind) {
    DeviceKind = kind;
    if (kind == 1)
        State = Connected ? kDeviceReady : kHandheldWaiting;
    else if (kind == 2)
        State = Connected ? kFieldReady : kFieldWaiting;
    if (kind == 1) OnExportClassifier = [this](TQVX_YQVZavaForm& f) { ExportClassifier(f); };
    if (TQVX_YQVZavaForm* f = Manager.Form()) f->Redraw();
}

void TASReceiver::SetConnected(bool connected) {
    Connected = connected;
    SetDeviceKind(DeviceKind);
    SetStatus("");
}

// The worker is looked up by kind at this moment, as it may have ended since the entry was made.
// jobRequest must be true for codes 0 to 2 and false for the rest, to match the message Run would
// post.
bool TASReceiver::Queue(TQVX_YQVZavaForm& form, const TZavaRequest& request, bool jobRequest) {
    TASConnectThread* worker = Manager.FindWorker(DeviceKind);
    if (worker && worker->Queue(request)) return true;
    // Nothing will answer: the step ends as failed so that the run goes on.
    platform::PostMessage(form.Handle(), jobRequest ? kMsgJobStepDone : kMsgDeviceActionDone,
                          static_cast<platform::WPARAM>(request.Code), kZavaNoConnection);
    return false;
}

void TASReceiver::StartDeviceRequest(TQVX_YQVZavaForm& form, const std::string& progress) {
    const int row = form.RowOf(this);
    if (row < 0) return;
    form.StartEntry(row);
    form.SetProgressText(progress);
    form.Redraw();
}

// Adds an entry without contacting the device; a first successful upload turns it into an ordinary
// job. Numbers are tried from 1, so with "New Project 1" already below the device the new entry
// becomes "New Project 2".
void TASReceiver::NewProject(TQVX_YQVZavaForm& form) {
    const int line = form.RowOf(this);
    if (line < 0) return;
    std::string name;
    for (int n = 1;; ++n) {
        name = "New Project " + std::to_string(n);
        bool taken = false;
        for (int r = line + 1; r < form.RowCount(); ++r) {
            TYQVZavaBase* e = form.EntryAt(r);
            if (e && (e->State == kDeviceReady || e->State == kHandheldWaiting)) break;
            if (e && e->Caption == name) {
                taken = true;
                break;
            }
        }
        if (!taken) break;
    }
    auto* job = new TASProject(name, *this, kNewJob);
    form.InsertRow(line + 1, job->Caption, job);
}

void TASReceiver::ImportCoordSystemsDB(TQVX_YQVZavaForm& form) {
    if (form.RowOf(this) < 0) return;
    StartDeviceRequest(form, "Downloading...");
    Queue(form, {3, Dirs().CoordSysDBFile}, false);
}

void TASReceiver::ExportCoordSystemsDB(TQVX_YQVZavaForm& form) {
    if (form.RowOf(this) < 0) return;
    StartDeviceRequest(form, "Uploading...");
    Queue(form, {4, Dirs().CoordSysDBFile}, false);
}

void TASReceiver::ExportProjectFile(TQVX_YQVZavaForm& form) {
    if (form.RowOf(this) < 0) return;
    StartDeviceRequest(form, "Uploading...");
    std::string file;
    // Copied before the dialog opens, because this entry may be deleted meanwhile. The check
    // afterwards compares pointers without reading a member.
    const int32_t id = ID;
    if (form.SelectOpenFileName) {
        if (DeviceKind == 1)
            file = form.SelectOpenFileName("", "Q7K-files (*.db)|*.db", ".db");
        else if (DeviceKind == 2)
            file = form.SelectOpenFileName("", "QuilloJob-files (*.quillojob)|*.quillojob", ".quillojob");
    }
    // The device may have gone while the dialog was open.
    if (file.empty() || TYQVZavaBase::FindByID(id) != this) {
        platform::PostMessage(form.Handle(), kMsgDeviceActionDone, 5, kZavaCanceled);
        return;
    }
    Queue(form, {5, file}, false);
}

void TASReceiver::ExportClassifier(TQVX_YQVZavaForm& form) {
    if (form.RowOf(this) < 0) return;
    StartDeviceRequest(form, "Uploading...");
    Queue(form, {6, form.ExchangeFile}, false);
}

void TASReceiver::ExportCoordSystem(TQVX_YQVZavaForm& form) {
    if (form.RowOf(this) < 0) return;
    StartDeviceRequest(form, "Uploading...");
    Queue(form, {7, form.ExchangeFile}, false);
}

// Passes on names that are usable as a plain file name and not yet in the geoid folder. The error
// code keeps the existence test from throwing; a test that fails counts as missing.
void TASReceiver::RequestGeoids(const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    for (const std::string& n : names) {
        if (SafeJobFolderName(n).empty()) continue;
        std::error_code ec;
        if (!std::filesystem::exists(GetGeoDataDir() + n, ec)) missing.push_back(n);
    }
    if (missing.empty()) return;
    if (TASConnectThread* worker = Manager.FindWorker(DeviceKind)) worker->SetGeoids(std::move(missing));
}

void TASReceiver::Completed(int operation, int result) {
    std::string text;
    if (result == 0)
        text = "\tDone";
    else if (result == kZavaCanceled)
        text = "\tCanceled";
    else if (result == kZavaNotSupported)
        text = "\tNot supported";
    else if (result == kZavaNoConnection)
        text = "\tNo connection to the device";
    else {
        static const char* const kTexts[] = {"\tCan't Import database of coordinate systems(",
                                             "\tCan't Export database of coordinate systems(", "\tCan't Export project(",
                                             "\tCan't Export classifier to device(", "\tCan't Export coordinate system("};
        // The table starts at operation 3: operation 5 with result 7 takes the third text and
        // gives "Can't Export project(7)".
        text = operation >= 3 && operation <= 7 ? Code(kTexts[operation - 3], result) : Code("\tError(", result);
    }
    SetStatus(text);
}

TASProject::TASProject(const std::string& name, TASReceiver& device, int state) : Device(device) {
    Caption = name;
    State = state;
    Device.Jobs.push_back(this);
    OnImport = [this](TQVX_YQVZavaForm& f) { Import(f); };
    OnExport = [this](TQVX_YQVZavaForm& f) { Export(f); };
    OnExportControlPoints = [this](TQVX_YQVZavaForm& f) { ExportLocalizationPoints(f); };
    OnNewMap = [this](TQVX_YQVZavaForm& f) { Device.NewProject(f); };
    OnImportCoordSysDB = [this](TQVX_YQVZavaForm& f) { Device.ImportCoordSystemsDB(f); };
    OnExportCoordSysDB = [this](TQVX_YQVZavaForm& f) { Device.ExportCoordSystemsDB(f); };
    OnExportMap = [this](TQVX_YQVZavaForm& f) { Device.ExportProjectFile(f); };
    OnExportCoordSystem = [this](TQVX_YQVZavaForm& f) { Device.ExportCoordSystem(f); };
    OnRequestGeoids = [this](TQVX_YQVZavaForm&, const std::vector<std::string>& n) { Device.RequestGeoids(n); };
}

TASProject::~TASProject() {
    auto& j = Device.Jobs;
    j.erase(std::remove(j.begin(), j.end(), this), j.end());
}

void TASProject::Import(TQVX_YQVZavaForm& form) {
    if (!IsJob()) return;
    form.SetProgressText("Downloading...");
    form.Redraw();
    Device.Queue(form, {0, Caption}, true);
}

bool TASProject::StartUpload(TQVX_YQVZavaForm& form) {
    if (!IsJob()) return false;
    const int row = form.RowOf(this);
    if (row < 0) return false;
    form.StartEntry(row);
    form.SetProgressText("Uploading...");
    form.Redraw();
    return true;
}

// A stored layer of -1 means none has been chosen, and other values skip the dialog. On
// cancelling, the step is ended by a posted message, so callers just return.
bool TASProject::ChooseLayer(TQVX_YQVZavaForm& form, int operation, const std::string& caption, int excluded, int& stored,
                             int& layer) {
    layer = stored;
    if (layer != -1) return true;
    // The ID and window handle are copied because neither this entry nor the form is touched on
    // the cancel path. stored refers into the device, so it is written only after the entry is
    // known to exist.
    const int32_t id = ID;
    const platform::HWND list = form.Handle();
    const int answer = LayerChooser() ? LayerChooser()(Device.DeviceKind, caption, excluded, layer) : 2;
    // The device may have gone while the chooser was open (its entries with it).
    if (answer == 2 || TYQVZavaBase::FindByID(id) != this) {
        platform::PostMessage(list, kMsgJobStepDone, static_cast<platform::WPARAM>(operation), kZavaCanceled);
        return false;
    }
    // "OK to all" keeps the layer for every later export to this device.
    if (answer == 10) stored = layer;
    return true;
}

void TASProject::Export(TQVX_YQVZavaForm& form) {
    int layer = -1;
    if (!StartUpload(form) || !ChooseLayer(form, 1, "", -1, Device.LocalLayer, layer)) return;
    TZavaRequest r{1, Caption, layer};
    r.Arg4 = form.ExchangeFile;
    Device.Queue(form, r, true);
}

void TASProject::ExportLocalizationPoints(TQVX_YQVZavaForm& form) {
    if (!StartUpload(form)) return;
    // Starts from the remembered layers and asks just for the kinds of points present. The local
    // layer is handed to the second dialog as the one to exclude, and cancelling either dialog
    // drops the whole export.
    int local = Device.LocalLayer, wgs = Device.WgsLayer;
    if (form.HasLocalPoints && !ChooseLayer(form, 2, "Select layer importing local points", -1, Device.LocalLayer, local)) return;
    if (form.HasWgs84Points && !ChooseLayer(form, 2, "Select layer importing WGS84 points", local, Device.WgsLayer, wgs)) return;
    TZavaRequest r{2, Caption, local, wgs, form.ExchangeFile};
    Device.Queue(form, r, true);
}

void TASProject::Completed(int operation, int result) {
    TQVX_YQVZavaForm* form = Device.Manager.Form();
    if (result == kZavaCanceled) {
        SetStatus("\tCanceled");
        if (form) form->CurrentIndex = kZavaCanceled;
        return;
    }
    // An entry made by NewProject becomes a normal job here, since an upload under its name has
    // succeeded.
    if (result == 0 && (operation == 1 || operation == 2)) {
        State = kJob;
        SetStatus("\tDone");
        return;
    }
    if (result == 0 && operation == 0) {
        // A successful download is then read into the project from the local folder. A hook that
        // is unset or returns false yields the "No points" status.
        const std::string folder = Device.Manager.LocalFolder + Caption;
        const auto& import = YQVZavaProgram().ImportFieldProject;
        SetStatus(import && import(folder, Caption) ? "\tDone" : "\tNo points in the project");
        return;
    }
    if (result == kZavaNotSupported || result == kZavaNoConnection) {
        SetStatus(result == kZavaNotSupported ? "\tNot supported" : "\tNo connection to the device");
        return;
    }
    static const char* const kTexts[] = {"\tCan't Import project(", "\tCan't Export project(",
                                         "\tCan't Export localization points to device("};
    SetStatus(Code(operation >= 0 && operation <= 2 ? kTexts[operation] : "\tError(", result));
}

// --- manager ------------------------------------------------------------------------

TASC* TASC::Instance() { return TheManager(); }

// The form is used only when a manager is created; an existing manager keeps the form it has.
TASC* TASC::StartActiveSyncZava(TQVX_YQVZavaForm& form) {
    if (!TheManager()) {
        TheManager() = new TASC(form);
        TheManager()->Subscribe();
    }
    return TheManager();
}

TASC::TASC(TQVX_YQVZavaForm& form) : form_(&form) {
    ++g_alive;
    WorkFolder = CreateTempDir();
    const auto& folder = YQVZavaProgram().ProjectFilesFolder;
    LocalFolder = folder ? folder() : std::string();
    // Without a project folder, downloads go to the temporary folder. The trailing slash is needed
    // because Completed appends the job name directly.
    if (LocalFolder.empty()) LocalFolder = WorkFolder;
    if (LocalFolder.back() != '/') LocalFolder += '/';
    messages_ = std::make_unique<platform::MessageWindow>(nullptr, [this](const platform::WindowMessage& m) {
        if (m.id >= kNoticeBase) {
            DeviceNotice(static_cast<int>(m.id - kNoticeBase));
            return;
        }
        const int serial = static_cast<int>(m.wParam);
        if (m.id == kWorkerEnded) {
            ThreadTerminated(serial);
            return;
        }
        for (const auto& w : workers_)
            if (w->Serial() == serial)
                if (auto* e = dynamic_cast<TASReceiver*>(TYQVZavaBase::FindByID(w->EntryID()))) e->SetDeviceKind(w->Kind());
    });
}

// Notices are stopped first so that no new device arrives. The workers are told to stop before any
// is joined, letting them wind down side by side, and the folder is deleted after they have gone
// because they may be writing into it.
TASC::~TASC() {
    --g_alive;
    if (TheManager() == this) TheManager() = nullptr;
    if (TQVX_YQVZavaForm* f = Form()) {
        f->OnCableZavaClose = nullptr;
        f->OnCableZavaMessage = nullptr;
    }
    if (notify_) notify_->Unsubscribe();
    notify_.reset();
    for (auto& w : workers_) w->Terminate();
    workers_.clear();
    while (!Devices.empty()) delete Devices.back();
    if (!WorkFolder.empty()) DeleteDirTree(WorkFolder, true);
}

TQVX_YQVZavaForm* TASC::Form() const { return form_.data(); }

void TASC::Subscribe() {
    if (TQVX_YQVZavaForm* f = Form()) f->OnCableZavaClose = [this](TQVX_YQVZavaForm&) { Close(); };
    rapi_ = platform::rapi::CurrentDevice();
    if (!rapi_) return;
    notify_ = std::make_unique<THICeNotify>(*rapi_);
    // Notices come on the device's watching thread; they are handled here.
    const platform::HWND self = messages_->Handle();
    // Captures the window handle, not the manager, and carries the code in the message id: code 3
    // would arrive as kNoticeBase + 3, or 103.
    notify_->OnNotice = [self](const TNoticeData& d) { platform::PostMessage(self, kNoticeBase + d.Code, 0, 0); };
    notify_->Subscribe();
    // A device attached before the subscription is reported at once, as the
    // connection manager does on advise.
    if (rapi_->IsConnected()) notify_->OnIpAddress(rapi_->DeviceAddress());
}

void TASC::DeviceNotice(int code) {
    if (code == THICeNotify::kConnected)
        AddDevice(-1);
    else if (code == THICeNotify::kDisconnected || code == THICeNotify::kError)
        DropAll();
}

// Kind -1 lets the worker find out what is attached; 2 asks for the second kind on a device that
// has both. The entry is made before the worker, which needs its ID.
void TASC::AddDevice(int kind) {
    TQVX_YQVZavaForm* form = Form();
    if (!form || closing_) return;
    form->OnCableZavaMessage = [this](platform::WPARAM w, platform::LPARAM l) { ZavaMessage(w, l); };
    auto* entry = new TASReceiver(*this);
    form->InsertRow(form->RowCount(), "ActiveSync connecting...", entry);
    workers_.push_back(
        std::make_unique<TASConnectThread>(kind, entry->ID, LocalFolder, form->Handle(), messages_->Handle(), ++nextSerial_));
}

TASConnectThread* TASC::FindWorker(int kind) const {
    for (const auto& w : workers_)
        if (w->Kind() == kind) return w.get();
    return nullptr;
}

// wParam is the device kind and lParam the news: 0 an error, 1 connected, 2 job names ready, 3 a
// second kind present. A message can outlive its entry, so the entry is looked up by ID and must
// still be in this manager's list and in the form.
void TASC::ZavaMessage(platform::WPARAM wParam, platform::LPARAM lParam) {
    TQVX_YQVZavaForm* form = Form();
    TASConnectThread* worker = FindWorker(static_cast<int>(wParam));
    if (!form || !worker) return;
    auto* entry = dynamic_cast<TASReceiver*>(TYQVZavaBase::FindByID(worker->EntryID()));
    if (!entry || std::find(Devices.begin(), Devices.end(), entry) == Devices.end() || form->RowOf(entry) < 0) return;
    entry->SetDeviceKind(worker->Kind());
    switch (lParam) {
        case 0:
            entry->SetStatus(worker->TakeLastError());
            break;
        case 1:
            entry->SetConnected(true);
            break;
        case 2:
            AddJobEntries(*entry, worker->JobNames());
            break;
        case 3:
            AddDevice(2);
            break;
        default:
            break;
    }
}

// Names already listed are skipped but still count towards the row. With the device in row 4 and
// names A and B, where A is listed, B goes to row 6, or to the end if the list is shorter.
void TASC::AddJobEntries(TASReceiver& device, const std::vector<std::string>& names) {
    TQVX_YQVZavaForm* form = Form();
    if (!form) return;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool listed =
            std::any_of(device.Jobs.begin(), device.Jobs.end(), [&](const TASProject* j) { return j->Caption == names[i]; });
        if (listed) continue;
        auto* job = new TASProject(names[i], device, TYQVZavaBase::kJob);
        form->InsertRow(std::min(form->RowOf(&device) + static_cast<int>(i) + 1, form->RowCount()), job->Caption, job);
    }
}

// Entries vanish at once, while workers are merely asked to stop. They stay in workers_ until
// their end messages arrive.
void TASC::DropAll() {
    if (TQVX_YQVZavaForm* f = Form(); f && f->CurrentIndex >= 0) f->CurrentIndex = kZavaCanceled;
    while (!Devices.empty()) delete Devices.back();
    for (auto& w : workers_) w->Terminate();
}

void TASC::Close() {
    // With no worker left there is no end message to wait for, so the manager goes at once and
    // must not be used after this call.
    if (workers_.empty()) {
        delete this;
        return;
    }
    // The manager waits for its workers on its own; a list opened meanwhile
    // gets a new one, which takes the connection notices over.
    closing_ = true;
    if (notify_) notify_->Unsubscribe();
    notify_.reset();
    if (TheManager() == this) TheManager() = nullptr;
    DropAll();
}

int TASC::Alive() { return g_alive; }

// Joining is brief here, as the message was the thread's last act. A manager that is not closing
// stays and can take a new device; a closing one is deleted from the event loop after its last
// worker.
void TASC::ThreadTerminated(int serial) {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        if ((*it)->Serial() != serial) continue;
        (*it)->Join();
        workers_.erase(it);
        break;
    }
    // Not from inside the handler of the manager's own message window.
    if (closing_ && workers_.empty()) QTimer::singleShot(0, qApp, [this] { delete this; });
}

}  // namespace qvx
