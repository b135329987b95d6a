// Points of coordinate files (template kind 3 and the built-in "Import PNEZD")
// and of simple point lists into a dynamic map layer of the open project.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQMV_DinLayers;
class TQVX_CoordTemplate;
class TQVX_ProcessManager;
class TQVX_YQVCoordSys;

struct TMapPointImportResult {
    int Added = 0;
    std::string LayerName;
    bool Complete = false;  // false after Cancel or an error (the points read are saved)
};

// The files in list order into one layer named after the first file (its
// name without folder and extension), by the template's roles in the given
// system. Bad cells and rows that do not convert go to LogImportTxt.txt in
// the project folder; the run goes on. Does nothing without a system, a
// template, a layer group or files. Cancel and errors end the run after the
// points read so far are saved; the error is then raised again.
TMapPointImportResult ImportCoordinateFiles(const std::vector<std::string>& files, const TQVX_YQVCoordSys* system,
                                            const TQVX_CoordTemplate* tmpl, TQMV_DinLayers* group, TQVX_ProcessManager* manager);

// The rows of the import window (cells by column; the template holds each
// column's role, format and formula) into the layer named layerName: heights
// with either decimal separator, names as the cells hold them, the row
// number n (1-based) when empty; log lines labelled with the columns'
// captions.
TMapPointImportResult ImportMapPointRows(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                                         const TQVX_YQVCoordSys* system, const std::vector<std::string>& captions,
                                         const std::string& layerName, const std::string& caption, TQMV_DinLayers* group,
                                         TQVX_ProcessManager* manager);

// True when the file's first line begins with "<" (after a UTF-8 mark).
bool IsXmlPointFile(const std::string& fileName);
// The reader of XML point documents (KML and the project exchange document);
// the GIS formats install theirs. Returns the reader it replaces.
using TXmlPointReader = std::function<void(const std::vector<std::string>& files)>;
TXmlPointReader SetXmlPointReader(TXmlPointReader reader);

// Point lists of the field devices: the XML files are taken out of the list
// (it changes) and handed to the XML reader; the others are read as
// comma-separated lines (not read, latitude, longitude, height, name) into
// one layer named by the full path of the first of them. Keeps no log.
TMapPointImportResult ImportPointListFiles(std::vector<std::string>& files, TQMV_DinLayers* group, TQVX_ProcessManager* manager);

}  // namespace qvx
