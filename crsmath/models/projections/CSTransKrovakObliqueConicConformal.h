// Krovak oblique conic conformal (EPSG Krovak) in its native axes: southing
// X and westing Y, positive towards south and west. Closed formulas; the
// inverse latitude refinement converges to 1e-11 rad.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

// The Krovak cone shared with the modified Krovak (S-JTSK/05).
struct KrovakCone {
    KrovakCone(double latC, double lon0, double azimuth, double latP, double kP, double a, double f);
    // Southing and westing from the cone apex; false outside the domain.
    bool project(double lat, double lon, double& xp, double& yp) const;
    // tolerance and limit of the latitude refinement; recordPrevious keeps the
    // value before the last step (the modified form).
    bool unproject(double xp, double yp, double& lat, double& lon, bool recordPrevious) const;

    double latC, lon0, azimuth, latP, kP, a, f;
    double e2, e, B, A, g0, t0, n, r0 = 0, cosAz, sinAz, tanP;
};

// The frame of the two Krovak classes: the cone, the offsets of the projection
// centre (stored; the native axes start at the cone apex) and the prime meridian.
template <class Derived>
class KrovakProjection : public CoreProjection<Derived, KrovakCone> {
public:
    KrovakProjection(double latC, double lonC, double azimuth, double latP, double kP, double eastingCentre,
                     double northingCentre, double a, double f, double primeMeridian)
        : CoreProjection<Derived, KrovakCone>(primeMeridian, latC, lonC, azimuth, latP, kP, a, f),
          e0_(eastingCentre),
          n0_(northingCentre) {}

protected:
    [[maybe_unused]] double e0_, n0_;
};

class CSTransKrovakObliqueConicConformal : public KrovakProjection<CSTransKrovakObliqueConicConformal> {
public:
    using KrovakProjection::KrovakProjection;
    bool project(double lat, double lon, double& south, double& west) const;
    bool unproject(double south, double west, double& lat, double& lon) const;
};

}  // namespace SpacialReferencing
