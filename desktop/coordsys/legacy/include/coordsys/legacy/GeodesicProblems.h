// Scale factors and meridian convergence of one point through the cogo
// library (loaded from the program folder by absolute path for the one
// computation and unloaded after it), the geodesic inverse and direct
// problems through the coordinate library's geodesic functions, and the
// vertical angles between two points.
#pragma once

#include "coordsys/legacy/LegacyTables.h"

#include <array>
#include <string>

namespace qvx {

// The definition is a TRANSFORM_LIST text, the point's three coordinates in
// the system's order; out: the combined, elevation and grid scale factors
// and the convergence (degrees). False when cogo does not load, lacks an
// entry point or fails; raises "File libcogo.so not exist" when missing.
// The library file: empty, libcogo.so of the program folder.
bool ScaleFactorsAndConvergence(const std::string& definition, const std::string& epoch, std::array<double, 4>& factors,
                                const std::array<double, 3>& point, const std::string& libraryFile = {});

class TQVX_Inverse {
public:
    // Distance, azimuth and back azimuth (azimuth at point 2 plus 180) on the
    // system's ellipsoid; the heights are not used.
    void Solve(const TQVX_CoordSys& system, double lat1, double lon1, double h1, double lat2, double lon2, double h2);
    // Both vertical angles, using the distance of the preceding Solve.
    void ComputeVerticalAngles(const TQVX_CoordSys& system, double lat1, double lon1, double h1, double lat2, double lon2,
                               double h2);

    double Flattening = 0, InverseFlattening = 0, SemiMajorAxis = 0, EccentricitySquared = 0;
    double Distance = 0, Azimuth = 0, BackAzimuth = 0, VerticalAngle12 = 0, VerticalAngle21 = 0;
};

void GeodDirect(double a, double inverseFlattening, double lat1, double lon1, double distance, double azimuth, double& lat2,
                double& lon2);
void GeodDirectWGS84(double lat1, double lon1, double distance, double azimuth, double& lat2, double& lon2);

}  // namespace qvx
