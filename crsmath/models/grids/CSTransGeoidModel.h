// Common frame of the grid geoid models: the pooled grid file, its header,
// and forward (h -> H = h - N) and inverse (H -> h = H + N) with N from the
// grid. Positions are (x, y, height); only the height changes.
#pragma once

#include <string>

#include "CSTransBase.h"
#include "grids/DMFilePool.h"
#include "geoidgrid/GeoidGrid.h"

namespace SpacialReferencing {

// Header reading and node decoding come from the grid codec.
using geoidgrid::GeoidFlavour;
using geoidgrid::GeoidGridHeader;
using geoidgrid::geoidGridHeight;
using geoidgrid::readGeoidGridHeader;

class CSTransGeoidModel : public CSTransBaseExt {
public:
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;

    const std::string& fileName() const noexcept { return fileName_; }
    const GeoidGridHeader& header() const noexcept { return header_; }
    // The pooled file the model reads (empty when it has none).
    const PooledFile& file() const noexcept { return file_; }
    // N at (x, y), or the undefined marker where the model gives no value.
    double geoidHeight(double x, double y) const;

protected:
    CSTransGeoidModel(std::string fileName, GeoidFlavour flavour);
    // A copy reopens the pooled file by its key; invalid when it is gone.
    CSTransGeoidModel(const CSTransGeoidModel& other);

    // The height from the grid source, the point not yet range-checked.
    virtual double sourceHeight(double x, double y) const;

    std::string fileName_;
    GeoidFlavour flavour_;
    PooledFile file_;
    GeoidGridHeader header_;

private:
    bool apply(double sign, double x, double y, double z, double* ox, double* oy, double* oz);
};

}  // namespace SpacialReferencing
