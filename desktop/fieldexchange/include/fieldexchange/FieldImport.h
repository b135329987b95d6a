// Field data in the project: a folder of exchange files that a device link,
// a local job or map import or the RW5 converter returns (the MapData text
// family, MapData.xml and the "Raw Data" folder) read into the field tables
// of the open project; the look-ups by GUID and the base-coordinate and
// reference-point adders that the exchange-document import shares.
//
// The text files and MapData.xml are read in one transaction: a value that
// must be a number or a GUID and is not, or a MapData.xml that does not
// parse, ends the import with its message and leaves the project as it was.
// Every value goes to the database as a statement parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_YQVCoordSys;
class TXNV_Database;

// CoordSysID of the AldoraCoordSys row of a braced GUID; 0 when none.
int32_t FieldCoordSysIdByGuid(TXNV_Database& project, const std::string& braced);
// PointID of the AldoraPoint row of a braced GUID; 0 when none.
int32_t FieldPointIdByGuid(TXNV_Database& project, const std::string& braced);
// The same for the 36-character form without braces (any case).
int32_t FindFieldPointByGuid(TXNV_Database& project, const std::string& unbraced);
// The AldoraBaseCoord row within 0.000000009 of X, Y, Z in each value, or a
// new one at X, Y, Z; its BCoordID.
int32_t AddBaseCoordXYZ(TXNV_Database& project, double x, double y, double z);
// The reference point within 0.00009 of X, Y, Z in each value (edited), or a
// new one in the group with EX, EY, EZ and the system's element (WGS 84
// geodetic without a system); a non-empty name replaces its name, a point
// left without one is "YQV Base". A new point joins the manager's list.
int32_t AddReferencePointXYZ(TQVX_ProcessManager& manager, int32_t groupID, const std::string& name, double x, double y, double z,
                             double ex, double ey, double ez, const TQVX_YQVCoordSys* system);
// The links of the point to objects of types 0, 1 and 2 go.
void UnlinkFieldPoint(TXNV_Database& project, int32_t pointID);
// The look-up indexes of the field tables (AldoraPoint and AldoraObject by
// _GUID, AldoraCoord by PointID and CoordType, AldoraError by CoordID),
// added to a project that lacks them.
void EnsureFieldIndexes(TXNV_Database& project);

// The lines of a text file (UTF-8 or UTF-16 by its byte-order mark, UTF-8
// without one), line breaks removed.
std::vector<std::string> ReadFieldTextLines(const std::string& path);
// The same for the bytes of such a file.
std::vector<std::string> DecodeFieldText(const std::string& bytes);

// The folder (without a trailing separator) as the field map mapName; true
// when it held MapData.txt. Raises ExceptionQVX naming the file and line of
// a bad value (nothing of the text files or MapData.xml stays then).
bool ImportFieldProject(TQVX_ProcessManager& manager, const std::string& folder, const std::string& mapName);

// The device list window's geoid requests: called, while the window is
// open, with the grid and geoid files that each coordinate system of a
// returned CoordSystems.txt names (plain file names only), so that the
// device sends those missing from the geoid folder. Returns the previous one.
using FieldGeoidRequester = std::function<void(const std::vector<std::string>& files)>;
FieldGeoidRequester SetFieldGeoidRequester(FieldGeoidRequester requester);

// The coordinate-system block of the exchange text the map exports write:
// the manager's field coordinate systems with their definitions inline.
void InstallExchangeCoordSystems(TQVX_ProcessManager& manager);

// The RW5 converter's run and the import of its folder.
struct TRW5ImportOptions {
    std::string Converter;  // absolute path of rw5convert
    int TimeoutMs = 60000;  // the converter is killed beyond it
};
// Runs the converter on the file into folder, writes CoordSystems.txt with
// the system on one line and imports the folder as the map MapName.txt
// names. Raises ExceptionQVX when the converter cannot be run, fails, runs
// too long or writes no fresh MapData.txt (nothing is imported then).
void ImportRW5(TQVX_ProcessManager& manager, const TQVX_YQVCoordSys& system, const std::string& folder,
               const std::string& rw5File, const TRW5ImportOptions& options);
// The two lines of CoordSystems.txt for the system under the GUID (36
// characters, no braces); tabs and line breaks of the definition become blanks.
std::string RW5CoordSystemsText(const TQVX_YQVCoordSys& system, const std::string& guid);
// Each file through a fresh temporary folder, removed afterwards also on an
// error; the first error raises after its folder is gone.
void ImportRW5Files(TQVX_ProcessManager& manager, const TQVX_YQVCoordSys& system, const std::vector<std::string>& files,
                    const TRW5ImportOptions& options);

}  // namespace qvx
