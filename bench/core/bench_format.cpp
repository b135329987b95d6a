// SQL texts are formatted for every stored epoch: the program's formatter
// beside the C library's snprintf, which it replaces.
#include "core/Format.h"

#include <benchmark/benchmark.h>

#include <cstdio>

static void BM_FormatSQL_Epoch(benchmark::State& state) {
    double t = 1234567890.1234;
    for (auto _ : state) {
        auto s = qvx::FormatSQL("SELECT * FROM Epochs WHERE GPSTime=%19.4f AND RecordsetID=%d", t, 17);
        benchmark::DoNotOptimize(s);
        t += 1;
    }
}
BENCHMARK(BM_FormatSQL_Epoch);

static void BM_Snprintf_Epoch(benchmark::State& state) {
    double t = 1234567890.1234;
    char buf[128];
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "SELECT * FROM Epochs WHERE GPSTime=%19.4f AND RecordsetID=%d", t, 17);
        benchmark::DoNotOptimize(buf);
        t += 1;
    }
}
BENCHMARK(BM_Snprintf_Epoch);

BENCHMARK_MAIN();
