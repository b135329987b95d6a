// A coordinate system assembled by the user from pieces of the legacy
// tables: a projection type, an ellipsoid, seven datum parameters towards
// WGS 84 and the projection's parameters, written as a TRANSFORM_LIST
// definition. Angles in radians, lengths in metres; numbers in general format
// with 15 significant digits and '.', whatever the process separator.
#pragma once

#include <string>

namespace qvx {

class TXNV_Database;

// Which projection parameters a legacy projection type (MapInfo numbering)
// uses; the user projection dialog shows them, the projection editor enables
// them.
struct ProjectionParamUse {
    bool OriginLatitude = false, OriginLongitude = false, ScaleFactor = false, FalseOffsets = false;
    bool StandardParallels = false, Azimuth = false, Range = false;
};
ProjectionParamUse ProjectionParamsOfType(int projectionType);

// The projection types the user projection dialog offers, in query order.
inline constexpr int kUserProjectionTypes[] = {7, 8, 10, 19, 20, 21, 22, 23, 24, 29, 30};

// The owner's description of a system for the dialog (name, type, ellipsoid
// and the texts of the sixteen value edits, as typed).
struct RProjectionParams {
    std::string Name;
    int ProjTypeID = 0, EllipsoidID = 0;
    std::string RotX, RotY, RotZ, ShiftX, ShiftY, ShiftZ, ScaleDifference;
    std::string Lat0, L0, ScaleFactor, FalseNorthing, FalseEasting, StandPar1, StandPar2, Azimuth, Range;
};

// The values a user system is built from.
struct UserProjectionInput {
    int Kind = 3;  // 0 ECEF, 1 geodetic, 2 grid, 3 local
    int ProjTypeID = 0, EllipsoidID = 0;
    std::string Name, GeoidFile;
    double Rotation[3] = {0, 0, 0};  // radians
    double Shift[3] = {0, 0, 0};     // metres
    double ScaleDifference = 0;
    double Lat0 = 0, L0 = 0, StandPar1 = 0, StandPar2 = 0, Azimuth = 0;  // radians
    double ScaleFactor = 1, FalseEasting = 0, FalseNorthing = 0, Range = 0;
};

struct UserProjectionDefinition {
    std::string Definition, TargetId, VerticalId;
    std::string SemiMajor, Flattening, PrimeMeridian = "0";
    int EllipsoidID = 0;
};

// "CSV_" and the geoid name made an identifier and upper-cased; empty
// without a geoid.
std::string UserVerticalSystemId(const std::string& geoidName);

// False (out untouched) when the input names no usable system: no ellipsoid
// row, or a grid or local kind without a projection type the definitions
// know. Database errors propagate.
bool BuildUserProjection(TXNV_Database& paramDb, const UserProjectionInput& in, UserProjectionDefinition& out);

}  // namespace qvx
