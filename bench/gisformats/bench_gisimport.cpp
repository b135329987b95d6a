// The shapefile layer's Open on 1,000,000 PointZ records with 7 attributes
// (shapelib), beside GDAL's ogr2ogr -f CSV of the same file in the same run,
// and the DXF reader's mode 0 on a drawing of 1,000,000 POINT entities, with
// the growth of the peak resident size it caused (run it alone for that
// figure: --benchmark_filter=Dxf).
#include "gisformats/DxfImport.h"
#include "gisformats/ShapeFile.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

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

const fs::path& Folder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("bench_gisimport_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> lon(37.0, 38.0), lat(55.0, 56.0), h(100, 200);
        SHPHandle shp = SHPCreate((d / "points.shp").c_str(), SHPT_POINTZ);
        DBFHandle dbf = DBFCreate((d / "points.dbf").c_str());
        DBFAddField(dbf, "NAME", FTString, 16, 0);
        DBFAddField(dbf, "CODE", FTString, 8, 0);
        DBFAddField(dbf, "COMMENT", FTString, 24, 0);
        DBFAddField(dbf, "NUM", FTInteger, 9, 0);
        DBFAddField(dbf, "STATE", FTInteger, 2, 0);
        DBFAddField(dbf, "HANT", FTDouble, 12, 4);
        DBFAddField(dbf, "TIME", FTDouble, 16, 3);
        std::ofstream dxf(d / "points.dxf", std::ios::binary);
        dxf << "0\nSECTION\n2\nENTITIES\n";
        for (int i = 0; i < kRecords; ++i) {
            double x = lon(rng), y = lat(rng), z = h(rng);
            SHPObject* o = SHPCreateSimpleObject(SHPT_POINTZ, 1, &x, &y, &z);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            DBFWriteStringAttribute(dbf, i, 0, ("P" + std::to_string(i)).c_str());
            DBFWriteStringAttribute(dbf, i, 1, "BM");
            DBFWriteStringAttribute(dbf, i, 2, "benchmark point");
            DBFWriteIntegerAttribute(dbf, i, 3, i);
            DBFWriteIntegerAttribute(dbf, i, 4, i % 5);
            DBFWriteDoubleAttribute(dbf, i, 5, 1.5);
            DBFWriteDoubleAttribute(dbf, i, 6, 1000.0 + i);
            dxf << "0\nPOINT\n8\nP\n10\n" << x << "\n20\n" << y << "\n30\n" << z << "\n";
        }
        dxf << "0\nENDSEC\n0\nEOF\n";
        SHPClose(shp);
        DBFClose(dbf);
        return d;
    }();
    return dir;
}

void Degrees(double a, double b, double c, double& lat, double& lon, double& h) { lat = a, lon = b, h = c; }

void BM_ShapefileLayerOpen(benchmark::State& state) {
    const std::string path = (Folder() / "points.shp").string();
    for (auto _ : state) {
        qvx::TQVX_ShapeFile layer;
        if (!layer.Open(path, Degrees, false, false) || layer.Shapes.size() != kRecords) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(layer.Shapes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ShapefileLayerOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ogr2OgrCsv(benchmark::State& state) {
    const std::string csv = (Folder() / "points.csv").string();
    const std::string command = "rm -f '" + csv + "' && ogr2ogr -f CSV -lco GEOMETRY=AS_XYZ '" + csv + "' '" +
                                (Folder() / "points.shp").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Ogr2OgrCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_DxfPointsMode0(benchmark::State& state) {
    const std::string path = (Folder() / "points.dxf").string();
    const long before = PeakKb();
    for (auto _ : state) {
        qvx::TDXFImport reader(path, 0);
        reader.Convert = [](double a, double b, double c, double& x, double& y, double& z) { x = a, y = b, z = c; };
        reader.ReadFile();
        if (reader.Points != kRecords) state.SkipWithError("read failed");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["peak_growth_MB"] = static_cast<double>(PeakKb() - before) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DxfPointsMode0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
