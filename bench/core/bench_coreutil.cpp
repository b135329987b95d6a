// XYZToBLH runs for every object on every map repaint, the text reader for
// every line of every imported file, GetStr for nearly every message: each
// beside the standard tool it competes with.
#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "mztest/TestFolder.h"

#include <GeographicLib/Geocentric.hpp>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

// Times small core routines, the first two kinds next to a library counterpart doing the same work
// on the same input. The coordinate conversions start from one point and shift x by 0.001 each
// pass, so no call repeats the last one's argument. The line readers share one generated text file
// and count its full size as bytes processed. String lookup and time conversion run alone, also
// with an argument that changes each pass.
static void BM_XYZToBLH(benchmark::State& state) {
    double x = 4455922.164831, lat, lon, h;
    for (auto _ : state) {
        qvx::XYZToBLH(x, 785699.301597, 4494419.476678, nullptr, lat, lon, h);
        benchmark::DoNotOptimize(lat);
        x += 0.001;
    }
}
BENCHMARK(BM_XYZToBLH);

static void BM_GeographicLib_Reverse(benchmark::State& state) {
    const auto& earth = GeographicLib::Geocentric::WGS84();
    double x = 4455922.164831, lat, lon, h;
    for (auto _ : state) {
        earth.Reverse(x, 785699.301597, 4494419.476678, lat, lon, h);
        benchmark::DoNotOptimize(lat);
        x += 0.001;
    }
}
BENCHMARK(BM_GeographicLib_Reverse);

namespace {
std::string MakeTextFile() {
    // The initializer runs once, on the first call. Later calls return the same path, so both
    // readers open the same file, and writing it stays outside their timed loops.
    static std::string path = [] {
        // Left for the run's later benchmarks; the system's temporary folder holds it.
        const auto dir = mztest::MakeTempFolder("bench");
        const auto p = (dir / "lines.txt").string();
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < 200000; ++i) out << "G05 21934567.123 115263821.456 -1234.567 45.0 line " << i << "\r\n";
        return p;
    }();
    return path;
}
}  // namespace

static void BM_TextFileReader_ReadLine(benchmark::State& state) {
    const auto file = MakeTextFile();
    int64_t bytes = 0;
    for (auto _ : state) {
        qvx::TQVX_TextFileReader r(file);
        std::string line;
        while (!r.Eof()) r.ReadLine(line);
        bytes += r.Size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TextFileReader_ReadLine)->Unit(benchmark::kMillisecond);

static void BM_Ifstream_Getline(benchmark::State& state) {
    const auto file = MakeTextFile();
    int64_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // getline stops at the line feed and leaves the carriage return of each CR LF ending
            // in the string, so it is taken off here.
            if (!line.empty() && line.back() == '\r') line.pop_back();
        }
        bytes += static_cast<int64_t>(std::filesystem::file_size(file));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Ifstream_Getline)->Unit(benchmark::kMillisecond);

static void BM_GetStr(benchmark::State& state) {
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qvx::GetStr(id));
        // 37 and 915 share no factor, so the walk visits every id from 0 to 914 before it repeats:
        // after 888 comes 925 % 915 = 10.
        id = (id + 37) % 915;
    }
}
BENCHMARK(BM_GetStr);

static void BM_GpsTimeToUtcCached(benchmark::State& state) {
    gnss::models::GpsTime t = qvx::EncodeGpsTime(2020, 5, 17, 0, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qvx::GpsTimeToUtc(t));
        t += 10000;
    }
}
BENCHMARK(BM_GpsTimeToUtcCached);

BENCHMARK_MAIN();
