// NADCON grid shift: latitude and longitude (radians) between two North
// American datums by bilinear interpolation in a pair of shift grids (.las
// latitude, .los longitude, seconds of arc); the height passes through.
#pragma once

#include "CSTransBase.h"
#include "GridFile.h"

namespace SpacialReferencing {

class CSTransNadcon : public CSTransBaseExt {
public:
    CSTransNadcon() : CSTransNadcon(std::string(), std::string()) {}
    // The longitude-shift (.los) file, then the latitude-shift (.las) file.
    CSTransNadcon(const std::string& longitudeFile, const std::string& latitudeFile);
    CSTransNadcon(const CSTransNadcon& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransNadcon>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransNadcon>(); }

private:
    bool load();
    // The cell of (phi, lambda); false outside the grid.
    bool shiftsAt(double phi, double lambda, double* dPhi, double* dLambda) const;

    std::string latitudeName_, longitudeName_;
    GridFile latitudeFile_, longitudeFile_;
    double north_ = 0, south_ = 0, latStep_ = 0, west_ = 0, east_ = 0, lonStep_ = 0;
    std::int32_t rows_ = 0, columns_ = 0;
};

}  // namespace SpacialReferencing
