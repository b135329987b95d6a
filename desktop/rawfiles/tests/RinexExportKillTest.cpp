// The RINEX export killed at random moments over the files of an older
// export of the same names: each file is the old one or the whole new one
// (the new ones equal but for the run date of their program line), never a
// part, and the files left beside them are only the writer's temporaries.
#include "RinexWriterTestSupport.h"

#include "mztest/KillHarness.h"
#include "utils/Unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

// The file without its run date (the program line's date and time change with every run).
std::string Undated(std::string text) {
    const size_t label = text.find("PGM / RUN BY / DATE");
    if (label != std::string::npos && label >= 60) text.replace(label - 20, 20, std::string(20, ' '));
    return text;
}

}  // namespace

TEST(RinexExportKilled, LeavesTheOldFilesOrTheWholeNewOnes) {
    GnssTestDb db;
    // an hour of a three-system station at 30 s (3.7 MB of RINEX 3)
    const std::string plain = db.File("esbc_base_304.obs");
    ASSERT_EQ(unpack::UnpackFile(gnsstest::TestData("rinex/esbc_base_304.obs.gz"), unpack::Packing::Gzip, plain,
                                 microzip::Unzipper::Limits{}, nullptr),
              "");
    const int32_t rec = ImportRecordset(db, plain, gnsstest::TestData("rinex/esbc_nav_hour.rnx"));
    const std::string folder = db.File("out");
    RRnxWriterSettings settings = SettingsFor(8);
    // the whole new export once, for its files and their contents
    const std::string obs = Export(db, rec, settings, db.File("reference"));
    std::map<std::string, std::string> fresh;
    for (const auto& e : fs::directory_iterator(db.File("reference")))
        fresh[e.path().filename().string()] = Undated(mztest::FileBytes(e.path()));
    ASSERT_GE(fresh.size(), 2u);
    ASSERT_GT(fresh[fs::path(obs).filename().string()].size(), 40000u);
    // an older export of the same names
    fs::create_directories(folder);
    const auto plantOld = [&] {
        for (const auto& [name, text] : fresh)
            std::ofstream(fs::path(folder) / name, std::ios::binary) << "older " << name << "\n" << text.substr(0, 5000);
    };
    plantOld();
    // 60 moments: the files are open for a small part of the run
    const int killed = mztest::KillAtRandomMoments(
        60,
        [&](int) {
            auto w = MakeWriter(db, settings.Version);
            w->Settings = settings;
            w->SetBaseName(folder + "/BASE092a.05");
            w->RecID = rec;
            w->WriteObsFile();
        },
        [&](const mztest::KillRun& run) {
            for (const auto& [name, text] : fresh) {
                const std::string now = mztest::FileBytes(fs::path(folder) / name);
                const bool old = now.rfind("older " + name + "\n", 0) == 0 &&
                                 now.size() == name.size() + 7 + std::min<size_t>(text.size(), 5000);
                const bool full = Undated(now) == text;
                EXPECT_TRUE(old || full) << name << ", " << run.When() << ": " << now.size() << " bytes of " << text.size();
            }
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string n = e.path().filename().string();
                EXPECT_TRUE(fresh.count(n) || n.find(".tmp-") != std::string::npos) << n << " left, " << run.When();
            }
            plantOld();  // the next run meets the older files again
        });
    EXPECT_GT(killed, 30) << "the kills came after the export's end";
}
