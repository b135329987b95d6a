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

// The same hour as the program's native logs (testdata/qrl), which carry
// no station position: the base's mark from its RINEX header.
inline std::string QrlRover() { return std::string(MZ_TESTDATA_DIR) + "/qrl/30400920.qrl"; }
inline std::string QrlBase() { return std::string(MZ_TESTDATA_DIR) + "/qrl/07590920.qrl"; }
inline constexpr const char* kQrlBaseMark = "-3976219.5082 3382372.5671 3652512.9849";

// mzrtk on the two files at `speed` times their pace, L1+L2 at 10 degrees,
// every system (the page's defaults);
// the native logs with `qrl`.
inline std::map<long long, PosEpoch> MzrtkPositions(const std::string& speed, bool qrl = false) {
    static std::map<std::string, std::map<long long, PosEpoch>> made;
    const std::string key = speed + (qrl ? " qrl" : "");
    if (const auto it = made.find(key); it != made.end()) return it->second;
    mztest::IsolatedFolder dir("rtkmonitor-ref-");
    const std::string pos = (dir.Path() / "ref.pos").string();
    std::vector<std::string> args{std::string(MZ_BINARY_DIR) + "/bin/mzrtk",
                                  "rover=file://" + (qrl ? QrlRover() : Rover()) + "?speed=" + speed,
                                  "base=file://" + (qrl ? QrlBase() : Base()) + "?speed=" + speed,
                                  std::string("stream-time=") + kStreamTime,
                                  "elevation-mask=10",
                                  "frequencies=2",
                                  "systems=GREC",
                                  "pos-file=" + pos};
    if (qrl)
        for (const std::string& a :
             {std::string("rover-format=qrl"), std::string("base-format=qrl"), std::string("base-position=") + kQrlBaseMark})
            args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mzrtk failed";
    return made[key] = ReadPos(pos);
}

}  // namespace hourstreams
