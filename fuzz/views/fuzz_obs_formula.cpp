// User formulas of the epoch view come from the formula templates, which
// users type and store; any text must substitute and evaluate to a number
// (0 when it does not evaluate), never crash or hang.
#include "views/ObsCharts.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string formula(reinterpret_cast<const char*>(data), size);
    qvx::QVX_SE_SatObs o;
    for (int k = 0; k < 12; ++k) o.Obs[k] = k % 3 == 0 ? NAN : -3.0 + k;
    std::array<double, 10> w{};
    for (int k = 0; k < 10; ++k) w[static_cast<size_t>(k)] = 0.1 + 0.01 * k;
    const double v = qvx::EvaluateObsFormula(formula, o, w);
    if (!std::isfinite(v)) __builtin_trap();
    return 0;
}
