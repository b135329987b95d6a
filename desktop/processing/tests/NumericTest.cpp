/*
 * Checks quantiles, gamma functions and Cholesky routines against published values, the standard
 * library, closed forms and identities such as a matrix times its inverse. The matrix routines
 * work in place on one triangle and count rows and columns from 1, so each case starts from a
 * fresh matrix. Invalid arguments must raise, while a matrix that is not positive definite gives
 * false.
 */
#include "processing/Statistica.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace qvx;

TEST(InvChiSquare, QuantilesOfPublishedTables) {
    // Upper 5 % and 1 % points of the chi-square distribution (NIST/SEMATECH
    // e-Handbook, table 1.3.6.7.4, with the full digits of R's qchisq).
    struct Case {
        // Degrees of freedom, the probability above the point, and the point itself.
        double v, y, x;
    } cases[] = {
        {1, 0.05, 3.841458820694124},   {2, 0.05, 5.991464547107979}, {3, 0.05, 7.814727903251178},
        {10, 0.05, 18.307038053275146}, {1, 0.01, 6.634896601021214}, {30, 0.01, 50.89218131151707},
    };
    for (const auto& c : cases) EXPECT_NEAR(InvChiSquareDistribution(c.v, c.y), c.x, 1e-9 * c.x) << c.v << " " << c.y;
}

TEST(InvChiSquare, DomainErrors) {
    // A probability above 1, fewer than one degree of freedom, and a negative probability.
    for (auto [v, y] : {std::pair{1.0, 1.5}, std::pair{0.5, 0.05}, std::pair{2.0, -0.1}})
        EXPECT_THROW(
            {
                try {
                    InvChiSquareDistribution(v, y);
                } catch (const EAssertionFailed& e) {
                    EXPECT_STREQ(e.what(), "Domain error in InvChiSquareDistribution");
                    // EXPECT_THROW checks the type alone, so the text is compared here and the
                    // exception passed on to it.
                    throw;
                }
            },
            EAssertionFailed);
}

TEST(SpecialFunctions, AgreeWithTheStandardLibrary) {
    for (double x : {0.5, 1.0, 1.5, 2.5, 3.7, 7.25, 12.9, 13.0, 50.5, 1500.0, -2.5, -40.5}) {
        double sign;
        // The bound is absolute for small values: at 1.0 the logarithm is 0, and a relative bound
        // would allow no error at all.
        EXPECT_NEAR(LnGamma(x, sign), std::lgamma(x), 1e-13 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
    }
    // P(a, x) + Q(a, x) = 1 on both sides of the series/fraction switch.
    for (double a : {0.5, 1.0, 4.0}) {
        for (double x : {0.2, 0.9, 3.0, 12.0}) EXPECT_NEAR(IncompleteGamma(a, x) + IncompleteGammaC(a, x), 1.0, 1e-14);
    }
    EXPECT_NEAR(IncompleteGammaC(1.0, 2.0), std::exp(-2.0), 1e-15);
    EXPECT_NEAR(InvNormalDistribution(0.975), 1.959963984540054, 1e-12);
    // The ends, where the quantile is infinite, give a large finite number.
    EXPECT_EQ(InvNormalDistribution(0), -1e13);
    EXPECT_EQ(InvNormalDistribution(1), 1e13);
}

namespace {
// The first row sets the number of columns, so at least one row is needed.
TReal2DArrayMod Matrix(std::initializer_list<std::initializer_list<double>> rows) {
    TReal2DArrayMod m(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()));
    int i = 1;
    for (auto& r : rows) {
        int j = 1;
        for (double v : r) m.Set(i, j++, v);
        ++i;
    }
    return m;
}
}  // namespace

TEST(Cholesky, FactorAndInverseInBothTriangles) {
    for (bool upper : {true, false}) {
        auto A = Matrix({{4, 2}, {2, 3}});
        ASSERT_TRUE(CholeskyDecomposition(A, 2, upper));
        EXPECT_DOUBLE_EQ(A.Get(1, 1), 2);
        EXPECT_DOUBLE_EQ(upper ? A.Get(1, 2) : A.Get(2, 1), 1);
        EXPECT_DOUBLE_EQ(A.Get(2, 2), std::sqrt(2.0));
        EXPECT_DOUBLE_EQ(upper ? A.Get(2, 1) : A.Get(1, 2), 2);  // the other triangle untouched
        // The factor has overwritten A. The inverse follows from the determinant 4*3 - 2*2 = 8:
        // 3/8, -2/8 and 4/8.
        auto B = Matrix({{4, 2}, {2, 3}});
        ASSERT_TRUE(SPDMatrixInverse(B, 2, upper));
        EXPECT_NEAR(B.Get(1, 1), 0.375, 1e-15);
        EXPECT_NEAR(upper ? B.Get(1, 2) : B.Get(2, 1), -0.25, 1e-15);
        EXPECT_NEAR(B.Get(2, 2), 0.5, 1e-15);
    }
    // A 3x3 case against its inverse times itself.
    auto A = Matrix({{6, 2, 1}, {2, 5, 2}, {1, 2, 4}});
    auto inv = A;
    ASSERT_TRUE(SPDMatrixInverse(inv, 3, true));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0;
            // Only the upper triangle of the inverse is filled, so elements below the diagonal are
            // read from their mirror place.
            for (int k = 1; k <= 3; ++k) s += A.Get(i, k) * (k <= j ? inv.Get(k, j) : inv.Get(j, k));
            EXPECT_NEAR(s, i == j ? 1 : 0, 1e-14);
        }
}

TEST(Cholesky, FailuresAndEdges) {
    auto A = Matrix({{1, 2}, {2, 1}});
    // The second pivot is 1 - 2*2 = -3, which has no real root.
    EXPECT_FALSE(CholeskyDecomposition(A, 2, true));
    TReal2DArrayMod empty;
    EXPECT_TRUE(CholeskyDecomposition(empty, 0, true));
    EXPECT_THROW(CholeskyDecomposition(empty, -1, true), EAssertionFailed);
    EXPECT_THROW(A.Get(3, 1), std::out_of_range);
    TReal1DArray v(2);
    v.Set(2, 5);
    // Growing keeps the old values and fills the new ones with 0.
    v.SetLength(3);
    EXPECT_EQ(v.Get(2), 5);
    EXPECT_EQ(v.Get(3), 0);
    EXPECT_THROW(v.Get(0), std::out_of_range);
}
