/*
 * Designs recursive digital filters of Bessel, Butterworth or Chebyshev type and runs samples
 * through them. IirDesign places the poles of an analogue prototype, scales them to the wanted
 * band, maps them to the z-plane and multiplies them out into the coefficients of a difference
 * equation. It returns the number of delays m, which the caller passes on with the coefficients
 * and the gain. IirFilterReset must size the two history buffers for that m before the first
 * IirFilterSample, which then keeps the state of one signal in them.
 */
#include "gnss/IirFilter.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <cmath>
#include <string>

namespace qvx {

namespace {

using Complex = std::complex<double>;
constexpr int kMaxPoles = 20;
// The Bessel table sets this limit: order 10 starts at row 10 * 10 / 4 = 25 and its five pairs end
// at row 29, the last one.
constexpr int kMaxOrder = 10;

// Bessel prototype poles, one of each conjugate pair; order n starts at n*n/4.
const double kBesselPoles[30][2] = {
    {-1, 0},
    {-0.8660254, -0.5},
    {-0.9416, 0},
    {-0.7456404, -0.7113666},
    {-0.9047588, -0.2709187},
    {-0.6572112, -0.8301614},
    {-0.9264421, 0},
    {-0.8515536, -0.4427175},
    {-0.5905759, -0.9072068},
    {-0.9093907, -0.1856964},
    {-0.7996542, -0.5621717},
    {-0.5385527, -0.9616877},
    {-0.9194872, 0},
    {-0.8800029, -0.3216653},
    {-0.7527355, -0.6504696},
    {-0.4966917, -1.002509},
    {-0.9096832, -0.1412438},
    {-0.8473251, -0.4259018},
    {-0.7111382, -0.7186517},
    {-0.462174, -1.034389},
    {-0.9154958, 0},
    {-0.8911217, -0.2526581},
    {-0.8148021, -0.5085816},
    {-0.6743623, -0.7730546},
    {-0.4331416, -1.060074},
    {-0.9091347, -0.1139583},
    {-0.868846, -0.3430008},
    {-0.7837694, -0.5759148},
    {-0.6417514, -0.8175836},
    {-0.4083221, -1.081275},
};

[[noreturn]] void Fail(const std::string& text) { throw ExceptionQVX(text); }

// %g with '.'; the texts end with a backslash and the letter n, kept as they are.
std::string FormatG(double v) { return WideFormatDot("%g", v); }

// Principal square root as the design defines it.
Complex Csqrt(Complex x) {
    const double r = std::abs(x);
    double im = std::sqrt(0.5 * (r - x.real()));
    // The real part is never negative; the sign of the imaginary part follows that of x.
    if (x.imag() < 0) im = -im;
    return {std::sqrt(0.5 * (r + x.real())), im};
}

// Multiplies out the product of (z - w) into coefficients of z^0..z^n.
void Expand(const std::vector<Complex>& w, std::vector<Complex>& c) {
    const size_t n = w.size();
    c.assign(n + 1, Complex(0, 0));
    c[0] = 1;
    for (size_t i = 0; i < n; ++i) {
        // k runs downwards so that c[k - 1] still holds its value from before this factor. Roots 1
        // and -1 give c = {-1, 0, 1}, which is z^2 - 1.
        for (size_t k = i + 1; k >= 1; --k) c[k] = -w[i] * c[k] + c[k - 1];
        c[0] = -w[i] * c[0];
    }
    // Complex roots in conjugate pairs cancel their imaginary parts. A remainder above the
    // rounding tolerance means a root lacks its partner, and real filter coefficients would be
    // impossible.
    for (size_t i = 0; i <= n; ++i)
        if (std::fabs(c[i].imag()) > 1e-10)
            Fail("mkfilter: coeff of z^" + std::to_string(i) + " is not real; poles are not complex conjugates");
}

// Horner's scheme, from the highest power down.
Complex Evaluate(const std::vector<Complex>& c, Complex z) {
    Complex r(0, 0);
    for (size_t i = c.size(); i-- > 0;) r = r * z + c[i];
    return r;
}

}  // namespace

// The low three bits of flags choose the prototype and the next three the band, exactly one bit in
// each group. alpha1 and alpha2 are corner frequencies divided by the sampling rate and must lie
// between 0 and 0.5, where tan(pi * alpha) is positive and finite. Wrong flags, a wrong order or a
// Chebyshev ripple that is not negative throw ExceptionQVX.
int IirDesign(int flags, int n, std::vector<double>& xcoeffs, double alpha1, double alpha2, std::vector<double>& ycoeffs,
              double& gain, double ripple) {
    const int proto = flags & 7;
    const int band = flags & 56;
    if (proto != iirBessel && proto != iirButterworth && proto != iirChebyshev) Fail("must specify exactly one of -Be, -Bu, -Ch");
    if (band != iirLowPass && band != iirHighPass && band != iirBandPass) Fail("must specify exactly one of  -Lp, -Hp, -Bp");
    if (n < 1 || n > kMaxOrder) Fail("order must be in range 1 .. " + std::to_string(kMaxOrder));
    if (band != iirBandPass) alpha2 = alpha1;

    std::vector<Complex> spoles;
    // Keeps just the poles in the left half-plane, which belong to a stable filter.
    auto addPole = [&](Complex p) {
        if (p.real() < 0 && static_cast<int>(spoles.size()) < kMaxPoles) spoles.push_back(p);
    };
    if (proto == iirBessel) {
        int p = (n * n) / 4;
        // An odd order has one real pole, stored first; the remaining rows stand for conjugate
        // pairs.
        if (n % 2 == 1) addPole({kBesselPoles[p][0], kBesselPoles[p][1]}), ++p;
        for (int i = 0; i < n / 2; ++i, ++p) {
            addPole({kBesselPoles[p][0], kBesselPoles[p][1]});
            addPole({kBesselPoles[p][0], -kBesselPoles[p][1]});
        }
    } else {
        // 2n points spread evenly on the unit circle, of which addPole keeps the left half. For n
        // = 2 they lie at 45, 135, 225 and 315 degrees, and 135 and 225 remain.
        for (int i = 0; i < 2 * n; ++i) {
            const double theta = (n % 2 == 1 ? i : i + 0.5) * M_PI / n;
            addPole(std::polar(1.0, theta));
        }
        if (proto == iirChebyshev) {
            if (ripple >= 0.0) Fail("mkfilter: Chebyshev ripple is " + FormatG(ripple) + " dB; must be .lt. 0.0\\n");
            // Ripple is given in negative decibels, so r is above 1 and the root below is real: -3
            // gives r = 1.995 and eps = 0.998. The poles then move from the circle onto an
            // ellipse.
            const double r = std::pow(10.0, -ripple / 10.0);
            const double eps = std::sqrt(r - 1.0);
            const double y = std::asinh(1.0 / eps) / n;
            if (y <= 0.0) Fail("mkfilter: bug: Chebyshev y=" + FormatG(y) + "; must be .gt. 0.0\\n");
            for (auto& p : spoles) p = {p.real() * std::sinh(y), p.imag() * std::cosh(y)};
        }
    }

    // The bilinear mapping below compresses frequencies, and the tangent bends the corners
    // beforehand so that they land where asked. alpha = 0.25 gives w1 = 2, which maps to z = i, a
    // quarter of the sampling rate.
    const double w1 = 2 * M_PI * std::tan(M_PI * alpha1) / M_PI;
    const double w2 = 2 * M_PI * std::tan(M_PI * alpha2) / M_PI;
    const int m0 = static_cast<int>(spoles.size());
    std::vector<Complex> poles;
    if (band == iirLowPass) {
        for (auto p : spoles) poles.push_back(p * w1);
    } else if (band == iirHighPass) {
        for (auto p : spoles) poles.push_back(w1 / p);
    } else {
        const double w0 = std::sqrt(w1 * w2), bw = w2 - w1;
        poles.resize(static_cast<size_t>(2 * m0));
        // A band-pass turns one prototype pole into two, whose product is w0 squared and whose sum
        // is the pole times the bandwidth. The filter therefore has 2n delays.
        for (int i = 0; i < m0; ++i) {
            const Complex h = 0.5 * spoles[static_cast<size_t>(i)] * bw;
            const Complex t = Csqrt(1.0 - (w0 / h) * (w0 / h));
            poles[static_cast<size_t>(i)] = h * (1.0 + t);
            poles[static_cast<size_t>(m0 + i)] = h * (1.0 - t);
        }
    }
    const int m = static_cast<int>(poles.size());
    std::vector<Complex> zpoles, zzeros;
    for (auto p : poles) zpoles.push_back((2.0 + p) / (2.0 - p));
    // Zeros sit where the filter must block: z = -1 is half the sampling rate, z = 1 is constant
    // input. A band-pass has an even m and gets equally many of both.
    for (int i = 0; i < m; ++i)
        zzeros.push_back(band == iirLowPass ? -1.0 : band == iirHighPass ? 1.0 : (i % 2 == 0 ? -1.0 : 1.0));

    std::vector<Complex> top, bot;
    Expand(zzeros, top);
    Expand(zpoles, bot);
    const Complex dcGain = Evaluate(top, 1.0) / Evaluate(bot, 1.0);
    const Complex hfGain = Evaluate(top, -1.0) / Evaluate(bot, -1.0);
    // Angle of the middle of the band; it matters for a band-pass alone.
    const Complex centre = std::polar(1.0, M_PI * (alpha1 + alpha2));
    const Complex fcGain = Evaluate(top, centre) / Evaluate(bot, centre);

    const double norm = bot[static_cast<size_t>(m)].real();
    xcoeffs.assign(static_cast<size_t>(m) + 1, 0.0);
    ycoeffs.assign(static_cast<size_t>(m), 0.0);
    for (int i = 0; i <= m; ++i) xcoeffs[static_cast<size_t>(i)] = top[static_cast<size_t>(i)].real() / norm;
    // Negated because the past outputs move to the right-hand side of the difference equation,
    // where IirFilterSample adds them.
    for (int i = 0; i < m; ++i) ycoeffs[static_cast<size_t>(i)] = -bot[static_cast<size_t>(i)].real() / norm;
    // Amplification in the pass band. It is not worked into xcoeffs; IirFilterSample divides the
    // input by it.
    gain = std::abs(band == iirLowPass ? dcGain : band == iirHighPass ? hfGain : fcGain);
    return m;
}

// Zeros mean a filter at rest. Both buffers hold m + 1 values, the newest at index m.
void IirFilterReset(std::vector<double>& xv, std::vector<double>& yv, int m) {
    xv.assign(static_cast<size_t>(m) + 1, 0.0);
    yv.assign(static_cast<size_t>(m) + 1, 0.0);
}

// Processes one sample, so calls must follow the order of the signal, with separate buffers for
// separate signals. m, the coefficients and the gain must come from the same design.
double IirFilterSample(const std::vector<double>& xcoeffs, const std::vector<double>& ycoeffs, std::vector<double>& xv, int m,
                       double gain, std::vector<double>& yv, double x) {
    const size_t M = static_cast<size_t>(m);
    for (size_t i = 0; i < M; ++i) {
        xv[i] = xv[i + 1];
        yv[i] = yv[i + 1];
    }
    xv[M] = x / gain;
    double y = 0;
    for (size_t i = 0; i <= M; ++i) y += xcoeffs[i] * xv[i];
    // Stops before index M, where yv still holds the previous output until the next line replaces
    // it.
    for (size_t i = 0; i < M; ++i) y += ycoeffs[i] * yv[i];
    yv[M] = y;
    return y;
}

}  // namespace qvx
