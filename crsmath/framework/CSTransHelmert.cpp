/*
 * Shifts coordinates between two datums by translation, scale and rotation. The constructor
 * prepares the rotation and its inverse once; forward and inverse then hand them to HelmertSteps,
 * whose run does both directions. Each side with an ellipsoid model is converted to or from
 * latitude, longitude and height, and a side without one stays earth-centred.
 */
#include "CSTransHelmert.h"

#include <newmat.h>

namespace SpacialReferencing {

std::optional<CSTransGeodetic> EllipsoidParameters::model() const {
    if (isUndefined(a) || !(a > 0)) return std::nullopt;
    return CSTransGeodetic(a, f, primeMeridian);
}

bool HelmertSteps::run(const std::optional<CSTransGeodetic>& from, const std::optional<CSTransGeodetic>& to, bool fwd,
                       const double T[3], double scale, const Matrix& R, double x, double y, double z, double* ox, double* oy,
                       double* oz) const {
    *ox = x, *oy = y, *oz = z;
    const bool noHeight = isUndefined(z);
    if (isUndefined(x) || isUndefined(y)) return false;
    double v[3];
    if (from) {
        // Height 0 stands in for an undefined one, so a purely horizontal point can still be
        // shifted.
        from->toCartesian(x, y, noHeight ? 0.0 : z, &v[0], &v[1], &v[2]);
    } else {
        if (noHeight) return false;
        v[0] = x, v[1] = y, v[2] = z;
    }
    double w[3];
    if (fwd) {
        for (int i = 0; i < 3; ++i) w[i] = T[i] + scale * (R.m[i][0] * v[0] + R.m[i][1] * v[1] + R.m[i][2] * v[2]);
    } else {
        // Undoes the forward steps in reverse order, with R already inverted by the caller. With T
        // = 100, scale 2 and no rotation, 1000 goes to 2100 and returns as (2100 - 100) / 2.
        const double d[3] = {v[0] - T[0], v[1] - T[1], v[2] - T[2]};
        for (int i = 0; i < 3; ++i) w[i] = (R.m[i][0] * d[0] + R.m[i][1] * d[1] + R.m[i][2] * d[2]) / scale;
    }
    // An earth-centred result needs a real height. The outputs still hold the input at this point.
    if (noHeight && !to) return false;
    if (to) {
        to->toGeodetic(w[0], w[1], w[2], ox, oy, oz);
        // The computed height rests on the assumed 0, so it is marked undefined again.
        if (noHeight) *oz = kUndefined;
    } else {
        *ox = w[0], *oy = w[1], *oz = w[2];
    }
    return true;
}

bool HelmertSteps::forward(const double T[3], double scale, const Matrix& R, double x, double y, double z, double* ox, double* oy,
                           double* oz) const {
    return run(source_, target_, true, T, scale, R, x, y, z, ox, oy, oz);
}

bool HelmertSteps::inverse(const double T[3], double scale, const Matrix& Rinv, double x, double y, double z, double* ox,
                           double* oy, double* oz) const {
    // Source and target change places, because the inverse starts from target coordinates.
    return run(target_, source_, false, T, scale, Rinv, x, y, z, ox, oy, oz);
}

CSTransHelmert::CSTransHelmert(const HelmertParameters& p, const EllipsoidParameters& source, const EllipsoidParameters& target)
    : p_(p), steps_(source, target), T_{p.tx, p.ty, p.tz}, scale_(1 + p.ds) {
    // Small-angle form of Rz * Ry * Rx, products kept.
    const double rx = p.rx, ry = p.ry, rz = p.rz;
    // The signs turn the axes, not the point: (1, 0, 0) becomes (1, -rz, ry).
    const double r[3][3] = {{1, rz + rx * ry, rx * rz - ry}, {-rz, 1 - rx * ry * rz, rx + ry * rz}, {ry, -rx, 1}};
    try {
        NEWMAT::Matrix m(3, 3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                R_.m[i][j] = r[i][j];
                m(i + 1, j + 1) = r[i][j];
            }
        // Small-angle terms leave R not quite orthogonal, so its transpose would not undo it
        // exactly; hence a true inverse. NEWMAT counts from 1, and an exception from it makes the
        // object invalid.
        NEWMAT::Matrix inv = m.i();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Rinv_.m[i][j] = inv(i + 1, j + 1);
    } catch (...) {
        valid = false;
    }
}

bool CSTransHelmert::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    return steps_.forward(T_, scale_, R_, x, y, z, ox, oy, oz);
}

bool CSTransHelmert::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    return steps_.inverse(T_, scale_, Rinv_, x, y, z, ox, oy, oz);
}

}  // namespace SpacialReferencing
