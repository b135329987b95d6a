/*
 * Maps a colour index from 0 to 255 to a value with blue in the high byte and red in the low one.
 * The table is filled on the first call and reused afterwards: ten fixed colours, 24 hues of ten
 * shades each, then six greys.
 */
#include "dxf/Palette.h"

#include <array>
#include <cmath>

namespace dxf {

uint32_t AciColor(int index) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        auto bgr = [](int r, int g, int b) {
            return static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r);
        };
        const uint32_t first[10] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                    0xFF0000, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
        for (int i = 0; i < 10; ++i) t[static_cast<size_t>(i)] = first[i];
        const int levels[5] = {0, 63, 127, 191, 255};
        const int intensity[5] = {255, 189, 129, 104, 79};
        for (int i = 10; i < 250; ++i) {
            // Each hue spans ten indexes: five intensities, each in a full and a paler form. Index
            // 53 has h = 4 and j = 1, so red and green are 255 and v is 189; being odd, it lifts
            // blue from 0 to p = 126, which gives 0x7EBDBD.
            const int h = (i - 10) / 10, j = ((i - 10) % 10) / 2;
            int r = 0, g = 0, b = 0;
            if (h <= 4)
                r = 255, g = levels[h];
            else if (h <= 8)
                g = 255, r = levels[8 - h];
            else if (h <= 12)
                g = 255, b = levels[h - 8];
            else if (h <= 16)
                b = 255, g = levels[16 - h];
            else if (h <= 20)
                b = 255, r = levels[h - 16];
            else
                r = 255, b = levels[24 - h];
            const double v = intensity[j];
            auto even = [&](int c) { return static_cast<int>(std::lround(v * c / 255.0)); };
            const double p = 2.0 * v / 3.0;
            auto odd = [&](int c) { return static_cast<int>(std::lround(p + (v - p) * c / 255.0)); };
            t[static_cast<size_t>(i)] = (i % 2 == 0) ? bgr(even(r), even(g), even(b)) : bgr(odd(r), odd(g), odd(b));
        }
        // The first two hues as the drawing programs' own table has them
        // (their rounding differs from the rule by one unit here and there).
        const uint32_t hues01[20] = {0x0000FF, 0xAAAAFF, 0x0000BD, 0x7E7EBD, 0x000081, 0x565681, 0x000068,
                                     0x454568, 0x00004F, 0x35354F, 0x003FFF, 0xAABFFF, 0x002EBD, 0x7E8DBD,
                                     0x001F81, 0x566081, 0x001968, 0x454E68, 0x00134F, 0x353B4F};
        // Has to run after the loop, whose entries it replaces: for index 22 the rule gives green
        // 47, this list 46.
        for (int i = 0; i < 20; ++i) t[static_cast<size_t>(10 + i)] = hues01[i];
        const uint32_t greys[6] = {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF};
        for (int i = 0; i < 6; ++i) t[static_cast<size_t>(250 + i)] = greys[i];
        return t;
    }();
    // An index outside the table gives 0, which is black.
    return index >= 0 && index < 256 ? table[static_cast<size_t>(index)] : 0;
}

}  // namespace dxf
