// The 0759 (base) - 3040 (rover) hour of 2005 day 92 as MSM7 streams with
// 1005 and 1019 (testdata/rtcm3), and the .pos log that mzrtk writes from
// them: the reference of the monitor's positions.
#pragma once

#include "PosLog.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace hourstreams {

inline std::string Rover() { return std::string(MZ_TESTDATA_DIR) + "/rtcm3/30400920_msm7.rtcm3"; }
inline std::string Base() { return std::string(MZ_TESTDATA_DIR) + "/rtcm3/07590920_msm7.rtcm3"; }
// MSM carries the time of week only: the hour's date.
inline constexpr const char* kStreamTime = "2005/04/02 00:30:00";
inline constexpr int kRoverEpochs = 120;

using poslog::PosEpoch;
using poslog::ReadPos;

// mzrtk on the two files at `speed` times their pace, L1+L2 at 10 degrees.
inline std::map<long long, PosEpoch> MzrtkPositions(const std::string& speed) {
    static std::map<std::string, std::map<long long, PosEpoch>> made;
    if (const auto it = made.find(speed); it != made.end()) return it->second;
    mztest::IsolatedFolder dir("rtkmonitor-ref-");
    const std::string pos = (dir.Path() / "ref.pos").string();
    std::vector<std::string> args{std::string(MZ_BINARY_DIR) + "/bin/mzrtk", "rover=file://" + Rover() + "?speed=" + speed,
                                  "base=file://" + Base() + "?speed=" + speed, std::string("stream-time=") + kStreamTime,
                                  "elevation-mask=10", "frequencies=2", "pos-file=" + pos};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mzrtk failed";
    return made[speed] = ReadPos(pos);
}

}  // namespace hourstreams
