// The Belgian Lambert conformal conic with two standard parallels, and the
// modified Krovak (S-JTSK/05): the Krovak cone followed by its published
// correction polynomial. Southing X and westing Y for the Krovak form.
#pragma once

#include "CSTransKrovakObliqueConicConformal.h"
#include "ProjectionObject.h"

namespace SpacialReferencing {

class CSTransLambertConicConformal2spBelgium
    : public FalseOriginProjection<CSTransLambertConicConformal2spBelgium> {
 public:
  CSTransLambertConicConformal2spBelgium(double latFalseOrigin, double lonFalseOrigin,
                                         double lat1, double lat2, double eastingFalseOrigin,
                                         double northingFalseOrigin, double a, double f,
                                         double primeMeridian);
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;
  double radiusAtFalseOrigin() const { return rF_; }

 private:
  double t(double s) const;

  double n_, F_, rF_;
};

// (dX, dY) of the S-JTSK/05 correction at a southing and westing.
void krovakModifiedCorrection(double x, double y, double& dx, double& dy);

class CSTransKrovakObliqueConicConformalV2
    : public KrovakProjection<CSTransKrovakObliqueConicConformalV2> {
 public:
  using KrovakProjection::KrovakProjection;
  bool project(double lat, double lon, double& south, double& west) const;
  bool unproject(double south, double west, double& lat, double& lon) const;
};

}  // namespace SpacialReferencing
