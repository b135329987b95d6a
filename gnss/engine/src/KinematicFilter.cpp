// The moving rover: forward and backward Kalman filters over the epochs,
// combined epoch by epoch, each epoch fixed and validated.
#include "EngineModel.h"
#include "ForwardFilter.h"
#include "Ionosphere.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

namespace mzb {

using namespace detail;

namespace {

// The least factor the phase's measured noise may put on the elevation
// model's variances (a third of its sigmas): below it too few residuals
// tell too little of the multipath they leave out.
constexpr double kLeastNoiseFactor = 0.1;

// Bounds on the work of one kinematic vector: every forward state is kept
// for the combination with the backward filter.
constexpr size_t kMaxKinematicEpochs = 20000;
// The rover's position between epochs: white noise of 30 m per axis, so that
// each epoch's position rests on that epoch's data alone (a moving rover;
// a position-only white-noise process model; Brown & Hwang 2012,
// Introduction to random signals and applied Kalman filtering, 4th ed.).
constexpr double kPositionSigma = 30.0;
// A rover of no approximate position starts at the base, this far off (m).
constexpr double kUnknownStartSigma = 1e5;
// A new ambiguity's a-priori sigma, cycles: phase minus code starts it to
// within a metre or two; 30 cycles leaves the data to decide.
constexpr double kAmbiguitySigma = 30.0;
// A phase double difference whose residual after the update is beyond this
// many sigmas has slipped (a cycle is 19 cm against a sigma near 1 cm).
constexpr double kSlipResidual = 6.0;
// A receiver whose code is metres off over its correlation time (a low-cost
// one's: a u-blox M8P 1.4 - 2.9 m, where geodetic receivers measure 0.3 -
// 0.6 m) gives a float filter on one band little to fix from: on a real
// walk under trees (u-blox M8P base and rover, L1), every GPS-alone fix of
// 4 to 6 ambiguities lay 0.9 - 4 m off at ratios 3 - 14 and bootstrapped
// success rates up to 1.0, its float solution biased by the code's
// multipath, while the fixes of GPS and GLONASS together (10 - 14
// ambiguities) lay within 13 cm. There a kinematic fix on one band needs
// kLeastLowCostFix ambiguities fixed.
constexpr int kLeastLowCostFix = 7;

// Least bootstrapped success rate of a kinematic epoch's fixed subset.
// Below it the float ambiguities are still a cycle or more apart (a
// filter's first epochs of L1 alone, resting on one epoch's code): among so
// many near-equally likely integer sets the two best differ by the ratio
// test's 3 by chance. On 0759 - 3040, L1 at 20 degrees, the forward filter's
// first epoch fixed 4 of 5 ambiguities at a ratio of 3.3 and a rate of 0.005,
// 1.68 m off; the hour's right kinematic fixes (L1 and L1+L2, 10 - 25
// degrees, with and without hold) have 0.12 and more.
constexpr double kLeastKinematicSuccess = 0.01;
// The weighted ionosphere's double-difference delays between epochs: a
// random walk of each single-difference vertical delay of 1 mm/sqrt(s) per
// 10 km of baseline (RTKLIB 2.4's ionosphere process noise, stats-prniono,
// 1e-3 m/10km/sqrt(s)), mapped to the slant as the prior is. With the
// default prior (1.5 mm/km) the walk's variance reaches the prior's in
// 225 s; like the ionosphere's own change it grows with the distance, not
// with the prior chosen.
constexpr double kIonosphereRatePerKm = 1e-4;  // m/sqrt(s) per km

// The band of an ionosphere state in the filter's keys (0 and 1 are the
// ambiguities' bands).
constexpr int kIonosphereBand = 2;

// An ambiguity state: the satellite and band, and the arcs at both receivers
// (a new arc, after a slip, is a new ambiguity); lambda, the satellite's
// wavelength on the band (m), is no part of its identity. Band
// kIonosphereBand: the satellite's double-difference slant ionosphere on
// L1 (m) of the weighted model, restarted with its arc as the ambiguities are.
struct AmbKey {
    int prn = 0, band = 0, arcB = -1, arcR = -1;
    double lambda = 0;
    bool operator==(const AmbKey& o) const { return prn == o.prn && band == o.band && arcB == o.arcB && arcR == o.arcR; }
};

// A system's reference satellite, its arcs at both receivers and its
// wavelengths by band (m).
struct KRef {
    int prn = 0, arcB = -1, arcR = -1;
    double lambda[2] = {kLam1, kLam2};
    // Its single-difference phase less code (cycles) summed over the arc's
    // epochs by band, and their count: GLONASS's reference ambiguity
    // (GlonassOffset) where its ambiguities are fixed.
    double sd[2] = {0, 0};
    int sdCount[2] = {0, 0};
    double Ambiguity(int band) const { return sdCount[band] ? sd[band] / sdCount[band] : 0; }
    bool operator==(const KRef& o) const { return prn == o.prn && arcB == o.arcB && arcR == o.arcR; }
};

// The filter's state: the rover's antenna reference point (ECEF m) and the
// double-difference ambiguities (cycles of the satellite's wavelength) of
// each satellite against its system's reference satellite, band by band,
// with the weighted ionosphere also each satellite's double-difference
// delay (m on L1).
// A GLONASS state is float: lambda_i a_i = lambda_i N_i - lambda_r N_r of
// the single-difference integers, no integer itself.
struct KState {
    std::vector<double> x;
    Matrix P;
    std::vector<AmbKey> keys;  // of x[3 + i]
    std::map<int, KRef> refs;  // by system
    bool started = false;
    double time = 0;      // GPS s of the last epoch
    double interval = 0;  // s, the shortest step between epochs so far
    bool outage = false;  // the last epoch came after an outage (MaxOutage)
    // The base epoch the last epoch was solved with (its time) and how many
    // rover epochs before this one took it: a base epoch older than its
    // rover's (the age of differential) serves several, and its errors are
    // the same in each, so its share of each row's variance grows with them.
    double baseTime = -1e30;
    int baseReuse = 0;
    bool lowCostCode = false;  // the code is a low-cost receiver's (LiveCodeSigma::LowCost)
    int Find(const AmbKey& k) const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k) return static_cast<int>(i) + 3;
        return -1;
    }
};

// The state mapped by x' = T x (T: rows of the new state), P' = T P T^T.
void Transform(KState& s, const Matrix& T, std::vector<AmbKey> keys) {
    const int n = T.n, m = T.m;
    std::vector<double> x(n, 0);
    Matrix TP(n, m), P(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            if (T(i, j) == 0) continue;
            x[i] += T(i, j) * s.x[j];
            for (int c = 0; c < m; ++c) TP(i, c) += T(i, j) * s.P(j, c);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double v = 0;
            for (int c = 0; c < m; ++c) v += TP(i, c) * T(j, c);
            P(i, j) = v;
        }
    s.x = std::move(x), s.P = std::move(P), s.keys = std::move(keys);
}

// Keeps the states for which keep(i) holds (marginalising the others:
// their rows and columns go).
template <class F>
void Keep(KState& s, F keep) {
    std::vector<int> rows{0, 1, 2};
    std::vector<AmbKey> keys;
    for (size_t i = 0; i < s.keys.size(); ++i)
        if (keep(s.keys[i])) rows.push_back(static_cast<int>(i) + 3), keys.push_back(s.keys[i]);
    Matrix T(static_cast<int>(rows.size()), static_cast<int>(s.x.size()));
    for (size_t i = 0; i < rows.size(); ++i) T(static_cast<int>(i), rows[i]) = 1;
    Transform(s, T, std::move(keys));
}

// A new reference satellite q of its system: N'_i = N_i - N_q for the
// system's others, and the old reference r, if its arcs continue (keepOld),
// as N'_r = -N_q (the same single differences, differenced again against
// another satellite); the other systems' states stay as they are. GLONASS,
// from lambda_i a_i = lambda_i N_i - lambda_r N_r: a'_i = a_i - (lambda_q /
// lambda_i) a_q and a'_r = -(lambda_q / lambda_r) a_q, exact as the
// states, the same for a single wavelength. The ionosphere states likewise,
// I'_i = I_i - I_q and I'_r = -I_q, their delays all in metres on L1.
void Rereference(KState& s, const KRef& to, bool keepOld) {
    const int n = static_cast<int>(s.x.size());
    const int system = SystemOf(to.prn);
    const KRef from = s.refs[system];
    std::vector<std::vector<double>> rows;
    std::vector<AmbKey> keys;
    for (int i = 0; i < 3; ++i) {
        rows.emplace_back(n, 0.0);
        rows.back()[i] = 1;
    }
    for (size_t i = 0; i < s.keys.size(); ++i) {
        if (SystemOf(s.keys[i].prn) == system) continue;
        rows.emplace_back(n, 0.0);
        rows.back()[i + 3] = 1;
        keys.push_back(s.keys[i]);
    }
    auto ratio = [&](double lq, double li) { return system == 2 && li > 0 ? lq / li : 1.0; };
    for (int band = 0; band <= kIonosphereBand; ++band) {
        const int j = s.Find({to.prn, band, to.arcB, to.arcR});
        if (j < 0) continue;
        const double lq = s.keys[j - 3].lambda;
        for (size_t i = 0; i < s.keys.size(); ++i) {
            if (s.keys[i].band != band || static_cast<int>(i) + 3 == j || SystemOf(s.keys[i].prn) != system) continue;
            rows.emplace_back(n, 0.0);
            rows.back()[i + 3] = 1, rows.back()[j] = -ratio(lq, s.keys[i].lambda);
            keys.push_back(s.keys[i]);
        }
        if (keepOld) {
            rows.emplace_back(n, 0.0);
            const double lr = band < 2 ? from.lambda[band] : 0;
            rows.back()[j] = -ratio(lq, lr);
            keys.push_back({from.prn, band, from.arcB, from.arcR, lr});
        }
    }
    Matrix T(static_cast<int>(rows.size()), n);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int j = 0; j < n; ++j) T(static_cast<int>(i), j) = rows[i][j];
    Transform(s, T, std::move(keys));
    s.refs[system] = to;
}

// x, P updated by the innovations v of rows H with covariance R (the Kalman
// filter's measurement update; Brown & Hwang 2012, ch. 4);
// false when the innovations' covariance is singular.
bool Update(std::vector<double>& x, Matrix& P, const Matrix& H, const std::vector<double>& v, const Matrix& R) {
    const int n = static_cast<int>(x.size()), m = static_cast<int>(v.size());
    Matrix PHt(n, m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            double s = 0;
            for (int c = 0; c < n; ++c)
                if (H(j, c) != 0) s += P(i, c) * H(j, c);
            PHt(i, j) = s;
        }
    Matrix S = R;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            double s = 0;
            for (int c = 0; c < n; ++c)
                if (H(i, c) != 0) s += H(i, c) * PHt(c, j);
            S(i, j) += s;
        }
    Matrix Si;
    if (!InverseSpd(S, Si)) return false;
    const Matrix K = Multiply(PHt, Si);
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < m; ++j) s += K(i, j) * v[j];
        x[i] += s;
    }
    // Joseph's form, (I - K H) P (I - K H)^T + K R K^T: the short form
    // P - K H P loses the covariance's positive definiteness once the
    // ambiguities are known far better than the position each epoch starts
    // from (0759 - 3040 at 30 s, 17 states: an indefinite covariance after
    // 55 minutes, a fixed position's east sigma of 0 from it), this one
    // keeps it (Bucy & Joseph 1968; Brown & Hwang 2012, sec. 4.2).
    Matrix A(n, n);  // I - K H
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < n; ++c) {
            double t = 0;
            for (int j = 0; j < m; ++j)
                if (H(j, c) != 0) t += K(i, j) * H(j, c);
            A(i, c) = (i == c ? 1.0 : 0.0) - t;
        }
    }
    Matrix AP = Multiply(A, P);
    Matrix KR = Multiply(K, R);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double t = 0;
            for (int c = 0; c < n; ++c) t += AP(i, c) * A(j, c);
            for (int c = 0; c < m; ++c) t += KR(i, c) * K(j, c);
            P(i, j) = t;
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) P(i, j) = P(j, i);
    return true;
}

// One epoch's data: the satellites above the mask at both receivers.
struct KEpoch {
    double time = 0;
    double age = 0;  // s, the rover's time less the base epoch's
    const EpochMeas* b = nullptr;
    const EpochMeas* r = nullptr;
    std::vector<int> prns;
    // Factors on the phase variances of this epoch's satellites (by PRN)
    // where their residuals show more noise than the elevation model's (see
    // PhaseFit); none at first.
    std::map<int, double> phaseScale;
};

// The satellites of an epoch that join its double differences (Joins).
void Select(KEpoch& e, const Bands& bands, double mask, bool ionosphere) {
    e.prns.clear();
    for (const auto& [prn, mb] : *e.b) {
        auto jt = e.r->find(prn);
        if (jt != e.r->end() && Joins(bands, prn, mb, jt->second, mask, ionosphere)) e.prns.push_back(prn);
    }
}

// The epoch of base and rover measurements b and r at `time`.
KEpoch MakeEpoch(double time, const EpochMeas& b, const EpochMeas& r, const Bands& bands, double mask, bool ionosphere) {
    KEpoch e;
    e.time = time;
    e.b = &b, e.r = &r;
    Select(e, bands, mask, ionosphere);
    return e;
}

// The epoch's satellites less one reference a system.
int DoubleDifferences(const KEpoch& e) {
    std::set<int> systems;
    for (int prn : e.prns) systems.insert(SystemOf(prn));
    return static_cast<int>(e.prns.size() - systems.size());
}

// The elevation model checked against the residuals of the fixed epochs,
// satellite by satellite over a sliding window of +-5 minutes (multipath at
// a static antenna keeps its sign for minutes; Georgiadou & Kleusberg 1988,
// Manuscr. Geod. 13:172-179): the window's a-posteriori variance factor
// sum(v² / sigma²) / sum(redundancy) (Helmert's variance component estimate
// in its simplest form, an epoch's phase rows taken with their mean
// redundancy number (n - 3) / n; Koch 1999, Parameter estimation and
// hypothesis testing in linear models, sec. 3.6) over that of the whole
// vector. Where the ratio exceeds 1 by two of its standard deviations
// (sqrt(2 / r), a chi² over its r), the satellite's phase variances at that
// epoch are multiplied by it; none is made lighter, and the overall scale
// stays the a-priori one, on which the ratio test, the residual limit and
// the fixed-sigma limits rest. Why: a² + a²/sin²(el) fits most of
// 0759 - 3040 (where it is pessimistic: residuals 0.3 - 0.7 of its sigmas)
// but a setting satellite's last minutes at 12° - 14° carry 3 - 8 cm of
// multipath and ionosphere, where it allows 2 cm: that satellite then pulls
// all-fixed positions by centimetres with residuals of only two sigmas,
// which no test of one epoch can single out.
struct PhaseFit {
    static constexpr double kHalfWindow = 300;  // s
    // The factor's relative standard deviation is sqrt(2 / r): the vector's
    // needs r of 30 (26 %), a window's 5 (63 %, the two-sigma bound then 2.3).
    static constexpr double kLeastRedundancy = 30, kLeastWindowRedundancy = 5;
    struct Item {
        double time, z2, redundancy;
    };
    std::map<int, std::vector<Item>> byPrn;  // in time order
    // By epoch (tenths of a second, as the epochs are keyed) and PRN.
    std::map<long long, std::map<int, double>> factors;

    void Add(int prn, double time, double z2, double redundancy) { byPrn[prn].push_back({time, z2, redundancy}); }
    // The phase's noise over the elevation model's, from the residuals of
    // every epoch whose integers passed their tests (also those the few
    // satellites' sigma limit left float): sum(v² / sigma²) / sum(redundancy).
    double noise = 0, noiseRedundancy = 0;
    void AddNoise(double z2, double redundancy) { noise += z2, noiseRedundancy += redundancy; }
    // The factor on the elevation model's phase variances the data show, 0 where they hold too little to tell.
    double NoiseFactor() const { return noiseRedundancy >= kLeastRedundancy ? noise / noiseRedundancy : 0; }
    // The factors of the epochs' satellites from the residuals added.
    void Finish(const std::vector<KEpoch>& epochs) {
        double all = 0, allRed = 0;
        for (const auto& [prn, items] : byPrn)
            for (const Item& i : items) all += i.z2, allRed += i.redundancy;
        if (allRed < kLeastRedundancy || all <= 0) return;
        const double pooled = all / allRed;
        for (const KEpoch& e : epochs)
            for (int prn : e.prns) {
                auto it = byPrn.find(prn);
                if (it == byPrn.end()) continue;
                const auto& items = it->second;
                auto from = std::lower_bound(items.begin(), items.end(), e.time - kHalfWindow,
                                             [](const Item& i, double t) { return i.time < t; });
                double sum = 0, red = 0;
                for (auto i = from; i != items.end() && i->time <= e.time + kHalfWindow; ++i) sum += i->z2, red += i->redundancy;
                if (red < kLeastWindowRedundancy) continue;
                const double f = sum / red / pooled;
                if (f > 1 + 2 * std::sqrt(2 / red)) factors[std::llround(e.time * 10)][prn] = f;
            }
    }
    bool Needed() const { return !factors.empty(); }
    void Apply(std::vector<KEpoch>& epochs) const {
        for (KEpoch& e : epochs) {
            auto it = factors.find(std::llround(e.time * 10));
            if (it != factors.end()) e.phaseScale = it->second;
        }
    }
};

// The double-difference rows of an epoch against the state's reference of
// each satellite's system: phase first (L1, L2), then code, the rows of
// each type and system sharing their reference's variance (diag(var_i) +
// var_r 1 1^T).
std::vector<DDRow> KRows(const KEpoch& e, const KState& s, const Bands& bands, const BaselineOptions& o,
                         const std::set<int>& leftOut) {
    std::vector<DDRow> rows;
    for (int type = 0; type < 4; ++type) {
        const int band = type % 2;
        const bool phase = type < 2;
        for (int prn : e.prns) {
            if (band == 1 && !bands(prn)) continue;
            const auto ref = s.refs.find(SystemOf(prn));
            if (ref == s.refs.end() || prn == ref->second.prn || (!phase && leftOut.count(prn))) continue;
            const Meas& br = e.b->at(ref->second.prn);
            const Meas& rr = e.r->at(ref->second.prn);
            const Meas& mb = e.b->at(prn);
            const Meas& mr = e.r->at(prn);
            // Band 2 where the satellite and its reference hold it at both ends.
            if (band == 1 && !(mb.two && mr.two && br.two && rr.two)) continue;
            DDRow r;
            r.type = phase ? band : 2 + band;
            r.prn = prn;
            r.ref = ref->second.prn;
            r.system = ref->first;
            r.bi = &mb, r.ri = &mr, r.br = &br, r.rr = &rr;
            auto pick = [&](const Meas& m) { return phase ? (band == 0 ? m.L1 : m.L2) : (band == 0 ? m.P1 : m.P2); };
            r.obs = (pick(mr) - pick(mb)) - (pick(rr) - pick(br));
            const double a = phase ? o.PhaseSigma : o.CodeSigma;
            r.var = SdVariance(a, 0.5 * (mb.el + mr.el)) + AgeVariance(e.age);
            r.varRef = SdVariance(a, 0.5 * (br.el + rr.el)) + AgeVariance(e.age);
            // a base epoch that served the epochs before: its errors again
            const double reuse = s.baseReuse + 1.0;
            r.var *= reuse, r.varRef *= reuse;
            if (phase) {
                if (!e.phaseScale.empty()) {
                    auto f = e.phaseScale.find(prn), fr = e.phaseScale.find(r.ref);
                    if (f != e.phaseScale.end()) r.var *= f->second;
                    if (fr != e.phaseScale.end()) r.varRef *= fr->second;
                }
                r.lambda = mr.lambda[band];
                r.amb = s.Find({prn, band, mb.arc, mr.arc});
                if (r.amb < 0) continue;
            }
            // The weighted ionosphere: -mu_f I on phase, +mu_f I on code, at
            // satellite i's frequency (as ProcessStatic's rows).
            r.ion = s.Find({prn, kIonosphereBand, mb.arc, mr.arc});
            if (r.ion >= 0) r.ionCoef = (phase ? -1 : 1) * IonosphereFactor(mr.lambda[band]);
            rows.push_back(r);
        }
    }
    return rows;
}

// The rows' covariance: per type and system diag(var_i) + var_r 1 1^T,
// none between types or systems (references).
Matrix KCovariance(const std::vector<DDRow>& rows) {
    const int m = static_cast<int>(rows.size());
    Matrix R(m, m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            if (rows[i].type == rows[j].type && rows[i].system == rows[j].system)
                R(i, j) = (i == j ? rows[i].var : 0) + rows[i].varRef;
    return R;
}

// Innovations (observed minus computed at x) and their rows of H.
void KLinearise(const std::vector<DDRow>& rows, V3 base, const std::vector<double>& x, Matrix& H, std::vector<double>& v) {
    const int m = static_cast<int>(rows.size()), n = static_cast<int>(x.size());
    H = Matrix(m, n);
    v.assign(m, 0);
    const V3 rover{x[0], x[1], x[2]};
    for (int i = 0; i < m; ++i) {
        double g[3];
        v[i] = rows[i].obs - Computed(rows[i], base, rover, g);
        for (int j = 0; j < 3; ++j) H(i, j) = g[j];
        if (rows[i].amb >= 0) {
            H(i, rows[i].amb) = rows[i].lambda;
            v[i] -= rows[i].lambda * x[rows[i].amb];
        }
        if (rows[i].ion >= 0) {
            H(i, rows[i].ion) = rows[i].ionCoef;
            v[i] -= rows[i].ionCoef * x[rows[i].ion];
        }
    }
}

// The epoch's satellites' states made ready: ambiguities of lost satellites
// and broken arcs dropped, a system's reference moved to a continuing
// satellite of that system when its own arc ends, new arcs started from
// phase minus code. Then the position's white-noise prediction. `slipped`
// satellites restart. With the weighted ionosphere (ionosphere) each
// satellite also has its delay, started at zero with the prior of
// ProcessStatic's pseudo-observations and, on two bands, walking between
// epochs.
// A satellite's arcs at the base and at the rover.
void ArcsOf(const KEpoch& e, int prn, int& ab, int& ar) { ab = e.b->at(prn).arc, ar = e.r->at(prn).arc; }

KRef RefOf(const KEpoch& e, int prn) {
    KRef r;
    r.prn = prn;
    ArcsOf(e, prn, r.arcB, r.arcR);
    r.lambda[0] = e.r->at(prn).lambda[0], r.lambda[1] = e.r->at(prn).lambda[1];
    return r;
}

// Whether a state's arcs go on at the epoch (none after an outage, nor on a slipped satellite).
bool Continues(const KState& s, const KEpoch& e, const std::set<int>& slipped, const AmbKey& k) {
    const bool present = std::find(e.prns.begin(), e.prns.end(), k.prn) != e.prns.end();
    if (s.outage || !present || slipped.count(k.prn)) return false;
    int ab, ar;
    ArcsOf(e, k.prn, ab, ar);
    return ab == k.arcB && ar == k.arcR;
}

// Each system's reference: kept while its arcs continue, else the
// system's continuing satellite highest at the rover takes over, else
// (none continues) the system starts again from its highest satellite.
// A satellite whose phase is flagged half-cycle ambiguous leaves every
// double difference against it no integer: it is taken last, and a
// reference so flagged gives way to a continuing satellite that is not.
void ChooseReferences(KState& s, const KEpoch& e, const Bands& bandsOf, const std::set<int>& slipped) {
    auto continues = [&](const AmbKey& k) { return Continues(s, e, slipped, k); };
    std::set<int> systems;
    for (int prn : e.prns) systems.insert(SystemOf(prn));
    for (auto it = s.refs.begin(); it != s.refs.end();) it = systems.count(it->first) ? std::next(it) : s.refs.erase(it);
    // So is a satellite without band 2 in a system on both bands (it leaves
    // the system no band-2 double differences), before a flagged one.
    auto half = [&](int prn) { return HalfCycle(e.b->at(prn)) || HalfCycle(e.r->at(prn)); };
    auto penalty = [&](int prn) {
        return (half(prn) ? 10.0 : 0.0) + (OneBandOnly(bandsOf, prn, e.b->at(prn), e.r->at(prn)) ? 5.0 : 0.0);
    };
    auto rank = [&](int prn) { return e.r->at(prn).el - penalty(prn); };
    for (int system : systems) {
        const auto it = s.refs.find(system);
        int best = 0;
        double el = -1e9;
        for (const AmbKey& k : s.keys)
            if (k.band == 0 && SystemOf(k.prn) == system && continues(k) && rank(k.prn) > el) best = k.prn, el = rank(k.prn);
        if (it != s.refs.end() && continues({it->second.prn, 0, it->second.arcB, it->second.arcR}) &&
            (best == 0 || penalty(it->second.prn) <= penalty(best)))
            continue;
        if (it != s.refs.end() && best != 0) {
            // The old reference's arcs go on where it gave way to a better one.
            Rereference(s, RefOf(e, best), continues({it->second.prn, 0, it->second.arcB, it->second.arcR}));
            continue;
        }
        Keep(s, [&](const AmbKey& k) { return SystemOf(k.prn) != system; });
        for (int prn : e.prns)
            if (SystemOf(prn) == system && !slipped.count(prn) && rank(prn) > el) best = prn, el = rank(prn);
        if (best == 0)
            for (int prn : e.prns)
                if (SystemOf(prn) == system) {
                    best = prn;
                    break;
                }
        s.refs[system] = RefOf(e, best);
    }
    Keep(s, continues);
}

// Each GLONASS reference's single difference of phase less code, for GLONASS's integers.
void AccumulateGlonassReference(KState& s, const KEpoch& e) {
    for (auto& [system, ref] : s.refs) {
        if (system != 2) continue;
        const Meas& b = e.b->at(ref.prn);
        const Meas& r = e.r->at(ref.prn);
        for (int band = 0; band < 2; ++band) {
            if (band == 1 && !(b.two && r.two)) continue;
            ref.sd[band] += (band == 0 ? (r.L1 - b.L1) - (r.P1 - b.P1) : (r.L2 - b.L2) - (r.P2 - b.P2)) / r.lambda[band];
            ++ref.sdCount[band];
        }
    }
}

// A satellite's single-difference delay variance at the baseline's length, times `scale`.
double IonoVariance(const KEpoch& e, const BaselineOptions& o, double length, int prn, double scale) {
    const double el = 0.5 * (e.b->at(prn).el + e.r->at(prn).el);
    return scale * IonosphereVariance(o.IonosphereSigmaPerKm, length, el);
}

// The random walk of the delays over the interval dt: the prior's structure
// with (kIonosphereRatePerKm / sigmaPerKm)² dt of its variance.
void IonosphereWalk(KState& s, const KEpoch& e, const Bands& bandsOf, const BaselineOptions& o, double length) {
    const double rate = kIonosphereRatePerKm / std::max(o.IonosphereSigmaPerKm, 1e-6);
    const double scale = rate * rate * std::fabs(e.time - s.time);
    for (size_t i = 0; i < s.keys.size(); ++i) {
        if (s.keys[i].band != kIonosphereBand || !bandsOf(s.keys[i].prn)) continue;
        const int system = SystemOf(s.keys[i].prn);
        const double qr = IonoVariance(e, o, length, s.refs.at(system).prn, scale);
        for (size_t j = 0; j < s.keys.size(); ++j)
            if (s.keys[j].band == kIonosphereBand && SystemOf(s.keys[j].prn) == system)
                s.P(static_cast<int>(i) + 3, static_cast<int>(j) + 3) +=
                    qr + (i == j ? IonoVariance(e, o, length, s.keys[i].prn, scale) : 0);
    }
}

// The state grown by one, its variance `var` and uncorrelated.
void AddState(KState& s, const AmbKey& key, double value, double var) {
    const int n = static_cast<int>(s.x.size());
    Matrix P(n + 1, n + 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) P(i, j) = s.P(i, j);
    P(n, n) = var;
    s.P = std::move(P);
    s.x.push_back(value);
    s.keys.push_back(key);
}

// New states, started from phase minus code in cycles of the satellite's
// wavelength, and the new delays (their rows returned) at zero.
std::vector<int> AddNewStates(KState& s, const KEpoch& e, const Bands& bandsOf, bool ionosphere) {
    std::vector<int> newIon;
    for (int prn : e.prns) {
        const KRef& ref = s.refs.at(SystemOf(prn));
        if (prn == ref.prn) continue;
        const Meas& br = e.b->at(ref.prn);
        const Meas& rr = e.r->at(ref.prn);
        int ab, ar;
        ArcsOf(e, prn, ab, ar);
        for (int band = 0; band < (bandsOf(prn) ? 2 : 1); ++band) {
            if (s.Find({prn, band, ab, ar}) >= 0) continue;
            const Meas& mb = e.b->at(prn);
            const Meas& mr = e.r->at(prn);
            if (band == 1 && !(mb.two && mr.two && br.two && rr.two)) continue;
            const double phase = band == 0 ? (mr.L1 - mb.L1) - (rr.L1 - br.L1) : (mr.L2 - mb.L2) - (rr.L2 - br.L2);
            const double code = band == 0 ? (mr.P1 - mb.P1) - (rr.P1 - br.P1) : (mr.P2 - mb.P2) - (rr.P2 - br.P2);
            AddState(s, {prn, band, ab, ar, mr.lambda[band]}, (phase - code) / mr.lambda[band],
                     kAmbiguitySigma * kAmbiguitySigma);
        }
        if (ionosphere && s.Find({prn, kIonosphereBand, ab, ar}) < 0) {
            newIon.push_back(static_cast<int>(s.x.size()));
            AddState(s, {prn, kIonosphereBand, ab, ar, 0.0}, 0.0, 0.0);
        }
    }
    return newIon;
}

void KPrepare(KState& s, const KEpoch& e, const Bands& bandsOf, V3 base, V3 start, const std::set<int>& slipped, bool ionosphere,
              const BaselineOptions& o) {
    // Past the outage limit nothing continues: every state starts again.
    const double gap = std::fabs(e.time - s.time);
    s.outage = s.started && o.MaxOutage > 0 && s.interval > 0 && gap > (o.MaxOutage + 0.5) * s.interval;
    if (s.started && gap > 0) s.interval = s.interval > 0 ? std::min(s.interval, gap) : gap;
    if (!s.started) {
        s.keys.clear(), s.refs.clear();
        s.x = {start.x, start.y, start.z};
        s.P = Matrix(3, 3);
    }
    ChooseReferences(s, e, bandsOf, slipped);
    s.lowCostCode = o.CodeSigma > LiveCodeSigma::kLowCostCode;
    const double baseTime = e.b->empty() ? 0 : e.b->begin()->second.tRx;
    s.baseReuse = s.started && baseTime == s.baseTime ? s.baseReuse + 1 : 0;
    s.baseTime = baseTime;
    AccumulateGlonassReference(s, e);
    // The single-difference delays' prior (Ionosphere.h) at the rover's
    // last position: a DD delay I_i - I_r has diag(var_i) + var_r 1 1^T
    // within a system, the reference's variance shared.
    const V3 at = s.started ? V3{s.x[0], s.x[1], s.x[2]} : start;
    const double length = Len(Sub(at, base));
    // On one band the delays rest on their prior: only the code could place
    // them, and a walk lets its multipath carry them, and the ambiguities
    // with them (on 0759 - 3040, L1, 10°, it gave 11 fixed epochs 4 - 5 cm
    // off on the clean hour; measured).
    if (ionosphere && s.started) IonosphereWalk(s, e, bandsOf, o, length);
    const std::vector<int> newIon = AddNewStates(s, e, bandsOf, ionosphere);
    // The new delays' prior; with the older ones of their system the new
    // ones start uncorrelated (what those know has moved them from it).
    for (int i : newIon)
        for (int j : newIon) {
            const int system = SystemOf(s.keys[i - 3].prn);
            if (SystemOf(s.keys[j - 3].prn) != system) continue;
            s.P(i, j) = IonoVariance(e, o, length, s.refs.at(system).prn, 1) +
                        (i == j ? IonoVariance(e, o, length, s.keys[i - 3].prn, 1) : 0);
        }
    // The position forgets the last epoch; the ambiguities are constant.
    const int n = static_cast<int>(s.x.size());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < n; ++j) s.P(i, j) = s.P(j, i) = 0;
    for (int i = 0; i < 3; ++i) s.P(i, i) = kPositionSigma * kPositionSigma;
    s.started = true;
    s.time = e.time;
}

// One filter step at epoch e from the state before it: `predicted` is the
// state ready for the update, s the updated one. A phase residual beyond
// kSlipResidual sigmas after the update means a slip no detector saw: each
// satellite in turn (the reference too) is taken as the one that slipped,
// its ambiguities restarted, and the one that leaves the smallest sum of
// squared phase residuals is kept (detection, identification and
// adaptation, the DIA procedure of Teunissen 1990, here by trying each
// alternative). Slips too small for one residual to show (half a cycle,
// 9.5 cm on L1, spread by the new position over the rows) show in the
// phase residuals taken together: where their v^T R^-1 v exceeds the
// chi-square value of its redundancy (probability 0.001), a satellite is
// restarted when that takes off at least the chi-square value of one
// degree of freedom (the test of that one alternative at the same level).
// A code residual beyond 5 sigmas leaves that code out. False when the
// epoch gives no solution (fewer than three double differences, or a
// singular update).
bool KStep(KState& s, const KEpoch& e, const Bands& bands, V3 base, V3 start, double startSigma, const BaselineOptions& o,
           bool ionosphere, KState& predicted, int& slips, int& outliers) {
    if (DoubleDifferences(e) < 3) return false;
    struct Trial {
        KState state, predicted;
        double sum = 0, worst = 0;  // squared and largest phase residual over its sigma
        double chi2 = 0;            // the phase residuals' v^T R^-1 v
        int redundancy = 0;         // phase rows less the position and the ambiguities started here
        int worstCode = -1;         // PRN of the largest code residual beyond 5 sigmas
    };
    const KState before = s;
    std::set<int> leftOut;
    auto trial = [&](const std::set<int>& slipped, Trial& t) {
        t.state = before;
        KPrepare(t.state, e, bands, base, start, slipped, ionosphere, o);
        t.predicted = t.state;
        const std::vector<DDRow> rows = KRows(e, t.state, bands, o, leftOut);
        Matrix H;
        std::vector<double> v;
        KLinearise(rows, base, t.state.x, H, v);
        const Matrix R = KCovariance(rows);
        if (!before.started) {
            // The first epoch may start kilometres off (a rover file without
            // an approximate position starts at the base): the iterated
            // extended Kalman filter, relinearised at each estimate,
            // x_{i+1} = x_0 + K_i (z - h(x_i) - H_i (x_0 - x_i)) (Jazwinski
            // 1970, Stochastic processes and filtering theory, sec. 8.3).
            for (int i = 0; i < 3; ++i) t.state.P(i, i) = startSigma * startSigma;
            t.predicted = t.state;
            std::vector<double> xi = t.state.x;
            for (int iter = 0; iter < 5; ++iter) {
                KLinearise(rows, base, xi, H, v);
                for (size_t r = 0; r < v.size(); ++r)
                    for (size_t c = 0; c < xi.size(); ++c)
                        v[r] += H(static_cast<int>(r), static_cast<int>(c)) * (xi[c] - t.predicted.x[c]);
                std::vector<double> x = t.predicted.x;
                Matrix P = t.predicted.P;
                if (!Update(x, P, H, v, R)) return false;
                const double step = std::sqrt(std::pow(x[0] - xi[0], 2) + std::pow(x[1] - xi[1], 2) + std::pow(x[2] - xi[2], 2));
                xi = x;
                t.state.P = std::move(P);
                if (step < 1e-4) break;
            }
            t.state.x = xi;
        } else if (!Update(t.state.x, t.state.P, H, v, R)) {
            return false;
        }
        KLinearise(rows, base, t.state.x, H, v);
        double cmax = 5;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double z = std::fabs(v[i]) / std::sqrt(rows[i].var + rows[i].varRef);
            if (rows[i].type < 2)
                t.sum += z * z, t.worst = std::max(t.worst, z);
            else if (z > cmax)
                cmax = z, t.worstCode = rows[i].prn;
        }
        t.chi2 = PhaseChiSquare(rows, v);
        t.redundancy = -3;
        for (const DDRow& r : rows)
            if (r.type < 2) t.redundancy += before.Find(t.state.keys[r.amb - 3]) >= 0 ? 1 : 0;
        return true;
    };
    std::set<int> slipped;
    Trial cur;
    if (!trial(slipped, cur)) return false;
    for (int round = 0; round < 2 && cur.worstCode >= 0 && e.prns.size() > 4; ++round) {
        leftOut.insert(cur.worstCode);
        ++outliers;
        Trial t;
        if (!trial(slipped, t)) return false;
        cur = std::move(t);
    }
    for (int round = 0; round < 3; ++round) {
        const bool large = cur.worst > kSlipResidual;
        if (!large && !(cur.redundancy > 0 && cur.chi2 > ChiSquareCritical(cur.redundancy))) break;
        std::set<int> best;
        Trial bestTrial;
        double bestSum = cur.sum;
        for (int prn : e.prns) {
            if (slipped.count(prn)) continue;
            std::set<int> candidate = slipped;
            candidate.insert(prn);
            Trial t;
            if (trial(candidate, t) && t.sum < bestSum) bestSum = t.sum, best = candidate, bestTrial = std::move(t);
        }
        if (best.empty()) break;
        if (!large && cur.chi2 - bestTrial.chi2 < ChiSquareCritical(1)) break;
        slipped = std::move(best);
        cur = std::move(bestTrial);
        ++slips;
    }
    s = std::move(cur.state);
    predicted = std::move(cur.predicted);
    return true;
}

// The forward state combined with the backward filter's prediction at the
// same epoch (the data after it), the two-filter smoother (Fraser & Potter
// 1969, IEEE Trans. Autom. Control 14:387-390): the backward estimate enters
// as a measurement of the forward state, x = x_f + P_f H^T (H P_f H^T +
// P_b)^-1 (x_b - H x_f), which is the weighted mean of the two. Backward
// states the forward one lacks carry nothing about the epoch and go. Two
// filters rather than a Rauch-Tung-Striebel pass: the state's satellites and
// reference change from epoch to epoch, and the combination needs only the
// two states of one epoch on one reference, where the RTS gain needs every
// step's transition between state sets kept and inverted (the two give
// the same smoothed estimate on the same model; Brown & Hwang 2012, ch. 6).
KState Combine(const KState& f, KState b, bool* disagree = nullptr) {
    if (!b.started) return f;
    // Each system's backward states on the forward's reference; a system
    // whose forward reference the backward filter has no state of adds
    // nothing, and with none left the backward prediction holds no
    // position worth adding: the forward state alone.
    std::set<int> apart;
    for (const auto& [system, ref] : f.refs) {
        const auto br = b.refs.find(system);
        if (br != b.refs.end() && br->second == ref) continue;
        if (br == b.refs.end() || b.Find({ref.prn, 0, ref.arcB, ref.arcR}) < 0) {
            apart.insert(system);
            continue;
        }
        Rereference(b, ref, true);
    }
    if (apart.size() == f.refs.size()) return f;
    Keep(b, [&](const AmbKey& k) { return !apart.count(SystemOf(k.prn)) && f.Find(k) >= 0; });
    const int m = static_cast<int>(b.x.size());
    Matrix H(m, static_cast<int>(f.x.size()));
    std::vector<double> v(m);
    for (int i = 0; i < 3; ++i) H(i, i) = 1;
    for (size_t i = 0; i < b.keys.size(); ++i) H(static_cast<int>(i) + 3, f.Find(b.keys[i])) = 1;
    for (int i = 0; i < m; ++i) {
        double hx = 0;
        for (int j = 0; j < static_cast<int>(f.x.size()); ++j) hx += H(i, j) * f.x[j];
        v[i] = b.x[i] - hx;
    }
    // An ambiguity the two filters disagree on by more than 5 sigmas of
    // their difference holds a slip one of them missed: the forward state
    // alone then, and no fix at this epoch (disagree), since either
    // filter's integers may be the wrong ones.
    for (int i = 3; i < m; ++i) {
        if (b.keys[i - 3].band == kIonosphereBand) continue;
        const int j = f.Find(b.keys[i - 3]);
        const double var = f.P(j, j) + b.P(i, i);
        if (std::fabs(v[i]) > 5 * std::sqrt(var)) {
            if (disagree) *disagree = true;
            return f;
        }
    }
    KState s = f;
    if (!Update(s.x, s.P, H, v, b.P)) return f;
    return s;
}

// What an epoch's solution rests on beside its state.
struct EpochContext {
    const Bands& bands;
    V3 bpos, roff;  // the base's antenna reference point, the rover's mark to its own (ECEF m)
    const BaselineOptions& o;
    double noiseFactor;            // on the phase's variances for the few satellites' fixed sigma
    bool glonassIntegers = false;  // GLONASS's ambiguities fixed (GlonassIntegers)
};

// An epoch's fixed integers by ambiguity (satellite, band, its arcs at
// both ends) and the reference it is taken against (satellite and arcs):
// two epochs whose fixes share an ambiguity on one reference fix it to the
// same integer where they are one hypothesis. GLONASS's less the part that
// is no integer (GlonassOffset).
using FixedSet = std::map<std::array<int, 7>, long long>;

// Fixes confirmed by their own run. An epoch's fix that is no new
// hypothesis carries on the run of the fix before it: none of the
// ambiguities the two share fixed apart, and they share kShared of them or
// at least half of the new fix's, within kRunGap seconds or the next epoch
// but one. A run counts as fixed once kConfirm epochs have fixed it: one or
// two epochs of new integers after slips on most satellites were all the
// wrong fixes left on a u-blox rover's walk under trees (0.5 - 0.9 m off),
// and a geodetic receiver's first fixes on code with metres of multipath
// (0759 - 3040 at L1, 2.1 m off at ratio 4.9); the right ones ran on.
struct FixRun {
    static constexpr int kConfirm = 3;
    // A fix that keeps this many of the last one's integers is the same
    // hypothesis however many new ambiguities it adds: they hold the
    // position, which the new ones are fixed with.
    static constexpr size_t kShared = 4;
    static constexpr double kRunGap = 10;  // s
    FixedSet last;
    double time = -1e30;
    int length = 0;
    int floats = 0;  // epochs without a fix since the last fix
    void Float() { ++floats; }
    // The run the fix of the epoch at t joins, and its length with it.
    int Add(double t, const FixedSet& set) {
        size_t shared = 0;
        bool apart = false;
        for (const auto& [key, value] : set) {
            const auto it = last.find(key);
            if (it == last.end()) continue;
            ++shared;
            apart = apart || it->second != value;
        }
        const bool goesOn =
            length > 0 && !apart && (t - time <= kRunGap || floats <= 1) && (shared >= kShared || 2 * shared >= set.size());
        length = goesOn ? length + 1 : 1;
        last = set, time = t, floats = 0;
        return length;
    }
};

// A fixed epoch whose phase residuals hold one satellite this many sigmas
// off while the others lie within it: that satellite's phase is biased
// (multipath, a half cycle no flag told, a slip too small for the filter's
// test), and the epoch's fixed position is taken again without it.
constexpr double kStandsOut = 3.0;

// The rover's position from an epoch's fixed double differences alone,
// those of satellite `left` (and, where it is a reference, its whole
// system's) left out: Gauss-Newton with each row's integer from p, the rows
// weighted as the filter weights them. x: p with the position replaced; Q
// its 3 x 3 covariance; wmax the largest residual over its sigma. False
// where fewer than four rows are left.
bool FixedPositionWithout(const std::vector<DDRow>& rows, V3 base, const std::vector<double>& p,
                          const std::vector<int>& fixedStates, int left, std::vector<double>& x, Matrix& Q, double& wmax) {
    auto fixedRow = [&](const DDRow& r) {
        return r.type < 2 && std::find(fixedStates.begin(), fixedStates.end(), r.amb) != fixedStates.end();
    };
    std::vector<DDRow> kept;
    // A reference left out: its system's rows against another of them, q,
    // their integers differenced as the rows are (one wavelength a system
    // but GLONASS's, whose rows then go).
    std::map<std::pair<int, int>, const DDRow*> newRef;  // by type and system
    for (const DDRow& r : rows)
        if (fixedRow(r) && r.ref == left && SystemOf(r.prn) != 2) {
            const DDRow*& q = newRef[{r.type, r.system}];
            if (!q || r.var < q->var) q = &r;
        }
    for (const DDRow& r : rows) {
        if (!fixedRow(r) || r.prn == left) continue;
        if (r.ref != left) {
            kept.push_back(r);
            continue;
        }
        const auto q = newRef.find({r.type, r.system});
        if (q == newRef.end() || q->second == &r) continue;
        const DDRow& b = *q->second;
        DDRow d = r;
        d.ref = b.prn, d.br = b.bi, d.rr = b.ri;
        d.obs = (r.obs - r.lambda * p[r.amb]) - (b.obs - b.lambda * p[b.amb]);
        d.amb = -1, d.ion = -1;
        d.varRef = b.var;
        kept.push_back(d);
    }
    if (kept.size() < 4) return false;
    x = p;
    Matrix Ri;
    if (!InverseSpd(KCovariance(kept), Ri)) return false;
    const int m = static_cast<int>(kept.size());
    for (int iter = 0; iter < 5; ++iter) {
        Matrix H;
        std::vector<double> v;
        KLinearise(kept, base, x, H, v);
        // N = H^T R^-1 H and b = H^T R^-1 v on the position's columns.
        Matrix N(3, 3);
        std::vector<double> b(3, 0);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                const double w = Ri(i, j);
                if (w == 0) continue;
                for (int a = 0; a < 3; ++a) {
                    b[a] += H(i, a) * w * v[j];
                    for (int c = 0; c < 3; ++c) N(a, c) += H(i, a) * w * H(j, c);
                }
            }
        if (!InverseSpd(N, Q)) return false;
        double step = 0;
        for (int a = 0; a < 3; ++a) {
            double d = 0;
            for (int c = 0; c < 3; ++c) d += Q(a, c) * b[c];
            x[a] += d, step += d * d;
        }
        if (step < 1e-10) break;
    }
    Matrix H;
    std::vector<double> v;
    KLinearise(kept, base, x, H, v);
    wmax = 0;
    for (int i = 0; i < m; ++i) wmax = std::max(wmax, std::fabs(v[i]) / std::sqrt(kept[i].var + kept[i].varRef));
    return true;
}

// The note on the satellites left out of fixed positions (LeftOutOfFixes).
void NoteLeftOutOfFixes(BaselineResult& res) {
    if (res.LeftOutOfFixes.empty()) return;
    std::string note = "left out of the fixed positions of epochs where their phase stood out of the others' residuals:";
    for (const auto& [sat, n] : res.LeftOutOfFixes)
        note += " " + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)) + " (" + std::to_string(n) +
                (n == 1 ? " epoch)" : " epochs)");
    res.Notes.push_back(note);
}

// The epoch's solution from the filter's state st: its ambiguities fixed
// and validated (ratio, residuals, the fixed position's formal sigma), the
// fixed position where they pass, else the float one; the vector's
// figures, residuals and references noted in res, refs and refSystems;
// `disagree`: the two filters' ambiguities differ, no fix.
// The ambiguities to fix (state rows) of an epoch, and GLONASS's offsets:
// GLONASS ambiguities are fixed where the receivers are of one make
// (c.glonassIntegers, as ProcessStatic's); those of a phase flagged
// half-cycle ambiguous at either end, of the satellite or of its
// reference, stay float; the others are fixed together, the
// ionosphere's delays float. GLONASS fixed: its states less the part that
// is no integer (GlonassOffset), fixed, and the part put back. Returns the
// count of ambiguity states.
int FixableAmbiguities(const KState& st, const KEpoch& ek, const EpochContext& c, std::vector<int>& amb,
                       std::vector<std::pair<int, double>>& offsets) {
    auto half = [&](int prn, int band) {
        const auto b = ek.b->find(prn), r = ek.r->find(prn);
        return (b != ek.b->end() && b->second.half[band]) || (r != ek.r->end() && r->second.half[band]);
    };
    int ambiguities = 0;
    for (size_t i = 0; i < st.keys.size(); ++i) {
        const AmbKey& key = st.keys[i];
        if (key.band == kIonosphereBand) continue;
        ++ambiguities;
        const int system = SystemOf(key.prn);
        if (half(key.prn, key.band) || half(st.refs.at(system).prn, key.band)) continue;
        if (system == 2) {
            if (!c.glonassIntegers) continue;
            const KRef& ref = st.refs.at(2);
            if (ref.sdCount[key.band] == 0) continue;
            offsets.emplace_back(static_cast<int>(i) + 3,
                                 GlonassOffset(key.lambda, ref.lambda[key.band], ref.Ambiguity(key.band)));
        }
        amb.push_back(static_cast<int>(i) + 3);
    }
    return ambiguities;
}

// The integer search on the epoch's float state, GLONASS's offsets taken off and put back.
FixOutcome FixEpoch(const KState& st, const std::vector<int>& amb, const std::vector<std::pair<int, double>>& offsets,
                    const BaselineOptions& o) {
    if (!o.FixAmbiguities) return FixOutcome{false, st.x, st.P, 0, 0, 0, 0, {}};
    if (offsets.empty()) return Fix(st.x, st.P, amb, o, st.lowCostCode ? o.LeastFixedShare : 0);
    std::vector<double> shifted = st.x;
    for (const auto& [j, off] : offsets) shifted[j] -= off;
    FixOutcome f = Fix(shifted, st.P, amb, o, st.lowCostCode ? o.LeastFixedShare : 0);
    for (const auto& [j, off] : offsets) f.p[j] += off;
    return f;
}

// The residual check of a fix, as for a static fix: the largest normalised
// phase residual (`v` the residuals); one satellite standing out, the
// position again without it (`leftPrn`) where that leaves none.
double FixedResiduals(const std::vector<DDRow>& rows, const V3& bpos, FixOutcome& f, std::vector<double>& v, int& leftPrn) {
    Matrix H;
    KLinearise(rows, bpos, f.p, H, v);
    double wmax = 0;
    int worst = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].type < 2) {
            const double z = std::fabs(v[i]) / std::sqrt(rows[i].var + rows[i].varRef);
            if (z > wmax) wmax = z, worst = static_cast<int>(i);
        }
    int suspect = 0;
    if (wmax > kStandsOut && worst >= 0) suspect = rows[worst].prn;
    if (suspect) {
        std::vector<double> x;
        Matrix q;
        double w2 = 0;
        if (FixedPositionWithout(rows, bpos, f.p, f.fixedStates, suspect, x, q, w2) && w2 <= kStandsOut) {
            f.p = std::move(x), f.Q = std::move(q);
            wmax = w2;
            leftPrn = suspect;
        }
    }
    return wmax;
}

// The integers of an accepted fix by their satellites' and references' arcs
// (GLONASS's offsets taken off), the one left out not among them.
void RecordFixedSet(const KState& st, const FixOutcome& f, const std::vector<std::pair<int, double>>& offsets, int leftPrn,
                    FixedSet& set) {
    for (int i : f.fixedStates) {
        const AmbKey& k = st.keys[i - 3];
        if (k.prn == leftPrn) continue;
        const KRef& r = st.refs.at(SystemOf(k.prn));
        double off = 0;
        for (const auto& [j, o2] : offsets)
            if (j == i) off = o2;
        set[{k.prn, k.band, k.arcB, k.arcR, r.prn, r.arcB, r.arcR}] = std::llround(f.p[i] - off);
    }
}

// This epoch's residuals at the chosen state, the reference satellite with
// zeros, their phase statistics; a fixed epoch's phase noise into `fit`.
void EpochResiduals(const std::vector<DDRow>& rows, const V3& bpos, const std::vector<double>& chosen, const Solution& s,
                    PhaseFit* fit, BaselineResult& res) {
    std::map<std::pair<int, int>, SatelliteResidual> lines;
    Matrix H;
    std::vector<double> v;
    KLinearise(rows, bpos, chosen, H, v);
    double ss = 0;
    int np = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DDRow& r = rows[i];
        const int band = r.type % 2 + 1;
        for (const auto& [prn, m] : {std::pair<int, const Meas*>{r.prn, r.ri}, {r.ref, r.rr}}) {
            SatelliteResidual& l = lines[{prn, band}];
            l.Time = s.Time, l.Prn = prn, l.Band = band, l.Fixed = s.Quality == 1;
            l.Azimuth = m->az / kDeg, l.Elevation = m->el / kDeg;
        }
        (r.type < 2 ? lines[{r.prn, band}].Phase : lines[{r.prn, band}].Code) = v[i];
        if (r.type < 2) ss += v[i] * v[i], ++np, res.PhaseMax = std::max(res.PhaseMax, std::fabs(v[i]));
    }
    res.PhaseRms = np ? std::sqrt(ss / np) : 0;
    if (fit && s.Quality == 1 && np > 3)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].type < 2) fit->Add(rows[i].prn, s.Time, v[i] * v[i] / (rows[i].var + rows[i].varRef), (np - 3.0) / np);
    for (const auto& [key, l] : lines) res.Residuals.push_back(l);
}

Solution SolveEpoch(const KState& st, const KEpoch& ek, bool disagree, const EpochContext& c, BaselineResult& res, PhaseFit* fit,
                    int* fewRefused, std::set<int>& refs, std::set<int>& refSystems,
                    std::vector<std::pair<int, double>>* fixedOut = nullptr, Solution* floatOut = nullptr,
                    FixedSet* setOut = nullptr) {
    const Bands& bands = c.bands;
    const V3 bpos = c.bpos, roff = c.roff;
    const BaselineOptions& o = c.o;
    const double noiseFactor = c.noiseFactor;
    std::vector<int> amb;
    std::vector<std::pair<int, double>> offsets;
    const int ambiguities = FixableAmbiguities(st, ek, c, amb, offsets);
    FixOutcome f = FixEpoch(st, amb, offsets, o);
    Solution s;
    s.Time = ek.time;
    s.Age = ek.age;
    s.Satellites = static_cast<int>(ek.prns.size());
    s.Ratio = f.ratio;
    s.Quality = 2;
    const std::vector<double>* chosen = &st.x;
    const Matrix* qc = &st.P;
    const std::vector<DDRow> rows = KRows(ek, st, bands, o, {});
    if (f.fixed) {
        // The residual check and the fixed position's formal sigma, as
        // for a static fix.
        std::vector<double> v;
        int leftPrn = 0;
        const double wmax = FixedResiduals(rows, bpos, f, v, leftPrn);
        const double fixedSigma = std::sqrt(std::max(0.0, f.Q(0, 0) + f.Q(1, 1) + f.Q(2, 2)));
        // At four double differences or fewer (five satellites of one
        // system) one is left over beside the position: no residual
        // shows a wrong integer, and the position's own noise reaches
        // centimetres (PDOP 3 - 6), so such an epoch counts as fixed
        // only with a tighter formal sigma. So does a fix of fewer than
        // four ambiguities (a partial fix after slips): the position rests
        // on the float rest, which no residual checks (0759 - 3040, L1 at
        // 10 degrees: 2 of 6 fixed at a sigma of 3.6 cm lay 10.7 cm off).
        const bool few = DoubleDifferences(ek) <= 4;
        const double limit = (few || f.nfix < 4) ? std::min(o.MaxFixedSigma, o.MaxFixedSigmaFew) : o.MaxFixedSigma;
        bool oneBand = true;
        for (const bool two : bands.two) oneBand = oneBand && !two;
        const bool strong = !(oneBand && st.lowCostCode) || f.nfix >= kLeastLowCostFix;
        const bool integers = wmax <= o.MaxNormalizedResidual && !disagree && strong;
        const bool converged = f.success >= kLeastKinematicSuccess;
        // At few satellites also where the sigma from the phase's
        // measured noise (noiseFactor) is within half the limit, a two
        // sigma bound, since what the position takes up of the errors the
        // model leaves out (troposphere, multipath common to the
        // satellites) shows in no residual.
        const bool quiet = few && noiseFactor < 1 && fixedSigma * std::sqrt(noiseFactor) <= limit / 2;
        if (integers && converged && (fixedSigma <= limit || quiet)) {
            chosen = &f.p, qc = &f.Q, s.Quality = 1;
            if (fixedOut)
                for (int i : f.fixedStates) fixedOut->emplace_back(i, f.p[i]);
            if (leftPrn) ++res.LeftOutOfFixes[leftPrn];
            if (setOut) RecordFixedSet(st, f, offsets, leftPrn, *setOut);
            res.FixedAmbiguities = f.nfix;
            res.SuccessRate = f.success;
        } else if (integers && converged && few && fewRefused) {
            ++*fewRefused;
        }
        int nphase = 0;
        for (const DDRow& r : rows) nphase += r.type < 2;
        if (fit && integers && nphase > 3)
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].type < 2) fit->AddNoise(v[i] * v[i] / (rows[i].var + rows[i].varRef), (nphase - 3.0) / nphase);
    }
    auto place = [&](Solution& out, const std::vector<double>& p, const Matrix& q) {
        out.X = p[0] - roff.x, out.Y = p[1] - roff.y, out.Z = p[2] - roff.z;
        out.Qxx = q(0, 0), out.Qyy = q(1, 1), out.Qzz = q(2, 2);
        out.Qxy = q(0, 1), out.Qyz = q(1, 2), out.Qzx = q(2, 0);
    };
    place(s, *chosen, *qc);
    if (floatOut) {
        *floatOut = s;
        floatOut->Quality = 2;
        place(*floatOut, st.x, st.P);
    }
    res.Ambiguities = std::max(res.Ambiguities, ambiguities);
    res.FloatSigma = std::sqrt(std::max(0.0, st.P(0, 0) + st.P(1, 1) + st.P(2, 2)));
    res.CriticalRatio = f.critical;
    res.ReferencePrn = st.refs.begin()->second.prn;
    for (const auto& [system, ref] : st.refs) refs.insert(ref.prn), refSystems.insert(system);
    EpochResiduals(rows, bpos, *chosen, s, fit, res);
    return s;
}

// Fix and hold (BaselineOptions::Hold): the run of validated fixes and the
// ambiguities last held.
struct HoldRun {
    int fixes = 0;
    std::vector<AmbKey> held;
};

// After the epoch's solution from s, whose fixed ambiguities (state index,
// integer) are `fixed`: the run of fixes carried on, or ended by a float
// epoch or a slip (found by the filter's residuals, `slipped`, or the arc
// of a held satellite broken); from HoldAfter fixes in a row on, the
// integers put into s as measurements of their states.
void HoldFixed(KState& s, const KEpoch& e, const std::vector<std::pair<int, double>>& fixed, bool slipped,
               const BaselineOptions& o, HoldRun& run) {
    for (const AmbKey& k : run.held) {
        if (s.Find(k) >= 0) continue;
        // Gone while its satellite is tracked and is no reference (a
        // reference's own state goes when it becomes one): its arc broke.
        const auto ref = s.refs.find(SystemOf(k.prn));
        const bool reference = ref != s.refs.end() && ref->second.prn == k.prn;
        if (!reference && std::find(e.prns.begin(), e.prns.end(), k.prn) != e.prns.end()) slipped = true;
    }
    if (fixed.empty() || slipped) {
        run = {};
        return;
    }
    if (++run.fixes < o.HoldAfter) return;
    const int m = static_cast<int>(fixed.size()), n = static_cast<int>(s.x.size());
    Matrix H(m, n), R(m, m);
    std::vector<double> v(m);
    run.held.clear();
    for (int i = 0; i < m; ++i) {
        const auto [state, integer] = fixed[i];
        H(i, state) = 1, R(i, i) = o.HoldVariance, v[i] = integer - s.x[state];
        run.held.push_back(s.keys[state - 3]);
    }
    if (!Update(s.x, s.P, H, v, R)) run = {};
}

// The forward filter's solution of the epoch it has just taken in (state
// s), and the hold after it: the one step that post-processing's forward
// pass and the real-time engine share.
Solution ForwardSolve(KState& s, const KEpoch& e, bool slipped, const EpochContext& c, BaselineResult& res, PhaseFit* fit,
                      int* fewRefused, std::set<int>& refs, std::set<int>& refSystems, HoldRun& run, FixRun& fixRun) {
    std::vector<std::pair<int, double>> fixed;
    Solution floating;
    FixedSet set;
    Solution out = SolveEpoch(s, e, false, c, res, fit, fewRefused, refs, refSystems, &fixed, &floating, &set);
    // A fix counts once its run is confirmed; before that the epoch is float
    // and holds nothing.
    if (out.Quality != 1)
        fixRun.Float();
    else if (fixRun.Add(e.time, set) < FixRun::kConfirm)
        out = floating, fixed.clear();
    if (c.o.Hold) HoldFixed(s, e, fixed, slipped || s.outage, c.o, run);
    return out;
}

// One kinematic solution; `scale`, when given, sets the epochs' phase
// variance factors from an earlier solution's residuals, and `fit`, when
// given, collects this one's.
// Troposphere, elevations and antenna corrections at a site.
void ModelSite(std::map<long long, EpochMeas>& mm, const Site& site, const AntennaModel& ant, const BaselineOptions& o, double t0,
               bool again) {
    Tropo t(site, t0, o.TropoModel);
    for (auto& [k, em] : mm) ModelEpoch(em, site, t, ant, o, again);
}

// Each rover epoch with the base epoch it is solved with (BaseEpochFor)
// and two satellites that join them; unmatched counts the rover epochs with
// no base epoch within the age limit.
std::vector<KEpoch> CommonEpochs(const std::map<long long, EpochMeas>& bm, const std::map<long long, EpochMeas>& rm,
                                 const Site& bs, const Bands& bands, double mask, bool ionosphere, double maxAge, int& unmatched,
                                 std::deque<EpochMeas>& copies) {
    std::vector<KEpoch> epochs;
    unmatched = 0;
    for (const auto& [k, er] : rm) {
        double age = 0;
        const EpochMeas* b = BaseFor(bm, k, er, maxAge, bs, copies, age);
        if (!b) {
            ++unmatched;
            continue;
        }
        KEpoch e = MakeEpoch(k / 10.0, *b, er, bands, mask, ionosphere);
        e.age = age;
        if (e.prns.size() >= 2) epochs.push_back(std::move(e));
    }
    return epochs;
}

// The notes on the systems asked for that no epoch uses.
void NoteUnusedSystems(const std::vector<KEpoch>& epochs, const Bands& bands, const BaselineOptions& o, bool ionosphere,
                       BaselineResult& res) {
    std::set<int> seen;
    for (const KEpoch& e : epochs)
        for (int prn : e.prns) seen.insert(SystemOf(prn));
    NoteSystemsNotUsed(seen, bands, o, ionosphere, res.Notes);
}

// The satellites of each epoch again, once elevations (and the choice of
// the ionosphere's model) moved.
void Remask(std::vector<KEpoch>& epochs, const Bands& bands, double mask, bool ionosphere) {
    for (KEpoch& e : epochs) Select(e, bands, mask, ionosphere);
}

// The forward and backward filters over one vector's epochs, with what
// each epoch's state was; both count each slip and outlier.
struct FilterPasses {
    const std::vector<KEpoch>& epochs;
    const Bands& bands;
    V3 bpos;
    const BaselineOptions& o;
    size_t n;
    std::vector<KState> fwd, bwdPred, bwd;
    std::vector<char> okF, okB;
    int slips = 0, outliers = 0;
    bool ionosphere = false;

    FilterPasses(const std::vector<KEpoch>& e, const Bands& b, V3 base, const BaselineOptions& options)
        : epochs(e), bands(b), bpos(base), o(options), n(e.size()), fwd(n), bwdPred(n), bwd(n), okF(n, 0), okB(n, 0) {}

    // The forward filter alone solves each epoch as it takes it in (its
    // hold changes the state the next epoch starts from).
    std::vector<Solution> forwardSolutions;
    std::set<int> refs, refSystems;
    struct Solving {
        const EpochContext& c;
        BaselineResult& res;
        PhaseFit* fit;
        int* fewRefused;
    };

    // With the forward filter alone: called before each epoch is taken in,
    // and with each epoch's solution (the rover's troposphere following it).
    std::function<void(size_t)> beforeEpoch;
    std::function<void(const Solution&)> solved;

    void Forward(V3 start, double startSigma, const Solving* solving = nullptr) {
        KState s, pred;
        HoldRun run;
        FixRun fixRun;
        if (solving) forwardSolutions.assign(n, Solution{});
        // The forward filter alone knows the code's noise only from the
        // epochs it has had (real time's, LiveCodeSigma).
        BaselineOptions live = o;
        LiveCodeSigma code(o.CodeSigma);
        for (size_t k = 0; k < n; ++k) {
            if (solving && beforeEpoch) beforeEpoch(k);
            const int slipsBefore = slips;
            if (o.Forward) live.CodeSigma = code.Add(EpochKey(epochs[k].time), *epochs[k].b, *epochs[k].r);
            okF[k] = KStep(s, epochs[k], bands, bpos, start, startSigma, live, ionosphere, pred, slips, outliers);
            if (!okF[k]) continue;
            if (o.Forward) s.lowCostCode = code.LowCost();
            fwd[k] = s;
            if (solving) {
                forwardSolutions[k] = ForwardSolve(s, epochs[k], slips > slipsBefore, solving->c, solving->res, solving->fit,
                                                   solving->fewRefused, refs, refSystems, run, fixRun);
                if (solved) solved(forwardSolutions[k]);
            }
        }
    }

    void Backward(V3 start) {
        KState s, pred;
        for (size_t k = n; k-- > 0;) {
            KState before = s;
            okB[k] = KStep(s, epochs[k], bands, bpos, start, kPositionSigma, o, ionosphere, pred, slips, outliers);
            if (okB[k])
                bwdPred[k] = before.started ? pred : KState{}, bwd[k] = s;
            else
                s = before;
        }
    }

    // The median of the forward filter's positions; false without one.
    bool ForwardMedian(V3& med) const {
        std::vector<double> xs[3];
        for (size_t k = 0; k < n; ++k)
            if (okF[k])
                for (int i = 0; i < 3; ++i) xs[i].push_back(fwd[k].x[i]);
        if (xs[0].empty()) return false;
        double* out[3] = {&med.x, &med.y, &med.z};
        for (int i = 0; i < 3; ++i) {
            std::nth_element(xs[i].begin(), xs[i].begin() + xs[i].size() / 2, xs[i].end());
            *out[i] = xs[i][xs[i].size() / 2];
        }
        return true;
    }
};

// Each epoch's solution from the chosen filter, or from the two combined.
void CollectSolutions(FilterPasses& f, const EpochContext& c, BaselineResult& res, PhaseFit* fit, int* fewRefused) {
    const BaselineOptions& o = c.o;
    std::set<int>& refs = f.refs;
    std::set<int>& refSystems = f.refSystems;
    // Each epoch's float solution and fixed integers beside its chosen one,
    // so that fixes whose run stays short go back to float (FixRun) once
    // all the epochs are in.
    std::vector<Solution> floats;
    std::vector<FixedSet> sets;
    for (size_t k = 0; k < f.n; ++k) {
        if (!(o.Backward ? f.okB[k] : f.okF[k])) continue;
        if (o.Forward && !o.Backward) {
            res.Epochs.push_back(f.forwardSolutions[k]);
            continue;
        }
        bool disagree = false;
        const KState st = o.Backward  ? f.bwd[k]
                          : o.Forward ? f.fwd[k]
                          : f.okB[k]  ? Combine(f.fwd[k], f.bwdPred[k], &disagree)
                                      : f.fwd[k];
        floats.emplace_back(), sets.emplace_back();
        res.Epochs.push_back(SolveEpoch(st, f.epochs[k], disagree, c, res, fit, fewRefused, refs, refSystems, nullptr,
                                        &floats.back(), &sets.back()));
    }
    if (res.Epochs.empty()) return;
    if (!floats.empty()) {
        // Runs over the whole vector: each fixed epoch's run, its length
        // known once the run has ended.
        FixRun run;
        std::vector<size_t> current;
        auto close = [&] {
            if (current.size() < static_cast<size_t>(FixRun::kConfirm))
                for (size_t i : current) res.Epochs[i] = floats[i];
            current.clear();
        };
        for (size_t i = 0; i < res.Epochs.size(); ++i) {
            if (res.Epochs[i].Quality != 1) {
                run.Float();
                continue;
            }
            if (run.Add(res.Epochs[i].Time, sets[i]) == 1) close();
            current.push_back(i);
        }
        close();
    }
    if (refs.size() > refSystems.size())
        res.Notes.push_back("reference satellite changed " + std::to_string(refs.size() - refSystems.size()) + " times");
    NoteLeftOutOfFixes(res);
}

BaselineResult KinematicPass(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const BaselineOptions& options,
                             const PhaseFit* scale, PhaseFit* fit, int* fewRefused = nullptr) {
    // At four double differences or fewer the fixed position's formal sigma
    // from the phase's measured noise (the first pass's), not the model's.
    const double noiseFactor = scale && scale->NoiseFactor() > 0 ? std::clamp(scale->NoiseFactor(), kLeastNoiseFactor, 1.0) : 1.0;
    BaselineResult res;
    res.Kinematic = true;
    BaselineOptions o = options;
    o.Kinematic = true;
    V3 bmark = o.HaveBase ? V3{o.BaseX, o.BaseY, o.BaseZ} : V3{base.ApproxX, base.ApproxY, base.ApproxZ};
    V3 rpos{rover.ApproxX, rover.ApproxY, rover.ApproxZ};
    if (o.HaveBase && Len(bmark) < 6.0e6) {
        res.Error = "the base position given is not on the Earth";
        return res;
    }
    if (!StartPosition(base, nav, o, "base", o.HaveBase, bmark, res)) return res;
    // A rover file without a position starts at the base, 100 km uncertain.
    double startSigma = kPositionSigma;
    if (Len(rpos) < 6.0e6) rpos = bmark, startSigma = kUnknownStartSigma;
    const Bands bands = ChooseBands(rover, base, o, WeightedIonosphere(o, rpos, bmark), res.Notes);
    Ends ends;
    if (!PrepareEnds(rover, base, nav, bmark, rpos, bands, o, res, ends)) return res;
    const V3 bpos = ends.bpos, roff = ends.roff;
    const Site bs = ends.bs;
    Site rs = ends.rs;
    rpos = ends.rpos;
    auto& bm = ends.bm;
    auto& rm = ends.rm;
    const double t0 = bm.begin()->first / 10.0;
    o.CodeSigma = ends.codeSigmaKinematic;
    try {
        ModelSite(bm, bs, o.BaseAntenna, o, t0, false);
        ModelSite(rm, rs, o.RoverAntenna, o, t0, false);
    } catch (const std::exception& e) {
        res.Error = std::string("troposphere model: ") + e.what();
        return res;
    }
    const double mask = o.ElevationMask * kDeg;
    // The weighted ionosphere as ProcessStatic chooses it, by the length
    // from the base to the rover's approximate position (again once the
    // filter has placed a rover that had none).
    bool ionosphere = WeightedIonosphere(o, rpos, bpos);
    int unmatched = 0;
    std::deque<EpochMeas> copies;  // base epochs on their rovers' ephemerides
    std::vector<KEpoch> epochs = CommonEpochs(bm, rm, bs, bands, mask, ionosphere, o.MaxAge, unmatched, copies);
    if (const std::string note = UnmatchedEpochsNote(unmatched, static_cast<int>(rm.size()), o.MaxAge); !note.empty())
        res.Notes.push_back(note);
    if (epochs.empty()) {
        res.Error = "no epoch with four satellites above the mask at both receivers" + BothBandsClause(bands, o, ionosphere);
        return res;
    }
    NoteUnusedSystems(epochs, bands, o, ionosphere, res);
    if (epochs.size() > kMaxKinematicEpochs) {
        res.Error = "more than " + std::to_string(kMaxKinematicEpochs) + " epochs in one kinematic vector";
        return res;
    }
    if (scale) scale->Apply(epochs);
    FilterPasses f(epochs, bands, bpos, o);
    f.ionosphere = ionosphere;
    const bool glonassIntegers = GlonassIntegers(rover, base, o, res.Notes);
    const EpochContext context{bands, bpos, roff, o, noiseFactor, glonassIntegers};
    const FilterPasses::Solving solving{context, res, fit, fewRefused};
    // Forward alone: the rover's troposphere follows its fixed heights, as in real time.
    std::optional<Tropo> followed;
    double tropoHeight = rs.h;
    if (o.Forward) {
        f.solved = [&](const Solution& s) { FollowHeight(s, t0, o.TropoModel, followed, tropoHeight); };
        f.beforeEpoch = [&](size_t k) {
            if (!followed) return;
            const auto it = rm.find(EpochKey(epochs[k].time));
            if (it != rm.end()) ModelEpoch(it->second, rs, *followed, o.RoverAntenna, o, false);
        };
    }
    f.Forward(rpos, startSigma, o.Forward ? &solving : nullptr);
    // The rover's troposphere and elevations again at the median of the
    // positions once they are metres from its header's (as ProcessStatic
    // does); not for the forward filter alone, which has no later epochs.
    V3 med;
    if (!o.Forward && f.ForwardMedian(med) && Len(Sub(med, rpos)) > 0.5) {
        rpos = med;
        rs = MakeSite(rpos);
        try {
            ModelSite(rm, rs, o.RoverAntenna, o, t0, true);
        } catch (const std::exception& e) {
            res.Error = std::string("troposphere model: ") + e.what();
            return res;
        }
        f.slips = f.outliers = 0;
        f.ionosphere = WeightedIonosphere(o, rpos, bpos);
        Remask(epochs, bands, mask, f.ionosphere);
        f.Forward(rpos, kPositionSigma);
    }
    if (!o.Forward) f.Backward(rpos);
    res.Slips += o.Forward ? f.slips : f.slips / 2;
    res.CodeOutliers = o.Forward ? f.outliers : f.outliers / 2;
    if (f.ionosphere) res.Notes.push_back("ionosphere: weighted parameters");
    CollectSolutions(f, context, res, fit, fewRefused);
    if (res.Epochs.empty()) {
        res.Error = "no epoch with four satellites above the mask at both receivers gave a solution";
        return res;
    }
    if (fit) fit->Finish(epochs);
    res.Ok = true;
    return res;
}

}  // namespace

BaselineResult ProcessKinematic(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const BaselineOptions& options) {
    PhaseFit fit;
    int fewRefused = 0;
    BaselineResult first =
        KinematicPass(rover, base, nav, options, nullptr, options.FixAmbiguities ? &fit : nullptr, &fewRefused);
    // The phase variances scaled to this vector's own residuals where they
    // are larger, and the whole solution again with them; so too where
    // epochs of few satellites were refused by a fixed sigma the phase's
    // measured noise makes smaller.
    const bool quieter = fewRefused > 0 && fit.NoiseFactor() > 0 && fit.NoiseFactor() < 1;
    // Not for the forward filter alone: the residuals are of later epochs.
    if (!first.Ok || options.Forward || (!fit.Needed() && !quieter)) return first;
    return KinematicPass(rover, base, nav, options, &fit, nullptr);
}

namespace detail {

struct ForwardFilter::Impl {
    BaselineOptions o;
    std::optional<LiveCodeSigma> code;
    Bands bands;
    V3 bpos, roff, start;
    double startSigma = kPositionSigma;
    bool ionosphere = false;
    KState s, pred;
    int slips = 0, outliers = 0;
    BaselineResult res;
    std::set<int> refs, refSystems;
    HoldRun run;
    FixRun fixRun;
    bool glonassIntegers = false;
};

ForwardFilter::ForwardFilter(const BaselineOptions& o, const Bands& bands, const Ends& ends, bool roverKnown)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.o = o;
    m.o.Kinematic = m.o.Forward = true;
    m.bands = bands;
    m.bpos = ends.bpos, m.roff = ends.roff, m.start = ends.rpos;
    m.startSigma = roverKnown ? kPositionSigma : kUnknownStartSigma;
    m.ionosphere = WeightedIonosphere(m.o, m.start, m.bpos);
    m.res.Kinematic = true;
    m.glonassIntegers = m.o.GlonassAr == BaselineOptions::GlonassFixing::On;
}

void ForwardFilter::SetGlonassIntegers(bool on) { impl_->glonassIntegers = on; }

ForwardFilter::~ForwardFilter() = default;

bool ForwardFilter::Step(double time, const EpochMeas& b, const EpochMeas& r, Solution& out, double age) {
    Impl& m = *impl_;
    KEpoch e = MakeEpoch(time, b, r, m.bands, m.o.ElevationMask * kDeg, m.ionosphere);
    e.age = age;
    if (e.prns.size() < 2) return false;
    const int slipsBefore = m.slips;
    if (!m.code) m.code.emplace(m.o.CodeSigma);
    BaselineOptions live = m.o;
    live.CodeSigma = m.code->Add(EpochKey(time), b, r);
    if (!KStep(m.s, e, m.bands, m.bpos, m.start, m.startSigma, live, m.ionosphere, m.pred, m.slips, m.outliers)) return false;
    m.s.lowCostCode = m.code->LowCost();
    m.res.Residuals.clear();
    const EpochContext context{m.bands, m.bpos, m.roff, m.o, 1.0, m.glonassIntegers};
    out = ForwardSolve(m.s, e, m.slips > slipsBefore, context, m.res, nullptr, nullptr, m.refs, m.refSystems, m.run, m.fixRun);
    m.res.Slips = m.slips, m.res.CodeOutliers = m.outliers;
    return true;
}

const BaselineResult& ForwardFilter::Figures() const { return impl_->res; }

bool ForwardFilter::Ionospheric() const { return impl_->ionosphere; }

}  // namespace detail

}  // namespace mzb
