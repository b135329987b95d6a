// Bias-SINEX and DCB files as the GNSS layer's code-bias reader takes them.
#include "gnss/files/CodeBias.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    gnss::files::CodeBiases b;
    std::string error;
    const bool sinex = gnss::files::LooksLikeBiasSinex(text);
    (void)gnss::files::LooksLikeDcb(text);
    if (!(sinex ? gnss::files::ParseBiasSinex(text, b, error) : gnss::files::ParseDcb(text, b, error))) {
        if (error.empty()) __builtin_trap();  // a failure always says why
        return 0;
    }
    for (const auto* rows : {&b.Osb, &b.Dsb})
        for (const auto& r : *rows) {
            if (!(std::fabs(r.Metres) <= 1e6)) __builtin_trap();
            double v = 0;
            const double t = r.Start + 1;
            if (rows == &b.Osb ? b.OsbAt(r.Station, r.Prn, r.Obs1, t, v) : b.DsbAt(r.Station, r.Prn, r.Obs1, r.Obs2, t, v))
                if (!std::isfinite(v)) __builtin_trap();
        }
    return 0;
}
