// The Belgian Lambert conformal conic with two standard parallels.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

class CSTransLambertConicConformal2spBelgium : public FalseOriginProjection<CSTransLambertConicConformal2spBelgium> {
public:
    // All nine parameters are doubles, so a swapped pair compiles unnoticed: here the false
    // easting comes before the false northing, while project and unproject both put north before
    // east.
    CSTransLambertConicConformal2spBelgium(double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2,
                                           double eastingFalseOrigin, double northingFalseOrigin, double a, double f,
                                           double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
    double radiusAtFalseOrigin() const { return rF_; }

private:
    double t(double s) const;

    // Both conversions are const and so cannot alter these values.
    double n_, F_, rF_;
};

}  // namespace SpacialReferencing
