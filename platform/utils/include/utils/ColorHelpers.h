// Colour records of the maps databases and their packing into one integer
// (red in the low byte, then green, blue and alpha).
#pragma once

#include <cstdint>

namespace ColorHelpers {

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

uint32_t ToInt(const Color& c);
Color FromInt(uint32_t value);

}  // namespace ColorHelpers
