// What the CAD kit writes besides DXF (formats/dxf): binary drawing
// interchange, and the atomic save of a converted drawing.
#pragma once

#include "dxf/Drawing.h"

#include <string>

namespace cad {

// Binary drawing interchange (DXB): lines, points, circles, arcs, polylines
// and 3D faces in floating-point mode, blocks expanded; texts are left out.
std::string WriteDxb(const dxf::Drawing& drawing);

// Writes bytes under a temporary name and renames, so no half file remains;
// throws dxf::DxfError when it cannot.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace cad
