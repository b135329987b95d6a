// Accuracy of the library's Transverse Mercator inverse: every result against
// the same algorithm (Krueger's series of order 6, the same constants and
// grid offsets) evaluated in __float128, in units in the last place of the
// result: max, mean, and how many are correctly rounded. Point sets: the
// bench's 1,000,000 UTM 32 points (same generator) and edge sets
// (south-orientated, multi-zone, sphere, a latitude of origin, both poles,
// eastings up to the series' limit, signed zeros and axes). Each set prints
// the FNV-1a digest of its results, so two builds compare bit for bit.
//   tm_inverse_accuracy [results.bin] [--exact]
// writes every (lat, lon) to results.bin; --exact also compares the series
// with GeographicLib's TransverseMercatorExact over 200,000 bench points.
// Longitude ulps are those of the final longitude, so points near the
// poles (where the longitude is ill-conditioned) and near lon = 0 show
// large figures; compare builds, not the figures' size.
#include <quadmath.h>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "projections/CSTransTransverseMercator.h"
using namespace SpacialReferencing;
using Q = __float128;
static const double kDeg = M_PI / 180;
static const double kLimit = 2.623395162778;

struct Params {
    double lat0, lon0, k0, fe, fn, a, f;
    int kind;
    double lonStep, feStep;
};  // kind 0 plain, 1 south, 2 multi

struct Ref {  // the series inverse in quad precision
    Q c2g[6], from[6], qn;
    double y0;
    Ref(double a, double f, double k0, double lat0) {
        Q n = (Q)f / (2 - (Q)f), n2 = n * n, np = n;
        c2g[0] = np * (2 + np * (-2 / 3.0Q + np * (-2 + np * (116 / 45.0Q + np * (26 / 45.0Q + np * (-2854 / 675.0Q))))));
        np *= n;
        c2g[1] = np * (7 / 3.0Q + n * (-8 / 5.0Q + n * (-227 / 45.0Q + n * (2704 / 315.0Q + n * (2323 / 945.0Q)))));
        np *= n;
        c2g[2] = np * (56 / 15.0Q + n * (-136 / 35.0Q + n * (-1262 / 105.0Q + n * (73814 / 2835.0Q))));
        np *= n;
        c2g[3] = np * (4279 / 630.0Q + n * (-332 / 35.0Q + n * (-399572 / 14175.0Q)));
        np *= n;
        c2g[4] = np * (4174 / 315.0Q + n * (-144838 / 6237.0Q));
        np *= n;
        c2g[5] = np * (601676 / 22275.0Q);
        qn = (Q)k0 / (1 + n) * (1 + n2 * (1 / 4.0Q + n2 * (1 / 64.0Q + n2 / 256.0Q))) * (Q)a;
        from[0] =
            n * (-0.5Q + n * (2 / 3.0Q + n * (-37 / 96.0Q + n * (1 / 360.0Q + n * (81 / 512.0Q + n * (-96199 / 604800.0Q))))));
        np = n2;
        from[1] = np * (-1 / 48.0Q + n * (-1 / 15.0Q + n * (437 / 1440.0Q + n * (-46 / 105.0Q + n * (1118711 / 3870720.0Q)))));
        np *= n;
        from[2] = np * (-17 / 480.0Q + n * (37 / 840.0Q + n * (209 / 4480.0Q + n * (-5569 / 90720.0Q))));
        np *= n;
        from[3] = np * (-4397 / 161280.0Q + n * (11 / 504.0Q + n * (830251 / 7257600.0Q)));
        np *= n;
        from[4] = np * (-4583 / 161280.0Q + n * (108847 / 3991680.0Q));
        np *= n;
        from[5] = np * (-20648693 / 638668800.0Q);
        bool valid = true;
        TmModel m(a, f, k0, lat0, valid);
        y0 = m.y0;
    }
    // x, y from the model's origin; false outside the series' domain.
    bool reverse(Q lonC, Q x, Q y, Q& lat, Q& lon) const {
        Q u = y / qn, v = x / qn;
        if (!(fabsq(v) <= (Q)kLimit && fabsq(u) <= M_PIq)) return false;
        Q du = 0, dv = 0;
        for (int k = 1; k <= 6; ++k) {
            du += from[k - 1] * sinq(2 * k * u) * coshq(2 * k * v);
            dv += from[k - 1] * cosq(2 * k * u) * sinhq(2 * k * v);
        }
        u += du;
        v += dv;
        Q shv = sinhq(v), cu = cosq(u);
        Q chi = atan2q(sinq(u), hypotq(shv, cu));
        lat = chi;
        for (int k = 1; k <= 6; ++k) lat += c2g[k - 1] * sinq(2 * k * chi);
        lon = lonC + atan2q(shv, cu);
        if (fabsq(lon) > M_PIq) lon = remainderq(lon, 2 * M_PIq);
        return true;
    }
};

struct Stats {
    long n = 0, exact = 0;
    double maxUlp = 0, sumUlp = 0;
};
static double ulps(double got, Q ref) {
    double r = (double)ref;
    double ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
    if (r == 0) ulp = std::nextafter(0.0, 1.0);
    // just below a power of two the spacing is half
    double lo = std::fabs(r) - std::nextafter(std::fabs(r), 0.0);
    if (lo > 0 && lo < ulp && fabsq(ref) < fabsq((Q)r)) ulp = lo;
    return (double)fabsq((Q)got - ref) / ulp;
}
static void add(Stats& s, double got, Q ref) {
    double e = ulps(got, ref);
    ++s.n;
    s.sumUlp += e;
    if (e > s.maxUlp) s.maxUlp = e;
    if (got == (double)ref) ++s.exact;
}

struct Set {
    const char* name;
    Params p;
    std::vector<double> north, east;
};

static std::unique_ptr<CSTransBase> make(const Params& p) {
    if (p.kind == 0) return std::make_unique<CSTransTransverseMercator>(p.lat0, p.lon0, p.k0, p.fe, p.fn, p.a, p.f, 0);
    if (p.kind == 1)
        return std::make_unique<CSTransTransverseMercatorSouthOrientated>(p.lat0, p.lon0, p.k0, p.fe, p.fn, p.a, p.f, 0);
    return std::make_unique<CSTransTransverseMercatorMultiZonal>(p.lat0, p.lon0, p.lonStep, p.k0, p.fe, p.feStep, p.fn, p.a, p.f,
                                                                 0);
}

// Model x, y (from the central meridian and the latitude of origin) of a grid
// input, exactly as the classes form them with their double constants.
static void modelXY(const Params& p, const Ref& r, double north, double east, Q& lonC, Q& x, Q& y) {
    if (p.kind == 0) {
        lonC = p.lon0;
        x = (Q)east - (Q)p.fe;
        y = (Q)north - (Q)(p.fn - r.y0);
        return;
    }
    if (p.kind == 1) {
        lonC = p.lon0;
        x = (Q)p.fe - (Q)east;
        y = (Q)p.fn - (Q)north + (Q)r.y0;
        return;
    }
    long z = 0;
    if (p.feStep != 0) {
        double n = (east - p.fe) / p.feStep + 0.5;
        if (std::fabs(n) < 1e6) z = (long)n;
    }
    double lc = p.lon0 + (double)z * p.lonStep, feN = p.fe + (double)z * p.feStep;
    lonC = lc;
    x = (Q)east - (Q)feN;
    y = (Q)north - (Q)(p.fn - r.y0);
}

int main(int argc, char** argv) {
    const double wa = 6378137, wf = 1 / 298.257223563;
    std::vector<Set> sets;
    auto fill = [&](const char* name, Params p, double la0, double la1, double lo0, double lo1, long count, unsigned seed) {
        Set s{name, p, {}, {}};
        auto t = make(p);
        std::mt19937_64 g(seed);
        std::uniform_real_distribution<double> la(la0 * kDeg, la1 * kDeg), lo(lo0 * kDeg, lo1 * kDeg);
        for (long i = 0; i < count; ++i) {
            double a = la(g), b = lo(g), n, e, h;
            t->forward(a, b, 0, &n, &e, &h);
            s.north.push_back(n);
            s.east.push_back(e);
        }
        sets.push_back(std::move(s));
    };
    // The bench's own million points (same generator and order).
    fill("bench UTM32", {0, 9 * kDeg, 0.9996, 500000, 0, wa, wf, 0, 0, 0}, 35, 70, 6, 12, 1000000, 42);
    fill("south-orientated", {0, 29 * kDeg, 1, 0, 0, wa, wf, 1, 0, 0}, -35, -22, 26, 32, 50000, 7);
    fill("multi-zone", {0, -177 * kDeg, 0.9996, 1500000, 0, wa, wf, 2, 6 * kDeg, 1000000}, -80, 84, -180, 180, 50000, 8);
    fill("sphere", {0, 0, 1, 0, 0, 6370997, 0, 0, 0, 0}, -89, 89, -60, 60, 20000, 9);
    fill("lat0 49 Airy", {49 * kDeg, -2 * kDeg, 0.9996012717, 400000, -100000, 6377563.396, 1 / 299.3249646, 0, 0, 0}, 49, 61, -9,
         3, 30000, 10);
    fill("poles", {0, 9 * kDeg, 0.9996, 500000, 0, wa, wf, 0, 0, 0}, 89.9, 90, -180, 180, 20000, 11);
    fill("poles south", {0, 9 * kDeg, 0.9996, 500000, 0, wa, wf, 0, 0, 0}, -90, -89.9, -180, 180, 10000, 12);
    {  // far eastings: grid inputs up to the series' limit, u over the whole range
        Params p{0, 9 * kDeg, 0.9996, 500000, 0, wa, wf, 0, 0, 0};
        Ref r(p.a, p.f, p.k0, p.lat0);
        Set s{"far eastings", p, {}, {}};
        std::mt19937_64 g(13);
        std::uniform_real_distribution<double> V(-kLimit, kLimit), U(-M_PI / 2, M_PI / 2);
        for (int i = 0; i < 40000; ++i) {
            s.east.push_back(p.fe + (double)(V(g) * r.qn));
            s.north.push_back((double)(U(g) * r.qn));
        }
        // the limit itself, just inside and out
        for (double v : {kLimit, std::nextafter(kLimit, 0.0), -kLimit})
            for (double u : {0.0, 0.5, 1.0, 1.5}) {
                s.east.push_back(p.fe + (double)(v * r.qn));
                s.north.push_back((double)(u * r.qn));
            }
        sets.push_back(std::move(s));
    }
    {  // signed zeros, the equator, the central meridian, exact poles
        Params p{0, 9 * kDeg, 0.9996, 0, 0, wa, wf, 0, 0, 0};
        Ref r(p.a, p.f, p.k0, p.lat0);
        Set s{"zeros and axes", p, {}, {}};
        for (double n :
             {0.0, -0.0, 1e-300, -1e-300, 1e-9, 1.0, 1e6, -1e6, (double)(r.qn * M_PIq / 2), -(double)(r.qn * M_PIq / 2)})
            for (double e : {0.0, -0.0, 1e-300, -1e-300, 1e-9, -1.0, 1e5, -1e5, 1e6, 3e6}) {
                s.north.push_back(n);
                s.east.push_back(e);
            }
        sets.push_back(std::move(s));
    }

    std::uint64_t digestAll = 14695981039346656037ull;
    long total = 0;
    FILE* out = nullptr;
    bool exact = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exact") == 0)
            exact = true;
        else
            out = std::fopen(argv[i], "wb");
    }
    for (auto& s : sets) {
        auto t = make(s.p);
        Ref r(s.p.a, s.p.f, s.p.k0, s.p.lat0);
        Stats sl, so;
        long outside = 0;
        std::uint64_t digest = 14695981039346656037ull;
        for (std::size_t i = 0; i < s.north.size(); ++i) {
            double res[3] = {0, 0, 0};
            bool ok = t->inverse(s.north[i], s.east[i], 0, &res[0], &res[1], &res[2]);
            unsigned char bytes[3 * sizeof(double)];
            std::memcpy(bytes, res, 2 * sizeof(double));
            bytes[16] = ok;
            for (int k = 0; k < 17; ++k)
                digest = (digest ^ bytes[k]) * 1099511628211ull, digestAll = (digestAll ^ bytes[k]) * 1099511628211ull;
            if (out) std::fwrite(res, sizeof(double), 2, out);
            ++total;
            Q lonC, x, y, lat, lon;
            modelXY(s.p, r, s.north[i], s.east[i], lonC, x, y);
            if (!ok || !r.reverse(lonC, x, y, lat, lon)) {
                ++outside;
                continue;
            }
            add(sl, res[0], lat);
            add(so, res[1], lon);
        }
        std::printf(
            "%-18s n=%7ld outside=%5ld | lat ulp max %.3f mean %.5f exact %ld (%.4f%%) | lon ulp max %.3f mean %.5f exact %ld | "
            "digest %llu\n",
            s.name, (long)s.north.size(), outside, sl.maxUlp, sl.n ? sl.sumUlp / sl.n : 0, sl.exact,
            sl.n ? 100.0 * sl.exact / sl.n : 0, so.maxUlp, so.n ? so.sumUlp / so.n : 0, so.exact, (unsigned long long)digest);
    }
    std::printf("all %ld cases digest %llu\n", total, (unsigned long long)digestAll);
    if (out) std::fclose(out);
    // GeographicLib's exact Transverse Mercator against the series (bench area, 200,000 points).
    if (exact) {
        const Set& s = sets[0];
        GeographicLib::TransverseMercatorExact ex(wa, wf, 0.9996);
        Ref r(wa, wf, 0.9996, 0);
        double maxNm = 0, sumNm = 0;
        long n = 0;
        for (std::size_t i = 0; i < 200000; ++i) {
            Q lonC, x, y, lat, lon;
            modelXY(s.p, r, s.north[i], s.east[i], lonC, x, y);
            r.reverse(lonC, x, y, lat, lon);
            double la, lo;
            ex.Reverse(9, (double)x, (double)y, la, lo);
            double d = std::fabs((double)((Q)la * (M_PIq / 180) - lat)) * wa * 1e9;
            maxNm = std::max(maxNm, d);
            sumNm += d;
            ++n;
        }
        std::printf(
            "TransverseMercatorExact - series (quad), bench area, %ld points: latitude max %.3f nm mean %.3f nm (1 ulp of "
            "latitude there: %.3f nm to %.3f nm)\n",
            n, maxNm, sumNm / n, (std::nextafter(35 * kDeg, 9.0) - 35 * kDeg) * wa * 1e9,
            (std::nextafter(1.2, 9.0) - 1.2) * wa * 1e9);
    }
}
