// Drawings come from any CAD program through the converter, and symbol
// drawings from classifier packages: any bytes must read in the three modes
// or be refused with the program's own exception.
#include "gisformats/DxfImport.h"

#include "core/Exceptions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_dxfimport_" + std::to_string(::getpid()) + ".dxf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int mode = 0; mode < 3; ++mode) {
        try {
            qvx::TDXFImport reader(path, mode);
            reader.Convert = [](double a, double b, double c, double& x, double& y, double& z) { x = a, y = b, z = c; };
            reader.ReadFile();
        } catch (const qvx::ExceptionQVX&) {
        }
    }
    std::remove(path.c_str());
    return 0;
}
