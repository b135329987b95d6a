// BLQ ocean-loading files as the GNSS layer's reader takes them.
#include "gnss/files/Blq.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)gnss::files::LooksLikeBlq(text);
    std::vector<gnss::files::BlqStation> stations;
    std::string error;
    if (!gnss::files::ParseBlq(text, stations, error)) {
        if (error.empty()) __builtin_trap();  // a failure always says why
        return 0;
    }
    for (const auto& s : stations)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < gnss::files::kBlqConstituents; ++k)
                if (!(std::fabs(s.Amplitude[c][k]) <= 1) || !(std::fabs(s.Phase[c][k]) <= 360)) __builtin_trap();
    if (!stations.empty()) (void)gnss::files::FindBlqStation(stations, stations[0].Name);
    return 0;
}
