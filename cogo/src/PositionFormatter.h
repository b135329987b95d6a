// Positions as one line of text in one coordinate system: three coordinates
// with a unit (Earth-centred, grid, local), or latitude and longitude in
// degrees, minutes and seconds with hemisphere letters and a height
// (geodetic), optionally followed by the system's name.
#pragma once

#include <string>

#include "DLLImplementation.h"
#include "GridTransformer.h"
#include "cogo/cogo.h"

namespace cogo_impl {

struct FormatterOptions {
    bool includeHeight = true;
    bool appendName = false;
    bool highPrecision = true;
    int maxLength = 60;
    bool spaceBeforeUnit = false;
    double scale = 1;
    std::string unit = "m";
};

class PositionFormatter final : public DLLImplementation<cogo::IPositionFormatter> {
public:
    PositionFormatter(const GridTransformer& source, const Uuid& target, FormatterOptions options)
        : transformer_(source), target_(target), options_(std::move(options)) {}

    bool set(const cogo::IPosition* position) override;
    const char* position() const override { return position_.c_str(); }
    const char* epoch() const override { return epoch_.c_str(); }

private:
    std::string Line(int kind, const std::string& name, const Position& p) const;

    GridTransformer transformer_;
    Uuid target_;
    FormatterOptions options_;
    std::string position_, epoch_;
};

}  // namespace cogo_impl
