// The geometry that the property window shows of line and curve elements of
// alignments, in the plane of the map's coordinate system: the first plane
// coordinate is the northing (or latitude), the second the easting, so that
// directions are counted from the second axis towards the first.
#pragma once

#include <optional>

namespace qvx {

struct RPlanePoint {
    double P1 = 0, P2 = 0;
};

struct RCurveGeometry {
    double Radius = 0;                            // centre to start
    double Chord = 0;                             // start to end
    double Delta = 0;                             // central angle, radians, (0, 2π]
    double Length = 0;                            // R·Δ
    std::optional<double> Tangent;                // R·|tan(Δ/2)|; none for a half circle
    double DirectionStart = 0, DirectionEnd = 0;  // radians, before normalisation
};

// None when the radius is 0 or the chord is longer than the diameter. The
// central angle runs from centre→start to centre→end in the curve's sense
// of turning, so that arcs beyond a half circle keep their full length.
std::optional<RCurveGeometry> CurveGeometry(RPlanePoint start, RPlanePoint centre, RPlanePoint end, bool counterClockwise);

struct RLineGeometry {
    double Length = 0;
    double Direction = 0;  // atan2(Δ1, Δ2) + 2π
};
RLineGeometry LineGeometry(RPlanePoint start, RPlanePoint end);

}  // namespace qvx
