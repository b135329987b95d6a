// The field-object model written to files: one MapInfo table (TAB or
// MIF/MID), three shapefiles, a DXF drawing with the classifier symbols of
// the points' codes as blocks, KML, the project exchange document and
// coordinate text. The source is a list of entries (the selection, or one
// receiver, map, layer or object) or null for the whole model. Database
// rows are matched to the points by PointID.
#pragma once

#include "maps/DxfExport.h"
#include "maps/Exports.h"
#include "maps/FieldObjects.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

struct TFieldCollection {
    std::vector<TQMV_ID*> Points, Objects;
    bool Empty() const { return Points.empty() && Objects.empty(); }
};
// The points and composite objects of the source's entries, once each, by id.
TFieldCollection CollectFieldObjects(const TQMV_YQV& root, const TQMV_IDList* source);

// Comment as "GeodeticType", CommentData as "DataDictionary", RecognizeText,
// Time, State as "SolutionType", CodeNum and Code from each point's own
// AldoraPoint row; a point without a row gets none.
void LoadFieldAttributes(TXNV_Database& db, const std::vector<TQMV_ID*>& points);
void ClearFieldAttributes(const std::vector<TQMV_ID*>& points);

// A composite object as one polyline (type 5), polygon (6) or, for a curve
// (22), the polyline through its points; styled as its first point.
TExportShape FieldObjectShape(const TQMV_YQVObject& o, const TExportCoords& coords);

// The name of a whole-model export: the given folder or name, the project's
// name, then the suffix ("Gis.dxf", "_Gis" …).
std::string FieldOutputName(const std::string& given, const std::string& projectName, const std::string& suffix);

// A symbol's file name made of a code: letters, digits, '-' and '_' stay,
// every other byte becomes "%XX"; never a path.
std::string SafeSymbolName(const std::string& code);

struct TFieldExportPlace {
    std::string ProjectName;
};

// path without extension; kind "tab" or "mif". Nothing when nothing is collected.
void ExportFieldMapInfo(TQMV_YQV& root, const std::string& path, const std::string& kind, bool withSystem,
                        const TQVX_DisplayCoordSys* system, const TQMV_IDList* source, const TFieldExportPlace& place);
void ExportFieldShapes(TQMV_YQV& root, bool toggleXY, bool inverse, const TQVX_DisplayCoordSys* system, const TQMV_IDList* source,
                       const std::string& path, const TFieldExportPlace& place);
// The symbol drawing of a code as DXF text: its BLOCKS section body and its
// ENTITIES body; false when the code has no drawing (the classifier gives it).
using TSymbolDrawing = std::function<bool(const std::string& code, std::string& blocks, std::string& entities)>;
// Point codes read from the rows, distinct non-empty in first-seen order;
// code k of those with a drawing names block "BC" + k (hexadecimal).
struct TSymbolBlocks {
    std::vector<std::string> Codes;
    std::vector<std::string> BlockNames;  // empty for a code without a drawing
    std::string Text;                     // the BLOCKS text of the drawings
};
TSymbolBlocks FieldSymbolBlocks(TXNV_Database& db, const std::vector<TQMV_ID*>& points, const TSymbolDrawing& drawing);
void ExportFieldDXF(TQMV_YQV& root, RDXFParams& p, const std::string& fileName, const TQMV_IDList* source,
                    const TSymbolDrawing& drawing, const TFieldExportPlace& place, int mapScale);
void ExportFieldKML(TQMV_YQV& root, const std::string& fileName, const TQMV_IDList* source, const TFieldExportPlace& place);
void ExportFieldText(TQMV_YQV& root, RTXTFile& file, const TQMV_IDList* source);
// The exchange document of the whole model (every receiver's folder),
// written when the source holds anything.
void WriteFieldProjectDocument(TQMV_YQV& root, const std::string& fileName, const TQMV_IDList* source);

class TQMV_DinLayers;

// "Export all" after the project lists: the dynamic layers and the field
// objects into the folder as "tab", "mif" or "shp" in the chosen system
// (option1: with the system's clause for MapInfo, toggle XY for shapefiles;
// option2: inverse for shapefiles).
void ExportGisLayersToFolder(TQMV_DinLayers* dinLayers, TQMV_YQV* field, const std::string& folder, const std::string& format,
                             const TQVX_DisplayCoordSys* system, bool option1, bool option2, const std::string& projectName);

}  // namespace qvx
