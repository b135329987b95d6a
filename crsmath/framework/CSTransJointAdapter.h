// A chain of transformation steps, each run in its own direction, with the
// epoch carried from step to step. A chain is itself a transformation, so
// chains nest; what the TRANSFORM_LIST reader returns is always a chain.
#pragma once

#include <vector>

#include "CSTransHolder.h"

namespace SpacialReferencing {

class CSTransJointAdapter : public CSTransBaseExt {
public:
    CSTransJointAdapter() = default;
    CSTransJointAdapter(const CSTransJointAdapter& other);

    // Adds a step at the end; the step is complete (its time affinity no
    // longer changes). The chain keeps a clone and destroys the object
    // given; a step whose clone fails makes the chain invalid.
    void append(TransPtr object, bool forward);
    // Takes the object itself instead of a copy: for a maker that owns the
    // object and needs it no more (a copy at every level of a nested document
    // would cost the square of its depth).
    void adopt(TransPtr object, bool forward);
    void append(CSTransBase* object, bool forward) { append(TransPtr(object), forward); }

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override;
    CSTransBase* create() const override;
    bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    int GetTimeAffinity() const override;
    double GetDefaultTimeIn() const override;
    double GetDefaultTimeOut() const override;

    // The chain's own default epoch (decimal year, 0 for none).
    double epoch() const noexcept { return epoch_; }
    void setEpoch(double epoch) noexcept { epoch_ = epoch; }

    const std::vector<CSTransHolder>& children() const noexcept { return children_; }
    void markInvalid() noexcept { valid = false; }

private:
    // Records what the calls need to know of the step just added.
    void noteLastStep();
    // forward_t and inverse_t when no step moves the epoch and both epochs are
    // given: the same steps, epochs and checks without the epoch table.
    bool runWithoutEpochTable(bool forward, double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                              double* epochOut);

    std::vector<CSTransHolder> children_;
    // The positions in children_ of the steps that are not the identity (a
    // valid CSTransIdentical copies the point and its epoch, so a chain may pass
    // over it), and whether every holder has a valid step to run.
    std::vector<std::size_t> working_;
    bool holdersReady_ = true;
    double epoch_ = 0.0;
    // The highest affinity of the steps, kept as they are added: a step is
    // complete when it joins the chain, and every call needs the figure.
    int affinity_ = kTimeIgnored;
};

}  // namespace SpacialReferencing
