// The Romanian TransDatRo transformation: ETRS89 latitude and longitude
// (radians) to Stereo 70 northing and easting (metres) by the oblique
// stereographic projection, a plane Helmert transformation and a bicubic
// correction grid; the height passes through. Also the grid interpolation
// of the Romanian quasigeoid.
#pragma once

#include "CSTransBase.h"
#include "GridFile.h"

namespace SpacialReferencing {

// Stereo 70 (EPSG oblique stereographic, origin 46N 25E, k 0.99975, false
// origin 500000/500000) on an ellipsoid given by a and 1/f.
class Stereo_FiLa_NE {
public:
    Stereo_FiLa_NE(double a, double inverseFlattening) : a_(a), rf_(inverseFlattening) {}
    double northing() const { return northing_; }
    double easting() const { return easting_; }
    void compute(double latitude, double longitude);

private:
    double a_, rf_, northing_ = 0, easting_ = 0;
};

class Stereo_NE_FiLa {
public:
    Stereo_NE_FiLa(double a, double inverseFlattening) : a_(a), rf_(inverseFlattening) {}
    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    void compute(double northing, double easting);

private:
    double a_, rf_, latitude_ = 0, longitude_ = 0;
};

// Plane Helmert: scale difference in ppm, rotation in seconds of arc.
class Helmert2D {
public:
    Helmert2D(double tE, double tN, double scalePpm, double rotationSeconds)
        : tE_(tE), tN_(tN), scale_(scalePpm), rotation_(rotationSeconds) {}
    double easting() const { return e_; }
    double northing() const { return n_; }
    void compute(double easting, double northing);

private:
    double tE_, tN_, scale_, rotation_, e_ = 0, n_ = 0;
};

// A grid of k values a node (little-endian doubles after a six-double
// header) interpolated by bicubic patches; "999" nodes have no data.
class CorrectionGrid {
public:
    // False when the header makes no grid, or the file holds fewer nodes than it promises.
    bool attach(const std::uint8_t* data, std::uint64_t size, int valuesPerNode);
    // Values at (x, y) strictly inside the grid shrunk by one step; false
    // outside, near a missing node or where a node would leave the file.
    bool interpolate(double x, double y, double* values) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    int k_ = 1;
    double xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0, xStep_ = 0, yStep_ = 0;
    std::int64_t nx_ = 0;
};

// Romanian quasigeoid heights (metres) from a one-value correction grid over
// longitude and latitude in degrees: normal height from ellipsoidal and back.
class ETRS89HMN {
public:
    explicit ETRS89HMN(const CorrectionGrid& grid) : grid_(grid) {}
    double height() const { return height_; }
    // 0 on success, -1 when the grid has no value there.
    int compute(double latitudeDeg, double longitudeDeg, double h);

private:
    const CorrectionGrid& grid_;
    double height_ = 0;
};

class HMNETRS89 {
public:
    explicit HMNETRS89(const CorrectionGrid& grid) : grid_(grid) {}
    double height() const { return height_; }
    int compute(double latitudeDeg, double longitudeDeg, double normalHeight);

private:
    const CorrectionGrid& grid_;
    double height_ = 0;
};

class CSTransTransDatRo : public CSTransBaseExt {
public:
    CSTransTransDatRo() : CSTransTransDatRo(std::string(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) {}
    CSTransTransDatRo(const std::string& fileName, double northingOffset, double eastingOffset, double rotation,
                      double scaleDifference, double northingOffsetInv, double eastingOffsetInv, double rotationInv,
                      double scaleDifferenceInv, double semiMajorAxis, double flattening, double primeMeridian);
    CSTransTransDatRo(const CSTransTransDatRo& other);

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransTransDatRo>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransTransDatRo>(); }

private:
    double fwd_[4], inv_[4];  // northing offset, easting offset, rotation, scale difference
    std::string fileName_;
    double a_, f_, primeMeridian_;
    GridFile file_;
    CorrectionGrid grid_;
};

}  // namespace SpacialReferencing
