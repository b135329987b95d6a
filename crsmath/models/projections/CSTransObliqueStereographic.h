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
    ConformalStereographic(double lat0, double lon0, double k0, double fe, double fn, double a, double f, bool polarClass);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

    double lat0, lon0, k0, fe, fn, a, f;
    bool polarClass;
    double e2, e, s0, c0, m0, chi0 = 0, cosChi0 = 0, sinChi0 = 0, polarP;
    bool equatorial, polar;
    double sigma;  // +1 north-polar origin, -1 south-polar
};

class CSTransObliqueStereographic : public CoreProjection<CSTransObliqueStereographic, ConformalStereographic> {
public:
    CSTransObliqueStereographic(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                double f, double primeMeridian)
        : CoreProjection(primeMeridian, lat0, lon0, k0, falseEasting, falseNorthing, a, f, false) {}
};

class CSTransPolarStereographicVariantA : public CoreProjection<CSTransPolarStereographicVariantA, ConformalStereographic> {
public:
    CSTransPolarStereographicVariantA(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                      double f, double primeMeridian)
        : CoreProjection(primeMeridian, lat0, lon0, k0, falseEasting, falseNorthing, a, f, true) {}
};

// MPR_OBLIQUE_STEREOGRAPHIC_70: the EPSG Oblique Stereographic.
class CSTransObliqueStereographic70 : public NaturalOriginProjection<CSTransObliqueStereographic70> {
public:
    CSTransObliqueStereographic70(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                  double f, double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    double n_, r_, c_, sinChi0_, cosChi0_, chi0_;
};

// MPR_STEREOGRAPHIC_LEBANON: double power series in the meridian term D and
// the parallel term C about the origin, with a Newton inverse.
class CSTransStereographicLebanon : public NaturalOriginProjection<CSTransStereographicLebanon> {
public:
    CSTransStereographicLebanon(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                double f, double primeMeridian);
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

    double nk_, mk_;
    std::array<Term, 11> north_;
    std::array<Term, 8> east_;
};

}  // namespace SpacialReferencing
