// Survey text files (template kind 8) into the field-object model of the
// project: points with their base, antenna data, comments and voice notes
// under a map named after the file, as the field devices bring them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TQMV_YQV;
class TQVX_CoordTemplate;
class TQVX_ProcessManager;
class TQVX_YQVCoordSys;
class TXNV_Database;

// The file's name without folder and without its last two extensions
// (site.a.txt gives site).
std::string SurveyMapName(const std::string& fileName);
// The reference point of the group at X, Y, Z (within 0.00009 in each
// value), added without a name when there is none; its PointID.
int32_t AddReferencePointXYZ(TXNV_Database& project, int32_t groupID, double x, double y, double z);

struct TSurveyImportResult {
    int Added = 0;
    std::string MapName;
    bool Complete = false;
};

// The files by the template in the system into one map of the model (the
// map named after the first file, under the model's receiver without a
// database id, or a new "ALDORA-KQV"). Only a template with base roles
// gives the points a base and a reference point there. Bad cells and
// points that do not convert are logged, the run goes on; points written
// before Cancel or an error stay.
TSurveyImportResult ImportSurveyFiles(const std::vector<std::string>& files, const TQVX_YQVCoordSys* system,
                                      const TQVX_CoordTemplate* tmpl, TQMV_YQV* model, TQVX_ProcessManager* manager);

// The rows of the import window (cells by column, the template holding each
// column's role, format and formula): names as the cells hold them, heights
// with either decimal separator, log lines labelled with the columns'
// captions; the map named after fileName.
TSurveyImportResult ImportSurveyRows(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                                     const TQVX_YQVCoordSys* system, const std::vector<std::string>& captions,
                                     const std::string& fileName, const std::string& caption, TQMV_YQV* model,
                                     TQVX_ProcessManager* manager);

}  // namespace qvx
