#include "utils/ColorHelpers.h"

namespace ColorHelpers {

uint32_t ToInt(const Color& c) { return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24); }

Color FromInt(uint32_t v) { return Color{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

}  // namespace ColorHelpers
