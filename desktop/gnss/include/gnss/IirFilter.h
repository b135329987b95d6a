// Recursive (IIR) digital filter design and sample-by-sample filtering:
// Bessel, Butterworth or Chebyshev prototypes, low-, high- or band-pass,
// pre-warped corner frequencies (fractions of the sampling rate) and the
// bilinear transform. Coefficients are exact to double rounding; each
// design is independent of any earlier one.
#pragma once

#include <complex>
#include <vector>

namespace qvx {

enum IirFlags : int {
    iirBessel = 1,
    iirButterworth = 2,
    iirChebyshev = 4,
    iirLowPass = 8,
    iirHighPass = 16,
    iirBandPass = 32,
};

// Fills xcoeffs (m + 1) and ycoeffs (m), sets gain and returns m (n, or 2n
// for band-pass). Raises ExceptionQVX with the mkfilter texts on a bad request.
int IirDesign(int flags, int n, std::vector<double>& xcoeffs, double alpha1, double alpha2, std::vector<double>& ycoeffs,
              double& gain, double ripple);
void IirFilterReset(std::vector<double>& xv, std::vector<double>& yv, int m);
// One input sample through the filter; the histories hold m + 1 values.
double IirFilterSample(const std::vector<double>& xcoeffs, const std::vector<double>& ycoeffs, std::vector<double>& xv, int m,
                       double gain, std::vector<double>& yv, double x);

}  // namespace qvx
