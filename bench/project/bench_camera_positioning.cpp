// Camera-event positioning of a flight: the three spline fits through an
// hour of 1 Hz trajectory and the lever-arm step for one exposure every
// two seconds, without the database.
#include "project/EventsProcess.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_CameraPositioningFit(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    qvx::TQVX_ASCOT_Events_Process p(nullptr, nullptr);
    p.Mount.Xoffset = 1.2, p.Mount.Zoffset = 0.8;
    for (int i = 0; i < samples; ++i) {
        const double a = i * 1e-5;  // a wide turn 1000 m above the ellipsoid
        p.Trajectory.push_back({static_cast<double>(i), 4.2e6 + 3e4 * std::cos(a), 1.1e6 + 3e4 * std::sin(a), 4.6e6, 0.05, true});
    }
    for (int i = 1; i < samples - 1; i += 2) p.Events.push_back({i, i + 0.37, 1, 0.5, -0.5});
    for (auto _ : state) {
        p.Fit(0.1);
        benchmark::DoNotOptimize(p.Events.back().Camera);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.Events.size()));
}
BENCHMARK(BM_CameraPositioningFit)->Arg(3600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
