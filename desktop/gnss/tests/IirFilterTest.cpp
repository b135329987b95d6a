/*
 * Designs recursive filters and checks them by their coefficients and by running samples through
 * them. IirDesign fills the x and y coefficients and the gain and returns the filter's order,
 * which IirFilterReset and IirFilterSample then need. The state in xv and yv carries over between
 * samples, so it is reset before each new filter.
 */
#include "gnss/IirFilter.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace qvx;

namespace {
// Gives the message of a refused design, or an empty string if the request is accepted.
std::string DesignError(int flags, int n, double ripple = -1) {
    std::vector<double> x, y;
    double g;
    try {
        IirDesign(flags, n, x, 0.1, 0.2, y, g, ripple);
    } catch (const ExceptionQVX& e) {
        return e.what();
    }
    return {};
}
}  // namespace

TEST(IirDesign, RequestErrors) {
    EXPECT_EQ(DesignError(iirButterworth | iirLowPass, 0), "order must be in range 1 .. 10");
    EXPECT_EQ(DesignError(iirButterworth | iirLowPass, 11), "order must be in range 1 .. 10");
    EXPECT_EQ(DesignError(iirBessel | iirButterworth | iirLowPass, 2), "must specify exactly one of -Be, -Bu, -Ch");
    EXPECT_EQ(DesignError(iirBessel | iirLowPass | iirHighPass, 2), "must specify exactly one of  -Lp, -Hp, -Bp");
    EXPECT_EQ(DesignError(iirChebyshev | iirLowPass, 2, 0), "mkfilter: Chebyshev ripple is 0 dB; must be .lt. 0.0\\n");
}

TEST(IirDesign, ButterworthLowPassOrderOne) {
    std::vector<double> x, y;
    double gain;
    // At a quarter of the sampling rate the pole falls on z = 0, so y[0] is 0 and the filter is (1
    // + 1/z) / 2: two ones and a gain of 2.
    ASSERT_EQ(IirDesign(iirButterworth | iirLowPass, 1, x, 0.25, 0, y, gain, 0), 1);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], 1, 1e-12);
    EXPECT_NEAR(y[0], 0, 1e-12);
    EXPECT_NEAR(gain, 2, 1e-12);
}

TEST(IirDesign, BandPassAndBesselShapes) {
    std::vector<double> x, y;
    double gain;
    // A band-pass doubles the order, 2 to 4. Its numerator is (1 - z^-2) squared, hence 1, 0, -2,
    // 0, 1.
    ASSERT_EQ(IirDesign(iirButterworth | iirBandPass, 2, x, 0.1, 0.2, y, gain, 0), 4);
    const double expect[] = {1, 0, -2, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[static_cast<size_t>(i)], expect[i], 1e-12);
    // A band-pass passes its centre frequency with unit gain after scaling.
    std::vector<double> xv, yv;
    IirFilterReset(xv, yv, 4);
    double peak = 0;
    for (int k = 0; k < 2000; ++k) {
        // The cosine has 0.15 cycles per sample, midway between 0.1 and 0.2; the peak is taken
        // after sample 1500, when the start-up transient has died away.
        const double out = IirFilterSample(x, y, xv, 4, gain, yv, std::cos(M_PI * 0.3 * k));
        if (k > 1500) peak = std::max(peak, std::fabs(out));
    }
    EXPECT_NEAR(peak, 1.0, 0.02);

    // Low-pass gain is the DC gain of the recurrence, for every prototype and order.
    for (int proto : {iirBessel, iirButterworth, iirChebyshev})
        for (int n = 1; n <= 10; ++n) {
            const int m = IirDesign(proto | iirLowPass, n, x, 0.05, 0, y, gain, -1);
            ASSERT_EQ(m, n);
            const double sx = std::accumulate(x.begin(), x.end(), 0.0), sy = std::accumulate(y.begin(), y.end(), 0.0);
            EXPECT_NEAR(gain, sx / (1 - sy), 1e-6 * gain) << proto << " " << n;
            // A step settles at 1.
            IirFilterReset(xv, yv, m);
            double out = 0;
            for (int k = 0; k < 3000; ++k) out = IirFilterSample(x, y, xv, m, gain, yv, 1.0);
            EXPECT_NEAR(out, 1.0, 1e-6) << proto << " " << n;
        }
}
