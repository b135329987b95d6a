// Row class of table LocalizedNames of the CRS database: The display name of one object of the database in one language.
// Loaded by key, by a SELECT text or from a cursor; written back with bound
// statements whose literal form is what the statement log shows.
#pragma once

#include "crsstore/RowClass.h"

namespace crsstore {

class CRSSTORE_API LocalizedNames {
    CRSSTORE_ROW_OPERATIONS(LocalizedNames)
    // The row whose key is given; a missing row leaves every member cleared.
    LocalizedNames(Database& db, const std::u16string& objectID, const std::u16string& languageID);

    std::u16string ObjectID;
    std::u16string LanguageID;
    std::u16string LocalizedName;
};

}  // namespace crsstore
