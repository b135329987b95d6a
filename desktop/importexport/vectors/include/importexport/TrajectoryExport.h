// The epochs of kinematic baseline solutions as fixed-width text tables,
// one file a solution: time, grid and geodetic position, heights,
// velocities, accuracies, DOP, satellite counts and fix state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_Solution;
class TQVX_YQVCoordSys;
class TQVX_ProjectProperties;

struct TTrajectoryPoint {
    int64_t SecondsOfWeek = 0;  // GPS time units (0.1 ms)
    int64_t Time = 0;           // the epoch's GPS time, shown on the GPS scale
    double Northing = 0, Easting = 0, HMSL = 0;
    double Latitude = 0, Longitude = 0, HEll = 0;
    double StdDev = 0, SDHoriz = 0, SDHeight = 0;
    double VNorth = 0, VEast = 0, VUp = 0;
    double COG = 0, HzSpeed = 0;
    double HDOP = 0, VDOP = 0, PDOP = 0;
    int32_t GPS = 0, GLONASS = 0;
    int32_t Fix = 0;
};
using TArGravNavKinExportPoint = std::vector<TTrajectoryPoint>;

// Every character that a file name cannot carry becomes "_".
std::string TrajectoryFileName(const std::string& name);
std::string PadLeft(const std::string& text, int width);
std::string TrajectoryLine(const TTrajectoryPoint& point);
std::string TrajectoryText(const TArGravNavKinExportPoint& points);
void WriteTrajectory(const TArGravNavKinExportPoint& points, const std::string& fileName);
// The project geoid's undulation N (metres) at a WGS 84 latitude and
// longitude (degrees); NaN without a project, a geoid or an answer.
double MetresAboveEllipsoid(const TQVX_ProjectProperties* project, double latitude, double longitude);
// The enabled epochs of the solution in time order; false (and no epochs)
// when the first record set of its vector has no site. A receiver
// positioned alone (no vector) has Earth-centred epochs. H-MSL is the grid
// system's height when the system has a geoid, else H-Ell minus the
// project's geoid undulation (H-Ell without either).
bool BuildTrajectory(TXNV_Database& db, TQVX_Solution& solution, TQVX_YQVCoordSys& ellipsoidal, TQVX_YQVCoordSys& grid,
                     TArGravNavKinExportPoint& job, const TQVX_ProjectProperties* project = nullptr);

// One solution into the file target, several into the folder target (each
// named after its solution). Returns the solutions left out for a missing site.
std::vector<std::string> ExportTrajectories(TXNV_Database& db, const std::vector<TQVX_Solution*>& solutions,
                                            TQVX_YQVCoordSys& ellipsoidal, TQVX_YQVCoordSys& grid, const std::string& target,
                                            const TQVX_ProjectProperties* project = nullptr);

}  // namespace qvx
