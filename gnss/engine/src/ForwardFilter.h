// The kinematic filter run forward epoch by epoch, as epochs arrive: the
// same filter steps and the same fixing and validation as the forward pass
// of ProcessKinematic (KinematicFilter.cpp), so that the same epochs give
// the same positions.
#pragma once

#include "EngineModel.h"

#include <memory>

namespace mzb::detail {

class ForwardFilter {
public:
    // The ends placed (PlaceEnds); roverKnown: the rover's approximate
    // position is its own, not the base's.
    ForwardFilter(const BaselineOptions& o, const Bands& bands, const Ends& ends, bool roverKnown);
    ~ForwardFilter();
    ForwardFilter(const ForwardFilter&) = delete;
    ForwardFilter& operator=(const ForwardFilter&) = delete;
    // The epoch at `time` of the base's and the rover's measurements (with
    // their troposphere and antenna corrections, ModelEpoch): false when
    // it gives no solution (too few satellites above the mask at both);
    // age: s the base's measurements are older than the rover's (the age of
    // differential, weighted as the post-processing weights it).
    bool Step(double time, const EpochMeas& b, const EpochMeas& r, Solution& out, double age = 0);
    // Whether GLONASS's ambiguities are fixed as integers (GlonassIntegers;
    // at first the options' GlonassAr On).
    void SetGlonassIntegers(bool on);
    // The last epoch's figures: ambiguities, residuals, slips, outliers.
    const BaselineResult& Figures() const;
    bool Ionospheric() const;  // the ionosphere as weighted parameters

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mzb::detail
