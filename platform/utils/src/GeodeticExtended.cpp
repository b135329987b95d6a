#include "utils/GeodeticExtended.h"

#include <array>
#include <bit>
#include <cmath>
#include <cfloat>
#include <cstdint>

namespace geodetic {

namespace {

using ld = long double;

// 2 f - f^2, f = (a - b) / a: the closed form's own steps.
ld EccentricitySquared(ld a, ld b) {
    const ld f = (a - b) / a;
    return 2 * f - f * f;
}

// The closed form with the C library's sine and cosine: what the answer is.
Cartesian LibraryForm(const ExtendedEllipsoid& e, ld lat, ld lon, ld h) {
    const ld a = e.a, e2 = e.e2;
    const ld s = std::sin(lat), c = std::cos(lat);
    const ld n = a / std::sqrt(1 - e2 * s * s);  // prime-vertical radius
    return {static_cast<double>((n + h) * c * std::cos(lon)), static_cast<double>((n + h) * c * std::sin(lon)),
            static_cast<double>(((1 - e2) * n + h) * s)};
}

// The brackets below are worked out for the x87 extended format (64-bit
// significand) and a quadruple type to build their table; elsewhere the
// library form answers alone.
#if LDBL_MANT_DIG == 64 && defined(__SIZEOF_FLOAT128__)
#define MZ_BRACKETED_SINES 1

// Sines and cosines of k/64 rad, k = 0..205 (up to 3.2 rad), each as a
// long double and the long double nearest to what it left, from their
// Taylor series in quadruple precision (error under 2^-108).
constexpr int kPerRadian = 64;
constexpr int kEntries = 206;
constexpr ld kMaxAngle = 3.2L;

struct Entry {
    ld sinHi, sinLo, cosHi, cosLo;
};

constexpr std::array<Entry, kEntries> BuildTable() {
    std::array<Entry, kEntries> table{};
    for (int k = 0; k < kEntries; ++k) {
        const __float128 x = static_cast<__float128>(k) / kPerRadian;
        __float128 s = 0, c = 0, term = 1;  // term = x^j / j!
        for (int j = 0; j < 64; ++j) {
            switch (j % 4) {
                case 0: c += term; break;
                case 1: s += term; break;
                case 2: c -= term; break;
                default: s -= term; break;
            }
            term = term * x / (j + 1);
        }
        Entry& e = table[k];
        e.sinHi = static_cast<ld>(s);
        e.sinLo = static_cast<ld>(s - static_cast<__float128>(e.sinHi));
        e.cosHi = static_cast<ld>(c);
        e.cosLo = static_cast<ld>(c - static_cast<__float128>(e.cosHi));
    }
    return table;
}

// Built by the compiler: no guard or call on each use.
constexpr std::array<Entry, kEntries> kTable = BuildTable();

// An interval of long doubles. Rounding to nearest never decreases as the
// exact result grows, so an operation on the ends bounds what the same
// operation gives anywhere inside.
struct Range {
    ld lo, hi;
};

inline Range Bracket(ld v, ld width) { return {v - width, v + width}; }

inline bool OneSign(Range r) { return r.lo > 0 || r.hi < 0; }

// a >= 0 throughout, b of one sign.
inline Range Scale(Range a, Range b) { return b.lo > 0 ? Range{a.lo * b.lo, a.hi * b.hi} : Range{a.hi * b.lo, a.lo * b.hi}; }

// Sine and cosine of |x| <= 3.2, each bracketed: the interval holds the C
// library's sinl(x) and cosl(x) for any library within 3 units in the last
// place of the true values (glibc's are within 1).
struct SinCos {
    Range sin, cos;
};

[[gnu::always_inline]] inline SinCos Brackets(ld x) {
    const ld ax = std::fabs(x);
    // The nearest entry, found in double (a long double to int conversion
    // would switch the x87 rounding mode twice).
    const int k = static_cast<int>(static_cast<double>(ax) * kPerRadian + 0.5);
    // Exact: |r| < 1/64 and k/64 is a multiple of the last place of ax.
    const ld r = ax - static_cast<ld>(k) * (1.0L / kPerRadian);
    const ld r2 = r * r;
    // sin r - r (under 2^-16 |r|) and the tail of cos r - 1 beyond -r^2/2
    // (r^4/24, under 2^-32) need no more than double: their rounding, that
    // of r to double and the terms left out stay under 2^-66 |r|.
    const double rd = static_cast<double>(r), rd2 = rd * rd;
    const double ds = rd * rd2 * (-1.0 / 6 + rd2 * (1.0 / 120 + rd2 * (-1.0 / 5040)));
    const double dcTail = rd2 * rd2 * (1.0 / 24 + rd2 * (-1.0 / 720 + rd2 * (1.0 / 40320)));
    const ld dc = -0.5L * r2 + dcTail;
    const Entry& e = kTable[k];
    // sin(a + r) = sin a + [cos a r + sin a (cos r - 1) + cos a (sin r - r)],
    // the bracket small (|r| + r^2 at most): its rounding stays under
    // 2^-62 |r|, the last sum's under half a unit.
    const ld s = e.sinHi + (e.cosHi * r + (e.sinHi * dc + (e.cosHi * ds + (e.sinLo + e.cosLo * r))));
    const ld c = e.cosHi + (-(e.sinHi * r) + (e.cosHi * dc - (e.sinHi * ds - (e.cosLo - e.sinLo * r))));
    // 2^-61 |v| is 4 units or more: half a unit of ours and 3 of the
    // library's; 2^-61 |r| the brackets' rounding and the series (under
    // 2^-62 |r| together); 2^-100 the table.
    const ld slack = std::fabs(r) * 0x1p-61L + 0x1p-100L;
    return {Bracket(x < 0 ? -s : s, std::fabs(s) * 0x1p-61L + slack), Bracket(c, std::fabs(c) * 0x1p-61L + slack)};
}

bool SameDouble(ld lo, ld hi, double& out) {
    const double a = static_cast<double>(lo), b = static_cast<double>(hi);
    if (std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b)) return false;
    out = a;
    return true;
}

#endif

}  // namespace

ExtendedEllipsoid::ExtendedEllipsoid(ld semiMajor, ld semiMinor)
    : a(semiMajor), e2(EccentricitySquared(semiMajor, semiMinor)),
      bracketed(std::isfinite(semiMajor) && std::isfinite(semiMinor) && semiMajor > 0 && semiMinor > 0 &&
                semiMinor <= semiMajor) {}

Cartesian GeodeticToEcefExtended(ld a, ld b, ld lat, ld lon, ld h) {
    return GeodeticToEcefExtended(ExtendedEllipsoid(a, b), lat, lon, h);
}

Cartesian GeodeticToEcefExtended(const ExtendedEllipsoid& ell, ld lat, ld lon, ld h) {
#ifndef MZ_BRACKETED_SINES
    return LibraryForm(ell, lat, lon, h);
#else
    if (!(ell.bracketed && std::fabs(lat) <= kMaxAngle && std::fabs(lon) <= kMaxAngle && std::isfinite(h)))
        return LibraryForm(ell, lat, lon, h);
    // The same operations in the same order as the library form, on both
    // ends of each bracket; a bracket across zero leaves the answer to the
    // library form.
    const ld a = ell.a, e2 = ell.e2;
    // Latitude first and all that follows from it, then longitude: fewer
    // extended numbers live at once.
    const SinCos phi = Brackets(lat);
    if (!(phi.cos.lo > 0 && OneSign(phi.sin))) return LibraryForm(ell, lat, lon, h);
    // e2 s s is the same for -s: the rounding is symmetric.
    const Range as = phi.sin.lo > 0 ? phi.sin : Range{-phi.sin.hi, -phi.sin.lo};
    const Range q = {e2 * as.lo * as.lo, e2 * as.hi * as.hi};
    // The two ends of q are a few units of its last place apart, far less
    // than one of 1 - q's: mostly 1 - q is one number and so is all that
    // follows from it up to the heights.
    const Range w = {1 - q.lo, 1 - q.hi};
    const ld k = 1 - e2;
    Range nh, zh;
    if (w.lo == w.hi) {
        const ld n = a / std::sqrt(w.lo);
        nh = {n + h, n + h};
        zh = {k * n + h, k * n + h};
    } else {
        const Range n = {a / std::sqrt(w.lo), a / std::sqrt(w.hi)};
        nh = {n.lo + h, n.hi + h};
        zh = {k * n.lo + h, k * n.hi + h};
    }
    if (!(nh.lo > 0 && zh.lo > 0)) return LibraryForm(ell, lat, lon, h);
    const Range z = Scale(zh, phi.sin);
    Cartesian out{};
    if (!SameDouble(z.lo, z.hi, out.z)) return LibraryForm(ell, lat, lon, h);
    const Range nc = Scale(nh, phi.cos);
    const SinCos lam = Brackets(lon);
    if (!(OneSign(lam.sin) && OneSign(lam.cos))) return LibraryForm(ell, lat, lon, h);
    const Range x = Scale(nc, lam.cos), y = Scale(nc, lam.sin);
    if (SameDouble(x.lo, x.hi, out.x) && SameDouble(y.lo, y.hi, out.y)) return out;
    return LibraryForm(ell, lat, lon, h);
#endif
}

}  // namespace geodetic
