// LoadObjects of one dynamic layer of 1,000,000 points beside a bare
// prepared sqlite3 walk of the same two ordered queries over the same file.
// Reports the memory of a loaded point (heap growth / points).
#include "maps/DynamicLayers.h"

#include "core/GeoRoutines.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <filesystem>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

constexpr int kPoints = 1000000;
constexpr int kLayer = 1;

const fs::path& File() {
    static const fs::path file = [] {
        const fs::path f = fs::temp_directory_path() / ("bench_maps_" + std::to_string(::getpid()) + ".wqa");
        fs::copy_file(MZ_PROJECT_TEMPLATE, f, fs::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* o = nullptr;
        sqlite3_stmt* c = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Objects (ObjectID, LayerID, ObjectType, ObjectName, ActiveC, LayerStyle) VALUES (?, 1, 0, ?, 4, 0)",
                           -1, &o, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)", -1, &c, nullptr);
        for (int i = 1; i <= kPoints; ++i) {
            const std::string name = "P" + std::to_string(i);
            sqlite3_bind_int(o, 1, i);
            sqlite3_bind_text(o, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(o);
            sqlite3_reset(o);
            double x, y, z;
            BLHToXYZ(40 + (i % 1000) * 1e-4, 10 + (i / 1000) * 1e-4, 100, nullptr, x, y, z);
            sqlite3_bind_int(c, 1, i);
            sqlite3_bind_double(c, 2, x);
            sqlite3_bind_double(c, 3, y);
            sqlite3_bind_double(c, 4, z);
            sqlite3_step(c);
            sqlite3_reset(c);
        }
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
        const size_t before = mallinfo2().uordblks;
        TQVX_ObjectListNew layer(nullptr, db.get(), "Points");
        layer.ID = kLayer;
        layer.LoadObjects();
        bytes = static_cast<double>(mallinfo2().uordblks - before) / static_cast<double>(layer.Children.Count());
        benchmark::DoNotOptimize(layer.Children.Count());
        state.PauseTiming();  // freeing is not part of loading
        layer.Clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_point"] = bytes;
}

void BM_BareSqlite(benchmark::State& state) {
    File();
    sqlite3* db = nullptr;
    sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* o = nullptr;
        sqlite3_stmt* c = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT ObjectType, ObjectName, ObjectID, StyleID, LayerStyle, _GUID, State, '' AS RecognizeText, Comment, "
                           "CommentData, Time FROM Objects WHERE LayerID=? ORDER BY ObjectID",
                           -1, &o, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT Coords.ObjectID, Coords.CoordType, Coords.CoordID, Coords.X, Coords.Y, Coords.Z FROM Objects INNER JOIN Coords "
                           "ON Objects.ObjectID = Coords.ObjectID WHERE Objects.LayerID=? ORDER BY Coords.ObjectID, Coords.CoordType",
                           -1, &c, nullptr);
        sqlite3_bind_int(o, 1, kLayer);
        sqlite3_bind_int(c, 1, kLayer);
        double sum = 0;
        size_t names = 0;
        while (sqlite3_step(o) == SQLITE_ROW) {
            names += static_cast<size_t>(sqlite3_column_bytes(o, 1)) + static_cast<size_t>(sqlite3_column_int(o, 0));
            if (sqlite3_step(c) == SQLITE_ROW) sum += sqlite3_column_double(c, 3) + sqlite3_column_double(c, 4) + sqlite3_column_double(c, 5);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(names);
        sqlite3_finalize(o);
        sqlite3_finalize(c);
    }
    sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(File(), ec);
    return 0;
}
