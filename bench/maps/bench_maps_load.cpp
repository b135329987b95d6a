// LoadObjects of one dynamic layer of 1,000,000 points beside a bare
// prepared sqlite3 walk of the same two ordered queries over the same file,
// reading the same columns the layer keeps (a floor: it keeps none of them),
// and beside the same walk keeping them in plain structures, like for like.
// Each side runs nine single loads, interleaved at random so a change of load
// on the machine meets all alike; the ratios of the medians (anchor / layer)
// close the report. Reports the memory of a loaded point (heap growth / points).
#include "SyntheticPoints.h"
#include "maps/DynamicLayers.h"

#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

constexpr int kPoints = 1000000;
constexpr int kLayer = 1;

const fs::path& File() {
    static const fs::path file = [] {
        const fs::path f = fs::temp_directory_path() / ("bench_maps_" + std::to_string(::getpid()) + ".wqa");
        mztest::CopyProject(f);
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* o = nullptr;
        sqlite3_stmt* c = nullptr;
        sqlbridge::PrepareHandle(
            db, "INSERT INTO Objects (ObjectID, LayerID, ObjectType, ObjectName, ActiveC, LayerStyle) VALUES (?, 1, 0, ?, 4, 0)",
            &o);
        sqlbridge::PrepareHandle(db, "INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)", &c);
        for (int i = 1; i <= kPoints; ++i) benchmaps::WriteSyntheticPoint(o, c, i);
        sqlite3_finalize(o);
        sqlite3_finalize(c);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return f;
    }();
    return file;
}

void BM_LoadObjects(benchmark::State& state) {
    auto db = TXNV_Database::Create(File().string(), "");
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();  // the heap's count walks its free lists: not part of loading
        // the heap's blocks and the map objects' own slabs
        const size_t before = mallinfo2().uordblks + MapObjectBytesHeld();
        state.ResumeTiming();
        TQVX_ObjectListNew layer(nullptr, db.get(), "Points");
        layer.ID = kLayer;
        layer.LoadObjects();
        benchmark::DoNotOptimize(layer.Children.Count());
        state.PauseTiming();  // nor is freeing
        bytes = static_cast<double>(mallinfo2().uordblks + MapObjectBytesHeld() - before) /
                static_cast<double>(layer.Children.Count());
        layer.Clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_point"] = bytes;
}

// The layer's two queries, the objects' and their vertices', bound to the layer.
void PrepareLayerQueries(sqlite3* db, sqlite3_stmt** o, sqlite3_stmt** c) {
    sqlbridge::PrepareHandle(
        db,
        "SELECT ObjectType, ObjectName, ObjectID, StyleID, LayerStyle, _GUID, State, '' AS RecognizeText, Comment, "
        "CommentData, Time FROM Objects WHERE LayerID=? ORDER BY ObjectID",
        o);
    sqlbridge::PrepareHandle(
        db,
        "SELECT Coords.ObjectID, Coords.CoordType, Coords.CoordID, Coords.X, Coords.Y, Coords.Z FROM Objects INNER JOIN "
        "Coords ON Objects.ObjectID = Coords.ObjectID WHERE Objects.LayerID=? ORDER BY Coords.ObjectID, Coords.CoordType",
        c);
    sqlite3_bind_int(*o, 1, kLayer);
    sqlite3_bind_int(*c, 1, kLayer);
}

// Runs walk(o, c) once a timed iteration over the layer's two queries,
// prepared anew each time on a read-only connection of the file.
template <class Walk>
void EachWalk(benchmark::State& state, Walk&& walk) {
    File();
    sqlite3* db = nullptr;
    sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* o = nullptr;
        sqlite3_stmt* c = nullptr;
        PrepareLayerQueries(db, &o, &c);
        walk(o, c);
        sqlite3_finalize(o);
        sqlite3_finalize(c);
    }
    sqlite3_close(db);
}

void BM_BareSqlite(benchmark::State& state) {
    EachWalk(state, [](sqlite3_stmt* o, sqlite3_stmt* c) {
        // the columns the layer keeps: an object's kind, id, name and whether
        // it has a GUID; a vertex's object, id and X, Y, Z
        double sum = 0;
        size_t names = 0;
        while (sqlite3_step(o) == SQLITE_ROW) {
            names += static_cast<size_t>(sqlite3_column_int(o, 0) + sqlite3_column_int(o, 2) +
                                         (sqlite3_column_type(o, 5) == SQLITE_NULL));
            names += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(o, 1)));
            if (sqlite3_step(c) == SQLITE_ROW)
                sum += static_cast<double>(sqlite3_column_int64(c, 0) + sqlite3_column_int64(c, 2)) +
                       sqlite3_column_double(c, 3) + sqlite3_column_double(c, 4) + sqlite3_column_double(c, 5);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(names);
    });
    state.SetLabel("floor: reads the columns, keeps none");
}

// The same two queries written plainly, like for like: every object kept as
// the layer keeps it (kind, id, name, label, whether it has a GUID, its
// vertices) in plain structures, with the bounds of them all; freed off the
// clock, as the layer's objects are.
struct PlainVertex {
    double x, y, z;
    int32_t id;
};
struct PlainObject {
    int type = 0;
    int32_t id = 0;
    bool hasGuid = false;
    std::string name, label;
    std::vector<PlainVertex> vertices;
};

void BM_PlainSqlite(benchmark::State& state) {
    EachWalk(state, [&](sqlite3_stmt* o, sqlite3_stmt* c) {
        std::vector<PlainObject> objects;
        double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        bool more = sqlite3_step(c) == SQLITE_ROW;
        while (sqlite3_step(o) == SQLITE_ROW) {
            PlainObject& p = objects.emplace_back();
            p.type = sqlite3_column_int(o, 0);
            p.id = sqlite3_column_int(o, 2);
            p.hasGuid = sqlite3_column_type(o, 5) != SQLITE_NULL;
            p.name = reinterpret_cast<const char*>(sqlite3_column_text(o, 1));
            p.label = p.name;
            for (; more && sqlite3_column_int(c, 0) <= p.id; more = sqlite3_step(c) == SQLITE_ROW) {
                if (sqlite3_column_int(c, 0) < p.id) continue;
                const PlainVertex v{sqlite3_column_double(c, 3), sqlite3_column_double(c, 4), sqlite3_column_double(c, 5),
                                    sqlite3_column_int(c, 2)};
                p.vertices.push_back(v);
                const double xyz[3] = {v.x, v.y, v.z};
                for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], xyz[k]), high[k] = std::max(high[k], xyz[k]);
            }
        }
        benchmark::DoNotOptimize(objects.data());
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
        state.PauseTiming();
        objects = {};
        state.ResumeTiming();
    });
}

constexpr int kRepetitions = 9;
BENCHMARK(BM_PlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadObjects)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The console report, keeping the medians of the three sides for their ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                if (r.run_name.function_name == "BM_BareSqlite") bare_ = r.GetAdjustedRealTime();
                if (r.run_name.function_name == "BM_PlainSqlite") plain_ = r.GetAdjustedRealTime();
                if (r.run_name.function_name == "BM_LoadObjects") load_ = r.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double Bare() const { return bare_; }
    double Plain() const { return plain_; }
    double Load() const { return load_; }

private:
    double bare_ = 0, plain_ = 0, load_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // repetitions interleaved unless the command line says otherwise
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Plain() > 0 && reporter.Load() > 0)
        std::printf("plain structures / layer load, medians of real time: %.3f\n", reporter.Plain() / reporter.Load());
    if (reporter.Bare() > 0 && reporter.Load() > 0)
        std::printf("bare sqlite / layer load, medians of real time (a floor: it keeps nothing): %.3f\n",
                    reporter.Bare() / reporter.Load());
    std::error_code ec;
    fs::remove(File(), ec);
    return 0;
}
