// Kinematic solutions as absolute rover positions: each RTK_Results row of
// a solution (vector base → rover) is added to the best base position of
// its epoch (the base's adjusted position, else the base's own chained
// solution, else the base's navigation position), for the solution report
// table and for the track of the solution (latitude, longitude, height,
// variances, fix flag and colour by the kind of base).
#pragma once

#include "core/ProgramDatabase.h"
#include "core/MemTable.h"
#include "gnss/TimeScales.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Solution;
struct TLinePoint;

struct RLinePoint {
    double Longitude = 0, Latitude = 0, Height = 0;  // degrees, metres (ellipsoidal)
    gnss::models::GpsTime Time = 0;
    double SXX = 0, SYY = 0, SZZ = 0;  // m²
    uint8_t Fix = 0;
    uint32_t Colour = 0;  // a Windows colour value 0x00BBGGRR
};
using TArrayOfLinePoint = std::vector<RLinePoint>;

// Colours of the base kinds: "Adjust" RGB(238,171,71), "Fix" 32768, "Float" 255, others 12632256.
uint32_t BaseTypeColour(const std::string& baseType);

// The field names the solution report creates its table with.
std::vector<std::string> SolutionTableFields();

// The display coordinate system of the report: whether it is Earth-centred,
// the conversion of an ECEF position (false or NaN when it cannot convert)
// into the three shown values, and the user's linear unit.
struct RSolutionCoordSys {
    bool EarthCentred = true;
    std::function<bool(const double (&xyz)[3], double (&out)[3])> Convert;
    int LinearUnit = 7;  // metre
};

// The three local sigmas and correlations of an ECEF covariance at a
// latitude and longitude (degrees); all zero when the variances sum below 1e-6.
struct RLocalSigmas {
    double SN = 0, SE = 0, SU = 0, CNE = 0, CNU = 0, CEU = 0;
};
RLocalSigmas CovarianceXYZToNEU(double lat, double lon, double sxx, double syy, double szz, double sxy, double sxz, double syz);
// Azimuth (0..360, 90 when it cannot be computed) and zenith angle (0 when
// it cannot be computed) of a vector at its base, degrees.
double VectorAzimuth(double bx, double by, double bz, double dx, double dy, double dz);
double VectorZenithAngle(double bx, double by, double bz, double dx, double dy, double dz);

// X, Y, Z of the site of the first record set of a solution's vector; false without one.
bool BaseOfBasePosition(TXNV_Database& db, int32_t solutionID, double& x, double& y, double& z);
// The query of one solution's enabled results with absolute rover positions.
std::string BuildSolutionQuery(TXNV_Database& db, int32_t solutionID);

class TQVX_SolutionReader {
public:
    TQVX_SolutionReader(TXNV_Database& db, int32_t solutionID);
    // One row a result; nothing for an empty result.
    void FillTable(TQVX_MemTable& table, const RSolutionCoordSys& coordSys, int timeMode);
    void ReadTrack(TArrayOfLinePoint& points);

private:
    TXNV_Database& db_;
    int32_t solutionID_;
};

void WriteSolutionTable(TXNV_Database& db, int32_t solutionID, TQVX_MemTable& table, const RSolutionCoordSys& coordSys,
                        int timeMode);

// Installs the reader as the project objects' track of kinematic solutions.
void InstallSolutionTrackReader();

}  // namespace qvx
