// Shapefiles and their tables come from any GIS: whatever the bytes of the
// .shp, its .shx index and the .dbf, the reader opens them or refuses them,
// and reads every record and value without a crash. The input is the sizes
// of the .shp and the .shx (two little-endian 32-bit words), then the three
// files one after the other, the .dbf taking the rest.
#include "shape/Shapefile.h"

#include "mztest/TestFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const mztest::TempFolder dir("fuzz_shape_");
    if (size < 8) return 0;
    uint32_t sizes[2];
    std::memcpy(sizes, data, sizeof sizes);
    data += 8, size -= 8;
    const size_t shp = std::min<size_t>(sizes[0], size), shx = std::min<size_t>(sizes[1], size - shp);
    const std::string base = (dir.Path() / "f").string();
    Write(base + ".shp", data, shp);
    Write(base + ".shx", data + shp, shx);
    Write(base + ".dbf", data + shp + shx, size - shp - shx);

    shape::ShapeReader r;
    if (r.Open(base + ".shp"))
        for (int i = 0; i < std::min(r.Count(), 10000); ++i) {
            const auto s = r.Read(i);
            if (s && (s->Y.size() != s->X.size() || s->Z.size() != s->X.size())) __builtin_trap();
        }
    shape::TableReader t;
    if (t.Open(base + ".dbf")) {
        (void)t.CodePage();
        const int fields = std::min(t.FieldCount(), 256), records = std::min(t.RecordCount(), 1000);
        for (int f = 0; f < fields; ++f) (void)t.FieldAt(f);
        for (int i = 0; i < records; ++i)
            for (int f = 0; f < fields; ++f)
                if (!t.IsNull(i, f)) (void)t.Text(i, f), (void)t.Integer(i, f), (void)t.Double(i, f);
    }
    return 0;
}
