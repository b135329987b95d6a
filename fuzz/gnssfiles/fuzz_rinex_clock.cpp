// A RINEX clock text as the GNSS layer's one reader takes it.
#include "gnss/files/RinexClock.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const bool ok = gnss::files::ReadRinexClock(
        text,
        [](const gnss::files::ClockRecord& c) {
            if (c.Satellite.empty() || !(std::fabs(c.Clock) <= 1) || !std::isfinite(c.Time)) __builtin_trap();
        },
        error);
    if (!ok && error.empty()) __builtin_trap();
    return 0;
}
