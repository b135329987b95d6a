// The object of the MDL_HTDP element: moves coordinates between two HTDP
// reference frames and two epochs with the crustal-motion model. Either side
// is geodetic (latitude, longitude in radians, ellipsoidal height on GRS80)
// or Cartesian (ECEF, metres).
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class ElementAttributes;

class CSTransHTDP : public CSTransBaseExt {
public:
    CSTransHTDP(double sourceEpoch, double targetEpoch, double sourceSemiMajorAxis, double sourceFlattening,
                double sourcePrimeMeridian, double targetSemiMajorAxis, double targetFlattening, double targetPrimeMeridian,
                int sourceFrame, int targetFrame);
    CSTransHTDP() : CSTransHTDP(0, 0, 0, 0, 0, 0, 0, 0, 0, 0) {}

    // Source to target with the default epochs. False when motion between
    // differing default epochs fails: a plain frame change would pass for it.
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransHTDP>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransHTDP>(); }
    // When motion fails these fall back to the frame change at the input epoch
    // and write that epoch back as the output epoch.
    bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    int GetTimeAffinity() const override { return kTimeMoving; }
    double GetDefaultTimeIn() const override { return sourceEpoch_; }
    double GetDefaultTimeOut() const override { return targetEpoch_; }

    // One frame on both sides, each geodetic or each Cartesian: between equal
    // epochs every call is htdpSameFrameAndEpoch(geodetic(), ...).
    bool sameFrame() const noexcept { return valid && sourceFrame_ == targetFrame_ && sourceGeodetic_ == targetGeodetic_; }
    bool geodetic() const noexcept { return sourceGeodetic_; }

    // Marks the object unusable (an element with a bad attribute).
    void invalidate() noexcept { valid = false; }

private:
    bool run(bool forwardDirection, double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
             double* epochOut);

    int sourceFrame_;
    double sourceEpoch_;
    int targetFrame_;
    double targetEpoch_;
    double sourceSemiMajorAxis_, sourceFlattening_, sourcePrimeMeridian_;
    double targetSemiMajorAxis_, targetFlattening_, targetPrimeMeridian_;
    bool sourceGeodetic_, targetGeodetic_;
};

// The object of an MDL_HTDP element's attributes. A frame code outside 0..15
// or an attribute that is not a number gives an object that fails every call.
TransPtr makeHtdpElement(const ElementAttributes& attributes);

}  // namespace SpacialReferencing
