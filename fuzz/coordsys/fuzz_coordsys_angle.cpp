// Typed numbers and angles.
#include "coordsys/AngleInput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Checks the angle parser's contract: success must report a sign of 1 or -1, and failure must
// leave the value at zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double v = 0;
    int sign = 0;
    if (qvx::ParseAngleText(text, v, sign)) {
        if (sign != 1 && sign != -1) std::abort();
    } else if (v != 0) {
        std::abort();
    }
    return 0;
}
