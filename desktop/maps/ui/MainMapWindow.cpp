/*
 * Asks the coordinate library for a grid file's bounds, but only once that library is loaded.
 */
#include "MainMapWindow.h"

#include "coordsys/CSTrans.h"

namespace qvx {

std::optional<TGridFileBounds> GridFileBoundsFromLibrary(const std::string& path) {
    TGeoFileInfo info;
    if (!CoordLibraryLoaded() || !GetGeoFileInfo(path, info)) return std::nullopt;
    return TGridFileBounds{info.West, info.South, info.East, info.North};
}

}  // namespace qvx
