#include "geoidgrid/GridInterpolation.h"

namespace geoidgrid {

double interpolate1d(int degree, const double* v, double t) {
    switch (degree) {
        case 1:
            return v[0] + t * (v[1] - v[0]);
        case 2:
            return v[1] + t * (-0.5 * v[0] + 0.5 * v[2]) + t * t * (0.5 * v[0] - v[1] + 0.5 * v[2]);
        case 3: {
            const double a1 = -5.5 * v[0] + 9 * v[1] - 4.5 * v[2] + v[3];
            const double a2 = 9 * v[0] - 22.5 * v[1] + 18 * v[2] - 4.5 * v[3];
            const double a3 = -4.5 * v[0] + 13.5 * v[1] - 13.5 * v[2] + 4.5 * v[3];
            return v[0] + t * (a1 + t * (a2 + t * a3));
        }
        default:
            return kUndefined;
    }
}

double bicubicPatch(const double b[4][4], double fx, double fy) {
    // Corner (i, j): i = 0 west / 1 east, j = 0 south (row 2) / 1 north (row 1).
    auto at = [&](int col, int rowFromSouth) { return b[2 - rowFromSouth][col + 1]; };
    double f[2][2], fxv[2][2], fyv[2][2], fxy[2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            f[i][j] = at(i, j);
            fxv[i][j] = 0.5 * (at(i + 1, j) - at(i - 1, j));
            fyv[i][j] = 0.5 * (at(i, j + 1) - at(i, j - 1));
            fxy[i][j] = 0.25 * (at(i + 1, j + 1) + at(i - 1, j - 1) - at(i - 1, j + 1) - at(i + 1, j - 1));
        }
    }
    auto h0 = [](double s) { return (2 * s - 3) * s * s + 1; };  // value at 0
    auto h1 = [](double s) { return (3 - 2 * s) * s * s; };      // value at 1
    auto g0 = [](double s) { return ((s - 2) * s + 1) * s; };    // slope at 0
    auto g1 = [](double s) { return (s - 1) * s * s; };          // slope at 1
    const double hx[2] = {h0(fx), h1(fx)}, gx[2] = {g0(fx), g1(fx)};
    const double hy[2] = {h0(fy), h1(fy)}, gy[2] = {g0(fy), g1(fy)};
    double sum = 0;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            sum += f[i][j] * hx[i] * hy[j] + fxv[i][j] * gx[i] * hy[j] + fyv[i][j] * hx[i] * gy[j] + fxy[i][j] * gx[i] * gy[j];
        }
    }
    return sum;
}

}  // namespace geoidgrid
