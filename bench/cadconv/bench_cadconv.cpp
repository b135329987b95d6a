// Reading and writing a 200,000-entity DXF with our kit, beside GDAL's
// `ogr2ogr -f DXF` converting the same file (the anchor).
#include "dxf/Dxf.h"
#include "cad/Dxb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Writes a generated drawing of 200,000 entities to the temp directory once, then times reading
// and rewriting it with the kit and converting it with an ogr2ogr process. Both benchmarks call
// Input() before their timed loops, so generating the file is not measured.
const std::string& Input() {
    static const std::string path = [] {
        dxf::Drawing d;
        for (int i = 0; i < 200000; ++i) {
            dxf::Entity e;
            // Lays the entities on a grid 1000 wide and 200 high: i = 123456 lands at x 456, y
            // 123.
            const double x = i % 1000, y = i / 1000;
            // The four kinds take turns, 50,000 of each.
            switch (i % 4) {
                case 0:
                    e.type = dxf::EntityType::Line;
                    e.p[0] = {x, y, 0};
                    e.p[1] = {x + 0.5, y + 0.25, 1};
                    break;
                case 1:
                    e.type = dxf::EntityType::Arc;
                    e.p[0] = {x, y, 0};
                    e.radius = 0.4;
                    e.startAngle = 10;
                    e.endAngle = 200;
                    break;
                case 2:
                    e.type = dxf::EntityType::Point;
                    e.p[0] = {x + 0.1234567, y + 0.7654321, 12.5};
                    break;
                default:
                    e.type = dxf::EntityType::Text;
                    e.p[0] = {x, y, 0};
                    e.height = 0.2;
                    e.text = "P" + std::to_string(i);
                    break;
            }
            d.entities.push_back(e);
        }
        const std::string p = (std::filesystem::temp_directory_path() / "bench_cadconv_in.dxf").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(p, std::ios::binary) << dxf::WriteDxf(d, dxf::DxfVersion::R12);
        return p;
    }();
    return path;
}

void BM_OurKitReadWrite(benchmark::State& state) {
    const std::string out = Input() + ".out.dxf";
    for (auto _ : state) {
        const dxf::Drawing d = dxf::ReadDxfFile(Input());
        cad::WriteFileAtomically(out, dxf::WriteDxf(d, dxf::DxfVersion::R12));
    }
    // BENCH_CADCONV_KEEP keeps the written file, to compare builds.
    if (!std::getenv("BENCH_CADCONV_KEEP")) std::filesystem::remove(out);
}
BENCHMARK(BM_OurKitReadWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Ogr2OgrAnchor(benchmark::State& state) {
    const std::string out = Input() + ".ogr.dxf";
    // The quotes keep a path with spaces in one piece for the shell. The measured time includes
    // starting the shell and the process.
    const std::string cmd = "ogr2ogr -f DXF '" + out + "' '" + Input() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        // Removing the last output lets each run create its file anew; a file that does not exist
        // is no error here.
        std::filesystem::remove(out);
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_Ogr2OgrAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
