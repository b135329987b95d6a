// The ionosphere as weighted parameters for longer baselines: one double-
// difference slant delay (on L1, m) per satellite pair and epoch, entering
// phase as -mu_f I and code as +mu_f I (mu_f = f1²/f², the first-order
// dispersive delay 40.3 TEC / f²; Teunissen & Kleusberg 1998, GPS for
// Geodesy, ch. 5), held to zero by a pseudo-observation whose sigma grows
// with the baseline's length: the ionosphere-weighted model (Teunissen 1997,
// "The geometry-free GPS ambiguity search space with a weighted ionosphere",
// J. Geodesy 71:370-383; Odijk 2002, "Fast precise GPS positioning in the
// presence of ionospheric delays", PhD thesis, Delft). The epoch's own
// parameters are eliminated from its normal equations before they join the
// session's, so the batch keeps the size of position and ambiguities.
//
// Limits: static vectors only; the pseudo-observation's sigma grows as
// IonosphereSigmaPerKm (1.5 mm/km by default) times the baseline length.
//
// Accuracy: on the hour 0759 - 3040 with the differential ionosphere of a
// longer baseline (4 - 8 ppm) injected and a sigma of 20 mm/km, the vector
// stays fixed 0.9 - 2.7 mm from where rnx2rtkp's estimated slant ionosphere
// puts the unperturbed one, while the short-baseline model's moves 4 - 13
// cm; with the default 1.5 mm/km it stays 30 - 71 mm off
// (tests/IonosphereTest.cpp).
#pragma once

#include "Lambda.h"

#include <vector>

namespace mzb {

enum class Ionosphere {
    Off,       // not modelled: the short-baseline model
    Weighted,  // weighted double-difference parameters
    Auto,      // weighted from IonosphereAutoLength on, else off
};

// mu_f of a carrier of this wavelength (m): (f_L1 / f)² = (lambda / lambda_L1)²,
// the delays taken at GPS L1 (1575.42 MHz, IS-GPS-200, 3.3.1.1).
double IonosphereFactor(double wavelength);

// The single-layer mapping function 1 / cos z' from the slant to the
// vertical delay, with z' the zenith angle at a shell 350 km high
// (sin z' = R / (R + H) cos el, R = 6371 km; Klobuchar 1987, IEEE Trans.
// Aerosp. Electron. Syst. 23:325-331).
double IonosphereMapping(double elevation);

// The variance (m²) of a between-receiver single-difference slant
// ionosphere at `elevation` (radians) for a baseline of `lengthM` metres:
// (sigmaPerKm * length in km * mapping)², the vertical sigma growing
// linearly with distance (Odijk 2002: 1 - 2 mm/km at mid-latitude
// daytime), at least (0.1 mm)².
double IonosphereVariance(double sigmaPerKm, double lengthM, double elevation);

// Adds the zero pseudo-observations of the k double-difference ionosphere
// parameters in columns first .. first + k - 1 of N: those of one system
// share its reference satellite, so their covariance is diag(var) + varRef
// 1 1^T (the single differences' variances, satellite i and the
// reference), inverted by Sherman-Morrison; systems are independent.
void AddIonospherePseudoObservations(Matrix& N, int first, const std::vector<double>& var, const std::vector<double>& varRef,
                                     const std::vector<int>& system);

// What back substitution needs: y = Mb - MN x[cols] for the eliminated
// parameters y given the kept ones x.
struct LocalElimination {
    std::vector<int> Cols;   // kept parameters the local ones are tied to
    std::vector<double> Mb;  // M^-1 b_y
    Matrix MN;               // M^-1 N_y,cols (k x cols)
    void Recover(const std::vector<double>& x, double* y) const;
};

// Reduces normal equations (N, b) whose parameters np .. N.n - 1 are local
// by them (the Schur complement N_xx - N_xy M^-1 N_yx, b_x - N_xy M^-1 b_y,
// M = N_yy) and adds the result to the first np rows of (Ng, bg). False when
// M is not positive definite (nothing added).
bool EliminateLocal(const Matrix& N, const std::vector<double>& b, int np, Matrix& Ng, std::vector<double>& bg,
                    LocalElimination* keep);

}  // namespace mzb
