// Bridges between the languages of other software and the legacy tables:
// MapInfo "CoordSys" clauses, PROJ.4 texts with GeoTIFF keys and OziExplorer
// datum names become legacy rows and then project coordinate systems; any
// definition gets a MapInfo clause through a legacy row. Rows are found by
// their exact values or added under user ids (10000 up), each in one
// transaction; every outside text is bound, never spliced into SQL.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qvx {

class TXNV_Database;
class TQVX_YQVCoordSys;

struct LegacyDatumValues {
    int EllipsoidID = 0;
    std::string Name;
    double ShiftX = 0, ShiftY = 0, ShiftZ = 0;     // metres
    double RotateX = 0, RotateY = 0, RotateZ = 0;  // arc-seconds
    double ScalePpm = 0;
    double PrimeMeridian = 0;
};

struct LegacySystemValues {
    int ProjectionID = 1, DatumID = 104, UnitID = 7;
    double LAT0 = 0, L0 = 0, StandardParallelOne = 0, StandardParallelTwo = 0;
    double FalseEasting = 0, FalseNorthing = 0, Range = 0, ScaleFactor = 0;
    std::string Name;
};

// The DatumID of the row with these values (numbers compared at 15
// significant digits), added when there is none.
int FindOrAddDatum(TXNV_Database& db, const LegacyDatumValues& values);
int FindOrAddDatumParam(const LegacyDatumValues& values);
// The ID of the first row with these values (compared exactly), added when none.
int FindOrAddCoordSys(TXNV_Database& db, const LegacySystemValues& values);
int FindOrAddCoordSysParam(const LegacySystemValues& values);

// The parsed form of a clause ("CoordSys Earth Projection 8, 104, ..."):
// false for a clause that cannot be used; a NonEarth clause gives false with
// its unit code.
struct MapInfoClause {
    std::string Name;
    int Projection = 0, Datum = 0, Unit = 7;
    bool CustomDatum = false;
    LegacyDatumValues DatumValues;
    LegacySystemValues System;
};
bool ParseMapInfoClause(std::string_view text, MapInfoClause& clause, int& unitCode);

// The processing manager's system of the clause's project row, or null
// (also for onlyRow, after the legacy row is ensured). legacyRow: the
// CoordSys row used, 0 when none.
TQVX_YQVCoordSys* CoordSysFromMapInfo(std::string_view clause, bool onlyRow, int& unitCode, int* legacyRow = nullptr);
// A new system of the project row of the first geographic legacy system
// whose datum carries that OziExplorer name; null when none.
std::unique_ptr<TQVX_YQVCoordSys> CoordSysFromOziDatum(const std::string& oziName, bool onlyRow);

// The normalised definition of a GeoTIFF file as libgeotiff fills it, the
// fields used here.
struct GeoTiffDefinition {
    int CTProjection = 0;
    int nParms = 0;
    int ProjParmId[10] = {};
    double ProjParm[10] = {};
};
struct Proj4Values {
    std::string Proj, Ellps, Units;
    double Lon0 = 0, Lat0 = 0, Lat1 = 0, Lat2 = 0, X0 = 0, Y0 = 0, K = 0, Alpha = 0;
    bool HasLat0 = false;
    int ToWgs84Count = 0;
    double ToWgs84[7] = {};
};
// False for a text with a number that does not parse or a bad towgs84 list.
bool ParseProj4Text(std::string_view text, const GeoTiffDefinition* geotiff, Proj4Values& values);
TQVX_YQVCoordSys* CoordSysFromProj4(std::string_view text, const GeoTiffDefinition* geotiff, bool onlyRow,
                                    int* legacyRow = nullptr);

// The MapInfo clause of a system's definition ("CoordSys NonEarth" when it
// gives no legacy row); the system takes the row's unit.
std::string GetTabCoordSys(TQVX_YQVCoordSys& system);

}  // namespace qvx
