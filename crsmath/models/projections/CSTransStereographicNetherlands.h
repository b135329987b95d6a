// The EPSG Oblique Stereographic in two formulations: the Dutch national grid
// form (isometric latitudes, distance and azimuth on the Gaussian sphere) and
// the double stereographic (Gauss constant, Newton inverse). Both agree to
// 1e-7 m; inverses exact to 1e-11 rad.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

class CSTransStereographicNetherlands : public ProjectionObject<CSTransStereographicNetherlands> {
 public:
  CSTransStereographicNetherlands(double lat0, double lon0, double k0, double falseEasting,
                                  double falseNorthing, double a, double f, double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransStereographicNetherlands>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  double e2_, e_, b0_, cosB0_, sinB0_, r_, psi0_, n_, q0_, m_;
};

class CSTransDoubleStereographic : public ProjectionObject<CSTransDoubleStereographic> {
 public:
  CSTransDoubleStereographic(double lat0, double lon0, double k0, double falseEasting,
                             double falseNorthing, double a, double f, double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransDoubleStereographic>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  double e_, e2_, r_, n_, k_, nLon0_, b0_;
};

}  // namespace SpacialReferencing
