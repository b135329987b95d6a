#include "platform/Process.h"

#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// A pidfd lets us wait with a time-out without polling; older kernels fall
// back to short sleeps.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
    if (pid_ <= 0) return;
    pid_t pid = pid_;
    pid_ = -1;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::thread([pid] {
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::optional<int> ChildProcess::Wait(uint32_t timeoutMs) {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    if (timeoutMs == kInfinite) {
        pid_t r;
        while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return r > 0 ? DecodeStatus(status) : 1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int pidfd = OpenPidFd(pid_);
    for (;;) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            if (pidfd >= 0) close(pidfd);
            pid_ = -1;
            return DecodeStatus(status);
        }
        if (r < 0 && errno != EINTR) {
            if (pidfd >= 0) close(pidfd);
            pid_ = -1;
            return 1;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)) + 1);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return std::nullopt;
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);  // the program leads its own process group
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

namespace {

std::optional<ChildProcess> Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& workFolder,
                                  bool nullStdin, std::string* error) {
    if (program.empty()) {
        if (error) *error = "no program given";
        return std::nullopt;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    if (nullStdin) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Own process group, so that a time-out kills what the program started too;
    // default signal handling and an empty mask, whatever the caller set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = program.find('/') == std::string::npos ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                                                    : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return ChildProcess(pid);
}

}  // namespace

std::optional<ChildProcess> StartProcess(const std::string& program, const std::vector<std::string>& args, int /*showWindow*/,
                                         const std::string& workFolder, std::string* error) {
    return Spawn(program, args, workFolder, false, error);
}

int RunDetachedFromInput(const std::string& program, const std::vector<std::string>& args, uint32_t timeoutMs) {
    auto child = Spawn(program, args, {}, true, nullptr);
    if (!child) return kStartFailedExitCode;
    if (auto r = child->Wait(timeoutMs)) return *r;
    child->Kill();
    return kTimedOutExitCode;
}

bool RunAndWait(const std::string& program, const std::vector<std::string>& args, int showWindow, uint32_t timeoutMs,
                const std::string& workFolder, int* exitCode) {
    auto child = StartProcess(program, args, showWindow, workFolder);
    int code = 0;
    if (!child) {
        code = kStartFailedExitCode;
    } else if (timeoutMs != 0) {
        auto r = child->Wait(timeoutMs);
        if (r) {
            code = *r;
        } else {
            child->Kill();
            code = kTimedOutExitCode;
        }
    }
    if (exitCode) *exitCode = code;
    return code == 0;
}

bool RunAndWaitW(const std::string& program, const std::vector<std::string>& args, int showWindow) {
    auto child = StartProcess(program, args, showWindow);
    return child.has_value();
}

}  // namespace platform
