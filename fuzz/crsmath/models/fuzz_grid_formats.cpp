// Grid files come from users and downloads: every reader must reject a
// damaged file without reading past its end. The first byte chooses the
// extension, the rest is the file.
#include <cmath>
#include <cstdint>
#include <vector>

#include "grids/GeoFileInformation.h"
#include "geoidgrid/GeoidGrid.h"

using namespace SpacialReferencing;
using namespace geoidgrid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".bin", ".dat", ".byn", ".gsb", ".asc", ".las", ".94", ".csv", ".xyz"};
    if (size < 1) return 0;
    const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    // An exact-size copy, so that any read beyond the file is caught.
    std::vector<std::uint8_t> file(data + 1, data + size);
    const std::uint8_t* bytes = file.empty() ? nullptr : file.data();
    _GEO_FILE_INFORMATION info;
    DescribeGridBytes(bytes ? bytes : data, file.size(), extension, &info);

    for (GeoidFlavour flavour : {GeoidFlavour::Grid, GeoidFlavour::Geographic}) {
        GeoidGridHeader header;
        if (!readGeoidGridHeader(bytes, file.size(), flavour, &header)) continue;
        for (int a = 0; a <= 3; ++a) {
            for (int b = 0; b <= 3; ++b) {
                const double x = header.south + a * (header.north - header.south) / 3;
                const double y = header.west + b * (header.east - header.west) / 3;
                if (std::isfinite(x) && std::isfinite(y)) (void)geoidGridHeight(header, bytes, flavour, x, y);
            }
        }
    }
    return 0;
}
