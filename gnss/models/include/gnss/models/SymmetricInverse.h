// The inverse of a symmetric positive-definite matrix by its Cholesky factor
// L (A = L L^T, A^-1 = L^-T L^-1): for the small covariance and normal
// matrices of SINEX blocks and loop closures (n up to a few hundred; O(n^3)
// time, 2 n^2 doubles of room).
#pragma once

#include <cstddef>
#include <vector>

namespace gnss::models {

// a: n x n, row-major; only its lower triangle is read. Replaced by its
// inverse (both triangles) and true; false (a unchanged) when a pivot is
// not positive and finite: the matrix is not positive definite.
bool InvertSymmetricPositiveDefinite(std::vector<double>& a, size_t n);

}  // namespace gnss::models
