// Seismic bin grid (UKOOA P6, I axis 90 degrees clockwise from J) to map
// grid and back: (J, I) bin numbers to (northing, easting) in metres.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransUkooaP6SeismicBinGridTransformation : public CSTransBaseExt {
public:
    CSTransUkooaP6SeismicBinGridTransformation() : CSTransUkooaP6SeismicBinGridTransformation(0, 0, 0, 0, 0, 0, 0, 0, 0, 0) {}
    // Origin bin (I0, J0) at map (E0, N0); scale k; bin widths; bearing of the
    // J axis (radians, clockwise from grid north); node increments.
    CSTransUkooaP6SeismicBinGridTransformation(double i0, double j0, double e0, double n0, double k, double widthI, double widthJ,
                                               double bearing, double incrementI, double incrementJ);

    // (J, I, z) to (N, E, z).
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    // (N, E, z) to (J, I, z).
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransUkooaP6SeismicBinGridTransformation>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransUkooaP6SeismicBinGridTransformation>(); }

private:
    // out = c[0] * first + c[1] * second + c[2]
    double eFromIJ_[3], nFromIJ_[3], iFromEN_[3], jFromEN_[3];
};

}  // namespace SpacialReferencing
