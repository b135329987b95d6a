// Starting outside programs: an argument vector handed to the program as it
// is (no shell, no quoting rules), an optional working folder, and waiting
// with a time-out after which the program and its children are killed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace platform {

// Show-window values that callers pass through; a program here has no
// window state to set, so they only travel with the request.
enum ShowWindowFlag : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOW = 5 };

// Exit code reported when the program could not be started.
constexpr int kStartFailedExitCode = 1111;
// Exit code reported for a program killed at its time-out.
constexpr int kTimedOutExitCode = 1;
// A time-out that never runs out.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Releasing a running process leaves it running; it is reaped in the
    // background so that it leaves no zombie.
    ~ChildProcess();

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }

    // Waits at most timeout (kInfinite: without limit). Returns the exit code
    // (128 + signal for a program ended by a signal), or nothing when the
    // time ran out and the program still runs.
    std::optional<int> Wait(uint32_t timeoutMs);
    // Kills the program and every process of its group, then reaps it.
    void Kill();
    // Gives the process up without waiting (see the destructor).
    void Release();

private:
    pid_t pid_ = -1;
};

// Starts program (looked up on PATH when it has no '/') with args as its
// argv[1..]. On failure returns nothing and, when error is given, says why.
std::optional<ChildProcess> StartProcess(const std::string& program, const std::vector<std::string>& args,
                                         int showWindow = SW_SHOWNORMAL, const std::string& workFolder = {},
                                         std::string* error = nullptr);

// Starts the program and waits for it. A time-out of 0 does not wait (true
// once started); kInfinite waits without limit; on time-out the program is
// killed and the exit code is 1. A program that cannot start gives exit code
// 1111. True exactly when the exit code is 0.
bool RunAndWait(const std::string& program, const std::vector<std::string>& args, int showWindow, uint32_t timeoutMs,
                const std::string& workFolder = {}, int* exitCode = nullptr);

// Starts the program with its standard input from /dev/null, so that a
// prompt can never hold it, and waits at most timeoutMs, then kills it and
// its group. The exit code; 1111 when it cannot start, 1 at the time-out.
int RunDetachedFromInput(const std::string& program, const std::vector<std::string>& args, uint32_t timeoutMs);

// Starts the program without waiting; true when it started.
bool RunAndWaitW(const std::string& program, const std::vector<std::string>& args, int showWindow);

}  // namespace platform
