// Lambert azimuthal equal-area on the ellipsoid (authalic latitude; oblique,
// equatorial and polar origins) and on a sphere of radius a. Closed EPSG
// formulas; the inverse authalic refinement converges to 1e-11 rad.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

class CSTransLambertAzimuthalEqualArea : public ProjectionObject<CSTransLambertAzimuthalEqualArea> {
public:
    CSTransLambertAzimuthalEqualArea(double lat0, double lon0, double falseEasting, double falseNorthing, double a, double f,
                                     double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    double q(double phi) const;

    [[maybe_unused]] double lat0_, lon0_, fe_, fn_, a_, f_, pm_;
    double e2_, e_, qp_, rq_, sinB1_, cosB1_, d_, sigma_;
};

class CSTransLambertAzimuthalEqualAreaSpherical : public ProjectionObject<CSTransLambertAzimuthalEqualAreaSpherical> {
public:
    CSTransLambertAzimuthalEqualAreaSpherical(double lat0, double lon0, double falseEasting, double falseNorthing, double a,
                                              double f, double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    [[maybe_unused]] double lat0_, lon0_, fe_, fn_, a_, f_, pm_;
    double sin0_, cos0_, sigma_;
};

}  // namespace SpacialReferencing
