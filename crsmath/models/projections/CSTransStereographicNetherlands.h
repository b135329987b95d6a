// The EPSG Oblique Stereographic in two formulations: the Dutch national grid
// form (isometric latitudes, distance and azimuth on the Gaussian sphere) and
// the double stereographic (Gauss constant, Newton inverse). Both agree to
// 1e-7 m; inverses exact to 1e-11 rad.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

class CSTransStereographicNetherlands : public NaturalOriginProjection<CSTransStereographicNetherlands> {
public:
    CSTransStereographicNetherlands(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                    double f, double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    double b0_, cosB0_, sinB0_, r_, psi0_, n_, q0_, m_;
};

class CSTransDoubleStereographic : public NaturalOriginProjection<CSTransDoubleStereographic> {
public:
    CSTransDoubleStereographic(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a, double f,
                               double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    double r_, n_, k_, nLon0_, b0_;
};

}  // namespace SpacialReferencing
