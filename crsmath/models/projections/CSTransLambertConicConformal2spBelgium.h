// The Belgian Lambert conformal conic with two standard parallels, and the
// modified Krovak (S-JTSK/05): the Krovak cone followed by its published
// correction polynomial. Southing X and westing Y for the Krovak form.
#pragma once

#include "CSTransKrovakObliqueConicConformal.h"
#include "ProjectionObject.h"

namespace SpacialReferencing {

class CSTransLambertConicConformal2spBelgium
    : public ProjectionObject<CSTransLambertConicConformal2spBelgium> {
 public:
  CSTransLambertConicConformal2spBelgium(double latFalseOrigin, double lonFalseOrigin,
                                         double lat1, double lat2, double eastingFalseOrigin,
                                         double northingFalseOrigin, double a, double f,
                                         double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransLambertConicConformal2spBelgium>(0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;
  double radiusAtFalseOrigin() const { return rF_; }

 private:
  double t(double s) const;

  [[maybe_unused]] double latF_, lonF_, lat1_, lat2_, ef_, nf_, a_, f_, pm_;
  double e2_, e_, n_, F_, rF_;
};

// (dX, dY) of the S-JTSK/05 correction at a southing and westing.
void krovakModifiedCorrection(double x, double y, double& dx, double& dy);

class CSTransKrovakObliqueConicConformalV2
    : public ProjectionObject<CSTransKrovakObliqueConicConformalV2> {
 public:
  CSTransKrovakObliqueConicConformalV2(double latC, double lonC, double azimuth, double latP,
                                       double kP, double eastingCentre, double northingCentre,
                                       double a, double f, double primeMeridian)
      : cone_(latC, lonC, azimuth, latP, kP, a, f), e0_(eastingCentre), n0_(northingCentre),
        pm_(primeMeridian) {}
  static CSTransBase* createDefault() {
    return makeTrans<CSTransKrovakObliqueConicConformalV2>(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& south, double& west) const;
  bool unproject(double south, double west, double& lat, double& lon) const;

 private:
  KrovakCone cone_;
  [[maybe_unused]] double e0_, n0_, pm_;
};

}  // namespace SpacialReferencing
