// Row class of table UnitTypes of the CRS database: One kind of unit, named by units and parameters.
// Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class UnitTypes {
    CRSSTORE_ROW_OPERATIONS(UnitTypes)
    // The row whose key is given; a missing row leaves every member cleared.
    UnitTypes(Database& db, const std::u16string& unitType);

    std::u16string UnitType;
    std::u16string Remarks;
};

}  // namespace crsstore
