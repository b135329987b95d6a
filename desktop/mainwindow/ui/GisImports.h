// The source tree's "Import files" for GIS files: KML and KMZ files and
// project exchange documents into the field data, DWG and DXF drawings
// (through the converter) into the dynamic map layers in a system the user
// chose. Failures are shown per file; a file that fails leaves nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qvx {

class TQVX_ProcessManager;
class TXNV_Database;
class TQMV_DinLayers;
class TQVX_YQVCoordSys;

struct TGisImportPlace {
    // The field coordinate systems and reference points of the import; without one the document's alone.
    TQVX_ProcessManager* Manager = nullptr;
    TXNV_Database* Project = nullptr;
    TXNV_Database* Parameters = nullptr;
    std::string ProjectFolder;
    TQMV_DinLayers* DinLayers = nullptr;
    QWidget* Owner = nullptr;
    std::function<void(const std::string&)> ShowError;
};

// Which import a chosen filter or, without one, the files' extension asks
// for: 5 exchange document, 6 KML/KMZ, 7 DWG/DXF, 0 none of them.
int GisImportKind(const std::string& selectedFilter, const std::vector<std::string>& files);

// The import of kind 5 or 6; the number of points and lines written.
size_t ImportKmlFiles(const TGisImportPlace& place, const std::vector<std::string>& files);
// The import of kind 7 with the chooser of the system and its two options;
// the number of objects read (0 on Cancel).
size_t ImportDrawingFiles(const TGisImportPlace& place, const std::vector<std::string>& files);
// The same with a chosen system (tests and scripted runs).
size_t ImportDrawingFilesIn(const TGisImportPlace& place, const std::vector<std::string>& files, const TQVX_YQVCoordSys& system,
                            bool toggleXY, bool inverse);

}  // namespace qvx
