#include "CSTransPositionVector7ParamTransformation.h"

#include <algorithm>
#include <cmath>

namespace SpacialReferencing {

namespace {
constexpr double HelmertParameters::*kMembers[7] = {&HelmertParameters::tx, &HelmertParameters::ty, &HelmertParameters::tz,
                                                    &HelmertParameters::rx, &HelmertParameters::ry, &HelmertParameters::rz,
                                                    &HelmertParameters::ds};
}  // namespace

CSTransPositionVector7ParamTransformation::CSTransPositionVector7ParamTransformation(const HelmertParameters& values,
                                                                                     const EllipsoidParameters& source,
                                                                                     const EllipsoidParameters& target,
                                                                                     const HelmertParameters& rates,
                                                                                     const HelmertParameters& epochs)
    : values_(values), rates_(rates), epochs_(epochs), steps_(source, target) {
    for (auto member : kMembers) {
        defaultEpoch_ = std::max(defaultEpoch_, epochs_.*member);
        if (epochs_.*member != 0 && rates_.*member != 0) hasRates_ = true;
    }
    stored_ = evaluate(values_);
}

CSTransPositionVector7ParamTransformation::Evaluated CSTransPositionVector7ParamTransformation::evaluate(
    const HelmertParameters& p) {
    Evaluated e;
    e.T[0] = p.tx, e.T[1] = p.ty, e.T[2] = p.tz;
    e.scale = 1 + p.ds;
    const double cx = std::cos(p.rx), sx = std::sin(p.rx);
    const double cy = std::cos(p.ry), sy = std::sin(p.ry);
    const double cz = std::cos(p.rz), sz = std::sin(p.rz);
    // Rz * Ry * Rx rotates the frame (coordinate-frame convention); a position
    // vector rotation is its transpose, which is what EPSG's position-vector
    // parameters (and PROJ's +convention=position_vector) mean.
    const double frame[3][3] = {{cz * cy, cz * sy * sx + sz * cx, sz * sx - cz * sy * cx},
                                {-sz * cy, cz * cx - sz * sy * sx, sz * sy * cx + cz * sx},
                                {sy, -cy * sx, cy * cx}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            e.R.m[i][j] = frame[j][i];
            e.Rt.m[i][j] = frame[i][j];
        }
    return e;
}

HelmertParameters CSTransPositionVector7ParamTransformation::valuesAt(double t) const {
    HelmertParameters p = values_;
    for (auto member : kMembers) {
        const double t0 = epochs_.*member;
        if (t != 0 && t0 != 0) p.*member += (t - t0) * rates_.*member;
    }
    return p;
}

bool CSTransPositionVector7ParamTransformation::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    return steps_.forward(stored_.T, stored_.scale, stored_.R, x, y, z, ox, oy, oz);
}

bool CSTransPositionVector7ParamTransformation::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    return steps_.inverse(stored_.T, stored_.scale, stored_.Rt, x, y, z, ox, oy, oz);
}

bool CSTransPositionVector7ParamTransformation::timed(bool fwd, double x, double y, double z, double* epochIn, double* ox,
                                                      double* oy, double* oz, double* epochOut) {
    if (!valid) return false;
    try {
        resolveEpochs(epochIn, epochOut, *this, kTimeDependent, true);
        // Without effective rates the stored matrix is the one for every epoch.
        const bool moving = hasRates_ && *epochIn != 0;
        const Evaluated e = moving ? evaluate(valuesAt(*epochIn)) : Evaluated{};
        const Evaluated& use = moving ? e : stored_;
        return fwd ? steps_.forward(use.T, use.scale, use.R, x, y, z, ox, oy, oz)
                   : steps_.inverse(use.T, use.scale, use.Rt, x, y, z, ox, oy, oz);
    } catch (...) {
        return false;
    }
}

bool CSTransPositionVector7ParamTransformation::forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy,
                                                          double* oz, double* epochOut) {
    return timed(true, x, y, z, epochIn, ox, oy, oz, epochOut);
}

bool CSTransPositionVector7ParamTransformation::inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy,
                                                          double* oz, double* epochOut) {
    return timed(false, x, y, z, epochIn, ox, oy, oz, epochOut);
}

}  // namespace SpacialReferencing
