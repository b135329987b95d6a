// What a site or stop is snapped to (free, a reference point, a solution,
// its network vertex, typed or RINEX coordinates) and the snapping services:
// a point onto a reference point, a stop onto a reference point with the
// weighted shift of its record set's stops and epochs, and the turn of the
// unsolved vectors that point away from a free base.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Fiducial;
class TQVX_Point;
class TQVX_ProcessManager;
class TQVX_Site;
class TQVX_Stop;

enum SnapKind : uint8_t {
    skFree = 0,
    skFiducial = 1,  // plane and height
    skSolution = 2,  // a stop: its single-point solution
    skNetVertex = 3,
    skManual = 4,
    skRinex = 5,
    skFiducialPlane = 6,
    skFiducialHeight = 7,
};

// Reference-point types 0 (plane and height), 1 (plane), 2 (height).
uint8_t SnapKindOfReferenceType(int type);
bool IsFiducialSnap(uint8_t kind);

// The standard deviation a stop weighs with in the shift: StopRMS within
// 0.001..0.07 m, else NavRMS within 0.3..5 m, else the previous stop's.
double StopSnapSigma(double stopRMS, double navRMS, double previous);

// "[name] snaped to fiducial [P1]" and the like.
std::string SnapText(TQVX_ProcessManager& manager, const TQVX_Point& point, bool withName);

// A point onto a reference point's position at the project's reference
// epoch (snap kind by the point's type); a site also keeps the point's link
// record. Without a reference point the point becomes free.
void AssignFiducialToPoint(TQVX_Point& point, const TQVX_Fiducial* fiducial);

struct RStopShift {
    bool Applied = false;
    std::array<double, 3> Shift{0, 0, 0};  // metres, earth-centred
    int Stops = 0;                         // stops that took part
    int Epochs = 0;                        // epochs moved
};

// A free stop goes onto the reference point; then every stop of its record
// set snapped to a reference point weighs in (1/σ²) to the mean of
// (reference − stop), which moves every stop of the record set and every
// epoch of the record set's span with a position: all of it in one
// transaction, so that a failure moves nothing. A stop snapped to its
// single-point solution moves that solution's base site instead.
RStopShift AssignFiducialToStop(TQVX_ProcessManager& manager, TQVX_Stop& stop, const TQVX_Fiducial& fiducial);

// After a site was snapped: every vector without solutions whose rover
// record set belongs to the site and whose base site is free gets its two
// record sets swapped (the snapped site becomes the base). True when any was.
bool TurnVectorsTowardsSite(TQVX_ProcessManager& manager, TQVX_Site& site);

}  // namespace qvx
