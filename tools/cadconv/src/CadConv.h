// The converter's options and its run: read the input drawing, save it in the
// chosen version and type, render the preview beside it.
#pragma once

#include "dxf/Drawing.h"

#include <string>
#include <vector>

namespace cadconv {

enum class OutType { DWG, DXF, DXB };

struct Options {
    std::string input, output;
    dxf::DxfVersion version = dxf::DxfVersion::R12;
    OutType type = OutType::DXF;
    int height = 24, width = 24;
};

// From the arguments after the program name (at least two).
Options ParseOptions(const std::vector<std::string>& args);

// The output name without its last four characters, then ".bmp".
std::string PreviewName(const std::string& output);

// The whole conversion; messages go to print. Returns true on success.
bool Convert(const Options& options, void (*print)(const std::string&));

}  // namespace cadconv
