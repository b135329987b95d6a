// Each receiver's measurements of a vector's epochs: satellite positions,
// elevations, and arcs cut at cycle slips.
#include "EngineModel.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace mzb::detail {

namespace {

// One band with Doppler: the phase change between two epochs against the
// Doppler integrated over the interval, -(D0 + D1) / 2 dt (the trapezoid;
// RINEX's Doppler is positive for an approaching satellite, whose phase
// falls), its misfit in cycles beyond kDopplerSlip + kDopplerSlipPerSecond
// dt a slip (the phase-Doppler test; Hofmann-Wellenhof, Lichtenegger &
// Wasle 2008, GNSS, ch. 7 on cycle slips). The bound as measured, once the
// epoch's common part (a receiver clock step) is taken off: a u-blox
// LEA-4T at 1 s (testdata ubx_20080526) 99 % within 1.3 cycles, at most
// 2.5; a geodetic receiver at 30 s (CEBR, 2018 day 200, GPS L1C/D1C) 99 %
// within 5.8 cycles, 3 of 28495 beyond 18, where the satellites'
// acceleration bends the Doppler within the interval.
constexpr double kDopplerSlip = 3.0;           // cycles
constexpr double kDopplerSlipPerSecond = 0.5;  // cycles per second of interval

// A step of the code alone, common to the epoch's satellites: each one's
// change of phase minus code since its epoch before, and their median. As
// measured, with no step: the median within 0.45 m, each satellite within
// 2.5 m of it (0759 and 3040 at 30 s, ESBC at 30 s, the LEA-4T at 1 s).
// A step is taken where at least three satellites, three in four of those
// compared or more, agree within kCodeStepAgree and their median is beyond
// kCodeStepLeast; a satellite's own misfit is left to the slip tests. A
// clock moves every satellite alike, and receivers step it by whole
// milliseconds (300 km): slips of like sizes on half the satellites at once
// (a low-cost receiver under trees, some metres each) are no step.
constexpr double kCodeStepAgree = 5.0;   // m
constexpr double kCodeStepLeast = 30.0;  // m (100 ns)

// The median of values, the upper one of an even count.
double UpperMedian(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Whether `agree` of `compared` satellites are enough for a part common to
// the epoch (the receiver clock's): three, and three in four or more.
bool MostAgree(size_t agree, size_t compared) { return agree >= 3 && 4 * agree >= 3 * compared; }

// The code's step at an epoch (m, added to the code) from the satellites'
// changes of phase minus code; 0 for none.
double CommonCodeStep(const std::vector<double>& changes) {
    if (changes.size() < 3) return 0;
    const double median = UpperMedian(changes);
    if (std::fabs(median) < kCodeStepLeast) return 0;
    size_t agree = 0;
    for (const double c : changes) agree += std::fabs(c - median) <= kCodeStepAgree;
    if (!MostAgree(agree, changes.size())) return 0;
    return -median;
}

}  // namespace

std::string RepeatedEpochsNote(const ObsFile& file) {
    const int n = file.RepeatedEpochs;
    if (n == 0) return "";
    return n == 1 ? "1 epoch repeated the time of an epoch before it (the file holds it twice): the repeat left out"
                  : std::to_string(n) +
                        " epochs repeated the times of epochs before them (the file holds them twice): the repeats left out";
}

std::string CodeStepNote(const char* end, const std::vector<double>& steps) {
    if (steps.empty()) return "";
    std::string note = std::string(end) + ": its code stepped " + std::to_string(steps.size()) +
                       (steps.size() == 1 ? " time" : " times") + " on every satellite at once, its phase not (";
    char step[40];
    for (size_t i = 0; i < steps.size() && i < 5; ++i) {
        // whole milliseconds as a receiver steps; a step of under half a
        // microsecond in nanoseconds
        const double ms = steps[i] / kC * 1e3;
        if (std::fabs(ms) >= 0.0005)
            std::snprintf(step, sizeof step, "%s%+.3f ms", i ? ", " : "", ms);
        else
            std::snprintf(step, sizeof step, "%s%+.0f ns", i ? ", " : "", ms * 1e6);
        note += step;
    }
    if (steps.size() > 5) note += ", ...";
    return note + "): the receiver's clock, taken off the code; the arcs go on";
}

// Builds each receiver's measurements with arcs cut at cycle slips: a loss
// of lock flag, a gap, a geometry-free phase L1 - L2 (m) more than 5 cm from
// its linear prediction (what is left is the ionosphere's curvature, mm per
// 30 s; Blewitt 1990, GRL 17:199), or a Melbourne-Wuebbena wide-lane value more than 4
// cycles from its running mean (noise about 0.5 cycle from the code;
// Melbourne 1985, Wuebbena 1985; Blewitt 1990). On one band (also a
// satellite's epochs without band 2 in a system on both): the phase
// against its Doppler where the file has it (kDopplerSlip), and for a moving
// rover phase minus code.
// Galileo on E5b, BeiDou on B3I: their values as band 2; under a signal-strength mask a
// weaker band 2 left out, and a satellite with a weaker band 1.
ObsEpoch OnBandsEpoch(const ObsEpoch& given, const Bands& bands, const BaselineOptions& o) {
    ObsEpoch onBands;
    const bool masked = o.SnrMask > 0;
    onBands.Time = given.Time;
    onBands.Sats.reserve(given.Sats.size());
    for (const SatObs& g : given.Sats) {
        SatObs s = OnBands(g, bands);
        if (masked && s.S1 > 0 && s.S1 < o.SnrMask) continue;
        if (masked && s.S2 > 0 && s.S2 < o.SnrMask) s.L2 = 0, s.P2 = 0;
        onBands.Sats.push_back(s);
    }
    return onBands;
}

// The code's step since the epoch before, on the arcs that go on; kept in `st`.
double EpochCodeStep(const ObsEpoch& e, const BaselineOptions& o, SlipStates& st) {
    std::vector<double> changes;
    for (const auto& s : e.Sats) {
        const double code = s.P1 != 0 ? s.P1 : s.C1;
        if (!UsesSystem(o.Systems, SystemOf(s.Prn)) || s.L1 == 0 || code == 0 || (s.Lli1 & 1)) continue;
        const auto it = st.sats.find(s.Prn);
        if (it == st.sats.end()) continue;
        const SlipState& ss = it->second;
        const double dt = e.Time - ss.last;
        if (ss.arc < 0 || ss.pcCount == 0 || s.Track1 != ss.track1 || dt <= 0 || dt > 120.0) continue;
        changes.push_back((s.L1 * ss.lambda1 - (code - st.codeStep)) - ss.pc);
    }
    const double codeStep = CommonCodeStep(changes);
    if (codeStep != 0) {
        st.codeStep += codeStep;
        st.steps.push_back(codeStep);
    }
    return codeStep;
}

// One band: each satellite's phase change less its integrated
// Doppler (m), and their median, the part common to the epoch (a
// receiver clock step moves every phase alike, not the Doppler). A
// clock that stepped over the interval also sampled the phases that
// much earlier or later than the tags say, each satellite's by its own
// rate (4 cycles for a millisecond at 4 kHz): the step, the code's or
// the phases' common one, times each satellite's Doppler is taken off
// before the common part is. Where fewer than three satellites are on
// one band, those on both give the common part too (their band 1 moves
// with the receiver's clock alike): a vector on both bands of most
// satellites (BeiDou on B1I + B3I, with the few BeiDou-3 ones a
// receiver tracks on B1I alone) would else test each of those on its
// own, the clock's drift in it.
void DopplerChanges(const ObsEpoch& e, const Bands& bands, const BaselineOptions& o, SlipStates& st, double codeStep,
                    std::map<int, double>& doppler, std::map<int, double>& common) {
    // Post-processing voted the Doppler's sense from the whole file first.
    const bool sensed = st.dopplerVoted;
    std::map<int, std::pair<double, double>> change;     // m, and the interval's Doppler in m/s
    std::map<int, double> bound;                         // the satellite's slip bound, m
    std::map<int, std::pair<double, double>> changeTwo;  // the same of satellites on both bands
    std::map<int, double> boundTwo;
    for (const auto& s : e.Sats) {
        const auto it = st.sats.find(s.Prn);
        const bool two = bands(s.Prn) && s.L2 != 0 && s.P2 != 0;
        if (!UsesSystem(o.Systems, SystemOf(s.Prn)) || s.L1 == 0 || s.D1 == 0 || it == st.sats.end()) continue;
        const SlipState& ss = it->second;
        const double dt = e.Time - ss.last;
        if (ss.arc < 0 || ss.l1 == 0 || ss.d1 == 0 || s.Track1 != ss.track1 || dt <= 0 || dt > 120.0) continue;
        if (!sensed) st.doppler.Vote(SystemOf(s.Prn), s.L1 - ss.l1, dt, 0.5 * (s.D1 + ss.d1));
        const int sign = st.doppler.Sign(SystemOf(s.Prn));
        if (sign == 0) continue;
        const double rate = 0.5 * sign * (s.D1 + ss.d1);
        (two ? changeTwo : change)[s.Prn] = {((s.L1 - ss.l1) + rate * dt) * ss.lambda1, rate * ss.lambda1};
        (two ? boundTwo : bound)[s.Prn] = (kDopplerSlip + kDopplerSlipPerSecond * dt) * ss.lambda1;
    }
    // Each system by itself where three or more of its satellites
    // are on one band: a receiver's systems keep clocks of their own, and
    // a stream whose systems come in messages of their own (RTCM 3 MSM)
    // steps them apart (a u-blox M8P base's GPS phases 6 to 11 cycles
    // off their Doppler over a gap where its GLONASS ones were 5 to 10
    // on the other side); the rest together, as one clock.
    std::map<int, std::map<int, std::pair<double, double>>> bySystem;
    for (const auto& [prn, c] : change) bySystem[SystemOf(prn)][prn] = c;
    std::map<int, std::pair<double, double>> pooled;
    for (auto it = bySystem.begin(); it != bySystem.end();)
        if (it->second.size() < 3)
            pooled.merge(it->second), it = bySystem.erase(it);
        else
            ++it;
    if (!pooled.empty() && pooled.size() < 3) pooled.merge(changeTwo), bound.merge(boundTwo);
    if (!pooled.empty()) bySystem[0] = std::move(pooled);
    for (const auto& [system, group] : bySystem) {
        std::vector<double> v;
        for (const auto& [prn, c] : group) v.push_back(c.first);
        const double phaseStep = v.size() >= 3 ? UpperMedian(v) : 0;
        const double clock = (codeStep + phaseStep) / kC;  // s
        v.clear();
        for (const auto& [prn, c] : group) v.push_back(doppler[prn] = c.first - c.second * clock);
        if (v.size() < 3) continue;
        // the clock's part, where most satellites share it; else each
        // satellite is tested on its own (slips on half of them at once)
        const double median = UpperMedian(v);
        size_t agree = 0;
        for (const auto& [prn, c] : group) agree += std::fabs(doppler[prn] - median) <= bound.at(prn);
        if (MostAgree(agree, v.size()))
            for (const auto& [prn, c] : group) common[prn] = median;
    }
}

// A satellite's measurement at the epoch: its bands' wavelengths, code and
// phase in metres, its position and clock (precise where the orbit has it,
// else broadcast), elevation and azimuth; false where it has no orbit.
bool SatelliteMeasurement(const SatObs& s, const ObsEpoch& e, const EphemerisIndex& index, const Site& site, const Bands& bands,
                          const SlipStates& st, bool two, std::set<int>& broadcast, double& f1, double& f2, Meas& m) {
    const NavFile& nav = index.nav;
    const double raw1 = s.P1 != 0 ? s.P1 : s.C1;
    const double p1 = raw1 - st.codeStep, p2 = s.P2 != 0 ? s.P2 - st.codeStep : 0;
    const auto* eph = SelectEphemeris(index, s.Prn, e.Time);
    const auto* orbit = PreciseOrbit(nav, s.Prn);
    // GLONASS's frequency numbers come from its broadcast ephemerides alone.
    if (!eph && (!orbit || SystemOf(s.Prn) == 2)) return false;
    f1 = kF1, f2 = kF2;
    BandFrequencies(s.Prn, eph ? eph->freqNum : 0, f1, f2);
    if (bands.Other(s.Prn)) f2 = OtherCarrier(s.Prn);
    m.lambda[0] = kC / f1, m.lambda[1] = kC / f2;
    m.L1 = s.L1 * m.lambda[0], m.L2 = s.L2 * m.lambda[1], m.P1 = p1, m.P2 = p2;
    m.codeStep = st.codeStep;
    m.c1 = s.P1 == 0;
    m.two = two;
    m.tRx = e.Time, m.code = raw1;
    if (!orbit || !PreciseSatelliteAt(*orbit, e.Time, raw1, site.pos, m.sat, &m.clock)) {
        if (!eph || !SatelliteAt(*eph, e.Time, raw1, site.pos, m.sat, &m.clock)) return false;
        m.eph = eph;
        if (!nav.Precise.empty()) broadcast.insert(s.Prn);
    }
    m.el = Elevation(site, m.sat);
    m.az = Azimuth(site, m.sat);
    return true;
}

// The satellite's arc at the epoch: a slip (the receiver's flags, a change of
// tracking, the geometry-free and Melbourne-Wubbena tests on two bands, phase
// against code or Doppler on one) starts a new one; its state taken on.
void FollowArc(const SatObs& s, const ObsEpoch& e, const BaselineOptions& o, const std::map<int, double>& doppler,
               const std::map<int, double>& common, bool two, double f1, double f2, SlipStates& st, int& slips, Meas& m) {
    const double p1 = m.P1, p2 = m.P2;
    auto& ss = st.sats[s.Prn];
    // Another tracking's phase of the band may stand off by a fraction of a cycle.
    bool slip = ss.arc < 0 || e.Time - ss.last > 120.0 || (s.Lli1 & 1) || (two && (s.Lli2 & 1)) ||
                (!o.CutArcs.empty() && o.CutArcs.count({s.Prn, EpochKey(e.Time)})) || s.Track1 != ss.track1 ||
                (two && ss.track2 >= 0 && s.Track2 != ss.track2);
    ss.track1 = s.Track1;
    if (two) ss.track2 = s.Track2;
    double gf = 0, mw = 0;
    if (two) {
        gf = m.L1 - m.L2;
        mw = (s.L1 - s.L2) - (f1 * p1 + f2 * p2) / (f1 + f2) / (kC / (f1 - f2));
        // The geometry-free value predicted from the two before it, so
        // that the ionosphere's drift does not hide a slip of one cycle
        // on both bands (lambda2 - lambda1 = 5.4 cm). An arc's epochs
        // without band 2 between leave the prediction over a longer step.
        double predicted = ss.gf;
        if (ss.mwCount >= 2 && ss.lastTwo > ss.lastTwoPrev)
            predicted += (ss.gf - ss.gfPrev) * (e.Time - ss.lastTwo) / (ss.lastTwo - ss.lastTwoPrev);
        if (!slip && ss.mwCount > 0 && (std::fabs(gf - predicted) > 0.05 || std::fabs(mw - ss.mwMean) > 4.0)) slip = true;
    } else if (o.Kinematic && !doppler.count(s.Prn)) {
        // One band and no Doppler: phase minus code (m) changes only
        // by twice the ionosphere's drift and the code's noise and
        // multipath (a metre or two), so a jump beyond 5 m is a slip of
        // 26 L1 cycles or more; the filter's residual test catches the
        // smaller ones.
        if (!slip && ss.pcCount > 0 && std::fabs((m.L1 - p1) - ss.pc) > 5.0) slip = true;
    }
    if (!two && !slip) {
        const auto d = doppler.find(s.Prn);
        const auto c = common.find(s.Prn);
        if (d != doppler.end() && std::fabs(d->second - (c == common.end() ? 0.0 : c->second)) / m.lambda[0] >
                                      kDopplerSlip + kDopplerSlipPerSecond * (e.Time - ss.last))
            slip = true;
    }
    // A phase the receiver flags half-cycle ambiguous (RINEX loss-of-lock
    // bit 1, as u-blox receivers and RTCM's MSM messages give it, and
    // their converters write it) may be off by half a cycle until the
    // receiver resolves it (reads the navigation message's polarity),
    // and then the phase it gives may have moved by that half cycle:
    // the arc's ambiguity is no integer while flagged, and a change of
    // the flag starts a new arc.
    const int half = ((s.Lli1 & 2) ? 1 : 0) | (two && (s.Lli2 & 2) ? 2 : 0);
    if (!slip && half != ss.half) slip = true;
    ss.half = half;
    m.half[0] = (half & 1) != 0, m.half[1] = (half & 2) != 0;
    if (slip) {
        if (ss.arc >= 0) ++slips;
        ++ss.arc;
        ss.mwMean = 0, ss.mwCount = 0, ss.pcCount = 0;
    }
    ss.last = e.Time;
    ss.l1 = s.L1, ss.d1 = s.D1, ss.lambda1 = m.lambda[0];
    ss.pc = m.L1 - p1;
    ++ss.pcCount;
    if (two) {
        ss.lastTwoPrev = ss.lastTwo, ss.gfPrev = ss.gf;
        ss.lastTwo = e.Time, ss.gf = gf;
        ss.mwMean += (mw - ss.mwMean) / (ss.mwCount + 1);
        ++ss.mwCount;
    }
    m.arc = ss.arc;
}

EpochMeas PrepareEpoch(const ObsEpoch& given, const EphemerisIndex& index, const Site& site, const Bands& bands,
                       const BaselineOptions& o, SlipStates& st, int& slips, std::set<int>& broadcast) {
    // The bands and the mask once for the epoch.
    const bool copied = bands.AnyOther() || o.SnrMask > 0;
    const ObsEpoch onBands = copied ? OnBandsEpoch(given, bands, o) : ObsEpoch{};
    const ObsEpoch& e = copied ? onBands : given;
    EpochMeas em;
    const double codeStep = EpochCodeStep(e, o, st);
    std::map<int, double> doppler;
    std::map<int, double> common;  // by satellite: the part common to its epoch's clock (m)
    DopplerChanges(e, bands, o, st, codeStep, doppler, common);
    for (const auto& s : e.Sats) {
        if (!UsesSystem(o.Systems, SystemOf(s.Prn)) || o.Excluded.count(s.Prn)) continue;
        // dual: the satellite's system is on both bands; two: this epoch
        // holds band 2 of the satellite (else band 1 alone, its tests).
        const bool dual = bands(s.Prn);
        const bool two = dual && s.L2 != 0 && s.P2 != 0;
        const double raw1 = s.P1 != 0 ? s.P1 : s.C1;
        if (s.L1 == 0 || raw1 == 0) continue;
        if (dual && !two && !bands.oneBand) continue;
        Meas m;
        double f1 = 0, f2 = 0;
        if (!SatelliteMeasurement(s, e, index, site, bands, st, two, broadcast, f1, f2, m)) continue;
        FollowArc(s, e, o, doppler, common, two, f1, f2, st, slips, m);
        em[s.Prn] = m;
    }
    return em;
}

void VoteDopplerSense(const ObsFile& f, const BaselineOptions& o, DopplerSense& sense) {
    // satellite -> time, band-1 phase (cycles), Doppler (Hz) of its last epoch
    std::map<int, std::tuple<double, double, double>> last;
    for (const auto& e : f.Epochs) {
        for (const auto& s : e.Sats) {
            if (!UsesSystem(o.Systems, SystemOf(s.Prn)) || s.L1 == 0 || s.D1 == 0 || (s.Lli1 & 1)) {
                last.erase(s.Prn);
                continue;
            }
            const auto it = last.find(s.Prn);
            if (it != last.end()) {
                const auto [t, l1, d1] = it->second;
                sense.Vote(SystemOf(s.Prn), s.L1 - l1, e.Time - t, 0.5 * (s.D1 + d1));
            }
            last[s.Prn] = {e.Time, s.L1, s.D1};
        }
    }
}

const EpochMeas& SameEphemerides(const EpochMeas& base, const EpochMeas& rover, const Site& baseSite,
                                 std::deque<EpochMeas>& store) {
    EpochMeas* copy = nullptr;
    for (const auto& [prn, b] : base) {
        const auto r = rover.find(prn);
        if (r == rover.end() || !b.eph || !r->second.eph || b.eph == r->second.eph) continue;
        Meas m = b;
        if (!SatelliteAt(*r->second.eph, m.tRx, m.code, baseSite.pos, m.sat, &m.clock)) continue;
        m.eph = r->second.eph;
        if (!copy) copy = &store.emplace_back(base);
        (*copy)[prn] = m;
    }
    return copy ? *copy : base;
}

std::string ReceiverMake(const std::string& type) {
    std::string w;
    for (const char c : type) {
        if (c == ' ' || c == '\t') {
            if (!w.empty()) break;
            continue;
        }
        w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return w;
}

bool GlonassIntegers(const std::string& roverType, const std::string& baseType, const BaselineOptions& o,
                     std::vector<std::string>& notes, const char* what, const char* ask) {
    if (!UsesSystem(o.Systems, 2) || !o.FixAmbiguities) return false;
    using G = BaselineOptions::GlonassFixing;
    if (o.GlonassAr == G::Off) return false;
    if (o.GlonassAr == G::On) {
        notes.push_back(
            "GLONASS ambiguities fixed as integers (asked for: the receivers' inter-frequency biases taken as alike)");
        return true;
    }
    const std::string a = ReceiverMake(roverType), b = ReceiverMake(baseType);
    if (!a.empty() && a == b) {
        notes.push_back("GLONASS ambiguities fixed as integers: both receivers are " + a +
                        " (one make: their inter-frequency biases alike)");
        return true;
    }
    const std::string w = what;
    notes.push_back(a.empty() || b.empty()
                        ? "GLONASS ambiguities float: " +
                              (a.empty() && b.empty() ? "neither " + w + " names its receiver"
                               : a.empty()            ? "the rover's " + w + " names no receiver"
                                                      : "the base's " + w + " names no receiver") +
                              ", so their inter-frequency biases may differ (" + ask + " where they are of one make)"
                        : "GLONASS ambiguities float: the receivers are of two makes (" + a + ", " + b +
                              "), whose inter-frequency biases differ");
    return false;
}

bool GlonassIntegers(const ObsFile& rover, const ObsFile& base, const BaselineOptions& o, std::vector<std::string>& notes) {
    return GlonassIntegers(rover.ReceiverType, base.ReceiverType, o, notes, "file", "--glonass-ar on");
}

const EpochMeas* BaseFor(const std::map<long long, EpochMeas>& bm, long long k, const EpochMeas& rover, double maxAge,
                         const Site& baseSite, std::deque<EpochMeas>& store, double& age) {
    const auto latest = BaseEpochFor(bm, k, maxAge);
    if (latest == bm.end()) return nullptr;
    // the rover's systems the latest base epoch lacks
    std::set<int> wanted;
    for (const auto& [prn, m] : rover) wanted.insert(SystemOf(prn));
    for (const auto& [prn, m] : latest->second) wanted.erase(SystemOf(prn));
    const EpochMeas* base = &latest->second;
    long long oldest = latest->first;
    if (!wanted.empty() && latest != bm.begin()) {
        EpochMeas* joined = nullptr;
        for (auto it = std::prev(latest);; --it) {
            if (static_cast<double>(k - it->first) / 10 > maxAge + 1e-9) break;
            std::set<int> found;
            for (const auto& [prn, m] : it->second)
                if (wanted.count(SystemOf(prn))) found.insert(SystemOf(prn));
            if (!found.empty()) {
                if (!joined) joined = &store.emplace_back(latest->second);
                for (const auto& [prn, m] : it->second)
                    if (found.count(SystemOf(prn))) (*joined)[prn] = m;
                for (int system : found) wanted.erase(system);
                oldest = it->first;
            }
            if (wanted.empty() || it == bm.begin()) break;
        }
        if (joined) base = joined;
    }
    age = static_cast<double>(k - oldest) / 10;
    return latest->first == k && base == &latest->second ? base : &SameEphemerides(*base, rover, baseSite, store);
}

std::string UnmatchedEpochsNote(int unmatched, int roverEpochs, double maxAge) {
    if (unmatched == 0) return "";
    char note[200];
    std::snprintf(note, sizeof note, "%d of %d rover epochs not solved: no base epoch within %g s before them (the age limit)",
                  unmatched, roverEpochs, maxAge);
    return note;
}

std::string DopplerSenseNote(const char* end, const DopplerSense& sense, const std::string& systems) {
    std::string turned;
    for (const auto& [letter, system, name] :
         {std::tuple{'G', 1, "GPS"}, {'R', 2, "GLONASS"}, {'E', 3, "Galileo"}, {'C', 8, "BeiDou"}})
        if (systems.find(letter) != std::string::npos && sense.Sign(system) < 0)
            turned += std::string(turned.empty() ? "" : ", ") + name;
    if (turned.empty()) return "";
    return std::string(end) + ": its Doppler (" + turned +
           ") runs with its phase, the other way from RINEX's (as some receivers write RTCM 3 MSM's phase-range "
           "rate): taken with its sign turned for the slip test";
}

namespace {

// Each epoch of a file in turn, as they came.
std::map<long long, EpochMeas> Prepare(const ObsFile& f, const NavFile& nav, const Site& site, const Bands& bands,
                                       const BaselineOptions& o, int& slips, std::set<int>& broadcast,
                                       std::vector<double>* codeSteps) {
    std::map<long long, EpochMeas> out;
    SlipStates st;
    VoteDopplerSense(f, o, st.doppler);
    st.dopplerVoted = true;
    const EphemerisIndex index(nav);
    for (const auto& e : f.Epochs) {
        if (o.StartTime > 0 && e.Time < o.StartTime - 0.05) continue;
        if (o.EndTime > 0 && e.Time > o.EndTime + 0.05) continue;
        out[EpochKey(e.Time)] = PrepareEpoch(e, index, site, bands, o, st, slips, broadcast);
    }
    if (codeSteps) *codeSteps = std::move(st.steps);
    return out;
}

}  // namespace

std::map<long long, EpochMeas> PrepareReceiver(const ObsFile& f, const NavFile& nav, const Site& site, const Bands& bands,
                                               const BaselineOptions& o, int& slips, std::set<int>& broadcast,
                                               std::vector<double>* codeSteps) {
    return Prepare(f, nav, site, bands, o, slips, broadcast, codeSteps);
}

void NoteSystemsNotUsed(const std::set<int>& used, const Bands& bands, const BaselineOptions& o, bool ionosphere,
                        std::vector<std::string>& notes) {
    for (const auto& [letter, system, name] :
         {std::tuple{'G', 1, "GPS"}, {'R', 2, "GLONASS"}, {'E', 3, "Galileo"}, {'C', 8, "BeiDou"}})
        if (o.Systems.find(letter) != std::string::npos && !used.count(system))
            notes.push_back(std::string(name) + " not used: no satellite with " + BandsText(bands, system, ionosphere) +
                            ", an ephemeris and both ends above the mask");
}

std::string BothBandsClause(const Bands& b, const BaselineOptions& o, bool ionosphere) {
    bool both = false;
    for (const auto& [letter, system] : {std::pair{'G', 1}, {'R', 2}, {'E', 3}, {'C', 8}})
        both = both || (o.Systems.find(letter) != std::string::npos && NeedsBothBands(b, system, ionosphere));
    if (!both) return "";
    return " with both bands (the ionosphere is estimated on this vector, which takes both of a satellite; for files of "
           "one band: L1, or the automatic bands)";
}

Bands ChooseBands(const ObsFile& rover, const ObsFile& base, const BaselineOptions& o, bool ionosphere,
                  std::vector<std::string>& notes) {
    Bands b;
    if (o.Frequencies == 1) return b;
    // Each receiver's satellite-epochs of the span with band 1 (phase and
    // code), and those with band 2 as well (two: its first signal, Galileo
    // E5a, BeiDou B2I; twoB: its second, E5b, B3I), by system.
    struct Count {
        long one = 0, two = 0, twoB = 0;
    };
    auto count = [&](const ObsFile& f, Count* c) {
        for (const auto& e : f.Epochs) {
            if (o.StartTime > 0 && e.Time < o.StartTime - 0.05) continue;
            if (o.EndTime > 0 && e.Time > o.EndTime + 0.05) continue;
            for (const auto& s : e.Sats) {
                if (!UsesSystem(o.Systems, SystemOf(s.Prn)) || s.L1 == 0 || (s.C1 == 0 && s.P1 == 0)) continue;
                Count& n = c[SystemOf(s.Prn) & 7];
                ++n.one;
                if (s.L2 != 0 && s.P2 != 0) ++n.two;
                if (s.L2b != 0 && s.P2b != 0) ++n.twoB;
            }
        }
    };
    Count r[9], bs[9];
    count(rover, r);
    count(base, bs);
    // Whether both receivers hold a system's first or second signal of band
    // 2 for a share of their band 1. Galileo's band 2 is E5a where both
    // receivers hold it, else E5b where both hold that (a receiver of E1
    // and E5b against one of every band); BeiDou's is B3I where both hold
    // it for at least as much of their band 1 as B2I (every satellite sends
    // B3I, the BeiDou-2 ones alone B2I), else B2I.
    const auto both = [&](int k, long Count::*signal, double share) {
        const auto holds = [share](long n, long one) { return n > 0 && n >= share * one; };
        return holds(r[k].*signal, r[k].one) && holds(bs[k].*signal, bs[k].one);
    };
    // the smaller of the two receivers' shares of band 1 the signal holds
    const auto covers = [&](int k, long Count::*signal) {
        return std::min(static_cast<double>(r[k].*signal) / std::max(r[k].one, 1L),
                        static_cast<double>(bs[k].*signal) / std::max(bs[k].one, 1L));
    };
    const auto other = [&](int k, double share) {
        if (!UsesSystem(o.Systems, k == 3 ? 3 : 8)) return false;
        if (k == 3) return !both(3, &Count::two, share) && both(3, &Count::twoB, share);
        return both(k, &Count::twoB, share) && covers(k, &Count::twoB) >= covers(k, &Count::two);
    };
    constexpr int kBeidou = 8 & 7;
    if (o.Frequencies >= 2) {
        for (bool& t : b.two) t = true;
        if ((b.other[3] = other(3, 0.0))) notes.push_back(kGalileoE5bNote);
        if ((b.other[kBeidou] = other(kBeidou, 0.0))) notes.push_back(kBeidouB3INote);
        return b;
    }
    // A system's second band where both receivers hold it. Where the
    // ionosphere is estimated a satellite without it drops out (its delay on
    // one band would rest on the prior alone), so there the second band
    // needs both receivers to hold it for nine in ten of their observations
    // of the first, and the first band alone serves a system where some
    // satellites lack it (a civil L2 on the newer ones only, as a low-cost
    // receiver of L1 and L2C tracks it); elsewhere such satellites join on
    // the first band, and the second serves wherever both hold it.
    const double share = ionosphere ? 0.9 : 0.0;
    std::string used;
    b.other[3] = other(3, share), b.other[kBeidou] = other(kBeidou, share);
    for (const auto& [letter, system, name, one, twoBands] :
         {std::tuple{'G', 1, "GPS", "L1", "L1+L2"},
          {'R', 2, "GLONASS", "L1", "L1+L2"},
          {'E', 3, "Galileo", "E1", b.other[3] ? "E1+E5b" : "E1+E5a"},
          {'C', 8, "BeiDou", "B1I", b.other[kBeidou] ? "B1I+B3I" : "B1I+B2I"}}) {
        // by the index the counts and Bands keep a system under (BeiDou's 8 as 0)
        const int k = system & 7;
        if (o.Systems.find(letter) == std::string::npos || r[k].one == 0 || bs[k].one == 0) continue;
        b.two[k] = b.other[k] || both(k, &Count::two, share);
        used += std::string(used.empty() ? "" : ", ") + name + " " + (b.two[k] ? twoBands : one);
    }
    if (!used.empty()) notes.push_back("bands: " + used);
    return b;
}

double CodeNoise::Effective() const {
    const double rho = std::clamp(Correlation, 0.0, 0.98);
    return A * std::sqrt((1 + rho) / (1 - rho));
}

CodeNoise MeasureCodeNoise(const std::map<long long, EpochMeas>& m, size_t leastPoints, double leastDof) {
    // Each satellite's band-1 code minus phase (m) by arc, in time order.
    struct Point {
        double t, v, w;  // s, m, 1 / (1 + 1 / sin^2(el))
    };
    std::map<std::pair<int, int>, std::vector<Point>> series;
    for (const auto& [key, em] : m)
        for (const auto& [prn, x] : em) {
            if (x.P1 == 0 || x.L1 == 0 || x.half[0]) continue;
            const double s = std::sin(std::max(x.el, 5 * kDeg));
            series[{prn, x.arc}].push_back({key / 10.0, x.P1 - x.L1, 1 / (1 + 1 / (s * s))});
        }
    // The data's interval: the commonest step between epochs.
    std::map<long long, int> steps;
    for (auto it = m.begin(); it != m.end() && std::next(it) != m.end(); ++it) ++steps[std::next(it)->first - it->first];
    long long step = 10;
    int most = 0;
    for (const auto& [d, n] : steps)
        if (n > most) most = n, step = d;
    const double interval = std::max(step, 1LL) / 10.0;
    constexpr double kWindow = 300;  // s
    constexpr int kMaxLag = 120;     // intervals
    double s2 = 0, s1 = 0, n1 = 0, dof = 0;
    std::vector<double> lagSum(kMaxLag + 1, 0), lagCount(kMaxLag + 1, 0);
    for (const auto& [k, pts] : series) {
        for (size_t b = 0; b < pts.size();) {
            size_t e = b + 1;
            while (e < pts.size() && pts[e].t - pts[b].t < kWindow && pts[e].t - pts[e - 1].t < 120) ++e;
            const size_t n = e - b;
            if (n >= leastPoints) {
                // The stretch's line by least squares, then its residuals.
                double st = 0, sv = 0;
                for (size_t i = b; i < e; ++i) st += pts[i].t, sv += pts[i].v;
                const double tm = st / n, vm = sv / n;
                double stt = 0, stv = 0;
                for (size_t i = b; i < e; ++i) stt += (pts[i].t - tm) * (pts[i].t - tm), stv += (pts[i].t - tm) * (pts[i].v - vm);
                const double slope = stt > 0 ? stv / stt : 0;
                std::vector<double> r(n), w(n);
                for (size_t i = 0; i < n; ++i)
                    r[i] = pts[b + i].v - vm - slope * (pts[b + i].t - tm), w[i] = std::sqrt(pts[b + i].w);
                for (size_t i = 0; i < n; ++i) {
                    s2 += r[i] * r[i] * pts[b + i].w;
                    if (i + 1 < n) s1 += r[i] * r[i + 1] * w[i] * w[i + 1], n1 += 1;
                    // the products at each whole number of intervals apart
                    for (size_t j = i + 1; j < n; ++j) {
                        const double lag = (pts[b + j].t - pts[b + i].t) / interval;
                        const long q = std::lround(lag);
                        if (q > kMaxLag) break;
                        if (std::fabs(lag - static_cast<double>(q)) > 0.1) continue;
                        lagSum[static_cast<size_t>(q)] += r[i] * r[j] * w[i] * w[j], lagCount[static_cast<size_t>(q)] += 1;
                    }
                }
                dof += static_cast<double>(n) - 2;
            }
            b = e;
        }
    }
    CodeNoise c;
    if (dof < leastDof || s2 <= 0) return c;
    c.Valid = true;
    c.A = std::sqrt(s2 / dof);
    const double variance = s2 / dof;
    c.Correlation = n1 > 0 ? (s1 / n1) / variance : 0;
    c.Factor = 1;
    for (int q = 1; q <= kMaxLag && lagCount[static_cast<size_t>(q)] >= 20; ++q) {
        const double rho = lagSum[static_cast<size_t>(q)] / lagCount[static_cast<size_t>(q)] / variance;
        if (rho <= 0) break;
        c.Factor += 2 * std::min(rho, 1.0);
    }
    return c;
}

bool LiveCodeSigma::LowCost() const { return !measured_ || sigma_ > kLowCostCode; }

double LiveCodeSigma::Add(long long key, const EpochMeas& base, const EpochMeas& rover) {
    base_.Add(key, base);
    rover_.Add(key, rover);
    if (rover_.Span() < kLeast || (last_ != 0 && (key - last_) / 10.0 < kEvery)) return sigma_;
    last_ = key;
    const CodeNoise b = base_.Measure(), r = rover_.Measure();
    if (!b.Valid || !r.Valid) return sigma_;
    const double sb = std::max(b.OverTime(), given_), sr = std::max(r.OverTime(), given_);
    sigma_ = std::sqrt((sb * sb + sr * sr) / 2);
    measured_ = true;
    return sigma_;
}

void CodeNoiseMeter::Add(long long key, const EpochMeas& em) {
    kept_[key] = em;
    while (!kept_.empty() && (key - kept_.begin()->first) / 10.0 > kSpan) kept_.erase(kept_.begin());
}

void PlaceEnds(const V3& bmark, const V3& rmark, const BaselineOptions& o, Ends& e) {
    // The ranges reach the antennas' reference points: the base's from its
    // mark, the rover's mark from its own at the end.
    const V3 boff = EnuToEcef(MakeSite(bmark), o.BaseEast, o.BaseNorth, o.BaseUp);
    e.bpos = {bmark.x + boff.x, bmark.y + boff.y, bmark.z + boff.z};
    // The rover's approximate position is its mark's: its antenna starts there plus the offsets.
    e.roff = EnuToEcef(MakeSite(rmark), o.RoverEast, o.RoverNorth, o.RoverUp);
    e.rpos = {rmark.x + e.roff.x, rmark.y + e.roff.y, rmark.z + e.roff.z};
    e.bs = MakeSite(e.bpos);
    e.rs = MakeSite(e.rpos);
}

bool FollowHeight(const Solution& s, double t0, std::string_view model, std::optional<Tropo>& tropo, double& height) {
    if (s.Quality != 1) return false;
    const Site at = MakeSite(V3{s.X, s.Y, s.Z});
    if (std::fabs(at.h - height) <= kTropoFollow) return false;
    tropo.emplace(at, t0, model);
    height = at.h;
    return true;
}

void ModelEpoch(EpochMeas& em, const Site& site, Tropo& t, const AntennaModel& ant, const BaselineOptions& o, bool again) {
    for (auto& [prn, m] : em) {
        if (again) m.el = Elevation(site, m.sat), m.az = Azimuth(site, m.sat);
        m.tropo = o.Troposphere && m.el > 0 ? t.Slant(m.el) : 0;
        for (int b = 0; b < 2; ++b) m.antenna[b] = ant.Range(b, m.az, m.el);
    }
}

// False with res.Error set when neither file has an epoch to use.
namespace {

// A file of codes and no carrier phase at all (a GIS or navigation
// receiver's log): its satellites would read as none in common.
bool CodesAlone(const ObsFile& f) {
    bool code = false;
    for (const ObsEpoch& e : f.Epochs)
        for (const SatObs& s : e.Sats) {
            if (s.L1 != 0 || s.L2 != 0) return false;
            code = code || s.C1 != 0 || s.P1 != 0 || s.P2 != 0;
        }
    return code;
}

}  // namespace

bool PrepareEnds(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const V3& bmark, const V3& rmark,
                 const Bands& bands, const BaselineOptions& o, BaselineResult& res, Ends& e) {
    for (const auto& [end, file] : {std::pair{"rover", &rover}, {"base", &base}})
        if (CodesAlone(*file)) {
            res.Error =
                std::string(end) + ": the file holds codes alone, no carrier phase: a vector needs the phase of both receivers";
            return false;
        }
    res.BaseX = bmark.x, res.BaseY = bmark.y, res.BaseZ = bmark.z;
    PlaceEnds(bmark, rmark, o, e);
    std::set<int> broadcast;
    std::vector<double> baseSteps, roverSteps;
    e.bm = Prepare(base, nav, e.bs, bands, o, res.Slips, broadcast, &baseSteps);
    e.rm = Prepare(rover, nav, e.rs, bands, o, res.Slips, broadcast, &roverSteps);
    for (const auto& [end, file] : {std::pair{"base", &base}, {"rover", &rover}}) {
        DopplerSense sense;
        VoteDopplerSense(*file, o, sense);
        if (const std::string note = DopplerSenseNote(end, sense, o.Systems); !note.empty()) res.Notes.push_back(note);
    }
    for (const auto& [end, steps] : {std::pair{"base", &baseSteps}, {"rover", &roverSteps}})
        if (!steps->empty()) res.Notes.push_back(CodeStepNote(end, *steps));
    for (const auto& [end, file] : {std::pair{"base", &base}, {"rover", &rover}})
        if (const std::string note = RepeatedEpochsNote(*file); !note.empty()) res.Notes.push_back(end + (": " + note));
    if (!nav.Precise.empty()) {
        // Precise orbits are of the satellites' centres of mass, broadcast
        // ones of their antennas: over a short vector the difference cancels.
        std::string note = "precise orbits used";
        if (!broadcast.empty()) {
            note += "; broadcast orbits where the precise orbit has no record, for";
            for (int sat : broadcast) note += " " + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
        }
        res.Notes.push_back(note);
    }
    if (e.bm.empty() || e.rm.empty()) {
        res.Error = "no epochs with usable observations";
        return false;
    }
    // Both bands asked of files that hold no second band at all: a vector
    // of the first band alone would pass for one of both.
    if (o.Frequencies >= 2) {
        bool second = false;
        for (auto it = e.rm.begin(); it != e.rm.end() && !second; ++it) {
            const auto b = BaseEpochFor(e.bm, it->first, o.MaxAge);
            if (b == e.bm.end()) continue;
            for (const auto& [sat, m] : it->second) {
                const auto j = b->second.find(sat);
                if (m.two && j != b->second.end() && j->second.two) {
                    second = true;
                    break;
                }
            }
        }
        if (!second) {
            res.Error = "no satellite with both bands at both receivers (for files of one band: L1, or the automatic bands)";
            return false;
        }
    }
    // Low-cost receivers' code carries metres of multipath that stays for
    // seconds to minutes: weighted as the elevation model's white noise of
    // CodeSigma, a filter at 1 Hz would take its ambiguities and position to
    // be known far better than they are and fix them wrongly at high ratios.
    // Where either end's measured code (its effective a) is noisier than
    // the model, the vector's code takes the measured noise of both.
    e.codeSigma = e.codeSigmaKinematic = o.CodeSigma;
    // The forward filter alone stands for a receiver in the field, whose
    // code noise is not known before its data have come: the options' then.
    if (o.Forward) return true;
    const CodeNoise nb = MeasureCodeNoise(e.bm), nr = MeasureCodeNoise(e.rm);
    const double ab = nb.Valid ? nb.Effective() : 0, ar = nr.Valid ? nr.Effective() : 0;
    if (std::max(ab, ar) > o.CodeSigma) {
        const double b = std::max(ab, o.CodeSigma), r = std::max(ar, o.CodeSigma);
        e.codeSigma = std::sqrt((b * b + r * r) / 2);
        char note[200];
        std::snprintf(note, sizeof note,
                      "code noise measured: base %.2f m (correlation %.2f), rover %.2f m (%.2f); weighted as %.2f m", nb.A,
                      nb.Correlation, nr.A, nr.Correlation, e.codeSigma);
        res.Notes.push_back(note);
    }
    // The kinematic filter keeps its ambiguities over minutes of the code:
    // what it may take from them is the code's noise over its whole
    // correlation time. In a static session the phase's geometry soon
    // outweighs the code, and the session's share of correlated code
    // (CodeCorrelation) stands for it there.
    e.codeSigmaKinematic = e.codeSigma;
    const double tb = nb.Valid ? nb.OverTime() : 0, tr = nr.Valid ? nr.OverTime() : 0;
    if (std::max(tb, tr) > o.CodeSigma) {
        const double b = std::max(tb, o.CodeSigma), r = std::max(tr, o.CodeSigma);
        e.codeSigmaKinematic = std::sqrt((b * b + r * r) / 2);
        if (o.Kinematic) {
            char note[200];
            std::snprintf(note, sizeof note,
                          "code noise over its correlation time: base %.2f m (factor %.1f), rover %.2f m (%.1f); the "
                          "kinematic filter weights it as %.2f m",
                          tb, nb.Factor, tr, nr.Factor, e.codeSigmaKinematic);
            res.Notes.push_back(note);
        }
    }
    return true;
}

}  // namespace mzb::detail
