// Row class of table CoordinateAxesNames of the CRS database: One axis arrangement named by coordinate systems.
// Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class CoordinateAxesNames {
    CRSSTORE_ROW_OPERATIONS(CoordinateAxesNames)
    // The row whose key is given; a missing row leaves every member cleared.
    CoordinateAxesNames(Database& db, const std::u16string& coordinateAxesName);

    std::u16string CoordinateAxesName;
    std::u16string Remarks;
};

}  // namespace crsstore
