// Loopback HTTP servers for tests that download: python3's http.server over a
// folder on a free port, or the server of broken bodies in testsupport.
// The server ends with the object.
#pragma once

#include "mztest/LoopbackPorts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qvx::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer() { Stop(); }

    // Serves folder; false when no server came up.
    bool ServeFolder(const std::filesystem::path& folder) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = FreeLoopbackPort();
            pid_ = Spawn({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                          "--directory", folder.string()});
            if (!pid_) return false;
            for (const auto deadline = Deadline(); std::chrono::steady_clock::now() < deadline;) {
                if (LoopbackAccepts(port)) {
                    port_ = port;
                    return true;
                }
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            Stop();
        }
        return false;
    }
    // The server of broken bodies; portFile is where it writes its port.
    bool ServeBroken(const std::filesystem::path& portFile) {
        pid_ = Spawn({"/usr/bin/python3",
                      std::string(MZ_SOURCE_DIR) + "/testsupport/broken_http_server.py",
                      portFile.string()});
        if (!pid_) return false;
        // The server renames its port file into place once it listens.
        for (const auto deadline = Deadline(); !std::filesystem::exists(portFile);) {
            if (std::chrono::steady_clock::now() >= deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        std::ifstream f(portFile);
        f >> port_;
        return port_ != 0;
    }
    void Stop() {
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
        port_ = 0;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // A loaded machine may take many seconds to start python3.
    static std::chrono::steady_clock::time_point Deadline() { return std::chrono::steady_clock::now() + std::chrono::seconds(60); }
    static pid_t Spawn(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The servers' request logs stay out of the test output.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        return rc == 0 ? pid : 0;
    }

    pid_t pid_ = 0;
    int port_ = 0;
};

}  // namespace qvx::test
