// The geoid NMEA's heights are given above: the program's EGM96 (the
// 15-minute grid it ships as GeoData/WW15MGH.DAC, read by the coordinate
// library's EGM96 model, bilinear between the grid's whole centimetres, as
// PROJ's vgridshift reads the same nodes). No file: no separation (NaN).
#pragma once

#include <memory>
#include <string>

namespace SpacialReferencing {
class CSTransGeographic3dToGravityrelatedheightEgm;
}

namespace mzrtk {

class Geoid {
public:
    // The coordinate library's data folder where one is set (the desktop
    // sets it), else the program's GeoData folder.
    Geoid();
    ~Geoid();
    bool Valid() const { return model_ != nullptr; }
    // The geoid above the ellipsoid at latitude and longitude (degrees), m;
    // NaN without the model.
    double Separation(double latitude, double longitude) const;
    // Where it was looked for, for the notice of its absence.
    const std::string& Where() const { return where_; }

private:
    std::unique_ptr<SpacialReferencing::CSTransGeographic3dToGravityrelatedheightEgm> model_;
    std::string where_;
};

}  // namespace mzrtk
