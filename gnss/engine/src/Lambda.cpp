#include "Lambda.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace mzb {

Matrix Matrix::Identity(int n) {
    Matrix r(n, n);
    for (int i = 0; i < n; ++i) r(i, i) = 1;
    return r;
}

Matrix Transpose(const Matrix& a) {
    Matrix r(a.m, a.n);
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < a.m; ++j) r(j, i) = a(i, j);
    return r;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r(a.n, b.m);
    for (int i = 0; i < a.n; ++i)
        for (int k = 0; k < a.m; ++k) {
            const double x = a(i, k);
            if (x == 0) continue;
            for (int j = 0; j < b.m; ++j) r(i, j) += x * b(k, j);
        }
    return r;
}

namespace {

// The vector kernels of the factorisations: element by element, so that
// each element's sum runs in the order of the plain loop and the results
// are the same to the bit on every processor (no fused multiply-add: the
// wide clone is AVX2 alone); the wide one is chosen at load time.
#if defined(__GNUC__) && !defined(__clang__)
#define MZB_WIDE __attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic")))
#else
#define MZB_WIDE __attribute__((target_clones("avx2", "default")))
#endif

// t[i] -= v[i] x
MZB_WIDE void SubScaled(double* __restrict t, const double* __restrict v, double x, int n) {
    for (int i = 0; i < n; ++i) t[i] -= v[i] * x;
}
// s[i] += x v[i]
MZB_WIDE void AddScaled(double* __restrict s, const double* __restrict v, double x, int n) {
    for (int i = 0; i < n; ++i) s[i] += x * v[i];
}
// Two of the above from one v, which is read once for both.
MZB_WIDE void SubScaled2(double* __restrict t0, double* __restrict t1, const double* __restrict v, double x0, double x1, int n) {
    for (int i = 0; i < n; ++i) {
        t0[i] -= v[i] * x0;
        t1[i] -= v[i] * x1;
    }
}
MZB_WIDE void AddScaled2(double* __restrict s0, double* __restrict s1, const double* __restrict v, double x0, double x1, int n) {
    for (int i = 0; i < n; ++i) {
        s0[i] += x0 * v[i];
        s1[i] += x1 * v[i];
    }
}
// Swaps a[i] and b[i].
MZB_WIDE void SwapRanges(double* __restrict a, double* __restrict b, int n) {
    for (int i = 0; i < n; ++i) {
        const double t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}
// The first i in [from, n) with |x[i]| not below 1/2, else n: whole blocks
// are tested without a branch an element, since most rows need no reduction.
MZB_WIDE int FirstNotBelowHalf(const double* x, int from, int n) {
    int i = from;
    for (; i + 8 <= n; i += 8) {
        int any = 0;
        for (int t = 0; t < 8; ++t) any |= !(std::fabs(x[i + t]) < 0.5);
        if (any) break;
    }
    for (; i < n; ++i)
        if (!(std::fabs(x[i]) < 0.5)) return i;
    return n;
}

}  // namespace

// The three steps keep their factors by columns, so that the sums of a
// column's elements, each in its own order as a plain loop of one element
// would run it, go on side by side along memory.
bool InverseSpd(const Matrix& a, Matrix& out) {
    const int n = a.n;
    const size_t nn = static_cast<size_t>(n);
    // cc[k n + i] = c(i, k): the lower Cholesky factor, a = c c^T. Each
    // element is written before it is read; the storage is kept from call
    // to call (a fresh one a call cost a tenth of the time in page faults
    // and clearing). Columns, and the rows of the later steps, go in pairs
    // that read each earlier one once; every element's sum keeps its order.
    thread_local std::vector<double> cc, q, s, s1;
    if (cc.size() < nn * nn) cc.resize(nn * nn), q.resize(nn * nn), s.resize(nn), s1.resize(nn);
    // c(j, j) from the columns before j.
    auto diagonal = [&](int j) {
        double t = a(j, j);
        for (int k = 0; k < j; ++k) {
            const double x = cc[k * nn + j];
            t -= x * x;
        }
        return t;
    };
    for (int j = 0; j < n; ++j) {
        const int m = n - j - 1;
        double* col = &cc[j * nn + j + 1];  // c(i, j) for i > j
        for (int i = 0; i < m; ++i) col[i] = a(j + 1 + i, j);
        if (m >= 2) {
            // Column j + 1 beside it, from its diagonal's place (written last).
            double* next = &cc[(j + 1) * nn + j + 1];
            next[0] = 0;
            for (int i = 1; i < m; ++i) next[i] = a(j + 1 + i, j + 1);
            for (int k = 0; k < j; ++k) SubScaled2(col, next, &cc[k * nn + j + 1], cc[k * nn + j], cc[k * nn + j + 1], m);
            const double d = diagonal(j);
            if (!(d > 0)) return false;
            const double djj = std::sqrt(d);
            cc[j * nn + j] = djj;
            for (int i = 0; i < m; ++i) col[i] /= djj;
            SubScaled(next + 1, &cc[j * nn + j + 2], cc[j * nn + j + 1], m - 1);
            ++j;
            const double d1 = diagonal(j);
            if (!(d1 > 0)) return false;
            const double dj1 = std::sqrt(d1);
            next[0] = dj1;
            for (int i = 1; i < m; ++i) next[i] /= dj1;
            continue;
        }
        for (int k = 0; k < j; ++k) SubScaled(col, &cc[k * nn + j + 1], cc[k * nn + j], m);
        const double d = diagonal(j);
        if (!(d > 0)) return false;
        const double djj = std::sqrt(d);
        cc[j * nn + j] = djj;
        for (int i = 0; i < m; ++i) col[i] /= djj;
    }
    // q[k n + j] = cit(j, k), cit = (c^-1)^T upper:
    // cit(j, i) = -sum_{k=j}^{i-1} c(i, k) cit(j, k) / c(i, i).
    for (int j = 0; j < n; ++j) q[j * nn + j] = 1 / cc[j * nn + j];
    for (int i = 1; i < n; ++i) {
        std::fill(s.begin(), s.begin() + i, 0.0);
        if (i + 1 < n) {
            std::fill(s1.begin(), s1.begin() + i + 1, 0.0);
            for (int k = 0; k < i; ++k) SubScaled2(s.data(), s1.data(), &q[k * nn], cc[k * nn + i], cc[k * nn + i + 1], k + 1);
            const double dii = cc[i * nn + i];
            for (int j = 0; j < i; ++j) q[i * nn + j] = s[j] / dii;
            SubScaled(s1.data(), &q[i * nn], cc[i * nn + i + 1], i + 1);
            ++i;
            const double d1 = cc[i * nn + i];
            for (int j = 0; j < i; ++j) q[i * nn + j] = s1[j] / d1;
            continue;
        }
        for (int k = 0; k < i; ++k) SubScaled(s.data(), &q[k * nn], cc[k * nn + i], k + 1);
        const double dii = cc[i * nn + i];
        for (int j = 0; j < i; ++j) q[i * nn + j] = s[j] / dii;
    }
    // out = c^-T c^-1: out(i, j) = sum_{k=i}^{n-1} cit(i, k) cit(j, k), j <= i.
    if (out.n != n || out.m != n) out = Matrix(n, n);  // every element is written
    for (int i = 0; i < n; ++i) {
        std::fill(s.begin(), s.begin() + i + 1, 0.0);
        AddScaled(s.data(), &q[i * nn], q[i * nn + i], i + 1);
        if (i + 1 < n) {
            std::fill(s1.begin(), s1.begin() + i + 2, 0.0);
            for (int k = i + 1; k < n; ++k) {
                const double* v = &q[k * nn];
                const double x1 = v[i + 1];
                AddScaled2(s.data(), s1.data(), v, v[i], x1, i + 1);
                s1[i + 1] += x1 * v[i + 1];
            }
            for (int j = 0; j <= i; ++j) out(i, j) = out(j, i) = s[j];
            ++i;
            for (int j = 0; j <= i; ++j) out(i, j) = out(j, i) = s1[j];
            continue;
        }
        for (int j = 0; j <= i; ++j) out(i, j) = out(j, i) = s[j];
    }
    return true;
}

bool LtdlDecompose(const Matrix& q, Matrix& l, std::vector<double>& d) {
    const int n = q.n;
    Matrix a = q;
    l = Matrix(n, n);
    d.assign(n, 0);
    // From the last ambiguity up: the conditional variance of a_i given
    // a_{i+1..n} is what is left on the diagonal (De Jonge & Tiberius 1996, sec. 3.3).
    for (int i = n - 1; i >= 0; --i) {
        d[i] = a(i, i);
        if (!(d[i] > 0)) return false;
        const double s = std::sqrt(d[i]);
        for (int j = 0; j <= i; ++j) l(i, j) = a(i, j) / s;
        for (int j = 0; j < i; ++j) SubScaled(&a(j, 0), &l(i, 0), l(i, j), j + 1);
        for (int j = 0; j <= i; ++j) l(i, j) /= l(i, i);
    }
    return true;
}

namespace {

// L^T, unit upper triangular, packed by rows, so that the factors of a few
// hundred ambiguities stay in the processor's cache: Row(j)[c] is L(c, j) for c >= j.
class PackedUpper {
public:
    explicit PackedUpper(const Matrix& l) : n_(l.n), off_(l.n), v_(static_cast<size_t>(l.n) * (l.n + 1) / 2) {
        size_t o = 0;
        for (int j = 0; j < n_; ++j) {
            off_[j] = o - j;  // o >= j: Row(j) points into the storage
            o += n_ - j;
            for (int c = j; c < n_; ++c) Row(j)[c] = l(c, j);
        }
    }
    double* Row(int j) { return v_.data() + off_[j]; }
    Matrix Lower() {
        Matrix l(n_, n_);
        for (int j = 0; j < n_; ++j)
            for (int c = j; c < n_; ++c) l(c, j) = Row(j)[c];
        return l;
    }

private:
    int n_;
    std::vector<size_t> off_;
    std::vector<double> v_;
};

// Z is kept transposed (zt = Z^T), its rows reached through zr, so that the
// column operations of the method run along rows and a swap of two of them
// is a swap of two indices.

// Integer Gauss transformation making |L(i,j)| <= 1/2 (De Jonge & Tiberius 1996, sec. 3.5),
// for an |L(i,j)| of 1/2 or more.
void Gauss(PackedUpper& lt, Matrix& zt, const std::vector<int>& zr, int i, int j) {
    double* lj = lt.Row(j);
    const double mu = std::round(lj[i]);
    const int n = zt.n;
    const double* li = lt.Row(i);
    SubScaled(lj + i, li + i, mu, n - i);
    SubScaled(&zt(zr[j], 0), &zt(zr[i], 0), mu, n);
}

// Swaps ambiguities j and j+1 and updates the factors (De Jonge & Tiberius 1996, sec. 3.4 and 3.6).
void Permute(PackedUpper& lt, std::vector<double>& d, int j, double del, std::vector<int>& zr) {
    const int n = static_cast<int>(d.size());
    double* rj = lt.Row(j);
    double* rj1 = lt.Row(j + 1);
    const double eta = d[j] / del;
    const double lam = d[j + 1] * rj[j + 1] / del;
    d[j] = eta * d[j + 1];
    d[j + 1] = del;
    const double ljj1 = rj[j + 1];
    double* e = lt.Row(0) + j;  // L(j, k), followed by L(j + 1, k)
    for (int k = 0; k < j; ++k) {
        const double a0 = e[0], a1 = e[1];
        e[0] = -ljj1 * a0 + a1;
        e[1] = eta * a0 + lam * a1;
        e += n - k - 1;  // packed rows: Row(k + 1) is Row(k) + n - k - 1
    }
    rj[j + 1] = lam;
    if (j + 2 < n) SwapRanges(rj + j + 2, rj1 + j + 2, n - j - 2);
    std::swap(zr[j], zr[j + 1]);
}

}  // namespace

bool Decorrelate(const Matrix& q, Decorrelation& out) {
    const int n = q.n;
    if (!LtdlDecompose(q, out.L, out.D)) return false;
    Matrix zt = Matrix::Identity(n);
    std::vector<int> zr(n);
    std::iota(zr.begin(), zr.end(), 0);
    PackedUpper lt(out.L);
    std::vector<double>& d = out.D;
    int j = n - 2, k = n - 2;
    while (j >= 0) {
        if (j <= k) {
            // A transformation at i changes row j from i on only.
            const double* lj = lt.Row(j);
            for (int i = FirstNotBelowHalf(lj, j + 1, n); i < n; i = FirstNotBelowHalf(lj, i + 1, n)) Gauss(lt, zt, zr, i, j);
        }
        const double ljj1 = lt.Row(j)[j + 1];
        const double del = d[j] + ljj1 * ljj1 * d[j + 1];
        // Swap while it makes the later conditional variance smaller; the
        // small margin stops cycling on ties (De Jonge & Tiberius 1996, sec. 3.5).
        // After a swap at j the method starts again from the last pair; the
        // pairs above j + 1 are as they were when they passed the test (a
        // swap changes rows j and j + 1 only, and there is no reduction above
        // k), so the scan goes on from j + 1, where it would first act.
        if (del + 1e-6 < d[j + 1]) {
            Permute(lt, d, j, del, zr);
            k = j;
            j = std::min(j + 1, n - 2);
        } else {
            --j;
        }
    }
    out.L = lt.Lower();
    out.Z = Matrix(n, n);
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) out.Z(r, c) = zt(zr[c], r);
    return true;
}

namespace {

double Sign(double x) { return x <= 0 ? -1.0 : 1.0; }

// Depth-first search with Schnorr-Euchner zig-zag enumeration around the
// conditional estimates, shrinking the ellipsoid to the worst kept candidate
// (Chang, Yang & Zhou 2005, sec. 3; De Jonge & Tiberius 1996, sec. 4).
bool Search(const Matrix& l, const std::vector<double>& d, const std::vector<double>& zs, int m,
            std::vector<std::vector<double>>& zn, std::vector<double>& s) {
    const int n = l.n;
    constexpr int kMaxLoops = 10000000;  // a bound for a degenerate covariance
    Matrix S(n, n);
    std::vector<double> dist(n, 0), zb(n), z(n), step(n);
    zn.assign(m, std::vector<double>(n));
    s.assign(m, 0);
    int k = n - 1, nn = 0, imax = 0;
    double maxdist = std::numeric_limits<double>::infinity();
    zb[k] = zs[k];
    z[k] = std::round(zb[k]);
    double y = zb[k] - z[k];
    step[k] = Sign(y);
    for (int c = 0; c < kMaxLoops; ++c) {
        const double newdist = dist[k] + y * y / d[k];
        if (newdist < maxdist) {
            if (k != 0) {
                dist[--k] = newdist;
                for (int i = 0; i <= k; ++i) S(k, i) = S(k + 1, i) + (z[k + 1] - zb[k + 1]) * l(k + 1, i);
                zb[k] = zs[k] + S(k, k);
                z[k] = std::round(zb[k]);
                y = zb[k] - z[k];
                step[k] = Sign(y);
            } else {
                if (nn < m) {
                    if (nn == 0 || newdist > s[imax]) imax = nn;
                    zn[nn] = z;
                    s[nn++] = newdist;
                } else {
                    if (newdist < s[imax]) {
                        zn[imax] = z;
                        s[imax] = newdist;
                        for (int i = imax = 0; i < m; ++i)
                            if (s[imax] < s[i]) imax = i;
                    }
                    maxdist = s[imax];
                }
                z[0] += step[0];
                y = zb[0] - z[0];
                step[0] = -step[0] - Sign(step[0]);
            }
        } else {
            if (k == n - 1) {
                // Sort by norm.
                std::vector<int> order(nn);
                std::iota(order.begin(), order.end(), 0);
                std::sort(order.begin(), order.end(), [&](int a, int b) { return s[a] < s[b]; });
                std::vector<std::vector<double>> zz;
                std::vector<double> ss;
                for (int i : order) {
                    zz.push_back(zn[i]);
                    ss.push_back(s[i]);
                }
                zn = zz;
                s = ss;
                return nn == m;
            }
            ++k;
            z[k] += step[k];
            y = zb[k] - z[k];
            step[k] = -step[k] - Sign(step[k]);
        }
    }
    return false;
}

// Solves Z^T a = z for the unimodular Z by Gaussian elimination with
// pivoting, for each right-hand side (one elimination serves them all).
std::vector<std::vector<double>> SolveTransposed(const Matrix& z, std::vector<std::vector<double>> rhs) {
    const int n = z.n;
    Matrix a = Transpose(z);
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a(r, c)) > std::fabs(a(p, c))) p = r;
        for (int j = 0; j < n; ++j) std::swap(a(c, j), a(p, j));
        for (auto& b : rhs) std::swap(b[c], b[p]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a(r, c) / a(c, c);
            if (f == 0) continue;
            for (int j = c; j < n; ++j) a(r, j) -= f * a(c, j);
            for (auto& b : rhs) b[r] -= f * b[c];
        }
    }
    std::vector<std::vector<double>> out;
    for (const auto& b : rhs) {
        std::vector<double> x(n);
        for (int r = n - 1; r >= 0; --r) {
            double t = b[r];
            for (int j = r + 1; j < n; ++j) t -= a(r, j) * x[j];
            x[r] = t / a(r, r);
        }
        // Z^-T is an integer matrix: rounding removes the elimination's noise.
        for (auto& v : x) v = std::round(v);
        out.push_back(std::move(x));
    }
    return out;
}

}  // namespace

IntegerCandidates Lambda(const std::vector<double>& floats, const Matrix& q, int count) {
    IntegerCandidates r;
    const int n = static_cast<int>(floats.size());
    if (n == 0 || q.n != n || q.m != n || count < 1) {
        r.Error = "empty or mismatched ambiguity problem";
        return r;
    }
    Decorrelation dec;
    if (!Decorrelate(q, dec)) {
        r.Error = "ambiguity covariance is not positive definite";
        return r;
    }
    return Lambda(floats, dec, count);
}

IntegerCandidates Lambda(const std::vector<double>& floats, const Decorrelation& dec, int count) {
    IntegerCandidates r;
    const int n = static_cast<int>(floats.size());
    if (n == 0 || dec.L.n != n || count < 1) {
        r.Error = "empty or mismatched ambiguity problem";
        return r;
    }
    // Integer shift keeps the search near zero for large float values; it is
    // added back after (the integer problem is shift invariant).
    std::vector<double> shift(n), rest(n);
    for (int i = 0; i < n; ++i) {
        shift[i] = std::floor(floats[i]);
        rest[i] = floats[i] - shift[i];
    }
    std::vector<double> zs(n, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) zs[j] += dec.Z(i, j) * rest[i];
    std::vector<std::vector<double>> zn;
    std::vector<double> s;
    if (!Search(dec.L, dec.D, zs, count, zn, s)) {
        r.Error = "integer search found too few candidates";
        return r;
    }
    r.Fixed = SolveTransposed(dec.Z, std::move(zn));
    for (auto& a : r.Fixed)
        for (int i = 0; i < n; ++i) a[i] += shift[i];
    r.SquaredNorms = s;
    r.Ratio = count >= 2 && s[0] > 0 ? s[1] / s[0] : (count >= 2 ? std::numeric_limits<double>::infinity() : 0);
    r.Ok = true;
    return r;
}

double FixedFailureRateRatio(const Decorrelation& dec, double failureRate, int samples, unsigned seed) {
    const int n = dec.L.n;
    if (n == 0 || failureRate <= 0 || samples < 1) return 1;
    // Float ambiguities drawn about the true integers (zero) in the
    // decorrelated space, z = L^T D^1/2 u with u standard normal, so that
    // cov z = L^T D L; each draw is resolved by the same search as the data.
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal;
    std::vector<double> u(n), zs(n);
    std::vector<double> failed;  // ratios of the draws whose best integer is wrong
    std::vector<std::vector<double>> zn;
    std::vector<double> sq;
    for (int k = 0; k < samples; ++k) {
        for (int i = 0; i < n; ++i) u[i] = normal(gen) * std::sqrt(dec.D[i]);
        for (int j = 0; j < n; ++j) {
            double t = 0;
            for (int i = j; i < n; ++i) t += dec.L(i, j) * u[i];
            zs[j] = t;
        }
        if (!Search(dec.L, dec.D, zs, 2, zn, sq)) continue;
        bool wrong = false;
        for (double z : zn[0]) wrong = wrong || z != 0;
        if (wrong) failed.push_back(sq[0] > 0 ? sq[1] / sq[0] : std::numeric_limits<double>::infinity());
    }
    // The least critical value that lets at most failureRate x samples of the
    // wrong fixes through: accepting ratio > c fails with P_f at most
    // (Teunissen & Verhagen 2009, Survey Review 41:138, eq. 14).
    const size_t allowed = static_cast<size_t>(failureRate * samples);
    if (failed.size() <= allowed) return 1;
    std::nth_element(failed.begin(), failed.begin() + allowed, failed.end(), std::greater<double>());
    return std::max(1.0, failed[allowed]);
}

double BootstrapSuccessRate(const std::vector<double>& conditionalVariances) {
    double p = 1;
    // 2 Phi(x) - 1 = erf(x / sqrt 2), with x = 1 / (2 sigma).
    for (double d : conditionalVariances) p *= std::erf(1.0 / (2.0 * std::sqrt(d) * std::sqrt(2.0)));
    return p;
}

}  // namespace mzb
