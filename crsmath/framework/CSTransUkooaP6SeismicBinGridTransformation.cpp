#include "CSTransUkooaP6SeismicBinGridTransformation.h"

#include <cmath>

namespace SpacialReferencing {

CSTransUkooaP6SeismicBinGridTransformation::CSTransUkooaP6SeismicBinGridTransformation(double i0, double j0, double e0, double n0,
                                                                                       double k, double wI, double wJ,
                                                                                       double theta, double nI, double nJ) {
    const double c = std::cos(theta), s = std::sin(theta);
    // Coefficients of I and J, then the constant with the origin folded in.
    const double eI = k * wI * c / nI, eJ = k * wJ * s / nJ;
    const double nIc = -k * wI * s / nI, nJc = k * wJ * c / nJ;
    // With theta 0, k 1, wI 25, nI 1, i0 10 and e0 1000, eI is 25 and the constant is 1000 - 250 =
    // 750, so I = 12 lies at easting 1050.
    eFromIJ_[0] = eI, eFromIJ_[1] = eJ, eFromIJ_[2] = e0 - i0 * eI - j0 * eJ;
    nFromIJ_[0] = nIc, nFromIJ_[1] = nJc, nFromIJ_[2] = n0 - i0 * nIc - j0 * nJc;
    // Closed-form inverse of the 2x2 part above: eI * iE + nIc * iN reduces to c² + s² = 1.
    const double iE = nI * c / (k * wI), iN = -nI * s / (k * wI);
    const double jE = nJ * s / (k * wJ), jN = nJ * c / (k * wJ);
    iFromEN_[0] = iE, iFromEN_[1] = iN, iFromEN_[2] = i0 - e0 * iE - n0 * iN;
    jFromEN_[0] = jE, jFromEN_[1] = jN, jFromEN_[2] = j0 - e0 * jE - n0 * jN;
}

bool CSTransUkooaP6SeismicBinGridTransformation::forward(double j, double i, double z, double* on, double* oe, double* oz) {
    if (!valid) return false;
    *on = *oe = kUndefined;
    *oz = z;
    if (isUndefined(j) || isUndefined(i)) return false;
    *oe = eFromIJ_[0] * i + eFromIJ_[1] * j + eFromIJ_[2];
    *on = nFromIJ_[0] * i + nFromIJ_[1] * j + nFromIJ_[2];
    return true;
}

bool CSTransUkooaP6SeismicBinGridTransformation::inverse(double n, double e, double z, double* oj, double* oi, double* oz) {
    if (!valid) return false;
    *oj = *oi = kUndefined;
    *oz = z;
    if (isUndefined(n) || isUndefined(e)) return false;
    *oi = iFromEN_[0] * e + iFromEN_[1] * n + iFromEN_[2];
    *oj = jFromEN_[0] * e + jFromEN_[1] * n + jFromEN_[2];
    return true;
}

}  // namespace SpacialReferencing
