// The KML reader over N point placemarks, beside libxml2's xmllint --noout
// of the same file: the time per placemark should not grow with N, as the
// anchor's does not.
#include "kml/Coordinates.h"
#include "kml/Document.h"

#include "mztest/PointsKml.h"
#include "mztest/TestFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Removed when the program ends.
const fs::path& Folder() {
    static const mztest::TempFolder folder("bench-kml-");
    return folder.Path();
}

// The file of n placemarks, written once.
std::string Kml(int n) { return mztest::PointsKml(Folder(), n); }

void BM_KmlRead(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::ifstream in(Kml(n), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    for (auto _ : state) {
        const kml::Document doc(text);
        size_t tuples = 0;
        doc.Find("Document").ForChildren([&](const kml::Element& placemark) {
            benchmark::DoNotOptimize(placemark.FindDescendant("name").Text());
            tuples += kml::ParseCoordinates(placemark.FindDescendant("coordinates").Text()).size();
        });
        if (tuples != static_cast<size_t>(n)) state.SkipWithError("placemarks lost");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KmlRead)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_XmllintNoout(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string command = "xmllint --noout '" + Kml(n) + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_XmllintNoout)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
