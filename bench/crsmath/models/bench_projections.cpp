// 1,000,000 points through UTM zone 32 (Transverse Mercator) and Lambert-93
// (Lambert conformal conic 2SP), forward and inverse, by the library and by
// PROJ's proj_trans (one call a point, as the library is called) and
// proj_trans_generic (the whole array at once).
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "projections/CSTransLambertConicConformal.h"
#include "projections/CSTransTransverseMercator.h"

using namespace SpacialReferencing;

namespace {

constexpr std::size_t kPoints = 1000000;
constexpr double kDeg = M_PI / 180;

struct Definition {
    const char* proj;
    double lat0, lat1, lon0, lon1;  // area of the sample points, degrees
};

const Definition kTm = {"+proj=tmerc +lat_0=0 +lon_0=9 +k_0=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84", 35, 70, 6, 12};
const Definition kLcc = {
    "+proj=lcc +lat_0=46.5 +lon_0=3 +lat_1=49 +lat_2=44 +x_0=700000 +y_0=6600000 "
    "+ellps=GRS80",
    41.3, 51.1, -5.2, 9.6};

std::unique_ptr<CSTransBase> ours(const Definition& d) {
    if (&d == &kTm)
        return std::make_unique<CSTransTransverseMercator>(0, 9 * kDeg, 0.9996, 500000, 0, 6378137, 1 / 298.257223563, 0);
    return std::make_unique<CSTransLambertConicConformal2sp>(46.5 * kDeg, 3 * kDeg, 49 * kDeg, 44 * kDeg, 700000, 6600000,
                                                             6378137, 1 / 298.257222101, 0);
}

struct Samples {
    std::vector<double> lat, lon, north, east;
};

const Samples& samples(const Definition& d) {
    static Samples tm, lcc;
    Samples& s = &d == &kTm ? tm : lcc;
    if (s.lat.empty()) {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> la(d.lat0 * kDeg, d.lat1 * kDeg), lo(d.lon0 * kDeg, d.lon1 * kDeg);
        auto p = ours(d);
        s.lat.resize(kPoints), s.lon.resize(kPoints), s.north.resize(kPoints), s.east.resize(kPoints);
        for (std::size_t i = 0; i < kPoints; ++i) {
            double h;
            s.lat[i] = la(random), s.lon[i] = lo(random);
            p->forward(s.lat[i], s.lon[i], 0, &s.north[i], &s.east[i], &h);
        }
    }
    return s;
}

void library(benchmark::State& state, const Definition* d, bool forward) {
    auto p = ours(*d);
    const Samples& s = samples(*d);
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            double a, b, h;
            if (forward)
                p->forward(s.lat[i], s.lon[i], 0, &a, &b, &h);
            else
                p->inverse(s.north[i], s.east[i], 0, &a, &b, &h);
            sum += a + b;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPoints);
    // FNV-1a over the bits of every result, outside the timing: the same digest
    // before and after a change that is to keep every value. The TM inverse's
    // digest is 6038936267075388620 since its latitude takes the rounding error
    // of u + du and sin 2chi, cos 2chi by algebra (73,223 of the 1,000,000
    // latitudes moved by 1 or 2 units in the last place, each figure of their
    // error against the same series in quad precision smaller or equal, no
    // longitude changed); before, 14124861976933191961. The TM forward's is
    // 17159899136230696356.
    std::uint64_t digest = 14695981039346656037ull;
    for (std::size_t i = 0; i < kPoints; ++i) {
        double r[3];
        if (forward)
            p->forward(s.lat[i], s.lon[i], 0, &r[0], &r[1], &r[2]);
        else
            p->inverse(s.north[i], s.east[i], 0, &r[0], &r[1], &r[2]);
        unsigned char bytes[2 * sizeof(double)];
        std::memcpy(bytes, r, sizeof bytes);
        for (unsigned char b : bytes) digest = (digest ^ b) * 1099511628211ull;
    }
    state.SetLabel("digest " + std::to_string(digest));
}

void projPerPoint(benchmark::State& state, const Definition* d, bool forward) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, d->proj);
    const Samples& s = samples(*d);
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            PJ_COORD c = forward ? proj_coord(s.lon[i], s.lat[i], 0, 0) : proj_coord(s.east[i], s.north[i], 0, 0);
            c = proj_trans(p, forward ? PJ_FWD : PJ_INV, c);
            sum += c.v[0] + c.v[1];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPoints);
    proj_destroy(p);
    proj_context_destroy(ctx);
}

void projArray(benchmark::State& state, const Definition* d, bool forward) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, d->proj);
    const Samples& s = samples(*d);
    std::vector<double> x(kPoints), y(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        x = forward ? s.lon : s.east;
        y = forward ? s.lat : s.north;
        state.ResumeTiming();
        proj_trans_generic(p, forward ? PJ_FWD : PJ_INV, x.data(), sizeof(double), kPoints, y.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    proj_destroy(p);
    proj_context_destroy(ctx);
}

BENCHMARK_CAPTURE(library, tm_forward, &kTm, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projPerPoint, tm_forward, &kTm, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projArray, tm_forward, &kTm, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, tm_inverse, &kTm, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projPerPoint, tm_inverse, &kTm, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projArray, tm_inverse, &kTm, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, lcc2sp_forward, &kLcc, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projPerPoint, lcc2sp_forward, &kLcc, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projArray, lcc2sp_forward, &kLcc, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, lcc2sp_inverse, &kLcc, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projPerPoint, lcc2sp_inverse, &kLcc, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(projArray, lcc2sp_inverse, &kLcc, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
