// What the main map window needs of the coordinate library.
#pragma once

#include "maps/SpecialLayer.h"

#include <optional>
#include <string>

namespace qvx {

// The extent of a grid file from its description (none when unreadable).
std::optional<TGridFileBounds> GridFileBoundsFromLibrary(const std::string& path);

}  // namespace qvx
