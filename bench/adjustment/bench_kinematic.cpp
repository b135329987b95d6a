// The kinematic adjustment of 86,400 epochs of one rover from 3 bases
// (259,200 RTK_Results rows, 86,400 RTK_Adjust rows written), against the
// floor of the same work: bare SQLite stepping through the join the run
// reads, every column of every row taken.
#include "adjustment/KinematicAdjust.h"

#include "core/ProgramDatabase.h"
#include "project/ProjectProperties.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

// Builds one synthetic project in the temp directory and times two ways through it: the kinematic
// adjustment run and a plain SQLite join over the same rows. Project() makes the file at its first
// call and hands both benchmarks the same path, so whichever runs first pays for the build, before
// its timed loop starts. Both count epochs as items, which makes their rates comparable, and both
// report an error when the number of epochs or rows differs from what the project was built with.
constexpr int kEpochs = 86400;

std::filesystem::path Project() {
    // The static initialiser runs once a process; later calls return the path without touching the
    // file.
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "bench-kinematic.wqa";
        mztest::CopyProject(p);
        sqlite3* db = nullptr;
        sqlite3_open(p.string().c_str(), &db);
        // One transaction holds all the inserts; without it SQLite would commit each of the
        // 259,200 result rows on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const double base[3][3] = {{4000000, 900000, 4900000}, {4003000, 901000, 4897000}, {3997000, 897500, 4903000}};
        for (int s = 1; s <= 3; ++s) {
            const std::string n = std::to_string(s);
            sqlite3_exec(db,
                         ("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (" + n + ", 'B" + n + "', " +
                          std::to_string(base[s - 1][0]) + ", " + std::to_string(base[s - 1][1]) + ", " +
                          std::to_string(base[s - 1][2]) + ")")
                             .c_str(),
                         nullptr, nullptr, nullptr);
            sqlite3_exec(
                db,
                ("INSERT INTO Recordset (RecID, FileID, Name, SiteID) VALUES (" + n + ", " + n + ", 'B" + n + "', " + n + ")")
                    .c_str(),
                nullptr, nullptr, nullptr);
            // Each base recordset n is tied to the rover's recordset 10, the number that is also
            // passed to Run and that the join filters on.
            sqlite3_exec(db, ("INSERT INTO Vector (VectorID, RecID1, RecID2) VALUES (" + n + ", " + n + ", 10)").c_str(), nullptr,
                         nullptr, nullptr);
            sqlite3_exec(db,
                         ("INSERT INTO Solution (SolutionID, VectorID, VectorType, EnableForAdjust, ProcessDateTime) "
                          "VALUES (" +
                          n + ", " + n + ", 1, -1, 45000)")
                             .c_str(),
                         nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "INSERT INTO Recordset (RecID, FileID, Name, SiteID) VALUES (10, 4, 'Rover', 0)", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlbridge::PrepareHandle(db,
                                 "INSERT INTO RTK_Results (SolutionID, GPSTime, dX, dY, dZ, sXX, sYY, sZZ, fix, Enabled) "
                                 "VALUES (?, ?, ?, ?, ?, 1e-4, 2e-4, 3e-4, 1, -1)",
                                 &ins);
        for (int t = 0; t < kEpochs; ++t)
            for (int s = 1; s <= 3; ++s) {
                sqlite3_bind_int(ins, 1, s);
                sqlite3_bind_double(ins, 2, 1e9 + t);
                // The vectors are rover minus base, so all three bases lead to the same rover
                // position: for base 2, dX is 500 - 4003000 + 4000000 = -2500, and 4003000 - 2500
                // = 4000500. The last term shifts X by 0 to 0.006 in a cycle of seven epochs.
                sqlite3_bind_double(ins, 3, 500 - base[s - 1][0] + 4000000 + 0.001 * (t % 7));
                sqlite3_bind_double(ins, 4, 300 - base[s - 1][1] + 900000);
                sqlite3_bind_double(ins, 5, -700 - base[s - 1][2] + 4900000);
                sqlite3_step(ins);
                sqlite3_reset(ins);
            }
        // The statement has to go before the connection, since sqlite3_close refuses to close
        // while one is still open.
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void BM_KinematicAdjustment(benchmark::State& state) {
    auto db = qvx::TXNV_Database::Create(Project().string(), "");
    qvx::TQVX_AdjustKinematicParams params;
    params.MaxDist = 20;
    params.UseFloat = true;
    qvx::TQVX_AdjustKinematicManager m(db.get());
    for (auto _ : state) {
        if (m.Run(1, 10, params, true, {}) != qvx::TQVX_AdjustKinematicManager::Outcome::Done || m.EpochsWritten != kEpochs)
            state.SkipWithError("the run did not write every epoch");
    }
    state.SetItemsProcessed(state.iterations() * kEpochs);
}
BENCHMARK(BM_KinematicAdjustment)->Unit(benchmark::kMillisecond);

void BM_BareSqliteJoin(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(Project().string().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    // Ordering by time first brings the three rows of an epoch together, one for each base vector.
    sqlbridge::PrepareHandle(db,
                             "SELECT RR.GPSTime, RR.dX, RR.dY, RR.dZ, RR.sXX, RR.sYY, RR.sZZ, RR.fix, S.X, S.Y, S.Z, "
                             "V.VectorID, SO.ProcessDateTime FROM Solution SO JOIN Vector V ON SO.VectorID = V.VectorID JOIN "
                             "RTK_Results RR ON SO.SolutionID = RR.SolutionID JOIN Recordset R ON V.RecID1 = R.RecID JOIN "
                             "Site S ON S.SiteID = R.SiteID WHERE V.RecID2 = 10 AND RR.Enabled <> 0 AND SO.EnableForAdjust <> "
                             "0 ORDER BY RR.GPSTime, V.VectorID, SO.ProcessDateTime DESC",
                             &st);
    for (auto _ : state) {
        double sum = 0;
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // 13 is the number of selected columns and must follow the SELECT list; the sum gives
            // the reads a result that DoNotOptimize keeps alive.
            for (int c = 0; c < 13; ++c) sum += sqlite3_column_double(st, c);
            ++rows;
        }
        // The reset rewinds the statement, so preparing it stays outside the timed loop.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        if (rows != 3 * kEpochs) state.SkipWithError("rows missing");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kEpochs);
}
BENCHMARK(BM_BareSqliteJoin)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
