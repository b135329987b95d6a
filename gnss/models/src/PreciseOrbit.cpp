#include "gnss/models/PreciseOrbit.h"

#include "gnss/models/Constants.h"

#include <algorithm>
#include <cmath>

namespace gnss::models {

namespace {

constexpr double kOmega = gnss::kGpsEarthRotation;

bool Covers(std::span<const PreciseNode> r, double t, std::size_t minimum) {
    return r.size() >= std::max<std::size_t>(minimum, 2) && t >= r.front().Time - (r[1].Time - r[0].Time) / 10 &&
           t <= r.back().Time + (r.back().Time - r[r.size() - 2].Time) / 10;
}

// The first record at or after t.
std::size_t After(std::span<const PreciseNode> r, double t) {
    return static_cast<std::size_t>(
        std::lower_bound(r.begin(), r.end(), t, [](const PreciseNode& a, double v) { return a.Time < v; }) - r.begin());
}

}  // namespace

bool PreciseOrbitAt(std::span<const PreciseNode> r, double t, PreciseState& out) {
    constexpr std::size_t n = kPreciseOrbitPoints;
    if (!Covers(r, t, n)) return false;
    std::size_t nearest = After(r, t);
    if (nearest == r.size() || (nearest > 0 && t - r[nearest - 1].Time < r[nearest].Time - t)) --nearest;
    const std::size_t k0 = std::min(nearest > n / 2 ? nearest - n / 2 : 0, r.size() - n);
    double minGap = 1e300, maxGap = 0;
    for (std::size_t k = k0 + 1; k < k0 + n; ++k) {
        minGap = std::min(minGap, r[k].Time - r[k - 1].Time);
        maxGap = std::max(maxGap, r[k].Time - r[k - 1].Time);
    }
    if (minGap <= 0 || maxGap > 1.5 * minGap) return false;
    double p[3] = {0, 0, 0}, v[3] = {0, 0, 0}, dt[n];
    for (std::size_t k = 0; k < n; ++k) dt[k] = t - r[k0 + k].Time;
    for (std::size_t j = k0; j < k0 + n; ++j) {
        // The basis polynomial and its derivative, by the product rule.
        double w = 1, dw = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (k0 + k == j) continue;
            const double inverse = 1 / (r[j].Time - r[k0 + k].Time);
            dw = (dw * dt[k] + w) * inverse;
            w *= dt[k] * inverse;
        }
        // The record's Earth-fixed axes turned by the Earth's rotation from its time to t.
        const double a = kOmega * (r[j].Time - t), c = std::cos(a), s = std::sin(a);
        const double xi = r[j].X * c - r[j].Y * s, yi = r[j].X * s + r[j].Y * c;
        p[0] += w * xi, p[1] += w * yi, p[2] += w * r[j].Z;
        v[0] += dw * xi, v[1] += dw * yi, v[2] += dw * r[j].Z;
    }
    out = {p[0], p[1], p[2], v[0] + kOmega * p[1], v[1] - kOmega * p[0], v[2]};
    return true;
}

bool PreciseClockAt(std::span<const PreciseNode> r, double t, double& clock) {
    if (!Covers(r, t, 2)) return false;
    const std::size_t i = std::clamp<std::size_t>(After(r, t), 1, r.size() - 1);
    const PreciseNode &a = r[i - 1], &b = r[i];
    if (b.Time == t && b.HasClock) return clock = b.Clock, true;
    if (!a.HasClock || !b.HasClock || b.Time <= a.Time) return false;
    clock = a.Clock + (b.Clock - a.Clock) * (t - a.Time) / (b.Time - a.Time);
    return true;
}

double PeriodicRelativity(const PreciseState& s) {
    return -2 * (s.X * s.Vx + s.Y * s.Vy + s.Z * s.Vz) / (gnss::kSpeedOfLight * gnss::kSpeedOfLight);
}

}  // namespace gnss::models
