// EOV difference grids from outside files: the header check must reject
// every inconsistent file, and interpolation inside an accepted grid must
// stay inside its nodes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "projections/CSTransHungarianEovProjection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A private copy, so a read past the end is caught by the sanitizer.
    std::vector<std::uint8_t> file(data, data + size);
    SpacialReferencing::EovGrid grid;
    if (!grid.read(file.data(), file.size())) return 0;
    const double spanN = grid.nMax - grid.nMin, spanE = grid.eMax - grid.eMin;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double north = grid.nMin + spanN * i / 8, east = grid.eMin + spanE * j / 8;
            double de, dn;
            grid.interpolate(north, east, de, dn);
            grid.neighbourMean(north, east, de, dn);
        }
    return 0;
}
