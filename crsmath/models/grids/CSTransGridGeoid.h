// Geoid height model over a GEOID or TXGEO grid indexed by plane coordinates
// (northing x, easting y in the grid's unit): H = h - N, with N by bilinear,
// biquadratic or bicubic Lagrange interpolation as the file says.
#pragma once

#include "grids/CSTransGeoidModel.h"

namespace SpacialReferencing {

class CSTransGridGeoid : public CSTransGeoidModel {
public:
    explicit CSTransGridGeoid(const std::string& fileName) : CSTransGeoidModel(fileName, GeoidFlavour::Grid) {}
    CSTransGridGeoid(const CSTransGridGeoid&) = default;

    CSTransBase* clone() const override { return makeTrans<CSTransGridGeoid>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGridGeoid>(std::string()); }
};

}  // namespace SpacialReferencing
