// Rows of the parameter database's coordinate system tables (CoordSys,
// Datum) that the legacy editors' tests add or change before a window opens.
#pragma once

#include "core/ProgramDatabase.h"

#include <string>

namespace legacyrows {

// A visible user system of a category without projection parameters.
inline void AddUserCoordSys(qvx::TXNV_Database& param, int id, int category, const std::string& name, int projection, int region,
                            int unit) {
    param.ExecuteBound(
        "INSERT INTO CoordSys (ID, CatID, Name, NameRus, ProjectionID, RegionID, UnitID, Visible, "
        "UserDefined) VALUES (?, ?, ?, ?, ?, ?, ?, TRUE, TRUE)",
        {id, category, name, name, projection, region, unit});
}

// The parameters of a projected user system: central meridian and origin
// latitude in degrees, scale, false easting and northing in the unit.
struct Projected {
    double centralMeridian = 0, originLatitude = 0, scale = 1, falseEasting = 0, falseNorthing = 0;
};

// A visible, non-local user system with its projection parameters.
inline void AddUserProjectedCoordSys(qvx::TXNV_Database& param, int id, int category, const std::string& name, int projection,
                                     int region, int unit, const Projected& p) {
    param.ExecuteBound(
        "INSERT INTO CoordSys (ID, CatID, Name, NameRus, ProjectionID, RegionID, UnitID, L0, LAT0, "
        "ScaleFactor, FalseEasting, FalseNorthing, Visible, UserDefined, Local) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, TRUE, TRUE, FALSE)",
        {id, category, name, name, projection, region, unit, p.centralMeridian, p.originLatitude, p.scale, p.falseEasting,
         p.falseNorthing});
}

inline void AddUserDatum(qvx::TXNV_Database& param, int id, const std::string& name, int ellipsoid) {
    param.ExecuteBound(
        "INSERT INTO Datum (DatumID, DatumName, DatumNameRus, EllipsoidID, UserDefined) "
        "VALUES (?, ?, ?, ?, TRUE)",
        {id, name, name, ellipsoid});
}

inline void HideAllCoordSys(qvx::TXNV_Database& param) { param.Execute("UPDATE CoordSys SET Visible = FALSE"); }

}  // namespace legacyrows
