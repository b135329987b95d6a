/*
 * Works out the numerical groundwork for positioning: small dense matrices, rotations and
 * Earth-fixed coordinates, Lagrange interpolation, a smoothing cubic spline and bicubic patches on
 * a unit grid. Most routines are free functions that keep no state; TLagrange alone prepares
 * weights in its constructor and reuses them in each evaluation. Both inversions share one
 * Gauss-Jordan core, and the rotation helpers all end in Mat3MulVec, which fixes the row-vector
 * layout of the matrices. For the smoothing spline, SmoothingSpline must fill the coefficients
 * before SplineValue picks a segment and evaluates it. BicubicPatch runs the unit spline first
 * along the rows and then down the columns, and BicubicValue evaluates the resulting polynomial.
 */
#include "gnss/ModelNumerics.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "gnss/models/Geodesy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The comparison is strict, so a threshold of 0 changes nothing, and a NaN passes through.
double Clean(double v, double threshold) { return std::fabs(v) < threshold ? 0.0 : v; }

// Gauss-Jordan on [A | I] held in w (n rows of 2n); true when invertible.
bool GaussJordan(double* w, size_t n, double threshold, bool skipZeroRows) {
    // Each row is 2n wide: the left half is reduced to the identity while the right half turns
    // into the inverse. After a failure w is left half reduced, so callers copy back only on
    // success.
    const size_t m = 2 * n;
    for (size_t j = 0; j < n; ++j) {
        // Takes the first row at or below j whose entry exceeds the threshold, not the largest
        // one. The negated test also passes over NaN entries, so a column of NaN counts as
        // singular.
        size_t k = j;
        while (k < n && !(std::fabs(w[k * m + j]) > threshold)) ++k;
        if (k == n) return false;
        if (k != j)
            for (size_t c = 0; c < m; ++c) std::swap(w[j * m + c], w[k * m + c]);
        // Held in a local because the division below overwrites the pivot element itself.
        const double pivot = w[j * m + j];
        for (size_t c = m; c-- > j;) w[j * m + c] /= pivot;
        for (size_t l = 0; l < n; ++l) {
            if (l == j) continue;
            const double f = w[l * m + j];
            // Subtracting zero times the pivot row changes no finite value, so the skip saves work
            // on sparse input. It does matter when the pivot row holds an infinity or NaN, as 0
            // times either would spread NaN.
            if (skipZeroRows && f == 0) continue;
            // Starts at j because the pivot row already holds zeros to the left of it.
            for (size_t c = j; c < m; ++c) w[l * m + c] -= f * w[j * m + c];
        }
    }
    return true;
}

}  // namespace

// --- matrices ---------------------------------------------------------------

void MatMulThreshold(const double* A, const double* B, double* C, size_t n, size_t a, size_t b, double threshold) {
    // A is n by a, B is a by b and C is n by b, all row by row. C must not overlap A or B, since
    // its elements are stored while the inputs are still being read.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < b; ++j) {
            double s = 0;
            for (size_t k = 0; k < a; ++k) s += A[i * a + k] * B[k * b + j];
            C[i * b + j] = Clean(s, threshold);
        }
}

void MatMul2DThreshold(const T2dimDouble& A, const T2dimDouble& B, T2dimDouble& C, double threshold) {
    // An empty A leaves C as it was. Otherwise C must already have at least as many rows as A; the
    // width of each row is set here.
    if (A.empty()) return;
    // The transposed copy lets the inner loop run along contiguous rows. It also means C may be
    // the same object as B, but not as A, whose row would be cleared before it is read.
    const T2dimDouble Bt = MatTranspose2D(B);
    for (size_t i = 0; i < A.size(); ++i) {
        C[i].assign(Bt.size(), 0.0);
        for (size_t j = 0; j < Bt.size(); ++j) {
            double s = 0;
            // Rows of unequal length are multiplied over their common part, as if the shorter one
            // ended in zeros.
            const size_t inner = std::min(A[i].size(), Bt[j].size());
            for (size_t k = 0; k < inner; ++k) s += A[i][k] * Bt[j][k];
            C[i][j] = Clean(s, threshold);
        }
    }
}

void MatMul2D(const T2dimDouble& A, const T2dimDouble& B, T2dimDouble& C) { MatMul2DThreshold(A, B, C, 0.0); }

void MatTransposeFlat(const double* A, double* At, size_t rows, size_t cols) {
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) At[j * rows + i] = A[i * cols + j];
}

T2dimDouble MatTranspose2D(const T2dimDouble& A) {
    if (A.empty()) return {};
    // The first row sets the width: shorter rows leave zeros in the result and longer ones are
    // cut. Rows {1,2,3} and {4} give {1,4}, {2,0}, {3,0}.
    T2dimDouble t(A[0].size(), TArrayOfDouble(A.size()));
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t j = 0; j < t.size() && j < A[i].size(); ++j) t[j][i] = A[i][j];
    return t;
}

TIntMatrix IntMatTranspose(const TIntMatrix& A) {
    if (A.empty()) return {};
    TIntMatrix t(A[0].size(), std::vector<int>(A.size()));
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t j = 0; j < t.size() && j < A[i].size(); ++j) t[j][i] = A[i][j];
    return t;
}

// Inverts in place and returns false for a matrix that is not square or has no pivot above the
// threshold. A is written only after the elimination succeeds, so it is unchanged on false.
bool MatInvert2D(T2dimDouble& A, double threshold) {
    const size_t n = A.size();
    for (const auto& row : A)
        if (row.size() != n) return false;
    std::vector<double> w(n * 2 * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        std::copy(A[i].begin(), A[i].end(), w.begin() + static_cast<ptrdiff_t>(i * 2 * n));
        w[i * 2 * n + n + i] = 1;
    }
    if (!GaussJordan(w.data(), n, threshold, true)) return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) A[i][j] = w[i * 2 * n + n + j];
    return true;
}

bool MatInvertFlat(double* A, size_t n, double threshold) {
    constexpr size_t kStack = 2048;
    double stack[kStack];
    std::vector<double> heap;
    double* w = stack;
    // The work area needs 2n² doubles: n = 31 takes 1922 and stays on the stack, n = 32 takes 2048
    // and goes to the heap.
    if (2 * n * n >= kStack) {
        heap.resize(2 * n * n);
        w = heap.data();
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < 2 * n; ++j) w[i * 2 * n + j] = j < n ? A[i * n + j] : (j - n == i ? 1.0 : 0.0);
    // As in MatInvert2D, A is still intact when this returns false.
    if (!GaussJordan(w, n, threshold, false)) return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) A[i * n + j] = w[i * 2 * n + n + j];
    return true;
}

void MatScale(double* A, size_t n, size_t m, double factor) {
    for (size_t i = 0; i < n * m; ++i) A[i] *= factor;
}

// Works element by element, so C may be the same array as A or B; the same holds for MatSub.
void MatAdd(const double* A, const double* B, double* C, size_t n, size_t m) {
    for (size_t i = 0; i < n * m; ++i) C[i] = A[i] + B[i];
}

void MatSub(const double* A, const double* B, double* C, size_t n, size_t m) {
    for (size_t i = 0; i < n * m; ++i) C[i] = A[i] - B[i];
}

void MatZero2D(T2dimDouble& A) {
    for (auto& r : A) std::fill(r.begin(), r.end(), 0.0);
}

void IntMatZero2D(TIntMatrix& A) {
    for (auto& r : A) std::fill(r.begin(), r.end(), 0);
}

void IntMatZero(std::span<int> A) { std::fill(A.begin(), A.end(), 0); }

TIntMatrix IntMatIdentity(size_t n, int value) {
    TIntMatrix m(n, std::vector<int>(n, 0));
    for (size_t i = 0; i < n; ++i) m[i][i] = value;
    return m;
}

T2dimDouble CopyToMatrix(const std::vector<TArrayOfDouble>& rows) { return rows; }

// Multiplies the row vector v by M, so the sums run down the columns of M. RotationMatrix is laid
// out for this order; using its result with a column vector would turn the other way.
Vec3 Mat3MulVec(const Vec3& v, const Mat3& M) {
    Vec3 r{};
    for (size_t j = 0; j < 3; ++j) r[j] = Clean(v[0] * M[0][j] + v[1] * M[1][j] + v[2] * M[2][j], kRotationThreshold);
    return r;
}

// --- geometry ---------------------------------------------------------------

double Norm3(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 Normalize3(const Vec3& v) {
    const double n = Norm3(v);
    // A vector this short has no usable direction and is returned as it is, which avoids a
    // division by zero.
    if (n <= kRotationThreshold) return v;
    return {v[0] / n, v[1] / n, v[2] / n};
}

// Rodrigues' formula, transposed to suit Mat3MulVec. The axis need not have unit length, but c and
// s must be the cosine and sine of one angle. With axis (0,0,1), c = 0 and s = 1 the first row is
// {0,1,0}, so (1,0,0) turns into (0,1,0), counterclockwise seen from the tip of the axis.
Mat3 RotationMatrix(const Vec3& axis, double c, double s) {
    const Vec3 k = Normalize3(axis);
    const double t = 1 - c;
    Mat3 R{};
    R[0] = {c + k[0] * k[0] * t, t * k[0] * k[1] + k[2] * s, t * k[0] * k[2] - k[1] * s};
    R[1] = {t * k[0] * k[1] - k[2] * s, c + k[1] * k[1] * t, t * k[1] * k[2] + k[0] * s};
    R[2] = {t * k[0] * k[2] + k[1] * s, t * k[1] * k[2] - k[0] * s, c + k[2] * k[2] * t};
    return R;
}

Mat3 RotationMatrixAngle(const Vec3& axis, double angle) { return RotationMatrix(axis, std::cos(angle), std::sin(angle)); }

Vec3 RotateVector(const Vec3& v, const Vec3& axis, double angle) { return Mat3MulVec(v, RotationMatrixAngle(axis, angle)); }

Vec3 RotateVectorCS(const Vec3& v, const Vec3& axis, double c, double s) { return Mat3MulVec(v, RotationMatrix(axis, c, s)); }

Point3D Rotate2D(const Point3D& p, double c, double s) { return {p.X * c - p.Y * s, p.X * s + p.Y * c, p.Z}; }

double Distance3D(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double PointDistance3D(const Point3D& a, const Point3D& b) { return Distance3D({a.X, a.Y, a.Z}, {b.X, b.Y, b.Z}); }

void XyzToBlhRad(double a, double b, const Point3D& pt, double& lat, double& lon, double& h) {
    // An unknown position is held as the Earth's centre: all zeros there.
    if (std::sqrt(pt.X * pt.X + pt.Y * pt.Y + pt.Z * pt.Z) < 1) {
        lat = lon = h = 0;
        return;
    }
    const gnss::models::GeodeticRadians g = gnss::models::EcefToGeodetic(a, b, pt.X, pt.Y, pt.Z);
    lat = static_cast<double>(g.lat);
    lon = static_cast<double>(g.lon);
    h = static_cast<double>(g.h);
}

void XyzToBlhDeg(double a, double b, const Point3D& p, double& lat, double& lon, double& h) {
    XyzToBlhRad(a, b, p, lat, lon, h);
    // Only the angles are converted; h keeps the unit of the coordinates.
    lat *= 180 / M_PI;
    lon *= 180 / M_PI;
}

bool SatAzimuthElevation(const Point3D& R, const Point3D& S, double& azimuth, double& elevation) {
    return gnss::models::SatAzimuthElevation(R.X, R.Y, R.Z, S.X, S.Y, S.Z, azimuth, elevation);
}

// Turns the point about Z by minus the angle the Earth covers in dt, which expresses it in the
// Earth-fixed frame as it stands dt later. For a positive angle a, (1,0,0) becomes (cos a, -sin a,
// 0).
Point3D EarthRotationCorrection(const Point3D& p, double dt) {
    const double a = gnss::models::kEarthRotationRate * dt;
    const double c = std::cos(a), s = std::sin(a);
    return {c * p.X + s * p.Y, -s * p.X + c * p.Y, p.Z};
}

// The rows are the east, north and up unit vectors in Earth-fixed axes. At latitude 0 and
// longitude 0 they are (0,1,0), (0,0,1) and (1,0,0).
Mat3 EnuMatrix(double latDeg, double lonDeg) {
    const double f = latDeg * kDegToRad, l = lonDeg * kDegToRad;
    const double sf = std::sin(f), cf = std::cos(f), sl = std::sin(l), cl = std::cos(l);
    return Mat3{{{-sl, cl, 0}, {-sf * cl, -sf * sl, cf}, {cf * cl, cf * sl, sf}}};
}

namespace {
Mat3 Mul(const Mat3& A, const Mat3& B) {
    Mat3 C{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) C[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    return C;
}
Mat3 T(const Mat3& A) {
    Mat3 t{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) t[j][i] = A[i][j];
    return t;
}
}  // namespace

// Computes R M Rᵀ. Mul returns a new matrix, so M can be both operand and target.
// CovarianceFromEnu undoes this because the transpose of an orthonormal R is its inverse.
void CovarianceToEnu(Mat3& M, const Mat3& R) { M = Mul(Mul(R, M), T(R)); }
void CovarianceFromEnu(Mat3& M, const Mat3& R) { M = Mul(Mul(T(R), M), R); }

// --- Lagrange ---------------------------------------------------------------

TLagrange::TLagrange(const double* x, const double* y, size_t n) : x_(x, x + n), y_(y, y + n), w_(n, 1.0L) {
    // Each weight is the product of the distances from node i to the other nodes. The abscissae
    // must be distinct, because a repeated one makes a weight zero and the evaluations divide by
    // it.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (j != i) w_[i] *= x_[i] - x_[j];
}

double TLagrange::Value(double xv) const {
    if (x_.empty()) return kNaN;
    const long double x = xv;
    // L is the product over all nodes, so dividing it by dx gives the product without node i and
    // the sum takes linear time. Nodes 0, 1, 2 with values 0, 1, 4 have weights 2, -1, 2; at x =
    // 3, L is 6 and the terms are 0, -3 and 12, which gives 9.
    long double L = 1;
    for (long double xi : x_) L *= x - xi;
    long double sum = 0;
    for (size_t i = 0; i < x_.size(); ++i) {
        const long double dx = x - x_[i];
        // At a node both L and dx are zero, so the stored ordinate is returned instead of 0/0.
        if (dx == 0) return static_cast<double>(y_[i]);
        sum += y_[i] * L / (dx * w_[i]);
    }
    return static_cast<double>(sum);
}

double TLagrange::Derivative(double xv) const {
    if (x_.empty()) return kNaN;
    const long double x = xv;
    const size_t n = x_.size();
    long double sum = 0;
    // Sums products that leave out two nodes instead of dividing by x - x_[i], so it also works
    // exactly at a node. The price is cubic time in the number of nodes.
    for (size_t i = 0; i < n; ++i) {
        long double inner = 0;
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            long double prod = 1;
            for (size_t k = 0; k < n; ++k)
                if (k != i && k != j) prod *= x - x_[k];
            inner += prod;
        }
        sum += y_[i] / w_[i] * inner;
    }
    return static_cast<double>(sum);
}

// --- splines ----------------------------------------------------------------

SplineCoefficients SplineAllocate(size_t n) {
    return {TArrayOfDouble(n, 0.0), TArrayOfDouble(n, 0.0), TArrayOfDouble(n, 0.0), TArrayOfDouble(n, 0.0)};
}

// Fits a natural cubic spline whose sum of squared residuals, each divided by its dy, may reach
// about S. S = 0 interpolates the points. Both checks come before out is touched, and the negated
// comparison also rejects NaN abscissae.
void SmoothingSpline(const double* x, const double* y, const double* dy, double S, size_t n, SplineCoefficients& out) {
    if (n < 2) throw ExceptionQVX(GetStr(87));
    for (size_t i = 0; i + 1 < n; ++i)
        if (!(x[i + 1] > x[i])) throw ExceptionQVX("Abscissae must increase");
    out = SplineAllocate(n);
    // Reinsch (1967), with the work arrays shifted by 2 so that the indexes
    // -1 .. n of the published procedure stay in range.
    const long N = static_cast<long>(n);
    std::vector<double> r(n + 3, 0.0), r1(n + 3, 0.0), r2(n + 3, 0.0), t(n + 3, 0.0), t1(n + 3, 0.0), u(n + 3, 0.0),
        v(n + 3, 0.0);
    auto at = [](std::vector<double>& w, long i) -> double& { return w[static_cast<size_t>(i + 2)]; };
    std::vector<double>& A = out.a;
    std::vector<double>& B = out.b;
    std::vector<double>& C = out.c;
    std::vector<double>& D = out.d;
    auto ix = [](long i) { return static_cast<size_t>(i); };
    const long m1 = 1, m2 = N - 2;
    double h = x[1] - x[0];
    double f = (y[1] - y[0]) / h;
    double g = 0, e = 0, p = 0;
    // A holds the jumps in slope, t and t1 the spline's tridiagonal matrix, and r, r1, r2 the
    // second differences weighted by dy.
    for (long i = m1; i <= m2; ++i) {
        g = h;
        h = x[ix(i + 1)] - x[ix(i)];
        e = f;
        f = (y[ix(i + 1)] - y[ix(i)]) / h;
        A[ix(i)] = f - e;
        at(t, i) = 2 * (g + h) / 3;
        at(t1, i) = h / 3;
        at(r2, i) = dy[ix(i - 1)] / g;
        at(r, i) = dy[ix(i + 1)] / h;
        at(r1, i) = -dy[ix(i)] / g - dy[ix(i)] / h;
    }
    // B, C and D temporarily hold the three bands of the weighted smoothing matrix. They must be
    // formed now, because the iteration reuses r, r1 and r2 for its factorization.
    for (long i = m1; i <= m2; ++i) {
        B[ix(i)] = at(r, i) * at(r, i) + at(r1, i) * at(r1, i) + at(r2, i) * at(r2, i);
        C[ix(i)] = at(r, i) * at(r1, i + 1) + at(r1, i) * at(r2, i + 1);
        D[ix(i)] = i + 2 <= m2 ? at(r, i) * at(r2, i + 2) : 0.0;
    }
    // The starting value lets the first pass, where p is 0 and f2 becomes 0, get past the
    // no-progress test whenever S is positive.
    double f2 = -S;
    for (int iteration = 0; iteration < 200; ++iteration) {
        f = g = h = 0;
        // Factorizes the five-band matrix p·B + T and carries out the forward substitution in one
        // sweep; r(i) becomes the inverse pivot. The back substitution after it leaves the
        // quadratic coefficients in u.
        for (long i = m1; i <= m2; ++i) {
            at(r1, i - 1) = f * at(r, i - 1);
            at(r2, i - 2) = g * at(r, i - 2);
            at(r, i) = 1 / (p * B[ix(i)] + at(t, i) - f * at(r1, i - 1) - g * at(r2, i - 2));
            at(u, i) = A[ix(i)] - at(r1, i - 1) * at(u, i - 1) - at(r2, i - 2) * at(u, i - 2);
            f = p * C[ix(i)] + at(t1, i) - h * at(r1, i - 1);
            g = h;
            h = D[ix(i)] * p;
        }
        for (long i = m2; i >= m1; --i) at(u, i) = at(r, i) * at(u, i) - at(r1, i) * at(u, i + 1) - at(r2, i) * at(u, i + 2);
        e = h = 0;
        for (long i = 0; i <= N - 2; ++i) {
            g = h;
            h = (at(u, i + 1) - at(u, i)) / (x[ix(i + 1)] - x[ix(i)]);
            at(v, i) = (h - g) * dy[ix(i)] * dy[ix(i)];
            e += at(v, i) * (h - g);
        }
        g = -h * dy[ix(N - 1)] * dy[ix(N - 1)];
        at(v, N - 1) = g;
        e -= g * h;
        g = f2;
        // f2 is the weighted residual sum for the current p. The search ends when it reaches S or
        // no longer grows; with S = 0 it ends at once with p = 0.
        f2 = e * p * p;
        if (f2 >= S || f2 <= g) break;
        f = 0;
        h = (at(v, m1) - at(v, 0)) / (x[ix(m1)] - x[0]);
        for (long i = m1; i <= m2; ++i) {
            g = h;
            h = (at(v, i + 1) - at(v, i)) / (x[ix(i + 1)] - x[ix(i)]);
            g = h - g - at(r1, i - 1) * at(r, i - 1) - at(r2, i - 2) * at(r, i - 2);
            f += g * at(r, i) * g;
            at(r, i) = g;
        }
        // h is the slope term of the Newton step for p, and a value that is not positive cannot
        // give a usable step.
        h = e - p * f;
        if (h <= 0) break;
        p += (S - f2) / ((std::sqrt(S / e) + p) * h);
    }
    // A and C change here from work space to final coefficients, the smoothed ordinates and half
    // the second derivatives; B and D follow from them. For x = 0, 1, 2, y = 0, 1, 0 and S = 0, C
    // is 0, -1.5, 0 and the first segment gets B = 1.5 and D = -0.5.
    for (long i = 0; i < N; ++i) {
        A[ix(i)] = y[ix(i)] - p * at(v, i);
        C[ix(i)] = at(u, i);
    }
    for (long i = 0; i <= N - 2; ++i) {
        h = x[ix(i + 1)] - x[ix(i)];
        D[ix(i)] = (C[ix(i + 1)] - C[ix(i)]) / (3 * h);
        B[ix(i)] = (A[ix(i + 1)] - A[ix(i)]) / h - (h * D[ix(i)] + C[ix(i)]) * h;
    }
    // Beyond the last abscissa the natural spline goes on as a straight line.
    h = x[ix(N - 1)] - x[ix(N - 2)];
    // This is the slope at the end of the last segment, so the straight line joins without a kink.
    // In the example above it is 0 + (-3 + 1.5) = -1.5.
    B[ix(N - 1)] = B[ix(N - 2)] + (2 * C[ix(N - 2)] + 3 * D[ix(N - 2)] * h) * h;
    C[ix(N - 1)] = 0;
    D[ix(N - 1)] = 0;
}

size_t SplineSegment(const double* x, size_t n, double t) {
    if (n == 0) throw ExceptionQVX(FormatText("h <= l %d %d", 0, 0));
    if (t > x[n - 1]) return n - 1;
    if (t < 0) return 0;
    size_t l = 0, h = n - 1;
    for (;;) {
        if (h <= l) throw ExceptionQVX(FormatText("h <= l %d %d", static_cast<int>(h), static_cast<int>(l)));
        // i stays below h, so x[i + 1] is within the array. With x = 0, 1, 2, 3 and t = 2.5 the
        // search probes 1 and then returns 2. At t = 2 it returns 1, as a knot may be served by
        // the segment it closes.
        const size_t i = (l + h) / 2;
        if (i >= n) throw ExceptionQVX(FormatText("i >= nx %d %d", static_cast<int>(i), static_cast<int>(n)));
        if (t < x[i]) {
            h = i;
        } else if (t > x[i + 1]) {
            l = i + 1;
        } else {
            return i;
        }
    }
}

// Kind 0 gives the value, 1 the first derivative and 2 the second. The index is not checked, so i
// should come from SplineSegment.
double SplineEval(int kind, size_t i, const double* x, const SplineCoefficients& s, double t) {
    const double d = t - x[i];
    switch (kind) {
        case 0:
            return s.a[i] + d * (s.b[i] + d * (s.c[i] + d * s.d[i]));
        case 1:
            return s.b[i] + d * (2 * s.c[i] + 3 * s.d[i] * d);
        case 2:
            return 2 * s.c[i] + 6 * s.d[i] * d;
        default:
            return 0;
    }
}

double SplineValue(int kind, const double* x, size_t n, const SplineCoefficients& s, double t) {
    return SplineEval(kind, SplineSegment(x, n, t), x, s, t);
}

bool UnitSplineSecondDerivatives(const float* v, size_t n, std::vector<float>& M) {
    M.assign(n, 0.0f);
    if (n < 3) return true;
    // Tridiagonal system 1 4 1 for the interior, natural ends (M = 0).
    const size_t m = n - 2;
    std::vector<float> c(m), d(m);
    float prev = 0;
    // Forward elimination for unit spacing. The pivots start at 4 and stay above 3.7, so no row
    // exchange is needed. For v = 0, 1, 0 the right side is -12 and the single interior M is -3.
    for (size_t k = 0; k < m; ++k) {
        const size_t i = k + 1;
        const float rhs = 6.0f * (v[i + 1] - 2.0f * v[i] + v[i - 1]);
        const float pivot = 4.0f - prev;
        if (pivot == 0.0f) return false;
        c[k] = 1.0f / pivot;
        d[k] = (rhs - (k ? d[k - 1] : 0.0f)) / pivot;
        prev = c[k];
    }
    M[m] = d[m - 1];
    for (size_t k = m - 1; k-- > 0;) M[k + 1] = d[k] - c[k] * M[k + 2];
    return true;
}

// Returns the coefficients of 1, u, u² and u³ on the cell from i to i + 1, so v[i + 1] must exist.
// End derivatives are taken as zero. For v = 0, 1, 0 and M = 0, -3, 0, cell 0 gives {0, 1.5, 0,
// -0.5}.
std::array<double, 4> UnitSplineCoefficients(size_t i, const float* v, const std::vector<float>& M) {
    const size_t n = M.size();
    const double m0 = (i == 0 || i >= n) ? 0.0 : M[i] / 2.0;
    const double m1 = (i + 1 >= n - 1 || i + 1 >= n) ? 0.0 : M[i + 1] / 2.0;
    const double d3 = (m1 - m0) / 3.0;
    return {v[i], v[i + 1] - v[i] - m0 - d3, m0, d3};
}

BicubicCoefficients BicubicPatch(const float* grid, size_t columns, size_t rows, size_t ci, size_t ri) {
    if (columns < 2 || rows < 2 || ci + 1 >= columns || ri + 1 >= rows) throw ExceptionQVX("Can't solve system");
    std::vector<std::array<float, 4>> rowCoef(rows);
    std::vector<float> M;
    // Every row is splined, not just those next to the cell, because a natural spline depends on
    // all its points. The four coefficients of column cell ci are kept for each row.
    for (size_t r = 0; r < rows; ++r) {
        const float* row = grid + r * columns;
        if (!UnitSplineSecondDerivatives(row, columns, M)) throw ExceptionQVX("Can't solve system");
        const auto c = UnitSplineCoefficients(ci, row, M);
        for (size_t j = 0; j < 4; ++j) rowCoef[r][j] = static_cast<float>(c[j]);
    }
    BicubicCoefficients out{};
    std::vector<float> column(rows);
    // Each coefficient is now treated as a function of the row number and splined in turn, so
    // out[j][k] multiplies u to the j (along columns) and w to the k (along rows).
    for (size_t j = 0; j < 4; ++j) {
        for (size_t r = 0; r < rows; ++r) column[r] = rowCoef[r][j];
        if (!UnitSplineSecondDerivatives(column.data(), rows, M)) throw ExceptionQVX("Can't solve system");
        const auto c = UnitSplineCoefficients(ri, column.data(), M);
        for (size_t k = 0; k < 4; ++k) out[j][k] = c[k];
    }
    return out;
}

// u and w are offsets within the cell, from 0 to 1; both at 0 give the grid value at the patch's
// corner.
float BicubicValue(const BicubicCoefficients& c, double u, double w) {
    double s = 0, uj = 1;
    for (size_t j = 0; j < 4; ++j, uj *= u) {
        double wk = 1;
        for (size_t k = 0; k < 4; ++k, wk *= w) s += c[j][k] * uj * wk;
    }
    return static_cast<float>(s);
}

}  // namespace qvx
