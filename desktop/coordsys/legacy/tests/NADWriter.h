// Writes NADCON .las/.los pairs for the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qvx::test {

constexpr int kNC = 30, kNR = 6;
constexpr float kXMin = -100, kDX = 0.25f, kYMin = 35, kDY = 0.25f;

// Node values in arc-seconds (row r from the south, column c from the west, 1-based).
inline double Las(int r, int c) { return 0.5 + 0.1 * c + 0.01 * r * r; }
inline double Los(int r, int c) { return -1.0 + 0.02 * c * c - 0.05 * r; }

// A NADCON pair as the published files lay it out; GDAL's LOSLAS driver
// reads it alike: gdallocationinfo -valonly -geoloc test.las -99.75 35.25
// gives 0.74 (.las) and -1.02 (.los), -98.25 36 gives 1.55 and 0.03.
inline void WritePair(const std::filesystem::path& base, float angle = 0, int nr = kNR) {
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<unsigned char> b(static_cast<size_t>(kNC + 1) * 4 * (nr + 1), 0);
        std::memcpy(b.data(), "NADCON EXTRACTED REGION", 23);
        std::memcpy(&b[56], "NADGRD  ", 8);
        const int32_t ints[3] = {kNC, nr, 1};
        const float floats[5] = {kXMin, kDX, kYMin, kDY, angle};
        std::memcpy(&b[64], ints, 12);
        std::memcpy(&b[76], floats, 20);
        for (int r = 1; r <= nr; ++r)
            for (int c = 1; c <= kNC; ++c) {
                const float v = static_cast<float>(kind == 0 ? Las(r, c) : Los(r, c));
                std::memcpy(&b[static_cast<size_t>(r) * (kNC + 1) * 4 + static_cast<size_t>(c) * 4], &v, 4);
            }
        std::ofstream(base.string() + (kind == 0 ? ".las" : ".los"), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
}

}  // namespace qvx::test
