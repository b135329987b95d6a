// Background files opened on the main map by their extension: registered
// rasters and MapInfo vector tables (.TAB), GeoTIFF, KML/KMZ, shapefiles and
// MIF, OziExplorer maps, LandXML and tile databases. The readers are
// pluggable (the GIS-format layer installs them, tests doubles); a reader
// that fails gives no layer and reports its own error.
#pragma once

#include "maps/MapLayers.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

enum class ERasterKind { Tab, GeoTiff, OziMap, TileDatabase };

struct TFileReaders {
    std::function<std::unique_ptr<TQVX_MapLayer>(const std::string& path, ERasterKind kind)> Raster;
    // Shapefiles, MIF and MapInfo vector tables.
    std::function<std::unique_ptr<TQVX_MapLayer>(const std::string& path)> Shape;
    // The KML background loader adds its own layers.
    std::function<void(const std::string& path)> Kml;
    std::function<std::unique_ptr<TQVX_MapLayer>(const std::string& path)> LandXml;
};

struct TOpenedLayer {
    std::unique_ptr<TQVX_MapLayer> Layer;
    bool MakeVisible = true;
};

// names: one file name a line. The layers that opened, in order; other
// extensions are skipped. anyLine is set when the text held a line.
std::vector<TOpenedLayer> OpenFiles(const std::string& names, const TFileReaders& readers, bool* anyLine = nullptr);

}  // namespace qvx
