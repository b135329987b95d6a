// DWG drawings read through LibreDWG, built to WebAssembly and run by
// Node.js as a child process (dwg/dwg2dxf.mjs beside this folder): the child
// decodes the drawing and writes it as DXF text, which is read as any DXF
// drawing is, so a DWG goes wherever a DXF goes. The library's licence stays
// with that process. The child runs with a time limit, a bound on its data
// memory and on the size of the file it writes, no standard input, and dies
// with its parent.
#pragma once

#include "dxf/Drawing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cad {

struct DwgLimits {
    uint64_t maxInputBytes = uint64_t{256} << 20;
    uint32_t timeoutMs = 90'000;               // below the desktop's wait for the whole converter
    uint64_t memoryBytes = uint64_t{3} << 30;  // the child's data segment (RLIMIT_DATA)
    uint64_t maxDxfBytes = uint64_t{1} << 30;  // the DXF text it may write
};

// True when the bytes begin as a DWG file does: "AC" and a release code,
// of any version ("AC1032", "AC1009", "AC2.10").
bool LooksLikeDwg(std::string_view head);
// True when the file at path begins as a DWG file does.
bool IsDwgFile(const std::string& path);

// Reads a DWG file of Release 13 to 2018 (AC1012 to AC1032). Throws
// dxf::DxfError naming the file and why it was not read: an older or
// unknown release, no Node.js or no library installed, the library's own
// reason, a limit passed. What the library read past (a wrong CRC, classes
// it does not handle) is added to warnings when given.
dxf::Drawing ReadDwgFile(const std::string& path, const DwgLimits& limits = {}, std::vector<std::string>* warnings = nullptr);

// The Node.js program run: MZ_NODE when set, else "node" or "nodejs" found
// on PATH; empty when there is none.
std::string NodeProgram();
// The converter script run: MZ_DWG_CONVERTER when set, else the one of this
// source tree.
std::string DwgConverterScript();

}  // namespace cad
