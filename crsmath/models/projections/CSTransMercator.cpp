#include "CSTransMercator.h"

namespace SpacialReferencing {

using namespace projmath;

CSTransMercator1sp::CSTransMercator1sp(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                       double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
    // A 1SP Mercator carries its scale in the scale factor (EPSG variant A);
    // a latitude of origin gives the scale of that parallel. Definitions
    // without a scale factor keep the parallel's scale alone.
    m0_ = parallelRadiusRatio(e2_, lat0) * (k0 > 0 ? k0 : 1);
}

bool CSTransMercator1sp::project(double lat, double lon, double& north, double& east) const {
    const double s = std::sin(lat);
    const double am = a_ * m0_;
    east = fe_ + am * normalizeAngle(lon - lon0_);
    north = fn_ + (am / 2) * std::log(((1 + s) / (1 - s)) * std::pow((1 - e_ * s) / (1 + e_ * s), e_));
    return true;
}

bool CSTransMercator1sp::unproject(double north, double east, double& lat, double& lon) const {
    const double am = a_ * m0_;
    lon = lon0_ + (east - fe_) / am;
    const double t = std::exp(-(north - fn_) / am);
    double phi;
    latitudeFromT(e_, t, 1.5e-10, kMaxProjectionIterations, phi);
    lat = phi;
    return true;
}

}  // namespace SpacialReferencing
