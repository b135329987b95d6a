// ASCII DXF reading and writing, $ACADVER AC1009 (R12) to AC1027 (2013).
// Reading keeps the kinds of Drawing.h and counts the others it leaves out;
// writing gives R12 files without handles and R13 and later files with
// handles, owners, subclass markers and the required tables and objects.
// Texts of files before AC1021 are code page 1252 with \U+XXXX escapes; later
// files are UTF-8. Numbers are written with 16 significant digits.
#pragma once

#include "cad/Drawing.h"

#include <string>
#include <string_view>

namespace cad {

// Throws CadError with the line number of the fault.
Drawing ReadDxf(std::string_view bytes);
Drawing ReadDxfFile(const std::string& path);

std::string WriteDxf(const Drawing& drawing, DxfVersion version);

// Binary drawing interchange (DXB): lines, points, circles, arcs, polylines
// and 3D faces in floating-point mode, blocks expanded; texts are left out.
std::string WriteDxb(const Drawing& drawing);

// Writes bytes under a temporary name and renames, so no half file remains.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace cad
