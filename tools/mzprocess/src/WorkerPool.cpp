#include "WorkerPool.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace mzp {

namespace {

// The files execve tries for argv[0]: the path itself, or each folder of
// PATH with the name, as execvp would (worked out before the child exists).
std::vector<std::string> Candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    std::vector<std::string> out;
    const char* path = getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t from = 0;;) {
        const size_t colon = folders.find(':', from);
        std::string dir = folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return out;
}

// What the child needs, made before it exists.
struct ChildSetup {
    std::vector<std::string> files;  // the candidates for argv[0]
    std::vector<char*> argv;
    const char* out = nullptr;
    const char* err = nullptr;
    const char* folder = nullptr;
    pid_t parent = 0;
    volatile int* failure = nullptr;  // errno of a failed start, seen by the parent
};

// In the child of vfork, until execve: system calls only.
[[noreturn]] void RunChild(const ChildSetup& c) {
    const auto fail = [&c] {
        *c.failure = errno ? errno : ENOEXEC;
        _exit(127);
    };
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
    // The parent died before the line above: nobody waits for this child.
    if (getppid() != c.parent) _exit(127);
    if (setpgid(0, 0) != 0 || chdir(c.folder) != 0) fail();
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(c.out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(c.err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) fail();
    for (const int fd : {in, o, e})
        if (fd > 2) close(fd);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int last = ENOENT;
    for (const std::string& f : c.files) {
        execve(f.c_str(), c.argv.data(), environ);
        // A file that is not there (or not ours to run) lets the next folder try, as execvp does.
        if (errno == EACCES)
            last = EACCES;
        else if (errno != ENOENT && errno != ENOTDIR) {
            last = errno;
            break;
        }
    }
    errno = last;
    fail();
    _exit(127);
}

// Starts the job's command in a process group of its own, in its folder,
// standard input from /dev/null, its output into the job's files, every
// signal at its default and none blocked, and ended by the kernel when this
// thread's process ends (however it ends: a killed mzprocess leaves no
// engine running). The child's pid, or -1 with the reason in why.
pid_t StartChild(const EngineJob& job, std::string& why) {
    volatile int failure = 0;
    ChildSetup c;
    c.files = Candidates(job.Argv.empty() ? std::string() : job.Argv[0]);
    for (const std::string& a : job.Argv) c.argv.push_back(const_cast<char*>(a.c_str()));
    c.argv.push_back(nullptr);
    c.out = job.StdoutFile.empty() ? "/dev/null" : job.StdoutFile.c_str();
    c.err = job.StderrFile.empty() ? "/dev/null" : job.StderrFile.c_str();
    c.folder = job.Folder.empty() ? "." : job.Folder.c_str();
    c.parent = getpid();
    c.failure = &failure;
    const pid_t pid = vfork();
    if (pid == 0) RunChild(c);
    if (pid < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (failure != 0) {
        // The child ended before its program started: reaped here, told as a failed start.
        int status = 0;
        waitpid(pid, &status, 0);
        why = std::strerror(failure);
        return -1;
    }
    return pid;
}

}  // namespace

std::string EngineJob::Describe() const {
    switch (Outcome) {
        case State::Pending:
            return "not run";
        case State::SpawnFailed:
            return "engine could not be started: " + Error;
        case State::TimedOut:
            return "engine stopped after its time limit of " + std::to_string(static_cast<int>(TimeLimit)) + " s";
        case State::OutOfBudget:
            return "stopped: the time budget ran out";
        case State::Skipped:
            return "left out: the time budget ran out";
        case State::Cancelled:
            return "the cluster job was cancelled";
        case State::Lost:
            return "the cluster task ended without a result: " + Error;
        case State::Done:
            if (Signal != 0)
                return std::string("engine crashed (signal ") + std::to_string(Signal) + ", " + strsignal(Signal) + ")";
            if (ExitCode != 0) return "engine failed with exit code " + std::to_string(ExitCode);
            return "engine finished";
    }
    return {};
}

// A job's child while it runs: its pid, the pidfd its end wakes (-1
// without pidfds), when it started and when it is stopped.
struct LocalPool::Child {
    pid_t Pid = -1;
    int PidFd = -1;
    Clock::time_point Start, Own, Limit;
};

bool LocalPool::Begin(EngineJob& job, Clock::time_point deadline, Child& child) {
    child.Start = Clock::now();
    if (child.Start >= deadline) {
        job.Outcome = EngineJob::State::Skipped;
        return false;
    }
    child.Own = child.Start + std::chrono::milliseconds(static_cast<long long>(job.TimeLimit * 1000));
    child.Limit = std::min(deadline, child.Own);
    std::string why;
    child.Pid = StartChild(job, why);
    if (child.Pid < 0) {
        job.Outcome = EngineJob::State::SpawnFailed;
        job.Error = why;
        return false;
    }
    // The child's end wakes the wait on its pidfd at once; without pidfds
    // (kernels before 5.3) the wait looks every 5 ms.
    child.PidFd = static_cast<int>(syscall(SYS_pidfd_open, child.Pid, 0));
    return true;
}

void LocalPool::End(EngineJob& job, Child& child) {
    const pid_t pid = child.Pid;
    int status = 0;
    bool timedOut = false;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) break;
        const auto now = Clock::now();
        if (now >= child.Limit && !timedOut) {
            timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (child.PidFd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(child.Limit - now).count() + 1;
            pollfd p{child.PidFd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 1, 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (child.PidFd >= 0) close(child.PidFd);
    job.Seconds = std::chrono::duration<double>(Clock::now() - child.Start).count();
    if (timedOut) {
        job.Outcome = child.Own <= child.Limit ? EngineJob::State::TimedOut : EngineJob::State::OutOfBudget;
        return;
    }
    // Anything the engine left running in its group goes too.
    kill(-pid, SIGKILL);
    job.Outcome = EngineJob::State::Done;
    if (WIFEXITED(status)) {
        job.ExitCode = WEXITSTATUS(status);
        // A missing program shows as exit 127 of the spawn helper.
    } else if (WIFSIGNALED(status)) {
        job.Signal = WTERMSIG(status);
    }
}

void LocalPool::RunOne(EngineJob& job, Clock::time_point deadline) {
    Child child;
    if (Begin(job, deadline, child)) End(job, child);
}

void JobPool::Run(std::vector<EngineJob*>& jobs, const std::function<void(EngineJob&)>& onDone) {
    Start(onDone);
    for (EngineJob* j : jobs) Add(*j);
    Finish();
}

void LocalPool::Start(std::function<void(EngineJob&)> onDone) {
    onDone_ = std::move(onDone);
    closed_ = false;
    for (int w = 0; w < workers_; ++w) threads_.emplace_back([this] { Work(); });
}

void LocalPool::Add(EngineJob& job) {
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.push_back(&job);
    }
    ready_.notify_one();
}

void LocalPool::Finish() {
    {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
}

// The next job; with wait, once there is one or the pool is closed
// (nullptr when closed and none is left), else nullptr at once when none waits.
EngineJob* LocalPool::Take(bool wait) {
    std::unique_lock<std::mutex> g(lock_);
    if (wait) ready_.wait(g, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return nullptr;
    EngineJob* job = queue_.front();
    queue_.pop_front();
    return job;
}

void LocalPool::Tell(EngineJob& job) {
    std::lock_guard<std::mutex> g(doneLock_);
    if (onDone_) onDone_(job);
}

// A worker tells a job's end at once, then starts its next engine before
// it reads what the last one wrote, so that the reading runs beside an
// engine instead of between two; with no job waiting it reads first, and
// only then waits for one.
void LocalPool::Work() {
    EngineJob* unread = nullptr;  // ended and told, what it wrote not read yet
    for (;;) {
        EngineJob* job = Take(unread == nullptr);
        if (!job) {
            if (!unread) return;
            if (unread->Then) unread->Then();
            unread = nullptr;
            continue;
        }
        Child child;
        const bool started = Begin(*job, deadline_, child);
        if (unread && unread->Then) unread->Then();
        if (started) End(*job, child);
        Tell(*job);
        unread = job;
    }
}

}  // namespace mzp
