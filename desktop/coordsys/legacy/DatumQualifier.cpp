#include "coordsys/legacy/DatumQualifier.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "gnss/ModelNumerics.h"

#include <algorithm>
#include <cmath>

namespace qvx {
namespace {

constexpr double kRadPerSec = M_PI / 648000.0;
// Translation x, y, z, rotation x, y, z, scale, semi-major axis, inverse
// flattening: the kind of each and its perturbation step.
constexpr int kKindOf[9] = {kFitTranslation, kFitTranslation, kFitTranslation,   kFitRotation,         kFitRotation,
                            kFitRotation,    kFitScale,       kFitSemiMajorAxis, kFitInverseFlattening};
constexpr double kStep[9] = {1.0, 1.0, 1.0, 1e-6, 1e-6, 1e-6, 1e-6, 1.0, 0.001};

std::string UiText(int id, const char* fallback) {
    std::string t = GetStr(id);
    return t.empty() || t == "StringID not found" ? fallback : t;
}

void CheckCount(size_t n) {
    if (n > kMaxDatumFitPairs)
        throw ExceptionQVX(FormatText(UiText(358, "Number of points exeeds maximum: %d %d"), static_cast<int>(n),
                                      static_cast<int>(kMaxDatumFitPairs)));
}

std::vector<int> Chosen(int kinds, int last) {
    std::vector<int> out;
    for (int k = 0; k < last; ++k)
        if (kinds & kKindOf[k]) out.push_back(k);
    return out;
}

// Parameter k of d increased by delta, the matrices recomputed.
void Increase(TQVX_Datum& d, int k, double delta) {
    if (k < 3) {
        d.Shift[static_cast<size_t>(k)] += delta;
    } else if (k < 6) {
        Vec3 r = d.RotationRad;
        r[static_cast<size_t>(k - 3)] += delta;
        d.SetRotations(r[0] / kRadPerSec, r[1] / kRadPerSec, r[2] / kRadPerSec);
        d.RotationRad = r;  // exact radians, not the round trip through seconds
    } else if (k == 6) {
        d.Scale += static_cast<long double>(delta);
    } else if (k == 7) {
        d.Ellipsoid.A += delta;
    } else {
        d.Ellipsoid.InvF += delta;
    }
}

// x = (AᵀA)⁻¹Aᵀl with small products set to zero; text 359 when singular.
std::vector<double> Solve(const std::vector<double>& A, const std::vector<double>& l, size_t rows, size_t cols,
                          double threshold) {
    std::vector<double> At(cols * rows), N(cols * cols), NiAt(cols * rows), x(cols);
    MatTransposeFlat(A.data(), At.data(), rows, cols);
    MatMulThreshold(At.data(), A.data(), N.data(), cols, rows, cols, threshold);
    // Fewer observations than unknowns, or a pivot lost in rounding against
    // the diagonal's size, is a singular system.
    double diag = 0;
    for (size_t i = 0; i < cols; ++i) diag = std::max(diag, std::fabs(N[i * cols + i]));
    if (rows < cols || !MatInvertFlat(N.data(), cols, std::max(threshold, diag * 1e-13)))
        throw ExceptionQVX(UiText(359, "Bad conditioned matrix"));
    MatMulThreshold(N.data(), At.data(), NiAt.data(), cols, cols, rows, threshold);
    MatMulThreshold(NiAt.data(), l.data(), x.data(), cols, rows, 1, threshold);
    for (double v : x)
        if (!std::isfinite(v)) throw ExceptionQVX(UiText(359, "Bad conditioned matrix"));
    return x;
}

BLH Computed(const TQVX_Datum& d, const Vec3& wgs) { return d.XYZToGeodeticRad(d.FromWGS84(wgs)); }

}  // namespace

std::vector<BLH> GeodeticRadOf(const std::vector<Vec3>& xyz, const TQVX_Ellipsoid& ellipsoid) {
    std::vector<BLH> out;
    out.reserve(xyz.size());
    const EllipsoidAxes e = ellipsoid.Axes();
    for (const auto& p : xyz) {
        BLH b = XYZToBLHEll(p, e);
        out.push_back({b.lat * kDegToRad, b.lon * kDegToRad, b.h});
    }
    return out;
}

std::unique_ptr<TQVX_Datum> TQVX_DatumQualifier::PassXYZ(const TQVX_Datum& current, const std::vector<Vec3>& s,
                                                         const std::vector<Vec3>& t, int kinds) {
    CheckCount(s.size());
    const auto chosen = Chosen(kinds, 7);
    if (chosen.empty()) return nullptr;
    const size_t n = std::min(s.size(), t.size()), cols = chosen.size(), rows = 3 * n;
    std::vector<double> A(rows * cols), l(rows);
    std::vector<TQVX_Datum> perturbed;
    for (int k : chosen) {
        perturbed.emplace_back(db_);
        perturbed.back().Assign(current);
        Increase(perturbed.back(), k, kStep[k]);
    }
    for (size_t i = 0; i < n; ++i) {
        const Vec3 c = current.FromWGS84(s[i]);
        for (size_t j = 0; j < cols; ++j) {
            const Vec3 p = perturbed[j].FromWGS84(s[i]);
            for (size_t r = 0; r < 3; ++r) A[(3 * i + r) * cols + j] = p[r] - c[r];
        }
        for (size_t r = 0; r < 3; ++r) {
            const size_t row = 3 * i + r;
            l[row] = t[i][r] - c[r];
            double big = 0;
            for (size_t j = 0; j < cols; ++j) big = std::max(big, std::fabs(A[row * cols + j]));
            if (big == 0) continue;
            for (size_t j = 0; j < cols; ++j) A[row * cols + j] /= big;
            l[row] /= big;
        }
    }
    const auto x = Solve(A, l, rows, cols, kRotationThreshold);
    auto out = std::make_unique<TQVX_Datum>(db_);
    out->Assign(current);
    for (size_t j = 0; j < cols; ++j) Increase(*out, chosen[j], x[j] * kStep[chosen[j]]);
    return out;
}

std::unique_ptr<TQVX_Datum> TQVX_DatumQualifier::FitDatum(const std::vector<Vec3>& sources, const std::vector<Vec3>& targets,
                                                          int kinds, double& rms) {
    rms = 0;
    TQVX_Datum start(db_);
    auto d2 = PassXYZ(start, sources, targets, kinds);
    if (!d2) return nullptr;
    // Gauss-Newton passes until a pass moves no point by more than 1 µm at
    // the earth's radius (rotations of 1,000″ leave centimetres after two),
    // or until the sum of squares stops falling: with millimetres of noise a
    // small network's rotations and translations trade metres at the
    // earth's radius for micrometres at its points, far inside their sigmas,
    // so the parameters never settle to a micrometre while the fit has.
    // Settled: a pass changes the sum of squares by less than 1e-4 of the
    // variance factor (SSQ / redundancy), that is the parameters by less than
    // 1 % of their sigmas (the change is the step's quadratic form in the
    // normal matrix); the steps left are rounding in coordinates of millions
    // of metres magnified by the ill-conditioned rotations.
    constexpr int kMaxPasses = 30;
    constexpr double kMoved = 1e-6, kRadius = 6.4e6, kSettled = 1e-4;
    const double redundancy = std::max(
        1.0, 3.0 * static_cast<double>(std::min(sources.size(), targets.size())) - static_cast<double>(Chosen(kinds, 7).size()));
    const auto squares = [&](const TQVX_Datum& d) {
        double sum = 0;
        for (size_t i = 0; i < std::min(sources.size(), targets.size()); ++i) {
            const Vec3 c = d.FromWGS84(sources[i]);
            for (size_t r = 0; r < 3; ++r) sum += (targets[i][r] - c[r]) * (targets[i][r] - c[r]);
        }
        return sum;
    };
    double before = squares(*d2);
    bool converged = false;
    for (int pass = 1; pass < kMaxPasses && !converged; ++pass) {
        auto next = PassXYZ(*d2, sources, targets, kinds);
        double moved = 0;
        for (size_t k = 0; k < 3; ++k) {
            moved = std::max(moved, std::fabs(next->Shift[k] - d2->Shift[k]));
            moved = std::max(moved, kRadius * std::fabs(next->RotationRad[k] - d2->RotationRad[k]));
        }
        moved = std::max(moved, kRadius * std::fabs(static_cast<double>(next->Scale - d2->Scale)));
        const double after = squares(*next);
        // With exact data the sum is rounding itself: a micrometre a coordinate is no change.
        const bool settled = std::fabs(before - after) <=
                             std::max(kSettled * std::max(before, after) / redundancy, (redundancy + 7) * kMoved * kMoved);
        // A pass that made the fit worse is not taken.
        if (after <= before || moved <= kMoved) {
            d2 = std::move(next);
            before = after;
        }
        converged = moved <= kMoved || settled;
    }
    if (!converged) throw ExceptionQVX(FormatText("The datum fit did not converge in %d passes", kMaxPasses));
    const size_t n = std::min(sources.size(), targets.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 c = d2->FromWGS84(sources[i]);
        for (size_t r = 0; r < 3; ++r) sum += (targets[i][r] - c[r]) * (targets[i][r] - c[r]);
    }
    rms = 3 * n > 1 ? std::sqrt(sum / static_cast<double>(3 * n - 1)) : 0;
    return d2;
}

std::unique_ptr<TQVX_Datum> TQVX_DatumQualifier::PassGeodetic(const TQVX_Datum& current, const std::vector<Vec3>& s,
                                                              const std::vector<BLH>& t, int kinds, bool sourceGeodetic) {
    CheckCount(s.size());
    const auto chosen = Chosen(kinds, 9);
    if (chosen.empty()) return nullptr;
    const double a = current.Ellipsoid.A > 0 ? current.Ellipsoid.A : gnss::models::kWgs84SemiMajorAxis;
    const size_t n = std::min(s.size(), t.size()), cols = chosen.size(), rows = 3 * n;
    std::vector<double> A(rows * cols), l(rows);
    std::vector<TQVX_Datum> perturbed;
    for (int k : chosen) {
        perturbed.emplace_back(db_);
        perturbed.back().Assign(current);
        Increase(perturbed.back(), k, kStep[k]);
    }
    for (size_t i = 0; i < n; ++i) {
        const Vec3 xyz = sourceGeodetic ? current.ToWGS84(current.GeodeticRadToXYZ({s[i][0], s[i][1], s[i][2]})) : s[i];
        const BLH c = Computed(current, xyz);
        l[3 * i] = (t[i].lat - c.lat) * a;
        l[3 * i + 1] = (std::cos(t[i].lat) * t[i].lon - std::cos(c.lat) * c.lon) * a;
        l[3 * i + 2] = t[i].h - c.h;
        const BLH g = Computed(current, xyz);
        for (size_t j = 0; j < cols; ++j) {
            const double step = kStep[chosen[j]], ap = perturbed[j].Ellipsoid.A;
            const BLH p = Computed(perturbed[j], xyz);
            A[(3 * i) * cols + j] = ap * (p.lat - g.lat) / step;
            A[(3 * i + 1) * cols + j] = (std::cos(p.lat) * p.lon - std::cos(g.lat) * g.lon) * ap / step;
            A[(3 * i + 2) * cols + j] = (p.h - g.h) / step;
        }
    }
    const auto x = Solve(A, l, rows, cols, 1e-30);
    auto out = std::make_unique<TQVX_Datum>(db_);
    out->Assign(current);
    for (size_t j = 0; j < cols; ++j) Increase(*out, chosen[j], x[j]);
    return out;
}

std::unique_ptr<TQVX_Datum> TQVX_DatumQualifier::FitDatumGeodetic(const TQVX_Datum& start, const std::vector<Vec3>& sources,
                                                                  const std::vector<BLH>& targets, int kinds, bool sourceGeodetic,
                                                                  double& rms) {
    CheckCount(sources.size());
    auto current = std::make_unique<TQVX_Datum>(db_);
    current->Assign(start);
    // Geodetic sources are read on the start datum once: later passes must
    // not reinterpret them on the datum being fitted.
    std::vector<Vec3> wgs = sources;
    if (sourceGeodetic)
        for (auto& p : wgs) p = start.ToWGS84(start.GeodeticRadToXYZ({p[0], p[1], p[2]}));
    std::unique_ptr<TQVX_Datum> result;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            auto next = PassGeodetic(*current, wgs, targets, kinds, false);
            if (!next) throw ExceptionQVX("No parameter chosen");
            current = std::move(next);
        }
        result = std::make_unique<TQVX_Datum>(db_);
        result->Assign(*current);
    } catch (const ExceptionQVX&) {
        result.reset();
    }
    const double a = current->Ellipsoid.A > 0 ? current->Ellipsoid.A : gnss::models::kWgs84SemiMajorAxis;
    const size_t n = std::min(sources.size(), targets.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const BLH c = Computed(*current, wgs[i]);
        const BLH& t = targets[i];
        const double e1 = (t.lat - c.lat) * a, e2 = (std::cos(t.lat) * t.lon - std::cos(c.lat) * c.lon) * a, e3 = t.h - c.h;
        sum += e1 * e1 + e2 * e2 + e3 * e3;
    }
    rms = 3 * n > 1 ? std::sqrt(sum / static_cast<double>(3 * n - 1)) : 0;
    return result;
}

}  // namespace qvx
