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
// The components named in known (1 X, 2 Y, 4 Z) are out's as they are; the
// library's functions are called only for the rest.
Cartesian LibraryForm(const ExtendedEllipsoid& e, ld lat, ld lon, ld h, Cartesian out = {}, unsigned known = 0) {
    const ld a = e.a, e2 = e.e2;
    const ld s = std::sin(lat);
    const ld n = a / std::sqrt(1 - e2 * s * s);  // prime-vertical radius
    if (!(known & 4)) out.z = static_cast<double>(((1 - e2) * n + h) * s);
    if ((known & 3) != 3) {
        const ld nc = (n + h) * std::cos(lat);
        if (!(known & 1)) out.x = static_cast<double>(nc * std::cos(lon));
        if (!(known & 2)) out.y = static_cast<double>(nc * std::sin(lon));
    }
    return out;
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

// Sine and cosine of a table step, each as a number of type T and the T
// nearest to what it left.
template <typename T>
struct SinCosEntry {
    T sinHi, sinLo, cosHi, cosLo;
};
using Entry = SinCosEntry<ld>;

// The table of k/perRadian rad, k = 0..N-1, from the Taylor series in
// quadruple precision.
template <typename T, int N>
constexpr std::array<SinCosEntry<T>, N> BuildSinCosTable(int perRadian) {
    std::array<SinCosEntry<T>, N> table{};
    for (int k = 0; k < N; ++k) {
        const __float128 x = static_cast<__float128>(k) / perRadian;
        __float128 s = 0, c = 0, term = 1;  // term = x^j / j!
        for (int j = 0; j < 64; ++j) {
            switch (j % 4) {
                case 0:
                    c += term;
                    break;
                case 1:
                    s += term;
                    break;
                case 2:
                    c -= term;
                    break;
                default:
                    s -= term;
                    break;
            }
            term = term * x / (j + 1);
        }
        SinCosEntry<T>& e = table[k];
        e.sinHi = static_cast<T>(s);
        e.sinLo = static_cast<T>(s - static_cast<__float128>(e.sinHi));
        e.cosHi = static_cast<T>(c);
        e.cosLo = static_cast<T>(c - static_cast<__float128>(e.cosHi));
    }
    return table;
}

// Built by the compiler: no guard or call on each use.
constexpr std::array<Entry, kEntries> kTable = BuildSinCosTable<ld, kEntries>(kPerRadian);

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

// The double-word form: each component worked out as the sum of two doubles,
// within 2^-66 of n + h, with FMA and no x87 arithmetic, and taken as the
// answer where every number within the bound of what the library form can
// give rounds to the same double. The components it cannot settle (about
// three points in a hundred have one) are left to the library's functions.
#if defined(__x86_64__) && defined(__GNUC__)
#define MZ_DOUBLE_WORD 1

// Sines and cosines of k/256 rad, k = 0..819, as double-words (within
// 2^-105), from the same series.
constexpr int kDwPerRadian = 256;
constexpr int kDwEntries = 820;

using DwEntry = SinCosEntry<double>;

constexpr std::array<DwEntry, kDwEntries> kDwTable = BuildSinCosTable<double, kDwEntries>(kDwPerRadian);

// gcc builds the double-word steps with the FMA instructions; clang takes
// no such pragma and keeps the flags of the build.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("fma")
#endif

// hi + lo, lo a correction of a few units in the last place of hi at most.
struct Dw {
    double hi, lo;
};

// a + b exactly (Knuth).
[[gnu::always_inline]] inline Dw TwoSum(double a, double b) {
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly where |a| >= |b| (Dekker).
[[gnu::always_inline]] inline Dw FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a b exactly.
[[gnu::always_inline]] inline Dw TwoProd(double a, double b) {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

// a b without the product of the corrections: relative error under 2^-98
// for corrections under 2^-49 of their numbers.
[[gnu::always_inline]] inline Dw Mul(Dw a, Dw b) {
    const Dw p = TwoProd(a.hi, b.hi);
    return {p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi)};
}

// a + b for b no less than -a/4: relative error under 2^-100.
[[gnu::always_inline]] inline Dw Add(Dw a, Dw b) {
    const Dw s = TwoSum(a.hi, b.hi);
    return {s.hi, s.lo + (a.lo + b.lo)};
}

struct DwSinCos {
    Dw sin, cos;
};

// Sine and cosine of x = hi + lo, |x| <= 3.2, each within 2^-69 (absolute)
// of the true value, normalised. The table entry a = k/256 nearest |x| and
// r = |x| - a, |r| <= 2^-9, with sin(a + r) = S + C r + [S (cos r - 1) +
// C (sin r - r)] and cos(a + r) = C - S r + [C (cos r - 1) - S (sin r - r)]:
// S + C r and C - S r as exact double-words, the rest (under 2^-18.9) in
// double. The error is mostly the rounding of r^2 and of the products and
// sums of that rest, each 2^-72 at most, six of them.
[[gnu::always_inline]] inline DwSinCos SinCosDw(double hi, double lo) {
    const bool negative = hi < 0;
    const double ah = negative ? -hi : hi, al = negative ? -lo : lo;
    // The nearest integer to 256 |x| (ties to even) and its index, exactly.
    const double m = ah * kDwPerRadian + 0x1.8p52;
    const double kd = m - 0x1.8p52;
    const DwEntry& e = kDwTable[std::bit_cast<std::uint64_t>(m) & 0xffff];
    // Exact: |256 ah - kd| <= 1/2, so ah and kd/256 are within a factor of
    // two for kd >= 1 (Sterbenz).
    const double rh = ah - kd * (1.0 / kDwPerRadian);
    const double rd = rh + al, r2 = rd * rd;
    // cos r - 1 = -r^2/2 + r^4/24 - r^6/720 (the rest under 2^-87) and
    // sin r - r = -r^3/6 + r^5/120 (the rest under 2^-75).
    const double cm = -0.5 * (rh * rh) + (r2 * r2 * (1.0 / 24 - r2 * (1.0 / 720)) - rh * al);
    const double sm = rd * r2 * (-1.0 / 6 + r2 * (1.0 / 120));
    const Dw cr = TwoProd(e.cosHi, rh), sr = TwoProd(e.sinHi, rh);
    const Dw s1 = TwoSum(e.sinHi, cr.hi), c1 = TwoSum(e.cosHi, -sr.hi);
    const double sLo = ((e.sinLo + e.cosHi * al) + (cr.lo + e.cosLo * rd)) + (e.sinHi * cm + e.cosHi * sm);
    const double cLo = ((e.cosLo - e.sinHi * al) - (sr.lo + e.sinLo * rd)) + (e.cosHi * cm - e.sinHi * sm);
    Dw s = TwoSum(s1.hi, s1.lo + sLo);
    if (negative) s = {-s.hi, -s.lo};
    return {s, TwoSum(c1.hi, c1.lo + cLo)};
}

// Whether every real number within bound of v.hi + v.lo rounds to v.hi
// (to nearest, with no tie): |v.lo| + bound under half the gap to each
// neighbour of v.hi. False for a zero, subnormal or non-finite v.hi.
[[gnu::always_inline]] inline bool Settles(Dw v, double bound) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v.hi);
    const double unit = std::bit_cast<double>(bits & 0x7ff0000000000000u);  // 2^e <= |v.hi| < 2^(e+1)
    // The gap below a power of two is half the gap above it.
    const double half = (bits & 0x000fffffffffffffu) ? unit * 0x1p-53 : unit * 0x1p-54;
    return unit >= 0x1p-1000 && unit <= 0x1p1000 && std::fabs(v.lo) + bound < half;
}

// 2^e with 2^e <= |v| < 2^(e+1).
[[gnu::always_inline]] inline double Binade(double v) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & 0x7ff0000000000000u);
}

// How far the library form's long double X, Y and Z, before their rounding
// to double, can be from the exact values of the formula, with U = 2^-64
// its rounding unit and the library's sines and cosines within 3 units in
// their last place: each such function's error, relative to the exact
// value v in [2^e, 2^(e+1)), 3 2^(e-63) / |v| (kUlps), and the rest of the
// form's (kX, kZ): Q = e2 sin^2 within 14 U, 1 - Q (Q <= 1/64) within
// 1.23 U, its square root within 1.62 U, the radius n within 2.62 U; n + h,
// h >= -a/4, within 4/3 2.62 + 1 U, then two products with a sine or cosine
// add 1 U each: 6.5 U; (1 - e2) n + h within 1.35 3.63 + 1 U, a product
// with the sine: 6.9 U. Rounded up, with room for the double-word form's own
// relative error (under 2^-74: the sine's through n, and the roundings).
constexpr double kX = 7 * 0x1p-64, kZ = 7.5 * 0x1p-64, kUlps = 3.25 * 0x1p-63;

// The long double latitude, longitude and height, each as the exact sum of
// two doubles, with 2^-200 <= |lat|, |lon| <= 3.2 (no subnormal parts) and
// -0.24 a <= h <= 1e9 m (n + h keeps three quarters of n). Which of X (1),
// Y (2) and Z (4) the double-word form settles alone, those put in out.
unsigned DoubleWordForm(const ExtendedEllipsoid& ell, Dw lat, Dw lon, Dw height, Cartesian& out) {
    const DwSinCos p = SinCosDw(lat.hi, lat.lo);
    const DwSinCos l = SinCosDw(lon.hi, lon.lo);
    // w = 1 - e2 s^2, then n = a / sqrt(w) from the double 1 / sqrt(w.hi),
    // y0, and one Newton step: n = a y0 (1 + rho / 2) with rho = 1 - w y0^2
    // (under 2^-50; the step leaves 3 rho^2 / 8). w is within 2^-74 (the
    // sine's error), n relatively within 2^-75.
    const Dw sq = TwoProd(p.sin.hi, p.sin.hi);
    const Dw s2{sq.hi, sq.lo + 2 * p.sin.hi * p.sin.lo};
    const Dw q = Mul({ell.e2Hi, ell.e2Lo}, s2);
    const Dw w = [&] {
        const Dw d = FastTwoSum(1.0, -q.hi);
        return Dw{d.hi, d.lo - q.lo};
    }();
    const double y0 = 1.0 / std::sqrt(w.hi);
    const Dw yy = TwoProd(y0, y0);
    const double rho = std::fma(-w.hi, yy.hi, 1.0) - (w.hi * yy.lo + w.lo * yy.hi);
    if (!(std::fabs(rho) < 0x1p-40)) return 0;
    const Dw ay = TwoProd(ell.aHi, y0);
    const Dw n{ay.hi, ay.lo + (ell.aLo * y0 + 0.5 * rho * ay.hi)};
    const Dw zh = Add(Mul({ell.kHi, ell.kLo}, n), height);
    const Dw nh = Add(n, height);
    const Dw nc = Mul(nh, p.cos);
    const Dw zr = Mul(zh, p.sin), xr = Mul(nc, l.cos), yr = Mul(nc, l.sin);
    const Dw x = FastTwoSum(xr.hi, xr.lo), y = FastTwoSum(yr.hi, yr.lo), z = FastTwoSum(zr.hi, zr.lo);
    // The binades of the exact sines and cosines, or the one above: each of
    // ours is within 2^-69 of its exact value.
    const double bs = Binade(std::fabs(p.sin.hi) + 0x1p-67), bc = Binade(std::fabs(p.cos.hi) + 0x1p-67);
    const double bcl = Binade(std::fabs(l.cos.hi) + 0x1p-67), bsl = Binade(std::fabs(l.sin.hi) + 0x1p-67);
    // The sines' and cosines' own errors (2^-69 each) times (1 - e2) n + h
    // and n + h, with four times the room.
    const double zhAbs = std::fabs(zh.hi), nhAbs = std::fabs(nh.hi), ncAbs = std::fabs(nc.hi);
    const double ownZ = zhAbs * 0x1p-67, ownXY = nhAbs * 0x1p-66;
    unsigned settled = 0;
    if (Settles(x, kX * std::fabs(x.hi) + kUlps * (nhAbs * std::fabs(l.cos.hi) * bc + ncAbs * bcl) + ownXY)) {
        out.x = x.hi;
        settled |= 1;
    }
    if (Settles(y, kX * std::fabs(y.hi) + kUlps * (nhAbs * std::fabs(l.sin.hi) * bc + ncAbs * bsl) + ownXY)) {
        out.y = y.hi;
        settled |= 2;
    }
    if (Settles(z, kZ * std::fabs(z.hi) + kUlps * zhAbs * bs + ownZ)) {
        out.z = z.hi;
        settled |= 4;
    }
    return settled;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// False until set at start-up: anything converted before that takes the
// brackets.
const bool kHasFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

#endif
#endif

}  // namespace

ExtendedEllipsoid::ExtendedEllipsoid(ld semiMajor, ld semiMinor)
    : a(semiMajor),
      e2(EccentricitySquared(semiMajor, semiMinor)),
      bracketed(std::isfinite(semiMajor) && std::isfinite(semiMinor) && semiMajor > 0 && semiMinor > 0 &&
                semiMinor <= semiMajor) {
    // A long double of 64 bits less its nearest double fits in a double.
    const auto split = [](ld v, double& hi, double& lo) {
        hi = static_cast<double>(v);
        lo = std::isfinite(v) ? static_cast<double>(v - hi) : 0;
    };
    split(a, aHi, aLo);
    split(e2, e2Hi, e2Lo);
    split(1 - e2, kHi, kLo);  // rounded once, as the closed form has it
    doubleWord = LDBL_MANT_DIG == 64 && bracketed && a >= 1 && a <= 1e9 && e2 <= 1.0L / 64;
}

Cartesian GeodeticToEcefExtended(ld a, ld b, ld lat, ld lon, ld h) {
    return GeodeticToEcefExtended(ExtendedEllipsoid(a, b), lat, lon, h);
}

Cartesian GeodeticToEcefExtended(const ExtendedEllipsoid& ell, ld lat, ld lon, ld h) {
#ifndef MZ_BRACKETED_SINES
    return LibraryForm(ell, lat, lon, h);
#else
#ifdef MZ_DOUBLE_WORD
    if (ell.doubleWord && kHasFma) {
        // A long double of 64 bits less its nearest double fits in a double.
        const double latHi = static_cast<double>(lat), lonHi = static_cast<double>(lon), hHi = static_cast<double>(h);
        const double aLat = std::fabs(latHi), aLon = std::fabs(lonHi);
        if (aLat >= 0x1p-200 && aLat <= 3.2 && aLon >= 0x1p-200 && aLon <= 3.2 && hHi >= -0.24 * ell.aHi && hHi <= 1e9) {
            Cartesian out{};
            const unsigned settled =
                DoubleWordForm(ell, {latHi, static_cast<double>(lat - latHi)}, {lonHi, static_cast<double>(lon - lonHi)},
                               {hHi, static_cast<double>(h - hHi)}, out);
            // The brackets would settle few of the rest: the library's
            // functions, only those the rest needs.
            return settled == 7 ? out : LibraryForm(ell, lat, lon, h, out, settled);
        }
    }
#endif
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
