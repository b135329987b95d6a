// The Cholesky inverse against numpy.linalg.inv, and matrices that are not
// positive definite refused with the input left as it was.
#include "gnss/models/SymmetricInverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SymmetricInverse, EqualsNumpysInverse) {
    std::vector<double> a{4, 2, 0.6, 2, 5, 1, 0.6, 1, 3};
    // numpy.linalg.inv of the same matrix
    const double expected[9] = {0.31390134529147984,  -0.1210762331838565,  -0.022421524663677132,
                                -0.1210762331838565,  0.2609865470852018,   -0.06278026905829595,
                                -0.02242152466367713, -0.06278026905829596, 0.35874439461883406};
    ASSERT_TRUE(gnss::models::InvertSymmetricPositiveDefinite(a, 3));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], expected[i], 1e-15) << i;
}

TEST(SymmetricInverse, RefusesWhatIsNotPositiveDefinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> cases{
        {1, 2, 2, 1},            // indefinite
        {1, 1, 1, 1},            // singular
        {0, 0, 0, 1},            // a zero pivot
        {inf, 0, 0, 1},          // not finite
        {std::nan(""), 0, 0, 1}  // not a number
    };
    for (const auto& c : cases) {
        std::vector<double> a = c;
        EXPECT_FALSE(gnss::models::InvertSymmetricPositiveDefinite(a, 2)) << c[0] << " " << c[1];
        for (size_t i = 0; i < c.size(); ++i)
            if (std::isfinite(c[i])) EXPECT_EQ(a[i], c[i]);
    }
}

}  // namespace
