// The project's display system of the legacy tables: map points (WGS 84
// earth-centred) through the legacy converter into the display row's
// coordinates and heights, and the project's user datum to and from the map
// datum; and the settings' legacy system. Installed at start-up.
#pragma once

#include "coordsys/legacy/CoordConverterNew.h"

#include "project/ProjectProperties.h"

#include <memory>

namespace qvx {

class TQVX_LegacyDisplaySystem : public TQVX_LegacyDisplay {
public:
    TQVX_LegacyDisplaySystem(TXNV_Database* param, int coordSysId, int userDatumId);
    // Latitude, longitude (degrees) and height, or northing, easting and
    // height in the row's unit; NaN when the conversion fails.
    Vec3 FromXYZ(double x, double y, double z) const override;
    char Kind() const override { return Angular() ? 'G' : 'P'; }
    bool Angular() const override { return system_.ProjectionID == 1 || system_.UnitID == 13; }
    double DisplayHeight(double x, double y, double z) const override;
    void UserToMapXYZ(double& x, double& y, double& z) const override;
    void MapToUserXYZ(double& x, double& y, double& z) const override;
    void GeodeticToUserDatum(double& lon, double& lat, double& h) const override;
    // Angular systems measure lengths in metres.
    double LengthFromMetres(double metres) const override;
    const TQVX_CoordSys& System() const { return system_; }

private:
    TQVX_CoordSys system_;
    TQVX_Datum map_, user_;
    bool hasUser_ = false;
    mutable std::unique_ptr<TQVX_CoordConverterNew> converter_;
};

// The project properties' factory of display systems.
void InstallLegacyDisplay();

// The settings' legacy system (TQVX_Params.CoordSysID, system 118 when none)
// on the parameter database, reloaded when the id changes; null without
// settings or database.
const TQVX_CoordSys* SettingsLegacySystem();

}  // namespace qvx
