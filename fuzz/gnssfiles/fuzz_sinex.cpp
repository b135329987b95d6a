// SINEX station coordinates as the GNSS layer's reader takes them, with the
// whole matrix asked for: a file read says so with finite values and a
// symmetric matrix of its estimates; a refusal says why.
#include "gnss/files/FileKind.h"
#include "gnss/files/Sinex.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)gnss::files::KindOfText(text);
    gnss::files::SinexFile f;
    std::string error;
    if (!gnss::files::ParseSinex(text, f, error, {.WholeMatrix = true})) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const size_t n = f.Estimates.size();
    if (!f.MatrixForm.empty() && f.Covariance.size() != n * n) __builtin_trap();
    for (size_t i = 0; i < n && !f.Covariance.empty(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (!(f.Covariance[i * n + j] == f.Covariance[j * n + i]) && !std::isnan(f.Covariance[i * n + j])) __builtin_trap();
    for (const auto& s : f.Stations)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(s.X[k]) || !(s.Covariance[k][k] >= 0)) __builtin_trap();
    (void)f.Frame();
    return 0;
}
