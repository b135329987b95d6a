// US State Plane Coordinate System of 1927 on Clarke 1866 (NAD 27): the 133
// zones by zone code or mnemonic, computed in US survey feet and seconds of
// arc with the Coast and Geodetic Survey's machine-computation formulas and
// zone constants, results in metres; about 1 mm inside a zone.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "ProjectionObject.h"

namespace SpacialReferencing {

// kind 1 Alaska zone 1 (oblique Mercator, fixed constants), 2 Alaska zones 2
// to 9 (C, FE), 3 Lambert (C, FE, R0, Rb, k0, l, omega0 minutes, omega0
// seconds, L2, L3, L4), 4 Transverse Mercator (C, FE, omega0, k0, K3).
struct SpcZone27 {
    int kind;
    int code;
    std::array<double, 11> numbers;
};

std::optional<SpcZone27> lookupSpcZone27(const std::string& zoneId);

// Feet and radians.
void spc27TmForward(const SpcZone27& z, double lat, double lon, double& north, double& east);
void spc27TmInverse(const SpcZone27& z, double north, double east, double& lat, double& lon);
void spc27AlaskaForward(const SpcZone27& z, double lat, double lon, double& north, double& east);
void spc27AlaskaInverse(const SpcZone27& z, double north, double east, double& lat, double& lon);
void spc27LambertForward(const SpcZone27& z, double lat, double lon, double& north, double& east);
void spc27LambertInverse(const SpcZone27& z, double north, double east, double& lat, double& lon);
void spc27ObliqueMercatorForward(double lat, double lon, double& north, double& east);
void spc27ObliqueMercatorInverse(double north, double east, double& lat, double& lon);

class CSTransStdSpc27 : public StatePlaneProjection<CSTransStdSpc27, SpcZone27> {
public:
    // the formulas hold Clarke 1866; the stored ellipsoid is not applied
    using StatePlaneProjection::StatePlaneProjection;
    static std::optional<SpcZone27> lookupZone(const std::string& zoneId) { return lookupSpcZone27(zoneId); }
    void convertInZone(const SpcZone27& zone, double x, double y, double& outX, double& outY, bool fwd) const;
};

}  // namespace SpacialReferencing
