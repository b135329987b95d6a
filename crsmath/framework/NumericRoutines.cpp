#include "NumericRoutines.h"

#include <array>
#include <cmath>
#include <numbers>

namespace SpacialReferencing {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();
}  // namespace

double normalizeAngle(double angle) {
    if (std::fabs(angle) <= std::numbers::pi) return angle;  // what the remainder would give
    double r = std::fmod(angle, 2 * std::numbers::pi);
    if (std::fabs(r) > std::numbers::pi) r -= std::copysign(2 * std::numbers::pi, r);
    return r;
}

double clampLatitude(double latitude) {
    if (latitude > std::numbers::pi / 2) return std::numbers::pi / 2;
    if (latitude < -std::numbers::pi / 2) return -std::numbers::pi / 2;
    return latitude;
}

std::uint32_t crc32Update(std::uint32_t state, std::size_t length, const void* bytes) {
    if (!bytes) return state;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i) state = (state >> 8) ^ kCrcTable[(state ^ p[i]) & 0xFF];
    return state;
}

double conformalT(double e, double phi, double sinPhi) {
    const double es = e * sinPhi;
    return std::tan(std::numbers::pi / 4 - phi / 2) / std::pow((1 - es) / (1 + es), e / 2);
}

double latitudeFromT(double e, double t, int* errorCode) {
    *errorCode = 0;
    double phi = std::numbers::pi / 2 - 2 * std::atan(t);
    for (int i = 0; i < 16; ++i) {
        const double es = e * std::sin(phi);
        const double next = std::numbers::pi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), e / 2));
        if (std::fabs(next - phi) <= 1e-10) return next;
        phi = next;
    }
    *errorCode = 2;
    return 2;
}

double lambertT(double e, double s) {
    const double p = std::exp(e * std::log((1 + e * s) / (1 - e * s)));
    const double r = p * (1 - s) / (1 + s);
    return r > 1e-15 ? std::sqrt(r) : 0.0;
}

double guardedAtanh(double x) {
    if (std::isnan(x)) return x;
    if (x < 0 || x >= 1) return -1;
    return 0.5 * std::log((1 + x) / (1 - x));
}

std::int32_t nearestInt32(double x) {
    if (std::isnan(x) || std::fabs(x) < 0.5) return 0;
    if (x > 0) {
        if (x >= 2147483647.0) return 2147483647;
        return static_cast<std::int32_t>(x + 0.5);
    }
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(x - 0.5);
}

void bicubicCoefficients(const double values[16], double c[16]) {
    auto f = [&](int a, int b) { return values[(b + 1) * 4 + (a + 1)]; };
    // One-sided slopes looking into the cell, so that quadratics are exact.
    auto dx = [&](int a, int b) {
        return a == 0 ? (-3 * f(0, b) + 4 * f(1, b) - f(2, b)) / 2 : (f(-1, b) - 4 * f(0, b) + 3 * f(1, b)) / 2;
    };
    auto dy = [&](int a, int b) {
        return b == 0 ? (-3 * f(a, 0) + 4 * f(a, 1) - f(a, 2)) / 2 : (f(a, -1) - 4 * f(a, 0) + 3 * f(a, 1)) / 2;
    };
    auto dxy = [&](int a, int b) { return (f(a + 1, b + 1) - f(a + 1, b - 1) - f(a - 1, b + 1) + f(a - 1, b - 1)) / 4; };
    // F[i][j]: rows value(x=0), value(x=1), x slope(0), x slope(1); columns the same in y.
    const double F[4][4] = {
        {f(0, 0), f(0, 1), dy(0, 0), dy(0, 1)},
        {f(1, 0), f(1, 1), dy(1, 0), dy(1, 1)},
        {dx(0, 0), dx(0, 1), dxy(0, 0), dxy(0, 1)},
        {dx(1, 0), dx(1, 1), dxy(1, 0), dxy(1, 1)},
    };
    static constexpr double M[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};
    double MF[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += M[i][k] * F[k][j];
            MF[i][j] = s;
        }
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += MF[p][k] * M[q][k];
            c[q * 4 + p] = s;
        }
}

double bicubicInterpolate(const double values[16], double fx, double fy) {
    double c[16];
    bicubicCoefficients(values, c);
    double result = 0, yq = 1;
    for (int q = 0; q < 4; ++q, yq *= fy) {
        double xp = 1, row = 0;
        for (int p = 0; p < 4; ++p, xp *= fx) row += c[q * 4 + p] * xp;
        result += row * yq;
    }
    return result;
}

}  // namespace SpacialReferencing
