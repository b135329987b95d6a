// Transverse Mercator (plain, south-orientated and multi-zone): Krueger's
// series of order 6 in n, summed by Clenshaw's method (Poder and Engsager),
// accurate to 5 nm within 3900 km of the central meridian; GeographicLib's
// model of the same series answers for points beyond that.
#pragma once

#include <memory>

#include <GeographicLib/TransverseMercator.hpp>

#include "ProjectionObject.h"

namespace SpacialReferencing {

// The Transverse Mercator of one object, in radians, and the model's
// northing of the latitude of origin.
struct TmModel {
    // An invalid object (valid cleared) when GeographicLib rejects the parameters.
    TmModel(double a, double f, double k0, double lat0, bool& valid);
    void forward(double lonC, double lat, double lon, double& x, double& y) const;
    void reverse(double lonC, double x, double y, double& lat, double& lon) const;

    std::shared_ptr<const GeographicLib::TransverseMercator> model;
    double y0 = 0;

private:
    static constexpr int kOrder = 6;
    double qn_ = 0;  // rectifying radius times k0
    double geodToConformal_[kOrder]{}, conformalToGeod_[kOrder]{};
    double toTm_[kOrder]{}, fromTm_[kOrder]{};
};

// The frame of the plain and the south-orientated Transverse Mercator.
template <class Derived>
class TransverseMercatorProjection : public NaturalOriginProjection<Derived> {
public:
    TransverseMercatorProjection(double lat0, double lon0, double k0, double falseEasting, double falseNorthing, double a,
                                 double f, double primeMeridian)
        : NaturalOriginProjection<Derived>(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian),
          model_(a, f, k0, lat0, this->valid) {}
    bool parametersUsable() const { return this->k0_ > 0; }

protected:
    TmModel model_;
};

// MPR_TRANSVERSE_MERCATOR: northing, easting from the natural origin.
class CSTransTransverseMercator : public TransverseMercatorProjection<CSTransTransverseMercator> {
public:
    using TransverseMercatorProjection::TransverseMercatorProjection;
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
};

// MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED: southing in x, westing in y.
class CSTransTransverseMercatorSouthOrientated : public TransverseMercatorProjection<CSTransTransverseMercatorSouthOrientated> {
public:
    using TransverseMercatorProjection::TransverseMercatorProjection;
    bool project(double lat, double lon, double& south, double& west) const;
    bool unproject(double south, double west, double& lat, double& lon) const;
};

// MPR_TRANSVERSE_MERCATOR_MULTIZONE: the zone (central meridian and false
// easting) follows from the longitude forward and from the easting inverse.
class CSTransTransverseMercatorMultiZonal : public ProjectionObject<CSTransTransverseMercatorMultiZonal> {
public:
    CSTransTransverseMercatorMultiZonal(double lat0, double lonInit, double lonStep, double k0, double falseEastingInit,
                                        double falseEastingStep, double falseNorthing, double a, double f, double primeMeridian);
    bool parametersUsable() const { return k0_ > 0; }
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
    // Zone number of a longitude (before the prime meridian) or of an easting.
    long zoneOfLongitude(double lon) const;
    long zoneOfEasting(double east) const;

private:
    [[maybe_unused]] double lat0_, lonInit_, lonStep_, k0_, feInit_, feStep_, fn_, a_, f_, pm_;
    TmModel model_;
    double northingOffset_ = 0;
};

}  // namespace SpacialReferencing
