/*
 * Checks the matrix, rotation, coordinate, interpolation and spline routines against results known
 * in closed form. Many checks go there and back or test a defining property: a matrix times its
 * inverse, a covariance turned to local axes and back, a spline's continuity at its nodes. Exact
 * comparisons are used where a routine must return the exact number, and tolerances where rounding
 * is expected. The spline tests fill one SplineCoefficients object with SmoothingSpline and then
 * evaluate it.
 */
#include "gnss/ModelNumerics.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvx {
namespace {

constexpr double kA = 6378137.0, kB = 6356752.314245179;

TEST(NumericRoutines, Inversion) {
    // The zero on the diagonal forces a row exchange; without pivoting this invertible matrix
    // would be refused. It is its own inverse.
    T2dimDouble swap{{0, 1}, {1, 0}};
    EXPECT_TRUE(MatInvert2D(swap, 1e-12));
    EXPECT_EQ(swap, (T2dimDouble{{0, 1}, {1, 0}}));
    double flat[] = {0, 1, 1, 0};
    EXPECT_TRUE(MatInvertFlat(flat, 2, 1e-12));
    T2dimDouble singular{{1, 2}, {2, 4}};
    EXPECT_FALSE(MatInvert2D(singular, 1e-12));
    // A refused matrix must come back as it was, not half reduced, in both the nested and the flat
    // form.
    EXPECT_EQ(singular, (T2dimDouble{{1, 2}, {2, 4}}));
    double flatSingular[] = {1, 2, 2, 4};
    EXPECT_FALSE(MatInvertFlat(flatSingular, 2, 1e-12));
    EXPECT_EQ(flatSingular[3], 4);
    double atThreshold[] = {1e-12};
    EXPECT_FALSE(MatInvertFlat(atThreshold, 1, 1e-12));  // a pivot must exceed it
    // A 40 x 40 system (heap scratch): A * inv(A) = I.
    const size_t n = 40;
    std::vector<double> a(n * n), inv;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) a[i * n + j] = i == j ? n + 1.0 : 1.0 / (1 + i + j);
    inv = a;
    // The diagonal is 41 and the other elements are at most 0.5, so the matrix is well conditioned
    // and the product can be held to 1e-13.
    ASSERT_TRUE(MatInvertFlat(inv.data(), n, 1e-15));
    std::vector<double> prod(n * n);
    MatMulThreshold(a.data(), inv.data(), prod.data(), n, n, n, 1e-12);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) EXPECT_NEAR(prod[i * n + j], i == j ? 1 : 0, 1e-13);
    // C starts as two rows without columns, and MatMul2D has to size them. Its first element is
    // 1*1 + 2*0 + 3*1 = 4.
    T2dimDouble A{{1, 2, 3}, {4, 5, 6}}, B{{1, 0}, {0, 1}, {1, 1}}, C(2);
    MatMul2D(A, B, C);
    EXPECT_EQ(C, (T2dimDouble{{4, 5}, {10, 11}}));
    EXPECT_EQ(MatTranspose2D(A), (T2dimDouble{{1, 4}, {2, 5}, {3, 6}}));
}

TEST(NumericRoutines, RotationsAndFrames) {
    // The axis has length 2 and must be normalised first. The cosine of M_PI / 2 is about 6e-17 in
    // double, so exact equality holds only if such a residue becomes 0.
    const Vec3 r = RotateVector({1, 0, 0}, {0, 0, 2}, M_PI / 2);
    EXPECT_EQ(r, (Vec3{0, 1, 0}));  // exact zeros survive
    // The last two arguments are the cosine and the sine, here a quarter turn; Z passes through.
    const Point3D p2 = Rotate2D({1, 0, 5}, 0, 1);
    EXPECT_EQ(p2.X, 0);
    EXPECT_EQ(p2.Y, 1);
    EXPECT_EQ(p2.Z, 5);
    const Mat3 R = EnuMatrix(45, 10);
    Mat3 M{{{1, 0.2, 0.1}, {0.2, 2, 0.3}, {0.1, 0.3, 3}}};
    const Mat3 original = M;
    CovarianceToEnu(M, R);
    CovarianceFromEnu(M, R);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(M[i][j], original[i][j], 1e-14);
    // The time is that of a quarter turn of the Earth. The point turns against the rotation, from
    // X to -Y.
    const Point3D q = EarthRotationCorrection({1, 0, 3}, M_PI / 2 / gnss::models::kEarthRotationRate);
    EXPECT_NEAR(q.X, 0, 1e-12);
    EXPECT_NEAR(q.Y, -1, 1e-12);
}

TEST(NumericRoutines, XyzToBlhAndAzimuthElevation) {
    double lat, lon, h;
    XyzToBlhDeg(kA, kB, {0, -6378137, 0}, lat, lon, h);
    EXPECT_EQ(lon, -90);
    EXPECT_NEAR(lat, 0, 1e-12);
    EXPECT_NEAR(h, 0, 1e-6);
    // Near and on the polar axis the latitude is +-90, not 0:
    // echo "0.5 0 6356752.3" | CartConvert -r -p 9 (GeographicLib 2.1.2)
    XyzToBlhDeg(kA, kB, {0.5, 0, 6356752.3}, lat, lon, h);
    EXPECT_NEAR(lat, 89.99999552348298, 1e-11);
    EXPECT_EQ(lon, 0);
    EXPECT_NEAR(h, -0.014245160, 1e-6);
    XyzToBlhDeg(kA, kB, {0, 0, -(kB + 100)}, lat, lon, h);
    EXPECT_EQ(lat, -90);
    EXPECT_NEAR(h, 100, 1e-6);
    // An unknown position, held as the Earth's centre, stays all zeros.
    XyzToBlhDeg(kA, kB, {0, 0, 0}, lat, lon, h);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(h, 0);
    // echo "45 10 10000" | CartConvert -p 6 (GeographicLib 2.1.2)
    XyzToBlhDeg(kA, kB, {4455922.164831, 785699.301597, 4494419.476678}, lat, lon, h);
    EXPECT_NEAR(lat, 45, 1e-9);
    EXPECT_NEAR(lon, 10, 1e-9);
    EXPECT_NEAR(h, 10000, 1e-4);

    const Point3D rx{6378137, 0, 0};
    double az, el;
    // Straight overhead the elevation must be exactly a right angle.
    ASSERT_TRUE(SatAzimuthElevation(rx, {26000000, 0, 0}, az, el));
    EXPECT_EQ(el, M_PI / 2);
    // A target 1000 m along Y from this receiver is due east on its horizon.
    ASSERT_TRUE(SatAzimuthElevation(rx, {6378137, 1000, 0}, az, el));
    EXPECT_NEAR(az, M_PI / 2, 1e-12);
    EXPECT_NEAR(el, 0, 1e-3);
    // A position that is not a number gives false and an azimuth that is not a number either.
    EXPECT_FALSE(SatAzimuthElevation(rx, {NAN, 0, 0}, az, el));
    EXPECT_TRUE(std::isnan(az));
    // Half a metre from the polar axis the receiver is refused.
    EXPECT_FALSE(SatAzimuthElevation({0.5, 0, 6e6}, {0, 0, 2e7}, az, el));
}

TEST(NumericRoutines, Lagrange) {
    const double x[] = {0, 1, 2, 4, 5};
    double y[5];
    auto f = [](double t) { return 3 - 2 * t + 0.5 * t * t * t - 0.1 * t * t * t * t; };
    auto df = [](double t) { return -2 + 1.5 * t * t - 0.4 * t * t * t; };
    for (int i = 0; i < 5; ++i) y[i] = f(x[i]);
    // Five nodes fix a polynomial of degree 4, which f is, so value and derivative agree between
    // the uneven nodes and also outside them, at 6.0.
    const TLagrange L(x, y, 5);
    EXPECT_EQ(L.Value(2), y[2]);
    for (double t : {0.3, 2.5, 3.7, 6.0}) {
        EXPECT_NEAR(L.Value(t), f(t), 1e-12);
        EXPECT_NEAR(L.Derivative(t), df(t), 1e-11);
    }
    // Without nodes there is nothing to interpolate, and the value is NaN.
    EXPECT_TRUE(std::isnan(TLagrange().Value(1)));
}

TEST(NumericRoutines, SmoothingSplineInterpolatesWithZeroSmoothing) {
    const double x[] = {0, 1, 2.5, 3, 4.5, 6};
    const double y[] = {0, 1, 0, 1.5, -1, 2};
    const double dy[] = {1, 1, 1, 1, 1, 1};
    SplineCoefficients s;
    SmoothingSpline(x, y, dy, 0, 6, s);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.a[static_cast<size_t>(i)], y[i], 1e-12);
    // A natural cubic spline: value, slope and curvature continuous, ends straight.
    for (size_t i = 1; i < 6; ++i) {
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_NEAR(SplineEval(kind, i - 1, x, s, x[i]), SplineEval(kind, i, x, s, x[i]), 1e-10) << i << " " << kind;
    }
    EXPECT_NEAR(SplineEval(2, 0, x, s, 0), 0, 1e-12);
    EXPECT_NEAR(SplineEval(2, 4, x, s, 6), 0, 1e-10);
    // One unit past the last node: its value, 2, plus the slope there.
    EXPECT_NEAR(SplineValue(0, x, 6, s, 7), 2 + SplineEval(1, 4, x, s, 6), 1e-10);  // straight on
}

TEST(NumericRoutines, SmoothingSplineTendsToTheWeightedLine) {
    // With a large S the spline is the weighted least-squares straight line.
    const double x[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const double y[] = {0.1, 0.9, 2.2, 2.8, 4.1, 5.2, 5.9, 7.1};
    const double dy[] = {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2};
    SplineCoefficients s;
    SmoothingSpline(x, y, dy, 1e9, 8, s);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 8; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // All dy are equal, so the weights cancel and the plain least-squares line is the weighted
    // one.
    const double slope = (8 * sxy - sx * sy) / (8 * sxx - sx * sx);
    const double icpt = (sy - slope * sx) / 8;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.a[static_cast<size_t>(i)], icpt + slope * x[i], 1e-3);
    // A moderate S lies between: its weighted residual sum equals S.
    SmoothingSpline(x, y, dy, 2.0, 8, s);
    double F = 0;
    for (int i = 0; i < 8; ++i) F += std::pow((y[i] - s.a[static_cast<size_t>(i)]) / dy[i], 2);
    EXPECT_NEAR(F, 2.0, 1e-6);
    try {
        SmoothingSpline(x, y, dy, 1, 1, s);
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Specified number of points is less than 2");
    }
    // Two nodes at the same x leave an interval of zero length, which is refused.
    const double flat[] = {0, 0, 1};
    EXPECT_THROW(SmoothingSpline(flat, y, dy, 1, 3, s), ExceptionQVX);
}

TEST(NumericRoutines, SplineSegments) {
    const double x[] = {1, 2, 3, 4};
    // A value past the end gives the last node, 3, but the last node itself belongs to the segment
    // before it, 2.
    EXPECT_EQ(SplineSegment(x, 4, 5), 3u);
    EXPECT_EQ(SplineSegment(x, 4, -1), 0u);
    EXPECT_EQ(SplineSegment(x, 4, 2.5), 1u);
    EXPECT_EQ(SplineSegment(x, 4, 4), 2u);
    EXPECT_THROW(SplineSegment(x, 4, 0.5), ExceptionQVX);
}

TEST(NumericRoutines, BicubicPatchReproducesBilinearSurfaces) {
    // f = 2 + 3u + 5w + 7uw on a 5 x 4 grid: natural splines keep it exactly.
    const size_t cols = 5, rows = 4;
    std::vector<float> grid(cols * rows);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) grid[r * cols + c] = static_cast<float>(2 + 3.0 * c + 5.0 * r + 7.0 * c * r);
    // The patch starts at column 2, row 1, and u and w run from 0 to 1 inside that cell. At u = w
    // = 0 the value is 2 + 6 + 5 + 14 = 27.
    const auto patch = BicubicPatch(grid.data(), cols, rows, 2, 1);
    for (double u : {0.0, 0.25, 0.9})
        for (double w : {0.0, 0.5, 1.0})
            EXPECT_NEAR(BicubicValue(patch, u, w), 2 + 3 * (2 + u) + 5 * (1 + w) + 7 * (2 + u) * (1 + w), 1e-3);
    // Column 4 is the last, so no cell begins there.
    EXPECT_THROW(BicubicPatch(grid.data(), cols, rows, 4, 0), ExceptionQVX);
    const float v[] = {0, 1, 0, 1, 0};
    std::vector<float> M;
    // At i = 1 the right side is 6 * (0 - 2 + 0) = -12.
    ASSERT_TRUE(UnitSplineSecondDerivatives(v, 5, M));
    // Mi-1 + 4 Mi + Mi+1 = 6 (vi+1 - 2 vi + vi-1) holds inside.
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(M[i - 1] + 4 * M[i] + M[i + 1], 6 * (v[i + 1] - 2 * v[i] + v[i - 1]), 1e-5);
}

}  // namespace
}  // namespace qvx
