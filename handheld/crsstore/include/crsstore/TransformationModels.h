// Row class of table TransformationModels of the CRS database: One transformation model or map projection (an MDL_ or MPR_
// keyword). Loaded by key, by a SELECT text or from a cursor; written back with bound statements whose literal form is what the
// statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class TransformationModels {
    CRSSTORE_ROW_OPERATIONS(TransformationModels)
    // The row whose key is given; a missing row leaves every member cleared.
    TransformationModels(Database& db, const std::u16string& transformationModelID);

    std::u16string TransformationModelID;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string Remarks;
    std::u16string RevisionDate;
};

}  // namespace crsstore
