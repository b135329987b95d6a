// A satellite's nominal attitude, its eclipses by the Earth and the carrier
// phase wind-up. Earth-fixed vectors in metres.
#pragma once

#include "gnss/models/Vector3.h"

namespace gnss::models {

// A satellite's nominal attitude (Kouba 2009, A guide to using IGS
// products, sec. 2.1.2): z toward the Earth's centre, y along z x (the
// direction to the Sun), x completing the right-handed frame.
struct Attitude {
    V3 x, y, z;
};
Attitude NominalAttitude(V3 satellite, V3 sun);

// Whether a satellite is in the Earth's shadow, as a cylinder of the
// Earth's equatorial radius behind it from the Sun (Kouba 2009, sec. 2.1.2:
// the shadow's penumbra is a few minutes of a GPS orbit).
bool InEarthShadow(V3 satellite, V3 sun);

// The carrier phase wind-up (cycles) of a right-hand circularly polarised
// signal (Wu et al. 1993, Manuscripta Geodaetica 18:91; Kouba 2009, sec.
// 2.2.5): the angle between the satellite's and the receiver's effective
// dipoles, D' = x' - k (k.x') - k x y' and D = x - k (k.x) + k x y, k the
// unit vector from the satellite to the receiver, x', y' the satellite's
// body axes and x, y the receiver's north and west. `previous` the last
// value of the same arc (cycles), to keep it continuous.
double WindUp(V3 satellite, V3 receiver, const Attitude& sat, V3 north, V3 west, double previous);

}  // namespace gnss::models
