// A receiver's position from its own code ranges alone: where a file gives
// no approximate position (convbin writes 0 0 0 without -hp; simulators and
// some loggers leave the line blank), the vector starts from it.
#include "EngineModel.h"
#include "gnss/models/Klobuchar.h"

#include <cstdio>

namespace mzb {

using namespace detail;

namespace {

// Epochs solved, spread evenly over the file; their median is the position.
constexpr size_t kEpochsTried = 30;
// A code range this far from its epoch's solution (m) is left out and the
// epoch solved again without it, up to kMostLeftOut ranges an epoch.
constexpr double kMaxResidual = 30.0;
constexpr int kMostLeftOut = 4;
// An epoch's solution counts when its weighted residuals' RMS (m) and the
// square root of its position's cofactor trace (a PDOP of the elevation
// weights) stay within these, and it lies on the Earth.
constexpr double kMaxRms = 15.0;
constexpr double kMaxPdop = 30.0;
constexpr double kLeastHeight = -1000, kMostHeight = 20000;  // m, ellipsoidal
// Below this elevation a range is left out once the position is on the
// Earth (before then every range serves).
constexpr double kMask = 5 * kDeg;
constexpr int kMaxIterations = 12;

int ClockIndex(int system) {
    switch (system) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        case 8:
            return 3;
        default:
            return -1;
    }
}

struct Range {
    int clock = 0;        // its system's receiver clock (ClockIndex)
    double code = 0;      // m
    V3 sat0;              // at transmission, in the frame of the transmission
    double satClock = 0;  // s
    double iono = 1;      // the L1 delay's factor on this satellite's band 1
};

// One epoch by iterated weighted least squares: position and one receiver
// clock per system (each system's clock takes its own time's offset and
// the receiver's bias between its trackings). The troposphere (the
// observation model's Saastamoinen) and the broadcast ionosphere
// (Klobuchar, where the navigation gives it) enter once the position lies
// on the Earth; weights sin² of the elevation from then on.
bool SolveEpoch(std::vector<Range> ranges, double t, const gnss::files::Klobuchar* iono, V3& out) {
    V3 x{0, 0, 0};
    double clock[4] = {0, 0, 0, 0};
    for (int leftOut = 0; leftOut <= kMostLeftOut; ++leftOut) {
        bool present[4] = {};
        for (const auto& r : ranges) present[r.clock] = true;
        int column[4], np = 3;
        for (int k = 0; k < 4; ++k) column[k] = present[k] ? np++ : -1;
        if (static_cast<int>(ranges.size()) <= np) return false;  // no redundancy: nothing to check it by
        std::vector<double> v(ranges.size()), w(ranges.size());
        std::vector<char> used(ranges.size());
        Matrix Q;
        bool converged = false;
        for (int it = 0; it < kMaxIterations && !converged; ++it) {
            const bool onEarth = Len(x) > 6.0e6;
            const Site site = onEarth ? MakeSite(x) : Site{};
            // Saastamoinen whatever the vector's model: this position only starts the vector.
            std::unique_ptr<Tropo> tropo = onEarth ? std::make_unique<Tropo>(site, t, "SAAS") : nullptr;
            Matrix N(np, np);
            std::vector<double> b(np, 0);
            int rows = 0;
            for (size_t i = 0; i < ranges.size(); ++i) {
                const Range& r = ranges[i];
                // The Earth's rotation during the signal's travel (Sagnac).
                const double a = gnss::models::kOmegaE * Len(Sub(r.sat0, x)) / kC;
                const V3 s{r.sat0.x * std::cos(a) + r.sat0.y * std::sin(a), -r.sat0.x * std::sin(a) + r.sat0.y * std::cos(a),
                           r.sat0.z};
                const double rho = Len(Sub(s, x));
                double model = rho + kC * (clock[r.clock] - r.satClock), weight = 1;
                used[i] = 1;
                if (onEarth) {
                    const double el = Elevation(site, s);
                    if (el < kMask) {
                        used[i] = 0;
                        continue;
                    }
                    model += tropo->Slant(el);
                    if (iono) {
                        bool day = false;
                        double tod = std::fmod(t, 86400.0);
                        if (tod < 0) tod += 86400.0;
                        model += r.iono * gnss::KlobucharL1Delay(site.lat, site.lon, Azimuth(site, s), el, iono->alpha.data(),
                                                                 iono->beta.data(), tod, day);
                    }
                    weight = std::sin(el) * std::sin(el);
                }
                v[i] = r.code - model, w[i] = weight;
                double h[7] = {};
                const V3 u = Scale(Sub(s, x), -1 / rho);
                h[0] = u.x, h[1] = u.y, h[2] = u.z, h[column[r.clock]] = kC;
                for (int j = 0; j < np; ++j) {
                    b[j] += h[j] * weight * v[i];
                    for (int k = 0; k < np; ++k) N(j, k) += h[j] * weight * h[k];
                }
                ++rows;
            }
            if (rows <= np || !InverseSpd(N, Q)) return false;
            double dx[7] = {};
            for (int j = 0; j < np; ++j)
                for (int k = 0; k < np; ++k) dx[j] += Q(j, k) * b[k];
            x = Add(x, V3{dx[0], dx[1], dx[2]});
            for (int k = 0; k < 4; ++k)
                if (column[k] >= 0) clock[k] += dx[column[k]];
            if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z) || Len(x) > 1e8) return false;
            converged = onEarth && Len(V3{dx[0], dx[1], dx[2]}) < 1e-3;
        }
        if (!converged) return false;
        // The residuals at the solution (those of its last iteration, whose
        // step was under a millimetre).
        size_t worst = ranges.size();
        double sum = 0, wsum = 0, most = 0;
        int rows = 0;
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (!used[i]) continue;
            ++rows;
            sum += w[i] * v[i] * v[i], wsum += w[i];
            if (std::fabs(v[i]) > most) most = std::fabs(v[i]), worst = i;
        }
        if (most > kMaxResidual && rows > np + 1) {
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(worst));
            continue;
        }
        const double rms = std::sqrt(sum / wsum);
        const double pdop = std::sqrt(std::max(0.0, Q(0, 0) + Q(1, 1) + Q(2, 2)));
        const Site site = MakeSite(x);
        if (most > kMaxResidual || rms > kMaxRms || pdop > kMaxPdop || site.h < kLeastHeight || site.h > kMostHeight)
            return false;
        out = x;
        return true;
    }
    return false;
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    const double upper = v[v.size() / 2];
    if (v.size() % 2) return upper;
    return (upper + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2))) / 2;
}

}  // namespace

CodePositionResult CodePosition(const ObsFile& obs, const NavFile& nav, const std::string& systems) {
    CodePositionResult res;
    const gnss::files::Klobuchar* iono = nav.Iono.Chosen();
    if (obs.Epochs.empty()) {
        res.Error = "the file has no epochs";
        return res;
    }
    const size_t n = obs.Epochs.size(), tried = std::min(n, kEpochsTried);
    std::vector<double> xs, ys, zs;
    for (size_t k = 0; k < tried; ++k) {
        const ObsEpoch& ep = obs.Epochs[tried == 1 ? 0 : k * (n - 1) / (tried - 1)];
        std::vector<Range> ranges;
        for (const SatObs& so : ep.Sats) {
            const int system = SystemOf(so.Prn);
            const int clock = ClockIndex(system);
            const double code = so.C1 != 0 ? so.C1 : so.P1;
            if (clock < 0 || !UsesSystem(systems, system) || !(code > 1.5e7 && code < 5e7)) continue;
            SatelliteState st;
            if (!SatelliteAtTransmission(nav, so.Prn, ep.Time, code, st)) continue;
            Range r;
            r.clock = clock, r.code = code;
            r.sat0 = {st.X, st.Y, st.Z}, r.satClock = st.Clock;
            // Broadcast and precise clocks are of the ionosphere-free
            // combination; band 1's code alone takes the group delay off
            // (GPS TGD, IS-GPS-200 20.3.3.3.3.2; Galileo BGD E1-E5a; BeiDou TGD1).
            if (system != 2)
                if (const auto* e = SelectEphemeris(nav, so.Prn, ep.Time)) r.satClock -= e->tgd;
            // The delay goes with 1/f²: BeiDou's B1I and GLONASS's L1 (its
            // middle channel) against GPS L1, where the model gives it.
            r.iono = system == 8   ? (kF1 / gnss::kBeidouB1I) * (kF1 / gnss::kBeidouB1I)
                     : system == 2 ? (kF1 / gnss::kGlonassG1) * (kF1 / gnss::kGlonassG1)
                                   : 1;
            ranges.push_back(r);
        }
        V3 fix;
        if (SolveEpoch(std::move(ranges), ep.Time, iono, fix)) xs.push_back(fix.x), ys.push_back(fix.y), zs.push_back(fix.z);
    }
    res.Tried = static_cast<int>(tried);
    res.Epochs = static_cast<int>(xs.size());
    if (xs.empty()) {
        res.Error = "no epoch of the file gave a position from its code ranges (five satellites with code and orbit)";
        return res;
    }
    res.X = Median(xs), res.Y = Median(ys), res.Z = Median(zs);
    res.Ionosphere = iono != nullptr;
    res.Ok = true;
    return res;
}

namespace detail {

bool StartFromCode(const ObsFile& file, const NavFile& nav, const BaselineOptions& o, const char* end, V3& pos,
                   BaselineResult& res) {
    const CodePositionResult c = CodePosition(file, nav, o.Systems);
    if (!c.Ok) {
        res.Error = std::string("the ") + end + " file has no approximate position, and " + c.Error;
        return false;
    }
    pos = {c.X, c.Y, c.Z};
    char note[240];
    std::snprintf(note, sizeof note,
                  "%s: the file has no approximate position; its own code position serves (%.3f %.3f %.3f, median of %d "
                  "of %d epochs, %s)",
                  end, c.X, c.Y, c.Z, c.Epochs, c.Tried,
                  c.Ionosphere ? "broadcast ionosphere" : "no broadcast ionosphere in the navigation");
    res.Notes.push_back(note);
    return true;
}

bool StartPosition(const ObsFile& file, const NavFile& nav, const BaselineOptions& o, const char* end, bool given, V3& pos,
                   BaselineResult& res) {
    if (Len(pos) < 6.0e6) return StartFromCode(file, nav, o, end, pos, res);
    const CodePositionResult c = CodePosition(file, nav, o.Systems);
    if (!c.Ok) return true;  // nothing to check it against
    const V3 code{c.X, c.Y, c.Z};
    const double apart = Len(Sub(pos, code));
    if (apart <= kStartPositionTolerance) return true;
    char note[400];
    if (given) {
        std::snprintf(note, sizeof note,
                      "%s: the position given is %.1f m from its own code position (%.3f %.3f %.3f, median of %d of %d "
                      "epochs): the vector is computed from the position given, which may be of another site, frame "
                      "or datum",
                      end, apart, c.X, c.Y, c.Z, c.Epochs, c.Tried);
    } else {
        std::snprintf(note, sizeof note,
                      "%s: the file's approximate position is %.1f m from its own code position, which serves (%.3f "
                      "%.3f %.3f, median of %d of %d epochs; a receiver may write another site's)",
                      end, apart, c.X, c.Y, c.Z, c.Epochs, c.Tried);
        pos = code;
    }
    res.Notes.push_back(note);
    return true;
}

}  // namespace detail

}  // namespace mzb
