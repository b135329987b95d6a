// Thinning a day of 1 s epochs of one record set (86,400 epochs, 10
// satellites each: 864,000 satellite headers) to 30 s, beside the floor of
// the same work: bare SQLite deleting the same rows through the same
// indexes (RecID, GPSTime of Epochs; EpochID, SatNum of SatHeader) with the
// same whole-tick test. Each run starts from a fresh copy of the project.
#include "core/ProgramDatabase.h"
#include "project/ObservationRecordset.h"
#include "views/RecordsetEdits.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kEpochs = 86400, kSats = 10;
constexpr double kStart = 1.1e9;  // whole GPS seconds

// Builds the full project file on the first call and returns the same path afterwards. Both
// benchmarks reach it through FreshCopy while their timing is paused, so the filling is not
// measured.
std::filesystem::path Prepared() {
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "bench-thinning.wqa";
        mztest::CopyProject(p);
        sqlite3* db = nullptr;
        sqlite3_open(p.string().c_str(), &db);
        // One transaction spans all 950,400 inserts; without it SQLite would commit each row on
        // its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO Recordset (RecID, FileID, Name) VALUES (1, 1, 'R')", nullptr, nullptr, nullptr);
        sqlite3_stmt *epoch = nullptr, *sat = nullptr;
        // The 10 written into the SQL as NumSat has to follow kSats if that changes.
        sqlbridge::PrepareHandle(
            db, "INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime, NumSat, X, Y, Z) VALUES (?, 1, 1, ?, 10, 1, 2, 3)", &epoch);
        sqlbridge::PrepareHandle(db, "INSERT INTO SatHeader (EpochID, SatNum, SatCode, Elevation) VALUES (?, ?, 1, 45)", &sat);
        for (int e = 1; e <= kEpochs; ++e) {
            sqlite3_bind_int(epoch, 1, e);
            // Epoch IDs start at 1 while times start at kStart, so epoch e lies e - 1 seconds
            // after it.
            sqlite3_bind_double(epoch, 2, kStart + e - 1);
            sqlite3_step(epoch);
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(epoch);
            for (int s = 1; s <= kSats; ++s) {
                sqlite3_bind_int(sat, 1, e);
                sqlite3_bind_int(sat, 2, s);
                sqlite3_step(sat);
                sqlite3_reset(sat);
            }
        }
        // Both statements are finalized before the close, as sqlite3_close refuses a connection
        // that still has some.
        sqlite3_finalize(epoch);
        sqlite3_finalize(sat);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// Both benchmarks write to this one file, so each must have closed its database before the next
// copy replaces it.
std::filesystem::path FreshCopy() {
    const auto work = std::filesystem::temp_directory_path() / "bench-thinning-run.wqa";
    std::filesystem::copy_file(Prepared(), work, std::filesystem::copy_options::overwrite_existing);
    return work;
}

// Counts every epoch in the file, whatever its record set, through a connection of its own, so it
// sees only what has been committed.
int Remaining(const std::filesystem::path& p) {
    sqlite3* db = nullptr;
    sqlite3_open(p.string().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlbridge::PrepareHandle(db, "SELECT count(*) FROM Epochs", &st);
    sqlite3_step(st);
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void BM_ThinRecordset(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = FreshCopy();
        state.ResumeTiming();
        {
            // Opening and closing are timed here as in the bare run. The block ends the connection
            // before Remaining reads the file.
            auto db = qvx::TXNV_Database::Create(work.string(), "");
            qvx::TQVX_Recordset r(db.get(), nullptr);
            // The record set is not loaded; it only carries the ID that Prepared gave its row.
            r.ID = 1;
            db->BeginTrans();
            qvx::ThinRecordset(*db, r, 30 * gnss::models::kTicksPerSecond);
            db->CommitTrans();
        }
        state.PauseTiming();
        // Any 86,400 consecutive whole seconds hold 86,400 / 30 = 2,880 multiples of 30, so the
        // check does not depend on where kStart falls.
        if (Remaining(work) != kEpochs / 30) state.SkipWithError("thinning kept another number of epochs");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThinRecordset)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareSqliteDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = FreshCopy();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(work.string().c_str(), &db);
        // Seconds become whole ticks of 1/10000 s, rounded so that a floating-point error cannot
        // spoil the remainder; 300000 ticks are 30 s. The first epoch, 1.1e9 s, leaves 200000 and
        // is deleted, and the one ten seconds later leaves 0 and stays.
        const std::string where = "RecID = 1 AND CAST(round(GPSTime * 10000) AS INTEGER) % 300000 <> 0";
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // The dependent tables go first because their subquery finds the epochs to drop in Epochs.
        // With Epochs thinned first it would match nothing, and 835,200 SatHeader rows would stay
        // behind.
        for (const char* table : {"SatHeader", "Coordinates", "Velocities", "RotationMatrix"})
            sqlite3_exec(
                db,
                (std::string("DELETE FROM ") + table + " WHERE EpochID IN (SELECT EpochID FROM Epochs WHERE " + where + ")")
                    .c_str(),
                nullptr, nullptr, nullptr);
        sqlite3_exec(db, ("DELETE FROM Epochs WHERE " + where).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.PauseTiming();
        if (Remaining(work) != kEpochs / 30) state.SkipWithError("the bare delete kept another number of epochs");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareSqliteDelete)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
