// NTv2 grid shift: latitude and longitude (radians) of the source datum to the
// target datum by bilinear interpolation in the finest sub-grid holding the
// point; the height passes through. Inverse by iteration to 1e-13 rad.
#pragma once

#include <cstdint>
#include <vector>

#include "CSTransBase.h"
#include "GridFile.h"

namespace SpacialReferencing {

// Bounds of one sub-grid in radians, longitudes positive east.
struct Ntv2SubGrid {
    double north = 0, south = 0, latInc = 0, west = 0, east = 0, lonInc = 0;
    std::int32_t rows = 0, columns = 0;
    std::uint64_t nodeOffset = 0;  // byte offset of node (0, 0)
};

// Where a point falls in a set of sub-grids: the grid, the four nodes to
// interpolate (numbers row * columns + column) and the fractions.
struct Ntv2Cell {
    std::size_t grid = 0;
    std::int64_t own = 0, west = 0, north = 0, diagonal = 0;
    double x = 0, y = 0;
};

// The lookup shared by the NTv2 and velocity grids: the first sub-grid (in
// the given order, finest first) that holds the point; with the fallback,
// the nearest grid within one cell of the point.
bool locateInSubGrids(const std::vector<Ntv2SubGrid>& grids, double phi, double lambda, bool fallback, Ntv2Cell* cell);
// Rows and columns from bounds and increments; false when they make no grid.
bool subGridShape(Ntv2SubGrid& grid);
// Sorts by cell area, finest first.
void sortSubGrids(std::vector<Ntv2SubGrid>& grids);

class CSTransNtv2 : public CSTransBaseExt {
public:
    CSTransNtv2() : CSTransNtv2(std::string()) {}
    explicit CSTransNtv2(const std::string& fileName);
    CSTransNtv2(const CSTransNtv2& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransNtv2>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransNtv2>(); }

    const std::vector<Ntv2SubGrid>& subGrids() const noexcept { return grids_; }

private:
    bool load();
    bool shift(double phi, double lambda, bool fallback, double* dPhi, double* dLambda) const;

    std::string fileName_;
    GridFile file_;
    std::vector<Ntv2SubGrid> grids_;
};

}  // namespace SpacialReferencing
