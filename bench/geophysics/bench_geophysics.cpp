// The World Magnetic Model one point a call over 1,000,000 points, beside
// GeographicLib's MagneticModel on the same coefficients; one HTDP forward_t
// near the 2002 Alaska earthquake (911 dislocation patches, two dates).
#include <benchmark/benchmark.h>

#include <GeographicLib/MagneticModel.hpp>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "crsmath.h"
#include "geophysics/CSTransHTDP.h"
#include "geophysics/HtdpTables.h"
#include "geophysics_test_util.h"

using namespace SpacialReferencing;

using geophysics_test::readText;

namespace {

struct Points {
    std::vector<std::array<double, 4>> p;  // latitude, longitude (degrees), height (m), date
    Points() {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), h(0, 100000), t(2020, 2025);
        p.resize(1000000);
        for (auto& q : p) q = {lat(random), lon(random), h(random), t(random)};
    }
};

const Points& points() {
    static const Points p;
    return p;
}

void BM_WmmGeoMag(benchmark::State& state) {
    const auto& p = points().p;
    std::size_t i = 0;
    WMMtype_GeoMagneticElements e;
    for (auto _ : state) {
        const auto& q = p[i++ % p.size()];
        WMM_GeoMag(q[0], q[1], q[2], q[3], &e);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_WmmGeoMag)->Iterations(1000000);

// The full set of elements and rates, as WMM_GeoMag gives them.
void BM_GeographicLibMagneticModel(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "bench-geophysics-wmm";
    std::filesystem::create_directories(dir);
    const auto model = parseWmmCoefficientFile(readText(std::string(MZ_SOURCE_DIR) + "/data/wmm/WMM2020.COF"), nullptr);
    geophysics_test::writeGeographicLibModel(*model, dir.string(), "wmmbench");
    const GeographicLib::MagneticModel mag("wmmbench", dir.string());
    const auto& p = points().p;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = p[i++ % p.size()];
        double bx, by, bz, bxt, byt, bzt, H, F, D, I, Ht, Ft, Dt, It;
        mag(q[3], q[0], q[1], q[2], bx, by, bz, bxt, byt, bzt);
        GeographicLib::MagneticModel::FieldComponents(bx, by, bz, bxt, byt, bzt, H, F, D, I, Ht, Ft, Dt, It);
        benchmark::DoNotOptimize(D);
        benchmark::DoNotOptimize(It);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GeographicLibMagneticModel)->Iterations(1000000);

// With velocity grids of zeros, so that the point near the epicentre gets
// motion, the coseismic and post-seismic terms.
void BM_HtdpForwardNearAlaska2002(benchmark::State& state) {
    std::string text = readText(geophysics_test::kShippedTables);
    std::string grids = "VELOCITY-GRIDS 197262\n";
    for (int i = 0; i < kHtdpGridValueCount / 3; ++i) grids += "0 0 0\n";
    text.insert(text.rfind("END"), grids);
    htdpUseTables(htdpParseTables(text, nullptr));
    CSTransHTDP object(2001.0, 2005.0, 6378137, 0, 0, 6378137, 0, 0, kHtdpItrf2008, kHtdpItrf2008);
    const double lat = 63.2 * M_PI / 180, lon = -146.5 * M_PI / 180;
    for (auto _ : state) {
        double in = 2001.0, out = 2005.0, x, y, z;
        benchmark::DoNotOptimize(object.forward_t(lat, lon, 0, &in, &x, &y, &z, &out));
        if (out != 2005.0) state.SkipWithError("no motion was applied");
    }
}
BENCHMARK(BM_HtdpForwardNearAlaska2002)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
