// Saving 10,000 epochs of 10 satellites (four observations each) in one
// transaction, and loading them back through the ordered join the writers use.
#include "gnss/Epoch.h"
#include "mztest/TestFolder.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace qvx;

namespace {

// SaveAll is the writer both benchmarks share: BM_SaveEpochs times it on a new project in each
// iteration, while BM_LoadEpochs runs it once untimed and then times repeated reads of the result.
// The two constants drive the write loops, the reported rate and the check for lost slots, so they
// must change together with nothing else. Both benchmarks release the database before deleting its
// folder.
constexpr int kEpochs = 10000;
constexpr int kSlots = 10;

std::filesystem::path FreshProject() {
    std::filesystem::path dir = mztest::MakeTempFolder("bench-epochs-").string();
    mztest::CopyProject(dir / "p.wqa");
    return dir;
}

void SaveAll(TXNV_Database& db) {
    TQVX_Epoch e(&db, nullptr, true);
    db.BeginTrans();
    e.PrepareForWrite();
    e.RecID = 1;
    e.FileID = 1;
    for (int k = 0; k < kEpochs; ++k) {
        // The one epoch object serves all rows, so slots of the previous pass must go before ten
        // more are added.
        e.ClearSlots();
        e.GPSTime = gnss::models::WeekSecondsToGpsTime(2000, 100000 + k);
        e.Solution.X = 2817032.0;
        for (int i = 0; i < kSlots; ++i) {
            ObsSlotRecord& s = e.Slot(e.AddSlot(static_cast<gnss::models::SatNumber>(i + 1)));
            const double code = 2.1e7 + 1000.0 * i + k;
            // Items are numbered from 1 but stored from index 0, while Present uses the item
            // number itself as the bit: items 1, 2, 10 and 11 set 2 + 4 + 1024 + 2048 = 3078.
            for (auto [item, v] : {std::pair{1, code}, {2, code + 1.25}, {10, code + 2.5}, {11, code + 3.75}}) {
                s.Items[item - 1].value = v;
                s.Present |= 1u << item;
            }
            s.Items[0].quality = 45;
            s.Elevation = 0.1 * i;
            s.Azimuth = 0.5 * i;
        }
        e.Save();
    }
    e.EndWrite();
    db.CommitTrans();
}

void BM_SaveEpochs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = FreshProject();
        auto db = TXNV_Database::Create((dir / "p.wqa").string(), "");
        state.ResumeTiming();
        SaveAll(*db);
        state.PauseTiming();
        db.reset();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEpochs);
}

void BM_LoadEpochs(benchmark::State& state) {
    const auto dir = FreshProject();
    auto db = TXNV_Database::Create((dir / "p.wqa").string(), "");
    SaveAll(*db);
    int64_t slots = 0;
    for (auto _ : state) {
        TQVX_Epoch e(db.get(), nullptr, true);
        e.SetRecordset(db->OpenRecordset(e.BuildSelectSql(1)), true);
        while (!e.Read()) slots += e.SlotCount();
    }
    // Three iterations must add up to 3 * 10000 * 10 = 300000 slots.
    if (slots != static_cast<int64_t>(state.iterations()) * kEpochs * kSlots) state.SkipWithError("lost slots");
    state.SetItemsProcessed(state.iterations() * kEpochs);
    db.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_SaveEpochs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadEpochs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
