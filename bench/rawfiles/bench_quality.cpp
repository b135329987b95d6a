// The quality of the CEBR station day (2018 day 200, 24 h at 30 s, GPS,
// GLONASS, Galileo, BeiDou, SBAS) computed from the plain RINEX 3.03 file
// through the import's reader, beside its anchor: the import of the same
// file into a new project without positions (the import's own read time).
// The file is unpacked once (gzip -d, crx2rnx) before the timing.
#include "core/ProgramDatabase.h"
#include "mztest/IsolatedFolder.h"
#include "mztest/SharedFixture.h"
#include "gnss/quality/QualityOfFiles.h"
#include "rawfiles/FileQuality.h"
#include "rawfiles/RinexReader.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qvx;
using namespace gnss::quality;

struct StationDay {
    mztest::IsolatedFolder folder{"bench-quality-"};
    fs::path plain;
    StationDay() {
        const std::string name = "CEBR00ESP_R_20182000000_01D_30S_MO";
        const fs::path dir = folder.Path();
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/" + name + ".crx.gz", dir / (name + ".crx.gz"));
        const std::string cd = "cd '" + dir.string() + "' && ";
        if (std::system((cd + "gzip -d " + name + ".crx.gz && '" MZ_TOOL_DIR "/crx2rnx' " + name + ".crx").c_str()) != 0)
            std::abort();
        plain = dir / (name + ".rnx");
    }
};

void Import(benchmark::State& state) {
    StationDay& d = mztest::SharedFixture<StationDay>();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path project = d.folder.Path() / ("import" + std::to_string(++n) + ".wqa");
        const fs::path param = d.folder.Path() / ("param" + std::to_string(n) + ".zqd");
        auto db = mztest::OpenProjectCopy(project);
        auto pdb = mztest::OpenParamsCopy(param);
        state.ResumeTiming();
        TQVX_RinexReader reader(d.plain.string(), db.get(), pdb.get());
        reader.ComputePositions = false;
        reader.Import();
        benchmark::DoNotOptimize(reader.EpochsWritten());
        state.PauseTiming();
        db.reset();
        pdb.reset();
        fs::remove(project);
        fs::remove(param);
        state.ResumeTiming();
    }
}

void Quality(benchmark::State& state) {
    StationDay& d = mztest::SharedFixture<StationDay>();
    QualitySettings settings;
    settings.KeepSamples = state.range(0) != 0;
    for (auto _ : state) {
        const auto r = gnss::quality::QualityOfFiles({d.plain.string()}, settings);
        if (r.size() != 1 || r[0].Epochs != 2880) state.SkipWithError("the station day was not read whole");
        benchmark::DoNotOptimize(r[0].Slips.size());
    }
}

}  // namespace

BENCHMARK(Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// 0: the figures only (mzqc); 1: with the per satellite-epoch samples of the charts
BENCHMARK(Quality)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
