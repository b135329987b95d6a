// Row class of table Ellipsoids of the CRS database: One ellipsoid: semi-major axis in metres and the flattening itself (not its
// inverse). Loaded by key, by a SELECT text or from a cursor; written back with bound statements whose literal form is what the
// statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class Ellipsoids {
    CRSSTORE_ROW_OPERATIONS(Ellipsoids)
    // The row whose key is given; a missing row leaves every member cleared.
    Ellipsoids(Database& db, const std::u16string& ellipsoidID);

    std::u16string EllipsoidID;
    double SemiMajorAxis = 0.0;
    double Flattening = 0.0;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string Remarks;
    std::u16string RevisionDate;
};

}  // namespace crsstore
