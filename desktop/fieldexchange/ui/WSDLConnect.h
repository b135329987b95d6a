// The network road of the project list: receivers that offer the project
// link are found by WS-Discovery or taken from the stored receiver
// connections; the listing tool writes each receiver's listing, its projects
// become rows, and a checked project's files are downloaded through the
// shared-storage client and imported as a job file. Only import is offered.
// Threads report by posted messages; entries are changed on the main thread.
#pragma once

#include "YQVZavaForm.h"
#include "fieldexchange/DeviceNames.h"

#include <platform/WindowMessages.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvx {

class TWSDLC;

// A project file of a listing: as the receiver names it, where it goes here.
struct TARFile {
    std::string RemoteName;
    std::string LocalPath;
    int64_t Size = 0;
};

// A project of a receiver's listing, read by the listing thread.
struct TListedProject {
    std::string Name;
    std::vector<std::pair<std::string, int64_t>> Files;
};

class TWSDLXMLTOYQVThread {
public:
    TWSDLXMLTOYQVThread(int32_t deviceID, std::string address, std::string listingFile, platform::HWND list,
                        platform::HWND manager);
    ~TWSDLXMLTOYQVThread();
    void Terminate();
    void Join();
    int32_t DeviceID() const { return deviceID_; }
    std::string TakeLastError();
    std::string ReceiverName() const;
    std::vector<TListedProject> Projects() const;

private:
    void Execute();
    void Run();
    bool Terminated() const;
    void PostError(const std::string& text);

    const int32_t deviceID_;
    const std::string address_, listingFile_;
    const platform::HWND list_, manager_;
    mutable std::mutex lock_;
    bool terminate_ = false;
    std::vector<std::string> errors_;
    std::string receiverName_;
    std::vector<TListedProject> projects_;
    std::thread thread_;
};

class TWSDLExchangeThread {
public:
    // Answers of the question after a failed file.
    enum { kAnswerNone = 0, kAnswerYes = 1, kAnswerNo = 2, kAnswerNoToAll = 3 };

    TWSDLExchangeThread(platform::HWND list, platform::HWND manager);
    ~TWSDLExchangeThread();
    // Binds the client and makes its context; the error text when that fails.
    std::string Start();
    // The download thread, the list's handlers and the stored connections
    // (the part of the start after discovery).
    std::string StartDownloads();
    void Terminate();
    void Join();
    // False while a download is still pending.
    bool Queue(const std::vector<TARFile>& files, const std::string& address, const std::string& jobFile, int32_t projectID);
    std::string TakeLastStatus();
    std::vector<std::string> TakeSkipped();
    // The question of a failed file, and the user's answer to it.
    std::string Question() const;
    void Answer(int answer);

private:
    struct TRequest {
        std::vector<TARFile> Files;
        std::string Address, JobFile;
        int32_t ProjectID = 0;
    };
    void Execute();
    int Download(const TRequest& r);
    bool Terminated() const;
    void Status(int32_t projectID, const std::string& text);

    const platform::HWND list_, manager_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool terminate_ = false;
    std::unique_ptr<TRequest> request_;
    int32_t context_ = 0;
    std::vector<std::string> status_;
    std::vector<std::string> skipped_;
    std::string question_;
    int answer_ = kAnswerNone;
    bool asking_ = false;
    std::thread thread_;
};

class TWSDLReceiver : public TYQVZavaBase {
public:
    TWSDLReceiver(TWSDLC& manager, std::string address);
    ~TWSDLReceiver() override;
    void Completed(int, int) override {}

    TWSDLC& Manager;
    std::string Address;
    std::string ListingName;
    std::vector<class TWSDLProject*> Projects;
};

class TWSDLProject : public TYQVZavaBase {
public:
    TWSDLProject(const std::string& name, TWSDLReceiver& device);
    ~TWSDLProject() override;

    // A network job has no device actions: the list shows nothing for them.
    TYQVZavaBase* GetDevice() override { return nullptr; }
    void Notify(int code) override;
    void Completed(int operation, int result) override;
    void Import(TQVX_YQVZavaForm& form);
    void Export(TQVX_YQVZavaForm& form);

    TWSDLReceiver& Device;
    std::vector<TARFile> ProjectFiles;
    std::string JobFile;
    std::vector<std::string> Refused;
};

class TWSDLC {
public:
    // The one manager, made and started on first use; null when the road
    // cannot start (the reason was shown).
    static TWSDLC* StartWSDLZava(TQVX_YQVZavaForm& form);
    static TWSDLC* Instance();

    explicit TWSDLC(TQVX_YQVZavaForm& form);
    ~TWSDLC();
    TWSDLC(const TWSDLC&) = delete;
    TWSDLC& operator=(const TWSDLC&) = delete;

    // Discovery and the download thread; the error text when they fail.
    std::string Start();
    // The download thread, the list's handlers and the stored connections
    // (the part of the start after discovery).
    std::string StartDownloads();
    // An announcement (Hello, ProbeMatch) or a farewell (Bye) of a receiver.
    void DeviceAnnounced(const std::string& endpoint, const std::string& xaddrs);
    void DeviceLeft(const std::string& xaddrs);
    void AddStoredConnections();
    void ListingMessage(platform::WPARAM wParam, platform::LPARAM lParam);
    void DropAll();
    void Close();
    int ThreadCount() const;

    TQVX_YQVZavaForm* Form() const;
    TWSDLExchangeThread* Exchange() const { return exchange_.get(); }
    std::vector<TWSDLReceiver*> Devices;
    std::string WorkFolder;

private:
    void Handle(const platform::WindowMessage& m);
    void AddProjects(TWSDLReceiver& device, TWSDLXMLTOYQVThread& listing);
    void ThreadTerminated(int32_t deviceID);
    void StopDiscovery();
    TWSDLReceiver* DeviceByID(int32_t id) const;

    QPointer<TQVX_YQVZavaForm> form_;
    std::unique_ptr<platform::MessageWindow> messages_;
    void* discovery_ = nullptr;
    std::vector<std::unique_ptr<TWSDLXMLTOYQVThread>> listings_;
    std::unique_ptr<TWSDLExchangeThread> exchange_;
    bool closing_ = false;
    bool asking_ = false;
};

}  // namespace qvx
