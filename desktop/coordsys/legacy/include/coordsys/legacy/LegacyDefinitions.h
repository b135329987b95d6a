// TRANSFORM_LIST definitions built from rows of the legacy tables (datums by
// their seven parameters, projections by their numbers, local systems by
// their plane shift), finding or storing such a definition among the
// project's or the user's systems, and the systems and coordinates of
// reference points. Numbers are written with 15 significant digits and '.';
// names and ids are XML-escaped in the definitions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TXNV_Database;

// Template 5: one projection element with its parameters and the
// ellipsoid's; empty for a type without one. values: the type's parameters
// in the order of its template (angles in radians, lengths in metres).
std::string ProjectionElement(int projectionType, const std::vector<double>& values, const std::string& semiMajor,
                              const std::string& flattening, const std::string& primeMeridian);
// The seven-parameter element from a datum into WGS 84 (rotations in
// radians, scale difference unitless).
std::string SevenParameterElement(const double (&shift)[3], const double (&rotationRad)[3], double scaleDifference,
                                  const std::string& semiMajor, const std::string& flattening, const std::string& primeMeridian);
// The geoid adapter placed before a body: an identity joint, then the geoid
// model of that file (XML-escaped), each line after indent.
std::string GeoidAdapterXml(const std::string& geoidFile, const std::string& indent);
// Generated system ids: trimmed; blanks, '-', '/' to '_'; '.' and ','
// removed; for plane systems also '(' to '_' and ')' removed.
std::string SanitizeSystemId(std::string_view text, bool plane);

// The localization element of a legacy local system; empty without the row
// or its local datum.
std::string LocalizationElement(int coordSysId, TXNV_Database& db);

struct DatumDefinitionResult {
    std::string Name, SystemId, SemiMajor, Flattening, PrimeMeridian, Text;
    bool Found = false;
};
// The definition (or only its elements) of a datum that some CoordSys row
// uses: from the project database when a project is open and the id is a
// user id (above 9999), else from the parameter database.
DatumDefinitionResult DatumDefinition(int datumId, bool earthCentred, bool elementsOnly, std::string name = {});
DatumDefinitionResult DatumDefinitionParam(int datumId, bool earthCentred, bool elementsOnly, std::string name = {});

// The definition of a legacy CoordSys row of db (projection types 1, 7, 8,
// 10, 19 to 24, 29, 30); false without such a row. name: kept when given.
bool LegacyCoordSysDefinition(std::string& name, std::string& kind, std::string& systemId, std::string& definition,
                              TXNV_Database& db, int coordSysId);

// The CoordSysID of the project's (projectTable) or the user's row whose
// definition equals the legacy row's, blanks and line breaks aside; a row
// is added when none does. 0 when the legacy row has no definition.
int FindCoordSysByDatum(int coordSysId, TXNV_Database& db, bool projectTable, const std::string& name);

// Reference points without a CoordSysDatum get the element of their legacy
// system (their CoordSysID, else the last geographic row of their datum),
// WGS 84 when they have none. idList: point ids separated by commas, or
// empty for all.
void AssignReferencePointCoordSys(TXNV_Database& db, const std::string& idList);
// Reference points without EX, EY, EZ get their WGS 84 X, Y, Z in their
// system. Raises "Can't create CoordSysTrans" for a system the coordinate
// library cannot build.
void ComputeReferencePointXYZ(TXNV_Database& db, const std::string& idList);

// The upgrade steps' passes over a project (steps 95, 103 and 105) and the
// parameter database's legacy system of the settings; installed at start-up.
void InstallLegacyUpgradeServices();

}  // namespace qvx
