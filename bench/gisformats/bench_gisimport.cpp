// The shapefile layer's Open on 1,000,000 PointZ records with 7 attributes
// (written and read through the shapefile codec), beside GDAL's ogr2ogr -f CSV of the same file in the same run,
// and the DXF reader's mode 0 on a drawing of 1,000,000 POINT entities, with
// the growth of the peak resident size it caused (run it alone for that
// figure: --benchmark_filter=Dxf).
#include "gisformats/DxfImport.h"
#include "gisformats/ShapeFile.h"
#include "shape/Shapefile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kRecords = 1000000;

// The lambda writes the input files on the first call and later calls reuse them. Each benchmark
// calls this before its timed loop, so the writing is off the clock. The process id keeps runs at
// the same time in separate folders.
const fs::path& Folder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("bench_gisimport_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> lon(37.0, 38.0), lat(55.0, 56.0), h(100, 200);
        shape::ShapeWriter shp;
        shape::TableWriter dbf;
        shp.Create((d / "points.shp").string(), shape::kPointZ);
        dbf.Create((d / "points.dbf").string());
        // The order of the AddField calls sets the column numbers used in the Write calls below:
        // NAME is 0, TIME is 6.
        dbf.AddField("NAME", shape::FieldType::Text, 16);
        dbf.AddField("CODE", shape::FieldType::Text, 8);
        dbf.AddField("COMMENT", shape::FieldType::Text, 24);
        dbf.AddField("NUM", shape::FieldType::Integer, 9);
        dbf.AddField("STATE", shape::FieldType::Integer, 2);
        dbf.AddField("HANT", shape::FieldType::Double, 12, 4);
        dbf.AddField("TIME", shape::FieldType::Double, 16, 3);
        shape::Shape point;
        point.ShapeType = shape::kPointZ;
        std::ofstream dxf(d / "points.dxf", std::ios::binary);
        dxf << "0\nSECTION\n2\nENTITIES\n";
        for (int i = 0; i < kRecords; ++i) {
            double x = lon(rng), y = lat(rng), z = h(rng);
            point.X = {x}, point.Y = {y}, point.Z = {z};
            // A shape and its attributes are matched by position, so each pass must append exactly
            // one shape and fill row i.
            shp.Append(point);
            dbf.WriteText(i, 0, "P" + std::to_string(i));
            dbf.WriteText(i, 1, "BM");
            dbf.WriteText(i, 2, "benchmark point");
            dbf.WriteInteger(i, 3, i);
            dbf.WriteInteger(i, 4, i % 5);
            dbf.WriteDouble(i, 5, 1.5);
            dbf.WriteDouble(i, 6, 1000.0 + i);
            // Group code 0 starts the entity, 8 names its layer, and 10, 20 and 30 carry x, y and
            // z. The stream's default six significant digits apply, so 37.123456 is written as
            // 37.1235.
            dxf << "0\nPOINT\n8\nP\n10\n" << x << "\n20\n" << y << "\n30\n" << z << "\n";
        }
        dxf << "0\nENDSEC\n0\nEOF\n";
        shp.Close();
        dbf.Close();
        return d;
    }();
    return dir;
}

// Passes the three values through unchanged, so no projection maths enters the timing of Open.
void Degrees(double a, double b, double c, double& lat, double& lon, double& h) { lat = a, lon = b, h = c; }

void BM_ShapefileLayerOpen(benchmark::State& state) {
    const std::string path = (Folder() / "points.shp").string();
    for (auto _ : state) {
        // A new layer each pass makes Open start from empty; its destruction is timed too.
        qvx::TQVX_ShapeFile layer;
        if (!layer.Open(path, Degrees, false, false) || layer.Shapes.size() != kRecords) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(layer.Shapes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ShapefileLayerOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ogr2OgrCsv(benchmark::State& state) {
    const std::string csv = (Folder() / "points.csv").string();
    // The old CSV is removed first because every pass writes to the same path.
    const std::string command =
        "rm -f '" + csv + "' && ogr2ogr -f CSV -lco GEOMETRY=AS_XYZ '" + csv + "' '" + (Folder() / "points.shp").string() + "'";
    // The time includes starting the shell and the process. The work runs in a child, so compare
    // the real time, not the CPU time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Ogr2OgrCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it never falls when memory is
// freed.
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_DxfPointsMode0(benchmark::State& state) {
    const std::string path = (Folder() / "points.dxf").string();
    // Taken after Folder() so that writing the files is not counted. If earlier work peaked at
    // 900,000 KB and the reader needs only 600,000, the growth shows as 0.
    const long before = PeakKb();
    for (auto _ : state) {
        qvx::TDXFImport reader(path, 0);
        reader.Convert = [](double a, double b, double c, double& x, double& y, double& z) { x = a, y = b, z = c; };
        reader.ReadFile();
        if (reader.Points != kRecords) state.SkipWithError("read failed");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    // Kilobytes over 1024, so 204,800 gives 200, while file_MB above counts in millions of bytes.
    state.counters["peak_growth_MB"] = static_cast<double>(PeakKb() - before) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DxfPointsMode0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
