#include "shell/ProcessLauncher.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>

namespace qvx {
namespace {

// Running, not a zombie left for its new parent to reap; given a moment to die.
bool Alive(pid_t pid) {
    for (int i = 0; i < 20; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip, state;
        if (!(stat >> skip) || !std::getline(stat, skip, ')') || !(stat >> state) || state == "Z") return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(RunAndWait, TimeOutKillsTheProgramAndItsChildren) {
    // The shell starts a grandchild that writes its process id; both must be
    // gone after the time-out.
    const auto pidFile = std::filesystem::temp_directory_path() / ("launcher-" + std::to_string(getpid()) + ".pid");
    std::filesystem::remove(pidFile);
    const auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    EXPECT_FALSE(
        RunAndWait("sh", {"-c", "sleep 5 & echo $! > \"$0\"; wait", pidFile.string()}, platform::SW_HIDE, 500, {}, &exitCode));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    EXPECT_EQ(exitCode, 1);
    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    ASSERT_TRUE(in >> grandchild);
    EXPECT_FALSE(Alive(grandchild)) << "the sleeping grandchild survived";
    std::filesystem::remove(pidFile);
}

TEST(RunAndWait, SleepPastItsTimeOutReturnsFalseWithinASecond) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunAndWait("sleep", {"5"}, platform::SW_HIDE, 500));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(RunAndWait, ResultsOfStartAndExit) {
    int code = 0;
    EXPECT_FALSE(RunAndWait("/nonexistent/program", {}, platform::SW_HIDE, 1000, {}, &code));
    EXPECT_EQ(code, 1111);
    EXPECT_TRUE(RunAndWait("true", {}, platform::SW_HIDE, 5000));
    EXPECT_FALSE(RunAndWait("false", {}, platform::SW_HIDE, 5000));
    // A time-out of 0 is true once the program started, whatever it returns.
    EXPECT_TRUE(RunAndWait("false", {}, platform::SW_HIDE, 0));
    // Arguments reach the program unchanged: no shell sees the quote or blank.
    const auto dir = std::filesystem::temp_directory_path();
    const std::string name = "it's a file " + std::to_string(getpid());
    EXPECT_TRUE(RunAndWait("touch", {name}, platform::SW_HIDE, 5000, dir.string()));
    EXPECT_TRUE(std::filesystem::exists(dir / name));
    std::filesystem::remove(dir / name);
    EXPECT_TRUE(RunAndWaitW("true", {}, platform::SW_HIDE));
    EXPECT_FALSE(RunAndWaitW("/nonexistent/program", {}, platform::SW_HIDE));
}

TEST(ExecuteAndWait, RaisesWhenTheProgramCannotStart) {
    EXPECT_TRUE(ExecuteAndWait("true", {}));
    try {
        ExecuteAndWait("/nonexistent/rw5convert", {"a.rw5"});
        FAIL();
    } catch (const ExceptionWide& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Can't execute /nonexistent/rw5convert a.rw5 ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace qvx
