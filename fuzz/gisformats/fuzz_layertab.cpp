// MapInfo raster TAB files as the raster layers read them: the charset of
// the picture's name, the CoordSys clause (the program's tables, then
// GDAL's identification) and the style lines of any text; nothing else.
#include "gisformats/TabFileManager.h"
#include "mztest/TestFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = [] { return mztest::MakeTempFolder("fuzz-layertab-"); }();
    const fs::path tab = dir / "picture.TAB";
    std::ofstream(tab, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qvx::TQVX_TabFileManager layer;
    layer.LoadTab(tab.string());
    return 0;
}
