// Satellite attitude, eclipses and phase wind-up: see Attitude.h for sources.
#include "gnss/models/Attitude.h"

#include "gnss/models/Astro.h"

#include <algorithm>
#include <numbers>

namespace gnss::models {

// z points to the Earth's centre, y is normal to the plane of Earth, satellite and Sun, and x
// completes the right-handed triad on the Sun's side. The three must not lie on one line, or y has
// no direction.
Attitude NominalAttitude(V3 satellite, V3 sun) {
    Attitude a;
    a.z = Unit(Scale(satellite, -1));
    a.y = Unit(Cross(a.z, Unit(Sub(sun, satellite))));
    a.x = Cross(a.y, a.z);
    return a;
}

bool InEarthShadow(V3 satellite, V3 sun) {
    const V3 s = Unit(sun);
    const double along = Dot(satellite, s);
    if (along >= 0) return false;
    return Len(Sub(satellite, Scale(s, along))) < kIersEarthRadius;
}

double WindUp(V3 satellite, V3 receiver, const Attitude& a, V3 north, V3 west, double previous) {
    const V3 k = Unit(Sub(receiver, satellite));
    const V3 ds = Sub(Sub(a.x, Scale(k, Dot(k, a.x))), Cross(k, a.y));
    const V3 dr = Add(Sub(north, Scale(k, Dot(k, north))), Cross(k, west));
    // Rounding can push the cosine just past 1, where acos gives NaN.
    const double c = std::clamp(Dot(ds, dr) / (Len(ds) * Len(dr)), -1.0, 1.0);
    double phi = std::acos(c) / (2 * std::numbers::pi);
    if (Dot(k, Cross(ds, dr)) < 0) phi = -phi;
    // Whole cycles keep the phase continuous: phi = -0.4 after previous = 0.45 becomes 0.6.
    return phi + std::round(previous - phi);
}

}  // namespace gnss::models
