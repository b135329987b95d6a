// The main window's own file writes killed at random moments: the
// reference-station configuration stored as aps.cfg, and the processed
// project put under its dated name. Each is the old file (or none) or the
// whole new one, never a part, and a dated name is never written over.
#include "mainwindow/MainFormRoutines.h"

#include "mztest/KillHarness.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

std::string Configuration(char filler) {
    std::string text = "<Parametrs><SiteSystems>";
    for (int i = 0; i < 20000; ++i)
        text += "<SiteSystem Name=\"N" + std::to_string(i) + "\" Host=\"h" + std::string(1, filler) +
                "\" DirFiles=\"d\" FilesNames=\"f\"/>";
    return text + "</SiteSystems></Parametrs>";
}

}  // namespace

TEST(MainFormKilled, TheStationConfigurationIsOldOrWhole) {
    mztest::TempFolder dir("mainform-kill-");
    const fs::path common = dir.Path() / "common", aps = common / "aps.cfg", given = dir.Path() / "new.cfg";
    fs::create_directories(common);
    const std::string older = Configuration('o'), newer = Configuration('n');
    std::ofstream(given, std::ios::binary) << newer;
    mztest::KillAtRandomMoments(
        20, [&](int) { StoreApsConfig(given.string(), common.string()); },
        [&](const mztest::KillRun& run) {
            const std::string now = mztest::FileBytes(aps);
            EXPECT_TRUE(now == older || now == newer) << run.When() << ": " << now.size() << " bytes";
            std::ofstream(aps, std::ios::binary) << older;
        });
}

TEST(MainFormKilled, TheProcessedProjectTakesItsNameWholeAndNeverOverAnother) {
    mztest::TempFolder dir("mainform-kill-");
    const fs::path downloaded = dir.Path() / "download.part", target = dir.Path() / "P_27.01.01_1200.wqa";
    const std::string project(4 << 20, 'p');
    mztest::KillAtRandomMoments(
        20,
        [&](int) {
            std::ofstream(downloaded, std::ios::binary) << project;
            TakeProcessedProject(downloaded.string(), target.string());
        },
        [&](const mztest::KillRun& run) {
            if (fs::exists(target)) EXPECT_TRUE(mztest::FileBytes(target) == project) << run.When();
            fs::remove(target);
        });
    // a file of that name is kept, the download too
    std::ofstream(target, std::ios::binary) << "someone else's";
    std::ofstream(downloaded, std::ios::binary) << project;
    std::string error;
    EXPECT_FALSE(TakeProcessedProject(downloaded.string(), target.string(), &error));
    EXPECT_EQ(error, "File " + target.string() + " already exists");
    EXPECT_EQ(mztest::FileBytes(target), "someone else's");
    EXPECT_TRUE(mztest::FileBytes(downloaded) == project);
}
