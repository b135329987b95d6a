// Transverse Mercator (plain, south-orientated and multi-zone) and the Albers
// equal-area conic, on GeographicLib's models: Krueger series of order 6,
// accurate to 5 nm within 3900 km of the central meridian; Albers exact.
#pragma once

#include <memory>

#include <GeographicLib/AlbersEqualArea.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include "ProjectionObject.h"

namespace SpacialReferencing {


// MPR_TRANSVERSE_MERCATOR: northing, easting from the natural origin.
class CSTransTransverseMercator : public ProjectionObject<CSTransTransverseMercator> {
 public:
  CSTransTransverseMercator(double lat0, double lon0, double k0, double falseEasting,
                            double falseNorthing, double a, double f, double primeMeridian);
  static CSTransBase* createDefault();
  bool parametersUsable() const { return k0_ > 0; }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  std::shared_ptr<const GeographicLib::TransverseMercator> model_;
  double northingOffset_ = 0;
};

// MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED: southing in x, westing in y.
class CSTransTransverseMercatorSouthOrientated
    : public ProjectionObject<CSTransTransverseMercatorSouthOrientated> {
 public:
  CSTransTransverseMercatorSouthOrientated(double lat0, double lon0, double k0,
                                           double falseEasting, double falseNorthing, double a,
                                           double f, double primeMeridian);
  static CSTransBase* createDefault();
  bool parametersUsable() const { return k0_ > 0; }
  bool project(double lat, double lon, double& south, double& west) const;
  bool unproject(double south, double west, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double lat0_, lon0_, k0_, fe_, fn_, a_, f_, pm_;
  std::shared_ptr<const GeographicLib::TransverseMercator> model_;
  double y0_ = 0;
};

// MPR_TRANSVERSE_MERCATOR_MULTIZONE: the zone (central meridian and false
// easting) follows from the longitude forward and from the easting inverse.
class CSTransTransverseMercatorMultiZonal
    : public ProjectionObject<CSTransTransverseMercatorMultiZonal> {
 public:
  CSTransTransverseMercatorMultiZonal(double lat0, double lonInit, double lonStep, double k0,
                                      double falseEastingInit, double falseEastingStep,
                                      double falseNorthing, double a, double f,
                                      double primeMeridian);
  static CSTransBase* createDefault();
  bool parametersUsable() const { return k0_ > 0; }
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;
  // Zone number of a longitude (before the prime meridian) or of an easting.
  long zoneOfLongitude(double lon) const;
  long zoneOfEasting(double east) const;

 private:
  [[maybe_unused]] double lat0_, lonInit_, lonStep_, k0_, feInit_, feStep_, fn_, a_, f_, pm_;
  std::shared_ptr<const GeographicLib::TransverseMercator> model_;
  double northingOffset_ = 0;
};

// MPR_ALBERS_EQUAL_AREA: the EPSG Albers Equal Area from its false origin.
class CSTransAlbersEqualArea : public ProjectionObject<CSTransAlbersEqualArea> {
 public:
  CSTransAlbersEqualArea(double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2,
                         double eastingFalseOrigin, double northingFalseOrigin, double a,
                         double f, double primeMeridian);
  static CSTransBase* createDefault();
  static constexpr bool kTestsHeight = true;
  bool project(double lat, double lon, double& north, double& east) const;
  bool unproject(double north, double east, double& lat, double& lon) const;

 private:
  [[maybe_unused]] double latF_, lonF_, lat1_, lat2_, ef_, nf_, a_, f_, pm_;
  std::shared_ptr<const GeographicLib::AlbersEqualArea> model_;
  // A southern cone runs through the mirrored northern model (see the source).
  double hemisphere_ = 1;
  double northingOffset_ = 0, eastingOffset_ = 0;
};

}  // namespace SpacialReferencing
