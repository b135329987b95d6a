// 1,000,000 positions through convert from WGS 84 / UTM zone 32N to WGS 84
// geodetic (the inverse projection and the identity HTDP step at the system's
// epoch), beside proj_trans of the same inverse projection in this program.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <string>
#include <vector>

#include "cogo/cogo.h"
#include "cogo_test_util.h"

namespace {

constexpr int kPoints = 1000000;

struct Grid {
  double north, east;
};

std::vector<Grid> Points() {
  std::vector<Grid> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i)
    points.push_back({5000000 + (i % 1000) * 1000.0 + 0.123, 300000 + (i / 1000) * 400.0 + 0.456});
  return points;
}

void BM_CogoConvert(benchmark::State& state) {
  auto t = cogo_test::Make(cogo_test::kUtm32);
  cogo_test::Info wgs(t->coordinate_system_info(cogo_test::kWgs84Geodetic, ""));
  const std::string epoch = wgs->epoch();
  const auto points = Points();
  // Each position is a copy of one in the grid system at the geodetic system's epoch.
  cogo_test::Point grid(t->create_point(0, 0, 0, ""));
  grid->set_ref_time(epoch.c_str());
  for (auto _ : state) {
    double sum = 0;
    for (const auto& g : points) {
      cogo_test::Point q(grid->clone());
      q->set_position(g.north, g.east, 0);
      t->convert(q.get(), cogo_test::kWgs84Geodetic);
      sum += q->latitude();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CogoConvert)->Unit(benchmark::kMillisecond);

void BM_ProjInverseUtm(benchmark::State& state) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* inverse = proj_create(ctx, "+proj=pipeline +step +inv +proj=utm +zone=32 +ellps=WGS84 +step +proj=unitconvert +xy_in=rad +xy_out=deg +step +proj=axisswap +order=2,1");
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

}  // namespace

BENCHMARK_MAIN();
