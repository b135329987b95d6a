// TQVX_CoordConverterNew.Forward over 100,000 points of a Gauss-Kruger zone
// (39 E, Krassovsky) on the seven-parameter datum 5004 into WGS 84
// latitude, longitude and height, beside proj_trans of the same pipeline
// (inverse TM, cartesian, coordinate-frame Helmert, geodetic), one call a
// point each; and beside the same pipeline up to the Helmert step with
// GeographicLib's closed-form Geocentric::Reverse for its last step, the kind
// of inverse the converter computes (PROJ's own last step is Bowring's
// one-step formula: on these points both are within nanometres of each other).
// Both anchors are floors: they work in double precision throughout, while
// the converter's results are the legacy program's to the bit, its geodetic
// to cartesian step in 64-bit extended precision (computed in double words,
// with the bound that proves each rounding) and its height in extended
// precision too: that step alone takes a sixth of the converter's time.
#include "coordsys/legacy/CoordConverterNew.h"
#include "mztest/TestFolder.h"

#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <benchmark/benchmark.h>
#include <GeographicLib/Geocentric.hpp>
#include <proj.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPoints = 100000;

struct Samples {
    std::vector<double> e, n, h;
};

const Samples& samples() {
    static Samples s;
    if (s.e.empty()) {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> e(7300000, 7700000), n(5900000, 6500000), h(0, 500);
        for (std::size_t i = 0; i < kPoints; ++i) s.e.push_back(e(random)), s.n.push_back(n(random)), s.h.push_back(h(random));
    }
    return s;
}

std::uint32_t Fnv(std::uint32_t h, double a, double b, double c) {
    unsigned char bytes[3 * sizeof(double)];
    std::memcpy(bytes, &a, 8);
    std::memcpy(bytes + 8, &b, 8);
    std::memcpy(bytes + 16, &c, 8);
    for (unsigned char x : bytes) h = (h ^ x) * 16777619u;
    return h;
}

// The results of the first pass go to the file $BENCH_LEGACY_DUMP as raw
// doubles when that is set, to compare the bits of two builds with cmp.
void Dump(const std::vector<double>& values) {
    const char* path = std::getenv("BENCH_LEGACY_DUMP");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(values.data(), sizeof(double), values.size(), f);
        std::fclose(f);
    }
}

struct Database {
    std::filesystem::path dir;
    std::unique_ptr<qvx::TXNV_Database> db;
    Database() {
        dir = mztest::MakeTempFolder("bench-legacy-").string();
        db = mztest::OpenParamsCopy(dir / "Param.zqd");
        db->Execute(
            "INSERT INTO CoordSys (ID, CatID, Name, Visible, UserDefined, ProjectionID, RegionID, UnitID, L0, LAT0, "
            "ScaleFactor, FalseEasting, FalseNorthing, Local) VALUES (10000, 27, 'GK 7', True, True, 8, 5004, 7, 39, "
            "0, 1, 7500000, 0, False)");
    }
    ~Database() {
        db.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_LegacyConverter(benchmark::State& state) {
    const Samples& s = samples();
    Database d;
    qvx::TQVX_CoordSys gk(d.db.get());
    gk.Load(10000);
    qvx::TQVX_Datum wgs(d.db.get());
    wgs.Load(104);
    qvx::TQVX_CoordConverterNew c(d.db.get(), d.dir.string(), d.dir.string());
    c.SetSystems(gk, wgs);
    // The results are kept and digested with the clock stopped, as
    // proj_trans's are not.
    std::vector<double> results(3 * kPoints);
    std::uint32_t digest = 2166136261u;
    bool dumped = false;
    for (auto _ : state) {
        double sum = 0, lon, lat, h;
        double* r = results.data();
        for (std::size_t i = 0; i < kPoints; ++i) {
            c.Forward(s.e[i], s.n[i], s.h[i], lon, lat, h);
            sum += lon + lat + h;
            r[0] = lon, r[1] = lat, r[2] = h;
            r += 3;
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        digest = 2166136261u;
        for (std::size_t i = 0; i < kPoints; ++i) digest = Fnv(digest, results[3 * i], results[3 * i + 1], results[3 * i + 2]);
        if (!dumped) Dump(results);
        dumped = true;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
    // An FNV-1a digest of every result's bits: the same figure before and after a change of the converter.
    state.counters["digest"] = digest;
}

// The pipeline's steps up to the Helmert transformation, into WGS 84 cartesian.
constexpr const char* kToWgs84Cartesian =
    "+proj=pipeline +step +inv +proj=tmerc +ellps=krass +lon_0=39 +lat_0=0 +x_0=7500000 +y_0=0 "
    "+k=1 +step +proj=cart +ellps=krass +step +proj=helmert +exact +convention=coordinate_frame "
    "+x=23.57 +y=-140.95 +z=-79.8 +rx=0 +ry=-0.35 +rz=-0.79 +s=-0.22";

// proj_trans of the pipeline given, one call a point, each result given to
// last (its three components summed).
template <class Last>
void ProjRow(benchmark::State& state, const std::string& pipeline, Last last) {
    const Samples& s = samples();
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, pipeline.c_str());
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i) sum += last(proj_trans(p, PJ_FWD, proj_coord(s.e[i], s.n[i], s.h[i], 0)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
    proj_destroy(p);
    proj_context_destroy(ctx);
}

void BM_ProjTrans(benchmark::State& state) {
    state.SetLabel(
        "floor: double precision throughout, no extended-precision cartesian step or height; Bowring's one-step inverse");
    ProjRow(state, std::string(kToWgs84Cartesian) + " +step +inv +proj=cart +ellps=WGS84",
            [](const PJ_COORD& c) { return c.v[0] + c.v[1] + c.v[2]; });
}

void BM_ProjTransClosedFormInverse(benchmark::State& state) {
    state.SetLabel(
        "floor: double precision throughout, no extended-precision cartesian step or height; the converter's kind of inverse");
    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    ProjRow(state, kToWgs84Cartesian, [&wgs](const PJ_COORD& c) {
        double lat, lon, h;
        wgs.Reverse(c.v[0], c.v[1], c.v[2], lat, lon, h);
        return lon + lat + h;
    });
}

}  // namespace

BENCHMARK(BM_LegacyConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjTrans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjTransClosedFormInverse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
