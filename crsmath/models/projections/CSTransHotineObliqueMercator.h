// Oblique Mercator projections (Hotine variant A from the natural origin,
// variant B from the projection centre, the two-point form) with an optional
// elevation shift for ground grids, and the Swiss oblique cylindrical grid.
// Closed EPSG formulas; inverses exact to 1e-10 rad (Swiss to 1e-14 rad).
#pragma once

#include "ProjectionObject.h"

namespace SpacialReferencing {

// Constants and formulas shared by the three oblique Mercator classes.
struct ObliqueMercatorCore {
    // Hotine (A) and variant (B): centre, azimuth and rectified-to-skew angle.
    void setUpFromAzimuth(double latC, double lonC, double azimuth, double skew, double kc, double a, double f, double h,
                          bool fromCentre);
    // Two-point form; false when both points share one latitude.
    bool setUpFromTwoPoints(double latC, double lat1, double lon1, double lat2, double lon2, double kc, double a, double f,
                            double h);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;
    bool parametersUsable() const { return centreUsable; }

    double a = 0, e2 = 0, e = 0, h = 0, latC = 0;
    double falseE = 0, falseN = 0;
    double B = 0, A = 0, t0 = 0, D = 0, F = 0, H = 0;
    double sinG0 = 0, cosG0 = 1, lon0 = 0, cosGc = 1, sinGc = 0, uc = 0;
    bool fromCentre = false;
    bool centreUsable = false;

private:
    void setUpCommon(double latC, double kc, double a, double f, double h);
    void setUpCentre(double cosAlphaC, double lonForFlatCase);
    double tFunction(double phi) const;
    double elevationScale(double phi) const;
};

class CSTransHotineObliqueMercator : public CoreProjection<CSTransHotineObliqueMercator, ObliqueMercatorCore> {
public:
    CSTransHotineObliqueMercator(double latC, double lonC, double azimuth, double skew, double kc, double falseEasting,
                                 double falseNorthing, double a, double f, double primeMeridian, double elevation);
};

class CSTransObliqueMercator : public CoreProjection<CSTransObliqueMercator, ObliqueMercatorCore> {
public:
    CSTransObliqueMercator(double latC, double lonC, double azimuth, double skew, double kc, double eastingCentre,
                           double northingCentre, double a, double f, double primeMeridian, double elevation);
};

class CSTransObliqueMercator2Points : public CoreProjection<CSTransObliqueMercator2Points, ObliqueMercatorCore> {
public:
    CSTransObliqueMercator2Points(double latC, double lat1, double lon1, double lat2, double lon2, double kc,
                                  double eastingCentre, double northingCentre, double a, double f, double primeMeridian,
                                  double elevation);
};

// MPR_SWISS_MAP_GRID: the EPSG Swiss Oblique Cylindrical.
class CSTransSwissMapGrid : public ProjectionObject<CSTransSwissMapGrid> {
public:
    CSTransSwissMapGrid(double latC, double lonC, double northingCentre, double eastingCentre, double a, double f,
                        double primeMeridian);
    bool project(double lat, double lon, double& north, double& east) const;
    bool unproject(double north, double east, double& lat, double& lon) const;

private:
    [[maybe_unused]] double lat0_, lon0_, n0_, e0_, a_, f_, pm_;
    double e2_, e_, r_, alpha_, sinB0_, cosB0_, k_;
};

}  // namespace SpacialReferencing
