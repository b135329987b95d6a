// The desktop's bicubic: the natural cubic spline of the point's window,
// first along its rows, then across them.
#include <cmath>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "geoidgrid/GeoidGrid.h"

namespace geoidgrid {
namespace {

SplineWeights computeWeights(int h) {
    const int n = 2 * h + 1;
    SplineWeights w{};
    for (int j = 0; j < n; ++j) {
        // Second derivatives M of the spline through the unit vector e_j,
        // natural ends: M[i-1] + 4 M[i] + M[i+1] = 6 (v[i+1] - 2 v[i] + v[i-1]).
        std::array<double, 19> v{}, M{}, c{}, d{};
        v[static_cast<std::size_t>(j)] = 1;
        const int m = n - 2;
        for (int k = 0; k < m; ++k) {
            const int i = k + 1;
            const double rhs = 6 * (v[i + 1] - 2 * v[i] + v[i - 1]);
            const double pivot = 4 - (k ? c[k - 1] : 0);
            c[k] = 1 / pivot;
            d[k] = (rhs - (k ? d[k - 1] : 0)) / pivot;
        }
        M[m] = d[m - 1];
        for (int k = m - 2; k >= 0; --k) M[k + 1] = d[k] - c[k] * M[k + 2];
        // The cubic of interval (h, h + 1) in its local fraction t.
        const double m0 = M[h] / 2, m1 = M[h + 1] / 2, d3 = (m1 - m0) / 3;
        w[0][j] = v[h];
        w[1][j] = v[h + 1] - v[h] - m0 - d3;
        w[2][j] = m0;
        w[3][j] = d3;
    }
    return w;
}

constexpr int kMaxN = 19, kPad = 20;

// Both sums keep one order for every window and kernel, so that a height
// does not depend on the path it took: across[l][j] = sum over the rows r,
// from the first, of w[l][r] v[r][j]; then c[k][l] = sum over the columns j,
// from the first, of w[k][j] across[l][j].
bool coefficientsAny(const std::uint8_t* window, std::size_t stride, int n, const SplineWeights& w, double c[4][4]) {
    alignas(32) double rows[kMaxN][kPad];
    for (int r = 0; r < n; ++r) {
        float raw[kMaxN] = {};
        std::memcpy(raw, window + stride * static_cast<std::size_t>(r), sizeof(float) * static_cast<std::size_t>(n));
#pragma GCC unroll 20
        for (int j = 0; j < kPad; ++j) rows[r][j] = j < kMaxN ? double{raw[j]} : 0.0;
    }
    alignas(32) double across[kPad][4];  // [column][l]
    for (int l = 0; l < 4; ++l) {
        alignas(32) double acc[kPad] = {};
        for (int r = 0; r < n; ++r) {
            const double wl = w[static_cast<std::size_t>(l)][static_cast<std::size_t>(r)];
#pragma GCC unroll 20
            for (int j = 0; j < kPad; ++j) acc[j] += wl * rows[r][j];
        }
#pragma GCC unroll 20
        for (int j = 0; j < kPad; ++j) across[j][l] = acc[j];
    }
    bool finite = true;
    for (int k = 0; k < 4; ++k) {
        alignas(32) double sum[4] = {};
        for (int j = 0; j < n; ++j) {
            const double wk = w[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l) sum[l] += wk * across[j][l];
        }
        for (int l = 0; l < 4; ++l) {
            c[k][l] = sum[l];
            if (std::isnan(sum[l])) finite = false;
        }
    }
    return finite;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The 19 x 19 window on processors with AVX2 and FMA: the plain code's sums
// in its order, each step one fused multiply-add. The across-row sums run
// four columns a register (columns 0-15 and 15-18, so that no load passes the
// window's last node) and two l at a time; the column sums four k a register,
// from the weights stored transposed.
__attribute__((target("avx2,fma"))) bool coefficients19Wide(const std::uint8_t* window, std::size_t stride,
                                                            const SplineWeights& w, double c[4][4]) {
    constexpr int kGroups = 5;
    constexpr int kStart[kGroups] = {0, 4, 8, 12, 15};
    // Random points find the window's rows in no cache: ask for all of their
    // lines first, so that the misses overlap instead of coming row by row.
    for (int r = 0; r < kMaxN; ++r) {
        const char* row = reinterpret_cast<const char*>(window + stride * static_cast<std::size_t>(r));
        _mm_prefetch(row, _MM_HINT_T0);
        _mm_prefetch(row + 64, _MM_HINT_T0);
        _mm_prefetch(row + 4 * kMaxN - 1, _MM_HINT_T0);
    }
    alignas(32) double across[4][kPad];
    for (int pair = 0; pair < 4; pair += 2) {
        __m256d acc0[kGroups], acc1[kGroups];
#pragma GCC unroll 5
        for (int g = 0; g < kGroups; ++g) acc0[g] = acc1[g] = _mm256_setzero_pd();
        for (int r = 0; r < kMaxN; ++r) {
            const float* row = reinterpret_cast<const float*>(window + stride * static_cast<std::size_t>(r));
            const __m256d w0 = _mm256_set1_pd(w[static_cast<std::size_t>(pair)][static_cast<std::size_t>(r)]);
            const __m256d w1 = _mm256_set1_pd(w[static_cast<std::size_t>(pair + 1)][static_cast<std::size_t>(r)]);
#pragma GCC unroll 5
            for (int g = 0; g < kGroups; ++g) {
                const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(row + kStart[g]));
                acc0[g] = _mm256_fmadd_pd(w0, v, acc0[g]);
                acc1[g] = _mm256_fmadd_pd(w1, v, acc1[g]);
            }
        }
        // Group 4 holds columns 15-18; its first lane repeats column 15.
#pragma GCC unroll 5
        for (int g = 0; g < kGroups; ++g) {
            _mm256_storeu_pd(&across[pair][kStart[g]], acc0[g]);
            _mm256_storeu_pd(&across[pair + 1][kStart[g]], acc1[g]);
        }
    }
    struct alignas(32) Transposed {
        double at[kMaxN][4];
    };
    static const Transposed wt = [] {
        const SplineWeights& w = windowSplineWeights(9);
        Transposed t{};
        for (int j = 0; j < kMaxN; ++j)
            for (int k = 0; k < 4; ++k) t.at[j][k] = w[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
        return t;
    }();
    bool finite = true;
    for (int l = 0; l < 4; ++l) {
        __m256d sum = _mm256_setzero_pd();
        for (int j = 0; j < kMaxN; ++j) sum = _mm256_fmadd_pd(_mm256_load_pd(wt.at[j]), _mm256_set1_pd(across[l][j]), sum);
        alignas(32) double out[4];
        _mm256_store_pd(out, sum);
        for (int k = 0; k < 4; ++k) {
            c[k][l] = out[k];
            if (std::isnan(out[k])) finite = false;
        }
    }
    return finite;
}

bool wideKernel() {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
}
#endif

}  // namespace

int windowHalfSize(int h) { return h < 4 ? 4 : h > 9 ? 9 : h; }

const SplineWeights& windowSplineWeights(int h) {
    static const std::array<SplineWeights, 6> all = [] {
        std::array<SplineWeights, 6> a{};
        for (int k = 4; k <= 9; ++k) a[static_cast<std::size_t>(k - 4)] = computeWeights(k);
        return a;
    }();
    return all[static_cast<std::size_t>(windowHalfSize(h) - 4)];
}

bool windowSplineCoefficients(const void* firstNode, std::size_t rowStride, int halfSize, double c[4][4]) {
    const SplineWeights& w = windowSplineWeights(halfSize);
    const auto* window = static_cast<const std::uint8_t*>(firstNode);
    const int n = 2 * windowHalfSize(halfSize) + 1;
#if defined(__x86_64__) && defined(__GNUC__)
    if (n == kMaxN && wideKernel()) return coefficients19Wide(window, rowStride, w, c);
#endif
    return coefficientsAny(window, rowStride, n, w, c);
}

double windowSplineValue(const double c[4][4], double fx, double fy) {
    double s = 0, xi = 1;
    for (std::size_t i = 0; i < 4; ++i, xi *= fx) {
        double yj = 1;
        for (std::size_t j = 0; j < 4; ++j, yj *= fy) s += c[i][j] * xi * yj;
    }
    return static_cast<float>(s);
}

void cellCoefficients(double A, double B, double C, double D, double a[4]) {
    a[0] = A;
    a[1] = B - A;
    a[2] = C - A;
    a[3] = D - A - a[1] - a[2];
}

}  // namespace geoidgrid
