// The parameter database's replacements killed at random moments: the
// start-up's repair of an unreadable Param.zqd (the template copied in its
// place, the old file kept under a dated name) and the swap of an upgraded
// file. Param.zqd is every time the old file or the whole new one, never
// missing or a part, and a kept copy is the old file whole.
#include "core/DataModule.h"
#include "core/ParamCheck.h"

#include "ProjectTestSupport.h"
#include "mztest/KillHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
using namespace testsupport;
namespace fs = std::filesystem;

TEST(ParamKilled, TheRepairOfAnUnreadableFileLeavesItOrTheWholeTemplate) {
    DatabaseTestDir dir;
    const std::string folder = dir.File("data") + "/", param = folder + "Param.zqd";
    fs::create_directories(folder);
    const std::string templ = mztest::FileBytes(TQVX_DataForm::ParamTemplatePath());
    ASSERT_GT(templ.size(), 100000u);
    const std::string unreadable = "not a database\n" + std::string(200000, 'x');
    const auto plant = [&] {
        for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
        std::ofstream(param, std::ios::binary) << unreadable;
    };
    plant();
    mztest::KillAtRandomMoments(
        20, [&](int) { TQVX_DataForm(folder).EnsureParamDB(param); },
        [&](const mztest::KillRun& run) {
            const std::string now = mztest::FileBytes(param);
            EXPECT_TRUE(now == unreadable || now == templ) << run.When() << ": " << now.size() << " bytes";
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string n = e.path().filename().string();
                if (n == "Param.zqd" || n.find(".tmp-") != std::string::npos) continue;
                EXPECT_EQ(mztest::FileBytes(e.path()), unreadable) << n << ", " << run.When();
            }
            plant();
        });
}

TEST(ParamKilled, TheSwapOfAnUpgradedFileLeavesTheOldOrTheNew) {
    DatabaseTestDir dir;
    const std::string folder = dir.File("swap") + "/", param = folder + "Param.zqd";
    fs::create_directories(folder);
    const std::string oldBytes(3 << 20, 'o'), newBytes(3 << 20, 'n');
    const auto plant = [&] {
        for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
        std::ofstream(param, std::ios::binary) << oldBytes;
    };
    plant();
    mztest::KillAtRandomMoments(
        20,
        [&](int) {
            std::ofstream(folder + "ParamNew.zqd", std::ios::binary) << newBytes;
            SwapInParamFile(folder + "ParamNew.zqd", param, folder + "Param_backup.zqd");
        },
        [&](const mztest::KillRun& run) {
            const std::string now = mztest::FileBytes(param);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << run.When() << ": " << now.size() << " bytes";
            if (fs::exists(folder + "Param_backup.zqd"))
                EXPECT_TRUE(mztest::FileBytes(folder + "Param_backup.zqd") == oldBytes) << run.When();
            plant();
        });
}
