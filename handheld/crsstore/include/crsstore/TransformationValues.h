// Row class of table TransformationValues of the CRS database: The value of one parameter of one transformation, in the units of
// its unit type (radians, metres, plain ratios). Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class TransformationValues {
    CRSSTORE_ROW_OPERATIONS(TransformationValues)
    // The row whose key is given; a missing row leaves every member cleared.
    TransformationValues(Database& db, const std::u16string& transformationID, const std::u16string& transformationModelID,
                         const std::u16string& transformationParameterID);

    std::u16string TransformationID;
    std::u16string TransformationModelID;
    std::u16string TransformationParameterID;
    double DoubleValue = 0.0;
    std::u16string StringValue;
    int8_t Editable = 0;
};

}  // namespace crsstore
