// Romanian normal heights from ellipsoidal heights and back with the national
// quasigeoid grid: H = h - zeta, zeta in metres by bicubic interpolation in the
// grid over latitude and longitude (given in radians).
#pragma once

#include <string>

#include "CSTransBase.h"
#include "CSTransTransDatRo.h"
#include "grids/DMFilePool.h"

namespace SpacialReferencing {

class CSTransRomanianQgeoid : public CSTransBaseExt {
public:
    explicit CSTransRomanianQgeoid(const std::string& fileName);
    CSTransRomanianQgeoid(const CSTransRomanianQgeoid& other);

    bool forward(double latitude, double longitude, double h, double* ox, double* oy, double* oz) override;
    bool inverse(double latitude, double longitude, double H, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransRomanianQgeoid>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransRomanianQgeoid>(std::string()); }

private:
    void attach();
    bool convert(bool toNormal, double latitude, double longitude, double z, double* ox, double* oy, double* oz);

    std::string fileName_;
    PooledFile file_;
    CorrectionGrid grid_;
};

}  // namespace SpacialReferencing
