// Localizations fitted to local control: a plane similarity on grid
// coordinates (northing, easting in metres), optionally with a tilted
// vertical correction plane, and a similarity on a local stereographic plane
// for geodetic coordinates (radians). Parameters come fitted from outside.
#pragma once

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransGridPlaneLocalization : public CSTransBaseExt {
public:
    CSTransGridPlaneLocalization() : CSTransGridPlaneLocalization(0, 0, 0, 0) {}
    CSTransGridPlaneLocalization(double northingOffset, double eastingOffset, double rotation, double scaleDifference);
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGridPlaneLocalization>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGridPlaneLocalization>(); }

private:
    double n0_, e0_, c_, sn_, q_;
};

class CSTransGridPlaneAndVerticalLocalization : public CSTransBaseExt {
public:
    CSTransGridPlaneAndVerticalLocalization() : CSTransGridPlaneAndVerticalLocalization(0, 0, 0, 0, 0, 0, 0, 0, 0) {}
    CSTransGridPlaneAndVerticalLocalization(double northingOffset, double eastingOffset, double rotation, double scaleDifference,
                                            double verticalOffset, double inclinationNorthing, double inclinationEasting,
                                            double evaluationNorthing, double evaluationEasting);
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGridPlaneAndVerticalLocalization>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGridPlaneAndVerticalLocalization>(); }

private:
    bool usable(double n, double e, double h) const;
    double n0_, e0_, h0_, nv_, ev_;
    double cos_, sin_, tanN_, tanE_, m_;
};

// One ellipsoid of the geodetic localization with the stereographic plane
// of the localization's origin on it.
struct LocalStereographic {
    double a = 0, f = 0, primeMeridian = 0;
    double e2 = -1, e = 0;
    double sinPhi0 = 0, cosPhi0 = 0, m0 = 0, chi0 = 0, cosChi0 = 0, sinChi0 = 0;
    double phi0 = 0, lambda0 = 0;
    bool defined() const { return e2 >= 0; }
    void setUp(double a, double f, double primeMeridian, double phi0, double lambda0);
    bool toPlane(double phi, double lambda, double* u, double* w) const;
    bool toGeodetic(double u, double w, double* phi, double* lambda) const;
};

class CSTransGeodeticLocalization : public CSTransBaseExt {
public:
    CSTransGeodeticLocalization() : CSTransGeodeticLocalization(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) {}
    CSTransGeodeticLocalization(double latitudeOffset, double longitudeOffset, double rotation, double scaleDifference,
                                double evaluationNorthing, double evaluationEasting, double verticalOffset,
                                double inclinationNorthing, double inclinationEasting, double sourceA, double sourceF,
                                double sourcePrimeMeridian, double targetA, double targetF, double targetPrimeMeridian);
    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransGeodeticLocalization>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransGeodeticLocalization>(); }

private:
    double n0_, e0_, h0_, c_, s_, tanN_, tanE_;
    LocalStereographic source_, target_;
};

}  // namespace SpacialReferencing
