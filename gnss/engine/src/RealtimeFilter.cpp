// Real-time kinematic positioning over the forward filter.
#include "Realtime.h"

#include "EngineModel.h"
#include "ForwardFilter.h"
#include "gnss/models/GpsTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace mzb {

using namespace detail;

namespace {

// A base mark that moves less than this is the same mark (1005 gives 0.1 mm).
constexpr double kSameBase = 0.001;  // m
// Ephemerides kept per satellite: the newest, a day of two-hourly GPS sets
// at most (older ones are never nearest to a live epoch).
constexpr size_t kEphemeridesPerSatellite = 16;
// Base epochs held for rover epochs still to come: a base 10 minutes ahead
// at 1 Hz (the rover's stream late or stalled); the oldest go first.
constexpr size_t kMaxBaseEpochs = 600;
// How long epochs go on without any ephemeris of their satellites before
// that is told (a stream's first ones come within a minute or two).
constexpr double kEphemerisWait = 600;  // s
// The epoch key an ephemeris from the settings comes after: before any.
constexpr long long kAlways = std::numeric_limits<long long>::min();
// The base epochs its mark is checked against its own code position with
// (the median of their solutions; CodePosition).
constexpr size_t kBaseCheckEpochs = 20;

}  // namespace

struct RealtimeEngine::Impl {
    RealtimeOptions ro;
    BaselineOptions o;
    Bands bands;
    NavFile nav;
    // By nav.Ephemerides' index: the key of the stream's epoch each came
    // after (kAlways from the settings).
    std::vector<long long> ephAfter;
    NavFile usable;  // the ephemerides that count at usableKey
    long long usableKey = -1;
    std::optional<EphemerisIndex> usableIndex;  // usable by satellite
    bool haveBase = false;
    V3 bmark;
    int stationId = -1;
    // What a restart clears: the ends, the arcs at both receivers, the filter.
    std::optional<Ends> ends;
    std::optional<Tropo> btropo, rtropo;
    std::unique_ptr<ForwardFilter> filter;
    SlipStates bslips, rslips;
    std::map<long long, ObsEpoch> baseWaiting;  // until the rover's stream has come to them
    std::map<long long, EpochMeas> baseEpochs;  // prepared, by EpochKey
    long long lastBaseKey = -1;
    double lastBaseTime = -1e30, lastRoverTime = -1e30;
    std::deque<ObsEpoch> pending;  // rover epochs waiting for their base epoch
    int slips = 0;
    std::set<int> broadcast;
    Counters count;
    std::vector<std::string> notes;
    bool toldNoEphemeris = false;
    bool toldStep[2] = {false, false};  // base, rover
    double firstUnsolved = -1e30;  // the first rover epoch without an ephemeris of its satellites

    // A rover epoch that gave no solution although its base epoch came:
    // where none of its satellites has a broadcast ephemeris near its time,
    // told once a run with how far the nearest one is. A stream replayed
    // under the wrong day does this (MSM carries the time of week alone, the
    // ephemerides their week), and would otherwise only count its epochs.
    // None at all is how every stream starts; told after kEphemerisWait.
    void TellNoEphemeris(const ObsEpoch& r, const EphemerisIndex& index) {
        if (toldNoEphemeris) return;
        int satellites = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& s : r.Sats) {
            if (!UsesSystem(o.Systems, SystemOf(s.Prn))) continue;
            if (SelectEphemeris(index, s.Prn, r.Time) || PreciseOrbit(nav, s.Prn)) return;
            ++satellites;
            nearest = std::min(nearest, EphemerisGap(nav, s.Prn, r.Time));
        }
        if (satellites == 0) return;
        if (firstUnsolved < -1e29) firstUnsolved = r.Time;
        if (!std::isfinite(nearest) && r.Time - firstUnsolved < kEphemerisWait) return;
        toldNoEphemeris = true;
        const auto t = gnss::models::DecodeGpsTime(std::llround(r.Time * gnss::models::kTicksPerSecond));
        char note[320];
        const int n = std::snprintf(note, sizeof note,
                                    "no solution at %04d-%02d-%02d %02d:%02d:%02.0f GPS: none of the epoch's %d satellites has a "
                                    "broadcast ephemeris near its time",
                                    t.year, t.month, t.day, t.hour, t.minute, std::floor(t.seconds), satellites);
        const size_t used = static_cast<size_t>(std::max(0, std::min(n, static_cast<int>(sizeof note) - 1)));
        if (!std::isfinite(nearest))
            std::snprintf(note + used, sizeof note - used,
                          " (none of theirs has come in %.0f minutes: do the streams carry them?)", kEphemerisWait / 60);
        else if (nearest >= 86400)
            std::snprintf(note + used, sizeof note - used,
                          "; the nearest is %.1f days away: is the streams' date right? (MSM carries the time of week alone)",
                          nearest / 86400);
        else
            std::snprintf(note + used, sizeof note - used, "; the nearest is %.1f h away", nearest / 3600);
        notes.push_back(note);
    }

    // A step of an end's code alone (its receiver's clock) is taken off as
    // in the files (SlipStates); told once a run for each end, with the
    // time of its first step (a receiver that drifts steps every few minutes).
    void TellCodeStep(int end, const SlipStates& st, size_t before, double time) {
        if (toldStep[end] || st.steps.size() == before) return;
        toldStep[end] = true;
        const auto t = gnss::models::DecodeGpsTime(std::llround(time * gnss::models::kTicksPerSecond));
        char at[80];
        std::snprintf(at, sizeof at, " (at %04d-%02d-%02d %02d:%02d:%02.0f GPS; later steps are taken off untold)", t.year,
                      t.month, t.day, t.hour, t.minute, std::floor(t.seconds));
        notes.push_back(CodeStepNote(end ? "rover" : "base", {st.steps.back()}) + at);
    }

    // The base's mark against its own code position, once for each mark: a
    // mark typed wrong, or of another site, frame or datum, moves every
    // solution by as much, fixed or not. Told where they lie more than
    // kStartPositionTolerance apart.
    ObsFile baseCode;  // the base's latest epochs
    bool baseChecked = false;
    bool toldStationApart = false;  // a station message far from the mark the settings give
    void CheckBase(const ObsEpoch& e) {
        if (baseChecked) return;
        baseCode.Epochs.push_back(e);
        if (baseCode.Epochs.size() > kBaseCheckEpochs) baseCode.Epochs.erase(baseCode.Epochs.begin());
        if (baseCode.Epochs.size() < kBaseCheckEpochs) return;
        const CodePositionResult c = CodePosition(baseCode, nav, o.Systems);
        if (!c.Ok || c.Epochs * 2 < static_cast<int>(kBaseCheckEpochs)) return;  // the ephemerides still to come
        baseChecked = true;
        baseCode.Epochs.clear();
        const double apart = Len(Sub(bmark, V3{c.X, c.Y, c.Z}));
        if (apart <= kStartPositionTolerance) return;
        const std::string base = stationId >= 0 ? "base " + std::to_string(stationId) : std::string("base");
        char note[400];
        std::snprintf(note, sizeof note,
                      "%s: its position (%.3f %.3f %.3f) is %.1f m from its own code position (%.3f %.3f %.3f, "
                      "median of %d of %d epochs): every solution is computed from it, fixed or not; it may be of "
                      "another site, frame or datum",
                      base.c_str(), bmark.x, bmark.y, bmark.z, apart, c.X, c.Y, c.Z, c.Epochs, c.Tried);
        notes.push_back(note);
    }

    void Restart() {
        ends.reset(), btropo.reset(), rtropo.reset(), filter.reset();
        bslips = {}, rslips = {}, baseEpochs.clear(), baseWaiting.clear();
        lastBaseKey = -1;
        for (auto& system : gave[0]) system[0] = system[1] = kNever;
        for (auto& end : onOther) end[0] = end[1] = false;
    }

    // Band 2's signal by the rule of the files (ChooseBands): Galileo's E5a
    // where both receivers give it, else E5b where both give that; BeiDou's
    // B3I where both give it, else B2I. Streams have no end to count over:
    // an epoch takes the second signal by what both ends have given by its
    // time (the first time each end gave each, kept as the epochs come), so
    // that each epoch's choice rests on the epochs before it alone, however
    // the streams interleave. A change of choice starts the system's arcs
    // anew at the end it comes to (its band 2 another carrier), told once.
    static constexpr double kNever = 1e300;
    static constexpr int kGalileo = 0, kBeidou = 1;
    // [base, rover][Galileo, BeiDou][band 2's first signal, its second]: GPS s
    double gave[2][2][2] = {{{kNever, kNever}, {kNever, kNever}}, {{kNever, kNever}, {kNever, kNever}}};
    bool onOther[2][2] = {};  // [end][system]: each end's choice at its last epoch
    static int Which(int prn) {
        const int system = SystemOf(prn);
        return system == 3 ? kGalileo : system == 8 ? kBeidou : -1;
    }
    void Gave(int end, const ObsEpoch& e) {
        if (o.Frequencies == 1) return;
        for (const auto& s : e.Sats) {
            const int k = Which(s.Prn);
            if (k < 0 || s.L1 == 0 || !UsesSystem(o.Systems, SystemOf(s.Prn))) continue;
            if (s.L2 != 0 && s.P2 != 0) gave[end][k][0] = std::min(gave[end][k][0], e.Time);
            if (s.L2b != 0 && s.P2b != 0) gave[end][k][1] = std::min(gave[end][k][1], e.Time);
        }
    }
    // The bands of an end's epoch at time t.
    const Bands& BandsAt(int end, double t) {
        endBands = bands;
        for (const int k : {kGalileo, kBeidou}) {
            const auto both = [&](int signal) { return std::max(gave[0][k][signal], gave[1][k][signal]) <= t + 0.05; };
            const bool other = o.Frequencies != 1 && (k == kGalileo ? !both(0) && both(1) : both(1));
            endBands.other[k == kGalileo ? 3 : 8 & 7] = other;
            if (other == onOther[end][k]) continue;
            onOther[end][k] = other;
            SlipStates& st = end ? rslips : bslips;
            for (auto& [prn, ss] : st.sats)
                if (Which(prn) == k) ss.last = -1e30;  // a gap: the next epoch starts a new arc
            if (end != 1) continue;
            if (k == kBeidou)
                notes.push_back(kBeidouB3INote);
            else
                notes.push_back(other ? kGalileoE5bNote
                                      : "bands: Galileo E1+E5a (both receivers now hold E5a; Galileo's arcs start anew)");
        }
        return endBands;
    }
    Bands endBands;

    // The ends once the base's mark and its first epoch are known; the
    // rover's end and the filter at the rover's first epoch to be solved,
    // whose station message (its approximate position) has come by then.
    void Start(double first) {
        Ends e;
        PlaceEnds(bmark, bmark, o, e);
        ends = std::move(e);
        // The troposphere's time as ProcessKinematic takes it: the base's first epoch.
        t0 = first;
        btropo.emplace(ends->bs, t0, o.TropoModel);
    }
    void StartRover() {
        const V3 rmark = ro.HaveRover ? V3{ro.RoverX, ro.RoverY, ro.RoverZ} : bmark;
        PlaceEnds(bmark, rmark, o, *ends);
        rtropo.emplace(ends->rs, t0, o.TropoModel);
        tropoHeight = ends->rs.h;
        filter = std::make_unique<ForwardFilter>(o, bands, *ends, ro.HaveRover && Len(rmark) >= 6.0e6);
    }
    double t0 = 0;
    double tropoHeight = 0;  // where the rover's troposphere is modelled (FollowHeight)

    // The ephemerides an epoch of this key may use: those that came before
    // it in either stream's time.
    const EphemerisIndex& NavAt(long long key) {
        if (key == usableKey && usableIndex) return *usableIndex;
        usable.Ephemerides.clear();
        for (size_t i = 0; i < nav.Ephemerides.size(); ++i)
            if (ephAfter[i] < key) usable.Ephemerides.push_back(nav.Ephemerides[i]);
        usableKey = key;
        usableIndex.emplace(usable);
        return *usableIndex;
    }

    // Base epochs in time order through the base's arcs once the rover's
    // stream has come to them (its ephemerides before them have come), or
    // when more wait than are held (the base far ahead: its oldest go on
    // to be dropped).
    void PrepareBase() {
        const long long rover = lastRoverTime > -1e29 ? EpochKey(lastRoverTime) : -1;
        while (!baseWaiting.empty() &&
               (baseWaiting.begin()->first <= rover || baseWaiting.size() > kMaxBaseEpochs)) {
            const long long key = baseWaiting.begin()->first;
            const size_t steps = bslips.steps.size();
            EpochMeas bm = PrepareEpoch(baseWaiting.begin()->second, NavAt(key), ends->bs, BandsAt(0, key / 10.0), o,
                                        bslips, slips, broadcast);
            TellCodeStep(0, bslips, steps, key / 10.0);
            ModelEpoch(bm, ends->bs, *btropo, o.BaseAntenna, o, false);
            baseEpochs[key] = std::move(bm);
            baseWaiting.erase(baseWaiting.begin());
        }
    }

    // The rover epochs whose fate is known: their base epoch came, the
    // base went past them, or they waited too long.
    std::vector<RealtimeSolution> Drain() {
        std::vector<RealtimeSolution> out;
        if (ends) PrepareBase();
        while (!pending.empty()) {
            const ObsEpoch& r = pending.front();
            const long long key = EpochKey(r.Time);
            const bool stale = lastRoverTime - r.Time > ro.MaxBaseLatency;
            if (!ends) {
                if (!stale) break;
                ++count.Unmatched;
                pending.pop_front();
                continue;
            }
            auto b = stale ? baseEpochs.end() : baseEpochs.find(key);
            const bool passed = lastBaseKey > key;
            if (b == baseEpochs.end() && !passed && !stale) break;
            if (!filter) StartRover();
            // Every rover epoch goes through the arcs, solved or not, as in the files.
            const size_t steps = rslips.steps.size();
            EpochMeas rm = PrepareEpoch(r, NavAt(key), ends->rs, BandsAt(1, key / 10.0), o, rslips, slips, broadcast);
            TellCodeStep(1, rslips, steps, key / 10.0);
            ModelEpoch(rm, ends->rs, *rtropo, o.RoverAntenna, o, false);
            if (b == baseEpochs.end()) {
                ++count.Unmatched;
            } else {
                Solution s;
                if (filter->Step(key / 10.0, b->second, rm, s)) {
                    FollowHeight(s, t0, o.TropoModel, rtropo, tropoHeight);
                    RealtimeSolution rs;
                    rs.Fix = s;
                    rs.Age = lastRoverTime - r.Time;
                    rs.StationId = stationId;
                    rs.BaseX = bmark.x, rs.BaseY = bmark.y, rs.BaseZ = bmark.z;
                    rs.BaseDistance = Len(Sub(V3{s.X, s.Y, s.Z}, bmark));
                    // Those the filter took: also those of band 1 alone.
                    for (const auto& [prn, m] : rm) {
                        const auto bm = b->second.find(prn);
                        if (bm != b->second.end() &&
                            Joins(bands, prn, bm->second, m, o.ElevationMask * kDeg, filter->Ionospheric()))
                            ++rs.SatellitesBySystem[SystemLetter(SystemOf(prn))];
                    }
                    ++count.Solved;
                    if (s.Quality == 1) ++count.Fixed;
                    out.push_back(std::move(rs));
                } else {
                    ++count.NoSolution;
                    TellNoEphemeris(r, NavAt(key));
                }
            }
            pending.pop_front();
        }
        // Base epochs no rover epoch can match any more: before the oldest
        // waiting one, or before the newest come; and at most kMaxBaseEpochs.
        const long long oldest = pending.empty() ? EpochKey(lastRoverTime) : EpochKey(pending.front().Time);
        while (!baseEpochs.empty() &&
               (baseEpochs.begin()->first < oldest || baseEpochs.size() + baseWaiting.size() > kMaxBaseEpochs)) {
            baseEpochs.erase(baseEpochs.begin());
            ++count.BaseDropped;
        }
        return out;
    }
};

RealtimeEngine::RealtimeEngine(const RealtimeOptions& o) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.ro = o;
    m.o = o.Engine;
    m.o.Kinematic = m.o.Forward = true;
    m.o.StartTime = m.o.EndTime = 0;
    if (m.o.Frequencies != 1) {
        m.o.Frequencies = 2;
        for (bool& t : m.bands.two) t = true;
    }
    if (m.o.HaveBase) m.haveBase = true, m.bmark = {m.o.BaseX, m.o.BaseY, m.o.BaseZ};
}

RealtimeEngine::~RealtimeEngine() = default;

void RealtimeEngine::AddEphemeris(const gnss::models::EphemData& e, Source from) {
    Impl& m = *impl_;
    auto& eph = m.nav.Ephemerides;
    const double streamTime = from == Source::Rover ? m.lastRoverTime : from == Source::Base ? m.lastBaseTime : -1e30;
    const long long after = streamTime > -1e29 ? EpochKey(streamTime) : kAlways;
    m.usableKey = -1;
    size_t same = 0;
    for (size_t i = 0; i < eph.size(); ++i) {
        const auto& h = eph[i];
        if (h.Svprn != e.Svprn || h.SatCode != e.SatCode) continue;
        if (h.TocGpsWeek == e.TocGpsWeek && h.toe == e.toe && h.toc == e.toc) {
            // The earlier in stream time stays, whichever stream's came first here.
            if (after < m.ephAfter[i] || (after == m.ephAfter[i] && from != Source::Base)) eph[i] = e, m.ephAfter[i] = after;
            return;
        }
        ++same;
    }
    if (same >= kEphemeridesPerSatellite) {
        // The oldest of the satellite's goes.
        size_t oldest = eph.size();
        for (size_t i = 0; i < eph.size(); ++i)
            if (eph[i].Svprn == e.Svprn && eph[i].SatCode == e.SatCode &&
                (oldest == eph.size() || eph[i].TocGpsWeek * 604800.0 + eph[i].toc <
                                             eph[oldest].TocGpsWeek * 604800.0 + eph[oldest].toc))
                oldest = i;
        if (oldest < eph.size()) {
            eph.erase(eph.begin() + static_cast<long>(oldest));
            m.ephAfter.erase(m.ephAfter.begin() + static_cast<long>(oldest));
        }
    }
    eph.push_back(e);
    m.ephAfter.push_back(after);
}

bool RealtimeEngine::SetBase(double x, double y, double z, int stationId) {
    Impl& m = *impl_;
    const V3 p{x, y, z};
    if (Len(p) < 6.0e6) return false;
    m.stationId = stationId;
    // A mark the settings give stays (a base set up over a known mark sends
    // its antenna's own position, metres off); a station message far from
    // it is told once.
    if (m.o.HaveBase) {
        const double apart = Len(Sub(p, m.bmark));
        if (apart > kStartPositionTolerance && !m.toldStationApart) {
            m.toldStationApart = true;
            char note[240];
            std::snprintf(note, sizeof note,
                          "base %d: its station message puts it %.1f m from the position given (%.3f %.3f %.3f); the "
                          "position given is kept",
                          stationId, apart, x, y, z);
            m.notes.push_back(note);
        }
        return false;
    }
    if (m.haveBase && Len(Sub(p, m.bmark)) <= kSameBase) return false;
    const bool moved = m.haveBase && m.ends.has_value();
    if (moved) {
        char note[160];
        std::snprintf(note, sizeof note, "base %d moved %.3f m: filter restarted", stationId, Len(Sub(p, m.bmark)));
        m.notes.push_back(note);
        ++m.count.Restarts;
    }
    m.Restart();
    m.haveBase = true;
    m.bmark = p;
    m.baseChecked = false;
    m.baseCode.Epochs.clear();
    return moved;
}

void RealtimeEngine::SetRover(double x, double y, double z) {
    Impl& m = *impl_;
    if (m.filter || Len(V3{x, y, z}) < 6.0e6) return;
    m.ro.HaveRover = true;
    m.ro.RoverX = x, m.ro.RoverY = y, m.ro.RoverZ = z;
}

std::vector<RealtimeSolution> RealtimeEngine::AddBase(const ObsEpoch& e) {
    Impl& m = *impl_;
    ++m.count.BaseEpochs;
    if (e.Time <= m.lastBaseTime + 0.05 && m.lastBaseTime > -1e29) {
        ++m.count.OutOfOrder;
        return {};
    }
    m.lastBaseTime = e.Time;
    m.Gave(0, e);
    if (!m.haveBase) {
        ++m.count.BaseWithoutPosition;
        return {};
    }
    if (!m.ends) m.Start(e.Time);
    m.CheckBase(e);
    m.lastBaseKey = EpochKey(e.Time);
    m.baseWaiting[m.lastBaseKey] = e;
    return m.Drain();
}

std::vector<RealtimeSolution> RealtimeEngine::AddRover(const ObsEpoch& e) {
    Impl& m = *impl_;
    ++m.count.RoverEpochs;
    if (e.Time <= m.lastRoverTime + 0.05 && m.lastRoverTime > -1e29) {
        ++m.count.OutOfOrder;
        return {};
    }
    m.lastRoverTime = e.Time;
    m.Gave(1, e);
    m.pending.push_back(e);
    return m.Drain();
}

const RealtimeEngine::Counters& RealtimeEngine::Count() const { return impl_->count; }

std::vector<std::string> RealtimeEngine::TakeNotes() {
    std::vector<std::string> n;
    n.swap(impl_->notes);
    return n;
}

}  // namespace mzb
