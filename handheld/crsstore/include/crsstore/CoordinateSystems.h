// Row class of table CoordinateSystems of the CRS database: One coordinate system, or one zone of a zoned system, with its base
// system, kind, projection, ellipsoid, prime meridian, group and area. Loaded by key, by a SELECT text or from a cursor; written
// back with bound statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class CoordinateSystems {
    CRSSTORE_ROW_OPERATIONS(CoordinateSystems)
    // The row whose key is given; a missing row leaves every member cleared.
    CoordinateSystems(Database& db, const std::u16string& coordinateSystemID, const std::u16string& coordinateSystemZN);

    std::u16string CoordinateSystemID;
    std::u16string CoordinateSystemZN;
    std::u16string BaseSystemID;
    std::u16string BaseSystemZN;
    std::u16string CoordinateSystemType;
    std::u16string CoordinateAxesName;
    std::u16string ProjectionID;
    std::u16string EllipsoidID;
    std::u16string PrimeMeridianID;
    std::u16string GroupID;
    std::u16string AreaID;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string RevisionDate;
    std::u16string Remarks;
};

}  // namespace crsstore
