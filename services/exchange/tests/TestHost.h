// A dispatcher on 127.0.0.1 with the three exchange services on one port,
// started and stopped by each test.
#pragma once

#include "corvane/Settings.h"
#include "corvane/dispatch/DispatchServer.h"
#include "corvane/exchange/Services.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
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

namespace mztest {

namespace fs = std::filesystem;

// A port that was free a moment ago on loopback.
inline int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline std::string Shell(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer{};
    std::size_t n;
    while (pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
    return out;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "mzsoap-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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
        return Shell("curl -s --max-time 5 -H 'Content-Type: " + contentType + "' --data-binary @" + file.string() +
                   " " + url);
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
