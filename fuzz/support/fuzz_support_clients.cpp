// Arbitrary replies to every operation of the update, firmware and
// registration clients (chosen by the first byte), served by a loopback peer
// thread, and arbitrary files given to ReadApplicationFile. The clients run
// whole: request, reply reading, downloads and conversions.
#include "Loopback.h"
#include "corvane/Settings.h"
#include "corvane/firmware/FirmwareService.h"
#include "corvane/registration/RegistrationService.h"
#include "corvane/update/UpdateService.h"
#include "mztest/TestFolder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace corvane;

// Answers each connection with the current reply once the request is in.
class Peer {
public:
    Peer() {
        listener_ = mztest::BindLoopback(&port_, true);
        std::thread([this] { Serve(); }).detach();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cgi"; }
    void SetReply(std::string bytes) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(bytes);
    }

private:
    void Serve() {
        for (;;) {
            int s = ::accept(listener_, nullptr, nullptr);
            if (s < 0) continue;
            std::string request;
            char buffer[8192];
            std::size_t expected = std::string::npos;
            while (request.size() < expected) {
                pollfd p{s, POLLIN, 0};
                if (::poll(&p, 1, 1000) <= 0) break;
                ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                std::size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && expected == std::string::npos) {
                    std::size_t at = request.find("Content-Length: ");
                    expected = end + 4 + (at == std::string::npos ? 0 : std::stoul(request.substr(at + 16)));
                }
            }
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            ::send(s, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::shutdown(s, SHUT_RDWR);
            ::close(s);
        }
    }
    std::mutex mutex_;
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
};

struct World {
    World() {
        std::signal(SIGPIPE, SIG_IGN);
        settings::SetTimeouts({1, 1, 1});
        folder = mztest::MakeTempFolder("mzfuzz-").string();
        update = std::make_unique<update::UpdateService>(peer.Url().c_str());
        firmware = std::make_unique<firmware::FirmwareService>(peer.Url().c_str());
        registration = std::make_unique<registration::RegistrationService>(peer.Url().c_str());
        update->SetDownloadFolder(folder.c_str());
        firmware->SetDownloadFolder(folder.c_str());
    }
    Peer peer;
    fs::path folder;
    std::unique_ptr<update::IUpdateService> update;
    std::unique_ptr<firmware::IFirmwareService> firmware;
    std::unique_ptr<registration::IRegistrationService> registration;
};

World& TheWorld() {
    static World* world = [] {
        auto* made = new World;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(TheWorld().folder, ec);
        });
        return made;
    }();
    return *world;
}

template <typename Request, typename Response, typename Client, typename Call>
void Run(Client& client, Call call) {
    Request rq;
    Response rs;
    (client.*call)(rq, rs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    World& w = TheWorld();
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const int op = data[0] % 13;
    if (op == 12) {
        const fs::path file = w.folder / "saved.xml";
        std::ofstream(file, std::ios::binary) << bytes;
        update::xUpdateServiceType__Application application;
        w.update->ReadApplicationFile(file.c_str(), application);
        return 0;
    }
    // Odd selectors send the bytes as a DIME message, even ones as XML.
    const char* type = (data[0] / 13) % 2 ? "application/dime" : "application/soap+xml; charset=utf-8";
    w.peer.SetReply(std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\nConnection: close\r\n\r\n" + bytes);
    using namespace update;
    using namespace firmware;
    using namespace registration;
    auto& u = *w.update;
    auto& f = *w.firmware;
    auto& r = *w.registration;
    switch (op) {
        case 0:
            Run<xUpdateServiceType__UpdateInfoRequestBODY, xUpdateServiceType__UpdateInfoResponseBODY>(
                u, &IUpdateService::GetUpdateInfo);
            break;
        case 1:
            Run<xUpdateServiceType__DownloadUpdateInfoRequestBODY, xUpdateServiceType__DownloadUpdateInfoResponseBODY>(
                u, &IUpdateService::DownloadUpdateInfo);
            break;
        case 2:
            Run<xUpdateServiceType__DownloadUpdateRequestBODY, xUpdateServiceType__DownloadUpdateResponseBODY>(
                u, &IUpdateService::DownloadUpdate);
            break;
        case 3:
            Run<xFirmwareServiceType__URLRequestBODY, xFirmwareServiceType__URLResponseBODY>(f, &IFirmwareService::URL);
            break;
        case 4:
            Run<xFirmwareServiceType__DownloadRequestBODY, xFirmwareServiceType__DownloadResponseBODY>(
                f, &IFirmwareService::Download);
            break;
        case 5:
            Run<xRegistrationServiceType__getRegistrationRequestBODY, xRegistrationServiceType__getRegistrationResponseBODY>(
                r, &IRegistrationService::getRegistration);
            break;
        case 6:
            Run<xRegistrationServiceType__setRegistrationRequestBODY, xRegistrationServiceType__setRegistrationResponseBODY>(
                r, &IRegistrationService::setRegistration);
            break;
        case 7:
            Run<xRegistrationServiceType__getCalibrationRequestBODY, xRegistrationServiceType__getCalibrationResponseBODY>(
                r, &IRegistrationService::getCalibration);
            break;
        case 8:
            Run<xRegistrationServiceType__setCalibrationRequestBODY, xRegistrationServiceType__setCalibrationResponseBODY>(
                r, &IRegistrationService::setCalibration);
            break;
        case 9:
            Run<xRegistrationServiceType__getTestReportRequestBODY, xRegistrationServiceType__getTestReportResponseBODY>(
                r, &IRegistrationService::getTestReport);
            break;
        case 10:
            Run<xRegistrationServiceType__setTestReportRequestBODY, xRegistrationServiceType__setTestReportResponseBODY>(
                r, &IRegistrationService::setTestReport);
            break;
        default:
            Run<xUpdateServiceType__UpdateInfoRequestBODY, xUpdateServiceType__UpdateInfoResponseBODY>(
                u, &IUpdateService::GetUpdateInfo);
            break;
    }
    // Whatever a download left goes before the next input.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(w.folder, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
