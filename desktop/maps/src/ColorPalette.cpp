#include "maps/ColorPalette.h"

#include <QColor>

#include <cmath>

namespace qvx {

namespace {
uint32_t Win(int r, int g, int b) {
    return static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r);
}

std::array<uint32_t, 256> Build() {
    std::array<uint32_t, 256> c{};
    const uint32_t basic[16] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                0x0000FF, 0xFF00FF, 0x800000, 0x808000, 0x008000, 0x008080, 0x000080, 0x800080};
    for (int i = 0; i < 16; ++i) c[static_cast<size_t>(i)] = basic[i];
    // Row 1 is the lightest (value 1, saturation 0.18), row 15 the darkest
    // (value 0.31, full saturation); the hues run round the circle in 15 steps
    // from the blue of 0x00FFD0D0. The ends of the first and last rows are
    // the program's own values.
    for (int r = 1; r < 16; ++r) {
        const int grey = r < 7 ? 0xF0 - (r - 1) * 0x10 : (r == 7 ? 0x90 : 0x70 - (r - 8) * 0x10);
        c[static_cast<size_t>(r * 16)] = Win(grey, grey, grey);
        const double t = (r - 1) / 14.0;
        const double value = 1.0 + t * (0x50 / 255.0 - 1.0);
        const double sat = (1 - 0xD0 / 255.0) + t * (1 - (1 - 0xD0 / 255.0));
        for (int j = 0; j < 15; ++j) {
            const double hue = std::fmod(240.0 + j * 24.0, 360.0);
            const QColor q =
                QColor::fromHsvF(static_cast<float>(hue / 360.0), static_cast<float>(sat), static_cast<float>(value));
            c[static_cast<size_t>(r * 16 + 1 + j)] = Win(q.red(), q.green(), q.blue());
        }
    }
    c[17] = 0xFFD0D0, c[31] = 0xFFD0E8, c[241] = 0x500000, c[255] = 0x500028;
    return c;
}
}  // namespace

const std::array<uint32_t, 256>& PaletteColors() {
    static const std::array<uint32_t, 256> colors = Build();
    return colors;
}

int PaletteIndexOf(uint32_t color) {
    const auto& c = PaletteColors();
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] == (color & 0xFFFFFF)) return static_cast<int>(i);
    return -1;
}

int PaletteCellAt(int x, int y) {
    if (x < 0 || y < 0) return -1;
    const int column = x / kPaletteCell, row = y / kPaletteCell;
    if (column > 15) return -1;
    const int cell = column + row * 16;
    return cell > 255 ? -1 : cell;
}

}  // namespace qvx
