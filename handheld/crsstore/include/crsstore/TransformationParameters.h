// Row class of table TransformationParameters of the CRS database: One parameter that a model takes, with its unit type and its
// order in the model. Loaded by key, by a SELECT text or from a cursor; written back with bound statements whose literal form is
// what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class TransformationParameters {
    CRSSTORE_ROW_OPERATIONS(TransformationParameters)
    // The row whose key is given; a missing row leaves every member cleared.
    TransformationParameters(Database& db, const std::u16string& transformationModelID,
                             const std::u16string& transformationParameterID);

    std::u16string TransformationModelID;
    std::u16string TransformationParameterID;
    std::u16string UnitType;
    int8_t Editable = 0;
    int32_t ParameterOrder = 0;
};

}  // namespace crsstore
