// Row class of table CoordinateSystemTypes of the CRS database: One kind of coordinate system (ECEF, GEODETIC, GRID, LOCAL,
// VERTICAL). Loaded by key, by a SELECT text or from a cursor; written back with bound statements whose literal form is what the
// statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class CoordinateSystemTypes {
    CRSSTORE_ROW_OPERATIONS(CoordinateSystemTypes)
    // The row whose key is given; a missing row leaves every member cleared.
    CoordinateSystemTypes(Database& db, const std::u16string& coordinateSystemType);

    std::u16string CoordinateSystemType;
    std::u16string Remarks;
};

}  // namespace crsstore
