// The native log writer on a real record set: station 0759's hour of GPS
// data (07590920.05o with its navigation file, 120 epochs at 30 s) read
// from the project and written as .qrl, and the same log imported again.
// Both report bytes of log per second.
#include "rawfiles/NativeLogReader.h"
#include "mztest/TestFolder.h"

#include "RinexToQrl.h"
#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace qvx;

namespace {

namespace fs = std::filesystem;

struct Project {
    Project() {
        dir = mztest::MakeTempFolder("bench-qrlw-").string();
        project = mztest::OpenProjectCopy(dir / "p.wqa");
        param = mztest::OpenParamsCopy(dir / "Param.zqd");
        const std::string data = std::string(MZ_TESTDATA_DIR) + "/rinex/07590920.05";
        recID = qrltest::MakeRecordset(*project, *param, qrltest::ImportRinex(*project, *param, data + "o", data + "n"));
    }
    ~Project() {
        project.reset();
        param.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<TXNV_Database> project, param;
    int32_t recID = 0;
};

void BM_QrlWrite0759(benchmark::State& state) {
    Project p;
    const std::string out = (p.dir / "0759.qrl").string();
    for (auto _ : state) qrltest::WriteQrl(*p.project, *p.param, p.recID, out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(out)));
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_QrlWrite0759)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QrlImport0759(benchmark::State& state) {
    Project p;
    const std::string log = (p.dir / "0759.qrl").string();
    qrltest::WriteQrl(*p.project, *p.param, p.recID, log);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = mztest::OpenProjectCopy(p.dir / "i.wqa");
        RFileInfo info;
        info.FileName = log;
        info.ShortName = "0759.qrl";
        TQVX_QRL_Reader reader(info, p.param.get(), db.get());
        reader.Init();
        reader.ComputePositions = false;
        state.ResumeTiming();
        reader.Import();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(log)));
}
BENCHMARK(BM_QrlImport0759)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
