// Integer fixing of a float solution's ambiguities.
#include "EngineModel.h"

#include <array>

namespace mzb::detail {

double PhaseChiSquare(const std::vector<DDRow>& rows, const std::vector<double>& v) {
    // Groups of one type and system: Sherman-Morrison on diag(d) + c 1 1^T.
    std::map<std::pair<int, int>, std::array<double, 4>> groups;  // sum v^2/d, sum v/d, sum 1/d, c
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].type >= 2) continue;
        auto& g = groups[{rows[i].type, rows[i].system}];
        const double d = rows[i].var;
        g[0] += v[i] * v[i] / d, g[1] += v[i] / d, g[2] += 1 / d, g[3] = rows[i].varRef;
    }
    double t = 0;
    for (const auto& [key, g] : groups) t += g[0] - g[3] / (1 + g[3] * g[2]) * g[1] * g[1];
    return t;
}

double ChiSquareCritical(int r) {
    // Exact below 11 degrees of freedom (the tables of Abramowitz & Stegun
    // 1964, 26.8), the Wilson-Hilferty approximation above (within 0.5 %).
    static constexpr double kTable[] = {0, 10.828, 13.816, 16.266, 18.467, 20.515, 22.458, 24.322, 26.124, 27.877, 29.588};
    if (r <= 0) return 0;
    if (r <= 10) return kTable[r];
    const double k = 2.0 / (9.0 * r), z = 3.090232;
    return r * std::pow(1 - k + z * std::sqrt(k), 3);
}

// Integer fixing of the ambiguities `amb` of solution p with covariance Q:
// the full set first, then, while the ratio test or the bootstrapped success
// rate fails, without the least precise ambiguity (partial ambiguity
// resolution, Teunissen, Joosten & Tiberius 1999, ION NTM; the ratio test of
// Euler & Schaffrin 1991 with the success rate beside it, as Verhagen &
// Teunissen 2013, GPS Solutions 17:535-548, advise). The fixed subset
// conditions the rest: p - Q_pa Q_aa^-1 (a - a_fix) (Teunissen 1995, the
// fixed solution). Below four ambiguities the ratio of the two best
// candidates tells little (Verhagen 2004: its critical values for a fixed
// failure rate climb steeply as the dimension falls), so there a subset is
// fixed only where the bootstrapped success rate, a lower bound of the
// search's from the float covariance, leaves one failure in 10,000 at most:
// a session's converged ambiguities of four or five satellites, not a few
// epochs' estimate.
FixOutcome Fix(const std::vector<double>& p, const Matrix& Q, std::vector<int> amb, const BaselineOptions& o, double leastShare) {
    FixOutcome out;
    out.p = p;
    std::sort(amb.begin(), amb.end(), [&](int a, int b) { return Q(a, a) < Q(b, b); });
    const int np = Q.n;
    bool first = true;
    const size_t least = std::max<size_t>(2, static_cast<size_t>(std::ceil(leastShare * static_cast<double>(amb.size()) - 1e-9)));
    while (amb.size() >= least) {
        const int m = static_cast<int>(amb.size());
        Matrix qa(m, m);
        std::vector<double> a(m);
        for (int i = 0; i < m; ++i) {
            a[i] = p[amb[i]];
            for (int j = 0; j < m; ++j) qa(i, j) = Q(amb[i], amb[j]);
        }
        // The decorrelation takes them from the largest variance down, the
        // order its reduction leaves conditional variances in: from the
        // smallest up it would swap every pair (m² / 2 swaps of m each).
        Matrix qr(m, m);
        std::vector<double> ar(m);
        for (int i = 0; i < m; ++i) {
            ar[i] = a[m - 1 - i];
            for (int j = 0; j < m; ++j) qr(i, j) = qa(m - 1 - i, m - 1 - j);
        }
        Decorrelation dec;
        if (!Decorrelate(qr, dec)) break;
        const double ps = BootstrapSuccessRate(dec.D);
        auto c = Lambda(ar, dec, 2);
        for (auto& z : c.Fixed) std::reverse(z.begin(), z.end());
        // The ratio's critical value: from the failure rate (the
        // fixed-failure-rate ratio test), 1 when even the bootstrapped success
        // rate, a lower bound of the search's (Teunissen 1999, J. Geodesy
        // 73:587), leaves failures rarer than it; else the fixed threshold.
        double critical = o.RatioThreshold;
        if (o.FailureRate > 0 && c.Ok)
            critical = ps >= 1 - o.FailureRate
                           ? 1.0
                           : FixedFailureRateRatio(dec, o.FailureRate, static_cast<int>(std::ceil(10 / o.FailureRate)));
        if (c.Ok && c.Ratio >= critical && ps >= o.MinSuccessRate && (m >= 4 || ps >= kFewSuccessRate)) {
            Matrix qi;
            if (!InverseSpd(qa, qi)) break;
            std::vector<double> da(m, 0);
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < m; ++j) da[i] += qi(i, j) * (a[j] - c.Fixed[0][j]);
            for (int r = 0; r < np; ++r) {
                double s = 0;
                for (int i = 0; i < m; ++i) s += Q(r, amb[i]) * da[i];
                out.p[r] = p[r] - s;
            }
            // The fixed covariance of the position only (the callers take
            // nothing else from it, and the whole of it would cost np² m):
            // Q_pp - Q_pa Q_aa^-1 Q_ap, the subtracted term taken through the
            // decorrelation, Q_aa^-1 = Z L^-1 D^-1 L^-T Z^T, as a sum of
            // squares. Through the explicit inverse the float ambiguities'
            // conditioning (10^8 and more over a kinematic epoch) was left in
            // it, and a fixed position's covariance came out indefinite
            // (an east sigma of 0 in GST).
            constexpr int kPos = 3;
            Matrix G(kPos, m);  // Q_pa in the order of qr, times Z
            for (int r = 0; r < kPos; ++r)
                for (int j = 0; j < m; ++j) {
                    double t = 0;
                    for (int i = 0; i < m; ++i) t += Q(r, amb[m - 1 - i]) * dec.Z(i, j);
                    G(r, j) = t;
                }
            // Y L = G, L unit lower triangular: from the last column back.
            for (int r = 0; r < kPos; ++r)
                for (int j = m - 1; j >= 0; --j) {
                    double t = G(r, j);
                    for (int k = j + 1; k < m; ++k) t -= G(r, k) * dec.L(k, j);
                    G(r, j) = t;
                }
            out.Q = Matrix(kPos, kPos);
            for (int r = 0; r < kPos; ++r)
                for (int cc = r; cc < kPos; ++cc) {
                    double t = 0;
                    for (int j = 0; j < m; ++j) t += G(r, j) * G(cc, j) / dec.D[j];
                    out.Q(r, cc) = out.Q(cc, r) = 0.5 * (Q(r, cc) + Q(cc, r)) - t;
                }
            for (int i = 0; i < m; ++i) out.p[amb[i]] = c.Fixed[0][i];
            out.fixed = true;
            out.ratio = c.Ratio;
            out.critical = critical;
            out.success = ps;
            out.nfix = m;
            out.fixedStates = amb;
            return out;
        }
        if (first) out.ratio = c.Ok ? c.Ratio : 0, out.success = ps, out.critical = critical;
        first = false;
        amb.pop_back();
    }
    out.Q = Q;  // a fix gives the position's alone: the copy only here
    return out;
}

}  // namespace mzb::detail
