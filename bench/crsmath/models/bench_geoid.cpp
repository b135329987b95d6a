// Geoid heights one point a call, as the flat interface converts: the
// geographic 3D geoid over a float grid made from PROJ's egm96_15.gtx and the
// 15-minute EGM96 grid, beside PROJ's vgridshift on the same file; NTv2
// sub-grid lookup beside PROJ's hgridshift; one degree-360 synthesis.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "grids/CSTransGeographic3dGeoid.h"
#include "grids/CSTransGeographic3dToGravityrelatedheightEgm.h"
#include "grids/Ntv2Interpolation.h"

using namespace SpacialReferencing;

namespace {

// Times single-point geoid and datum-grid lookups, the library's beside PROJ's. A shared fixture
// converts one PROJ grid file into two other layouts, adds a synthetic coefficient file, and
// points the library's data path at the results. The library benchmarks therefore call fixture()
// before they construct a model by bare file name. One iteration is one point, taken in turn from
// 4096 prepared ones, so the reported time is the time per conversion.
constexpr double kDeg = 3.14159265358979323846 / 180;

struct Fixture {
    std::filesystem::path dir;
    std::vector<std::pair<double, double>> points;  // latitude, longitude in radians
    Fixture() {
        dir = std::filesystem::temp_directory_path() / "bench-crsmath-models";
        std::filesystem::create_directories(dir);
        std::ifstream in("/usr/share/proj/egm96_15.gtx", std::ios::binary);
        std::vector<std::uint8_t> gtx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reads one height from the source grid: a 40-byte header, then rows of 1440 big-endian
        // floats running from south to north. Row 1, column 2 starts at byte 40 + 4 * 1442 = 5808.
        auto value = [&](int rowFromSouth, int column) {
            const std::uint8_t* p = gtx.data() + 40 + 4 * (static_cast<std::size_t>(rowFromSouth) * 1440 + column);
            const std::uint32_t bits = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        };
        // TXGEO floats in degrees over 0..360 and the 16-bit 15-minute grid.
        std::vector<std::uint8_t> tx(178 + 721 * 1441 * 4, 0), grid(2076480);
        // Writes as many bytes as the argument's type has, so the casts at the calls fix the field
        // widths; a plain int literal in place of a uint16_t would overwrite the next two bytes.
        auto put = [&](std::size_t at, auto v) { std::memcpy(tx.data() + at, &v, sizeof v); };
        std::memcpy(tx.data(), "TXGEO102", 8);
        put(8, std::uint16_t(178));
        put(66, 0.0), put(74, 90.0), put(82, 360.0), put(90, -90.0), put(98, 0.25), put(106, 0.25);
        for (std::size_t at : {114, 130}) put(at, std::int32_t(1441));
        for (std::size_t at : {118, 134}) put(at, std::int32_t(721));
        put(122, std::int32_t(1)), put(126, std::int32_t(1)), put(138, std::int32_t(5)), put(142, std::int32_t(2));
        put(146, std::int32_t(1)), put(158, 1.0), put(166, 0.0), put(174, std::int32_t(721 * 1441 * 4));
        // The output starts at 90 north and longitude 0, the source at 90 south and longitude
        // -180. Hence the row flip, 720 - r, and the half turn of 720 columns of 0.25 degrees. In
        // the float grid, column 1440 wraps to source column 720 again, so longitude 360 repeats
        // longitude 0.
        for (int r = 0; r < 721; ++r) {
            for (int c = 0; c < 1441; ++c) put(178 + (r * 1441 + c) * 4, value(720 - r, (c + 720) % 1440));
            for (int c = 0; c < 1440; ++c) {
                // Whole centimetres as a signed 16-bit value, high byte first: -12.34 m becomes
                // -1234, or 0xFB2E, stored as FB 2E.
                const auto cm = static_cast<std::int16_t>(std::lround(value(720 - r, (c + 720) % 1440) * 100));
                grid[(r * 1440 + c) * 2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(cm) >> 8);
                grid[(r * 1440 + c) * 2 + 1] = static_cast<std::uint8_t>(cm & 0xFF);
            }
        }
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a model opens it.
        std::ofstream(dir / "egm96.bin", std::ios::binary).write(reinterpret_cast<char*>(tx.data()), tx.size());
        std::ofstream(dir / "egm96.grd", std::ios::binary).write(reinterpret_cast<char*>(grid.data()), grid.size());
        // Degree 360 has 361 * 362 / 2 = 65341 degree and order pairs, with four doubles for each.
        // The uniform 1e-9 serves for timing only; the resulting heights mean nothing. The file
        // name differs from egm96.bin only in case, so the folder must be on a case-sensitive file
        // system.
        std::vector<double> coefficients(4 * 65341, 1e-9);
        std::ofstream(dir / "EGM96.BIN", std::ios::binary)
            .write(reinterpret_cast<char*>(coefficients.data()), coefficients.size() * 8);
        CSTransBase::SetDataPathUtf8((dir.string() + ";/usr/share/proj").c_str());
        std::mt19937 random(1);
        std::uniform_real_distribution<double> lat(-89, 89), lon(-180, 180);
        for (int i = 0; i < 4096; ++i) points.emplace_back(lat(random) * kDeg, lon(random) * kDeg);
    }
};

// Built once per process, however often the benchmark functions are called, and always before a
// timed loop.
Fixture& fixture() {
    static Fixture f;
    return f;
}

template <class Model>
void runModel(benchmark::State& state, const char* file) {
    auto& f = fixture();
    Model model(file);
    std::size_t i = 0;
    double x, y, z;
    for (auto _ : state) {
        // The mask wraps the index and works because 4096 is a power of two: index 4096 comes back
        // to 0. A different point count needs a different mask.
        const auto& p = f.points[i++ & 4095];
        model.forward(p.first, p.second, 100, &x, &y, &z);
        benchmark::DoNotOptimize(z);
    }
}

void Geographic3dGeoidBilinear(benchmark::State& state) { runModel<CSTransGeographic3dGeoid>(state, "egm96.bin"); }
void Egm96FifteenMinuteGrid(benchmark::State& state) {
    runModel<CSTransGeographic3dToGravityrelatedheightEgm>(state, "egm96.grd");
}
void Egm96CoefficientSynthesis(benchmark::State& state) {
    runModel<CSTransGeographic3dToGravityrelatedheightEgm>(state, "EGM96.BIN");
}

void ProjVgridshift(benchmark::State& state) {
    auto& f = fixture();
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, "+proj=vgridshift +grids=egm96_15.gtx +multiplier=1");
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = f.points[i++ & 4095];
        PJ_COORD c = proj_coord(p.second, p.first, 100, 0);
        benchmark::DoNotOptimize(proj_trans(pj, PJ_FWD, c));
    }
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

void Ntv2Lookup(benchmark::State& state) {
    // Called only for its side effect of setting the data path, which the grid name below needs
    // even when this benchmark runs alone.
    fixture();
    CSTransNtv2 ntv2("ntf_r93.gsb");
    const std::uint8_t* data = DMFilePool::GetData("ntf_r93.gsb");
    std::mt19937 random(2);
    std::uniform_real_distribution<double> lat(41, 52), lon(-5.5, 10);
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 4096; ++i) points.emplace_back(lat(random) * kDeg, lon(random) * kDeg);
    std::size_t i = 0;
    double dLat, dLon;
    for (auto _ : state) {
        const auto& p = points[i++ & 4095];
        // The grid bytes and the sub-grid list are fetched before the loop, so only the search and
        // interpolation are timed.
        ntv2Interpolate(data, ntv2.subGrids(), &dLat, &dLon, false, p.first, p.second);
        benchmark::DoNotOptimize(dLat);
    }
}

void ProjHgridshift(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, "+proj=hgridshift +grids=ntf_r93.gsb");
    std::mt19937 random(2);
    std::uniform_real_distribution<double> lat(41, 52), lon(-5.5, 10);
    std::vector<PJ_COORD> points;
    for (int i = 0; i < 4096; ++i) points.push_back(proj_coord(lon(random) * kDeg, lat(random) * kDeg, 0, 0));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(proj_trans(pj, PJ_FWD, points[i++ & 4095]));
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

}  // namespace

BENCHMARK(Geographic3dGeoidBilinear);
BENCHMARK(Egm96FifteenMinuteGrid);
BENCHMARK(ProjVgridshift);
BENCHMARK(Ntv2Lookup);
BENCHMARK(ProjHgridshift);
BENCHMARK(Egm96CoefficientSynthesis);
BENCHMARK_MAIN();
