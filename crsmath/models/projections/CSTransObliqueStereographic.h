// Stereographic projections: the conformal-latitude stereographic (oblique,
// equatorial and polar; polar stereographic variant A), the EPSG Oblique
// Stereographic (Gaussian sphere, Stereo 70) and the Lebanon series grid.
// Closed formulas exact to rounding; the Lebanon inverse to 0.1 mm.
#pragma once

#include <array>

#include "ProjectionObject.h"

namespace SpacialReferencing {

// The conformal-latitude stereographic shared by MPR_OBLIQUE_STEREOGRAPHIC and
// MPR_POLAR_STEREOGRAPHIC_VARIANT_A, which differ only in thresholds.
struct ConformalStereographic {
  ConformalStereographic(double lat0, double lon0, double k0, double fe, double fn, double a,
                         double f, bool polarClass);
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

  double lat0, lon0, k0, fe, fn, a, f;
  bool polarClass;
  double e2, e, s0, c0, m0, chi0 = 0, cosChi0 = 0, sinChi0 = 0, polarP;
  bool equatorial, polar;
  double sigma;  // +1 north-polar origin, -1 south-polar
};

class CSTransObliqueStereographic : public ProjectionObject<CSTransObliqueStereographic> {
 public:
  CSTransObliqueStereographic(double lat0, double lon0, double k0, double falseEasting,
                              double falseNorthing, double a, double f, double primeMeridian)
      : core_(lat0, lon0, k0, falseEasting, falseNorthing, a, f, false), pm_(primeMeridian) {}
  static CSTransBase* createDefault() {
    return makeTrans<CSTransObliqueStereographic>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& n, double& e) const {
    return core_.project(lat, lon, n, e);
  }
  bool unproject(double n, double e, double& lat, double& lon) const {
    return core_.unproject(n, e, lat, lon);
  }

 private:
  ConformalStereographic core_;
  [[maybe_unused]] double pm_;
};

class CSTransPolarStereographicVariantA
    : public ProjectionObject<CSTransPolarStereographicVariantA> {
 public:
  CSTransPolarStereographicVariantA(double lat0, double lon0, double k0, double falseEasting,
                                    double falseNorthing, double a, double f,
                                    double primeMeridian)
      : core_(lat0, lon0, k0, falseEasting, falseNorthing, a, f, true), pm_(primeMeridian) {}
  static CSTransBase* createDefault() {
    return makeTrans<CSTransPolarStereographicVariantA>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& n, double& e) const {
    return core_.project(lat, lon, n, e);
  }
  bool unproject(double n, double e, double& lat, double& lon) const {
    return core_.unproject(n, e, lat, lon);
  }

 private:
  ConformalStereographic core_;
  [[maybe_unused]] double pm_;
};

// MPR_OBLIQUE_STEREOGRAPHIC_70: the EPSG Oblique Stereographic.
class CSTransObliqueStereographic70 : public ProjectionObject<CSTransObliqueStereographic70> {
 public:
  CSTransObliqueStereographic70(double lat0, double lon0, double k0, double falseEasting,
                                double falseNorthing, double a, double f, double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransObliqueStereographic70>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  double e2_, e_, n_, r_, c_, sinChi0_, cosChi0_, chi0_;
};

// MPR_STEREOGRAPHIC_LEBANON: double power series in the meridian term D and
// the parallel term C about the origin, with a Newton inverse.
class CSTransStereographicLebanon : public ProjectionObject<CSTransStereographicLebanon> {
 public:
  CSTransStereographicLebanon(double lat0, double lon0, double k0, double falseEasting,
                              double falseNorthing, double a, double f, double primeMeridian);
  static CSTransBase* createDefault() {
    return makeTrans<CSTransStereographicLebanon>(0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

  struct Term {
    double coefficient;
    int powC, powD;
  };

 private:
  // Grid offsets from (FN, FE) and, when wanted, their partial derivatives
  // by dPhi and dLambda.
  void series(double dPhi, double dLambda, double& dn, double& de, double* jac) const;

  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  double e2_, nk_, mk_;
  std::array<Term, 11> north_;
  std::array<Term, 8> east_;
};

}  // namespace SpacialReferencing
