// Entities as 2D segments in drawing coordinates, inserts expanded: what the
// preview draws and what DXB writes.
#pragma once

#include "dxf/Drawing.h"

#include <functional>

namespace cad::detail {

struct Segment {
    double x0, y0, x1, y1;
    int color;  // resolved AutoCAD colour index
};

// Calls sink for each straight piece of each model-space entity; arcs and
// bulges are split into short chords. Inserts nest at most 16 deep; past
// d.maxExpandedEntities entities visited it throws CadError.
void ForEachSegment(const dxf::Drawing& d, const std::function<void(const Segment&)>& sink);

}  // namespace cad::detail
