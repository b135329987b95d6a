// Lambert conformal conic (1SP, 2SP, west-orientated, near-conformal) and the
// normal Mercator. Closed EPSG formulas, exact to rounding; the inverse
// latitude refinements converge to 1e-11 rad or better.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

// The 1SP cone shared by MPR_LAMBERT_CONIC_CONFORMAL_1SP and the
// west-orientated form (which negates the easting offset).
struct LambertConic1sp {
  LambertConic1sp(double lat0, double lon0, double k0, double fe, double fn, double a, double f);
  void project(double lat, double lon, double& north, double& dEast) const;
  void unproject(double north, double dEast, double& lat, double& lon) const;
  double lat0, lon0, k0, fe, fn, a, f;
  double e2, e, n, t0, F, r0;
  projmath::ConformalLatitudeSeries latitude{f};
};

class CSTransLambertConicConformal1sp : public ProjectionObject<CSTransLambertConicConformal1sp> {
 public:
  CSTransLambertConicConformal1sp(double lat0, double lon0, double k0, double falseEasting,
                                  double falseNorthing, double a, double f, double primeMeridian)
      : core_(lat0, lon0, k0, falseEasting, falseNorthing, a, f), pm_(primeMeridian) {}
  static CSTransBase* createDefault() {
    return makeTrans<CSTransLambertConicConformal1sp>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  LambertConic1sp core_;
  [[maybe_unused]] double pm_;
};

class CSTransLambertConicConformalWestOrientated
    : public ProjectionObject<CSTransLambertConicConformalWestOrientated> {
 public:
  CSTransLambertConicConformalWestOrientated(double lat0, double lon0, double k0,
                                             double falseEasting, double falseNorthing, double a,
                                             double f, double primeMeridian)
      : core_(lat0, lon0, k0, falseEasting, falseNorthing, a, f), pm_(primeMeridian) {}
  static CSTransBase* createDefault() {
    return makeTrans<CSTransLambertConicConformalWestOrientated>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& west) const;
  bool unproject(double north, double west, double& lat, double& lon) const;

 private:
  LambertConic1sp core_;
  [[maybe_unused]] double pm_;
};

class CSTransLambertConicConformal2sp : public ProjectionObject<CSTransLambertConicConformal2sp> {
 public:
  CSTransLambertConicConformal2sp(double latFalseOrigin, double lonFalseOrigin, double lat1,
                                  double lat2, double eastingFalseOrigin,
                                  double northingFalseOrigin, double a, double f,
                                  double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransLambertConicConformal2sp>(0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double latF_, lonF_, lat1_, lat2_, ef_, nf_, a_, f_, pm_;
  double e2_, e_, n_, F_, rF_, aF_;
  projmath::ConformalLatitudeSeries latitude_;
};

class CSTransLambertConicNearConformal
    : public ProjectionObject<CSTransLambertConicNearConformal> {
 public:
  CSTransLambertConicNearConformal(double lat0, double lon0, double k0, double falseEasting,
                                   double falseNorthing, double a, double f,
                                   double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransLambertConicNearConformal>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  double arc(double phi) const;
  double arcDerivative(double phi) const;

  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  double A_, cA_, cB_, cC_, cD_, cE_, s0_, r0_;
};

// MPR_MERCATOR_1SP: normal Mercator scaled by m(lat0) and by the scale factor
// when one is given (a zero or missing scale factor counts as 1).
class CSTransMercator1sp : public ProjectionObject<CSTransMercator1sp> {
 public:
  CSTransMercator1sp(double lat0, double lon0, double k0, double falseEasting,
                     double falseNorthing, double a, double f, double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransMercator1sp>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;
  double scale() const { return m0_; }

 private:
  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  double e2_, e_, m0_;
};

}  // namespace SpacialReferencing
