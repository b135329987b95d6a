/*
 * Opens a list of files, one name to a line, by handing each to the reader its extension calls
 * for. Readers are optional callbacks: a kind whose reader is not set is passed over, as is an
 * unknown extension. Layers come back in the order of the names, each with whether it is to be
 * shown.
 */
#include "maps/OpenFiles.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace qvx {

std::vector<TOpenedLayer> OpenFiles(const std::string& names, const TFileReaders& r, bool* anyLine) {
    std::vector<TOpenedLayer> out;
    std::istringstream lines(names);
    std::string name;
    bool any = false;
    // A reader that returns no layer adds no entry, so the result may be shorter than the list.
    auto add = [&out](std::unique_ptr<TQVX_MapLayer> layer, bool visible) {
        if (layer) out.push_back({std::move(layer), visible});
    };
    while (std::getline(lines, name)) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (name.empty()) continue;
        any = true;
        std::string ext = std::filesystem::path(name).extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (ext == ".TAB") {
            std::unique_ptr<TQVX_MapLayer> layer = r.Raster ? r.Raster(name, ERasterKind::Tab) : nullptr;
            // A table without a picture is a MapInfo vector table.
            if (!layer && r.Shape) layer = r.Shape(name);
            add(std::move(layer), true);
        } else if (ext == ".TIF" || ext == ".TIFF") {
            if (r.Raster) add(r.Raster(name, ERasterKind::GeoTiff), true);
        } else if (ext == ".KMZ" || ext == ".KML") {
            // This reader's result is not collected here, so these files add nothing to the
            // returned list.
            if (r.Kml) r.Kml(name);
        } else if (ext == ".SHP" || ext == ".MIF") {
            if (r.Shape) add(r.Shape(name), true);
        } else if (ext == ".MAP") {
            if (r.Raster) add(r.Raster(name, ERasterKind::OziMap), true);
        } else if (ext == ".XML") {
            // Its style decides whether it shows.
            if (r.LandXml) add(r.LandXml(name), false);
        } else if (ext == ".SQLITEDB") {
            if (r.Raster) add(r.Raster(name, ERasterKind::TileDatabase), true);
        }
    }
    // Tells an empty list from one where nothing opened: "notes.txt" alone returns no layers but
    // sets this to true.
    if (anyLine) *anyLine = any;
    return out;
}

}  // namespace qvx
