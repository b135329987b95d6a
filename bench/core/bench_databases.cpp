// Opening projects: the version check of a current project, the upgrade of
// the last twelve steps, and the rebuilding of the epoch indexes over a large
// table with duplicates to remove.
#include "core/ProjectFiles.h"
#include "core/ProjectOpen.h"
#include "core/VersionControl.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

std::string TempFile(const char* name) {
    static const std::string dir = [] { return mztest::MakeTempFolder("bench-db-").string(); }();
    return dir + "/" + name;
}

// The template beside the program, or in the build's program folder when
// the benchmark runs from its own.
std::string Template() {
    if (fs::exists(ProjectTemplatePath())) return ProjectTemplatePath();
    return (fs::path(ProjectTemplatePath()).parent_path().parent_path() / "bin" / "ProjectTemplate.wqa").string();
}

void BM_OpenCurrentProject(benchmark::State& state) {
    const std::string p = TempFile("current.wqa");
    fs::copy_file(Template(), p, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        auto connection = ConnectProject(p);
        benchmark::DoNotOptimize(CheckProjectVersion(connection, true, false));
    }
}
BENCHMARK(BM_OpenCurrentProject)->Unit(benchmark::kMillisecond);

void BM_UpgradeLastSteps(benchmark::State& state) {
    const std::string p = TempFile("upgrade.wqa");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(Template(), p, fs::copy_options::overwrite_existing);
        {
            auto db = dao::Database::Open(p);
            db->DeleteField("Project", "QuaterLambda");
            db->DeleteField("Recordset", "IsMovingBase");
            db->Execute("UPDATE Version SET num = 122 WHERE ID = 1");
        }
        state.ResumeTiming();
        auto db = TXNV_Database::Create(p, "");
        TQVX_VersionControl vc(db.get(), nullptr);
        vc.Execute();
    }
}
BENCHMARK(BM_UpgradeLastSteps)->Unit(benchmark::kMillisecond);

void BM_RebuildEpochIndexes(benchmark::State& state) {
    const std::string p = TempFile("epochs.wqa");
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(Template(), p, fs::copy_options::overwrite_existing);
        {
            auto db = TXNV_Database::Create(p, "");
            db->DropIndex("Epochs", "RecID");
            db->BeginTrans();
            for (int i = 0; i < rows; ++i) {
                // every hundredth epoch is stored twice
                dao::Variant v[] = {1 + i / 1000, double(i - (i % 100 == 1 ? 1 : 0))};
                db->ExecuteBound("INSERT INTO Epochs (FileID, RecID, GPSTime) VALUES (1, ?, ?)", v);
            }
            db->CommitTrans();
        }
        state.ResumeTiming();
        auto db = TXNV_Database::Create(p, "");
        EnsureProjectIndexes(*db);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RebuildEpochIndexes)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
