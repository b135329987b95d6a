/*
 * Gives an exporter what it needs of a coordinate system: converted positions, names, units and
 * the EPSG identity. The identity comes from the coordinate database, the description is looked up
 * by that identity, and names and units prefer the description over the system's own data.
 * Identity and description are cached in the object by const methods without a lock, so threads
 * sharing one object must synchronise. A free function goes the opposite way, from an EPSG
 * identifier to a system.
 */
#include "coordsys/ExportCoordSys.h"

#include "coordsys/CSTrans.h"
#include "coordsys/YQVCoordSys.h"

#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <numbers>

namespace qvx {

Vec3 TQVX_ExportCoordSys::FromXYZ(double x, double y, double z) const {
    Vec3 v;
    system_.FromXYZ(x, y, z, v[0], v[1], v[2]);
    // The system gives angles in radians and the export wants degrees; the third value is a height
    // and stays unscaled.
    if (system_.IsGeodetic()) {
        v[0] *= 180 / std::numbers::pi;
        v[1] *= 180 / std::numbers::pi;
    }
    return v;
}

std::string TQVX_ExportCoordSys::CrsIdentifier() const {
    if (identifier_) return *identifier_;
    // The empty answer is stored before the lookup, so a failure is remembered too and later calls
    // do not open the database again.
    identifier_ = std::string();
    if (system_.TargetId.empty() || system_.DbPath.empty()) return *identifier_;
    const sqlbridge::ReadOnlyFile file(system_.DbPath);
    if (sqlite3* db = file.Handle()) {
        // The coalesce makes a NULL zone in the table match an empty TargetZone.
        sqlbridge::Statement st(db,
                                "SELECT InformationSource FROM CoordinateSystems WHERE CoordinateSystemID = ?1 "
                                "AND coalesce(CoordinateSystemZN, '') = ?2");
        st.BindText(1, system_.TargetId);
        st.BindText(2, system_.TargetZone);
        if (st.Row()) {
            const std::string source = st.Text(0);
            if (source.rfind("EPSG:", 0) == 0) identifier_ = source;
        }
    }
    return *identifier_;
}

// An empty EsriWkt marks "no description", so a failed lookup is cached as well. The pointer
// refers to the cached member and is valid only as long as this object.
const TCrsDescription* TQVX_ExportCoordSys::Description() const {
    if (!description_) {
        TCrsDescription d;
        if (!DescribeCrs(CrsIdentifier(), d)) d.EsriWkt.clear();
        description_ = d;
    }
    return description_->EsriWkt.empty() ? nullptr : &*description_;
}

double TQVX_ExportCoordSys::MetresPerUnit() const {
    if (!system_.IsPlane()) return 1.0;
    if (const TCrsDescription* d = Description()) return d->MetresPerUnit;
    // The system counts units per metre, so the value is inverted: 4 units per metre give 0.25 m.
    // Zero or less falls back to 1.
    const double upm = system_.GridUnitsPerMetre();
    return upm > 0 ? 1 / upm : 1.0;
}

std::string TQVX_ExportCoordSys::UnitName() const {
    if (!system_.IsPlane()) return "metre";
    if (const TCrsDescription* d = Description()) return d->UnitName;
    return MetresPerUnit() == 1.0 ? "metre" : "unit of " + std::to_string(MetresPerUnit()) + " m";
}

std::string TQVX_ExportCoordSys::SystemName() const {
    if (!system_.DisplayName().empty()) return system_.DisplayName();
    const TCrsDescription* d = Description();
    return d ? d->Name : std::string();
}

std::unique_ptr<TQVX_YQVCoordSys> SystemOfCrsIdentifier(const std::string& identifier) {
    if (identifier.rfind("EPSG:", 0) != 0) return nullptr;
    const std::string path = CrsDatabasePath();
    std::string id, zone;
    const sqlbridge::ReadOnlyFile file(path);
    if (sqlite3* db = file.Handle()) {
        // Several systems may share one identifier; the ordering makes the choice among them the
        // same each time.
        sqlbridge::Statement st(db,
                                "SELECT CoordinateSystemID, coalesce(CoordinateSystemZN, '') FROM CoordinateSystems "
                                "WHERE InformationSource = ?1 ORDER BY CoordinateSystemID, CoordinateSystemZN LIMIT 1");
        st.BindText(1, identifier);
        if (st.Row()) {
            id = st.Text(0);
            zone = st.Text(1);
        }
    }
    if (id.empty()) return nullptr;
    auto system = std::make_unique<TQVX_YQVCoordSys>();
    try {
        // A system that cannot be assigned is reported like an unknown identifier, by a null
        // pointer.
        system->AssignById(id, zone, "", "", "");
    } catch (const std::exception&) {
        return nullptr;
    }
    return system;
}

char TQVX_ExportCoordSys::Kind() const { return system_.IsGeodetic() ? 'G' : system_.IsECEF() ? 'E' : 'P'; }

}  // namespace qvx
