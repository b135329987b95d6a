/*
 * Adjusts a network of 3-D vectors between points by weighted least squares, in one linear step
 * from approximate coordinates. AdjustNetwork drives it: DatumBasis chooses the free directions of
 * each point, NormalEquations sums the weighted vectors and the pseudo-observations of held
 * points, Cofactors inverts the sum, and the shifts give adjusted points, vectors, residuals and
 * tau tests. Column numbers from the basis index the normal matrix, its right side and the
 * cofactors alike, so these must come from the same Basis. The chi-square and tau limits follow,
 * the latter resting on an incomplete beta function inverted by bisection.
 */
#include "adjustment/NetworkLsq.h"

#include "core/GeoRoutines.h"
#include "processing/Statistica.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvx::adj {

namespace {

// Dense symmetric matrix, row-major.
struct Sym {
    int n = 0;
    std::vector<double> a;
    explicit Sym(int size) : n(size), a(static_cast<size_t>(size) * size, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<size_t>(i) * n + j]; }
    double operator()(int i, int j) const { return a[static_cast<size_t>(i) * n + j]; }
};

// In-place inverse of a symmetric positive-definite matrix by its Cholesky
// factor; false when a pivot falls below tol times the largest diagonal.
bool InvertSpd(Sym& m, double tol) {
    const int n = m.n;
    double maxDiag = 0;
    for (int i = 0; i < n; ++i) maxDiag = std::max(maxDiag, std::fabs(m(i, i)));
    // An empty system counts as inverted, so a network whose points are all fixed still passes
    // through Cofactors.
    if (n == 0) return true;
    if (maxDiag <= 0) return false;
    Sym L(n);
    for (int j = 0; j < n; ++j) {
        double d = m(j, j);
        for (int k = 0; k < j; ++k) d -= L(j, k) * L(j, k);
        // The negated comparison also rejects a NaN pivot. With tol 1e-11 and a largest diagonal
        // of 1e6, a pivot of 1e-5 or less fails. Only L has been written so far, so a failed call
        // leaves m as it was.
        if (!(d > tol * maxDiag)) return false;
        const double ljj = std::sqrt(d);
        L(j, j) = ljj;
        for (int i = j + 1; i < n; ++i) {
            double s = m(i, j);
            for (int k = 0; k < j; ++k) s -= L(i, k) * L(j, k);
            L(i, j) = s / ljj;
        }
    }
    // Inverse of L (lower), then L^-T L^-1.
    Sym Li(n);
    for (int j = 0; j < n; ++j) {
        Li(j, j) = 1.0 / L(j, j);
        for (int i = j + 1; i < n; ++i) {
            double s = 0;
            for (int k = j; k < i; ++k) s -= L(i, k) * Li(k, j);
            Li(i, j) = s / L(i, i);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            // Li is lower triangular, so terms with k below i, the larger index, are zero and the
            // sum starts at i.
            for (int k = i; k < n; ++k) s += Li(k, i) * Li(k, j);
            m(i, j) = m(j, i) = s;
        }
    return true;
}

Mat3 Zero3() { return Mat3{}; }

Mat3 Inverse3(const Mat3& c, bool& ok) {
    Sym s(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s(i, j) = c[i][j];
    // When ok comes back false, the returned matrix is the input copied back, not an inverse, so
    // ok has to be tested first.
    ok = InvertSpd(s, 1e-15);
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = s(i, j);
    return r;
}

// One column of the parameter basis: a direction at a point.
struct Column {
    int point;
    Vec3 dir;
};

// A pseudo-observation row on a held point: direction and its block.
struct HeldRows {
    int point;
    std::vector<Vec3> dirs;
    std::vector<std::vector<double>> weight;  // inverse of dirs C dirs^T
};

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Looks at the diagonal alone: one positive variance is enough for the matrix to count as a
// covariance.
bool IsZero(const Mat3& c) { return c[0][0] <= 0 && c[1][1] <= 0 && c[2][2] <= 0; }

}  // namespace

// The rows are the unit vectors east, north and up at the point, so Rotate with this matrix takes
// an Earth-centred covariance to the local frame. At latitude 0 and longitude 0 they are (0, 1,
// 0), (0, 0, 1) and (1, 0, 0).
Mat3 LocalFrame(const Vec3& xyz) {
    double lat, lon, h;
    XYZToBLH(xyz[0], xyz[1], xyz[2], &kWGS84, lat, lon, h);
    const double p = lat * std::numbers::pi / 180, l = lon * std::numbers::pi / 180;
    const double sp = std::sin(p), cp = std::cos(p), sl = std::sin(l), cl = std::cos(l);
    return Mat3{{{-sl, cl, 0}, {-sp * cl, -sp * sl, cp}, {cp * cl, cp * sl, sp}}};
}

// The last three arguments are correlations, not covariances: sx 2, sy 3 and cxy 0.5 give a
// covariance of 3.
Mat3 CovarianceFromSigmas(double sx, double sy, double sz, double cxy, double cxz, double cyz) {
    return Mat3{{{sx * sx, cxy * sx * sy, cxz * sx * sz},
                 {cxy * sx * sy, sy * sy, cyz * sy * sz},
                 {cxz * sx * sz, cyz * sy * sz, sz * sz}}};
}

// Reverses CovarianceFromSigmas. A negative variance counts as 0, and a correlation with a zero
// sigma becomes 0 instead of a division by zero.
void SigmasFromCovariance(const Mat3& c, double& sx, double& sy, double& sz, double& cxy, double& cxz, double& cyz) {
    sx = std::sqrt(std::max(0.0, c[0][0]));
    sy = std::sqrt(std::max(0.0, c[1][1]));
    sz = std::sqrt(std::max(0.0, c[2][2]));
    cxy = sx > 0 && sy > 0 ? c[0][1] / (sx * sy) : 0;
    cxz = sx > 0 && sz > 0 ? c[0][2] / (sx * sz) : 0;
    cyz = sy > 0 && sz > 0 ? c[1][2] / (sy * sz) : 0;
}

// The semi-axes are the square roots of the eigenvalues, mean plus and minus root, of the
// east-north block. With see 1, snn 4 and sen 0, mean is 2.5 and root 1.5, so a is 2, b is 1 and
// the azimuth is 0, north.
void HorizontalEllipse(const Mat3& enu, double& a, double& b, double& azimuthDeg) {
    const double see = enu[0][0], snn = enu[1][1], sen = enu[0][1];
    const double mean = (see + snn) / 2, diff = (snn - see) / 2;
    const double root = std::sqrt(diff * diff + sen * sen);
    a = std::sqrt(std::max(0.0, mean + root));
    b = std::sqrt(std::max(0.0, mean - root));
    // Major axis direction: azimuth t with (sin t, cos t) the eigenvector.
    double t = 0.5 * std::atan2(2 * sen, snn - see);
    double deg = t * 180 / std::numbers::pi;
    if (deg < 0) deg += 180;
    // Half of atan2 lies between -90 and 90 degrees, and an axis has no sign, so -45 becomes 135.
    // A tiny negative angle can round to exactly 180 in the addition above; this turns it into 0.
    if (deg >= 180) deg -= 180;
    azimuthDeg = deg;
}

Mat3 Rotate(const Mat3& r, const Mat3& c) {
    Mat3 t{}, out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[i][j] += r[i][k] * c[k][j];
    // The second product reads r[j][k], the transpose, so the result is R C R^T.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[i][j] += t[i][k] * r[j][k];
    return out;
}

bool PositiveDefinite(const Mat3& c) {
    // Pivots against the diagonal they come from: a correlation of 1 leaves
    // only rounding noise.
    constexpr double kRelative = 1e-12;
    for (int i = 0; i < 3; ++i)
        if (!(c[i][i] > 0) || !std::isfinite(c[i][i])) return false;
    // Symmetry is tested exactly: mirrored entries must hold the same double, as those from
    // CovarianceFromSigmas do. Values computed by different routes can differ in the last bit and
    // fail here.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(c[i][j]) || c[i][j] != c[j][i]) return false;
    const double l00 = std::sqrt(c[0][0]), l10 = c[1][0] / l00, l20 = c[2][0] / l00;
    const double d1 = c[1][1] - l10 * l10;
    // With unit variances, a correlation of 0.9 leaves d1 at 0.19 and passes, while a correlation
    // of 1 leaves about 0 and fails.
    if (!(d1 > kRelative * c[1][1])) return false;
    const double l11 = std::sqrt(d1), l21 = (c[2][1] - l20 * l10) / l11;
    const double d2 = c[2][2] - l20 * l20 - l21 * l21;
    return d2 > kRelative * c[2][2];
}

// The parameter basis: each point's free directions as columns, and the
// pseudo-observations of the weighted datum.
struct Basis {
    std::vector<Column> cols;
    // Indexes into cols for each point. The list is empty for a point fixed in plane and height,
    // which therefore stays at X0.
    std::vector<std::vector<int>> pointCols;
    std::vector<HeldRows> held;
};

Basis DatumBasis(const std::vector<LsqPoint>& points, const LsqOptions& options) {
    const int m = static_cast<int>(points.size());
    const bool inner = options.datum == Datum::Inner;
    const bool weighted = options.datum == Datum::Weighted || options.datum == Datum::FixedAndWeighted;
    const bool fixedAll = options.datum == Datum::Fixed;
    Basis bs;
    std::vector<Column>& cols = bs.cols;
    std::vector<std::vector<int>>& pointCols = bs.pointCols;
    pointCols.resize(m);
    std::vector<HeldRows>& held = bs.held;
    for (int i = 0; i < m; ++i) {
        const LsqPoint& p = points[i];
        // Weighted constraints come from the points' covariances alone: a held
        // point without one constrains nothing there. Fixed and weighted holds
        // such a point fixed and weights the others.
        const bool noCovariance = IsZero(p.HeldCov);
        const bool isHeld = !inner && (p.planeHeld || p.heightHeld) && !(options.datum == Datum::Weighted && noCovariance);
        // A hard point loses its held directions from the unknowns; a held point that is not hard
        // keeps three unknowns and gets pseudo-observations instead. Under Datum::Fixed a held
        // point is hard even when it has a covariance.
        const bool hard = isHeld && (fixedAll || noCovariance);
        const Mat3 R = LocalFrame(p.X0);
        std::vector<Vec3> dirs;
        if (!hard) {
            // Free points share these exact axes, not their local frames, because Cofactors finds
            // the translations by comparing directions of different points for equality.
            dirs = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        } else if (p.planeHeld && !p.heightHeld) {
            // A point held in plane can still move up and down, and one held in height can move
            // east and north. Held in both, it matches neither branch and dirs stays empty.
            dirs = {R[2]};
        } else if (!p.planeHeld && p.heightHeld) {
            dirs = {R[0], R[1]};
        }
        for (const Vec3& d : dirs) {
            pointCols[i].push_back(static_cast<int>(cols.size()));
            cols.push_back({i, d});
        }
        if (isHeld && !hard && weighted) {
            HeldRows h{i, {}, {}};
            if (p.planeHeld) h.dirs = {R[0], R[1]};
            if (p.heightHeld) h.dirs.push_back(R[2]);
            const int k = static_cast<int>(h.dirs.size());
            Sym c(k);
            for (int a = 0; a < k; ++a)
                for (int b = 0; b < k; ++b) {
                    // The covariance is projected onto the held directions before it is inverted,
                    // so correlation with directions not held plays no part. A height-only hold
                    // with an up variance of 0.0004 becomes a 1 x 1 weight of 2500.
                    double s = 0;
                    for (int x = 0; x < 3; ++x)
                        for (int y = 0; y < 3; ++y) s += h.dirs[a][x] * p.HeldCov[x][y] * h.dirs[b][y];
                    c(a, b) = s;
                }
            if (!InvertSpd(c, 1e-15)) throw ELsqSingular("held covariance not positive definite");
            h.weight.assign(k, std::vector<double>(k));
            for (int a = 0; a < k; ++a)
                for (int b = 0; b < k; ++b) h.weight[a][b] = c(a, b);
            held.push_back(std::move(h));
        }
    }
    return bs;
}

// The weights of the active vectors, the inverses of their covariances.
std::vector<Mat3> VectorWeights(const std::vector<LsqVector>& vectors) {
    const int nv = static_cast<int>(vectors.size());
    std::vector<Mat3> P(nv);
    for (int k = 0; k < nv; ++k) {
        // An inactive vector keeps a zero weight, and its covariance is not checked.
        if (!vectors[k].active) continue;
        bool ok = false;
        P[k] = Inverse3(vectors[k].cov, ok);
        if (!ok) throw ELsqSingular("covariance of a vector is not positive definite");
    }
    return P;
}

// Design blocks: for vector o, 3 x u with entries only in the columns of its two points.
void DesignRow(const Basis& bs, const LsqVector& o, int axis, std::vector<std::pair<int, double>>& row) {
    row.clear();
    // A vector runs from one point to the other, so the columns of its end point enter with plus
    // and those of its start point with minus. With both points free, a row has six entries, of
    // which only a +1 and a -1 are non-zero.
    for (int c : bs.pointCols[o.to]) row.push_back({c, bs.cols[c].dir[axis]});
    for (int c : bs.pointCols[o.from]) row.push_back({c, -bs.cols[c].dir[axis]});
}

// The normal equations N p = b of the active vectors and the datum's
// pseudo-observations; the count of observations.
int NormalEquations(const std::vector<LsqPoint>& points, const std::vector<LsqVector>& vectors, const Basis& bs,
                    const std::vector<Mat3>& P, Sym& N, std::vector<double>& b) {
    const std::vector<Column>& cols = bs.cols;
    const std::vector<std::vector<int>>& pointCols = bs.pointCols;
    const int nv = static_cast<int>(vectors.size());
    std::vector<Vec3> w(nv);
    std::vector<std::pair<int, double>> rows[3];
    int nObs = 0;
    for (int k = 0; k < nv; ++k) {
        const LsqVector& o = vectors[k];
        if (!o.active) continue;
        nObs += 3;
        // Observed vector minus the one the approximate coordinates give. The solution is
        // therefore a shift from X0, not a coordinate.
        for (int a = 0; a < 3; ++a) w[k][a] = o.d[a] - (points[o.to].X0[a] - points[o.from].X0[a]);
        for (int a = 0; a < 3; ++a) DesignRow(bs, o, a, rows[a]);
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                const double pac = P[k][a][c];
                for (auto [ci, vi] : rows[a]) {
                    for (auto [cj, vj] : rows[c]) N(ci, cj) += vi * pac * vj;
                    // Added once per pair of components, outside the loop over cj; inside it, the
                    // term would be counted once per entry of the row.
                    b[ci] += vi * pac * w[k][c];
                }
            }
    }
    // These rows observe a shift of zero along each held direction, so they add to N but nothing
    // to b.
    for (const HeldRows& h : bs.held) {
        const int k = static_cast<int>(h.dirs.size());
        nObs += k;
        for (int a = 0; a < k; ++a)
            for (int c = 0; c < k; ++c)
                for (int ci : pointCols[h.point])
                    for (int cj : pointCols[h.point])
                        N(ci, cj) += Dot(h.dirs[a], cols[ci].dir) * h.weight[a][c] * Dot(h.dirs[c], cols[cj].dir);
    }
    return nObs;
}

// The cofactors Q = N^-1; inner constraints: the translations, orthonormal
// over the points, added for the inversion and taken off after.
Sym Cofactors(const Sym& N, const Basis& bs, bool inner, int m) {
    const std::vector<Column>& cols = bs.cols;
    const int u = static_cast<int>(cols.size());
    Sym Q = N;
    // Without held points N cannot see a common translation. Three unit translations over m points
    // have entries 1/sqrt(m), so their products add 1/m: 0.25 for two X columns among four points.
    // They are orthogonal to the rest of N, which is why the same amount comes off the inverse
    // unchanged.
    if (inner && m > 0) {
        const double s = 1.0 / m;
        for (int i = 0; i < u; ++i)
            for (int j = 0; j < u; ++j)
                if (cols[i].dir == cols[j].dir) Q(i, j) += s;
    }
    // Fails when a defect remains, for instance when a datum other than the inner one holds
    // nothing, or when an inner network falls into two unconnected parts and three translations
    // are not enough.
    if (!InvertSpd(Q, 1e-11)) throw ELsqNoDatum("singular normal equations");
    if (inner && m > 0) {
        const double s = 1.0 / m;
        for (int i = 0; i < u; ++i)
            for (int j = 0; j < u; ++j)
                if (cols[i].dir == cols[j].dir) Q(i, j) -= s;
    }
    return Q;
}

// The adjusted points and their cofactors.
void AdjustedPoints(const std::vector<LsqPoint>& points, const Basis& bs, const Sym& Q, const std::vector<double>& p,
                    LsqResult& r) {
    const std::vector<Column>& cols = bs.cols;
    const std::vector<std::vector<int>>& pointCols = bs.pointCols;
    const int m = static_cast<int>(points.size());
    r.X.resize(m);
    r.Qx.assign(m, Zero3());
    for (int i = 0; i < m; ++i) {
        // A point without columns keeps X0 and gets zero cofactors.
        r.X[i] = points[i].X0;
        for (int c : pointCols[i])
            for (int a = 0; a < 3; ++a) r.X[i][a] += cols[c].dir[a] * p[c];
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int ci : pointCols[i])
                    for (int cj : pointCols[i]) s += cols[ci].dir[a] * Q(ci, cj) * cols[cj].dir[c];
                // Cofactors are stored without the factor sigma0 squared, which is not known until
                // the residuals have been summed.
                r.Qx[i][a][c] = s;
            }
    }
}

// Adjusted vectors, residuals, cofactors and redundancy numbers; the
// weighted sum of the squared residuals.
double AdjustedVectors(const std::vector<LsqVector>& vectors, const Basis& bs, const Sym& Q, const std::vector<Mat3>& P,
                       LsqResult& r, std::vector<Mat3>& Qvv) {
    const int nv = static_cast<int>(vectors.size());
    std::vector<std::pair<int, double>> rows[3];
    r.v.assign(nv, Vec3{});
    r.adjusted.assign(nv, Vec3{});
    r.Qadj.assign(nv, Zero3());
    r.redundancy.assign(nv, 0.0);
    r.tau.assign(nv, Vec3{});
    Qvv.assign(nv, Zero3());
    double vtpv = 0;
    for (int k = 0; k < nv; ++k) {
        const LsqVector& o = vectors[k];
        for (int a = 0; a < 3; ++a) DesignRow(bs, o, a, rows[a]);
        // Reads r.X, so AdjustedPoints must have run before.
        for (int a = 0; a < 3; ++a) r.adjusted[k][a] = r.X[o.to][a] - r.X[o.from][a];
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (auto [ci, vi] : rows[a])
                    for (auto [cj, vj] : rows[c]) s += vi * Q(ci, cj) * vj;
                r.Qadj[k][a][c] = s;
            }
        // Inactive vectors still get adjusted components and cofactors, but their residuals,
        // redundancy and tau stay 0 and they add nothing to the weighted sum.
        if (!o.active) continue;
        for (int a = 0; a < 3; ++a) r.v[k][a] = r.adjusted[k][a] - o.d[a];
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                Qvv[k][a][c] = o.cov[a][c] - r.Qadj[k][a][c];
                vtpv += r.v[k][a] * P[k][a][c] * r.v[k][c];
            }
        double tr = 0;
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) tr += Qvv[k][a][c] * P[k][c][a];
        // The trace of Qvv P is the vector's share of the degrees of freedom, from 0 to 3;
        // rounding below 0 is cut off. With a unit covariance and Qadj of 0.25 on the diagonal, it
        // is 3 times 0.75, or 2.25.
        r.redundancy[k] = std::max(0.0, tr);
    }
    return vtpv;
}

// Tau of every component that has redundancy, in X, Y, Z or north, east
// (and up unless the test is 2-D), and the critical value of the test.
void TauTests(const std::vector<LsqPoint>& points, const std::vector<LsqVector>& vectors, const std::vector<Mat3>& Qvv,
              const LsqOptions& options, LsqResult& r) {
    const int nv = static_cast<int>(vectors.size());
    int tested = 0;
    std::vector<std::array<double, 3>> stdres(nv);
    for (int k = 0; k < nv; ++k) {
        stdres[k] = {0, 0, 0};
        if (!vectors[k].active) continue;
        Vec3 v = r.v[k];
        Mat3 q = Qvv[k];
        Mat3 c = vectors[k].cov;
        if (!options.testInXYZ) {
            // The residual, its cofactors and the covariance must all turn with the same frame,
            // taken at the vector's start point, or the ratios below would mix axes.
            const Mat3 R = LocalFrame(points[vectors[k].from].X0);
            Vec3 vl{};
            for (int a = 0; a < 3; ++a) vl[a] = Dot(R[a], v);
            v = vl;
            q = Rotate(R, q);
            c = Rotate(R, c);
        }
        // Index 2 is up in the local frame, so stopping at two components leaves height out. In X,
        // Y, Z the 2-D option has no effect.
        const int comps = !options.testInXYZ && options.test2D ? 2 : 3;
        for (int a = 0; a < comps; ++a) {
            // A component with almost no redundancy has a residual and a variance of mere rounding
            // noise, whose ratio means nothing. Its tau stays 0 and it does not count as tested.
            if (!(q[a][a] > 1e-9 * c[a][a]) || r.dof <= 0) continue;
            ++tested;
            stdres[k][a] = std::fabs(v[a]) / (r.sigma0 * std::sqrt(q[a][a]));
        }
    }
    for (int k = 0; k < nv; ++k) r.tau[k] = {stdres[k][0], stdres[k][1], stdres[k][2]};
    // The limit depends on how many components were tested, so it can only follow the complete
    // count.
    r.tauCritical = tested > 0 ? PopeTauCritical(r.dof, tested, options.tauConfidence) : 0;
}

// The from and to members of a vector are positions in points, and must be valid for inactive
// vectors too, since their adjusted components are computed as well.
LsqResult AdjustNetwork(const std::vector<LsqPoint>& points, const std::vector<LsqVector>& vectors, const LsqOptions& options) {
    const int m = static_cast<int>(points.size());
    const bool inner = options.datum == Datum::Inner;
    const Basis bs = DatumBasis(points, options);
    const int u = static_cast<int>(bs.cols.size());
    const std::vector<Mat3> P = VectorWeights(vectors);
    Sym N(u);
    std::vector<double> b(u, 0.0);
    const int nObs = NormalEquations(points, vectors, bs, P, N, b);
    const Sym Q = Cofactors(N, bs, inner, m);
    std::vector<double> p(u, 0.0);
    // The model is linear in the coordinates, so this single product gives the final shifts and no
    // iteration follows.
    for (int i = 0; i < u; ++i) {
        double s = 0;
        for (int j = 0; j < u; ++j) s += Q(i, j) * b[j];
        p[i] = s;
    }
    LsqResult r;
    AdjustedPoints(points, bs, Q, p, r);
    std::vector<Mat3> Qvv;
    double vtpv = AdjustedVectors(vectors, bs, Q, P, r, Qvv);
    // NormalEquations counted the held rows as observations, so their weighted shifts belong in
    // the sum that is divided by the degrees of freedom.
    for (const HeldRows& h : bs.held) {
        const int k = static_cast<int>(h.dirs.size());
        std::vector<double> vh(k);
        for (int a = 0; a < k; ++a) vh[a] = Dot(h.dirs[a], r.X[h.point]) - Dot(h.dirs[a], points[h.point].X0);
        for (int a = 0; a < k; ++a)
            for (int c = 0; c < k; ++c) vtpv += vh[a] * h.weight[a][c] * vh[c];
    }
    r.vtpv = vtpv;
    // The inner datum's three translations are not determined by the vectors, so 3 is given back.
    // A triangle of three active vectors has 9 observations and 9 unknowns, which leaves 3 degrees
    // of freedom.
    r.dof = nObs - u + (inner && m > 0 ? 3 : 0);
    if (r.dof > 0) {
        r.sigma0 = std::sqrt(vtpv / r.dof);
        ChiSquareInterval(r.dof, options.confidence, r.chiLow, r.chiHigh);
    }
    // Needs r.dof and r.sigma0, so it runs after both are set.
    TauTests(points, vectors, Qvv, options, r);
    return r;
}

void ChiSquareInterval(int dof, double confidence, double& low, double& high) {
    low = high = 0;
    if (dof <= 0) return;
    // Confidence is a fraction: 0.95 gives a tail of 0.025, so low uses the upper tail 0.975 and
    // high 0.025. The roots below make these limits for sigma0 itself, not for its square.
    const double tail = (1 - confidence) / 2;
    // InvChiSquareDistribution gives the value with the upper tail y.
    low = std::sqrt(InvChiSquareDistribution(dof, 1 - tail) / dof);
    high = std::sqrt(InvChiSquareDistribution(dof, tail) / dof);
}

double PopeTauCritical(int dof, int components, double confidence) {
    // With one degree of freedom the second beta parameter would be 0, so there is no limit to
    // compute; 0 stands for no test.
    if (dof < 2 || components <= 0) return 0;
    // Per-component significance (Bonferroni); tau^2 / r ~ Beta(1/2, (r - 1) / 2).
    const double alpha0 = (1 - confidence) / components;
    // With confidence 0.95, 10 components and dof 3, alpha0 is 0.005 and the beta parameters are
    // 0.5 and 1. Then x is 0.995 squared and tau about 1.723, just under its upper bound, the root
    // of dof.
    const double x = InverseIncompleteBeta(0.5, (dof - 1) / 2.0, 1 - alpha0);
    return std::sqrt(dof * x);
}

namespace {

// Continued fraction of the incomplete beta (modified Lentz).
double BetaFraction(double a, double b, double x) {
    const double tiny = 1e-300, eps = 1e-16;
    double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1, d = 1 - qab * x / qap;
    // A zero denominator is replaced by a tiny number so that the recurrence can go on.
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        // Each pass takes an even and an odd step. No other double lies within 1e-16 of 1, so the
        // loop ends when the factor is exactly 1, or after 10000 passes with the value reached.
        if (std::fabs(del - 1) < eps) break;
    }
    return h;
}

}  // namespace

double IncompleteBetaRegularized(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const double lbeta = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b);
    // Working with logarithms avoids overflow of the gamma functions for large parameters.
    const double front = std::exp(lbeta + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges fast only for small x; beyond the bound the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) is used. For a 0.5 and b 1 the bound is about 0.43, so x 0.9 takes the second
    // form.
    if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

double InverseIncompleteBeta(double a, double b, double p) {
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    double lo = 0, hi = 1;
    // The function rises with x, so the root stays between lo and hi. The interval halves each
    // pass and falls below 1e-15 after 50; the count of 200 is only a ceiling.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        if (IncompleteBetaRegularized(a, b, mid) < p)
            lo = mid;
        else
            hi = mid;
        if (hi - lo < 1e-15) break;
    }
    return (lo + hi) / 2;
}

}  // namespace qvx::adj
