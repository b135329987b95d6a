// Services on project files: a new project written from the template the
// program ships, compaction in place (a compacted copy beside the file,
// synced and renamed over it, so the project is never missing), the size of
// the open project against the 2 GB limit of the format, and the copying of
// the RTK settings and of the user's own datums and coordinate systems from
// the parameter database into the project, column by column name.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace qvx {

constexpr int64_t kProjectSizeLimit = 2147483648LL;

// The template file beside the program.
std::string ProjectTemplatePath();
// Writes the template to path (replacing a file there); the file appears
// only when complete. False after showing the error.
bool WriteProjectFile(const std::string& path);
// Compacts the project at path; an empty path or one that is not a file does nothing.
void CompactProject(const std::string& path);
// -1 when the file is missing.
int64_t ProjectFileSize(const std::string& path);
double ProjectSpaceLeft(const std::string& path, int64_t extraBytes);
// Row SettingsID 1 of RTK_Settings from param onto the same row of project,
// every column the two share, matched by name.
void CopyRTKSettings(TXNV_Database& param, TXNV_Database& project);
// The project's legacy coordinate tables from the parameter database: the
// lookup tables (ProjCat, ProjType, Ellipsoid, Units) whole, the systems of
// idList (comma-separated ids) and the datums they use. Systems and datums
// the parameter database does not hold stay in the project.
void CopyProjectCoordTables(TXNV_Database& param, TXNV_Database& project, const std::string& idList);
// The visible user-defined datums and coordinate systems the project lacks.
void CopyUserCoordSys(TXNV_Database& param, TXNV_Database& project);

}  // namespace qvx
