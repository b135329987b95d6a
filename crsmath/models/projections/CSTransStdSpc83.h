// US State Plane Coordinate System of 1983: the 124 zones of the National
// Geodetic Survey (Lambert, Transverse Mercator, Alaska zone 1 oblique
// Mercator) by zone code or mnemonic, in metres; NGS formulas to 1 mm.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "ProjectionObject.h"

namespace SpacialReferencing {

// One zone: kind 1 Lambert, 2 oblique Mercator, 3 Transverse Mercator; the
// six numbers with packed angles already turned into radians.
struct SpcZone83 {
    int kind;
    int code;
    std::array<double, 6> numbers;
};

// The zone of a four-character key (exact, case-sensitive), if any.
std::optional<SpcZone83> lookupSpcZone83(const std::string& zoneId);

// A packed DDDMMSS angle in radians (fractions of a second dropped).
double packedAngleToRadians(double packed);

void tmForward83(double a, double f, const std::array<double, 6>& z, int code, double lat, double lon, double& north,
                 double& east);
void tmInverse83(double a, double f, const std::array<double, 6>& z, int code, double north, double east, double& lat,
                 double& lon);
void lambertForward83(double a, double f, const std::array<double, 6>& z, double lat, double lon, double& north, double& east);
void lambertInverse83(double a, double f, const std::array<double, 6>& z, double north, double east, double& lat, double& lon);
void obliqueMercatorForward83(double a, double f, const std::array<double, 6>& z, double lat, double lon, double& north,
                              double& east);
void obliqueMercatorInverse83(double a, double f, const std::array<double, 6>& z, double north, double east, double& lat,
                              double& lon);

class CSTransStdSpc83 : public StatePlaneProjection<CSTransStdSpc83, SpcZone83> {
public:
    using StatePlaneProjection::StatePlaneProjection;
    static std::optional<SpcZone83> lookupZone(const std::string& zoneId) { return lookupSpcZone83(zoneId); }
    void convertInZone(const SpcZone83& zone, double x, double y, double& outX, double& outY, bool fwd) const;
};

}  // namespace SpacialReferencing
