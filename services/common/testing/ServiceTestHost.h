// Test support of the SOAP service libraries: a dispatcher on 127.0.0.1 with
// the three exchange services on one port, and a one-shot peer that answers
// one request with canned bytes; both started and stopped by each test.
#pragma once

#include "Loopback.h"
#include "corvane/Settings.h"
#include "corvane/dispatch/DispatchServer.h"
#include "corvane/exchange/Services.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace mztest {

namespace fs = std::filesystem;

inline std::string Shell(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    std::size_t n;
    while (pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
    return out;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

class TempDir : public mztest::TempFolder {
public:
    TempDir() : TempFolder("mzsoap-") {}
    const fs::path& path() const { return Path(); }
};

// Listens on 127.0.0.1, takes one request and answers it with the given bytes
// (which may stop short, as a dropped connection does), then closes.
class OneShotPeer {
public:
    explicit OneShotPeer(std::string reply) : reply_(std::move(reply)) {
        listener_ = BindLoopback(&port_, true);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneShotPeer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The request as received; complete once the peer has answered.
    std::string Request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void Serve() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        int s = ::accept(listener_, nullptr, nullptr);
        if (s < 0) return;
        std::size_t expected = std::string::npos;
        char buffer[65536];
        for (int rounds = 0; rounds < 10000; ++rounds) {
            pollfd q{s, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0) break;
            ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, static_cast<std::size_t>(n));
            std::size_t end = request_.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                std::size_t at = request_.find("Content-Length: ");
                expected = at == std::string::npos ? end + 4 : end + 4 + std::stoul(request_.substr(at + 16));
            }
            if (expected != std::string::npos && request_.size() >= expected) break;
        }
        ::send(s, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::shutdown(s, SHUT_RDWR);
        ::close(s);
    }

    std::string reply_;
    std::string request_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// An HTTP answer carrying one SOAP 1.1 body.
inline std::string HttpSoapReply(const std::string& body) {
    std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:s=\"urn:SharedStorage\">"
        "<SOAP-ENV:Body>" +
        body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(envelope.size()) +
           "\r\nConnection: close\r\n\r\n" + envelope;
}

class ExchangeHost : public ::testing::Test {
protected:
    void SetUp() override {
        corvane::settings::SetTimeouts({1, 1, 1});
        port = FreePort();
        url = "http://127.0.0.1:" + std::to_string(port) + "/";
        root = temp.path() / "root";
        staging = temp.path() / "staging";
        fs::create_directories(root);
        fs::create_directories(staging);
        serverFactory = CreateExchangeServerFactory();
        clientFactory = CreateExchangeClientFactory();
        dispatcher = CreateDispatchServer(staging.c_str());
        auto http = corvane::common::protocol::HTTP;
        linkService = serverFactory->CreateMorvexZavaService(http, port);
        echoService = serverFactory->CreateEchoService(http, port);
        storeService = serverFactory->CreateSharedStorageService(http, port);
        ASSERT_TRUE(storeService->SetRootFolder(root.c_str()));
        ASSERT_TRUE(storeService->SetTempFolder(staging.c_str()));
        linkPtr = corvane::dispatch::ServicePtr(linkService);
        echoPtr = corvane::dispatch::ServicePtr(echoService);
        storePtr = corvane::dispatch::ServicePtr(storeService);
        ASSERT_TRUE(dispatcher->AttachService(linkPtr));
        ASSERT_TRUE(dispatcher->AttachService(echoPtr));
        ASSERT_TRUE(dispatcher->AttachService(storePtr));
        ASSERT_TRUE(dispatcher->Start("127.0.0.1"));
    }
    void TearDown() override {
        DestroyDispatchServer(dispatcher);
        DestroyExchangeServerFactory(serverFactory);
        DestroyExchangeClientFactory(clientFactory);
    }

    // Posts a message with curl; returns the reply body.
    std::string Post(const std::string& body, const std::string& contentType) {
        fs::path file = temp.path() / "request.xml";
        WriteFile(file, body);
        return Shell("curl -s --max-time 5 -H 'Content-Type: " + contentType + "' --data-binary @" + file.string() + " " + url);
    }

    TempDir temp;
    int port = 0;
    std::string url;
    fs::path root, staging;
    corvane::server::IExchangeServerFactory* serverFactory = nullptr;
    corvane::client::IExchangeClientFactory* clientFactory = nullptr;
    corvane::dispatch::IDispatchServer* dispatcher = nullptr;
    corvane::morvex_zava::server::IMorvexZavaService* linkService = nullptr;
    corvane::echo::server::IEchoService* echoService = nullptr;
    corvane::shared_storage::server::ISharedStorageService* storeService = nullptr;
    corvane::dispatch::ServicePtr linkPtr, echoPtr, storePtr;
};

}  // namespace mztest
