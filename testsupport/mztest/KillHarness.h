// A writer killed with SIGKILL at random moments of its work, as a crash or
// an impatient user ends it: the work runs in a forked child, three times whole to
// learn how long it takes, then again and again, each run killed after a
// random delay within that length (a fixed seed, so a failure repeats).
// After every run the test looks at what the writer left.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace mztest {

// What a writer left under a name: the file's bytes ("" when there is none).
inline std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct KillRun {
    int round = 0;                       // 0: the whole run; 1..moments: the killed ones
    std::chrono::microseconds at{0};     // when the kill was sent (0: none)
    std::chrono::microseconds whole{0};  // how long the whole run took
    bool killed = false;                 // ended by the kill, not on its own
    int exitCode = -1;                   // when it ended on its own: 0, or 3 when the work threw
    std::string When() const {
        return round == 0 ? std::string("after the whole run")
                          : "killed at " + std::to_string(at.count()) + " us of " + std::to_string(whole.count()) +
                                (killed ? "" : " (it had ended)");
    }
};

// One run of work in a forked child (exit code 0 when it returns, 3 when it
// throws), killed with SIGKILL after killAfter unless that is 0 or the child
// ended first. Returns how long it ran; killed and exitCode say how it ended.
inline std::chrono::microseconds RunKilled(const std::function<void()>& work, std::chrono::microseconds killAfter,
                                           bool* killed = nullptr, int* exitCode = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            work();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    if (killAfter.count() > 0) {
        std::this_thread::sleep_for(killAfter);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killed) *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// work(round) runs in the child; check(run) in the parent after each run.
// Returns how many of the runs the kill ended before they were done.
inline int KillAtRandomMoments(int moments, const std::function<void(int round)>& work,
                               const std::function<void(const KillRun&)>& check, std::uint32_t seed = 20270101) {
    // the length taken is the shortest of three whole runs: a first run slowed
    // by a cold cache or a busy machine would put most kills after the end
    KillRun run;
    run.whole = std::chrono::microseconds::max();
    for (int whole = 0; whole < 3; ++whole) {
        run.whole = std::min(run.whole, RunKilled([&] { work(0); }, std::chrono::microseconds(0), &run.killed, &run.exitCode));
        check(run);
    }
    std::mt19937 random(seed);
    // a moment within the run (a child takes a while to start; a little
    // past its length so that the end is met too)
    std::uniform_int_distribution<long long> moment(1, std::max<long long>(2, run.whole.count() * 11 / 10));
    int ended = 0;
    for (int i = 1; i <= moments; ++i) {
        run.round = i;
        run.at = std::chrono::microseconds(moment(random));
        RunKilled([&] { work(i); }, run.at, &run.killed, &run.exitCode);
        ended += run.killed ? 1 : 0;
        check(run);
    }
    return ended;
}

}  // namespace mztest
