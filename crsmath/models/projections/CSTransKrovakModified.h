// The modified Krovak (S-JTSK/05): the Krovak cone followed by its published
// correction polynomial. Southing X and westing Y.
#pragma once

#include "CSTransKrovakObliqueConicConformal.h"
#include "ProjectionObject.h"

namespace SpacialReferencing {

// (dX, dY) of the S-JTSK/05 correction at a southing and westing.
void krovakModifiedCorrection(double x, double y, double& dx, double& dy);

class CSTransKrovakObliqueConicConformalV2 : public KrovakProjection<CSTransKrovakObliqueConicConformalV2> {
public:
    using KrovakProjection::KrovakProjection;
    bool project(double lat, double lon, double& south, double& west) const;
    bool unproject(double south, double west, double& lat, double& lon) const;
};

}  // namespace SpacialReferencing
