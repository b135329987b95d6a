// KML import of N point placemarks into a fresh project from the template,
// beside ogr2ogr -f CSV of the same file: the time per placemark of our
// import should not grow with N, as the anchor's does not.
#include "gisformats/KmlFile.h"

#include "core/Database.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("bench_kmlimport_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The file of n placemarks, written once.
std::string Kml(int n) {
    const fs::path p = Folder() / ("points" + std::to_string(n) + ".kml");
    if (!fs::exists(p)) {
        std::ofstream o(p, std::ios::binary);
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>";
        for (int i = 0; i < n; ++i)
            o << "<Placemark><name>P" << i << "</name><Point><coordinates>" << 37.0 + i * 1e-5 << ",55.5,"
              << 100 + i % 50 << "</coordinates></Point></Placemark>\n";
        o << "</Document></kml>\n";
    }
    return p.string();
}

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
