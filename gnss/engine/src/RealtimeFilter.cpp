// Real-time kinematic positioning over the forward filter.
#include "Realtime.h"

#include "EngineModel.h"
#include "ForwardFilter.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"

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
// Epochs that go unsolved for one reason before the reason is told: a
// stream's first epoch or two may go so as the other starts.
constexpr int kTellAfter = 10;
// s of the rover's epochs without any base epoch before that is told.
constexpr double kNoBaseWait = 60;
// The Earth's rotation rate (rad/s, WGS 84) for the range rate's Sagnac term.
constexpr double kOmegaEarth = 7.2921151467e-5;

// A satellite's position (ECEF at the transmission), velocity (m/s) and
// clock with its relativistic term (s) and that clock's rate (s/s) at the
// transmission of a signal received at tRx with the code range `code`,
// from one broadcast ephemeris (its positions half a second either side).
bool SatelliteMotion(const gnss::models::EphemData& e, double tRx, double code, V3& pos, V3& vel, double& clock, double& rate) {
    gnss::models::SatPosition sp;
    double tx = 0;
    if (!Transmission(e, tRx, code, sp, tx)) return false;
    const bool glonass = e.SatCode == 2;
    pos = {sp.X, sp.Y, sp.Z};
    clock = sp.Clock + (glonass ? 0 : sp.Relativity);
    gnss::models::SatPosition a, b;
    double ta = 0, tb = 0;
    if (!Transmission(e, tRx - 0.5, code, a, ta) || !Transmission(e, tRx + 0.5, code, b, tb)) return false;
    const double dt = tb - ta;
    if (!(dt > 0.5)) return false;
    vel = Scale(Sub(V3{b.X, b.Y, b.Z}, V3{a.X, a.Y, a.Z}), 1 / dt);
    rate = ((b.Clock + (glonass ? 0 : b.Relativity)) - (a.Clock + (glonass ? 0 : a.Relativity))) / dt;
    return true;
}

// A local east, north, up vector of an ECEF one at the site.
V3 ToEnu(const Site& s, V3 d) {
    const double sl = std::sin(s.lat), cl = std::cos(s.lat), so = std::sin(s.lon), co = std::cos(s.lon);
    return {-so * d.x + co * d.y, -sl * co * d.x - sl * so * d.y + cl * d.z, cl * co * d.x + cl * so * d.y + sl * d.z};
}

// The rover's velocity (ECEF, m/s) from its band-1 Doppler: each range
// rate, -lambda D, is the line of sight's share of the satellite's velocity
// less the rover's, with the receiver clock's drift and less the satellite
// clock's (as rtkrcv's Doppler velocity), weighted by the elevation; a range
// rate off by more than 0.5 m/s and four times the RMS is left out (up to
// three). False with fewer than four satellites left.
bool DopplerVelocity(const ObsEpoch& r, const EphemerisIndex& index, const Site& at, const BaselineOptions& o, V3& vel) {
    struct Row {
        double h[4], y, w;
    };
    std::vector<Row> rows;
    for (const auto& s : r.Sats) {
        if (s.D1 == 0 || !UsesSystem(o.Systems, SystemOf(s.Prn))) continue;
        const double code = s.P1 != 0 ? s.P1 : s.C1;
        if (code == 0) continue;
        const auto* e = SelectEphemeris(index, s.Prn, r.Time);
        if (!e) continue;
        V3 p, v;
        double clock = 0, rate = 0;
        if (!SatelliteMotion(*e, r.Time, code, p, v, clock, rate)) continue;
        const double el = Elevation(at, p);
        if (el < o.ElevationMask * kDeg) continue;
        double f1 = kF1, f2 = kF2;
        BandFrequencies(s.Prn, e->freqNum, f1, f2);
        const V3 los = Unit(Sub(p, at.pos));
        // The Earth's rotation during the signal's travel, as a rate.
        const double sagnac = kOmegaEarth / kC * (v.y * at.pos.x - v.x * at.pos.y);
        Row row;
        row.h[0] = -los.x, row.h[1] = -los.y, row.h[2] = -los.z, row.h[3] = 1;
        row.y = -kC / f1 * s.D1 - (Dot(los, v) + sagnac - kC * rate);
        row.w = std::sin(el) * std::sin(el);
        rows.push_back(row);
    }
    for (int pass = 0; pass < 4; ++pass) {
        if (rows.size() < 4) return false;
        double n[4][4] = {}, u[4] = {};
        for (const Row& row : rows)
            for (int i = 0; i < 4; ++i) {
                u[i] += row.w * row.h[i] * row.y;
                for (int j = 0; j < 4; ++j) n[i][j] += row.w * row.h[i] * row.h[j];
            }
        // Gauss-Jordan on the 4 x 4 normal equations.
        double x[4];
        for (int c = 0; c < 4; ++c) {
            int piv = c;
            for (int k = c + 1; k < 4; ++k)
                if (std::fabs(n[k][c]) > std::fabs(n[piv][c])) piv = k;
            if (std::fabs(n[piv][c]) < 1e-12) return false;
            std::swap(n[c], n[piv]), std::swap(u[c], u[piv]);
            for (int k = 0; k < 4; ++k) {
                if (k == c) continue;
                const double f = n[k][c] / n[c][c];
                for (int j = c; j < 4; ++j) n[k][j] -= f * n[c][j];
                u[k] -= f * u[c];
            }
        }
        for (int i = 0; i < 4; ++i) x[i] = u[i] / n[i][i];
        size_t worst = 0;
        double worstRes = 0, ss = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            const Row& row = rows[k];
            double res = row.y;
            for (int i = 0; i < 4; ++i) res -= row.h[i] * x[i];
            res *= std::sqrt(row.w);
            ss += res * res;
            if (std::fabs(res) > std::fabs(worstRes)) worstRes = res, worst = k;
        }
        const double rms = std::sqrt(ss / static_cast<double>(rows.size()));
        if (rows.size() > 4 && std::fabs(worstRes) > 0.5 && std::fabs(worstRes) > 4 * rms && pass < 3) {
            rows.erase(rows.begin() + static_cast<long>(worst));
            continue;
        }
        vel = {x[0], x[1], x[2]};
        return true;
    }
    return false;
}

// The dilution of precision of satellites seen at these elevations and
// azimuths (radians) with one receiver clock: horizontal and position; 0 0
// with fewer than four or no geometry.
void Dops(const std::vector<std::pair<double, double>>& elAz, double& hdop, double& pdop) {
    hdop = pdop = 0;
    if (elAz.size() < 4) return;
    double n[4][4] = {};
    for (const auto& [el, az] : elAz) {
        const double h[4] = {std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el), 1};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) n[i][j] += h[i] * h[j];
    }
    // The inverse by Gauss-Jordan on [N | I].
    double inv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        for (int k = c + 1; k < 4; ++k)
            if (std::fabs(n[k][c]) > std::fabs(n[piv][c])) piv = k;
        if (std::fabs(n[piv][c]) < 1e-12) return;
        std::swap(n[c], n[piv]), std::swap(inv[c], inv[piv]);
        const double d = n[c][c];
        for (int j = 0; j < 4; ++j) n[c][j] /= d, inv[c][j] /= d;
        for (int k = 0; k < 4; ++k) {
            if (k == c) continue;
            const double f = n[k][c];
            for (int j = 0; j < 4; ++j) n[k][j] -= f * n[c][j], inv[k][j] -= f * inv[c][j];
        }
    }
    if (!(inv[0][0] + inv[1][1] > 0)) return;
    hdop = std::sqrt(inv[0][0] + inv[1][1]);
    pdop = std::sqrt(std::max(0.0, inv[0][0] + inv[1][1] + inv[2][2]));
}

// GPS seconds as "YYYY-MM-DD HH:MM:SS GPS".
std::string GpsText(double t) {
    const auto c = gnss::models::DecodeGpsTime(std::llround(t * gnss::models::kTicksPerSecond));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02.0f GPS", c.year, c.month, c.day, c.hour, c.minute,
                  std::floor(c.seconds));
    return text;
}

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
    struct BaseEpoch {
        EpochMeas meas;
        double time = 0;
        bool used = false;  // some rover epoch was solved with it
    };
    std::map<long long, BaseEpoch> baseEpochs;  // prepared, by EpochKey
    long long lastBaseKey = -1;
    long long baseStep = 0;   // the shortest step between the base's epochs so far (EpochKey units)
    long long roverStep = 0;  // the same of the rover's
    // The last solution's time and position: the velocity where the rover gives no Doppler.
    double lastSolvedTime = -1e30;
    V3 lastSolved;
    double lastBaseTime = -1e30, lastRoverTime = -1e30;
    std::deque<ObsEpoch> pending;  // rover epochs waiting for their base epoch
    int slips = 0;
    std::set<int> broadcast;
    Counters count;
    std::vector<std::string> notes;
    bool toldNoEphemeris = false;
    bool toldNoBasePosition = false, toldNoCommon = false, toldApart = false, toldNoBase = false;
    int apartInRow = 0, noCommonInRow = 0;
    double firstRoverTime = -1e30;
    bool toldStep[2] = {false, false};  // base, rover
    double firstUnsolved = -1e30;       // the first rover epoch without an ephemeris of its satellites
    // The receivers' types as their streams tell them, and whether GLONASS
    // is fixed as integers between them (GlonassIntegers), told when it
    // changes.
    std::string roverType, baseType;
    bool glonassIntegers = false;
    bool toldGlonass = false;
    void DecideGlonass() {
        std::vector<std::string> said;
        const bool on = GlonassIntegers(roverType, baseType, o, said, "stream", "mzrtk's glonass-ar on");
        if (filter) filter->SetGlonassIntegers(on);
        if (on == glonassIntegers && toldGlonass) return;
        glonassIntegers = on;
        // told once both types are known, or at the first solution
        if (!said.empty() && ((!roverType.empty() && !baseType.empty()) || filter)) {
            notes.insert(notes.end(), said.begin(), said.end());
            toldGlonass = true;
        }
    }

    // A rover epoch that gave no solution although its base epoch came:
    // where none of its satellites has a broadcast ephemeris near its time,
    // told once a run with how far the nearest one is. A stream replayed
    // under the wrong day does this (MSM carries the time of week alone, the
    // ephemerides their week), and would otherwise only count its epochs.
    // None at all is how every stream starts; told after kEphemerisWait.
    // False where some satellite of the epoch has one (another reason then).
    bool TellNoEphemeris(const ObsEpoch& r, const EphemerisIndex& index) {
        int satellites = 0;
        double nearest = std::numeric_limits<double>::infinity();
        // Of the ephemerides come before the epoch: one still to come is no reason.
        for (const auto& s : r.Sats) {
            if (!UsesSystem(o.Systems, SystemOf(s.Prn))) continue;
            if (SelectEphemeris(index, s.Prn, r.Time) || PreciseOrbit(nav, s.Prn)) return false;
            ++satellites;
            nearest = std::min(nearest, EphemerisGap(index.nav, s.Prn, r.Time));
        }
        if (satellites == 0) return false;
        if (toldNoEphemeris) return true;
        if (firstUnsolved < -1e29) firstUnsolved = r.Time;
        if (!std::isfinite(nearest) && r.Time - firstUnsolved < kEphemerisWait) return true;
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
        return true;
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

    // Rover epochs with no base epoch to solve them with, for want of the
    // base's position (no station message and none in the settings), of any
    // base epoch at all, or of one near their time (the streams of other
    // dates, or apart by more than the age limit): each told once a run,
    // with what to do, after kTellAfter such epochs.
    void TellUnmatched(const ObsEpoch& r) {
        if (lastBaseTime < -1e29) {
            if (toldNoBase || r.Time - firstRoverTime < kNoBaseWait) return;
            toldNoBase = true;
            char note[240];
            std::snprintf(note, sizeof note,
                          "no solution: no base epoch has come in %.0f s of rover epochs (from %s): does the base's stream "
                          "send observations (RTCM 3 MSM or 1004/1012)?",
                          r.Time - firstRoverTime, GpsText(firstRoverTime).c_str());
            notes.push_back(note);
            return;
        }
        if (!haveBase) {
            if (toldNoBasePosition || count.BaseWithoutPosition < kTellAfter) return;
            toldNoBasePosition = true;
            notes.push_back(
                "no solution: the base's position is not known: its stream has sent no station message "
                "(1005/1006) in " +
                std::to_string(count.BaseWithoutPosition) + " epochs; give the base's mark (ECEF X Y Z) in the settings");
            return;
        }
        const double apart = lastBaseTime - r.Time;
        if (std::fabs(apart) <= o.MaxAge) {
            apartInRow = 0;
            return;
        }
        if (toldApart || ++apartInRow < kTellAfter) return;
        toldApart = true;
        char note[400];
        const int n =
            std::snprintf(note, sizeof note,
                          "no solution at %s: the base's latest epoch is at %s, %s %s than the rover's (the age "
                          "limit %.0f s)",
                          GpsText(r.Time).c_str(), GpsText(lastBaseTime).c_str(),
                          std::fabs(apart) >= 86400 ? (std::to_string(std::llround(std::fabs(apart) / 86400)) + " days").c_str()
                                                    : (std::to_string(std::llround(std::fabs(apart))) + " s").c_str(),
                          apart > 0 ? "later" : "earlier", o.MaxAge);
        const size_t used = static_cast<size_t>(std::max(0, std::min(n, static_cast<int>(sizeof note) - 1)));
        if (std::fabs(apart) >= 3 * 86400)
            std::snprintf(note + used, sizeof note - used,
                          ": the streams are dated apart; give the day they were recorded on (MSM carries the time of "
                          "week alone)");
        else
            std::snprintf(note + used, sizeof note - used,
                          ": the streams are of other times (a recording that starts later, or a receiver's clock)");
        notes.push_back(note);
    }

    // A rover epoch with its base epoch and ephemerides that still gave no
    // solution: fewer than two satellites in common above the mask, told
    // once with each end's satellites.
    void TellNoCommon(const ObsEpoch& r, const EpochMeas& b, const EpochMeas& rm) {
        // A base epoch prepared before its ephemerides came holds none: a
        // stream's first seconds; told only where it lasts.
        if (toldNoCommon || ++noCommonInRow < kTellAfter) return;
        toldNoCommon = true;
        auto list = [&](const EpochMeas& em) {
            std::string t;
            int n = 0;
            for (const auto& [prn, m] : em) {
                if (m.el < o.ElevationMask * kDeg) continue;
                if (n++ < 16) t += " " + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(prn));
            }
            if (n > 16) t += " ...";
            return n == 0 ? std::string(" none") : t;
        };
        int common = 0;
        for (const auto& [prn, m] : rm) {
            const auto it = b.find(prn);
            common += it != b.end() && m.el >= o.ElevationMask * kDeg && it->second.el >= o.ElevationMask * kDeg;
        }
        notes.push_back("no solution at " + GpsText(r.Time) + ": the rover and the base have " + std::to_string(common) +
                        " satellites in common above the " + std::to_string(std::lround(o.ElevationMask)) +
                        "-degree mask of the systems " + o.Systems + " (two or more are needed); rover:" + list(rm) +
                        "; base:" + list(b));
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
    // The rover's start: its position given, else the own code position of
    // its first epoch that has ephemerides (a metre-level start, where the
    // base's would be kilometres off and 100 km uncertain, which leaves the
    // first epoch's covariance to rounding), else the base's. Before any of
    // its satellites has an ephemeris the rover's end stands at the base for
    // its arcs, and no filter is made.
    void StartRover(const ObsEpoch& first, const EphemerisIndex& index) {
        bool ephemeris = false;
        for (const auto& s : first.Sats) ephemeris = ephemeris || SelectEphemeris(index, s.Prn, first.Time) != nullptr;
        if (!ro.HaveRover && ephemeris) {
            ObsFile one;
            one.Epochs.push_back(first);
            const CodePositionResult c = CodePosition(one, index.nav, o.Systems);
            if (c.Ok) ro.HaveRover = true, ro.RoverX = c.X, ro.RoverY = c.Y, ro.RoverZ = c.Z;
        }
        const V3 rmark = ro.HaveRover ? V3{ro.RoverX, ro.RoverY, ro.RoverZ} : bmark;
        PlaceEnds(bmark, rmark, o, *ends);
        rtropo.emplace(ends->rs, t0, o.TropoModel);
        tropoHeight = ends->rs.h;
        if (ro.HaveRover || ephemeris)
            filter = std::make_unique<ForwardFilter>(o, bands, *ends, ro.HaveRover && Len(rmark) >= 6.0e6);
        if (filter) DecideGlonass();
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
        while (!baseWaiting.empty() && (baseWaiting.begin()->first <= rover || baseWaiting.size() > kMaxBaseEpochs)) {
            const long long key = baseWaiting.begin()->first;
            const size_t steps = bslips.steps.size();
            EpochMeas bm = PrepareEpoch(baseWaiting.begin()->second, NavAt(key), ends->bs, BandsAt(0, key / 10.0), o, bslips,
                                        slips, broadcast);
            TellCodeStep(0, bslips, steps, key / 10.0);
            ModelEpoch(bm, ends->bs, *btropo, o.BaseAntenna, o, false);
            BaseEpoch& be = baseEpochs[key];
            be.meas = std::move(bm);
            be.time = baseWaiting.begin()->second.Time;
            baseWaiting.erase(baseWaiting.begin());
        }
    }

    // The rover epochs whose fate is known (Realtime.h: the base came to
    // their time, its next epoch falls after them, or they waited
    // MaxBaseLatency), each solved with the base's epoch of its time or the
    // latest before it within the age limit.
    std::vector<RealtimeSolution> Drain() {
        std::vector<RealtimeSolution> out;
        if (ends) PrepareBase();
        while (!pending.empty()) {
            const ObsEpoch& r = pending.front();
            const long long key = EpochKey(r.Time);
            const bool waited = lastRoverTime - r.Time >= ro.MaxBaseLatency - 1e-9;
            if (!ends) {
                if (!waited) break;
                ++count.Unmatched;
                TellUnmatched(r);
                pending.pop_front();
                continue;
            }
            const bool exact = baseEpochs.count(key) > 0;
            const bool reached = lastBaseKey >= key;
            const bool nextLater = baseStep > 0 && lastBaseKey + baseStep > key;
            if (!exact && !reached && !nextLater && !waited) break;
            // Every rover epoch goes through the arcs, solved or not, as in the files.
            const size_t steps = rslips.steps.size();
            const EphemerisIndex& index = NavAt(key);
            if (!filter) StartRover(r, index);
            EpochMeas rm = PrepareEpoch(r, index, ends->rs, BandsAt(1, key / 10.0), o, rslips, slips, broadcast);
            TellCodeStep(1, rslips, steps, key / 10.0);
            ModelEpoch(rm, ends->rs, *rtropo, o.RoverAntenna, o, false);
            EpochMeas composed;
            const EpochMeas* base = nullptr;
            double age = 0;
            if (!BaseFor(key, base, composed, age)) {
                ++count.Unmatched;
                TellUnmatched(r);
            } else {
                apartInRow = 0;
                // an older base epoch on the rover's ephemerides, as in the files
                std::deque<EpochMeas> copies;
                const EpochMeas& bm = age > 0 ? SameEphemerides(*base, rm, ends->bs, copies) : *base;
                Solution s;
                if (filter && filter->Step(key / 10.0, bm, rm, s, age)) {
                    FollowHeight(s, t0, o.TropoModel, rtropo, tropoHeight);
                    out.push_back(Solved(r, s, bm, rm, index, age));
                    noCommonInRow = 0;
                    if (age > 0) ++count.Aged;
                } else {
                    ++count.NoSolution;
                    if (!TellNoEphemeris(r, index)) TellNoCommon(r, bm, rm);
                }
            }
            pending.pop_front();
        }
        // Base epochs no rover epoch can be solved with any more: older than
        // the age limit before the oldest rover epoch to come; and at most
        // kMaxBaseEpochs.
        // Before the first rover epoch none is old by age: any may serve it.
        auto drop = [&](std::map<long long, BaseEpoch>::iterator it) {
            if (!it->second.used) ++count.BaseDropped;
            return baseEpochs.erase(it);
        };
        if (!pending.empty() || lastRoverTime > -1e29) {
            const long long oldest = pending.empty() ? EpochKey(lastRoverTime) + 1 : EpochKey(pending.front().Time);
            const long long limit = oldest - std::llround(o.MaxAge * 10);
            for (auto it = baseEpochs.begin(); it != baseEpochs.end() && it->first < limit;) it = drop(it);
        }
        while (!baseEpochs.empty() && baseEpochs.size() + baseWaiting.size() > kMaxBaseEpochs) drop(baseEpochs.begin());
        return out;
    }

    // The base's measurements a rover epoch (at key) is solved with:
    // each system's from the latest base epoch at or before it that holds
    // the system, within the age limit (the satellites' clocks of each end's
    // own transmission are in the model, Meas::clock, so an older base epoch
    // leaves no clock drift in the double differences). So a base epoch one
    // of whose systems' messages was
    // lost serves with that system's satellites of the epoch before: each
    // system's double differences are its own, against its own reference
    // satellite, so the base's clock at two instants never meets in one.
    // base: the exact epoch's own where it gives every system, else
    // composed; age: the oldest part's. False where no base epoch lies
    // within the age limit.
    bool BaseFor(long long key, const EpochMeas*& base, EpochMeas& composed, double& age) {
        std::set<int> done;
        bool any = false;
        age = 0;
        composed.clear();
        auto it = baseEpochs.upper_bound(key);
        while (it != baseEpochs.begin()) {
            --it;
            const double older = (key - it->first) / 10.0;
            if (older > o.MaxAge + 0.05) break;
            std::set<int> here;
            for (const auto& [prn, m] : it->second.meas)
                if (!done.count(SystemOf(prn))) here.insert(SystemOf(prn));
            if (!any && it->first == key) {
                // The exact epoch: alone where no older one adds a system.
                any = true;
                done = here;
                it->second.used = true;
                base = &it->second.meas;
                if (it == baseEpochs.begin()) return true;
                continue;
            }
            any = true;
            if (here.empty()) continue;
            if (base && composed.empty()) composed = *base;  // the exact epoch's, with more to come
            EpochMeas part;
            for (const auto& [prn, m] : it->second.meas)
                if (here.count(SystemOf(prn))) part.emplace(prn, m);
            composed.insert(part.begin(), part.end());
            done.insert(here.begin(), here.end());
            it->second.used = true;
            age = std::max(age, older);
        }
        if (!composed.empty() || !base) base = &composed;
        return any;
    }

    // A solved epoch's solution with what the outputs tell of it.
    RealtimeSolution Solved(const ObsEpoch& r, const Solution& s, const EpochMeas& bm, const EpochMeas& rm,
                            const EphemerisIndex& index, double age) {
        RealtimeSolution rs;
        rs.Fix = s;
        rs.Age = age;
        rs.StationId = stationId;
        rs.BaseX = bmark.x, rs.BaseY = bmark.y, rs.BaseZ = bmark.z;
        const V3 at{s.X, s.Y, s.Z};
        rs.BaseDistance = Len(Sub(at, bmark));
        // Those the filter took: also those of band 1 alone.
        std::vector<std::pair<double, double>> elAz;
        for (const auto& [prn, m] : rm) {
            const auto it = bm.find(prn);
            if (it != bm.end() && Joins(bands, prn, it->second, m, o.ElevationMask * kDeg, filter->Ionospheric())) {
                ++rs.SatellitesBySystem[SystemLetter(SystemOf(prn))];
                elAz.emplace_back(m.el, m.az);
            }
        }
        Dops(elAz, rs.Hdop, rs.Pdop);
        const Site site = MakeSite(at);
        V3 v;
        if (DopplerVelocity(r, index, site, o, v)) {
            rs.Velocity = RealtimeSolution::VelocityFrom::Doppler;
        } else if (const double dt = s.Time - lastSolvedTime;
                   dt > 0.05 && dt <= std::max(2.5, 2.0 * static_cast<double>(roverStep) / 10.0)) {
            v = Scale(Sub(at, lastSolved), 1 / dt);
            rs.Velocity = RealtimeSolution::VelocityFrom::Positions;
        }
        if (rs.Velocity != RealtimeSolution::VelocityFrom::None) {
            const V3 enu = ToEnu(site, v);
            rs.VelocityEast = enu.x, rs.VelocityNorth = enu.y, rs.VelocityUp = enu.z;
        }
        lastSolvedTime = s.Time, lastSolved = at;
        ++count.Solved;
        if (s.Quality == 1) ++count.Fixed;
        return rs;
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
                (oldest == eph.size() ||
                 eph[i].TocGpsWeek * 604800.0 + eph[i].toc < eph[oldest].TocGpsWeek * 604800.0 + eph[oldest].toc))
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

void RealtimeEngine::SetReceiverType(Source end, const std::string& type) {
    Impl& m = *impl_;
    std::string& held = end == Source::Rover ? m.roverType : m.baseType;
    if (type.empty() || type == held) return;
    held = type;
    m.DecideGlonass();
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
        // The rover epochs waiting are told why they go unsolved.
        return m.Drain();
    }
    if (!m.ends) m.Start(e.Time);
    m.CheckBase(e);
    const long long key = EpochKey(e.Time);
    if (m.lastBaseKey >= 0 && key > m.lastBaseKey && (m.baseStep == 0 || key - m.lastBaseKey < m.baseStep))
        m.baseStep = key - m.lastBaseKey;
    m.lastBaseKey = key;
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
    if (m.lastRoverTime > -1e29) {
        const long long step = EpochKey(e.Time) - EpochKey(m.lastRoverTime);
        if (step > 0 && (m.roverStep == 0 || step < m.roverStep)) m.roverStep = step;
    } else {
        m.firstRoverTime = e.Time;
    }
    m.lastRoverTime = e.Time;
    m.Gave(1, e);
    m.pending.push_back(e);
    return m.Drain();
}

bool RealtimeEngine::SinglePoint(const ObsEpoch& e, double& x, double& y, double& z) {
    Impl& m = *impl_;
    ObsFile one;
    one.Epochs.push_back(e);
    m.NavAt(EpochKey(e.Time));
    const CodePositionResult c = CodePosition(one, m.usable, m.o.Systems);
    if (!c.Ok) return false;
    x = c.X, y = c.Y, z = c.Z;
    return true;
}

const RealtimeEngine::Counters& RealtimeEngine::Count() const { return impl_->count; }

std::vector<std::string> RealtimeEngine::TakeNotes() {
    std::vector<std::string> n;
    n.swap(impl_->notes);
    return n;
}

}  // namespace mzb
