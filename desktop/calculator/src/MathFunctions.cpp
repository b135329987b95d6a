/*
 * Evaluates the calculator's mathematical operators and its signal functions. Plain functions
 * fetch arguments with ArgValue and map them to one double, with NaN standing for no value. Signal
 * functions keep state between epochs: Restart or Prepare sets up buffers and parameters, and
 * Compute then advances them by one sample, so epochs have to come in order. TEC_Average and
 * TEC_Spline need a pass over the data first, made of BeginPass, Accumulate and EndPass.
 */
#include "calculator/MathFunctions.h"
#include "utils/Text.h"

#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/IirFilter.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double TEC_Unary::Value() {
    const double x = ArgValue(0);
    if (std::isnan(x)) return kNaN;
    return Compute(x);
}

// Unlike TEC_Unary this hands NaN on to Compute; TEC_DIV and TEC_MOD therefore test for it
// themselves.
double TEC_Binary::Value() {
    const double x = ArgValue(0);
    const double y = ArgValue(1);
    return Compute(x, y);
}

double TEC_NEG::Compute(double x) const { return -x; }
double TEC_Cos::Compute(double x) const { return Checked(std::cos(x), x); }
double TEC_Sin::Compute(double x) const { return Checked(std::sin(x), x); }
double TEC_Ln::Compute(double x) const {
    if (x == 0) FloatError(1);
    return Checked(std::log(x), x);
}
double TEC_Log10::Compute(double x) const {
    if (x == 0) FloatError(1);
    // Change of base: log10(x) = log2(x) * log10(2), the factor being log10(2).
    return Checked(std::log2(x) * 0.30102999566398119521, x);
}
// atan2 covers the whole range from 0 to pi: x = -1 gives atan2(0, -1) = pi. Outside -1 to 1 the
// root is NaN.
double TEC_ArcCos::Compute(double x) const { return Checked(std::atan2(std::sqrt(1 - x * x), x), x); }
double TEC_ArcSin::Compute(double x) const { return Checked(std::atan2(x, std::sqrt(1 - x * x)), x); }
double TEC_ArcSinh::Compute(double x) const { return Checked(std::log(x + std::sqrt(x * x + 1)), x); }
double TEC_ArcCosh::Compute(double x) const {
    if (x + 1 == 0) FloatError(1);
    // For x >= 1 this equals log(x + sqrt(x * x - 1)) without forming x * x, which would overflow
    // for large x. The divisor x + 1 is the reason for the test above.
    return Checked(std::log(x + (x + 1) * std::sqrt((x - 1) / (x + 1))), x);
}
// The two poles return infinities directly, without passing through Checked.
double TEC_ArcTanh::Compute(double x) const {
    if (x == 1) return std::numeric_limits<double>::infinity();
    if (x == -1) return -std::numeric_limits<double>::infinity();
    return Checked(0.5 * std::log((1 + x) / (1 - x)), x);
}
double TEC_Sinh::Compute(double x) const {
    if (x == 0) return 0;
    return Checked((std::exp(x) - std::exp(-x)) / 2, x);
}
double TEC_Cosh::Compute(double x) const {
    if (x == 0) return 1;
    return Checked((std::exp(x) + std::exp(-x)) / 2, x);
}
double TEC_Tanh::Compute(double x) const {
    if (x == 0) return 0;
    const double s = Checked((std::exp(x) - std::exp(-x)) / 2, x);
    const double c = Checked((std::exp(x) + std::exp(-x)) / 2, x);
    return Checked(s / c, x);
}
double TEC_Exp::Compute(double x) const { return Checked(std::exp(x), x); }
double TEC_Round::Compute(double x) const {
    // through a 64-bit integer: beyond its range the conversion is invalid
    if (!(std::fabs(x) < 9.2233720368547758e18)) FloatError(0);
    // Examples: 2.5 gives 2, 3.5 gives 4, and -0.4 gives 0 because adding 0.0 turns -0 into +0.
    return std::nearbyint(x) + 0.0;  // the default rounding mode: halves to even; no -0
}

double TEC_ADD::Compute(double x, double y) const { return Checked(x + y, x, y); }
double TEC_SUB::Compute(double x, double y) const { return Checked(x - y, x, y); }
double TEC_MUL::Compute(double x, double y) const { return Checked(x * y, x, y); }
double TEC_DIV::Compute(double x, double y) const {
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    if (y == 0) FloatError(x == 0 ? 0 : 1);
    return Checked(x / y, x, y);
}
// The result takes the sign of x: -7 and 3 give -1.
double TEC_MOD::Compute(double x, double y) const {
    if (std::isnan(x) || std::isnan(y) || y == 0) return kNaN;
    return Checked(std::fmod(x, y), x, y);  // x - y·Trunc(x/y), exactly
}
double TEC_ArcTan2::Compute(double y, double x) const { return Checked(std::atan2(y, x), y, x); }

// Whole exponents within the 32-bit range use repeated multiplication, which also works for
// negative bases; the others go through exp and log.
double TEC_Power::Value() {
    const double x = ArgValue(0), y = ArgValue(1);
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    if (y == 0) return 1;
    if (x == 0 && y > 0) return 0;
    double r;
    if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0) {
        if (x == 0) return kNaN;  // division by zero
        uint64_t n = static_cast<uint64_t>(std::fabs(y));
        double base = x;
        r = 1;
        // Binary exponentiation: for 2 to the power 5, bits 101, r becomes 2, base grows to 4 and
        // then 16, and r ends as 2 * 16 = 32. A negative exponent is inverted afterwards.
        while (n) {
            if (n & 1) r *= base;
            n >>= 1;
            if (n) base *= base;
        }
        if (y < 0) r = 1 / r;
    } else {
        if (x < 0) return kNaN;  // logarithm of a negative number
        r = std::exp(y * std::log(x));
    }
    // An overflowing result is reported as no value rather than as infinity.
    return std::isfinite(r) ? r : kNaN;
}

double TEC_If::Value() {
    try {
        const double e = ArgValue(0);
        if (std::isnan(e)) return kNaN;
        // A negative, zero or positive condition selects argument 1, 2 or 3. The other two are not
        // evaluated, so an error in them does not matter.
        return ArgValue(e < 0 ? 1 : e == 0 ? 2 : 3);
    } catch (const ExceptionQVX&) {
        return kNaN;
    }
}

// --- signal functions ------------------------------------------------------------

double TEC_AntiSlip::Removed(double d, double delta) const { return std::fabs(d) > delta ? d : 0.0; }

double TEC_AntiCicle::Removed(double d, double delta) const {
    return 2 * std::fabs(d) > delta ? delta * std::nearbyint(d / delta) : 0.0;
}

double TEC_AntiSlip::Compute() {
    TEC_QRLRuntime::Compute();
    if (CurrentIndexValue() == 0 || Calc->FirstEpoch) count_ = 0, correction_ = 0;
    const double x = ArgValue(0);
    if (std::isnan(x)) return kNaN;
    // correction_ carries all jumps removed so far. With a threshold of 1, samples 10, 10.1, 15.1,
    // 15.2 come out as 10, 10.1, 10.1, 10.2, with correction_ at -5 from the third on.
    double v = x + correction_;
    if (count_ > 0) {
        const double r = Removed(previous_ - v, ArgValue(1));
        correction_ += r;
        v += r;
    }
    ++count_;
    previous_ = v;
    return v;
}

double TEC_AntiBounce::Compute() {
    TEC_QRLRuntime::Compute();
    if (CurrentIndexValue() == 0 || Calc->FirstEpoch) count_ = 0;
    const double x = ArgValue(0);
    if (std::isnan(x)) return kNaN;
    // The comparison is with the last accepted sample, so an outlier does not become the
    // reference. After a lasting step, samples stay rejected until the signal comes back within
    // the threshold or the state restarts.
    if (count_ > 0 && std::fabs(previous_ - x) > ArgValue(1)) return kNaN;
    ++count_;
    previous_ = x;
    return x;
}

void TEC_Dt::Restart() {
    const double a = ArgValue(1);
    // Converting NaN to int is undefined, so it becomes 0 first and is then refused like other
    // shifts below 1.
    n_ = std::isnan(a) ? 0 : static_cast<int>(std::nearbyint(a));
    if (n_ < 1) throw ExceptionQVX::CreateFmt("%s:\\n Shift parametr < 1: %d", AsText(), n_);
    values_.assign(static_cast<size_t>(n_) + 1, kNaN);
    times_.assign(static_cast<size_t>(n_) + 1, 0);
    index_ = count_ = 0;
}

double TEC_Dt::Compute() {
    TEC_QRLRuntime::Compute();
    const double x = ArgValue(0);
    const gnss::models::GpsTime t = CurrentTimeValue();
    const size_t size = values_.size();
    values_[static_cast<size_t>(index_)] = x;
    times_[static_cast<size_t>(index_)] = t;
    double r = kNaN;
    if (count_ >= n_ + 1) {
        // The ring has n_ + 1 slots, so the slot after the one just written holds the sample from
        // n_ epochs back.
        const size_t old = (static_cast<size_t>(index_) + 1) % size;
        const double dt = static_cast<double>(t - times_[old]);
        // The slope is per 10000 time units: a rise of 3 over 20000 gives 1.5. Equal times, or NaN
        // at either end, give NaN.
        if (dt != 0) r = (x - values_[old]) * 10000.0 / dt;
    }
    ++count_;
    index_ = static_cast<int>((static_cast<size_t>(index_) + 1) % size);
    return r;
}

void TEC_Intg::Restart() {
    integral_ = 0;
    previous_ = kNaN;
}

double TEC_Intg::Compute() {
    TEC_QRLRuntime::Compute();
    const double x = ArgValue(0);
    const gnss::models::GpsTime t = CurrentTimeValue();
    if (!std::isnan(x)) {
        // Trapezoid rule between valid samples: 2 at time 0 and 4 at time 10000 add 3.
        // previousTime_ moves with valid samples alone, so a gap is bridged by a straight line.
        if (!std::isnan(previous_)) integral_ += (x + previous_) / 2 * static_cast<double>(t - previousTime_) / 10000.0;
        previous_ = x;
        previousTime_ = t;
    }
    return integral_;
}

void TEC_MovingAverage::Restart() {
    const double a = ArgValue(1);
    num_ = std::isnan(a) ? 0 : static_cast<int>(std::nearbyint(a));
    if (num_ < 1) throw ExceptionQVX::CreateFmt("%s:\\n Shift parametr < 1: %d", AsText(), num_);
    // One slot more than the window, so the outgoing sample is still there after the new one has
    // been written.
    ring_.assign(static_cast<size_t>(num_) + 1, 0.0);
    index_ = count_ = 0;
    sum_ = 0;
}

double TEC_MovingAverage::Compute() {
    TEC_QRLRuntime::Compute();
    const double x = ArgValue(0);
    // A NaN sample neither enters the window nor moves it, and the last mean is repeated. There is
    // no mean until num_ valid samples have come.
    if (!std::isnan(x)) {
        const size_t size = ring_.size();
        ring_[static_cast<size_t>(index_)] = x;
        sum_ += x;
        if (count_ >= num_) sum_ -= ring_[(static_cast<size_t>(index_) + 1) % size];
        index_ = static_cast<int>((static_cast<size_t>(index_) + 1) % size);
        ++count_;
    }
    return count_ < num_ ? kNaN : sum_ / num_;
}

// Arguments 1 and 2 act as standard deviations; squared, they are the process noise per unit of
// time and the measurement noise.
void TEC_Kalman::Prepare() {
    const double sp = FloatArg(1), sm = FloatArg(2);
    q_ = sp * sp;
    r_ = sm * sm;
    first_ = true;
}

double TEC_Kalman::Compute() {
    TEC_QRLRuntime::Compute();
    const double x = ArgValue(0);
    if (std::isnan(x)) return kNaN;
    const double t = static_cast<double>(CurrentTimeValue()) / 10000.0;
    // The first valid sample becomes the estimate, with a large variance so that later samples
    // soon outweigh it. Setting the time back by 1 gives the first step a positive interval.
    if (first_) {
        previousTime_ = t - 1;
        estimate_ = x;
        variance_ = 1000;
        first_ = false;
    }
    // The variance grows with the time elapsed, then k weighs the new sample. With variance_ 1, q_
    // 1, r_ 2 and one time unit, prior is 2, k is 0.5 and variance_ returns to 1.
    const double prior = variance_ + (t - previousTime_) * q_;
    const double k = prior / (prior + r_);
    estimate_ += k * (x - estimate_);
    variance_ = prior * (1 - k);
    previousTime_ = t;
    return estimate_;
}

// Type names are trimmed and upper-cased, so " butt" is accepted. The family flag is assigned
// first because the pass flag is or-ed onto it.
void TEC_Filtr::Prepare() {
    const std::string type = text::ToUpperAscii(text::Trim(StringArg(1)));
    if (type == "BESS")
        flags_ = iirBessel;
    else if (type == "BUTT")
        flags_ = iirButterworth;
    else if (type == "CHEB")
        flags_ = iirChebyshev;
    else
        throw ExceptionQVX::CreateFmt(GetStr(465), type);
    const std::string pass = text::ToUpperAscii(text::Trim(StringArg(2)));
    if (pass == "LP")
        flags_ |= iirLowPass;
    else if (pass == "HP")
        flags_ |= iirHighPass;
    else if (pass == "BP")
        flags_ |= iirBandPass;
    else
        throw ExceptionQVX::CreateFmt(GetStr(466), pass);
    order_ = IntArg(3);
    if (order_ < 1 || order_ > 10) throw ExceptionQVX::CreateFmt(GetStr(467), 10);
    alfa1_ = FloatArg(4);
    alfa2_ = FloatArg(5);
    m_ = IirDesign(flags_, order_, num_, alfa1_, alfa2_, den_, gain_, -1.0);
    restart_ = true;
}

double TEC_Filtr::Compute() {
    TEC_QRLRuntime::Compute();
    const double x = ArgValue(0);
    if (std::isnan(x)) return kNaN;
    // The reset waits for the first valid sample, because a low-pass filter fills its output
    // history with that value and so starts at the signal's level.
    if (restart_) {
        IirFilterReset(xv_, yv_, m_);
        if (flags_ & iirLowPass) yv_.assign(yv_.size(), x);
        restart_ = false;
    }
    return IirFilterSample(num_, den_, xv_, m_, gain_, yv_, x);
}

void TEC_Average::BeginPass() {
    sum_ = 0;
    count_ = 0;
    mean_ = kNaN;
}

void TEC_Average::Accumulate() {
    const double x = ArgValue(0);
    if (std::isnan(x)) return;
    sum_ += x;
    ++count_;
}

// A pass without valid samples leaves the mean at NaN instead of dividing by zero.
void TEC_Average::EndPass() { mean_ = count_ ? sum_ / static_cast<double>(count_) : kNaN; }

void TEC_Spline::Prepare() {
    smoothing_ = FloatArg(1);
    derivative_ = IntArg(2);
    if (derivative_ < 0 || derivative_ > 2) derivative_ = 0;
}

void TEC_Spline::BeginPass() {
    x_.clear();
    y_.clear();
    w_.clear();
}

// NaN epochs are left out of the fit, so the spline bridges gaps between valid samples.
void TEC_Spline::Accumulate() {
    const double v = ArgValue(0);
    if (std::isnan(v)) return;
    x_.push_back(CurrentIndexValue());
    y_.push_back(v);
    w_.push_back(1.0);
}

void TEC_Spline::EndPass() {
    if (x_.size() < 2) throw ExceptionQVX(GetStr(87));
    coefficients_ = SplineAllocate(x_.size());
    SmoothingSpline(x_.data(), y_.data(), w_.data(), smoothing_, x_.size(), coefficients_);
}

double TEC_Spline::Compute() {
    TEC_QRLRuntime::Compute();
    const double t = CurrentIndexValue();
    // There is no extrapolation beyond the samples. The test takes the ends of x_ as its smallest
    // and largest value, so it relies on Accumulate having seen rising indices.
    if (x_.empty() || t < x_.front() || t > x_.back()) return kNaN;
    return SplineValue(derivative_, x_.data(), x_.size(), coefficients_, t);
}

}  // namespace qvx
