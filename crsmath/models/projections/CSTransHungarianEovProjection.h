// The Hungarian EOV projection: ellipsoid to Gauss sphere (conformal),
// sphere to oblique cylinder, then the correction read from an easting and
// northing difference grid (pooled, memory-mapped). Without its grid the
// object is invalid. Accuracy is that of the grid (centimetres).
#pragma once

#include <string>

#include "grids/DMFilePool.h"
#include "ProjectionObject.h"

namespace SpacialReferencing {

// The header and nodes of a difference grid, checked against the file size.
struct EovGrid {
    int order = 1;
    double nMax = 0, nMin = 0, dN = 0, eMin = 0, eMax = 0, dE = 0, limitE = 0, limitN = 0;
    long rows = 0, cols = 0;
    const std::uint8_t* nodes = nullptr;

    // False when the header is inconsistent or the size does not match.
    bool read(const std::uint8_t* data, std::uint64_t size);
    // Easting and northing differences at (N, E); false (undefined) outside
    // the grid or where a node has no value.
    bool interpolate(double north, double east, double& dEast, double& dNorth) const;
    // Mean of the defined nodes of the 3 x 3 block around the nearest node.
    bool neighbourMean(double north, double east, double& dEast, double& dNorth) const;
    bool inside(double north, double east) const { return north >= nMin && north <= nMax && east >= eMin && east <= eMax; }

private:
    // Node (1-based row from north, column from west).
    void node(long row, long col, double& e, double& n) const;
};

class CSTransHungarianEovProjection : public CSTransBaseExt {
public:
    CSTransHungarianEovProjection(std::string gridFile, double lat0, double lon0, double k0, double falseEasting,
                                  double falseNorthing, double latEllipsoid, double latSphere, double a, double f,
                                  double primeMeridian);
    CSTransHungarianEovProjection(const CSTransHungarianEovProjection& other);
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override;
    CSTransBase* create() const override;

    // The projection without its grid correction (sphere and cylinder only).
    bool projectUncorrected(double lat, double lon, double& north, double& east) const;
    void unprojectUncorrected(double north, double east, double& lat, double& lon) const;

private:
    bool attach(PooledFile file);

    std::string gridFile_;
    double lat0_, lon0_, k0_, fe_, fn_, latE_, latS_, a_, f_, pm_;
    double sinLat0_, cosLat0_;
    double logK_;  // ln k of the Gauss sphere, from the two normal parallels
    PooledFile file_;
    EovGrid grid_;
};

}  // namespace SpacialReferencing
