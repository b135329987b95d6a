// Row class of table Transformations of the CRS database: One transformation (or map projection) with its model and the
// horizontal and vertical systems it goes from and to; an empty text marks a missing part. Loaded by key, by a SELECT text or
// from a cursor; written back with bound statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class CRSSTORE_API Transformations {
    CRSSTORE_ROW_OPERATIONS(Transformations)
    // The row whose key is given; a missing row leaves every member cleared.
    Transformations(Database& db, const std::u16string& transformationID);

    std::u16string TransformationID;
    std::u16string TransformationModelID;
    std::u16string SourceCoordinateSystemID;
    std::u16string SourceCoordinateSystemZN;
    std::u16string SourceVerticalSystemID;
    std::u16string SourceVerticalSystemZN;
    std::u16string TargetCoordinateSystemID;
    std::u16string TargetCoordinateSystemZN;
    std::u16string TargetVerticalSystemID;
    std::u16string TargetVerticalSystemZN;
    std::u16string AreaID;
    int8_t Editable = 0;
    int8_t Preferable = 0;
    std::u16string InformationSource;
    std::u16string Remarks;
    std::u16string RevisionDate;
};

}  // namespace crsstore
