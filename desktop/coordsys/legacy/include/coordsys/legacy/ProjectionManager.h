// The Oblique Stereographic projection (EPSG method 9809: a conformal sphere
// and a stereographic projection of it) of the legacy systems of category
// 21, which the converter does not hand to PROJ. Degrees in, plane units
// out; the inverse iterates the latitude to 1e-10 radian, at most 50 times.
#pragma once

#include "coordsys/legacy/LegacyTables.h"

namespace qvx {

// The method's constants for one origin, ellipsoid and scale; shared by the
// legacy systems and the Romanian transformation.
class ObliqueStereographic {
public:
    // tolerance: the inverse's last latitude change, radians.
    ObliqueStereographic(double a, double b, double lat0Deg, double lon0Deg, double k0, double fe, double fn,
                         double tolerance = 1e-10);
    // False (outputs NaN) for a non-finite input or one the method cannot map.
    bool Forward(double latDeg, double lonDeg, double& n, double& e) const;
    bool Inverse(double n, double e, double& latDeg, double& lonDeg) const;

private:
    double e_, e2_, n_, c_, chi0_, lambda0_, r2k0_, fe_, fn_, tolerance_;
};

class TQVX_ProjectionManager {
public:
    explicit TQVX_ProjectionManager(const TQVX_CoordSys& system);
    // latitude → northing, longitude → easting, in place.
    bool Forward(double& latToNorthing, double& lonToEasting) const;
    // northing → latitude, easting → longitude, in place.
    bool Inverse(double& northingToLat, double& eastingToLon) const;
    int SystemID() const { return systemId_; }

private:
    int systemId_;
    ObliqueStereographic os_;
};

}  // namespace qvx
