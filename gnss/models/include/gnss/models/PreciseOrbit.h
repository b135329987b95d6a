// A satellite's precise orbit (SP3) between its records: position, velocity
// and clock at any time.
//
// Method: Lagrange interpolation over the 11 records centred on the one
// nearest in time (a polynomial of 10th order; at the ends of the orbit the
// 11 nearest), made in the inertial frame that coincides with the
// Earth-fixed one at that time, where the orbit is smoother (Schenewerk
// 2003, GPS Solutions 7:1); the velocity is the polynomial's derivative
// taken back to the Earth-fixed frame. The clock is linear between the two
// records around the time. Consecutive days are one orbit once their
// records are joined (gnss/files JoinPrecise).
// Limits: at least 11 records; no answer more than a tenth of their spacing
// outside them, nor where the spacing inside the window is uneven (a record
// missing); the clock none where either record has none.
// Accuracy: left-out records of 15-minute IGS and GRGS orbits are met to
// 1.3 mm rms (GPS) and 0.9-1.2 mm (GLONASS); at twice the spacing to
// 1.6-1.8 cm and 0.5-0.7 cm. Galileo's two satellites in eccentric orbits
// (E14, E18) to decimetres near perigee. Linear clocks meet a 30-second
// clock file to 4 cm rms (GPS, GLONASS) and 3 mm (Galileo).
#pragma once

#include <cstddef>
#include <span>

namespace gnss::models {

// The records: the centre of mass in the Earth-fixed frame (m) and the
// clock (s, without the periodic relativistic term), HasClock false where
// the product has none. Times (s) in any origin, increasing.
struct PreciseNode {
    double Time = 0;
    double X = 0, Y = 0, Z = 0;
    double Clock = 0;
    bool HasClock = false;
};

// Earth-fixed position (m) and velocity (m/s).
struct PreciseState {
    double X = 0, Y = 0, Z = 0;
    double Vx = 0, Vy = 0, Vz = 0;
};

inline constexpr std::size_t kPreciseOrbitPoints = 11;

// False outside the records or across a missing one (see Limits).
bool PreciseOrbitAt(std::span<const PreciseNode> nodes, double t, PreciseState& out);
bool PreciseClockAt(std::span<const PreciseNode> nodes, double t, double& clock);

// The periodic relativistic clock term -2 r.v / c^2 (s; IS-GPS-200,
// 20.3.3.3.3.1, in its vector form; r.v is the same in the inertial and the
// Earth-fixed frame).
double PeriodicRelativity(const PreciseState& s);

}  // namespace gnss::models
