// Text imports whose points go elsewhere than a map layer: reference points
// of the project or the library, control points typed into the open
// localization or local datum window, and the device localization file
// "loc.csv" that the device link sends.
#pragma once

#include <cstdint>
#include <string>

namespace qvx {

class TXNV_Database;
class TQVX_CoordTemplate;
class TQVX_ProcessManager;
class TQVX_YQVCoordSys;

// --- reference points ----------------------------------------------------------

struct TReferenceImportResult {
    int Added = 0;
    int32_t GroupID = 0;
};
// The file by the template (kind 1, cut by the whole separator) into table
// ReferencePoint of database: into groupID, or, when that is 0, into the
// group named like the template (made when missing). Short lines, bad cells,
// names already in the group and points that do not convert are logged and
// left out. Nothing without a template or a system.
TReferenceImportResult ImportReferencePointFile(const std::string& fileName, TXNV_Database& database, int32_t groupID,
                                                const TQVX_CoordTemplate* tmpl, const TQVX_YQVCoordSys* system,
                                                TQVX_ProcessManager* manager);

// --- control points --------------------------------------------------------------

// The point list of the open localization or local datum window as the
// import fills it: a new row, then its fields typed as texts ("Name", "EX",
// "EY", "EZ", "N", "E", "U", "RefSigmaX", "RefSigmaY", "RefSigmaZ").
class TControlPointTarget {
public:
    virtual ~TControlPointTarget() = default;
    virtual void AddRow() = 0;
    virtual void SetField(const std::string& field, const std::string& text) = 0;
};
// One row a line (a line that does not read at all still gives its row);
// latitude and longitude read in system with degree, minute and second
// texts when it is geodetic. The rows typed so far stay after Cancel.
int ImportControlPointFile(const TQVX_YQVCoordSys* system, const TQVX_CoordTemplate* tmpl, const std::string& fileName,
                           TControlPointTarget& target, TQVX_ProcessManager* manager);

// --- device localization file -------------------------------------------------------

// What the import needs of the device link window.
class TDeviceLocalizationLink {
public:
    virtual ~TDeviceLocalizationLink() = default;
    virtual std::string WorkFolder() = 0;
    // Hands "loc.csv" over and starts sending it to the checked devices.
    virtual void SendLocalization(bool localValues, bool geodeticValues, const std::string& path) = 0;
    // The work folder may go: the link removes it once it has read the file
    // it was handed (at once when nothing was handed over).
    virtual void ReleaseWorkFolder() = 0;
};
struct TDeviceLocalizationResult {
    int Lines = 0;
    bool Sent = false;
    std::string Path;
};
// Writes loc.csv from the file by the template (kind 5, cut by the whole
// separator): "name;N;E;H;;;;", "name;;;;B;L;h;" or "name;N;E;H;B;L;h;" by
// the roles the template has. With problems logged the user is asked
// "File contains an error. Export it?"; No sends nothing.
TDeviceLocalizationResult WriteDeviceLocalizationFile(const TQVX_CoordTemplate* tmpl, const std::string& fileName,
                                                      TDeviceLocalizationLink& link, TQVX_ProcessManager* manager);

// One loc.csv line; false (and no line) for a name holding ';', which would
// shift every field after it.
bool DeviceLocalizationLine(const std::string& name, bool local, const double localValues[3], bool geodetic,
                            const double geodeticValues[3], char decimalSeparator, std::string& line);

}  // namespace qvx
