// Generation time of the CRS database and the cost of the row classes'
// typical reads on the generated file.
#include "crsstore/CoordinateSystemsExt.h"
#include "crsstore/Ellipsoids.h"
#include "crsstore/LocalizedNames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Measures how long the external generator takes to write the CRS database, then what it costs to
// read rows from a generated one. Generation runs as a child process, so its cost shows in the
// wall-clock column and not in this process's CPU time. The read benchmarks each open their own Db
// before the loop and build row objects inside it, so a query is timed but opening the database is
// not.
void BM_GenerateDatabase(benchmark::State& state) {
    const auto out = std::filesystem::temp_directory_path() / "bench_crsdb.db3";
    const std::string dir = std::filesystem::path(MZ_PROJ_DB).parent_path().string();
    const std::string cmd = std::string(MZ_CRSDB_GENERATE) + " " + MZ_PROJ_DB + " " + dir + " " + out.string() + " >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("generation failed");
    std::filesystem::remove(out);
}
// A fixed count, since each iteration is a whole generator run.
BENCHMARK(BM_GenerateDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

// Member order matters: db is given the mutex and the log, so they must be constructed before it
// and destroyed after it.
struct Db {
    Database::Mutex mutex;
    StderrLog log;
    Database db{mutex, std::filesystem::path(MZ_CRS_DB).u16string(), &log};
};

void BM_EllipsoidByKey(benchmark::State& state) {
    Db d;
    for (auto _ : state) {
        crsstore::Ellipsoids e(d.db, u"ELL_GRS_1980");
        benchmark::DoNotOptimize(e.Flattening);
    }
}
BENCHMARK(BM_EllipsoidByKey);

void BM_LocalizedNameByKey(benchmark::State& state) {
    Db d;
    for (auto _ : state) {
        crsstore::LocalizedNames n(d.db, u"CSP_WGS_84", u"en-US");
        benchmark::DoNotOptimize(n.LocalizedName);
    }
}
BENCHMARK(BM_LocalizedNameByKey);

// Listing one group's systems as the catalogue does: select_string, a
// condition, and one row object a cursor row.
void BM_ListGroupSystems(benchmark::State& state) {
    Db d;
    crsstore::CoordinateSystemsExt first(&d.db);
    size_t rows = 0;
    for (auto _ : state) {
        Query q(d.db);
        q.get_result(crsstore::CoordinateSystemsExt::select_string + u" where GroupID = 'GRP_WORLD_WGS_84'");
        // Lives inside the iteration, so building and destroying the row objects both count
        // towards the time.
        std::vector<crsstore::CoordinateSystemsExt> list;
        while (q.fetch_row()) list.emplace_back(&d.db, &q, 0);
        q.free_result();
        rows = list.size();
    }
    // Shows how many rows the last iteration listed; a count of 0 reveals a fast time that came
    // from an empty result.
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListGroupSystems)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
