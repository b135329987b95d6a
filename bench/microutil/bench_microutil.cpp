// Speed of the field utility library's parsers and conversions, each beside
// a reference library doing the same work where one exists.
#include "microutil/GeodeticConversion.h"
#include "microutil/IniFile.h"
#include "microutil/LogFile.h"
#include "microutil/TextHelpers.h"
#include "microutil/Translation.h"

#include <GeographicLib/Geocentric.hpp>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// The Cartesian point is made once from radians before the loop, so only the conversion back to
// latitude, longitude and height is timed. Passing the sum to DoNotOptimize keeps all three
// results in use.
void BM_XYZ_To_BLH(benchmark::State& state) {
    double x, y, z;
    TBLH_To_XYZ(59.33 * M_PI / 180, 18.06 * M_PI / 180, 45.0, x, y, z);
    for (auto _ : state) {
        double lat, lon, h;
        TXYZ_To_BLH(x, y, z, lat, lon, h);
        benchmark::DoNotOptimize(lat + lon + h);
    }
}
BENCHMARK(BM_XYZ_To_BLH);

// The counterpart of BM_XYZ_To_BLH on the same point. GeographicLib takes its angles in degrees,
// so the values go in without the factor M_PI / 180.
void BM_GeographicLibReverse(benchmark::State& state) {
    const auto& earth = GeographicLib::Geocentric::WGS84();
    double x, y, z;
    earth.Forward(59.33, 18.06, 45.0, x, y, z);
    for (auto _ : state) {
        double lat, lon, h;
        earth.Reverse(x, y, z, lat, lon, h);
        benchmark::DoNotOptimize(lat + lon + h);
    }
}
BENCHMARK(BM_GeographicLibReverse);

void BM_IniParse(benchmark::State& state) {
    std::string text;
    // 20 sections of 50 keys give 1000 key lines, and the key names repeat from section to
    // section.
    for (int s = 0; s < 20; ++s) {
        text += "[Section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 50; ++k) text += "Key" + std::to_string(k) + "=value " + std::to_string(k) + "\n";
    }
    for (auto _ : state) {
        // A new object for each pass, so no parse starts with the entries of the one before. The
        // single lookup is timed along with the parse.
        CINIFile ini;
        ini.ParseIni(text);
        benchmark::DoNotOptimize(ini.GetIntValue(u"Section7", u"Key3", 0));
    }
    // Iterations times the text's length lets the library report bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniParse)->Unit(benchmark::kMicrosecond);

void BM_PoParse(benchmark::State& state) {
    std::string text = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    // Each translation starts with an empty msgstr and continues on the next line, so the parser
    // has to join strings. The doubled backslash leaves a two-character \n escape in the text for
    // it to decode.
    for (int i = 0; i < 1000; ++i)
        text += "msgid \"Point %s number " + std::to_string(i) + " exists\\n\"\nmsgstr \"\"\n\"Punkt %s Nummer " +
                std::to_string(i) + " existiert\\n\"\n\n";
    for (auto _ : state) {
        CGetText::TCatalogue c;
        CGetText::ParsePO(text, c);
        benchmark::DoNotOptimize(c.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PoParse)->Unit(benchmark::kMicrosecond);

void BM_StringToAngle(benchmark::State& state) {
    // The angle reader logs at level 2; a stopped log keeps the file out of the measurement.
    FinishLogging();
    for (auto _ : state) benchmark::DoNotOptimize(StringToAngle(u"N45\u00B030'15.5\"E"));
}
BENCHMARK(BM_StringToAngle);

void BM_LogLineFlushed(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "bench_microutil.log";
    CLogFile log;
    log.Start(file.string().c_str(), 0x01, 14, 3);
    // Every pass formats a string and an integer into the message, so that work is part of the
    // measured time.
    for (auto _ : state) log.LogMessage(2, "CJobDB::Open: job %s opened, version %d", "Site A", 50);
    log.Stop();
    std::filesystem::remove(file);
}
BENCHMARK(BM_LogLineFlushed);

}  // namespace

BENCHMARK_MAIN();
