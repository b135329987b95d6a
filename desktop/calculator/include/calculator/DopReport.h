// The DOP report of a mission plan: the DOP values and the count of
// satellites used for every whole hour of the plan, after a header of the
// project, the coordinate system, the point and the interval, written as
// "DOPReport.txt" (UTF-16LE with byte-order mark, CR LF lines) and opened
// in the system's text editor.
#pragma once

#include "calculator/MissionPlan.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProjectProperties;

// What the header shows of the project; filled from the project properties.
struct TMP_ReportProject {
    std::string Creator, Agency, ProjectName, ProjectFolder;
    int TimeMode = 2;
    int CoordKind = 1;  // 0 XYZ, 1 geodetic, 2 or 4 grid or local
    std::string DatumName = "WGS 84";
    std::string CategoryName, CoordSysName, UnitName;
    bool DecimalDegrees = false;
};

TMP_ReportProject ReportProjectOf(const TQVX_ProjectProperties& properties);

// Opens a written file; the program installs the desktop's opener. Without
// one the file is handed to xdg-open (as a program argument, never through
// a shell). Returns whether it started.
using TMP_FileOpener = std::function<bool(const std::string& path)>;
TMP_FileOpener SetReportFileOpener(TMP_FileOpener opener);
// Hands a written report to the installed opener (or xdg-open); false when nothing started.
bool OpenReportFile(const std::string& path);

class TMP_ReportManager {
public:
    TMP_ReportManager(TQVX_MissionPoints& plan, TMP_ReportProject project);

    void WriteHeader(std::vector<std::string>& lines) const;
    // The header, the column line and one row for every whole hour.
    std::vector<std::string> BuildReport() const;
    // Writes the report into the project folder and opens it; returns the
    // file's path. A file that cannot be written raises and opens nothing.
    std::string WriteReport();

    TQVX_MissionPoints& Plan;
    TQVX_MissionPoint* Point = nullptr;
    TMP_ReportProject Project;
};

// Saves lines as UTF-16LE text with a byte-order mark, each ended by CR LF.
void SaveUtf16Lines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace qvx
