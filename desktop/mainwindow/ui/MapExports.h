// The main window's map exports. A DXF file is assembled in one fixed
// order: the header and tables for the extent, the layer entries of every
// visible object list, the opening of the ENTITIES section, then the
// entities, written meanwhile to a temporary file in a folder of its own
// that is removed afterwards. Coordinates are geodetic WGS 84: X the
// longitude and Y the latitude in degrees, Z the ellipsoidal height in metres.
#pragma once

#include "project/Feature.h"

#include <string>

namespace qvx {

class TQVX_ProjectLists;

// The DXF texts of the file's frame (R12, CR LF line ends).
std::string DxfHeader(const TBounds& extent);
std::string DxfBeginEntities();
std::string DxfEndOfFile();
// One LAYER table entry.
std::string DxfLayerEntry(const std::string& layer);

// Writes the visible, non-empty object lists to fileName; an invalid extent
// takes that of the lists. Raises on a write failure; the output then stays
// incomplete under its name only when the failure came after it was opened.
void ExportMapToDXF(const TQVX_ProjectLists& lists, TBounds extent, const std::string& fileName);

// The visible, non-empty object lists as shapefiles ("shp", named after the
// project and the table), MapInfo TAB ("tab") or MIF/MID ("mif") files in folder.
void ExportMapToFolder(const TQVX_ProjectLists& lists, const std::string& folder, const std::string& format,
                       const std::string& projectName);

}  // namespace qvx
