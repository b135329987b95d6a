// The map-drawing projection: the ellipsoidal oblique stereographic plane
// through the conformal latitude on WGS 84 (scale 1, false easting 50000 m,
// false northing 0), centred on an origin the owner sets. It projects on its
// own, without the coordinate library and without allocation, since map
// drawing converts every vertex. Angles in degrees, lengths in metres.
#pragma once

#include "gnss/models/Geodesy.h"

namespace qvx {

class TQVX_MapCoordSys {
public:
    TQVX_MapCoordSys();

    void SetOrigin(double latitude, double longitude);
    void ToMap(double latitude, double longitude, double& northing, double& easting) const;
    void FromMap(double northing, double easting, double& latitude, double& longitude) const;

    double OriginLatitude() const;   // degrees
    double OriginLongitude() const;  // degrees

private:
    long double phi0_ = 0, lambda0_ = 0;
    long double a_ = gnss::models::kWgs84SemiMajorAxis;
    long double e_ = 0, e2_ = 0;
    // Constants of the origin, kept so that a vertex costs no more than its own terms.
    double sinChi0_ = 0, cosChi0_ = 1, twoAm0_ = 0;
    double series_[4] = {0, 0, 0, 0};  // latitude from conformal latitude (Snyder 3-5)
};

}  // namespace qvx
