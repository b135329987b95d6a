// A RINEX navigation text as the GNSS layer's one reader takes it.
#include "gnss/files/RinexNav.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    gnss::files::NavHeader header;
    std::string error;
    const bool ok = gnss::files::ReadRinexNav(
        text, header, {}, {},
        [](const gnss::files::NavRecord& r) {
            if (r.Damaged) return true;  // its values are the caller's to drop
            // What is handed on has a number, month and day in range and finite values.
            if (r.Number < 1 || r.Month < 1 || r.Month > 12 || r.Day < 1 || r.Day > 31) __builtin_trap();
            for (double v : r.Values)
                if (!std::isfinite(v)) __builtin_trap();
            return true;
        },
        error);
    if (!ok && error.empty()) __builtin_trap();
    return 0;
}
