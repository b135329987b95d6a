/*
 * Fits source control points onto target points by weighted least squares and judges the result.
 * Points are first rounded and scaled, then the plane and the heights are solved as two separate
 * equation systems that share one dense solver. Their residuals, weights and residual cofactors
 * stay in the object, where the variance test and the blunder flags use them. Compute therefore
 * has to run before flags or residuals are written to a recordset. The points and sigmas are
 * overwritten on the way, so a repeated fit needs freshly filled arrays.
 */
#include "gisformats/Transformation.h"

#include "core/ProgramRecordset.h"
#include "processing/Statistica.h"

#include <cmath>
#include <optional>

namespace qvx {

namespace {

// Sigmas below this count as not given and become 1, which keeps 1 / sigma^2 from growing without
// limit.
constexpr double kSigmaFloor = 0.0001;
constexpr double kCofactorThreshold = 1e-12;

// Millimetres of the input unit, ties to even, then thousands of the unit.
double RoundAndScale(double v) { return std::nearbyint(v * 1000.0) / 1000.0 / 1000.0; }

// Works in place: 1234.5678 becomes 1234.568 and then 1.234568. A second call would divide by a
// thousand again.
void Prepare(TVector3DArray& points) {
    for (auto& p : points) {
        p.X = RoundAndScale(p.X);
        p.Y = RoundAndScale(p.Y);
        p.Z = RoundAndScale(p.Z);
    }
}

// Divides by the root of the mean squared length of the sigma triples, so only their ratios affect
// the fit. One point with 1, 2, 2 gives r = 3 and the sigmas 0.333, 0.667, 0.667. If r itself is
// under the floor, all sigmas become 1; a single one that is too small after the division becomes
// 1 by itself.
void NormaliseSigmas(TSigmaArray& sigmas) {
    if (sigmas.empty()) return;
    double sum = 0;
    for (const auto& s : sigmas) sum += s.SX * s.SX + s.SY * s.SY + s.SZ * s.SZ;
    const double r = std::sqrt(sum / static_cast<double>(sigmas.size()));
    auto scaled = [r](double& v) {
        if (r < kSigmaFloor) {
            v = 1.0;
            return;
        }
        v /= r;
        if (v < kSigmaFloor) v = 1.0;
    };
    for (auto& s : sigmas) {
        scaled(s.SX);
        scaled(s.SY);
        scaled(s.SZ);
    }
}

// A sigma of 0.5 gives weight 4; zero and other values up to the floor give weight 1 instead of a
// division by nearly zero.
double Weight(double sigma) { return sigma <= kSigmaFloor ? 1.0 : 1.0 / (sigma * sigma); }

// The sigma of point i, or 1 when the caller gave fewer records than points.
TSigma SigmaOf(const TSigmaArray& sigmas, size_t i) {
    if (i < sigmas.size()) return sigmas[i];
    TSigma unit;
    unit.SX = unit.SY = unit.SZ = 1.0;
    return unit;
}

// A dense observation-equation system: rows of A, observations L and
// (optionally) the diagonal of the weight matrix.
struct Adjustment {
    T2dimDouble A;
    std::vector<double> L;
    std::vector<double> P;  // empty: unweighted

    Adjustment(size_t rows, size_t unknowns) : A(rows, TArrayOfDouble(unknowns, 0.0)), L(rows, 0.0) {}

    size_t Rows() const { return A.size(); }
    size_t Unknowns() const { return A.empty() ? 0 : A[0].size(); }
    double W(size_t i) const { return P.empty() ? 1.0 : P[i]; }

    // Builds A^T P A row by row. Zero coefficients are skipped because the rows are sparse when
    // source errors are included: at most 4 of the 2n + 4 entries in a plane row are filled.
    T2dimDouble Normal() const {
        const size_t u = Unknowns();
        T2dimDouble N(u, TArrayOfDouble(u, 0.0));
        for (size_t r = 0; r < Rows(); ++r) {
            const double w = W(r);
            const auto& a = A[r];
            for (size_t i = 0; i < u; ++i) {
                if (a[i] == 0) continue;
                const double wa = w * a[i];
                for (size_t j = 0; j < u; ++j) N[i][j] += wa * a[j];
            }
        }
        return N;
    }

    // x = N^-1 A^T P L through the Cholesky factor; nothing when a pivot is
    // not positive. Fewer equations than unknowns make N singular, but its
    // rounded factor may still show tiny positive pivots: such a system has
    // no solution whatever the factor says.
    std::optional<std::vector<double>> Solve() const {
        const int u = static_cast<int>(Unknowns());
        // With four plane unknowns one point gives just two equations, so at least two points are
        // needed; the inclined plane of the heights needs three.
        if (u == 0 || Rows() < Unknowns()) return std::nullopt;
        const T2dimDouble N = Normal();
        std::vector<double> rhs(static_cast<size_t>(u), 0.0);
        for (size_t r = 0; r < Rows(); ++r)
            for (size_t i = 0; i < static_cast<size_t>(u); ++i) rhs[i] += A[r][i] * W(r) * L[r];
        // This matrix type counts from 1, while N and the vectors count from 0, hence the shifts
        // by one.
        TReal2DArrayMod m(u, u);
        for (int i = 1; i <= u; ++i)
            for (int j = 1; j <= u; ++j) m.Set(i, j, N[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]);
        if (!CholeskyDecomposition(m, u, true)) return std::nullopt;
        if (!InverseCholesky(m, u, true)) return std::nullopt;
        std::vector<double> x(static_cast<size_t>(u), 0.0);
        for (int i = 1; i <= u; ++i) {
            double sum = 0;
            for (int j = 1; j <= u; ++j) {
                // Only the upper triangle is read after the inversion; an element below the
                // diagonal is taken from its mirror place, as the inverse is symmetric.
                const double q = i <= j ? m.Get(i, j) : m.Get(j, i);
                sum += q * rhs[static_cast<size_t>(j - 1)];
            }
            x[static_cast<size_t>(i - 1)] = sum;
        }
        return x;
    }

    // QLL - A Qxx A^T, element by element with the thresholds of the fit.
    T2dimDouble ResidualCofactors() const {
        const size_t m = Rows(), u = Unknowns();
        T2dimDouble Qll(m, TArrayOfDouble(m, 0.0));
        // The weights go in first and are inverted in place, so a weight of 4 becomes a cofactor
        // of 0.25.
        for (size_t i = 0; i < m; ++i) Qll[i][i] = W(i);
        MatInvert2D(Qll, kCofactorThreshold);  // a failure keeps P itself
        T2dimDouble Qxx = Normal();
        MatInvert2D(Qxx, kCofactorThreshold);
        // B = A Qxx, then (B A^T)(i, j) = sum_k B(i, k) A(j, k).
        T2dimDouble B(m, TArrayOfDouble(u, 0.0));
        for (size_t i = 0; i < m; ++i)
            for (size_t k = 0; k < u; ++k) {
                if (A[i][k] == 0) continue;
                for (size_t j = 0; j < u; ++j) B[i][j] += A[i][k] * Qxx[k][j];
            }
        T2dimDouble Q(m, TArrayOfDouble(m, 0.0));
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < m; ++j) {
                // Qll is diagonal, so its zero elements outside the diagonal are skipped here and
                // the result is diagonal as well.
                if (Qll[i][j] < kCofactorThreshold) continue;
                double aqa = 0;
                for (size_t k = 0; k < u; ++k) aqa += B[i][k] * A[j][k];
                const double d = Qll[i][j] - aqa;
                // A difference that vanishes or turns negative through rounding is replaced by the
                // observation's own cofactor, so the diagonal stays positive and its root can be
                // used as a divisor. With Qll = 1 and aqa = 1 the stored value is 1, not 0.
                Q[i][j] = d < kCofactorThreshold ? Qll[i][j] : d;
            }
        return Q;
    }
};

struct PlaneSolution {
    double a = 0, b = 0, c = 0, d = 0;
};

}  // namespace

// Solves for X = a x + b y + c and Y = -b x + a y + d, with all weights 1. With fewer source than
// target points it stops with zero residuals. Unlike Compute it neither centres the targets nor
// fills the cofactors, so it prepares nothing for the blunder flags.
void TQVX_Transformation::ComputeHorizontal() {
    PointCount = static_cast<int32_t>(TargetPoints.size());
    if (PointCount == 0) return;
    const size_t n = static_cast<size_t>(PointCount);
    Prepare(SourcePoints);
    Prepare(TargetPoints);
    Residuals.assign(n, TVector3D{});
    if (SourcePoints.size() < n) return;

    Adjustment adj(2 * n, 4);
    for (size_t i = 0; i < n; ++i) {
        const auto& s = SourcePoints[i];
        adj.A[i] = {s.X, s.Y, 1, 0};
        adj.L[i] = TargetPoints[i].X;
        adj.A[n + i] = {s.Y, -s.X, 0, 1};
        adj.L[n + i] = TargetPoints[i].Y;
    }
    const auto x = adj.Solve();
    if (!x) return;
    const double a = (*x)[0], b = (*x)[1], c = (*x)[2], d = (*x)[3];
    for (size_t i = 0; i < n; ++i) {
        const auto& s = SourcePoints[i];
        Residuals[i].X = TargetPoints[i].X - (a * s.X + b * s.Y + c);
        Residuals[i].Y = TargetPoints[i].Y - (-b * s.X + a * s.Y + d);
    }
    Solved = true;
    // The fit leads from source to target, while the published scale is the reciprocal and the
    // shifts have the opposite sign: a = 2, b = 0 gives Scale 0.5. The factor 1000 brings the
    // shifts back to the input unit.
    Scale = 1.0 / std::hypot(a, b);
    Rotation = std::atan2(b, a);
    ShiftX = -1000.0 * c;
    ShiftY = -1000.0 * d;
}

void TQVX_Transformation::Compute() {
    PointCount = static_cast<int32_t>(TargetPoints.size());
    if (PointCount == 0) return;
    const size_t n = static_cast<size_t>(PointCount);
    Prepare(SourcePoints);
    Prepare(TargetPoints);
    // Missing source points are filled up with zero coordinates, so the loops below can index n of
    // them; additional ones are not used.
    if (SourcePoints.size() < n) SourcePoints.resize(n);
    double cx = 0, cy = 0;
    for (const auto& t : TargetPoints) {
        cx += t.X;
        cy += t.Y;
    }
    // The targets are reduced to their centroid, which keeps the numbers on the right-hand side
    // small. Only c and d depend on it, and cx and cy are added to them again after the solution.
    // TargetPoints itself stays reduced.
    cx /= static_cast<double>(n);
    cy /= static_cast<double>(n);
    for (auto& t : TargetPoints) {
        t.X -= cx;
        t.Y -= cy;
    }
    Residuals.assign(n, TVector3D{});

    NormaliseSigmas(TargetSigmas);
    if (TargetErrorsOnly) {
        for (auto& s : SourceSigmas) s.SX = s.SY = s.SZ = 1.0;
    } else {
        NormaliseSigmas(SourceSigmas);
    }
    // Horizontal weights hold the n values for x and then the n for y, the same order as the
    // equation rows, so index n + i is the y of point i.
    std::vector<double> tH(2 * n), sH(2 * n), tV(n), sV(n);
    for (size_t i = 0; i < n; ++i) {
        const TSigma t = SigmaOf(TargetSigmas, i), s = SigmaOf(SourceSigmas, i);
        tH[i] = Weight(t.SX);
        tH[n + i] = Weight(t.SY);
        sH[i] = Weight(s.SX);
        sH[n + i] = Weight(s.SY);
        tV[i] = Weight(t.SZ);
        sV[i] = Weight(s.SZ);
    }

    // The plane.
    std::optional<Adjustment> hAdj;
    bool hSolved = false;
    if (TargetErrorsOnly) {
        hAdj.emplace(2 * n, 4);
        for (size_t i = 0; i < n; ++i) {
            const auto& s = SourcePoints[i];
            hAdj->A[i] = {s.X, s.Y, 1, 0};
            hAdj->L[i] = TargetPoints[i].X;
            hAdj->A[n + i] = {s.Y, -s.X, 0, 1};
            hAdj->L[n + i] = TargetPoints[i].Y;
        }
        hAdj->P = tH;
    } else {
        // Unknowns: a - 1, b, c, d, then the adjusted source x and y.
        hAdj.emplace(4 * n, 2 * n + 4);
        for (size_t i = 0; i < n; ++i) {
            const auto& s = SourcePoints[i];
            auto& rx = hAdj->A[i];
            rx[0] = s.X, rx[1] = s.Y, rx[2] = 1, rx[4 + i] = 1;
            hAdj->L[i] = TargetPoints[i].X;
            auto& ry = hAdj->A[n + i];
            ry[0] = s.Y, ry[1] = -s.X, ry[3] = 1, ry[4 + n + i] = 1;
            hAdj->L[n + i] = TargetPoints[i].Y;
            // The last 2n rows observe the source coordinates themselves: each one equates an
            // adjusted coordinate with its measured value, weighted by the source sigma.
            hAdj->A[2 * n + i][4 + i] = 1;
            hAdj->L[2 * n + i] = s.X;
            hAdj->A[3 * n + i][4 + n + i] = 1;
            hAdj->L[3 * n + i] = s.Y;
        }
        hAdj->P = tH;
        hAdj->P.insert(hAdj->P.end(), sH.begin(), sH.end());
    }
    T2dimDouble hQ;
    if (auto x = hAdj->Solve()) {
        hSolved = true;
        double a = (*x)[0], b = (*x)[1], c = (*x)[2], d = (*x)[3];
        // The unknown was a - 1 in this mode, so the 1 has to return before residuals, scale and
        // rotation are computed.
        if (!TargetErrorsOnly) a += 1.0;
        for (size_t i = 0; i < n; ++i) {
            const auto& s = SourcePoints[i];
            Residuals[i].X = TargetPoints[i].X - (a * s.X + b * s.Y + c);
            Residuals[i].Y = TargetPoints[i].Y - (-b * s.X + a * s.Y + d);
        }
        Scale = 1.0 / std::hypot(a, b);
        Rotation = std::atan2(b, a);
        // The residuals above needed c and d relative to the reduced targets; the centroid may be
        // added only after them.
        c += cx;
        d += cy;
        ShiftX = -1000.0 * c;
        ShiftY = -1000.0 * d;
        hQ = hAdj->ResidualCofactors();
    }

    // The heights.
    std::optional<Adjustment> vAdj;
    bool vSolved = false;
    if (TargetErrorsOnly) {
        vAdj.emplace(n, 3);
        for (size_t i = 0; i < n; ++i) {
            const auto& s = SourcePoints[i];
            vAdj->A[i] = {s.X, s.Y, 1};
            // With exact source heights the plane is fitted to the height differences; the other
            // branch keeps the source heights as unknowns and observes them in n rows of their
            // own.
            vAdj->L[i] = TargetPoints[i].Z - s.Z;
        }
        vAdj->P = tV;
    } else {
        vAdj.emplace(2 * n, n + 3);
        for (size_t i = 0; i < n; ++i) {
            const auto& s = SourcePoints[i];
            auto& r = vAdj->A[i];
            r[0] = s.X, r[1] = s.Y, r[2] = 1, r[3 + i] = 1;
            vAdj->L[i] = TargetPoints[i].Z;
            vAdj->A[n + i][3 + i] = 1;
            vAdj->L[n + i] = s.Z;
        }
        vAdj->P = tV;
        vAdj->P.insert(vAdj->P.end(), sV.begin(), sV.end());
    }
    T2dimDouble vQ;
    if (auto x = vAdj->Solve()) {
        vSolved = true;
        const double c0 = (*x)[0], c1 = (*x)[1], c2 = (*x)[2];
        for (size_t i = 0; i < n; ++i) {
            const auto& s = SourcePoints[i];
            if (TargetErrorsOnly)
                Residuals[i].Z = (TargetPoints[i].Z - s.Z) - (c0 * s.X + c1 * s.Y + c2);
            else
                Residuals[i].Z = s.Z - (*x)[3 + i];
        }
        SlopeX = -c0;
        SlopeY = -c1;
        ShiftZ = -1000.0 * c2;
        vQ = vAdj->ResidualCofactors();
    }

    // Test and cofactors need both parts. With two points, for example, the plane can be solved
    // but the heights cannot, and this block is skipped.
    if (hSolved && vSolved) {
        hWeights_ = hAdj->P;
        vWeights_ = vAdj->P;
        hBlock_ = hQ.size();
        const size_t m = hQ.size() + vQ.size();
        // The two systems share no unknowns, so the blocks between them stay zero. hBlock_ is 2n
        // or 4n depending on the mode and marks where the height rows begin.
        ResidualCofactors.assign(m, TArrayOfDouble(m, 0.0));
        for (size_t i = 0; i < hQ.size(); ++i)
            for (size_t j = 0; j < hQ.size(); ++j) ResidualCofactors[i][j] = hQ[i][j];
        for (size_t i = 0; i < vQ.size(); ++i)
            for (size_t j = 0; j < vQ.size(); ++j) ResidualCofactors[hBlock_ + i][hBlock_ + j] = vQ[i][j];

        // 3n target coordinates less 4 plane and 3 height unknowns. Additional source observations
        // bring as many unknowns, so the count holds in both modes: 3 points give 2. Without
        // redundancy there is nothing to test and the fit passes.
        const int f = 3 * PointCount - 7;
        if (f < 1) {
            VarianceTestPassed = true;
        } else {
            double sum = 0;
            for (size_t i = 0; i < n; ++i) {
                sum += Residuals[i].X * Residuals[i].X * hWeights_[i];
                sum += Residuals[i].Y * Residuals[i].Y * hWeights_[n + i];
                sum += Residuals[i].Z * Residuals[i].Z * vWeights_[i];
            }
            SigmaNought = std::sqrt(sum / f);
            // Splits the error probability between both tails: level 95 gives e = 0.025, with
            // limits taken at 0.025 and 0.975. Level 0 makes the two limits coincide, so
            // ConfidenceLevel has to be set before Compute.
            const double e = (100.0 - ConfidenceLevel) / 200.0;
            try {
                // Division by 1000 puts the limits into thousands of the input unit, the unit
                // SigmaNought has at this point.
                const double upper = std::sqrt(InvChiSquareDistribution(f, e) / f) / 1000.0;
                const double lower = std::sqrt(InvChiSquareDistribution(f, 1.0 - e) / f) / 1000.0;
                VarianceTestPassed = lower <= SigmaNought && SigmaNought <= upper;
            } catch (const std::exception&) {
                VarianceTestPassed = false;
            }
        }
    }

    Solved = hSolved || vSolved;
    if (Solved)
        for (auto& r : Residuals) {
            r.X *= 1000.0;
            r.Y *= 1000.0;
            r.Z *= 1000.0;
        }
    // The small start value keeps Rms above zero: a perfect fit of 4 points gives sqrt(0.0001 / 4)
    // = 0.005. The sum is divided by the number of points, not of coordinates.
    double sum = 0.0001;
    for (const auto& r : Residuals) sum += r.X * r.X + r.Y * r.Y + r.Z * r.Z;
    Rms = std::sqrt(sum / static_cast<double>(n));
}

// Divides each residual by the root of its cofactor and compares it with a bound common to all. A
// passed variance test returns the default flags, all good, without looking at single residuals.
// With a bound of 0.0258, a residual of 0.06 and a cofactor of 0.25 give 0.12 and so a blunder.
std::vector<TBlunderFlags> TQVX_Transformation::BlunderFlags() const {
    const size_t n = Residuals.size();
    std::vector<TBlunderFlags> flags(n);
    if (VarianceTestPassed) return flags;
    // The residuals are back in the input unit; SigmaNought is in thousands
    // of it, so it is brought to the same unit before the comparison.
    double bound = SigmaNought * 1000.0 * (ConfidenceLevel == 99 ? 3.29 : 2.58);
    if (bound < kSigmaFloor) bound = 1.0;
    // Rows outside the matrix give 0, and the flag for a zero cofactor is always good, so nothing
    // is flagged before cofactors exist.
    auto cofactor = [this](size_t row) { return row < ResidualCofactors.size() ? ResidualCofactors[row][row] : 0.0; };
    auto flag = [bound](double v, double q) {
        const double s = std::sqrt(std::fabs(q));
        return s != 0 && bound < std::fabs(v) / s ? kBlunder : kGood;
    };
    for (size_t i = 0; i < n; ++i) {
        flags[i].X = flag(Residuals[i].X, cofactor(i));
        flags[i].Y = flag(Residuals[i].Y, cofactor(n + i));
        // The height rows follow the whole horizontal block, source rows included, so the offset
        // is hBlock_ and not 2n.
        flags[i].Z = flag(Residuals[i].Z, cofactor(hBlock_ + i));
    }
    return flags;
}

void TQVX_Transformation::WriteBlunders(TXNV_Recordset& Dataset, std::span<const int64_t> RecordBookmarks,
                                        bool Horizontal) const {
    const auto flags = BlunderFlags();
    auto* rs = Dataset.Recordset();
    // A bookmark can be read only on a row. At either end of the recordset nothing is remembered,
    // and the position is not restored afterwards.
    const bool onRow = !Dataset.Eof() && !Dataset.Bof();
    const int64_t current = onRow ? rs->Bookmark() : 0;
    // Bookmarks and flags are paired by index and the shorter list ends the loop, so the bookmarks
    // must be in the order of the points.
    for (size_t i = 0; i < RecordBookmarks.size() && i < flags.size(); ++i) {
        rs->SetBookmark(RecordBookmarks[i]);
        Dataset.Edit();
        if (Horizontal) {
            Dataset.SetValue("BlunderX", dao::Variant(static_cast<int32_t>(flags[i].X)));
            Dataset.SetValue("BlunderY", dao::Variant(static_cast<int32_t>(flags[i].Y)));
        } else {
            Dataset.SetValue("BlunderZ", dao::Variant(static_cast<int32_t>(flags[i].Z)));
        }
        Dataset.Update();
        if (onRow) rs->SetBookmark(current);
    }
}

void TQVX_Transformation::WriteResiduals(TXNV_Recordset& Dataset, std::span<const int64_t> RecordBookmarks,
                                         bool Horizontal) const {
    auto* rs = Dataset.Recordset();
    const bool onRow = !Dataset.Eof() && !Dataset.Bof();
    const int64_t current = onRow ? rs->Bookmark() : 0;
    // Takes the residuals as they stand, in the input unit after Compute but in thousands of it
    // after ComputeHorizontal. The starting row is restored once, after the last record.
    for (size_t i = 0; i < RecordBookmarks.size() && i < Residuals.size(); ++i) {
        rs->SetBookmark(RecordBookmarks[i]);
        Dataset.Edit();
        if (Horizontal) {
            Dataset.SetValue("SX", dao::Variant(Residuals[i].X));
            Dataset.SetValue("SY", dao::Variant(Residuals[i].Y));
        } else {
            Dataset.SetValue("SZ", dao::Variant(Residuals[i].Z));
        }
        Dataset.Update();
    }
    if (onRow) rs->SetBookmark(current);
}

}  // namespace qvx
