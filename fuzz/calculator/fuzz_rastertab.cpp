// The mission planner's world-map TAB reader: any text gives a list of
// finite control points, and a registration only from points that span
// both axes.
#include "calculator/WorldRaster.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qvx::TRasterTab tab = qvx::ParseRasterTab(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& p : tab.Points)
        if (!std::isfinite(p.Lon) || !std::isfinite(p.Lat) || !std::isfinite(p.X) || !std::isfinite(p.Y)) std::abort();
    double a0, a1, b0, b1;
    if (qvx::FitWorldRegistration(tab.Points, a0, a1, b0, b1) &&
        (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(b0) || !std::isfinite(b1) || a1 == 0 || b1 == 0))
        std::abort();
    return 0;
}
