// The data grid's model over an Epochs table of 1,000,000 records: opening
// (reading every key), drawing a screen of rows at positions spread over
// the table, jumping to a key, and selecting ranges of keys.
#include "shell/KeySelection.h"
#include "shell/RecordsetGridModel.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The table holds exactly this many records with keys 1 to kRecords and no gaps, so a row position
// below kRecords has a record behind it.
constexpr int kRecords = 1000000;

struct EpochsFile {
    std::filesystem::path dir;
    std::unique_ptr<qvx::TXNV_Database> db;
    EpochsFile() {
        dir = mztest::MakeTempFolder("bench-grid-").string();
        const std::string file = (dir / "epochs.wqa").string();
        dao::Database::Create(file);
        db = qvx::TXNV_Database::Create(file, "");
        const qvx::RFieldDesc fields[] = {{"EpochID", 4, 0}, {"RecID", 4, 0}, {"GPSTime", 5, 0}, {"X", 7, 0},
                                          {"Y", 7, 0},       {"Z", 7, 0},     {"Sats", 2, 0}};
        db->CreateTable("Epochs", fields);
        // Filled straight through the engine: the benchmark measures reading.
        db->Execute("CREATE UNIQUE INDEX EpochsKey ON Epochs (EpochID)");
        // One transaction holds the million inserts, so they are committed together and not one by
        // one.
        db->BeginTrans();
        // RecID changes each 3600 records: i = 3599 gives 1, i = 3600 gives 2. The time is widened
        // to 64 bits before it is scaled, as 1,000,000 * 10000 does not fit in 32.
        for (int i = 1; i <= kRecords; ++i)
            db->ExecuteBound("INSERT INTO Epochs (EpochID, RecID, GPSTime, X, Y, Z, Sats) VALUES (?, ?, ?, ?, ?, ?, ?)",
                             {i, i / 3600 + 1, dao::Currency{int64_t{i} * 10000}, 2845000.0 + i * 1e-3, 2200000.0 - i * 1e-3,
                              5250000.0, 8 + i % 5});
        db->CommitTrans();
    }
    ~EpochsFile() {
        // The database is let go before its folder is deleted, and the error code form keeps a
        // failed removal from throwing out of the destructor.
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

EpochsFile& File() {
    // Built at the first call and shared by the benchmarks, which call File() ahead of their timed
    // loops, so filling the table is not measured.
    static EpochsFile f;
    return f;
}

void BM_OpenReadsAllKeys(benchmark::State& state) {
    auto& f = File();
    for (auto _ : state) {
        // A new model in each pass makes Open start without keys from the pass before.
        qvx::TRecordsetGridModel m;
        m.Open(*f.db, "Epochs", "EpochID", "RecID");
        benchmark::DoNotOptimize(m.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_OpenReadsAllKeys)->Unit(benchmark::kMillisecond);

void BM_ScrollToSpreadPositions(benchmark::State& state) {
    auto& f = File();
    qvx::TRecordsetGridModel m;
    m.Open(*f.db, "Epochs", "EpochID", "RecID");
    const int x = m.FieldIndex("X");
    // The fixed seed gives every run the same positions; the unsigned arithmetic wraps at 32 bits
    // by design of the language.
    uint32_t seed = 12345;
    for (auto _ : state) {
        // One screen of 40 rows at a position the scroll box was dragged to.
        seed = seed * 1664525u + 1013904223u;
        // The top row is at most 999,959, so the last row drawn is at most 999,998 and stays
        // inside the table.
        const int top = static_cast<int>(seed % (kRecords - 40));
        for (int r = top; r < top + 40; ++r) benchmark::DoNotOptimize(m.DisplayText(r, x));
    }
}
BENCHMARK(BM_ScrollToSpreadPositions)->Unit(benchmark::kMillisecond);

void BM_SortDescending(benchmark::State& state) {
    auto& f = File();
    qvx::TRecordsetGridModel m;
    m.Open(*f.db, "Epochs", "EpochID", "RecID");
    bool desc = true;
    for (auto _ : state) {
        m.SetSortedBy(desc ? "[EpochID] DESC" : "[EpochID] ASC");
        // Flipping the direction makes each pass ask for an order other than the current one.
        desc = !desc;
        benchmark::DoNotOptimize(m.KeyAt(0));
    }
}
BENCHMARK(BM_SortDescending)->Unit(benchmark::kMillisecond);

void BM_KeyToRecord(benchmark::State& state) {
    auto& f = File();
    qvx::TRecordsetGridModel m;
    m.Open(*f.db, "Epochs", "EpochID", "RecID");
    m.RecordOfKey(1);  // the key index is built once
    int32_t key = 1;
    for (auto _ : state) {
        key = key * 7919 % kRecords + 1;
        benchmark::DoNotOptimize(m.RecordOfKey(key));
    }
}
BENCHMARK(BM_KeyToRecord);

void BM_SelectRange(benchmark::State& state) {
    auto& f = File();
    qvx::TRecordsetGridModel m;
    m.Open(*f.db, "Epochs", "EpochID", "RecID");
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        qvx::TKeySelection s;
        for (int r = 0; r < n; ++r) s.Add(m.KeyAt(r), m.ExtAt(r), true);
        // Membership as the painting asks it for a screen of rows.
        int hits = 0;
        // With n = 10000 these are rows 5000 to 5039, all within the range just added.
        for (int r = n / 2; r < n / 2 + 40; ++r) hits += s.Contains(m.KeyAt(r));
        benchmark::DoNotOptimize(hits);
    }
    // Counts the added rows only; the 40 lookups share their time.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SelectRange)->Arg(10000)->Arg(kRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The application object lives through all the benchmarks, while the shared table is destroyed
    // later, after main has returned.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
