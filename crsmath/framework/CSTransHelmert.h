// Seven-parameter datum shift on earth-centred coordinates (translations in
// metres, small-angle rotations in radians, scale difference as a ratio),
// optionally wrapped by geodetic models of the source and target ellipsoids
// so that it takes and gives latitude, longitude and height.
#pragma once

#include <optional>

#include "CSTransGeodetic.h"

namespace SpacialReferencing {

// The seven parameters in their constructor order.
struct HelmertParameters {
    double tx = 0, ty = 0, tz = 0, rx = 0, ry = 0, rz = 0, ds = 0;
};

// An ellipsoid as the TRANSFORM_LIST gives it: semi-major axis, flattening,
// Greenwich longitude of the prime meridian.
struct EllipsoidParameters {
    double a = 0, f = 0, primeMeridian = 0;
    // A side with an undefined or non-positive axis works in earth-centred coordinates.
    std::optional<CSTransGeodetic> model() const;
};

// The shared steps: wrap, v' = T + m R v (or its inverse), unwrap.
class HelmertSteps {
public:
    struct Matrix {
        double m[3][3];
    };
    HelmertSteps(const EllipsoidParameters& source, const EllipsoidParameters& target)
        : source_(source.model()), target_(target.model()) {}

    bool forward(const double T[3], double scale, const Matrix& R, double x, double y, double z, double* ox, double* oy,
                 double* oz) const;
    // v = (1/m) Rinv (v' - T).
    bool inverse(const double T[3], double scale, const Matrix& Rinv, double x, double y, double z, double* ox, double* oy,
                 double* oz) const;

private:
    bool run(const std::optional<CSTransGeodetic>& from, const std::optional<CSTransGeodetic>& to, bool forward,
             const double T[3], double scale, const Matrix& R, double x, double y, double z, double* ox, double* oy,
             double* oz) const;
    std::optional<CSTransGeodetic> source_, target_;
};

class CSTransHelmert : public CSTransBaseExt {
public:
    CSTransHelmert() : CSTransHelmert(HelmertParameters{}, {}, {}) {}
    CSTransHelmert(const HelmertParameters& p, const EllipsoidParameters& source, const EllipsoidParameters& target);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransHelmert>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransHelmert>(); }

private:
    HelmertParameters p_;
    HelmertSteps steps_;
    double T_[3];
    double scale_;
    HelmertSteps::Matrix R_, Rinv_;
};

}  // namespace SpacialReferencing
