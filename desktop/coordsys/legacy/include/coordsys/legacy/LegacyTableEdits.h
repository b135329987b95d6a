// Changes the user makes to the legacy tables of a parameter database:
// ellipsoids, datums (with the geographic system of a new datum),
// categories and projected systems. Only user-defined rows change or go;
// user ellipsoids take ids from 1000, user datums and systems from 10000.
// Each change is one transaction, and a row that other rows still use is
// not deleted. Names are always bound, never spliced into SQL.
#pragma once

#include <string>
#include <vector>

namespace qvx {

class TQVX_Datum;
class TXNV_Database;

enum class LegacyEditResult { Done, EmptyName, Duplicate, NotUserDefined, Missing, InUse };

struct LegacyEditOutcome {
    LegacyEditResult Result = LegacyEditResult::Done;
    int ID = 0;                      // the row added or changed
    std::vector<std::string> Users;  // InUse: the names of the rows that use it
    explicit operator bool() const { return Result == LegacyEditResult::Done; }
};

// "TRUE", "FALSE" or "NOT Visible" for a set of rows.
enum class VisibleChange { SelectAll, DeselectAll, Invert };

// --- ellipsoids (name in columns Ellipsoid and Name; a, inverse flattening)
LegacyEditOutcome AddUserEllipsoid(TXNV_Database& db, const std::string& name, double semiMajor, double inverseFlattening);
LegacyEditOutcome UpdateUserEllipsoid(TXNV_Database& db, int id, const std::string& name, double semiMajor,
                                      double inverseFlattening);
// Refused (InUse, Users = the datums) while a datum uses the ellipsoid.
LegacyEditOutcome DeleteUserEllipsoid(TXNV_Database& db, int id);

// --- datums: shift, rotations, scale and ellipsoid from params.
// A new datum gets the names in both name columns and, unless one exists,
// its "Longitude / Latitude (...)" system in category 1.
LegacyEditOutcome AddUserDatum(TXNV_Database& db, const TQVX_Datum& params, const std::string& name);
// The parameters change; the names stay.
LegacyEditOutcome UpdateUserDatum(TXNV_Database& db, int id, const TQVX_Datum& params);
// Refused (InUse, Users = the systems) while a system other than the
// datum's own generated geographic one uses it as its datum. Otherwise the
// datum goes with its generated geographic system and the systems that use
// it as their local datum.
LegacyEditOutcome DeleteUserDatum(TXNV_Database& db, int id);
void SetAllDatumsVisible(TXNV_Database& db, VisibleChange change);
// The geographic system (category 1) of a datum; 0 without one.
int GeographicSystemOfDatum(TXNV_Database& db, int datumId);

// --- categories and systems
// CatID = largest + 1.
LegacyEditOutcome AddUserCategory(TXNV_Database& db, const std::string& name);
void SetAllCategoriesVisible(TXNV_Database& db, VisibleChange change);
void SetCategorySystemsVisible(TXNV_Database& db, int catId, VisibleChange change);
// Inverts the Visible flag of one row of Datum, ProjCat or CoordSys.
void ToggleVisible(TXNV_Database& db, const std::string& table, int id);

// The values of a projected system row (origin in signed degrees).
struct RLegacySystemValues {
    std::string Name;
    double LAT0 = 0, L0 = 0, ScaleFactor = 0, FalseEasting = 0, FalseNorthing = 0;
    double StandardParallelOne = 0, StandardParallelTwo = 0, Azimuth = 0, Range = 0;
    int RegionID = 0, UnitID = 0, ProjectionID = 0;
};
// Into the category (which must be user-defined); Name and NameRus from the name.
LegacyEditOutcome AddUserCoordSys(TXNV_Database& db, int catId, const RLegacySystemValues& values);
LegacyEditOutcome UpdateUserCoordSys(TXNV_Database& db, int id, const RLegacySystemValues& values);
LegacyEditOutcome DeleteUserCoordSys(TXNV_Database& db, int id);

// The visible user-defined datums and systems of the parameter database
// that the project lacks (by id) go into the project's Datum and CoordSys
// tables, with the columns both tables have. Returns the error texts of
// rows that could not be copied; the others are copied.
std::vector<std::string> CopyUserSystemsToProject(TXNV_Database& paramDb, TXNV_Database& projectDb);

}  // namespace qvx
