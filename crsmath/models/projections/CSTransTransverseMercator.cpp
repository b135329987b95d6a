#include "CSTransTransverseMercator.h"

namespace SpacialReferencing {

namespace {
constexpr double kToDeg = 180 / 3.141592653589793;
constexpr double kToRad = 3.141592653589793 / 180;
}  // namespace

TmModel::TmModel(double a, double f, double k0, double lat0, bool& valid) {
  try {
    model = std::make_shared<const GeographicLib::TransverseMercator>(a, f, k0);
    double x = 0;
    if (lat0 != 0) model->Forward(0, lat0 * kToDeg, 0, x, y0);
  } catch (...) {
    valid = false;
    model = nullptr;
    y0 = 0;
  }
}

void TmModel::forward(double lonC, double lat, double lon, double& x, double& y) const {
  model->Forward(lonC * kToDeg, lat * kToDeg, lon * kToDeg, x, y);
}

void TmModel::reverse(double lonC, double x, double y, double& lat, double& lon) const {
  double la, lo;
  model->Reverse(lonC * kToDeg, x, y, la, lo);
  lat = la * kToRad;
  lon = lo * kToRad;
}

// ---------------------------------------------------------------- plain

bool CSTransTransverseMercator::project(double lat, double lon, double& north,
                                        double& east) const {
  double x, y;
  model_.forward(lon0_, lat, lon, x, y);
  north = y + (fn_ - model_.y0);
  east = x + fe_;
  return true;
}

bool CSTransTransverseMercator::unproject(double north, double east, double& lat,
                                          double& lon) const {
  model_.reverse(lon0_, east - fe_, north - (fn_ - model_.y0), lat, lon);
  return true;
}

// ---------------------------------------------------------------- south-orientated

bool CSTransTransverseMercatorSouthOrientated::project(double lat, double lon, double& south,
                                                       double& west) const {
  double x, y;
  model_.forward(lon0_, lat, lon, x, y);
  west = fe_ - x;
  south = fn_ - (y - model_.y0);
  return true;
}

bool CSTransTransverseMercatorSouthOrientated::unproject(double south, double west, double& lat,
                                                         double& lon) const {
  model_.reverse(lon0_, fe_ - west, fn_ - south + model_.y0, lat, lon);
  return true;
}

// ---------------------------------------------------------------- multi-zone

CSTransTransverseMercatorMultiZonal::CSTransTransverseMercatorMultiZonal(
    double lat0, double lonInit, double lonStep, double k0, double falseEastingInit,
    double falseEastingStep, double falseNorthing, double a, double f, double primeMeridian)
    : lat0_(lat0), lonInit_(lonInit), lonStep_(lonStep), k0_(k0), feInit_(falseEastingInit),
      feStep_(falseEastingStep), fn_(falseNorthing), a_(a), f_(f), pm_(primeMeridian),
      model_(a, f, k0, lat0, valid) {
  if (valid) northingOffset_ = fn_ - model_.y0;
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
  model_.forward(lonC, lat, lon, x, y);
  north = y + northingOffset_;
  east = x + feN;
  return true;
}

bool CSTransTransverseMercatorMultiZonal::unproject(double north, double east, double& lat,
                                                    double& lon) const {
  const long n = zoneOfEasting(east);
  const double lonC = lonInit_ + static_cast<double>(n) * lonStep_;
  const double feN = feInit_ + static_cast<double>(n) * feStep_;
  model_.reverse(lonC, east - feN, north - northingOffset_, lat, lon);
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
  model_->Forward(lonF_ * kToDeg, hemisphere_ * lat * kToDeg, lon * kToDeg, x, y);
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
  lon = lo * kToRad;
  return true;
}

}  // namespace SpacialReferencing
