// Axis-wise linear change of units: each coordinate times a factor plus an
// offset (feet to metres, a height datum offset), and back.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransUnitOfMeasure : public CSTransBaseExt {
public:
    CSTransUnitOfMeasure() : CSTransUnitOfMeasure(1, 1, 1, 0, 0, 0) {}
    CSTransUnitOfMeasure(double kx, double ky, double kz, double ox, double oy, double oz);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransUnitOfMeasure>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransUnitOfMeasure>(); }

private:
    double k_[3], o_[3], invK_[3], invO_[3];
};

}  // namespace SpacialReferencing
