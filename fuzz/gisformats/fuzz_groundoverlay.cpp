// KML ground overlays as the raster layers read them: any document loads
// layers whose pictures lie inside the KML's folder, or none.
#include "gisformats/TabFileManager.h"
#include "mztest/TestFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = [] { return mztest::MakeTempFolder("fuzz-overlay-"); }();
    const fs::path kml = dir / "doc.kml";
    std::ofstream(kml, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qvx::LoadKmlOrKmz(kml.string(), [&](std::unique_ptr<qvx::TQVX_TabFileManager> layer) {
        const auto rel = fs::path(layer->ImageFileName).lexically_relative(dir);
        if (rel.empty() || *rel.begin() == "..") std::abort();
    });
    return 0;
}
