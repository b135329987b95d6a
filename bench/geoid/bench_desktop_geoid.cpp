// Geoid heights on the EGM96 15' grid, beside PROJ's vgridshift (bilinear,
// grid in memory) on the same egm96_15.gtx:
// - Bilinear: the grid codec's bilinear on the flat TXGEO grid mapped from
//   its file, read as the coordinate library's geographic 3D geoid reads it
//   (interpolation code 1, radians): the same work as vgridshift.
// - FlatGrid: the desktop's flat grid, read window by window from the open
//   file with the 19 x 19 window spline (bicubic, about 1,500 multiply-adds
//   a new window against 3 for bilinear), the cost of the desktop's answer.
// Random points over the globe move the window at nearly every point; the
// sequential track (points about 2 m apart) shows the cell and window reuse.
#include "coordsys/geoid/GeoidModels.h"
#include "geoidgrid/GeoidGrid.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPoints = 1000000;
const char* const kGtx = "/usr/share/proj/egm96_15.gtx";

struct Points {
    std::vector<double> lon, lat;
};

const Points& RandomPoints() {
    static Points p;
    if (p.lon.empty()) {
        std::mt19937_64 r(42);
        std::uniform_real_distribution<double> lo(-180, 180), la(-89.9, 89.9);
        for (std::size_t i = 0; i < kPoints; ++i) p.lon.push_back(lo(r)), p.lat.push_back(la(r));
    }
    return p;
}

const Points& TrackPoints() {
    static Points p;
    if (p.lon.empty())
        for (std::size_t i = 0; i < kPoints; ++i) p.lon.push_back(5 + i * 0.00002), p.lat.push_back(40 + i * 0.00001);
    return p;
}

qvx::TQVX_CoordSys GridSystem() {
    qvx::TQVX_CoordSys s;
    s.ID = qvx::kGeoidGridSystemId;
    return s;
}

// egm96_15.gtx as a north-first TXGEO grid with the first column repeated at 180 E.
const std::string& Txgeo() {
    static std::string path;
    if (!path.empty()) return path;
    std::ifstream f(kGtx, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
    auto be = [&](std::size_t at, std::size_t n) {
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(raw[at + i]);
        return v;
    };
    auto dbl = [&](std::size_t at) {
        const uint64_t v = be(at, 8);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    };
    const int rows = static_cast<int>(be(32, 4)), cols = static_cast<int>(be(36, 4));
    const auto sys = GridSystem();
    qvx::TQVX_FlatGrid g(&sys);
    g.header.Y0 = dbl(0);
    g.header.X0 = dbl(8);
    g.header.DY = dbl(16);
    g.header.DX = dbl(24);
    g.header.X1 = g.header.X0 + cols * g.header.DX;
    g.header.Y1 = g.header.Y0 + (rows - 1) * g.header.DY;
    g.header.SetDimensions(cols + 1, rows);
    g.AllocateData();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const uint32_t v = static_cast<uint32_t>(be(40 + 4 * (static_cast<std::size_t>(r) * cols + c % cols), 4));
            float x;
            std::memcpy(&x, &v, 4);
            g.SetValue(c, r, x);
        }
    g.NormaliseRowOrder();
    path = (std::filesystem::temp_directory_path() / "bench-egm96.grd").string();
    g.SetFileName(path);
    g.Save();
    return path;
}

void Flat(benchmark::State& state, const Points& p) {
    const auto sys = GridSystem();
    qvx::TQVX_FlatGrid g(&sys);
    g.SetFileName(Txgeo());
    g.Load();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i) sum += g.Height(p.lon[i], p.lat[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void Bilinear(benchmark::State& state, const Points& p) {
    const int fd = open(Txgeo().c_str(), O_RDONLY);
    struct stat st {};
    void* map =
        fd < 0 || fstat(fd, &st) != 0 ? MAP_FAILED : mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0) close(fd);
    geoidgrid::GeoidGridHeader h;
    const auto* bytes = static_cast<const uint8_t*>(map);
    if (map == MAP_FAILED ||
        !geoidgrid::readGeoidGridHeader(bytes, static_cast<uint64_t>(st.st_size), geoidgrid::GeoidFlavour::Geographic, &h)) {
        state.SkipWithError("grid unreadable");
        if (map != MAP_FAILED) munmap(map, static_cast<size_t>(st.st_size));
        return;
    }
    constexpr double kRad = 3.14159265358979323846 / 180;
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i)
            sum += geoidgrid::geoidGridHeight(h, bytes, geoidgrid::GeoidFlavour::Geographic, p.lat[i] * kRad, p.lon[i] * kRad);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
    munmap(map, static_cast<size_t>(st.st_size));
}

void Proj(benchmark::State& state, const Points& p) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, "+proj=vgridshift +grids=egm96_15.gtx +multiplier=1");
    if (!pj) {
        state.SkipWithError("vgridshift unavailable");
        proj_context_destroy(ctx);
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < kPoints; ++i) {
            const PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(proj_torad(p.lon[i]), proj_torad(p.lat[i]), 0, 0));
            sum += c.xyz.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

void BM_BilinearRandom(benchmark::State& s) { Bilinear(s, RandomPoints()); }
void BM_BilinearTrack(benchmark::State& s) { Bilinear(s, TrackPoints()); }
void BM_FlatGridRandom(benchmark::State& s) { Flat(s, RandomPoints()); }
void BM_ProjVgridshiftRandom(benchmark::State& s) { Proj(s, RandomPoints()); }
void BM_FlatGridTrack(benchmark::State& s) { Flat(s, TrackPoints()); }
void BM_ProjVgridshiftTrack(benchmark::State& s) { Proj(s, TrackPoints()); }

}  // namespace

BENCHMARK(BM_BilinearRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlatGridRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjVgridshiftRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BilinearTrack)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlatGridTrack)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjVgridshiftTrack)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
