// The normal Mercator (EPSG variant A). Closed EPSG formulas, exact to
// rounding; the inverse latitude converges to 1.5e-10 rad.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

// MPR_MERCATOR_1SP: normal Mercator scaled by m(lat0) and by the scale factor
// when one is given (a zero or missing scale factor counts as 1).
class CSTransMercator1sp : public NaturalOriginProjection<CSTransMercator1sp> {
public:
    CSTransMercator1sp(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a, double f,
                       double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
    double scale() const { return m0_; }

private:
    double m0_;
};

}  // namespace SpacialReferencing
