// Row class of table UnitOfMeasure of the CRS database: One unit with its factor to the base unit of its kind (metre, radian,
// unity, second). Loaded by key, by a SELECT text or from a cursor; written back with bound statements whose literal form is what
// the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class UnitOfMeasure {
    CRSSTORE_ROW_OPERATIONS(UnitOfMeasure)
    // The row whose key is given; a missing row leaves every member cleared.
    UnitOfMeasure(Database& db, const std::u16string& unitID);

    std::u16string UnitID;
    double ConversionFactor = 0.0;
    std::u16string UnitType;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string Remarks;
    std::u16string RevisionDate;
};

}  // namespace crsstore
