// Shapefiles and their tables come from any GIS: the bytes as the .shp, its
// index and its table must open as a layer or be refused, never crash.
#include "gisformats/ShapeFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = "/tmp/fuzz_shapefile_" + std::to_string(::getpid());
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        std::ofstream out(base + ext, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    qvx::TQVX_ShapeFile layer;
    (void)layer.Open(base + ".shp", [](double a, double b, double c, double& lat, double& lon, double& h) { lat = a, lon = b, h = c; },
                     false, false);
    for (const char* ext : {".shp", ".shx", ".dbf"}) std::remove((base + ext).c_str());
    return 0;
}
