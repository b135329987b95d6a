// Cassini-Soldner and hyperbolic Cassini-Soldner by the classical truncated
// series (EPSG): about 1 mm within 100 km of the central meridian, with
// errors growing as the fifth power of the distance beyond.
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

// Series shared by the plain and the hyperbolic form.
struct CassiniSeries {
    CassiniSeries(double lat0, double lon0, double fe, double fn, double a, double f);
    double arc(double phi) const;
    // X (meridian term) and easting offset; guarded: tan phi 0 near the poles.
    void forward(double lat, double lon, bool guarded, double& X, double& dE, double& rho, double& nu) const;
    void inverseFromArc(double M1, double east, bool guarded, double& lat, double& lon) const;
    double lat0, lon0, fe, fn, a, f;
    double e2, e1, m0, c0, c2, c4, c6;
};

class CSTransCassiniSoldner : public CoreProjection<CSTransCassiniSoldner, CassiniSeries> {
public:
    CSTransCassiniSoldner(double lat0, double lon0, double falseEasting, double falseNorthing, double a, double f,
                          double primeMeridian)
        : CoreProjection(primeMeridian, lat0, lon0, falseEasting, falseNorthing, a, f) {}
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
};

class CSTransHyperbolicCassiniSoldner : public CoreProjection<CSTransHyperbolicCassiniSoldner, CassiniSeries> {
public:
    CSTransHyperbolicCassiniSoldner(double lat0, double lon0, double falseEasting, double falseNorthing, double a, double f,
                                    double primeMeridian)
        : CoreProjection(primeMeridian, lat0, lon0, falseEasting, falseNorthing, a, f) {}
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
};

}  // namespace SpacialReferencing
