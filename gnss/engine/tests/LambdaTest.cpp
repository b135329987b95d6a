// Integer least squares against published examples and against brute-force
// enumeration of every integer vector in a box around the float solution.
#include "Lambda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

mzb::Matrix FromRows(const std::vector<std::vector<double>>& rows) {
    mzb::Matrix m(static_cast<int>(rows.size()), static_cast<int>(rows.size()));
    for (int i = 0; i < m.n; ++i)
        for (int j = 0; j < m.n; ++j) m(i, j) = rows[i][j];
    return m;
}

double Norm(const std::vector<double>& a, const std::vector<double>& z, const mzb::Matrix& qi) {
    double s = 0;
    for (int i = 0; i < qi.n; ++i)
        for (int j = 0; j < qi.n; ++j) s += (a[i] - z[i]) * qi(i, j) * (a[j] - z[j]);
    return s;
}

// The best two integer vectors of every vector within +-r of round(a).
void BruteForce(const std::vector<double>& a, const mzb::Matrix& q, int r, std::vector<double>& best, double& n1, double& n2) {
    mzb::Matrix qi;
    ASSERT_TRUE(mzb::InverseSpd(q, qi));
    const int n = static_cast<int>(a.size());
    std::vector<int> off(n, -r);
    n1 = n2 = 1e300;
    for (;;) {
        std::vector<double> z(n);
        for (int i = 0; i < n; ++i) z[i] = std::round(a[i]) + off[i];
        const double s = Norm(a, z, qi);
        if (s < n1) {
            n2 = n1;
            n1 = s;
            best = z;
        } else if (s < n2) {
            n2 = s;
        }
        int i = 0;
        while (i < n && ++off[i] > r) off[i++] = -r;
        if (i == n) break;
    }
}

struct Case {
    const char* name;
    std::vector<std::vector<double>> q;
    std::vector<double> floats;
    std::vector<double> expected;  // empty: brute force only
};

TEST(BaselineLambda, PublishedAndEnumeratedCases) {
    const std::vector<Case> cases = {
        // De Jonge & Tiberius 1996 (LGR-12), the 3-D example of sec. 3.8 and
        // its search: the integer least-squares solution is (5, 3, 4).
        {"dejonge-tiberius-3d",
         {{6.290, 5.978, 0.544}, {5.978, 6.292, 2.340}, {0.544, 2.340, 6.288}},
         {5.45, 3.10, 2.97},
         {5, 3, 4}},
        // A strongly correlated 2-D pair (correlation about 0.999): enumeration only.
        {"correlated-2d", {{53.4, 38.4}, {38.4, 27.62}}, {1.45, 1.48}, {}},
        {"near-diagonal-2d", {{0.04, 0.01}, {0.01, 0.05}}, {-3.2, 7.9}, {-3, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto q = FromRows(c.q);
        const auto r = mzb::Lambda(c.floats, q, 2);
        ASSERT_TRUE(r.Ok) << r.Error;
        std::vector<double> best;
        double n1 = 0, n2 = 0;
        BruteForce(c.floats, q, 6, best, n1, n2);
        EXPECT_EQ(r.Fixed[0], best);
        if (!c.expected.empty()) {
            EXPECT_EQ(r.Fixed[0], c.expected);
        }
        EXPECT_NEAR(r.SquaredNorms[0], n1, 1e-9 * (1 + n1));
        EXPECT_NEAR(r.SquaredNorms[1], n2, 1e-9 * (1 + n2));
        EXPECT_NEAR(r.Ratio, n2 / n1, 1e-6 * n2 / n1);
    }
}

// Random correlated covariances (a GPS-like geometry: a few very precise
// combinations, the rest correlated) in 4 to 6 dimensions.
TEST(BaselineLambda, RandomCorrelatedProblemsMatchEnumeration) {
    std::mt19937 gen(20260);
    std::normal_distribution<double> g(0, 1);
    for (int trial = 0; trial < 12; ++trial) {
        const int n = 4 + trial % 3;
        mzb::Matrix a(n, n);
        for (auto& v : a.v) v = g(gen);
        mzb::Matrix q = mzb::Multiply(mzb::Transpose(a), a);
        for (int i = 0; i < n; ++i) q(i, i) += 0.05;
        for (auto& v : q.v) v *= 0.3;
        std::vector<double> f(n);
        for (auto& v : f) v = 10 * g(gen);
        const auto r = mzb::Lambda(f, q, 2);
        ASSERT_TRUE(r.Ok) << r.Error;
        std::vector<double> best;
        double n1 = 0, n2 = 0;
        BruteForce(f, q, n <= 5 ? 4 : 3, best, n1, n2);
        EXPECT_EQ(r.Fixed[0], best) << "trial " << trial;
        EXPECT_NEAR(r.SquaredNorms[0], n1, 1e-7 * (1 + n1)) << "trial " << trial;
        EXPECT_NEAR(r.SquaredNorms[1], n2, 1e-7 * (1 + n2)) << "trial " << trial;
    }
}

TEST(BaselineLambda, DecorrelationKeepsTheQuadraticForm) {
    const auto q = FromRows({{6.290, 5.978, 0.544}, {5.978, 6.292, 2.340}, {0.544, 2.340, 6.288}});
    mzb::Decorrelation d;
    ASSERT_TRUE(mzb::Decorrelate(q, d));
    // Z is unimodular: |det| = 1.
    const auto& z = d.Z;
    const double det = z(0, 0) * (z(1, 1) * z(2, 2) - z(1, 2) * z(2, 1)) - z(0, 1) * (z(1, 0) * z(2, 2) - z(1, 2) * z(2, 0)) +
                       z(0, 2) * (z(1, 0) * z(2, 1) - z(1, 1) * z(2, 0));
    EXPECT_NEAR(std::fabs(det), 1.0, 1e-12);
    // Z^T Q Z = L^T D L.
    const auto qz = mzb::Multiply(mzb::Multiply(mzb::Transpose(z), q), z);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += d.L(k, i) * d.D[k] * d.L(k, j);
            EXPECT_NEAR(qz(i, j), s, 1e-9);
        }
    // The decorrelated matrix of De Jonge & Tiberius 1996, sec. 3.8, to its
    // three printed decimals.
    const double published[3][3] = {{4.476, 0.334, 0.230}, {0.334, 1.146, 0.082}, {0.230, 0.082, 0.626}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(std::fabs(qz(i, j)), published[i][j], 0.0005) << i << "," << j;
    // The product of the conditional variances is det Q, unchanged by Z.
    const double detQ = 6.290 * (6.292 * 6.288 - 2.340 * 2.340) - 5.978 * (5.978 * 6.288 - 2.340 * 0.544) +
                        0.544 * (5.978 * 2.340 - 6.292 * 0.544);
    EXPECT_NEAR(d.D[0] * d.D[1] * d.D[2], detQ, 1e-9);
    for (int i = 0; i < 3; ++i) EXPECT_LT(qz(i, i), 6.0);
}

TEST(BaselineLambda, BootstrapSuccessRate) {
    struct Row {
        std::vector<double> d;
        double p;  // standard normal table: 2 Phi(1/(2 sigma)) - 1
    } rows[] = {
        {{0.25}, 0.682689492137086},    // sigma 0.5: 2 Phi(1) - 1
        {{0.0625}, 0.954499736103642},  // sigma 0.25: 2 Phi(2) - 1
        {{0.25, 0.0625}, 0.682689492137086 * 0.954499736103642},
        {{0.01}, 0.999999426696856},  // sigma 0.1: 2 Phi(5) - 1
    };
    for (const auto& r : rows) EXPECT_NEAR(mzb::BootstrapSuccessRate(r.d), r.p, 1e-12);
}

// The fixed-failure-rate ratio test against its closed form in one dimension:
// float a ~ N(0, s^2), fixed by rounding, f = a - round(a); the ratio is
// ((1 - |f|) / |f|)^2, so accepting ratio >= c means |f| <= t = 1 / (1 + sqrt c),
// and a wrong fix gets through with P_f(c) = 2 sum_k>=1 [Phi((k + t)/s) - Phi((k - t)/s)].
TEST(BaselineLambda, FixedFailureRateRatioHoldsTheFailureRate) {
    auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    auto failure = [&](double sigma, double c) {
        const double t = 1 / (1 + std::sqrt(c));
        double p = 0;
        for (int k = 1; k < 50; ++k) p += 2 * (phi((k + t) / sigma) - phi((k - t) / sigma));
        return p;
    };
    struct Row {
        double sigma, pf;
    } rows[] = {{0.5, 0.01}, {0.5, 0.001}, {0.3, 0.01}, {1.0, 0.01}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sigma);
        mzb::Decorrelation dec;
        ASSERT_TRUE(mzb::Decorrelate(FromRows({{r.sigma * r.sigma}}), dec));
        const double c = mzb::FixedFailureRateRatio(dec, r.pf, static_cast<int>(200 / r.pf));
        EXPECT_GT(c, 1);
        // 200 simulated failures at the limit: about 7 % relative scatter.
        EXPECT_NEAR(failure(r.sigma, c) / r.pf, 1.0, 0.25) << c;
    }
    // Failures rarer than the rate (sigma 0.1: 5.7e-7): every best integer passes.
    mzb::Decorrelation sharp;
    ASSERT_TRUE(mzb::Decorrelate(FromRows({{0.01, 0.002}, {0.002, 0.01}}), sharp));
    EXPECT_EQ(mzb::FixedFailureRateRatio(sharp, 0.001, 10000), 1.0);
    // The same problem, larger: the critical value grows with the float's
    // spread and falls as more failures are allowed.
    mzb::Decorrelation wide, wider;
    ASSERT_TRUE(mzb::Decorrelate(FromRows({{0.09, 0.03}, {0.03, 0.08}}), wide));
    ASSERT_TRUE(mzb::Decorrelate(FromRows({{0.36, 0.12}, {0.12, 0.32}}), wider));
    const double c1 = mzb::FixedFailureRateRatio(wide, 0.01, 20000), c2 = mzb::FixedFailureRateRatio(wider, 0.01, 20000);
    EXPECT_LT(c1, c2);
    EXPECT_LT(mzb::FixedFailureRateRatio(wider, 0.05, 20000), c2);
    // A fixed seed: the same problem always gets the same value.
    EXPECT_EQ(mzb::FixedFailureRateRatio(wider, 0.01, 20000), c2);
}

}  // namespace

namespace {

// The inverse by Cholesky written one element at a time, each sum in the
// order of its index: the engine's outputs are kept to the bit, so its
// inverse must give exactly these numbers whatever order it runs in.
bool PlainInverseSpd(const mzb::Matrix& a, mzb::Matrix& out) {
    const int n = a.n;
    mzb::Matrix c(n, n), t(n, n);  // t = c^-1, lower
    for (int j = 0; j < n; ++j) {
        double d = a(j, j);
        for (int k = 0; k < j; ++k) d -= c(j, k) * c(j, k);
        if (!(d > 0)) return false;
        c(j, j) = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double x = a(i, j);
            for (int k = 0; k < j; ++k) x -= c(i, k) * c(j, k);
            c(i, j) = x / c(j, j);
        }
    }
    for (int j = 0; j < n; ++j) t(j, j) = 1 / c(j, j);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            double x = 0;
            for (int k = j; k < i; ++k) x -= t(k, j) * c(i, k);
            t(i, j) = x / c(i, i);
        }
    out = mzb::Matrix(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double x = 0;
            for (int k = i; k < n; ++k) x += t(k, i) * t(k, j);
            out(i, j) = out(j, i) = x;
        }
    return true;
}

}  // namespace

// Sizes odd and even (the factorisation takes columns in pairs), a
// matrix not positive definite at an even and at an odd column.
TEST(BaselineLambda, InverseSpdIsThePlainInverseToTheBit) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {1, 2, 3, 4, 5, 8, 9, 31, 64}) {
        mzb::Matrix g(n, n);
        for (double& x : g.v) x = u(gen);
        mzb::Matrix a = mzb::Multiply(g, mzb::Transpose(g));
        for (int i = 0; i < n; ++i) a(i, i) += 0.1;
        mzb::Matrix fast, plain;
        ASSERT_TRUE(mzb::InverseSpd(a, fast)) << n;
        ASSERT_TRUE(PlainInverseSpd(a, plain)) << n;
        EXPECT_EQ(fast.v, plain.v) << n;
        mzb::Matrix e = mzb::Multiply(a, fast);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) EXPECT_NEAR(e(i, j), i == j ? 1 : 0, 1e-8) << n;
    }
    for (int bad : {2, 3}) {
        mzb::Matrix a = mzb::Matrix::Identity(6);
        a(bad, bad) = -1;
        mzb::Matrix out;
        EXPECT_FALSE(mzb::InverseSpd(a, out)) << bad;
    }
}
