// The cable road of the project list: field devices on the USB cable, over
// the remote API of the connected device. One manager listens to the
// connection notices and runs one worker thread a device; the worker finds
// the device's kind, binds its link library, connects, lists the jobs and
// then serves the requests the list's entries queue, one at a time. Workers
// never touch entries or windows: they post messages with plain integers,
// and every entry is changed on the main thread only.
#pragma once

#include "YQVZavaForm.h"
#include "fieldexchange/DeviceNames.h"

#include <platform/WindowMessages.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::rapi {
class IRapi;
}

namespace qvx {

class THICeNotify;
class TASC;
class TASReceiver;

// A request of an entry for its device's worker (codes 0 to 7).
struct TZavaRequest {
    int Code = -1;
    std::string Arg1;
    int Arg2 = 0;
    int Arg3 = 0;
    std::string Arg4{};
};

class TASConnectThread {
public:
    TASConnectThread(int kind, int32_t entryID, std::string localFolder, platform::HWND list, platform::HWND manager, int serial);
    ~TASConnectThread();
    TASConnectThread(const TASConnectThread&) = delete;
    TASConnectThread& operator=(const TASConnectThread&) = delete;

    int Kind() const;
    int Serial() const { return serial_; }
    int32_t EntryID() const { return entryID_; }
    // Asks the worker to end after its current call.
    void Terminate();
    void Join();
    // False while a request is still pending.
    bool Queue(const TZavaRequest& request);
    void SetGeoids(std::vector<std::string> names);
    std::vector<std::string> JobNames() const;
    // The last queued error text, the queue emptied.
    std::string TakeLastError();

private:
    void Execute();
    void Run();
    void DetectDeviceKind();
    void LoadZavaLibrary();
    void ReadJobList();
    void FetchGeoids();
    void DisconnectDevice();
    int Serve(const TZavaRequest& request);
    void PostError(const std::string& text);
    void Post(uint32_t id, int wParam, int lParam);
    bool Terminated() const;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool terminate_ = false;
    int kind_;
    bool connected_ = false, loaded_ = false, secondKind_ = false;
    const int32_t entryID_;
    const std::string localFolder_;
    const platform::HWND list_, manager_;
    const int serial_;
    std::vector<std::string> jobNames_;
    std::vector<std::string> geoids_;
    std::unique_ptr<TZavaRequest> request_;
    std::vector<std::string> errors_;
    std::thread thread_;
};

// The device entry of a worker.
class TASReceiver : public TYQVZavaBase {
public:
    explicit TASReceiver(TASC& manager);
    ~TASReceiver() override;

    void SetDeviceKind(int kind);
    void SetConnected(bool connected);
    void Completed(int operation, int result) override;

    void NewProject(TQVX_YQVZavaForm& form);
    void ImportCoordSystemsDB(TQVX_YQVZavaForm& form);
    void ExportCoordSystemsDB(TQVX_YQVZavaForm& form);
    void ExportProjectFile(TQVX_YQVZavaForm& form);
    void ExportClassifier(TQVX_YQVZavaForm& form);
    void ExportCoordSystem(TQVX_YQVZavaForm& form);
    void RequestGeoids(const std::vector<std::string>& names);
    // Queues the request for this device's worker; false (and a failure
    // completion posted) when the device has no worker to take it.
    bool Queue(TQVX_YQVZavaForm& form, const TZavaRequest& request, bool jobRequest);

    TASC& Manager;
    int DeviceKind = -1;
    bool Connected = false;
    std::vector<class TASProject*> Jobs;
    int LocalLayer = -1, WgsLayer = -1;

private:
    void StartDeviceRequest(TQVX_YQVZavaForm& form, const std::string& progress);
};

// A job of a cable device.
class TASProject : public TYQVZavaBase {
public:
    TASProject(const std::string& name, TASReceiver& device, int state);
    ~TASProject() override;

    TYQVZavaBase* GetDevice() override { return &Device; }
    void Completed(int operation, int result) override;
    void Import(TQVX_YQVZavaForm& form);
    void Export(TQVX_YQVZavaForm& form);
    void ExportLocalizationPoints(TQVX_YQVZavaForm& form);

    TASReceiver& Device;

private:
    bool StartUpload(TQVX_YQVZavaForm& form);
    // The device's stored layer, else the chooser's; false (the step ended
    // as cancelled) when the user cancels.
    bool ChooseLayer(TQVX_YQVZavaForm& form, int operation, const std::string& caption, int excluded, int& stored, int& layer);
};

// The export layer chooser of the device kind: the modal result (1 OK,
// 2 cancel, 10 OK to all) and the layer chosen, left as it was without one.
using TZavaLayerChooser = std::function<int(int kind, const std::string& caption, int excluded, int& layer)>;
void SetZavaLayerChooser(TZavaLayerChooser chooser);

class TASC {
public:
    // The one manager, made and subscribed on first use.
    static TASC* StartActiveSyncZava(TQVX_YQVZavaForm& form);
    static TASC* Instance();
    // Managers still alive, also those waiting for their workers after the list closed.
    static int Alive();

    explicit TASC(TQVX_YQVZavaForm& form);
    ~TASC();
    TASC(const TASC&) = delete;
    TASC& operator=(const TASC&) = delete;

    void Subscribe();
    void DeviceNotice(int code);
    void AddDevice(int kind);
    TASConnectThread* FindWorker(int kind) const;
    void ZavaMessage(platform::WPARAM wParam, platform::LPARAM lParam);
    void DropAll();
    void Close();
    int WorkerCount() const { return static_cast<int>(workers_.size()); }

    std::vector<TASReceiver*> Devices;
    std::string WorkFolder;
    std::string LocalFolder;
    TQVX_YQVZavaForm* Form() const;

private:
    void ThreadTerminated(int serial);
    void AddJobEntries(TASReceiver& device, const std::vector<std::string>& names);

    QPointer<TQVX_YQVZavaForm> form_;
    std::unique_ptr<platform::MessageWindow> messages_;
    std::shared_ptr<platform::rapi::IRapi> rapi_;
    std::unique_ptr<THICeNotify> notify_;
    std::vector<std::unique_ptr<TASConnectThread>> workers_;
    bool closing_ = false;
    int nextSerial_ = 0;
};

}  // namespace qvx
