// A constant height shift in metres; latitude and longitude pass unchanged.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransVerticalOffset : public CSTransBaseExt {
public:
    explicit CSTransVerticalOffset(double offset = 0) : offset_(offset) {}
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransVerticalOffset>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransVerticalOffset>(); }

private:
    double offset_;
};

}  // namespace SpacialReferencing
