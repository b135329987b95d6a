// Applies a height model in the datum it was made for: the first child takes
// the position into that datum, the second (the height model) changes the
// height there; latitude and longitude come back as given. Radians, metres.
#pragma once

#include <vector>

#include "CSTransBase.h"
#include "CSTransHolder.h"

namespace SpacialReferencing {

class CSTransGeoidAdapter : public CSTransBaseExt {
public:
    CSTransGeoidAdapter() = default;
    CSTransGeoidAdapter(const CSTransGeoidAdapter& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGeoidAdapter>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGeoidAdapter>(); }

    // Appends a child, applied forwards when direction is true.
    void addChild(TransPtr child, bool direction);
    std::size_t childCount() const noexcept { return children_.size(); }

private:
    std::vector<CSTransHolder> children_;
};

}  // namespace SpacialReferencing
