// Loopback HTTP servers for tests that download: python3's http.server over a
// folder on a free port, or the server of broken bodies in testsupport.
// The server ends with the object.
#pragma once

#include "mztest/ChildProcess.h"
#include "mztest/LoopbackPorts.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace qvx::test {

class LoopbackHttpServer {
public:
    // Serves folder; false when no server came up.
    bool ServeFolder(const std::filesystem::path& folder) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = FreeLoopbackPort();
            server_ = mztest::ChildProcess({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                                            "--directory", folder.string()});
            if (!server_.Started()) return false;
            // Another program may take the port first: then the server ends, and another port is tried.
            for (const auto deadline = mztest::ChildProcess::Deadline();
                 std::chrono::steady_clock::now() < deadline && !server_.Ended();) {
                if (LoopbackAccepts(port)) {
                    port_ = port;
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            Stop();
        }
        return false;
    }
    // The server of broken bodies; portFile is where it writes its port.
    bool ServeBroken(const std::filesystem::path& portFile) {
        server_ = mztest::ChildProcess(
            {"/usr/bin/python3", std::string(MZ_SOURCE_DIR) + "/testsupport/broken_http_server.py", portFile.string()});
        port_ = std::atoi(server_.WaitForFile(portFile).c_str());
        return port_ != 0;
    }
    void Stop() {
        server_.Stop();
        port_ = 0;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    mztest::ChildProcess server_;
    int port_ = 0;
};

}  // namespace qvx::test
