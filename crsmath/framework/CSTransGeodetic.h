// Earth-centred X, Y, Z (metres) to geodetic latitude, longitude (radians,
// from the datum's prime meridian) and ellipsoidal height (metres) on one
// ellipsoid, and back. Borkowski's closed form: sub-millimetre everywhere.
#pragma once

#include "CSTransBase.h"
#include "Wgs84Constants.h"

namespace SpacialReferencing {

class CSTransGeodetic : public CSTransBaseExt {
public:
    // WGS 84, Greenwich.
    CSTransGeodetic() : CSTransGeodetic(kWgs84SemiMajorAxis, kWgs84Flattening, 0.0) {}
    CSTransGeodetic(double semiMajorAxis, double flattening, double primeMeridian);

    // Earth-centred to geodetic.
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    // Geodetic to earth-centred.
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGeodetic>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGeodetic>(); }

    double primeVerticalRadius(double phi) const;
    double meridianRadius(double phi) const;

    double semiMajorAxis() const noexcept { return a_; }
    double flattening() const noexcept { return f_; }
    double primeMeridian() const noexcept { return lambda0_; }

    // The conversions without the validity test, for models that own one.
    void toGeodetic(double x, double y, double z, double* phi, double* lambda, double* h) const;
    void toCartesian(double phi, double lambda, double h, double* x, double* y, double* z) const;

private:
    double a_, f_, lambda0_, e2_;
};

}  // namespace SpacialReferencing
