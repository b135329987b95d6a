// The AutoCAD Color Index (ACI) palette of DXF group 62.
#pragma once

#include <cstdint>

namespace dxf {

// The colour of an index as 0x00BBGGRR (the program's colour value); 0 and 7
// are black, 250 to 255 greys; 0 outside 0..255.
uint32_t AciColor(int index);

}  // namespace dxf
