// Helpers of the geophysics tests and benchmark. Writes GeographicLib's magnetic-model files (NAME.wmm and NAME.wmm.cof)
// for a WMM coefficient set, so that its MagneticField tool and MagneticModel
// class can evaluate the same model as the library.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "geophysics/WmmCoefficientFile.h"

namespace geophysics_test {

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tables file that the build writes beside the library.
inline const std::string kShippedTables = std::string(MZ_BINARY_DIR) + "/bin/GeoData/HtdpTables.txt";

// NAME.wmm is text; NAME.wmm.cof holds an 8-byte id, then per coefficient set
// (main field, secular variation) N and M as int32 and the C and S
// coefficients as little-endian doubles in column-major order, S without order 0.
inline void writeGeographicLibModel(const SpacialReferencing::WmmCoefficients& model, const std::string& dir,
                                    const std::string& name) {
    const int epoch = static_cast<int>(model.epoch);
    const std::string id = "WMM" + std::to_string(epoch) + "T";
    std::ofstream meta(dir + "/" + name + ".wmm");
    meta << "WMMF-1\nName " << name << "\nDescription " << model.name << " written from its .COF\n"
         << "Radius 6371200\nNumModels 1\nEpoch " << epoch << "\nDeltaEpoch 5\nMinTime " << epoch << "\nMaxTime " << epoch + 5
         << "\n"
         << "MinHeight -1000\nMaxHeight 850000\nNormalization schmidt\nByteOrder little\nID " << id << "\n";
    std::ofstream cof(dir + "/" + name + ".wmm.cof", std::ios::binary);
    cof.write(id.c_str(), 8);
    auto set = [&](const auto& g, const auto& h) {
        const std::int32_t n = SpacialReferencing::kWmmDegree, m = SpacialReferencing::kWmmDegree;
        cof.write(reinterpret_cast<const char*>(&n), 4);
        cof.write(reinterpret_cast<const char*>(&m), 4);
        for (int mm = 0; mm <= n; ++mm)
            for (int nn = mm; nn <= n; ++nn) {
                const double c = nn == 0 ? 0.0 : g[SpacialReferencing::wmmIndex(nn, mm)];
                cof.write(reinterpret_cast<const char*>(&c), 8);
            }
        for (int mm = 1; mm <= n; ++mm)
            for (int nn = mm; nn <= n; ++nn) {
                const double s = h[SpacialReferencing::wmmIndex(nn, mm)];
                cof.write(reinterpret_cast<const char*>(&s), 8);
            }
    };
    set(model.g, model.h);
    set(model.gRate, model.hRate);
}

}  // namespace geophysics_test
