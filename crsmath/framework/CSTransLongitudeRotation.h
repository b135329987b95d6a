// Moves geodetic longitudes from one prime meridian to another: forward adds
// the offset (radians) to the longitude, inverse takes it away; latitude and
// height pass unchanged. Exact to rounding.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransLongitudeRotation : public CSTransBaseExt {
public:
    explicit CSTransLongitudeRotation(double offset = 0.0);
    // (latitude, longitude, height) in radians and metres.
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransLongitudeRotation>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransLongitudeRotation>(); }

private:
    bool rotate(double x, double y, double z, double offset, double* ox, double* oy, double* oz) const;
    double offset_;
};

}  // namespace SpacialReferencing
