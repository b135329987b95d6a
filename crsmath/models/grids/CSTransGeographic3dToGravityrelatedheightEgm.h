// EGM96 geoid heights: H = h - N on WGS 84, N in metres from the degree-360
// spherical-harmonic coefficient set (the published undulation procedure) or
// by bilinear interpolation in the global 15-minute grid (centimetres), told
// apart by file size; any other geoid file is read as a geographic 3D geoid.
#pragma once

#include <memory>
#include <string>

#include "CSTransBase.h"
#include "grids/DMFilePool.h"

namespace SpacialReferencing {

class CSTransGeographic3dGeoid;

class CSTransGeographic3dToGravityrelatedheightEgm : public CSTransBaseExt {
public:
    static constexpr std::uint64_t kCoefficientFileSize = 2090912;
    static constexpr std::uint64_t kGridFileSize = 2076480;
    static constexpr int kMaxDegree = 360;
    static constexpr int kCoefficients = (kMaxDegree + 1) * (kMaxDegree + 2) / 2;  // 65341

    enum Kind { kNone = 0, kCoefficientSet = 1, kGrid15 = 2 };

    explicit CSTransGeographic3dToGravityrelatedheightEgm(const std::string& fileName);
    CSTransGeographic3dToGravityrelatedheightEgm(const CSTransGeographic3dToGravityrelatedheightEgm& other);
    ~CSTransGeographic3dToGravityrelatedheightEgm() override;

    bool forward(double latitude, double longitude, double h, double* ox, double* oy, double* oz) override;
    bool inverse(double latitude, double longitude, double H, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override;
    // A model over the default file "EGM96.BIN".
    CSTransBase* create() const override;

    Kind kind() const noexcept { return kind_; }
    bool delegates() const noexcept { return fallback_ != nullptr; }
    // N at (latitude, longitude) in radians from the coefficient set or the grid.
    double geoidHeight(double latitude, double longitude) const;

private:
    bool apply(double sign, double latitude, double longitude, double z, double* ox, double* oy, double* oz);
    void takeFile();
    double gridHeight(double latitude, double longitude) const;
    double sphericalHarmonicHeight(double latitude, double longitude) const;

    std::string fileName_;
    Kind kind_ = kNone;
    PooledFile file_;
    // The four coefficient arrays (C, S, correction C, correction S), in place in the mapping.
    const std::uint8_t* arrays_[4] = {};
    std::unique_ptr<CSTransGeographic3dGeoid> fallback_;
};

}  // namespace SpacialReferencing
