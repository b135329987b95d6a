// Time-dependent seven-parameter transformation (position-vector rotation
// convention, exact rotations): each parameter may change linearly with time
// from its own reference epoch. Rates per year, epochs in decimal years.
#pragma once

#include "CSTransHelmert.h"

namespace SpacialReferencing {

class CSTransPositionVector7ParamTransformation : public CSTransBaseExt {
public:
    CSTransPositionVector7ParamTransformation() : CSTransPositionVector7ParamTransformation({}, {}, {}, {}, {}) {}
    CSTransPositionVector7ParamTransformation(const HelmertParameters& values, const EllipsoidParameters& source,
                                              const EllipsoidParameters& target, const HelmertParameters& rates,
                                              const HelmertParameters& epochs);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransPositionVector7ParamTransformation>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransPositionVector7ParamTransformation>(); }
    bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    int GetTimeAffinity() const override { return kTimeDependent; }
    double GetDefaultTimeIn() const override { return defaultEpoch_; }
    double GetDefaultTimeOut() const override { return defaultEpoch_; }

    // The parameters evaluated at an epoch (0 keeps the stored values).
    HelmertParameters valuesAt(double epoch) const;

private:
    struct Evaluated {
        double T[3];
        double scale;
        HelmertSteps::Matrix R, Rt;
    };
    static Evaluated evaluate(const HelmertParameters& p);
    bool timed(bool forward, double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut);

    HelmertParameters values_, rates_, epochs_;
    HelmertSteps steps_;
    double defaultEpoch_ = 0;
    bool hasRates_ = false;  // some parameter changes with time
    Evaluated stored_;
};

}  // namespace SpacialReferencing
