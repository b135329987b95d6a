// A process a test starts (argv[0] a path) and stops by its pid: SIGTERM,
// then waited for, when the object ends or Stop() is called. A server's
// logs stay out of the test output unless asked for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace mztest {

class ChildProcess {
public:
    // Where the child's standard output and error go.
    enum class Output { Quiet, KeepStdout, KeepStderr, Keep };

    ChildProcess() = default;
    // stdoutTo, when given, becomes the child's standard output (a pipe's
    // end opened close-on-exec).
    explicit ChildProcess(std::vector<std::string> args, Output output = Output::Quiet, int stdoutTo = -1) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutTo >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdoutTo, 1);
        else if (output == Output::Quiet || output == Output::KeepStderr)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (output == Output::Quiet || output == Output::KeepStdout)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildProcess(ChildProcess&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        if (this != &o) {
            Stop();
            pid_ = std::exchange(o.pid_, -1);
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Whether it has ended on its own (then it is reaped and no longer started).
    bool Ended() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    // A loaded machine may take many seconds to start python3.
    static std::chrono::steady_clock::time_point Deadline() { return std::chrono::steady_clock::now() + std::chrono::minutes(1); }

    // The first word of the file a server writes (renamed into place) once it
    // listens; empty when the server ended or a minute passed first.
    std::string WaitForFile(const std::filesystem::path& file) {
        for (const auto deadline = Deadline(); !std::filesystem::exists(file);) {
            if (std::chrono::steady_clock::now() >= deadline || Ended()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        std::string word;
        std::ifstream(file) >> word;
        return word;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace mztest
