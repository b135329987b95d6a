// Weighted least-squares fit of the transformation that carries source
// control points onto target points: a four-parameter similarity (Helmert)
// in the plane and an inclined plane added to the heights, with errors in
// the target points only or in both sets; residuals, the global variance
// test and a blunder flag for every coordinate. Coordinates are rounded to
// millimetres of the input unit and solved in thousands of it.
#pragma once

#include "gnss/ModelNumerics.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qvx {

class TXNV_Recordset;

struct TVector3D {
    double X = 0, Y = 0, Z = 0;
};
using TVector3DArray = std::vector<TVector3D>;

// A priori standard deviations of one point; the last three are not read.
struct TSigma {
    double SX = 0, SY = 0, SZ = 0;
    double Extra[3] = {0, 0, 0};
};
using TSigmaArray = std::vector<TSigma>;

// One flag a coordinate of a point.
struct TBlunderFlags {
    int X = 2, Y = 2, Z = 2;
};

class TQVX_Transformation {
public:
    static constexpr int kBlunder = 1;
    static constexpr int kGood = 2;

    T2dimDouble ResidualCofactors;
    int32_t PointCount = 0;
    double SigmaNought = 0;
    TVector3DArray SourcePoints;
    TVector3DArray TargetPoints;
    TVector3DArray Residuals;
    TSigmaArray TargetSigmas;
    TSigmaArray SourceSigmas;
    double Scale = 0;     // 1 / sqrt(a^2 + b^2)
    double ShiftX = 0;    // -c
    double ShiftY = 0;    // -d
    double ShiftZ = 0;    // -c2
    double SlopeX = 0;    // -c0
    double SlopeY = 0;    // -c1
    double Rotation = 0;  // atan2(b, a), radians
    double Rms = 0;
    bool TargetErrorsOnly = false;
    bool Solved = false;
    bool VarianceTestPassed = false;
    int32_t ConfidenceLevel = 0;

    // The full weighted fit (plane and heights). Changes the point and sigma
    // arrays in place; nothing happens without target points.
    void Compute();
    // The unweighted plane fit with errors in the target points only; the
    // residuals stay in thousands of the input unit.
    void ComputeHorizontal();

    // The flags of the last Compute, one for each point.
    std::vector<TBlunderFlags> BlunderFlags() const;
    // Stores the flags ("BlunderX", "BlunderY" or "BlunderZ") or residuals
    // ("SX", "SY" or "SZ") of the last Compute in the rows whose bookmarks
    // are given, one for each point in order; the current row is kept.
    void WriteBlunders(TXNV_Recordset& Dataset, std::span<const int64_t> RecordBookmarks, bool Horizontal) const;
    void WriteResiduals(TXNV_Recordset& Dataset, std::span<const int64_t> RecordBookmarks, bool Horizontal) const;

private:
    // Diagonal of the horizontal weight block (x rows then y rows, target
    // then source) and of the vertical block; empty until Compute weighs.
    std::vector<double> hWeights_, vWeights_;
    size_t hBlock_ = 0;  // rows of the horizontal block in ResidualCofactors
};

}  // namespace qvx
