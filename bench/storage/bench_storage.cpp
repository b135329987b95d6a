// Job database speed: creating a job, inserting survey points through the
// data set (one transaction) against plain prepared SQLite inserts, reading
// them back through the cursor, and a name lookup.
#include "storage/JobDB.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each byte becomes one UTF-16 unit with no UTF-8 decoding, so the text has to be ASCII, as the
// point names are.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

fs::path TempDir() { return mztest::MakeTempFolder("bench_storage_"); }

// Names and coordinates follow from i alone, so both insert benchmarks write equal points: i =
// 5000 gives P5000 at 47.005, 19.005.
CDBPoint Point(int i) {
    CDBPoint p;
    p.name = Widen("P" + std::to_string(i));
    p.coord = {47.0 + i * 1e-6, 19.0 + i * 1e-6, 120.0, {CS::kWGS84, u""}, 0};
    p.code = u"TREE";
    return p;
}

void BM_NewJob(benchmark::State& state) {
    const fs::path dir = TempDir();
    int n = 0;
    for (auto _ : state) {
        CJobDB job;
        // The counter gives each pass a file of its own (j0, j1 and so on), so New does not meet
        // the job of an earlier pass. The job's destructor runs inside the timing.
        benchmark::DoNotOptimize(job.New(Widen((dir / ("j" + std::to_string(n++))).string())));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_NewJob)->Unit(benchmark::kMillisecond);

void BM_AddSurveyPoints(benchmark::State& state) {
    const fs::path dir = TempDir();
    int n = 0;
    for (auto _ : state) {
        // Creating the job is left out of the time; its destruction at the end of the pass is not.
        state.PauseTiming();
        CJobDB job;
        job.New(Widen((dir / ("a" + std::to_string(n++))).string()));
        state.ResumeTiming();
        job.BeginTransaction();
        for (int i = 0; i < state.range(0); ++i) {
            CDBPoint p = Point(i);
            job.AddSurveyPoint(p, nullptr, CheckNone);
        }
        job.CommitTransaction();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_AddSurveyPoints)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same rows through one statement prepared once: the floor for any layer.
// Every column the data set writes gets the same value here (empty texts as
// empty texts, the systems as their texts), so the two write the same file.
void BM_RawSqliteInserts(benchmark::State& state) {
    const fs::path dir = TempDir();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New and sqlite3_open both get this path, since the inserts need the tab_SurveyPoints
        // table of the new job.
        const std::string file = (dir / ("r" + std::to_string(n++))).string() + ".quillojob";
        {
            // The inner block ends the job object before the bare connection is opened and the
            // timing resumes.
            CJobDB job;
            job.New(Widen(file));
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db,
                                 "INSERT INTO tab_SurveyPoints (name, comment, code, speccode, coordinatesystem, "
                                 "heightsystem, lat, lon, hgt, sigmah, sigmav, base, surveyinfo, representation) VALUES "
                                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                 &st);
        for (int i = 0; i < state.range(0); ++i) {
            const CDBPoint p = Point(i);
            auto text = [&](int k, const std::u16string& t) {
                // The length is in bytes, two per unit, so "P12" binds 6. SQLITE_TRANSIENT makes
                // SQLite copy the text, which may be a temporary gone before the step.
                sqlite3_bind_text16(st, k, t.data(), int(t.size() * 2), SQLITE_TRANSIENT);
            };
            // Parameter numbers start at 1 and follow the column order of the INSERT; a column
            // added there shifts the numbers after it.
            text(1, p.name);
            text(2, p.comment);
            text(3, p.code);
            text(4, p.speccode);
            text(5, p.coord.ids.cs.Text());
            text(6, p.coord.ids.vs.Text());
            sqlite3_bind_double(st, 7, p.coord.n);
            sqlite3_bind_double(st, 8, p.coord.e);
            sqlite3_bind_double(st, 9, p.coord.h);
            sqlite3_bind_double(st, 10, p.sigmah);
            sqlite3_bind_double(st, 11, p.sigmav);
            sqlite3_bind_int(st, 12, p.parentid);
            sqlite3_bind_int(st, 13, p.surveyinfo);
            sqlite3_bind_int(st, 14, p.representation);
            sqlite3_step(st);
            // A stepped statement must be reset before it is bound again. Reset keeps the old
            // bindings, but all 14 are overwritten for the next point.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        // The timer has to run again here, because the next pass begins by pausing it and the end
        // of the loop stops it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_RawSqliteInserts)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IterateAndFind(benchmark::State& state) {
    const fs::path dir = TempDir();
    CJobDB job;
    job.New(Widen((dir / "it").string()));
    // The 10000 points are written once, ahead of the loop, so only reading is timed.
    job.BeginTransaction();
    for (int i = 0; i < 10000; ++i) {
        CDBPoint p = Point(i);
        job.AddSurveyPoint(p, nullptr, CheckNone);
    }
    job.CommitTransaction();
    for (auto _ : state) {
        CDBPoint p;
        int count = 0;
        // Moves the cursor back to the start, as the previous pass read it to its end.
        job.GetSurveyPoints().ToFirstPoint();
        while (job.GetSurveyPoints().ToNextPoint(p)) ++count;
        benchmark::DoNotOptimize(count);
        // P5000 lies in the middle of P0 to P9999. The lookup's time is included, though the item
        // count covers only the points read.
        benchmark::DoNotOptimize(job.GetSurveyPoints().FindPoint(u"P5000", p));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    // The job is closed before its folder is deleted.
    job.Close();
    fs::remove_all(dir);
}
BENCHMARK(BM_IterateAndFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
