// Weighted least squares of a GNSS vector network: earth-centred vectors
// with their full 3x3 covariance between points given by approximate
// positions. The datum is either inner (minimum-norm corrections, the
// three translations being the network's only defect), or held points
// (fixed in plane, height or both, in the local east-north-up frame of the
// point), or weighted points (their position as an observation with its own
// covariance; a held point without one constrains nothing), or both (held
// points with a covariance weighted, those without fixed). The results carry the a posteriori variance factor,
// its two-sided chi-square interval, Pope's critical tau and the tau of
// every tested residual component, in earth-centred or local axes.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvx::adj {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<std::array<double, 3>, 3>;

// Rows east, north, up of the local frame at an earth-centred point (WGS 84).
Mat3 LocalFrame(const Vec3& xyz);
Mat3 CovarianceFromSigmas(double sx, double sy, double sz, double cxy, double cxz, double cyz);
// Sigmas and correlation coefficients of a covariance (correlations 0 where a sigma is 0).
void SigmasFromCovariance(const Mat3& c, double& sx, double& sy, double& sz, double& cxy, double& cxz, double& cyz);
// Semi-axes (1 sigma, metres) and the azimuth of the major axis (degrees
// from north, clockwise, 0..180) of the horizontal part of a covariance
// given in east-north-up.
void HorizontalEllipse(const Mat3& enu, double& a, double& b, double& azimuthDeg);

struct LsqPoint {
    Vec3 X0{};  // approximate (a priori) position
    bool planeHeld = false, heightHeld = false;
    // Covariance of the held position (zero: hard constraint in a weighted mode).
    Mat3 HeldCov{};
};

struct LsqVector {
    int from = -1, to = -1;  // point indexes
    Vec3 d{};                // observed vector, end minus begin
    Mat3 cov{};              // its covariance (a priori, unit variance factor)
    bool active = true;      // takes part in the adjustment
};

enum class Datum { Inner = 0, Fixed = 1, Weighted = 2, FixedAndWeighted = 3 };

struct LsqOptions {
    Datum datum = Datum::Inner;
    double confidence = 0.95;     // chi-square test of the variance factor
    double tauConfidence = 0.95;  // tau test (over all tested components)
    bool testInXYZ = true;        // else east, north, up at the begin point
    bool test2D = false;          // with local axes: east and north only
};

struct LsqResult {
    std::vector<Vec3> X;             // adjusted positions
    std::vector<Mat3> Qx;            // cofactors of the positions (multiply by the variance factor)
    std::vector<Vec3> v;             // residuals (adjusted minus observed) of every vector, 0 when inactive
    std::vector<Vec3> adjusted;      // adjusted vectors (from the positions), also for inactive ones
    std::vector<Mat3> Qadj;          // cofactors of the adjusted vectors
    std::vector<double> redundancy;  // per vector: trace of its block of Qvv P, 0 when inactive
    std::vector<Vec3> tau;           // |tau| of each tested component (0 untested or no redundancy)
    double vtpv = 0;
    int dof = 0;                     // redundancy of the whole adjustment
    double sigma0 = 0;               // sqrt(vtpv / dof); 0 without redundancy
    double chiLow = 0, chiHigh = 0;  // interval of sigma0 at the confidence
    double tauCritical = 0;          // Pope's critical tau; 0 below two degrees of freedom
    double varianceFactor() const { return dof > 0 ? sigma0 * sigma0 : 1.0; }
};

// A network without a datum (its normal equations are singular).
class ELsqSingular : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Normal equations that are singular: the datum does not fix the network.
class ELsqNoDatum : public ELsqSingular {
public:
    using ELsqSingular::ELsqSingular;
};

// Whether a covariance is positive definite (Cholesky pivots above rounding).
bool PositiveDefinite(const Mat3& c);

// One adjustment; raises ELsqNoDatum when the datum does not fix the network,
// ELsqSingular for a covariance that is not positive definite.
LsqResult AdjustNetwork(const std::vector<LsqPoint>& points, const std::vector<LsqVector>& vectors, const LsqOptions& options);

// Critical values: sigma0 interval and Pope's tau (Bonferroni over n components).
void ChiSquareInterval(int dof, double confidence, double& low, double& high);
double PopeTauCritical(int dof, int components, double confidence);
// Regularized incomplete beta I_x(a, b) and its inverse in x.
double IncompleteBetaRegularized(double a, double b, double x);
double InverseIncompleteBeta(double a, double b, double p);

}  // namespace qvx::adj
