// GNSS vectors and their precision in the local horizon of a point: east,
// north and up components, azimuth and elevation angle, grid differences in
// a transverse Mercator projection, and standard deviations with
// correlations rotated between the earth-centred and the local frame.
// Earth-centred values in metres on WGS 84; angles in degrees at the
// interfaces. Stateless.
#pragma once

#include "utils/Geodetic.h"

#include <array>

namespace qvx {

class TQVX_Antenna;
class TQVX_CoordSys;

using TLocVec3 = std::array<double, 3>;

// The local components of vector (dX, dY, dZ) at the base point (X, Y, Z).
// A floating-point fault leaves the outputs as they were.
void VectorToNEU(double x, double y, double z, double dx, double dy, double dz, double& east, double& north, double& up);
// The same into a record (north, east, up).
TLocVec3 VectorToNEURecord(const TLocVec3& base, const TLocVec3& vector);
// 0 <= azimuth < 360 from north; 90 when it cannot be computed.
double VectorAzimuth(const TLocVec3& base, const TLocVec3& vector);
// Above the local horizon, -90..90; 0 when it cannot be computed.
double VectorElevationAngle(const TLocVec3& base, const TLocVec3& vector);

// The transverse Mercator projection the grid differences use: central
// meridian (degrees), scale factor, false easting, false northing (applied
// south of the equator), ellipsoid.
struct TLocTMProjection {
    double CentralMeridian = 0, ScaleFactor = 0.9996, FalseEasting = 500000, FalseNorthing = 10000000;
    double SemiMajorAxis = geodetic::kWgs84SemiMajorAxis, InverseFlattening = geodetic::kWgs84InverseFlattening;
};
TLocTMProjection TMProjectionOf(const TQVX_CoordSys& legacy);
// Poder and Engsager's forward series (Krueger's series to n^4), latitude of origin 0.
void ProjectTransverseMercator(const TLocTMProjection& p, double latitude, double longitude, double& northing, double& easting);
// Grid east, grid north and height differences of the end point less those of the base.
void VectorToCoordSys(const TLocTMProjection& p, const TLocVec3& base, const TLocVec3& vector, double& dEast, double& dNorth,
                      double& dHeight);

// Precision triples: sigmas (first, second, third), correlations
// (first-second, first-third, second-third).
struct TLocPrecision {
    std::array<double, 3> Sigma{0, 0, 0};
    std::array<double, 3> Correlation{0, 0, 0};
};
// Variances of X, Y, Z and covariances XY, XZ, YZ at (latitude, longitude)
// in degrees to east, north, up sigmas with correlations EN, EU, NU; all zero
// when the variances sum below 1e-6.
TLocPrecision CovarianceXYZToNEU(const std::array<double, 3>& variances, const std::array<double, 3>& covariances,
                                 double latitude, double longitude);
TLocPrecision SigmasXYZToNEU(const TLocPrecision& xyz, double latitude, double longitude);
// result starts as the caller's values: sigmas whose input is not below 1e-6
// keep them when the input sums below 0.001.
void SigmasNEUToXYZ(const TLocPrecision& neu, double latitude, double longitude, TLocPrecision& result);

// The earth-centred vector between the reference points of two antennas at
// (X, Y, Z): the first's offsets less the second's, along the local axes.
TLocVec3 AntennaOffsetDelta(const TQVX_Antenna& first, const TQVX_Antenna& second, const TLocVec3& position);

}  // namespace qvx
