// Preview of a drawing: model space (with inserts expanded) fitted into
// width x height pixels on white paper, drawn in the AutoCAD colour index
// colours (7 as black), written as a 24-bit Windows bitmap.
#pragma once

#include "dxf/Drawing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cad {

struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
};

Raster RenderPreview(const dxf::Drawing& drawing, int width, int height);
std::string EncodeBmp24(const Raster& raster);

}  // namespace cad
