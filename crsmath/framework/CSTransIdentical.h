// The identity step, and the marker of a missing transformation, which passes
// the point on but always fails so that a chain holding it fails.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransIdentical : public CSTransBaseExt {
public:
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransIdentical>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransIdentical>(); }
};

class CSTransNone : public CSTransBaseExt {
public:
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransNone>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransNone>(); }
};

}  // namespace SpacialReferencing
