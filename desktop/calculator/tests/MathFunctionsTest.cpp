// Arithmetic and signal functions: the single values and the series of a
// run (jump and bounce removal, derivative, integral, means, Kalman, IIR
// filter, spline).
#include "SyntheticProject.h"
#include "calculator/Evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Marks an epoch or value that must come out undefined. NaN compares unequal even to itself, so
// the tables' users test it with std::isnan instead of an equality or tolerance check.
constexpr double N = std::numeric_limits<double>::quiet_NaN();

// The evaluator gets no project here, so only expressions built from constants can be checked this
// way; anything that reads epochs goes through SyntheticProject below.
double ValueOf(const std::string& text) {
    qvx::TQVX_Evaluator e(nullptr);
    e.Parse(text);
    e.Optimize();
    return e.Evaluate();
}

// The size check comes first because the loop indexes both vectors by got's length. A failed
// ASSERT leaves only this helper, so the caller's loop goes on to its next case. An unexpected NaN
// in got fails too, since no comparison with a tolerance holds for NaN.
void ExpectSeries(const std::vector<double>& got, const std::vector<double>& want, double tolerance = 1e-12) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << got[i];
        else
            EXPECT_NEAR(got[i], want[i], tolerance);
    }
}

struct ValueCase {
    const char* text;
    double value;
};

TEST(MathFunctions, SingleValues) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. MOD takes the sign of the
    // dividend: -7 = -2*3 - 1, hence -1. IF picks its second, third or fourth argument for a
    // negative, zero or positive first one. POWER differs from std::pow: a NaN base gives NaN even
    // with exponent 0, and an overflow such as 10^400 gives NaN, not infinity.
    const ValueCase cases[] = {
        {"ROUND(2.5)", 2},
        {"ROUND(3.5)", 4},
        {"ROUND(-2.5)", -2},
        {"ROUND(-0.5)", 0},
        {"ROUND(NAN)", N},
        {"MOD(7,3)", 1},
        {"MOD(-7,3)", -1},
        {"MOD(7,0)", N},
        {"POWER(-8,1/3)", N},
        {"POWER(2,-2)", 0.25},
        {"POWER(2,10)", 1024},
        {"POWER(0,-1)", N},
        {"POWER(0,3)", 0},
        {"POWER(NAN,0)", N},
        {"POWER(5,0)", 1},
        {"POWER(10,400)", N},
        {"IF(NAN,1,2,3)", N},
        {"IF(0,1,2,3)", 2},
        {"IF(-1,1,2,3)", 1},
        {"IF(5,1,2,3)", 3},
        {"ATANH(0.5)", 0.5 * std::log(3.0)},
        {"SINH(0)", 0},
        {"COSH(0)", 1},
        {"TANH(0)", 0},
        {"NAN+1", N},
        {"LOG10(1000)", 3},
        {"ACOS(1)", 0},
        {"ASIN(1)", M_PI / 2},
        {"ATAN2(1,-1)", 3 * M_PI / 4},
        {"EXP(LN(2))", 2},
        {"ASINH(0)", 0},
        {"ACOSH(1)", 0},
        {"PI", M_PI},
        {"SIN(NAN)", N},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        const double v = ValueOf(c.text);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << v;
        else
            EXPECT_NEAR(v, c.value, 1e-14);
    }
    // Infinities stay out of the table because the difference of two equal ones is NaN, which no
    // tolerance accepts.
    EXPECT_EQ(ValueOf("ATANH(1)"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ValueOf("ATANH(-1)"), -std::numeric_limits<double>::infinity());
}

// Input and output hold one value per epoch and must have the same length.
struct SeriesCase {
    const char* expression;
    std::vector<double> input;
    std::vector<double> output;
};

// Series over epochs one second apart.
TEST(MathFunctions, SeriesOfARun) {
    // ALEAP takes the whole jump out: 1 to 11 exceeds 5, so 10 is subtracted from there on and 12
    // becomes 2. ACLEAP removes multiples of its step: the jump of 22 to 23 loses 2*10 and leaves
    // 3. ABOUNCE blanks the outlier 20 but keeps the 2 after it. INTG uses trapezoids and bridges
    // gaps: 1 after the first second, held over the NaN, then 2 s * 2 = 4 more makes 5. MVAVRG
    // skips a NaN and averages the last two valid values, so 2 and 3 give 2.5.
    const SeriesCase cases[] = {
        {"DT(CLKOFFSET(0),1)", {0, 1, 3}, {N, N, 2}},
        {"DT(CLKOFFSET(0),1)", {0, 1, 3, 6}, {N, N, 2, 3}},
        {"MVAVRG(CLKOFFSET(0),2)", {1, 2, 3, 4}, {N, 1.5, 2.5, 3.5}},
        {"MVAVRG(CLKOFFSET(0),2)", {1, 2, N, 3, 4}, {N, 1.5, 1.5, 2.5, 3.5}},
        {"ALEAP(CLKOFFSET(0),5)", {0, 1, 11, 12}, {0, 1, 1, 2}},
        {"ACLEAP(CLKOFFSET(0),10)", {0, 1, 11, 12}, {0, 1, 1, 2}},
        {"ACLEAP(CLKOFFSET(0),10)", {0, 1, 23, 24}, {0, 1, 3, 4}},
        {"ABOUNCE(CLKOFFSET(0),5)", {0, 1, 20, 2, N}, {0, 1, N, 2, N}},
        {"INTG(CLKOFFSET(0))", {0, 2, N, 2}, {0, 1, 1, 5}},
        {"AVERAGE(CLKOFFSET(0))", {1, N, 2, 6}, {3, 3, 3, 3}},
        {"KALMAN(CLKOFFSET(0),0.1,1)", {7, 7, 7, N, 7}, {7, 7, 7, N, 7}},
        {"SPLINE(CLKOFFSET(0),0,0)", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {"SPLINE(CLKOFFSET(0),0,1)", {1, 3, 5, 7, 9}, {2, 2, 2, 2, 2}},
        {"SPLINE(CLKOFFSET(0),0,0)", {N, 2, 4, N}, {N, 2, 4, N}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.expression);
        // A new project for each case keeps the epochs of one series out of the next.
        SyntheticProject p;
        std::vector<double> times;
        for (size_t i = 0; i < c.input.size(); ++i) times.push_back(100.0 + static_cast<double>(i));
        p.AddRecordset(times, c.input);
        auto calc = p.Calc();
        ExpectSeries(SyntheticProject::Run(*calc, c.expression), c.output, 1e-9);
    }
}

TEST(MathFunctions, ArgumentErrorsWhenTheRunIsPrepared) {
    // In the SPLINE case the inputs 1, 2, 3 turn into 1, NaN, NaN, which leaves a single usable
    // point.
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"SPLINE(IF(CLKOFFSET(0)-1,NAN,1,NAN),0,0)", "Specified number of points is less than 2"},
        {"DT(CLKOFFSET(0),0)", "DT(CLKOFFSET(0),0):\r\n Shift parametr < 1: 0"},
        {"MVAVRG(CLKOFFSET(0),-1)", "MVAVRG(CLKOFFSET(0),-1):\r\n Shift parametr < 1: -1"},
        {"FILTR(CLKOFFSET(0),BUT,LP,4,0.05,0)", "Illegal argument BUT in FILTR. Must be BESS, BUTT or CHEB."},
        {"FILTR(CLKOFFSET(0),BUTT,XP,4,0.05,0)", "Illegal argument XP in FILTR. Must be LP, HP or BP."},
        {"FILTR(CLKOFFSET(0),BUTT,LP,11,0.05,0)", "FILTR: order parameter must be in range 1 ..10 "},
        {"KALMAN(CLKOFFSET(0),NAN,1)", "KALMAN(CLKOFFSET(0),NAN,1): Bad parameter 2"},
        {"CLKOFFSET(0)+1/0", "Floating point division by zero in DIV(1,0)"},
        {"1/0", "Floating point division by zero in DIV(1,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        SyntheticProject p;
        p.AddRecordset({10, 11, 12}, {1, 2, 3});
        auto calc = p.Calc();
        // Stands outside the try, so even the constant 1/0 has to be accepted here and reported
        // only once the run is prepared.
        calc->SetExpression(c.expression);
        try {
            calc->Prepare();
            while (!calc->AtEnd()) calc->EvaluateNext();
            ADD_FAILURE() << "no error";
        } catch (const qvx::ExceptionQVX& e) {
            EXPECT_EQ(e.WideMessage(), c.message);
            // raised before the first epoch was evaluated
            EXPECT_EQ(calc->CurrentIndex, 0);
        }
        // Reached after an error as well, because the handler above does not rethrow.
        calc->Finish();
    }
}

// FILTR(X,BUTT,LP,4,0.05,0) against scipy.signal.lfilter(b, a, x) with
// b, a = scipy.signal.butter(4, 0.1, 'low') (0.05 of the epoch rate is 0.1
// of Nyquist), x[k] = sin(0.1k) + 0.5cos(0.37k) + k/100, Debian
// python3-scipy 1.10.1. The filter starts from the first value, scipy from
// rest; after 200 epochs the start has died away.
TEST(MathFunctions, ButterworthLowPassMatchesScipy) {
    std::vector<double> times, x;
    for (int k = 0; k < 260; ++k) {
        times.push_back(1000.0 + k);
        x.push_back(std::sin(0.1 * k) + 0.5 * std::cos(0.37 * k) + k / 100.0);
    }
    SyntheticProject p;
    p.AddRecordset(times, x);
    auto calc = p.Calc();
    const std::vector<double> y = SyntheticProject::Run(*calc, "FILTR(CLKOFFSET(0),BUTT,LP,4,0.05,0)");
    // Guards the indexing below, whose last reference is the final sample, 259.
    ASSERT_EQ(y.size(), 260u);
    const struct {
        size_t k;
        double scipy;
    } reference[] = {{200, 2.3180868859539854}, {230, 2.2642849792546773}, {259, 2.3117908591865923}};
    // The tolerance is relative, about 2.3e-9 for these values.
    for (const auto& r : reference) EXPECT_NEAR(y[r.k], r.scipy, 1e-9 * std::fabs(r.scipy)) << r.k;
}

}  // namespace
