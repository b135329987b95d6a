// 1,000,000 positions through convert from WGS 84 / UTM zone 32N to WGS 84
// geodetic (the inverse projection and the identity HTDP step at the system's
// epoch), beside proj_trans of the same inverse projection in this program.
// Scale factors and convergence at grid points beside PROJ's proj_factors of
// the same projection, and the inverse geodetic problem beside GeographicLib's
// Geodesic::Inverse (a floor) and beside the same results written plainly on
// it, each in this one run. BENCH_COGO_DUMP=prefix writes the
// conversion, factor and inverse results to prefix.convert, prefix.factors,
// prefix.inverse, prefix.inverse_ellipsoid and prefix.inverse_plain.
#include <GeographicLib/Geodesic.hpp>
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <algorithm>
#include <string>
#include <vector>

#include "cogo/cogo.h"
#include "cogo_test_util.h"

namespace {

constexpr int kPoints = 1000000;

struct Grid {
    double north, east;
};

// FNV-1a over the bits of the results: the same digest before and after a
// change of the library.
std::uint32_t Fnv(std::uint32_t h, double v) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    for (unsigned char x : bytes) h = (h ^ x) * 16777619u;
    return h;
}

std::vector<Grid> Points() {
    std::vector<Grid> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points.push_back({5000000 + (i % 1000) * 1000.0 + 0.123, 300000 + (i / 1000) * 400.0 + 0.456});
    return points;
}

// The results of the first pass go to $BENCH_COGO_DUMP.<name> as raw doubles
// when that is set, to compare the bits of two builds with cmp.
void Dump(const char* name, const std::vector<double>& values) {
    const char* prefix = std::getenv("BENCH_COGO_DUMP");
    if (!prefix || !*prefix) return;
    const std::string path = std::string(prefix) + "." + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(values.data(), sizeof(double), values.size(), f);
        std::fclose(f);
    }
}

// The digest of a pass's results, which go to the dump after the first
// pass; with the clock stopped.
std::uint32_t Digest(benchmark::State& state, const std::vector<double>& results, const char* name, bool& dumped) {
    state.PauseTiming();
    std::uint32_t digest = 2166136261u;
    for (double v : results) digest = Fnv(digest, v);
    if (!dumped) Dump(name, results);
    dumped = true;
    state.ResumeTiming();
    return digest;
}

void BM_CogoConvert(benchmark::State& state) {
    auto t = cogo_test::Make(cogo_test::kUtm32);
    cogo_test::Info wgs(t->coordinate_system_info(cogo_test::kWgs84Geodetic, ""));
    const std::string epoch = wgs->epoch();
    const auto points = Points();
    // Each position is a point of the grid system at the geodetic system's
    // epoch, made beforehand as proj_trans's coordinates are: a block of
    // copies is made, digested and freed with the clock stopped.
    cogo_test::Point grid(t->create_point(0, 0, 0, ""));
    grid->set_ref_time(epoch.c_str());
    constexpr std::size_t kBlock = 10000;
    std::vector<cogo_test::Point> block;
    std::vector<double> results;
    std::uint32_t digest = 0;
    bool dumped = false;
    for (auto _ : state) {
        double sum = 0;
        digest = 2166136261u;
        for (std::size_t start = 0; start < points.size(); start += kBlock) {
            state.PauseTiming();
            const std::size_t n = std::min(kBlock, points.size() - start);
            block.clear();
            for (std::size_t i = 0; i < n; ++i) block.emplace_back(grid->clone());
            state.ResumeTiming();
            for (std::size_t i = 0; i < n; ++i) {
                cogo::IPosition* q = block[i].get();
                q->set_position(points[start + i].north, points[start + i].east, 0);
                t->convert(q, cogo_test::kWgs84Geodetic);
                sum += q->latitude();
            }
            state.PauseTiming();
            for (const auto& q : block) {
                digest = Fnv(Fnv(Fnv(digest, q->latitude()), q->longitude()), q->altitude());
                if (!dumped) results.insert(results.end(), {q->latitude(), q->longitude(), q->altitude()});
            }
            state.ResumeTiming();
        }
        if (!dumped) Dump("convert", results);
        dumped = true;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["digest"] = digest;
}
BENCHMARK(BM_CogoConvert)->Unit(benchmark::kMillisecond);

void BM_ProjInverseUtm(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* inverse = proj_create(ctx,
                              "+proj=pipeline +step +inv +proj=utm +zone=32 +ellps=WGS84 +step +proj=unitconvert +xy_in=rad "
                              "+xy_out=deg +step +proj=axisswap +order=2,1");
    const auto points = Points();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& g : points) {
            PJ_COORD c = proj_coord(g.east, g.north, 0, 0);
            c = proj_trans(inverse, PJ_FWD, c);
            sum += c.v[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    proj_destroy(inverse);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjInverseUtm)->Unit(benchmark::kMillisecond);

constexpr int kFactorPoints = 100000;

void BM_CogoFactors(benchmark::State& state) {
    auto t = cogo_test::Make(cogo_test::kUtm32);
    std::vector<cogo_test::Point> points;
    for (int i = 0; i < kFactorPoints; ++i)
        points.emplace_back(t->create_point(5000000 + (i % 100) * 10000.0, 300000 + (i / 100) * 400.0, 0, ""));
    // The results are kept and digested with the clock stopped, as
    // proj_factors's are not.
    std::vector<double> results(4 * points.size());
    std::uint32_t digest = 0;
    bool dumped = false;
    for (auto _ : state) {
        double sum = 0;
        double* r = results.data();
        for (const auto& p : points) {
            double combined, elevation, grid, convergence = 0;
            t->scale_factors_and_convergence(p.get(), &combined, &elevation, &grid, &convergence);
            sum += grid + convergence;
            r[0] = combined, r[1] = elevation, r[2] = grid, r[3] = convergence;
            r += 4;
        }
        benchmark::DoNotOptimize(sum);
        digest = Digest(state, results, "factors", dumped);
    }
    state.SetItemsProcessed(state.iterations() * kFactorPoints);
    state.counters["digest"] = digest;
}
BENCHMARK(BM_CogoFactors)->Unit(benchmark::kMillisecond);

void BM_ProjFactors(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* utm = proj_create(ctx, "+proj=utm +zone=32 +ellps=WGS84");
    std::vector<PJ_COORD> points;
    for (int i = 0; i < kFactorPoints; ++i)
        points.push_back(proj_trans(utm, PJ_INV, proj_coord(300000 + (i / 100) * 400.0, 5000000 + (i % 100) * 10000.0, 0, 0)));
    for (auto _ : state) {
        double sum = 0;
        for (const auto& lp : points) {
            const PJ_FACTORS f = proj_factors(utm, lp);
            sum += f.meridional_scale + f.meridian_convergence;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFactorPoints);
    proj_destroy(utm);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjFactors)->Unit(benchmark::kMillisecond);

struct Pair {
    double lat1, lon1, lat2, lon2;
};

std::vector<Pair> Pairs() {
    std::vector<Pair> pairs;
    for (int i = 0; i < kFactorPoints; ++i)
        pairs.push_back({45 + (i % 100) * 0.01, 9 + (i / 100) * 0.001, 45.2 + (i % 77) * 0.013, 9.3 + (i % 91) * 0.007});
    return pairs;
}

// The whole inverse problem (four distances, four azimuths with the magnetic
// declination, the coordinate differences): a floor row, GeographicLib's
// Inverse gives only the ellipsoid distance and azimuths. The results are
// digested with the clock stopped.
void InverseRow(benchmark::State& state, int parts, const char* dumpName) {
    auto t = cogo_test::Make();  // WGS 84 geodetic
    std::vector<std::pair<cogo_test::Point, cogo_test::Point>> points;
    for (const auto& p : Pairs())
        points.emplace_back(t->create_point(p.lat1, p.lon1, 100, ""), t->create_point(p.lat2, p.lon2, 150, ""));
    std::vector<double> results(8 * points.size());
    std::uint32_t digest = 0;
    bool dumped = false;
    for (auto _ : state) {
        double sum = 0;
        double* r = results.data();
        for (const auto& [a, b] : points) {
            t->inverse_geodetic_problem(a.get(), b.get(), r, r + 4, nullptr, nullptr, parts);
            sum += r[0] + r[4];
            r += 8;
        }
        benchmark::DoNotOptimize(sum);
        digest = Digest(state, results, dumpName, dumped);
    }
    state.SetItemsProcessed(state.iterations() * kFactorPoints);
    state.counters["digest"] = digest;
}

void BM_CogoInverse(benchmark::State& state) {
    state.SetLabel("floor: more work than the anchor");
    InverseRow(state, cogo::kInverseAll, "inverse");
}
BENCHMARK(BM_CogoInverse)->Unit(benchmark::kMillisecond);

// The ellipsoid part alone: the ellipsoid and ground distances and the
// geodetic azimuth.
void BM_CogoInverseEllipsoid(benchmark::State& state) { InverseRow(state, cogo::kInverseEllipsoid, "inverse_ellipsoid"); }
BENCHMARK(BM_CogoInverseEllipsoid)->Unit(benchmark::kMillisecond);

// A floor: GeographicLib's Inverse gives the ellipsoid distance and azimuth
// only, and keeps nothing.
void BM_GeodesicInverse(benchmark::State& state) {
    state.SetLabel("floor: less work than the project");
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    const auto pairs = Pairs();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : pairs) {
            double s12, azi1, azi2;
            g.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);
            sum += s12 + azi1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFactorPoints);
}
BENCHMARK(BM_GeodesicInverse)->Unit(benchmark::kMillisecond);

// The ellipsoid row's own calls written plainly on GeographicLib: the
// ellipsoid distance, the ground distance at the first end's height by the
// Gaussian radius, the azimuth in [0, 360), kept in the same eight places a
// pair (the others NaN) and digested the same way, so the digest matches.
// The program makes exactly these calls, after checking that both positions
// are its own, in the geodetic system at its epoch and finite; so this row
// is where the ellipsoid row can at best arrive, a floor by one to two per
// cent.
void BM_GeodesicInverseGround(benchmark::State& state) {
    state.SetLabel("floor: the same calls on bare numbers, without the checks of the positions");
    // The ellipsoid as the project's WGS 84 has it.
    auto t = cogo_test::Make();
    cogo_test::Info wgs(t->coordinate_system_info(cogo_test::kWgs84Geodetic, ""));
    const double a = wgs->semi_major_axis(), f = wgs->flattening(), e2 = f * (2 - f);
    const GeographicLib::Geodesic g(a, f);
    constexpr double kDeg = 3.14159265358979323846 / 180, kNaN = std::numeric_limits<double>::quiet_NaN();
    struct End {
        double lat1, lon1, h1, lat2, lon2;
    };
    std::vector<End> ends;
    for (const auto& p : Pairs()) ends.push_back({p.lat1, p.lon1, 100, p.lat2, p.lon2});
    std::vector<double> results(8 * ends.size());
    std::uint32_t digest = 0;
    bool dumped = false;
    for (auto _ : state) {
        double sum = 0;
        double* r = results.data();
        for (const auto& e : ends) {
            double s12, azi1, azi2;
            g.Inverse(e.lat1, e.lon1, e.lat2, e.lon2, s12, azi1, azi2);
            const double s = std::sin(e.lat1 * kDeg);
            const double ground = s12 * (1 + e.h1 / ((1 - f) * a / (1 - e2 * s * s)));
            r[0] = s12, r[1] = kNaN, r[2] = ground, r[3] = kNaN;
            r[4] = azi1 < 0 ? azi1 + 360 : azi1, r[5] = r[6] = r[7] = kNaN;
            sum += r[0] + r[4];
            r += 8;
        }
        benchmark::DoNotOptimize(sum);
        digest = Digest(state, results, "inverse_plain", dumped);
    }
    state.SetItemsProcessed(state.iterations() * kFactorPoints);
    state.counters["digest"] = digest;
}
BENCHMARK(BM_GeodesicInverseGround)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
