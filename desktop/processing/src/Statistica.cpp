/*
 * Computes inverse distribution functions and inverts symmetric matrices; the two groups share no
 * state. InvChiSquareDistribution rests on InvIncompleteGammaC, which takes a first guess from
 * InvNormalDistribution and refines it against IncompleteGammaC, scaled through LnGamma.
 * SPDMatrixInverse runs CholeskyDecomposition and then InverseCholesky on the same storage, in
 * that order, because the second step reads the factor the first one leaves there. Poles of the
 * gamma function throw EAssertionFailed, while a matrix that cannot be factored is reported by
 * returning false.
 */
#include "processing/Statistica.h"

#include <cmath>
#include <functional>
#include <vector>

namespace qvx {

namespace {

constexpr double kMachineEpsilon = 5e-16;
constexpr double kSeriesEpsilon = 1e-15;
constexpr double kMaxLog = 709.78271289338399;
// Serves twice: as the size at which the continued fraction is scaled down, and in
// InvIncompleteGammaC as the mark for "no upper bound found yet".
constexpr double kBig = 4503599627370496.0;  // 2^52
constexpr double kBigInv = 2.22044604925031308085e-16;

// Horner's scheme, highest power first. n is the degree, so c must hold n + 1 values: c = {2, 3,
// 4}, n = 2, x = 5 gives 2*5+3 = 13, then 13*5+4 = 69.
double Polevl(double x, const double* c, int n) {
    double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

// Like Polevl but with an unstored leading coefficient of 1, so here n is both the degree and the
// number of values in c: c = {3, 4}, n = 2, x = 5 gives 8, then 8*5+4 = 44.
double P1evl(double x, const double* c, int n) {
    double r = x + c[0];
    for (int i = 1; i < n; ++i) r = r * x + c[i];
    return r;
}

}  // namespace

double AbsReal(double x) { return std::fabs(x); }

// Returns the x below which a standard normal variable falls with probability y0. The middle range
// uses one rational fit around 0.5, the tails another in sqrt(-2 ln y). Probabilities at or beyond
// 0 and 1 give -1e13 and 1e13 instead of an infinity or an error.
double InvNormalDistribution(double y0) {
    static const double P0[5] = {-5.99633501014107895267E1, 9.80010754185999661536E1, -5.66762857469070293439E1,
                                 1.39312609387279679503E1, -1.23916583867381258016E0};
    static const double Q0[8] = {1.95448858338141759834E0,  4.67627912898881538453E0, 8.63602421390890590575E1,
                                 -2.25462687854119370527E2, 2.00260212380060660359E2, -8.20372256168333339912E1,
                                 1.59056225126211695515E1,  -1.18331621121330003142E0};
    static const double P1[9] = {4.05544892305962419923E0,   3.15251094599893866154E1,   5.71628192246421288162E1,
                                 4.40805073893200834700E1,   1.46849561928858024014E1,   2.18663306850790267539E0,
                                 -1.40256079171354495875E-1, -3.50424626827848203418E-2, -8.57456785154685413611E-4};
    static const double Q1[8] = {1.57799883256466749731E1,   4.53907635128879210584E1,  4.13172038254672030440E1,
                                 1.50425385692907503408E1,   2.50464946208309415979E0,  -1.42182922854787788574E-1,
                                 -3.80806407691578277194E-2, -9.33259480895457427372E-4};
    static const double P2[9] = {3.23774891776946035970E0,  6.91522889068984211695E0,  3.93881025292474443415E0,
                                 1.33303460815807542389E0,  2.01485389549179081538E-1, 1.23716634817820021358E-2,
                                 3.01581553508235416007E-4, 2.65806974686737550832E-6, 6.23974539184983293730E-9};
    static const double Q2[8] = {6.02427039364742014255E0,  3.67983563856160859403E0,  1.37702099489081330271E0,
                                 2.16236993594496635890E-1, 1.34204006088543189037E-2, 3.28014464682127739104E-4,
                                 2.89247864745380683936E-6, 6.79019408009981274425E-9};
    constexpr double s2pi = 2.50662827463100050242;
    constexpr double expm2 = 0.1353352832366127;
    if (y0 <= 0) return -1e13;
    if (y0 >= 1) return 1e13;
    bool negate = true;
    double y = y0;
    // The upper tail is mirrored onto the lower one, so the tail code sees only small y. For y0 =
    // 0.975, y becomes 0.025, x is about 2.716 and x0 about 2.348; the correction x1 brings the
    // result to about 1.96, left positive because negate is now false.
    if (y > 1.0 - expm2) {
        y = 1.0 - y;
        negate = false;
    }
    // A mirrored y is below expm2 and cannot get in here, so this branch may return without
    // looking at negate.
    if (y > expm2) {
        y -= 0.5;
        const double y2 = y * y;
        const double x = y + y * (y2 * Polevl(y2, P0, 4) / P1evl(y2, Q0, 8));
        return x * s2pi;
    }
    const double x = std::sqrt(-2.0 * std::log(y));
    const double x0 = x - std::log(x) / x;
    const double z = 1.0 / x;
    const double x1 = x < 8.0 ? z * Polevl(z, P1, 8) / P1evl(z, Q1, 8) : z * Polevl(z, P2, 8) / P1evl(z, Q2, 8);
    const double r = x0 - x1;
    return negate ? -r : r;
}

// Returns ln|Gamma(x)| and puts the sign of Gamma(x) in sign. Far negative x goes through the
// reflection formula, x below 13 is shifted into [2, 3) by recurrence, and larger x uses
// Stirling's series.
double LnGamma(double x, double& sign) {
    static const double A[5] = {8.11614167470508450300E-4, -5.95061904284301438324E-4, 7.93650340457716943945E-4,
                                -2.77777777730099687205E-3, 8.33333333333331927722E-2};
    static const double B[6] = {-1.37825152569120859100E3, -3.88016315134637840924E4, -3.31612992738871184744E5,
                                -1.16237097492762307383E6, -1.72173700820839662146E6, -8.53555664245765465627E5};
    static const double C[6] = {-3.51815701436523470549E2, -1.70642106651881159223E4, -2.20528590553854454839E5,
                                -1.13933444367982507207E6, -2.53252307177582951285E6, -2.01889141433532773231E6};
    constexpr double logpi = 1.1447298858494002;
    constexpr double ls2pi = 0.9189385332046728;
    sign = 1;
    if (x < -34.0) {
        const double q = -x;
        double tmp;
        // The sign of this inner call goes to tmp, since q is above 34 and Gamma is positive
        // there; the caller's sign is set from the parity of floor(q).
        const double w = LnGamma(q, tmp);
        double p = std::floor(q);
        if (p == q) throw EAssertionFailed("Overflow in LnGamma");
        sign = (static_cast<long long>(p) % 2 == 0) ? -1 : 1;
        double z = q - p;
        // z becomes the distance to the nearest whole number, which leaves sin(pi*z) unchanged in
        // exact arithmetic and keeps its argument within half a period.
        if (z > 0.5) {
            p += 1;
            z = p - q;
        }
        z = q * std::sin(M_PI * z);
        if (z == 0) throw EAssertionFailed("Overflow in LnGamma");
        return logpi - std::log(z) - w;
    }
    if (x < 13.0) {
        // Keeps Gamma(x) = z * Gamma(u) while u moves into [2, 3). For x = 5, u runs 4, 3, 2 and z
        // runs 4, 12, 24, so the result is ln 24. For x = 4.5, u ends at 2.5 with z = 8.75.
        double z = 1, p = 0, u = x;
        while (u >= 3) {
            p -= 1;
            u = x + p;
            z *= u;
        }
        while (u < 2) {
            // Zero and the negative integers step up to exactly 0 here; they are poles, and
            // dividing by u would give an infinity.
            if (u == 0) throw EAssertionFailed("Overflow in LnGamma");
            z /= u;
            p += 1;
            u = x + p;
        }
        if (z < 0) {
            sign = -1;
            z = -z;
        }
        if (u == 2) return std::log(z);
        p -= 2;
        const double xs = x + p;
        return std::log(z) + xs * Polevl(xs, B, 5) / P1evl(xs, C, 6);
    }
    double q = (x - 0.5) * std::log(x) - x + ls2pi;
    // Beyond this size the next term, about 1/(12x), is smaller than the rounding of q.
    if (x > 1e8) return q;
    const double p = 1.0 / (x * x);
    if (x >= 1000.0)
        q += ((7.9365079365079365079365e-4 * p - 2.7777777777777777777778e-3) * p + 0.0833333333333333333333) / x;
    else
        q += Polevl(p, A, 4) / x;
    return q;
}

// Regularized lower incomplete gamma function, by power series. Where x is above both 1 and a it
// takes the complement from IncompleteGammaC. The two conditions for handing over exclude each
// other, so the calls cannot bounce back and forth; changing one means changing the other.
double IncompleteGamma(double a, double x) {
    if (x <= 0 || a <= 0) return 0;
    if (x > 1 && x > a) return 1 - IncompleteGammaC(a, x);
    double sign;
    // The factor x^a * e^-x / Gamma(a) is formed in logarithms, because its parts could overflow
    // although the product does not.
    double ax = a * std::log(x) - x - LnGamma(a, sign);
    if (ax < -kMaxLog) return 0;
    ax = std::exp(ax);
    double r = a, c = 1, ans = 1;
    do {
        r += 1;
        c *= x / r;
        ans += c;
    } while (c / ans > kSeriesEpsilon);
    return ans * ax / a;
}

// Upper counterpart, 1 minus IncompleteGamma, by continued fraction. Evaluating it directly for
// large x keeps the digits of small tail values that a subtraction from 1 would lose.
double IncompleteGammaC(double a, double x) {
    if (x <= 0 || a <= 0) return 1;
    if (x < 1 || x < a) return 1 - IncompleteGamma(a, x);
    double sign;
    double ax = a * std::log(x) - x - LnGamma(a, sign);
    if (ax < -kMaxLog) return 0;
    ax = std::exp(ax);
    double y = 1 - a, z = x + y + 1, c = 0;
    double pkm2 = 1, qkm2 = x, pkm1 = x + 1, qkm1 = z * x;
    double ans = pkm1 / qkm1, t;
    do {
        c += 1;
        y += 1;
        z += 2;
        const double yc = y * c;
        const double pk = pkm1 * z - pkm2 * yc;
        const double qk = qkm1 * z - qkm2 * yc;
        if (qk != 0) {
            const double r = pk / qk;
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            // No new quotient can be formed, so ans stays and t = 1 forces another pass.
            t = 1;
        }
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        // Only the ratio of pk to qk counts, so scaling all four running values by the same factor
        // leaves ans alone and keeps them from overflowing.
        if (std::fabs(pk) > kBig) {
            pkm2 *= kBigInv;
            pkm1 *= kBigInv;
            qkm2 *= kBigInv;
            qkm1 *= kBigInv;
        }
    } while (t > kSeriesEpsilon);
    return ans * ax;
}

// Finds x with IncompleteGammaC(a, x) = y0. Up to ten Newton steps come first; if they do not
// settle, a bracket is narrowed instead. As the function falls with x, x1 is the lower bound with
// value yh, and x0 the upper bound with value yl.
double InvIncompleteGammaC(double a, double y0) {
    const double dithresh = 5 * kMachineEpsilon;
    double x0 = kBig, yl = 0, x1 = 0, yh = 1;
    double d = 1.0 / (9.0 * a);
    // Wilson-Hilferty approximation: the cube root of a gamma variable is nearly normal.
    double y = 1.0 - d - InvNormalDistribution(y0) * std::sqrt(d);
    double x = a * y * y * y;
    double sign;
    double lgm = LnGamma(a, sign);
    for (int i = 0; i < 10; ++i) {
        if (x > x0 || x < x1) {
            d = 0.0625;
            break;
        }
        y = IncompleteGammaC(a, x);
        if (y < yl || y > yh) {
            d = 0.0625;
            break;
        }
        if (y < y0) {
            x0 = x;
            yl = y;
        } else {
            x1 = x;
            yh = y;
        }
        d = (a - 1) * std::log(x) - x - lgm;
        if (d < -kMaxLog) {
            d = 0.0625;
            break;
        }
        // The derivative in x is -exp(d), hence the sign: when y is above y0 the step is negative
        // and the subtraction below moves x up.
        d = (y - y0) / -std::exp(d);
        if (std::fabs(d / x) < kMachineEpsilon) return x;
        x -= d;
    }
    if (x0 == kBig) {
        // The starting cube can be negative: a = 0.5 with y0 = 0.98 gives y of about -0.19. The
        // Newton loop then stops at its first test, and the search starts from 1.
        if (x <= 0) x = 1;
        while (x0 == kBig) {
            x = (1 + d) * x;
            y = IncompleteGammaC(a, x);
            if (y < y0) {
                x0 = x;
                yl = y;
                break;
            }
            d += d;
        }
    }
    d = 0.5;
    // Counts successive moves of the same bound, positive for x1 and negative for x0. From the
    // third move in a row, d is pushed towards the bound that stands still (0.5, 0.75, 0.875 for
    // x1); a change of side resets it to 0.5.
    int dir = 0;
    for (int i = 0; i < 400; ++i) {
        x = x1 + d * (x0 - x1);
        y = IncompleteGammaC(a, x);
        if (std::fabs((x0 - x1) / (x1 + x0)) < dithresh) break;
        if (std::fabs((y - y0) / y0) < dithresh) break;
        if (x <= 0) break;
        if (y >= y0) {
            x1 = x;
            yh = y;
            if (dir < 0) {
                dir = 0;
                d = 0.5;
            } else if (dir > 1) {
                d = 0.5 * d + 0.5;
            } else {
                d = (y0 - yl) / (yh - yl);
            }
            ++dir;
        } else {
            x0 = x;
            yl = y;
            if (dir > 0) {
                dir = 0;
                d = 0.5;
            } else if (dir < -1) {
                d = 0.5 * d;
            } else {
                d = (y0 - y) / (yh - yl);
            }
            --dir;
        }
    }
    return x;
}

// Here y is the upper tail probability: v = 2, y = 0.05 gives about 5.99. The test is written as a
// negation so that NaN arguments fail it too.
double InvChiSquareDistribution(double v, double y) {
    if (!(y >= 0 && y <= 1 && v >= 1)) throw EAssertionFailed("Domain error in InvChiSquareDistribution");
    return 2 * InvIncompleteGammaC(0.5 * v, y);
}

namespace {

// The upper triangle of the factor: U(i, j) for i <= j; a lower factor is
// read through its transpose, so one algorithm serves both.
struct Triangle {
    // Held by reference, so Set writes to the caller's matrix. Indices start at 1, and callers
    // keep i <= j, which leaves the opposite triangle unread and unwritten.
    TReal2DArrayMod& A;
    bool upper;
    double Get(int i, int j) const { return upper ? A.Get(i, j) : A.Get(j, i); }
    void Set(int i, int j, double v) { upper ? A.Set(i, j, v) : A.Set(j, i, v); }
};

}  // namespace

// Replaces the chosen triangle with U where A = U^T * U, one row of U per pass. For {4, 2; 2, 3}
// this gives U(1,1) = 2, U(1,2) = 1 and U(2,2) = sqrt(3 - 1).
bool CholeskyDecomposition(TReal2DArrayMod& A, int N, bool IsUpper) {
    if (N < 0) throw EAssertionFailed("Error in CholeskyDecomposition: incorrect function arguments");
    if (N == 0) return true;
    Triangle U{A, IsUpper};
    for (int j = 1; j <= N; ++j) {
        double ajj = U.Get(j, j);
        for (int k = 1; k < j; ++k) ajj -= U.Get(k, j) * U.Get(k, j);
        // The matrix is not positive definite. Rows before j are already overwritten, so the
        // caller no longer has its input.
        if (ajj <= 0) return false;
        ajj = std::sqrt(ajj);
        U.Set(j, j, ajj);
        for (int i = j + 1; i <= N; ++i) {
            double s = U.Get(j, i);
            for (int k = 1; k < j; ++k) s -= U.Get(k, i) * U.Get(k, j);
            U.Set(j, i, s / ajj);
        }
    }
    return true;
}

// Expects the factor from CholeskyDecomposition with the same IsUpper, and leaves the inverse of
// the original matrix in that triangle. N sizes the work array and must not be negative.
bool InverseCholesky(TReal2DArrayMod& A, int N, bool IsUpper) {
    Triangle U{A, IsUpper};
    std::vector<double> t(static_cast<size_t>(N) + 1);
    // U^-1 in place, column by column.
    for (int j = 1; j <= N; ++j) {
        if (U.Get(j, j) == 0) return false;
        const double inv = 1.0 / U.Get(j, j);
        U.Set(j, j, inv);
        for (int i = 1; i < j; ++i) t[static_cast<size_t>(i)] = U.Get(i, j);
        for (int i = 1; i < j; ++i) {
            double v = 0;
            // Columns before j already hold U^-1, while t holds column j of U itself. With U = {2,
            // 1; 0, sqrt 2}, entry (1,2) becomes -(0.5 * 1) / sqrt 2, about -0.354.
            for (int k = i; k < j; ++k) v += U.Get(i, k) * t[static_cast<size_t>(k)];
            U.Set(i, j, -v * inv);
        }
    }
    // A^-1 = U^-1 U^-T, row by row: row i needs only rows i..N of U^-1.
    for (int i = 1; i <= N; ++i) {
        for (int j = i; j <= N; ++j) {
            double s = 0;
            // Continuing that example: (1,1) = 0.25 + 0.125 = 0.375, (1,2) = -0.25 and (2,2) =
            // 0.5, the inverse of {4, 2; 2, 3}.
            for (int k = j; k <= N; ++k) s += U.Get(i, k) * U.Get(j, k);
            t[static_cast<size_t>(j)] = s;
        }
        for (int j = i; j <= N; ++j) U.Set(i, j, t[static_cast<size_t>(j)]);
    }
    return true;
}

// Only the chosen triangle receives the inverse; the other keeps its input values, so a caller
// needing the full matrix must mirror it. After false the triangle may be partly overwritten.
bool SPDMatrixInverse(TReal2DArrayMod& A, int N, bool IsUpper) {
    return CholeskyDecomposition(A, N, IsUpper) && InverseCholesky(A, N, IsUpper);
}

}  // namespace qvx
