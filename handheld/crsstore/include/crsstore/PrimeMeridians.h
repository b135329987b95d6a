// Row class of table PrimeMeridians of the CRS database: One prime meridian: its longitude from Greenwich in radians.
// Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class PrimeMeridians {
    CRSSTORE_ROW_OPERATIONS(PrimeMeridians)
    // The row whose key is given; a missing row leaves every member cleared.
    PrimeMeridians(Database& db, const std::u16string& primeMeridianID);

    std::u16string PrimeMeridianID;
    double GreenwichLongitude = 0.0;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string RevisionDate;
    std::u16string Remarks;
};

}  // namespace crsstore
