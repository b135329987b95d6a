// KML import of N point placemarks into a fresh project from the template,
// beside ogr2ogr -f CSV of the same file: the time per placemark of our
// import should not grow with N, as the anchor's does not.
#include "gisformats/KmlFile.h"

#include "core/Database.h"

#include "mztest/PointsKml.h"
#include "mztest/TempFolder.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Removed when the program ends.
const fs::path& Folder() {
    static const mztest::TempFolder folder("bench-kmlimport-");
    return folder.Path();
}

// The file of n placemarks, written once.
std::string Kml(int n) { return mztest::PointsKml(Folder(), n); }

void BM_KmlImport(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_kmlimport";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const int n = static_cast<int>(state.range(0));
    const std::string kml = Kml(n);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path project = Folder() / "p.wqa";
        fs::copy_file(MZ_PROJECT_TEMPLATE, project, fs::copy_options::overwrite_existing);
        auto db = qvx::TXNV_Database::Create(project.string(), "");
        qvx::TKmlContext context;
        context.Project = db.get();
        state.ResumeTiming();
        qvx::TKmlFile file({kml}, context);
        file.Parse();
        // BENCH_KML_COPY=prefix keeps each import's project as prefix.<placemarks> to compare builds.
        if (const char* keep = std::getenv("BENCH_KML_COPY"); keep && *keep) {
            state.PauseTiming();
            db.reset();
            fs::copy_file(project, std::string(keep) + "." + std::to_string(n), fs::copy_options::overwrite_existing);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KmlImport)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Ogr2OgrCsv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string kml = Kml(n), csv = (Folder() / "points.csv").string();
    const std::string command = "rm -f '" + csv + "' && ogr2ogr -f CSV -lco GEOMETRY=AS_XYZ '" + csv + "' '" + kml + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Ogr2OgrCsv)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
