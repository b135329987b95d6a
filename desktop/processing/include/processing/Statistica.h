// Statistical and linear-algebra helpers of the least-squares fits: the
// inverse chi-square distribution (Cephes special functions in double
// precision, about 1e-12 relative) and the Cholesky decomposition with the
// inverse of a symmetric positive-definite matrix on one-based matrices.
#pragma once

#include "processing/ApArrays.h"

#include <stdexcept>
#include <string>

namespace qvx {

// A violated precondition of a numeric routine; the message names it.
class EAssertionFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

double AbsReal(double x);
// x with P(chi2_v > x) = y; raises "Domain error in InvChiSquareDistribution"
// unless 0 <= y <= 1 and v >= 1.
double InvChiSquareDistribution(double v, double y);
double InvIncompleteGammaC(double a, double y0);
double IncompleteGammaC(double a, double x);
double IncompleteGamma(double a, double x);
double InvNormalDistribution(double y0);
double LnGamma(double x, double& sign);

// A = U^T U (upper) or L L^T (lower) in the chosen triangle; false when A is
// not positive definite (A then partly overwritten). The other triangle is
// neither read nor written.
bool CholeskyDecomposition(TReal2DArrayMod& A, int N, bool IsUpper);
// The inverse of A from its Cholesky factor, in the chosen triangle; false
// for a singular factor.
bool InverseCholesky(TReal2DArrayMod& A, int N, bool IsUpper);
bool SPDMatrixInverse(TReal2DArrayMod& A, int N, bool IsUpper);

}  // namespace qvx
