// The program's 256-colour palette (16 rows of 16 cells of 14 pixels):
// row 0 the basic colours, each later row a grey and 15 hues of one
// lightness, pastels at the top and dark shades at the bottom. Colours are
// Windows colour values 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>

namespace qvx {

constexpr int kPaletteCell = 14;
const std::array<uint32_t, 256>& PaletteColors();
// The first cell of that RGB value, or -1.
int PaletteIndexOf(uint32_t color);
// The cell under a pixel of the palette picture; -1 off the grid.
int PaletteCellAt(int x, int y);

}  // namespace qvx
