// The nine local parameters of a localization as the user sees them: lengths
// in the user's unit, angles in the user's angle format, the scale as a
// factor or, about an origin, as parts per million; and the plane offsets of
// parameters given about an origin.
#pragma once

#include "coordsys/TransformListReaders.h"

#include <string>
#include <string_view>

namespace qvx {

// Indexes of LocalizationRecord.
enum : int {
    kLocNorthOffset = 0,
    kLocEastOffset,
    kLocRotation,
    kLocScale,
    kLocVerticalOffset,
    kLocInclinationN,
    kLocInclinationE,
    kLocNorthOrigin,
    kLocEastOrigin
};

// A record whose north origin is not 0 is edited about its origin.
inline bool OriginMode(const LocalizationRecord& r) { return r[kLocNorthOrigin] != 0; }

// The plane step N' = n0 + (1+s)(cos t N - sin t E), E' = e0 + (1+s)(sin t N + cos t E)
// made to turn and scale about the origin (N0, E0), which stays where it is:
// the offsets become the origin less the origin turned and scaled. A north
// origin of 0 becomes 1e-7 so that the record stays about its origin.
void OffsetsAboutOrigin(LocalizationRecord& r);

// Display texts: a length in metres in the user's unit ("%.4f"); an angle in
// radians in the user's angle format; the scale difference as a factor
// ("%.12f") or, about an origin, in ppm.
std::string LocalLengthText(double metres);
std::string LocalAngleText(double radians);
std::string LocalScaleText(double scaleDifference, bool originMode);
// The reverse; false for a text that does not read.
bool ReadLocalLength(std::string_view text, double& metres);
bool ReadLocalAngle(std::string_view text, double& radians);
bool ReadLocalScale(std::string_view text, bool originMode, double& scaleDifference);
// The caption cut before its first ',' followed by ", " and the user's length unit.
std::string WithLengthUnit(std::string_view caption);

// What the seven datum parameters mean, as the local datum dialog states it:
// coordinate frame rotations from the local datum to WGS 84, and how they
// enter a TOWGS84 listing (position vector: rotations with signs reversed).
std::string LocalDatumSenseText();

}  // namespace qvx
