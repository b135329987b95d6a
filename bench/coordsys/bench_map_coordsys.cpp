// ToMap and FromMap of the map-drawing projection over 1,000,000 vertices
// within 1000 km of the origin (55 N, 36 E), beside PROJ's proj_trans (one
// call a vertex, as map drawing converts them) on the same definition.
#include "core/MapCoordSys.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <random>
#include <vector>

namespace {

// Times map projection in both directions over one shared set of points, with the program's own
// class and with PROJ. The first benchmark to call samples() fills that set ahead of its timed
// loop, and the forward results stored there are the input of both inverse benchmarks. Each pass
// adds its results into a sum handed to DoNotOptimize, so the compiler can't drop the conversions.
constexpr std::size_t kPoints = 1000000;
// The origin must match the SetOrigin(55, 36) calls, and the offsets must agree with the
// coordinates ToMap produces, since the PROJ inverse is fed those.
const char* const kStere = "+proj=stere +lat_0=55 +lon_0=36 +k=1 +x_0=50000 +ellps=WGS84";

struct Samples {
    std::vector<double> lat, lon, north, east;
};

const Samples& samples() {
    static Samples s;
    if (s.lat.empty()) {
        // The fixed seed repeats the same points on each run of a build, spread 9 degrees of
        // latitude and 14 of longitude either side of the origin.
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> la(46, 64), lo(22, 50);
        qvx::TQVX_MapCoordSys map;
        map.SetOrigin(55, 36);
        s.lat.resize(kPoints), s.lon.resize(kPoints), s.north.resize(kPoints), s.east.resize(kPoints);
        for (std::size_t i = 0; i < kPoints; ++i) {
            s.lat[i] = la(random), s.lon[i] = lo(random);
            map.ToMap(s.lat[i], s.lon[i], s.north[i], s.east[i]);
        }
    }
    return s;
}

void BM_ToMap(benchmark::State& state) {
    const Samples& s = samples();
    qvx::TQVX_MapCoordSys map;
    map.SetOrigin(55, 36);
    for (auto _ : state) {
        double n = 0, e = 0, sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i) {
            map.ToMap(s.lat[i], s.lon[i], n, e);
            sum += n + e;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void BM_FromMap(benchmark::State& state) {
    const Samples& s = samples();
    qvx::TQVX_MapCoordSys map;
    map.SetOrigin(55, 36);
    for (auto _ : state) {
        double la = 0, lo = 0, sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i) {
            map.FromMap(s.north[i], s.east[i], la, lo);
            sum += la + lo;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void BM_ProjTrans(benchmark::State& state, PJ_DIRECTION direction) {
    const Samples& s = samples();
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, kStere);
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i) {
            // PROJ takes x before y: longitude then latitude, in radians, going forward, and
            // easting then northing going back. ToMap and FromMap take the opposite order.
            PJ_COORD c = direction == PJ_FWD ? proj_coord(proj_torad(s.lon[i]), proj_torad(s.lat[i]), 0, 0)
                                             : proj_coord(s.east[i], s.north[i], 0, 0);
            const PJ_COORD r = proj_trans(p, direction, c);
            sum += r.v[0] + r.v[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
    proj_destroy(p);
    proj_context_destroy(ctx);
}

void BM_ProjForward(benchmark::State& state) { BM_ProjTrans(state, PJ_FWD); }
void BM_ProjInverse(benchmark::State& state) { BM_ProjTrans(state, PJ_INV); }

}  // namespace

// A pass converts 1,000,000 vertices, so 1 ms in the report equals 1 ns a vertex.
BENCHMARK(BM_ToMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjInverse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
