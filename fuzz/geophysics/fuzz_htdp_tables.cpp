// The tables file is read from the data folder: a damaged one must be
// refused whole, and an accepted one must keep every index in range.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "geophysics/HtdpTables.h"

using namespace SpacialReferencing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto tables = htdpParseTables(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!tables) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    for (const HtdpEvent& e : tables->events)
        if (e.firstPatch < 0 || e.firstPatch + e.patchCount > static_cast<int>(tables->patches.size())) std::abort();
    if (tables->postSeismicValues.size() != 3u * 121 * 49) std::abort();
    // Use them: a few points through the whole model.
    htdpUseTables(tables);
    const double t1 = 2001.0, t2 = 2011.5;
    for (double lat : {-0.5, 0.3, 1.1})
        for (double lon : {-2.6, -1.5, 2.5}) {
            double x, y, z;
            htdpTransformPoint(&t1, 15, 1, true, lat, lon, 0, true, &x, &y, &z, &t2);
        }
    htdpUseTables(nullptr);
    return 0;
}
