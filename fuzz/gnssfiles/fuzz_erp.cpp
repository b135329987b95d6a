// IGS ERP files as the GNSS layer's reader takes them.
#include "gnss/files/Erp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)gnss::files::LooksLikeErp(text);
    std::vector<gnss::files::ErpRow> rows;
    std::string error;
    if (!gnss::files::ParseErp(text, rows, error)) {
        if (error.empty()) __builtin_trap();  // a failure always says why
        return 0;
    }
    for (size_t i = 1; i < rows.size(); ++i)
        if (!(rows[i].Mjd > rows[i - 1].Mjd)) __builtin_trap();
    double x = 0, y = 0;
    if (gnss::files::PoleAt(rows, rows.front().Mjd + 0.25, x, y) && !(std::fabs(x) <= 4 && std::fabs(y) <= 4)) __builtin_trap();
    return 0;
}
