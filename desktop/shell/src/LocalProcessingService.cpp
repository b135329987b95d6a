/*
 * Starts, finds and stops a helper process that serves processing requests on a local port. Start
 * either joins a service that already holds the lock in the root folder or spawns one, then polls
 * a port file until a usable port appears. pid_ is set only for a process spawned here, so Stop
 * and the destructor leave a joined service running. The root folder ties the parts together
 * through its lock, port, password, log and error files.
 */
#include "shell/LocalProcessingService.h"
#include "utils/Text.h"

#include "core/Folders.h"
#include "core/RegistryValues.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvx {

namespace fs = std::filesystem;

namespace {

// The file's text; empty when it cannot be read.
std::string ReadText(const fs::path& path) {
    std::string content, error;
    text::ReadWholeFile(path, content, error);
    return content;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

// Registry values win over the defaults beside the program. The paths are joined as plain text, so
// the folders from Dirs() must end with a separator.
TLocalServiceSettings TLocalServiceSettings::Stored() {
    TLocalServiceSettings s;
    const std::string bin = Dirs().ProgramDir;
    s.Script = RegReadStr("Processing", "ServiceScript");
    if (s.Script.empty()) s.Script = bin + "mzprocessd.py";
    s.Processor = RegReadStr("Processing", "Processor");
    if (s.Processor.empty()) s.Processor = bin + "mzprocess";
    s.Root = Dirs().UserDataDir + "Processing";
    return s;
}

TLocalProcessingService::TLocalProcessingService(TLocalServiceSettings settings) : settings_(std::move(settings)) {}

TLocalProcessingService::~TLocalProcessingService() { Stop(); }

std::string TLocalProcessingService::LogPath() const { return (fs::path(settings_.Root) / "service.log").string(); }

std::string TLocalProcessingService::Password() const { return Trimmed(ReadText(fs::path(settings_.Root) / "password")); }

bool TLocalProcessingService::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Zero means that the child still runs. Any other result means it has ended and been reaped,
    // or cannot be waited for, so the pid is forgotten before the system can give it to another
    // process.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    port_ = 0;
    return false;
}

bool TLocalProcessingService::Start(std::string& error) {
    // A joined service has no pid_, so Running() is false for it and each Start checks the lock
    // and port file afresh.
    if (Running() && port_ > 0) return true;
    port_ = 0;
    const fs::path root = settings_.Root;
    std::error_code ec;
    fs::create_directories(root, ec);
    // Testing for the folder itself, rather than ec, also covers a path that exists but is not a
    // folder.
    if (!fs::is_directory(root)) {
        error = "Can't create " + root.string();
        return false;
    }
    ::chmod(root.c_str(), 0700);
    if (::access(settings_.Script.c_str(), R_OK) != 0) {
        error = "The processing service " + settings_.Script + " is not installed";
        return false;
    }
    const fs::path portFile = root / "port", errFile = root / "service.err";
    if (AnotherServiceRuns()) {
        // Another instance of the program started it: this one sends to it too.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.ReadyTimeoutMs);
        // The lock is tested in each round, because the other service may end while this one waits
        // for its port.
        while (std::chrono::steady_clock::now() < deadline && AnotherServiceRuns()) {
            const int port = std::atoi(ReadText(portFile).c_str());
            if (port > 0 && port < 65536) {
                port_ = port;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error = "The processing service of " + root.string() + " does not listen";
        return false;
    }
    // A port file left by an earlier run would otherwise be taken for the new service's answer.
    fs::remove(portFile, ec);

    std::vector<std::string> args = {settings_.Python,  settings_.Script,
                                     "--root",          root.string(),
                                     "--host",          "127.0.0.1",
                                     "--port",          "0",
                                     "--port-file",     portFile.string(),
                                     "--user",          user_,
                                     "--password-file", (root / "password").string(),
                                     "--mzprocess",     settings_.Processor,
                                     "--log",           LogPath(),
                                     "--parent-pid",    std::to_string(::getpid())};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before posix_spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Truncating the file ensures that a failure message read later comes from this start, not an
    // earlier one.
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: a terminal's Ctrl+C reaches the program, which
    // then stops the service in order.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so rc and not errno goes to strerror.
    if (rc != 0) {
        error = "Can't start " + settings_.Python + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    port_ = 0;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.ReadyTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(portFile, ec)) {
            // atoi gives 0 for a file that is still empty, which fails the range test and leads to
            // another round.
            const int port = std::atoi(ReadText(portFile).c_str());
            if (port > 0 && port < 65536) {
                port_ = port;
                return true;
            }
        }
        int status = 0;
        // The child has ended before giving a port. This call also reaps it, so pid_ must be
        // cleared and Stop has nothing left to do.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::string text = Trimmed(ReadText(errFile));
            // The last line is the service's reason; earlier ones are the trace of a fault.
            if (const auto nl = text.rfind('\n'); nl != std::string::npos) text = text.substr(nl + 1);
            // Both prefixes can go in this order: "mzprocessd: not started: no folder" is cut to
            // "no folder".
            for (const std::string prefix : {"mzprocessd: ", "not started: "})
                if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
            // Without a message the exit code is shown, or -1 when a signal ended the process.
            error = text.empty() ? "The processing service stopped at its start (exit " +
                                       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")"
                                 : text;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The child may still be starting, so it is ended here rather than left running without a
    // known port.
    Stop();
    error = "The processing service did not start within " + std::to_string(settings_.ReadyTimeoutMs / 1000) + " s";
    return false;
}

// Tries to take the lock without waiting; failing with EWOULDBLOCK means that somebody else holds
// it. If the file cannot be opened, no service is assumed.
bool TLocalProcessingService::AnotherServiceRuns() const {
    // The service holds an exclusive lock on ROOT/lock while it runs.
    const int fd = ::open((fs::path(settings_.Root) / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // errno is read before close, which could change it. When the lock was free, closing the
    // descriptor gives it up again at once.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Asks the child to end, waits up to 10 seconds and then kills it. Each way out of the loop
// follows a waitpid, so an ended child does not stay behind as a zombie.
void TLocalProcessingService::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    port_ = 0;
}

}  // namespace qvx
