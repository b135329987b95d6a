#include "gnss/quality/DataQuality.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace gnss::quality {

// The bands an arc's tests and multipath take of a satellite.
struct QualityCarriers {
    int p1 = 0, c1 = 0;  // phase and code band of carrier 1
    int p2 = 0, c2 = 0;  // of carrier 2 (band 4 or 3, else band 5)
    int p5 = 0, c5 = 0;  // of carrier 5
    bool operator==(const QualityCarriers& o) const { return p1 == o.p1 && p2 == o.p2; }
};

namespace {

// Bands that may carry the first carrier, in the order they are taken, and
// those that may carry the second (the third carrier is band 5).
constexpr int kFirstBands[] = {1, 2, 6};
constexpr int kSecondBands[] = {4, 3};

bool Has(double v) { return !std::isnan(v); }

QualityCarriers Select(const QualitySatellite& s) {
    QualityCarriers c;
    const auto& b = s.Bands;
    for (int k : kFirstBands)
        if (Has(b[k].Phase) && b[k].Frequency > 0) {
            c.p1 = k;
            break;
        }
    const double f1 = c.p1 ? b[c.p1].Frequency : 0;
    for (int k : kFirstBands)
        if (Has(b[k].Code) && b[k].Frequency > 0 && (f1 == 0 || b[k].Frequency == f1)) {
            c.c1 = k;
            break;
        }
    if (c.p1 == 0) return c;
    for (int k : kSecondBands)
        if (Has(b[k].Phase) && b[k].Frequency > 0 && b[k].Frequency != f1) {
            c.p2 = k;
            break;
        }
    if (Has(b[5].Phase) && b[5].Frequency > 0 && b[5].Frequency != f1) c.p5 = 5;
    if (c.p2 == 0) c.p2 = c.p5;
    if (c.p2) {
        const double f2 = b[c.p2].Frequency;
        if (Has(b[c.p2].Code))
            c.c2 = c.p2;
        else
            for (int k : kSecondBands)
                if (Has(b[k].Code) && b[k].Frequency == f2) {
                    c.c2 = k;
                    break;
                }
    }
    if (c.p5 && Has(b[5].Code)) c.c5 = 5;
    return c;
}

// Estey and Meertens (1999), phases in metres: the code of carrier a
// against the phases of carriers a and b, with alpha = (fa / fb)^2:
//   MPa = Pa - (1 + 2 / (alpha - 1)) La + (2 / (alpha - 1)) Lb
//   MPb = Pb - (2 alpha / (alpha - 1)) La + (2 alpha / (alpha - 1) - 1) Lb
// Both hold the multipath and noise of the code plus a constant of the
// ambiguities and hardware delays, removed as each arc's mean.
double MpFirst(double p1, double l1, double l2, double f1, double f2) {
    const double a = (f1 / f2) * (f1 / f2);
    return p1 - (1 + 2 / (a - 1)) * l1 + (2 / (a - 1)) * l2;
}
double MpSecond(double p2, double l1, double l2, double f1, double f2) {
    const double a = (f1 / f2) * (f1 / f2);
    return p2 - (2 * a / (a - 1)) * l1 + (2 * a / (a - 1) - 1) * l2;
}

}  // namespace

const char* MultipathName(int kind) {
    static const char* const names[kMpKinds] = {"MP1", "MP2", "MP5"};
    return kind >= 0 && kind < kMpKinds ? names[kind] : "";
}

double QualityRms::Rms() const { return Count > 0 ? std::sqrt(SumSquares / static_cast<double>(Count)) : kQualityNaN; }

int64_t QualityResult::ExpectedObservations() const {
    if (!OrbitsKnown) return -1;
    int64_t n = 0;
    for (const auto& b : Bands) n += std::max<int64_t>(b.Expected, 0);
    return n;
}

int64_t QualityResult::PresentObservations() const {
    int64_t n = 0;
    for (const auto& b : Bands) n += b.Present;
    return n;
}

double QualityResult::ObservationsPerSlip() const {
    return Slips.empty() ? 0 : static_cast<double>(PhaseEpochs) / static_cast<double>(Slips.size());
}

struct TQVX_DataQuality::Arc {
    // One epoch of the arc: its raw multipath values (NaN none) with the
    // index of its sample.
    struct Epoch {
        gnss::models::GpsTime time = 0;
        size_t sample = 0;
        std::array<double, kMpKinds> mp{kQualityNaN, kQualityNaN, kQualityNaN};
    };
    std::vector<Epoch> epochs;
    std::vector<size_t> cuts5;  // the epochs at which the MP5 series begins again (a slip of the third carrier)
};

// What the slip tests read of one epoch of a satellite: the combinations
// and each band's phase (cycles) and Doppler (Hz) on the carriers of its arc.
struct TQVX_DataQuality::SlipState {
    gnss::models::GpsTime time = 0;
    double gf = kQualityNaN, mw = kQualityNaN, cmp = kQualityNaN;
    double phase[2] = {kQualityNaN, kQualityNaN}, doppler[2] = {kQualityNaN, kQualityNaN};
    // each band's phase second difference through the satellite's two
    // epochs before, less the epoch's common part (cycles)
    double td[2] = {kQualityNaN, kQualityNaN};
};

// The residuals of one epoch against the arc before it, and their noise.
struct TQVX_DataQuality::SlipResiduals {
    double g = kQualityNaN, w = kQualityNaN, c = kQualityNaN;  // m, cycles, m
    double d[2] = {kQualityNaN, kQualityNaN};                  // cycles
    double dRaw[2] = {kQualityNaN, kQualityNaN};               // the phase change against the Doppler itself
    double t[2] = {kQualityNaN, kQualityNaN};                  // cycles
    double sg = 0, sw = 0, sc = 0, sd[2] = {0, 0}, st[2] = {0, 0};
};

struct TQVX_DataQuality::SatTrack {
    gnss::models::SatNumber sat = 0;
    int system = 0;
    gnss::models::GpsTime last = 0;
    bool any = false;
    QualityCarriers carriers;
    bool dual = false;
    double lambda1 = 0, lambda2 = 0;  // m, the arc's two carriers (one band: lambda1)
    // the accepted epochs since the arc began or the last slip (the last 20)
    std::vector<SlipState> history;
    // the last residuals of the arc's tests, for their noise
    std::vector<double> gRes, wRes, cRes, dRes[2], tRes[2];
    std::vector<double> dRaw[2];  // the last phase changes against the Doppler (cycles), for their level
    // an epoch whose residuals stand out, decided at the next epoch
    struct Candidate {
        bool set = false;
        SlipState state;
        SlipResiduals r;
    } candidate;
    // the phases (m) of the arc's carriers at the satellite's last two epochs, as observed
    gnss::models::GpsTime phaseTime[2] = {0, 0};
    double phaseAt[2][2] = {{0, 0}, {0, 0}};
    int phaseCount = 0;
    // codes of carrier 1 at the last two epochs of the satellite, corrected
    gnss::models::GpsTime codeTime[2] = {0, 0};
    double code[2] = {0, 0};
    int codeCount = 0;
    Arc arc;
    QualitySatelliteResult result;
    // the tests of a third carrier beside the pair (carrier 1 and band 5),
    // and the track such a one belongs to
    std::unique_ptr<SatTrack> third;
    SatTrack* owner = nullptr;
    // this epoch's part of the clock (m) in the phase change against the
    // Doppler and in the phase second difference; NaN none
    double dopplerCommon = kQualityNaN, phaseCommon = kQualityNaN;
};

TQVX_DataQuality::TQVX_DataQuality(const QualitySettings& settings) : s_(settings) {
    tracks_.resize(256);
    r_.ElevationMask = s_.ElevationMask;
}

TQVX_DataQuality::~TQVX_DataQuality() = default;

double TQVX_DataQuality::Nominal() const { return minStep_; }

namespace {

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(h), v.end());
    if (v.size() % 2) return v[h];
    const double upper = v[h];
    return (*std::max_element(v.begin(), v.begin() + static_cast<long>(h)) + upper) / 2;
}

}  // namespace

// Each satellite's share of what the satellites' values have in common:
// the weighted mean (by their noise) of the others' values within four
// times their noise of the median of all, so that a satellite's own slip
// moves neither its own common part nor the others'; the median of the
// others where no noise is known; none below two others. `others`,
// satellites with no value of their own to give, take the mean of all.
void TQVX_DataQuality::SharedParts(std::vector<SharedPart>& parts, double SatTrack::*out, const std::vector<SatTrack*>& others) {
    if (parts.size() < 3) return;
    std::vector<double> values;
    for (const SharedPart& p : parts) values.push_back(p.value);
    const double median = Median(values);
    const bool weighted = parts.front().sigma > 0;
    if (!weighted) {
        for (size_t k = 0; k < parts.size(); ++k) {
            std::vector<double> others;
            for (size_t i = 0; i < parts.size(); ++i)
                if (i != k) others.push_back(parts[i].value);
            parts[k].track->*out = Median(std::move(others));
        }
        return;
    }
    double sw = 0, swv = 0;
    int inliers = 0;
    std::vector<bool> in(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        const SharedPart& p = parts[i];
        in[i] = std::fabs(p.value - median) <= 4 * p.sigma;
        if (!in[i]) continue;
        const double w = 1 / (p.sigma * p.sigma);
        sw += w, swv += w * p.value, ++inliers;
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        const SharedPart& p = parts[k];
        const double w = in[k] ? 1 / (p.sigma * p.sigma) : 0;
        if (inliers - (in[k] ? 1 : 0) >= 2) p.track->*out = (swv - w * p.value) / (sw - w);
    }
    // satellites of no value of their own yet take that of all
    if (inliers >= 2)
        for (SatTrack* t : others) t->*out = swv / sw;
}

void TQVX_DataQuality::CloseArc(SatTrack& t) {
    auto& epochs = t.arc.epochs;
    for (int k = 0; k < kMpKinds; ++k) {
        std::vector<size_t> cuts{0};
        if (k == 2)
            for (size_t c : t.arc.cuts5)
                if (c > cuts.back() && c < epochs.size()) cuts.push_back(c);
        cuts.push_back(epochs.size());
        for (size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
            const size_t kind = static_cast<size_t>(k);
            double mean = 0;
            int count = 0;
            for (size_t i = cuts[piece]; i < cuts[piece + 1]; ++i)
                if (Has(epochs[i].mp[kind])) {
                    mean += epochs[i].mp[kind];
                    ++count;
                }
            if (count < s_.MinArcEpochs) continue;
            mean /= count;
            auto& sys = r_.MpBySystem[t.system][kind];
            for (size_t i = cuts[piece]; i < cuts[piece + 1]; ++i) {
                if (!Has(epochs[i].mp[kind])) continue;
                const double d = epochs[i].mp[kind] - mean;
                t.result.Mp[kind].SumSquares += d * d;
                ++t.result.Mp[kind].Count;
                sys.SumSquares += d * d;
                ++sys.Count;
                r_.Mp[kind].SumSquares += d * d;
                ++r_.Mp[kind].Count;
                if (s_.KeepSamples) r_.Samples[epochs[i].sample].Mp[kind] = static_cast<float>(d);
            }
        }
    }
    epochs.clear();
    t.arc.cuts5.clear();
}

// A receiver that keeps its clock within a millisecond of GPS time by
// jumps moves every code by the same 300 km at once: the median over the
// satellites of each code's second difference (a few hundred metres of
// range acceleration at most at 30 s) shows it. Codes after a jump are
// corrected by it, so that the other tests and the multipath see no step.
void TQVX_DataQuality::DetectClockJump(QualityEpoch& e) {
    const size_t n = times_.size();  // this epoch not yet among them
    if (n >= 2) {
        std::vector<double> d;
        for (const auto& s : e.Satellites) {
            const SatTrack* t = tracks_[s.Sat].get();
            if (!t || t->codeCount < 2 || t->codeTime[1] != times_[n - 1] || t->codeTime[0] != times_[n - 2]) continue;
            const QualityCarriers c = Select(s);
            if (!c.c1) continue;
            const double now = s.Bands[static_cast<size_t>(c.c1)].Code - codeCorrection_;
            d.push_back(now - 2 * t->code[1] + t->code[0]);
        }
        if (!d.empty()) {
            std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
            const double median = d[d.size() / 2];
            if (std::fabs(median) > s_.ClockJumpThreshold) {
                // receivers jump by whole milliseconds: the median, which
                // holds the satellites' range accelerations too, is rounded to
                // one when it is that close
                const double ms = 1e-3 * gnss::kSpeedOfLight, whole = std::round(median / ms) * ms;
                const double jump = std::fabs(median - whole) < 0.01 * ms ? whole : median;
                codeCorrection_ += jump;
                r_.ClockJumps.push_back({e.Time, std::round(jump / gnss::kSpeedOfLight * 1e6) / 1e3});
            }
        }
    }
    if (codeCorrection_ != 0)
        for (auto& s : e.Satellites)
            for (auto& b : s.Bands)
                if (Has(b.Code)) b.Code -= codeCorrection_;
}

namespace {

constexpr size_t kSlipHistory = 20, kNoiseSamples = 30, kLeastNoiseSamples = 5;

// The noise of a test from its last residuals (their median size), at
// least the floor; `unknown` while fewer than five are at hand.
double Noise(const std::vector<double>& residuals, double floor, double unknown,
             double ceiling = std::numeric_limits<double>::infinity()) {
    if (residuals.size() < kLeastNoiseSamples) return unknown;
    std::vector<double> a;
    for (double v : residuals) a.push_back(std::fabs(v));
    return std::clamp(Median(std::move(a)) / 0.6745, floor, ceiling);
}

void Keep(std::vector<double>& residuals, double v) {
    if (!Has(v)) return;
    residuals.push_back(v);
    if (residuals.size() > kNoiseSamples) residuals.erase(residuals.begin());
}

double Square(double v) { return v * v; }

}  // namespace

// A band's phase second difference at an epoch from the straight line
// through the satellite's last eight (its range acceleration, which changes
// slowly), in cycles; NaN while fewer than three are at hand.
double TQVX_DataQuality::PredictedSecondDifference(const SatTrack& t, int k, gnss::models::GpsTime time) {
    const auto& h = t.history;
    double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
    for (size_t i = h.size() > 8 ? h.size() - 8 : 0; i < h.size(); ++i)
        if (Has(h[i].td[k])) {
            const double u = static_cast<double>(h[i].time - time) / gnss::models::kTicksPerSecond;
            n += 1, st += u, sv += h[i].td[k], stt += u * u, stv += u * h[i].td[k];
        }
    const double det = n * stt - st * st;
    if (n < 3 || !(det > 0)) return kQualityNaN;
    return (stt * sv - st * stv) / det;  // the line's value at u = 0
}

TQVX_DataQuality::SlipResiduals TQVX_DataQuality::Residuals(const SatTrack& t, const SlipState& x) const {
    SlipResiduals r;
    r.sg = Noise(t.gRes, s_.GeometryFreeNoiseFloor, 0.01, s_.GeometryFreeNoiseCeiling);
    r.sw = Noise(t.wRes, s_.WideLaneNoiseFloor, 0.5);
    r.sc = Noise(t.cRes, s_.CodeMinusPhaseNoiseFloor, 1.0);
    for (int k = 0; k < 2; ++k) {
        r.sd[k] = Noise(t.dRes[k], s_.DopplerNoiseFloor, kQualityNaN);
        r.st[k] = Noise(t.tRes[k], s_.TimeDifferencedNoiseFloor, kQualityNaN);
    }
    const auto& h = t.history;
    if (h.empty()) return r;
    // a straight line through the last two values (one value: that value)
    const auto predicted = [&](double SlipState::*v) {
        const SlipState& b = h.back();
        if (h.size() < 2 || !Has(h[h.size() - 2].*v) || h[h.size() - 2].time == b.time) return b.*v;
        const SlipState& a = h[h.size() - 2];
        return b.*v + (b.*v - a.*v) * static_cast<double>(x.time - b.time) / static_cast<double>(b.time - a.time);
    };
    if (Has(x.gf)) r.g = x.gf - predicted(&SlipState::gf);
    if (Has(x.cmp)) r.c = x.cmp - predicted(&SlipState::cmp);
    if (Has(x.mw)) {
        double sum = 0;
        int n = 0;
        for (size_t i = h.size() > kSlipHistory ? h.size() - kSlipHistory : 0; i < h.size(); ++i)
            if (Has(h[i].mw)) sum += h[i].mw, ++n;
        if (n > 0) r.w = x.mw - sum / n;
    }
    for (int k = 0; k < 2; ++k)
        if (Has(x.td[k])) r.t[k] = x.td[k] - PredictedSecondDifference(t, k, x.time);
    // each band's phase change against the trapezoid of its Doppler, over one interval
    const SlipState& p = h.back();
    const double dt = static_cast<double>(x.time - p.time) / gnss::models::kTicksPerSecond;
    if (dt > 0 && dt <= 1.5 * Nominal())
        for (int k = 0; k < 2; ++k)
            if (Has(x.phase[k]) && Has(p.phase[k]) && Has(x.doppler[k]) && Has(p.doppler[k])) {
                r.dRaw[k] = x.phase[k] - p.phase[k] + (x.doppler[k] + p.doppler[k]) / 2 * dt;
                // the epoch's common part (the receiver clock's), metres on every carrier
                if (Has(t.dopplerCommon)) r.dRaw[k] -= t.dopplerCommon / (k == 0 ? t.lambda1 : t.lambda2);
                // less the level of the last ones: a receiver's clock drift,
                // which its phases hold and its Doppler may not, moves them all alike
                double level = 0;
                for (double v : t.dRaw[k]) level += v;
                r.d[k] = r.dRaw[k] - (t.dRaw[k].empty() ? 0 : level / static_cast<double>(t.dRaw[k].size()));
            }
    return r;
}

double TQVX_DataQuality::Score(const SlipResiduals& r) {
    double q = 0;
    if (Has(r.g)) q += Square(r.g / r.sg);
    if (Has(r.w)) q += Square(r.w / r.sw);
    if (Has(r.c)) q += Square(r.c / r.sc);
    for (int k = 0; k < 2; ++k) {
        if (Has(r.d[k]) && Has(r.sd[k])) q += Square(r.d[k] / r.sd[k]);
        if (Has(r.t[k]) && Has(r.st[k])) q += Square(r.t[k] / r.st[k]);
    }
    return q;
}

void TQVX_DataQuality::Accept(SatTrack& t, const SlipState& x, const SlipResiduals& r) {
    Keep(t.gRes, r.g);
    Keep(t.wRes, r.w);
    Keep(t.cRes, r.c);
    for (int k = 0; k < 2; ++k) {
        Keep(t.dRes[k], r.d[k]);
        Keep(t.tRes[k], r.t[k]);
        if (Has(r.dRaw[k])) {
            t.dRaw[k].push_back(r.dRaw[k]);
            if (t.dRaw[k].size() > 10) t.dRaw[k].erase(t.dRaw[k].begin());
        }
    }
    t.history.push_back(x);
    if (t.history.size() > kSlipHistory) t.history.erase(t.history.begin());
}

// The candidate epoch j and this one, both against the state before j: a
// slip of n1, n2 whole cycles moves the geometry-free phase of both by
// n1 l1 - n2 l2, their wide lane by n1 - n2, j's phase changes against the
// Doppler by n1 and n2 and, on one band, the code minus phase by -n1 l1.
// The pair of the best fit (near the combinations' own estimate, and the
// Doppler's) against no slip.
// The fit of a slip of n1, n2 whole cycles to the candidate's tests `a` and
// the next epoch's `b` (a chi-square); phasesOnly: the tests of the phases
// alone (no code in them, and the Doppler only on one band without second
// differences).
double TQVX_DataQuality::SlipChi(const SatTrack& t, const SlipResiduals& a, const SlipResiduals& b, double n1, double n2,
                                 bool phasesOnly) {
    const double l1 = t.lambda1, l2 = t.lambda2;
    const bool dual = t.dual;
    const bool rated = dual || (Has(a.t[0]) && Has(a.st[0]));
    double q = 0;
    if (dual) {
        const double G = n1 * l1 - n2 * l2, W = n1 - n2;
        if (Has(a.g)) q += Square((a.g - G) / a.sg);
        if (Has(b.g)) q += Square((b.g - G) / (2.5 * a.sg));  // two intervals' extrapolation
        if (Has(a.w) && !phasesOnly) q += Square((a.w - W) / a.sw);
        if (Has(b.w) && !phasesOnly) q += Square((b.w - W) / a.sw);
    } else if (!phasesOnly) {
        const double Cm = -n1 * l1;
        if (Has(a.c)) q += Square((a.c - Cm) / a.sc);
        if (Has(b.c)) q += Square((b.c - Cm) / (2.5 * a.sc));
    }
    const double n[2] = {n1, n2};
    for (int k = 0; k < (dual ? 2 : 1); ++k) {
        if (Has(a.d[k]) && Has(a.sd[k]) && !(phasesOnly && rated)) q += Square((a.d[k] - n[k]) / a.sd[k]);
        // the second difference holds the slip at j and takes it back at the next epoch
        if (Has(a.t[k]) && Has(a.st[k])) q += Square((a.t[k] - n[k]) / a.st[k]);
        if (Has(b.t[k]) && Has(a.st[k])) q += Square((b.t[k] + n[k]) / (1.5 * a.st[k]));
    }
    return q;
}

// The slips worth trying: near the combinations' own estimate of the
// cycles, the Doppler's and the second differences'.
std::vector<std::pair<double, double>> TQVX_DataQuality::SlipCandidates(const SatTrack& t, const SlipResiduals& a,
                                                                        const SlipResiduals& b) {
    const double l1 = t.lambda1, l2 = t.lambda2;
    const bool dual = t.dual;
    std::vector<std::pair<double, double>> pairs;
    const bool doppler = Has(a.d[0]) && Has(a.sd[0]) && a.sd[0] < 1;
    const bool rate = Has(a.t[0]) && Has(a.st[0]) && a.st[0] < 1;
    if (dual) {
        double W0 = 0;
        if (Has(a.w))
            W0 = std::round(Has(b.w) ? (a.w + b.w) / 2 : a.w);
        else if (doppler && Has(a.d[1]))
            W0 = std::round(a.d[0]) - std::round(a.d[1]);
        const double g = Has(a.g) ? a.g : 0;
        for (double W = W0 - 1; W <= W0 + 1; ++W) {
            const double n1 = (g - l2 * W) / (l1 - l2);
            pairs.emplace_back(std::floor(n1), std::floor(n1) - W);
            pairs.emplace_back(std::ceil(n1), std::ceil(n1) - W);
        }
        if (doppler) {
            pairs.emplace_back(std::round(a.d[0]), std::round(a.d[0]) - W0);
            if (Has(a.d[1])) pairs.emplace_back(std::round(a.d[0]), std::round(a.d[1]));
        }
        if (rate) {
            pairs.emplace_back(std::round(a.t[0]), std::round(a.t[0]) - W0);
            if (Has(a.t[1])) pairs.emplace_back(std::round(a.t[0]), std::round(a.t[1]));
        }
    } else {
        const double n = Has(a.c) ? -a.c / l1 : 0;
        pairs.emplace_back(std::floor(n), 0);
        pairs.emplace_back(std::ceil(n), 0);
        if (doppler)
            for (double k = -1; k <= 1; ++k) pairs.emplace_back(std::round(a.d[0]) + k, 0);
        if (rate)
            for (double k = -1; k <= 1; ++k) pairs.emplace_back(std::round(a.t[0]) + k, 0);
    }
    return pairs;
}

// A slip (or a break, of no whole cycles) at the candidate epoch: counted on
// the satellite or, of the third carrier, on its pair's track; the arc's
// multipath closed before it.
void TQVX_DataQuality::RecordSlip(SatTrack& t, const SlipState& state, const SlipResiduals& a, std::pair<double, double> best,
                                  bool slipped) {
    const double l1 = t.lambda1;
    const bool dual = t.dual;
    QualitySlip slip;
    slip.Time = state.time;
    slip.Sat = t.sat;
    slip.GeometryFreeJump = a.g;
    slip.WideLaneJump = a.w;
    slip.CodeMinusPhaseJump = a.c;
    slip.Cycles1 = static_cast<int>(best.first);
    slip.Cycles2 = static_cast<int>(best.second);
    // on one band the cycles are known where a test of the phase alone
    // (second difference, Doppler) or a code of little noise pins them
    const bool pinned = dual || (Has(a.t[0]) && Has(a.st[0]) && a.st[0] < 0.25) ||
                        (Has(a.d[0]) && Has(a.sd[0]) && a.sd[0] < 0.25) || a.sc < 0.25 * l1;
    slip.Whole = slipped && pinned;
    slip.Second = t.owner ? 5 : t.dual ? 2 : 0;
    if (Has(a.g) && std::fabs(a.g) > 3 * a.sg) slip.Tests |= qsGeometryFree;
    if (Has(a.w) && std::fabs(a.w) > 3 * a.sw) slip.Tests |= qsWideLane;
    if (Has(a.c) && std::fabs(a.c) > 3 * a.sc) slip.Tests |= qsCodeMinusPhase;
    for (int k = 0; k < 2; ++k) {
        if (Has(a.d[k]) && Has(a.sd[k]) && std::fabs(a.d[k]) > 3 * a.sd[k]) slip.Tests |= qsDoppler;
        if (Has(a.t[k]) && Has(a.st[k]) && std::fabs(a.t[k]) > 3 * a.st[k]) slip.Tests |= qsTimeDifferenced;
    }
    if (SatTrack* o = t.owner) {
        // the third carrier's: the MP5 series begins again at j; a slip
        // the pair's tests gave j already is not counted twice
        slip.Cycles2 = 0;
        slip.Cycles5 = static_cast<int>(best.second);
        if (!o->arc.epochs.empty()) o->arc.cuts5.push_back(o->arc.epochs.size() - 1);
        const bool counted = !r_.Slips.empty() && r_.Slips.back().Sat == t.sat && r_.Slips.back().Time == slip.Time;
        if (!counted) {
            r_.Slips.push_back(slip);
            ++o->result.Slips;
        }
    } else {
        r_.Slips.push_back(slip);
        ++t.result.Slips;
        // the arc's multipath ends before j, whose epoch begins the next one
        const Arc::Epoch moved = t.arc.epochs.back();
        t.arc.epochs.pop_back();
        CloseArc(t);
        t.arc.epochs.push_back(moved);
    }
}

void TQVX_DataQuality::Decide(SatTrack& t, SlipState& now) {
    SatTrack::Candidate cd = t.candidate;
    t.candidate.set = false;
    const SlipResiduals& a = cd.r;
    SlipResiduals b = Residuals(t, now);  // the history still ends before j
    const bool dual = t.dual;
    const auto chi = [&](double n1, double n2, bool phasesOnly = false) { return SlipChi(t, a, b, n1, n2, phasesOnly); };
    const std::vector<std::pair<double, double>> pairs = SlipCandidates(t, a, b);
    const double none = chi(0, 0);
    std::pair<double, double> best{0, 0};
    double fit = none;
    for (const auto& [n1, n2] : pairs)
        if (const double q = chi(n1, n2); (n1 != 0 || n2 != 0) && q < fit) fit = q, best = {n1, n2};
    const bool slipped = (best.first != 0 || best.second != 0) && none - fit > s_.SlipTest && fit < s_.SlipFit;
    // phases that jump beyond their noise by no whole cycles (a receiver
    // that lost the carrier, or one phase of a pair that is not tracked
    // through) break the arc as a slip does: by more than any noise of
    // theirs, the geometry-free phase by more than its noise ceiling, a
    // band's second difference by more than a cycle
    bool jumped = false;
    if (Has(a.g) && std::fabs(a.g) > s_.GeometryFreeNoiseCeiling) jumped = true;
    for (int k = 0; k < 2; ++k)
        if (Has(a.t[k]) && std::fabs(a.t[k]) > 1) jumped = true;
    if (!dual && !Has(a.t[0]) && Has(a.d[0]) && std::fabs(a.d[0]) > 1) jumped = true;
    const bool broken = !slipped && jumped && chi(0, 0, true) > s_.SlipTest && fit >= s_.SlipFit;
    if (slipped || broken) {
        if (broken) best = {0, 0};
        RecordSlip(t, cd.state, a, best, slipped);
        // the second differences through j keep the slip out of the ones to come
        const double n[2] = {best.first, best.second};
        for (int k = 0; k < 2; ++k) {
            cd.state.td[k] = broken ? kQualityNaN : cd.state.td[k] - n[k];
            now.td[k] = broken ? kQualityNaN : now.td[k] + n[k];
        }
        t.history.assign(1, cd.state);
        return;
    }
    Accept(t, cd.state, a);
}

void TQVX_DataQuality::TestSlip(SatTrack& t, SlipState now) {
    if (t.candidate.set) Decide(t, now);
    const SlipResiduals r = Residuals(t, now);
    if (t.history.size() >= 2 && Score(r) > s_.SlipCandidate) {
        t.candidate.set = true;
        t.candidate.state = now;
        t.candidate.r = r;
        return;
    }
    Accept(t, now, r);
}

// The satellite's last two phases and this epoch one interval apart each.
bool TQVX_DataQuality::EvenlySpaced(const SatTrack& t, gnss::models::GpsTime now) const {
    if (t.phaseCount < 2) return false;
    const gnss::models::GpsTime step = now - t.phaseTime[1];
    return step > 0 && step == t.phaseTime[1] - t.phaseTime[0] &&
           static_cast<double>(step) / gnss::models::kTicksPerSecond <= 1.5 * Nominal();
}

// An epoch that stood out and is still waiting for its decision when its
// arc ends gives no multipath (its MP5 alone for a third carrier's).
void TQVX_DataQuality::DropPending(SatTrack& t) {
    if (!t.candidate.set) return;
    t.candidate.set = false;
    SatTrack& o = t.owner ? *t.owner : t;
    for (auto e = o.arc.epochs.rbegin(); e != o.arc.epochs.rend(); ++e)
        if (e->time == t.candidate.state.time) {
            if (t.owner)
                e->mp[2] = kQualityNaN;
            else
                e->mp.fill(kQualityNaN);
            break;
        }
}

// One epoch of a track's slip tests on carriers c (a pair, or one band with
// its code): true when the epoch begins a new arc of the track; `tested`
// when it had phases to test.
bool TQVX_DataQuality::SlipEpoch(SatTrack& t, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time,
                                 double arcGap, bool& tested) {
    const auto& b = s.Bands;
    const bool dual = c.p1 && c.p2;
    const bool single = c.p1 && !c.p2 && c.c1;
    bool newArc =
        !t.any || !(c == t.carriers) || dual != t.dual ||
        (arcGap > 0 && (static_cast<double>(time) - static_cast<double>(t.last)) / gnss::models::kTicksPerSecond > arcGap);
    if (!dual && !single) newArc = true;
    t.any = true;
    t.last = time;
    if (newArc) {
        DropPending(t);
        t.carriers = c;
        t.dual = dual;
        t.history.clear();
        t.gRes.clear(), t.wRes.clear(), t.cRes.clear(), t.dRes[0].clear(), t.dRes[1].clear();
        t.dRaw[0].clear(), t.dRaw[1].clear();
        t.tRes[0].clear(), t.tRes[1].clear();
        t.phaseCount = 0;
    }
    tested = dual || single;
    if (!tested) return newArc;

    const double f1 = b[static_cast<size_t>(c.p1)].Frequency;
    const double l1 = b[static_cast<size_t>(c.p1)].Phase;
    double l2 = kQualityNaN;
    SlipState now;
    now.time = time;
    t.lambda1 = gnss::kSpeedOfLight / f1;
    now.phase[0] = l1 / t.lambda1;
    now.doppler[0] = b[static_cast<size_t>(c.p1)].Doppler;
    if (dual) {
        const double f2 = b[static_cast<size_t>(c.p2)].Frequency;
        l2 = b[static_cast<size_t>(c.p2)].Phase;
        t.lambda2 = gnss::kSpeedOfLight / f2;
        now.phase[1] = l2 / t.lambda2;
        now.doppler[1] = b[static_cast<size_t>(c.p2)].Doppler;
        now.gf = l1 - l2;
        if (c.c1 && c.c2) {
            const double p1 = b[static_cast<size_t>(c.c1)].Code, p2 = b[static_cast<size_t>(c.c2)].Code;
            const double wideLane = gnss::kSpeedOfLight / (f1 - f2);
            now.mw = ((f1 * l1 - f2 * l2) / (f1 - f2) - (f1 * p1 + f2 * p2) / (f1 + f2)) / wideLane;
        }
    } else {
        now.cmp = b[static_cast<size_t>(c.c1)].Code - l1;
    }
    const double phases[2] = {l1, l2};
    if (Has(t.phaseCommon) && EvenlySpaced(t, time))
        for (int k = 0; k < (dual ? 2 : 1); ++k)
            now.td[k] = (phases[k] - 2 * t.phaseAt[1][k] + t.phaseAt[0][k] - t.phaseCommon) / (k == 0 ? t.lambda1 : t.lambda2);
    if (t.phaseCount == 2) {
        t.phaseTime[0] = t.phaseTime[1];
        t.phaseAt[0][0] = t.phaseAt[1][0], t.phaseAt[0][1] = t.phaseAt[1][1];
    }
    const int at = t.phaseCount == 2 ? 1 : t.phaseCount;
    t.phaseTime[at] = time;
    t.phaseAt[at][0] = l1, t.phaseAt[at][1] = l2;
    t.phaseCount = std::min(t.phaseCount + 1, 2);
    if (!newArc)
        TestSlip(t, now);
    else
        t.history.push_back(now);
    return newArc;
}

// What every satellite's phase change against its Doppler and its
// phase second difference share at this epoch (the receiver clock's
// drift, which the phases hold and the Doppler of many receivers does
// not, and its wander): of the other satellites' residuals against their
// own, in metres (SharedParts).
void TQVX_DataQuality::SharedClockParts(const QualityEpoch& e) {
    std::vector<SharedPart> doppler, phase, raw;
    std::vector<SatTrack*> unpredicted;
    const gnss::models::GpsTime previous = times_.size() >= 2 ? times_[times_.size() - 2] : 0;
    for (const auto& s : e.Satellites) {
        SatTrack* t = s.Sat ? tracks_[s.Sat].get() : nullptr;
        if (!t) continue;
        t->dopplerCommon = t->phaseCommon = kQualityNaN;
        if (t->lambda1 <= 0) continue;
        const QualityCarriers c = Select(s);
        if (!(c == t->carriers) || !c.p1) continue;
        const QualitySignal& g = s.Bands[static_cast<size_t>(c.p1)];
        // the satellite's state at the previous epoch, accepted or waiting for its decision
        const SlipState* last = t->candidate.set ? &t->candidate.state : t->history.empty() ? nullptr : &t->history.back();
        if (last && last->time == previous) {
            const SlipState& h = *last;
            if (Has(g.Phase) && Has(g.Doppler) && Has(h.phase[0]) && Has(h.doppler[0])) {
                const double dt = static_cast<double>(e.Time - previous) / gnss::models::kTicksPerSecond;
                double level = 0;
                for (double v : t->dRaw[0]) level += v;
                if (!t->dRaw[0].empty()) level /= static_cast<double>(t->dRaw[0].size());
                const double d = g.Phase / t->lambda1 - h.phase[0] + (g.Doppler + h.doppler[0]) / 2 * dt - level;
                doppler.push_back({t, d * t->lambda1, Noise(t->dRes[0], s_.DopplerNoiseFloor, 0.5) * t->lambda1});
            }
        }
        if (EvenlySpaced(*t, e.Time) && Has(g.Phase)) {
            const double s2 = g.Phase - 2 * t->phaseAt[1][0] + t->phaseAt[0][0];
            raw.push_back({t, s2, 0});
            const double predicted = PredictedSecondDifference(*t, 0, e.Time);
            if (!Has(predicted))
                unpredicted.push_back(t);
            else
                // a satellite of few second differences yet has no noise of its own: it weighs little
                phase.push_back(
                    {t, s2 - predicted * t->lambda1, Noise(t->tRes[0], s_.TimeDifferencedNoiseFloor, 20) * t->lambda1});
        }
    }
    SharedParts(doppler, &SatTrack::dopplerCommon);
    // while fewer than three satellites have second differences of their
    // own (the arcs' first epochs), of the second differences themselves
    if (phase.size() >= 3)
        SharedParts(phase, &SatTrack::phaseCommon, unpredicted);
    else
        SharedParts(raw, &SatTrack::phaseCommon);
}

// A satellite's observations by band: present where the orbits expect it,
// its signal strengths by elevation bin and above the mask.
void TQVX_DataQuality::CountBands(const QualitySatellite& s, int bin, bool expected, bool aboveMask) {
    for (int b = 1; b <= 6; ++b) {
        const QualitySignal& g = s.Bands[static_cast<size_t>(b)];
        const bool code = Has(g.Code), phase = Has(g.Phase), snr = Has(g.Snr) && g.Snr > 0;
        if (!code && !phase && !snr) continue;
        QualityBandResult& br = bands_[{s.System, b}];
        br.System = s.System;
        br.Band = b;
        if ((code || phase) && expected) ++br.Present;
        if (snr) {
            QualityRms& cell = br.SnrByBin[bin];
            cell.SumSquares += g.Snr;
            ++cell.Count;
            if (aboveMask) {
                br.SnrSum += g.Snr;
                ++br.SnrCount;
            }
        }
    }
}

// The satellite's track, new at its first epoch above the mask.
TQVX_DataQuality::SatTrack& TQVX_DataQuality::TrackOf(const QualitySatellite& s) {
    auto& slot = tracks_[s.Sat];
    if (!slot) {
        slot = std::make_unique<SatTrack>();
        slot->sat = s.Sat;
        slot->system = s.System;
        slot->result.Sat = s.Sat;
    }
    return *slot;
}

// carrier-1 code history for the clock-jump test
void TQVX_DataQuality::KeepCode(SatTrack& t, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time) {
    const auto& b = s.Bands;
    if (c.c1) {
        if (t.codeCount == 2) {
            t.codeTime[0] = t.codeTime[1];
            t.code[0] = t.code[1];
        }
        const int at = t.codeCount == 2 ? 1 : t.codeCount;
        t.codeTime[at] = time;
        t.code[at] = b[static_cast<size_t>(c.c1)].Code;
        t.codeCount = std::min(t.codeCount + 1, 2);
    }
}

// a third carrier beside the pair: its own tests, whose slips cut the MP5 series alone
void TQVX_DataQuality::TestThirdCarrier(SatTrack& t, const QualitySatellite& s, const QualityCarriers& c,
                                        gnss::models::GpsTime time, double arcGap) {
    if (!t.third) {
        t.third = std::make_unique<SatTrack>();
        t.third->sat = t.sat;
        t.third->system = t.system;
        t.third->owner = &t;
    }
    QualityCarriers c5 = c;
    c5.p2 = 5, c5.c2 = c.c5;
    t.third->dopplerCommon = t.dopplerCommon;
    t.third->phaseCommon = t.phaseCommon;
    bool thirdTested = false;
    if (SlipEpoch(*t.third, s, c5, time, arcGap, thirdTested)) t.arc.cuts5.push_back(t.arc.epochs.size());
}

// multipath of this epoch, the arc's mean removed when it closes
void TQVX_DataQuality::AddMultipath(SatTrack& t, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time,
                                    bool known) {
    const auto& b = s.Bands;
    const bool dual = t.dual;
    const double f1 = b[static_cast<size_t>(c.p1)].Frequency, l1 = b[static_cast<size_t>(c.p1)].Phase;
    const double f2 = dual ? b[static_cast<size_t>(c.p2)].Frequency : 0,
                 l2 = dual ? b[static_cast<size_t>(c.p2)].Phase : kQualityNaN;
    Arc::Epoch epoch;
    epoch.time = time;
    if (s_.KeepSamples) {
        QualitySample q;
        q.Time = time;
        q.Sat = s.Sat;
        q.Elevation = known ? static_cast<float>(s.Elevation) : std::nanf("");
        q.Mp.fill(std::nanf(""));
        const double snr = b[static_cast<size_t>(c.p1)].Snr;
        q.Snr1 = Has(snr) && snr > 0 ? static_cast<float>(snr) : std::nanf("");
        epoch.sample = r_.Samples.size();
        r_.Samples.push_back(q);
    }
    if (dual && c.p2 != 5 && c.c1) epoch.mp[0] = MpFirst(b[static_cast<size_t>(c.c1)].Code, l1, l2, f1, f2);
    if (dual && c.p2 != 5 && c.c2) epoch.mp[1] = MpSecond(b[static_cast<size_t>(c.c2)].Code, l1, l2, f1, f2);
    if (c.p5) {
        const double f5 = b[5].Frequency, l5 = b[5].Phase;
        if (c.p2 == 5 && c.c1) epoch.mp[0] = MpFirst(b[static_cast<size_t>(c.c1)].Code, l1, l5, f1, f5);
        if (c.c5) epoch.mp[2] = MpSecond(b[5].Code, l1, l5, f1, f5);
    }
    t.arc.epochs.push_back(epoch);
}

void TQVX_DataQuality::Add(QualityEpoch& e) {
    if (!times_.empty()) {
        const double step = (static_cast<double>(e.Time) - static_cast<double>(times_.back())) / gnss::models::kTicksPerSecond;
        if (step <= 0) return;  // out of order or repeated: not this computation's to judge
        if (minStep_ == 0 || step < minStep_) minStep_ = step;
    }
    DetectClockJump(e);
    times_.push_back(e.Time);
    ++r_.Epochs;

    gnss::models::SatSet expected;
    if (orbits_)
        for (gnss::models::SatNumber sat : e.Expected) {
            if (expected.test(sat)) continue;
            expected.set(sat);
            const int system = gnss::models::SatNumberToSystem(sat);
            if (system >= 1 && system <= 8) ++expectedBySystem_[static_cast<size_t>(system)];
        }
    const double arcGap = Nominal() * s_.ArcGapIntervals;
    SharedClockParts(e);

    for (const auto& s : e.Satellites) {
        if (s.Sat == 0) continue;
        ++r_.SatelliteEpochs;
        const bool known = std::isfinite(s.Elevation) && std::fabs(s.Elevation) <= 90;
        if (known) r_.ElevationsKnown = true;
        const int bin = known ? static_cast<int>(std::floor(s.Elevation / s_.SnrBinDegrees) * s_.SnrBinDegrees) : -1;
        // The band's figures are those above the mask: the satellites the
        // orbits expect, and of an elevation at or above the mask where it
        // is known; the elevation bins keep every observation.
        const bool expectedHere = !orbits_ || expected.test(s.Sat);
        const bool aboveMask = expectedHere && (!known || s.Elevation >= s_.ElevationMask);
        CountBands(s, bin, expectedHere, aboveMask);
        if (known && s.Elevation < s_.ElevationMask) continue;

        SatTrack& t = TrackOf(s);
        ++t.result.Epochs;
        const QualityCarriers c = Select(s);
        const auto& b = s.Bands;
        KeepCode(t, s, c, e.Time);

        // an epoch of the arc's first carrier without its second (a receiver
        // that drops a band for a moment) is a gap of the arc, not a new
        // arc of one band: the pair goes on when the band is back in time
        if (t.any && t.dual && c.p1 == t.carriers.p1 && c.p2 != t.carriers.p2 &&
            !Has(b[static_cast<size_t>(t.carriers.p2)].Phase) &&
            (static_cast<double>(e.Time) - static_cast<double>(t.last)) / gnss::models::kTicksPerSecond <= arcGap)
            continue;
        bool tested = false;
        if (SlipEpoch(t, s, c, e.Time, arcGap, tested)) {
            if (t.third) DropPending(*t.third);
            CloseArc(t);
        }
        if (!tested) continue;
        ++r_.PhaseEpochs;
        const bool dual = t.dual;
        if (dual) {
            ++t.result.DualPhaseEpochs;
            ++r_.DualPhaseEpochs;
        }
        if (dual && c.p5 && c.p2 != 5) TestThirdCarrier(t, s, c, e.Time, arcGap);
        AddMultipath(t, s, c, e.Time, known);
    }
}

QualityResult TQVX_DataQuality::Finish() {
    for (auto& t : tracks_)
        if (t) {
            if (t->third) DropPending(*t->third);
            DropPending(*t);
            CloseArc(*t);
            r_.Satellites.push_back(t->result);
        }
    tracks_.clear();
    for (auto& [key, b] : bands_) {
        b.Expected = orbits_ ? expectedBySystem_[static_cast<size_t>(key.first)] : -1;
        r_.Bands.push_back(b);
    }
    r_.OrbitsKnown = orbits_;
    r_.Interval = minStep_;
    if (!times_.empty()) {
        r_.First = times_.front();
        r_.Last = times_.back();
        auto span = [](gnss::models::GpsTime a, gnss::models::GpsTime b) {
            return (static_cast<double>(b) - static_cast<double>(a)) / gnss::models::kTicksPerSecond;
        };
        const double epochs = minStep_ > 0 ? span(r_.First, r_.Last) / minStep_ + 1 : 1;
        r_.ExpectedEpochs = epochs < 9e15 ? std::llround(epochs) : -1;
        for (size_t i = 1; i < times_.size(); ++i)
            if (span(times_[i - 1], times_[i]) > s_.GapIntervals * minStep_) r_.Gaps.push_back({times_[i - 1], times_[i]});
    }
    std::stable_sort(r_.Slips.begin(), r_.Slips.end(), [](const QualitySlip& a, const QualitySlip& b) {
        return a.Time != b.Time ? a.Time < b.Time : a.Sat < b.Sat;
    });
    QualityResult out = std::move(r_);
    r_ = QualityResult{};
    return out;
}

}  // namespace gnss::quality
