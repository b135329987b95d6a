#include "gnss/models/SymmetricInverse.h"

#include <cmath>

namespace gnss::models {

bool InvertSymmetricPositiveDefinite(std::vector<double>& a, size_t n) {
    std::vector<double> l(n * n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (size_t k = 0; k < j; ++k) d -= l[j * n + k] * l[j * n + k];
        if (!(d > 0) || !std::isfinite(d)) return false;
        l[j * n + j] = std::sqrt(d);
        for (size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = s / l[j * n + j];
        }
    }
    // L^-1, lower, a row at a time
    std::vector<double> li(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        li[i * n + i] = 1 / l[i * n + i];
        for (size_t j = 0; j < i; ++j) {
            double s = 0;
            for (size_t k = j; k < i; ++k) s -= l[i * n + k] * li[k * n + j];
            li[i * n + j] = s / l[i * n + i];
        }
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double s = 0;
            for (size_t k = i; k < n; ++k) s += li[k * n + i] * li[k * n + j];
            a[i * n + j] = a[j * n + i] = s;
        }
    return true;
}

}  // namespace gnss::models
