// Grid files as the legacy converter meets them: the first byte picks the
// format (NTv2, a NADCON pair, Romanian shift and height grids), the rest is
// the file, and a few points are shifted through it.
#include "coordsys/legacy/NADConverter.h"
#include "coordsys/legacy/NTv2File.h"
#include "coordsys/legacy/TransRomania.h"
#include "mztest/TestFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string folder = [] { return mztest::MakeTempFolder("fuzz-legacy-").string(); }();
    return folder;
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream(Folder() + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

const double kPoints[][2] = {{0.5, 0.5}, {-99.6, 35.4}, {2.35, 48.85}, {26.1, 45.2}, {-0.001, 89.99}, {179.9, -60}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        Write("f.gsb", data, size);
        qvx::NTv2FileInfo info;
        std::string error;
        if (!qvx::TNTv2File::ReadHeaders(Folder() + "/f.gsb", info, error)) return 0;
        qvx::TNTv2File file(std::move(info));
        for (const auto& p : kPoints)
            for (bool forward : {true, false}) {
                double lat = p[1] * 3600, lon = -p[0] * 3600;
                file.Shift(forward, lat, lon);
            }
    } else if (kind == 1) {
        // Both files from the input: the .los takes the second half.
        Write("conus.las", data, size);
        Write("conus.los", data + size / 2, size - size / 2);
        for (int mode : {0, 1}) {
            qvx::TQVX_NADConverter nad(Folder());
            nad.SetMode(mode);
            for (const auto& p : kPoints) {
                nad.Lon = p[0];
                nad.Lat = p[1];
                nad.Convert();
            }
        }
        Write("conus.los", data, size);
        qvx::TQVX_NADConverter same(Folder());
        same.SetMode(0);
        for (const auto& p : kPoints) {
            same.Lon = p[0];
            same.Lat = p[1];
            same.Convert();
        }
    } else {
        Write("ETRS89_Stereo30_2DJ.RGD", data, size);
        Write("EGG97_QGRJ.RGD", data, size);
        qvx::TQVX_TransRomania t(Folder());
        for (const auto& p : kPoints) {
            t.Forward = true;
            t.Lon = p[0];
            t.Lat = p[1];
            t.h = 100;
            t.Execute();
            t.Forward = false;
            t.E = 100000 + p[0] * 10000;
            t.N = 100000 + p[1] * 10000;
            t.Execute();
        }
    }
    return 0;
}
