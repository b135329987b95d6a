// An ANTEX text as the GNSS layer's one reader takes it, and the lookups
// the engine makes of what it read.
#include "gnss/files/Antex.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
