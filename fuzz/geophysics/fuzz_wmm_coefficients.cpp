// Coefficient files are outside text: the reader must refuse any damage
// with a reason and never accept a model with holes or non-finite values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "geophysics/WmmCoefficientFile.h"

using namespace SpacialReferencing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto model = parseWmmCoefficientFile(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!model) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (int n = 1; n <= kWmmDegree; ++n)
        for (int m = 0; m <= n; ++m)
            if (!std::isfinite(model->g[wmmIndex(n, m)]) || (m == 0 && model->h[wmmIndex(n, m)] != 0)) std::abort();
    return 0;
}
