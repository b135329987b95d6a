// An SP3 text as the GNSS layer's one reader takes it.
#include "gnss/files/Sp3.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const bool ok = gnss::files::ReadSp3(
        text, {},
        [](const gnss::files::Sp3Position& p) {
            // What is handed on is a satellite 1-99 with a finite position inside the limit.
            if (p.Number < 1 || p.Number > 99 || !(std::fabs(p.X) <= 1e8) || !(std::fabs(p.Y) <= 1e8) ||
                !(std::fabs(p.Z) <= 1e8) || !std::isfinite(p.Time) || !std::isfinite(p.Clock))
                __builtin_trap();
        },
        error);
    if (!ok && error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
