/*
 * Weights the ionosphere by baseline length and elevation, and keeps epoch-local unknowns out of a
 * larger least-squares system. The variances feed the pseudo-observations, which are added to the
 * normal matrix N. EliminateLocal then folds N's trailing unknowns into the kept ones, and Recover
 * gets them back once the kept ones are solved.
 */
#include "Ionosphere.h"

#include "gnss/models/Constants.h"

#include <algorithm>
#include <cmath>

namespace mzb {

// Elevation is in radians. The single-layer factor is 1 at the zenith and about 3.14 at the
// horizon, where s = 6371/6721.
double IonosphereMapping(double elevation) {
    constexpr double kR = 6371e3, kH = 350e3;
    const double s = kR / (kR + kH) * std::cos(elevation);
    return 1 / std::sqrt(1 - s * s);
}

// An elevation below the horizon counts as 0. At the zenith, 0.001 m/km over 10000 m gives 0.01 m,
// so 1e-4 m².
double IonosphereVariance(double sigmaPerKm, double lengthM, double elevation) {
    // At least 0.1 mm: a zero baseline gives the short-baseline model, not a division by zero.
    const double s = std::max(1e-4, sigmaPerKm * lengthM / 1000 * IonosphereMapping(std::max(elevation, 0.0)));
    return s * s;
}

// The delay grows with the wavelength squared: 1 on L1, about 1.65 on GPS L2.
double IonosphereFactor(double wavelength) {
    constexpr double kLambdaL1 = gnss::kSpeedOfLight / gnss::kGpsL1;
    return (wavelength / kLambdaL1) * (wavelength / kLambdaL1);
}

void AddIonospherePseudoObservations(Matrix& N, int first, const std::vector<double>& var, const std::vector<double>& varRef,
                                     const std::vector<int>& system) {
    const int k = static_cast<int>(var.size());
    std::vector<int> done;
    for (int g = 0; g < k; ++g) {
        // Each system is handled once, at its first entry, whose varRef serves the whole group.
        if (std::find(done.begin(), done.end(), system[g]) != done.end()) continue;
        done.push_back(system[g]);
        std::vector<int> idx;
        double sumInv = 0;
        for (int i = 0; i < k; ++i)
            if (system[i] == system[g]) idx.push_back(i), sumInv += 1 / var[i];
        const double vr = varRef[g];
        // Differences to one reference share its variance, so their covariance is diag(var) + vr
        // in every element, inverted here in closed form. With var 1, 1 and vr 1, f is 1/3: 2/3 on
        // the diagonal, -1/3 off it.
        const double f = vr / (1 + vr * sumInv);
        for (int i : idx)
            for (int j : idx) N(first + i, first + j) += (i == j ? 1 / var[i] : 0) - f / (var[i] * var[j]);
    }
}

void LocalElimination::Recover(const std::vector<double>& x, double* y) const {
    const int k = static_cast<int>(Mb.size()), c = static_cast<int>(Cols.size());
    for (int i = 0; i < k; ++i) {
        double s = Mb[i];
        for (int j = 0; j < c; ++j) s -= MN(i, j) * x[Cols[j]];
        y[i] = s;
    }
}

bool EliminateLocal(const Matrix& N, const std::vector<double>& b, int np, Matrix& Ng, std::vector<double>& bg,
                    LocalElimination* keep) {
    const int k = N.n - np;
    Matrix M(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) M(i, j) = N(np + i, np + j);
    Matrix Mi;
    // Fails before Ng and bg are touched.
    if (!InverseSpd(M, Mi)) return false;
    // Only the kept parameters the epoch observes are tied to its local ones.
    std::vector<int> cols;
    for (int a = 0; a < np; ++a)
        for (int i = 0; i < k; ++i)
            if (N(np + i, a) != 0) {
                cols.push_back(a);
                break;
            }
    const int c = static_cast<int>(cols.size());
    Matrix MN(k, c);
    std::vector<double> Mb(k, 0);
    for (int i = 0; i < k; ++i) {
        for (int l = 0; l < k; ++l) Mb[i] += Mi(i, l) * b[np + l];
        for (int j = 0; j < c; ++j) {
            double s = 0;
            for (int l = 0; l < k; ++l) s += Mi(i, l) * N(np + l, cols[j]);
            MN(i, j) = s;
        }
    }
    for (int a = 0; a < np; ++a) {
        for (int cc = 0; cc < np; ++cc) Ng(a, cc) += N(a, cc);
        bg[a] += b[a];
    }
    // Subtracts the Schur complement. N must be filled on both sides of the diagonal, as cols came
    // from the lower block and this reads the upper.
    for (int ja = 0; ja < c; ++ja) {
        const int a = cols[ja];
        double s = 0;
        for (int l = 0; l < k; ++l) s += N(a, np + l) * Mb[l];
        bg[a] -= s;
        for (int jc = 0; jc < c; ++jc) {
            double t = 0;
            for (int l = 0; l < k; ++l) t += N(a, np + l) * MN(l, jc);
            Ng(a, cols[jc]) -= t;
        }
    }
    if (keep) keep->Cols = std::move(cols), keep->Mb = std::move(Mb), keep->MN = std::move(MN);
    return true;
}

}  // namespace mzb
