// VERTCON height difference between two North American vertical datums,
// interpolated bilinearly in a grid of millimetres; latitude and longitude
// in radians pass unchanged, heights in metres.
#pragma once

#include "CSTransBase.h"
#include "GridFile.h"

namespace SpacialReferencing {

class CSTransVertcon : public CSTransBaseExt {
public:
    CSTransVertcon() : CSTransVertcon(std::string()) {}
    explicit CSTransVertcon(const std::string& fileName);
    CSTransVertcon(const CSTransVertcon& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransVertcon>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransVertcon>(); }

private:
    bool load();
    bool difference(double phi, double lambda, double* metres) const;
    bool shift(double sign, double x, double y, double z, double* ox, double* oy, double* oz) const;

    std::string fileName_;
    GridFile file_;
    std::int32_t nc_ = 0, nr_ = 0;
    double lonMin_ = 0, lonStep_ = 0, latMin_ = 0, latStep_ = 0, latMax_ = 0, lonMax_ = 0;
};

}  // namespace SpacialReferencing
