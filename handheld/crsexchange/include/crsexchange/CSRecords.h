// The records of the CRS catalogue: the identity of a coordinate system as
// one text (id "$" zone), a coordinate system as the catalogue describes it
// (name in the user's language, kind, ellipsoid, projection, area of use in
// radians), a geoid model, and the key of one line of a coordinate-system list.
#pragma once

#include "crsexchange/ScriptElementT.h"
#include "crsstore/GeoRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CS {

struct CRSEXCHANGE_API CSID {
    std::u16string text = u"$";

    CSID() = default;
    CSID(const std::u16string& id, const std::u16string& zone) : text(id + u"$" + zone) {}
    // The part before the first "$"; a text without one whole.
    std::u16string GetID() const { return text.substr(0, text.find(u'$')); }
    bool operator==(const CSID&) const = default;
};

struct CSVSIDs {
    CSID cs;
    CSID vs;
};

// The kind of a coordinate system as single bits; text forms "ECEF",
// "GEODETIC", "GRID", "LOCAL", "VERTICAL".
enum ECoordinateType : std::int32_t { ECEF = 1, GEODETIC = 2, GRID = 4, LOCAL = 8, VERTICAL = 16 };

struct TProjectionParameter {
    std::u16string id;   // TransformationParameterID
    double value = 0.0;  // in the unit unitType names
    std::u16string unitType;

    TProjectionParameter() = default;
    TProjectionParameter(const std::u16string& parameterId, double v, const std::u16string& unit)
        : id(parameterId), value(v), unitType(unit) {}
};

struct TCS {
    CSID id;
    std::u16string name;
    std::u16string spareText;
    std::u16string remarks;
    std::u16string areaId;
    std::u16string informationSource;
    GeoRect bounds;
    ECoordinateType type = ECEF;
    CSID baseId;
    std::u16string groupId;
    std::u16string ellipsoidId;
    double semiMajorAxis = 0.0;
    double flattening = 0.0;
    std::u16string projectionId;
    std::u16string projectionModelId;
    std::vector<TProjectionParameter> projectionParameters;  // in parameter order
};

struct TGeoidInfo {
    CSID id;  // holds the plain TransformationID
    std::u16string name;
    CSVSIDs source;
    CSVSIDs target;
    std::u16string modelFile;  // PAR_GEOID_MODEL_FILE
};

}  // namespace CS

namespace CoordinateSystemCommunication {

// One line of a coordinate-system list: kind 1 a coordinate system (ids:
// CoordinateSystemID, CoordinateSystemZN), 2 a group (ids: GroupID), 0 unset.
struct CSTableLineKey {
    std::int32_t kind = 0;
    std::vector<std::u16string> ids;
    bool operator==(const CSTableLineKey&) const = default;
};

// The intersection of two boxes (radians), in the turn of the narrower one;
// all zeros when they do not overlap (touching boxes do not).
CRSEXCHANGE_API GeoRect Intersect(const GeoRect& a, const GeoRect& b);

}  // namespace CoordinateSystemCommunication
