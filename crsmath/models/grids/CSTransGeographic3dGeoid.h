// Geoid height model over a GEOID or TXGEO grid or a geoid tile database
// indexed by latitude x and longitude y (radians): H = h - N, N in metres by
// nearest node, bilinear, biquadratic, bicubic Lagrange or bicubic patch.
#pragma once

#include "grids/CSTransGeoidModel.h"

namespace SpacialReferencing {

class CSTransGeographic3dGeoid : public CSTransGeoidModel {
public:
    explicit CSTransGeographic3dGeoid(const std::string& fileName) : CSTransGeoidModel(fileName, GeoidFlavour::Geographic) {}
    CSTransGeographic3dGeoid(const CSTransGeographic3dGeoid&) = default;

    CSTransBase* clone() const override { return makeTrans<CSTransGeographic3dGeoid>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGeographic3dGeoid>(std::string()); }

protected:
    double sourceHeight(double latitude, double longitude) const override;
};

}  // namespace SpacialReferencing
