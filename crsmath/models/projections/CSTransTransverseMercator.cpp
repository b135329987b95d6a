#include "CSTransTransverseMercator.h"

namespace SpacialReferencing {

namespace {
constexpr double kToDeg = 180 / 3.141592653589793;
constexpr double kToRad = 3.141592653589793 / 180;

// Builds the shared model; null (and an invalid object) when GeographicLib
// rejects the parameters.
std::shared_ptr<const GeographicLib::TransverseMercator> makeTm(double a, double f, double k0,
                                                                 double lat0, double& y0,
                                                                 bool& valid) {
  try {
    auto model = std::make_shared<const GeographicLib::TransverseMercator>(a, f, k0);
    double x = 0;
    y0 = 0;
    if (lat0 != 0) model->Forward(0, lat0 * kToDeg, 0, x, y0);
    return model;
  } catch (...) {
    valid = false;
    return nullptr;
  }
}
}  // namespace

// ---------------------------------------------------------------- plain

CSTransTransverseMercator::CSTransTransverseMercator(double lat0, double lon0, double k0,
                                                     double falseEasting, double falseNorthing,
                                                     double a, double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
  double y0 = 0;
  model_ = makeTm(a, f, k0, lat0, y0, valid);
  if (valid) northingOffset_ = fn_ - y0;
}

bool CSTransTransverseMercator::project(double lat, double lon, double& north,
                                        double& east) const {
  double x, y;
  model_->Forward(lon0_ * kToDeg, lat * kToDeg, (lon + pm_) * kToDeg, x, y);
  north = y + northingOffset_;
  east = x + fe_;
  return true;
}

bool CSTransTransverseMercator::unproject(double north, double east, double& lat,
                                          double& lon) const {
  double la, lo;
  model_->Reverse(lon0_ * kToDeg, east - fe_, north - northingOffset_, la, lo);
  lat = la * kToRad;
  lon = lo * kToRad - pm_;
  return true;
}

// ---------------------------------------------------------------- south-orientated

CSTransTransverseMercatorSouthOrientated::CSTransTransverseMercatorSouthOrientated(
    double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
    double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
  model_ = makeTm(a, f, k0, lat0, y0_, valid);
}

bool CSTransTransverseMercatorSouthOrientated::project(double lat, double lon, double& south,
                                                       double& west) const {
  double x, y;
  model_->Forward(lon0_ * kToDeg, lat * kToDeg, (lon + pm_) * kToDeg, x, y);
  west = fe_ - x;
  south = fn_ - (y - y0_);
  return true;
}

bool CSTransTransverseMercatorSouthOrientated::unproject(double south, double west, double& lat,
                                                         double& lon) const {
  double la, lo;
  model_->Reverse(lon0_ * kToDeg, fe_ - west, fn_ - south + y0_, la, lo);
  lat = la * kToRad;
  lon = lo * kToRad - pm_;
  return true;
}

// ---------------------------------------------------------------- multi-zone

CSTransTransverseMercatorMultiZonal::CSTransTransverseMercatorMultiZonal(
    double lat0, double lonInit, double lonStep, double k0, double falseEastingInit,
    double falseEastingStep, double falseNorthing, double a, double f, double primeMeridian)
    : lat0_(lat0), lonInit_(lonInit), lonStep_(lonStep), k0_(k0), feInit_(falseEastingInit),
      feStep_(falseEastingStep), fn_(falseNorthing), a_(a), f_(f), pm_(primeMeridian) {
  double y0 = 0;
  model_ = makeTm(a, f, k0, lat0, y0, valid);
  if (valid) northingOffset_ = fn_ - y0;
}

namespace {
// The zone rule truncates toward zero, so the zone west of the first one is
// zone 0 as well; stored coordinates depend on it. A zero step, or a zone
// number beyond any sensible range, means a single zone.
long zoneNumber(double offset, double step) {
  if (step == 0) return 0;
  const double n = offset / step + 0.5;
  if (!(std::fabs(n) < 1e6)) return 0;
  return static_cast<long>(n);
}
}  // namespace

long CSTransTransverseMercatorMultiZonal::zoneOfLongitude(double lon) const {
  return zoneNumber(lon - lonInit_, lonStep_);
}

long CSTransTransverseMercatorMultiZonal::zoneOfEasting(double east) const {
  return zoneNumber(east - feInit_, feStep_);
}

bool CSTransTransverseMercatorMultiZonal::project(double lat, double lon, double& north,
                                                  double& east) const {
  const long n = zoneOfLongitude(lon);
  const double lonC = lonInit_ + static_cast<double>(n) * lonStep_;
  const double feN = feInit_ + static_cast<double>(n) * feStep_;
  double x, y;
  model_->Forward(lonC * kToDeg, lat * kToDeg, (lon + pm_) * kToDeg, x, y);
  north = y + northingOffset_;
  east = x + feN;
  return true;
}

bool CSTransTransverseMercatorMultiZonal::unproject(double north, double east, double& lat,
                                                    double& lon) const {
  const long n = zoneOfEasting(east);
  const double lonC = lonInit_ + static_cast<double>(n) * lonStep_;
  const double feN = feInit_ + static_cast<double>(n) * feStep_;
  double la, lo;
  model_->Reverse(lonC * kToDeg, east - feN, north - northingOffset_, la, lo);
  lat = la * kToRad;
  lon = lo * kToRad - pm_;
  return true;
}

// ---------------------------------------------------------------- Albers

CSTransAlbersEqualArea::CSTransAlbersEqualArea(double latFalseOrigin, double lonFalseOrigin,
                                               double lat1, double lat2,
                                               double eastingFalseOrigin,
                                               double northingFalseOrigin, double a, double f,
                                               double primeMeridian)
    : FalseOriginProjection(latFalseOrigin, lonFalseOrigin, lat1, lat2, eastingFalseOrigin,
                            northingFalseOrigin, a, f, primeMeridian) {
  // GeographicLib 2.1 answers wrongly for two southern standard parallels
  // (scale 1.86 eight degrees from them); the cone mirrored about the
  // equator is exact, so a southern cone is projected as its northern image.
  hemisphere_ = lat1 + lat2 < 0 ? -1.0 : 1.0;
  try {
    auto model = std::make_shared<const GeographicLib::AlbersEqualArea>(
        a, f, hemisphere_ * lat1 * kToDeg, hemisphere_ * lat2 * kToDeg, 1);
    double x, y;
    model->Forward(lonF_ * kToDeg, hemisphere_ * latF_ * kToDeg, lonF_ * kToDeg, x, y);
    y *= hemisphere_;
    northingOffset_ = nf_ - y;
    eastingOffset_ = ef_ - x;
    model_ = std::move(model);
  } catch (...) {
    valid = false;
  }
}

bool CSTransAlbersEqualArea::project(double lat, double lon, double& north, double& east) const {
  double x, y;
  model_->Forward(lonF_ * kToDeg, hemisphere_ * lat * kToDeg, (lon + pm_) * kToDeg, x, y);
  north = hemisphere_ * y + northingOffset_;
  east = x + eastingOffset_;
  return true;
}

bool CSTransAlbersEqualArea::unproject(double north, double east, double& lat,
                                       double& lon) const {
  double la, lo;
  model_->Reverse(lonF_ * kToDeg, east - eastingOffset_, hemisphere_ * (north - northingOffset_), la,
                  lo);
  lat = hemisphere_ * la * kToRad;
  lon = lo * kToRad - pm_;
  return true;
}

}  // namespace SpacialReferencing
