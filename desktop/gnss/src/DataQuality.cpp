#include "gnss/DataQuality.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qvx {

namespace {

// Bands that may carry the first carrier, in the order they are taken, and
// those that may carry the second (the third carrier is band 5).
constexpr int kFirstBands[] = {1, 2, 6};
constexpr int kSecondBands[] = {4, 3};

bool Has(double v) { return !std::isnan(v); }

struct Carriers {
    int p1 = 0, c1 = 0;  // phase and code band of carrier 1
    int p2 = 0, c2 = 0;  // of carrier 2 (band 4 or 3, else band 5)
    int p5 = 0, c5 = 0;  // of carrier 5
    bool operator==(const Carriers& o) const { return p1 == o.p1 && p2 == o.p2; }
};

Carriers Select(const QualitySatellite& s) {
    Carriers c;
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
        if (Has(b[c.p2].Code)) c.c2 = c.p2;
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

// The straight-line prediction at t from up to two earlier values.
double Predict(const gnss::models::GpsTime* times, const double* values, int count, gnss::models::GpsTime t) {
    double p = values[count - 1];
    if (count == 2 && times[1] != times[0])
        p += (values[1] - values[0]) * static_cast<double>(t - times[1]) / static_cast<double>(times[1] - times[0]);
    return p;
}

void Push(gnss::models::GpsTime* times, double* values, int& count, gnss::models::GpsTime t, double v) {
    if (count == 2) {
        times[0] = times[1];
        values[0] = values[1];
    }
    const int at = count == 2 ? 1 : count;
    times[at] = t;
    values[at] = v;
    count = std::min(count + 1, 2);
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
    return Slips.empty() ? 0 : static_cast<double>(DualPhaseEpochs) / static_cast<double>(Slips.size());
}

struct TQVX_DataQuality::Arc {
    // One epoch of the arc: its raw multipath values (NaN none) with the
    // index of its sample, and the wide lane (cycles) and geometry-free
    // phase (m) that the search for small wide-lane slips reads.
    struct Epoch {
        gnss::models::GpsTime time = 0;
        size_t sample = 0;
        std::array<double, kMpKinds> mp{kQualityNaN, kQualityNaN, kQualityNaN};
        double mw = kQualityNaN, gf = kQualityNaN;
    };
    std::vector<Epoch> epochs;
    double lambda1 = 0, lambda2 = 0;  // m, the two carriers' wavelengths
};

struct TQVX_DataQuality::SatTrack {
    gnss::models::SatNumber sat = 0;
    int system = 0;
    gnss::models::GpsTime last = 0;
    bool any = false;
    Carriers carriers;
    bool dual = false;
    // geometry-free history since the arc began or the last slip
    int gfCount = 0;
    gnss::models::GpsTime gfTime[2] = {0, 0};
    double gf[2] = {0, 0};
    // Melbourne-Wuebbena running mean
    double mwSum = 0;
    int64_t mwCount = 0;
    // single band: code minus phase history since the arc began or the last slip
    int cmpCount = 0;
    gnss::models::GpsTime cmpTime[2] = {0, 0};
    double cmp[2] = {0, 0};
    // a wide-lane jump waiting for the next epoch to tell a slip from a code outlier
    struct Pending {
        bool set = false;
        QualitySlip slip;
        double value = 0;  // the jumped wide-lane (cycles) or code minus phase (m)
    } pending;
    // codes of carrier 1 at the last two epochs of the satellite, corrected
    gnss::models::GpsTime codeTime[2] = {0, 0};
    double code[2] = {0, 0};
    int codeCount = 0;
    Arc arc;
    QualitySatelliteResult result;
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

// The search for wide-lane slips the epoch tests cannot see, on the
// Melbourne-Wuebbena combination m and the geometry-free phase g of the
// epochs of one arc that have both. A slip of n1, n2 cycles moves m by
// n1 - n2 and g by n1 l1 - n2 l2: (5, 4) on GPS L1/L2 by one cycle and
// -0.025 m, below the per-epoch thresholds (2 cycles, 0.05 m). It shows
// as a step of m between the means of the epochs after and before it, and
// as a jump of g at the very epoch that fits whole cycles of both.
class WideLaneSteps {
public:
    WideLaneSteps(const QualitySettings& s, std::vector<double> m, std::vector<double> g, double l1, double l2)
        : s_(s), m_(std::move(m)), g_(std::move(g)), l1_(l1), l2_(l2) {
        noise_ = WideLaneNoise(0, m_.size());
        std::vector<double> jumps;
        for (size_t i = 1; i < g_.size(); ++i) jumps.push_back(std::fabs(Jump(i, 0, g_.size())));
        jumpNoise_ = Median(jumps) / 0.6745;
    }

    // Where slips begin (indices into m), ascending, with the step of m
    // (cycles) and the jump of g (m) of each. One pass over the arc: each
    // epoch's step against the threshold, the peaks (the largest within
    // the window either side) tried in turn.
    struct Step {
        size_t at;
        double wideLane, geometryFree;
    };
    std::vector<Step> Find() const {
        std::vector<Step> out;
        const size_t n = m_.size(), window = Window();
        if (n < 2 * kLeast) return out;
        std::vector<double> ratio(n, 0), step(n, 0);
        for (size_t j = kLeast; j + kLeast <= n; ++j) {
            size_t K = 0;
            step[j] = StepAt(j, K);
            ratio[j] = std::fabs(step[j]) / Threshold(noise_, K);
        }
        for (size_t j = kLeast; j + kLeast <= n; ++j) {
            if (ratio[j] <= 1) continue;
            bool peak = true;
            for (size_t q = j > window ? j - window : 0; q < n && q <= j + window && peak; ++q)
                peak = q == j || (q < j ? ratio[q] < ratio[j] : ratio[q] <= ratio[j]);
            if (!peak) continue;
            if (auto slip = Confirm(j, step[j])) out.push_back(*slip);
        }
        return out;
    }

private:
    static constexpr size_t kLeast = 3;       // epochs on either side of a step
    static constexpr size_t kNear = 3;        // where g's jump may be, from m's step
    static constexpr size_t kNeighbours = 4;  // the changes of g that give its drift

    size_t Window() const { return static_cast<size_t>(std::max(s_.WideLaneStepEpochs, 1)); }
    // One epoch's noise of m within [lo, hi), from the median of its changes.
    double WideLaneNoise(size_t lo, size_t hi) const {
        std::vector<double> d;
        for (size_t i = lo + 1; i < hi; ++i) d.push_back(std::fabs(m_[i] - m_[i - 1]));
        return Median(d) / 0.6745 / std::sqrt(2.0);
    }
    // g's change into epoch i against the median change of its neighbours
    // within [lo, hi): the ionosphere's drift taken off.
    double Jump(size_t i, size_t lo, size_t hi) const {
        std::vector<double> near;
        for (size_t q = std::max(lo + 1, i > kNeighbours ? i - kNeighbours : 0); q < hi && q <= i + kNeighbours; ++q)
            if (q != i) near.push_back(g_[q] - g_[q - 1]);
        return g_[i] - g_[i - 1] - Median(near);
    }
    // The mean of m over the K epochs from j less that over the K before.
    double StepAt(size_t j, size_t& K) const {
        K = std::min({Window(), j, m_.size() - j});
        double after = 0, before = 0;
        for (size_t q = 0; q < K; ++q) {
            after += m_[j + q];
            before += m_[j - 1 - q];
        }
        return (after - before) / static_cast<double>(K);
    }
    double Threshold(double noise, size_t K) const {
        return std::max(s_.WideLaneStepCycles, s_.WideLaneStepSigmas * noise * std::sqrt(2.0 / static_cast<double>(K)));
    }

    // The step at j a slip? Near it the noise may be the arc's worst (a
    // rising or setting satellite): both tests take the larger of the
    // arc's and the window's. Then g must jump near j, clear of its noise,
    // by what whole cycles of the step's wide lane give.
    std::optional<Step> Confirm(size_t j, double step) const {
        const size_t n = m_.size(), window = Window();
        const size_t lo = j > window ? j - window : 0, hi = std::min(n, j + window);
        size_t K = 0;
        StepAt(j, K);
        if (std::fabs(step) <= Threshold(std::max(noise_, WideLaneNoise(lo, hi)), K)) return std::nullopt;
        std::vector<double> jumps;
        for (size_t q = lo + 1; q < hi; ++q)
            if (q + kNear < j || q > j + kNear) jumps.push_back(std::fabs(Jump(q, lo, hi)));
        const double jumpNoise = std::max(jumpNoise_, Median(jumps) / 0.6745);
        // the epoch near the step where g jumps most (the first of equals)
        size_t at = j;
        double jump = 0;
        bool first = true;
        for (size_t q = std::max<size_t>(1, j > kNear ? j - kNear : 0); q <= std::min(n - 1, j + kNear); ++q) {
            const double J = Jump(q, 0, n);
            if (first || std::fabs(J) > std::fabs(jump)) {
                jump = J;
                at = q;
                first = false;
            }
        }
        const double wide = std::round(step);
        const double n1 = std::round((jump - l2_ * wide) / (l1_ - l2_));
        const double misfit = std::fabs(jump - ((l1_ - l2_) * n1 + l2_ * wide));
        if (wide == 0 || std::fabs(jump) < std::max(s_.WideLaneStepJump, 4 * jumpNoise) ||
            misfit >= std::clamp(jumpNoise, 0.004, 0.008))
            return std::nullopt;
        return Step{at, StepAt(at, K), jump};
    }

    const QualitySettings& s_;
    std::vector<double> m_, g_;
    double l1_, l2_;
    double noise_ = 0, jumpNoise_ = 0;
};

}  // namespace

void TQVX_DataQuality::CloseArc(SatTrack& t) {
    auto& epochs = t.arc.epochs;
    // The small wide-lane slips within the arc split it as the epoch tests' do.
    std::vector<size_t> cuts{0};
    {
        std::vector<size_t> index;
        std::vector<double> m, g;
        for (size_t i = 0; i < epochs.size(); ++i)
            if (Has(epochs[i].mw) && Has(epochs[i].gf)) {
                index.push_back(i);
                m.push_back(epochs[i].mw);
                g.push_back(epochs[i].gf);
            }
        if (t.arc.lambda1 > 0 && t.arc.lambda2 > 0 && t.arc.lambda1 != t.arc.lambda2)
            for (const auto& step : WideLaneSteps(s_, std::move(m), std::move(g), t.arc.lambda1, t.arc.lambda2).Find()) {
                QualitySlip slip;
                slip.Time = epochs[index[step.at]].time;
                slip.Sat = t.sat;
                slip.Tests = qsWideLane;
                slip.WideLaneJump = step.wideLane;
                slip.GeometryFreeJump = step.geometryFree;
                r_.Slips.push_back(slip);
                ++t.result.Slips;
                cuts.push_back(index[step.at]);
            }
    }
    cuts.push_back(epochs.size());
    for (size_t piece = 0; piece + 1 < cuts.size(); ++piece)
        for (int k = 0; k < kMpKinds; ++k) {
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
    epochs.clear();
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
            const Carriers c = Select(s);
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

    for (const auto& s : e.Satellites) {
        if (s.Sat == 0) continue;
        ++r_.SatelliteEpochs;
        const bool known = std::isfinite(s.Elevation) && std::fabs(s.Elevation) <= 90;
        if (known) r_.ElevationsKnown = true;
        const int bin = known ? static_cast<int>(std::floor(s.Elevation / s_.SnrBinDegrees) * s_.SnrBinDegrees) : -1;
        // The band's figures are those above the mask: the satellites the
        // orbits expect, and of an elevation at or above the mask where it
        // is known; the elevation bins keep every observation.
        const bool aboveMask = (!orbits_ || expected.test(s.Sat)) && (!known || s.Elevation >= s_.ElevationMask);
        for (int b = 1; b <= 6; ++b) {
            const QualitySignal& g = s.Bands[static_cast<size_t>(b)];
            const bool code = Has(g.Code), phase = Has(g.Phase), snr = Has(g.Snr) && g.Snr > 0;
            if (!code && !phase && !snr) continue;
            QualityBandResult& br = bands_[{s.System, b}];
            br.System = s.System;
            br.Band = b;
            if ((code || phase) && (!orbits_ || expected.test(s.Sat))) ++br.Present;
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
        if (known && s.Elevation < s_.ElevationMask) continue;

        auto& slot = tracks_[s.Sat];
        if (!slot) {
            slot = std::make_unique<SatTrack>();
            slot->sat = s.Sat;
            slot->system = s.System;
            slot->result.Sat = s.Sat;
        }
        SatTrack& t = *slot;
        ++t.result.Epochs;
        const Carriers c = Select(s);
        const auto& b = s.Bands;

        // carrier-1 code history for the clock-jump test
        if (c.c1) {
            if (t.codeCount == 2) {
                t.codeTime[0] = t.codeTime[1];
                t.code[0] = t.code[1];
            }
            const int at = t.codeCount == 2 ? 1 : t.codeCount;
            t.codeTime[at] = e.Time;
            t.code[at] = b[static_cast<size_t>(c.c1)].Code;
            t.codeCount = std::min(t.codeCount + 1, 2);
        }

        const bool dual = c.p1 && c.p2;
        const bool single = c.p1 && !c.p2 && c.c1;
        bool newArc = !t.any || !(c == t.carriers) || dual != t.dual ||
                      (arcGap > 0 && (static_cast<double>(e.Time) - static_cast<double>(t.last)) / gnss::models::kTicksPerSecond > arcGap);
        if (!dual && !single) newArc = true;
        t.any = true;
        t.last = e.Time;
        if (newArc) {
            CloseArc(t);
            t.carriers = c;
            t.dual = dual;
            t.gfCount = 0;
            t.mwSum = 0;
            t.mwCount = 0;
            t.cmpCount = 0;
            t.pending.set = false;
        }
        if (!dual && !single) continue;

        double gf = kQualityNaN, mw = kQualityNaN, cmp = kQualityNaN;
        double f1 = b[static_cast<size_t>(c.p1)].Frequency, f2 = 0;
        const double l1 = b[static_cast<size_t>(c.p1)].Phase;
        double l2 = kQualityNaN;
        if (dual) {
            ++t.result.DualPhaseEpochs;
            ++r_.DualPhaseEpochs;
            f2 = b[static_cast<size_t>(c.p2)].Frequency;
            l2 = b[static_cast<size_t>(c.p2)].Phase;
            gf = l1 - l2;
            if (c.c1 && c.c2) {
                const double p1 = b[static_cast<size_t>(c.c1)].Code, p2 = b[static_cast<size_t>(c.c2)].Code;
                const double wideLane = gnss::kSpeedOfLight / (f1 - f2);
                mw = ((f1 * l1 - f2 * l2) / (f1 - f2) - (f1 * p1 + f2 * p2) / (f1 + f2)) / wideLane;
            }
        } else {
            cmp = b[static_cast<size_t>(c.c1)].Code - l1;
        }

        // A jump seen by the wide-lane or the code-minus-phase test alone
        // waits for the satellite's next epoch: a slip stays (the next value
        // keeps away from the old level and near the jumped one), a code
        // outlier comes back. A confirmed slip is dated at the jump; the
        // jumped epoch's multipath moves to the new arc.
        if (t.pending.set) {
            auto& p = t.pending;
            p.set = false;
            bool confirmed = false;
            if (!newArc && p.slip.Tests == qsWideLane && Has(mw)) {
                const double mean = t.mwCount ? t.mwSum / static_cast<double>(t.mwCount) : p.value;
                confirmed = std::fabs(mw - mean) > s_.WideLaneThreshold && std::fabs(mw - p.value) <= s_.WideLaneThreshold;
            } else if (!newArc && p.slip.Tests == qsCodeMinusPhase && Has(cmp) && t.cmpCount > 0) {
                // the history still ends at the epoch before the jump
                const double predicted = Predict(t.cmpTime, t.cmp, t.cmpCount, e.Time);
                confirmed = std::fabs(cmp - predicted) > s_.CodeMinusPhaseThreshold &&
                            std::fabs(cmp - p.value) <= s_.CodeMinusPhaseThreshold;
            }
            if (confirmed) {
                // the arc's last epoch is the jumped one
                const Arc::Epoch moved = t.arc.epochs.back();
                t.arc.epochs.pop_back();
                r_.Slips.push_back(p.slip);
                ++t.result.Slips;
                CloseArc(t);
                t.arc.epochs.push_back(moved);
                // the jumped epoch begins the new arc's history
                if (t.gfCount > 0) {
                    t.gfTime[0] = t.gfTime[t.gfCount - 1];
                    t.gf[0] = t.gf[t.gfCount - 1];
                    t.gfCount = 1;
                }
                t.mwSum = p.slip.Tests == qsWideLane ? p.value : 0;
                t.mwCount = p.slip.Tests == qsWideLane ? 1 : 0;
                t.cmpCount = 0;
                if (p.slip.Tests == qsCodeMinusPhase) Push(t.cmpTime, t.cmp, t.cmpCount, p.slip.Time, p.value);
            }
        }

        // the slip tests against the arc so far
        QualitySlip slip;
        slip.Time = e.Time;
        slip.Sat = s.Sat;
        if (!newArc) {
            if (Has(gf) && t.gfCount > 0) {
                slip.GeometryFreeJump = gf - Predict(t.gfTime, t.gf, t.gfCount, e.Time);
                if (std::fabs(slip.GeometryFreeJump) > s_.GeometryFreeThreshold) slip.Tests |= qsGeometryFree;
            }
            if (Has(mw) && t.mwCount > 0) {
                slip.WideLaneJump = mw - t.mwSum / static_cast<double>(t.mwCount);
                if (std::fabs(slip.WideLaneJump) > s_.WideLaneThreshold) slip.Tests |= qsWideLane;
            }
            if (Has(cmp) && t.cmpCount > 0) {
                slip.CodeMinusPhaseJump = cmp - Predict(t.cmpTime, t.cmp, t.cmpCount, e.Time);
                if (std::fabs(slip.CodeMinusPhaseJump) > s_.CodeMinusPhaseThreshold) slip.Tests |= qsCodeMinusPhase;
            }
        }
        bool waiting = false;
        if (slip.Tests == qsWideLane || slip.Tests == qsCodeMinusPhase) {
            t.pending.set = true;
            t.pending.slip = slip;
            t.pending.value = slip.Tests == qsWideLane ? mw : cmp;
            waiting = true;
        } else if (slip.Tests) {
            r_.Slips.push_back(slip);
            ++t.result.Slips;
            CloseArc(t);
            t.gfCount = 0;
            t.mwSum = 0;
            t.mwCount = 0;
            t.cmpCount = 0;
        }
        if (Has(gf)) Push(t.gfTime, t.gf, t.gfCount, e.Time, gf);
        if (Has(mw) && !waiting) {
            t.mwSum += mw;
            ++t.mwCount;
        }
        if (Has(cmp) && !(waiting && slip.Tests == qsCodeMinusPhase)) Push(t.cmpTime, t.cmp, t.cmpCount, e.Time, cmp);

        // multipath of this epoch, the arc's mean removed when it closes
        Arc::Epoch epoch;
        epoch.time = e.Time;
        if (s_.KeepSamples) {
            QualitySample q;
            q.Time = e.Time;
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
        if (dual) {
            epoch.mw = mw;
            epoch.gf = gf;
            t.arc.lambda1 = gnss::kSpeedOfLight / f1;
            t.arc.lambda2 = gnss::kSpeedOfLight / f2;
        }
        t.arc.epochs.push_back(epoch);
    }
}

QualityResult TQVX_DataQuality::Finish() {
    for (auto& t : tracks_)
        if (t) {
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
        auto span = [](gnss::models::GpsTime a, gnss::models::GpsTime b) { return (static_cast<double>(b) - static_cast<double>(a)) / gnss::models::kTicksPerSecond; };
        const double epochs = minStep_ > 0 ? span(r_.First, r_.Last) / minStep_ + 1 : 1;
        r_.ExpectedEpochs = epochs < 9e15 ? std::llround(epochs) : -1;
        for (size_t i = 1; i < times_.size(); ++i)
            if (span(times_[i - 1], times_[i]) > s_.GapIntervals * minStep_)
                r_.Gaps.push_back({times_[i - 1], times_[i]});
    }
    std::stable_sort(r_.Slips.begin(), r_.Slips.end(),
                     [](const QualitySlip& a, const QualitySlip& b) { return a.Time != b.Time ? a.Time < b.Time : a.Sat < b.Sat; });
    QualityResult out = std::move(r_);
    r_ = QualityResult{};
    return out;
}

}  // namespace qvx
