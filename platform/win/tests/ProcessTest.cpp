#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct RunCase {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    uint32_t timeoutMs;
    bool expected;
    int exitCode;
};

TEST(RunAndWait, ResultsAndExitCodes) {
    const RunCase cases[] = {
        {"success", "true", {}, kInfinite, true, 0},
        {"failure code passed on", "sh", {"-c", "exit 3"}, 10000, false, 3},
        {"program missing", "/nonexistent/program", {}, 1000, false, kStartFailedExitCode},
        {"missing on PATH", "no-such-program-mz", {}, 1000, false, kStartFailedExitCode},
        {"time-out 0 does not wait", "sh", {"-c", "exit 5"}, 0, true, 0},
        {"killed at time-out", "sleep", {"30"}, 300, false, kTimedOutExitCode},
        {"ended by a signal", "sh", {"-c", "kill -TERM $$"}, 10000, false, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        int code = -1;
        auto t0 = std::chrono::steady_clock::now();
        bool ok = RunAndWait(c.program, c.args, SW_HIDE, c.timeoutMs, {}, &code);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(ok, c.expected) << c.what;
        EXPECT_EQ(code, c.exitCode) << c.what;
        EXPECT_LT(ms, 10000) << c.what;
    }
}

TEST(RunAndWait, ArgumentsArriveUnchanged) {
    fs::path out = fs::temp_directory_path() / ("mz-args-" + std::to_string(getpid()));
    const std::vector<std::string> args = {"with space", "\"quoted\"", "it's", "$HOME", "a;b|c", "", "*"};
    std::vector<std::string> argv = {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(RunAndWait("sh", argv, SW_HIDE, 10000));
    std::ifstream in(out);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, args);
    fs::remove(out);
}

TEST(RunAndWait, RunsInTheWorkingFolder) {
    fs::path dir = fs::temp_directory_path() / ("mz-wd-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(RunAndWait("sh", {"-c", "pwd > here.txt"}, SW_HIDE, 10000, dir.string()));
    std::ifstream in(dir / "here.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(fs::canonical(line), fs::canonical(dir));
    int code = 0;
    EXPECT_FALSE(RunAndWait("true", {}, SW_HIDE, 1000, (dir / "missing").string(), &code));
    EXPECT_EQ(code, kStartFailedExitCode);
    fs::remove_all(dir);
}

TEST(RunAndWait, TimeOutKillsTheProgramsChildrenToo) {
    fs::path pidFile = fs::temp_directory_path() / ("mz-child-" + std::to_string(getpid()));
    EXPECT_FALSE(RunAndWait("sh", {"-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile.string()}, SW_HIDE, 500));
    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    // dead means gone or a zombie waiting for its new parent to reap it
    auto alive = [grandchild] {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, comm, state;
        return static_cast<bool>(stat >> pid >> comm >> state) && state != "Z";
    };
    for (int i = 0; i < 100 && alive(); ++i) usleep(10000);
    EXPECT_FALSE(alive()) << "the sleeping grandchild survived";
    fs::remove(pidFile);
}

TEST(RunAndWaitW, StartsWithoutWaiting) {
    auto t0 = std::chrono::steady_clock::now();
    // A child that lives 5 s: returning well before that tells "started" from
    // "waited" even on a loaded machine.
    EXPECT_TRUE(RunAndWaitW("sleep", {"5"}, SW_HIDE));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4000));
    EXPECT_FALSE(RunAndWaitW("/nonexistent/program", {}, SW_HIDE));
}

}  // namespace
