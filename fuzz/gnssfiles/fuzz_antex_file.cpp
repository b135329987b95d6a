// An ANTEX text as the GNSS layer's one reader takes it under the engine's
// and the catalogue's checks, and the lookups the engine makes of what it read.
#include "gnss/files/Antex.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        gnss::files::Antex catalogue;
        int line = 0;
        std::string why;
        if (!gnss::files::ReadAntexCatalogue(
                text, catalogue, [](std::string_view code) { return code.size() == 3; }, line, why)) {
            if (why.empty() || line <= 0) __builtin_trap();  // a refusal names its line
        } else {
            // A frequency the catalogue kept of a receiver has the tables its grid says.
            for (const auto& e : catalogue.Entries)
                for (const auto& [code, f] : e.Frequencies) {
                    if (!f.Checked) continue;
                    if (f.Noazi.size() != static_cast<size_t>(std::lround((f.Zen2 - f.Zen1) / f.DZen)) + 1) __builtin_trap();
                    for (const auto& row : f.ByAzimuth)
                        if (row.size() != f.Noazi.size()) __builtin_trap();
                }
        }
    }
    gnss::files::Antex antex;
    std::string error;
    if (!gnss::files::ParseAntex(text, antex, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (const auto& e : antex.Entries)
        for (const auto& [name, f] : e.Frequencies)
            for (double angle : {0.0, 7.5, 90.0, 200.0})
                if (!std::isfinite(f.VariationAt(angle))) __builtin_trap();
    antex.Receiver("TRM59800.00     SCIS");
    antex.Satellite("G05", 1e9);
    return 0;
}
