// The numerical library of the observation model: dense matrices (flat
// row-major and two-dimensional) with zero thresholds and Gauss-Jordan
// inversion, 3-D rotations, ECEF to latitude/longitude/height (utils/Geodetic.h),
// satellite azimuth and elevation, Earth-rotation correction, the local
// east-north-up frame with covariance transport, Lagrange interpolation in
// extended precision, Reinsch's smoothing spline and bicubic patches on unit
// grids. Angles are radians unless a name says degrees; lengths metres.
#pragma once

#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace qvx {

using TArrayOfDouble = std::vector<double>;
using T2dimDouble = std::vector<TArrayOfDouble>;
using TIntMatrix = std::vector<std::vector<int>>;
using Mat3 = std::array<std::array<double, 3>, 3>;

struct Point3D {
    double X = 0, Y = 0, Z = 0;
};

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kRotationThreshold = 1e-15;

// --- matrices ---------------------------------------------------------------
// C (n x b) = A (n x a) * B (a x b); entries below the threshold become 0.
void MatMulThreshold(const double* A, const double* B, double* C, size_t n, size_t a, size_t b, double threshold);
// C = A * B; C must already hold A's row count of rows.
void MatMul2D(const T2dimDouble& A, const T2dimDouble& B, T2dimDouble& C);
void MatMul2DThreshold(const T2dimDouble& A, const T2dimDouble& B, T2dimDouble& C, double threshold);
void MatTransposeFlat(const double* A, double* At, size_t rows, size_t cols);
T2dimDouble MatTranspose2D(const T2dimDouble& A);
TIntMatrix IntMatTranspose(const TIntMatrix& A);
// In-place inverse; false (A unchanged) when no pivot exceeds the threshold.
bool MatInvert2D(T2dimDouble& A, double threshold);
bool MatInvertFlat(double* A, size_t n, double threshold);
void MatScale(double* A, size_t n, size_t m, double factor);
void MatAdd(const double* A, const double* B, double* C, size_t n, size_t m);
void MatSub(const double* A, const double* B, double* C, size_t n, size_t m);
void MatZero2D(T2dimDouble& A);
void IntMatZero2D(TIntMatrix& A);
void IntMatZero(std::span<int> A);
TIntMatrix IntMatIdentity(size_t n, int value);
T2dimDouble CopyToMatrix(const std::vector<TArrayOfDouble>& rows);
// r = v^T M.
Vec3 Mat3MulVec(const Vec3& v, const Mat3& M);

// --- geometry ---------------------------------------------------------------
double Norm3(const Vec3& v);
Vec3 Normalize3(const Vec3& v);
Mat3 RotationMatrix(const Vec3& axis, double cosAngle, double sinAngle);
Mat3 RotationMatrixAngle(const Vec3& axis, double angle);
// Turns v by the angle about the axis, right-handed.
Vec3 RotateVector(const Vec3& v, const Vec3& axis, double angle);
Vec3 RotateVectorCS(const Vec3& v, const Vec3& axis, double cosAngle, double sinAngle);
Point3D Rotate2D(const Point3D& p, double cosAngle, double sinAngle);
double Distance3D(const Vec3& a, const Vec3& b);
double PointDistance3D(const Point3D& a, const Point3D& b);
// All zero for points less than 1 m from the axis.
void XyzToBlhDeg(double a, double b, const Point3D& p, double& lat, double& lon, double& h);
void XyzToBlhRad(double a, double b, const Point3D& p, double& lat, double& lon, double& h);
// Azimuth 0..2pi from north, elevation; false (both NaN) for a satellite
// without position or a receiver on the axis.
bool SatAzimuthElevation(const Point3D& receiver, const Point3D& satellite, double& azimuth, double& elevation);
Point3D EarthRotationCorrection(const Point3D& p, double dt);
// Rows east, north, up at latitude and longitude in degrees.
Mat3 EnuMatrix(double latDeg, double lonDeg);
// M <- R M R^T and M <- R^T M R.
void CovarianceToEnu(Mat3& M, const Mat3& R);
void CovarianceFromEnu(Mat3& M, const Mat3& R);

// --- interpolation ----------------------------------------------------------
class TLagrange {
public:
    TLagrange() = default;
    TLagrange(const double* x, const double* y, size_t n);
    // NaN when empty; a node gives its ordinate exactly.
    double Value(double x) const;
    double Derivative(double x) const;
    size_t Count() const { return x_.size(); }

private:
    std::vector<long double> x_, y_, w_;
};

struct SplineCoefficients {
    TArrayOfDouble a, b, c, d;  // segment i: a + b D + c D^2 + d D^3, D = t - x[i]
};

SplineCoefficients SplineAllocate(size_t n);
// Reinsch's smoothing spline through increasing abscissae with standard
// deviations dy and smoothing parameter S. Raises "Specified number of
// points is less than 2" and, for abscissae that do not increase,
// "Abscissae must increase".
void SmoothingSpline(const double* x, const double* y, const double* dy, double S, size_t n, SplineCoefficients& out);
size_t SplineSegment(const double* x, size_t n, double t);
// kind 0 value, 1 first and 2 second derivative; other kinds 0.
double SplineEval(int kind, size_t segment, const double* x, const SplineCoefficients& s, double t);
double SplineValue(int kind, const double* x, size_t n, const SplineCoefficients& s, double t);
// Natural cubic spline through equally spaced values (spacing 1).
bool UnitSplineSecondDerivatives(const float* v, size_t n, std::vector<float>& M);
std::array<double, 4> UnitSplineCoefficients(size_t i, const float* v, const std::vector<float>& M);
using BicubicCoefficients = std::array<std::array<double, 4>, 4>;
// The cell (columnInterval, rowInterval) of a row-major grid of rows x columns.
BicubicCoefficients BicubicPatch(const float* grid, size_t columns, size_t rows, size_t columnInterval, size_t rowInterval);
float BicubicValue(const BicubicCoefficients& c, double u, double w);

}  // namespace qvx
