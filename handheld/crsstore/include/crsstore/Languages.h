// Row class of table Languages of the CRS database: One language in which the database names its objects.
// Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class Languages {
    CRSSTORE_ROW_OPERATIONS(Languages)
    // The row whose key is given; a missing row leaves every member cleared.
    Languages(Database& db, const std::u16string& languageID);

    std::u16string LanguageID;
    std::u16string EnglishName;
    std::u16string NativeName;
    int8_t Supported = 0;
};

}  // namespace crsstore
