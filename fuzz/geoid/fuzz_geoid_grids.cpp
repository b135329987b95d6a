// Geoid grid files as the desktop meets them: the first byte picks the
// reader (a binary grid loaded and asked for heights, a text grid or an XYZ
// or AUSGeoid98 list imported and saved, or a downloaded body checked under
// the name the second byte picks), the rest is the file.
#include "coordsys/geoid/GeoidDownload.h"
#include "coordsys/geoid/GeoidModels.h"
#include "mztest/TestFolder.h"

#include "core/Exceptions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string folder = [] { return mztest::MakeTempFolder("fuzz-geoid-").string(); }();
    return folder;
}

std::string Write(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

const double kPoints[][2] = {{0.5, 0.5}, {-10, 45}, {170.25, -40.5}, {359.9, 0}, {20, 89.99}, {151.1, -33.1}};

qvx::TQVX_CoordSys GridSystem() {
    qvx::TQVX_CoordSys s;
    s.ID = qvx::kGeoidGridSystemId;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int kind = data[0] % 4;
    const auto sys = GridSystem();
    if (kind == 3) {
        if (size < 2) return 0;
        static const char* const kNames[] = {"a.grd", "a.bin", "a.gsb", "a.gtx", "a.tif", "a.dat"};
        const std::string name = kNames[data[1] % 6];
        const std::string path = Write(name, data + 2, size - 2);
        if (!qvx::CheckDownloadedFile(path, name).empty()) return 0;
        // A body taken as a grid of the desktop's own format must read as one or fail cleanly.
        if (size - 2 >= 5 && (std::string(reinterpret_cast<const char*>(data + 2), 5) == "TXGEO" ||
                              std::string(reinterpret_cast<const char*>(data + 2), 5) == "TULGR")) {
            qvx::TQVX_FlatGrid g(&sys);
            g.SetFileName(path);
            try {
                g.Load();
            } catch (const qvx::ExceptionQVX&) {
                return 0;
            }
            for (const auto& p : kPoints) (void)qvx::GeoidHeightOrNaN(g, p[0], p[1]);
        }
        return 0;
    }
    if (kind == 0) {
        qvx::TQVX_FlatGrid g(&sys);
        g.SetFileName(Write("grid.grd", data + 1, size - 1));
        try {
            g.Load();
        } catch (const qvx::ExceptionQVX&) {
            return 0;
        }
        for (const auto& p : kPoints) (void)qvx::GeoidHeightOrNaN(g, p[0], p[1]);
        return 0;
    }
    const std::string path = Write(kind == 1 ? "grid.txt" : "grid.xyz", data + 1, size - 1);
    qvx::TQVX_FlatGrid g(&sys);
    try {
        if (kind == 1) {
            qvx::TQVX_TextGridImport in(path);
            g.ImportText(in);
        } else {
            qvx::TQVX_XYZGridImport in(path);
            g.ImportText(in);
        }
    } catch (const qvx::ExceptionQVX&) {
        return 0;
    }
    // An import that succeeded holds the whole grid, north row first.
    if (!g.DataLoaded() || g.header.DY > 0) std::abort();
    g.SetFileName(Folder() + "/out.bin");
    g.Save();
    qvx::TQVX_FlatGrid back(&sys);
    back.SetFileName(Folder() + "/out.bin");
    back.Load();
    for (const auto& p : kPoints) (void)qvx::GeoidHeightOrNaN(back, p[0], p[1]);
    return 0;
}
