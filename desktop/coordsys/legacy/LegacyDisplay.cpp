/*
 * Turns map points, held as XYZ on datum 104, into the coordinates, heights and lengths of a
 * chosen coordinate system, and moves points between the map datum and an optional user datum. The
 * constructor loads the system and datums that the conversion methods then use. Datum changes pass
 * through WGS 84. A separate function caches the system named in the program settings and reloads
 * it when the database or the id changes.
 */
#include "coordsys/legacy/LegacyDisplay.h"

#include "coordsys/CoordSysServices.h"

#include "core/Params.h"
#include "core/Units.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMapDatum = 104;  // map points are WGS 84
}  // namespace

TQVX_LegacyDisplaySystem::TQVX_LegacyDisplaySystem(TXNV_Database* param, int coordSysId, int userDatumId)
    : system_(param), map_(param), user_(param) {
    // With no database converter_ stays null, which FromXYZ tests for and answers with NaN.
    if (!param) return;
    system_.Load(coordSysId);
    // Load leaves ID at 0 when the id has no row; system 118 is then used instead.
    if (system_.ID == 0) system_.Load(118);
    map_.Load(kMapDatum, "Datum");
    if (userDatumId > 0) hasUser_ = user_.Load(userDatumId, "Datum");
    converter_ = std::make_unique<TQVX_CoordConverterNew>(param);
    converter_->SetSystems(system_, map_);
}

Vec3 TQVX_LegacyDisplaySystem::FromXYZ(double x, double y, double z) const {
    if (!converter_ || std::isnan(x) || std::isnan(y) || std::isnan(z)) return {kNaN, kNaN, kNaN};
    const BLH b = map_.XYZToGeodetic({x, y, z});
    // a receives longitude or easting and c latitude or northing, so the returned vector holds
    // latitude or northing first.
    double a, c, h;
    if (!converter_->Inverse(b.lon, b.lat, b.h, a, c, h)) return {kNaN, kNaN, kNaN};
    // Angular systems give longitude, latitude; grids easting, northing.
    return {c, a, h};
}

double TQVX_LegacyDisplaySystem::DisplayHeight(double x, double y, double z) const {
    // The origin has no defined latitude or longitude, so it is answered before any conversion.
    if (x == 0 && y == 0 && z == 0) return 0;
    const TQVX_Datum& d = system_.Datum();
    Vec3 p{x, y, z};
    // Height depends on the ellipsoid, so the point first moves to the system's own datum, unless
    // that is the map datum already.
    if (d.ID != map_.ID) p = d.FromWGS84(map_.ToWGS84(p));
    const double h = d.XYZToGeodetic(p).h;
    return Angular() ? h : ConvertUnits(7, system_.UnitID, h);
}

double TQVX_LegacyDisplaySystem::LengthFromMetres(double metres) const {
    return Angular() ? metres : ConvertUnits(7, system_.UnitID, metres);
}

void TQVX_LegacyDisplaySystem::UserToMapXYZ(double& x, double& y, double& z) const {
    if (!hasUser_) return;
    const Vec3 p = map_.FromWGS84(user_.ToWGS84({x, y, z}));
    x = p[0], y = p[1], z = p[2];
}

void TQVX_LegacyDisplaySystem::MapToUserXYZ(double& x, double& y, double& z) const {
    if (!hasUser_) return;
    const Vec3 p = user_.FromWGS84(map_.ToWGS84({x, y, z}));
    x = p[0], y = p[1], z = p[2];
}

void TQVX_LegacyDisplaySystem::GeodeticToUserDatum(double& lon, double& lat, double& h) const {
    if (!hasUser_ || std::isnan(lon) || std::isnan(lat) || std::isnan(h)) return;
    constexpr double kRad = M_PI / 180;
    // Degrees come in but GeodeticRadToXYZ takes radians; XYZToGeodetic below gives degrees again.
    Vec3 p = map_.GeodeticRadToXYZ({lat * kRad, lon * kRad, h});
    MapToUserXYZ(p[0], p[1], p[2]);
    // Back to latitude, longitude and height on the user datum's own ellipsoid.
    const BLH b = user_.XYZToGeodetic(p);
    lon = b.lon, lat = b.lat, h = b.h;
}

void InstallLegacyDisplay() {
    SetLegacyDisplayFactory([](TXNV_Database* param, int32_t id, int32_t userDatum) -> std::unique_ptr<TQVX_LegacyDisplay> {
        if (!param) return nullptr;
        return std::make_unique<TQVX_LegacyDisplaySystem>(param, id, userDatum);
    });
}

// The static owns the returned system. A later call that reloads destroys it, so callers must not
// keep the pointer.
const TQVX_CoordSys* SettingsLegacySystem() {
    static std::unique_ptr<TQVX_CoordSys> system;
    static TXNV_Database* loadedFrom = nullptr;
    const TQVX_Params* params = ProcessParams();
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!params || !db) return nullptr;
    const int id = params->CoordSysID ? params->CoordSysID : 118;
    if (!system || loadedFrom != db || system->ID != id) {
        // Built aside, so that an exception in Load leaves the cached system as it was.
        auto s = std::make_unique<TQVX_CoordSys>(db);
        s->Load(id);
        if (s->ID == 0) s->Load(118);
        system = std::move(s);
        loadedFrom = db;
    }
    return system.get();
}

}  // namespace qvx
