// A writer killed with SIGKILL at random moments of its work, as a crash or
// an impatient user ends it: the work runs in a forked child, once whole to
// learn how long it takes, then again and again, each run killed after a
// random delay within that length (a fixed seed, so a failure repeats).
// After every run the test looks at what the writer left.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace mztest {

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

// work(round) runs in the child (whose exit code is 0 when work returns);
// check(run) in the parent after each run. Returns how many of the runs
// the kill ended before they were done.
inline int KillAtRandomMoments(int moments, const std::function<void(int round)>& work,
                               const std::function<void(const KillRun&)>& check, std::uint32_t seed = 20270101) {
    using Clock = std::chrono::steady_clock;
    const auto runChild = [&](int round, std::chrono::microseconds killAfter, bool& killed, int& exitCode) {
        const auto start = Clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                work(round);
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
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    };
    KillRun run;
    run.whole = runChild(0, std::chrono::microseconds(0), run.killed, run.exitCode);
    check(run);
    std::mt19937 random(seed);
    // a moment within the run (a child takes a while to start; a little
    // past its length so that the end is met too)
    std::uniform_int_distribution<long long> moment(1, std::max<long long>(2, run.whole.count() * 11 / 10));
    int ended = 0;
    for (int i = 1; i <= moments; ++i) {
        run.round = i;
        run.at = std::chrono::microseconds(moment(random));
        runChild(i, run.at, run.killed, run.exitCode);
        ended += run.killed ? 1 : 0;
        check(run);
    }
    return ended;
}

}  // namespace mztest
