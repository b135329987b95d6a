// Moves geographic positions between epochs with velocities (east, north,
// up; m, cm or mm per year) interpolated in a velocity grid file, and
// re-expresses them from the source ellipsoid on the target ellipsoid.
#pragma once

#include <optional>
#include <vector>

#include "CSTransGeodetic.h"
#include "CSTransNtv2.h"
#include "GridFile.h"

namespace SpacialReferencing {

class CSTransVelocityGrid : public CSTransBaseExt {
public:
    CSTransVelocityGrid() : CSTransVelocityGrid(std::string(), 0, 0, 0, 0, 0, 0) {}
    CSTransVelocityGrid(const std::string& fileName, double sourceA, double sourceF, double sourcePrimeMeridian, double targetA,
                        double targetF, double targetPrimeMeridian);
    CSTransVelocityGrid(const CSTransVelocityGrid& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransVelocityGrid>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransVelocityGrid>(); }
    bool forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    bool inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) override;
    int GetTimeAffinity() const override { return kTimeMoving; }

    // Velocities in metres per year at a position; false outside every sub-grid.
    bool velocity(double phi, double lambda, double* east, double* north, double* up) const;
    const std::optional<CSTransGeodetic>& sourceModel() const noexcept { return source_; }

private:
    bool load(const double sourceEllipsoid[3], const double targetEllipsoid[3]);
    bool move(double dt, double* phi, double* lambda, double* h) const;

    std::string fileName_;
    double sourceEllipsoid_[3], targetEllipsoid_[3];
    GridFile file_;
    std::optional<CSTransGeodetic> source_, target_;
    std::vector<Ntv2SubGrid> grids_;
    double unit_ = 1;
};

}  // namespace SpacialReferencing
