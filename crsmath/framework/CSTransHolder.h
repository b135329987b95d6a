// One step of a chain: owns a transformation object and presents it in the
// chosen direction (forward as given, or inverted).
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransHolder : public CSTransBaseExt {
public:
    CSTransHolder() = default;
    // Takes ownership of step (may be null).
    CSTransHolder(TransPtr step, bool direction) : step_(std::move(step)), direction_(direction) {}
    CSTransHolder(const CSTransHolder& other);
    CSTransHolder(CSTransHolder&&) noexcept = default;
    CSTransHolder& operator=(CSTransHolder&&) noexcept = default;

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override;
    CSTransBase* create() const override;
    bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    int GetTimeAffinity() const override;
    double GetDefaultTimeIn() const override;
    double GetDefaultTimeOut() const override;

    CSTransBase* step() const noexcept { return step_.get(); }
    bool direction() const noexcept { return direction_; }

private:
    bool run(bool forward, double x, double y, double z, double* ox, double* oy, double* oz);
    bool runTimed(bool forward, double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                  double* epochOut);

    TransPtr step_;
    bool direction_ = true;
};

}  // namespace SpacialReferencing
