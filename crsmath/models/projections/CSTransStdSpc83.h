// US State Plane Coordinate System of 1983: the 124 zones of the National
// Geodetic Survey (Lambert, Transverse Mercator, Alaska zone 1 oblique
// Mercator) by zone code or mnemonic, in metres; NGS formulas to 1 mm.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "CSTransBase.h"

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

void tmForward83(double a, double f, const std::array<double, 6>& z, int code, double lat,
                 double lon, double& north, double& east);
void tmInverse83(double a, double f, const std::array<double, 6>& z, int code, double north,
                 double east, double& lat, double& lon);
void lambertForward83(double a, double f, const std::array<double, 6>& z, double lat, double lon,
                      double& north, double& east);
void lambertInverse83(double a, double f, const std::array<double, 6>& z, double north,
                      double east, double& lat, double& lon);
void obliqueMercatorForward83(double a, double f, const std::array<double, 6>& z, double lat,
                              double lon, double& north, double& east);
void obliqueMercatorInverse83(double a, double f, const std::array<double, 6>& z, double north,
                              double east, double& lat, double& lon);

class CSTransStdSpc83 : public CSTransBaseExt {
 public:
  CSTransStdSpc83(std::string zoneId, double a, double f, double primeMeridian)
      : zoneId_(std::move(zoneId)), a_(a), f_(f), pm_(primeMeridian) {}
  bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
  bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
  CSTransBase* clone() const override { return makeTrans<CSTransStdSpc83>(*this); }
  CSTransBase* create() const override { return makeTrans<CSTransStdSpc83>("", 0, 0, 0); }
  const std::string& zoneId() const { return zoneId_; }

 private:
  bool convert(double x, double y, double z, double* ox, double* oy, double* oz, bool fwd) const;

  std::string zoneId_;
  [[maybe_unused]] double a_, f_, pm_;
};

}  // namespace SpacialReferencing
