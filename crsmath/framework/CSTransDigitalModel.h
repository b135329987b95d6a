// Two-dimensional digital models: corrections to grid coordinates (file
// units) or to latitude and longitude (arc-seconds in the file, radians
// here) interpolated in a DGMDL grid by Lagrange polynomials of order 1 to 3
// or a bicubic patch; the inverse iterates to 1 mm or 1e-10 rad.
#pragma once

#include "CSTransBase.h"
#include "GridFile.h"

namespace SpacialReferencing {

// The DGMDL file of one model and its interpolation.
class DigitalModelGrid {
public:
    enum Kind { kGridCoordinates = 1, kGeodeticCoordinates = 2 };
    // Reads and checks the header; false rejects the file.
    bool load(const GridFile& file, Kind kind);

    bool contains(double x, double y) const { return !(x > xMax_ || x < xMin_ || y < yMin_ || y > yMax_); }
    // Corrections at (x, y) in file units (undefined where data are missing).
    void interpolate(double x, double y, double* dx, double* dy) const;
    // Mean corrections of the defined nodes around (x, y), the inverse's fall-back.
    void neighbourhoodMean(double x, double y, double* dx, double* dy) const;
    double reference1() const { return r1_; }
    double reference2() const { return r2_; }

private:
    double x(int row) const { return xMax_ - (row - 1) * dX_; }
    double y(int col) const { return yMin_ + (col - 1) * dY_; }
    void node(int row, int col, double* a, double* b) const;

    const std::uint8_t* data_ = nullptr;
    int version_ = -1, kind_ = 0, order_ = 0;
    double xMax_ = 0, xMin_ = 0, dX_ = 0, yMin_ = 0, yMax_ = 0, dY_ = 0, r1_ = 0, r2_ = 0;
    std::int32_t rows_ = 0, cols_ = 0;
};

class CSTransGrid2dDigitalModel : public CSTransBaseExt {
public:
    CSTransGrid2dDigitalModel() : CSTransGrid2dDigitalModel(std::string()) {}
    explicit CSTransGrid2dDigitalModel(const std::string& fileName);
    CSTransGrid2dDigitalModel(const CSTransGrid2dDigitalModel& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGrid2dDigitalModel>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGrid2dDigitalModel>(); }

private:
    std::string fileName_;
    GridFile file_;
    DigitalModelGrid grid_;
};

class CSTransGeodetic2dDigitalModel : public CSTransBaseExt {
public:
    CSTransGeodetic2dDigitalModel() : CSTransGeodetic2dDigitalModel(std::string(), 0, 0) {}
    CSTransGeodetic2dDigitalModel(const std::string& fileName, double sourcePrimeMeridian, double targetPrimeMeridian);
    CSTransGeodetic2dDigitalModel(const CSTransGeodetic2dDigitalModel& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGeodetic2dDigitalModel>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGeodetic2dDigitalModel>(); }

private:
    std::string fileName_;
    GridFile file_;
    DigitalModelGrid grid_;
    double ps_, pt_;
};

// Ellipsoidal heights to gravity-related heights (metres) with a US-style
// geoid grid of 32-bit floats; latitude and longitude in radians.
class CSTransGeographic3dToGravityrelatedheightUs : public CSTransBaseExt {
public:
    CSTransGeographic3dToGravityrelatedheightUs() : CSTransGeographic3dToGravityrelatedheightUs(std::string()) {}
    explicit CSTransGeographic3dToGravityrelatedheightUs(const std::string& fileName);
    CSTransGeographic3dToGravityrelatedheightUs(const CSTransGeographic3dToGravityrelatedheightUs& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGeographic3dToGravityrelatedheightUs>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGeographic3dToGravityrelatedheightUs>(); }
    // The geoid height at a position; false outside the grid.
    bool geoidHeight(double phi, double lambda, double* n) const;

private:
    bool load();
    bool shift(double sign, double x, double y, double z, double* ox, double* oy, double* oz) const;
    std::string fileName_;
    GridFile file_;
    std::int32_t rows_ = 0, cols_ = 0;
    double south_ = 0, latStep_ = 0, west_ = 0, lonStep_ = 0, north_ = 0, east_ = 0;
};

}  // namespace SpacialReferencing
