// Row class of table LocalizedAbbreviations of the CRS database: The abbreviation of one object of the database in one language.
// Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class LocalizedAbbreviations {
    CRSSTORE_ROW_OPERATIONS(LocalizedAbbreviations)
    // The row whose key is given; a missing row leaves every member cleared.
    LocalizedAbbreviations(Database& db, const std::u16string& objectID, const std::u16string& languageID);

    std::u16string ObjectID;
    std::u16string LanguageID;
    std::u16string LocalizedAbbreviation;
};

}  // namespace crsstore
