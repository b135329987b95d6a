// The shapefile and MapInfo exports killed at random moments over an older
// export of the same names: each file of the table is its older self or
// its new self whole (the new one known from a run that was not killed).
#include "maps/Exports.h"

#include "MapsTestHelpers.h"

#include "mztest/KillHarness.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// The files of a folder by name, the writers' temporaries left out.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp-") == std::string::npos)
            out[e.path().filename().string()] = mztest::FileBytes(e.path());
    return out;
}

void ExportPoints(const std::string& base, const std::string& format, double x) {
    const auto write = [&](auto& h) {
        for (int i = 0; i < 4000; ++i) {
            TExportShape s;
            s.ID = i;
            s.Name = "P" + std::to_string(i);
            s.Vertices = {{x + i * 1e-5, 52.0 + i * 1e-6, 10}};
            h.Write(s);
        }
        h.Close();
    };
    if (format == "shp") {
        RSHPHandls h(base);
        write(h);
    } else {
        RTABHandls h(base, format, true, {15, 52, 16, 53});
        write(h);
    }
}

}  // namespace

TEST(ExportKilled, EachFileOfTheTableIsOldOrWhole) {
    for (const std::string format : {"shp", "tab"}) {
        SCOPED_TRACE(format);
        mztest::TempFolder dir("export-kill-");
        const fs::path newer = dir.Path() / "newer", out = dir.Path() / "out";
        fs::create_directories(newer);
        fs::create_directories(out);
        ExportPoints((newer / "Job").string(), format, 15.5);
        const auto fresh = Files(newer);
        ExportPoints((out / "Job").string(), format, 15.1);
        const auto older = Files(out);
        ASSERT_EQ(older.size(), fresh.size());
        mztest::KillAtRandomMoments(
            20, [&](int) { ExportPoints((out / "Job").string(), format, 15.5); },
            [&](const mztest::KillRun& run) {
                const auto now = Files(out);
                for (const auto& [name, text] : now) {
                    ASSERT_TRUE(fresh.count(name)) << name << ", " << run.When();
                    EXPECT_TRUE(text == fresh.at(name) || text == older.at(name)) << name << " torn, " << run.When();
                }
                EXPECT_EQ(now.size(), fresh.size()) << run.When();
                for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
                ExportPoints((out / "Job").string(), format, 15.1);
            });
    }
}
