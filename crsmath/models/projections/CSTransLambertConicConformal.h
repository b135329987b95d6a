// Lambert conformal conic (1SP, 2SP, west-orientated, near-conformal).
// Closed EPSG formulas, exact to rounding; the inverse latitude refinements
// converge to 1e-11 rad or better.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

// The 1SP cone shared by MPR_LAMBERT_CONIC_CONFORMAL_1SP and the
// west-orientated form (which negates the easting offset).
struct LambertConic1sp {
    LambertConic1sp(double lat0, double lon0, double k0, double fe, double fn, double a, double f);
    // dEast is measured from the central meridian; the caller applies fe with the sign of its own
    // axis. North already includes fn.
    void project(double lat, double lon, double& north, double& dEast) const;
    // Expects dEast with fe already removed, but the full northing.
    void unproject(double north, double dEast, double& lat, double& lon) const;
    // A cone with a constant and radii the formulas can use (n = 0 is a cylinder).
    bool coneUsable() const { return n != 0 && std::isfinite(F) && std::isfinite(r0); }
    // f must stay declared before latitude, whose initialiser reads it, because members are
    // initialised in declaration order.
    double lat0, lon0, k0, fe, fn, a, f;
    // n, F and r0 share one sign, negative for an origin south of the equator; the inverse relies
    // on this.
    double e2, e, n, t0, F, r0;
    projmath::ConformalLatitudeSeries latitude{f};
};

// Adds the false easting to the shared cone, with the easting counted towards the east.
class CSTransLambertConicConformal1sp : public CoreProjection<CSTransLambertConicConformal1sp, LambertConic1sp> {
public:
    CSTransLambertConicConformal1sp(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                    double f, double primeMeridian)
        : CoreProjection(primeMeridian, lat0, lon0, k0, falseEasting, falseNorthing, a, f) {
        // Tested after the core is built, since n, F and r0 exist only then; lat0 = 0 gives n = 0
        // and an invalid object.
        if (!core_.coneUsable()) this->valid = false;
    }
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
};

// Uses the same cone as the normal 1SP class, but its second coordinate increases towards the
// west.
class CSTransLambertConicConformalWestOrientated
    : public CoreProjection<CSTransLambertConicConformalWestOrientated, LambertConic1sp> {
public:
    CSTransLambertConicConformalWestOrientated(double lat0, double lon0, double k0, double falseEasting, double falseNorthing,
                                               double a, double f, double primeMeridian)
        : CoreProjection(primeMeridian, lat0, lon0, k0, falseEasting, falseNorthing, a, f) {
        if (!core_.coneUsable()) this->valid = false;
    }
    bool project(double lat, double lon, double& north, double& west) const;
    bool unproject(double north, double west, double& lat, double& lon) const;
};

// Cone through two standard parallels, which take the place of a scale factor; coordinates count
// from a false origin that need not lie on either.
class CSTransLambertConicConformal2sp : public FalseOriginProjection<CSTransLambertConicConformal2sp> {
public:
    CSTransLambertConicConformal2sp(double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2,
                                    double eastingFalseOrigin, double northingFalseOrigin, double a, double f,
                                    double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    // aF_ is the ellipsoid axis times F_, kept so that the radius needs only one multiplication
    // per point.
    double n_, F_, rF_, aF_;
    projmath::ConformalLatitudeSeries latitude_;
};

// Replaces the exact conformal radius with a truncated series in the meridian distance, so it is
// only nearly conformal.
class CSTransLambertConicNearConformal : public NaturalOriginProjection<CSTransLambertConicNearConformal> {
public:
    CSTransLambertConicNearConformal(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                     double f, double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    // Meridian distance from the equator to phi, negative in the south.
    double arc(double phi) const;
    // Slope of arc, used for the closing Newton step of the inverse.
    double arcDerivative(double phi) const;

    // cA_ to cE_ are the arc coefficients, s0_ is the arc at the origin latitude, and r0_ is the
    // cone radius there when that latitude is positive.
    double A_, cA_, cB_, cC_, cD_, cE_, s0_, r0_;
};

}  // namespace SpacialReferencing
